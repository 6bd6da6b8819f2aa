#include "zelvic/model/SliceMidiFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mvlib/FileWriter.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/model/Group.h"

namespace ZV {

namespace {

constexpr std::uint16_t kDivision = 960;         // ticks per quarter note
constexpr float kDefaultTempo = 120.0f;          // beats per minute
constexpr std::uint32_t kTempoFrequency = 5000;  // Hz, upper band of the tempo estimate
constexpr std::uint32_t kMaxTicks = 0x0FFFFFFF;  // the largest delta four bytes hold

struct Event {
    std::uint32_t time;  // frames of the wave
    std::uint8_t status;
    std::uint8_t note;
};

std::u16string safeComponent(const std::u16string& name) {
    std::u16string out = name;
    // ":" would make "C:..." a drive path; the rest cannot stand in a name.
    for (char16_t& c : out)
        if (!MvLib::FS::isValidNameChar(c) || c == u':' || c < 0x20) c = u'_';
    return out;
}

void putBigEndian32(MvLib::IO::FileWriter& w, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                               std::uint8_t(v)};
    w.write(b, 4);
}

}  // namespace

std::u16string SliceMidiFile::fileName(const std::u16string& wave, const std::u16string& group) {
    return MvLib::format(u"%s-%s.mid", safeComponent(wave), safeComponent(group));
}

int SliceMidiFile::writeVariableLength(std::uint32_t value, std::uint8_t (&out)[4]) {
    value = std::min(value, kMaxTicks);
    int n = 1;
    while (n < 4 && value >> (7 * n)) ++n;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t group = std::uint8_t((value >> (7 * (n - 1 - i))) & 0x7F);
        out[i] = i + 1 < n ? std::uint8_t(group | 0x80) : group;
    }
    return n;
}

SliceMidiFile::SliceMidiFile(MvPlug::Wave& wave, const Group& group, std::uint8_t channel)
    : MvLib::FS::TempFile(fileName(wave.name, group.name)) {
    MvLib::IO::FileWriter w(info());
    static const std::uint8_t header[22] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, kDivision >> 8, kDivision & 0xFF,
        'M', 'T', 'r', 'k', 0, 0, 0, 0};
    w.write(header, sizeof header);

    if (wave.tempo == 0.0f) {
        const std::vector<float> candidates = wave.estimateTempo(kTempoFrequency, 0.0f);
        if (!candidates.empty()) wave.tempo = candidates.front();
    }
    const double tempo = wave.tempo != 0.0f ? wave.tempo : kDefaultTempo;
    const std::uint8_t nibble = channel >= 16 ? 0 : channel;
    const int low = group.range.lowVelocity, high = group.range.highVelocity;
    const std::uint8_t velocity = std::uint8_t(std::min(127, low + int(std::max((high - low) * 0.8, 1.0))));

    std::vector<Event> events;
    for (const Split& s : group.splits()) {
        if (s.kind() != Split::KindWave || &s.wave() != &wave) continue;
        const MvPlug::Loop& loop = wave.loopAt(std::size_t(std::uint32_t(s.sustainLoop)));
        if (loop.mode != MvPlug::Loop::Slice && loop.mode != MvPlug::Loop::PinnedSlice) continue;
        const std::uint8_t note = std::uint8_t(s.key);
        events.push_back({loop.start, std::uint8_t(0x90 | nibble), note});
        events.push_back({loop.end, std::uint8_t(0x80 | nibble), note});
    }
    // A slice that ends where the next begins: its note ends first, so the
    // same key can start again at once.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.time != b.time) return a.time < b.time;
        return (a.status & 0xF0) == 0x80 && (b.status & 0xF0) == 0x90;
    });

    const double factor = tempo * kDivision / (double(wave.sampleRate) * 60.0);
    std::uint32_t prev = 0;
    for (const Event& e : events) {
        const double ticks = double(std::uint32_t(e.time - prev)) * factor;
        // Out of range only for absurd rates or tempi; the delta then saturates.
        const std::uint32_t t = ticks < double(kMaxTicks) ? std::uint32_t(ticks) : kMaxTicks;
        std::uint8_t vlq[4];
        w.write(vlq, std::size_t(writeVariableLength(t, vlq)));
        const std::uint8_t body[3] = {e.status, e.note, velocity};
        w.write(body, 3);
        prev = e.time;
    }
    static const std::uint8_t endOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};
    w.write(endOfTrack, 4);
    const std::uint64_t size = w.tell();
    w.seek(18);
    putBigEndian32(w, std::uint32_t(size - 22));
    w.flush();
}

}  // namespace ZV
