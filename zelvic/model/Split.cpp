#include "zelvic/model/Split.h"

// The item's count sits in a secondary base; its virtual destructor frees the
// whole object, which GCC cannot see through the inlined release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

#include "mvplug/wave/Wave.h"
#include "zelvic/model/WaveMatrix.h"

namespace ZV {

namespace {

bool isSlice(const MvPlug::Loop& l) {
    return l.mode == MvPlug::Loop::Slice || l.mode == MvPlug::Loop::PinnedSlice;
}

std::int32_t firstPlainLoop(const MvPlug::Wave& w) {
    for (std::size_t i = 0; i < w.loops.size(); ++i)
        if (!isSlice(w.loops[i])) return std::int32_t(i);
    return -1;
}

}  // namespace

Split::Split() : ref(&MvPlug::Wave::none()) {}

Split::Split(MvPlug::Wave& w, std::int8_t k, std::int32_t sustain, std::int32_t release)
    : sustainLoop(sustain), releaseLoop(release), key(k), ref(&w) {}

Split::Split(MvPlug::Wave& w, std::int8_t k) : Split(w, k, firstPlainLoop(w), firstPlainLoop(w)) {}

Split::Split(WaveMatrix& m, std::int8_t k) : key(k), flags(KindMatrix), ref(&m) {}

Split& Split::operator=(const Split& o) {
    ref = o.ref;
    flags = std::uint8_t((flags & 0xF0) | (o.flags & 0x0F));
    ownRoot = o.ownRoot;
    ownFine = o.ownFine;
    key = o.key;
    sustainLoop = o.sustainLoop;
    releaseLoop = o.releaseLoop;
    return *this;
}

bool Split::operator==(const Split& o) const {
    return key == o.key && sustainLoop == o.sustainLoop && releaseLoop == o.releaseLoop &&
           (flags & 0x0F) == (o.flags & 0x0F) && ref == o.ref && root() == o.root() && fine() == o.fine();
}

MvPlug::Wave& Split::wave() const {
    if (kind() == KindWave) return static_cast<MvPlug::Wave&>(*ref);
    return MvPlug::Wave::none();
}

WaveMatrix& Split::waveMatrix() const {
    if (kind() == KindMatrix) return static_cast<WaveMatrix&>(*ref);
    return WaveMatrix::none();
}

bool Split::hasSound() const {
    if (kind() == KindWave) return &wave() != &MvPlug::Wave::none();
    return &waveMatrix() != &WaveMatrix::none();
}

void Split::setWave(MvPlug::Wave& w) {
    if (kind() != KindWave || &w != ref.get()) sustainLoop = releaseLoop = w.loops.empty() ? -1 : 0;
    ref.reset(&w);
    flags = std::uint8_t((flags & ~KindMask) | KindWave);
}

void Split::rebindWave(MvPlug::Wave& w) {
    if (kind() == KindWave) ref.reset(&w);
}

void Split::setWaveMatrix(WaveMatrix& m) {
    sustainLoop = releaseLoop = -1;
    ref.reset(&m);
    flags = std::uint8_t((flags & ~KindMask) | KindMatrix);
}

std::u16string Split::displayName() const {
    std::u16string n = ref->name;
    if (kind() == KindWave) {
        const MvPlug::Wave& w = wave();
        if (sustainLoop >= 0 && std::size_t(sustainLoop) < w.loops.size() && isSlice(w.loops[sustainLoop])) {
            n += u" # ";
            for (char c : w.loops[sustainLoop].nameView()) n += char16_t(std::uint8_t(c));
        }
    }
    return n;
}

std::uint8_t Split::sourceRoot() const {
    if (kind() == KindWave) return wave().rootKey;
    return waveMatrix().root();
}

std::int8_t Split::sourceFine() const {
    if (kind() == KindWave) return wave().fineTune;
    return waveMatrix().fine();
}

std::uint8_t Split::root() const {
    return hasOwnRoot() ? ownRoot : sourceRoot();
}
std::int8_t Split::fine() const {
    return hasOwnRoot() ? ownFine : sourceFine();
}

void Split::setRoot(std::uint8_t k) {
    if (!hasOwnRoot()) ownFine = fine();
    ownRoot = k;
    updateRootMode();
}

void Split::setFine(std::int8_t cents) {
    if (!hasOwnRoot()) ownRoot = root();
    ownFine = cents;
    updateRootMode();
}

void Split::updateRootMode() {
    if (kind() != KindWave && kind() != KindMatrix) return;
    setOwnRootMode(!(ownRoot == sourceRoot() && ownFine == sourceFine()));
}

void Split::applyRootToSource() {
    if (!hasOwnRoot()) return;
    MvPlug::Wave& w = wave();
    if (&w != &MvPlug::Wave::none()) {
        w.rootKey = ownRoot;
        w.fineTune = ownFine;
    }
    WaveMatrix& m = waveMatrix();
    if (m.isNotNone()) {
        m.setRoot(ownRoot);
        m.setFine(ownFine);
    }
    updateRootMode();
}

void Split::normalize() {
    std::int32_t n = std::int32_t(wave().loops.size());
    if (sustainLoop > n - 1) sustainLoop = n - 1;
    if (releaseLoop > n - 1) releaseLoop = n - 1;
    int q = ownFine / 50;
    ownFine = std::int8_t(ownFine - 100 * q);
    if (ownRoot != NoRoot) {
        int r = int(ownRoot) + q;
        ownRoot = std::uint8_t(r < 0 ? 0 : r > 127 ? 127 : r);
    }
    if (hasOwnRoot()) updateRootMode();
}

}  // namespace ZV
