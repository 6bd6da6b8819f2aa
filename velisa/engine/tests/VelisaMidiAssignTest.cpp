// The plug-in's assignment members: shared tables with per-instance
// counters, Velisa.atm through the host's automation map, and the report
// against golden texts that a small Python script derives from its format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/Fixtures.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/tests/Support.h"
#include "velisa/files/VelisaAssign.h"

namespace fs = std::filesystem;

namespace {

// XDG_DATA_HOME must be set before a test calls this, because a null pointer from getenv cannot
// build a std::string. The result ends in a slash, so callers append a bare file name.
std::string userFolder() {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Quorvin/Velisa/";
}

std::string text(const fs::path& p) {
    const auto b = MvTest::readFile(p);
    return std::string(b.begin(), b.end());
}

TEST(VelisaMidiAssign, SettersWriteTheSharedTablesAndCountForTheirInstance) {
    // Without this, a file left by another test could be loaded by the first constructor and the
    // factory counts expected below would not hold.
    fs::remove(userFolder() + "Velisa.atm");
    Velisa first(VelisaTest::host);
    Velisa later(VelisaTest::host);
    VelisaAssignments& a = velisaAssignments();
    // The first instance found no file: the factory entries, counted for it only.
    EXPECT_EQ(first.assignCounters(kChannelAssign).useCount[7], 1);
    EXPECT_EQ(first.assignCounters(kMelodyLayerAssign).useCount[74], 1);
    EXPECT_EQ(later.assignCounters(kChannelAssign).useCount[7], 0);
    // x is the parameter number and entry its index in the table, which is x minus the table's
    // first parameter: 36 - 17 = 19 for channel, 697 - 37 = 660 for sequencer, 1805 - 698 = 1107
    // for drum layer and 28643 - 28641 = 2 for function. Refused numbers carry entry -1.
    struct Case {
        int table, x, entry;
        bool stored;
    } cases[] = {
        {kGlobalAssign, 16, 16, true},        {kGlobalAssign, 17, -1, false},
        {kChannelAssign, 17, 0, true},        {kChannelAssign, 36, 19, true},
        {kChannelAssign, 37, -1, false},      {kSequencerAssign, 697, 660, true},
        {kSequencerAssign, 36, -1, false},    {kMelodyLayerAssign, 698, 0, true},
        {kDrumLayerAssign, 1805, 1107, true}, {kDrumLayerAssign, 1806, -1, false},
        {kFunctionAssign, 28643, 2, true},    {kFunctionAssign, 28644, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Taken afresh for each case because counts add up when two cases share a table: channel
        // parameters 17 and 36 bring code 99 to 2, which the check after the loop relies on.
        const int before = later.assignCounters(c.table).useCount[99];
        bool r = false;
        switch (c.table) {
            case kGlobalAssign:
                r = later.assignGlobal(99, c.x, 0.25f, 0.5f, true);
                break;
            case kChannelAssign:
                r = later.assignChannel(99, c.x, 0.25f, 0.5f, true);
                break;
            case kSequencerAssign:
                r = later.assignSequencer(99, c.x, 0.25f, 0.5f, true);
                break;
            case kMelodyLayerAssign:
            case kDrumLayerAssign:
                r = later.assignLayer(c.table == kDrumLayerAssign, 99, c.x, 0.25f, 0.5f, true);
                break;
            default:
                r = later.assignFunction(99, c.x, 0.25f, 0.5f, true);
        }
        EXPECT_EQ(r, c.stored);
        EXPECT_EQ(later.assignCounters(c.table).useCount[99], before + (c.stored ? 1 : 0));
        EXPECT_EQ(first.assignCounters(c.table).useCount[99], 0);
        // A refused case has entry -1, so it must leave before the table is indexed.
        if (!c.stored) continue;
        const MidiAssignEntry e = a.table(c.table)[c.entry];
        // The entry is packed. The unary plus passes a copy of the value, since the EXPECT macros
        // take references and a packed field cannot be bound to one.
        EXPECT_EQ(+e.code, 99);
        EXPECT_EQ(+e.state, 0);
        EXPECT_EQ(+e.min, 0.25f);
        EXPECT_EQ(+e.max, 0.5f);
        EXPECT_EQ(+e.reversed, 1);
    }
    // Learning a code over another raises the new count and leaves the old one.
    EXPECT_TRUE(later.assignChannel(12, 36, 0, 1, false));
    // Parameter 36 now holds code 12, yet 99 stays at 2, although parameter 17 is the one channel
    // entry from the loop that still has it.
    EXPECT_EQ(later.assignCounters(kChannelAssign).useCount[99], 2);
    EXPECT_EQ(later.assignCounters(kChannelAssign).useCount[12], 1);
    // A reset clears the tables and this instance's counters, not the other's.
    later.resetMidiAssignments(false);
    // Entry 3 is parameter 20 (17 + 3), which the factory set gives to controller 7. Zero shows
    // that a reset with false empties the table instead of restoring that set.
    EXPECT_EQ(+a.channelAssign[3].code, 0);
    EXPECT_EQ(later.assignCounters(kChannelAssign).useCount[99], 0);
    EXPECT_EQ(first.assignCounters(kChannelAssign).useCount[7], 1);
    EXPECT_STREQ(midiCodeNames[3], "ctrl 3");
    EXPECT_STREQ(midiCodeNames[119], "ctrl 119");
    EXPECT_STREQ(midiCodeNames[84], "Porta.Control");
    EXPECT_STREQ(midiCodeNames[131], "Aftertouch");
}

TEST(VelisaMidiAssign, AutomationFileCarriesTheHostMap) {
    fs::remove(userFolder() + "Velisa.atm");
    Velisa v(VelisaTest::host);
    VelisaShared::clearAutomation();
    // A slot stores the parameter number plus one, with 0 for empty, so 21 means parameter 20. Two
    // slots share it to test the reverse lookup after loading.
    VelisaShared::setAutomationSlot(3, 21);
    VelisaShared::setAutomationSlot(9, 21);
    v.assignGlobal(12, 4, 0.1f, 0.9f, false);
    ASSERT_EQ(v.saveAutomationFile(), 0);
    const std::string path = userFolder() + "Velisa.atm";
    auto bytes = MvTest::readFile(path);
    ASSERT_EQ(bytes.size(), kVelisaAtmSize);
    // Decodes the file independently of the C++ structs. At 35072 stands the slot count, 128,
    // followed by the slots as 32-bit integers. Entries start at 48 and take 12 bytes unpadded (1
    // + 2 + 4 + 4 + 1), so global entry 4 is at 96.
    const auto r = MvTest::python(
        "import struct,sys\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "m=struct.unpack_from('<129i',b,35072)\n"
        "print(m[0],m[1+3],m[1+9],sum(1 for x in m[1:] if x))\n"
        "st,code,lo,hi,rev=struct.unpack_from('<Bhffb',b,48+12*4)\n"
        "print(st,code,round(lo,3),round(hi,3),rev)\n",
        {path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "128 21 21 2\n0 12 0.1 0.9 0\n");
    // Read back with a clamped slot, a learning entry and a counted code.
    auto put32 = [&](std::size_t at, int32_t value) {
        // Writes the low byte first, matching the little-endian layout the script reads, whatever
        // the machine's own byte order.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
    };
    // Slot 0 follows the 4-byte count at 35072. The value 30000 is above the highest one accepted,
    // 28641, and loading lowers it to that, which is parameter 28640.
    put32(35076 + 4 * 0, 30000);
    bytes[48 + 12 * 4] = 1;  // global 4 learning
    MvTest::writeFile(path, bytes);
    // Map, tables and counters are emptied first, so whatever the checks find after loading came
    // from the file.
    VelisaShared::clearAutomation();
    v.resetMidiAssignments(false);
    ASSERT_EQ(v.loadAutomationFile(), 0);
    EXPECT_EQ(VelisaShared::automationSlot(0), 28641);
    EXPECT_EQ(VelisaShared::reverseSlot(28640), 1);
    // Slots 3 and 9 both hold parameter 20. The reverse map also stores its number plus one, so
    // slot 9 reads as 10.
    EXPECT_EQ(VelisaShared::reverseSlot(20), 10);  // of two slots the later
    EXPECT_EQ(+velisaAssignments().globalAssign[4].state, 0);
    EXPECT_EQ(v.assignCounters(kGlobalAssign).useCount[12], 1);
    EXPECT_EQ(v.assignCounters(kChannelAssign).useCount[7], 1);
    // Version 1001 is refused and changes neither the tables nor the host's map.
    put32(40, 1001);
    MvTest::writeFile(path, bytes);
    // This assignment exists in memory but not in the file, so its survival shows that the refused
    // load left the tables alone.
    v.assignGlobal(13, 5, 0, 1, false);
    EXPECT_EQ(v.loadAutomationFile(), 5);
    EXPECT_EQ(VelisaShared::automationSlot(0), 28641);
    EXPECT_EQ(+velisaAssignments().globalAssign[5].code, 13);
    EXPECT_EQ(v.assignCounters(kGlobalAssign).useCount[13], 1);
    EXPECT_EQ(v.readAutomationFile((userFolder() + "none.atm").c_str()), 3);
    // The map is shared by all instances, so it is emptied for the tests that follow.
    VelisaShared::clearAutomation();
    fs::remove(path);
}

// Writing a report also opens it through xdg-open. The fake appends each path it receives to the
// file "opened" in the temporary folder, so tests can check the calls without starting a desktop
// program.
class VelisaMidiReport : public ::testing::Test {
  protected:
    void SetUp() override {
        // The desktop's opener, replaced by a recording fake first on PATH.
        const fs::path fake = dir / "xdg-open";
        {
            // The inner block closes the stream, so the script is completely on disk before
            // anything can run it.
            std::ofstream f(fake);
            f << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir / "opened").string() << "'\n";
        }
        fs::permissions(fake, fs::perms::owner_all);
        // Copied into a string because the setenv that follows may invalidate the pointer getenv
        // returned. TearDown restores from this copy.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        ::setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath.c_str(), 1); }
    MvTest::TempDir dir;
    std::string oldPath;
};

TEST_F(VelisaMidiReport, GoldenTextsDerivedFromTheFormat) {
    // The goldens agree with the format as the script writes it.
    const auto check = MvTest::run({"/usr/bin/python3", MV_TEST_DATA "/midi_report.py", MV_TEST_DATA});
    ASSERT_EQ(check.status, 0) << check.out << check.err;
    fs::remove(userFolder() + "Velisa.atm");
    Velisa v(VelisaTest::host);
    const std::string report = userFolder() + "Velisa-MIDI.txt";
    v.resetMidiAssignments(false);
    ASSERT_EQ(v.writeMidiReport(), 0);
    EXPECT_EQ(text(report), text(MV_TEST_DATA "/midi-report-none.txt"));
    // Must come before the assignments below, since a reset would wipe them.
    v.resetMidiAssignments(true);
    v.assignSequencer(2, 48, 0.0f, 1.0f, false);      // lane 1, step 1
    v.assignSequencer(7, 37, 0.25f, 0.75f, true);     // a second line for controller 7
    v.assignGlobal(128, 0, 1.0f, 0.0f, false);        // min above max
    v.assignLayer(1, 129, 703, 0.5f, 1.0f, false);    // a drum entry named in part 1's melody mode
    v.assignFunction(130, 28641, 0.0f, 1.0f, false);  // no name
    v.assignChannel(131, 17, 0.0f, 1.0f, true);
    ASSERT_EQ(v.writeMidiReport(), 0);
    EXPECT_EQ(text(report), text(MV_TEST_DATA "/midi-report-factory.txt"));
    // One line for each successful write, so the opener ran once per report.
    EXPECT_EQ(text(dir / "opened"), report + "\n" + report + "\n");
}

TEST_F(VelisaMidiReport, AFolderThatCannotBeWrittenGives3) {
    fs::remove(userFolder() + "Velisa.atm");
    Velisa v(VelisaTest::host);
    const fs::path blocker = userFolder() + "Velisa-MIDI.txt";
    // A report left by an earlier test would be a regular file in the way, and creating the folder
    // below would fail.
    fs::remove(blocker);
    // A folder at the file's own name makes opening it for writing fail even for root, which
    // permission bits would not.
    fs::create_directories(blocker / "x");  // a folder where the file goes
    EXPECT_EQ(v.writeMidiReport(), 3);
    EXPECT_FALSE(fs::exists(dir / "opened"));
    // Left in place, the folder would make later report writes fail too.
    fs::remove_all(blocker);
}

}  // namespace
