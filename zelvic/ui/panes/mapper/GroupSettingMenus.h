/*
 * Supplies the texts of the group setting menus and a helper that builds a menu from a table of
 * names. The mapper's row hands a table to optionMenu() with a tag and later stores the menu's
 * value unchanged in the group. The order of the names is therefore part of the stored data:
 * moving an entry would give existing settings another meaning.
 */
#pragma once
// The entries and tooltips of a group's play settings, shared by the group
// rows and the mapper's row under the map.
#include <cstddef>

#include "mvui/controls/OptionMenu.h"

namespace ZV::Ui::KeyboardMapper::GroupSettings {

// The mode and trigger tooltips carry a backslash and an "n", not a break.
inline constexpr const char16_t* kPlayModeTip =
    u"Playing mode of group:\\n Poly - Each pressed key triggers a new played voice.\\n Mono - Only one "
    u"voice can "
    u"play at a single time for the group\\n Legato - Group plays polyphonically, but if a key is triggered "
    u"while "
    u"another is held, the last voice will play in Mono mode";
inline constexpr const char16_t* kTriggerTip =
    u"Determines how the group is triggered by Midi note-on messages:\\n - Normal - trigger on Note-on and "
    u"plays "
    u"full AEG\\n - Oneshot - ignores AEG sustain (typically used for drums)\\n - Release - triggers on "
    u"Note-off";
inline constexpr const char16_t* kInterpolationTip =
    u"Sample interpolation. Sets the pitch transpose algorithm.\n"
    u" - Default - Use parent setting (immediate sound item parent or globals)\n"
    u" - Draft\t- Linear interpolation - lowest CPU usage, but least quality.\n"
    u" - Hermite - Hermite interpolation - good compromise between CPU and quality.\n"
    u" - Sinc 32 - 32 step sinc interpolation - somewhat high CPU usage.\n"
    u" - Sinc 64 - 64 step sinc interpolation - not suitable for live usage.\n"
    u" - Sinc 128- 128 step sinc interpolation - not suitable for live usage.";
inline constexpr const char16_t* kNotePriorityTip =
    u"Determines which held key a voice playing in Mono/Legato mode will return to when the current key "
    u"is released";
inline constexpr const char16_t* kScaleTip = u"Determines how the groups pitch changes by input MIDI key";
inline constexpr const char16_t* kChokeTip =
    u"One or more groups can share a choke group, where each MIDI note played will silence the one "
    u"currently playing, \"choking\" it";
inline constexpr const char16_t* kOutputTip =
    u"Individual group output. If set to \"<ch>\", the program slot output is used";

// GroupExtraControls ties these names to Group::polyMode (tag 2), while the trigger names below go
// with Group::playMode (tag 1).
inline constexpr const char16_t* kPlayModes[] = {u"Poly", u"Mono", u"Legato"};
inline constexpr const char16_t* kTriggerModes[] = {u"Normal", u"Toggle", u"Oneshot", u"Release"};
// Runs from the strongest inverse scaling at index 0 through Fixed at index 5 to the strongest
// upward one at index 10; Normal is index 8.
inline constexpr const char16_t* kScaleModes[] = {u"Inv * 4", u"Inv * 2", u"Inv", u"Inv 1/2",
                                                  u"Inv 1/4", u"Fixed",   u"1/4", u"1/2",
                                                  u"Normal",  u"* 2",     u"* 4"};
// With "<no>" at index 0, an entry's index equals the number it shows: "3" is index 3.
inline constexpr const char16_t* kChokeGroups[] = {u"<no>", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"};

// N is deduced from the array, so a table can grow without a count to adjust; a plain pointer
// would not compile here.
template <std::size_t N>
MvLib::SharedRef<MvUi::OptionMenu> optionMenu(MvUi::ControlListener* listener, int tag,
                                              const char16_t* const (&names)[N], int width) {
    auto m = MvLib::makeRef<MvUi::OptionMenu>(listener, tag, width, 0x400);
    m->addEntries(names, names + N);
    return m;
}

}  // namespace ZV::Ui::KeyboardMapper::GroupSettings
