// Velisa.con: defaults, the file as written, and files made by Python's
// struct that differ from it in one place each.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "podo/File.h"
#include "tests/support/Fixtures.h"
#include "velisa/files/VelisaConfig.h"

namespace {

// Starts from the defaults and moves fields away from them, so a comparison shows whether a value
// came from the file. The scales run from -99 to -4 without a repeat, since s * 12 + k stays below
// 199; a shifted or swapped entry cannot go unnoticed.
VelisaConfig sample() {
    VelisaConfig c;
    resetVelisaConfig(c);
    c.velocityCurve = 5;
    c.keepTempo = 1;
    c.showCaptions = 1;
    c.receiveNrpn = 0;
    c.tuningScale = 9;
    for (int s = 0; s < 8; ++s)
        for (int k = 0; k < 12; ++k) c.userScales[s][k] = (s * 12 + k) % 199 - 99;
    return c;
}

// A Velisa.con from Python: header (with byte 40 given), version, length
// and the block bytes, cut or padded to `count` block bytes.
void writeFixture(const MvTest::TempDir& dir, int last, int version, int length, int count,
                  const VelisaConfig& c) {
    // The struct's bytes are the file block itself: 27 bytes, the tuning scale's 4 and the scales'
    // 8 * 12 * 4 = 384 make 415.
    const std::string block(reinterpret_cast<const char*>(&c), sizeof c);
    // The block goes to Python as hex text because a command line argument cannot hold zero bytes.
    std::string hex;
    // The unsigned type matters: a negative char would be widened to int and print as ffffff..,
    // which the three-byte buffer would cut to the wrong digits.
    for (unsigned char ch : block) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", ch);
        hex += b;
    }
    const auto r = MvTest::python(
        "import struct,sys\n"
        "path,last,ver,length,count,blk=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]),int(sys.argv[4]),"
        "int(sys.argv[5]),bytes.fromhex(sys.argv[6])\n"
        "hdr=b'Quorvin -Velisa    -Configuration    '+bytes([0x1a,0,last])\n"
        "assert len(hdr)==40\n"
        "body=(blk+bytes(range(256))*2)[:count]\n"
        "open(path,'wb').write(hdr+struct.pack('<ii',ver,length)+body)\n",
        {(dir / "Velisa.con").string(), std::to_string(last), std::to_string(version), std::to_string(length),
         std::to_string(count), hex});
    // Counts above 415 are filled from a 512-byte pattern, enough for the 900 used below. A failed
    // assertion here returns from this helper alone; the calling test goes on.
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string folder(const MvTest::TempDir& dir) {
    return dir.path().string() + "/";
}

TEST(VelisaConfig, DefaultsOfEveryField) {
    VelisaConfig c;
    // Filling the struct with 0x55 first exposes any checked field the reset forgets, which would
    // otherwise pass by chance on zeroed memory.
    std::memset(&c, 0x55, sizeof c);
    resetVelisaConfig(c);
    EXPECT_EQ(+c.velocityCurve, 3);
    // The switches are copied into a plain array so that one comparison covers all seven; the
    // order must match that of want.
    const uint8_t bytes[] = {c.drumFollowTranspose, c.drumFollowTune, c.keepTempo,      c.mixSubIntoMain,
                             c.stepLoads,           c.loadOnSelect,   c.keyboardControl};
    const uint8_t want[] = {0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(bytes, want, sizeof want));
    EXPECT_EQ(+c.choiceA, 1);
    EXPECT_EQ(+c.showCaptions, 0);
    for (uint8_t s : {c.receiveProgramChange, c.switchB, c.receiveExpression, c.receiveSostenuto,
                      c.receiveSustain, c.receiveNrpn, c.receiveRpn, c.receiveModeMessages})
        EXPECT_EQ(s, 1);
    EXPECT_EQ(+c.tuningScale, 0);
    // The scales start at byte 31 of the block, not a multiple of four, so they are copied out to
    // aligned integers before being read.
    int32_t scales[8][12];
    std::memcpy(scales, reinterpret_cast<const uint8_t*>(&c) + offsetof(VelisaConfig, userScales),
                sizeof scales);
    for (auto& s : scales)
        for (int v : s) EXPECT_EQ(v, 0);
}

TEST(VelisaConfig, WrittenFileIs463BytesAndReadsBack) {
    MvTest::TempDir dir;
    const VelisaConfig c = sample();
    ASSERT_EQ(writeVelisaConfig(folder(dir).c_str(), c), 0);
    // Python reads the header, version and length as the format has them.
    const auto r = MvTest::python(
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "print(len(d), d[:37].decode(), d[37:40].hex(), *struct.unpack_from('<ii',d,40), "
        "struct.unpack_from('<i',d,48)[0], struct.unpack_from('<i',d,48+27)[0])\n",
        {(dir / "Velisa.con").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // 463 is 40 header bytes, 4 for the version, 4 for the length and 415 for the block. The 5 and
    // 9 are the sample's curve and tuning scale, at block offsets 0 and 27.
    EXPECT_EQ(r.out, "463 Quorvin -Velisa    -Configuration     1a0000 1000 415 5 9\n");
    VelisaConfig back;
    resetVelisaConfig(back);
    ASSERT_EQ(readVelisaConfig(folder(dir).c_str(), back), 0);
    // Comparing whole structs also covers the fields the script did not print.
    EXPECT_EQ(0, std::memcmp(&back, &c, sizeof c));
}

TEST(VelisaConfig, FilesThatDifferInOnePlace) {
    const VelisaConfig c = sample();
    VelisaConfig defaults;
    resetVelisaConfig(defaults);
    struct Case {
        const char* what;
        int last, version, length, count;
        int32_t result;
        bool takesSample;
    } cases[] = {
        {"40th header byte differs", 0x7f, 1000, 415, 415, 0, true},
        {"version 1001", 0, 1001, 415, 415, kPodoFileBadVersion, false},
        {"version 999", 0, 999, 415, 415, kPodoFileBadVersion, false},
        {"length above the block: the rest is skipped", 0, 1000, 900, 900, 0, true},
        {"negative length reads nothing", 0, 1000, -4, 415, 0, false},
    };
    // Each case gets its own folder, so no file from the previous one can be read by mistake.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MvTest::TempDir dir;
        writeFixture(dir, k.last, k.version, k.length, k.count, c);
        // Beginning with the defaults lets the last check tell a block that was taken from one
        // that was not. The negative length returns 0 yet must leave them in place.
        VelisaConfig got = defaults;
        EXPECT_EQ(readVelisaConfig(folder(dir).c_str(), got), k.result);
        EXPECT_EQ(0, std::memcmp(&got, k.takesSample ? &c : &defaults, sizeof c));
    }
}

TEST(VelisaConfig, ShortFileLeavesTheRestAndBadHeaderChangesNothing) {
    const VelisaConfig c = sample();
    VelisaConfig defaults;
    resetVelisaConfig(defaults);
    {
        MvTest::TempDir dir;
        // The length still says 415 while 8 block bytes follow, so the end of the data and not the
        // length field limits the read.
        writeFixture(dir, 0, 1000, 415, 8, c);  // only the curve and three switches
        VelisaConfig got = defaults;
        EXPECT_EQ(readVelisaConfig(folder(dir).c_str(), got), 0);
        EXPECT_EQ(+got.velocityCurve, 5);
        EXPECT_EQ(got.keepTempo, 1);
        // The sample has 1 here and 9 in the tuning scale; seeing the defaults proves that nothing
        // past the eighth byte was invented.
        EXPECT_EQ(+got.showCaptions, 0);
        EXPECT_EQ(+got.tuningScale, 0);
    }
    {
        MvTest::TempDir dir;
        // 38 + 425 = 463 bytes, the size of a good file, so size cannot be the cause. The version
        // bytes are zero too, and the expected bad format shows that the header is checked first.
        MvTest::writeFile(dir / "Velisa.con", std::string("Quorvin -Tambrel   -Configuration    \x1a", 38) +
                                                  std::string(425, '\0'));
        VelisaConfig got = defaults;
        EXPECT_EQ(readVelisaConfig(folder(dir).c_str(), got), kPodoFileBadFormat);
        EXPECT_EQ(0, std::memcmp(&got, &defaults, sizeof c));
        EXPECT_EQ(readVelisaConfig((folder(dir) + "missing/").c_str(), got), kPodoFileNoAccess);
    }
    // Too short for its version or its length.
    VelisaConfig got = defaults;
    // A full header with nothing after it fails at the version; 20 bytes fail already at the
    // header. Neither may touch the settings.
    EXPECT_EQ(parseVelisaConfig(reinterpret_cast<const uint8_t*>(kVelisaConfigHeader), 40, got),
              kPodoFileBadVersion);
    EXPECT_EQ(parseVelisaConfig(reinterpret_cast<const uint8_t*>(kVelisaConfigHeader), 20, got),
              kPodoFileBadFormat);
    EXPECT_EQ(0, std::memcmp(&got, &defaults, sizeof c));
}

TEST(VelisaConfig, UnwritableFolderIsAFailedAccess) {
    MvTest::TempDir dir;
    // A plain file used as a folder makes creation fail whatever rights the test runs with, which
    // removing write permission would not.
    MvTest::writeFile(dir / "file", std::string("x"));
    VelisaConfig c;
    resetVelisaConfig(c);
    EXPECT_EQ(writeVelisaConfig((folder(dir) + "file/").c_str(), c), kPodoFileNoAccess);
}

}  // namespace
