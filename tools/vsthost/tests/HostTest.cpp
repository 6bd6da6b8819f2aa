// The host tool against VST 2.x plug-ins that others built from their own
// headers (Debian's dpf-plugins-vst and zynaddsubfx-vst): if our interface
// layer were wrong, these would misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"
#include "tools/vsthost/FxFile.h"
#include "tools/vsthost/Host.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/Render.h"

namespace {

// Most of these tests run the built program as a child process and check its status and output,
// while others call the parser and the state functions directly. Python judges the JSON and
// measures pitch, so those checks do not depend on the tool's own code. Files go into a temporary
// directory made by each test or helper that needs one, and the tests share only these paths and
// the helpers below. The paths must exist on the machine, since no test skips itself when a
// plug-in is absent.
const std::string kKars = "/usr/lib/vst/Kars-vst.so";
const std::string kMVerb = "/usr/lib/vst/MVerb-vst.so";
const std::string kZyn = "/usr/lib/vst/ZynAddSubFX.so";

// Puts the program's path in front, so a test lists only what follows it, starting with the
// command.
MvTest::RunResult vsthost(std::vector<std::string> args) {
    args.insert(args.begin(), VSTHOST_EXE);
    return MvTest::run(args);
}

// Checks a JSON document with Python: the script gets it as `d`.
void checkJson(const std::string& json, const std::string& asserts) {
    // A failed assert, or text that is not one JSON document, makes Python exit with a nonzero
    // status; its traceback is then shown together with the JSON.
    MvTest::TempDir d;
    MvTest::writeFile(d / "info.json", json);
    auto r = MvTest::python("import json,sys\nd=json.load(open(sys.argv[1]))\n" + asserts,
                            {(d / "info.json").string()});
    EXPECT_EQ(r.status, 0) << r.err << "\n" << json;
}

// Event times are ticks from the start of the file, not from the event before. With 480 ticks a
// quarter and 500000 microseconds a quarter, tick 288 is 288 / 480 * 0.5 = 0.3 s.
void writeMidi(const std::filesystem::path& p, int division, uint32_t us,
               const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& ev) {
    auto b = vsthost::writeMidiFile(division, us, ev);
    MvTest::writeFile(p, std::vector<unsigned char>(b.begin(), b.end()));
}

// Frequency of the strongest bin, refined by parabolic interpolation.
double peakFrequency(const std::vector<float>& x, size_t from, size_t n, double rate) {
    // The range from to from + n must lie inside x; it is not checked. The samples go to numpy as
    // raw floats in the machine's byte order.
    MvTest::TempDir d;
    std::vector<unsigned char> raw(reinterpret_cast<const unsigned char*>(x.data() + from),
                                   reinterpret_cast<const unsigned char*>(x.data() + from + n));
    MvTest::writeFile(d / "x.f32", raw);
    // The search leaves out the first and last bins so that the peak has a neighbour on each side
    // for the parabola, and the tiny addend keeps the logarithm finite for an empty bin. The
    // refinement matters because bins are coarse: at 44100 Hz and 16384 samples they are about 2.7
    // Hz apart.
    auto r = MvTest::python(
        "import numpy as np,sys\n"
        "x=np.fromfile(sys.argv[1],dtype=np.float32).astype(float)\n"
        "m=np.abs(np.fft.rfft(x*np.hanning(len(x))))\n"
        "k=int(np.argmax(m[1:-1]))+1\n"
        "a,b,c=np.log(m[k-1:k+2]+1e-30)\n"
        "p=0.5*(a-c)/(a-2*b+c)\n"
        "print((k+p)*float(sys.argv[2])/len(x))\n",
        {(d / "x.f32").string(), std::to_string(rate)});
    EXPECT_EQ(r.status, 0) << r.err;
    return std::stod(r.out);
}

// The tempo changes stand in the first track and the notes in the second, so the times come out
// right only if the tempo map applies across tracks.
TEST(MidiFile, TempoMapRunningStatusAndTracks) {
    // 480 ticks per quarter; 120 bpm, then 60 bpm from tick 960.
    std::vector<uint8_t> tr1 = {0x00, 0xff, 0x51, 3,    0x07, 0xa1, 0x20,        // 500000 us
                                0x87, 0x40, 0xff, 0x51, 3,    0x0f, 0x42, 0x40,  // +960: 1000000 us
                                0x00, 0xff, 0x2f, 0};
    // Delta times carry seven bits a byte: 0x83 0x60 is 3 * 128 + 96 = 480, and 0x87 0x40 is 7 *
    // 128 + 64 = 960. The events thus fall on ticks 0, 480, 1440 and 1440. The second note has no
    // status byte and takes over 0x90 from the first.
    std::vector<uint8_t> tr2 = {0x00, 0x90, 60,   100,     // note on
                                0x83, 0x60, 62,   90,      // +480, running status
                                0x87, 0x40, 0x80, 60,  0,  // +960 (tick 1440)
                                0x00, 0xc0, 5,             // program change: one data byte
                                0x00, 0xff, 0x2f, 0};
    // A header of 6 bytes: format 1, two tracks, and a division of 0x01e0 = 480 ticks a quarter.
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xe0};
    for (auto* t : {&tr1, &tr2}) {
        // The length is taken from the vector, so a track's bytes can be edited without correcting
        // a count by hand.
        uint32_t n = static_cast<uint32_t>(t->size());
        f.insert(f.end(),
                 {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        f.insert(f.end(), t->begin(), t->end());
    }
    auto mf = vsthost::parseMidiFile(f);
    // Tempo and end-of-track events are not among the four. The assertion stops the test here
    // because the loop below indexes up to 3.
    ASSERT_EQ(mf.events.size(), 4u);
    struct Want {
        double seconds;
        uint8_t status, d1;
    } want[] = {{0.0, 0x90, 60}, {0.5, 0x90, 62}, {2.0, 0x80, 60}, {2.0, 0xc0, 5}};
    // Tick 480 is one quarter at 120 bpm, 0.5 s. Tick 1440 is two quarters at 120 bpm, 1.0 s, plus
    // one at 60 bpm, another 1.0 s. The last two events share that time and must keep their order
    // in the file.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(mf.events[i].seconds, want[i].seconds, 1e-9) << i;
        EXPECT_EQ(mf.events[i].bytes[0], want[i].status) << i;
        EXPECT_EQ(mf.events[i].bytes[1], want[i].d1) << i;
    }
    // A program change is its status and one data byte; reading two would swallow the delta time
    // that follows.
    EXPECT_EQ(mf.events[3].size, 2);
    // The first second holds two quarters at 120 bpm, and the half second after it holds half a
    // quarter at 60 bpm.
    EXPECT_NEAR(mf.quartersAt(1.5), 2.5, 1e-9);
    // The tempo changes at tick 960, which is 1.0 s, so the two queries lie on either side of it.
    EXPECT_NEAR(mf.tempoAt(0.2), 120.0, 1e-9);
    EXPECT_NEAR(mf.tempoAt(1.2), 60.0, 1e-9);
}

TEST(MidiFile, MalformedFilesAreRefused) {
    // Each entry is wrong in one way: nothing at all, a foreign signature before a sound header, a
    // zero division, a track that claims 9 bytes and has 1, and a data byte with no earlier status
    // to run on.
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0},
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0},  // division 0
        {'M', 'T',  'h', 'd', 0,   0,   0, 6, 0, 0, 0, 1,
         1,   0xe0, 'M', 'T', 'r', 'k', 0, 0, 0, 9, 0},  // short track
        {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,  1, 1,
         0xe0, 'M', 'T', 'r', 'k', 0, 0, 0, 3, 0, 60, 1},  // no status
    };
    for (auto& b : bad) EXPECT_THROW(vsthost::parseMidiFile(b), std::runtime_error);
}

TEST(VstHostInfo, ReadsThirdPartyPlugins) {
    auto r = vsthost({"info", kKars});
    ASSERT_EQ(r.status, 0) << r.err;
    // In VST 2.4 flag 0x100 marks a synth and 0x10 a plug-in that can do replacing processing;
    // category 2 is a synth and 1, expected of MVerb below, an effect.
    checkJson(r.out,
              "assert d['magic']=='VstP'\n"
              "assert d['uniqueID']=='DKrs' and d['name']=='Kars'\n"
              "assert d['flags'] & 0x100 and d['flags'] & 0x10\n"
              "assert d['numInputs']==0 and d['numOutputs']>=1\n"
              "assert d['vstVersion']==2400 and d['category']==2\n"
              "assert d['canDo']['receiveVstMidiEvent']==1\n"
              "assert len(d['params'])==d['numParams']==3\n"
              "assert [p['name'] for p in d['params']]==['Sustain','Release','Volume']\n"
              "assert abs(d['params'][2]['value']-0.75)<1e-6 and d['params'][2]['label']=='%'\n");
    r = vsthost({"info", kMVerb});
    ASSERT_EQ(r.status, 0) << r.err;
    checkJson(r.out,
              "assert d['name']=='MVerb' and d['category']==1\n"
              "assert d['numInputs']==2 and d['numOutputs']==2\n"
              "assert d['params'][0]['name']=='Damping' and d['params'][0]['display'].startswith('50')\n");
}

TEST(VstHostInfo, PluginStdoutDoesNotCorruptTheJson) {
    auto r = vsthost({"info", kZyn});  // prints to stdout while it loads
    ASSERT_EQ(r.status, 0) << r.err;
    // The JSON loader rejects extra text around the document, so a single stray line from the
    // plug-in would fail this. Flag 0x20 says that the plug-in keeps its state in chunks, which
    // the round trip further down needs.
    checkJson(r.out, "assert d['name']=='ZynAddSubFX' and d['flags'] & 0x20\n");
}

TEST(VstHostInfo, LoadFailuresGiveOneLineAndStatusOne) {
    MvTest::TempDir d;
    MvTest::writeFile(d / "junk.so", std::string("not a library"));
    // The cases fail at different points: the first path does not exist, the second file is not a
    // library, and libm is a real library but not a plug-in.
    for (std::string lib : {std::string("/nonexistent/x.so"), (d / "junk.so").string(),
                            std::string("/lib/x86_64-linux-gnu/libm.so.6"), std::string(NULL_PLUGIN)}) {
        auto r = vsthost({"info", lib});
        EXPECT_EQ(r.status, 1) << lib;
        EXPECT_TRUE(r.out.empty()) << lib;
        ASSERT_FALSE(r.err.empty()) << lib;
        // The first newline must be the last character, which proves there is exactly one line;
        // with no newline at all the comparison fails as well.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("vsthost: ", 0), 0u) << r.err;
    }
}

TEST(VstHostRender, SynthNoteSoundsAtItsPitchAndStartsOnItsFrame) {
    MvTest::TempDir d;
    // A4 from 0.3 s for half a second: 13230 frames is not a block boundary.
    writeMidi(d / "a4.mid", 480, 500000, {{288, {0x90, 69, 110}}, {768, {0x80, 69, 0}}});
    // With blocks of 500 the note starts 230 frames into a block, as 13230 = 26 * 500 + 230. A
    // host that ignored the offset within the block would miss by far more than the 2 frames
    // allowed below.
    auto r = vsthost({"render", kKars, "--midi", (d / "a4.mid").string(), "--block", "500", "-o",
                      (d / "out.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    double rate = 0;
    auto out = vsthost::readAudio((d / "out.wav").string(), &rate);
    ASSERT_EQ(rate, 44100);
    ASSERT_FALSE(out.empty());
    const auto& x = out[0];
    ASSERT_GT(x.size(), 13230u + 16384u);
    // The onset is the first sample that reaches 1e-4 in size.
    size_t onset = 0;
    while (onset < x.size() && std::fabs(x[onset]) < 1e-4f) ++onset;
    EXPECT_NEAR(static_cast<double>(onset), 13230.0, 2.0);
    // The window skips 1000 frames of attack and ends at frame 30614, before the note is released
    // at 35280. The tolerance is 11 Hz either way.
    EXPECT_NEAR(peakFrequency(x, 13230 + 1000, 16384, rate), 440.0, 440.0 * 0.025);
    // The tail runs until the output has been below -90 dBFS for 100 ms.
    const size_t material = static_cast<size_t>(std::llround(768 / 960.0 * 44100));
    // The material ends with the note off at tick 768: 0.8 s, or 35280 frames. The tail must be
    // longer than the 4410 frames of silence that end it and shorter than the cap of 30 s.
    ASSERT_GT(x.size(), material + 4410);
    EXPECT_LT(x.size(), material + 30 * 44100);
    float last = 0, before = 0;
    for (size_t i = x.size() - 4410; i < x.size(); ++i) last = std::max(last, std::fabs(x[i]));
    // Looks at the 500 frames just before the final tenth of a second. Had the render run on for
    // 500 frames or more after that silence was reached, only quiet samples would be here.
    for (size_t i = x.size() - 4410 - 500; i < x.size() - 4410; ++i)
        before = std::max(before, std::fabs(x[i]));
    EXPECT_LT(last, 3.1623e-5f);
    EXPECT_GE(before, 3.1623e-5f);  // it stopped at the first quiet stretch
    // A given tail wins, to the frame.
    r = vsthost({"render", kKars, "--midi", (d / "a4.mid").string(), "--block", "500", "--tail", "0.25", "-o",
                 (d / "out.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // 0.25 s is 11025 frames, for a total of 46305. That is not a multiple of 500, so a length
    // rounded up to whole blocks would fail.
    EXPECT_EQ(vsthost::readAudio((d / "out.wav").string())[0].size(), material + 11025);
}

TEST(VstHostRender, ReverbTurnsAnImpulseIntoADecayingTail) {
    MvTest::TempDir d;
    // The input lasts one second and is silent after its first frame, so sound found later comes
    // from the reverb. The render is asked for 3 s, which leaves room for the late window.
    std::vector<std::vector<float>> impulse(2, std::vector<float>(44100, 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;
    vsthost::writeFloatWav((d / "imp.wav").string(), impulse, 44100);
    auto r = vsthost({"render", kMVerb, "--in", (d / "imp.wav").string(), "--seconds", "3", "-o",
                      (d / "out.wav").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = vsthost::readAudio((d / "out.wav").string());
    ASSERT_EQ(out.size(), 2u);
    // Sums the squares over both channels between two times in seconds. The output must reach the
    // end of the window, since the index is not checked.
    auto energy = [&](double a, double b) {
        double e = 0;
        for (auto& ch : out)
            for (size_t i = size_t(a * 44100); i < size_t(b * 44100); ++i) e += double(ch[i]) * ch[i];
        return e;
    };
    // The early window starts at 0.05 s to leave out the impulse itself. It is a little shorter
    // than the middle one, which makes having more energy the harder test.
    double early = energy(0.05, 0.5), mid = energy(0.5, 1.0), late = energy(2.0, 2.5);
    EXPECT_GT(early, 1e-4);
    EXPECT_GT(mid, 0.0);
    EXPECT_GT(early, mid);
    EXPECT_GT(mid, late);
}

TEST(VstHostRender, BadArgumentsAreRefused) {
    MvTest::TempDir d;
    // Status 2 means the command line was refused before the plug-in was loaded, so the relative
    // o.wav in the next case is not created.
    EXPECT_EQ(vsthost({"render", kKars}).status, 2);  // no output
    EXPECT_EQ(vsthost({"render", kKars, "--block", "x", "-o", "o.wav"}).status, 2);
    auto r = vsthost({"render", kKars, "--midi", "/nonexistent.mid", "-o", (d / "o.wav").string()});
    EXPECT_EQ(r.status, 1);
    // This is well formed and passes parsing; it fails with 1 only once the plug-in is loaded and
    // has no parameter 99.
    r = vsthost({"render", kKars, "--param", "99=0.5", "-o", (d / "o.wav").string()});
    EXPECT_EQ(r.status, 1);
}

TEST(VstHostChunk, RoundTripRestoresParameterValues) {
    std::vector<uint8_t> chunk;
    float set = 0;
    {
        // The first instance lives in its own block and is gone before the second is loaded, so
        // the value can pass between them only in the chunk's bytes.
        auto p = vsthost::loadPlugin(kZyn);
        p->open();
        ASSERT_TRUE(p->effect()->flags & vst2::effFlagsProgramChunks);
        p->setParameter(0, 0.25f);
        // Read back, not assumed to be 0.25, so a plug-in that rounds its values still passes.
        set = p->getParameter(0);
        chunk = p->getChunk();
        ASSERT_FALSE(chunk.empty());
    }
    auto q = vsthost::loadPlugin(kZyn);
    q->open();
    float fresh = q->getParameter(0);
    // If a new instance already had the value, the check after setChunk would pass even when the
    // chunk changed nothing.
    ASSERT_NE(fresh, set);
    ASSERT_TRUE(q->setChunk(chunk));
    EXPECT_FLOAT_EQ(q->getParameter(0), set);
    // And through the command: restoring a chunk and writing it gives the same bytes.
    MvTest::TempDir d;
    vsthost::writeBytes((d / "a.bin").string(), chunk);
    auto r = vsthost({"chunk", kZyn, "--chunk", (d / "a.bin").string(), "-o", (d / "b.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vsthost::readBytes((d / "b.bin").string()), chunk);
}

}  // namespace

namespace {

// Wraps a chunk in a one-program bank. The id has to be the plug-in's own for restoreState to
// accept the file, and the refusal test passes another on purpose.
std::vector<uint8_t> fxBankOf(const std::vector<uint8_t>& chunk, int32_t id) {
    vsthost::FxFile f;
    f.uniqueId = id;
    f.version = 1;
    f.numPrograms = 1;
    f.chunk = chunk;
    return vsthost::writeFxFile(f);
}

}  // namespace

// A state file reaches the plug-in whole, from a bare chunk and from inside
// a bank file, and the plug-in's writes to the chunk it was given never
// reach the file.
TEST(VstHostChunk, AStateFileArrivesWholeAndThePluginsWritesStayOutOfIt) {
    MvTest::TempDir d;
    std::vector<uint8_t> chunk(300000);
    // The product alone repeats every 256 bytes; the slow second term shifts it, so displaced or
    // repeated blocks show. Byte 0 is 0, while byte 256 is 1792 + 1 = 1793, which is 1 modulo 256.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t(i * 7 + i / 251);
    const int32_t id = vst2::fourCC('C', 'h', 'k', 'T');
    // The same chunk bare and inside a bank, and a file of one byte, too short for any header,
    // which must pass as a bare chunk.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"state.bin", chunk}, {"state.fxb", fxBankOf(chunk, id)}, {"one.bin", {0x42}}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = (d / name).string();
        vsthost::writeBytes(path, bytes);
        // A new instance for each file, so a state left by the one before cannot make the check
        // pass.
        auto p = vsthost::loadPlugin(CHUNK_PLUGIN);
        p->open();
        vsthost::restoreState(*p, path, false);
        // The plug-in must hold the chunk without the bank's header, so only the one-byte case
        // differs from chunk.
        EXPECT_EQ(p->getChunk(), name == "one.bin" ? bytes : chunk);
        EXPECT_EQ(vsthost::readBytes(path), bytes);
    }
    // The command gives the same bytes back.
    auto r = MvTest::run(
        {VSTHOST_EXE, "chunk", CHUNK_PLUGIN, "--chunk", (d / "state.fxb").string(), "-o", (d / "out.bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The input was a bank, but the output's name ends in .bin, so the chunk is written without a
    // header.
    EXPECT_EQ(vsthost::readBytes((d / "out.bin").string()), chunk);
}

// Bank files that cannot be taken are refused with the reason, read in place
// as they were before: cut short, another plug-in's, of single values, too short to hold a header.
TEST(VstHostChunk, BadStateFilesAreRefusedWithTheirReason) {
    MvTest::TempDir d;
    const std::vector<uint8_t> chunk(1000, 0x5A);
    const std::vector<uint8_t> whole = fxBankOf(chunk, vst2::fourCC('C', 'h', 'k', 'T'));
    // The header still announces 1000 bytes of chunk while only 990 follow, the two numbers the
    // message must give.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 10);
    std::vector<uint8_t> values = fxBankOf(chunk, vst2::fourCC('C', 'h', 'k', 'T'));
    // Offset 8 holds the mark for the kind of file, and "FxBk" stands for a bank of parameter
    // values. All else stays valid, id included, so the refusal can come only from this field.
    std::memcpy(values.data() + 8, "FxBk", 4);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"cut.fxb", cut, "the file is cut short: its chunk should be 1000 bytes, 990 are there"},
        {"other.fxb", fxBankOf(chunk, vst2::fourCC('O', 't', 'h', 'r')),
         "it is a state of the plug-in 'Othr', this one is 'ChkT'"},
        {"values.fxb", values, "a bank or program of single parameter values, not of a state chunk"},
        {"short.fxb", {'C', 'c', 'n', 'K', 0, 0}, "not a VST bank or program file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (d / c.name).string();
        vsthost::writeBytes(path, c.bytes);
        auto p = vsthost::loadPlugin(CHUNK_PLUGIN);
        p->open();
        // Gives the plug-in a known state first, so that the comparison after the refusal can show
        // whether anything reached it.
        const std::vector<uint8_t> before = {1, 2, 3};
        ASSERT_TRUE(p->setChunk(before));
        try {
            vsthost::restoreState(*p, path, false);
            // Reached only when restoreState returns, that is, when it accepted the file.
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& e) {
            // Compares the whole message, path included, so a refusal for the wrong reason fails
            // too.
            EXPECT_EQ(std::string(e.what()), "Could not load " + path + ": " + c.says);
        }
        EXPECT_EQ(p->getChunk(), before);  // the plug-in was never given it
    }
}
