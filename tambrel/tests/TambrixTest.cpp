// The plug-in class in the test process: each test gets its own install and
// user folders (through the key store and XDG_DATA_HOME), fixtures are packed
// by Python's struct, and written files are read back by it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "podo/File.h"
#include "podo/Presenter.h"
#include "podo/fx/CIFXTypes.h"
#include "sys/os/KeyStore.h"
#include "sys/vstsdk/Entry.h"
#include "tambrel/Tambrix.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

// The callback hands out a pointer to this record, so it has to outlive the call and cannot be a
// local there.
vst2::VstTimeInfo g_time{};

// A minimal host: it reports VST 2.4, a tempo of 120 at 44100 Hz, and 0 for every other opcode.
// kVstTempoValid is the only flag set, so position and transport fields are not offered as valid.
intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterGetTime) {
        g_time.tempo = 120;
        g_time.sampleRate = 44100;
        g_time.flags = vst2::kVstTempoValid;
        return reinterpret_cast<intptr_t>(&g_time);
    }
    return 0;
}

// A missing file reads as an empty vector, so callers that need the file check its size or
// contents.
std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Copies the waiting messages without removing them: two calls in a row give the same texts. A
// test that wants only the later ones calls podoClearPendingMessages first.
std::vector<std::string> pendingTexts() {
    podoPendingMessage m[kPodoPendingMessages];
    const int n = podoPendingMessagesCopy(m, kPodoPendingMessages);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.emplace_back(m[i].text);
    return out;
}

// Python helpers shared by the fixture scripts.
const char* kPy = R"(
import struct, sys
def entry(state=0, code=0, mn=0.0, mx=1.0, rev=0, e='<'):
    return struct.pack(e + 'BhffB', state, code, mn, mx, rev)
def legacy_entry(code=0, mn=0.0, mx=1.0, rev=0, e='<'):
    return struct.pack(e + 'BBhffB3x', 0, 0, code, mn, mx, rev)
def program(name, values, entries=None, legacy=False):
    b = struct.pack('<24s31f', name.encode(), *values)
    if legacy:
        es = entries or [legacy_entry() for _ in range(52)]
    else:
        es = entries or [entry() for _ in range(52)]
    return b + b''.join(es)
def values(k):
    v = [0.0] * 31
    v[0] = 1.0; v[3] = 26 / 127; v[6] = 0.45; v[7] = 0.3; v[8] = 0.5
    v[15] = 0.0; v[16] = 0.0; v[20] = k / 1000.0
    return v
MIDI_HEADER = b'Quorvin -Tambrel   -MIDI Assign       \x1a\x00'
CON_HEADER = b'Quorvin -Tambrel   -Configuration     \x1a\x00'
def fx(bank, chunk, cur=0, fxid=b'QVF1', magic=None, size=None):
    if bank:
        head = struct.pack('>4si4si4siii', b'CcnK', 0, magic or b'FBCh', 1, fxid, 1, 128, cur) + bytes(124)
    else:
        head = struct.pack('>4si4si4sii28s', b'CcnK', 0, magic or b'FPCh', 1, fxid, 1, 31, b'name')
    body = head + struct.pack('>i', len(chunk) if size is None else size) + chunk
    return body[:4] + struct.pack('>i', len(body) - 8) + body[8:]
)";

// Runs a script behind the helpers above. A program they pack is 148 + 52 * 12 = 772 bytes, or 148
// + 52 * 16 = 980 in the older form, whose entries carry one more leading byte and three of
// padding. The ASSERT leaves this function only; the calling test goes on after a failed script.
void py(const std::string& script, const std::vector<std::string>& args = {}) {
    const auto r = MvTest::python(std::string(kPy) + script, args);
    ASSERT_EQ(r.status, 0) << r.err;
}

// As py, but returns what the script printed. EXPECT stands here because gtest's ASSERT macros
// need a function that returns void.
std::string pyOut(const std::string& script, const std::vector<std::string>& args = {}) {
    const auto r = MvTest::python(std::string(kPy) + script, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// gtest builds a new fixture for each test, so each has its own folders. What the plug-in class
// keeps in statics is shared by the whole process and is not covered by that: the tests set the
// settings value themselves before they check it.
class TambrixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "install");
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "keys");
        // The install path is stored with its trailing slash. The key is written first and
        // XDG_CONFIG_DIRS then points the key store at that folder, so an instance made later
        // finds this install and not one on the machine.
        ASSERT_TRUE(Sys::Os::writeKeyUnder((dir_ / "keys").string(), "Software\\Quorvin\\Tambrel", "Path",
                                           (dir_ / "install").string() + "/"));
        ::setenv("XDG_CONFIG_DIRS", (dir_ / "keys").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        // Messages and the slot clipboard belong to the process, not to an instance; without these
        // two calls, what one test left behind would reach the next.
        podoClearPendingMessages();
        Tambrix::clearSlotClipboard();
    }
    // Instances held by a test are destroyed when its body ends, before this runs, so the files
    // their destructors write still go to the temporary data folder. An instance kept longer, say
    // in a fixture member, would save somewhere else.
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_DIRS");
        ::unsetenv("XDG_DATA_HOME");
    }
    fs::path app() const { return dir_ / "data" / "Quorvin" / "Tambrel"; }
    fs::path install() const { return dir_ / "install"; }

    // Goes through the plug-in's own factory, as a host would, and sets rate and block size before
    // any resume. The caller owns the instance; letting go of it runs the destructor, which may
    // save settings and assignments, so the moment of destruction matters in several tests.
    std::unique_ptr<Tambrix> make() {
        AudioEffect* e = createEffectInstance(hostCallback);
        EXPECT_NE(e, nullptr);
        auto* t = static_cast<Tambrix*>(e);
        t->setSampleRate(44100);
        t->setBlockSize(512);
        return std::unique_ptr<Tambrix>(t);
    }
    void writeAppFile(const char* name, const std::vector<uint8_t>& b) {
        fs::create_directories(app());
        writeAll(app() / name, b);
    }

    MvTest::TempDir dir_;
};

// --- start-up ------------------------------------------------------------

TEST_F(TambrixTest, BlankStartShowsOneErrorAndCarriesTheFactoryAssignments) {
    auto t = make();
    const auto texts = pendingTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Tambrel.fxb"), std::string::npos) << texts[0];
    for (int p = 0; p < 128; ++p) ASSERT_STREQ(t->program(p).name, "<empty>");
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(t->slot(s).on, 0);
        EXPECT_EQ(t->slot(s).type, 0);
        EXPECT_EQ(t->getParameter(6 + 3 * s), 0.5f);
    }
    // Controllers 16..30 on the type, on/off and parameters of each slot.
    const int expect[15] = {3, 0, 6, 7, 8, 4, 1, 9, 10, 11, 5, 2, 12, 13, 14};
    // Controllers 16 to 20 go to slot 1 in the order type, switch, three knobs; 21 to 25 do the
    // same for slot 2 and 26 to 30 for slot 3. Later tests build on this: controller 16 is slot
    // 1's type, 18 is parameter 6 and 21 is slot 2's type.
    for (int k = 0; k < 15; ++k) EXPECT_EQ(int(t->globalLayer()[expect[k]].code), 16 + k) << k;
}

TEST_F(TambrixTest, DestructionWritesSettingsAndAssignmentsThatPythonReads) {
    // The temporary is destroyed in the same statement, so both files are on disk when the next
    // line looks at them.
    make().reset();
    // 49 bytes are the 40-byte header, version and count of 4 bytes each, and one settings byte.
    // The assignment file is 40 + 8 + 52 * 12 = 672.
    EXPECT_EQ(fs::file_size(app() / "Tambrel.con"), 49u);
    EXPECT_EQ(fs::file_size(app() / "Tambrel.ma"), 672u);
    const std::string out = pyOut(R"(
d = open(sys.argv[1], 'rb').read()
assert d[:40] == CON_HEADER, d[:40]
print(struct.unpack('<IIB', d[40:49]))
m = open(sys.argv[2], 'rb').read()
assert m[:40] == MIDI_HEADER
v, n = struct.unpack('<II', m[40:48])
codes = [struct.unpack('<BhffB', m[48 + 12 * i:60 + 12 * i])[1] for i in range(52)]
print(v, n, codes[3], codes[0], codes[14], codes[20])
)",
                                  {(app() / "Tambrel.con").string(), (app() / "Tambrel.ma").string()});
    // 16908288 is 0x01020000, the settings version. Entries 3, 0 and 14 carry controllers 16, 17
    // and 30 of the factory layout, and entry 20 has none.
    EXPECT_EQ(out, "(16908288, 1, 0)\n1050 52 16 17 30 0\n");

    // Another instance with nothing changed (a host's scan) rewrites neither.
    const auto inode = [](const fs::path& p) {
        // Saves go through a temporary name, as the next test shows, so a file written again would
        // be a new one with another inode. Comparing inodes finds a rewrite even when the contents
        // are the same.
        struct ::stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_ino;
    };
    const auto con = inode(app() / "Tambrel.con"), ma = inode(app() / "Tambrel.ma");
    make().reset();
    EXPECT_EQ(inode(app() / "Tambrel.con"), con);
    EXPECT_EQ(inode(app() / "Tambrel.ma"), ma);
    EXPECT_FALSE(fs::exists(app() / "Tambrel.ma.tmp"));
}

TEST_F(TambrixTest, SaveFailuresAtDestructionNameEachFile) {
    auto t = make();
    // The settings were present before; a failed save must not lose them.
    Tambrix::setConfigSettings(1);
    ASSERT_EQ(t->writeConfigFile(), 0);
    const auto before = readAll(app() / "Tambrel.con");
    // Both the settings and an assignment now differ from what was last saved, so the destructor
    // has a reason to write each file; an unchanged instance writes neither.
    Tambrix::setConfigSettings(0);
    t->assignCode(true, 6, 55);
    fs::remove(app() / "Tambrel.ma");
    // The files cannot be replaced: their temporary names are taken by folders.
    fs::create_directories(app() / "Tambrel.con.tmp");
    // A folder under the temporary name makes the write fail whatever the user's rights, which a
    // read-only file would not do for root.
    fs::create_directories(app() / "Tambrel.ma.tmp");
    podoClearPendingMessages();
    // Destruction does the saving. The messages outlive the instance, so they can still be read
    // after it is gone.
    t.reset();
    const auto texts = pendingTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("Tambrel.con"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("Tambrel.ma"), std::string::npos) << texts[1];
    for (const auto& text : texts) EXPECT_NE(text.find(podoFileErrorText(3)), std::string::npos) << text;
    // The old settings file is intact, still with the value 1, since the failure came before it
    // was replaced. The assignment file was removed above and must not appear half written.
    EXPECT_EQ(readAll(app() / "Tambrel.con"), before);
    EXPECT_FALSE(fs::exists(app() / "Tambrel.ma"));
}

// --- chunks, programs, names, clipboard -----------------------------------

TEST_F(TambrixTest, ChunksRoundTripConvertAndRefuseOtherSizes) {
    // Makes three banks: a current one, the same with tempo 130 and the wet switch in program 5,
    // and an older one of 128 * 980 = 125440 bytes. The older entries cycle through codes 40, 41
    // and 42, so entry 4 holds 40 + 4 % 3 = 41, which is checked below.
    py(R"(
progs = [program('P%d' % k, values(k)) for k in range(128)]
open(sys.argv[1], 'wb').write(b''.join(progs))
progs[5] = program('Tempo', [0.0] * 15 + [130.0, 1.0] + [0.0] * 14)
open(sys.argv[1] + '.b', 'wb').write(b''.join(progs))
leg = [program('L%d' % k, values(k), [legacy_entry(code=40 + (i % 3)) for i in range(52)], True) for k in range(128)]
open(sys.argv[2], 'wb').write(b''.join(leg))
)",
       {(dir_ / "bank").string(), (dir_ / "legacy").string()});
    auto t = make();
    const auto bank = readAll(dir_ / "bank");
    ASSERT_EQ(bank.size(), 98816u);
    std::vector<uint8_t> in = bank;
    ASSERT_EQ(t->setChunk(in.data(), static_cast<int32_t>(in.size()), false), 1);
    void* data = nullptr;
    // The pointer is set to memory that the plug-in keeps; the test reads it and does not free it.
    // It is fetched anew after each change before it is read.
    const int32_t n = t->getChunk(&data, false);
    ASSERT_EQ(n, 98816);
    EXPECT_EQ(std::memcmp(data, bank.data(), bank.size()), 0);
    // Loading a bank also puts the current program into force: value 3 is 26 / 127, so slot 1 now
    // runs type 26.
    EXPECT_EQ(t->slot(0).type, 26);

    // Values 15 and 16 are the tempo override and switch in force.
    in = readAll(dir_ / "bank.b");
    // Program 5 is chosen before the load, because a bank chunk keeps the current index and
    // applies that program. This is what brings its tempo of 130 into force.
    t->setProgram(5);
    ASSERT_EQ(t->setChunk(in.data(), static_cast<int32_t>(in.size()), false), 1);
    EXPECT_EQ(t->getProgram(), 5);
    EXPECT_EQ(t->tempoOverrideValue(), 130.0f);
    t->setParameter(15, 0);
    t->setProgram(0);
    ASSERT_EQ(t->getChunk(&data, false), 98816);
    // The chunk is read as an array of TambrixProgram, which works because the structure has the
    // chunk's own 772-byte layout. Padding added to it would break this and the format alike.
    const auto* progs = static_cast<const TambrixProgram*>(data);
    EXPECT_EQ(progs[9].values[15], 0.0f);
    // Value 20 was k / 1000 for program k, so program 9 holds 0.009; a value without a parameter
    // of its own is still kept.
    EXPECT_EQ(progs[9].values[20], 0.009f);

    // 125440: every older record converts, every state 0.
    in = readAll(dir_ / "legacy");
    ASSERT_EQ(in.size(), 125440u);
    ASSERT_EQ(t->setChunk(in.data(), static_cast<int32_t>(in.size()), false), 1);
    for (int p = 0; p < 128; ++p) {
        ASSERT_EQ(std::string(t->program(p).name), "L" + std::to_string(p));
        ASSERT_EQ(int(t->program(p).assignments[4].code), 41);
        ASSERT_EQ(t->program(p).assignments[4].state, 0);
    }
    // Program form: 772 and 980; other sizes refused with the message.
    std::vector<uint8_t> prog(bank.begin() + 772 * 3, bank.begin() + 772 * 4);
    ASSERT_EQ(t->setChunk(prog.data(), 772, true), 1);
    EXPECT_STREQ(t->program(t->getProgram()).name, "P3");
    ASSERT_EQ(t->getChunk(&data, true), 772);
    // 148 bytes cover the name and the 31 values; the assignment entries after them are not
    // compared here.
    EXPECT_EQ(std::memcmp(data, prog.data(), 148), 0);
    std::vector<uint8_t> legProg(in.begin(), in.begin() + 980);
    ASSERT_EQ(t->setChunk(legProg.data(), 980, true), 1);
    EXPECT_STREQ(t->program(t->getProgram()).name, "L0");

    podoClearPendingMessages();
    const TambrixProgram before = t->program(0);
    // Sizes one byte off the accepted ones on either side, and 0. Those below 1000 are sent as
    // programs and the other two as banks, which decides the wording of the message.
    for (int32_t size : {0, 771, 773, 98815, 98817}) {
        // The extra byte keeps the vector from being empty, so data() is a real pointer even for
        // size 0 and the size alone causes the refusal.
        std::vector<uint8_t> junk(static_cast<std::size_t>(size) + 1, 0x41);
        EXPECT_EQ(t->setChunk(junk.data(), size, size < 1000), 0) << size;
    }
    EXPECT_EQ(std::memcmp(&before, &t->program(0), sizeof before), 0);
    const auto texts = pendingTexts();
    ASSERT_EQ(texts.size(), 5u);
    // Each refusal adds one message in the order of the loop: index 1 is the program of 771 bytes
    // and index 3 the bank of 98815.
    EXPECT_NE(texts[1].find("Unknown Chunk Size (Preset)"), std::string::npos);
    EXPECT_NE(texts[1].find("771 bytes"), std::string::npos);
    EXPECT_NE(texts[3].find("Unknown Chunk Size (Bank)"), std::string::npos);
}

TEST_F(TambrixTest, ProgramsSwitchCopyAndNameWithinTwentyThreeCharacters) {
    auto t = make();
    t->setParameter(0, 1.0f);
    t->setParameter(3, 26 / 127.0f);
    t->assignCode(false, 6, 50);
    char name[64] = "A name that is thirty chars!!";
    t->setProgramName(name);
    char got[64];
    t->getProgramName(got);
    // A name field has 24 bytes, the last for the terminator, so the name is cut after 23
    // characters.
    EXPECT_STREQ(got, "A name that is thirty c");
    EXPECT_TRUE(t->copyProgram(7));
    // copyProgram leaves the selection where it was, while copyProgramTo at the end of this test
    // moves to its target.
    EXPECT_EQ(t->getProgram(), 0);
    t->setProgram(7);
    EXPECT_EQ(t->slot(0).type, 26);
    EXPECT_EQ(int(t->liveAssignments()[6].code), 50);
    EXPECT_TRUE(t->getProgramNameIndexed(0, 7, got));
    EXPECT_STREQ(got, "A name that is thirty c");
    EXPECT_FALSE(t->getProgramNameIndexed(0, 128, got));
    // The override carries over into the program about to be applied.
    t->setParameter(15, 140.0f);
    t->setProgram(2);
    EXPECT_EQ(t->getParameter(15), 140.0f);
    // Program 2 was never touched, so its slot 1 is off; the tempo is the one thing carried over
    // from the program before.
    EXPECT_EQ(t->slot(0).type, 0);
    t->copyProgramTo(200);  // ignored
    // The call with 200 lies outside 0 to 127 and must not move the selection; the one with 9
    // copies and selects.
    t->copyProgramTo(9);
    EXPECT_EQ(t->getProgram(), 9);
}

TEST_F(TambrixTest, SlotClipboardIsSharedByTwoInstances) {
    auto a = make();
    auto b = make();
    podoClearPendingMessages();
    // The fixture emptied the clipboard, so this paste has nothing to put down and leaves a
    // message instead.
    b->pasteSlot(1);
    ASSERT_EQ(pendingTexts().size(), 1u);
    EXPECT_NE(pendingTexts()[0].find("no copied data"), std::string::npos);
    // Indices 1, 4 and 9 are the switch, type and first knob of slot 2, which is slot index 1 in
    // the calls.
    a->setParameter(1, 1.0f);
    a->setParameter(4, 26 / 127.0f);
    a->setParameter(9, 0.45f);
    a->assignCode(false, 9, 44);
    a->copySlotToClipboard(1);
    b->assignCode(false, 6, 55);  // learned in slot 1 of b: kept by the paste
    // Pasting into slot index 2 moves each index along with its slot: knob 9 and its code 44 land
    // on 9 + 3 = 12. Only entries of the target slot change, so code 55 on entry 6 stays.
    b->pasteSlot(2);
    EXPECT_EQ(b->slot(2).type, 26);
    EXPECT_EQ(b->slot(2).on, 1);
    EXPECT_EQ(b->getParameter(12), 0.45f);
    EXPECT_EQ(int(b->liveAssignments()[12].code), 44);
    EXPECT_EQ(int(b->liveAssignments()[6].code), 55);
    // Swap: slot 0 of b (off) goes to the clipboard, the clipboard to slot 0.
    b->swapSlot(0);
    EXPECT_EQ(b->slot(0).type, 26);
    // The clipboard now holds what slot 0 of b was before the swap, off and without a type, and a
    // different instance gets to see it.
    a->pasteSlot(2);
    EXPECT_EQ(a->slot(2).type, 0);
    EXPECT_EQ(a->slot(2).on, 0);
}

// --- parameters and engine ------------------------------------------------

TEST_F(TambrixTest, ParameterNamesDisplaysAndHeldValues) {
    auto t = make();
    char text[64];
    // A type is stored as its number over 127, so 1 / 127 picks type 1. The names of the slot's
    // switch and knobs then follow the effect loaded.
    t->setParameter(3, 1 / 127.0f);
    t->getParameterName(0, text);
    EXPECT_STREQ(text, "[1] S'Filter 12 On/off");
    t->getParameterDisplay(3, text);
    EXPECT_STREQ(text, "S'Filter 12");
    const char* names[3] = {"[1] S'Filter 12 1:Cutoff", "[1] S'Filter 12 2:Resonance",
                            "[1] S'Filter 12 3:Mix"};
    for (int k = 0; k < 3; ++k) {
        t->getParameterName(6 + k, text);
        EXPECT_STREQ(text, names[k]);
    }
    t->setParameter(4, 0.9f);
    // 0.9 * 127 is about 114, beyond the effects there are, so slot 2 counts as off and its names
    // say so.
    t->getParameterName(1, text);
    EXPECT_STREQ(text, "[2] off On/off");
    EXPECT_EQ(t->slot(1).type, 0);
    t->getParameterName(5, text);
    EXPECT_STREQ(text, "[3] type");
    t->getParameterName(20, text);
    EXPECT_STREQ(text, "<unknown>");
    t->getParameterDisplay(15, text);
    EXPECT_STREQ(text, "off");
    // Parameter 15 is set in beats per minute and not as 0 to 1, so 140 passes through unscaled.
    t->setParameter(15, 140);
    t->getParameterDisplay(15, text);
    // rfind with position 0 can only match at the start, which makes this a test that the text
    // begins with 140. The eight-character limit below is the room VST 2 gives a parameter
    // display.
    EXPECT_EQ(std::string(text).rfind("140", 0), 0u) << text;
    EXPECT_LE(std::strlen(text), 8u);
    t->setParameter(16, 0.6f);
    t->getParameterDisplay(16, text);
    EXPECT_STREQ(text, "Wet Only");
    // Held: 0..1 with NaN to 0; the tempo finite and not below 0.
    struct Case {
        int index;
        float in, out;
    } cases[] = {{6, NAN, 0}, {7, -3, 0},        {8, 7, 1},     {20, 0.25f, 0.25f},
                 {15, -5, 0}, {15, INFINITY, 0}, {15, 300, 300}};
    for (const auto& c : cases) {
        // Out-of-range input is pulled to the nearer end: -3 becomes 0 and 7 becomes 1. The tempo
        // has no upper end here, so 300 stays, but infinity becomes 0, which means no override.
        t->setParameter(c.index, c.in);
        EXPECT_EQ(t->getParameter(c.index), c.out) << c.index << " " << c.in;
    }
    // 0.5 switches on; 0.7 while on resets the effect again.
    t->setParameter(0, 0.5f);
    EXPECT_EQ(t->slot(0).on, 1);
    float l[64] = {}, r[64] = {};
    float* io[2] = {l, r};
    // The mark has to be gone before the next change can prove anything. Processing a block
    // carries out the pending reset and clears it; the change to 0.7 then sets it anew although
    // the slot was on already.
    t->resume();
    t->processReplacing(io, io, 64);
    EXPECT_FALSE(t->slot(0).effect->resetMarked());
    t->setParameter(0, 0.7f);
    EXPECT_TRUE(t->slot(0).effect->resetMarked());
}

// An event list with its own storage. The head has room for two event pointers and the further
// ones go to more, which must follow it directly for a reader running past the second pointer. The
// pointers lead into midi of the same object, so it must not be copied or moved once filled, and
// it has to live until the block is processed.
struct Events {
    vst2::VstEvents head{};
    vst2::VstEvent* more[8] = {};
    vst2::VstMidiEvent midi[8] = {};
    // Appends one message at the given frame. There is room for 8, and nothing checks for a ninth.
    void add(int32_t frame, uint8_t s, uint8_t d1, uint8_t d2) {
        const int n = head.numEvents++;
        midi[n].type = vst2::kVstMidiType;
        midi[n].byteSize = sizeof(vst2::VstMidiEvent);
        midi[n].deltaFrames = frame;
        midi[n].midiData[0] = static_cast<char>(s);
        midi[n].midiData[1] = static_cast<char>(d1);
        midi[n].midiData[2] = static_cast<char>(d2);
        if (n < 2)
            head.events[n] = reinterpret_cast<vst2::VstEvent*>(&midi[n]);
        else
            more[n - 2] = reinterpret_cast<vst2::VstEvent*>(&midi[n]);
    }
};

// One MIDI message as a host sends it: an event list, then a block.
void sendMidi(Tambrix& t, uint8_t s, uint8_t d1, uint8_t d2) {
    // The list is a local, which is long enough because the block that uses it runs before the
    // function returns. At frame 0 the message takes effect within these 16 frames, so callers can
    // read the new value at once.
    Events ev;
    ev.add(0, s, d1, d2);
    float l[16] = {}, r[16] = {};
    float* io[2] = {l, r};
    t.resume();
    t.processEvents(&ev.head);
    t.processReplacing(io, io, 16);
}

TEST_F(TambrixTest, BlocksRunInSubBlocksAndLateOrFutureEventsWarn) {
    auto t = make();
    t->resume();
    std::vector<float> l(150), r(150);
    float* io[2] = {l.data(), r.data()};
    t->processReplacing(io, io, 150);
    // Sub-blocks hold at most 64 frames: 150 = 64 + 64 + 22.
    EXPECT_EQ(t->lastSubBlocks(), (std::vector<int>{64, 64, 22}));

    static_assert(sizeof(vst2::VstEvents) >= sizeof(int32_t) * 2 + sizeof(void*) * 2);
    Events ev;
    // Frame 40 lies beyond the 32 frames of the next block, so the event is dropped with a
    // warning. Controller 18 would have set parameter 6 to 64 / 127 = 0.5039, which is just
    // distinct from its starting value of 0.5.
    ev.add(40, 0xB0, 18, 64);
    t->processEvents(&ev.head);
    t->processReplacing(io, io, 32);
    EXPECT_EQ(ev.midi[0].deltaFrames, 40);
    EXPECT_NE(t->getParameter(6), 64 / 127.0f);  // dropped

    Events ev2;
    // These two are out of order. The block is cut at frame 20 for the first; the second asks for
    // frame 10, which has passed, so it is applied at 20 with a warning and not dropped.
    ev2.add(20, 0xB0, 18, 10);
    ev2.add(10, 0xB0, 19, 20);
    t->processEvents(&ev2.head);
    t->processReplacing(io, io, 32);
    EXPECT_EQ(t->lastSubBlocks(), (std::vector<int>{20, 12}));
    EXPECT_EQ(ev2.midi[1].deltaFrames, 10);  // the host's record is left alone
    EXPECT_FLOAT_EQ(t->getParameter(7), 20 / 127.0f);
    // The warnings wait for a call off the audio thread.
    t->suspend();
    std::ifstream log(app() / "Tambrel.log");
    const std::string all{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    // The numbers are the event's frame and the block length; a late event, as in the next check,
    // has the position already reached between them.
    EXPECT_NE(all.find("(warning) Tambrel::future delta frame: 40/32\n"), std::string::npos) << all;
    EXPECT_NE(all.find("(warning) Tambrel::future delta frame: 10/20/32\n"), std::string::npos) << all;
}

TEST_F(TambrixTest, PanicOnSuspendRateChangeAndControllers120And121) {
    auto t = make();
    t->setParameter(3, 26 / 127.0f);
    t->setParameter(4, 25 / 127.0f);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    float* io[2] = {l.data(), r.data()};
    t->setParameter(0, 1);
    // Runs a block first so that no reset is pending, and asserts it; a mark seen after the action
    // then comes from the action. The ASSERT ends only this lambda, not the whole test.
    auto runAndCheck = [&](auto action, const char* what) {
        t->resume();
        t->processReplacing(io, io, 64);
        ASSERT_FALSE(t->slot(0).effect->resetMarked());
        action();
        EXPECT_TRUE(t->slot(0).effect->resetMarked()) << what;
        EXPECT_TRUE(t->slot(1).effect->resetMarked()) << what;  // off slots too
    };
    runAndCheck([&] { t->suspend(); }, "suspend");
    runAndCheck([&] { t->setSampleRate(48000); }, "rate");
    // Status 0xB3 is a controller on the fourth MIDI channel, so this also shows that the panic
    // does not depend on the channel.
    for (int cc : {120, 121})
        runAndCheck([&] { t->handleMidiMessage(0xB3, static_cast<uint8_t>(cc), 0); }, "controller");
    // Neither controller is learned.
    t->toggleLearn(false, 20);
    // Entry 20 is armed and would take the next controller. After both messages it is still armed,
    // so 120 and 121 were kept out of learning.
    sendMidi(*t, 0xB0, 120, 1);
    sendMidi(*t, 0xB0, 121, 1);
    EXPECT_EQ(t->liveAssignments()[20].state, 1);
    EXPECT_EQ(t->armedProgram(), 1);
}

TEST_F(TambrixTest, Controllers120And121FromTheHostSilenceADelaysEchoes) {
    // An impulse into a delay; returns the output after it, with the
    // controller sent (when not 0) a little after the impulse.
    auto run = [&](int cc) {
        // Each run has an instance of its own, so no echo is left over from the run before.
        auto t = make();
        t->setParameter(0, 1);
        t->setParameter(3, 26 / 127.0f);  // Delay in slot 1
        t->resume();
        std::vector<float> out;
        float l[256], r[256];
        float* io[2] = {l, r};
        // 160 blocks of 256 frames are 40960 frames, about 0.93 s at 44100 Hz, long enough for the
        // delay at its starting time to be heard.
        for (int block = 0; block < 160; ++block) {
            std::fill(l, l + 256, 0.0f);
            std::fill(r, r + 256, 0.0f);
            if (block == 0) l[0] = r[0] = 1;
            // A host's events stay valid until its next process call.
            Events ev;
            // Block 4 starts at frame 4 * 256 = 1024, the same frame the loudness is measured
            // from.
            if (block == 4 && cc) {
                ev.add(0, 0xB0, static_cast<uint8_t>(cc), 0);
                t->processEvents(&ev.head);
            }
            t->processReplacing(io, io, 256);
            out.insert(out.end(), l, l + 256);
        }
        return out;
    };
    auto loudestAfter = [](const std::vector<float>& v, std::size_t from) {
        float m = 0;
        for (std::size_t i = from; i < v.size(); ++i) m = std::max(m, std::abs(v[i]));
        return m;
    };
    const auto plain = run(0);
    ASSERT_GT(loudestAfter(plain, 4 * 256), 0.05f);  // the echo comes after the controller's block
    // What remains after the controller must be under 0.0001, against more than 0.05 without it.
    // The run with 0 above proves that there was an echo to silence.
    for (int cc : {120, 121}) EXPECT_LT(loudestAfter(run(cc), 4 * 256), 1e-4f) << cc;
}

TEST_F(TambrixTest, MetersDecayAndIgnoreNegativeBlocks) {
    auto t = make();
    t->resume();
    std::vector<float> l(441, 0.4f), r(441, 0.3f);
    float* io[2] = {l.data(), r.data()};
    t->processReplacing(io, io, 441);
    // The level is taken from the sum of both channels: 0.4 + 0.3 = 0.7.
    EXPECT_NEAR(t->inputLevel(), 0.7f, 1e-5);
    // Processing in place has overwritten the buffers, so they are filled again. The sum is now
    // -1.0; a meter working on absolute values would rise to 1.0 rather than fall.
    std::fill(l.begin(), l.end(), -0.5f);
    std::fill(r.begin(), r.end(), -0.5f);
    t->processReplacing(io, io, 441);
    // m - (441/44100) * m * 25 = 0.75 m.
    EXPECT_NEAR(t->inputLevel(), 0.7f * 0.75f, 1e-5);
    t->panic();
    EXPECT_EQ(t->inputLevel(), 0.0f);
    EXPECT_EQ(t->outputLevel(), 0.0f);
}

// --- MIDI ------------------------------------------------------------------

TEST_F(TambrixTest, MessagesBecomeCodesAndValues) {
    auto t = make();
    // With false the layer ends up without any assignment, with true it gets the factory ones
    // back. Starting empty, each message can reach only the entry set up for its case.
    t->resetMidiAssignments(false);
    // Each case pairs a message with the code it should count as. Note on with velocity 0 is a
    // note off and gives 129, like 0x80. Key and channel pressure share 131. Pitch bend is 14
    // bits, low part first: 0 and 64 make 64 * 128 = 8192 of 16383. The long constant is 1 / 127,
    // and the low half of the status, the channel, plays no part.
    struct Case {
        int code;
        uint8_t s, d1, d2;
        float x;
    } cases[] = {
        {129, 0x90, 60, 0, 0.0f},
        {128, 0x91, 60, 127, 1.0f},
        {129, 0x80, 60, 64, 64 * 0.007874015718698502f},
        {131, 0xA0, 60, 32, 32 * 0.007874015718698502f},
        {131, 0xD0, 100, 0, 100 * 0.007874015718698502f},
        {130, 0xE0, 127, 127, 1.0f},
        {130, 0xE0, 0, 64, 8192 / 16383.0f},
        {7, 0xB5, 7, 127, 1.0f},
    };
    for (const auto& c : cases) {
        // 0.77 is none of the expected results, so a message that did not arrive cannot pass as
        // one, not even in the cases that expect 0 or 1.
        t->setParameter(8, 0.77f);
        t->assignCode(true, 8, c.code);
        sendMidi(*t, c.s, c.d1, c.d2);
        EXPECT_FLOAT_EQ(t->getParameter(8), c.x) << c.code;
        t->forgetEntry(true, 8);
    }
    // Program change selects; above 127 is ignored.
    sendMidi(*t, 0xC0, 12, 0);
    EXPECT_EQ(t->getProgram(), 12);
    // 200 has its top bit set and is no valid program number; the selection has to stay at 12.
    sendMidi(*t, 0xC0, 200, 0);
    EXPECT_EQ(t->getProgram(), 12);
    sendMidi(*t, 0xF8, 1, 1);  // ignored
}

TEST_F(TambrixTest, ReversedRangeAndEditingActions) {
    auto t = make();  // factory: controller 18 drives parameter 6
    // The ends of a range are taken from the parameter's present value, so each is set by moving
    // the parameter first: 0.6 for the upper end, then 0.2 for the lower. Reversed, controller
    // value 127 gives 0.2 and 0 gives 0.6.
    t->setParameter(6, 0.6f);
    t->setEntryMax(true, 6);
    t->setParameter(6, 0.2f);
    t->setEntryMin(true, 6);
    t->reverseEntry(true, 6);
    sendMidi(*t, 0xB0, 18, 127);
    EXPECT_FLOAT_EQ(t->getParameter(6), 0.2f);
    sendMidi(*t, 0xB0, 18, 0);
    EXPECT_FLOAT_EQ(t->getParameter(6), 0.6f);
    // set min above max exchanges them.
    t->setParameter(7, 0.9f);
    t->setEntryMin(true, 7);
    EXPECT_FLOAT_EQ(float(t->globalLayer()[7].min), 0.9f);
    EXPECT_FLOAT_EQ(float(t->globalLayer()[7].max), 1.0f);
    // The range is 0.9 to 1.0 here. Taking 0.1 as the upper end would turn it round, so the two
    // ends change places and the range becomes 0.1 to 0.9; the lower end stays at or below the
    // upper one.
    t->setParameter(7, 0.1f);
    t->setEntryMax(true, 7);
    EXPECT_FLOAT_EQ(float(t->globalLayer()[7].min), 0.1f);
    EXPECT_FLOAT_EQ(float(t->globalLayer()[7].max), 0.9f);
    // learn / cancel never drops the armed count below 0.
    t->toggleLearn(true, 2);
    EXPECT_EQ(t->armedGlobal(), 1);
    t->toggleLearn(true, 2);
    EXPECT_EQ(t->armedGlobal(), 0);
    t->forgetEntry(true, 6);
    // With entry 6 forgotten, controller 18 has no target, and the parameter keeps the 0.6 it got
    // from the message before.
    sendMidi(*t, 0xB0, 18, 127);
    EXPECT_FLOAT_EQ(t->getParameter(6), 0.6f);
}

TEST_F(TambrixTest, ArmedEntriesLearnTheNextControllerAndSave) {
    auto t = make();
    // Two entries are armed at once and one controller message serves both. Controller 40 is
    // outside the factory range of 16 to 30, so a 40 in an entry can only have been learned.
    t->toggleLearn(true, 3);
    t->toggleLearn(true, 9);
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    t->resume();
    Events ev;
    ev.add(5, 0xB0, 40, 100);
    t->processEvents(&ev.head);
    {
        // The guard covers the processing call alone; setting up the event list and reading the
        // results lie outside it.
        MvTest::AllocGuard guard;  // learning on the audio thread
        t->processReplacing(io, io, 64);
    }
    EXPECT_EQ(int(t->globalLayer()[3].code), 40);
    EXPECT_EQ(int(t->globalLayer()[9].code), 40);
    EXPECT_EQ(t->armedGlobal(), 0);
    EXPECT_FLOAT_EQ(t->getParameter(3), 100 / 127.0f);
    EXPECT_FLOAT_EQ(t->getParameter(9), 100 / 127.0f);
    t->suspend();  // the save waited for a call off the audio thread
    const std::string out = pyOut(R"(
m = open(sys.argv[1], 'rb').read()
print([struct.unpack('<BhffB', m[48 + 12 * i:60 + 12 * i])[1] for i in (3, 9)])
)",
                                  {(app() / "Tambrel.ma").string()});
    EXPECT_EQ(out, "[40, 40]\n");
}

TEST_F(TambrixTest, AssignmentFilesReadAlikeAndRefuseBadOnes) {
    // The first three files hold the same 52 entries: little-endian, big-endian, and version 1
    // with 16-byte entries. Codes 500 and -3 lie outside the allowed range on purpose, and entry 7
    // is armed where the format has a state. Each of the others breaks one thing: the count, the
    // length, the last header byte or the version.
    py(R"(
import os
d = sys.argv[1]
es = [entry(code=10 + i, mn=0.25, mx=0.75, rev=i % 2) for i in range(52)]
es[5] = entry(code=500); es[6] = entry(code=-3); es[7] = entry(state=1, code=0)
open(d + '/native.ma', 'wb').write(MIDI_HEADER + struct.pack('<II', 1050, 52) + b''.join(es))
bs = [entry(code=10 + i, mn=0.25, mx=0.75, rev=i % 2, e='>') for i in range(52)]
bs[5] = entry(code=500, e='>'); bs[6] = entry(code=-3, e='>'); bs[7] = entry(state=1, code=0, e='>')
open(d + '/swapped.ma', 'wb').write(MIDI_HEADER + struct.pack('>II', 1050, 52) + b''.join(bs))
ls = [legacy_entry(code=10 + i, mn=0.25, mx=0.75, rev=i % 2) for i in range(52)]
ls[5] = legacy_entry(code=500); ls[6] = legacy_entry(code=-3); ls[7] = legacy_entry(code=0)
open(d + '/v1.ma', 'wb').write(MIDI_HEADER + struct.pack('<II', 1, 52) + b''.join(ls))
open(d + '/count53.ma', 'wb').write(MIDI_HEADER + struct.pack('<II', 1050, 53) + b''.join(es) + es[0])
open(d + '/short.ma', 'wb').write(MIDI_HEADER + struct.pack('<II', 1050, 52) + b''.join(es[:10]))
open(d + '/header.ma', 'wb').write(MIDI_HEADER[:39] + b'\x01' + struct.pack('<II', 1050, 52) + b''.join(es))
open(d + '/version.ma', 'wb').write(MIDI_HEADER + struct.pack('<II', 1051, 52) + b''.join(es))
)",
       {dir_.path().string()});
    auto t = make();
    auto read = [&](const char* name) {
        podoStr p((dir_ / name).c_str());
        return t->readMidiAssignFile(p);
    };
    for (const char* name : {"native.ma", "swapped.ma", "v1.ma"}) {
        // Back to the factory layer before each file, so that values left by the one before cannot
        // pass for values read.
        t->resetMidiAssignments(true);
        ASSERT_EQ(read(name), 0) << name;
        const MidiAssignEntry* g = t->globalLayer();
        EXPECT_EQ(int(g[0].code), 10) << name;
        EXPECT_EQ(int(g[51].code), 61) << name;
        EXPECT_EQ(g[1].reversed, 1) << name;
        EXPECT_EQ(float(g[2].min), 0.25f) << name;
        EXPECT_EQ(float(g[2].max), 0.75f) << name;
        // 500 is held to the highest code, 131, and -3 to 0. The file as a whole is still
        // accepted.
        EXPECT_EQ(int(g[5].code), 131) << name;
        EXPECT_EQ(int(g[6].code), 0) << name;
    }
    EXPECT_EQ(t->armedGlobal(), 0);  // the older file has no state
    ASSERT_EQ(read("native.ma"), 0);
    EXPECT_EQ(t->armedGlobal(), 1);  // read armed counts as armed
    t->resetMidiAssignments(true);
    // The codes tell the causes apart: 3 for a file that cannot be opened, 4 for a wrong header, 5
    // for an unknown version and 6 for contents of the wrong count or length.
    struct Bad {
        const char* name;
        int32_t code;
    } bad[] = {{"count53.ma", 6}, {"short.ma", 6}, {"header.ma", 4}, {"version.ma", 5}, {"missing.ma", 3}};
    for (const auto& b : bad) {
        EXPECT_EQ(read(b.name), b.code) << b.name;
        // Entry 3 has 16 in the factory layer but 13 in each file that holds entries, so even a
        // partial read would show. The short file has that entry too, and is refused as a whole.
        EXPECT_EQ(int(t->globalLayer()[3].code), 16) << b.name;  // the layer is unchanged
    }
}

TEST_F(TambrixTest, ReportListsAssignmentsOrSaysNone) {
    const char* head =
        " Quorvin - Tambrel - MIDI Assignments\n"
        "========================================\n\n"
        " CC#                  Assign-Layer  Parameter                     Min       Max\n";
    const std::string rule = std::string(82, '-') + "\n";
    // The desktop's opener, replaced by a recording fake first on PATH.
    const fs::path fake = dir_ / "xdg-open";
    {
        // The braces close the stream before the script is used. The script appends its argument
        // to a file, so the test sees both which path was opened and how often.
        std::ofstream f(fake);
        f << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir_ / "opened").string() << "'\n";
    }
    fs::permissions(fake, fs::perms::owner_all);
    // Copied into a string before PATH is changed, since the pointer from getenv may not survive
    // setenv.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (dir_.path().string() + ":" + oldPath).c_str(), 1);
    auto t = make();
    t->resetMidiAssignments(false);
    ASSERT_EQ(t->writeMidiReport(), 0);
    auto text = readAll(app() / "Tambrel-MIDI.txt");
    EXPECT_EQ(std::string(text.begin(), text.end()), head + rule + " no MIDI control assigned#\n" + rule);

    // Parameter 15 gets code 7 in both layers, and the program's entry is reversed. Entry 40
    // belongs to no named parameter and must still be listed, with an empty name.
    t->assignCode(true, 15, 7);
    t->assignCode(false, 15, 7);
    t->reverseEntry(false, 15);
    t->assignCode(false, 40, 128);
    ASSERT_EQ(t->writeMidiReport(), 0);
    text = readAll(app() / "Tambrel-MIDI.txt");
    // Rows go by code. The second row for code 7 leaves the first column blank, and the global
    // layer comes before the program's.
    EXPECT_EQ(
        std::string(text.begin(), text.end()),
        head + rule +
            "   7 (Volume)         WYSIWYC       Override Tempo             0.000000  1.000000\n"
            "                      Performance   Override Tempo             0.000000  1.000000  (reversed)\n"
            " 128 (On Velocity)    Performance                              0.000000  1.000000\n" +
            rule);
    ::setenv("PATH", oldPath.c_str(), 1);
    const auto opened = readAll(dir_ / "opened");
    const std::string report = (app() / "Tambrel-MIDI.txt").string() + "\n";
    // Two reports were written, so the opener must have been called twice with the same path.
    EXPECT_EQ(std::string(opened.begin(), opened.end()), report + report);
    // Controllers 3 and 119 have no name in the table and fall back to "ctrl" and the number,
    // while 74 has one.
    EXPECT_STREQ(midiCodeName(3), "ctrl 3");
    EXPECT_STREQ(midiCodeName(119), "ctrl 119");
    EXPECT_STREQ(midiCodeName(74), "Cutoff");
}

// --- settings file ---------------------------------------------------------

TEST_F(TambrixTest, SettingsFileVersionsByteOrderAndRefusals) {
    // Each row is a Python expression for the file, the expected result and the settings value
    // afterwards. Two versions are accepted, and the third row has its numbers in the other byte
    // order. A count of 3 is allowed, but only the first byte, 4, is used. The refusals are two
    // changed headers (4), an unknown version (5) and a file that ends before its settings byte
    // (6).
    struct Case {
        const char* pack;
        int32_t result;
        uint8_t settings;
    } cases[] = {
        {"CON_HEADER + struct.pack('<IIB', 0x1020000, 1, 7)", 0, 7},
        {"CON_HEADER + struct.pack('<IIB', 1100, 1, 5)", 0, 5},
        {"CON_HEADER + struct.pack('>IIB', 0x1020000, 1, 9)", 0, 9},
        {"CON_HEADER + struct.pack('<II3B', 0x1020000, 3, 4, 8, 8)", 0, 4},
        {"CON_HEADER[:39] + b'\\x01' + struct.pack('<IIB', 0x1020000, 1, 7)", 4, 0},
        {"CON_HEADER[:38] + b'\\x1b\\x00' + struct.pack('<IIB', 0x1020000, 1, 7)", 4, 0},
        {"CON_HEADER + struct.pack('<IIB', 0x1020001, 1, 7)", 5, 0},
        {"CON_HEADER + struct.pack('<II', 0x1020000, 1)", 6, 0},
    };
    auto t = make();
    for (const auto& c : cases) {
        py(std::string("open(sys.argv[1], 'wb').write(") + c.pack + ")", {(app() / "Tambrel.con").string()});
        // The value is shared by the process, so it is cleared for each case. A refused file must
        // leave it at 0.
        Tambrix::setConfigSettings(0);
        EXPECT_EQ(t->readConfigFile(), c.result) << c.pack;
        EXPECT_EQ(Tambrix::configSettingsValue(), c.settings) << c.pack;
    }
    fs::remove(app() / "Tambrel.con");
    EXPECT_EQ(t->readConfigFile(), 3);
    Tambrix::setConfigSettings(1);
    ASSERT_EQ(t->writeConfigFile(), 0);
    EXPECT_EQ(fs::file_size(app() / "Tambrel.con"), 49u);
    const auto b = readAll(app() / "Tambrel.con");
    // The version 0x01020000 is written little-endian, so bytes 40 to 43 are 00 00 02 01. The
    // settings byte comes after version and count, at 40 + 4 + 4 = 48.
    EXPECT_EQ(b[40], 0x00);
    EXPECT_EQ(b[42], 0x02);
    EXPECT_EQ(b[43], 0x01);
    EXPECT_EQ(b[48], 1);
}

TEST_F(TambrixTest, MissingSettingsAreSilentBadOnesAreReported) {
    {
        // This instance is gone at the end of the braces, before the file is replaced; its
        // destructor could otherwise write over the bad one.
        auto t = make();
        EXPECT_EQ(pendingTexts().size(), 1u);  // the default bank only
    }
    // 49 bytes is the right length for a settings file, so it is the contents and not the size
    // that make it bad.
    py("open(sys.argv[1], 'wb').write(b'x' * 49)", {(app() / "Tambrel.con").string()});
    podoClearPendingMessages();
    auto t = make();
    // The missing bank was told by the first instance; the second tells the bad settings only.
    const auto texts = pendingTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Tambrel.con"), std::string::npos) << texts[0];
}

// --- program and bank files -------------------------------------------------

TEST_F(TambrixTest, BankAndProgramFilesWriteAndReadBack) {
    auto t = make();
    t->setParameter(0, 1);
    t->setParameter(3, 26 / 127.0f);
    char name[] = "Echo";
    t->setProgramName(name);
    t->assignCode(false, 6, 77);  // learned into the program layer
    t->setProgram(0);
    podoStr bank((dir_ / "out.fxb").c_str()), prog((dir_ / "out.fxp").c_str());
    ASSERT_EQ(t->saveBank(bank), 0);
    ASSERT_EQ(t->saveProgram(prog), 0);
    // The bank file is a 160-byte header and 98816 bytes of chunk, the program file 60 and 772.
    EXPECT_EQ(fs::file_size(dir_ / "out.fxb"), 98976u);
    EXPECT_EQ(fs::file_size(dir_ / "out.fxp"), 832u);
    // Read back with Python's struct, so that a mistake shared by the plug-in's writer and reader
    // would still show. Entry 6 starts at 60 + 148 + 12 * 6, and its second field is the code.
    const std::string out = pyOut(R"(
b = open(sys.argv[1], 'rb').read()
print(struct.unpack('>4si4si4siii', b[:32]), b[32:156] == bytes(124), struct.unpack('>i', b[156:160]))
p = open(sys.argv[2], 'rb').read()
h = struct.unpack('>4si4si4sii28si', p[:60])
print(h[:7], h[7].rstrip(b'\0'), h[8], struct.unpack('<BhffB', p[60 + 148 + 12 * 6:60 + 160 + 12 * 6])[1])
)",
                                  {(dir_ / "out.fxb").string(), (dir_ / "out.fxp").string()});
    // The length in the header leaves out the first 8 bytes, the magic and the length itself:
    // 98976 - 8 = 98968 and 832 - 8 = 824.
    EXPECT_EQ(out,
              "(b'CcnK', 98968, b'FBCh', 1, b'QVF1', 1, 128, 0) True (98816,)\n"
              "(b'CcnK', 824, b'FPCh', 1, b'QVF1', 1, 31) b'Echo' 772 77\n");

    auto u = make();
    // Starting from program 4 shows that the current index comes from the file, which holds 0, and
    // that program 0 is then put into force.
    u->setProgram(4);
    ASSERT_EQ(u->loadBank(bank), 0);
    EXPECT_EQ(u->getProgram(), 0);
    EXPECT_STREQ(u->program(0).name, "Echo");
    EXPECT_EQ(u->slot(0).type, 26);
    EXPECT_EQ(int(u->liveAssignments()[6].code), 77);
    u->setProgram(3);
    // A program file goes into the current program and leaves the selection at 3.
    ASSERT_EQ(u->loadProgram(prog), 0);
    EXPECT_EQ(u->getProgram(), 3);
    EXPECT_STREQ(u->program(3).name, "Echo");
}

TEST_F(TambrixTest, FxFilesOfOtherKindsSizesAndPlugInsChangeNothing) {
    // Each file differs from a good one in a single respect. The magic, kind and plug-in id are
    // changed in the header, size.fxb has a consistent header around a chunk that is too short,
    // and short.fxb is cut off after its header promised more. The NaN and the 2.0 sit in chunks
    // of the right size.
    py(R"(
import os
d = sys.argv[1]
bank = b''.join(program('B%d' % k, values(k)) for k in range(128))
leg = b''.join(program('L%d' % k, values(k), None, True) for k in range(128))
one = program('One', values(1))
open(d + '/ok.fxb', 'wb').write(fx(True, bank, cur=7))
open(d + '/far.fxb', 'wb').write(fx(True, bank, cur=500))
open(d + '/legacy.fxb', 'wb').write(fx(True, leg))
open(d + '/legacy.fxp', 'wb').write(fx(False, program('LP', values(2), None, True)))
open(d + '/magic.fxb', 'wb').write(b'XXXX' + fx(True, bank)[4:])
open(d + '/kind.fxb', 'wb').write(fx(True, bank, magic=b'FxBk'))
open(d + '/prog.fxb', 'wb').write(fx(False, one))
open(d + '/other.fxb', 'wb').write(fx(True, bank, fxid=b'ABCD'))
open(d + '/size.fxb', 'wb').write(fx(True, bank[:1000]))
open(d + '/short.fxb', 'wb').write(fx(True, bank)[:50000])
open(d + '/size.fxp', 'wb').write(fx(False, one + b'x'))
nan = bytearray(bank)
nan[5 * 772 + 24 + 4 * 7:5 * 772 + 24 + 4 * 8] = struct.pack('<f', float('nan'))
open(d + '/nan.fxb', 'wb').write(fx(True, bytes(nan)))
far = bytearray(one)
far[24:28] = struct.pack('<f', 2.0)
open(d + '/far.fxp', 'wb').write(fx(False, bytes(far)))
)",
       {dir_.path().string()});
    auto t = make();
    auto path = [&](const char* n) { return podoStr((dir_ / n).c_str()); };
    t->setProgram(3);
    // 4 is a wrong magic, 5 a wrong kind, including a bank read as a program and the reverse, and
    // 7 the id of another plug-in. 6 covers wrong sizes and also values that a program cannot
    // hold; 3 is a missing file.
    struct Bad {
        const char* name;
        bool bank;
        int32_t code;
    } bad[] = {{"magic.fxb", true, 4}, {"kind.fxb", true, 5},  {"prog.fxb", true, 5},  {"other.fxb", true, 7},
               {"size.fxb", true, 6},  {"short.fxb", true, 6}, {"size.fxp", false, 6}, {"none.fxb", true, 3},
               {"ok.fxb", false, 5},   {"nan.fxb", true, 6},   {"far.fxp", false, 6}};
    for (const auto& b : bad) {
        podoStr p = path(b.name);
        EXPECT_EQ(b.bank ? t->loadBank(p) : t->loadProgram(p), b.code) << b.name;
        // Program 0 would be the first a bank load overwrites and program 3 is the target of a
        // program load, so these two show any partial change.
        EXPECT_STREQ(t->program(0).name, "<empty>") << b.name;
        EXPECT_STREQ(t->program(3).name, "<empty>") << b.name;
        EXPECT_EQ(t->getProgram(), 3) << b.name;
    }
    podoStr p = path("far.fxb");
    ASSERT_EQ(t->loadBank(p), 0);
    EXPECT_EQ(t->getProgram(), 3);  // outside 0..127: the present index stays
    p = path("ok.fxb");
    ASSERT_EQ(t->loadBank(p), 0);
    // The index in the header, 7, is within range and becomes the current program.
    EXPECT_EQ(t->getProgram(), 7);
    p = path("legacy.fxb");
    ASSERT_EQ(t->loadBank(p), 0);
    EXPECT_STREQ(t->program(127).name, "L127");
    p = path("legacy.fxp");
    ASSERT_EQ(t->loadProgram(p), 0);
    EXPECT_STREQ(t->program(t->getProgram()).name, "LP");
}

// A damaged bank beside the plug-in is refused, and said on the error
// stream as well as in the log.
TEST_F(TambrixTest, ADamagedDefaultBankIsRefusedOnTheErrorStream) {
    py(R"(
bank = bytearray(b''.join(program('D%d' % k, values(k)) for k in range(128)))
bank[24:28] = struct.pack('<f', float('nan'))
open(sys.argv[1], 'wb').write(fx(True, bytes(bank)))
)",
       {(install() / "Tambrel.fxb").string()});
    // Capture has to begin before make, because the default bank is read while the instance is
    // being created.
    testing::internal::CaptureStderr();
    auto t = make();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[tambrel] <ERROR> The bank was refused: " + (install() / "Tambrel.fxb").string() +
                       ": file has invalid data.\n");
    // The NaN is in program 0 alone, yet program 1, which is intact in the file, is not taken over
    // either: the bank is refused as a whole.
    EXPECT_STREQ(t->program(1).name, "<empty>");
    const auto texts = pendingTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Tambrel.fxb"), std::string::npos) << texts[0];
}

TEST_F(TambrixTest, DefaultBankBesideThePlugInIsReadAtStart) {
    py(R"(
bank = b''.join(program('D%d' % k, values(k)) for k in range(128))
open(sys.argv[1], 'wb').write(fx(True, bank, cur=2))
)",
       {(install() / "Tambrel.fxb").string()});
    auto t = make();
    EXPECT_TRUE(pendingTexts().empty());
    EXPECT_STREQ(t->program(100).name, "D100");
    // The file names program 2 as current, but at start the plug-in stays on program 0, unlike
    // loadBank, which follows the file.
    EXPECT_EQ(t->getProgram(), 0);
    EXPECT_EQ(t->slot(0).type, 26);
}

// --- the audio thread --------------------------------------------------------

TEST_F(TambrixTest, AudioThreadNeverAllocatesWithEventsPanicsAndTypeChanges) {
    auto t = make();
    t->setParameter(0, 1);
    t->setParameter(1, 1);
    t->setParameter(3, 26 / 127.0f);
    t->setParameter(4, 33 / 127.0f);
    // An armed entry makes the block below go through learning as well as type changes, a panic
    // and a program change, all under the guard.
    t->toggleLearn(false, 12);
    t->resume();
    std::vector<float> l(512, 0.1f), r(512, 0.1f);
    float* io[2] = {l.data(), r.data()};
    Events ev;
    ev.add(3, 0xB0, 16, 20);     // slot 1 type by the factory assignment
    ev.add(60, 0xB0, 45, 90);    // learned into entry 12
    ev.add(100, 0xB0, 120, 0);   // panic
    ev.add(200, 0xB0, 21, 127);  // slot 2 type past the table: off
    ev.add(300, 0xC0, 5, 0);     // program change
    ev.add(301, 0xE0, 1, 64);
    t->processEvents(&ev.head);
    {
        MvTest::AllocGuard guard;
        t->processReplacing(io, io, 512);
        // A second block without events checks that the state after the program change is
        // processed without allocating too.
        t->processReplacing(io, io, 512);
    }
    EXPECT_EQ(t->getProgram(), 5);
    // The type set at frame 3 was stored in program 0 before the change to program 5 at frame 300,
    // so it is still found there.
    EXPECT_EQ(t->program(0).values[3], 20 / 127.0f);
    // The event at frame 3 comes before the one at frame 60, so controller 16 was learned and the
    // entry was no longer armed when 45 arrived. The same message also set the slot's type.
    EXPECT_EQ(int(t->program(0).assignments[12].code), 16);  // the first controller of the block
    for (float v : l) ASSERT_TRUE(std::isfinite(v));
    t->suspend();  // restocks the pool
    t->resume();
    Events ev2;
    ev2.add(0, 0xB0, 16, 27);
    t->processEvents(&ev2.head);
    t->processReplacing(io, io, 64);
    // The controller value is a type number that mapEffectType translates to the one the slot
    // holds, so the expectation goes through the same function.
    EXPECT_EQ(t->slot(0).type, mapEffectType(27));
    ASSERT_NE(t->slot(0).effect, nullptr);
}

// The pool holds one ready instance a type: a second change to the same type
// in one block finds none, and that slot passes its signal until a call off
// the audio thread restocks the pool.
TEST_F(TambrixTest, TypeChangesWithoutAReadyInstancePassTheSignal) {
    auto t = make();
    t->setParameter(0, 1);
    t->setParameter(1, 1);
    t->resume();
    std::vector<float> l(64, 0.25f), r(64, 0.25f);
    float* io[2] = {l.data(), r.data()};
    Events ev;
    // Both events are at frame 0, so they are taken in list order with no call off the audio
    // thread between them: slot 1 gets the ready instance and slot 2 finds none.
    ev.add(0, 0xB0, 16, 31);  // slot 1: Room Reverb
    ev.add(0, 0xB0, 21, 31);  // slot 2: the same type
    t->processEvents(&ev.head);
    t->processReplacing(io, io, 64);
    ASSERT_NE(t->slot(0).effect, nullptr);
    EXPECT_EQ(t->slot(1).effect, nullptr);
    // The slot remembers the type asked for even without an effect, so the type alone does not
    // tell whether the slot is processing.
    EXPECT_EQ(t->slot(1).type, 31);
    t->suspend();
    t->resume();
    Events ev2;
    // The same type is sent again after the restock; this time an instance is ready and slot 2
    // gets its effect.
    ev2.add(0, 0xB0, 21, 31);
    t->processEvents(&ev2.head);
    t->processReplacing(io, io, 64);
    ASSERT_NE(t->slot(1).effect, nullptr);
    EXPECT_EQ(t->slot(1).effect->type(), 31);

    // The accumulating entry adds the input to what the output holds.
    t->setParameter(0, 0);
    t->setParameter(1, 0);
    // With both slots off the input passes unchanged, so each output frame is 0.25 + 0.5 = 0.75.
    // The outputs are buffers of their own here, because in-place processing would hide whether
    // the old contents were added to or replaced.
    std::vector<float> in(64, 0.5f), out(64, 0.25f);
    float* ins[2] = {in.data(), in.data()};
    std::vector<float> out2(64, 0.25f);
    float* outs[2] = {out.data(), out2.data()};
    t->process(ins, outs, 64);
    EXPECT_NEAR(out[10], 0.75f, 1e-6);
    EXPECT_NEAR(out2[63], 0.75f, 1e-6);
}

}  // namespace
