/*
 * Puts a plug-in object behind the VST 2 effect record: static entry points find the dispatcher
 * through the record's object pointer, and calls back to the host go through one helper. Opcodes
 * land in dispatch, which picks the lock each request needs, while program and key names come from
 * a published copy. Audio is run in pieces no longer than the announced block size, and MIDI
 * events that arrive while the engine is locked wait in a list. vstPluginMain creates the
 * dispatcher and effClose deletes it, so the record is valid only between the two.
 */
#include "mvplug/VSTDispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "mvlib/Logger.h"
#include "mvlib/Text.h"
#include "mvplug/ChunkExchange.h"
#include "mvplug/CrashDump.h"
#include "mvplug/ErrorReporter.h"
#include "mvplug/HostParameters.h"
#include "mvplug/PluginEditor.h"
#include "mvplug/PluginFactory.h"
#include "mvplug/wave/SampleBuffer.h"
#include "sys/gui/Gui.h"
#include "sys/win/Win.h"

namespace MvPlug {

namespace {

constexpr int32_t kIdentify = vst2::fourCC('N', 'v', 'E', 'f');
constexpr int32_t kTimeMask = vst2::kVstPpqPosValid | vst2::kVstTempoValid | vst2::kVstBarsValid |
                              vst2::kVstCyclePosValid | vst2::kVstTimeSigValid;  // 0x3e00
constexpr int kMidiChannels = 16;

std::u16string fromHostString(const void* p) {
    return p ? MvLib::fromUtf8(static_cast<const char*>(p)) : std::u16string();
}

int versionNumber(const MvLib::VersionInfo* info) {
    return info ? info->combined() : 0;
}

}  // namespace

// The size counts bytes of the UTF-8 form, not characters of the wide text, so a name with accents
// fills the host's buffer sooner than its length suggests. A null or zero-sized buffer is left
// alone.
void copyToHostString(char* dst, std::size_t size, std::u16string_view text) {
    if (!dst || size == 0) return;
    const std::string utf8 = MvLib::toUtf8(text);
    vst2::copyString(dst, utf8.c_str(), size);
}

// ---- Construction ----------------------------------------------------------------

VSTDispatcher::VSTDispatcher(AudioPlugin* p, vst2::HostCallback cb) : Dispatcher(p), hostCallback(cb) {
    // One slot for each pin, so processBlock can fill these arrays without allocating. Their sizes
    // also serve there as the pin counts.
    pieceInputs_.resize(plugin->inputPins().size());
    pieceOutputs_.resize(plugin->outputPins().size());
    // The reserved capacity is also the limit of the list: processEvents adds only while there is
    // room, so the audio thread never reallocates it.
    deferred_.reserve(1024);
    setupEffect();
}

VSTDispatcher::~VSTDispatcher() {
    input_.reset();
    output_.reset();
    chunk_.reset();
}

// Room for the header and at least 8 speaker records: 2 pins still get 8 records, 12 pins get 12.
std::size_t VSTDispatcher::arrangementBytes(std::size_t pins) {
    return offsetof(vst2::VstSpeakerArrangement, speakers) +
           std::max<std::size_t>(8, pins) * sizeof(vst2::VstSpeakerProperties);
}

void VSTDispatcher::setupEffect() {
    // Clears the record first, so that fields not set below reach the host as zero.
    std::memset(&effect, 0, sizeof effect);
    editorRect = {};
    AudioPlugin& p = *plugin;
    effect.magic = vst2::kEffectMagic;
    effect.dispatcher = &VSTDispatcher::dispatcherEntry;
    effect.process = &VSTDispatcher::processAccumulating;
    effect.setParameter = &VSTDispatcher::setParameter;
    effect.getParameter = &VSTDispatcher::getParameter;
    // The counts are taken once, here. setParameter, getParameter and the program change check the
    // host's indices against these copies, not against the plug-in's current lists.
    effect.numPrograms = p.programCount;
    effect.numParams = int32_t(p.parameters().size());
    effect.numInputs = int32_t(p.inputPins().size());
    effect.numOutputs = int32_t(p.outputPins().size());
    effect.ioRatio = 1.0f;
    // The link that fromEffect follows back from the host's record to this object; without it the
    // static entry points would find no dispatcher and do nothing.
    effect.object = this;
    effect.user = &p;
    // A plug-in without version information reports 0 for both its ID and its version.
    effect.uniqueID = p.info ? int32_t(p.info->productTag) : 0;
    effect.version = versionNumber(p.info);
    effect.processReplacing = &VSTDispatcher::processReplacing;
    effect.initialDelay = p.initialDelay;
    effect.flags = vst2::effFlagsCanReplacing;
    if (p.programChunks) effect.flags |= vst2::effFlagsProgramChunks;
    if (p.category == 1) effect.flags |= vst2::effFlagsIsSynth;
    if (p.editor()) effect.flags |= vst2::effFlagsHasEditor;

    p.setPinsActive(p.inputPins(), 0, int(p.inputPins().size()), true);
    p.setPinsActive(p.outputPins(), 0, int(p.outputPins().size()), true);

    // Zero-filled: type 0, no channels, all speaker records 0. A block that
    // cannot be made fails the construction rather than leaving queries without one.
    auto make = [](std::size_t pins) {
        Block b(static_cast<unsigned char*>(std::calloc(1, arrangementBytes(pins))));
        if (!b) throw std::bad_alloc();
        return b;
    };
    input_ = make(p.inputPins().size());
    output_ = make(p.outputPins().size());
}

VSTDispatcher* VSTDispatcher::fromEffect(vst2::AEffect* e) {
    return e ? static_cast<VSTDispatcher*>(e->object) : nullptr;
}

AudioPlugin* VSTDispatcher::pluginOf(vst2::AEffect* e) {
    VSTDispatcher* d = fromEffect(e);
    return d ? d->plugin.get() : nullptr;
}

// Answers 0 when there is no callback, which callers cannot tell from a host that declines. They
// therefore treat 0 as no answer and keep what they have.
intptr_t VSTDispatcher::host(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return hostCallback ? hostCallback(&effect, opcode, index, value, ptr, opt) : 0;
}

// ---- Error reports -------------------------------------------------------------------

void VSTDispatcher::reportException() {
    if (plugin) {
        try {
            // The plug-in's own reporter may throw as well. That second exception is swallowed,
            // and once its handler ends the first one is current again, so the fallback below
            // reports the original error.
            plugin->reportException();
            return;
        } catch (...) {
        }
    }
    reportCurrentException();
}

void VSTDispatcher::reportExceptionOf(vst2::AEffect* e) {
    if (VSTDispatcher* d = fromEffect(e))
        d->reportException();
    else
        reportCurrentException();
}

// ---- Notifications to the host ---------------------------------------------------------

void VSTDispatcher::beginEdit(int index) {
    host(vst2::audioMasterBeginEdit, index);
}
void VSTDispatcher::endEdit(int index) {
    host(vst2::audioMasterEndEdit, index);
}
void VSTDispatcher::automate(int index, double v) {
    host(vst2::audioMasterAutomate, index, 0, nullptr, float(v));
}
// Inputs and outputs share one host notice, so the host has to read both counts again either way.
void VSTDispatcher::inputsChanged() {
    host(vst2::audioMasterIOChanged);
}
void VSTDispatcher::outputsChanged() {
    host(vst2::audioMasterIOChanged);
}

bool VSTDispatcher::sizeWindow(int width, int height) {
    // A writable array, because the callback takes a plain void pointer and a string literal is
    // const.
    char canDo[] = "sizeWindow";
    if (host(vst2::audioMasterCanDo, 0, 0, canDo) == 0) return false;
    // Width travels in the index argument and height in the value argument. The host is asked to
    // resize only after it has said it can.
    return host(vst2::audioMasterSizeWindow, width, height) != 0;
}

void VSTDispatcher::programsChanged() {
    host(vst2::audioMasterUpdateDisplay);
}
void VSTDispatcher::midiProgramNamesChanged(int) {
    host(vst2::audioMasterUpdateDisplay);
}
void VSTDispatcher::midiKeyNamesChanged(int) {
    host(vst2::audioMasterUpdateDisplay);
}

// ---- Dispatcher ------------------------------------------------------------------------

intptr_t VSTDispatcher::dispatcherEntry(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                        void* ptr, float opt) {
    VSTDispatcher* d = fromEffect(e);
    if (!d) return 0;
    // Lives in this frame rather than in the dispatcher, so it still ends properly after effClose
    // has deleted the object.
    CrashDump::EntryGuard guard;
    return d->dispatch(opcode, index, value, ptr, opt);
}

intptr_t VSTDispatcher::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    using namespace vst2;
    AudioPlugin& p = *plugin;
    intptr_t answer = 0;
    // Filled only for editor opcodes and declared outside the try, so the gate stays entered while
    // an exception is reported. It stays empty for effClose, which matters because the plug-in
    // holding the gate may be gone by the time this is destroyed.
    std::optional<EditorGate::Inside> inEditor;
    switch (opcode) {
        case effEditOpen:
            Sys::Gui::whenLoaded(&EditorGate::observeWaits);
            [[fallthrough]];
        case effEditGetRect:
        case effEditClose:
        case effEditIdle:
        case effEditKeyDown:
        case effEditKeyUp:
        case effSetEditKnobMode:
            inEditor.emplace(p.editorGate);
            break;
        default:
            break;
    }
    try {
        switch (opcode) {
            case effOpen: {
                AudioPlugin::Lock lock(p);
                // A host that answers 0 or less leaves the plug-in's own rate and block size in
                // place. Both are set before open, so open already sees the host's values.
                const intptr_t rate = host(audioMasterGetSampleRate);
                if (rate > 0) p.setSampleRate(double(rate));
                const intptr_t block = host(audioMasterGetBlockSize);
                if (block > 0) p.setBlockSize(int(block));
                p.open();
                p.publishHostNames();
                return 0;
            }
            case effClose: {
                LockTrace::dump();
                {
                    // The inner scope gives the mutex back before the plug-in that owns it is
                    // destroyed.
                    AudioPlugin::Lock lock(p);
                    p.close();
                }
                // A sampler's sound set gives its pages back in a few calls
                // rather than one a wave.
                const SampleBuffer::ReleaseBatch pages;
                // The dispatcher holds the plug-in, so both may end here. Nothing after this line
                // may touch a member or p; only the local batch outlives the object and closes on
                // return.
                delete this;
                return 1;
            }
            case effSetProgram: {
                // Without the mutex, as the state calls: what the change
                // prepares must not hold up the audio thread.
                if (value < effect.numPrograms) p.setProgram(int(value));
                // Publishes the program the plug-in now reports rather than the one asked for, so
                // a number past the end just publishes the current program again.
                AudioPlugin::ShortLock lock(p, AudioPlugin::ShortLock::AtOnce{});
                p.publishProgram(p.getProgram());
                return 0;
            }
            case effGetProgram:
                // Reads the number published by effSetProgram, so a polling host does not wait for
                // the engine mutex.
                return p.publishedProgram();
            case effSetProgramName: {
                {
                    // A host's rename is a hold of microseconds, marked so
                    // that a block starting meanwhile waits for it rather
                    // than giving up (a plain lock silenced one in 500).
                    const std::u16string name = fromHostString(ptr);
                    AudioPlugin::ShortLock lock(p, AudioPlugin::ShortLock::AtOnce{});
                    p.setProgramName(p.getProgram(), name);
                }
                p.publishHostNames();
                return 0;
            }
            case effGetProgramName: {
                // Hosts poll names from their own threads: what the engine
                // published, without its mutex.
                if (ptr)
                    copyToHostString(static_cast<char*>(ptr), kVstMaxProgNameLen + 1,
                                     publishedProgramName(p.publishedProgram()));
                return 0;
            }
            case effGetParamLabel:
                // Units are not given as a separate label, so the host gets an empty text instead
                // of whatever its buffer held.
                if (ptr) *static_cast<char*>(ptr) = 0;
                return 0;
            case effGetParamDisplay: {
                if (!ptr) return 0;
                const auto param = p.parameter(index);
                // An index without a parameter object shows its plain value with two decimals, so
                // 0.5 reads "0.50".
                const std::u16string text =
                    param ? param->displayText() : MvLib::format(u"%.02f", p.getParameter(index));
                copyToHostString(static_cast<char*>(ptr), kVstMaxParamStrLen + 1, text);
                return 1;
            }
            case effGetParamName: {
                if (!ptr) return 0;
                const auto param = p.parameter(index);
                copyToHostString(static_cast<char*>(ptr), kVstMaxParamStrLen + 1,
                                 param ? param->shortName() : p.parameterShortName(index));
                return 1;
            }
            case effSetSampleRate: {
                AudioPlugin::Lock lock(p);
                // The rate arrives in the float argument, while the block size below arrives in
                // the integer one.
                p.setSampleRate(double(opt));
                return 0;
            }
            case effSetBlockSize: {
                AudioPlugin::Lock lock(p);
                p.setBlockSize(int(value));
                return 0;
            }
            case effMainsChanged: {
                AudioPlugin::Lock lock(p);
                // Zero means switching off, any other value switching on. Switching on resumes,
                // reconfigures and then publishes names, all under one lock, so the published
                // names belong to the reconfigured state.
                if (value == 0) {
                    p.suspend();
                } else {
                    releaseChunk();
                    p.resume();
                    p.reconfigure();
                    p.publishHostNames();
                }
                return 0;
            }
            case effEditGetRect: {
                int w = 0, h = 0;
                if (!ptr || !p.editor() || !p.editor()->getSize(w, h)) return 0;
                // The record runs top, left, bottom, right, so height comes before width: an
                // editor 800 wide and 600 high gives 0, 0, 600, 800. The host receives a pointer
                // to this member, not a copy, which is why it cannot be a local.
                editorRect = ERect{0, 0, int16_t(h), int16_t(w)};
                *static_cast<ERect**>(ptr) = &editorRect;
                return 1;
            }
            case effEditOpen:
                // Waiting reports are delivered before the editor check, so a plug-in without an
                // editor gets them out too.
                deliverQueuedReports();
                if (!p.editor()) return 0;
                p.editor()->open(ptr);
                return 1;
            case effEditClose:
                if (p.editor()) p.editor()->close();
                return 0;
            case effEditIdle:
                deliverQueuedReports();
                // The host's idle calls are the only pump the editor's
                // windows and timers get: the plug-in starts no threads.
                if (p.editor() && Sys::Gui::loaded()) Sys::Win::Platform::get().pump();
                p.editIdle();
                return 0;
            case effIdentify:
                return kIdentify;
            case effGetChunk:
                return getChunk(index, static_cast<void**>(ptr));
            case effSetChunk:
                return setChunk(index, value, ptr);
            case effProcessEvents:
                return processEvents(static_cast<const VstEvents*>(ptr));
            case effCanBeAutomated:
                return 1;
            case effString2Parameter: {
                if (!ptr) return 0;
                const auto param = p.parameter(index);
                if (!param) return 0;
                // The answer tells whether the text could be read as a value. A null text or an
                // index without a parameter object also gives 0.
                answer = param->fromText(fromHostString(ptr)) ? 1 : 0;
                return answer;
            }
            case effGetProgramNameIndexed: {
                // Hosts ask for every index the record counts and show the
                // buffer as it is: a program without a name gets an empty one,
                // as effGetProgramName gives it.
                if (ptr)
                    copyToHostString(static_cast<char*>(ptr), kVstMaxProgNameLen + 1,
                                     publishedProgramName(index));
                return 1;
            }
            case effGetInputProperties:
                return pinProperties(true, index, static_cast<VstPinProperties*>(ptr));
            case effGetOutputProperties:
                return pinProperties(false, index, static_cast<VstPinProperties*>(ptr));
            case effGetPlugCategory:
                // Derived from the flag set in setupEffect, so the category and the effect record
                // cannot disagree.
                return (effect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategEffect;
            case effSetSpeakerArrangement:
                return setSpeakerArrangement(reinterpret_cast<const VstSpeakerArrangement*>(value));
            case effSetBypass:
                p.setBypass(value != 0);
                return 1;
            case effGetEffectName:
                if (!ptr) return 0;
                // Without version information the host gets an empty text and still the answer 1.
                // Vendor and product strings behave the same way.
                copyToHostString(static_cast<char*>(ptr), kVstMaxEffectNameLen + 1,
                                 p.info ? p.info->productName : std::u16string());
                return 1;
            case effGetVendorString:
                if (!ptr) return 0;
                copyToHostString(static_cast<char*>(ptr), kVstMaxVendorStrLen + 1,
                                 p.info ? p.info->companyName : std::u16string());
                return 1;
            case effGetProductString:
                if (!ptr) return 0;
                copyToHostString(static_cast<char*>(ptr), kVstMaxProductStrLen + 1,
                                 p.info ? p.info->versionText : std::u16string());
                return 1;
            case effGetVendorVersion:
                return versionNumber(p.info);
            case effCanDo: {
                if (!ptr) return 0;
                const char* text = static_cast<const char*>(ptr);
                // Time information is accepted by every plug-in, the MIDI abilities below only by
                // one that receives MIDI, and an unknown question is answered 0.
                if (std::strcmp(text, "receiveVstTimeInfo") == 0) return 1;
                for (const char* midi : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                                         "receiveVstMidiEvent", "midiProgramNames"})
                    if (std::strcmp(text, midi) == 0) return p.receivesMidi ? 1 : 0;
                return 0;
            }
            case effGetParameterProperties:
                return parameterProperties(index, static_cast<VstParameterProperties*>(ptr));
            case effGetVstVersion:
                return kVstVersion;
            case effEditKeyDown:
            case effEditKeyUp: {
                if (!p.editor()) return 0;
                MvUi::KeyCode key;
                // The virtual key comes in the low byte of value and the modifiers in the float
                // argument. The character in index counts only when there is no virtual key.
                key.virtualKey = uint8_t(value & 0xff);
                key.modifiers = uint8_t(int(opt) & 0xff);
                // Letters are folded to upper case, so 'q' (113) becomes 113 - 97 + 65 = 81, 'Q'.
                // Other codes pass unchanged.
                if (key.virtualKey == 0)
                    key.character =
                        index >= 'a' && index <= 'z' ? uint32_t(index - 'a' + 'A') : uint32_t(index);
                const bool used =
                    opcode == effEditKeyDown ? p.editor()->onKeyDown(key) : p.editor()->onKeyUp(key);
                return used ? 1 : 0;
            }
            case effSetEditKnobMode:
                if (!p.editor()) return 0;
                // VST 2 numbers the knob modes 0 circular, 1 relative circular and 2 linear, so
                // only 2 and above select linear movement.
                p.editor()->hostLinearKnobs = value >= 2;
                p.editor()->hostKnobModeChanged();
                return 1;
            case effGetMidiProgramName:
                return midiProgramName(static_cast<MidiProgramName*>(ptr));
            case effGetCurrentMidiProgram:
                return currentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
            case effHasMidiProgramsChanged:
                return hasMidiProgramsChanged(index);
            case effGetMidiKeyName:
                return midiKeyName(index, static_cast<MidiKeyName*>(ptr));
            case effGetSpeakerArrangement:
                // Both arguments are places to store a pointer: value carries the one for the
                // inputs, ptr the one for the outputs.
                return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                             static_cast<VstSpeakerArrangement**>(ptr));
            case effGetNumMidiInputChannels:
                return p.receivesMidi && p.midiProgramNames ? kMidiChannels : 0;
            case effGetNumMidiOutputChannels:
                return p.receivesMidi ? kMidiChannels : 0;
            default:
                return 0;
        }
    } catch (...) {
        // No exception may cross into the host. After the report the call falls through to the
        // return below, where answer is still 0.
        reportException();
    }
    return answer;
}

// ---- Parameters --------------------------------------------------------------------------

intptr_t VSTDispatcher::parameterProperties(int index, vst2::VstParameterProperties* props) {
    if (!props) return 0;
    AudioPlugin& p = *plugin;
    try {
        // Cleared first and set again only at the end, so a failure halfway leaves a record that
        // claims no valid fields.
        props->flags = 0;
        AudioPlugin::ParameterLock lock(p);
        const auto param = p.parameter(index);
        copyToHostString(props->label, vst2::kVstMaxLabelLen, param ? param->name() : p.parameterName(index));
        copyToHostString(props->shortLabel, vst2::kVstMaxShortLabelLen,
                         param ? param->shortName() : p.parameterShortName(index));
        const double max = param ? param->maximum() : 1.0;
        const double min = param ? param->minimum() : 0.0;
        const int steps = param ? param->steps() : 100;
        const double range = max - min;
        props->displayIndex = int16_t(index);
        // With a range of 0 to 1 in 100 steps, the step is 0.01, the small step 0.001 and the
        // large step 0.1.
        const float step = float(range / double(unsigned(steps)));
        props->stepFloat = step;
        props->smallStepFloat = step * 0.1f;
        // The large step never exceeds the range: 0 to 1 in 5 steps gives a step of 0.2, and ten
        // of them would be 2, so 1 is reported.
        props->largeStepFloat = step * 10.0f <= float(range) ? step * 10.0f : float(range);
        props->maxInteger = int32_t(max);
        props->minInteger = int32_t(min);
        props->stepInteger = int32_t(props->stepFloat);
        props->largeStepInteger = std::min(int32_t(props->largeStepFloat), int32_t(range));
        std::memset(props->future, 0, sizeof props->future);
        int32_t flags = vst2::kVstParameterUsesFloatStep | vst2::kVstParameterCanRamp;
        if (steps == 0 || steps == 1) flags |= vst2::kVstParameterIsSwitch;
        // Integer limits are offered only when nothing was cut off by the conversion: 0 to 127
        // qualifies, 0 to 0.5 does not.
        if (double(props->maxInteger) == max && double(props->minInteger) == min)
            flags |= vst2::kVstParameterUsesIntegerMinMax;
        // A step below 1 becomes 0 as an integer and is not offered. A range of 0 to 127 in 127
        // steps has a step of 1 and is.
        if (props->stepInteger != 0 && range >= props->stepInteger) flags |= vst2::kVstParameterUsesIntStep;
        if (param && param->group) {
            flags |= vst2::kVstParameterSupportsDisplayCategory;
            props->category = int16_t(param->group->id);
            props->numParametersInCategory = int16_t(param->group->count);
            copyToHostString(props->categoryLabel, vst2::kVstMaxCategLabelLen, param->group->name);
        } else {
            props->category = 0;
            props->numParametersInCategory = 0;
            props->categoryLabel[0] = 0;
        }
        props->flags = flags;
        return 1;
    } catch (...) {
        return 0;  // an index outside the list: no report, just no answer
    }
}

void VSTDispatcher::setParameter(vst2::AEffect* e, int32_t index, float value) {
    CrashDump::EntryGuard guard;
    try {
        AudioPlugin* p = pluginOf(e);
        // This check must come before e->numParams is read, because a null record also ends here.
        if (!p) return;
        // Hosts call this from the audio thread too, where a report must not
        // start: an index outside the list is the host's slip, logged only.
        if (index < 0 || index >= e->numParams) {
            MvLib::logDebug() << "setParameter: no parameter " << index;
            return;
        }
        p->setNormalizedParameter(index, double(value));
        p->setParameter(index, double(value));
    } catch (...) {
        reportExceptionOf(e);
    }
}

float VSTDispatcher::getParameter(vst2::AEffect* e, int32_t index) {
    CrashDump::EntryGuard guard;
    try {
        AudioPlugin* p = pluginOf(e);
        // The order of the tests matters: a null record gives a null plug-in, which stops the test
        // before the record is read. A missing plug-in, a bad index and an exception all answer 0.
        if (!p || index < 0 || index >= e->numParams) return 0.0f;
        return float(p->normalizedParameter(index));
    } catch (...) {
        reportExceptionOf(e);
        return 0.0f;
    }
}

// ---- MIDI program and key names --------------------------------------------------------

std::u16string VSTDispatcher::publishedProgramName(int index) {
    // Works on the published names alone, so it needs no engine lock. Nothing published yet, a
    // negative index and one past the end all give an empty name.
    const auto names = plugin->hostNames();
    if (!names || index < 0 || std::size_t(index) >= names->programs.size()) return {};
    return names->programs[std::size_t(index)];
}

intptr_t VSTDispatcher::midiProgramName(vst2::MidiProgramName* name) {
    AudioPlugin& p = *plugin;
    if (!name || !p.midiProgramNames) return 0;
    const auto names = p.hostNames();
    // The host fills in this field before the call; it is the question, and the rest of the record
    // is the answer.
    const int i = name->thisProgramIndex;
    if (!names || i < 0 || std::size_t(i) >= names->midiPrograms.size()) return 0;
    // In these fields -1 means that no program change, bank or parent category belongs to the
    // program.
    name->midiProgram = -1;
    name->midiBankMsb = -1;
    name->midiBankLsb = -1;
    name->parentCategoryIndex = -1;
    name->flags = 0;
    copyToHostString(name->name, vst2::kVstMaxNameLen, names->midiPrograms[std::size_t(i)]);
    return 1;
}

// Both answer from the published names, without the engine mutex.
intptr_t VSTDispatcher::currentMidiProgram(int channel, vst2::MidiProgramName* name) {
    AudioPlugin& p = *plugin;
    if (!name || !p.midiProgramNames) return 0;
    const auto names = p.hostNames();
    const AudioPlugin::HostNames::Slot* slot = names ? names->slotOfChannel(channel) : nullptr;
    if (!slot) return 0;
    name->thisProgramIndex = slot->midiProgram;
    name->midiProgram = -1;
    name->midiBankMsb = -1;
    name->midiBankLsb = -1;
    name->parentCategoryIndex = -1;
    name->flags = 0;
    const int i = slot->midiProgram;
    // A channel whose program lies outside the published list still gets the answer 1 with an
    // empty name, unlike midiProgramName, which refuses such an index.
    copyToHostString(name->name, vst2::kVstMaxNameLen,
                     i >= 0 && std::size_t(i) < names->midiPrograms.size() ? names->midiPrograms[std::size_t(i)]
                                                                           : std::u16string());
    return 1;
}

intptr_t VSTDispatcher::hasMidiProgramsChanged(int channel) {
    // Polled at idle rate: flags only, no engine mutex.
    AudioPlugin& p = *plugin;
    // Reading clears the flag, and it is shared by all channels, so the first channel polled takes
    // it. The early return leaves that channel's own flag standing, to be reported on a later
    // poll.
    if (p.testAndClearProgramsChanged()) return 1;
    return p.testAndClearMidiProgramNamesOfChannel(channel) ? 1 : 0;
}

intptr_t VSTDispatcher::midiKeyName(int channel, vst2::MidiKeyName* name) {
    AudioPlugin& p = *plugin;
    if (!name) return 0;
    const auto names = p.hostNames();
    const AudioPlugin::HostNames::Slot* slot = names ? names->slotOfChannel(channel) : nullptr;
    const int key = name->thisKeyNumber;
    // A key number must be 0 to 127, and its entry must be marked as named. The test for an empty
    // key list comes before the lookups, so a slot without key names is never indexed.
    if (!slot || key < 0 || key >= 128 || slot->keys.empty() || !slot->named[std::size_t(key)]) return 0;
    name->thisProgramIndex = slot->midiProgram;
    copyToHostString(name->keyName, vst2::kVstMaxNameLen, slot->keys[std::size_t(key)]);
    return 1;
}

// ---- Audio -----------------------------------------------------------------------------------

MidiEvent VSTDispatcher::toMidiEvent(const vst2::VstMidiEvent& e) {
    return MidiEvent::make(uint8_t(e.midiData[0]), uint8_t(e.midiData[1]), uint8_t(e.midiData[2]),
                           e.deltaFrames, int8_t(e.detune));
}

// Events never wait for the engine mutex: while set-up work (a load, a
// prompt) holds it or waits for it, they are kept aside for the block.
intptr_t VSTDispatcher::processEvents(const vst2::VstEvents* events) {
    AudioThreadScope audio;
    AudioPlugin& p = *plugin;
    // Only tries for the mutex. Whether it was obtained decides for the whole list if events go to
    // the plug-in or are set aside.
    AudioPlugin::TryLock lock(p);
    if (!events) return 0;
    // Older events go first, or a note-off that had to wait could reach the plug-in after a newer
    // note-on of the same key.
    if (lock.owns()) passDeferredEvents();
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const vst2::VstEvent* e = events->events[i];
        // A host may leave holes in its list; they carry nothing.
        if (!e || e->type != vst2::kVstMidiType) continue;
        // The cast is valid only because the type was checked above; other event kinds have a
        // different layout.
        const MidiEvent m = toMidiEvent(*reinterpret_cast<const vst2::VstMidiEvent*>(e));
        if (lock.owns())
            p.midiEvent(&m, 1);
        else if (deferred_.size() < deferred_.capacity())
            deferred_.push_back(m);
    }
    return 1;
}

// The caller must hold the engine lock. Clearing keeps the vector's capacity, so the list can fill
// again without allocating.
void VSTDispatcher::passDeferredEvents() {
    if (deferred_.empty()) return;
    plugin->midiEvent(deferred_.data(), unsigned(deferred_.size()));
    deferred_.clear();
}

void VSTDispatcher::getTimeInfo() {
    const auto* t = reinterpret_cast<const vst2::VstTimeInfo*>(host(vst2::audioMasterGetTime, 0, kTimeMask));
    // Without an answer from the host the transport keeps its last state, as does each field below
    // whose valid flag is missing.
    if (!t) return;
    AudioPlugin::TransportInfo& tr = plugin->transport();
    tr.playing = (t->flags & vst2::kVstTransportPlaying) != 0;
    // Taken only while playing, so a stopped host does not pull the sample position back at every
    // block and the plug-in's own count can run on.
    if (tr.playing) tr.samplePosition = t->samplePos;
    tr.cycleActive = (t->flags & vst2::kVstTransportCycleActive) != 0;
    tr.recording = (t->flags & vst2::kVstTransportRecording) != 0;
    if (t->flags & vst2::kVstPpqPosValid) tr.ppqPosition = t->ppqPos;
    if (t->flags & vst2::kVstTempoValid) tr.tempo = t->tempo;
    if (t->flags & vst2::kVstBarsValid) tr.barStartPosition = t->barStartPos;
    if (t->flags & vst2::kVstTimeSigValid) {
        tr.timeSigNumerator = t->timeSigNumerator;
        tr.timeSigDenominator = t->timeSigDenominator;
    }
    if (t->flags & vst2::kVstCyclePosValid) {
        tr.cycleStart = t->cycleStartPos;
        tr.cycleEnd = t->cycleEndPos;
    }
}

// Runs once for each host block, not for each piece. Within the block the position then advances
// by rendering.
void VSTDispatcher::prepareBlock() {
    plugin->setOffline(host(vst2::audioMasterGetCurrentProcessLevel) == vst2::kVstProcessLevelOffline);
    getTimeInfo();
}

// A host block longer than the announced block size runs in pieces of at
// most that size, so no placeholder buffer is ever written past its end.
void VSTDispatcher::processBlock(float** inputs, float** outputs, int32_t frames, bool replacing) {
    AudioPlugin& p = *plugin;
    AudioPlugin::AudioLock lock(p);
    // Only the replacing call writes silence. The accumulating one adds to what the buffers
    // already hold, so leaving them untouched is its silence.
    if (!lock.owns()) {
        // Someone sets the engine up and kept the mutex past the block's short
        // wait: this block is silence, its events wait.
        if (replacing && outputs)
            for (std::size_t i = 0; i < pieceOutputs_.size(); ++i)
                if (outputs[i] && frames > 0) std::fill(outputs[i], outputs[i] + frames, 0.0f);
        return;
    }
    // Handed over before the first piece is rendered, and under the lock just obtained.
    passDeferredEvents();
    prepareBlock();
    const int blockSize = p.transport().blockSize;
    // With a size of 0 each piece would be 0 frames long and the loop below would never end.
    if (blockSize <= 0) return;
    const std::size_t nIn = pieceInputs_.size(), nOut = pieceOutputs_.size();
    for (int32_t done = 0; done < frames;) {
        // With a block size of 512, a host block of 1200 frames runs as 512, 512 and 176.
        const int n = std::min<int32_t>(blockSize, frames - done);
        // The offset is added only to a real buffer, so an unconnected pin stays null in every
        // piece instead of becoming a small invalid address.
        for (std::size_t i = 0; i < nIn; ++i)
            pieceInputs_[i] = inputs && inputs[i] ? inputs[i] + done : nullptr;
        for (std::size_t i = 0; i < nOut; ++i)
            pieceOutputs_[i] = outputs && outputs[i] ? outputs[i] + done : nullptr;
        p.setInputPinBuffers(int(nIn), inputs ? pieceInputs_.data() : nullptr);
        p.setOutputPinBuffers(int(nOut), outputs ? pieceOutputs_.data() : nullptr);
        // Remembered to find out after rendering whether the plug-in moved the clock itself;
        // otherwise the piece would be counted twice.
        const double position = p.transport().samplePosition;
        if (replacing)
            p.runProcessBlock(n);
        else
            p.runProcess(n);
        // The plug-in's own render normally moves the clock; when it did not, move it here.
        if (p.transport().samplePosition == position) {
            AudioPlugin::TransportInfo& t = p.transport();
            t.samplePosition += n;
            // Seconds times beats per second: 441 frames at 44100 Hz last 0.01 s, which at a tempo
            // of 120 moves the position by 0.01 * 2 = 0.02 quarter notes.
            t.ppqPosition += (t.samplePeriod * n) * (t.tempo * (1.0 / 60.0));
        }
        done += n;
    }
}

void VSTDispatcher::processReplacing(vst2::AEffect* e, float** inputs, float** outputs, int32_t frames) {
    CrashDump::EntryGuard guard;
    AudioThreadScope audio;
    try {
        if (VSTDispatcher* d = fromEffect(e)) {
            d->processBlock(inputs, outputs, frames, true);
            // Called after processBlock has returned and so has given up its lock. It also follows
            // a silenced block, but not one that threw.
            d->plugin->blockEnded();
        }
    } catch (...) {
        reportExceptionOf(e);
    }
}

void VSTDispatcher::processAccumulating(vst2::AEffect* e, float** inputs, float** outputs, int32_t frames) {
    CrashDump::EntryGuard guard;
    AudioThreadScope audio;
    try {
        if (VSTDispatcher* d = fromEffect(e)) {
            // Passing false selects runProcess instead of runProcessBlock and leaves the outputs
            // alone when the lock is not obtained.
            d->processBlock(inputs, outputs, frames, false);
            d->plugin->blockEnded();
        }
    } catch (...) {
        reportExceptionOf(e);
    }
}

// ---- Entry ---------------------------------------------------------------------------------------

VSTDispatcher* createVSTEffect(vst2::HostCallback hostCallback) {
    AudioPlugin* p = nullptr;
    try {
        p = pluginFactory()();
        if (!p) return nullptr;
        auto* d = new VSTDispatcher(p, hostCallback);
        p->release();  // the dispatcher's reference is the only one left
        return d;
    } catch (...) {
        // Gives back the factory's reference when building the dispatcher failed; p is still null
        // if the factory itself threw.
        if (p) p->release();
        reportCurrentException();
        return nullptr;
    }
}

vst2::AEffect* vstPluginMain(vst2::HostCallback hostCallback) {
    if (!hostCallback) return nullptr;
    if (CrashDump::requestedByEnvironment()) CrashDump::enable();
    CrashDump::EntryGuard guard;
    // Asked with a null effect, since none exists yet. A host that reports version 0 is declined
    // before any plug-in object is made.
    if (hostCallback(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    VSTDispatcher* d = createVSTEffect(hostCallback);
    // The host gets the address of a member, so the record lives exactly as long as the
    // dispatcher, which the host ends through effClose.
    return d ? &d->effect : nullptr;
}

}  // namespace MvPlug
