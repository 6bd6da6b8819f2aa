#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "tests/support/Fixtures.h"
#include "tools/vsthost/Host.h"
#include "tools/vsthost/MidiFile.h"

using namespace vst2;

namespace {

std::unique_ptr<vsthost::Plugin> load(intptr_t hostVersion = kVstVersion) {
    return vsthost::loadPlugin(ZELVIC_SO, 44100, 512, hostVersion);
}

}  // namespace

TEST(ZelvicModule, ExportsOnlyItsEntryPoints) {
    const auto r = MvTest::run({"nm", "-D", "--defined-only", ZELVIC_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find_last_of(' ');
        if (!line.empty()) names.insert(line.substr(space + 1));
    }
    EXPECT_EQ(names, (std::set<std::string>{"MvPSetExceptionHandler", "VSTPluginMain", "main"}));
    // main is the same function as VSTPluginMain.
    const auto a =
        MvTest::run({"sh", "-c",
                     std::string("nm -D --defined-only ") + ZELVIC_SO +
                         " | awk '$3==\"main\"||$3==\"VSTPluginMain\"{print $1}' | sort -u | wc -l"});
    EXPECT_EQ(a.out, "1\n");
}

TEST(ZelvicModule, InfoThroughTheHostTool) {
    const auto r = MvTest::run({VSTHOST_EXE, "info", ZELVIC_SO});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto parsed = MvTest::run({"/usr/bin/python3", "-c",
                                     "import json,sys; d=json.loads(sys.stdin.read()); print(d['magic'], "
                                     "d['flags'], d['numInputs'], d['numOutputs'], d['numParams'], "
                                     "d['numPrograms'], d['vstVersion'], d['category'], d['name'], "
                                     "d['canDo']['receiveVstTimeInfo'], d['canDo']['bypass'], "
                                     "d['params'][5]['name'], d['params'][5]['display'])"},
                                    r.out);
    ASSERT_EQ(parsed.status, 0) << parsed.err;
    // 0x131: editor, replacing, chunks, instrument.
    EXPECT_EQ(parsed.out, "VstP 305 2 16 128 64 2400 2 Zelvic 1 0 Param005 0.00\n");
}

TEST(ZelvicModule, AHostAnsweringVersionZeroGetsNoPlugin) {
    EXPECT_THROW(load(0), vsthost::LoadError);
}

TEST(ZelvicModule, EveryOpcodeWithGoodAndBadArguments) {
    auto p = load();
    p->open();
    char buf[256];
    // Null pointers where a host may pass them: no crash, answer 0 (1 for the indexed name).
    for (int32_t op : {effGetProgramName,
                       effGetParamDisplay,
                       effGetParamName,
                       effEditGetRect,
                       effGetChunk,
                       effSetChunk,
                       effProcessEvents,
                       effString2Parameter,
                       effGetInputProperties,
                       effGetOutputProperties,
                       effSetSpeakerArrangement,
                       effGetEffectName,
                       effGetVendorString,
                       effGetProductString,
                       effCanDo,
                       effGetParameterProperties,
                       effGetMidiProgramName,
                       effGetCurrentMidiProgram,
                       effGetMidiKeyName,
                       effGetSpeakerArrangement})
        EXPECT_EQ(p->dispatch(op, 0, 0, nullptr), 0) << op;
    EXPECT_EQ(p->dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 1);
    // Out-of-range indices.
    EXPECT_EQ(p->dispatch(effGetParameterProperties, 1000, 0, buf), 0);
    EXPECT_EQ(p->dispatch(effGetInputProperties, 2, 0, buf), 0);
    EXPECT_EQ(p->dispatch(effGetOutputProperties, 99, 0, buf), 0);
    EXPECT_EQ(p->getParameter(4000), 0.0f);
    // Unlisted opcodes answer 0.
    for (int32_t op = 0; op < 100; ++op) {
        if (op == effClose || op == effProcessEvents || op == effMainsChanged) continue;
        std::memset(buf, 0, sizeof buf);
        const intptr_t answer = p->dispatch(op, 0, 0, buf);
        if (op > 79) {
            EXPECT_EQ(answer, 0) << op;
        }
    }
    // The sweep set the block size and rate to 0; a real configuration again.
    p->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    p->dispatch(effSetBlockSize, 0, 512);
    EXPECT_EQ(p->dispatch(effIdentify), 0x4e764566);
    EXPECT_EQ(p->dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(p->effectName(), "Zelvic");
    EXPECT_EQ(p->paramName(127), "Param127");
    EXPECT_EQ(p->canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(p->canDo("sizeWindow"), 0);

    // The sampler's outputs: stereo pairs first, mono outputs on the last channels.
    VstPinProperties pin{};
    ASSERT_EQ(p->dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);
    ASSERT_EQ(p->dispatch(effGetOutputProperties, 15, 0, &pin), 1);
    EXPECT_EQ(pin.arrangementType, kSpeakerArrMono);
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    ASSERT_EQ(p->dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
    EXPECT_EQ(in->type, kSpeakerArrStereo);
    EXPECT_EQ(out->type, kSpeakerArrUserDefined);
    EXPECT_EQ(out->numChannels, 16);
    EXPECT_EQ(out->speakers[1].type, kSpeakerR);
    VstParameterProperties props{};
    ASSERT_EQ(p->dispatch(effGetParameterProperties, 3, 0, &props), 1);
    EXPECT_EQ(props.flags, 70);

    // Audio with MIDI: silence, and the host's buffers are fully written.
    p->resume();
    p->sendMidi({{10, {0x90, 60, 100}}, {20, {0x80, 60, 0}}});
    std::vector<std::vector<float>> ins(2, std::vector<float>(512, 0.3f)),
        outs(16, std::vector<float>(512, 7.0f));
    std::vector<float*> ip, op;
    for (auto& v : ins) ip.push_back(v.data());
    for (auto& v : outs) op.push_back(v.data());
    p->processReplacing(ip.data(), op.data(), 512);
    for (auto& v : outs)
        for (float x : v) ASSERT_EQ(x, 0.0f);
    p->suspend();
}

// A host asks for the name of every program the record counts and shows the
// buffer as it comes back: the programs that hold no performance (1 to 63
// of a fresh instance) get the empty name their program list shows there.
TEST(ZelvicModule, ProgramNamesByIndexFillTheHostsBuffer) {
    auto p = load();
    p->open();
    ASSERT_EQ(p->effect()->numPrograms, 64);
    char current[64] = {};
    p->dispatch(effGetProgramName, 0, 0, current);
    ASSERT_NE(current[0], 0);
    for (int32_t i = 0; i < p->effect()->numPrograms; ++i) {
        char name[64];
        std::memset(name, 'x', sizeof name);
        name[sizeof name - 1] = 0;
        EXPECT_EQ(p->dispatch(effGetProgramNameIndexed, i, 0, name), 1) << i;
        EXPECT_STREQ(name, i == 0 ? current : "") << i;
    }
}

// A state refers to a FLAC file by its path; when that file was cut short
// after the save, the state still restores and plays what the file holds,
// and the host's error stream says the file ends early.
TEST(ZelvicModule, AStateWhoseFlacFileWasCutShortPlaysWhatItHolds) {
    MvTest::TempDir dir;
    const std::string data = "XDG_DATA_HOME=" + (dir / "data").string(),
                      config = "XDG_CONFIG_HOME=" + (dir / "config").string();
    const auto wav = dir / "tone.wav", flac = dir / "tone.flac", state = dir / "s.chunk";
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", wav.string(), "synth", "2", "sine", "440", "vol",
                 "0.5"});
    ASSERT_EQ(MvTest::run({"flac", "-s", "-f", "-o", flac.string(), wav.string()}).status, 0);
    MvTest::writeFile(dir / "i.sfz", "<region> sample=tone.flac pitch_keycenter=69 loop_mode=one_shot\n");
    const auto made = MvTest::run({"env", data, config, ZVTOOL_EXE, "chunk", "--import",
                                   (dir / "i.sfz").string(), "-o", state.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    // Half the file: about a second of the tone.
    const auto whole = MvTest::readFile(flac);
    MvTest::writeFile(flac,
                      std::vector<unsigned char>(whole.begin(), whole.begin() + long(whole.size() / 2)));
    MvTest::writeFile(dir / "n.mid",
                      vsthost::writeMidiFile(480, 500000, {{0, {0x90, 69, 100}}, {1920, {0x80, 69, 0}}}));
    const auto out = dir / "out.wav";
    const auto r = MvTest::run({"env", data, config, VSTHOST_EXE, "render", ZELVIC_SO, "--chunk",
                                state.string(), "--midi", (dir / "n.mid").string(), "--outputs", "2",
                                "--tail", "0.5", "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("FLAC file " + flac.string() + " ends early: it holds "), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Could not"), std::string::npos) << r.err;
    // Loud through the part the file holds, silent after it.
    const auto levels = MvTest::python(
        "import numpy as np, scipy.io.wavfile as w\n"
        "rate, d = w.read('" +
        out.string() +
        "')\n"
        "d = d.astype(float).sum(axis=1)\n"
        "rms = lambda a, b: np.sqrt(np.mean(d[int(a * rate):int(b * rate)] ** 2))\n"
        "print(rms(0.2, 0.7) > 0.05, rms(1.3, 1.8) < 1e-4)\n");
    ASSERT_EQ(levels.status, 0) << levels.err;
    EXPECT_EQ(levels.out, "True True\n");
}

TEST(ZelvicModule, RenderAndChunkThroughTheHostTool) {
    MvTest::TempDir dir;
    const std::string out = (dir / "out.wav").string();
    // A block longer than announced runs in pieces; the output is silence on 16 channels.
    auto r = MvTest::run({VSTHOST_EXE, "render", ZELVIC_SO, "--seconds", "0.2", "--block", "300", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto stat = MvTest::run({"soxi", "-c", out});
    EXPECT_EQ(stat.out, "16\n");
    const auto amp = MvTest::run({"sox", out, "-n", "stat"});
    EXPECT_NE(amp.err.find("Maximum amplitude:     0.000000"), std::string::npos) << amp.err;
    // A fresh instance hands the host its state chunk, which opens with the version.
    r = MvTest::run({VSTHOST_EXE, "chunk", ZELVIC_SO, "-o", (dir / "c.bin").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto chunk = MvTest::readFile(dir / "c.bin");
    ASSERT_GE(chunk.size(), 4u);
    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), "vers");
}

TEST(ZelvicModule, ChunkRoundTripThroughTheHostTool) {
    MvTest::TempDir dir;
    const auto in = dir / "in.chunk";
    const auto out = dir / "out.chunk";
    const std::string state = "BANK:" + std::string(5000, 'x') + "\x01\x02\xff end";
    MvTest::writeFile(in, state);
    const auto r = MvTest::run({"env", "TMPDIR=" + dir.path().string(), VSTHOST_EXE, "chunk", STATE_SO,
                                "--chunk", in.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = MvTest::readFile(out);
    EXPECT_EQ(std::string(got.begin(), got.end()), state);
    // The plug-in's temporary file never shows in its temporary folder.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"in.chunk", "out.chunk"}));
}

TEST(ZelvicModule, ARefusedChunkIsReportedOnce) {
    MvTest::TempDir dir;
    // A document record whose path has no end.
    std::string chunk("vers\x04\0\0\0\x8b\x03\0\0prgm\x12\0\0\0", 20);
    chunk += std::string(18, 'x');
    MvTest::writeFile(dir / "bad.chunk", chunk);
    const auto r = MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "d").string(),
                                "XDG_CONFIG_HOME=" + (dir / "c").string(), VSTHOST_EXE, "chunk", ZELVIC_SO,
                                "--chunk", (dir / "bad.chunk").string(), "-o", (dir / "out").string()});
    EXPECT_EQ(r.status, 1);
    std::size_t count = 0;
    for (std::size_t at = 0; (at = r.err.find("Malformed path info", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 1u) << r.err;
}

// Bytes that are not a state of ours are refused through the host call:
// effSetChunk answers 0, the log names the reason, and the sound set that
// was there stays, byte for byte in what a save hands out.
TEST(ZelvicModule, AChunkThatIsNotAStateIsRefusedAndTheSoundSetStays) {
    MvTest::TempDir dir;
    const auto good = dir / "good.chunk";
    const auto made =
        MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "data").string(),
                     "XDG_CONFIG_HOME=" + (dir / "config").string(), ZVTOOL_EXE, "chunk", "--import",
                     "/usr/share/sounds/sf2/TimGM6mb.sf2", "--program", "16", "-o", good.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto state = MvTest::readFile(good);
    auto p = load();
    p->open();
    ASSERT_TRUE(p->setChunk(state));
    const auto before = p->getChunk();
    ASSERT_GT(before.size(), 1000u);

    const std::string zvid("zvid\x02\0\0\0ab", 10);
    struct Case {
        std::string name;
        std::string bytes;
        std::string why;
    };
    std::vector<Case> cases = {
        {"zeros", std::string(1000, '\0'), "does not begin with a 'vers' chunk"},
        {"another format", std::string("RIFF\x04\0\0\0WAVE", 12), "does not begin with a 'vers' chunk"},
        {"vers after another chunk", zvid + std::string("vers\x04\0\0\0\x8b\x03\0\0", 12),
         "does not begin with a 'vers' chunk"},
        {"cut inside vers", std::string("vers\x04\0\0\0\x8b", 9),
         "Malformed state: it ends inside its version ('vers'), at byte 9 of 12"},
    };
    // Cut at each record's end but the last, and inside each record.
    const std::string whole(state.begin(), state.end());
    std::vector<std::pair<std::string, std::size_t>> records;  // id, offset
    for (std::size_t at = 0; at + 8 <= whole.size();) {
        std::uint32_t size;
        std::memcpy(&size, whole.data() + at + 4, 4);
        records.emplace_back(whole.substr(at, 4), at);
        at += 8 + size + (size & 1);
    }
    ASSERT_GE(records.size(), 5u);
    const char* lacking[] = {"its instance id ('zvid')", "its view state ('uist')",
                             "its bank document ('bank')"};
    for (std::size_t i = 1; i < records.size(); ++i) {
        const std::size_t end = records[i].second;
        const bool hasZvid = i > 1, hasUist = std::any_of(records.begin(), records.begin() + long(i),
                                                          [](const auto&r) { return r.first == "uist"; });
        cases.push_back({"cut before record " + std::to_string(i) + " (" + records[i].first + ")",
                         whole.substr(0, end),
                         "it ends after " + std::to_string(end) + " bytes without " +
                             lacking[!hasZvid   ? 0
                                     : !hasUist ? 1
                                                : 2] +
                             ", which every saved state holds"});
        cases.push_back({"cut inside record " + std::to_string(i) + " (" + records[i].first + ")",
                         whole.substr(0, end + 9), "Malformed state: it ends inside "});
    }
    // A version newer than this one's; an older one is read (its layouts are known).
    std::string newer = whole;
    newer[8] = '\x9f', newer[9] = '\x86', newer[10] = '\x01', newer[11] = 0;  // 99999
    cases.push_back({"version 99999", newer,
                     "it was written by version 9.99.99, newer than the newest this sampler reads (2.4.1)"});
    std::string noUist = whole;
    for (const auto& r : records)
        if (r.first == "uist") noUist.replace(r.second, 4, "uisx");
    cases.push_back({"without its view state", noUist, "without its view state ('uist')"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const bool taken = p->setChunk(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(taken);
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_EQ(p->getChunk(), before);
    }
}

// A program change the audio thread takes reaches what hosts poll: the
// channel's MIDI program and its key names, answered from the names the
// plug-in publishes (without its engine mutex) once it has published them again.
TEST(ZelvicModule, AProgramChangeInABlockReachesTheMidiProgramAndKeyNamePolls) {
    MvTest::TempDir dir;
    const auto file = dir / "gm.chunk";
    const auto made = MvTest::run({"env", "XDG_DATA_HOME=" + (dir / "data").string(),
                                   "XDG_CONFIG_HOME=" + (dir / "config").string(), ZVTOOL_EXE, "chunk",
                                   "--import", "/usr/share/sounds/sf2/TimGM6mb.sf2", "-o", file.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    auto p = load();
    p->open();
    ASSERT_TRUE(p->setChunk(MvTest::readFile(file)));
    p->resume();
    auto programOf = [&](int channel) {
        MidiProgramName name{};
        EXPECT_EQ(p->dispatch(effGetCurrentMidiProgram, channel, 0, &name), 1);
        return std::pair<int, std::string>(name.thisProgramIndex, name.name);
    };
    auto keyName = [&](int channel, int key) {
        MidiKeyName name{};
        name.thisKeyNumber = key;
        return p->dispatch(effGetMidiKeyName, channel, 0, &name) == 1 ? std::string(name.keyName) : "(none)";
    };
    const auto before = programOf(0);
    const std::string keyBefore = keyName(0, 60);
    std::vector<std::vector<float>> outs(16, std::vector<float>(512));
    std::vector<float*> op;
    for (auto& v : outs) op.push_back(v.data());
    p->sendMidi({{0, {0xC0, 40, 0}}});
    p->processReplacing(nullptr, op.data(), 512);
    const auto after = programOf(0);
    EXPECT_NE(after.first, before.first);
    EXPECT_NE(after.second, before.second);
    EXPECT_NE(after.second.find("Violin"), std::string::npos) << after.second;
    EXPECT_NE(keyName(0, 60), keyBefore);
    // Another channel kept its program.
    EXPECT_EQ(programOf(1), before);
}

// A sound set's waves give their pages back together when the plug-in is
// closed (and when zvtool's render ends), not with one call a wave: each
// call interrupts every core the process runs on, a host's audio thread's
// among them. Counted by strace past the output's rename, which comes
// before the close.
TEST(ZelvicModule, AClosedSoundSetGivesItsPagesBackInAFewCalls) {
    MvTest::TempDir dir;
    const std::string data = "XDG_DATA_HOME=" + (dir / "data").string(),
                      config = "XDG_CONFIG_HOME=" + (dir / "config").string();
    const std::string font = "/usr/share/sounds/sf2/TimGM6mb.sf2", state = (dir / "tim.chunk").string(),
                      midi = (dir / "one.mid").string(), trace = (dir / "trace").string();
    const auto made = MvTest::run({"env", data, config, ZVTOOL_EXE, "chunk", "--import", font, "-o", state});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto notes = vsthost::writeMidiFile(480, 500000, {{0, {0x90, 60, 100}}, {240, {0x80, 60, 0}}});
    MvTest::writeFile(dir / "one.mid", notes);
    const std::string pluginOut = (dir / "p.wav").string(), toolOut = (dir / "z.wav").string();
    const struct {
        const char* name;
        const std::string& out;
        std::vector<std::string> command;
    } cases[] = {
        {"plug-in",
         pluginOut,
         {VSTHOST_EXE, "render", ZELVIC_SO, "--chunk", state, "--midi", midi, "-o", pluginOut}},
        {"zvtool", toolOut, {ZVTOOL_EXE, "render", "--import", font, "--midi", midi, "-o", toolOut}},
    };
    // The leak checker of a sanitized build cannot stop a traced process's threads.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck =
        "ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {
            "strace", "-f", "-e", "trace=madvise,rename", "-o", trace, "env", data, config, noLeakCheck};
        argv.insert(argv.end(), c.command.begin(), c.command.end());
        const auto r = MvTest::run(argv);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = MvTest::readFile(trace);
        std::istringstream in(std::string(lines.begin(), lines.end()));
        bool closing = false;
        int before = 0, after = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.find("rename(") != std::string::npos &&
                line.find(", \"" + c.out + "\"") != std::string::npos)
                closing = true;
            if (line.find("MADV_DONTNEED") != std::string::npos) ++(closing ? after : before);
        }
        ASSERT_TRUE(closing);
        // The set has 520 waves; with a call a wave, 363 were made here.
        EXPECT_LT(after, 20) << before << " before the output's rename";
    }
}
