// Loading a stored patch into the parts of the program.
#include <cstring>

#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaPatches.h"

using namespace VelisaProgram;

namespace {

constexpr int kLink = 19, kVolume = 20, kPan = 21, kTranspose = 23, kChorus = 25, kReverb = 26, kSeqPart = 43;

int partIndex(int part, int local) {
    return kGlobals + kPartParams * part + local - 17;
}

}  // namespace

int Velisa::loadPatch(int firstPart, int category, int patch) {
    VelisaPatchLibrary& lib = velisaPatches();
    if (category < 0 || static_cast<std::size_t>(category) >= lib.categories.size() || firstPart < 0 ||
        firstPart >= kParts)
        return 0;
    const PatchCategory& cat = lib.categories[static_cast<std::size_t>(category)];
    if (cat.patches.empty()) return 0;
    if (patch < 0 || static_cast<std::size_t>(patch) >= cat.patches.size())
        patch = static_cast<int>(cat.patches.size()) - 1;
    const PatchRecord& p = cat.patches[static_cast<std::size_t>(patch)];
    const bool sounding = voiceCount.load(std::memory_order_relaxed) > 0;
    int c = firstPart;
    for (std::size_t j = 0; j < p.parts.size() && c < kParts; ++j, ++c) {
        if (sounding) allNotesOff(c);
        const PatchPart& src = p.parts[j];
        setPartName(c, src.name);
        putI16(program_, partRecord(c) + 24, static_cast<int16_t>(cat.number));
        putI16(program_, partRecord(c) + 26, static_cast<int16_t>(patch));
        const VelisaPartState& now = target_->part[c];
        float kept[5];
        const int keep[5] = {kVolume, kPan, kTranspose, kChorus, kReverb};
        for (int k = 0; k < 5; ++k) kept[k] = param(program_, partIndex(c, keep[k]));
        kept[2] = static_cast<float>((now.transpose + 48) / 96.0);
        const bool link = now.link;
        const int seqPart = now.seqPart;
        for (std::size_t k = 0; k < src.values.size(); ++k)
            setParam(program_, partIndex(c, 17 + static_cast<int>(k)), src.values[k]);
        // Program changes into the first two categories keep the mixer settings.
        if (cat.number == 0 || cat.number == 1)
            for (int k = 0; k < 5; ++k) setParam(program_, partIndex(c, keep[k]), kept[k]);
        if (j == 0) setParam(program_, partIndex(c, kLink), link ? 1.0f : 0.0f);
        setParam(program_, partIndex(c, kSeqPart), seqPart / 3.0f);
        reapplyParts(c);
    }
    for (int k = c; k < kParts; ++k) {
        const VelisaPartState& s = target_->part[k];
        if (sounding && (s.seqOn || (s.mode == 0 && s.melody.arpOn))) killPartVoices(k);
    }
    // The loaded run is not linked to the part after it.
    if (c < kParts) applyParameter(partIndex(c, kLink), 0.0f);
    if (firstPart == 0) setProgramName(p.name, cat.number, patch);
    for (int k = 0; k < 8; ++k) setParam(program_, 9 + k, p.global(k));
    if (!VelisaShared::config().keepTempo && p.global(8) != 0.0f) {
        program_[kFollowTempo] = 0;
        putF32(program_, kTempo, p.global(8));
    }
    storeGlobals(curProgram, firstPart != 0);
    reapplySends();
    return 0;
}
