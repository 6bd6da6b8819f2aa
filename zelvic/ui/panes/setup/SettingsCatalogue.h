#pragma once
// The rows of the settings panel: which named value each view edits, its
// label, view, choices or range, and what a change does besides storing it.
// Storing goes through here so every view truncates the same way.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zelvic/engine/Settings.h"

namespace ZV::Ui {

enum class SettingView : std::uint8_t { Check, Menu, Number, KeyNumber, FolderPath, SkinMenu };

// What a change does after the value is stored and before event 31.
enum class SettingEffect : std::uint8_t {
    None,
    ResizeEditor,  // 18: another UI size
    Tooltips,      // 19
    KnobMode,      // 26: the frame's knob mode property
    RedrawPage,    // 38, 39: note names shown anew
    LoadSkin,      // 41: skin loaded at once, no event
    NoEvent,       // 43
};

struct SettingRow {
    int index;
    const char16_t* label;
    SettingView view;
    const char* name;  // the value's name; its INI key is Settings::keyOf(name)
    std::span<const char16_t* const> choices;
    int minimum;
    int maximum;
    int increment;
    int reset;
    SettingEffect effect;
};

extern const std::array<SettingRow, 44> SettingsPageRows;
// Below the controllers table on the MIDI page.
extern const std::array<SettingRow, 2> MidiPageRows;

// The row of a named value on either page, or null for one without a view.
const SettingRow* settingRow(int index);

// A named value as a number; nullopt for the text values and unknown indices.
std::optional<double> settingValue(ZV::Settings& settings, int index);
// Truncates toward zero, clamps to what the value's type holds and stores it.
// Returns whether the stored value changed (an unchanged one sends nothing).
bool storeSetting(ZV::Settings& settings, int index, double value);

// The plain number views (21, 20, 38): text shown for a value, and typed
// text read back, clamped to the row's range. False for text not a number.
bool formatSettingNumber(int index, double value, std::u16string& out);
bool parseSettingNumber(int index, const std::u16string& text, double& out);

}  // namespace ZV::Ui
