// Start-up's user banks and colour file, and wave codes against a library the first instance finds in the
// user folder: a wave parameter keeps a code that names a loaded wave and falls back to 0 for one that does
// not; the last instance frees the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/Fixtures.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/tests/Support.h"
#include "velisa/files/VelisaAssign.h"
#include "velisa/files/VelisaPatches.h"

namespace {

class StopCounting : public Velisa {
  public:
    StopCounting() : Velisa(VelisaTest::host) {}
    void allNotesOff(int part) override {
        ++stops;
        Velisa::allNotesOff(part);
    }
    int stops = 0;
};

TEST(VelisaWaves, CodesSelectFromTheLoadedLibrary) {
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/Quorvin/Velisa/";
    std::filesystem::create_directories(folder);
    const auto r = MvTest::python(
        "import struct,sys\n"
        "b=b'Quorvin -Velisa    -Wavetables       \\x1a\\x00L'+struct.pack('<iii',1,0,4)\n"
        "for n in 'ABCD': "
        "b+=n.encode().ljust(24,b'\\0')+struct.pack('<Bh',1,1)+struct.pack('<4h',0,0,60,127)\n"
        "open(sys.argv[1]+'005 Pianos.wvt','wb').write(b)\n",
        {folder});
    ASSERT_EQ(r.status, 0) << r.err;
    {
        StopCounting v;
        ASSERT_EQ(velisaLibrary().wavetableBanks.size(), 1u);
        // No patch file or user bank here: the four user banks stand in memory.
        ASSERT_EQ(velisaPatches().categories.size(), 4u);
        EXPECT_EQ(velisaPatches().categories[3].number, 123);
        EXPECT_EQ(velisaPatches().categories[0].patches[0].parts[0].values.size(), 1789u);
        std::filesystem::remove(folder + "Velisa.plc");
        const int index = 17 + 712 - 17;  // part 0, oscillator 1's wave
        v.applyParameter(index, 644.0f / 16384.0f);
        EXPECT_EQ(v.target().part[0].melody.wave[0], 644);
        EXPECT_EQ(v.waveRef(0, -1, 0).bank, 5);
        EXPECT_EQ(v.waveRef(0, -1, 0).wave, 4);
        ASSERT_NE(Velisa::findKeyZone(v.waveRef(0, -1, 0), 60), nullptr);
        // The bank has four waves: a fifth is refused and the stored value becomes 0.
        v.applyParameter(index, 645.0f / 16384.0f);
        EXPECT_EQ(v.target().part[0].melody.wave[0], 0);
        EXPECT_EQ(v.getParameterValue(index), 0.0f);
        EXPECT_EQ(v.waveRef(0, -1, 0).wave, 0);
        // Drum notes keep their own references.
        EXPECT_TRUE(v.selectWavetable(1, 64, 0, 5 * 128 + 1));
        EXPECT_EQ(v.waveRef(1, 64, 0).wave, 1);
        EXPECT_FALSE(v.selectWavetable(1, 65, 0, 1));
        EXPECT_TRUE(v.selectWavetable(1, 64, 0, 0));
        EXPECT_EQ(v.waveRef(1, 64, 0).wave, 0);
    }
    EXPECT_TRUE(velisaLibrary().wavetableBanks.empty());
    EXPECT_TRUE(velisaPatches().categories.empty());
    // Each instance writes the colours as it goes: 4 categories of 128.
    EXPECT_EQ(MvTest::readFile(folder + "Velisa.plc").size(), 48u + 4 * (8 + 2 * 128));
    std::filesystem::remove(folder + "005 Pianos.wvt");
}

}  // namespace

namespace {

using namespace VelisaProgram;

int pidx(int part, int local) {
    return kGlobals + kPartParams * part + local - 17;
}

PatchRecord patchOf(const char* name, int parts, float value, float tempo) {
    PatchRecord p;
    std::strncpy(p.name, name, 23);
    p.parts.resize(static_cast<std::size_t>(parts));
    for (int j = 0; j < parts; ++j) {
        std::snprintf(p.parts[static_cast<std::size_t>(j)].name, 24, "%s %d", name, j);
        // Link, volume, pan, transpose, sends and Seq.Part all set to value.
        p.parts[static_cast<std::size_t>(j)].values.assign(727, value);
    }
    p.globals.assign(8, 0.375f);
    p.globals.push_back(tempo);
    return p;
}

TEST(VelisaWaves, LoadPatchIntoTheParts) {
    Velisa v(VelisaTest::host);
    VelisaPatchLibrary& lib = velisaPatches();
    for (int number : {0, 5}) {
        PatchCategory c;
        c.number = number;
        c.patches.push_back(patchOf("Solo", 1, 0.8f, 0.0f));
        c.patches.push_back(patchOf("Trio", 3, 0.6f, 90.0f));
        lib.categories.push_back(std::move(c));
    }
    const int zero = static_cast<int>(lib.categories.size()) - 2, five = zero + 1;
    const uint8_t* d = v.programData();
    const int mixer[] = {20, 21, 25, 26};
    float before[4];
    for (int k = 0; k < 4; ++k) before[k] = param(d, pidx(0, mixer[k]));
    // Category 0 keeps volume, pan and sends; the tempo comes along.
    EXPECT_EQ(v.loadPatch(0, zero, 0), 0);
    EXPECT_STREQ(v.getPartName(0), "Solo 0");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(param(d, pidx(0, mixer[k])), before[k]) << mixer[k];
    EXPECT_EQ(param(d, pidx(0, 30)), 0.8f);
    EXPECT_EQ(param(d, pidx(0, 19)), 0.0f);  // the first part keeps its link state
    EXPECT_EQ(getI16(d, partRecord(0) + 24), 0);
    EXPECT_EQ(param(d, 9), 0.375f);  // loaded at part 1: the patch's sends
    EXPECT_STREQ(reinterpret_cast<const char*>(d + kName), "Solo");
    // Another category brings its own mixer values; a patch index past the end is the last.
    v.loadPatch(2, five, 99);
    EXPECT_EQ(param(d, pidx(2, 20)), 0.6f);
    EXPECT_STREQ(v.getPartName(2), "Trio 0");
    EXPECT_STREQ(v.getPartName(4), "Trio 2");
    EXPECT_EQ(param(d, pidx(3, 19)), 0.6f);
    EXPECT_EQ(param(d, pidx(5, 19)), 0.0f);  // part 6 is unlinked from the run
    EXPECT_EQ(getI16(d, partRecord(4) + 24), 5);
    EXPECT_EQ(getI16(d, partRecord(4) + 26), 1);
    EXPECT_EQ(getF32(d, kTempo), 90.0f);
    EXPECT_EQ(d[kFollowTempo], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(d + kName), "Solo");  // not loaded at part 1
    // At part 15 a three-part combi fills 15 and 16 only.
    v.setPartName(13, "keep");
    v.loadPatch(14, five, 1);
    EXPECT_STREQ(v.getPartName(13), "keep");
    EXPECT_STREQ(v.getPartName(14), "Trio 0");
    EXPECT_STREQ(v.getPartName(15), "Trio 1");
    // keepTempo leaves the program's tempo.
    putF32(const_cast<uint8_t*>(d), kTempo, 120.0f);
    VelisaShared::config().keepTempo = 1;
    v.loadPatch(0, five, 1);
    VelisaShared::config().keepTempo = 0;
    EXPECT_EQ(getF32(d, kTempo), 120.0f);
}

}  // namespace

namespace {

TEST(VelisaWaves, StorePatchFromTheProgram) {
    Velisa v(VelisaTest::host);
    VelisaPatchLibrary& lib = velisaPatches();
    ASSERT_GE(lib.categories.size(), 1u);
    PatchCategory& bank = lib.categories[0];  // "User 1", 128 patches
    const std::size_t before = bank.patches.size();
    // A melody single: 727 values and colour 1, as a new patch at the end.
    v.setPartName(0, "Lead");
    bank.patches.pop_back();
    EXPECT_EQ(v.storePatch(0, -1, false), 0);
    ASSERT_EQ(bank.patches.size(), before);
    const PatchRecord& single = bank.patches.back();
    EXPECT_STREQ(single.name, "Lead");
    EXPECT_EQ(single.colour, 1);
    ASSERT_EQ(single.parts.size(), 1u);
    EXPECT_EQ(single.parts[0].values.size(), 727u);
    EXPECT_EQ(single.parts[0].values[3], param(v.programData(), pidx(0, 20)));
    ASSERT_EQ(single.globals.size(), 9u);
    EXPECT_EQ(single.globals[8], 0.0f);  // the program follows the host tempo
    EXPECT_EQ(getI16(v.programData(), partRecord(0) + 26), 127);
    // A combi with parts 2 and 5 on stores parts 2 to 5 over patch 3.
    for (int p = 0; p < 16; ++p) v.applyParameter(pidx(p, 18), p == 1 || p == 4 ? 1.0f : 0.0f);
    v.setPartName(0, "");
    v.setProgramName("Set", 0, 0);
    EXPECT_EQ(v.storePatch(0, 3, true), 1);
    const PatchRecord& c = bank.patches[3];
    EXPECT_STREQ(c.name, "Set");
    EXPECT_EQ(c.colour, 2);
    EXPECT_EQ(c.parts.size(), 4u);
    EXPECT_EQ(bank.patches.size(), before);
    // And it loads back into the same parts.
    EXPECT_EQ(v.loadPatch(1, 0, 3), 0);
    EXPECT_EQ(v.storePatch(0, -1, false), -1);  // the bank is full
}

}  // namespace

namespace {

TEST(VelisaWaves, AutomationFileKeepsTheMapBetweenInstances) {
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/Quorvin/Velisa/";
    std::filesystem::remove(folder + "Velisa.atm");
    {
        Velisa v(VelisaTest::host);
        EXPECT_EQ(+velisaAssignments().channelAssign[3].code, 7);  // factory, no file yet
        VelisaShared::setAutomationSlot(5, 1234);
    }
    EXPECT_EQ(MvTest::readFile(folder + "Velisa.atm").size(), kVelisaAtmSize);
    VelisaShared::clearAutomation();
    {
        Velisa v(VelisaTest::host);
        EXPECT_EQ(VelisaShared::automationSlot(5), 1234);
        EXPECT_EQ(VelisaShared::reverseSlot(1233), 6);
        VelisaShared::clearAutomation();
    }
    // A damaged file fails the instance and is left as it was.
    auto bytes = MvTest::readFile(folder + "Velisa.atm");
    bytes[41] = 0x7f;
    MvTest::writeFile(folder + "Velisa.atm", bytes);
    EXPECT_EQ(Velisa::create(VelisaTest::host), nullptr);
    EXPECT_EQ(MvTest::readFile(folder + "Velisa.atm"), bytes);
    std::filesystem::remove(folder + "Velisa.atm");
}

}  // namespace
