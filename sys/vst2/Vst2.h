/*
 * Declares the binary contract between a host and a plug-in and compiles nearly no code of its
 * own. The host calls the plug-in's entry function with a callback and gets back an AEffect. From
 * then on it reaches the plug-in through the function pointers in that record, and the plug-in
 * reaches the host through the callback. Opcodes select the request in both directions, and the
 * index, value, ptr and opt arguments carry its data, often as a pointer to one of the structs
 * below. Both sides are built separately, so the numeric values, field order and padding must stay
 * exactly as they are; the static_asserts near the end stop the build when a checked size or
 * offset moves.
 */
#pragma once
// The VST 2.x plug-in interface as hosts speak it: the effect record, the
// dispatcher and host-callback opcodes, events, time information, pins,
// parameter properties, speaker arrangements and MIDI names. Written from
// the interface's published numeric values. Layout is the native one of the
// platform: on x86-64 every pointer and the two reserved fields are 8 bytes.
#include <cstddef>
#include <cstdint>

namespace vst2 {

struct AEffect;

using HostCallback = intptr_t (*)(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
using DispatcherProc = intptr_t (*)(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using ProcessProc = void (*)(AEffect*, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleProc = void (*)(AEffect*, double** inputs, double** outputs, int32_t frames);
using SetParameterProc = void (*)(AEffect*, int32_t index, float value);
using GetParameterProc = float (*)(AEffect*, int32_t index);
// The exported entry: VSTPluginMain (and main, MAIN).
using EntryProc = AEffect* (*)(HostCallback);

// The first character lands in the most significant byte. Each char goes through uint8_t first,
// because a negative char widened directly would fill the upper bits with ones and spoil the other
// three bytes. 'V','s','t','P' are 0x56, 0x73, 0x74 and 0x50, which gives 0x56737450.
constexpr int32_t fourCC(char a, char b, char c, char d) {
    return static_cast<int32_t>((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                                (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}

constexpr int32_t kEffectMagic = fourCC('V', 's', 't', 'P');  // 0x56737450
constexpr int32_t kVstVersion = 2400;

// The plug-in's entry function returns a pointer to this record, and both sides then read it in
// place. Fields can't be reordered, resized or inserted: code built elsewhere addresses them by
// fixed offset.
struct AEffect {
    // Four bytes of padding follow, since the pointer after it needs 8-byte alignment; that is why
    // dispatcher sits at offset 8.
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // accumulating; deprecated but still called by some hosts
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    // Ends at offset 60, so four more padding bytes come before the 8-byte reserved field at 64.
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    // Fills the record up to 192 bytes: 136 + 56. A field added by taking bytes from here must
    // shrink the array by the same amount.
    char future[56];
};

// Single bits, combined with OR in AEffect::flags. Bits 6 and 7 have no name here, so the
// numbering jumps from 1 << 5 to 1 << 8.
enum EffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,
    effFlagsExtHasBuffer = 1 << 11,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host to plug-in).
enum EffectOpcode : int32_t {
    // The values are written out because the number itself is what crosses the call. Adding,
    // removing or sorting entries must not renumber any of the others.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,
    effGetDestinationBuffer = 37,
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetErrorText = 46,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetIcon = 54,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Host-callback opcodes (plug-in to host).
enum HostOpcode : int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    // The numbering goes from 4 to 6; letting the enum count by itself would shift this opcode and
    // those after it.
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49,
};

// The values a plug-in returns for effGetPlugCategory.
enum PlugCategory : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

// The values a host returns for audioMasterGetCurrentProcessLevel, by which a plug-in learns what
// kind of thread or pass it is being called from.
enum ProcessLevel : int32_t {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

// Buffer lengths are these limits plus one for the terminating zero.
constexpr int kVstMaxProgNameLen = 24;
// The char arrays inside the structs below are declared with the bare limit, without the extra
// byte. A zero-terminated text in such a field therefore has one character less: 7 in a shortLabel
// of 8. Pass the real array size to copyString, not the limit plus one.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxNameLen = 64;
constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;
constexpr int kVstMaxCategLabelLen = 24;
constexpr int kVstMaxFileNameLen = 100;

// The order is top, left, bottom, right, in 16-bit fields, so initialise by name or mind the
// order: {0, 0, 300, 400} is 400 wide and 300 high.
struct ERect {
    int16_t top, left, bottom, right;
};

// Six bytes of fields and two of tail padding make 8. For keys that have a virtual code, virt
// holds it; a plain character comes with virt 0 and its code in character.
struct VstKeyCode {
    int32_t character;
    uint8_t virt;
    uint8_t modifier;
};

// ---- Events ---------------------------------------------------------------

enum EventType : int32_t {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The common head of every event. Read type first, then cast the pointer to the struct for that
// type; the first four fields stand at the same offsets in all three event structs, which makes
// that possible.
struct VstEvent {
    int32_t type;
    int32_t byteSize;  // of the event after type and byteSize
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

constexpr int32_t kVstMidiEventIsRealtime = 1;

// Same size as VstEvent, with the 16 data bytes divided into named fields. Counting the bytes
// after type and byteSize gives 32 - 8 = 24.
struct VstMidiEvent {
    int32_t type;  // kVstMidiType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];  // status, data 1, data 2, 0
    char detune;       // cents, -64..63
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// At 48 bytes it is larger than VstEvent, so copying one by value as a VstEvent would cut off
// sysexDump, which starts at offset 32. Handle it through a pointer.
struct VstMidiSysexEvent {
    int32_t type;  // kVstSysExType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    // Length of the data at sysexDump, which lies outside the event. Four padding bytes follow, to
    // align resvd1 at 24.
    int32_t dumpBytes;
    intptr_t resvd1;
    char* sysexDump;
    intptr_t resvd2;
};

// A variable-length block: numEvents pointers follow in events[].
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    // The 2 is only the declared size. A block for n events needs offsetof(VstEvents, events) + n
    // * 8 bytes: for 5 events 16 + 40 = 56. sizeof(VstEvents) is enough for up to two.
    VstEvent* events[2];
};

// ---- Time information ----------------------------------------------------

enum TimeInfoFlags : int32_t {
    // The low bits describe the transport and automation state; the bits from 1 << 8 up say which
    // fields of VstTimeInfo hold usable data. Check the matching bit before reading a field, for
    // example kVstTempoValid before tempo. samplePos and sampleRate have no such bit.
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// Eight doubles take 64 bytes and six 32-bit integers 24, which makes 88 without padding. Putting
// an integer among the doubles would open a gap and move what follows.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

// ---- Pins and parameters -------------------------------------------------

enum PinFlags : int32_t {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// 64 + 4 + 4 + 8 + 48 = 128 bytes, so the string limits are part of the layout: changing
// kVstMaxLabelLen would move flags away from offset 64.
struct VstPinProperties {
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum ParameterFlags : int32_t {
    // These bits tell the reader of VstParameterProperties which of its groups of fields are
    // filled in: float steps, integer range, integer steps, display index or category.
    kVstParameterIsSwitch = 1,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// The fields are packed without a gap: three floats put label at 12, its 64 bytes put flags at 76,
// five integers put shortLabel at 96, and four 16-bit fields from 104 put categoryLabel at 112.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

// ---- Speaker arrangements ------------------------------------------------

enum SpeakerType : int32_t {
    kSpeakerUndefined = 0x7fffffff,
    kSpeakerM = 0,
    kSpeakerL = 1,
    kSpeakerR = 2,
    kSpeakerC = 3,
    kSpeakerLfe = 4,
    kSpeakerLs = 5,
    kSpeakerRs = 6,
    kSpeakerLc = 7,
    kSpeakerRc = 8,
    kSpeakerS = 9,
    // A second name for the value 9. A switch can't have a case for both names, as duplicate case
    // values don't compile.
    kSpeakerCs = kSpeakerS,
    kSpeakerSl = 10,
    kSpeakerSr = 11,
    kSpeakerTm = 12,
    kSpeakerTfl = 13,
    kSpeakerTfc = 14,
    kSpeakerTfr = 15,
    kSpeakerTrl = 16,
    kSpeakerTrc = 17,
    kSpeakerTrr = 18,
    kSpeakerLfe2 = 19,
};

enum SpeakerArrangementType : int32_t {
    // The two negative values mark arrangements outside the numbered list, so test for them before
    // using a type as an array index.
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
    kSpeakerArrStereoSurround = 2,
    kSpeakerArrStereoCenter = 3,
    kSpeakerArrStereoSide = 4,
    kSpeakerArrStereoCLfe = 5,
    kSpeakerArr30Cine = 6,
    kSpeakerArr30Music = 7,
    kSpeakerArr31Cine = 8,
    kSpeakerArr31Music = 9,
    kSpeakerArr40Cine = 10,
    kSpeakerArr40Music = 11,
    kSpeakerArr41Cine = 12,
    kSpeakerArr41Music = 13,
    kSpeakerArr50 = 14,
    kSpeakerArr51 = 15,
    kSpeakerArr60Cine = 16,
    kSpeakerArr60Music = 17,
    kSpeakerArr61Cine = 18,
    kSpeakerArr61Music = 19,
    kSpeakerArr70Cine = 20,
    kSpeakerArr70Music = 21,
    kSpeakerArr71Cine = 22,
    kSpeakerArr71Music = 23,
    kSpeakerArr80Cine = 24,
    kSpeakerArr80Music = 25,
    kSpeakerArr81Cine = 26,
    kSpeakerArr81Music = 27,
    kSpeakerArr102 = 28,
    // The count of the arrangements numbered 0 to 28, usable as an array size or loop bound but
    // not an arrangement itself.
    kNumSpeakerArr = 29,
};

// Four floats and a 64-byte name put type at 80; with 28 spare bytes the record is 112 long.
// Speakers follow each other at that stride in VstSpeakerArrangement.
struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLen];
    int32_t type;  // SpeakerType
    char future[28];
};

// A variable-length block: numChannels speakers follow (8 declared here).
struct VstSpeakerArrangement {
    int32_t type;  // SpeakerArrangementType
    int32_t numChannels;
    // Index only below numChannels, which may be less or more than 8. A block for n speakers takes
    // 8 + n * 112 bytes: 232 for stereo, 904 for the eight declared.
    VstSpeakerProperties speakers[8];
};

// ---- MIDI program and key names ------------------------------------------

enum MidiProgramNameFlags : int32_t {
    kMidiIsOmni = 1,
};

// The four single-byte fields after name fill offsets 68 to 71, so parentCategoryIndex is aligned
// at 72 without padding and the whole is 80 bytes.
struct MidiProgramName {
    int32_t thisProgramIndex;
    char name[kVstMaxNameLen];
    int8_t midiProgram;
    int8_t midiBankMsb;
    int8_t midiBankLsb;
    int8_t reserved;
    int32_t parentCategoryIndex;
    int32_t flags;
};

// Categories form a tree: parentCategoryIndex refers to another category by its index.
struct MidiProgramCategory {
    int32_t thisCategoryIndex;
    char name[kVstMaxNameLen];
    int32_t parentCategoryIndex;
    int32_t flags;
};

// Names one key of one program; both indexes come before the name, so the caller's question and
// the answer travel in the same struct.
struct MidiKeyName {
    int32_t thisProgramIndex;
    int32_t thisKeyNumber;
    char keyName[kVstMaxNameLen];
    int32_t reserved;
    int32_t flags;
};

// ---- Layout checks: what real hosts were built against --------------------

static_assert(sizeof(void*) == 8, "this layer describes the x86-64 layout");
// The total size alone would not notice two fields of equal size being swapped or padding being
// moved, so the offsets are checked one by one as well.
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
// At 92 this also pins realQualities and offQualities, which have no check of their own, to the 8
// bytes between 84 and 92.
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);

// Equal sizes here and on the next line let a VstMidiEvent stand wherever a VstEvent is expected.
static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstEvents, events) == 16);

static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, flags) == 84);

static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);

static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
// Checks the declared eight-speaker form; a block for another number of channels has another
// length.
static_assert(sizeof(VstSpeakerArrangement) == 8 + 8 * 112);

static_assert(sizeof(MidiProgramName) == 80);
static_assert(offsetof(MidiProgramName, midiProgram) == 68);
static_assert(sizeof(MidiProgramCategory) == 76);
static_assert(sizeof(MidiKeyName) == 80);
static_assert(sizeof(ERect) == 8);
static_assert(sizeof(VstKeyCode) == 8);

// Common canDo texts a host asks of a plug-in.
inline constexpr const char* kCommonCanDos[] = {
    "sendVstEvents",      "sendVstMidiEvent",   "receiveVstEvents",    "receiveVstMidiEvent",
    "receiveVstTimeInfo", "offline",            "midiProgramNames",    "bypass",
    "midiKeyBasedInstrumentControl", "sendVstMidiEventFlagIsRealtime",
};

// Copies text into a fixed host buffer of size n (limit + 1), always ending in 0.
inline void copyString(char* dst, const char* src, std::size_t n) {
    // With a size of 0 there is no room even for the terminator, so nothing is written.
    if (!dst || n == 0) return;
    std::size_t i = 0;
    // A null source skips the copy and leaves i at 0, which yields an empty string. The loop tests
    // i + 1 < n to keep the last byte free: with n = 9 it copies at most 8 characters.
    if (src)
        for (; i + 1 < n && src[i]; ++i) dst[i] = src[i];
    // i is at most n - 1 here, so the terminator fits. Bytes after it keep their old content.
    dst[i] = 0;
}

}  // namespace vst2
