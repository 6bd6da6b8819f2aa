// The plug-in class as a host and the editor see it: life, the program,
// the chunk and its older layouts, vendor-specific requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "podo/Presenter.h"
#include "tests/support/Fixtures.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/tests/Support.h"

using namespace VelisaProgram;

namespace {

// Counts what the voice layer would be asked to do.
class CountingVelisa : public Velisa {
  public:
    // While the base constructor runs, virtual calls go to Velisa's own methods, and the counters
    // are set to zero after it returns. What construction does is therefore not counted, and the
    // counts begin with the first call a test makes.
    CountingVelisa() : Velisa(VelisaTest::host) {}
    // Each override counts and then forwards to Velisa, so the instance behaves as it would
    // without counting. Dropping the forwarding would change the very behaviour under test.
    void allNotesOff(int part) override {
        ++stops;
        Velisa::allNotesOff(part);
    }
    void killPartVoices(int part) override {
        ++releases;
        Velisa::killPartVoices(part);
    }
    bool selectWavetable(int part, int note, int osc, int code) override {
        ++waves;
        return Velisa::selectWavetable(part, note, osc, code);
    }
    int stops = 0, releases = 0, waves = 0;
};

// Locals start at 17, after the 17 globals, and a part has 1789 parameters, so the two 17s cancel:
// pidx(3, 20) is 1789 * 3 + 20 = 5387. The last part ends at 17 + 1789 * 16 = 28641, the number of
// floats pythonChunk packs.
int pidx(int part, int local) {
    return 17 + 1789 * part + local - 17;
}

// A fixture value for parameter i that no side effect changes.
float fixtureValue(int i) {
    // The values lie in [0, 1), so holding stored values to the unit range leaves them alone. The
    // quotient is taken in double and rounded to float just as pythonChunk does it, which lets the
    // tests compare with ==. Index 1000 gives 3 / 997.
    return static_cast<float>((i % 997) / 997.0);
}

// Tells the parameters that choose a wave, which the chunk tests leave out of their comparison
// with the fixture values. The part's mode is read from the instance, so call this after the chunk
// has been loaded, when the mode is the one the chunk set.
bool isWave(int index, const Velisa& v) {
    if (index < 17) return false;
    // The inverse of pidx. Index 5387 gives 5370 / 1789 = part 3 with remainder 3, hence local 20.
    const int part = (index - 17) / 1789, local = (index - 17) % 1789 + 17;
    if (v.target().part[part].mode == 0) return local == 712 || local == 713;
    // A kit has one wave in each 17-parameter note block from 698 up to 1803: 1105 / 17 = 65
    // notes.
    return local >= 698 && local < 1803 && (local - 698) % 17 == 0;
}

// Chunks packed by Python's struct: the current layout in either byte order
// and the three older layouts, with fixture values in every field.
std::vector<unsigned char> pythonChunk(const std::string& kind, int version, int size) {
    // The current layout has the marker at 0, version at 1, name at 5, floats at 29, part records
    // at 29 + 4 * 28641 = 114593 and tempo at 115105, and ends at 115184. Kinds 115192 and 115195
    // hold two floats where parameter 6 stands, which moves what follows by four bytes, so they
    // carry no fixture value for it. The size is passed apart from the kind, so a test can pair a
    // layout with a length or version that does not belong to it.
    MvTest::TempDir dir;
    const auto r = MvTest::python(
        "import struct,sys\n"
        "kind,ver,size,path=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]),sys.argv[4]\n"
        "o='>' if kind=='big' else '<'\n"
        "b=bytearray(size)\n"
        "b[0]=ord('B') if kind=='big' else ord('L')\n"
        "struct.pack_into(o+'i',b,1,ver)\n"
        "b[5:5+10]=b'Fixture 1\\0'\n"
        "vals=[struct.unpack('<f',struct.pack('<f',(i%997)/997.0))[0] for i in range(28641)]\n"
        "if kind in('big','cur','115188'):\n"
        "    struct.pack_into(o+'28641f',b,29,*vals)\n"
        "else:\n"
        "    struct.pack_into('<6f',b,29,*vals[:6]); struct.pack_into('<2f',b,53,0.9,0.8)\n"
        "    struct.pack_into('<28634f',b,61,*vals[7:])\n"
        "rec={'big':114593,'cur':114593,'115188':114593}.get(kind,114597)\n"
        "for p in range(16):\n"
        "    b[rec+32*p:rec+32*p+5]=b'Pt%02d\\0'%p\n"
        "    struct.pack_into(o+'hh',b,rec+32*p+24,p+300,-p-2)\n"
        "tempo={'big':115105,'cur':115105,'115188':115105}.get(kind,115109)\n"
        "struct.pack_into(o+'f',b,tempo,133.5)\n"
        "if kind in('big','cur'):\n"
        "    b[115109]=0; struct.pack_into(o+'i',b,115110,3); sel=115114\n"
        "elif kind=='115188': b[115109]=0; sel=115110\n"
        "elif kind=='115192': b[115113]=0; sel=115114\n"
        "else: struct.pack_into('<i',b,115113,0x100); b[115117:115121]=b'\\xff'*4; sel=115121\n"
        "struct.pack_into(o+'i',b,sel,7)\n"
        "struct.pack_into(o+'16i',b,sel+4,*[p*4 for p in range(16)])\n"
        "struct.pack_into(o+'h',b,sel+68,-12345)\n"
        "open(path,'wb').write(b)\n",
        {kind, std::to_string(version), std::to_string(size), (dir / "c.bin").string()});
    // ASSERT_EQ returns without a value and so does not compile in a function that returns one; a
    // failed script is reported here and the read below still runs.
    EXPECT_EQ(r.status, 0) << r.err;
    return MvTest::readFile(dir / "c.bin");
}

class VelisaLife : public ::testing::Test {
  protected:
    // Pending messages outlive the instance that raised them, and several tests expect an exact
    // number of them, so each test starts from an empty queue.
    void SetUp() override {
        podoClearPendingMessages();
        VelisaShared::clearAutomation();
    }
};

TEST_F(VelisaLife, FirstInstanceBuildsTheSharedStateAndTheLastFreesIt) {
    // The build counts below make sense only when no instance is alive at the start; one left over
    // from another test would already hold the shared state.
    ASSERT_FALSE(VelisaShared::live());
    // The counter runs on for the whole process, so the test compares differences from this value:
    // one more for a and b together, two more once c has built the state anew.
    const int builds = VelisaShared::buildCount();
    {
        auto a = std::make_unique<Velisa>(VelisaTest::host);
        auto b = std::make_unique<Velisa>(VelisaTest::host);
        EXPECT_TRUE(a->constructed() && b->constructed());
        EXPECT_EQ(VelisaShared::instanceCount(), 2);
        EXPECT_EQ(VelisaShared::buildCount(), builds + 1);
        a.reset();
        EXPECT_TRUE(VelisaShared::live());
        // b still answers after a is gone, so the shared state belongs to neither instance, not
        // even to the one that caused it to be built.
        EXPECT_EQ(b->getParameterValue(0), 0.7071068f);
    }
    EXPECT_FALSE(VelisaShared::live());
    EXPECT_EQ(VelisaShared::instanceCount(), 0);
    Velisa c(VelisaTest::host);
    EXPECT_EQ(VelisaShared::buildCount(), builds + 2);
    // Identity and host-visible answers.
    EXPECT_EQ(c.getAeffect()->flags, 0x130);
    EXPECT_EQ(c.getAeffect()->uniqueID, vst2::fourCC('Q', 'V', 'C', 'R'));
    EXPECT_EQ(c.getProgram(), 0);
    EXPECT_EQ(c.engineSampleRate(), 44100.0f);
    EXPECT_EQ(c.tempo(), 120.0);
    EXPECT_FALSE(c.resumed());
    // Both XDG variables must be set in the test's environment, as std::string cannot be built
    // from the null that getenv gives for a missing one.
    EXPECT_EQ(std::string(c.userPath()), std::string(std::getenv("XDG_DATA_HOME")) + "/Quorvin/Velisa/");
    EXPECT_EQ(std::string(c.configPath()), std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quorvin/Velisa/");
    EXPECT_EQ(c.appPath()[std::strlen(c.appPath()) - 1], '/');
    // No library beside the test program: what is missing and where it was
    // looked for, for the editor (patches are looked for beside it only;
    // other tests may leave banks in the user folder).
    const std::string problem = Velisa::libraryProblem();
    EXPECT_EQ(problem.rfind("Library not found. - No ", 0), 0u) << problem;
    EXPECT_NE(problem.find(std::string("*.pth in ") + c.appPath() + " or " + c.userPath()), std::string::npos)
        << problem;
    c.resume();
    EXPECT_TRUE(c.resumed());
    c.suspend();
    EXPECT_FALSE(c.resumed());
    // The two builds of the shared state wrote one log line: a scan's
    // many instances tell the same places once.
    const auto bytes = MvTest::readFile(std::string(c.userPath()) + "Velisa.log");
    const std::string log(bytes.begin(), bytes.end());
    // The exact count holds only while nothing else has written to Velisa.log in this user folder.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("<ERROR> " + problem + "\n"), std::string::npos) << log;
}

TEST_F(VelisaLife, FactoryRefusesWithoutHostAndShowsWhy) {
    EXPECT_EQ(Velisa::create(nullptr), nullptr);
    podoPendingMessage m[kPodoPendingMessages];
    // An assertion that ends the test, because m[0] is read next and is filled only if a message
    // was waiting.
    ASSERT_EQ(podoPendingMessagesCopy(m, kPodoPendingMessages), 1);
    EXPECT_STREQ(m[0].title, "Quorvin Velisa");
    EXPECT_NE(std::string(m[0].text).find("audioMaster"), std::string::npos) << m[0].text;
    EXPECT_EQ(VelisaShared::instanceCount(), 0);
    std::unique_ptr<AudioEffect> ok(Velisa::create(VelisaTest::host));
    EXPECT_NE(ok, nullptr);
}

TEST_F(VelisaLife, DamagedConfigurationFailsTheInstanceAndNothingIsWritten) {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quorvin/Velisa/";
    const std::string damaged = "not a configuration file at all, not at all..";
    std::filesystem::create_directories(folder);
    MvTest::writeFile(folder + "Velisa.con", damaged);
    // The factory reports the bad file by returning null and leaving a message, so a host gets no
    // half-built instance.
    std::unique_ptr<AudioEffect> refused(Velisa::create(VelisaTest::host));
    EXPECT_EQ(refused, nullptr);
    podoPendingMessage m[kPodoPendingMessages];
    ASSERT_GE(podoPendingMessagesCopy(m, kPodoPendingMessages), 1);
    EXPECT_NE(std::string(m[0].text).find("Velisa.con"), std::string::npos) << m[0].text;
    // Comparing sizes is enough to notice a rewrite: the damaged text has 45 bytes, a file written
    // by the plug-in 463.
    EXPECT_EQ(MvTest::readFile(folder + "Velisa.con").size(), damaged.size());
    EXPECT_FALSE(VelisaShared::live());
    // Left in place, the damaged file would make the factory refuse the next instance as well, and
    // those of later tests that share the folder.
    std::remove((folder + "Velisa.con").c_str());
    // A working instance writes the file back as it goes.
    { Velisa v(VelisaTest::host); }
    EXPECT_EQ(MvTest::readFile(folder + "Velisa.con").size(), 463u);
}

TEST_F(VelisaLife, SetProgramIgnoresOtherIndexesAndReappliesTheCurrentOne) {
    CountingVelisa v;
    const int waves = v.waves;
    ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1);
    // The capture spans just the one call, so the text searched below is what setProgram(1) wrote.
    testing::internal::CaptureStderr();
    v.setProgram(1);
    const std::string log = testing::internal::GetCapturedStderr();
    ::unsetenv("QUORVIN_DEBUG_OUTPUT");
    EXPECT_NE(log.find("<ERROR> setProgram() - program out of range. : 1"), std::string::npos) << log;
    EXPECT_EQ(v.waves, waves);
    EXPECT_EQ(v.getProgram(), 0);
    // An index of -1 stands for the current program and applies it again. With the default
    // program, that is 15 melody parts and one kit: 15 * 2 + 65 = 95 wave selections.
    v.setProgram(-1);
    // Every wave parameter was applied again: two per melody part, 65 per kit.
    EXPECT_EQ(v.waves - waves, 15 * 2 + 65);
    // A re-applied program stops and releases nothing.
    EXPECT_EQ(v.releases, 0);
    char name[64];
    EXPECT_FALSE(v.getProgramNameIndexed(0, 1, name));
    EXPECT_TRUE(v.getProgramNameIndexed(0, 0, name));
}

TEST_F(VelisaLife, StoreGlobalsConvertsBackFromEngineUnits) {
    Velisa v(VelisaTest::host);
    struct {
        int index;
        // The value given to applyParameter, and what storeGlobals reads back from the engine.
        // They differ where the engine works in steps: 0.51 * 96 = 48.96 becomes 49, stored as 49
        // / 96, and 0.5 * 1023 = 511.5 becomes 512, stored as 512 / 1023 = 0.50048876. Switches
        // come back as 0 or 1.
        float applied, stored;
    } cases[] = {
        {0, 0.3f, 0.3f},        {1, 0.61f, 0.61f}, {2, 0.75f, 0.75f}, {2, 0.51f, 49.0f / 96},
        {3, 0.5f, 0.50048876f}, {3, 0.0f, 0.0f},   {4, 0.2f, 0.0f},   {5, 0.7f, 1.0f},
        {6, 0.3f, 0.25f},       {7, 0.4f, 0.0f},   {8, 0.6f, 1.0f},   {9, 0.123f, 0.123f},
        {16, 0.9f, 0.9f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        v.applyParameter(k.index, k.applied);
        v.storeGlobals(-1, true);
        EXPECT_NEAR(v.getParameterValue(k.index), k.stored, 1e-7);
    }
    // Without the sends, the chorus and reverb values stay as stored.
    v.applyParameter(9, 0.5f);
    uint8_t data[kSize];
    std::memcpy(data, v.programData(), kSize);
    // The engine has 0.5 for parameter 9 and the program sent now says 0.2. Reading 0.2 afterwards
    // shows that the program's value was not overwritten from the engine.
    setParam(data, 9, 0.2f);
    ASSERT_EQ(v.vendorSpecific(VelisaTest::code("prog"), 0, data, 0), 0);
    EXPECT_EQ(v.getParameterValue(9), 0.2f);
}

TEST_F(VelisaLife, GMDefaultKeepsGlobalsAndResetsTheParts) {
    Velisa v(VelisaTest::host);
    v.applyParameter(0, 0.25f);
    v.applyParameter(8, 0.0f);
    v.applyParameter(pidx(3, 20), 0.1f);
    v.setPartName(3, "Some patch name that is long");
    // A part record keeps 24 bytes for the name, so 23 characters and the terminating zero fit and
    // the rest is cut.
    EXPECT_STREQ(v.getPartName(3), "Some patch name that is");
    v.loadGMDefault();
    EXPECT_EQ(v.getParameterValue(0), 0.25f);
    // The sends come back with the default program.
    EXPECT_EQ(v.getParameterValue(8), 1.0f);
    EXPECT_EQ(v.getParameterValue(pidx(3, 20)), 0.7071068f);
    EXPECT_STREQ(v.getPartName(3), "");
    char name[64];
    v.getProgramName(name);
    EXPECT_STREQ(name, "GM Default");
    v.applyParameter(pidx(5, 21), 0.9f);
    v.clearPartPatch(5);
    EXPECT_EQ(v.getParameterValue(pidx(5, 21)), 0.5f);
}

TEST_F(VelisaLife, ChunkRoundTripsAndBytesSwapForTheOtherMarker) {
    Velisa a(VelisaTest::host);
    a.applyParameter(pidx(2, 20), 0.4f);
    void* data = nullptr;
    ASSERT_EQ(a.getChunk(&data, false), kSize);
    // The pointer from getChunk belongs to the plug-in; the test copies the bytes and does not
    // free it.
    std::vector<uint8_t> saved(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + kSize);
    Velisa b(VelisaTest::host);
    ASSERT_EQ(b.setChunk(saved.data(), kSize, false), 1);
    EXPECT_EQ(0, std::memcmp(b.programData(), saved.data(), kSize));

    auto big = pythonChunk("big", 2, kSize);
    ASSERT_EQ(b.setChunk(big.data(), kSize, false), 1);
    const uint8_t* d = b.programData();
    EXPECT_EQ(d[0], 'L');
    // Version 2 in big-endian order is the bytes 00 00 00 02, which read as little-endian give
    // 0x02000000. The marker does change to L, so the version field of a loaded program can't be
    // taken at face value.
    EXPECT_EQ(getI32(d, kVersion), 0x02000000);  // not swapped
    EXPECT_STREQ(reinterpret_cast<const char*>(d + kName), "Fixture 1");
    int checked = 0;
    for (int i = 0; i < kStored; ++i) {
        if (isWave(i, b)) continue;
        ASSERT_EQ(param(d, i), fixtureValue(i)) << i;
        ++checked;
    }
    // Guards against a loop that skips too much. At most 640 parameters may be skipped, which
    // allows nine kits (9 * 65 + 7 * 2 = 599) but not ten (662).
    EXPECT_GT(checked, 28000);
    for (int p = 0; p < 16; ++p) {
        // 300 and above needs both bytes, and the next field is negative, so a missed swap or a
        // lost sign would show in these 16-bit fields.
        EXPECT_EQ(getI16(d, partRecord(p) + 24), p + 300);
        EXPECT_EQ(getI16(d, partRecord(p) + 26), -p - 2);
        EXPECT_EQ(getI32(d, kDrumNoteSel + 4 * p), 4 * p);
    }
    EXPECT_EQ(getF32(d, kTempo), 133.5f);
    EXPECT_EQ(d[kFollowTempo], 0);
    EXPECT_EQ(getI32(d, kPage), 3);
    EXPECT_EQ(getI32(d, kSelectedPart), 7);
    EXPECT_EQ(getI16(d, kTailValue), -12345);
    EXPECT_EQ(b.getProgram(), 0);
}

TEST_F(VelisaLife, OlderLayoutsConvertByTheOffsetTable) {
    for (int size : {115188, 115192, 115195}) {
        SCOPED_TRACE(size);
        Velisa v(VelisaTest::host);
        // Parameter 6 gets a value unlike its fixture value of 6 / 997, so the loop below can tell
        // a kept value from a loaded one.
        v.applyParameter(6, 0.5f);
        uint8_t before[kSize];
        std::memcpy(before, v.programData(), kSize);
        auto old = pythonChunk(std::to_string(size), 1, size);
        ASSERT_EQ(v.setChunk(old.data(), size, false), 1);
        const uint8_t* d = v.programData();
        EXPECT_STREQ(reinterpret_cast<const char*>(d + kName), "Fixture 1");
        for (int i = 0; i < kStored; ++i) {
            if (isWave(i, v)) continue;
            // The two longer layouts have no value for parameter 6 that is taken over, so the
            // instance keeps its own 0.5. The 115188 layout stores the floats as the current one
            // does and replaces it.
            const float want = i == 6 && size != 115188 ? 0.5f : fixtureValue(i);
            ASSERT_EQ(param(d, i), want) << i;
        }
        for (int p = 0; p < 16; ++p) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + partRecord(p))),
                      "Pt" + std::to_string(p / 10) + std::to_string(p % 10));
            EXPECT_EQ(getI16(d, partRecord(p) + 24), p + 300);
            EXPECT_EQ(getI32(d, kDrumNoteSel + 4 * p), 4 * p);
        }
        EXPECT_EQ(getF32(d, kTempo), 133.5f);
        // The 115195 layout holds this switch as a four-byte integer, packed as 0x100. Its lowest
        // byte is 0, so a conversion that copied one byte would give 0; the whole integer has to
        // be tested.
        EXPECT_EQ(d[kFollowTempo], size == 115195 ? 1 : 0);
        // The older layouts bring no page over, so the one the instance showed before stays.
        EXPECT_EQ(getI32(d, kPage), getI32(before, kPage));
        EXPECT_EQ(getI32(d, kSelectedPart), 7);
        EXPECT_EQ(getI16(d, kTailValue), -12345);
    }
}

TEST_F(VelisaLife, ChunksOfOtherSizesAreRefusedAndChangeNothing) {
    Velisa v(VelisaTest::host);
    v.applyParameter(pidx(1, 20), 0.33f);
    uint8_t before[kSize];
    std::memcpy(before, v.programData(), kSize);
    // Size and version are judged together: 115188 bytes load as version 1 in the test above, and
    // the same length marked version 2 is refused.
    auto v2 = pythonChunk("115188", 2, 115188);
    auto v1long = pythonChunk("cur", 1, kSize + 1);
    const struct {
        const void* data;
        // The short entries also check that the size is looked at before the header, since a
        // two-byte chunk ends before its version field does.
        int32_t size;
    } cases[] = {{v2.data(), 115188}, {v1long.data(), kSize + 1}, {"L\1", 2}, {"", 0}, {v2.data(), 1000}};
    ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStderr();
    // This extra call is made for its log text. The +4 is the difference from the current size:
    // 115188 - 115184.
    v.setChunk(v2.data(), 115188, false);
    const std::string log = testing::internal::GetCapturedStderr();
    ::unsetenv("QUORVIN_DEBUG_OUTPUT");
    EXPECT_NE(log.find("(i) ChunkSize: 115188 (+4) / Version: 2\n<ERROR> Invalid Chunk Size"),
              std::string::npos)
        << log;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        // Without clearing for each case, the messages would pile up and the count of exactly one
        // would fail from the second refusal on.
        podoClearPendingMessages();
        EXPECT_EQ(v.setChunk(const_cast<void*>(k.data), k.size, false), 0);
        EXPECT_EQ(0, std::memcmp(v.programData(), before, kSize));
        podoPendingMessage m[kPodoPendingMessages];
        ASSERT_EQ(podoPendingMessagesCopy(m, kPodoPendingMessages), 1);
        EXPECT_STREQ(m[0].text, "Invalid Chunk Size\n\nTotal recall cannot be proceed.");
    }
    // A version-1 chunk of the current size is taken as it is.
    auto v1 = pythonChunk("cur", 1, kSize);
    EXPECT_EQ(v.setChunk(v1.data(), kSize, false), 1);
    EXPECT_EQ(param(v.programData(), 20), fixtureValue(20));
}

TEST_F(VelisaLife, PresetChunkKeepsTheInstancesGlobals) {
    Velisa v(VelisaTest::host);
    v.applyParameter(0, 0.2f);
    v.applyParameter(13, 0.6f);
    auto c = pythonChunk("cur", 2, kSize);
    // The third argument marks a preset. The globals then stay with the instance (the chunk has 0
    // and 13 / 997 for the two checked), while the parts and the tempo come from the chunk.
    EXPECT_EQ(v.setChunk(c.data(), kSize, true), 1);
    EXPECT_EQ(v.getParameterValue(0), 0.2f);
    EXPECT_EQ(v.getParameterValue(13), 0.6f);
    EXPECT_EQ(v.getParameterValue(pidx(4, 21)), fixtureValue(pidx(4, 21)));
    EXPECT_EQ(getF32(v.programData(), kTempo), 133.5f);
    EXPECT_EQ(v.getProgram(), 0);
}

TEST_F(VelisaLife, StoredValuesAreHeldToTheUnitRangeWhateverTheirSource) {
    Velisa v(VelisaTest::host);
    auto c = pythonChunk("cur", 2, kSize);
    const float bad[] = {5.0f, NAN, -3.0f, INFINITY};
    for (int k = 0; k < 4; ++k) setParam(c.data(), pidx(k, 22), bad[k]);
    ASSERT_EQ(v.setChunk(c.data(), kSize, false), 1);
    // Too large and infinite values end at 1, negative ones at 0. NaN becomes 0 as well, and that
    // needs care in the code, because every ordered comparison with NaN is false.
    const float want[] = {1.0f, 0.0f, 0.0f, 1.0f};
    // The engine's voice limit is the stored value times 64, so a value let through unclamped,
    // such as 5.0, would ask for 320 voices.
    const int voices[] = {64, 0, 0, 64};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v.getParameterValue(pidx(k, 22)), want[k]);
        EXPECT_EQ(v.target().part[k].voiceLimit, voices[k]);
    }
    // The same bound applies to a single parameter change: 64.0 is held to 1.0 and gives 64
    // voices, not 4096.
    v.applyParameter(pidx(0, 22), 64.0f);
    EXPECT_EQ(v.target().part[0].voiceLimit, 64);
}

TEST_F(VelisaLife, VendorSpecificRequests) {
    CountingVelisa v;
    uint8_t buffer[kSize] = {};
    void* address = nullptr;
    struct Case {
        const char* what;
        int32_t index, value;
        void* ptr;
        // For chnk this picks the meaning of ptr: at 0 it is the address of a pointer to be set,
        // at 1 a buffer of kSize bytes to be filled.
        float opt;
        intptr_t result;
    } cases[] = {
        {"chnk copy out", VelisaTest::code("chnk"), 0, &address, 0.0f, kSize},
        {"chnk into buffer", VelisaTest::code("chnk"), 0, buffer, 1.0f, kSize},
        {"chnk without buffer", VelisaTest::code("chnk"), 0, nullptr, 1.0f, 0},
        {"anof", VelisaTest::code("anof"), 0, nullptr, 0, 0},
        {"asof", VelisaTest::code("asof"), 0, nullptr, 0, 0},
        {"idle", VelisaTest::code("idle"), 0, nullptr, 0, 0},
        {"draw", VelisaTest::code("draw"), 1, nullptr, 0, 0},
        {"host pHst", VelisaTest::code("host"), VelisaTest::code("pHst"), buffer, 0,
         reinterpret_cast<intptr_t>(buffer)},
        {"host pHst keeps", VelisaTest::code("host"), VelisaTest::code("pHst"), nullptr, 0,
         reinterpret_cast<intptr_t>(buffer)},
        {"host bMtO on", VelisaTest::code("host"), VelisaTest::code("bMtO"), nullptr, 0.0f, 0},
        {"host pSPr", VelisaTest::code("host"), VelisaTest::code("pSPr"), buffer, 0, 0},
        {"host pTim", VelisaTest::code("host"), VelisaTest::code("pTim"), buffer + 8, 0, 0},
        {"stCA Whee without editor", VelisaTest::code("stCA"), VelisaTest::code("Whee"), nullptr, 3.0f, 0},
        {"unknown", VelisaTest::code("zzzz"), 0, nullptr, 0, 0},
    };
    // The cases share one instance and run in table order. The second pHst passes null and expects
    // the pointer stored by the first, so the two must stay in this order.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(v.vendorSpecific(k.index, k.value, k.ptr, k.opt), k.result);
    }
    ASSERT_NE(address, nullptr);
    // The caller gets the address of a separate copy, not of the live program.
    EXPECT_NE(address, v.programData());
    EXPECT_EQ(0, std::memcmp(address, v.programData(), kSize));
    EXPECT_EQ(0, std::memcmp(buffer, v.programData(), kSize));
    // anof releases the 16 parts; every stop of asof and idle releases its part too.
    EXPECT_EQ(v.releases, 48);
    EXPECT_GE(v.stops, 32);
    // The bMtO request reads its opt value in reverse: 0 switches single-pair output on, and the 1
    // sent below switches it off.
    EXPECT_TRUE(v.singlePairOutput());
    // The host requests store the addresses without writing through them, which is why buffer
    // could still be compared with the program above.
    EXPECT_EQ(v.hostParameterCallback(), buffer);
    EXPECT_EQ(v.hostTimeInfo(), buffer + 8);
    v.vendorSpecific(VelisaTest::code("host"), VelisaTest::code("bMtO"), nullptr, 1.0f);
    EXPECT_FALSE(v.singlePairOutput());
    // VelisaTest::code("prog") data is byte-ordered like a chunk's.
    auto big = pythonChunk("big", 2, kSize);
    v.vendorSpecific(VelisaTest::code("prog"), 0, big.data(), 0);
    EXPECT_EQ(v.programData()[0], 'L');
    EXPECT_EQ(v.getParameterValue(20), fixtureValue(20));
    EXPECT_EQ(getF32(v.programData(), kTempo), 133.5f);
}

TEST_F(VelisaLife, ProgramTempoAndReapplication) {
    Velisa v(VelisaTest::host);
    uint8_t data[kSize];
    const float tempos[] = {133.5f, NAN, -5.0f, 0.0f, INFINITY};
    const double want[] = {133.5, 120, 120, 120, 120};
    for (int k = 0; k < 5; ++k) {
        // The program is copied afresh on each pass and already holds the tempo from the last one.
        // A tempo that is not finite and positive gives 120, not the 133.5 set first.
        std::memcpy(data, v.programData(), kSize);
        putF32(data, kTempo, tempos[k]);
        v.vendorSpecific(VelisaTest::code("prog"), 0, data, 0);
        EXPECT_EQ(v.programTempo(), want[k]) << k;
    }
    // A whole program is applied without normalising its ranges; a
    // re-applied layer normalises them.
    std::memcpy(data, v.programData(), kSize);
    // The key range is put in upside down, low 100 and high 20. The program request leaves it so,
    // and reapplyParts(-1) swaps the ends to 20 and 100.
    setParam(data, pidx(0, 698), 100 / 127.0f);
    setParam(data, pidx(0, 699), 20 / 127.0f);
    setParam(data, pidx(9, 1803), 1.0f);
    setParam(data, pidx(9, 1804), 0.0f);
    v.vendorSpecific(VelisaTest::code("prog"), 0, data, 0);
    EXPECT_EQ(v.target().part[0].melody.keyLow, 100);
    v.reapplyParts(-1);
    EXPECT_EQ(v.target().part[0].melody.keyLow, 20);
    EXPECT_EQ(v.target().part[0].melody.keyHigh, 100);
    EXPECT_EQ(v.target().part[9].kitLow, 0);
    EXPECT_EQ(v.target().part[9].kitHigh, 127);
    // The swap reaches the stored program too, not just the engine: the kit's upper end was sent
    // as 0 and now reads 1.0, which is key 127.
    EXPECT_FLOAT_EQ(v.getParameterValue(pidx(9, 1804)), 1.0f);
}

TEST_F(VelisaLife, HostAnswers) {
    Velisa v(VelisaTest::host);
    vst2::VstPinProperties pin{};
    EXPECT_TRUE(v.getOutputProperties(3, &pin));
    EXPECT_STREQ(pin.label, "Velisa sub");
    EXPECT_EQ(pin.flags, vst2::kVstPinIsActive | vst2::kVstPinIsStereo);
    EXPECT_FALSE(v.getOutputProperties(4, &pin));
    EXPECT_FALSE(v.getInputProperties(0, &pin));
    // In canDo answers 1 means yes and -1 means a definite no.
    EXPECT_EQ(v.canDo("receiveVstTimeInfo"), 1);
    EXPECT_EQ(v.canDo("sendVstEvents"), -1);
    EXPECT_EQ(v.getVendorVersion(), 1003);
    float l[8] = {1, 1, 1, 1, 1, 1, 1, 1}, r[8] = {1}, l2[8] = {1}, r2[8] = {1};
    float* outs[4] = {l, r, l2, r2};
    // A null input list must be accepted, as the plug-in has no inputs. The buffer l is filled
    // with ones beforehand, so the zeros checked next must have been written by this call.
    v.processReplacing(nullptr, outs, 8);
    for (float x : l) EXPECT_EQ(x, 0.0f);
    v.setSampleRate(48000.0f);
    EXPECT_EQ(v.engineSampleRate(), 48000.0f);
    // A new rate has to reach the insert effects as well as the engine.
    EXPECT_EQ(v.insertEffect(0, 0)->sampleRate(), 48000.0f);
    // NaN is ignored and the last good rate stays in force.
    v.setSampleRate(NAN);
    EXPECT_EQ(v.engineSampleRate(), 48000.0f);
}

}  // namespace
