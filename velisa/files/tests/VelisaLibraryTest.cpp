// Sample and wavetable banks packed by Python's struct: reading in both byte
// orders, the guard elements, the index maps, zones, the error of each broken
// file with the banks before it kept, and writing back the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "podo/Log.h"
#include "tests/support/Fixtures.h"
#include "velisa/files/VelisaLibrary.h"

namespace {

// smp(name, samples, marker='L', version=1, count=None, extra=b'') with
// samples as (rate, loop, [values]) or (rate, loop, [values], size);
// wvt(name, kind, waves, ...) with waves as (name, follow, [(bank, index,
// root, high)]).
const char* kPack = R"(
import struct, sys, os
d = sys.argv[1]
def smp(name, samples, marker=b'L', version=1, count=None, extra=b'', head=None):
    e = '<' if marker == b'L' else '>'
    b = (head or b'Quorvin -Velisa    -Samples          \x1a\x00') + marker
    b += struct.pack(e + 'ii', version, len(samples) if count is None else count)
    for s in samples:
        rate, loop, vals = s[0], s[1], s[2]
        size = s[3] if len(s) > 3 else 2 * len(vals)
        b += struct.pack(e + 'iii', rate, loop, size) + struct.pack(e + '%dh' % len(vals), *vals)
    open(os.path.join(d, name), 'wb').write(b + extra)
def wvt(name, kind, waves, marker=b'L', version=1, count=None, head=None):
    e = '<' if marker == b'L' else '>'
    b = (head or b'Quorvin -Velisa    -Wavetables       \x1a\x00') + marker
    b += struct.pack(e + 'iii', version, kind, len(waves) if count is None else count)
    for w in waves:
        zones = w[2]
        b += w[0].encode().ljust(24, b'\0') + struct.pack(e + 'Bh', w[1], w[3] if len(w) > 3 else len(zones))
        for z in zones:
            b += struct.pack(e + '4h', *z)
    open(os.path.join(d, name), 'wb').write(b)
)";

// Runs the two Python helpers followed by the test's own calls, with the folder as argv[1]. Both
// formats begin with 39 header bytes and the order marker, L for little-endian. A failed script
// returns from this helper alone, so the test then fails on its missing files.
void pack(const MvTest::TempDir& dir, const std::string& body) {
    const auto r = MvTest::python(std::string(kPack) + body, {dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string folder(const MvTest::TempDir& dir) {
    return dir.path().string() + "/";
}

// Collects what a loader or writer reports. Text and detail are pushed together, so the same index
// in both lists belongs to one report. The sink captures this object's address, so the object must
// outlive every call of it.
struct Errors {
    std::vector<std::string> texts, details;
    VelisaErrorSink sink() {
        return [this](const char* t, const char* d) {
            texts.push_back(t);
            details.push_back(d);
        };
    }
};

// The log is closed before it is read so that buffered lines reach the file. Anything logged
// afterwards needs a new openLogFile.
std::string logOf(const MvTest::TempDir& dir) {
    closeLogFile();
    const auto bytes = MvTest::readFile(dir / "lib.log");
    return std::string(bytes.begin(), bytes.end());
}

TEST(VelisaLibrary, SamplesInBothByteOrdersWithGuards) {
    MvTest::TempDir dir;
    pack(dir,
         "smp('000 Basic.smp', [(44100, 2, [10, 20, 30, 40]), (22050, 0, [-5, 6, 7])])\n"
         "smp('001 Swapped.smp', [(48000, 1, [1000, -1000, 256])], marker=b'B')\n");
    // The log has to be open before the load, since the byte order notice and the totals are found
    // only there.
    openLogFile("lib", true, folder(dir).c_str());
    VelisaLibrary lib;
    Errors e;
    ASSERT_TRUE(lib.loadSampleLibrary(folder(dir).c_str(), nullptr, e.sink()));
    const std::string log = logOf(dir);
    // A file in the other byte order is converted and noted in the log, but it is not reported to
    // the sink as an error.
    EXPECT_TRUE(e.texts.empty());
    ASSERT_EQ(lib.sampleBanks.size(), 2u);
    const SampleBank& a = lib.sampleBanks[0];
    EXPECT_EQ(a.number, 0);
    EXPECT_STREQ(a.name, "Basic");
    ASSERT_EQ(a.count, 2);
    // The samples begin at data[1], which leaves room for a guard on each side, so 4 samples take
    // 1 + 4 + 2 = 7 elements. The length counts only the real ones.
    const SampleRecord& looped = a.samples[0];
    EXPECT_EQ(looped.sampleRate, 44100);
    EXPECT_EQ(looped.length, 4);
    // [0] copies [1]; after the end the loop start (2) and the one after it.
    const std::vector<int16_t> want{10, 10, 20, 30, 40, 20, 30};
    EXPECT_EQ(std::vector<int16_t>(looped.data.get(), looped.data.get() + 7), want);
    const SampleRecord& shot = a.samples[1];
    EXPECT_EQ(shot.loopStart, 0);
    // With loop start 0 the two end guards are data[0] and data[1], both -5, so the one-shot
    // follows the same rule as the loop.
    const std::vector<int16_t> wantShot{-5, -5, 6, 7, -5, -5};
    EXPECT_EQ(std::vector<int16_t>(shot.data.get(), shot.data.get() + 6), wantShot);
    const SampleBank& b = lib.sampleBanks[1];
    EXPECT_EQ(b.samples[0].sampleRate, 48000);
    // 1000, -1000 and 256 all change when their bytes are swapped; 256 would read as 1 if the
    // values were left as stored.
    EXPECT_EQ(b.samples[0].data[1], 1000);
    EXPECT_EQ(b.samples[0].data[2], -1000);
    EXPECT_EQ(b.samples[0].data[3], 256);
    EXPECT_NE(log.find("<ERROR> [001 Swapped] Sample endian doesn't matched."), std::string::npos) << log;
    // A loop start above 0 counts as a loop: the first sample of Basic and the one in Swapped. The
    // other has 0.
    EXPECT_NE(log.find("(i) Total 3 Samples (Loop 2, 1shot 1)"), std::string::npos) << log;
}

TEST(VelisaLibrary, OddSizesAndLoopsOutsideTheData) {
    MvTest::TempDir dir;
    // An odd size drops its last byte; a loop start past the end or below 1
    // makes a one-shot rather than a guard read past the data.
    pack(dir,
         "smp('002 Odd.smp', [(8000, 1, [7, 8], 5), (8000, 9, [1, 2]), (8000, -3, [3]), (8000, 2, [])])\n"
         // the odd sample's fifth byte
         "b = open(os.path.join(d, '002 Odd.smp'), 'rb').read()\n"
         "i = 48 + 12 + 4\n"
         "open(os.path.join(d, '002 Odd.smp'), 'wb').write(b[:i] + b'\\x99' + b[i:])\n");
    VelisaLibrary lib;
    Errors e;
    // The text after the shift operator is evaluated only if the load fails, so an empty error
    // list does no harm on success.
    ASSERT_TRUE(lib.loadSampleLibrary(folder(dir).c_str(), nullptr, e.sink())) << e.texts[0];
    const SampleBank& b = lib.sampleBanks[0];
    ASSERT_EQ(b.count, 4);
    // 5 bytes make 5 / 2 = 2 samples. The spare byte still has to be consumed, or the next
    // sample's header would be read one byte early.
    EXPECT_EQ(b.samples[0].length, 2);
    EXPECT_EQ(b.samples[0].data[2], 8);
    EXPECT_EQ(b.samples[1].data[1], 1);  // the next sample starts where it should
    // Loop start 9 lies past the 2 samples and becomes 0, as does -3 in the next one.
    EXPECT_EQ(b.samples[1].loopStart, 0);
    EXPECT_EQ(b.samples[2].loopStart, 0);
    // An empty sample is kept as a record with no length, so the indexes of its neighbours do not
    // move. Its loop start 2 points at nothing and is cleared.
    EXPECT_EQ(b.samples[3].length, 0);
    EXPECT_EQ(b.samples[3].loopStart, 0);
}

TEST(VelisaLibrary, WavetablesCodesAndZones) {
    MvTest::TempDir dir;
    pack(dir,
         "smp('000 S.smp', [(44100, 0, [1, 2, 3])] * 3)\n"
         "wvt('005 Pianos.wvt', 0, [('A', 1, [(0, 0, 60, 127)]), ('B', 0, []), ('C', 1, []),"
         " ('Grand', 7, [(0, 0, 40, 47), (0, 1, 60, 71), (0, 2, 84, 127)]),"
         " ('Short', 1, [(0, 0, 60, 100)]), ('Lost', 1, [(9, 0, 60, 127), (0, 5, 60, 127)])])\n"
         "wvt('010 Kit.wvt', 1, [('Kick', 0, [(0, 0, 36, 127)])], marker=b'B')\n");
    VelisaLibrary lib;
    Errors e;
    // Samples are loaded first here so that the zone lookups at the end have a bank to find.
    openLogFile("lib", true, folder(dir).c_str());
    ASSERT_TRUE(lib.loadSampleLibrary(folder(dir).c_str(), nullptr, e.sink()));
    ASSERT_TRUE(lib.loadWavetableLibrary(folder(dir).c_str(), nullptr, e.sink()));
    const std::string log = logOf(dir);
    // The file's kind decides the column: six waves in the kind 0 bank count as melody, the one in
    // the kind 1 bank as drum.
    EXPECT_NE(log.find("(i) Total 7 Wavetables (Melody 6, Drum 1)"), std::string::npos) << log;
    // The log numbers a bank by its place in the list, 001, and not by the 010 of its file name.
    EXPECT_NE(log.find("<ERROR> [001 Kit] Wavetable endian doesn't matched."), std::string::npos) << log;
    ASSERT_EQ(lib.wavetableBanks.size(), 2u);
    EXPECT_EQ(lib.wavetableBanks[0].number, 5);
    EXPECT_STREQ(lib.wavetableBanks[0].name, "Pianos");
    // The index map leads from the number in the file name to the place in the list: file 010 is
    // the second bank, so 10 gives 1.
    EXPECT_EQ(lib.wavetableBankIndex[10], 1);
    EXPECT_EQ(lib.wavetableBanks[1].waves[0].zones[0].rootKey, 36);

    VelisaWaveRef ref;
    // Codes count from one: 644 - 1 = 643, and 643 / 128 = 5 is the bank number while 643 % 128 =
    // 3 is the wave. The reference stores that wave plus one, so that 0 can mean no wave.
    ASSERT_TRUE(lib.waveForCode(5 * 128 + 3 + 1, ref));  // 644: the fourth wave
    EXPECT_EQ(ref.bank, 5);
    EXPECT_EQ(ref.wave, 4);
    EXPECT_STREQ(lib.wave(ref)->name, "Grand");
    EXPECT_EQ(lib.wave(ref)->keyFollow, 1);  // any non-zero byte
    struct Case {
        int key, root;
    };
    // Both sides of each border are tried. A zone's high key belongs to it, so 47 still has root
    // 40 and 48 moves on to root 60. Low keys fall to the first zone, as zones have no lower limit
    // of their own.
    for (const Case c :
         {Case{0, 40}, Case{47, 40}, Case{48, 60}, Case{71, 60}, Case{72, 84}, Case{127, 84}}) {
        const KeyZone* z = lib.findKeyZone(ref, c.key);
        ASSERT_NE(z, nullptr) << c.key;
        EXPECT_EQ(z->rootKey, c.root) << c.key;
    }
    // The only zone of this wave ends at key 100, so 100 is found and 101 has no zone. Callers
    // must be ready for null within the normal key range.
    ASSERT_TRUE(lib.waveForCode(5 * 128 + 4 + 1, ref));
    EXPECT_NE(lib.findKeyZone(ref, 100), nullptr);
    EXPECT_EQ(lib.findKeyZone(ref, 101), nullptr);
    // Zones naming no loaded sample bank or index find no sample.
    ASSERT_TRUE(lib.waveForCode(5 * 128 + 5 + 1, ref));
    const WaveRecord* lost = lib.wave(ref);
    // This zone names sample 5 of bank 0, which holds three, so the lookup gives null instead of
    // reading past the bank.
    EXPECT_EQ(lib.zoneSample(lost->zones[1]), nullptr);
    // The 4 is counted from one and means Grand. Its last zone uses sample 2, the highest index
    // the bank has.
    EXPECT_NE(lib.zoneSample(lib.wave({5, 4})->zones[2]), nullptr);

    // Code 0 is a valid request for no wave: the call succeeds and the reference holds wave 0.
    EXPECT_TRUE(lib.waveForCode(0, ref));
    EXPECT_EQ(ref.wave, 0);
    // Code 647 means wave 6, counted from zero, while bank 5 has waves 0 to 5.
    EXPECT_FALSE(lib.waveForCode(5 * 128 + 6 + 1, ref));  // past the bank's waves
    EXPECT_EQ(ref.wave, 0);
    // This code would need bank 128, one past the last number; the negative code is refused as
    // well.
    EXPECT_FALSE(lib.waveForCode(128 * 128 + 1, ref));
    EXPECT_FALSE(lib.waveForCode(-1, ref));
    // A bank number no file carries names the bank at index 0.
    ASSERT_TRUE(lib.waveForCode(7 * 128 + 1, ref));
    // Number 7 was never loaded, so its index map entry is still 0, which is also the place of the
    // first bank.
    EXPECT_STREQ(lib.wave(ref)->name, "A");
    // A default reference names no wave, so it gives null for any key tried on it.
    EXPECT_EQ(lib.findKeyZone({}, 60), nullptr);
}

TEST(VelisaLibrary, BrokenFilesStopTheLoadAndKeepEarlierBanks) {
    struct Case {
        const char* file;
        const char* text;
        const char* log;
    };
    // The cases follow the reader through the file: header, version, count, then the samples. One
    // sample claims 2000000000 bytes the file does not have, another is counted but absent. Both
    // failures come at the second sample, logged as 001 because samples count from zero.
    const Case cases[] = {
        {"smp('010 Bad.smp', [], head=b'Quorvin -Velisa    -Samples          \\x1a\\x01')",
         "Samples file ID is not correct.", "<ERROR> 001 Bad"},
        {"smp('010 Bad.smp', [], version=2)", "Samples file version is not supported.", "<ERROR> 001 Bad"},
        {"smp('010 Bad.smp', [], count=1025)", "Too many samples in a bank.", "<ERROR> 001 Bad"},
        {"smp('010 Bad.smp', [], count=-1)", "Too many samples in a bank.", "<ERROR> 001 Bad"},
        {"smp('010 Bad.smp', [(1, 0, [1]), (1, 0, [1, 2], 2000000000)])",
         "Memory allocation for a wave is failed.", "<ERROR> 001 Bad - 001"},
        {"smp('010 Bad.smp', [(1, 0, [])], count=2)", "Memory allocation for a wave is failed.",
         "<ERROR> 001 Bad - 001"},
        {"open(os.path.join(d, '010 Bad.smp'), 'wb').write(b'Quorvin')", "Samples file ID is not correct.",
         "<ERROR> 001 Bad"},
    };
    for (const Case& c : cases) {
        MvTest::TempDir dir;
        // Sorted by number, Good comes before the broken file and Later after it. That shows both
        // what survives a failure and what is no longer read.
        pack(dir, std::string("smp('003 Good.smp', [(1, 0, [5])])\nsmp('200 Far.smp', [])\n") + c.file +
                      "\nsmp('020 Later.smp', [(1, 0, [5])])\n");
        openLogFile("lib", true, folder(dir).c_str());
        VelisaLibrary lib;
        Errors e;
        EXPECT_FALSE(lib.loadSampleLibrary(folder(dir).c_str(), nullptr, e.sink())) << c.file;
        const std::string log = logOf(dir);
        // One broken file must give exactly one report, with the full path as its detail.
        ASSERT_EQ(e.texts.size(), 1u) << c.file;
        EXPECT_EQ(e.texts[0], c.text) << c.file;
        EXPECT_EQ(e.details[0], folder(dir) + "010 Bad.smp");
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << c.file << "\n" << log;
        }
        // The totals line belongs to a finished load, so its absence shows that the loader stopped
        // early.
        EXPECT_EQ(log.find("Total"), std::string::npos);
        // The good bank stays; the failing one and those after it are not there.
        ASSERT_EQ(lib.sampleBanks.size(), 1u) << c.file;
        EXPECT_EQ(lib.sampleBanks[0].number, 3);
        // Number 20 was never reached, so its entry keeps the initial 0. That value alone does not
        // tell an unloaded bank from the first one.
        EXPECT_EQ(lib.sampleBankIndex[20], 0);
    }
}

TEST(VelisaLibrary, BrokenWavetableFiles) {
    // The log names the bank, and for a wave that fails its index and name
    // (of a wave whose name was not read yet, the index alone).
    struct Case {
        const char* file;
        const char* text;
        const char* log;
    };
    // The limits are 128 waves in a file and 16 zones in a wave, tried with 129 and 17. A negative
    // zone count gets the same text as one too high, while a count of 3 with one zone stored fails
    // for want of data.
    const Case cases[] = {
        {"wvt('010 Bad.wvt', 0, [], head=b'Quorvin -Velisa    -Samples          \\x1a\\x00')",
         "Wavetables file ID is not correct.", "<ERROR> 001 Bad\n"},
        {"wvt('010 Bad.wvt', 0, [], version=0)", "Wavetables file version is not supported.",
         "<ERROR> 001 Bad\n"},
        {"wvt('010 Bad.wvt', 0, [], count=129)", "Too many wavetables in a category.", "<ERROR> 001 Bad\n"},
        {"wvt('010 Bad.wvt', 0, [('Strings', 1, [(0, 0, 60, 127)] * 17)])", "Too many waves in a wavetables.",
         "<ERROR> 001 Bad - 000 Strings\n"},
        {"wvt('010 Bad.wvt', 0, [('A', 1, []), ('Strings', 1, [(0, 0, 60, 127)], -2)])",
         "Too many waves in a wavetables.", "<ERROR> 001 Bad - 001 Strings\n"},
        {"wvt('010 Bad.wvt', 0, [('A', 1, []), ('Strings', 1, [(0, 0, 60, 127)], 3)])",
         "Memory allocation for waves is failed.", "<ERROR> 001 Bad - 001 Strings\n"},
        {"wvt('010 Bad.wvt', 0, [], count=4)", "Memory allocation for waves is failed.",
         "<ERROR> 001 Bad - 000\n"},
    };
    for (const Case& c : cases) {
        MvTest::TempDir dir;
        pack(dir, std::string("wvt('003 Good.wvt', 0, [('A', 1, [])])\n") + c.file + "\n");
        openLogFile("lib", true, folder(dir).c_str());
        VelisaLibrary lib;
        Errors e;
        EXPECT_FALSE(lib.loadWavetableLibrary(folder(dir).c_str(), nullptr, e.sink())) << c.file;
        const std::string log = logOf(dir);
        ASSERT_EQ(e.texts.size(), 1u) << c.file;
        EXPECT_EQ(e.texts[0], c.text) << c.file;
        EXPECT_EQ(e.details[0], folder(dir) + "010 Bad.wvt");
        // Where the expected text ends in a line break, it also proves that nothing follows the
        // name, or the bare index when no name was read.
        EXPECT_NE(log.find(c.log), std::string::npos) << c.file << "\n" << log;
        ASSERT_EQ(lib.wavetableBanks.size(), 1u);
        // The failing bank must not be entered in the index map, or the map would point past the
        // one bank that was kept.
        EXPECT_EQ(lib.wavetableBankIndex[10], 0);
    }
}

TEST(VelisaLibrary, UserFolderFirstSortedAndAtMost128) {
    MvTest::TempDir user, app;
    // The install folder gets its own 004 with the value 1; the user's file of the same name holds
    // 2, so the value tells which was read.
    pack(app,
         "for i in range(128):\n"
         "    if i != 4: smp('%03d A.smp' % i, [])\n"
         "smp('130 Z.smp', [])\nsmp('131 Z.smp', [])\nsmp('004 Mine.smp', [(1, 0, [1])])\n");
    pack(user, "smp('004 Mine.smp', [(1, 0, [2])])\n");
    VelisaLibrary lib;
    Errors e;
    ASSERT_TRUE(lib.loadSampleLibrary(folder(user).c_str(), folder(app).c_str(), e.sink()));
    // 131 names in all: 128 are read, less those numbered 128 or more.
    EXPECT_GE(lib.sampleBanks.size(), 126u);
    EXPECT_LE(lib.sampleBanks.size(), 128u);
    // Starting at 1 keeps i - 1 from wrapping below zero. The order has to hold over both folders
    // together, not within each.
    for (std::size_t i = 1; i < lib.sampleBanks.size(); ++i)
        EXPECT_LE(lib.sampleBanks[i - 1].number, lib.sampleBanks[i].number);
    // Going through the index map also checks that it was filled after sorting; a place noted
    // earlier would lead to another bank.
    const SampleBank& mine = lib.sampleBanks[static_cast<std::size_t>(lib.sampleBankIndex[4])];
    EXPECT_STREQ(mine.name, "Mine");
    EXPECT_EQ(mine.samples[0].data[1], 2);  // the user's copy

    // An empty library reads as zero counts.
    MvTest::TempDir none;
    openLogFile("lib", true, folder(none).c_str());
    // The same library is loaded again, so an empty result also shows that a load replaces the old
    // banks instead of adding to them. A missing install folder is no error.
    EXPECT_TRUE(lib.loadSampleLibrary(folder(none).c_str(), (folder(none) + "missing/").c_str(), e.sink()));
    EXPECT_TRUE(lib.sampleBanks.empty());
    EXPECT_NE(logOf(none).find("Total 0 Samples (Loop 0, 1shot 0)"), std::string::npos);
}

// The source files carry a loop, a one-shot, several zones, a wave without zones and kind 3. A
// writer that stored the guard elements or dropped the kind would change the bytes.
TEST(VelisaLibrary, WritersGiveBackTheFileBytes) {
    MvTest::TempDir dir, out;
    pack(dir,
         "smp('000 Basic.smp', [(44100, 2, [10, 20, 30, 40]), (22050, 0, [-5, 6, 7])])\n"
         "wvt('005 Pianos.wvt', 3, [('Grand', 1, [(0, 0, 40, 47), (0, 1, 60, 127)]), ('B', 0, [])])\n");
    VelisaLibrary lib;
    Errors e;
    ASSERT_TRUE(lib.loadSampleLibrary(folder(dir).c_str(), nullptr, e.sink()));
    ASSERT_TRUE(lib.loadWavetableLibrary(folder(dir).c_str(), nullptr, e.sink()));
    ASSERT_TRUE(lib.saveSampleFile(folder(out).c_str(), e.sink()));
    ASSERT_TRUE(lib.saveWavetableFile(folder(out).c_str(), e.sink()));
    // Matching names matter as much as matching bytes: the writer rebuilds the file name from the
    // bank's number, padded to three digits, and its name.
    for (const char* name : {"000 Basic.smp", "005 Pianos.wvt"})
        EXPECT_EQ(MvTest::readFile(out / name), MvTest::readFile(dir / name)) << name;
    // Exactly two entries means that no temporary or extra file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 2);

    Errors bad;
    // The sample file just written serves as a folder here, so nothing can be created below it.
    EXPECT_FALSE(lib.saveSampleFile((folder(out) + "000 Basic.smp/").c_str(), bad.sink()));
    ASSERT_EQ(bad.texts.size(), 1u);
    EXPECT_EQ(bad.texts[0], "Samples file create error.");
    // The detail is the whole path that could not be opened, the folder followed directly by the
    // file name; hence the slash at the end of each folder argument.
    EXPECT_EQ(bad.details[0], folder(out) + "000 Basic.smp/000 Basic.smp");
}

}  // namespace
