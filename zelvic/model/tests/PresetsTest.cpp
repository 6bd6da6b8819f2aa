/*
 * Saves presets through the lists, then checks the files with Python's configparser and with a
 * second list, so writing and reading are also tested apart. Constructing a list reads its folder,
 * and add and assign write to disk at once, so a fresh list over the same directory shows what was
 * really stored. Modulation files that cannot be read are reported in message boxes, which the
 * tests capture, while a failed add throws. A bad source, via or destination name rejects a
 * modulation file, whereas auto-map files with gaps load with defaults.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "mvui/dialogs/MessageBox.h"
#include "tests/support/Fixtures.h"
#include "zelvic/model/AutoMapPresets.h"
#include "zelvic/model/Modulation.h"
#include "zelvic/model/ModulationPresets.h"
#include "zelvic/model/PresetList.h"

using namespace ZV;
namespace fs = std::filesystem;

namespace {

std::u16string u16(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}

// Collects the message boxes shown while it lives.
struct CapturedMessages {
    // The presenter is global and the lambda holds this, so the object has to stay in place until
    // the destructor puts the previous presenter back. Each request is answered at once, so no
    // test waits for a user.
    CapturedMessages() {
        previous = MvUi::setMessagePresenter([this](const MvUi::MessageRequest& r) {
            shown.push_back(r);
            return MvUi::MessageReply{0, {}, {}};
        });
    }
    ~CapturedMessages() { MvUi::setMessagePresenter(previous); }
    std::vector<MvUi::MessageRequest> shown;
    MvUi::MessagePresenter previous;
};

// Writes an INI file with Python's configparser in UTF-16; the settings
// lines are "key=value" after the section header, one per line.
void writeIni(const fs::path& file, const std::string& keyValues) {
    fs::create_directories(file.parent_path());
    // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
    // lower, and turning interpolation off keeps percent signs literal. The utf-16 codec puts a
    // byte order mark first. Splitting at the first equals sign lets a value contain further ones.
    const auto r = MvTest::python(R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.add_section('Global')
for line in sys.argv[2].split('\n'):
    if line:
        k, v = line.split('=', 1)
        c.set('Global', k, v)
with open(sys.argv[1], 'w', encoding='utf-16') as f:
    c.write(f, space_around_delimiters=False)
)",
                                  {file.string(), keyValues});
    // A fatal assertion returns from this helper only; the calling test carries on.
    ASSERT_EQ(r.status, 0) << r.err;
}

// The file's keys and values in file order, read by configparser.
std::string readIni(const fs::path& file) {
    // The first output line lists the sections, so expected texts start with "Global".
    // configparser refuses duplicate keys by default, so a key written twice fails here through
    // the exit status.
    const auto r = MvTest::python(R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
with open(sys.argv[1], encoding='utf-16') as f:
    c.read_file(f)
print(','.join(c.sections()))
for k, v in c['Global'].items():
    print(k + '=' + v)
)",
                                  {file.string()});
    // The fatal ASSERT form cannot be used in a function that returns a value.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Every slot empty, as the plug-in writes them.
std::string emptySlots() {
    // The order of the six keys matters, because the saved file is compared with this text as a
    // whole. No key holds the enabled flag.
    std::string s;
    for (int i = 0; i < 16; ++i) {
        const std::string n = std::to_string(i);
        s += "Source" + n + "=--\nVia" + n + "=--\nDest" + n + "=--\nScale" + n + "=0.00\nScaleVia" + n +
             "=0.00\nFrozen" + n + "=0\n";
    }
    return s;
}

// Swaps the whole line of a key, or removes it with its line break when the new line is empty. The
// equals sign in the search keeps Source1 from matching Source10. The first line has no line break
// before it, so a failed search means that line; the key must therefore be present in the text.
std::string replaced(std::string text, const std::string& key, const std::string& line) {
    const std::size_t at = text.find("\n" + key + "=");
    const std::size_t from = at == std::string::npos ? 0 : at + 1;
    const std::size_t to = text.find('\n', from);
    return text.replace(from, to - from + 1, line.empty() ? "" : line + "\n");
}

// Slot 0 has a via source but leaves its via amount at 0, and slot 5 sets every field, with a
// negative via amount. Slot 5 is also disabled, to show that this flag does not survive saving.
ModulationPreset::Slots exampleSlots() {
    ModulationPreset::Slots s;
    s[0].source = Modulation::indexOfSource(u"LFO1");
    s[0].via = Modulation::indexOfSource(u"Mod Wheel");
    s[0].destination = Modulation::indexOfDestination(u"Pitch");
    s[0].amount = 1200;
    s[5].source = Modulation::indexOfSource(u"Vel");
    s[5].destination = Modulation::DstVolume;
    s[5].amount = 0.5f;
    s[5].amountVia = -0.25f;
    s[5].via = Modulation::indexOfSource(u"Midi CC 7");
    s[5].frozen = true;
    s[5].enabled = false;
    return s;
}

}  // namespace

TEST(PresetList, FileNamesEndExactlyInTheExtension) {
    // The match respects case, and nothing may follow the extension. A bare ".modulation" still
    // counts although its stem is empty, while a line break in the stem rules a name out.
    struct {
        const char16_t* name;
        bool listed;
    } cases[] = {{u"Bass.modulation", true},         {u"Bass.Modulation", false}, {u".modulation", true},
                 {u"Bass.modulation.bak", false},    {u"Bassmodulation", false},  {u"a b.modulation", true},
                 {u"line\nbreak.modulation", false}, {u"modulation", false}};
    for (auto c : cases)
        EXPECT_EQ(isPresetFileName(c.name, u".modulation"), c.listed) << MvLib::toUtf8(c.name);
}

TEST(ModulationPresets, SavedFileReadsInConfigparserAndBack) {
    MvTest::TempDir data;
    // Capturing has to start before a list is built, because the constructor already reads the
    // files and reports errors.
    CapturedMessages messages;
    ModulationPresetList list(u16(data.path()), u"modulation", u".modulation");
    EXPECT_TRUE(list.presets.empty());
    EXPECT_EQ(list.folder, u16(data.path() / "presets" / "modulation"));
    ModulationPreset& added = list.add(u"Bass", exampleSlots());
    EXPECT_EQ(added.name, u"Bass");
    ASSERT_EQ(list.size(), 1u);

    const fs::path file = data.path() / "presets" / "modulation" / "Bass.modulation";
    const std::string ini = readIni(file);
    // Starting from sixteen empty slots also proves that the slots left alone are written as "--"
    // and 0.00.
    std::string want = "Global\n" + emptySlots();
    want = replaced(want, "Source0", "Source0=LFO1");
    want = replaced(want, "Via0", "Via0=Mod Wheel");
    want = replaced(want, "Dest0", "Dest0=Pitch");
    // The unit follows the destination: a Pitch amount is written in signed cents, so even the
    // zero via amount becomes "+0 Ct", where a slot without a destination has 0.00.
    want = replaced(want, "Scale0", "Scale0=+1200 Ct");
    want = replaced(want, "ScaleVia0", "ScaleVia0=+0 Ct");
    std::u16string vol, volVia;
    // The expected Volume text comes from the formatter itself, so this test checks that the file
    // carries that text and not how it looks.
    Modulation::formatAmount(Modulation::DstVolume, vol, 0.5f);
    Modulation::formatAmount(Modulation::DstVolume, volVia, -0.25f);
    want = replaced(want, "Source5", "Source5=Vel");
    want = replaced(want, "Via5", "Via5=Midi CC 7");
    want = replaced(want, "Dest5", "Dest5=Volume");
    want = replaced(want, "Scale5", "Scale5=" + MvLib::toUtf8(vol));
    want = replaced(want, "ScaleVia5", "ScaleVia5=" + MvLib::toUtf8(volVia));
    want = replaced(want, "Frozen5", "Frozen5=1");
    EXPECT_EQ(ini, want);

    // A new list finds it; every slot comes back enabled.
    ModulationPresetList again(u16(data.path()), u"modulation", u".modulation");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, u"Bass");
    EXPECT_EQ(again[0].path(), u16(file));
    // The false in slot 5 was never stored, so it has to be set to true before the comparison. The
    // amounts must come through their text form unchanged, 0.5 and -0.25 among them.
    ModulationPreset::Slots want2 = exampleSlots();
    want2[5].enabled = true;
    EXPECT_EQ(again[0].slots, want2);
    EXPECT_TRUE(messages.shown.empty());
}

// Each case changes a valid file in one respect. Cases that must not load have no check function,
// which is fine because it is called only when loads is true.
TEST(ModulationPresets, ReadingFilesOfOtherHands) {
    const std::string base = emptySlots();
    struct Case {
        const char* what;
        std::string keys;
        bool loads;
        std::function<void(const ModulationPreset::Slots&)> check;
    } cases[] = {
        {"Amp is read as Volume", replaced(replaced(base, "Dest3", "Dest3=Amp"), "Scale3", "Scale3=0.5"),
         true,
         [](const auto& s) {
             EXPECT_EQ(s[3].destination, Modulation::DstVolume);
             // Only a nonzero result is required; the number that 0.5 turns into for Volume is
             // left open.
             EXPECT_NE(s[3].amount, 0.0f);
         }},
        {"an unreadable amount stays 0",
         replaced(replaced(replaced(base, "Source2", "Source2=LFO2"), "Dest2", "Dest2=Pitch"), "Scale2",
                  "Scale2=loud"),
         true,
         [](const auto& s) {
             // The source is still taken over: an amount that cannot be read does not reject the
             // file, unlike an unknown source.
             EXPECT_EQ(s[2].source, Modulation::indexOfSource(u"LFO2"));
             EXPECT_EQ(s[2].amount, 0.0f);
         }},
        {"no via keys", replaced(replaced(replaced(base, "Via4", "Via4=LFO1"), "Via4", ""), "ScaleVia4", ""),
         true,
         [](const auto& s) {
             // A missing via reads as index 0, whereas a missing source or destination rejects the
             // whole file.
             EXPECT_EQ(s[4].via, 0);
             EXPECT_EQ(s[4].amountVia, 0.0f);
         }},
        {"frozen is any nonzero number", replaced(base, "Frozen9", "Frozen9=7"), true,
         [](const auto& s) {
             EXPECT_TRUE(s[9].frozen);
             // The neighbouring slot keeps its 0, which shows that the flag went to the right
             // slot.
             EXPECT_FALSE(s[8].frozen);
         }},
        {"a missing source", replaced(base, "Source7", ""), false, nullptr},
        {"an unknown source", replaced(base, "Source7", "Source7=Sun"), false, nullptr},
        {"an unknown via source", replaced(base, "Via1", "Via1=Moon"), false, nullptr},
        {"a missing destination", replaced(base, "Dest15", ""), false, nullptr},
        {"an unknown destination", replaced(base, "Dest0", "Dest0=Loudness"), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MvTest::TempDir data;
        const fs::path folder = data.path() / "presets" / "modulation";
        // A valid file beside the tested one shows that a rejected file does not stop the rest of
        // the folder from loading.
        writeIni(folder / "Good.modulation", base);
        writeIni(folder / "Test.modulation", c.keys);
        CapturedMessages messages;
        ModulationPresetList list(u16(data.path()), u"modulation", u".modulation");
        const ModulationPreset* found = nullptr;
        // Searching by name keeps the test independent of the order in which the list holds the
        // files.
        for (const auto& p : list)
            if (p.name == u"Test") found = &p;
        EXPECT_EQ(list.size(), c.loads ? 2u : 1u);  // the other file loads either way
        if (c.loads) {
            // This must be fatal, since the next line dereferences the pointer; a failure ends the
            // whole test, including the cases still to come.
            ASSERT_NE(found, nullptr);
            c.check(found->slots);
            for (const auto& s : found->slots) EXPECT_TRUE(s.enabled);
            EXPECT_TRUE(messages.shown.empty());
        } else {
            EXPECT_EQ(found, nullptr);
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].title, u"Warning");
            EXPECT_EQ(messages.shown[0].buttons, std::vector<std::u16string>{u"Ok"});
            // The file, then why.
            const std::u16string prefix = u"Could not read " + u16(folder / "Test.modulation") + u": ";
            // Searching backwards from position 0 can match only at the very start, so this is a
            // "starts with" test. The next check asks for some reason after the prefix without
            // fixing its wording.
            EXPECT_EQ(messages.shown[0].text.rfind(prefix, 0), 0u);
            EXPECT_GT(messages.shown[0].text.size(), prefix.size());
        }
    }
}

TEST(ModulationPresets, ListingTakesOnlyTheExactExtension) {
    MvTest::TempDir data;
    const fs::path folder = data.path() / "presets" / "modulation";
    writeIni(folder / "Bass.modulation", emptySlots());
    writeIni(folder / "Lead.Modulation", emptySlots());
    writeIni(folder / "Pad.modulation.old", emptySlots());
    CapturedMessages messages;
    ModulationPresetList list(u16(data.path()), u"modulation", u".modulation");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, u"Bass");
    // Files with another extension are passed over by name and cause no warning.
    EXPECT_TRUE(messages.shown.empty());
}

TEST(ModulationPresets, AddFailsWithoutAFolderAndAddsNothing) {
    MvTest::TempDir data;
    // A regular file named presets blocks the creation of the folder. Building the list still
    // succeeds and gives an empty one; the error comes only from add.
    MvTest::writeFile(data.path() / "presets", std::string("a file where the folder belongs"));
    ModulationPresetList list(u16(data.path()), u"modulation", u".modulation");
    try {
        list.add(u"Bass", exampleSlots());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not create", 0), 0u) << e.what();
    }
    // The preset must not stay in the list when its file could not be written.
    EXPECT_TRUE(list.presets.empty());
}

TEST(ModulationPresets, AssignOverwritesAndRenamesDeleteRemoves) {
    MvTest::TempDir data;
    const fs::path folder = data.path() / "presets" / "modulation";
    {
        ModulationPresetList list(u16(data.path()), u"modulation", u".modulation");
        list.add(u"Bass", ModulationPreset::Slots());
        list[0].assign(u"Bass", exampleSlots());  // overwrite in place
        // Reading through a second list checks the file on disk instead of what the first list
        // holds in memory.
        ModulationPresetList read(u16(data.path()), u"modulation", u".modulation");
        ASSERT_EQ(read.size(), 1u);
        // Slot 0 is enabled in the example and can be compared directly; slot 5 would differ in
        // its enabled flag.
        EXPECT_EQ(read[0].slots[0], exampleSlots()[0]);

        // A new name changes the same list entry, its path included, and writes a file under that
        // name.
        list[0].assign(u"Deep Bass", ModulationPreset::Slots());
        EXPECT_EQ(list[0].name, u"Deep Bass");
        EXPECT_EQ(list[0].path(), u16(folder / "Deep Bass.modulation"));
        EXPECT_TRUE(fs::is_regular_file(folder / "Deep Bass.modulation"));
        // Only the file goes; the entry stays in the list, so it can be asked to delete again.
        list[0].deleteFile();
        EXPECT_FALSE(fs::exists(folder / "Deep Bass.modulation"));
        list[0].deleteFile();  // already gone: ignored
        // A preset with an empty name that belongs to no list must also get through this without
        // throwing.
        ModulationPreset(u"").deleteFile();
    }
}

TEST(AutoMapPresets, SavedKeysInConfigparserAndBack) {
    MvTest::TempDir data;
    CapturedMessages messages;
    AutoMapPresetList list(u16(data.path()), u"keymap", u".automap");
    EXPECT_EQ(list.folder, u16(data.path() / "presets" / "keymap"));
    AutoMapOptions o;
    // Four roles become Token0 to Token3 and Tokens=4. MergeGroups is not set here, so the 1 in
    // the file is its default.
    o.tokenRoles = {7, 0, 1, 5};
    o.useWaveRoot = false;
    list.add(u"Drums", o);
    const fs::path file = data.path() / "presets" / "keymap" / "Drums.automap";
    EXPECT_EQ(readIni(file),
              "Global\nToken0=7\nToken1=0\nToken2=1\nToken3=5\nTokens=4\nUseWaveRoot=0\nMergeGroups=1\n");

    AutoMapPresetList again(u16(data.path()), u"keymap", u".automap");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, u"Drums");
    // The cast limits the comparison to the options, leaving out the name and path of the preset.
    EXPECT_EQ(static_cast<const AutoMapOptions&>(again[0]), o);

    // A shorter list leaves the old keys; the count decides.
    AutoMapOptions shorter;
    shorter.tokenRoles = {2};
    // Assigning under the same name updates keys inside the existing file: Token0 becomes 2 and
    // Tokens 1, while Token1 to Token3 keep their old values. UseWaveRoot returns to 1 because the
    // new options hold the default.
    again[0].assign(u"Drums", shorter);
    EXPECT_EQ(readIni(file),
              "Global\nToken0=2\nToken1=0\nToken2=1\nToken3=5\nTokens=1\nUseWaveRoot=1\nMergeGroups=1\n");
    AutoMapPresetList third(u16(data.path()), u"keymap", u".automap");
    ASSERT_EQ(third.size(), 1u);
    // With Tokens=1 only Token0 is read, so the three leftover keys have no effect.
    EXPECT_EQ(static_cast<const AutoMapOptions&>(third[0]), shorter);

    third[0].assign(u"Kit", o);
    EXPECT_EQ(third[0].path(), u16(data.path() / "presets" / "keymap" / "Kit.automap"));
    third[0].deleteFile();
    EXPECT_FALSE(fs::exists(data.path() / "presets" / "keymap" / "Kit.automap"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST(AutoMapPresets, ReadingFilesOfOtherHands) {
    // Tokens alone decides how many roles are read, and a missing or negative count gives none.
    // Roles are bytes, so 300 becomes 300 - 256 = 44, and the absent Token0 and Token2 around it
    // read as 0. A missing switch is on, as is -1.
    struct Case {
        const char* what;
        std::string keys;
        std::vector<std::uint8_t> roles;
        bool useWaveRoot, mergeGroups;
    } cases[] = {
        {"no switch keys: both on", "Tokens=2\nToken0=3\nToken1=4\n", {3, 4}, true, true},
        {"switches off", "Tokens=0\nUseWaveRoot=0\nMergeGroups=0\n", {}, false, false},
        {"any nonzero is on", "UseWaveRoot=5\nMergeGroups=-1\n", {}, true, true},
        {"missing roles read 0, values keep their low byte",
         "Tokens=3\nToken1=300\n",
         {0, 44, 0},
         true,
         true},
        {"no count: no roles", "Token0=3\n", {}, true, true},
        {"negative count", "Tokens=-4\nToken0=3\n", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MvTest::TempDir data;
        writeIni(data.path() / "presets" / "keymap" / "Test.automap", c.keys);
        AutoMapPresetList list(u16(data.path()), u"keymap", u".automap");
        // Every case must load, even those with missing keys or a negative count.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].tokenRoles, c.roles);
        EXPECT_EQ(list[0].useWaveRoot, c.useWaveRoot);
        EXPECT_EQ(list[0].mergeGroups, c.mergeGroups);
    }
    // A damaged count is capped rather than read without end.
    MvTest::TempDir data;
    // The number still fits a signed 32-bit integer, so the cap is what gets tested and not an
    // overflow while parsing.
    writeIni(data.path() / "presets" / "keymap" / "Big.automap", "Tokens=2000000000\n");
    AutoMapPresetList list(u16(data.path()), u"keymap", u".automap");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].tokenRoles.size(), std::size_t(AutoMapPreset::MaxTokens));
}

TEST(AutoMapPresets, ListingAndFolders) {
    MvTest::TempDir data;
    CapturedMessages messages;
    {
        // A missing folder is an ordinary empty list, not an error.
        AutoMapPresetList none(u16(data.path()), u"keymap", u".automap");
        EXPECT_TRUE(none.presets.empty());
    }
    EXPECT_FALSE(fs::exists(data.path() / "presets"));  // listing creates nothing
    AutoMapPresetList list(u16(data.path()), u"keymap", u".automap");
    // The first add creates both folder levels.
    list.add(u"Drums", AutoMapOptions());
    EXPECT_TRUE(fs::is_directory(data.path() / "presets" / "keymap"));
    writeIni(data.path() / "presets" / "keymap" / "Drums.AUTOMAP", "Tokens=1\nToken0=7\n");
    AutoMapPresetList read(u16(data.path()), u"keymap", u".automap");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].path(), u16(data.path() / "presets" / "keymap" / "Drums.automap"));
    // The empty roles prove which file was read, since the one with the upper-case extension would
    // have given a single role of 7.
    EXPECT_TRUE(read[0].tokenRoles.empty());
    EXPECT_TRUE(messages.shown.empty());
}
