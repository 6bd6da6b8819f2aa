#pragma once
// The change kinds of the editor and the event record that tells the panes
// which kind of change happened.
#include <cstdint>

namespace ZV::Ui {

enum class Edit : std::uint8_t {
    Unspecified = 0,
    PerformanceList = 1,
    ProgramList = 2,
    SlotList = 3,
    GroupList = 4,
    SplitList = 5,
    WaveList = 6,
    LoopList = 7,
    MatrixList = 8,
    PerformanceContents = 9,
    SlotContents = 10,
    ProgramContents = 11,
    GroupContents = 12,
    SplitContents = 13,
    SplitWaveInfo = 14,
    WaveInfo = 15,
    LoopContents = 16,
    MatrixContents = 17,
    MatrixCells = 18,
    WaveData = 19,
    GroupMuteSolo = 20,
    SlotMuteSolo = 21,
    GroupSoundParams = 22,
    GroupRangeParams = 23,
    GroupSwitch = 24,
    GroupInsertEffect = 25,
    SendEffectType = 26,
    SendEffect = 27,
    Preview = 28,
};

constexpr int EditKindCount = 29;
// The kind byte of one edit group's bundle; it never reaches a listener.
constexpr std::uint8_t BundleKind = 29;
// Notification-only kinds.
constexpr std::uint8_t SettingChangedKind = 31;
constexpr std::uint8_t OutputsChangedKind = 33;
constexpr std::uint8_t SampleEditorKind = 34;

struct Event {
    std::uint8_t kind = 0;
    std::uint8_t flag = 0;
    const void* subject = nullptr;
};

}  // namespace ZV::Ui
