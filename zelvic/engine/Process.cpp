// The block loop: sub-blocks between queued MIDI events, the six send
// effects in dependency order, metering and the listeners.
#include <algorithm>
#include <bit>
#include <bitset>
#include <stdexcept>

#include "mvplug/Startup.h"
#include "mvplug/params/Param.h"
#include "zelvic/engine/Zelvic.h"

namespace ZV {

// ---- Meters ----------------------------------------------------------------------------------

void LevelMeter::accumulate(double sampleRate, const float* samples, int count) {
    float s = 0;
    if (samples) {
        // Eight running sums: a single one waits on each add in turn.
        float lane[8] = {};
        int i = 0;
        for (; i + 8 <= count; i += 8)
            for (int j = 0; j < 8; ++j) lane[j] += samples[i + j] * samples[i + j];
        for (; i < count; ++i) s += samples[i] * samples[i];
        s += ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
    }
    addSum(sampleRate, count, s);
}

void LevelMeter::addSum(double sampleRate, int count, float sumOfSquares) {
    if (count <= 0) return;
    sum += sumOfSquares;
    frames += std::uint32_t(count);
    const std::uint32_t window = std::uint32_t(sampleRate * 0.3);
    if (frames >= window) {
        level.store(sum / float(frames), std::memory_order_relaxed);
        sum = 0;
        frames = 0;
    }
}

// ---- Preparation (off the audio thread) --------------------------------------------------------------

void Zelvic::prepareEngine() {
    const int n = std::max(transport().blockSize, 1);
    if (!discard_ || sendBusFrames_ != n) discard_.reset(new float[std::size_t(n)]());
    prepareInsertProcessors();
}

void Zelvic::prepareInsertProcessors() {
    Lock lock(*this);
    std::vector<FX::Insert*> units;
    for (const auto& p : programs())
        for (const auto& g : p->groups())
            if (g->insert() && std::find(units.begin(), units.end(), g->insert()) == units.end())
                units.push_back(g->insert());
    // Processors of units that are gone and that no voice holds are dropped.
    std::erase_if(insertPool_, [&](const MvLib::SharedRef<FX::Insert::Processor>& p) {
        return p->refCount() == 1 && std::find(units.begin(), units.end(), p->unit) == units.end();
    });
    for (FX::Insert* u : units) {
        const auto have = std::count_if(insertPool_.begin(), insertPool_.end(),
                                        [u](const auto& p) { return p->unit == u; });
        for (auto k = have; k < InsertProcessorsPerUnit; ++k) {
            auto p = MvLib::SharedRef<FX::Insert::Processor>::adopt(u->createProcessor(timing()));
            if (!p) break;
            p->unit = u;
            insertPool_.push_back(std::move(p));
        }
    }
}

FX::Insert::Processor* Zelvic::takeInsertProcessor(const FX::Insert& unit) {
    for (auto& p : insertPool_)
        if (p->unit == &unit && p->refCount() == 1) {
            p->update(unit);
            return p.get();
        }
    return nullptr;
}

// The effects' audio setup is the plug-in's transport record.
const MvPlug::FX::AudioSetup& Zelvic::timing() const {
    return transport();
}

MvPlug::Modulation::Context Zelvic::modulationContext() const {
    MvPlug::Modulation::Context c;
    const TransportInfo& t = transport();
    c.secondsPerSample = t.samplePeriod;
    c.rateRatio = t.rateRatio;
    c.tempo = t.tempo;
    c.samplePosition = t.samplePosition;
    c.songPosition = t.ppqPosition;
    return c;
}

float Zelvic::drawRandom() {
    randomState_ = std::int32_t(std::uint32_t(randomState_) * 16807u);
    return float(randomState_) * (1.0f / 2147483648.0f);
}

// ---- Buses -----------------------------------------------------------------------------------

int Zelvic::outputChannelCount(int d) const {
    if (d >= DestFirstSend && d < DestFirstOutput) return 2;
    if (d >= DestFirstOutput && d < DestEnd) return outputs[std::size_t(d - DestFirstOutput)].channels;
    return 0;
}

float** Zelvic::sendBusBuffers(int k) {
    const std::size_t i = 16 + 2 * std::size_t(k);
    if (k < 0 || i >= BusPointerCount) throw std::out_of_range("invalid array<T, N> subscript");
    return &busPointers_[i];
}

float** Zelvic::outputBusBuffers(int descriptor) {
    if (descriptor < 0 || std::size_t(descriptor) >= OutputBusTable::Count)
        throw std::out_of_range("invalid array<T, N> subscript");
    return outputTarget(outputs[std::size_t(descriptor)]);
}

float** Zelvic::outputTarget(const OutputBus& d) {
    std::size_t first = d.first;
    if (d.channels != 1 && first >= 8) first &= ~std::size_t(1);
    if (first + (d.channels == 2 ? 1 : 0) >= BusPointerCount)
        throw std::out_of_range("invalid array<T, N> subscript");
    // Both pointers of the pair whatever the width: a caller may read either.
    handedOutBuses_ |= std::uint32_t(3) << first;
    return &busPointers_[first];
}

float** Zelvic::destinationBuffers(int d) {
    if (d >= DestFirstSend && d < DestFirstOutput) return sendBusBuffers(d - DestFirstSend);
    if (d >= DestFirstOutput && d < DestEnd) return outputBusBuffers(d - DestFirstOutput);
    return nullptr;
}

void Zelvic::beginBlock(float** out, int frames) {
    handedOutBuses_ = 0;
    for (std::size_t c = 0; c < 16; ++c) {
        float* b = out ? out[c] : nullptr;
        // A channel the host left out renders into the discard buffer.
        if (!b) b = discard_.get();
        busPointers_[c] = b;
        if (b && frames > 0) std::fill(b, b + frames, 0.0f);
    }
}

// ---- Events ----------------------------------------------------------------------------------

void Zelvic::midiEvent(const MvPlug::MidiEvent* events, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // The queue never grows past its reserve (that would allocate on the
        // audio thread). When it is full a note-off takes the place of the
        // latest event that is not one, so notes never hang; others are dropped.
        if (eventQueue_.size() >= eventQueue_.capacity()) {
            auto isOff = [](const MvPlug::MidiEvent& e) {
                return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
            };
            if (!isOff(events[i])) continue;
            auto victim = std::find_if_not(eventQueue_.rbegin(), eventQueue_.rend(), isOff);
            if (victim == eventQueue_.rend()) continue;
            eventQueue_.erase(std::next(victim).base());
        }
        eventQueue_.push_back(events[i]);
        // The queue stays in frame order; equal frames keep their arrival order.
        // Moving the new record into place needs no buffer, unlike a stable sort.
        auto at = std::upper_bound(eventQueue_.begin(), eventQueue_.end() - 1, events[i],
                                   [](const MvPlug::MidiEvent& a, const MvPlug::MidiEvent& b) {
                                       return a.frameOffset < b.frameOffset;
                                   });
        std::rotate(at, eventQueue_.end() - 1, eventQueue_.end());
    }
}

Program* Zelvic::programForChange(int channel, int number, int bank) {
    const auto& list = programs();
    // Programs imported from a SoundFont answer to their preset numbers, as in
    // a General MIDI player: channel 10 plays the drum kits (bank 128), and an
    // unknown melodic bank falls back to bank 0. List positions would name
    // other presets wherever the file leaves numbers out.
    const bool numbered =
        std::any_of(list.begin(), list.end(), [](const auto& p) { return p->midiProgram >= 0; });
    if (numbered) {
        if (channel == 9) bank = 128;
        for (int wanted : {bank * 128 + number, bank == 128 ? -1 : number})
            for (const auto& p : list)
                if (wanted >= 0 && p->midiProgram == wanted) return p.get();
        return nullptr;
    }
    const int position = number + 128 * bank;
    return position >= 0 && std::size_t(position) < list.size() ? list[std::size_t(position)].get() : nullptr;
}

void Zelvic::dispatch(const MvPlug::MidiEvent& e, int& segmentEnd) {
    bool handled = false;
    Channel& ch = channels_[e.status & 15];
    switch (e.status & 0xF0) {
        case 0x80:
            handled = noteOff(e);
            break;
        case 0x90:
            handled = e.data2 == 0 ? noteOff(e) : noteOn(e, false);
            break;
        case 0xA0:
            ch.setKeyPressure(e.data1, e.data2);
            break;
        case 0xB0:
            controlChange(e);
            break;
        case 0xC0: {
            const int bankSelect = int(std::int8_t(ch.controllerRaw(0)));
            int program = e.data1;
            if (useBankSelect) program += 128 * bankSelect;
            if (programChangeMode == ProgChangeMode::Performance) {
                pendingProgram_ = program;
                segmentEnd = e.frameOffset;
            } else if (programChangeMode == ProgChangeMode::Program) {
                if (Program* p = programForChange(e.status & 15, e.data1, useBankSelect ? bankSelect : 0)) {
                    for (auto& s : currentPerformance->slots())
                        if (s->channel == ProgramSlot::AllChannels || s->channel == (e.status & 15)) {
                            if (s->program() != p) {
                                // Voices hold the old program by plain pointer.
                                stopVoicesOfSlot(s.get());
                                s->setProgram(p);
                                markHostNamesStale();
                            }
                        }
                    touch();
                    touchEditor();
                }
            }
            break;
        }
        case 0xD0:
            ch.setChannelPressure(e.data1);
            ch.updateWheelAndPressure();
            break;
        case 0xE0:
            ch.setPitchBend(float((int(e.data2) - 64) * 128 + int(e.data1)) / 8192.0f);
            break;
        default:
            break;
    }
    for (MidiListener* l : midiListeners_) l->midiEvent(*this, e, handled);
}

// ---- The block -------------------------------------------------------------------------------

// process clears the 16 buses it renders into as each piece begins, so only
// outputs past those need clearing here.
void Zelvic::processBlock(float** inputs, float** outputs, int frames) {
    for (std::size_t c = 16; c < outputPins().size(); ++c)
        if (outputs && outputs[c] && frames > 0) std::fill(outputs[c], outputs[c] + frames, 0.0f);
    process(inputs, outputs, frames);
}

void Zelvic::process(float** inputs, float** outs, int frames) {
    MvPlug::CurrentPlugin::Scope current(this);
    snapshotParameters();
    firstRender_ = true;
    const bool offlineBlock = offline();
    if (offlineBlock)
        interpolationOverride.store(std::int8_t(settings_.renderInterpolation), std::memory_order_relaxed);
    // The send buses hold one configured block: a longer host block goes in pieces.
    const int piece = std::max(sendBusFrames_, 1);
    if (frames <= piece) {
        processPiece(inputs, outs, frames, true);
    } else {
        float* in[16];
        float* out[16];
        for (int done = 0; done < frames;) {
            const int n = std::min(piece, frames - done);
            for (int c = 0; c < 16; ++c) {
                in[c] = inputs && c < 2 && inputs[c] ? inputs[c] + done : nullptr;
                out[c] = outs && outs[c] ? outs[c] + done : nullptr;
            }
            processPiece(inputs ? in : nullptr, out, n, done + n >= frames);
            // Events of the next piece are relative to its start.
            for (MvPlug::MidiEvent& e : eventQueue_) e.frameOffset -= n;
            done += n;
        }
    }
    interpolationOverride.store(0, std::memory_order_relaxed);
}

void Zelvic::processPiece(float** inputs, float** outs, int frames, bool lastPiece) {
    beginBlock(outs, frames);
    pendingProgram_ = -1;
    {
        const TransportInfo& t = transport();
        marks_.clear();
        marks_.push_back({0, t.samplePosition, t.ppqPosition});
        pieceFrame_ = 0;
        inPiece_ = true;
        for (std::size_t i = 0; i < VoiceCount; ++i) voices_[i].renderedTo = 0;
    }
    int pos = 0;
    std::size_t taken = 0;
    int caught = -1;  // the frame whose events' voices are caught up
    while (pos < frames) {
        const int segmentStart = pos;
        int segmentEnd = frames;
        if (pendingProgram_ >= 0) {
            selectPerformanceInBlock(pendingProgram_);
            pendingProgram_ = -1;
        }
        Performance& perf = *currentPerformance;
        for (int k = 0; k < 6; ++k)
            if (perf.effects[std::size_t(k)]) {
                float** b = sendBusBuffers(k);
                std::fill(b[0] + pos, b[0] + frames, 0.0f);
                std::fill(b[1] + pos, b[1] + frames, 0.0f);
            }
        // Events at or past the block's end are taken at its last frame (and
        // negative ones at its start) so none is left behind to hang a note.
        while (taken < eventQueue_.size()) {
            const MvPlug::MidiEvent& e = eventQueue_[taken];
            int at = e.frameOffset < pos ? pos : e.frameOffset;
            if (at >= frames) {
                if (!lastPiece) break;  // belongs to a later piece of this host block
                at = frames - 1;
            }
            if (at < pos) at = pos;
            if (at >= segmentEnd) break;
            if (at > pos) advanceTo(at);
            if (caught != at) catchUpForFrame(taken, at, frames, lastPiece);
            caught = at;
            pos = at;
            MvPlug::MidiEvent copy = e;
            copy.frameOffset = at;
            ++taken;
            dispatch(copy, segmentEnd);
        }
        if (pos < segmentEnd) {
            advanceTo(segmentEnd);
            pos = segmentEnd;
        }
        catchUpAll(pos);
        settleVoices(false);
        runSendEffects(segmentStart, pos);
    }
    inPiece_ = false;
    eventQueue_.erase(eventQueue_.begin(), eventQueue_.begin() + std::ptrdiff_t(taken));
    meterOutputs(frames);
    for (SampleListener* l : sampleListeners_) l->processBlock(*this, inputs, outs, frames);
}

// ---- Voices behind the events ------------------------------------------------------------------------------

void Zelvic::advanceTo(int to) {
    const int frames = to - pieceFrame_;
    if (frames <= 0) return;
    TransportInfo& t = transport();
    // Out of room for the frames voices may stand at: every voice comes up
    // to the current frame, which leaves one.
    if (marks_.size() == marks_.capacity()) {
        catchUpAll(pieceFrame_);
        marks_.clear();
        marks_.push_back({pieceFrame_, t.samplePosition, t.ppqPosition});
    }
    const bool parametersChanged = firstRender_ && blockChanges_ > 0;
    firstRender_ = false;
    for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v) {
        if (v->isFree()) continue;
        if (parametersChanged && v->parameterRows > 0) v->refreshParameterRows();
        // What the events at this frame changed, for the voice's next call.
        if (v->channel) v->channelChanges |= v->channel->changes;
    }
    t.samplePosition += frames;
    t.ppqPosition += double(frames) * t.samplePeriod * t.tempo / 60.0;
    pieceFrame_ = to;
    marks_.push_back({to, t.samplePosition, t.ppqPosition});
    // The channel records are copied once per ChannelRecordFrames: scanning
    // the held keys of every channel costs more than all voice records.
    const bool kept = displayKept_.load(std::memory_order_relaxed);
    displayFrames_ += frames;
    const bool writeChannels = kept && displayFrames_ >= ChannelRecordFrames;
    if (writeChannels) displayFrames_ = 0;
    for (Channel& c : channels_) {
        if (kept) {
            const std::size_t i = std::size_t(&c - channels_.data());
            displayChanges_[i] |= c.changes;
            if (writeChannels) {
                displayRecords_.writeChannel(int(i), c, displayChanges_[i] != 0);
                displayChanges_[i] = 0;
            }
        }
        c.changes = 0;
    }
}

template <typename Pick>
void Zelvic::catchUp(int to, Pick pick) {
    if (!inPiece_) return;
    TransportInfo& t = transport();
    const double samplePosition = t.samplePosition, ppqPosition = t.ppqPosition;
    for (;;) {
        // The voices furthest behind first, all of them up to the frame, but
        // those whose rows will snap only up to the next event's frame.
        int from = to;
        for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
            if (v->renderedTo < from && !v->isFree() && pick(*v)) from = v->renderedTo;
        if (from == to) break;
        auto m = marks_.begin();
        while (m != marks_.end() && m->frame < from) ++m;
        if (m != marks_.end() && m->frame == from) {
            t.samplePosition = m->samplePosition;
            t.ppqPosition = m->ppqPosition;
            ++m;
        }
        const int next = m != marks_.end() && m->frame < to ? m->frame : to;
        Voice* const last = activeVoiceEnd_;
        std::uint8_t later[VoiceCount];
        int laterCount = 0;
        bool any = false;
        for (Voice* v = voices_.data(); v != last; ++v) {
            v->due = false;
            if (v->renderedTo != from || v->isFree() || !pick(*v)) continue;
            // Where no event's frame lies between, both kinds take one call.
            if (next < to && v->smoothsNextCall())
                later[laterCount++] = std::uint8_t(v - voices_.data());
            else
                v->due = any = true;
        }
        if (any) {
            renderVoices(from, to - from);
            for (Voice* v = voices_.data(); v != last; ++v)
                if (v->due) {
                    v->renderedTo = to;
                    v->due = false;
                }
        }
        if (laterCount > 0) {
            for (int i = 0; i < laterCount; ++i) voices_[later[i]].due = true;
            renderVoices(from, next - from);
            for (int i = 0; i < laterCount; ++i) {
                voices_[later[i]].renderedTo = next;
                voices_[later[i]].due = false;
            }
        }
    }
    t.samplePosition = samplePosition;
    t.ppqPosition = ppqPosition;
}

void Zelvic::catchUpAll(int to) {
    catchUp(to, [](const Voice&) { return true; });
}

bool Zelvic::slotsStandAlone(int c) const {
    auto partnered = [](const auto& m) { return m.sync == 2 || m.sync == 3; };
    for (const auto& s : currentPerformance->slots()) {
        if (s->channel != ProgramSlot::AllChannels && s->channel != c) continue;
        if (s->polyphony != 0) return false;
        const Program* p = s->program();
        if (!p) continue;
        for (const auto& g : p->groups())
            if (g->polyMode != Poly || g->chokeGroup != 0 || g->playMode == PlayToggle || partnered(g->lfo1) ||
                partnered(g->lfo2) || partnered(g->seq1) || partnered(g->seq2) || partnered(g->seq3))
                return false;
    }
    return true;
}

int Zelvic::eventReach(const MvPlug::MidiEvent& e) const {
    const std::uint8_t c = e.status & 15;
    switch (e.status & 0xF0) {
        case 0x80:
        case 0x90:
            // Releases and starts touch the channel's voices; a start takes
            // the lowest free voice (allocateVoice catches up those before it).
            return slotsStandAlone(c) ? c : -1;
        case 0xA0:
        case 0xD0:
        case 0xE0:
            return c;
        case 0xB0:
            // The pedals release the voices of every channel.
            if (e.data1 == 64 || e.data1 == 66) return -1;
            return (e.data1 != 120 && e.data1 != 123) || slotsStandAlone(c) ? c : -1;
        default:
            return -1;  // program changes and the rest: every voice
    }
}

void Zelvic::catchUpForFrame(std::size_t first, int at, int frames, bool lastPiece) {
    // The events of one frame come in turn: the voices any of them may touch
    // are brought up together, which keeps them in the same calls.
    std::uint32_t channels = 0;
    for (std::size_t i = first; i < eventQueue_.size(); ++i) {
        const MvPlug::MidiEvent& e = eventQueue_[i];
        int f = e.frameOffset < at ? at : e.frameOffset;
        if (f >= frames) {
            if (!lastPiece) break;
            f = frames - 1;
        }
        if (f != at) break;
        const int reach = eventReach(e);
        if (reach < 0) {
            catchUpAll(at);
            return;
        }
        channels |= 1u << reach;
    }
    if (channels == 0) return;
    // The omni channel's voices answer to every channel.
    channels |= 1u << Channel::Omni;
    catchUp(at, [channels](const Voice& v) { return v.channel && (channels >> v.channel->index & 1u) != 0; });
}

void Zelvic::catchUpBeforeFirstFree() {
    if (!inPiece_) return;
    for (;;) {
        Voice* first = voices_.data();
        while (first != activeVoiceEnd_ && !first->isFree()) ++first;
        const int at = pieceFrame_;
        // With no voice free the oldest is taken, wherever it stands: all come up.
        if (first == voices_.data() + VoiceCount) {
            catchUpAll(at);
            return;
        }
        // Otherwise only those that may come free by now.
        auto behind = [at](const Voice& v) { return v.renderedTo < at && v.mayEndWithin(at - v.renderedTo); };
        bool any = false;
        for (Voice* v = voices_.data(); v != first && !any; ++v) any = !v->isFree() && behind(*v);
        if (!any) return;
        catchUp(at, [first, behind](const Voice& v) { return &v < first && behind(v); });
    }
}

void Zelvic::meterOutputs(int frames) {
    // Outputs the host left out share the discard buffer (and a host may give
    // one buffer twice): a bus whose memory another handed-out bus shares is
    // read too.
    std::uint32_t read = handedOutBuses_ & 0xFFFF;
    for (std::uint32_t h = handedOutBuses_; h; h &= h - 1) {
        const float* p = busPointers_[std::size_t(std::countr_zero(h))];
        for (std::size_t c = 0; c < 16; ++c)
            if (busPointers_[c] == p) read |= std::uint32_t(1) << c;
    }
    const double rate = transport().sampleRate;
    for (std::size_t c = 0; c < 16; ++c) {
        if (read >> c & 1)
            meters_[c].accumulate(rate, busPointers_[c], frames);
        else
            meters_[c].addSum(rate, frames, 0.0f);  // still all zeros
    }
}

void Zelvic::renderVoices(int offset, int frames) {
    if (frames <= 0) return;
    // A voice that starts within the call takes sub-blocks of its own: then
    // each voice takes the call alone, which keeps the sums in voice order.
    bool delayed = false;
    for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
        delayed = delayed || (v->due && !v->isFree() && v->delay > 1.0);
    if (exactModulation || delayed) {
        for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
            if (v->due && !v->isFree()) v->render(*this, offset, frames);
    } else {
        renderVoicesInLanes(offset, frames);
    }
    settleVoices(true);
}

void Zelvic::settleVoices(bool dueOnly) {
    // Unread, the records wait: keepDisplayRecords writes them all anew.
    // Those of voices that end are written before the active range shrinks past them.
    if (displayKept_.load(std::memory_order_relaxed))
        for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
            if (!dueOnly || v->due) displayRecords_.writeVoice(int(v - voices_.data()), *v);
    while (activeVoiceEnd_ != voices_.data() && activeVoiceEnd_[-1].isFree()) --activeVoiceEnd_;
    if (activeVoiceEnd_ == voices_.data()) voiceSerial_ = 0;
}

// The voices' filters run up to eight channels to a vector: the voices take their
// sub-blocks in turn, each renders up to its filter, those whose filters take
// the stepped form wait until their channels fill the lanes, those whose
// filters take the exact form throughout fill lanes of their own (one slope
// to a vector), and every voice mixes in its turn once the slots are full,
// so that every output frame sums the voices in their order, as one voice
// after the other would. Voices with filters of their own wait among them,
// so that they do not cut the lanes short.
void Zelvic::renderVoicesInLanes(int offset, int frames) {
    using MvPlug::Filters::FilterStage;
    int waiting[LaneSlots];
    Voice* waitingVoice[LaneSlots];
    int count = 0, lanes = 0, planned = 0;
    int plannedSlot[LaneSlots];    // the slots of the planned voices not yet filtered
    unsigned plannedSlots = 0;     // the same slots as bits
    bool waitingSections = false;  // whether the planned filters have two sections
    unsigned used = 0;
    bool more = false;
    FilterStage::PlanJob jobs[LaneSlots];
    FilterStage* stages[LaneSlots];
    // The exact form's rows by slot (the plug-in's, 66 KB: too much for an
    // audio thread's stack), and its lanes by slope (one section, two).
    auto& exactRows = laneExactRows_;
    FilterStage::ExactLane exact[2][8];
    int exactLanes[2] = {0, 0}, exactFrames[2] = {0, 0}, exactCount[2] = {0, 0};
    int exactSlot[2][8];
    const MvPlug::Modulation::Context context = modulationContext();
    // The waiting voices filtered stay waiting (planned: filtered, for
    // finishStep) until they mix.
    unsigned pending = 0;  // the slots whose filters wait in lanes
    auto runPlanned = [&] {
        if (planned == 0) return;
        const Voice::Tail& t0 = laneTails_[std::size_t(plannedSlot[0])];
        FilterStage::planLanes(context, stages, jobs, planned, t0.frames, t0.filterStep);
        FilterStage::Lane l[8];
        int c = 0;
        for (int p = 0; p < planned; ++p) {
            Voice::Tail& t = laneTails_[std::size_t(plannedSlot[p])];
            for (int ch = 0; ch < t.channels; ++ch) l[c++] = {t.audio[ch], stages[p]->history[ch], &t.plan};
        }
        FilterStage::runLanes(l, c);
        pending &= ~plannedSlots;
        plannedSlots = 0;
        planned = lanes = 0;
    };
    auto runExact = [&](int g) {
        if (exactLanes[g] > 0) FilterStage::runExactLanes(exact[g], exactLanes[g]);
        for (int k = 0; k < exactCount[g]; ++k) pending &= ~(1u << exactSlot[g][k]);
        exactLanes[g] = exactCount[g] = 0;
    };
    // Mixes the waiting voices in their order up to the first whose filter
    // still waits in lanes, and frees their slots.
    auto release = [&] {
        int w = 0;
        for (; w < count && !(pending >> waiting[w] & 1u); ++w) {
            Voice& v = *waitingVoice[w];
            if (v.finishStep(*this, v.call, laneTails_[std::size_t(waiting[w])]) == Voice::Step::More)
                more = true;
            else
                v.call.frames = 0;
            used &= ~(1u << waiting[w]);
        }
        for (int k = w; k < count; ++k) {
            waiting[k - w] = waiting[k];
            waitingVoice[k - w] = waitingVoice[k];
        }
        count -= w;
    };
    auto flush = [&] {
        runPlanned();
        runExact(0);
        runExact(1);
        release();
    };
    for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v) {
        v->call.frames = 0;
        if (!v->due || v->isFree()) continue;
        if (!v->beginCall(*this, offset, frames, v->call)) v->call.frames = 0;
    }
    do {
        more = false;
        for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v) {
            if (v->call.frames == 0) continue;
            // The first free slot (count < LaneSlots leaves one).
            const int slot = __builtin_ctz(~used);
            Voice::Tail& t = laneTails_[std::size_t(slot)];
            t.scratch = &laneScratch_[std::size_t(slot)];
            const Voice::Step s = v->stepCall(*this, v->call, *t.scratch, &t);
            if (s != Voice::Step::Waiting) {
                if (s == Voice::Step::More)
                    more = true;
                else
                    v->call.frames = 0;
                continue;
            }
            // Written in place: planned <= count < LaneSlots here.
            if (v->filterJob(t, jobs[planned])) {
                const Voice::Tail* const first = planned ? &laneTails_[std::size_t(plannedSlot[0])] : nullptr;
                const bool sections = v->filter.slope == MvPlug::Filters::Slope24dB;
                if (first && (lanes + t.channels > 8 || waitingSections != sections ||
                              first->frames != t.frames || first->filterStep != t.filterStep)) {
                    const FilterStage::PlanJob job = jobs[planned];
                    runPlanned();
                    jobs[0] = job;
                }
                waitingSections = sections;
                plannedSlot[planned] = slot;
                plannedSlots |= 1u << slot;
                pending |= 1u << slot;
                stages[planned++] = &v->filter;
                lanes += t.channels;
                if (lanes == 8) runPlanned();
            } else {
                // Lanes that cannot take the voice filter first: exactRows
                // moves the stage on.
                const int g = v->filter.slope == MvPlug::Filters::Slope24dB ? 1 : 0;
                if (exactLanes[g] > 0 && (exactLanes[g] + t.channels > 8 || exactFrames[g] != t.frames))
                    runExact(g);
                if (v->filter.exactRows(context, t.frames, t.channels, jobs[planned], t.filterStep,
                                        exactRows[std::size_t(slot)])) {
                    for (int ch = 0; ch < t.channels; ++ch)
                        exact[g][exactLanes[g]++] = {t.audio[ch], v->filter.history[ch],
                                                     &exactRows[std::size_t(slot)]};
                    exactFrames[g] = t.frames;
                    exactSlot[g][exactCount[g]++] = slot;
                    pending |= 1u << slot;
                    t.planned = true;
                    if (exactLanes[g] == 8) runExact(g);
                }
            }
            waiting[count] = slot;
            waitingVoice[count++] = v;
            used |= 1u << slot;
            // The next voice needs a slot: those whose filters ran make room
            // without cutting the lanes short, or else every lane runs.
            if (count == LaneSlots) release();
            if (count == LaneSlots) flush();
        }
        flush();
    } while (more);
}

void Zelvic::runSendEffects(int start, int end) {
    const int n = end - start;
    if (n <= 0) return;
    Performance& perf = *currentPerformance;
    std::bitset<6> done, waiting;
    auto usable = [&](int k) {
        const FX::Effect* e = perf.effects[std::size_t(k)].get();
        return e && !e->mute && e->output != 0;
    };
    while (!done.all()) {
        for (int k = 0; k < 6; ++k) {
            if (done.test(std::size_t(k))) continue;
            if (!usable(k)) {
                done.set(std::size_t(k));
                continue;
            }
            int feeder = -1;
            for (int j = 0; j < 6; ++j)
                if (j != k && !done.test(std::size_t(j)) && usable(j) &&
                    perf.effects[std::size_t(j)]->output == k + 1) {
                    feeder = j;
                    break;
                }
            if (feeder >= 0) {
                if (waiting.test(std::size_t(feeder))) done.set(std::size_t(k));  // a cycle: given up
                waiting.set(std::size_t(k));
                continue;
            }
            FX::Effect& fx = *perf.effects[std::size_t(k)];
            float** dst = destinationBuffers(fx.output);
            const int dc = outputChannelCount(fx.output);
            float** bus = sendBusBuffers(k);
            const float* src[2];
            float g;
            // A unit not prepared yet (a program change came first) plays dry.
            if (fx.bypass || !effectPrepared(&fx)) {
                src[0] = bus[0];
                src[1] = bus[1];
                g = float(fx.param(1).value() * fx.param(2).value());
            } else {
                float** scratch = &busPointers_[28];
                const float* in[2] = {bus[0], bus[1]};
                fx.process(in, scratch, start, n, 2);
                src[0] = scratch[0];
                src[1] = scratch[1];
                g = float(fx.param(2).value());
            }
            if (dst) {
                if (dc == 2) {
                    for (int i = start; i < end; ++i) {
                        dst[0][i] += src[0][i] * g;
                        dst[1][i] += src[1][i] * g;
                    }
                } else {
                    for (int i = start; i < end; ++i) dst[0][i] += (src[0][i] + src[1][i]) * g * 0.5f;
                }
            }
            done.set(std::size_t(k));
        }
    }
}

}  // namespace ZV
