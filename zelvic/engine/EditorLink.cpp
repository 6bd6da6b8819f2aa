// The plug-in's link to its editor object and the voice stop that guards
// releases of items outside the sound set.
#include <algorithm>

#include "zelvic/engine/Zelvic.h"

#include "zelvic/docs/Policies.h"

namespace ZV {

namespace {
// Built on first use, so a factory can be set during static initialisation in any order of the
// source files.
EditorFactory& editorFactory() {
    static EditorFactory f;
    return f;
}

// Gathers addresses for a lookup only. The same wave may be added many times, which does no harm
// there.
void addSplitItems(std::vector<const void*>& out, const Split& s) {
    out.push_back(&s.wave());
    if (s.kind() == Split::KindMatrix) {
        const WaveMatrix& m = s.waveMatrix();
        out.push_back(&m);
        for (const Cell& c : m.cells()) out.push_back(&c.wave());
    }
}

void addProgramItems(std::vector<const void*>& out, const Program& p) {
    out.push_back(&p);
    for (const auto& g : p.groups()) {
        out.push_back(g.get());
        for (const Split& s : g->splits()) addSplitItems(out, s);
    }
}
}  // namespace

// One factory serves all plug-in objects in the process.
void Zelvic::setEditorFactory(EditorFactory factory) {
    editorFactory() = std::move(factory);
}

void Zelvic::makeEditorObject() {
    // Without a factory nothing is made, and the records go on being kept.
    if (editorFactory()) editorObject_ = editorFactory()(*this);
    // Its panes read the display records while its window is open.
    if (editorObject_) keepDisplayRecords(false);
}

void Zelvic::keepDisplayRecords(bool keep) {
    if (!keep) {
        // Switching off only drops the flag; the records keep their last values.
        displayKept_.store(false, std::memory_order_relaxed);
        return;
    }
    if (displayKept_.load(std::memory_order_relaxed)) return;
    // In a gap between blocks: the voices are as the audio thread left them.
    ShortLock lock(*this, ShortLock::AtOnce{});
    // Every voice is written, active or not, so that no record from before the pause lingers. The
    // index comes from the element's place in the array.
    for (const Voice& v : voices_) displayRecords_.writeVoice(int(&v - voices_.data()), v);
    // Passing true forces the write even where the held keys are the same.
    for (const Channel& c : channels_) displayRecords_.writeChannel(int(&c - channels_.data()), c, true);
    displayChanges_.fill(0);
    // Set last, when the records are already filled.
    displayKept_.store(true, std::memory_order_relaxed);
}

void Zelvic::editorOpened() {
    // Windows are counted: only the first to open switches the records on, and only the last to
    // close switches them off.
    if (++openEditors_ == 1) keepDisplayRecords(true);
}

void Zelvic::editorClosed() {
    // A close without a matching open leaves the count at 0.
    if (openEditors_ > 0 && --openEditors_ == 0 && editorObject_) keepDisplayRecords(false);
}

void Zelvic::addSoundSetListener(SoundSetListener* l) {
    // A listener added twice is kept once, so it is told once and one removal is enough.
    if (std::find(soundSetListeners_.begin(), soundSetListeners_.end(), l) == soundSetListeners_.end())
        soundSetListeners_.push_back(l);
}

void Zelvic::removeSoundSetListener(SoundSetListener* l) {
    std::erase(soundSetListeners_, l);
}

std::unique_ptr<LoadFilter> EditorObject::chunkLoadFilter(bool) {
    return nullptr;
}

std::unique_ptr<FindMissing> EditorObject::chunkFindMissing() {
    return nullptr;
}

void Zelvic::notifySoundSetReplacing() {
    // Works on a copy, so a listener may add or remove entries while it is told. One removed
    // meanwhile is still called in this round and has to stay alive until the end.
    const auto listeners = soundSetListeners_;
    for (SoundSetListener* l : listeners) l->soundSetReplacing(*this);
}

void Zelvic::stopVoicesOutsideBank(const std::vector<const void*>& keep) {
    // Collected before the lock: only this thread changes the lists.
    std::vector<const void*> reached(keep);
    // The shared none() objects are added by hand, so that a voice pointing at one is not stopped
    // for it.
    reached.push_back(&Program::none());
    reached.push_back(&ProgramSlot::none());
    reached.push_back(&MvPlug::Wave::none());
    reached.push_back(&WaveMatrix::none());
    for (const auto& p : programs()) addProgramItems(reached, *p);
    for (const auto& perf : performances())
        for (const auto& slot : perf->slots()) {
            reached.push_back(slot.get());
            if (slot->program()) addProgramItems(reached, *slot->program());
        }
    for (const auto& w : waves()) reached.push_back(w.get());
    for (const auto& m : waveMatrices()) {
        reached.push_back(m.get());
        for (const Cell& c : m->cells()) reached.push_back(&c.wave());
    }
    // Sorted for the binary search, which keeps the work per voice small while the lock is held.
    std::sort(reached.begin(), reached.end());
    auto outside = [&reached](const void* p) {
        // Null counts as inside: a voice without a matrix, say, plays on.
        return p != nullptr && !std::binary_search(reached.begin(), reached.end(), p);
    };
    Lock lock(*this);
    // One item outside is enough to stop a voice.
    for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
        if (v->isActive() && (outside(v->program) || outside(v->group) || outside(v->wave) ||
                              outside(v->slot) || outside(v->matrix)))
            v->stop();
}

}  // namespace ZV
