// Start-up's user banks and colour file, and wave codes against a library the first instance finds in the
// user folder: a wave parameter keeps a code that names a loaded wave and falls back to 0 for one that does
// not; the last instance frees the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/Fixtures.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/tests/Support.h"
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
