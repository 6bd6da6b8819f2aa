// The built test plug-in (tests/lib) through the host tool, its code and a
// real host's scanner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/Fixtures.h"
#include "tools/vsthost/Host.h"

using namespace vst2;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string instead of an error, so a record that was
// never written shows up as a plain mismatch in the comparison.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PodoPlugin, ExportsExactlyItsThreeEntryNamesForOneFunction) {
    // nm prints one line per symbol in the form "address type name". -D reads the dynamic symbol
    // table, the one a host's lookup uses, and --defined-only leaves out symbols that the library
    // merely imports.
    const auto r = MvTest::run({"nm", "-D", "--defined-only", PODO_TEST_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names, addresses;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // The name is the text after the last space and the address the text before the first one.
        // Both go into sets, so three names for one function leave three names but a single
        // address.
        names.insert(line.substr(line.find_last_of(' ') + 1));
        addresses.insert(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(names, (std::set<std::string>{"MAIN", "VSTPluginMain", "main"}));
    EXPECT_EQ(addresses.size(), 1u);
}

TEST(PodoPlugin, InfoThroughTheHostTool) {
    const auto r = MvTest::run({VSTHOST_EXE, "info", PODO_TEST_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    // Python reads the host's JSON from standard input and prints the chosen fields in a fixed
    // order, so the comparison does not depend on key order or spacing in the JSON.
    const auto parsed = MvTest::run(
        {"/usr/bin/python3", "-c",
         "import json,sys; d=json.loads(sys.stdin.read()); c=d['canDo']; "
         "print(d['name'], d['vendor'], d['product'], d['uniqueID'], d['flags'], d['category'], "
         "d['numParams'], "
         "d['numPrograms'], d['numInputs'], d['numOutputs'], d['programName'], c['receiveVstMidiEvent'], "
         "c['receiveVstTimeInfo'], c['sendVstEvents'], "
         "'|'.join(p['name']+','+p['label']+','+p['display'] for p in d['params']))"},
        r.out);
    // The host's output is added to the message because a failure here most likely means that
    // Python could not parse it.
    ASSERT_EQ(parsed.status, 0) << parsed.err << r.out;
    // Flags 56: replacing, chunks, mono.
    EXPECT_EQ(parsed.out,
              "Podotest Quorvin Podotest QVT1 56 1 4 3 2 2 Program 1 1 1 -1 "
              "Gain,dB,0.500000|Pan,,0.500000|Mix,%,0.500000|Mode,,0.500000\n");
}

TEST(PodoPlugin, RendersThroughItsHookAndKeepsItsChunk) {
    MvTest::TempDir dir;
    // At 44100 Hz, 0.2 s gives 8820 frames of 16-bit stereo. Half amplitude keeps the sine well
    // away from clipping.
    MvTest::sox({"-n", "-r", "44100", "-c", "2", "-b", "16", (dir / "in.wav").string(), "synth", "0.2",
                 "sine", "440", "vol", "0.5"});
    // Gain parameter 0.25 halves the signal.
    auto r = MvTest::run({VSTHOST_EXE, "render", PODO_TEST_SO, "--in", (dir / "in.wav").string(), "--param",
                          "0=0.25", "-o", (dir / "out.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The 16-bit input is divided by 32768 to reach the -1 to 1 scale that the output is compared
    // on. The output is cut to the input's length so that the arrays can be subtracted. The peak
    // ratio alone would also pass for a delayed signal; the largest difference from half the input
    // rules that out.
    const auto ratio = MvTest::python(
        "import sys, numpy as np, scipy.io.wavfile as w\n"
        "_, a = w.read(sys.argv[1]); _, b = w.read(sys.argv[2])\n"
        "a = a.astype(np.float64) / 32768.0; b = b.astype(np.float64)[:len(a)]\n"
        "print('%.4f %.5f' % (np.abs(b).max() / np.abs(a).max(), np.abs(b - 0.5 * a).max()))\n",
        {(dir / "in.wav").string(), (dir / "out.wav").string()});
    ASSERT_EQ(ratio.status, 0) << ratio.err;
    EXPECT_EQ(ratio.out, "0.5000 0.00000\n");

    // Chunk round trip: the parameters set travel in the chunk and back.
    r = MvTest::run(
        {VSTHOST_EXE, "chunk", PODO_TEST_SO, "--param", "2=0.125", "-o", (dir / "a.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto a = MvTest::readFile(dir / "a.bin");
    // The sum is 96 bytes. This has to be an assertion that stops the test, because the lines
    // below read at fixed offsets and a shorter chunk would be read past its end.
    ASSERT_EQ(a.size(), 4u + 16u + 4u + 72u);
    EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "PDT1");
    float third;
    // The parameters follow the 4-byte tag as 4-byte floats, so index 2 lies at 4 + 2 * 4 = 12.
    // memcpy reads it without asking for an aligned address.
    std::memcpy(&third, a.data() + 4 + 8, 4);
    EXPECT_EQ(third, 0.125f);
    r = MvTest::run({VSTHOST_EXE, "chunk", PODO_TEST_SO, "--chunk", (dir / "a.bin").string(), "-o",
                     (dir / "b.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // A second host process loads the chunk and saves it again. Comparing the whole files also
    // covers the bytes that were not looked at one by one above.
    EXPECT_EQ(MvTest::readFile(dir / "b.bin"), a);
    // The tag differs from PDT1 in its last character, and the 29 bytes are also not the 96 of a
    // real chunk. The host has to report the refusal and exit with 1.
    MvTest::writeFile(dir / "bad.bin", std::string("PDT2 and more bytes than that"));
    r = MvTest::run({VSTHOST_EXE, "chunk", PODO_TEST_SO, "--chunk", (dir / "bad.bin").string(), "-o",
                     (dir / "c.bin").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refused the chunk"), std::string::npos) << r.err;
}

// Each entry's hook runs with the instance lock exactly where the base's
// table says so, and bad indexes never reach a hook.
TEST(PodoPlugin, HooksHoldTheLockAsTheTableSays) {
    MvTest::TempDir dir;
    // The plug-in learns this path from PODOTEST_RECORD, which is set before loading and removed
    // after the plug-in is gone, so that its open and its close are both recorded.
    const fs::path record = dir / "record.txt";
    ::setenv("PODOTEST_RECORD", record.c_str(), 1);
    {
        // The inner block ends the plug-in's life before the record is read. Without it the
        // suspend and close lines would be missing from the comparison.
        auto p = vsthost::loadPlugin(PODO_TEST_SO);
        p->open();  // open, sample rate, block size
        p->resume();
        float in[2][32] = {}, out[2][32] = {};
        float* ins[2] = {in[0], in[1]};
        float* outs[2] = {out[0], out[1]};
        p->processReplacing(ins, outs, 32);
        // The older process entry has to be called through the AEffect's own function pointer. It
        // gets its own line in the record, apart from processReplacing.
        p->effect()->process(p->effect(), ins, outs, 32);
        p->setParameter(1, 0.25f);
        p->getParameter(1);
        // The plug-in has three programs, so 2 is the last good index; the bad ones tried below, 3
        // and -1, lie just outside the range.
        p->dispatch(effSetProgram, 0, 2);
        char name[32] = "Renamed";
        p->dispatch(effSetProgramName, 0, 0, name);
        p->dispatch(effGetProgramName, 0, 0, name);
        EXPECT_STREQ(name, "Renamed");
        p->paramName(0);
        p->paramLabel(0);
        // The record shows a getParameter(0) between this call and getChunk, although the test
        // never asks for it directly. It ran with the lock held, while the display hook did not.
        p->paramDisplay(0);
        const auto chunk = p->getChunk();
        EXPECT_TRUE(p->setChunk(chunk));
        p->dispatch(effGetProgramNameIndexed, 1, 0, name);
        p->dispatch(effCopyProgram, 0);
        p->dispatch(effVendorSpecific, fourCC('a', 'b', 'c', 'd'));
        // Bad indexes: none of these reaches a hook.
        p->setParameter(-1, 1);
        p->setParameter(4, 1);
        // With four parameters, 4 is the first index past the end. A bad read answers 0 and leaves
        // no line in the record.
        EXPECT_EQ(p->getParameter(4), 0.0f);
        EXPECT_EQ(p->getParameter(-1), 0.0f);
        p->dispatch(effSetProgram, 0, 3);
        p->dispatch(effSetProgram, 0, -1);
        EXPECT_EQ(p->dispatch(effCopyProgram, 3), 0);
        EXPECT_EQ(p->paramName(4), "");
        EXPECT_EQ(p->paramDisplay(-1), "");
        EXPECT_EQ(p->dispatch(effCanBeAutomated, 4), 0);
        EXPECT_EQ(p->dispatch(effCanBeAutomated, 3), 1);
        // Asked for MIDI on resume: it takes MIDI events.
        EXPECT_EQ(p->hostCalls[audioMasterWantMidi], 1);
        // Two time requests match the two blocks processed above, one through each audio entry.
        EXPECT_EQ(p->hostCalls[audioMasterGetTime], 2);
    }  // suspend, close
    ::unsetenv("PODOTEST_RECORD");
    // L marks a hook that ran with the lock held, U one that ran without it. The whole text is
    // compared, so a missing, extra or reordered hook fails as well as a wrong lock state.
    EXPECT_EQ(readText(record),
              "open:L\n"
              "setSampleRate:L\n"
              "setBlockSize:L\n"
              "resume:L\n"
              "processReplacing:L\n"
              "process:L\n"
              "setParameter(1):L\n"
              "getParameter(1):L\n"
              "setProgram(2):L\n"
              "setProgramName:L\n"
              "getProgramName:L\n"
              "getParameterName(0):U\n"
              "getParameterLabel(0):U\n"
              "getParameterDisplay(0):U\n"
              "getParameter(0):L\n"
              "getChunk:L\n"
              "setChunk:L\n"
              "getProgramNameIndexed(1):L\n"
              "copyProgram(0):L\n"
              "vendorSpecific:U\n"
              "suspend:L\n"
              "close:L\n");
}

// Ardour's scanner loads the plug-in as a real host does. It exits 0 even
// when it fails, so its report lines tell.
TEST(PodoPlugin, ArdoursScannerListsIt) {
    const char* scanner = "/usr/lib/ardour7/ardour-vst-scanner";
    if (!fs::exists(scanner)) GTEST_SKIP() << "ardour is not installed (scripts/setup installs it)";
    MvTest::TempDir dir;
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "cache");
    // Home and cache point into the temporary folder, so a result cached by an earlier scan cannot
    // stand in for loading the plug-in now, and the user's own files stay untouched.
    const auto r =
        MvTest::run({"env", "HOME=" + (dir / "home").string(), "XDG_CACHE_HOME=" + (dir / "cache").string(),
                     "LD_LIBRARY_PATH=/usr/lib/ardour7", scanner, "-f", "-v", PODO_TEST_SO});
    const std::string all = r.out + r.err;
    // The scanner prints the id's characters in reverse: QVT1 appears as 1TVQ. The id below is the
    // same value as a number, 0x51565431 = 1364612145, with Q in the highest byte.
    EXPECT_NE(all.find("Found Plugin: '1TVQ' Podotest"), std::string::npos) << all;
    EXPECT_NE(
        all.find("<VST2Info id=\"1364612145\" name=\"Podotest\" creator=\"Quorvin\" category=\"Effect\""),
        std::string::npos)
        << all;
    EXPECT_NE(all.find("n_inputs=\"2\" n_outputs=\"2\" n_midi_inputs=\"1\""), std::string::npos) << all;
    EXPECT_NE(all.find("can_process_replace=\"1\" has_editor=\"0\""), std::string::npos) << all;
}

}  // namespace
