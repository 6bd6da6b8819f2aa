#pragma once
// What the editor's source files share: the parts' local parameter
// indices, the command tags, a few colours and key and note helpers.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sys/vstgui/VstGui.h"

namespace {

// Part parameters as part 0's internal index; absolute ones add 1789 per part.
constexpr int32_t kPartStride = 1789;
enum Local : int32_t {
    kChanMode = 17,
    kChanOn = 18,
    kChanLink = 19,
    kChanVolume = 20,
    kChanPan = 21,
    kChanVoiceLimit = 22,
    kChanTranspose = 23,
    kChanOutputBus = 24,
    kChanChorus = 25,
    kChanReverb = 26,
};
constexpr int32_t partTag(int part, int32_t local) {
    return local + kPartStride * part;
}

// Editor commands.
enum Command : int32_t {
    kCmdPanic = 28641,
    kCmdPrevious = 28642,
    kCmdNext = 28643,
    kCmdCategoryRow = 28645,
    kCmdPatchRow = 28677,
    kCmdActivity = 28821,
    kCmdLoadPattern = 28837,
    kCmdSection = 28839,
    kCmdLoadLane = 28843,
    kCmdSaveLane = 28848,
    kCmdPartName = 28805,
    kCmdWavePrevious = 28853,  // osc 1, osc 2; next: + 2
    kCmdSemitoneDown = 28857,  // osc 1, osc 2; up: + 2
    kCmdDrumWavePrevious = 28861,
    kCmdDrumSemitoneDown = 28863,
    kCmdMuteGroup = 28865,
    kCmdToInsert = 28867,
    kCmdDrumKey = 28870,
    kCmdPitchBend = 28935,
    kCmdModWheel = 28936,
    kCmdKey = 28937,
    kCmdMeters = 29025,
    kCmdProgramName = 29026,
    kCmdCategory = 29027,
    kCmdPage = 29028,
    kCmdSave = 29033,
    kCmdTempo = 29034,
    kCmdFollowTempo = 29035,
    kCmdVoices = 29036,
    kCmdGmDefault = 29037,
    kCmdStatusValue = 29038,
    kCmdDefaultConfig = 29039,
    kCmdLoadOnSelect = 29052,
    kCmdVelocityCurve = 29040,
    kCmdSwitches = 29047,
    kCmdKeyboardControl = 29053,
    kCmdChoices = 29054,
    kCmdMidiReception = 29058,
    kCmdResetAssign = 29066,
    kCmdScale = 29069,
    kCmdUserScale = 29070,
};

const VSTGUI::CColor kDimmed{133, 133, 186, 255};
const VSTGUI::CColor kPlain{10, 22, 71, 255};
const VSTGUI::CColor kRowNumber{119, 136, 170, 255};
constexpr int32_t kSeqOn = 37, kSeqPart = 43;

// Keys 0 to 87 from A0; the white ones have a lower part.
inline bool keyHasLowerPart(int k) {
    const int n = (21 + k) % 12;
    return !(n == 1 || n == 3 || n == 6 || n == 8 || n == 10);
}
inline void noteName(int n, char* text, std::size_t size) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (n < 0) n = 0;
    std::snprintf(text, size, "%s%d", kNames[n % 12], n / 12 - 2);
}

}  // namespace
