/*
 * Moves the preferences between a Settings object and settings.ini. The constructor opens the file
 * and loads it, the destructor saves it, and both loading and saving do nothing while open_ is
 * false. Loading and saving mirror each other section by section, so a change of key or number
 * format on one side needs the same change on the other. The named values pass through
 * forEachValue() both ways, with a visitor that chooses the conversion from the field's type and
 * takes the key from keyOf(). Saving first gathers its texts in a list, then writes them together.
 */
#include "zelvic/engine/Settings.h"

#include <stdexcept>
#include <type_traits>

#include "mvlib/Text.h"

namespace ZV {

namespace {

// Loading and saving share these section names. If one changes, values saved under the old name
// are no longer found and the fallbacks apply.
constexpr std::u16string_view kGlobal = u"Global";
constexpr std::u16string_view kControllers = u"External Controllers";
constexpr std::u16string_view kAutomation = u"AssignableAutomation Parameters";
constexpr std::u16string_view kSettings = u"Settings";
constexpr std::u16string_view kOutputs = u"Outputs";

std::u16string decimal(long long v) {
    std::u16string s;
    const bool neg = v < 0;
    // Negating in unsigned arithmetic also covers the smallest long long, whose positive
    // counterpart does not fit the signed type. For -2 the subtraction from zero wraps round to 2.
    unsigned long long u =
        neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // The body runs before the test so that zero still yields "0". Digits come out lowest first,
    // hence the insertion at the front: 105 gives "5", "05", "105".
    do {
        s.insert(s.begin(), char16_t(u'0' + u % 10));
        u /= 10;
    } while (u != 0);
    if (neg) s.insert(s.begin(), u'-');
    return s;
}

}  // namespace

Settings::Settings(const std::u16string& folder) {
    std::u16string path = folder;
    // Either kind of slash counts as a separator. An empty folder gets none, which leaves the
    // relative name "settings.ini" rather than a path at the root.
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    path += u"settings.ini";
    try {
        open(path);
        open_ = true;
    } catch (const std::exception&) {
        // No usable data folder: the defaults stay in force and nothing is saved.
        open_ = false;
    }
    if (open_) loadSettings();
}

Settings::~Settings() {
    try {
        saveSettings();
    } catch (...) {
        // A destructor cannot report; the values written before the failure stay.
    }
}

std::u16string Settings::keyOf(const char* name) {
    std::u16string key;
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a different
    // 16-bit unit.
    for (const char* p = name; *p; ++p) key += char16_t(static_cast<unsigned char>(*p));
    // Just the first letter changes, and just in the ASCII range: "rexDLLFailed" becomes
    // "RexDLLFailed".
    if (!key.empty() && key[0] >= u'a' && key[0] <= u'z') key[0] = char16_t(key[0] - u'a' + u'A');
    return key;
}

std::vector<std::u16string> Settings::placePaths() const {
    std::vector<std::u16string> out;
    out.reserve(places.size());
    for (const auto& p : places) out.push_back(p.first);
    return out;
}

void Settings::loadSettings() {
    if (!open_) return;
    const OneLook look(*this);
    // Emptied first, so that a second load replaces the places instead of appending to them.
    places.clear();
    // A file without the key counts as level 0, which makes the automation offsets below be
    // skipped.
    const int compat = getInt(kGlobal, u"Compat", 0);
    numPaths = std::uint32_t(getInt(kGlobal, u"NumPaths", 0));
    // A negative or absurd count stops at the first missing path anyway.
    while (places.size() < numPaths) {
        const int i = int(places.size());
        std::u16string path, alias;
        // The first missing path ends the list even if NumPaths promises more, so the entries must
        // be numbered without gaps. A missing alias merely leaves that alias empty.
        if (!getString(path, kGlobal, indexedKey(u"Path", i))) break;
        getString(alias, kGlobal, indexedKey(u"Alias", i));
        places.emplace_back(std::move(path), std::move(alias));
    }
    for (int k = 0; k < int(externalControllers.size()); ++k) {
        ExternalController& c = externalControllers[std::size_t(k)];
        c.ctrl = std::uint8_t(getInt(kControllers, indexedKey(u"XCtrl", k), 0));
        c.offset = getInt(kControllers, indexedKey(u"XCtrlOffset", k), 0);
    }
    // Stored as whole hundredths: 25 in the file becomes 0.25. Files below this level keep the
    // offsets already in memory.
    if (compat >= AutoParamCompat)
        for (int p = 0; p < int(automationOffsets.size()); ++p)
            automationOffsets[std::size_t(p)] =
                float(getInt(kAutomation, indexedKey(u"AutoParam", p), 0)) * 0.01f;
    forEachValue([this](int index, const char* name, auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        const std::u16string key = keyOf(name);
        if constexpr (std::is_same_v<T, std::u16string>) {
            std::u16string s;
            // The text is cut to kMaxValue units. When the key is not found, the field keeps what
            // it held.
            if (getString(s, kSettings, key)) field = s.substr(0, kMaxValue);
        } else if constexpr (std::is_same_v<T, bool>) {
            const int v = getInt(kSettings, key, field ? 1 : 0);
            // The first three values take any non-zero number as true, the later ones only a
            // positive number. A stored -1 therefore turns previewWaves (2) on but autoplayWaves
            // (3) off.
            field = index <= 2 ? v != 0 : v > 0;
        } else {
            // The field's present value is the fallback, so on the first load the member
            // initialisers serve as the defaults.
            field = T(getInt(kSettings, key, int(field)));
        }
    });
    for (std::size_t i = 0; i < OutputBusTable::Count; ++i) {
        OutputBus& d = outputs[i];
        const int v = getInt(kOutputs, indexedKey(u"Output", int(i)), 1);
        // 0 off, 1 on, 2 on as a stereo pair; -2 a stereo pair that is off.
        if (v <= 0) d.enabled = false;
        // Only buses whose first is 8 or higher can switch between one and two channels. The name
        // is made again after the channel count is set.
        if (d.first >= 8) {
            d.channels = (v == 2 || v == -2) ? 2 : 1;
            d.makeName();
        }
    }
}

void Settings::setInt(std::u16string_view section, std::u16string_view key, long long value) {
    try {
        setString(section, key, decimal(value));
    } catch (const std::runtime_error&) {
        throw std::runtime_error("Could not write settings value: {" + MvLib::toUtf8(section) + ", " +
                                 MvLib::toUtf8(key) + "}");
    }
}

void Settings::saveSettings() {
    if (!open_) return;
    std::vector<Value> values;
    auto setText = [&](std::u16string_view section, std::u16string_view key, std::u16string_view value) {
        // Copies are needed because the views may point at temporaries, such as the result of
        // decimal(), which are gone before the list is written.
        values.push_back({std::u16string(section), std::u16string(key), std::u16string(value)});
    };
    auto setNumber = [&](std::u16string_view section, std::u16string_view key, long long value) {
        setText(section, key, decimal(value));
    };
    setNumber(kGlobal, u"Compat", CompatLevel);
    // Blanks every entry the last load announced, so that a shortened list leaves no old paths
    // behind. The real places are queued after the blanks and so come later for the same key.
    for (std::uint32_t i = 0; i < numPaths; ++i) {
        setText(kGlobal, indexedKey(u"Path", int(i)), u"");
        setText(kGlobal, indexedKey(u"Alias", int(i)), u"");
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        setText(kGlobal, indexedKey(u"Path", int(i)), places[i].first);
        if (!places[i].second.empty()) setText(kGlobal, indexedKey(u"Alias", int(i)), places[i].second);
    }
    setNumber(kGlobal, u"NumPaths", (long long)places.size());
    // Every controller is written, 128 (none) included, so that a reload gives it back.
    for (int k = 0; k < int(externalControllers.size()); ++k) {
        setNumber(kControllers, indexedKey(u"XCtrl", k), externalControllers[std::size_t(k)].ctrl);
        setNumber(kControllers, indexedKey(u"XCtrlOffset", k), externalControllers[std::size_t(k)].offset);
    }
    for (int p = 0; p < int(automationOffsets.size()); ++p)
        setNumber(kAutomation, indexedKey(u"AutoParam", p),
                  static_cast<long long>(automationOffsets[std::size_t(p)] * 100.0f));
    forEachValue([&](int, const char* name, auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        const std::u16string key = keyOf(name);
        if constexpr (std::is_same_v<T, std::u16string>)
            setText(kSettings, key, field);
        else
            setNumber(kSettings, key, (long long)field);
    });
    for (std::size_t i = 0; i < OutputBusTable::Count; ++i) {
        const OutputBus& d = outputs[i];
        int v = d.enabled ? 1 : 0;
        // The sign keeps the pair setting of a bus that is off: a stereo pair saves 2 when on and
        // -2 when off, so switching it off does not lose its width.
        if (d.first >= 8 && d.channels == 2) v = d.enabled ? 2 : -2;
        setNumber(kOutputs, indexedKey(u"Output", int(i)), v);
    }
    // One write for all of them, and none when nothing changed.
    try {
        setStrings(values);
    } catch (const std::runtime_error&) {
        // The failed batch does not tell which value was at fault. Writing them one at a time
        // finds the first that fails and names it; if each succeeds, the save counts as done.
        for (const Value& v : values) {
            try {
                setString(v.section, v.key, v.value);
            } catch (const std::runtime_error&) {
                throw std::runtime_error("Could not write settings value: {" + MvLib::toUtf8(v.section) +
                                         ", " + MvLib::toUtf8(v.key) + "}");
            }
        }
    }
}

}  // namespace ZV
