// The Sequencer panel's step block commands, step lights, pattern and lane
// files and the import of Standard MIDI Files.
#include "velisa/editor/VelisaPatterns.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "podo/Dialogs.h"
#include "podo/File.h"
#include "podo/Registry.h"
#include "podo/gui/Menu.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaFileIo.h"

using namespace VSTGUI;

namespace {

// The distance between the same parameter in two neighbouring parts. The numbers below are local
// to a part; partTag() adds the part's offset.
constexpr int32_t kPartStride = 1789;
constexpr int32_t kSeqFirst = 37, kSeqRate = 39, kSeqTriplet = 40, kSeqLength = 42, kSeqPart = 43;
// A lane holds 64 pairs of step code and volume at offsets 0 to 127, then its on switch and its
// base key. Lane 0 starts at 48, lane 1 at 178.
constexpr int32_t kLaneFirst = 48, kLaneStride = 130, kLaneOn = 128, kLaneBase = 129;
constexpr int32_t kCmdLoadPattern = 28837, kCmdLoadLane = 28843, kCmdSaveLane = 28848;
// Step codes of 0 to 96 are notes, 48 being the lane's base key itself; these three mark an empty
// step, a tie and the end of a tie.
constexpr int kEmpty = 100, kTie = 97, kTieEnd = 98;
const CColor kLaneOnColour{10, 22, 71, 255}, kLaneOffColour{133, 133, 186, 255},
    kCursorColour{254, 254, 254, 255};

constexpr int32_t partTag(int part, int32_t local) {
    return local + kPartStride * part;
}
// Even offsets are step codes, odd ones volumes: lane 1, step 2 has its code at 48 + 130 + 4 = 182
// and its volume at 183.
constexpr int32_t laneLocal(int lane, int offset) {
    return kLaneFirst + kLaneStride * lane + offset;
}

// A value as the readers apply it: inside 0..1, and 0 for what is no number.
float held(float v) {
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
}

}  // namespace

// ---- Files ----------------------------------------------------------------------

namespace VelisaPatterns {

// Takes one marker byte followed by exactly count four-byte floats. On any other size it returns
// false and leaves values untouched. The numbers are not checked for range, so callers pass them
// through held() before applying them.
bool readValues(const uint8_t* bytes, std::size_t size, float* values, std::size_t count) {
    if (!bytes || size != 1 + 4 * count) return false;
    // A file from a machine of the other byte order holds every value reversed.
    VelisaIo::Reader r{bytes + 1, size - 1, bytes[0] != VelisaIo::kThisMarker};
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t u = r.raw(4);
        // The bits are copied, not converted: the integer is just a carrier for the float's
        // pattern.
        std::memcpy(&values[i], &u, 4);
    }
    return true;
}

namespace {

// A cursor over one chunk; every read stops at its end.
struct Track {
    const uint8_t* p;
    std::size_t left;
    bool byte(uint8_t& b) {
        if (!left) return false;
        b = *p++;
        --left;
        return true;
    }
    bool skip(uint64_t n) {
        // Compared before the pointer moves, so a length larger than the chunk leaves the cursor
        // where it was.
        if (n > left) return false;
        p += n;
        left -= std::size_t(n);
        return true;
    }
    // Seven bits a byte; stops once the value reaches 2^28.
    bool number(uint32_t& v) {
        v = 0;
        uint8_t b = 0;
        do {
            if (!byte(b)) return false;
            // The top bit says that another byte follows. 0x81 0x48 gives 1 * 128 + 72 = 200.
            v = (v << 7) | (b & 0x7F);
        } while ((b & 0x80) && v < (1u << 28));
        return true;
    }
};

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The highest step an event counted on.
int parseTrack(Track t, double ticksPerStep, VelisaSeqRecord& rec, int fixedLane) {
    // sounding is the step of the last note-on still held, or -1. firstKey is the key the lane's
    // codes are counted from, and key is the one whose note-off ends the note. lastVolume is what
    // ties inherit. The state begins anew for each track.
    struct LaneState {
        int sounding = -1, firstKey = -1, key = -1;
        float lastVolume = 1.0f;
    } st[5];
    double time = 0.0;
    int m = 0, status = -1;
    // Fills the empty steps between the sounding note and step to with ties, leaving occupied
    // steps alone. A note from step 2 released in step 6 gets ties in 3, 4 and 5.
    auto tieUpTo = [&](VelisaSeqRecord::Lane& l, const LaneState& s, int to) {
        for (int k = s.sounding + 1; k < to; ++k)
            if (l.code[k] == kEmpty) l.code[k] = kTie, l.volume[k] = s.lastVolume;
    };
    for (;;) {
        uint32_t delta = 0;
        uint8_t b = 0;
        if (!t.number(delta) || !t.byte(b)) return m;
        // Times in a track are differences, so each delta must be added, even for events that are
        // skipped afterwards.
        time += double(delta);
        uint8_t d1 = 0, d2 = 0;
        bool haveFirst = false;
        if (b >= 0x80) {
            // System messages carry no running status.
            status = b < 0xF0 ? b : -1;
            if (b == 0xF0 || b == 0xF7) {
                uint32_t n = 0;
                if (!t.number(n) || !t.skip(n)) return m;
                continue;
            }
            if (b == 0xFF) {
                uint32_t n = 0;
                if (!t.byte(d1) || !t.number(n) || !t.skip(n)) return m;
                continue;
            }
            // The data bytes of these messages need no counting: status is -1 now, so the test
            // below drops them.
            if (b > 0xF0) continue;
        } else {
            // A data byte before any status belongs to nothing.
            if (status < 0) continue;
            // Running status: this byte is already the first data byte of another message of the
            // last kind, so it must not be read again below.
            d1 = b;
            haveFirst = true;
        }
        const int type = status & 0xF0, channel = status & 0x0F;
        if (!haveFirst && !t.byte(d1)) return m;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        // Reading the wrong number would put the cursor out of step with the events that follow.
        if (type != 0xC0 && type != 0xD0 && !t.byte(d2)) return m;
        const double stepAt = std::floor(time / ticksPerStep);
        // Events past the 64 steps are left out of the record, but reading goes on.
        if (stepAt < 0.0 || stepAt >= 64.0) continue;
        const int s = int(stepAt);
        const int li = fixedLane >= 0 ? fixedLane : channel % 5;
        VelisaSeqRecord::Lane& l = rec.lane[li];
        LaneState& ls = st[li];
        const int key = d1 & 0x7F, velocity = d2 & 0x7F;
        if (type == 0x90 && velocity > 0) {
            // A new note ends the held one, so the gap before it is tied up first.
            if (ls.sounding >= 0) tieUpTo(l, ls, s);
            if (ls.firstKey < 0) {
                ls.firstKey = key;
                // When channels are spread over the lanes, the first key of a lane becomes its
                // base; an import into one fixed lane keeps the base it had, and its notes are
                // transposed to it.
                if (fixedLane < 0) l.base = key;
            }
            // The first note in a step wins. In a chord the later keys find the step taken and
            // leave ls.key alone, so the release of the first key is the one that counts.
            if (l.code[s] > 96) {
                ls.key = key;
                // With a first key of 60, key 60 gives 48 and key 64 gives 52. Keys more than 48
                // away are held at the limits 0 and 96.
                l.code[s] = std::clamp(key - ls.firstKey, -48, 48) + 48;
                l.volume[s] = float(velocity) / 127.0f;
                ls.lastVolume = l.volume[s];
            }
            ls.sounding = s;
            m = std::max(m, s);
        } else if (type == 0x80 || type == 0x90) {
            if (ls.sounding >= 0 && key == ls.key) {
                tieUpTo(l, ls, s);
                // A note released within its own starting step keeps its code; the end mark goes
                // into a step without a note.
                if (l.code[s] > 96) l.code[s] = kTieEnd, l.volume[s] = ls.lastVolume;
                ls.sounding = ls.key = -1;
            }
            m = std::max(m, s);
        }
    }
}

}  // namespace

// Walks the file's chunks and adds the notes to rec, skipping chunks of other kinds. The caller
// must have set rec.rate, which fixes the length of a step, and rec.length, which can grow here
// but not shrink. Notes placed by an earlier track stay, as parseTrack() does not overwrite them.
void importMidi(const uint8_t* bytes, std::size_t size, VelisaSeqRecord& rec, int lane) {
    if (!bytes) return;
    double ticksPerStep = 1.0;
    const int rate = std::clamp(rec.rate, 0, 7);
    std::size_t at = 0;
    while (size - at >= 8) {
        const uint8_t* head = bytes + at;
        const uint32_t length = be32(head + 4);
        at += 8;
        // A chunk that runs past the file ends the read.
        if (length > size - at) return;
        if (std::memcmp(head, "MThd", 4) == 0) {
            if (length >= 6) {
                const unsigned division = unsigned(bytes[at + 4]) << 8 | bytes[at + 5];
                // division is the header's ticks per quarter note. At 480, rate 2 gives 480 ticks
                // a step and rate 4 gives 120. A zero falls back to 1, because parseTrack()
                // divides by it.
                const double t = double(division) * std::ldexp(1.0, 2 - rate);
                ticksPerStep = t > 0.0 ? t : 1.0;
            }
        } else if (std::memcmp(head, "MTrk", 4) == 0) {
            const int m = parseTrack(Track{bytes + at, length}, ticksPerStep, rec, lane);
            // A highest step of 20 makes a 16-step record 21 steps long; 64 is the limit.
            if (rec.length <= m) rec.length = std::min(m + 1, 64);
        }
        at += length;
    }
}

}  // namespace VelisaPatterns

// ---- The editor's side ------------------------------------------------------------

int VelisaEditor::shownSection() const {
    return std::clamp(int(std::lround(partValue(kSeqPart) * 3.0f)), 0, 3);
}

// absStep counts over the whole lane, 0 to 63. The ranges are not checked here as they are in
// setCell(), so callers must stay inside them.
VelisaEditor::StepCell VelisaEditor::cell(int lane, int absStep) const {
    StepCell c;
    if (!plugin) return c;
    const int32_t i = partTag(part, laneLocal(lane, 2 * absStep));
    // A code is stored as a hundredth: 97 is kept as 0.97 and rounded back to 97.
    c.code = std::clamp(int(std::lround(plugin->shownValue(i) * 100.0f)), 0, 100);
    c.volume = plugin->shownValue(i + 1);
    return c;
}

void VelisaEditor::setCell(int lane, int absStep, StepCell c) {
    if (!plugin || lane < 0 || lane > 4 || absStep < 0 || absStep > 63) return;
    const int32_t i = partTag(part, laneLocal(lane, 2 * absStep));
    plugin->applyParameter(i, float(c.code) / 100.0f);
    plugin->applyParameter(i + 1, held(c.volume));
}

// The selection counts steps within the shown section, so the section's first step is added to
// reach the lane's own numbering.
void VelisaEditor::copySteps() {
    if (curLane < 0) return;
    const int base = 16 * shownSection();
    clip.height = sel.lastLane - sel.firstLane + 1;
    clip.width = sel.lastStep - sel.firstStep + 1;
    for (int i = 0; i < clip.height; ++i)
        for (int j = 0; j < clip.width; ++j)
            clip.cells[i][j] = cell(sel.firstLane + i, base + sel.firstStep + j);
}

void VelisaEditor::pasteSteps(bool insert) {
    if (curLane < 0) return;
    // With an empty clipboard the selection itself is copied first and then pasted.
    if (clip.width == 0) copySteps();
    const int at = 16 * shownSection() + curStep, w = clip.width;
    // Cut at the last lane: the clipboard may be higher than the lanes below the cursor.
    const int lanes = std::min(clip.height, 5 - curLane);
    for (int i = 0; i < lanes; ++i) {
        const int lane = curLane + i;
        if (insert)
            for (int s = 63; s >= at + w; --s) setCell(lane, s, cell(lane, s - w));
        // Runs from the end downwards so that each step is read before it is overwritten.
        // Inserting 4 steps at 16 moves 59 to 63 and finally 16 to 20; the lane's last 4 steps
        // drop out.
        for (int j = 0; j < w && at + j < 64; ++j) setCell(lane, at + j, clip.cells[i][j]);
    }
    refreshStepLights(-1, -1);
}

// Empties the selected steps. With closeGap the rest of each lane moves forward over them, and the
// steps that come free at step 63 are empty.
void VelisaEditor::clearSteps(bool closeGap) {
    if (curLane < 0) return;
    const int first = 16 * shownSection() + sel.firstStep, w = sel.lastStep - sel.firstStep + 1;
    for (int lane = sel.firstLane; lane <= sel.lastLane; ++lane) {
        for (int j = 0; j < w; ++j) setCell(lane, first + j, StepCell{});
        if (!closeGap) continue;
        // Upwards this time, since each source lies behind its target. With 4 steps closed at 4,
        // step 4 takes step 8 and step 59 takes step 63.
        for (int s = first; s < 64; ++s) setCell(lane, s, s + w < 64 ? cell(lane, s + w) : StepCell{});
    }
    refreshStepLights(-1, -1);
}

// Doubles the length of the selected block by following each step with a tie of the same volume.
// With shift the steps behind the block first move back by its width; without it they are
// overwritten.
void VelisaEditor::stretchSteps(bool shift) {
    if (curLane < 0) return;
    const int first = 16 * shownSection() + sel.firstStep, w = sel.lastStep - sel.firstStep + 1;
    const int last = first + w - 1;
    for (int lane = sel.firstLane; lane <= sel.lastLane; ++lane) {
        if (shift)
            for (int s = 63; s >= last + 1 + w; --s) setCell(lane, s, cell(lane, s - w));
        // Backwards, because step n lands on 2n and 2n + 1, which would destroy later steps of the
        // block if the early ones went first.
        for (int n = w - 1; n >= 0; --n) {
            const StepCell c = cell(lane, first + n);
            if (first + 2 * n < 64) setCell(lane, first + 2 * n, c);
            if (first + 2 * n + 1 < 64) setCell(lane, first + 2 * n + 1, StepCell{kTie, c.volume});
        }
    }
    // The selection grows with the block but stays within the shown section.
    sel.lastStep = std::min(sel.firstStep + 2 * w - 1, 15);
    refreshStepLights(-1, -1);
}

// Halves the block by keeping its steps 0, 2, 4 and so on; a single step has no half and stays as
// it is. Without shift the steps behind the kept ones remain where they were.
void VelisaEditor::compressSteps(bool shift) {
    if (curLane < 0) return;
    const int first = 16 * shownSection() + sel.firstStep, w = sel.lastStep - sel.firstStep + 1;
    // A width of 5 gives h = 2 and gap = 3: two steps are kept, and with shift everything behind
    // the block moves forward by three.
    const int h = w / 2, gap = w - h;
    for (int lane = sel.firstLane; lane <= sel.lastLane; ++lane) {
        for (int j = 0; j < h; ++j) setCell(lane, first + j, cell(lane, first + 2 * j));
        if (!shift || h == 0) continue;
        // What follows the block closes up behind the compressed steps.
        for (int s = first + h; s < 64; ++s)
            setCell(lane, s, s + gap < 64 ? cell(lane, s + gap) : StepCell{});
    }
    sel.lastStep -= h;
    refreshStepLights(-1, -1);
}

// A negative lane or step stands for all of them. The controls cover 16 steps and are reused for
// each section, so tags are built from s, while beat and play position use the absolute step.
void VelisaEditor::refreshStepLights(int lane, int step) {
    const int section = shownSection(), group = partValue(kSeqTriplet) >= 0.5f ? 3 : 4;
    for (int l = 0; l < 5; ++l) {
        if (lane >= 0 && l != lane) continue;
        for (int s = 0; s < 16; ++s) {
            if (step >= 0 && s != step) continue;
            // Neighbouring groups alternate between two images. Step 20 in groups of 4 is group 5,
            // which gives beat 1.
            const int abs = 16 * section + s, beat = (abs / group) % 2;
            const bool selected = curLane >= 0 && l >= sel.firstLane && l <= sel.lastLane &&
                                  s >= sel.firstStep && s <= sel.lastStep;
            // The selection covers the play light, and the play light covers the beat image.
            const int image = selected ? 7 : abs == playStep[part & 15] ? 6 : 4 + beat;
            auto notes = sequencerTags.equal_range(laneLocal(l, 2 * s));
            for (auto it = notes.first; it != notes.second; ++it) {
                CBitmap* b = bitmap(10501 + image);
                // Only controls whose picture really changes are marked for drawing, which matters
                // as the play step calls this again and again.
                if (it->second->getBackground() != b) {
                    it->second->setBackground(b);
                    it->second->setDirty();
                }
            }
            auto volumes = sequencerTags.equal_range(laneLocal(l, 2 * s + 1));
            for (auto it = volumes.first; it != volumes.second; ++it) {
                CBitmap* b = bitmap(10431 + beat);
                if (it->second->getBackground() != b) {
                    it->second->setBackground(b);
                    it->second->setDirty();
                }
            }
        }
    }
}

// Colours the note text: the cursor's step first, otherwise by the lane's on switch. A negative
// lane refreshes all five.
void VelisaEditor::refreshLaneColours(int lane) {
    for (int l = 0; l < 5; ++l) {
        if (lane >= 0 && l != lane) continue;
        const bool on = partValue(laneLocal(l, kLaneOn)) >= 0.5f;
        for (int s = 0; s < 16; ++s) {
            const CColor c = l == curLane && s == curStep ? kCursorColour
                             : on                         ? kLaneOnColour
                                                          : kLaneOffColour;
            auto notes = sequencerTags.equal_range(laneLocal(l, 2 * s));
            for (auto it = notes.first; it != notes.second; ++it)
                if (auto* label = dynamic_cast<CParamDisplay*>(it->second)) {
                    label->setFontColor(c);
                    label->setDirty();
                }
        }
    }
}

void VelisaEditor::showPlayStep(int p, int step) {
    if (p < 0 || p > 15) return;
    const int old = playStep[p];
    // Stored for every part, shown or not, and before the refresh, because refreshStepLights()
    // reads it to put the light out on the old step and on at the new one.
    playStep[p] = step;
    if (p != part) return;
    const int section = shownSection();
    for (int s : {old, step})
        if (s >= 0 && s / 16 == section) refreshStepLights(-1, s % 16);
}

int32_t VelisaEditor::readPatternFile(const char* path, int p) {
    std::vector<uint8_t> bytes;
    if (!plugin || !path || !VelisaIo::readWhole(path, bytes)) return kPodoFileNoAccess;
    float values[VelisaPatterns::kPatternValues];
    if (!VelisaPatterns::readValues(bytes.data(), bytes.size(), values, VelisaPatterns::kPatternValues))
        return kPodoFileBadData;
    for (std::size_t i = 0; i < VelisaPatterns::kPatternValues; ++i)
        plugin->applyParameter(partTag(p, kSeqFirst + int32_t(i)), held(values[i]));
    // A loaded pattern opens on its first section, whatever the file held for it.
    plugin->applyParameter(partTag(p, kSeqPart), 0.0f);
    return kPodoFileOk;
}

// The lane's file carries no lane number, so a pattern saved from one lane can be read into
// another.
int32_t VelisaEditor::readLaneFile(const char* path, int p, int lane) {
    std::vector<uint8_t> bytes;
    if (!plugin || !path || lane < 0 || lane > 4 || !VelisaIo::readWhole(path, bytes))
        return kPodoFileNoAccess;
    float values[VelisaPatterns::kLaneValues];
    if (!VelisaPatterns::readValues(bytes.data(), bytes.size(), values, VelisaPatterns::kLaneValues))
        return kPodoFileBadData;
    for (std::size_t i = 0; i < VelisaPatterns::kLaneValues; ++i)
        plugin->applyParameter(partTag(p, laneLocal(lane, int(i))), held(values[i]));
    return kPodoFileOk;
}

namespace {

// Builds the layout that readValues() takes back: the marker of this machine's byte order, then
// the raw bits of each parameter.
std::vector<uint8_t> valueBytes(const Velisa& synth, int32_t first, std::size_t count) {
    std::vector<uint8_t> out;
    out.reserve(1 + 4 * count);
    out.push_back(VelisaIo::kThisMarker);
    for (std::size_t i = 0; i < count; ++i) {
        const float v = synth.shownValue(first + int32_t(i));
        int32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        VelisaIo::put32(out, bits);
    }
    return out;
}

}  // namespace

int32_t VelisaEditor::writePatternFile(const char* path, int p) {
    if (!plugin || !path) return kPodoFileNoAccess;
    const auto bytes = valueBytes(*plugin, partTag(p, kSeqFirst), VelisaPatterns::kPatternValues);
    return VelisaIo::writeReplacing(path, bytes) ? kPodoFileOk : kPodoFileNoAccess;
}

int32_t VelisaEditor::writeLaneFile(const char* path, int p, int lane) {
    if (!plugin || !path || lane < 0 || lane > 4) return kPodoFileNoAccess;
    const auto bytes = valueBytes(*plugin, partTag(p, laneLocal(lane, 0)), VelisaPatterns::kLaneValues);
    return VelisaIo::writeReplacing(path, bytes) ? kPodoFileOk : kPodoFileNoAccess;
}

int32_t VelisaEditor::importMidiFile(const char* path, VelisaSeqRecord& record, int lane) {
    std::vector<uint8_t> bytes;
    if (!path || !VelisaIo::readWhole(path, bytes)) return kPodoFileNoAccess;
    // Any lane outside 0 to 4 becomes -1, which spreads the channels over the lanes.
    VelisaPatterns::importMidi(bytes.data(), bytes.size(), record, lane < 0 || lane > 4 ? -1 : lane);
    return kPodoFileOk;
}

// Turns the parameters from 0..1 into the record's units: rate 0 to 7, length 1 to 64, base 0 to
// 132. An import needs the rate for its timing and keeps the other values unless the file changes
// them.
void VelisaEditor::fillRecord(VelisaSeqRecord& r, int lane) const {
    r.rate = int(std::lround(partValue(kSeqRate) * 7.0f));
    r.length = int(std::lround(partValue(kSeqLength) * 63.0f)) + 1;
    for (int l = 0; l < 5; ++l) {
        r.lane[l].on = partValue(laneLocal(l, kLaneOn)) >= 0.5f;
        r.lane[l].base = int(std::lround(partValue(laneLocal(l, kLaneBase)) * 132.0f));
    }
    r.empty();
    (void)lane;
}

// The way back from fillRecord(). A whole pattern writes the length and leaves the on switches
// alone; a single lane writes its own switch and leaves the length, which the other lanes share.
void VelisaEditor::applyRecord(const VelisaSeqRecord& r, int lane) {
    if (!plugin) return;
    if (lane < 0) plugin->applyParameter(partTag(part, kSeqLength), float(r.length - 1) / 63.0f);
    for (int l = 0; l < 5; ++l) {
        if (lane >= 0 && l != lane) continue;
        const VelisaSeqRecord::Lane& x = r.lane[l];
        if (lane >= 0) plugin->applyParameter(partTag(part, laneLocal(l, kLaneOn)), x.on ? 1.0f : 0.0f);
        plugin->applyParameter(partTag(part, laneLocal(l, kLaneBase)), float(x.base) / 132.0f);
        // Each step goes through setCell(), so volumes are brought into range there.
        for (int s = 0; s < 64; ++s) setCell(l, s, StepCell{x.code[s], x.volume[s]});
    }
}

// The lane commands are runs of five tags, so the distance from the first is the lane: 28845 loads
// lane 2. Other tags do nothing.
void VelisaEditor::fileMenuAt(int32_t tag) {
    if (tag == kCmdLoadPattern)
        loadPattern();
    else if (tag == kCmdLoadPattern + 1)
        savePattern();
    else if (tag >= kCmdLoadLane && tag < kCmdLoadLane + 5)
        loadLanePattern(tag - kCmdLoadLane);
    else if (tag >= kCmdSaveLane && tag < kCmdSaveLane + 5)
        saveLanePattern(tag - kCmdSaveLane);
}

namespace {

constexpr const char* kMaker = "Quorvin";
constexpr const char* kProduct = "Velisa";

// The user's entry goes first, the other part of the store serves when it cannot be read.
std::string registryPath(const char* name) {
    char text[600] = {};
    if (!readRegistryString(true, name, kProduct, kMaker, text, int(sizeof text)))
        readRegistryString(false, name, kProduct, kMaker, text, int(sizeof text));
    return text;
}

// The proposed name and the folder of a stored path.
void proposal(const std::string& named, const std::string& folderFrom, char* name, int size, char* folder) {
    name[0] = folder[0] = 0;
    if (!getBaseName(named.c_str(), name, size)) name[0] = 0;
    if (!getFolderPart(folderFrom.c_str(), folder, 600)) folder[0] = 0;
}

}  // namespace

// lane -1: the whole pattern.
static bool chooseFile(bool save, bool midi, int lane, char* path, int size, podoWnd* owner) {
    const char* kind = midi ? "Standard MIDI File" : lane < 0 ? "Sequencer Pattern" : "Lane Pattern";
    const char* ext = midi ? ".mid" : lane < 0 ? ".ptn" : ".lan";
    char folder[600];
    // The name offered comes from the last file loaded, even when saving; only the folder then
    // comes from the last save.
    const std::string loadPath = registryPath("Path - Pattern Load");
    proposal(loadPath, save ? registryPath("Path - Pattern Save") : loadPath, path, size, folder);
    if (!showFileDialog(save, path, size, folder, ext, kind, midi ? nullptr : kProduct, owner)) return false;
    // Reached only once the dialog was accepted, so cancelling leaves the remembered path as it
    // was.
    writeRegistryString(true, save ? "Path - Pattern Save" : "Path - Pattern Load", kProduct, kMaker, path);
    return true;
}

void VelisaEditor::loadPattern() {
    loadLanePattern(-1);
}

// Asks for the kind of file and then the file, for one lane or, with -1, for the whole pattern.
// The file is checked first, then the lanes are emptied, then the values are applied.
void VelisaEditor::loadLanePattern(int lane) {
    if (!opened || !plugin || !frame || lane > 4) return;
    podoPlainMenu menu(frame->getWindow());
    menu.append(0, 1, lane < 0 ? "&Sequencer Pattern (.ptn)" : "&Lane Pattern (.lan)");
    menu.append(0, 2, "Standard &MIDI File (.mid)");
    const int32_t tag = lane < 0 ? kCmdLoadPattern : kCmdLoadLane + lane;
    // The menu is placed by the button with this command's tag, if the panel has one.
    auto at = sequencerTags.find(tag);
    const int32_t id = trackMenu(menu, at != sequencerTags.end() ? at->second : nullptr);
    if (id != 1 && id != 2) return;
    const bool midi = id == 2;
    char path[600] = {};
    if (!chooseFile(false, midi, lane, path, int(sizeof path), window.get())) return;
    // A file that is refused changes nothing, so it is read before the lanes are emptied.
    int32_t result = kPodoFileOk;
    VelisaSeqRecord record;
    if (midi) {
        // The record must hold the current rate before the import, which works out its step length
        // from it.
        fillRecord(record, lane);
        result = importMidiFile(path, record, lane);
    } else {
        std::vector<uint8_t> bytes;
        // Sized for a whole pattern and used for a lane as well; the values serve as a check here,
        // and the file is read again when it is applied.
        float values[VelisaPatterns::kPatternValues];
        const std::size_t count = lane < 0 ? VelisaPatterns::kPatternValues : VelisaPatterns::kLaneValues;
        if (!VelisaIo::readWhole(path, bytes))
            result = kPodoFileNoAccess;
        else if (!VelisaPatterns::readValues(bytes.data(), bytes.size(), values, count))
            result = kPodoFileBadData;
    }
    if (result == kPodoFileOk) {
        for (int l = 0; l < 5; ++l)
            if (lane < 0 || l == lane)
                for (int s = 0; s < 64; ++s) setCell(l, s, StepCell{});
        if (midi)
            applyRecord(record, lane);
        else
            result = lane < 0 ? readPatternFile(path, part) : readLaneFile(path, part, lane);
    }
    if (result != kPodoFileOk) {
        showErrorBox(path, podoFileErrorText(result));
    } else {
        // Comes after all the parameters are in place, and the lights and colours are then redrawn
        // from the new values.
        plugin->reapplySequencer(part);
        refreshStepLights(-1, -1);
        refreshLaneColours(-1);
    }
    redrawPending = true;
}

void VelisaEditor::savePattern() {
    saveLanePattern(-1);
}

void VelisaEditor::saveLanePattern(int lane) {
    if (!opened || !plugin || !frame || lane > 4) return;
    char path[600] = {};
    if (!chooseFile(true, false, lane, path, int(sizeof path), window.get())) return;
    const int32_t result = lane < 0 ? writePatternFile(path, part) : writeLaneFile(path, part, lane);
    if (result != kPodoFileOk) showErrorBox(path, podoFileErrorText(result));
    redrawPending = true;
}

// ---- Keys ---------------------------------------------------------------------------

void VelisaEditor::resetSequencer() {
    if (!plugin || !confirm("Reset the Sequencer setting of this channel")) return;
    for (int l = 0; l < 5; ++l) {
        plugin->applyParameter(partTag(part, laneLocal(l, kLaneOn)), 1.0f);
        // The parameter is the base over 132, so this sets every lane's base to 128.
        plugin->applyParameter(partTag(part, laneLocal(l, kLaneBase)), 128.0f / 132.0f);
        for (int s = 0; s < 64; ++s) setCell(l, s, StepCell{});
    }
    plugin->reapplySequencer(part);
    refreshStepLights(-1, -1);
    refreshLaneColours(-1);
    redrawPending = true;
}

// Returns true when the key was used. Tab changes the section, plain r resets, and the block
// commands need Control without Shift; Alt is accepted with b and h alone, where it moves the
// following steps too.
bool VelisaEditor::patternKey(const vst2::VstKeyCode& key, uint8_t mod) {
    const char c = key.virt == 0 ? char(std::tolower(static_cast<unsigned char>(key.character))) : 0;
    if (key.virt == VKEY_TAB && (mod & ~MODIFIER_SHIFT) == 0) {
        const int length = int(std::lround(partValue(kSeqLength) * 63.0f)) + 1;
        // As many sections as the length touches: 16 steps make 1, 17 make 2, 40 make 3. Tab goes
        // round within these, so at length 40 it leads from section 2 back to 0.
        const int sections = std::clamp((length + 15) / 16, 1, 4), now = shownSection();
        int to = 0;
        if (mod & MODIFIER_SHIFT)
            to = now <= 0 ? sections - 1 : std::min(now - 1, sections - 1);
        else
            to = now + 1 >= sections ? 0 : now + 1;
        if (plugin) plugin->applyParameter(partTag(part, kSeqPart), float(to) / 3.0f);
        refreshStepLights(-1, -1);
        refreshLaneColours(-1);
        return true;
    }
    if (mod == 0 && c == 'r') {
        resetSequencer();
        return true;
    }
    if (!(mod & MODIFIER_CONTROL) || (mod & MODIFIER_SHIFT)) return false;
    const bool alt = mod & MODIFIER_ALTERNATE;
    const bool insertKey = key.virt == VKEY_INSERT, deleteKey = key.virt == VKEY_DELETE;
    if (!alt || c == 'b' || c == 'h') {
        if (c == 'c') {
            copySteps();
        } else if (c == 'i' || insertKey) {
            if (curLane >= 0) {
                // Copies afresh so that the selection is inserted, not what an earlier copy left
                // on the clipboard.
                copySteps();
                pasteSteps(true);
            }
        } else if (c == 'v' || c == 'p') {
            // v inserts and moves the later steps back, p overwrites.
            pasteSteps(c == 'v');
        } else if (c == 'd' || deleteKey || c == 'e') {
            // d and Delete close the gap, e leaves the steps empty in place.
            clearSteps(c != 'e');
        } else if (c == 'b') {
            stretchSteps(alt);
        } else if (c == 'h') {
            compressSteps(alt);
        } else {
            return false;
        }
        return true;
    }
    return false;
}
