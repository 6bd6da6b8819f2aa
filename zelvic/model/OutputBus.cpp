/*
 * Derives an output's display name and host channels from its first channel and channel count, and
 * maps send destination numbers to outputs. The name is stored, not computed on reading, so code
 * that changes first or channels directly must call makeName() afterwards, as setStereo() does.
 */
#include "zelvic/model/OutputBus.h"

#include <string>

namespace ZV {

namespace {

std::u16string number(int n) {
    std::u16string s;
    std::string a = std::to_string(n);
    s.assign(a.begin(), a.end());
    return s;
}

}  // namespace

OutputBus::OutputBus(std::uint8_t index_, std::uint8_t firstChannel_, std::uint8_t channels_)
    : first(firstChannel_), channels(channels_), enabled(true), index(index_) {
    makeName();
}

bool OutputBus::operator==(const OutputBus& o) const {
    return first == o.first && channels == o.channels && enabled == o.enabled && name == o.name;
}

// Numbers restart at 1 from channel 8 on. First channel 2 with two channels gives "S 3+4"; 9 in
// mono gives "M 2", and in stereo is rounded down to 8 and gives "M 1+2".
void OutputBus::makeName() {
    std::u16string prefix;
    int base = 0;
    if (channels < 2 || first >= 8) {
        prefix = u"M ";
        base = 8;
    } else if (channels == 2) {
        prefix = u"S ";
        base = 0;
    }
    int a = first;
    if (channels == 2) {
        if (a >= 8) a &= ~1;
        name = prefix + number(a - base + 1) + u"+" + number(a - base + 2);
    } else {
        if (channels != 1 && a >= 8) a &= ~1;
        name = prefix + number(a - base + 1);
    }
}

void OutputBus::setStereo(bool stereo) {
    // The pairs below channel 8 are fixed, so the request is ignored for them.
    if (first < 8) return;
    channels = stereo ? 2 : 1;
    makeName();
}

std::uint8_t OutputBus::firstChannel() const {
    // Clearing the lowest bit turns 9 into 8, so both members of a switched pair address the same
    // channels.
    if (channels == 2 && first >= 8) return std::uint8_t(first & ~1);
    return first;
}

OutputBusTable::OutputBusTable() {
    for (std::uint8_t i = 0; i < 4; ++i) buses[i] = OutputBus(i, std::uint8_t(2 * i), 2);
    // Output 4 starts at channel 8 and output 11 at channel 15.
    for (std::uint8_t i = 4; i < Count; ++i) buses[i] = OutputBus(i, std::uint8_t(i + 4), 1);
}

int destinationChannels(const OutputBusTable& outputs, std::uint8_t dest) {
    if (dest >= DestFirstSend && dest < DestFirstOutput) return 2;
    if (dest >= DestFirstOutput && dest < DestEnd) return outputs[dest - DestFirstOutput].channels;
    return 0;
}

std::u16string outputIndexName(std::uint8_t index) {
    // Names come from a default table, so an output switched to stereo elsewhere keeps its mono
    // name here: index 4 gives "M 1".
    static const OutputBusTable defaults;
    if (index < OutputBusTable::Count) return defaults[index].name;
    return u"(ch)";
}

std::u16string sendDestinationName(std::uint8_t dest) {
    if (dest == DestNone) return u"None";
    if (dest < DestFirstOutput) return u"FX" + number(dest);
    if (dest < DestEnd) return outputIndexName(std::uint8_t(dest - DestFirstOutput));
    return std::u16string();
}

}  // namespace ZV
