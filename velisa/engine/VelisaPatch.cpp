// Loading a stored patch into the parts of the program.
#include <cstring>
#include <new>

#include "podo/Log.h"

#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaPatches.h"

using namespace VelisaProgram;

namespace {

// Numbers of parameters within a part, counted from 17: a part's first parameter has local number
// 17, as partIndex shows.
constexpr int kLink = 19, kVolume = 20, kPan = 21, kTranspose = 23, kChorus = 25, kReverb = 26, kSeqPart = 43;

// Turns a part's local number into an index for param and setParam. Part 2 with kPan gives 17 +
// 1789 * 2 + 21 - 17 = 3599.
int partIndex(int part, int local) {
    return kGlobals + kPartParams * part + local - 17;
}

}  // namespace

// Writes the patch's parts into consecutive program parts from firstPart on, then its globals. The
// result is 0 on each path, so it does not tell a caller whether anything was loaded.
int Velisa::loadPatch(int firstPart, int category, int patch) {
    VelisaPatchLibrary& lib = velisaPatches();
    if (category < 0 || static_cast<std::size_t>(category) >= lib.categories.size() || firstPart < 0 ||
        firstPart >= kParts)
        return 0;
    const PatchCategory& cat = lib.categories[static_cast<std::size_t>(category)];
    // Has to come before the index is corrected: with an empty list, the last index would be -1.
    if (cat.patches.empty()) return 0;
    if (patch < 0 || static_cast<std::size_t>(patch) >= cat.patches.size())
        patch = static_cast<int>(cat.patches.size()) - 1;
    const PatchRecord& p = cat.patches[static_cast<std::size_t>(patch)];
    // The editor loads on its own thread while blocks render: the program and
    // the engine's state change whole between two blocks.
    podoSyncCriticalFunc guard(lock_);
    const bool sounding = voiceCount.load(std::memory_order_relaxed) > 0;
    int c = firstPart;
    // Parts that would land past the last program part are dropped. After the loop c is one past
    // the loaded run, and the code below relies on that.
    for (std::size_t j = 0; j < p.parts.size() && c < kParts; ++j, ++c) {
        if (sounding) allNotesOff(c);
        const PatchPart& src = p.parts[j];
        setPartName(c, src.name);
        // The part record remembers category number and patch index at offsets 24 and 26, the two
        // 16-bit fields that toMachineOrder swaps.
        putI16(program_, partRecord(c) + 24, static_cast<int16_t>(cat.number));
        putI16(program_, partRecord(c) + 26, static_cast<int16_t>(patch));
        const VelisaPartState& now = target_->part[c];
        float kept[5];
        const int keep[5] = {kVolume, kPan, kTranspose, kChorus, kReverb};
        // Read before the patch values overwrite these same parameters.
        for (int k = 0; k < 5; ++k) kept[k] = param(program_, partIndex(c, keep[k]));
        // Transpose is taken from the part's state instead of the stored parameter and scaled back
        // to 0..1: 0 gives 0.5, and 12 gives 60 / 96 = 0.625.
        kept[2] = static_cast<float>((now.transpose + 48) / 96.0);
        // Copied by value because now refers to live state, while both are needed after the patch
        // values are written.
        const bool link = now.link;
        const int seqPart = now.seqPart;
        // storePatch saves a different number of values per mode, so parameters past the end of a
        // shorter list keep what the program already had.
        for (std::size_t k = 0; k < src.values.size(); ++k)
            setParam(program_, partIndex(c, 17 + static_cast<int>(k)), src.values[k]);
        // Program changes into the first two categories keep the mixer settings.
        if (cat.number == 0 || cat.number == 1)
            for (int k = 0; k < 5; ++k) setParam(program_, partIndex(c, keep[k]), kept[k]);
        // Only the first part gets its earlier link back; the following parts take theirs from the
        // patch, which keeps a stored run linked as it was saved.
        if (j == 0) setParam(program_, partIndex(c, kLink), link ? 1.0f : 0.0f);
        setParam(program_, partIndex(c, kSeqPart), seqPart / 3.0f);
        // Comes after the last setParam for this part, since setParam changes only the program
        // bytes.
        reapplyParts(c);
    }
    for (int k = c; k < kParts; ++k) {
        const VelisaPartState& s = target_->part[k];
        if (sounding && (s.seqOn || (s.mode == 0 && s.melody.arpOn))) killPartVoices(k);
    }
    // The loaded run is not linked to the part after it.
    if (c < kParts) applyParameter(partIndex(c, kLink), 0.0f);
    // A patch loaded further up is only a portion of the program, so the program keeps its name.
    if (firstPart == 0) setProgramName(p.name, cat.number, patch);
    // Parameters 9 to 16, the last eight globals before part 0 begins, in the order storePatch
    // saved them.
    for (int k = 0; k < 8; ++k) setParam(program_, 9 + k, p.global(k));
    // Global 8 is the tempo. Zero means the patch was stored while following the host, and then
    // the program's tempo settings stay.
    if (!VelisaShared::config().keepTempo && p.global(8) != 0.0f) {
        program_[kFollowTempo] = 0;
        putF32(program_, kTempo, p.global(8));
    }
    touchProgram();
    storeGlobals(curProgram, firstPart != 0);
    reapplySends();
    touchNames();
    return 0;
}

// Saves the selected part, or with combi a run of parts, and returns the first part saved, or -1
// on failure.
int Velisa::storePatch(int category, int patch, bool combi) {
    const char* failed = nullptr;
    // The program is read and its part records written while no block runs;
    // a failure is shown after the lock is left.
    const int result = [&]() -> int {
        podoSyncCriticalFunc guard(lock_);
        VelisaPatchLibrary& lib = velisaPatches();
        if (category < 0 || static_cast<std::size_t>(category) >= lib.categories.size()) return -1;
        PatchCategory& cat = lib.categories[static_cast<std::size_t>(category)];
        // An index outside the list means append: with 10 patches, both -1 and 12 become index 10.
        // The size limit applies only to appends, so a full category can still have its patches
        // replaced.
        const bool added = patch < 0 || static_cast<std::size_t>(patch) >= cat.patches.size();
        if (added && cat.patches.size() >= kVelisaMaxPatches) return -1;
        if (added) patch = static_cast<int>(cat.patches.size());
        int f = 0, n = 0;
        const char* programName = reinterpret_cast<const char*>(program_ + kName);
        if (combi) {
            // The run spans from the first to the last part that is on or has a name, including
            // silent ones in between: parts 1 and 4 give four stored parts. If none qualifies,
            // part 0 is saved.
            f = n = -1;
            for (int k = 0; k < kParts; ++k)
                if (target_->part[k].on || getPartName(k)[0]) {
                    if (f < 0) f = k;
                    n = k;
                }
            if (f < 0) f = n = 0;
        } else {
            f = n = selectedPart();
        }
        // Built whole before it replaces the old one, so a failure leaves that as it was.
        PatchRecord made;
        try {
            std::strncpy(made.name, combi ? programName : getPartName(f), 23);
            made.colour = n == f ? 1 : 2;
            made.parts.resize(static_cast<std::size_t>(n - f + 1));
            for (int k = f; k <= n; ++k) {
                PatchPart& part = made.parts[static_cast<std::size_t>(k - f)];
                const int mode = target_->part[k].mode;
                // The number of values saved depends on the part's mode, counted from local number
                // 17; loadPatch goes by the length of the list.
                const int count = mode == 0 ? 727 : mode == 1 ? kVelisaPartValues : 681;
                std::strncpy(part.name, getPartName(k), 23);
                part.values.resize(static_cast<std::size_t>(count));
                for (int i = 0; i < count; ++i)
                    part.values[static_cast<std::size_t>(i)] = param(program_, partIndex(k, 17 + i));
            }
        } catch (const std::bad_alloc&) {
            // Neither the program nor the library has been changed at this point, so leaving here
            // needs no undoing.
            logMessage(5, "[%03d %s] %03d %s - %02d", cat.number, cat.name, patch, made.name, n - f + 1);
            failed = "Memory allocation is failed for channel programs";
            return -1;
        }
        try {
            made.globals.resize(kVelisaPatchGlobals);
        } catch (const std::bad_alloc&) {
            logMessage(5, "[%03d %s] %03d %s - %d", cat.number, cat.name, patch, made.name,
                       kVelisaPatchGlobals);
            failed = "Memory allocation is failed for global values";
            return -1;
        }
        for (int k = 0; k < 8; ++k) made.globals[static_cast<std::size_t>(k)] = param(program_, 9 + k);
        // Stores 0 when the program follows the host, the value loadPatch takes as no tempo of its
        // own.
        made.globals[8] = program_[kFollowTempo] ? 0.0f : getF32(program_, kTempo);
        if (combi && n == f) setPartName(f, programName);
        // The parts now count as loaded from the patch just saved, with the same two fields that
        // loadPatch writes.
        for (int k = f; k <= n; ++k) {
            putI16(program_, partRecord(k) + 24, static_cast<int16_t>(cat.number));
            putI16(program_, partRecord(k) + 26, static_cast<int16_t>(patch));
            touchProgram();
        }
        try {
            // Appending at the end or replacing in place leaves the index of the other patches
            // unchanged, so numbers kept in part records still fit.
            if (added)
                cat.patches.push_back(std::move(made));
            else
                cat.patches[static_cast<std::size_t>(patch)] = std::move(made);
        } catch (const std::bad_alloc&) {
            failed = "Memory allocation is failed for channel programs";
            return -1;
        }
        return f;
    }();
    // Only allocation failures set a message; a bad category or a full one returns -1 silently.
    if (failed) showError(failed, "on save a patch");
    return result;
}

// True as soon as one of the three is empty: sample banks, wavetable banks or patch categories.
bool Velisa::libraryMissing() {
    const VelisaPatchLibrary& patches = velisaPatches();
    return velisaLibrary().sampleBanks.empty() || velisaLibrary().wavetableBanks.empty() ||
           patches.patchCategoryCount == 0;
}
