// The built velisa.so as hosts see it: its exports, the host tool's view,
// its start-up log and a real host's scanner.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/support/Fixtures.h"
#include "tools/vsthost/Host.h"
#include "velisa/engine/VelisaProgram.h"

namespace fs = std::filesystem;

namespace {

// Runs nm on the built module and compares the whole set of dynamic symbols, so both a missing
// entry name and an extra one that leaks out fail the test.
TEST(VelisaPlugin, ExportsOnlyItsEntryNames) {
    const auto r = MvTest::run({"nm", "-D", "--defined-only", VELISA_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    std::istringstream in(r.out);
    // An nm line reads address, type, name, so the text after the last space is the name. With no
    // space, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole line.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.insert(line.substr(line.find_last_of(' ') + 1));
    EXPECT_EQ(names, (std::set<std::string>{"MAIN", "VSTPluginMain", "main"}));
}

TEST(VelisaPlugin, InfoThroughTheHostTool) {
    // The host tool runs as its own process and prints JSON. That text becomes the standard input
    // of the Python script below, which reduces it to three lines that can be compared exactly.
    const auto r = MvTest::run({VSTHOST_EXE, "info", VELISA_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto run =
        MvTest::run({"/usr/bin/python3", "-c",
                     "import json,sys\n"
                     "d=json.loads(sys.stdin.read()); p=d['params']\n"
                     "print(d['name'], d['vendor'], d['product'], d['uniqueID'], hex(d['flags']), "
                     "d['category'], d['numInputs'], d['numOutputs'], d['numParams'], "
                     "d['numPrograms'], d['vstVersion'])\n"
                     "print(p[0]['name'], p[127]['name'], "
                     "all(x['name']=='%03d:<not assigned>'%i for i,x in enumerate(p)))\n"
                     "print(' '.join('%s=%d'%(k,v) for k,v in sorted(d['canDo'].items())))\n"},
                    r.out);
    ASSERT_EQ(run.status, 0) << run.err << r.out;
    // The flags 0x131 are the VST2 bits for an editor (0x1), replacing processing (0x10), program
    // chunks (0x20) and a synthesizer (0x100). Category 2 is the synthesizer category. In the
    // canDo answers 1 means yes and -1 means no.
    EXPECT_EQ(run.out,
              "Velisa Quorvin Velisa QVCR 0x131 2 0 4 128 1 2400\n"
              "000:<not assigned> 127:<not assigned> True\n"
              "bypass=-1 midiKeyBasedInstrumentControl=-1 midiProgramNames=-1 offline=-1 receiveVstEvents=1 "
              "receiveVstMidiEvent=1 receiveVstTimeInfo=1 sendVstEvents=-1 sendVstMidiEvent=-1 "
              "sendVstMidiEventFlagIsRealtime=-1\n");
}

// The editor comes with the plug-in, but a scan maps none of the window layer.
TEST(VelisaPlugin, AScanLoadsNoWindowModule) {
    // LD_DEBUG=files makes the dynamic loader report each module it opens on the error stream. The
    // shell merges that stream into r.out, so the report and the tool's JSON are searched
    // together.
    const auto r = MvTest::run(
        {"sh", "-c", std::string("LD_DEBUG=files ") + VSTHOST_EXE + " info " + VELISA_SO + " 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Shows that the scan got as far as printing its result. Without it, the missing name below
    // could also come from a run that loaded nothing.
    EXPECT_NE(r.out.find("\"flags\""), std::string::npos);
    EXPECT_EQ(r.out.find("mvgui"), std::string::npos);
}

TEST(VelisaPlugin, PinsVersionAndChunkThroughTheHostCode) {
    auto p = vsthost::loadPlugin(VELISA_SO);
    p->open();
    // 1003 is the number form of the 1.0.3 in the start-up log. The opcode's answer and the effect
    // structure's field are separate places and have to agree.
    EXPECT_EQ(p->dispatch(vst2::effGetVendorVersion), 1003);
    EXPECT_EQ(p->effect()->version, 1003);  // what hosts show
    // Outputs 0 and 1 form the main pair, 2 and 3 the sub pair. Both pins of a pair carry the same
    // label and the stereo flag.
    const char* labels[] = {"Velisa main", "Velisa main", "Velisa sub", "Velisa sub"};
    for (int i = 0; i < 4; ++i) {
        vst2::VstPinProperties pin{};
        EXPECT_EQ(p->dispatch(vst2::effGetOutputProperties, i, 0, &pin), 1);
        EXPECT_STREQ(pin.label, labels[i]);
        EXPECT_EQ(pin.flags, vst2::kVstPinIsActive | vst2::kVstPinIsStereo);
    }
    vst2::VstPinProperties pin{};
    // Index 4 is one past the last output, and the plug-in has no inputs, so both queries answer
    // 0.
    EXPECT_EQ(p->dispatch(vst2::effGetOutputProperties, 4, 0, &pin), 0);
    EXPECT_EQ(p->dispatch(vst2::effGetInputProperties, 0, 0, &pin), 0);
    auto chunk = p->getChunk();
    ASSERT_EQ(chunk.size(), static_cast<std::size_t>(VelisaProgram::kSize));
    EXPECT_EQ(chunk[0], 'L');
    // Changing a name byte makes the chunk differ from the current state. The comparison after
    // setChunk then fails if the call reports success but changes nothing.
    chunk[VelisaProgram::kName] = 'Z';
    EXPECT_TRUE(p->setChunk(chunk));
    EXPECT_EQ(p->getChunk(), chunk);
    // Four bytes too many are enough for a refusal: the size has to match a known layout, not
    // merely be large enough.
    chunk.resize(chunk.size() + 4);
    EXPECT_FALSE(p->setChunk(chunk));
}

// A program without the format's marks is refused through the host call:
// effSetChunk answers 0, the log says why, and the program stays.
TEST(VelisaPlugin, ChunksWithoutTheMarksAreRefusedAndTheProgramStays) {
    using namespace VelisaProgram;
    ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1);
    auto p = vsthost::loadPlugin(VELISA_SO);
    p->open();
    auto good = p->getChunk();
    ASSERT_EQ(good.size(), static_cast<std::size_t>(kSize));
    // Marks the program so that it differs from the start-up state. A refusal that fell back to
    // defaults would then show up in the comparison with before.
    good[kName] = 'Q';
    ASSERT_TRUE(p->setChunk(good));
    const auto before = p->getChunk();
    // Builds a chunk that is zero except for its marker and version, so it passes those checks and
    // reaches the tempo check.
    auto header = [](int size, uint8_t marker, uint8_t version) {
        std::vector<uint8_t> c(static_cast<std::size_t>(size), 0);
        c[kMarker] = marker;
        // The version is a 32-bit number and only its low byte is set. That byte comes first after
        // marker 'L' and last, at kVersion + 3, after marker 'B'.
        c[marker == 'B' ? kVersion + 3 : kVersion] = version;
        return c;
    };
    // Copies the accepted program and overwrites a few bytes at one offset, so each such case
    // differs from a valid chunk in one field. The bytes must fit before the end, as the copy has
    // no bounds check.
    auto with = [&](int at, std::vector<uint8_t> bytes) {
        auto c = good;
        std::copy(bytes.begin(), bytes.end(), c.begin() + at);
        return c;
    };
    // The reason shows which check refused the chunk. Version bytes 2, 0, 0, 0 read big-endian
    // give 0x02000000, which is 33554432. Tempo bytes 0, 0, 0xf0, 0xc2 are the little-endian float
    // -120, and the not-a-number pattern is reported as 0 bpm. The 115192-byte layout passes the
    // size check only with a version 1 header; without one it is refused for its size.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool preset;
        const char* why;
    } cases[] = {
        {"zeros", std::vector<uint8_t>(kSize, 0), false, "Invalid Chunk Marker: 0"},
        {"another marker", with(kMarker, {'X'}), false, "Invalid Chunk Marker: 88"},
        // The little-endian version read in the other order is no version.
        {"big-endian marker on a little-endian program", with(kMarker, {'B'}), false,
         "Invalid Chunk Version: 33554432"},
        {"a version never written", with(kVersion, {7, 0, 0, 0}), false, "Invalid Chunk Version: 7"},
        {"a preset of zeros", std::vector<uint8_t>(kSize, 0), true, "Invalid Chunk Marker: 0"},
        {"an old layout of zeros", std::vector<uint8_t>(115192, 0), false,
         "Invalid Chunk Size: 115192 bytes"},
        // A right header over zero bytes: no program the synthesizer writes lacks a tempo.
        {"the header over zeros", header(kSize, 'L', 2), false, "Invalid Chunk Tempo: 0 bpm"},
        {"the header over zeros as a preset", header(kSize, 'L', 2), true, "Invalid Chunk Tempo: 0 bpm"},
        {"an old layout's header over zeros", header(115192, 'L', 1), false, "Invalid Chunk Tempo: 0 bpm"},
        {"a big-endian header over zeros", header(kSize, 'B', 2), false, "Invalid Chunk Tempo: 0 bpm"},
        {"a tempo that is not a number", with(kTempo, {0, 0, 0xc0, 0x7f}), false,
         "Invalid Chunk Tempo: 0 bpm"},
        {"a negative tempo", with(kTempo, {0, 0, 0xf0, 0xc2}), false, "Invalid Chunk Tempo: -120 bpm"},
    };
    // All cases run on the same instance, so the state must survive the whole series of refusals,
    // not just one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const bool taken = p->setChunk(c.bytes, c.preset);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(taken);
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_EQ(p->getChunk(), before);
    }
    ::unsetenv("QUORVIN_DEBUG_OUTPUT");
    // Without the debugger output the refusal still reaches the error stream.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->setChunk(header(kSize, 'L', 2)));
    // Compares the complete captured text, so any additional line on the error stream fails too.
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[velisa] <ERROR> The state was refused: Invalid Chunk Data: Invalid Chunk Tempo: 0 bpm, where a "
        "saved program holds one above 0\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->setChunk(std::vector<uint8_t>(100, 0)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[velisa] <ERROR> The state was refused: Invalid Chunk Size: 100 bytes\n");
}

TEST(VelisaPlugin, StartUpLogsInOrder) {
    MvTest::TempDir dir;
    // Both XDG folders point into the temporary directory. This makes the logged paths predictable
    // and keeps the run away from the user's real files.
    const auto r =
        MvTest::run({"env", "QUORVIN_DEBUG_OUTPUT=1", "XDG_DATA_HOME=" + (dir / "data").string(),
                     "XDG_CONFIG_HOME=" + (dir / "config").string(), VSTHOST_EXE, "info", VELISA_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the stable part of each line is listed; host names and paths vary. The two counts fit
    // together: 28641 is 16 times 1789 plus 17.
    const char* lines[] = {"instance #1\n",
                           "{Velisa\n",
                           "<ERROR> Install path information not found.\n",
                           "(i) Version 1.0.3 (",
                           "(i) App.Path: ",
                           "(i) Usr.Path: ",
                           "(i) Host: ",
                           "Bank size: 115184 / Prgm size: 115184\n",
                           "nbParams: 28641(28644) / nbChanParams: 1789\n",
                           "}Velisa\n"};
    std::size_t at = 0;
    for (const char* l : lines) {
        // Each search starts at the previous match, so a line that appears only earlier in the log
        // counts as missing. Other lines may stand in between.
        const std::size_t found = r.err.find(l, at);
        ASSERT_NE(found, std::string::npos) << l << "\n" << r.err;
        at = found;
    }
    EXPECT_NE(r.err.find("(i) Usr.Path: " + (dir / "data").string() + "/Quorvin/Velisa/\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(i) App.Path: " + fs::path(VELISA_SO).parent_path().string() + "/\n"),
              std::string::npos)
        << r.err;
    // The instance wrote its configuration to the user's folder, nothing beside the plug-in.
    EXPECT_EQ(fs::file_size(dir / "config" / "Quorvin" / "Velisa" / "Velisa.con"), 463u);
    EXPECT_FALSE(fs::exists(fs::path(VELISA_SO).parent_path() / "Velisa.con"));
}

// Ardour's scanner loads the plug-in as a real host does; it exits 0 even
// when it fails, so its report lines tell.
TEST(VelisaPlugin, ArdoursScannerListsAnInstrument) {
    const char* scanner = "/usr/lib/ardour7/ardour-vst-scanner";
    if (!fs::exists(scanner)) GTEST_SKIP() << "ardour is not installed (scripts/setup installs it)";
#if defined(__SANITIZE_ADDRESS__)
    // GCC announces the address checks with a macro, Clang through __has_feature, hence the two
    // branches. GTEST_SKIP returns from the test, so nothing after it runs in such a build.
    GTEST_SKIP() << "the scanner cannot load a module built with the address checks";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the scanner cannot load a module built with the address checks";
#endif
#endif
    MvTest::TempDir dir;
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "cache");
    // The time limit ends a scanner that hangs, which then shows as missing report lines. HOME and
    // the cache folder are temporary, so no earlier scan result is reused, and the library path
    // lets the scanner find Ardour's own modules.
    const auto r = MvTest::run({"timeout", "60", "env", "HOME=" + (dir / "home").string(),
                                "XDG_CACHE_HOME=" + (dir / "cache").string(),
                                "LD_LIBRARY_PATH=/usr/lib/ardour7", scanner, "-f", "-v", VELISA_SO});
    const std::string all = r.out + r.err;
    // The id is the four characters QVCR read as one big-endian number: 0x51564352 is 1364607826.
    EXPECT_NE(
        all.find("<VST2Info id=\"1364607826\" name=\"Velisa\" creator=\"Quorvin\" category=\"Instrument\""),
        std::string::npos)
        << all;
    EXPECT_NE(all.find("n_inputs=\"0\" n_outputs=\"4\""), std::string::npos) << all;
    EXPECT_NE(all.find("is_instrument=\"1\""), std::string::npos) << all;
    EXPECT_NE(all.find("has_editor=\"1\""), std::string::npos) << all;
}

// Installed as the build installs it, the default library beside the
// plug-in: the host sees the initial preset by the program's name, from the
// built-in choice, the machine's key store, then the user's.
TEST(VelisaPlugin, StartsOnTheInitialPresetThroughTheHostTool) {
    MvTest::TempDir dir;
    // The plug-in takes its own folder as the application path, so a copy with the library files
    // beside it behaves like an installed one.
    const fs::path install = dir / "install";
    fs::create_directories(install);
    fs::copy_file(VELISA_SO, install / "velisa.so");
    for (const auto& f : fs::directory_iterator(fs::path(MV_BINARY_DIR) / "tools" / "velisa-lib" / "default"))
        fs::copy_file(f.path(), install / f.path().filename());
    // A null key text means that no key file is written, and a null log means that no line is
    // checked. The key holds thousands and remainder: 1000 is logged as 001/000 and 127 as
    // 000/127. The Cycle names count from one, so 5 gives Cycle 6.
    struct Case {
        const char *machine, *user, *program, *log;
    } cases[] = {
        {nullptr, nullptr, "Init Sine", nullptr},
        {"5", nullptr, "Cycle 6", "(i) Com.Initial Preset: 000/005\n"},
        {"5", "1000", "Kit", "(i) User.Initial Preset: 001/000\n"},
        {nullptr, "127", "Cycle 128", "(i) User.Initial Preset: 000/127\n"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // Each case gets its own root, so key files and any configuration saved by an earlier run
        // cannot influence the next.
        const fs::path root = dir / ("run" + std::to_string(run++));
        // Both folders are created in every case, but Velisa.keys only where the case has a text.
        // The machine folder is passed as XDG_CONFIG_DIRS and the config folder as
        // XDG_CONFIG_HOME, and in the third case the user's value wins.
        for (const auto& [text, folder] : {std::pair{c.machine, "machine"}, std::pair{c.user, "config"}}) {
            fs::create_directories(root / folder / "Quorvin");
            if (text)
                MvTest::writeFile(root / folder / "Quorvin" / "Velisa.keys",
                                  "Initial Preset=" + std::string(text) + "\n");
        }
        const auto r =
            MvTest::run({"env", "QUORVIN_DEBUG_OUTPUT=1", "XDG_DATA_HOME=" + (root / "data").string(),
                         "XDG_CONFIG_HOME=" + (root / "config").string(),
                         "XDG_CONFIG_DIRS=" + (root / "machine").string(), VSTHOST_EXE, "info",
                         (install / "velisa.so").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto name =
            MvTest::run({"/usr/bin/python3", "-c",
                         "import json,sys\nprint(json.loads(sys.stdin.read())['programName'])\n"},
                        r.out);
        ASSERT_EQ(name.status, 0) << name.err << r.out;
        EXPECT_EQ(name.out, std::string(c.program) + "\n");
        if (c.log) {
            EXPECT_NE(r.err.find(c.log), std::string::npos) << r.err;
        }
    }
}

}  // namespace
