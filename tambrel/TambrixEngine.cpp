// Parameters and the audio path of the multi-effect.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "podo/Presenter.h"
#include "podo/fx/CIFXTables.h"
#include "podo/fx/CIFXTypes.h"
#include "sys/vstsdk/AEffEditor.h"
#include "tambrel/Tambrix.h"
#include "tambrel/TambrixShared.h"
#include "tambrel/editor/TambrixEditor.h"

namespace {

std::atomic<bool> g_constructionFailed{false};

// The added 0.5 makes the truncation round to the nearest of the 1/127 steps: 3/127 gives about
// 3.5 and so type 3.
int typeOf(float v) {
    return cifxTruncSat(static_cast<double>(v) * 127.0 + 0.5);
}

}  // namespace

void tambrixMarkConstructionFailed() {
    g_constructionFailed = true;
}
void tambrixClearConstructionFailed() {
    g_constructionFailed = false;
}
bool tambrixConstructionFailed() {
    return g_constructionFailed;
}

// Null outputs are skipped. Only parameters 3 to 5 hold a type number and go through typeOf().
void Tambrix::convertParameter(int32_t index, float value, float* asFloat, int32_t* asInt, bool* asBool) {
    if (asFloat) *asFloat = value;
    if (asInt) *asInt = index >= 3 && index <= 5 ? typeOf(value) : cifxTruncSat(value);
    if (asBool) *asBool = value >= 0.5f;
}

// The chosen type is published even when no instance could be had, so the texts follow it while
// renderRun() passes over the empty slot.
void Tambrix::createSlotEffect(int s, int type) {
    EffectSlot& slot = slots_[s];
    const int mapped = mapEffectType(type);
    slot.type = mapped;
    shown_.type[s].store(mapped, std::memory_order_relaxed);
    if (podoOnAudioThread()) {
        // A ready instance from the pool; none ready: the slot passes its
        // signal until the pool is restocked off the audio thread.
        if (!pool_ || !pool_->recreate(slot.effect, mapped)) {
            // An instance the pool cannot take back waits beside the slot
            // (one a slot) to be freed off the audio thread.
            if (slot.effect && (!pool_ || !pool_->giveBack(slot.effect)) && !retired_[s])
                retired_[s] = std::move(slot.effect);
            slot.effect.reset();
            defer(kDeferNoReadyEffect, s, mapped);
        }
        restockPending_ = true;
    } else {
        slot.effect.reset();
        slot.effect = createCIFX(mapped, CIFXVariant::MultiEffect, sampleRate);
        if (!slot.effect) report("effector", "initialize - kind");
    }
    if (slot.effect && slot.on) slot.effect->reset();
}

// Indexes 0 to 2 switch the slots, 3 to 5 pick their types, 6 to 14 hold three parameters a slot,
// 15 is the tempo override and 16 the wet-only switch. The value goes into the current program and
// the live field, then is published for other threads. Without a valid current program nothing
// changes.
void Tambrix::onSetParameter(int32_t i, float v) {
    if (i < 0 || i >= kTambrixParams || curProgram < 0 || curProgram >= kTambrixPrograms) return;
    v = tambrixHoldValue(i, v);
    programs_[curProgram].values[i] = v;
    int32_t asInt = 0;
    bool asBool = false;
    convertParameter(i, v, nullptr, &asInt, &asBool);
    if (i <= 2) {
        slots_[i].on = asBool ? 1 : 0;
        if (asBool && slots_[i].effect) slots_[i].effect->reset();
    } else if (i <= 5) {
        createSlotEffect(i - 3, asInt);
    } else if (i <= 14) {
        slots_[(i - 6) / 3].params[(i - 6) % 3] = v;
    } else if (i == 15) {
        tempoOverride_ = v;
    } else if (i == 16) {
        wetOnly_ = asBool ? 1 : 0;
    }
    publishValue(i, v);
    // The editor's own thread sees the change at once; others at its idle.
    if (editor_ && !podoOnAudioThread() && onEditorThread()) editor_->parameterApplied(i);
}

void Tambrix::publishValue(int32_t i, float v) {
    if (i < 0 || i >= kTambrixParams) return;
    shown_.value[i].store(v, std::memory_order_relaxed);
    // Setting the bit with release order after the store lets a reader that acquires the bit see
    // this value or a newer one.
    shown_.changed.fetch_or(uint64_t(1) << i, std::memory_order_release);
}

// The count is odd during a write, as in 4, 5, 6, and name() then tries again. At most 24
// characters are kept; a shorter name is padded with zeros.
void TambrixShown::setName(const char* name) {
    // Writers hold the instance lock; all in one order, so a reader that
    // saw the same even count before and after read one whole name.
    uint64_t w[3] = {};
    std::memcpy(w, name, strnlen(name, 24));
    const uint32_t s = nameSeq_.load();
    nameSeq_.store(s + 1);
    for (int k = 0; k < 3; ++k) name_[k].store(w[k]);
    nameSeq_.store(s + 2);
}

// out needs 25 bytes: a name of 24 characters is stored without a terminator and gets it here.
void TambrixShown::name(char* out) const {
    uint64_t w[3];
    uint32_t before, after;
    do {
        before = nameSeq_.load();
        for (int k = 0; k < 3; ++k) w[k] = name_[k].load();
        after = nameSeq_.load();
    } while (before != after || (before & 1));
    std::memcpy(out, w, 24);
    out[24] = 0;
}

namespace {

// One prepared instance of every type, made once at the first instance's
// construction and never changed: the texts of any thread come from these,
// never from the slots' instances that the audio thread replaces.
const CIFX* displayEffect(int type) {
    // The language runs this initializer once even when several threads arrive together; the
    // others wait until the table is complete.
    static const auto table = [] {
        std::array<std::unique_ptr<CIFX>, kCIFXTypeCount> t;
        for (int i = 0; i < kCIFXTypeCount; ++i)
            t[std::size_t(i)] = createCIFX(i, CIFXVariant::MultiEffect, kCIFXMinRate);
        return t;
    }();
    return type >= 0 && type < kCIFXTypeCount ? table[std::size_t(type)].get() : nullptr;
}

}  // namespace

// Asking for one type builds the whole table, so its cost falls here and not on the first thread
// that needs a text.
void tambrixDisplayEffectsReady() {
    displayEffect(0);
}

// Only the nine effect parameters are formatted from v; the other texts come from the published
// values. buf must hold kCIFXDisplaySize characters and stays empty for an index outside 0 to 16.
void Tambrix::formatShown(int32_t i, float v, char* buf) const {
    buf[0] = 0;
    auto type = [this](int s) { return shown_.type[s].load(std::memory_order_relaxed); };
    auto value = [this](int k) { return shown_.value[k].load(std::memory_order_relaxed); };
    if (i >= 0 && i <= 2) {
        std::snprintf(buf, kCIFXDisplaySize, "%s", value(i) >= 0.5f ? "On" : "off");
    } else if (i >= 3 && i <= 5) {
        std::snprintf(buf, kCIFXDisplaySize, "%s", effectTypeName(CIFXVariant::MultiEffect, type(i - 3)));
    } else if (i >= 6 && i <= 14) {
        if (const CIFX* fx = displayEffect(type((i - 6) / 3))) fx->getParameterDisplay((i - 6) % 3, v, buf);
    } else if (i == 15) {
        const float t = value(15);
        if (t == 0)
            std::snprintf(buf, kCIFXDisplaySize, "off");
        else
            std::snprintf(buf, 9, "%.3f", static_cast<double>(t));
    } else if (i == 16) {
        std::snprintf(buf, kCIFXDisplaySize, "%s", value(16) >= 0.5f ? "Wet Only" : "Dry+Wet");
    }
}

// text needs room for 64 characters. Index 10 is slot (10 - 6) / 3 + 1 = 2 and its parameter (10 -
// 6) % 3 + 1 = 2; indexes past 16 keep the placeholder.
void Tambrix::onGetParameterName(int32_t i, char* text) {
    constexpr std::size_t room = 64;
    std::snprintf(text, room, "<unknown>");
    const long n = i <= 2 ? i + 1 : i <= 5 ? i - 2 : (i - 6) / 3 + 1;
    if (i >= 0 && i <= 2) {
        std::snprintf(
            text, room, "[%ld] %s On/off", n,
            effectTypeName(CIFXVariant::MultiEffect, shown_.type[i].load(std::memory_order_relaxed)));
    } else if (i <= 5) {
        std::snprintf(text, room, "[%ld] type", n);
    } else if (i <= 14) {
        const int s = (i - 6) / 3, k = (i - 6) % 3;
        const int type = shown_.type[s].load(std::memory_order_relaxed);
        std::snprintf(text, room, "[%ld] %s %ld:%s", n, effectTypeName(CIFXVariant::MultiEffect, type),
                      static_cast<long>(k + 1), effectParamName(type, k));
    } else if (i == 15) {
        std::snprintf(text, room, "Override Tempo");
    } else if (i == 16) {
        std::snprintf(text, room, "Wet Sound Only");
    }
}

bool Tambrix::formatParameter(int32_t i, float v, podoStr& text) {
    // Hosts ask from their own threads: the text comes from what was published.
    char buf[kCIFXDisplaySize] = {};
    formatShown(i, v, buf);
    text.assign(buf, 0);
    return buf[0] != 0;
}

// Slots that are switched off are prepared too, as turning one on later only resets its effect.
void Tambrix::onSetSampleRate(float rate) {
    // Off the audio thread: the slots' effects and the pool take the new rate
    // here, so that no buffer is made while audio runs.
    for (auto& s : slots_)
        if (s.effect) s.effect->prepareForRate(rate);
    if (pool_) pool_->setSampleRate(rate);
    panic();
    flushDeferred();
}

void Tambrix::onProcessReplacing(float** inputs, float** outputs, int32_t frames) {
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0) return;
    for (int c = 0; c < 2; ++c) {
        // A missing input becomes silence. memmove allows for overlapping buffers, and the copy is
        // skipped where both are one.
        if (inputs && inputs[c]) {
            if (inputs[c] != outputs[c])
                std::memmove(outputs[c], inputs[c], sizeof(float) * static_cast<std::size_t>(frames));
        } else {
            std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
        }
    }
    render(outputs[0], outputs[1], frames);
}

void Tambrix::onProcess(float** inputs, float** outputs, int32_t frames) {
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0) return;
    for (int c = 0; c < 2; ++c)
        if (inputs && inputs[c])
            for (int32_t f = 0; f < frames; ++f) outputs[c][f] += inputs[c][f];
    render(outputs[0], outputs[1], frames);
}

namespace {

// The table is read from its start again every 1024 samples, so a block may have any length: 2500
// frames take runs of 1024, 1024 and 452.
void addDenormalOffset(float* l, float* r, int32_t frames) {
    const float* t = antiDenormalTable();
    for (int32_t start = 0; start < frames; start += 1024) {
        const int32_t n = frames - start < 1024 ? frames - start : 1024;
        for (int32_t k = 0; k < n; ++k) {
            l[start + k] += t[k];
            r[start + k] += t[k];
        }
    }
}

// The old level loses frames / rate * 25 of itself, then the highest sum of both channels can
// raise it. 441 frames at 44100 Hz are 0.01 s, so a quarter is lost. Above 1764 frames at that
// rate the result would be negative, which the floor turns into 0.
float meter(float m, const float* l, const float* r, int32_t frames, float rate) {
    m = m - (static_cast<float>(frames) / rate) * m * 25.0f;
    if (m < 9.999999974752427e-07f) m = 0;
    for (int32_t f = 0; f < frames; ++f)
        if (l[f] + r[f] > m) m = l[f] + r[f];
    return m;
}

}  // namespace

// Renders pieces of at most 64 frames (150 become 64, 64 and 22) and hands the effects their
// settings again for each piece, so a change made by MIDI between two runs is heard from the next
// piece on. The slots work in place on the same buffers and so form a chain in slot order.
void Tambrix::renderRun(float* left, float* right, int32_t from, int32_t to, double beatsPerSample,
                        double bpm) {
    while (from < to) {
        const int32_t n = to - from < 64 ? to - from : 64;
        if (subBlockCount_ < 64) subBlocks_.push_back(n);  // reserved: no allocation
        ++subBlockCount_;
        for (auto& s : slots_) {
            if (!s.on || !s.effect) continue;
            CIFX& fx = *s.effect;
            fx.setSampleRate(sampleRate);
            fx.setTempo(bpm);
            fx.setSongPosition(ppqPosition);
            fx.setParameters(s.params[0], s.params[1], s.params[2]);
            fx.setWetOnly(wetOnly_);
            fx.process(left + from, right + from, n);
        }
        // The position moves on after each piece, so the next one starts with the position of its
        // own first frame.
        ppqPosition += n * beatsPerSample;
        from += n;
    }
}

void Tambrix::render(float* left, float* right, int32_t frames) {
    addDenormalOffset(left, right, frames);
    subBlocks_.clear();
    subBlockCount_ = 0;
    // The process-wide layer, when nobody else holds it and nothing of ours
    // waits to go back.
    if (!globalDirty_) {
        // try_to_lock keeps the audio thread from waiting; when the lock is taken, the earlier
        // copy serves for this block.
        std::unique_lock<std::mutex> g(tambrix::sharedLock(), std::try_to_lock);
        if (g.owns_lock()) std::memcpy(global_, tambrix::g_globalAssignments, sizeof global_);
    }
    // An override of 0 means none. At 120 bpm and 44100 Hz a sample is 120 / (60 * 44100) of a
    // beat, so a beat lasts 22050 samples.
    double bpm = tempo > 0 ? tempo : 120.0;
    if (tempoOverride_ != 0) bpm = tempoOverride_;
    const float rate = sampleRate > 0 ? sampleRate : 44100.0f;
    const double beatsPerSample = bpm / (60.0 * rate);
    inputLevel_ = meter(inputLevel_, left, right, frames, rate);
    shown_.input.store(inputLevel_, std::memory_order_relaxed);

    int32_t p = 0;
    if (vst2::VstEvents* list = getPendingEvents()) {
        for (int32_t e = 0; e < list->numEvents; ++e) {
            const vst2::VstEvent* ev = list->events[e];
            if (!ev) continue;
            int32_t d = ev->deltaFrames;  // the host's record stays as it came
            // p is the first frame not rendered yet. An event before it acts at p, since finished
            // frames are not redone, and one past the block is skipped: with 256 frames and events
            // at 100, 90 and 300, the first two act at 100 and the third is dropped.
            if (d >= frames) {
                defer(kDeferFutureFrame, d, frames);
                continue;
            }
            if (d < p) {
                defer(kDeferEarlyFrame, d, p, frames);
                d = p;
            } else {
                renderRun(left, right, p, d, beatsPerSample, bpm);
                p = d;
            }
            if (ev->type == vst2::kVstMidiType) {
                const auto* m = reinterpret_cast<const vst2::VstMidiEvent*>(ev);
                handleMidiMessage(static_cast<uint8_t>(m->midiData[0]), static_cast<uint8_t>(m->midiData[1]),
                                  static_cast<uint8_t>(m->midiData[2]));
            }
        }
    }
    renderRun(left, right, p, frames, beatsPerSample, bpm);
    outputLevel_ = meter(outputLevel_, left, right, frames, rate);
    shown_.output.store(outputLevel_, std::memory_order_relaxed);
    // Learning and the process-wide layer change codes here.
    publishCodes();
}
