/*
 * Manages the shared ownership behind a performance: slots and effect units are held by counted
 * references, and each slot holds one on its program. Plain copies of a Performance share these
 * objects, while the copy that takes a new name clones them, so that edits to one do not reach the
 * other. Modification is asked from the top down, through slots to their programs and through
 * effects.
 */
#include "zelvic/model/Performance.h"

#include <algorithm>

#include "mvlib/Text.h"

namespace ZV {

namespace {
std::u16string slotName(int channel) {
    return MvLib::format(u"Ch%02d", channel + 1);
}
}  // namespace

// ---- ProgramSlot --------------------------------------------------------------

ProgramSlot::ProgramSlot() : ProgramSlot(0, &Program::none(), 0) {}

// program_ starts out null, so setProgram() only takes the new reference and has nothing to
// release.
ProgramSlot::ProgramSlot(std::uint8_t ch, Program* p, std::uint8_t out)
    : channel(ch), output(out), name(slotName(ch)) {
    setProgram(p);
}

// The reference count is not copied, since the new object has its own owners. The program goes
// through setProgram() so that the copy holds a reference of its own.
ProgramSlot::ProgramSlot(const ProgramSlot& o)
    : MvLib::AtomicRefCounted(),
      MvLib::ModCounted(o),
      MvPlug::Soloable(o),
      channel(o.channel),
      output(o.output),
      amp(o.amp),
      pan(o.pan),
      transpose(o.transpose),
      detune(o.detune),
      interpolation(o.interpolation),
      velocityCurve(o.velocityCurve),
      name(o.name),
      polyphony(o.polyphony),
      sends(o.sends) {
    setProgram(o.program());
}

ProgramSlot& ProgramSlot::operator=(const ProgramSlot& o) {
    soloBits = o.soloBits;
    modCount_ = o.modCount_;
    channel = o.channel;
    output = o.output;
    amp = o.amp;
    pan = o.pan;
    transpose = o.transpose;
    detune = o.detune;
    setProgram(o.program());
    interpolation = o.interpolation;
    velocityCurve = o.velocityCurve;
    sends = o.sends;
    name = o.name;
    return *this;
}

ProgramSlot::~ProgramSlot() {
    setProgram(nullptr);
}

// The new reference is taken before the old one is dropped, so setting the program already held
// cannot bring its count to zero. The exchange hands each old pointer to exactly one caller, which
// releases it once even if two threads set programs together.
void ProgramSlot::setProgram(Program* p) {
    if (p) p->addRef();
    if (Program* old = program_.exchange(p, std::memory_order_acq_rel)) old->release();
}

bool ProgramSlot::operator==(const ProgramSlot& o) const {
    // Programs are compared by address, not content. Polyphony, automation indices and the
    // modification count take no part.
    return muteValue() == o.muteValue() && isSolo() == o.isSolo() && channel == o.channel &&
           output == o.output && amp.value == o.amp.value && pan.value == o.pan.value &&
           program() == o.program() && transpose.value == o.transpose.value &&
           detune.value == o.detune.value && interpolation == o.interpolation &&
           velocityCurve == o.velocityCurve && sends == o.sends && name == o.name;
}

// Allocated once and never deleted, so its address stays valid to the end of the process;
// isNotNone() compares against that address.
ProgramSlot& ProgramSlot::none() {
    static ProgramSlot* s = new ProgramSlot(0, &Program::none(), 0);
    return *s;
}

bool ProgramSlot::isModified() const {
    if (!isNotNone()) return false;
    if (modCount_ != 0) return true;
    const Program* p = program();
    return p && p->isModified();
}

std::u16string ProgramSlot::formatPolyphony(std::uint32_t n) {
    return n == 0 ? u"-" : MvLib::format(u"%u", n);
}

bool ProgramSlot::parsePolyphony(const std::u16string& text, std::uint32_t& n) {
    if (text == u"-" || text == u"unlimited") {
        n = 0;
        return true;
    }
    // Ten digits are enough for the largest 32-bit value and cannot overflow the 64-bit sum.
    // 4294967295 is accepted and 4294967296 refused; on refusal n is left alone.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    if (v > 0xFFFFFFFFu) return false;
    n = std::uint32_t(v);
    return true;
}

// ---- Performance --------------------------------------------------------------

Performance::Performance(const std::u16string& name) : MvPlug::SoundItem(name, 0, 0) {}

Performance::Performance(const Performance& o) : MvPlug::SoundItem(o), effects(o.effects), slots_(o.slots_) {}

// The delegated copy first shares everything, then each reference is replaced by one to a clone.
// An effect place may be empty, but a slot reference must not be, because cloneSlot() dereferences
// it.
Performance::Performance(const Performance& o, const std::u16string& newName) : Performance(o) {
    name = newName;
    syncPathToName();
    for (EffectRef& e : effects)
        if (e) cloneEffect(e);
    for (SlotRef& s : slots_) cloneSlot(s);
}

Performance& Performance::operator=(const Performance& o) {
    MvPlug::SoundItem::operator=(o);
    slots_ = o.slots_;
    effects = o.effects;
    return *this;
}

Performance::~Performance() = default;

bool Performance::operator==(const Performance& o) const {
    return fileInfo.time == o.fileInfo.time && fileInfo.size == o.fileInfo.size && path() == o.path() &&
           name == o.name && slots_ == o.slots_ && effects == o.effects;
}

Performance& Performance::none() {
    static Performance* p = new Performance(u"<none>");
    return *p;
}

bool Performance::isModified() const {
    if (!isNotNone()) return false;
    if (MvPlug::SoundItem::isModified()) return true;
    for (const SlotRef& s : slots_)
        if (s->isModified()) return true;
    for (const EffectRef& e : effects)
        if (e && e->isModified()) return true;
    return false;
}

void Performance::clearModified() {
    modCount_ = 0;
    // The qualified call reaches only the slot's own counter. A slot whose program is modified
    // therefore still makes isModified() return true afterwards.
    for (const SlotRef& s : slots_) s->MvLib::ModCounted::clearModified();
    for (const EffectRef& e : effects)
        if (e) e->clearModified();
}

std::size_t Performance::memUsage() const {
    // An estimate in bytes: two per character, 140 per slot and 128 fixed. Two slots, a path of 10
    // and a name of 4 give 436; effects are not counted.
    return 2 * (70 * slots_.size() + path().size() + name.size()) + 128;
}

void Performance::removeSlot(ProgramSlot* s) {
    // Matches by address and drops the list's reference, so s may be gone afterwards unless the
    // caller holds one too.
    std::erase_if(slots_, [s](const SlotRef& r) { return r.get() == s; });
}

// The effect units stay in place; only slots, name and path are reset.
void Performance::clear() {
    slots_.clear();
    name.clear();
    syncPathToName();
}

}  // namespace ZV
