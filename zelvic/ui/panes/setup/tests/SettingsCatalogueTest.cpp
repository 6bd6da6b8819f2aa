/*
 * Checks the catalogue that describes each user setting against the settings record it reads and
 * writes. A setting's index ties the two together: it finds the descriptive row, the field in the
 * record and, through the field's name, the key in settings.ini. The tests compare the rows with
 * expected tables, walk the record to match names and types, and send values from typed text
 * through parsing, storing and formatting. Settings objects live in a fresh temporary folder per
 * test, so the values start from the defaults.
 */
#include "zelvic/ui/panes/setup/SettingsCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <type_traits>

#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

using namespace ZV::Ui;
using ZV::Settings;

namespace {

std::u16string folderOf(const MvTest::TempDir& d) {
    return MvLib::fromUtf8(d.path().string());
}

std::string utf8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}

}  // namespace

// Order, texts, views, ranges and the defaults a fresh settings.ini gets.
TEST(SettingsCatalogue, SettingsPageRowsInOrderWithViewsRangesAndDefaults) {
    // The fields lo and hi are the row's limits; dflt is what a fresh record answers. For a text
    // setting, which has no numeric value, dflt is -1.
    struct Expect {
        int index;
        const char* label;
        SettingView view;
        int lo, hi;
        double dflt;
        SettingEffect effect;
    };
    using V = SettingView;
    using E = SettingEffect;
    // Position in this table is the order on the page, while the first field is the index in the
    // record. The two differ: index 5 is shown before index 4, and index 28 follows index 10. A
    // setting added to the page needs its line here at the same position.
    const Expect table[] = {
        {0, "Save all waves in FXB", V::Check, 0, 1, 0, E::None},
        {1, "Save waves in Project", V::Check, 0, 1, 0, E::None},
        {2, "Preview waves in file dialogs", V::Check, 0, 1, 1, E::None},
        {3, "Auto play waves in file dialog", V::Check, 0, 1, 0, E::None},
        {5, "Preview programs in file dialogs", V::Check, 0, 1, 1, E::None},
        {4, "Auto play waves in file browser", V::Check, 0, 1, 0, E::None},
        {6, "Copy content on bank save", V::Check, 0, 1, 0, E::None},
        {7, "Copy content on performance save", V::Check, 0, 1, 0, E::None},
        {8, "Copy content on program save", V::Check, 0, 1, 0, E::None},
        {9, "Copy content on matrix save", V::Check, 0, 1, 0, E::None},
        {10, "Use places", V::Check, 0, 1, 1, E::None},
        {28, "Sample folder naming", V::Menu, 0, 2, 1, E::None},
        {37, "Load output configuration from bank", V::Menu, 0, 2, 1, E::None},
        {11, "Auto create sound items on new/clear", V::Check, 0, 1, 1, E::None},
        {21, "Keyboard range for mapping non-pitched sounds", V::Number, 1, 12, 1, E::None},
        {22, "Force fixed keyboard mapping (bypass wave pitch)", V::Check, 0, 1, 0, E::None},
        {52, "Open token-based auto mapper dialog on sample drop i key mapper", V::Check, 0, 1, 1, E::None},
        {23, "Enable key range / velocity partitioning when doing velocity layer mapping", V::Check, 0, 1, 1,
         E::None},
        {29, "Default sampler automapping low key", V::KeyNumber, 0, 127, 36, E::None},
        {30, "Default sampler automapping high key", V::KeyNumber, 0, 127, 127, E::None},
        {45, "New samples format", V::Menu, 0, 2, 2, E::None},
        {38, "MIDI note display octave offset", V::Number, -4, 4, 0, E::RedrawPage},
        {39, "MIDI notes display as numbers", V::Check, 0, 1, 0, E::RedrawPage},
        {31, "MIDI velocity curve mapping", V::Menu, 0, 7, 1, E::None},
        {34, "Show program / performance numbders", V::Check, 0, 1, 0, E::None},
        {24, "Report MIDI note names to host", V::Check, 0, 1, 1, E::None},
        {14, "Load existing performances", V::Menu, 0, 2, 0, E::None},
        {13, "Load existing programs", V::Menu, 0, 2, 0, E::None},
        {15, "Load existing wave matrices", V::Menu, 0, 2, 0, E::None},
        {12, "Load existing waves", V::Menu, 0, 2, 0, E::None},
        {16, "Replace wave when dragging into sample list", V::Menu, 0, 2, 0, E::None},
        {17, "Copy loops when replacing wave", V::Menu, 0, 2, 0, E::None},
        {44, "Place wave peak files in alternate cache path", V::Menu, 0, 2, 0, E::None},
        {43, "Alternate wave peak cache path", V::FolderPath, 0, 0, -1, E::NoEvent},
        {18, "UI size", V::Menu, 0, 3, 1, E::ResizeEditor},
        {41, "UI skin", V::SkinMenu, 0, 0, -1, E::LoadSkin},
        {42, "Use hardware accelerated UI drawing (if available)", V::Check, 0, 1, 0, E::None},
        {19, "Enable tooltips", V::Check, 0, 1, 1, E::Tooltips},
        {40, "Show notification on content change", V::Check, 0, 1, 1, E::None},
        {26, "Knob mode", V::Menu, 0, 2, 0, E::KnobMode},
        {20, "Max undo queue size", V::Number, -1, 200, 50, E::None},
        {27, "MIDI edit of key/velocity fields", V::Menu, 0, 2, 1, E::None},
        {35, "Default sample interpolation mode", V::Menu, 0, 5, 0, E::None},
        {36, "Offline rendering sample interpolation mode", V::Menu, 0, 5, 0, E::None},
    };
    // The loop below uses one counter for both tables, so a length mismatch has to stop the build
    // before it can read past the shorter one.
    static_assert(std::size(table) == SettingsPageRows.size());
    MvTest::TempDir d;
    Settings s(folderOf(d));
    for (std::size_t i = 0; i < SettingsPageRows.size(); ++i) {
        const SettingRow& r = SettingsPageRows[i];
        const Expect& e = table[i];
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(r.index, e.index);
        EXPECT_EQ(utf8(r.label), e.label);
        EXPECT_EQ(r.view, e.view);
        EXPECT_EQ(r.minimum, e.lo);
        EXPECT_EQ(r.maximum, e.hi);
        EXPECT_EQ(r.effect, e.effect);
        if (r.view == V::Menu) {
            // A menu's value is the position of its choice, counted from 0, so a maximum of 2
            // needs exactly three texts.
            EXPECT_EQ(int(r.choices.size()), e.hi + 1);
        }
        // A negative dflt means "no number" except in a Number row, where -1 can be a real value,
        // as the undo queue's minimum shows. Only the folder path and the skin therefore take the
        // nullopt branch.
        if (e.dflt >= 0 || r.view == V::Number)
            EXPECT_EQ(settingValue(s, r.index), e.dflt);
        else
            EXPECT_EQ(settingValue(s, r.index), std::nullopt);
        // Compares addresses: the lookup must hand back the page's own row, not a copy or another
        // row with the same index.
        EXPECT_EQ(settingRow(r.index), &r);
    }
}

// Each row's name is the record's name at its index and the view fits the
// value's type; the key is in section Settings of a fresh file, capitalised.
TEST(SettingsCatalogue, NamesAndTypesMatchTheRecordAndKeysAreInTheFile) {
    MvTest::TempDir d;
    { Settings s(folderOf(d)); }
    // The first object is already destroyed when this one opens the same folder, so the two never
    // hold settings.ini at the same time.
    Settings s(folderOf(d));
    std::set<int> seen;
    std::ostringstream keys;
    int checked = 0;
    // The lambda is generic because fields differ in type; it is instantiated per type, which lets
    // the checks below look at T itself.
    s.forEachValue([&](int index, const char* name, auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        const SettingRow* r = settingRow(index);
        // Some values in the record have no row and are passed over; the count after the walk
        // keeps this from hiding a row that was lost.
        if (!r) return;
        ++checked;
        SCOPED_TRACE(name);
        EXPECT_STREQ(r->name, name);
        EXPECT_TRUE(seen.insert(index).second);
        // One key per line; the script splits the list at white space, so a key must not contain
        // any.
        keys << utf8(Settings::keyOf(name)) << '\n';
        switch (r->view) {
            case SettingView::Check:
                EXPECT_TRUE((std::is_same_v<T, bool>));
                break;
            case SettingView::FolderPath:
            case SettingView::SkinMenu:
                EXPECT_TRUE((std::is_same_v<T, std::u16string>));
                break;
            case SettingView::Menu:
                // A bool counts as integral in C++, so it has to be ruled out separately.
                EXPECT_TRUE((std::is_integral_v<T> && !std::is_same_v<T, bool>));
                // One-byte menus are the curve and the two interpolations.
                EXPECT_EQ(sizeof(field) == 1, index == 31 || index == 35 || index == 36);
                break;
            case SettingView::Number:
            case SettingView::KeyNumber:
                // The undo queue's limit of 200 does not fit a signed byte, which ends at 127; the
                // other numeric rows stay within -4 to 127. The type must be signed because -1 and
                // the negative octave offsets are valid values.
                EXPECT_EQ(sizeof(field), index == 20 ? 4u : 1u);
                EXPECT_TRUE(std::is_signed_v<T>);
                break;
        }
    });
    // The 44 rows of the settings page plus indices 32 and 33, which have rows but are not on that
    // page. A row whose index matches no field would make the count fall short.
    EXPECT_EQ(checked, 46);
    // Prints the keys that the file lacks, so a complete file gives just the newline. Setting
    // optionxform to str keeps the capitals, since configparser lowercases keys by default, and
    // switching interpolation off leaves percent signs in values alone.
    const auto r = MvTest::python(
        "import sys, configparser\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-16')\n"
        "print(' '.join(k for k in sys.argv[2].split() if k not in c['Settings']))\n",
        {(d / "settings.ini").string(), keys.str()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n") << "keys missing from settings.ini";
}

TEST(SettingsCatalogue, MenuTextsByNumber) {
    struct Expect {
        int index;
        std::vector<const char*> texts;
    } table[] = {
        {28, {".\\ (Same Folder)", ".\\Samples\\", ".\\<Program Name>_Samples\\"}},
        {37, {"Never", "Project only", "Projects and files"}},
        {45, {"16 bit pcm", "24 bit pcm", "32 bit float"}},
        {31, {"Default", "Linear", "Exp1", "Exp2", "Exp3", "Log1", "Log2", "Log3"}},
        {12, {"Ask", "Yes", "No"}},
        {44, {"Never", "If wave folder / peak file is write protected", "Always"}},
        {18, {"800x600", "1024x600", "1024x768", "1280x768"}},
        {26, {"Use Host Setting", "Circular", "Linear"}},
        {27, {"Never", "On text edit / MIDI select", "Always"}},
        {35, {"Default", "Draft", "Hermite", "Sinc32", "Sinc64", "Sinc128"}},
        {32, {"Performance", "Program", "Off"}},
    };
    // The position of a text is the number stored for it: for index 31, "Default" is 0 and "Log3"
    // is 7. Reordering the choices would change the meaning of values already saved.
    for (const auto& e : table) {
        SCOPED_TRACE(e.index);
        const SettingRow* r = settingRow(e.index);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->choices.size(), e.texts.size());
        for (std::size_t i = 0; i < e.texts.size(); ++i) EXPECT_EQ(utf8(r->choices[i]), e.texts[i]);
    }
    ASSERT_NE(settingRow(33), nullptr);
    EXPECT_EQ(settingRow(33)->view, SettingView::Check);
    // These indices have no row, and -1 lies outside the record. A missing row does not make a
    // value unreachable: index 48 is still stored by number in the last test.
    for (int unviewed : {25, 46, 47, 48, 49, 50, 51, 53, -1})
        EXPECT_EQ(settingRow(unviewed), nullptr) << unviewed;
}

// Typed text read and clamped by the row, then stored truncated to the type.
TEST(SettingsCatalogue, TypedNumbersAreClampedShownAndStored) {
    // Row 20 reads and shows words for two values, in whatever case they are typed: "Unlimited" is
    // -1 and "None" is 0. Limits apply after reading, so "-7" becomes -1 and then shows as
    // "Unlimited", and "500" becomes 200. A number too long for 32 bits must end at the limit, not
    // wrap.
    struct Case {
        int index;
        const char* typed;
        double stored;
        const char* shown;
    } table[] = {
        {20, "UNLIMITED", -1, "Unlimited"},
        {20, "unLimited", -1, "Unlimited"},
        {20, "-7", -1, "Unlimited"},
        {20, "0", 0, "None"},
        {20, "nOnE", 0, "None"},
        {20, "500", 200, "200"},
        {21, "20", 12, "12"},
        {21, "0", 1, "1"},
        {21, " 7 ", 7, "7"},
        {38, "-9", -4, "-4"},
        {38, "+3", 3, "3"},
        {38, "99999999999999999", 4, "4"},
    };
    MvTest::TempDir d;
    Settings s(folderOf(d));
    for (const auto& c : table) {
        SCOPED_TRACE(std::to_string(c.index) + " " + c.typed);
        // Starts outside the range of every row tried, so a parser that answers true without
        // writing the value is caught.
        double v = 1e9;
        ASSERT_TRUE(parseSettingNumber(c.index, MvLib::fromUtf8(c.typed), v));
        EXPECT_EQ(v, c.stored);
        storeSetting(s, c.index, v);
        std::u16string text;
        // Formats the value read back from the record, not v, so a loss in storing would show in
        // the text as well.
        ASSERT_TRUE(formatSettingNumber(c.index, *settingValue(s, c.index), text));
        EXPECT_EQ(utf8(text), c.shown);
    }
    // The word "none" is refused here because it belongs to row 20, not row 21. A refused text
    // must leave the caller's value untouched, hence the 42.
    for (const char* bad : {"", "abc", "1.5", "-", "none", "12x"}) {
        double v = 42;
        EXPECT_FALSE(parseSettingNumber(21, MvLib::fromUtf8(bad), v)) << bad;
        EXPECT_EQ(v, 42);
    }
    double v = 0;
    EXPECT_FALSE(parseSettingNumber(0, u"1", v)) << "a check box has no typed text";
}

TEST(SettingsCatalogue, StoringTruncatesToTheTypeAndReportsAChange) {
    // The cases share one record and run in order: the second is unchanged only because the first
    // already stored 7. Storing clamps to the field's type and not to the row's limits, so 300
    // gives 127 in index 38, although typed text would stop at 4.
    struct Case {
        int index;
        double value;
        double stored;
        bool changed;
    } table[] = {
        {31, 7.0, 7, true},    // "Log3" in a one-byte setting
        {31, 7.0, 7, false},   // the same again sends nothing
        {18, 3.0, 3, true},    // "1280x768"
        {38, -2.9, -2, true},  // toward zero
        {38, 300, 127, true},  // a char cannot wrap
        {20, 1e12, 2147483647, true},
        {20, -1, -1, true},
        {0, 0.7, 0, false},  // bool truncated, still 0
        {0, 5, 1, true},     // bool holds 0 or 1
        {48, -3, 0, false},  // unsigned byte stays at 0
    };
    MvTest::TempDir d;
    Settings s(folderOf(d));
    for (const auto& c : table) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.value));
        EXPECT_EQ(storeSetting(s, c.index, c.value), c.changed);
        EXPECT_EQ(settingValue(s, c.index), c.stored);
    }
    // Reads the fields directly, so an index that stored and read back the same wrong field would
    // not pass.
    EXPECT_EQ(s.velocityCurve, 7);
    EXPECT_EQ(s.uiSize, Settings::Size1280x768);
    const std::u16string skin = s.skin;
    EXPECT_FALSE(storeSetting(s, 41, 3)) << "a text value is not a number";
    EXPECT_EQ(s.skin, skin);
    // NaN fails every comparison, so a clamp to limits would not catch it; the setting must keep
    // its default of true and report no change.
    EXPECT_FALSE(storeSetting(s, 19, std::nan(""))) << "NaN stores nothing";
    EXPECT_TRUE(s.enableTooltips);
}
