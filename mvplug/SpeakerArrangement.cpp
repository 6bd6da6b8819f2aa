// Pin properties and speaker arrangements: the host's channel layouts
// translated into the plug-in's pins and buses and back.
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/VSTDispatcher.h"
#include "sys/os/System.h"

namespace MvPlug {

namespace {

using namespace vst2;

// The low byte of busMode is the channel count, and 0x100 tells the music layout from the cine
// one: 0x107 and 7 both have seven channels. Mode 0 is in no row and stands for an arrangement
// without a bus mode.
struct ModeRow {
    int32_t busMode;
    int32_t arrangement;
};
constexpr ModeRow kModes[] = {
    {1, kSpeakerArrMono},   {2, kSpeakerArrStereo},      {5, kSpeakerArr50},     {6, kSpeakerArr51},
    {7, kSpeakerArr70Cine}, {0x107, kSpeakerArr70Music}, {8, kSpeakerArr71Cine}, {0x108, kSpeakerArr71Music},
};

// The arrangement number itself is the row index, so rows 0 to 23 must keep their places, empty
// ones included.
constexpr int kArrangementTypes = 24;
constexpr int kChannelsPerRow = 12;

// Channel orders of the arrangements that have a bus mode; other rows stay 0.
constexpr int32_t kSpeakerTypes[kArrangementTypes][kChannelsPerRow] = {
    /* 0 mono */ {kSpeakerM},
    /* 1 stereo */ {kSpeakerL, kSpeakerR},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    {},
    /* 14 5.0 */ {kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLs, kSpeakerRs},
    /* 15 5.1 */ {kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLfe, kSpeakerLs, kSpeakerRs},
    {},
    {},
    {},
    {},
    /* 20 7.0 cine */ {kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLs, kSpeakerRs, kSpeakerLc, kSpeakerRc},
    /* 21 7.0 music */ {kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLs, kSpeakerRs, kSpeakerSl, kSpeakerSr},
    /* 22 7.1 cine */
    {kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLfe, kSpeakerLs, kSpeakerRs, kSpeakerLc, kSpeakerRc},
    /* 23 7.1 music */
    {kSpeakerL, kSpeakerR, kSpeakerC, kSpeakerLfe, kSpeakerLs, kSpeakerRs, kSpeakerSl, kSpeakerSr},
};

// A name that fills its whole field has no terminating zero, so the search is bounded by the field
// size and the full field is then taken.
std::u16string fromField(const char* field, std::size_t size) {
    const void* end = std::memchr(field, 0, size);
    const std::size_t n = end ? std::size_t(static_cast<const char*>(end) - field) : size;
    return MvLib::fromUtf8(std::string_view(field, n));
}

}  // namespace

int32_t VSTDispatcher::busModeOf(int32_t arrangementType) {
    for (const ModeRow& r : kModes)
        if (r.arrangement == arrangementType) return r.busMode;
    return 0;
}

// Unlike busModeOf, which answers 0 for an unknown value, this throws for any mode outside the
// table, 0 included.
int32_t VSTDispatcher::arrangementOf(int32_t busMode) {
    for (const ModeRow& r : kModes)
        if (r.busMode == busMode) return r.arrangement;
    throw std::invalid_argument("bad busmode");
}

// Out-of-range arguments give 0, the same answer as an unfilled cell. Arrangement 15 with channel
// 3 gives the Lfe speaker, the fourth entry of the 5.1 row.
int32_t VSTDispatcher::speakerType(int32_t arrangementType, int channel) {
    if (arrangementType < 0 || arrangementType >= kArrangementTypes || channel < 0 ||
        channel >= kChannelsPerRow)
        return 0;
    return kSpeakerTypes[arrangementType][channel];
}

intptr_t VSTDispatcher::pinProperties(bool input, int index, VstPinProperties* props) {
    if (!props) return 0;
    AudioPlugin& p = *plugin;
    AudioPlugin::Lock lock(p);
    AudioPlugin::Pins& pins = input ? p.inputPins() : p.outputPins();
    // A negative index turns into a huge unsigned number, so this one comparison refuses both ends
    // of the range.
    if (unsigned(index) >= pins.size()) return 0;
    const AudioPlugin::Pin& pin = pins[std::size_t(index)];
    int32_t flags = kVstPinIsActive;
    copyToHostString(props->label, kVstMaxLabelLen, pin.name);
    copyToHostString(props->shortLabel, kVstMaxShortLabelLen, pin.name);
    const int32_t mode = pin.bus ? pin.bus->type : 0;
    props->arrangementType = arrangementOf(mode);
    // Mono needs no layout flag and stereo has its own; for wider buses the host is told to read
    // arrangementType.
    if (mode == 2)
        flags |= kVstPinIsStereo;
    else if (mode != 1)
        flags |= kVstPinUseSpeaker;
    props->flags = flags;
    return 1;
}

void VSTDispatcher::addBusAt(const char16_t* prefix, int first, int count, int number) {
    AudioPlugin& p = *plugin;
    p.addBus(AudioPlugin::BusInfo(first, count, 0, MvLib::format(u"%s %d", prefix, number)), p.inputPins());
}

// Splits the channels into equal buses side by side, numbered from 1: n = 6 with 12 channels gives
// buses starting at 0 and 6, numbered 1 and 2.
void VSTDispatcher::addUniformBuses(const char16_t* prefix, int n, int numChannels) {
    int number = 1;
    for (int start = 0; start < numChannels; start += n) addBusAt(prefix, start, n, number++);
}

// The host's block is read only as far as its channel count, and only after
// that count has been checked against the pins: a bad count reads nothing more.
intptr_t VSTDispatcher::setSpeakerArrangement(const VstSpeakerArrangement* in) {
    AudioPlugin& p = *plugin;
    AudioPlugin::Lock lock(p);
    if (!in) return 0;
    // A host's record that is not all there is refused before anything changes.
    const std::size_t head = offsetof(VstSpeakerArrangement, speakers);
    if (!Sys::Os::isReadable(in, head)) return 0;
    AudioPlugin::Pins& pins = p.inputPins();
    // As unsigned, a count of -1 becomes 4294967295 and fails the comparison with the pins below.
    // That comparison also bounds the size computed for the second readability check.
    const uint32_t channels = uint32_t(in->numChannels);
    if (channels > pins.size()) return 0;
    if (!Sys::Os::isReadable(in, head + channels * sizeof(VstSpeakerProperties))) return 0;
    const int n = int(channels);
    // Pins beyond the host's channels are switched off, so exactly the first n are active before
    // buses are laid over them.
    p.setPinsActive(pins, 0, n, true);
    p.setPinsActive(pins, n, int(pins.size()), false);
    for (int i = 0; i < n; ++i)
        p.setPinName(pins, i, fromField(in->speakers[i].name, sizeof in->speakers[i].name));
    const int32_t mode = busModeOf(in->type);
    // No bus mode fits the whole arrangement, so buses are derived from the speakers one by one.
    // Types L, R, M give a two-channel bus at 0 and a one-channel bus at 2.
    if (mode == 0) {
        int mono = 0, stereo = 0;
        for (int i = 0; i < n;) {
            const int32_t t = in->speakers[i].type;
            // The test on i comes before the look at the next speaker, which keeps the read inside
            // the n checked records. An L with no R after it falls through to a mono bus.
            if (t == kSpeakerL && i < n - 1 && in->speakers[i + 1].type == kSpeakerR) {
                addBusAt(u"Stereo", i, 2, stereo++);
                i += 2;
            } else if (t == kSpeakerM || t == kSpeakerR || t == kSpeakerL) {
                addBusAt(u"Mono", i, 1, mono++);
                i += 1;
            } else {
                return 0;
            }
        }
    } else if (mode == 1) {
        addUniformBuses(u"Mono", 1, n);
    } else if (mode == 2) {
        addUniformBuses(u"Stereo", 2, n);
    } else {
        // The mask drops the music marker: 0x108 gives buses of 8 channels.
        addUniformBuses(u"Surround", mode & 0xff, n);
    }
    // Comes after all pins and buses are in place, and still under the lock, so the new layout is
    // taken up as a whole.
    p.reconfigure();
    return 1;
}

// The block must already have room for the header and one speaker record per pin; this function
// does not allocate.
void VSTDispatcher::fillArrangement(Block& block, AudioPlugin::Pins& pins) {
    auto* a = reinterpret_cast<VstSpeakerArrangement*>(block.get());
    a->numChannels = int32_t(pins.size());
    if (pins.empty()) return;
    const auto& firstBus = pins[0].bus;
    // When the first bus spans every pin, the arrangement type alone describes the layout and the
    // speaker records are left untouched.
    if (firstBus && firstBus->pins == int32_t(pins.size())) {
        a->type = arrangementOf(firstBus->type);
        return;
    }
    a->type = kSpeakerArrUserDefined;
    for (std::size_t k = 0; k < pins.size(); ++k) {
        VstSpeakerProperties& s = a->speakers[k];
        copyToHostString(s.name, kVstMaxNameLen, pins[k].name);
        const auto& bus = pins[k].bus;
        // The speaker table counts channels from the bus's own start: pin 3 in a stereo bus
        // starting at 2 is channel 1, the right speaker. A pin without a bus gets type 0.
        s.type = bus ? speakerType(arrangementOf(bus->type), int(k) - bus->start) : 0;
    }
}

// The host receives pointers into the dispatcher's own blocks, not copies. It must not free them,
// and the next call rewrites their contents.
intptr_t VSTDispatcher::getSpeakerArrangement(VstSpeakerArrangement** in, VstSpeakerArrangement** out) {
    AudioPlugin& p = *plugin;
    AudioPlugin::Lock lock(p);
    fillArrangement(input_, p.inputPins());
    if (!in) return 0;
    *in = reinterpret_cast<VstSpeakerArrangement*>(input_.get());
    fillArrangement(output_, p.outputPins());
    if (!out) return 0;
    *out = reinterpret_cast<VstSpeakerArrangement*>(output_.get());
    return 1;
}

}  // namespace MvPlug
