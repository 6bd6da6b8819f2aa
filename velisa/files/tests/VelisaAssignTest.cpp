// The assignment tables and Velisa.atm: the factory entries, the setters, a
// file written and read back, and files from Python's struct that differ
// from it in one place each.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/support/Fixtures.h"
#include "velisa/files/VelisaAssign.h"

namespace {

// The table numbers and parameter indexes meet here: each setter takes a global index and
// subtracts its table's first one, so 20 lands in channelAssign[3] and 709 in
// melodyLayerAssign[11].
TEST(VelisaAssign, FactoryEntriesAndSetters) {
    auto a = std::make_unique<VelisaAssignments>();
    a->resetMidiAssignments(true);
    int entries = 0;
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < kVelisaAssignSizes[t]; ++i) entries += a->table(t)[i].code != 0;
    // Code 0 marks a free entry, so counting non-zero codes over the six tables gives the number
    // of factory assignments.
    EXPECT_EQ(entries, 15);
    // The unary plus hands gtest a temporary value; its macros take references, which cannot bind
    // to a field of a packed struct.
    EXPECT_EQ(+a->channelAssign[20 - 17].code, 7);
    EXPECT_EQ(+a->channelAssign[20 - 17].max, 1.0f);
    EXPECT_EQ(+a->melodyLayerAssign[709 - 698].code, 1);
    EXPECT_EQ(+a->channelAssign[25 - 17].code, 93);
    // Counters are kept per table, so the same code may be counted separately in two of them.
    EXPECT_EQ(a->counters[kMelodyLayerAssign].useCount[74], 1);
    EXPECT_EQ(a->counters[kChannelAssign].useCount[7], 1);

    // Sequencer indexes start at 37, so 37 + 5 fills entry 5.
    EXPECT_TRUE(a->assignSequencer(130, 37 + 5, 0.25f, 0.75f, true));
    EXPECT_EQ(a->sequencerAssign[5].reversed, 1);
    // The first argument picks the drum table. 698 + 1107 = 1805 is the last of its 1108 entries,
    // and a minimum above the maximum is accepted.
    EXPECT_TRUE(a->assignLayer(1, 128, 698 + 1107, 1.0f, 0.0f, false));
    EXPECT_EQ(+a->drumLayerAssign[1107].code, 128);
    // 28643 is the last index the function table takes; the next one is refused, as is 17 for the
    // 17 globals numbered 0 to 16.
    EXPECT_TRUE(a->assignFunction(131, 28643, 0, 1, false));
    EXPECT_FALSE(a->assignFunction(131, 28644, 0, 1, false));
    EXPECT_FALSE(a->assignGlobal(1, 17, 0, 1, false));
    // Codes outside 0..131 never reach a counter.
    EXPECT_TRUE(a->assignGlobal(5000, 3, 0, 1, false));
    // Without factory entries the reset has to clear the counters together with the tables, or a
    // stale count would outlive its entry.
    a->resetMidiAssignments(false);
    EXPECT_EQ(+a->channelAssign[3].code, 0);
    EXPECT_EQ(a->counters[kChannelAssign].useCount[7], 0);
}

TEST(VelisaAssign, FileRoundTripAndItsEdges) {
    MvTest::TempDir dir;
    const std::string path = (dir / "Velisa.atm").string();
    auto a = std::make_unique<VelisaAssignments>();
    a->resetMidiAssignments(true);
    a->assignGlobal(12, 4, 0.1f, 0.9f, true);
    a->globalAssign[4].state = 1;  // learning
    // One value above the limit, two equal ones and a negative one. The writer stores them as they
    // are; the reader limits them.
    a->automationMap[0] = 30000;
    a->automationMap[1] = 18;
    a->automationMap[2] = 18;
    a->automationMap[3] = -4;
    ASSERT_EQ(a->writeAutomationFile(path.c_str()), 0);
    const auto bytes = MvTest::readFile(path);
    // 44 bytes of header and version, six counts with 2917 entries of 12 bytes, then the map's
    // count at 44 + 24 + 35004 = 35072.
    ASSERT_EQ(bytes.size(), kVelisaAtmSize);
    // An independent reader agrees on the layout.
    const auto r = MvTest::python(
        "import struct,sys\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "assert b[:40]==b'Quorvin -Velisa    -Automation       \\x1a\\0\\0'\n"
        "pos=44\n"
        "assert struct.unpack_from('<i',b,40)[0]==1000\n"
        "for n in (17,20,661,1108,1108,3):\n"
        "    assert struct.unpack_from('<i',b,pos)[0]==n; pos+=4+12*n\n"
        "st,code,mn,mx,rev=struct.unpack_from('<Bhffb',b,48+12*4)\n"
        "assert (st,code,rev)==(1,12,1) and abs(mn-0.1)<1e-6, (st,code,mn,mx,rev)\n"
        "assert struct.unpack_from('<i',b,252+4+12*3)[0] & 0xffffff00 == 7<<8\n"
        "assert struct.unpack_from('<i5i',b,35072)==(128,30000,18,18,-4,0)\n",
        {path});
    // The script finds the channel table at 44 + 4 + 17 * 12 = 252. Masking off the state byte of
    // its fourth entry leaves code 7 in the next two bytes.
    ASSERT_EQ(r.status, 0) << r.err;

    auto b = std::make_unique<VelisaAssignments>();
    ASSERT_EQ(b->readAutomationFile(path.c_str()), 0);
    EXPECT_EQ(+b->globalAssign[4].code, 12);
    EXPECT_EQ(b->globalAssign[4].state, 0);  // learning states are cleared
    // The reader rebuilds the counters from the entries it has read, as the file holds none.
    EXPECT_EQ(b->counters[kGlobalAssign].useCount[12], 1);
    EXPECT_EQ(b->counters[kChannelAssign].useCount[7], 1);
    // Map values are a parameter index plus one, with 0 for none: 30000 comes down to 28641 and -4
    // goes up to 0.
    EXPECT_EQ(b->automationMap[0], 28641);
    EXPECT_EQ(b->automationMap[3], 0);
    // Slots are also counted from one, so map entry 0 with value 28641 gives slot 1 at parameter
    // 28640.
    EXPECT_EQ(b->automationSlotOf[28640], 1);
    EXPECT_EQ(b->automationSlotOf[17], 3);  // two slots on one parameter: the later
    EXPECT_EQ(b->automationFileBytes().size(), kVelisaAtmSize);

    struct Case {
        int at;
        uint8_t byte;
        int32_t result;
    };
    // Byte 39 is not compared, while bytes 0 and 37 are. Byte 40 is the low byte of the version:
    // 1000 is 0x3E8, and 0xE9 makes it 1001.
    const Case cases[] = {{39, 0x55, 0}, {37, 0x00, 4}, {0, 'X', 4}, {40, 0xE9, 5}};  // 1001
    for (const Case& c : cases) {
        auto bad = b->automationFileBytes();
        bad[static_cast<std::size_t>(c.at)] = c.byte;
        MvTest::writeFile(dir / "x.atm", bad);
        auto into = std::make_unique<VelisaAssignments>();
        into->resetMidiAssignments(true);
        // The bytes of the factory state are the reference: a refused file must leave every entry
        // untouched, not a half-read table.
        const auto before = into->automationFileBytes();
        EXPECT_EQ(into->readAutomationFile((dir / "x.atm").string().c_str()), c.result) << c.at;
        if (c.result != 0) {
            EXPECT_EQ(into->automationFileBytes(), before) << c.at;
        }
    }
    // Counts above a table's size skip the surplus; short files keep the rest.
    const auto r2 = MvTest::python(
        "import struct,sys\n"
        "e=struct.pack('<Bhffb',1,9,0.0,1.0,0)\n"
        "b=b'Quorvin -Velisa    -Automation       "
        "\\x1a\\0\\0'+struct.pack('<ii',1000,18)+e*18+struct.pack('<i',21)+e\n"
        "open(sys.argv[1],'wb').write(b)\n",
        {(dir / "y.atm").string()});
    // The file claims 18 globals where 17 fit, then 21 channel entries of which it holds one.
    ASSERT_EQ(r2.status, 0) << r2.err;
    auto c = std::make_unique<VelisaAssignments>();
    c->resetMidiAssignments(true);
    EXPECT_EQ(c->readAutomationFile((dir / "y.atm").string().c_str()), 0);
    EXPECT_EQ(+c->globalAssign[16].code, 9);
    EXPECT_EQ(c->counters[kGlobalAssign].useCount[9], 17);
    // The 18th entry was skipped, so the next section starts at the right place.
    EXPECT_EQ(+c->channelAssign[0].code, 9);
    // The file ends before this entry, so the factory code 7 is still there.
    EXPECT_EQ(+c->channelAssign[3].code, 7);
    EXPECT_EQ(c->readAutomationFile((dir / "none.atm").string().c_str()), 3);
}

}  // namespace
