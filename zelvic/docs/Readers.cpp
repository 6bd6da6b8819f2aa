// The readers of the four document kinds on the reading frame.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/Param.h"
#include "mvplug/params/ParamText.h"
#include "mvplug/params/TempoSync.h"
#include "mvplug/wave/Loop.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/docs/ValueForms.h"
#include "zelvic/docs/ZVHandler.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/fx/Effect.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Modulation.h"

namespace ZV {

using Attrs = MvLib::XML::Attributes;
using namespace std::string_view_literals;
using Doc::Text;

namespace {

constexpr int ParamSourceBase = 165;  // "Param 00" in the source list

bool isNone(const MvPlug::Wave* w) {
    return w == &MvPlug::Wave::none();
}

// The logarithmic time scale: milliseconds to a normalised time and back.
float toNormalized(double ms) {
    // The frequency scale is borrowed for times: the milliseconds are passed where hertz would go.
    // The clamp keeps times beyond either end of the scale within 0 to 1.
    return MvPlug::clamp(MvPlug::Filters::FreqParam::fromHz(ms), 0.0f, 1.0f);
}
double toMs(float v) {
    return MvPlug::Filters::FreqParam::toHz(v);
}

// The unit's first parameter whose key is the whole name.
template <typename Unit>
MvPlug::VParamBase& findParam(Unit& unit, std::u16string_view name) {
    // The first match wins. An unknown name throws std::invalid_argument, which the insert's
    // parameters catch and skip, while an effect's parameters in a performance let it out of the
    // handler.
    for (int k = 0; k < unit.paramCount; ++k)
        if (MvPlug::VParamBase& p = unit.param(k); name == p.id()) return p;
    throw std::invalid_argument("Invalid param: " + MvLib::toUtf8(name));
}

// An effect attribute that carries one parameter's text (empty: not given).
void readEffectParam(FX::Effect& fx, int index, std::u16string_view text) {
    // An empty text leaves the parameter as it is, but a text that the parameter refuses throws,
    // unlike the parameter elements of an effect, whose refused values are passed over.
    if (!text.empty() && !fx.param(index).fromText(std::u16string(text)))
        throw MvPlug::Unparsable(std::u16string(text));
}

}  // namespace

// ---- bank ----

void BankHandler::handleStart(int id, int, const std::u16string&, const Attrs& a) {
    Bank& bank = job.bank;
    switch (id) {
        case ElBank:
            // Without the attribute the bank keeps the interpolation it already has; the name
            // lookup is not even tried on an empty text.
            if (auto t = attr(a, u"interpolation"sv); !t.empty())
                bank.interpolation = std::int8_t(Doc::interpolationNames.guarded(t));
            break;
        case ElXctrl: {
            const std::int32_t n = controllers_;
            const int ctrl = intAttr(attr(a, u"ctrl"sv));
            const int offset = intAttr(attr(a, u"offset"sv));
            // Records past the sixteenth have no place: they are ignored.
            if (n >= 0 && std::size_t(n) < bank.externalControllers.size()) {
                // Only the low byte is stored, so a controller number of 300 becomes 44 and -1
                // becomes 255.
                bank.externalControllers[std::size_t(n)].ctrl = std::uint8_t(ctrl & 0xff);
                bank.externalControllers[std::size_t(n)].offset = offset;
            }
            // Counted even when the record had no place, so that the count stays the element's
            // position in the document and later records are not mistaken for earlier ones.
            ++controllers_;
            break;
        }
        case ElMidi:
            bank.programChangeMode =
                ProgChangeMode(Doc::programChangeModeNames.direct(attr(a, u"program-change-mode"sv)));
            bank.useBankSelect = boolAttr(attr(a, u"use-bank-select"sv), false);
            break;
        case ElAutomation: {
            const int position =
                Modulation::indexOfSource(attr(a, u"param"sv), Modulation::sourceDisplayNames());
            // Turns a place in the source list into an index of the offsets. Documents below 2101
            // number these sources 64 lower: place 165 gives 0 in a current document but 165 - 101
            // = 64 in an older one. entryOf makes the same shift of 64, and the two must stay in
            // step.
            const int k = position - (compat < 2101 ? 101 : ParamSourceBase);
            const auto t = attr(a, u"offset"sv);
            const double offset = t.empty() ? 0.0 : Doc::stod(t);
            // A source before the parameters gives a negative index and one far down the list an
            // index past the end; both are ignored without an error.
            if (k >= 0 && std::size_t(k) < bank.automationOffsets.size())
                bank.automationOffsets[std::size_t(k)] = float(offset);
            break;
        }
        case ElOutput: {
            const int i = Doc::groupOutputNames.guarded(attr(a, u"name"sv));
            const bool enabled = isTrue(attr(a, u"enabled"sv));
            if (std::size_t(i) >= bank.outputs.buses.size()) break;  // "(ch)" names no output
            OutputBus& o = bank.outputs[std::size_t(i)];
            o.enabled = enabled;
            // An output that is already a pair and starts below channel 8 has only its enabled
            // flag read; the stereo attribute cannot change its shape.
            if (o.channels == 2 && o.first < 8) break;
            if (!isTrue(attr(a, u"stereo"sv))) break;
            // Clearing and setting the lowest bit gives both halves of the pair from either one:
            // output 5 yields 4 and 5, and so does output 4. Both are widened, whichever was
            // named.
            for (int j : {i & ~1, i | 1}) {
                OutputBus& p = bank.outputs[std::size_t(j)];
                // Only outputs starting at channel 8 or above are widened. The name is made again
                // after the channel count has changed.
                if (p.first >= 8) {
                    p.channels = 2;
                    p.makeName();
                }
            }
            break;
        }
        case ElWave:
            waveRef(attr(a, u"path"sv));
            break;
        case ElWaveMatrix:
            waveMatrixRef(attr(a, u"path"sv));
            break;
        case ElProgram:
            programRef(attr(a, u"path"sv));
            break;
        case ElPerformance: {
            Performance* p = performanceRef(attr(a, u"path"sv));
            // If several performances are marked active the last one read wins; if none is, the
            // current performance stays as it was.
            if (isTrue(attr(a, u"active"sv))) bank.currentPerformance = p;
            break;
        }
        default:
            break;
    }
}

// ---- timing attributes of LFOs and sequencers ----

namespace {

// The values of "fadein", "mode", "sync", "trig", "amp", "pos" and "rate",
// in that order: the first names of the LFOs' and the sequencers' lists.
template <typename Record>
void readTiming(const ZVHandler& h, const Text* values, Record& r) {
    // The values are taken by place, so a caller's list of names must begin with these seven in
    // this order. Names of its own, such as the type or the steps, come after them.
    const Text fadein = values[0], mode = values[1], sync = values[2], trig = values[3], amp = values[4],
               pos = values[5], rate = values[6];
    if (!fadein.empty()) r.fadeIn = Doc::time(fadein);
    if (!mode.empty()) r.mode = std::uint8_t(Doc::lfoModeNames.guarded(mode));
    // Before 2240 the sync attribute also chose between free and tempo rates, and trig could
    // override it. The steps below fold both into the present mode and sync fields.
    const bool older = h.compat < 2240;
    // Here the old sync decides the mode, even over a mode attribute read just above. With compat
    // 2200, sync "Tempo" and trig "Continuous" the record ends with mode 1 and sync 0.
    if (older && sync == u"Tempo") {
        r.mode = 1;
        r.sync = 1;
    } else if (older && sync == u"None") {
        r.sync = 1;
    } else {
        r.sync = std::uint8_t(Doc::syncTypeNames.guarded(sync));
    }
    // Must follow the sync step, since it replaces whatever that step stored.
    if (older && trig == u"Continuous") r.sync = 0;
    if (!amp.empty()) r.amp = Doc::vol(amp);
    if (!pos.empty()) r.pos = Doc::vol(pos);
    float v = 0;
    // The mode must be settled by now because it decides how the rate is read: a note division
    // from 0 to 1 in mode 1, otherwise a free rate from -1 to 1. Without a mode attribute the
    // record's earlier mode decides.
    if (r.mode == 1) {
        if (!MvPlug::SyncDivision::fromText(rate, v)) throw MvPlug::Unparsable(rate);
        r.rate = MvPlug::clamp(v, 0.0f, 1.0f);
    } else {
        r.rate = MvPlug::clamp(Doc::lfoRate(rate), -1.0f, 1.0f);
    }
}

// Whether readTiming set every field it reads, whatever the record held.
bool fullTiming(const Text* values) {
    // Sync, trig and rate are not asked for: sync and rate are assigned on every path that does
    // not throw, and trig only alters sync. Mode is needed as the rate's reading depends on it.
    return !values[0].empty() && !values[1].empty() && !values[4].empty() && !values[5].empty();
}

// Copies just the six fields readTiming can write, so that anything else the target holds
// survives. A field added to readTiming must be added here too, or repeated elements will lose it.
template <typename Record>
void copyTiming(const Record& from, Record& to) {
    to.fadeIn = from.fadeIn;
    to.mode = from.mode;
    to.sync = from.sync;
    to.amp = from.amp;
    to.pos = from.pos;
    to.rate = from.rate;
}

}  // namespace

// ---- program ----

Program& ProgHandler::program() const {
    // The program being read is the last in the bank, as the program element adds it before its
    // children arrive. Throws if a child that needs one comes first.
    auto& list = job.bank.programs();
    if (list.empty()) throw std::runtime_error("No program");
    return *list.back();
}

// Runs refer to steps by index, so both lists are emptied together; a run left from an earlier
// document would point at the wrong steps.
void ProgHandler::startDocument() {
    ZVHandler::startDocument();
    steps_.clear();
    runs_.clear();
    taking_ = false;
}

// Dispatches one start tag. While a run is being taken the tag is first noted, ahead of the
// switch, because the cases return early. Elements with no kept read are noted as well: they are
// what makes repeatRun refuse the run later.
void ProgHandler::handleStart(int id, int parent, const std::u16string&, const Attrs& a) {
    if (taking_) {
        steps_.push_back({id, a.text()});
        ++runs_.back().count;
    }
    switch (id) {
        case ElProgram: {
            auto p = MvLib::makeRef<Program>();
            p->name = attr(a, u"name"sv);
            // Added before its attributes and children are complete: the groups and the program's
            // range reach it through program(), and the settings below still go to the same
            // object.
            job.bank.addProgram(p.get());
            if (auto t = attr(a, u"interpolation"sv); !t.empty())
                p->interpolation = std::int8_t(Doc::interpolationNames.guarded(t));
            if (auto t = attr(a, u"icon"sv); !t.empty()) p->icon = Icon::create(std::u16string(t));
            // Negative numbers below -1 are raised to -1; there is no upper limit here.
            if (auto t = attr(a, u"midi-program"sv); !t.empty()) p->midiProgram = std::max(-1, intAttr(t));
            return;
        }
        case ElWave: {
            static constexpr std::u16string_view names[] = {u"path"sv, u"id"sv,  u"root"sv, u"fine"sv,
                                                            u"start"sv, u"end"sv, u"tempo"sv};
            // The values come back in the order of the names, so the two lists must be changed
            // together. The same holds for the other name tables in these readers.
            const auto [path, number, root, fine, start, end, tempo] = attrs(a, ElWave, names);
            MvPlug::Wave* w = waveRef(path);
            waveIds_.emplace(intAttr(number), w);
            // The shared "<none>" wave stands for every missing wave: settings
            // meant for a missing file must not change it.
            wave_ = isNone(w) ? nullptr : w;
            loopsSeen_ = false;
            if (!wave_) return;
            // With an edit list the settings are collected beside the wave and the wave itself is
            // left untouched. Optional fields are set only when given, so that the edit tells a
            // stated value from an absent one.
            if (job.waveEdits) {
                WaveEdit& e = job.waveEdits->emplace_back();
                e.wave = wave_;
                if (!root.empty()) e.rootKey = Doc::rootKey(root);
                if (!fine.empty()) e.fineTune = Doc::fine(fine);
                if (!start.empty()) e.start = Doc::unsignedWhole(start);
                if (!end.empty()) e.end = Doc::unsignedWhole(end);
                if (!tempo.empty()) e.tempo = Doc::waveTempo(tempo);
                return;
            }
            if (!root.empty()) wave_->rootKey = Doc::rootKey(root);
            if (!fine.empty()) wave_->fineTune = Doc::fine(fine);
            if (!start.empty()) wave_->start = Doc::unsignedWhole(start);
            if (!end.empty()) wave_->end = Doc::unsignedWhole(end);
            if (!tempo.empty()) wave_->tempo = Doc::waveTempo(tempo);
            return;
        }
        case ElLoop: {
            // Null outside a wave element and for a missing wave; the loop is then dropped.
            if (!wave_) return;
            // The last edit is this wave's own, since the wave element appended it just before its
            // loops. Testing wave_ first guarantees that there is one.
            MvPlug::LoopList& loops = job.waveEdits ? job.waveEdits->back().loops : wave_->loops;
            // The document's loops replace those the wave already has, so the list is emptied
            // once, at the first loop. A wave element with no loops inside leaves the existing
            // ones alone, and setsLoops carries that difference into the edit.
            if (!loopsSeen_) {
                loops.clear();
                loopsSeen_ = true;
                if (job.waveEdits) job.waveEdits->back().setsLoops = true;
            }
            static constexpr std::u16string_view names[] = {u"start"sv, u"end"sv, u"mode"sv, u"name"sv};
            const auto [start, end, mode, name] = attrs(a, ElLoop, names);
            MvPlug::Loop l;
            l.start = Doc::unsignedWhole(start);
            l.end = Doc::unsignedWhole(end);
            l.mode = MvPlug::Loop::Mode(Doc::loopModeNames.guarded(mode));
            if (!name.empty()) MvPlug::copyName10(l.name, MvLib::toUtf8(name));
            loops.push_back(l);
            return;
        }
        case ElWaveMatrix: {
            // Numbers are local to the document: splits refer to a matrix by this id, not by its
            // path, so the matrix must be listed before the first split that uses it.
            WaveMatrix* m = waveMatrixRef(attr(a, u"path"sv));
            matrixIds_.emplace(intAttr(attr(a, u"id"sv)), m);
            return;
        }
        case ElGroup:
            readGroup(a);
            return;
        case ElRange:
        case ElFade: {
            static constexpr std::u16string_view names[] = {u"highvel"sv, u"lowvel"sv, u"highkey"sv,
                                                            u"lowkey"sv};
            // A throwaway copy: ranges and fades do not move the counters, so nothing is written
            // back.
            Counters at{sends_, modulationCursor_};
            if (keptRead(id, parent, a.text(), at, true)) return;
            const auto [highvel, lowvel, highkey, lowkey] = attrs(a, id, names);
            KeyRange r;
            r.highVelocity = Doc::midiValueBare(highvel);
            r.lowVelocity = Doc::midiValueBare(lowvel);
            r.highKey = std::int8_t(Doc::key(highkey));
            r.lowKey = std::int8_t(Doc::key(lowkey));
            putRange(id, parent, r);
            // One kept read serves ranges and fades alike, as both have the same four attributes.
            // Where the values go is decided at each use by putRange, not stored with them.
            range_ = {a.text(), r};
            return;
        }
        case ElSplit:
            readSplit(a);
            return;
        default:
            // Sound elements belong to a group; outside one they are ignored.
            if (group_) readSoundElement(id, a);
            return;
    }
}

// Starts a group from its attributes. The group stays with the handler while its children are read
// and joins the program only at its end tag.
void ProgHandler::readGroup(const Attrs& a) {
    static constexpr std::u16string_view names[] = {
        u"name"sv,          u"solo"sv,     u"mute"sv,  u"coarse"sv,        u"fine"sv,
        u"tuning"sv,        u"glide"sv,    u"velocity"sv, u"velocityOffset"sv, u"pan"sv,
        u"amp"sv,           u"start"sv,    u"delay"sv, u"chokeGroup"sv,    u"interpolation"sv,
        u"velocitycurve"sv, u"playmode"sv, u"polymode"sv, u"output"sv,     u"noteprio"sv};
    const auto [name, solo, mute, coarse, fine, tuning, glideText, velocity, velocityOffset, pan, amp, start,
                delay, chokeGroup, interpolation, velocityCurve, playMode, polyMode, output, notePriority] =
        attrs(a, ElGroup, names);
    auto g = MvLib::makeRef<Group>();
    g->name = name;
    group_ = g;
    g->setSolo(isTrue(solo));
    // The attribute may be the word "true", standing for 1, or a number, of which the low byte is
    // kept; absent means 0.
    g->setMuteValue(std::uint8_t(mute == u"true" ? 1 : mute.empty() ? 0 : Doc::stoi(mute)));
    // Masking and then narrowing keeps negative values, as -12 becomes 244 and then -12 again.
    // Values outside a signed byte wrap: 200 is stored as -56.
    g->coarse = std::int8_t(intAttr(coarse) & 0xff);
    g->fine = std::int8_t(intAttr(fine) & 0xff);
    g->tuning = Doc::tuningNames.direct(tuning);
    float glide = Doc::time(glideText);
    // Sets made before 2000 had another glide scale, converted here to about 0.4 * glide + 0.29:
    // 0.5 becomes 0.49 and 1 becomes 0.69. Zero is left out because the formula would turn no
    // glide into 0.29.
    if (createdBy < 2000 && glide != 0) {
        const float e = -14.0f * (0.4f * glide + 0.55f);
        glide = MvPlug::clamp(-std::log2(12.0f * std::exp2(e)) / 14.0f, 0.0f, 1.0f);
    }
    g->glide = glide;
    g->velocity = Doc::pan(velocity);
    g->velocityOffset = Doc::midiValue(velocityOffset);
    g->pan = Doc::pan(pan);
    g->amp = Doc::vol(amp);
    if (!start.empty()) g->start = Doc::time(start);
    if (!delay.empty()) g->delay = Doc::time(delay);
    if (!chokeGroup.empty()) g->chokeGroup = Doc::chokeGroup(chokeGroup);
    if (!interpolation.empty()) g->interpolation = std::int8_t(Doc::interpolationNames.guarded(interpolation));
    if (!velocityCurve.empty()) g->velocityCurve = std::uint8_t(Doc::velocityCurveNames.guarded(velocityCurve));
    if (!playMode.empty()) g->playMode = Doc::playModeNames.guarded(playMode);
    // The older names with "/P" stand for two settings, the mode and choke group 1. This must come
    // after the choke group attribute, which it overrides.
    if (polyMode == u"Mono/P" || polyMode == u"Legato/P") {
        g->polyMode = polyMode == u"Mono/P" ? Mono : Legato;
        g->chokeGroup = 1;
    } else if (!polyMode.empty()) {
        g->polyMode = Doc::polyModeNames.guarded(polyMode);
    }
    if (!output.empty()) g->output = std::uint8_t(Doc::groupOutputNames.guarded(output));
    if (!notePriority.empty()) g->notePriority = std::uint8_t(Doc::notePriorityNames.guarded(notePriority));
    // Sends and modulation entries are placed by counting, so both counts start again with each
    // group.
    sends_ = 0;
    modulationCursor_ = 0;
}

void ProgHandler::readSplit(const Attrs& a) {
    // Also guards the addSplit at the end: a split outside a group is ignored, its attributes
    // unread.
    if (!group_) return;
    static constexpr std::u16string_view names[] = {u"key"sv,  u"wave"sv, u"matrix"sv,
                                                    u"root"sv, u"fine"sv, u"loop"sv, u"release"sv};
    const auto [key, wave, matrix, root, fine, loop, release] = attrs(a, ElSplit, names);
    Split s;
    s.key = std::int8_t(Doc::key(key));
    if (!wave.empty() && wave != u"<none>") {
        auto it = waveIds_.find(Doc::stoi(wave));
        if (it == waveIds_.end()) throw std::runtime_error("No such wave: " + MvLib::toUtf8(wave));
        s.setWave(*it->second);
    }
    if (!matrix.empty() && matrix != u"<none>") {
        auto it = matrixIds_.find(Doc::stoi(matrix));
        if (it == matrixIds_.end()) throw std::runtime_error("No such wavematrix: " + MvLib::toUtf8(matrix));
        s.setWaveMatrix(*it->second);
    }
    if (!root.empty()) s.setRoot(Doc::rootKey(root));
    if (!fine.empty()) s.setFine(Doc::fineBare(fine));
    s.sustainLoop = intAttr(loop);
    s.releaseLoop = intAttr(release);
    group_->addSplit(s);
}

// The one place that decides where a range goes: fades to the group, ranges to the program or the
// group by their parent. With no group open a fade, or a range not directly under the program, is
// dropped.
void ProgHandler::putRange(int id, int parent, const KeyRange& r) {
    if (id == ElFade) {
        if (group_) group_->fade = r;
    } else if (parent == ElProgram) {
        program().range = r;
    } else if (group_) {
        group_->range = r;
    }
}

// Answers an element from the last parsed read of its kind when the attribute text has the same
// number, which saves parsing it again. Number 0 matches nothing. With put false it only tests,
// yet moves the counters in "at" just as a real read would. On false nothing has been stored and
// the counters have not moved.
bool ProgHandler::keptRead(int id, int parent, std::uint64_t text, Counters& at, bool put) {
    if (id == ElRange || id == ElFade) {
        if (!text || text != range_.text) return false;
        if (put) putRange(id, parent, range_.read);
        return true;
    }
    if (!group_) return false;
    Group& g = *group_;
    switch (id) {
        case ElAeg:
            // Older sets' release depends on the group's play mode too.
            if (createdBy < 2200 || !text || text != aeg_.text) return false;
            if (put) g.aeg = aeg_.read;
            return true;
        case ElEnv1:
        case ElEnv2: {
            // The two envelopes are kept apart, so the first one's text does not answer for the
            // second even if it is identical.
            const Kept<EnvelopeParams>& kept = envelopes_[id == ElEnv1 ? 0 : 1];
            if (!text || text != kept.text) return false;
            if (put) (id == ElEnv1 ? g.env1 : g.env2) = kept.read;
            return true;
        }
        case ElLfo1:
        case ElLfo2: {
            const Kept<LfoParams>& kept = lfos_[id == ElLfo1 ? 0 : 1];
            if (!text || text != kept.text) return false;
            if (put) {
                // The type and timing are copied rather than the whole record, leaving the rest of
                // the group's LFO as it was.
                LfoParams& l = id == ElLfo1 ? g.lfo1 : g.lfo2;
                l.type = kept.read.type;
                copyTiming(kept.read, l);
            }
            return true;
        }
        case ElSeq1:
        case ElSeq2:
        case ElSeq3: {
            // The index is the distance from ElSeq1, so the three sequencer ids must stay
            // consecutive.
            const Kept<SequencerParams>& kept = sequencers_[std::size_t(id - ElSeq1)];
            if (!text || text != kept.text) return false;
            if (put) {
                SequencerParams& q = g.sequencer(id - ElSeq1);
                copyTiming(kept.read, q);
                q.smooth = kept.read.smooth;
                q.stepSync = kept.read.stepSync;
                q.values = kept.read.values;
            }
            return true;
        }
        case ElFilter:
            if (!text || text != filter_.text) return false;
            if (put) putFilter(filter_.read, g.filter);
            return true;
        case ElSend: {
            // Sends past the third have no place: only counted.
            const std::int32_t n = at.sends;
            // Reads are kept per place: the second send is compared only with the last send read
            // second. From the fourth on the element succeeds without a text, as there is nothing
            // to store.
            if (n < 3 && (!text || text != sendsKept_[std::size_t(n)].text)) return false;
            ++at.sends;
            if (put && n < 3) putSend(sendsKept_[std::size_t(n)].read, g.sends[std::size_t(n)]);
            return true;
        }
        // Opening the modulation list sends the cursor back to slot 0. This needs no text, so it
        // succeeds every time, and readSoundElement needs no case for it.
        case ElModulation:
            at.entries = 0;
            return true;
        case ElEntry: {
            const std::size_t n = at.entries;
            // A surplus entry is refused here so that readEntry still parses it and reports a bad
            // attribute. A run containing one therefore cannot be repeated.
            if (n >= GroupSoundParams::SlotCount || !text || text != entries_[n].text) return false;
            ++at.entries;
            if (put) putEntry(n, entries_[n].read);
            return true;
        }
        default:
            // Elements without a kept read, such as inserts, parameters, switchers and splits, end
            // here and must be read from their tags.
            return false;
    }
}

// Works on the raw read each time it is applied, because the result depends on the target: a read
// without a type leaves the group's own type, and that type then decides the rule for older
// documents below.
void ProgHandler::putFilter(const FilterRead& r, FilterParams& f) const {
    if (r.setsType) f.type = r.type;
    f.freq = r.freq;
    f.res = r.res;
    f.drive = r.drive;
    if (r.hasSlope) f.slope = r.slope;
    // Must come after the type is set. For documents below 2400 these two types get full resonance
    // whatever the attribute said.
    if (compat < 2400 && (f.type == 5 || f.type == 6)) f.res = 1.0f;
}

// Level and destination are written only if the tag gave them, which is why the kept read carries
// flags beside its values. The pre-fader switch is written in either case, false when absent.
void ProgHandler::putSend(const SendRead& r, SendParams& s) {
    if (r.hasLevel) s.level = r.level;
    if (r.hasDest) s.dest = r.dest;
    s.preFader = r.preFader;
}

namespace {
// One tally for all handlers, which may run on different threads. Relaxed order is enough as no
// other data is published through it.
std::atomic<std::size_t> s_runsTaken{0};
}  // namespace

std::size_t ProgHandler::runsTaken() {
    return s_runsTaken.load(std::memory_order_relaxed);
}

// Starts noting tags. Steps of all runs share one list, so a run is just its first index and a
// count that handleStart raises. Run numbers must rise from call to call, because repeatRun finds
// them by binary search.
void ProgHandler::beginRun(std::uint64_t run) {
    taking_ = true;
    TakenRun& r = runs_.emplace_back();
    r.number = run;
    r.first = steps_.size();
}

// Only stops the noting; the run and its steps stay for repeatRun until the next document starts.
void ProgHandler::endRun(std::uint64_t) {
    taking_ = false;
}

// Applies an earlier run again without its tags. False means that nothing was changed and the tags
// have to be read in the usual way; that includes a run number which was never taken.
bool ProgHandler::repeatRun(std::uint64_t run) {
    const auto r = std::lower_bound(runs_.begin(), runs_.end(), run,
                                    [](const TakenRun& t, std::uint64_t n) { return t.number < n; });
    if (r == runs_.end() || r->number != run) return false;
    // All or nothing: every element must find its kept read where its tag
    // would now, which is all its tag would do (an element of another kind
    // finds none).
    const int parent = openElement();
    // A dry pass on copied counters. Sends and entries are tested at the places they would take
    // now: a run taken with the first send but repeated after one send is compared with the kept
    // second send.
    Counters at{sends_, modulationCursor_};
    for (std::size_t k = r->first; k < r->first + r->count; ++k)
        if (!keptRead(steps_[k].id, parent, steps_[k].text, at, false)) return false;
    // The dry pass moved the counters, so they return to the start before the same steps are put.
    // Putting does not alter the kept reads, so the second pass finds what the first one found.
    at = {sends_, modulationCursor_};
    for (std::size_t k = r->first; k < r->first + r->count; ++k)
        keptRead(steps_[k].id, parent, steps_[k].text, at, true);
    // Moves the group on as the tags would have done, so the next send or entry takes the place
    // after the run's last one.
    sends_ = at.sends;
    modulationCursor_ = at.entries;
    s_runsTaken.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Reads one sound element of the open group, which the caller has checked for. A kept read is
// tried first; failing that the attributes are parsed, written to the group and kept for the next
// element with the same text.
void ProgHandler::readSoundElement(int id, const Attrs& a) {
    Group& g = *group_;
    Counters at{sends_, modulationCursor_};
    if (keptRead(id, openElement(), a.text(), at, true)) {
        sends_ = at.sends;
        modulationCursor_ = at.entries;
        return;
    }
    switch (id) {
        case ElAeg: {
            static constexpr std::u16string_view names[] = {u"attack"sv, u"decay1"sv,  u"level1"sv,
                                                            u"decay2"sv, u"sustain"sv, u"release"sv};
            AmpEnvelopeParams& e = g.aeg;
            // Kept under 0 for older sets, so that it is never reused: their release is worked out
            // from the play mode of the group it was read in.
            const std::uint64_t text = createdBy < 2200 ? 0 : a.text();
            const auto [attack, decay1, level1, decay2, sustain, release] = attrs(a, ElAeg, names);
            e.attack = Doc::time(attack);
            e.decay1 = Doc::time(decay1);
            e.level1 = Doc::vol(level1);
            e.decay2 = Doc::time(decay2);
            e.sustain = Doc::vol(sustain);
            e.release = Doc::time(release);
            if (createdBy < 2100) {
                e.decay1 = toNormalized(e.decay1) * (1 - e.level1);
                e.decay2 = toNormalized(e.decay2) * std::fabs(e.level1 - e.sustain);
            }
            // The decay becomes part of the release here. The scale is logarithmic, so the two are
            // added as milliseconds and converted back; adding the normalised values would
            // multiply the times. The play mode is already known from the group's own tag.
            if (createdBy < 2200 && g.playMode != PlayNormal)
                e.release = toNormalized(toMs(e.release) + toMs(e.decay2));
            aeg_ = {text, e};
            return;
        }
        case ElEnv1:
        case ElEnv2: {
            EnvelopeParams& e = id == ElEnv1 ? g.env1 : g.env2;
            Kept<EnvelopeParams>& kept = envelopes_[id == ElEnv1 ? 0 : 1];
            const std::uint64_t text = a.text();
            static constexpr std::u16string_view names[] = {u"level0"sv, u"level1"sv, u"level2"sv,
                                                            u"level3"sv, u"time1"sv,  u"time2"sv,
                                                            u"time3"sv,  u"amp"sv};
            const auto [level0, level1, level2, level3, time1, time2, time3, amp] = attrs(a, id, names);
            e.level0 = Doc::pan(level0);
            e.level1 = Doc::pan(level1);
            e.level2 = Doc::pan(level2);
            e.level3 = Doc::pan(level3);
            e.time1 = Doc::time(time1);
            e.time2 = Doc::time(time2);
            e.time3 = Doc::time(time3);
            e.amp = Doc::vol(amp);
            // Stored only after every attribute has been parsed; if one throws, the previous kept
            // read stays whole.
            kept = {text, e};
            return;
        }
        case ElLfo1:
        case ElLfo2: {
            static constexpr std::u16string_view names[] = {u"fadein"sv, u"mode"sv, u"sync"sv, u"trig"sv,
                                                            u"amp"sv,    u"pos"sv,  u"rate"sv, u"type"sv};
            LfoParams& l = id == ElLfo1 ? g.lfo1 : g.lfo2;
            Kept<LfoParams>& kept = lfos_[id == ElLfo1 ? 0 : 1];
            const std::uint64_t text = a.text();
            const auto v = attrs(a, id, names);
            l.type = std::uint8_t(Doc::lfoTypeNames.guarded(v[7]));
            // Passes the values from the first name on; the type at place 7 lies beyond the seven
            // that readTiming uses.
            readTiming(*this, v.data(), l);
            // If a timing attribute was absent, the record still holds something from this group
            // that another group need not share. Such a read is stored under 0 and does not match
            // again.
            kept = {fullTiming(v.data()) ? text : 0, l};
            return;
        }
        case ElSeq1:
        case ElSeq2:
        case ElSeq3: {
            static constexpr std::u16string_view names[] = {
                u"fadein"sv, u"mode"sv,   u"sync"sv,     u"trig"sv,   u"amp"sv,   u"pos"sv,
                u"rate"sv,   u"smooth"sv, u"stepsync"sv, u"length"sv, u"values"sv};
            SequencerParams& q = g.sequencer(id - ElSeq1);
            Kept<SequencerParams>& kept = sequencers_[std::size_t(id - ElSeq1)];
            const std::uint64_t text = a.text();
            const auto v = attrs(a, id, names);
            readTiming(*this, v.data(), q);
            q.smooth = boolAttr(v[7], false);
            q.stepSync = boolAttr(v[8], false);
            const int length = intAttr(v[9]);
            // The length attribute has the last word over the list: 12 values with length 16 gain
            // four zero steps, and with length 8 the last four are cut.
            std::vector<std::int8_t> steps = Doc::sequence(v[10]);
            // Lengths are small: the schema allows up to 128 steps.
            steps.resize(std::size_t(std::clamp(length, 0, 4096)), 0);
            q.values = std::move(steps);
            kept = {fullTiming(v.data()) ? text : 0, q};
            return;
        }
        case ElFilter: {
            static constexpr std::u16string_view names[] = {u"type"sv, u"freq"sv, u"res"sv, u"drive"sv,
                                                            u"slope"sv};
            const auto [type, freq, res, drive, slope] = attrs(a, ElFilter, names);
            FilterRead r;
            // Sets made before 2100 may name "AllPass", which is not looked up: the group keeps
            // the filter type it has.
            r.setsType = !(createdBy < 2100 && type == u"AllPass");
            if (r.setsType) r.type = std::uint8_t(Doc::filterTypeNames.guarded(type));
            r.freq = Doc::filterFreq(freq);
            r.res = Doc::vol(res);
            r.drive = Doc::pan(drive);
            r.hasSlope = !slope.empty();
            if (r.hasSlope) r.slope = std::uint8_t(Doc::filterSlopeNames.guarded(slope));
            // The raw read is kept, not the finished filter, so that putFilter can apply its rules
            // afresh to the next group.
            putFilter(r, g.filter);
            filter_ = {a.text(), r};
            return;
        }
        case ElInsert: {
            // "None" makes no unit: the group is left without an insert.
            const int kind = Doc::insertKindNames.direct(attr(a, u"type"sv));
            // With no unit made, the group is given null, and parameter elements that follow find
            // no insert and are skipped.
            g.setInsert(MvLib::SharedRef<FX::Insert>::adopt(FX::Insert::create(kind)).get());
            return;
        }
        case ElParam: {
            FX::Insert* insert = g.insert();
            if (!insert) return;
            // An unknown name or a choice the parameter does not know skips
            // this one parameter; the document reads on.
            try {
                findParam(*insert, attr(a, u"name"sv)).fromText(std::u16string(attr(a, u"value"sv)));
            } catch (const std::invalid_argument&) {
            }
            return;
        }
        case ElSend: {
            // The place is taken before the attributes are parsed; the first three sends fill the
            // three places in document order.
            const std::int32_t n = sends_++;
            if (n >= 3) return;
            static constexpr std::u16string_view names[] = {u"level"sv, u"dest"sv, u"pre-fader"sv};
            const auto [level, dest, preFader] = attrs(a, ElSend, names);
            SendRead r;
            r.hasLevel = !level.empty();
            if (r.hasLevel) r.level = Doc::vol(level);
            r.hasDest = !dest.empty();
            if (r.hasDest) r.dest = std::uint8_t(Doc::sendDestinationNames.guarded(dest));
            r.preFader = boolAttr(preFader, false);
            putSend(r, g.sends[std::size_t(n)]);
            sendsKept_[std::size_t(n)] = {a.text(), r};
            return;
        }
        case ElEntry:
            readEntry(a);
            return;
        case ElSwitcher:
            readSwitcher(a);
            return;
        default:
            return;
    }
}

namespace {

// A conversion of the model's whose refusal names no text: the text is noted
// first, so that the refusal is told with its attribute.
template <typename Convert>
auto noting(Text text, Convert convert) {
    // If the conversion throws, the line that forgets the text is not reached, and the note is
    // still there for whoever reports the failure. On success it is cleared so that a later error
    // is not blamed on this text.
    Doc::noteRefused(text);
    const auto v = convert(text);
    Doc::forgetRefused();
    return v;
}

}  // namespace

// Parses an entry without touching the group, so the result can be kept, put into a slot or
// dropped. The flags record which optional attributes were present.
ProgHandler::EntryRead ProgHandler::entryOf(const Attrs& a) const {
    static constexpr std::u16string_view names[] = {u"source"sv,     u"via"sv,     u"destination"sv, u"amount"sv,
                                                    u"amount_via"sv, u"enabled"sv, u"frozen"sv};
    const auto [sourceText, via, dest, amountText, amountVia, enabled, frozen] = attrs(a, ElEntry, names);
    EntryRead r;
    const auto sourceOf = [](Text t) { return Modulation::indexOfSource(t); };
    int source = noting(sourceText, sourceOf);
    // Raises the parameter sources of documents below 2101 by 64: source 165 becomes 229. Sources
    // before 165 kept their numbers.
    if (compat < 2101 && source >= ParamSourceBase) source += 64;
    // A raised source beyond the list names nothing.
    r.source = std::uint16_t(std::size_t(source) < Modulation::SourceCount ? source : 0);
    r.hasVia = !via.empty();
    if (r.hasVia) r.via = noting(via, sourceOf);
    // "Amp" in documents below 2230 is what is now the volume destination, so it is caught before
    // the lookup.
    r.destination = compat < 2230 && dest == u"Amp"
                        ? std::uint8_t(Modulation::DstVolume)
                        : noting(dest, [](Text t) { return Modulation::indexOfDestination(t); });
    // The destination must be known first, because the meaning of an amount text depends on it.
    // The same goes for the via amount.
    if (!Modulation::parseAmount(r.destination, amountText, r.amount)) throw MvPlug::Unparsable(amountText);
    r.hasAmountVia = !amountVia.empty();
    if (r.hasAmountVia && !Modulation::parseAmount(r.destination, amountVia, r.amountVia))
        throw MvPlug::Unparsable(amountVia);
    // An entry that does not mention the switch is on, and one that does not mention frozen is not
    // frozen.
    r.enabled = boolAttr(enabled, true);
    r.frozen = boolAttr(frozen, false);
    return r;
}

void ProgHandler::readEntry(const Attrs& a) {
    // Entries past the sixteenth slot have no place and are dropped.
    const std::size_t at = modulationCursor_++;
    if (at >= GroupSoundParams::SlotCount) {
        // The result is dropped, but the parsing still makes a malformed surplus entry fail the
        // load as it would in a slot.
        entryOf(a);
        return;
    }
    Kept<EntryRead>& kept = entries_[at];
    // The entry is parsed before the assignment takes place, so a throw leaves the slot's previous
    // kept read intact.
    kept = {a.text(), entryOf(a)};
    putEntry(at, kept.read);
}

void ProgHandler::putEntry(std::size_t at, const EntryRead& r) {
    // The slot keeps what the tag does not say.
    ModulationSlot& m = group_->modulation[at];
    m.source = r.source;
    if (r.hasVia) m.via = r.via;
    m.destination = r.destination;
    m.amount = r.amount;
    if (r.hasAmountVia) m.amountVia = r.amountVia;
    m.enabled = r.enabled;
    m.frozen = r.frozen;
}

// Fills a new switcher with the attributes given, the others keeping the defaults of the type. It
// needs an open group, which handleStart has checked.
void ProgHandler::readSwitcher(const Attrs& a) {
    auto w = MvLib::makeRef<Switcher>();
    if (auto t = attr(a, u"source"sv); !t.empty()) w->source = Modulation::indexOfSource(t);
    if (auto t = attr(a, u"range-lo"sv); !t.empty()) w->rangeLo = Doc::midiValue(t);
    if (auto t = attr(a, u"range-hi"sv); !t.empty()) w->rangeHi = Doc::midiValue(t);
    if (auto t = attr(a, u"rand-lo"sv); !t.empty()) w->randLo = Doc::vol(t);
    if (auto t = attr(a, u"rand-hi"sv); !t.empty()) w->randHi = Doc::vol(t);
    if (auto t = attr(a, u"bpm-lo"sv); !t.empty()) w->bpmLo = Doc::bpm(t);
    if (auto t = attr(a, u"bpm-hi"sv); !t.empty()) w->bpmHi = Doc::bpm(t);
    if (auto t = attr(a, u"seq-length"sv); !t.empty()) w->seqLength = Doc::percentWhole(t);
    if (auto t = attr(a, u"seq-pos"sv); !t.empty()) w->seqPos = Doc::percentWhole(t);
    // The six key limits differ only in name and target; an absent one leaves its target alone.
    auto key = [&](std::u16string_view name, std::int8_t& out) {
        if (auto t = attr(a, name); !t.empty()) out = std::int8_t(Doc::rootKey(t));
    };
    key(u"key-lo"sv, w->keyLo);
    key(u"key-hi"sv, w->keyHi);
    key(u"key-up"sv, w->keyUp);
    key(u"key-down"sv, w->keyDown);
    key(u"key-last"sv, w->keyLast);
    key(u"key-prev"sv, w->keyPrev);
    if (auto t = attr(a, u"enabled"sv); !t.empty()) w->enabled = Doc::strictBool(t);
    if (auto t = attr(a, u"round-robin-source"sv); !t.empty())
        w->roundRobinSource = RoundRobinSource(Doc::roundRobinSourceNames.guarded(t));
    // Handed to the group last, so an attribute that throws leaves the group without a half-filled
    // switcher.
    group_->setSwitcher(w.get());
}

void ProgHandler::handleEnd(int id) {
    if (id == ElWave) {
        // Without a current wave, loops that stand outside a wave element are ignored.
        wave_ = nullptr;
        loopsSeen_ = false;
    } else if (id == ElGroup && group_) {
        // Moving empties group_, so elements after the end tag no longer reach this group.
        MvLib::SharedRef<Group> g = std::move(group_);
        g->normalize();
        // Comes after normalize, so that neither the reading nor the tidying leaves a freshly
        // loaded group marked as changed.
        g->clearModified();
        // A group joins only when complete; one whose reading throws never appears in the program.
        program().addGroup(g.get());
    }
}

// ---- performance ----

namespace {

// The slot being read is the last of the last performance, as its start tag added it. Null if
// there is none; the pointer is borrowed from the performance.
ProgramSlot* currentSlot(Bank& bank) {
    if (bank.performances().empty()) return nullptr;
    auto& slots = bank.performances().back()->slots();
    return slots.empty() ? nullptr : slots.back().get();
}

// Value and automation are independent and each may be absent. The caller passes the conversion,
// so one routine serves decibels, pan and pitch, and the attributes are looked up under the
// element's own namespace.
template <typename V>
void readSlotValue(const Attrs& a, const std::u16string& uri, V& v, typename V::T (*form)(Text)) {
    if (auto t = a.valueOf(uri, u"value"sv); !t.empty()) v.value = form(t);
    if (auto t = a.valueOf(uri, u"automation"sv); !t.empty()) v.automation = Doc::automation(t);
}

}  // namespace

void PerfHandler::handleStart(int id, int, const std::u16string& uri, const Attrs& a) {
    Bank& bank = job.bank;
    switch (id) {
        case ElPerformance: {
            auto p = MvLib::makeRef<Performance>();
            p->name = attr(a, u"name"sv);
            // Added at once, since slots and effects find their performance as the last in the
            // bank.
            bank.addPerformance(p.get());
            return;
        }
        case ElSlot: {
            if (bank.performances().empty()) return;
            Program* program = programRef(attr(a, u"program"sv));
            const std::uint8_t channel = std::uint8_t(intAttr(attr(a, u"channel"sv)) & 0xff);
            auto slot = MvLib::makeRef<ProgramSlot>(channel, program, std::uint8_t(0));
            if (auto t = attr(a, u"output"sv); !t.empty()) {
                const int o = Doc::groupOutputNames.guarded(t);
                // Index 12 is stored as 0 for a slot; the other indexes are stored unchanged.
                slot->output = std::uint8_t(o == 12 ? 0 : o);
            }
            // Level, pan and tuning may stand here as attributes or follow as child elements.
            // Children are read later, so their values win.
            if (auto t = attr(a, u"amp"sv); !t.empty()) slot->amp.value = Doc::vol(t);
            if (auto t = attr(a, u"pan"sv); !t.empty()) slot->pan.value = Doc::pan(t);
            if (auto t = attr(a, u"transpose"sv); !t.empty()) slot->transpose.value = Doc::coarse(t);
            if (auto t = attr(a, u"detune"sv); !t.empty()) slot->detune.value = Doc::fine(t);
            if (auto t = attr(a, u"interpolation"sv); !t.empty())
                slot->interpolation = std::int8_t(Doc::interpolationNames.guarded(t));
            if (auto t = attr(a, u"velocitycurve"sv); !t.empty())
                slot->velocityCurve = std::uint8_t(Doc::velocityCurveNames.guarded(t));
            if (auto t = attr(a, u"name"sv); !t.empty()) slot->name = t;
            if (auto t = attr(a, u"poly"sv); !t.empty()) slot->polyphony = Doc::poly(t);
            slot->setSolo(isTrue(attr(a, u"solo"sv)));
            // Only the two lowest bits count: a mute of 5 is stored as 1.
            slot->setMuteValue(std::uint8_t(intAttr(attr(a, u"mute"sv)) & 3));
            bank.performances().back()->addSlot(slot.get());
            // The next send belongs to this slot and takes its first place.
            sends_ = 0;
            return;
        }
        case ElAmp:
        case ElPan:
        case ElTranspose:
        case ElDetune: {
            ProgramSlot* s = currentSlot(bank);
            if (!s) return;
            if (id == ElAmp) readSlotValue(a, uri, s->amp, &Doc::vol);
            if (id == ElPan) readSlotValue(a, uri, s->pan, &Doc::pan);
            if (id == ElTranspose) readSlotValue(a, uri, s->transpose, &Doc::coarse);
            if (id == ElDetune) readSlotValue(a, uri, s->detune, &Doc::fine);
            return;
        }
        case ElSend: {
            ProgramSlot* s = currentSlot(bank);
            // Counted before the checks so that a surplus send moves the count past 3, and its
            // level element is then ignored instead of changing the third send.
            const std::int32_t n = sends_++;
            if (!s || n >= 3) return;
            SlotSend& send = s->sends[std::size_t(n)];
            if (auto t = attr(a, u"level"sv); !t.empty()) send.level.value = Doc::vol(t);
            if (auto t = attr(a, u"dest"sv); !t.empty())
                send.dest = std::uint8_t(Doc::sendDestinationNames.guarded(t));
            send.preFader = boolAttr(attr(a, u"pre-fader"sv), false);
            return;
        }
        case ElLevel: {
            ProgramSlot* s = currentSlot(bank);
            // The count is one more than the index of the latest send: after two sends it is 2 and
            // the level goes to place 1. A count of 0 means that no send has come yet.
            if (!s || sends_ < 1 || sends_ > 3) return;
            SlotSend& send = s->sends[std::size_t(sends_ - 1)];
            if (auto t = attr(a, u"value"sv); !t.empty()) send.level.value = Doc::vol(t);
            if (auto t = attr(a, u"automation"sv); !t.empty()) send.automation = Doc::automation(t);
            return;
        }
        case ElFx: {
            if (bank.performances().empty()) return;
            // Remembered for the parameter elements that follow, which do not name their bus.
            bus_ = std::uint8_t(Doc::fxBusNames.direct(attr(a, u"bus"sv)));
            const int kind = Doc::effectKindNames.direct(attr(a, u"type"sv));
            // "None" empties the bus; the attributes then have no unit to go to.
            auto& slot = bank.performances().back()->effects[bus_];
            // The bus takes over the new unit's reference and lets go of the effect it had, even
            // when no unit was made.
            slot = Performance::EffectRef::adopt(FX::Effect::create(kind));
            FX::Effect* fx = slot.get();
            if (!fx) return;
            fx->bypass = isTrue(attr(a, u"bypass"sv));
            fx->mute = isTrue(attr(a, u"mute"sv));
            fx->output = std::uint8_t(Doc::sendDestinationNames.guarded(attr(a, u"output"sv)));
            // Level and wet are ordinary parameters of the unit, at places 2 and 0. Unlike a
            // parameter element, a text refused here throws.
            readEffectParam(*fx, 2, attr(a, u"level"sv));
            readEffectParam(*fx, 0, attr(a, u"wet"sv));
            return;
        }
        case ElParam: {
            // Without a current bus there is no effect to set, so the parameter is ignored.
            if (bus_ >= NoBus || bank.performances().empty()) return;
            FX::Effect* fx = bank.performances().back()->effects[bus_].get();
            if (!fx) return;
            MvPlug::VParamBase& p = findParam(*fx, attr(a, u"name"sv));
            // A value the parameter cannot read leaves it as it was.
            p.fromText(std::u16string(attr(a, u"value"sv)));
            // Only a parameter that can be assigned to host automation takes the index; for others
            // the attribute is passed over.
            if (auto t = attr(a, u"automation"sv); !t.empty())
                if (auto* as = dynamic_cast<MvPlug::AssignableAutomation*>(&p))
                    as->hostIndex = Doc::automation(t);
            return;
        }
        default:
            return;
    }
}

void PerfHandler::handleEnd(int id) {
    if (id == ElSlot) bus_ = NoBus;
}

// ---- wave matrix ----

void MatrixHandler::handleStart(int id, int, const std::u16string&, const Attrs& a) {
    if (id == ElWaveMatrix) {
        // The matrix is built apart from the bank and added at its end tag, so one whose reading
        // throws is never added.
        matrix_ = MvLib::makeRef<WaveMatrix>();
        matrix_->name = attr(a, u"name"sv);
        rows_ = 0;
        row_ = -1;
        return;
    }
    // Handled before the check for a matrix, as a wave only needs registering under its number for
    // the cells to find.
    if (id == ElWave) {
        MvPlug::Wave* w = waveRef(attr(a, u"path"sv));
        waves_.emplace(intAttr(attr(a, u"id"sv)), w);
        return;
    }
    if (!matrix_) return;
    WaveMatrix& m = *matrix_;
    switch (id) {
        case ElXAxis:
        case ElYAxis: {
            MatrixAxis& axis = id == ElXAxis ? m.xAxis : m.yAxis;
            axis.source = Modulation::indexOfSource(attr(a, u"source"sv));
            axis.invert = isTrue(attr(a, u"invert"sv));
            if (auto t = attr(a, u"round-robin-source"sv); !t.empty())
                axis.roundRobinSource = std::uint32_t(Doc::roundRobinSourceNames.guarded(t));
            return;
        }
        case ElColumn: {
            const int value = intAttr(attr(a, u"value"sv));
            // Columns beyond the limit are dropped, and cells that would have filled them are
            // dropped in turn.
            if (m.columns() >= WaveMatrix::MaxCount) return;
            const std::int8_t v = std::int8_t(value & 0xff);
            // Finds the place that keeps the thresholds sorted, after equal ones: with 0, 40 and
            // 80 a new 40 goes to place 2. The comparison is signed, so 200 counts as -56 and
            // sorts before 0.
            int p = 0;
            while (p < m.columns() && std::int8_t(m.columnThreshold(p)) <= v) ++p;
            m.insertColumn(p, std::uint8_t(v));
            return;
        }
        case ElRow: {
            // The first row element inserts nothing and its value is not read: it stands for the
            // row the matrix already has.
            if (rows_ > 0) {
                const int value = intAttr(attr(a, u"value"sv));
                if (m.rows() < WaveMatrix::MaxCount) {
                    const std::int8_t v = std::int8_t(value & 0xff);
                    int r = 0;
                    while (r < m.rows() && std::int8_t(m.rowThreshold(r)) <= v) ++r;
                    // The search counts thresholds from 0, while insertRow counts from
                    // firstRowThreshold(), so the place found is shifted by it.
                    m.insertRow(m.firstRowThreshold() + r, std::uint8_t(v));
                }
            }
            row_ = rows_ < m.rows() ? rows_ : -1;  // surplus rows have no cells to fill
            // Cells carry no column number; they fill the row from the left in document order.
            column_ = 0;
            ++rows_;
            return;
        }
        case ElCell: {
            // A cell only ever fills a cell of its own row; surplus cells are dropped.
            if (row_ < 0 || column_ >= m.columns()) return;
            Cell& cell = m.cell(column_, row_);
            cell.setWave(MvPlug::Wave::none());
            const auto wave = attr(a, u"wave"sv);
            if (!wave.empty() && wave != u"<none>") {
                auto it = waves_.find(Doc::stoi(wave));
                if (it == waves_.end()) throw std::runtime_error("No such wave: " + MvLib::toUtf8(wave));
                cell.setWave(*it->second);
            }
            cell.sustainLoop = intAttr(attr(a, u"loop"sv));
            cell.releaseLoop = intAttr(attr(a, u"release"sv));
            ++column_;
            return;
        }
        default:
            return;
    }
}

void MatrixHandler::handleEnd(int id) {
    if (id != ElWaveMatrix || !matrix_) return;
    // Loop numbers were taken from the text unchecked; they are brought into range once the cells
    // have their waves.
    matrix_->clampLoopIndices();
    matrix_->clearModified();
    job.bank.addWaveMatrix(matrix_.get());
    // Lets go of the handler's reference, so stray rows or cells after the end tag are ignored.
    matrix_.reset();
}

}  // namespace ZV
