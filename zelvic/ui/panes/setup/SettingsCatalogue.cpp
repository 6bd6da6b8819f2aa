/*
 * Describes the numbered settings as table rows and moves their values between controls, text and
 * the settings object. A view is built from its row. Its number is then read with settingValue,
 * written with storeSetting and, for plain number fields, turned into text and back by the format
 * and parse pair. The index ties these together: it finds the row here and the field in
 * Settings::forEachValue, so the two numberings must agree. Storing clamps only to the field's
 * type, while the row's own range is applied when text is parsed.
 */
#include "zelvic/ui/panes/setup/SettingsCatalogue.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "zelvic/model/Bank.h"
#include "zelvic/ui/panes/ProxyControls.h"

namespace ZV::Ui {

namespace {

using Texts = std::span<const char16_t* const>;

// The position of a text in these lists is the number that gets stored, so reordering or inserting
// entries changes the meaning of saved values. The rows hold spans over the arrays, which
// therefore need static storage.
constexpr const char16_t* sampleFolderNames[] = {u".\\ (Same Folder)", u".\\Samples\\",
                                                 u".\\<Program Name>_Samples\\"};
constexpr const char16_t* loadOutputsNames[] = {u"Never", u"Project only", u"Projects and files"};
constexpr const char16_t* sampleFormatNames[] = {u"16 bit pcm", u"24 bit pcm", u"32 bit float"};
constexpr const char16_t* curveNames[] = {u"Default", u"Linear", u"Exp1", u"Exp2",
                                          u"Exp3",    u"Log1",   u"Log2", u"Log3"};
constexpr const char16_t* loadExistingNames[] = {u"Ask", u"Yes", u"No"};
constexpr const char16_t* peaksNames[] = {u"Never", u"If wave folder / peak file is write protected",
                                          u"Always"};
constexpr const char16_t* uiSizeNames[] = {u"800x600", u"1024x600", u"1024x768", u"1280x768"};
constexpr const char16_t* knobModeNames[] = {u"Use Host Setting", u"Circular", u"Linear"};
constexpr const char16_t* midiEditNames[] = {u"Never", u"On text edit / MIDI select", u"Always"};

constexpr SettingRow check(int index, const char16_t* label, const char* name,
                           SettingEffect effect = SettingEffect::None) {
    // The four numbers are minimum 0, maximum 1, step 1 and reset value 0, in the field order of
    // SettingRow.
    return {index, label, SettingView::Check, name, {}, 0, 1, 1, 0, effect};
}
constexpr SettingRow menu(int index, const char16_t* label, const char* name, Texts choices,
                          SettingEffect effect = SettingEffect::None) {
    // The maximum is the last valid position: three choices give the range 0 to 2. The list must
    // not be empty, as that would give a maximum of −1.
    return {index, label, SettingView::Menu, name, choices, 0, int(choices.size()) - 1, 1, 0, effect};
}
constexpr SettingRow number(int index, const char16_t* label, const char* name, int lo, int hi, int step,
                            int reset, SettingEffect effect = SettingEffect::None) {
    return {index, label, SettingView::Number, name, {}, lo, hi, step, reset, effect};
}
constexpr SettingRow key(int index, const char16_t* label, const char* name) {
    // The range 0 to 127 is that of MIDI note numbers.
    return {index, label, SettingView::KeyNumber, name, {}, 0, 127, 1, 0, SettingEffect::None};
}

Texts interpolationTexts() {
    return {ZV::InterpolationNames.data(), ZV::InterpolationNames.size()};
}

}  // namespace

// clang-format off
const std::array<SettingRow, 44> SettingsPageRows = {
    check(0, u"Save all waves in FXB", "saveAllWavesInFXB"),
    check(1, u"Save waves in Project", "saveWavesInProject"),
    check(2, u"Preview waves in file dialogs", "previewWaves"),
    check(3, u"Auto play waves in file dialog", "autoplayWaves"),
    check(5, u"Preview programs in file dialogs", "previewPrograms"),
    check(4, u"Auto play waves in file browser", "autoplayWavesInBrowser"),
    check(6, u"Copy content on bank save", "bankSaveCopyContent"),
    check(7, u"Copy content on performance save", "performanceSaveCopyContent"),
    check(8, u"Copy content on program save", "programSaveCopyContent"),
    check(9, u"Copy content on matrix save", "matrixSaveCopyContent"),
    check(10, u"Use places", "usePlaces"),
    menu(28, u"Sample folder naming", "sampleFolder", sampleFolderNames),
    menu(37, u"Load output configuration from bank", "loadOutputs", loadOutputsNames),
    check(11, u"Auto create sound items on new/clear", "autoCreateSoundItems"),
    number(21, u"Keyboard range for mapping non-pitched sounds", "fixedKeyRange", 1, 12, 1, 0),
    check(22, u"Force fixed keyboard mapping (bypass wave pitch)", "forceFixedKeyMapping"),
    check(52, u"Open token-based auto mapper dialog on sample drop i key mapper", "autoRemapOnDrop"),
    check(23, u"Enable key range / velocity partitioning when doing velocity layer mapping", "enableLayerPartitions"),
    key(29, u"Default sampler automapping low key", "autoMapLowKey"),
    key(30, u"Default sampler automapping high key", "autoMapHighKey"),
    menu(45, u"New samples format", "sampleFormat", sampleFormatNames),
    number(38, u"MIDI note display octave offset", "octaveOffset", -4, 4, 1, 0, SettingEffect::RedrawPage),
    check(39, u"MIDI notes display as numbers", "midiKeysAsNumbers", SettingEffect::RedrawPage),
    menu(31, u"MIDI velocity curve mapping", "velocityCurve", curveNames),
    check(34, u"Show program / performance numbders", "showProgramNumbers"),
    check(24, u"Report MIDI note names to host", "useMIDINoteNames"),
    menu(14, u"Load existing performances", "loadExistingPerformances", loadExistingNames),
    menu(13, u"Load existing programs", "loadExistingPrograms", loadExistingNames),
    menu(15, u"Load existing wave matrices", "loadExistingWaveMatrixes", loadExistingNames),
    menu(12, u"Load existing waves", "loadExistingWaves", loadExistingNames),
    menu(16, u"Replace wave when dragging into sample list", "dragReplaceWaveToSampleList", loadExistingNames),
    menu(17, u"Copy loops when replacing wave", "copyLoopsWhenReplacingWave", loadExistingNames),
    menu(44, u"Place wave peak files in alternate cache path", "peaksInFolder", peaksNames),
    {43, u"Alternate wave peak cache path", SettingView::FolderPath, "peaksFolder", {}, 0, 0, 0, 0, SettingEffect::NoEvent},
    menu(18, u"UI size", "uiSize", uiSizeNames, SettingEffect::ResizeEditor),
    {41, u"UI skin", SettingView::SkinMenu, "skin", {}, 0, 0, 0, 0, SettingEffect::LoadSkin},
    check(42, u"Use hardware accelerated UI drawing (if available)", "useHardwareAcceleratedUI"),
    check(19, u"Enable tooltips", "enableTooltips", SettingEffect::Tooltips),
    check(40, u"Show notification on content change", "showNotifications"),
    menu(26, u"Knob mode", "knobMode", knobModeNames, SettingEffect::KnobMode),
    number(20, u"Max undo queue size", "undoQueueSize", -1, 200, 5, 0),
    menu(27, u"MIDI edit of key/velocity fields", "midiEditMode", midiEditNames),
    menu(35, u"Default sample interpolation mode", "interpolation", interpolationTexts()),
    menu(36, u"Offline rendering sample interpolation mode", "renderInterpolation", interpolationTexts()),
};

// These rows supply labels and choices by position, so the mode must stay first and the bank
// select switch second. Their indices, 32 and 33, must not occur in the settings page's table,
// which is searched first.
const std::array<SettingRow, 2> MidiPageRows = {
    menu(32, u"Program change mode", "programChangeMode", {ZV::progChangeModeNames.data(), ZV::progChangeModeNames.size()}),
    check(33, u"Use MIDI Bank Select as Offset", "useBankSelect"),
};
// clang-format on

const SettingRow* settingRow(int index) {
    // A linear search by index rather than by position, because the table is in display order:
    // index 5, for example, stands before index 4.
    for (const auto& r : SettingsPageRows)
        if (r.index == index) return &r;
    for (const auto& r : MidiPageRows)
        if (r.index == index) return &r;
    // Some indices have no row on either page, 25 for instance, so callers must check for null.
    return nullptr;
}

std::optional<double> settingValue(ZV::Settings& settings, int index) {
    std::optional<double> out;
    // The visitor is instantiated once per field type. Text fields drop out at compile time, so
    // asking for the index of one leaves the result empty, just as an unknown index does.
    settings.forEachValue([&](int i, const char*, auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_arithmetic_v<T>)
            if (i == index) out = double(field);
    });
    return out;
}

bool storeSetting(ZV::Settings& settings, int index, double value) {
    // NaN compares false with both limits below and would reach the integer conversion unclamped,
    // so it is refused here. Infinities may pass: they are clamped to a limit.
    if (std::isnan(value)) return false;
    const double whole = std::trunc(value);
    bool changed = false;
    settings.forEachValue([&](int i, const char*, auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_arithmetic_v<T>) {
            // This ends the visit of one field only; forEachValue goes on to the next, and changed
            // keeps its value from the field that matched.
            if (i != index) return;
            // Out of range a float-to-integer conversion is undefined: clamp first.
            const double lo = std::is_same_v<T, bool> ? 0.0 : double(std::numeric_limits<T>::lowest());
            const double hi = std::is_same_v<T, bool> ? 1.0 : double(std::numeric_limits<T>::max());
            // For a bool field, 0.7 has become 0 and stores false, while 5 is clamped to 1 and
            // stores true. For a 32-bit integer field, −3.9 stores −3.
            const T v = T(whole < lo ? lo : whole > hi ? hi : whole);
            changed = v != field;
            field = v;
        }
    });
    return changed;
}

namespace {

std::u16string decimal(long long v) {
    const std::string s = std::to_string(v);
    return {s.begin(), s.end()};
}

bool equalsIgnoringCase(std::u16string_view text, std::u16string_view word) {
    // Only ASCII capitals in text are folded, so word has to be given in lower case. Equal lengths
    // are checked first, which keeps the index within both views.
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != word[i]) return false;
    }
    return true;
}

std::u16string_view trimmed(std::u16string_view t) {
    while (!t.empty() && (t.front() == u' ' || t.front() == u'\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == u' ' || t.back() == u'\t')) t.remove_suffix(1);
    return t;
}

// An optionally signed run of digits; a huge one saturates (it is clamped after).
bool readDecimal(std::u16string_view t, long long& out) {
    bool negative = false;
    if (!t.empty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t.remove_prefix(1);
    }
    // Catches an empty text as well as a lone sign.
    if (t.empty()) return false;
    long long v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9') return false;
        // Once v has reached 1000000000000 further digits are still checked but no longer added.
        // The largest possible result is 9999999999999, far from overflowing, and still above any
        // int maximum, so the caller's clamp gives the right end of the range.
        if (v < 1000000000000LL) v = v * 10 + (c - u'0');
    }
    out = negative ? -v : v;
    return true;
}

}  // namespace

bool formatSettingNumber(int index, double value, std::u16string& out) {
    // Index 20 has words for two cases: −1 shows as Unlimited and 0 as None. The fraction goes
    // first, so −0.5 also shows as None. Values that are not finite count as 0, since converting
    // them to an integer is undefined.
    const long long v = std::isfinite(value) ? (long long)std::trunc(value) : 0;
    if (index == 20 && v < 0)
        out = u"Unlimited";
    else if (index == 20 && v == 0)
        out = u"None";
    else
        out = decimal(v);
    return true;
}

bool parseSettingNumber(int index, const std::u16string& text, double& out) {
    const SettingRow* row = settingRow(index);
    // Key numbers are refused too: they are read by the note text parser, not here.
    if (!row || row->view != SettingView::Number) return false;
    const std::u16string_view t = trimmed(text);
    long long v = 0;
    // The words are accepted for index 20 only and give the values that formatSettingNumber shows
    // as those words, so a displayed text can be typed back unchanged.
    if (index == 20 && equalsIgnoringCase(t, u"none"))
        v = 0;
    else if (index == 20 && equalsIgnoringCase(t, u"unlimited"))
        v = -1;
    else if (!readDecimal(t, v))
        return false;
    // With the range −1 to 200 of index 20, typing 500 gives 200 and −7 gives −1. Index 21 starts
    // at 1, so typing 0 there gives 1.
    out = double(v < row->minimum ? row->minimum : v > row->maximum ? row->maximum : v);
    return true;
}

}  // namespace ZV::Ui
