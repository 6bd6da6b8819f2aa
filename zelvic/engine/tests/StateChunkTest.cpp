#include "zelvic/engine/StateChunk.h"

// The items' count sits in a secondary base; its virtual destructor frees the
// whole object, which GCC cannot see through the inlined release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "mvlib/ByteReader.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "mvlib/XML.h"
#include "mvplug/ErrorReporter.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/engine/tests/EngineTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

std::u16string u(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}

std::vector<std::u16string>& reported() {
    static std::vector<std::u16string> texts;
    return texts;
}
void captureError(const char16_t*, const char16_t* text) {
    reported().push_back(text ? text : u"");
}

class StateChunkTest : public ::testing::Test {
  protected:
    MvTest::TempDir dir;
    int files = 0;

    void SetUp() override {
        reported().clear();
        MvPlug::setExceptionHandler(&captureError);
    }
    void TearDown() override { MvPlug::setExceptionHandler(nullptr); }

    Bytes save(ZV::Zelvic& z, bool program = false, const std::u16string& host = u"", bool* ok = nullptr) {
        const fs::path f = dir / ("chunk" + std::to_string(files++));
        reported().clear();  // from here on only what this call reports
        bool saved = false;
        {
            MvLib::IO::FileWriter w(MvLib::FS::FileInfo(u(f), 0, 0));
            saved = z.saveChunk(w, host, program);
            w.flush();
        }
        if (ok) *ok = saved;
        return MvTest::readFile(f);
    }
    static bool load(ZV::Zelvic& z, const Bytes& b, bool program = false, const std::u16string& host = u"") {
        reported().clear();
        MvLib::IO::ByteReader r(b.data(), b.size());
        return z.loadChunk(r, host, program);
    }
    fs::path writeTemp(const Bytes& b) {
        const fs::path f = dir / ("bytes" + std::to_string(files++));
        MvTest::writeFile(f, b);
        return f;
    }
    // The top-level ids as Python's chunk module walks them.
    std::string pythonIds(const Bytes& b) {
        auto r = MvTest::python(
            "import sys,chunk\n"
            "f=open(sys.argv[1],'rb'); ids=[]\n"
            "while True:\n"
            "  try: c=chunk.Chunk(f,bigendian=False,align=True)\n"
            "  except EOFError: break\n"
            "  ids.append(c.getname().decode()); c.skip()\n"
            "print(' '.join(ids))\n",
            {writeTemp(b).string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.substr(0, r.out.find('\n'));
    }
};

bool contains(const Bytes& b, const std::string& s) {
    return std::search(b.begin(), b.end(), s.begin(), s.end()) != b.end();
}

// The sound set in words: what a round trip must keep.
std::string describe(ZV::Zelvic& z) {
    std::string s;
    for (const auto& w : z.waves())
        s += "wave " + MvLib::toUtf8(w->name) + " " + std::to_string(w->frames()) + " " +
             std::to_string(w->sampleRate) + " root " + std::to_string(w->rootKey) + " loops " +
             std::to_string(w->loops.size()) + "\n";
    for (const auto& p : z.programs()) s += "program " + MvLib::toUtf8(p->name) + "\n";
    for (const auto& p : z.performances()) s += "performance " + MvLib::toUtf8(p->name) + "\n";
    s += "current " + MvLib::toUtf8(z.currentPerformance->name) + "\n";
    return s;
}

TEST_F(StateChunkTest, BankChunkRoundTripsToTheSameSoundSetAndBytes) {
    Bytes first;
    std::string before;
    std::vector<float> samples;
    {
        EngineTest::Plugin a;
        auto wave = EngineTest::sineWave(440, 3000);
        wave->name = u"Sine";
        wave->loops.emplace_back("Sus", 100u, 2900u, MvPlug::Loop::Forward);
        EngineTest::install(*a, *wave);
        before = describe(*a);
        samples.assign(wave->samples.sampleAt(0, 0), wave->samples.sampleAt(0, 0) + 3000);
        first = save(*a);
    }
    EXPECT_EQ(pythonIds(first), "vers zvid wave uist prgm prgm perf perf bank");

    EngineTest::Plugin b;
    ASSERT_TRUE(load(*b, first)) << (reported().empty() ? "" : MvLib::toUtf8(reported()[0]));
    EXPECT_EQ(describe(*b), before);
    ASSERT_EQ(b->waves().size(), 1u);
    const MvPlug::Wave& w = *b->waves()[0];
    EXPECT_EQ(w.loops[0].start, 100u);
    EXPECT_EQ(w.loops[0].end, 2900u);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR(w.samples.sampleAt(0, 0)[i], samples[i], 1e-6) << i;
    // The restored set plays: its group sounds the wave.
    EngineTest::Render r(256);
    b->sendNoteOn(0, 60, 100);
    for (int i = 0; i < 4; ++i) r.block(*b, 256);
    float peak = 0;
    for (float x : r.left) peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 0.01f);

    const Bytes second = save(*b);
    EXPECT_EQ(second, first);
}

TEST_F(StateChunkTest, EmbeddedWaveIsAWavImageThatSoxAndLibsndfileRead) {
    EngineTest::Plugin a;
    auto wave = EngineTest::sineWave(440, 4410, 22050);
    wave->loops.emplace_back("Sus", 441u, 4000u, MvPlug::Loop::Forward);
    EngineTest::install(*a, *wave);
    const Bytes b = save(*a);
    // Pull the image out of the "wave" chunk after its "wfip".
    const fs::path wav = dir / "embedded.wav";
    auto r = MvTest::python(
        "import sys,chunk,io\n"
        "f=open(sys.argv[1],'rb')\n"
        "while True:\n"
        "  c=chunk.Chunk(f,bigendian=False,align=True)\n"
        "  if c.getname()==b'wave': break\n"
        "  c.skip()\n"
        "body=io.BytesIO(c.read())\n"
        "w=chunk.Chunk(body,bigendian=False,align=True); assert w.getname()==b'wfip'; w.skip()\n"
        "open(sys.argv[2],'wb').write(body.read())\n",
        {writeTemp(b).string(), wav.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto info = MvTest::run({"soxi", "-s", wav.string()});
    EXPECT_EQ(info.out, "4410\n");
    info = MvTest::run({"soxi", "-r", wav.string()});
    EXPECT_EQ(info.out, "22050\n");
    // libsndfile finds the loop in the image's sampler chunk.
    SF_INFO sfinfo{};
    SNDFILE* f = sf_open(wav.string().c_str(), SFM_READ, &sfinfo);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    SF_INSTRUMENT inst{};
    ASSERT_EQ(sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
    sf_close(f);
    ASSERT_EQ(inst.loop_count, 1);
    EXPECT_EQ(inst.loops[0].start, 441u);
    EXPECT_EQ(inst.loops[0].end, 4000u);
    EXPECT_EQ(inst.loops[0].mode, SF_LOOP_FORWARD);
}

TEST_F(StateChunkTest, UnmodifiedWaveWithAFileIsReferencedAndComesBackFromIt) {
    const fs::path file = dir / "w" / "kick.wav";
    fs::create_directories(file.parent_path());
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", file.string(), "synth", "0.1", "sine", "220"});
    Bytes first;
    {
        EngineTest::Plugin a;
        auto wave = MvLib::makeRef<MvPlug::Wave>(u(file));
        EngineTest::install(*a, *wave);
        first = save(*a);
        EXPECT_EQ(pythonIds(first), "vers zvid wref uist prgm prgm perf perf bank");
        EXPECT_FALSE(contains(first, "RIFF"));  // no sample data

        a->settings().saveAllWavesInFXB = true;
        EXPECT_EQ(pythonIds(save(*a)), "vers zvid wave uist prgm prgm perf perf bank");
        a->settings().saveAllWavesInFXB = false;

        // A tuned root and a loop ride in the wave info; the file still names it.
        wave->rootKey = 48;
        wave->loops.emplace_back("L", 10u, 4000u, MvPlug::Loop::Bidirectional);
        first = save(*a);
        EXPECT_EQ(pythonIds(first), "vers zvid wref uist prgm prgm perf perf bank");
    }
    EngineTest::Plugin b;
    ASSERT_TRUE(load(*b, first));
    ASSERT_EQ(b->waves().size(), 1u);
    const MvPlug::Wave& w = *b->waves()[0];
    EXPECT_EQ(w.path(), u(file));
    EXPECT_EQ(w.rootKey, 48);
    ASSERT_EQ(w.loops.size(), 1u);
    EXPECT_EQ(w.loops[0].mode, MvPlug::Loop::Bidirectional);
    EXPECT_EQ(w.loops[0].end, 4000u);
    EXPECT_EQ(save(*b), first);
}

TEST_F(StateChunkTest, ProgramChunkNeedsACurrentPerformanceAndJoinsTheSoundSet) {
    EngineTest::Plugin a;
    bool ok = true;
    save(*a, true, u"", &ok);
    a->setCurrentPerformance(&ZV::Performance::none());
    save(*a, true, u"", &ok);
    EXPECT_FALSE(ok);

    auto wave = EngineTest::sineWave(330, 2000);
    wave->name = u"Tone";
    EngineTest::install(*a, *wave);
    const Bytes chunk = save(*a, true, u"", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(pythonIds(chunk), "vers zvid wave uist prgm perf");

    EngineTest::Plugin b;
    ASSERT_TRUE(load(*b, chunk, true));
    ASSERT_EQ(b->waves().size(), 1u);
    EXPECT_EQ(b->waves()[0]->name, u"Tone");
    EXPECT_EQ(b->currentPerformance->name, u"Perf");
}

TEST_F(StateChunkTest, SamplesFolderBesideTheProject) {
    struct Case {
        std::u16string host, folder;
    } cases[] = {
        {u"", u""},
        {u"Tune.prj", u""},
        {u"/songs/Tune.prj", u"/songs/Zelvic/Tune.prj"},
        {u"D:\\Songs\\Tune.prj", u"D:/Songs/Zelvic/Tune.prj"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZV::Zelvic::projectSamplesFolder(c.host), c.folder) << MvLib::toUtf8(c.host);
}

TEST_F(StateChunkTest, FileModeWritesNumberedWavesAndDeletesOnlyOldOnes) {
    const fs::path project = dir / "Songs" / "Tune.prj";
    const fs::path samples = dir / "Songs" / "Zelvic" / "Tune.prj";
    fs::create_directories(samples);
    MvTest::writeFile(samples / "stale.wav", std::string("old"));
    MvTest::writeFile(samples / "keep.txt", std::string("not a wave"));
    Bytes chunk;
    std::string id;
    {
        EngineTest::Plugin a;
        a->settings().saveWavesInProject = true;
        auto w1 = EngineTest::sineWave(220, 1000);
        auto w2 = EngineTest::sineWave(440, 1000);
        w1->name = w2->name = u"Same";
        auto bound = EngineTest::install(*a, *w1);
        EngineTest::addGroup(bound, *w2);
        a->addWave(w2.get());
        id = a->instanceId();
        fs::create_directories(samples / id);
        MvTest::writeFile(samples / id / "99999999-old.wav", std::string("old"));
        // A wave the user loaded from that folder is referenced, and stays.
        const fs::path own = samples / id / "mine.wav";
        MvTest::sox(
            {"-n", "-r", "44100", "-b", "16", "-c", "1", own.string(), "synth", "0.01", "sine", "300"});
        a->addWave(MvLib::makeRef<MvPlug::Wave>(u(own)).get());
        chunk = save(*a, false, u(project));
        ASSERT_TRUE(reported().empty()) << MvLib::toUtf8(reported()[0]);
        EXPECT_TRUE(fs::is_regular_file(samples / id / "00000000-Same.wav"));
        EXPECT_TRUE(fs::is_regular_file(samples / id / "00000001-Same.wav"));
        EXPECT_FALSE(fs::exists(samples / id / "99999999-old.wav"));
        EXPECT_FALSE(fs::exists(samples / "stale.wav"));
        EXPECT_TRUE(fs::exists(samples / "keep.txt"));
        EXPECT_TRUE(fs::exists(samples / id / "mine.wav"));
        EXPECT_FALSE(contains(chunk, "RIFF"));  // the samples are in the files
        auto info = MvTest::run({"soxi", "-s", (samples / id / "00000001-Same.wav").string()});
        EXPECT_EQ(info.out, "1000\n");
    }
    EngineTest::Plugin b;
    ASSERT_TRUE(load(*b, chunk, false, u(project)));
    ASSERT_EQ(b->waves().size(), 3u);
    EXPECT_EQ(b->waves()[1]->frames(), 1000u);
    EXPECT_EQ(b->waves()[2]->path(), u(samples / id / "mine.wav"));
    EXPECT_EQ(b->instanceId(), id);  // the first instance is gone: the project keeps its folder
}

TEST_F(StateChunkTest, DefaultBankInFileModeDeletesNothing) {
    const fs::path project = dir / "Songs" / "Tune.prj";
    const fs::path samples = dir / "Songs" / "Zelvic" / "Tune.prj";
    fs::create_directories(samples);
    MvTest::writeFile(samples / "a.wav", std::string("old"));
    EngineTest::Plugin a;
    a->settings().saveWavesInProject = true;
    save(*a, false, u(project));
    EXPECT_TRUE(fs::exists(samples / "a.wav"));
}

TEST_F(StateChunkTest, LiveIdentifierIsNotTakenOverByACopy) {
    EngineTest::Plugin a;
    const Bytes chunk = save(*a);
    EngineTest::Plugin b;
    const std::string own = b->instanceId();
    ASSERT_TRUE(load(*b, chunk));
    EXPECT_EQ(b->instanceId(), own);
    EXPECT_NE(b->instanceId(), a->instanceId());
}

// Chunks assembled by hand, for the reader's checks.
struct Build {
    Bytes b;
    Build& raw(std::initializer_list<unsigned> bytes) {
        for (unsigned x : bytes) b.push_back(static_cast<unsigned char>(x));
        return *this;
    }
    Build& u32(std::uint32_t v) { return raw({v & 255, v >> 8 & 255, v >> 16 & 255, v >> 24}); }
    Build& id(const char* s) { return raw({unsigned(s[0]), unsigned(s[1]), unsigned(s[2]), unsigned(s[3])}); }
    Build& text16(const std::u16string& s, bool terminate = true) {
        for (char16_t c : s) raw({unsigned(c & 255), unsigned(c >> 8)});
        if (terminate) raw({0, 0});
        return *this;
    }
    Build& zeros(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // One chunk around what body() adds; the size is the bytes added, or forced.
    Build& chunk(const char* name, const std::function<void(Build&)>& body, long forcedSize = -1) {
        Build inner;
        body(inner);
        id(name).u32(forcedSize >= 0 ? std::uint32_t(forcedSize) : std::uint32_t(inner.b.size()));
        b.insert(b.end(), inner.b.begin(), inner.b.end());
        if (inner.b.size() & 1) raw({0});
        return *this;
    }
};

TEST_F(StateChunkTest, BrokenChunksFailAndLeaveTheSoundSetAlone) {
    EngineTest::Plugin z;
    auto wave = EngineTest::sineWave(440, 1000);
    wave->name = u"Kept";
    EngineTest::install(*z, *wave);
    const Bytes good = save(*z);
    const std::string before = describe(*z);
    const std::string id = z->instanceId();

    auto winf = [](std::uint32_t loops, std::size_t loopBytes) {
        return [=](Build& c) { c.zeros(96).u32(loops).zeros(loopBytes); };
    };
    const auto vers = [](Build& c) { c.u32(20401); };
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"header cut", Bytes(good.begin(), good.begin() + 6),
         "it ends inside the header of a record, at byte 6 of 8"},
        {"body cut", Bytes(good.begin(), good.begin() + long(good.size()) - 40),
         "it ends inside its bank document ('bank'), at byte " + std::to_string(good.size() - 40) + " of " +
             std::to_string(good.size())},
        {"size past the end", Build().chunk("vers", vers, 0x7FFFFFF0).b,
         "it ends inside its version ('vers'), at byte 12 of"},
        {"vers too short",
         Build()
             .chunk("vers",
                    [](Build& c) {
                        c.raw({1, 2});
                    })
             .b,
         "its version ('vers') at byte 0 is too short for what it holds (2 bytes)"},
        {"wref without data",
         Build().chunk("vers", vers).chunk("wref", [&](Build& c) { c.chunk("winf", winf(0, 0)); }).b,
         "its wave reference ('wref') at byte 12 is too short"},
        {"wref unknown data",
         Build()
             .chunk("vers", vers)
             .chunk(
                 "wref",
                 [&](Build& c) { c.chunk("winf", winf(0, 0)).chunk("junk", [](Build& d) { d.zeros(4); }); })
             .b,
         "Malformed 'wref' data chunk"},
        {"loops past the body",
         Build()
             .chunk("vers", vers)
             .chunk("wref",
                    [&](Build& c) {
                        c.chunk("winf", winf(3, 48)).chunk("path", [](Build& d) { d.text16(u"a"); });
                    })
             .b,
         "Malformed wave info"},
        {"loop count near 2^32",
         Build()
             .chunk("vers", vers)
             .chunk("wref",
                    [&](Build& c) {
                        c.chunk("winf", winf(0xFFFFFFFF, 24)).chunk("path", [](Build& d) { d.text16(u"a"); });
                    })
             .b,
         "Malformed wave info"},
        {"old info head short",
         Build()
             .chunk("vers", vers)
             .chunk("wref",
                    [&](Build& c) {
                        c.chunk("winf", [](Build& d) { d.zeros(20); }).chunk("path", [](Build& d) {
                            d.text16(u"a");
                        });
                    })
             .b,
         "Malformed wave info"},
        {"wref path unterminated",
         Build()
             .chunk("vers", vers)
             .chunk("wref",
                    [&](Build& c) {
                        c.chunk("winf", winf(0, 0)).chunk("path", [](Build& d) { d.text16(u"ab", false); });
                    })
             .b,
         "Malformed path"},
        {"wave without wfip",
         Build()
             .chunk("vers", vers)
             .chunk("wave", [](Build& c) { c.chunk("path", [](Build& d) { d.text16(u"a"); }); })
             .b,
         "Malformed 'wave' chunk"},
        {"wfip path unterminated",
         Build()
             .chunk("vers", vers)
             .chunk("wave",
                    [](Build& c) { c.chunk("wfip", [](Build& d) { d.zeros(16).text16(u"ab", false); }); })
             .b,
         "Malformed path info"},
        {"document path unterminated",
         Build().chunk("vers", vers).chunk("prgm", [](Build& c) { c.zeros(16).text16(u"abc", false); }).b,
         "Malformed path info"},
        {"document too short", Build().chunk("vers", vers).chunk("perf", [](Build& c) { c.zeros(10); }).b,
         "its performance document ('perf') at byte 12 is too short"},
        {"document without text",
         Build().chunk("vers", vers).chunk("mtrx", [](Build& c) { c.zeros(16).text16(u"m"); }).b,
         "its wave matrix document ('mtrx') at byte 12 is too short"},
        {"icon path unterminated",
         Build()
             .chunk("vers", vers)
             .chunk("icon", [](Build& c) { c.chunk("path", [](Build& d) { d.text16(u"x.png", false); }); })
             .b,
         "Malformed path"},
        {"bimp too short", Build().chunk("vers", vers).chunk("bimp", [](Build& c) { c.zeros(6); }).b,
         "its sound bank source ('bimp') at byte 12 is too short"},
        {"no vers", Build().chunk("wave", [](Build& c) { c.zeros(4); }).chunk("vers", vers).b,
         "does not begin with a 'vers' chunk"},
        {"zeros", Bytes(1000, 0), "does not begin with a 'vers' chunk"},
        {"stray byte", Bytes{good.begin(), good.end()},
         "it ends inside the header of a record, at byte " + std::to_string(good.size() + 1)},
    };
    cases[std::size(cases) - 1].bytes.push_back(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reported().clear();
        EXPECT_FALSE(load(*z, c.bytes));
        ASSERT_EQ(reported().size(), 1u);
        EXPECT_NE(MvLib::toUtf8(reported()[0]).find(c.error), std::string::npos)
            << MvLib::toUtf8(reported()[0]);
        EXPECT_EQ(describe(*z), before);
        EXPECT_EQ(z->instanceId(), id);
    }
}

TEST_F(StateChunkTest, UnknownIdsOnlyGiveAnEmptySoundSet) {
    EngineTest::Plugin z;
    auto wave = EngineTest::sineWave(440, 1000);
    EngineTest::install(*z, *wave);
    // After the version: without it the bytes are no state of ours (above).
    const Bytes junk = Build()
                           .chunk("vers", [](Build& c) { c.u32(20401); })
                           .chunk("zvid",
                                  [](Build& c) {
                                      c.raw({'x', 0});
                                  })
                           .chunk("abcd", [](Build& c) { c.zeros(3); })
                           .chunk("uist", [](Build&) {})
                           .b;
    EXPECT_TRUE(load(*z, junk, true));
    EXPECT_EQ(z->waves().size(), 1u);
    // A bank state holds the bank's document, here that of an empty bank.
    EngineTest::Plugin empty;
    Bytes state = save(*empty);
    state.insert(state.begin() + 12, junk.begin() + 12 + 10, junk.begin() + 12 + 10 + 12);
    EXPECT_TRUE(load(*z, state)) << (reported().empty() ? "" : MvLib::toUtf8(reported()[0]));
    EXPECT_TRUE(z->waves().empty());
}

TEST_F(StateChunkTest, OldWaveInfoLoadsWithoutTempo) {
    const fs::path file = dir / "t.wav";
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", file.string(), "synth", "0.05", "sine", "220"});
    const Bytes chunk = Build()
                            .chunk("vers", [](Build& c) { c.u32(906); })
                            .chunk("zvid", [](Build& c) { c.raw({0}); })
                            .chunk("wref",
                                   [&](Build& c) {
                                       c.chunk("winf", [](Build& d) {
                                            d.raw({62, 0, 0, 0}).u32(0).u32(10).u32(2000).zeros(8);
                                            d.raw({250, 0, 0, 0}).u32(1).u32(5).u32(1500).u32(1);
                                            d.raw({'A', 0}).zeros(10);
                                        }).chunk("path", [&](Build& d) { d.text16(u(file)); });
                                   })
                            .chunk("uist", [](Build&) {})
                            .b;
    EngineTest::Plugin z;
    ASSERT_TRUE(load(*z, chunk, true)) << (reported().empty() ? "" : MvLib::toUtf8(reported()[0]));
    ASSERT_EQ(z->waves().size(), 1u);
    const MvPlug::Wave& w = *z->waves()[0];
    EXPECT_EQ(w.rootKey, 62);
    EXPECT_EQ(w.fineTune, -6);
    EXPECT_EQ(w.sampleRate, 44100u);  // rate 0 keeps the file's
    EXPECT_EQ(w.start, 10u);
    EXPECT_EQ(w.end, 2000u);
    EXPECT_EQ(w.tempo, 0.0f);
    ASSERT_EQ(w.loops.size(), 1u);
    EXPECT_EQ(w.loops[0].start, 5u);
    EXPECT_EQ(w.loops[0].end, 1500u);
    EXPECT_STREQ(w.loops[0].name, "A");
}

TEST_F(StateChunkTest, WaveInfoIsLimitedToTheWave) {
    auto wave = EngineTest::sineWave(440, 1000);
    ZV::ChunkWaveInfo info;
    info.info.start = 5000;
    info.info.end = 9000;
    info.info.rootKey = 120;
    info.info.fineTune = -99;
    info.info.tempo = -3;
    info.info.flags = MvPlug::WaveInfoBase::Normalized;
    info.loops.emplace_back("L", 900u, 4000u, MvPlug::Loop::Forward);
    info.applyTo(*wave);
    EXPECT_EQ(wave->end, 1000u);
    EXPECT_EQ(wave->start, 1000u);
    EXPECT_EQ(wave->tempo, 0.0f);
    EXPECT_EQ(wave->loops[0].end, 1000u);
    EXPECT_EQ(wave->rootKey, 120);
    EXPECT_EQ(wave->fineTune, -99);

    info.info.fineTune = 120;
    info.info.rootKey = 127;
    info.applyTo(*wave);
    EXPECT_EQ(wave->rootKey, 127);  // 128 limited
    EXPECT_EQ(wave->fineTune, 20);

    // A cropped wave: the file's frames are cut again before the markers apply.
    info = {};
    info.info.flags = MvPlug::WaveInfoBase::Cropped;
    info.info.trimHead = 100;
    info.info.trimTail = 200;
    info.info.end = 700;
    info.applyTo(*wave);
    EXPECT_EQ(wave->frames(), 700u);
    EXPECT_EQ(wave->trimHead, 100u);
    EXPECT_EQ(wave->trimTail, 200u);
    EXPECT_EQ(wave->end, 700u);
}

}  // namespace

namespace {

TEST_F(StateChunkTest, SoundFontSamplesAreReferencedAndImportedAgain) {
    const std::string sf2 = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(sf2)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    const fs::path copy = dir / "Bank.sf2";
    fs::copy_file(sf2, copy);
    Bytes chunk;
    std::string before;
    {
        EngineTest::Plugin a;
        ZV::SoundFont font(u(copy), ZV::LoadFilter::loadedNothing());
        MvPlug::Wave* first = font.loadSample(font.samples()[3], a.p, nullptr);
        MvPlug::Wave* second = font.loadSample(font.samples()[7], a.p, nullptr);
        first->loops.clear();  // an edit that rides in the wave info
        EngineTest::install(*a, *second);
        before = describe(*a);
        chunk = save(*a);
        ASSERT_TRUE(reported().empty()) << MvLib::toUtf8(reported()[0]);
    }
    EXPECT_EQ(pythonIds(chunk), "vers zvid bimp wref wref uist prgm prgm perf perf bank");
    EXPECT_FALSE(contains(chunk, "RIFF"));

    EngineTest::Plugin b;
    reported().clear();
    ASSERT_TRUE(load(*b, chunk)) << (reported().empty() ? "" : MvLib::toUtf8(reported()[0]));
    EXPECT_EQ(describe(*b), before);
    EXPECT_EQ(save(*b), chunk);

    // A program state that ends with its waves and its view still imports them.
    const std::string uist = "uist";
    EngineTest::Plugin d;
    const auto view = std::search(chunk.begin(), chunk.end(), uist.begin(), uist.end());
    ASSERT_TRUE(load(*d, Bytes(chunk.begin(), view + 8), true));
    ASSERT_EQ(d->waves().size(), 2u);
    EXPECT_TRUE(d->waves()[1]->samples == b->waves()[1]->samples);

    // Without the file the load fails, as for any source that cannot be read.
    fs::remove(copy);
    EngineTest::Plugin c;
    reported().clear();
    EXPECT_FALSE(load(*c, chunk));
    EXPECT_NE(MvLib::toUtf8(reported().at(0)).find("Could not find file"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(StateChunkTest, IconTravelsInTheChunkAndComesBackAsAHeldCopy) {
    const fs::path png = dir / "pics" / "drum.png";
    fs::create_directories(png.parent_path());
    MvTest::writeFile(png, std::string("\x89PNG fake picture"));
    Bytes chunk;
    {
        EngineTest::Plugin a;
        auto wave = EngineTest::sineWave(440, 500);
        auto bound = EngineTest::install(*a, *wave);
        bound.program->icon = ZV::Icon::create(u(png));
        chunk = save(*a);
        EXPECT_EQ(pythonIds(chunk), "vers zvid wave uist prgm prgm perf perf bank icon");

        // An icon file that cannot be read loses only the icon.
        bound.program->icon = ZV::Icon::create(u(dir / "gone.png"));
        EXPECT_EQ(pythonIds(save(*a)), "vers zvid wave uist prgm prgm perf perf bank");
    }
    {
        // The file is still there: the stored bytes are not needed.
        EngineTest::Plugin b;
        ASSERT_TRUE(load(*b, chunk));
        ASSERT_EQ(b->programs().size(), 2u);
        const auto& icon = b->programs()[1]->icon;
        ASSERT_TRUE(icon);
        EXPECT_FALSE(icon->heldPicture);
    }
    fs::remove(png);
    EngineTest::Plugin c;
    ASSERT_TRUE(load(*c, chunk));
    const auto& icon = c->programs()[1]->icon;
    ASSERT_TRUE(icon && icon->heldPicture);
    const auto held = MvTest::readFile(MvLib::toUtf8(icon->heldPicture->path()));
    EXPECT_EQ(std::string(held.begin(), held.end()), "\x89PNG fake picture");
    // Saved again from the held copy, under the icon's own path.
    EXPECT_EQ(save(*c), chunk);
}

}  // namespace

namespace {

TEST_F(StateChunkTest, BrokenDocumentIsReportedAndTheRestLoads) {
    EngineTest::Plugin a;
    auto wave = EngineTest::sineWave(440, 500);
    wave->name = u"W";
    EngineTest::install(*a, *wave);
    Bytes chunk = save(*a);
    // A program record whose text is no document, ahead of the good ones.
    const Bytes bad =
        Build().chunk("prgm", [](Build& c) { c.zeros(16).text16(u"Broken.zvprog").text16(u"<broken"); }).b;
    const auto firstDocument = std::search(chunk.begin(), chunk.end(), bad.begin(), bad.begin() + 4);
    chunk.insert(firstDocument, bad.begin(), bad.end());

    EngineTest::Plugin b;
    ASSERT_TRUE(load(*b, chunk));
    ASSERT_EQ(reported().size(), 1u);
    // The parse's words and place.
    EXPECT_EQ(MvLib::toUtf8(reported()[0]),
              "Could not read XML data 1:8 in Broken.zvprog; unexpected end of input");
    ASSERT_EQ(b->waves().size(), 1u);
    EXPECT_EQ(b->waves()[0]->name, u"W");
    for (const auto& p : b->programs()) EXPECT_NE(p->name, u"Broken");
    EXPECT_EQ(b->currentPerformance->name, u"Perf");
}

// A state's top-level chunks put together again, each program document's
// text (ASCII, with its byte-order mark kept) edited on the way.
Bytes editPrograms(const Bytes& state, const std::function<void(std::string&)>& edit) {
    Bytes out;
    std::size_t at = 0;
    while (at + 8 <= state.size()) {
        const std::uint32_t size = std::uint32_t(state[at + 4] | state[at + 5] << 8 | state[at + 6] << 16 |
                                                 std::uint32_t(state[at + 7]) << 24);
        Bytes body(state.begin() + long(at + 8), state.begin() + long(at + 8 + size));
        if (std::memcmp(&state[at], "prgm", 4) == 0) {
            std::size_t text = 16;
            while (body[text] || body[text + 1]) text += 2;
            text += 2;
            std::string doc;
            for (std::size_t i = text; i + 1 < body.size(); i += 2) {
                const unsigned unit = body[i] | body[i + 1] << 8;
                if (unit == 0xFEFF || unit == 0) continue;
                EXPECT_LT(unit, 128u);
                doc.push_back(char(unit));
            }
            edit(doc);
            body.resize(text);
            for (unsigned unit : {0xFFu, 0xFEu}) body.push_back(static_cast<unsigned char>(unit));
            for (char c : doc) body.insert(body.end(), {static_cast<unsigned char>(c), 0});
            body.insert(body.end(), {0, 0});
        }
        out.insert(out.end(), state.begin() + long(at), state.begin() + long(at + 4));
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(body.size() >> (8 * k)));
        out.insert(out.end(), body.begin(), body.end());
        if (body.size() & 1) out.push_back(0);
        at += 8 + size + (size & 1);
    }
    return out;
}

// In the program with this name, the first text replaced by another.
void replaceIn(std::string& doc, const std::string& program, const std::string& from, const std::string& to) {
    if (doc.find("zv:name=\"" + program + "\"") == std::string::npos) return;
    const std::size_t at = doc.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    doc.replace(at, from.size(), to);
}

// Each program document sees the waves as the documents before it left
// them, and failures are reported in the chunk's order with the rest of the
// set loaded.
TEST_F(StateChunkTest, ProgramDocumentsReadAsInTheChunksOrder) {
    EngineTest::Plugin a;
    auto wave = EngineTest::sineWave(440, 5000);
    wave->name = u"W";
    EngineTest::install(*a, *wave);
    for (const char16_t* name : {u"Q", u"R", u"S"}) {
        auto p = MvLib::makeRef<ZV::Program>(name);
        auto g = MvLib::makeRef<ZV::Group>(u"G");
        g->addWaveSplit(*wave, 0);
        p->groups().emplace_back(g.get());
        ZV::Zelvic::Lock lock(*a);
        a->addProgram(p.get());
    }
    const Bytes state = save(*a);
    auto program = [](ZV::Zelvic& z, const char16_t* name) -> ZV::Program& {
        for (const auto& p : z.programs())
            if (p->name == name) return *p;
        ADD_FAILURE() << MvLib::toUtf8(name);
        return ZV::Program::none();
    };
    auto splitOf = [&](ZV::Zelvic& z, const char16_t* name) -> const ZV::Split& {
        static const ZV::Split none;
        ZV::Program& p = program(z, name);
        return p.groups().empty() || p.groups()[0]->splits().empty() ? none : p.groups()[0]->splits()[0];
    };

    // Q gives the wave a loop; R's split names it, which only holds while
    // the wave has it.
    const std::string loop =
        "\t\t<zv:loop zv:name=\"L\" zv:start=\"10\" zv:end=\"4000\" zv:mode=\"Forward\"/>\n";
    {
        EngineTest::Plugin b;
        ASSERT_TRUE(load(*b, editPrograms(state, [&](std::string& doc) {
            replaceIn(doc, "Q", "\t</zv:wave>", loop + "\t</zv:wave>");
            replaceIn(doc, "R", "zv:loop=\"-1\" zv:release=\"-1\"", "zv:loop=\"0\" zv:release=\"0\"");
        })));
        EXPECT_TRUE(reported().empty()) << MvLib::toUtf8(reported()[0]);
        ASSERT_EQ(b->waves().size(), 1u);
        ASSERT_EQ(b->waves()[0]->loops.size(), 1u);
        EXPECT_EQ(b->waves()[0]->loops[0].end, 4000u);
        EXPECT_EQ(splitOf(*b, u"R").sustainLoop, 0);
        EXPECT_EQ(splitOf(*b, u"R").releaseLoop, 0);
        EXPECT_EQ(splitOf(*b, u"S").sustainLoop, -1);
        EXPECT_EQ(&splitOf(*b, u"R").wave(), b->waves()[0].get());
        EXPECT_EQ(&splitOf(*b, u"S").wave(), b->waves()[0].get());
    }

    // Failures in the middle and at the end of the list: refused by the
    // grammar, by a number's form, by a reference.
    {
        EngineTest::Plugin b;
        ASSERT_TRUE(load(*b, editPrograms(state, [&](std::string& doc) {
            replaceIn(doc, "Q", "<zv:split ", "<zv:split zv:bogus=\"1\" ");
            replaceIn(doc, "R", "zv:loop=\"-1\"", "zv:loop=\"x\"");
            replaceIn(doc, "S", "zv:wave=\"1\"", "zv:wave=\"7\"");
        })));
        ASSERT_EQ(reported().size(), 3u);
        EXPECT_EQ(MvLib::toUtf8(reported()[0]),
                  "Could not read XML data 44:81 in Q.zvprog; attribute "
                  "'{http://schemas.zelvic.example/2.0/program}bogus' is not declared for element 'split'");
        EXPECT_EQ(MvLib::toUtf8(reported()[1]),
                  "Could not read XML data 44:67 in R.zvprog; element zv:split, attribute zv:loop=\"x\": not "
                  "a whole "
                  "number");
        EXPECT_EQ(MvLib::toUtf8(reported()[2]), "Could not read XML data 44:68 in S.zvprog; No such wave: 7");
        EXPECT_EQ(&splitOf(*b, u"P").wave(), b->waves()[0].get());
        EXPECT_EQ(b->currentPerformance->name, u"Perf");
    }

    // A malformed wave record before the programs ends the load, and nothing
    // changes.
    {
        Bytes broken = state;
        std::size_t at = 0;
        while (at + 8 <= broken.size() && std::memcmp(&broken[at], "wave", 4) != 0 &&
               std::memcmp(&broken[at], "wref", 4) != 0) {
            const std::size_t size = broken[at + 4] | broken[at + 5] << 8 | broken[at + 6] << 16 |
                                     std::size_t(broken[at + 7]) << 24;
            at += 8 + size + (size & 1);
        }
        ASSERT_LT(at + 12, broken.size());
        broken[at + 8] = 'X';  // the record's first inner chunk
        EngineTest::Plugin b;
        const std::size_t before = b->programs().size();
        EXPECT_FALSE(load(*b, broken));
        EXPECT_EQ(b->programs().size(), before);
        for (const auto& p : b->programs()) EXPECT_NE(p->name, u"Q");
    }
}

}  // namespace

namespace {

// A whole General MIDI SoundFont imported, as a host's project holds it.
void importWholeFont(ZV::Zelvic& z) {
    ZV::ProcessCallbacks quiet;
    ZV::SoundFont font(u"/usr/share/sounds/sf2/TimGM6mb.sf2", quiet);
    ZV::Bank bank;
    font.import(bank, &quiet, nullptr);
    z.setBank(bank, false);
    auto perf = MvLib::makeRef<ZV::Performance>(u"GM");
    for (int c = 0; c < 16; ++c)
        perf->addSlot(
            MvLib::makeRef<ZV::ProgramSlot>(std::uint8_t(c), z.programs()[0].get(), std::uint8_t(0)).get());
    z.addPerformance(perf.get());
    z.setCurrentPerformance(perf.get());
}

TEST_F(StateChunkTest, ImportedSoundFontRestoresInAFreshInstanceToTheSameBytes) {
    Bytes first;
    {
        EngineTest::Plugin a;
        importWholeFont(*a);
        first = save(*a);
    }
    // Long envelope times (a release of 101.59 s) come back as they were.
    EngineTest::Plugin b;
    ASSERT_TRUE(load(*b, first)) << (reported().empty() ? "" : MvLib::toUtf8(reported()[0]));
    EXPECT_TRUE(save(*b) == first);
}

// The font's samples are read on a worker while the documents are read: they
// are the font's own once the restore returns, and a restore that fails
// meanwhile stops the reading and leaves the sound set as it was.
TEST_F(StateChunkTest, RestoreFillsSamplesBesideTheDocuments) {
    EngineTest::Plugin a;
    importWholeFont(*a);
    const Bytes state = save(*a);
    auto sameSamples = [&](ZV::Zelvic& z) {
        ASSERT_EQ(z.waves().size(), a->waves().size());
        for (std::size_t i = 0; i < z.waves().size(); ++i)
            ASSERT_TRUE(z.waves()[i]->samples == a->waves()[i]->samples) << MvLib::toUtf8(z.waves()[i]->name);
    };
    EngineTest::Plugin b;
    ASSERT_TRUE(load(*b, state)) << (reported().empty() ? "" : MvLib::toUtf8(reported()[0]));
    sameSamples(*b);

    // Cut inside the second program, while the samples are still being read,
    // and inside the last document.
    const std::string prgm = "prgm";
    const auto first = std::search(state.begin(), state.end(), prgm.begin(), prgm.end());
    const auto second = std::search(first + 4, state.end(), prgm.begin(), prgm.end());
    ASSERT_NE(second, state.end());
    for (const auto end : {second + 40, state.end() - 40}) {
        SCOPED_TRACE(end - state.begin());
        EXPECT_FALSE(load(*b, Bytes(state.begin(), end)));
        ASSERT_EQ(reported().size(), 1u);
        EXPECT_NE(MvLib::toUtf8(reported()[0])
                      .find(end == state.end() - 40 ? "it ends inside its bank document"
                                                    : "it ends inside its program document"),
                  std::string::npos)
            << MvLib::toUtf8(reported()[0]);
        EXPECT_EQ(describe(*b), describe(*a));
        sameSamples(*b);
    }
}

// The state's documents as narrow text, unit for unit (the documents are
// UTF-16 at even offsets): a place in it is the place of its unit.
std::string units(const Bytes& b) {
    std::string s(b.size() / 2, '\0');
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) s[i / 2] = b[i + 1] ? '\x7f' : char(b[i]);
    return s;
}

// The program documents are read side by side where the process has cores
// for it, and a document that gives a shared wave other settings than the
// documents before it must come out as if each were read in turn: the
// programs after it read those settings. A document that cannot be read is
// reported in its place all the same.
TEST_F(StateChunkTest, ProgramsReadSideBySideComeOutAsReadInTurn) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core: nothing is read side by side";
    int one = 0;
    while (!CPU_ISSET(one, &all)) ++one;
    EngineTest::Plugin a;
    importWholeFont(*a);
    const Bytes state = save(*a);
    const std::string text = units(state);

    // The wave that most program documents name, and the unit places of its
    // elements in the state's order.
    std::vector<std::pair<std::size_t, std::size_t>> programs;  // the program chunks, in units
    for (std::size_t at = 0; at + 8 <= state.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, &state[at + 4], 4);
        if (std::memcmp(&state[at], "prgm", 4) == 0) programs.emplace_back(at / 2, (at + 8 + size) / 2);
        at += 8 + size + (size & 1);
    }
    auto inWave = [&](std::size_t at) {
        return text.compare(text.rfind('<', at), 9, "<zv:wave ") == 0 &&
               std::any_of(programs.begin(), programs.end(),
                           [&](const auto& p) { return p.first < at && at < p.second; });
    };
    std::map<std::string, std::vector<std::size_t>> named;
    for (std::size_t at = 0; (at = text.find(" zv:path=\"", at)) != std::string::npos; ++at)
        if (inWave(at)) named[text.substr(at, text.find('"', at + 10) - at + 1)].push_back(at);
    const std::vector<std::size_t>& uses =
        std::max_element(named.begin(), named.end(), [](const auto& x, const auto& y) {
            return x.second.size() < y.second.size();
        })->second;
    ASSERT_GE(uses.size(), 6u);

    // Edits at the n-th document that names the wave (from the end when
    // negative): its root an octave up, its first loop's start moved by one
    // frame, or its path attribute misnamed, which the document's schema
    // refuses. The last document to name a wave leaves it with its settings;
    // one before leaves them to the programs it reads.
    enum Kind { Root, LoopStart, Unreadable };
    auto edit = [&](Bytes& b, Kind kind, int nth) {
        const std::size_t n = nth < 0 ? uses.size() - std::size_t(-nth) : std::size_t(nth);
        std::size_t at = uses[n];
        if (kind == Root) {
            at = text.find("zv:root=\"", at) + 9;
            while (!std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
            b[2 * at] = text[at] == '9' ? '8' : char(text[at] + 1);
        } else if (kind == LoopStart) {
            at = text.find("<zv:loop ", at);
            ASSERT_LT(at, text.find("</zv:wave>", uses[n]));
            at = text.find("zv:start=\"", at) + 10;
            while (text[at + 1] != '"') ++at;
            b[2 * at] = char(text[at] ^ 1);
        } else {
            b[2 * (at + 4)] = 'q';
        }
    };
    const struct {
        const char* name;
        std::vector<std::pair<Kind, int>> edits;
        std::size_t reports;
    } cases[] = {
        {"as saved", {}, 0},
        {"a root changed in the first", {{Root, 0}}, 0},
        {"a root changed in the last", {{Root, -1}}, 0},
        {"a loop changed in the third and in the last", {{LoopStart, 2}, {LoopStart, -1}}, 0},
        {"the second unreadable", {{Unreadable, 1}}, 1},
        {"all of them",
         {{Root, 0}, {Unreadable, 1}, {LoopStart, 2}, {Root, 4}, {Root, -2}, {LoopStart, -1}},
         1},
    };
    EngineTest::Plugin b;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes edited = state;
        for (const auto& [kind, nth] : c.edits) edit(edited, kind, nth);
        ASSERT_NE(edited == state, !c.edits.empty());
        cpu_set_t single;
        CPU_ZERO(&single);
        CPU_SET(one, &single);
        ASSERT_EQ(::sched_setaffinity(0, sizeof single, &single), 0);
        const bool loadedInTurn = load(*b, edited);
        ::sched_setaffinity(0, sizeof all, &all);
        const std::vector<std::u16string> reportedInTurn = reported();
        const std::string inTurn = describe(*b);
        const Bytes savedInTurn = save(*b);

        EXPECT_TRUE(load(*b, edited));
        EXPECT_TRUE(loadedInTurn);
        EXPECT_EQ(reported(), reportedInTurn);
        EXPECT_EQ(reported().size(), c.reports);
        EXPECT_EQ(describe(*b), inTurn);
        EXPECT_TRUE(save(*b) == savedInTurn);
    }
}

// A state the host mapped from its file and read in, as a host with files
// hands it over: its pages leave the process as the restore reads them, and
// the samples, read after the documents then, are the font's all the same.
// A restore that fails on the way leaves the sound set as it was.
TEST_F(StateChunkTest, AMappedStateLeavesMemoryAsItIsRead) {
    EngineTest::Plugin a;
    importWholeFont(*a);
    const Bytes state = save(*a);
    const fs::path file = writeTemp(state);
    const std::string prgm = "prgm";
    const auto second = std::search(std::search(state.begin(), state.end(), prgm.begin(), prgm.end()) + 4,
                                    state.end(), prgm.begin(), prgm.end());
    ASSERT_NE(second, state.end());
    EngineTest::Plugin b;
    for (const std::size_t size : {state.size(), std::size_t(second - state.begin() + 40)}) {
        SCOPED_TRACE(size);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        ::close(fd);
        ASSERT_NE(m, MAP_FAILED);
        const auto* bytes = static_cast<const std::uint8_t*>(m);
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        for (std::size_t i = 0; i < size; i += page)
            (void)*static_cast<const volatile std::uint8_t*>(bytes + i);
        ASSERT_EQ(MvTest::presentPages(bytes, size), (size + page - 1) / page);
        reported().clear();
        MvLib::IO::ByteReader r(bytes, size);
        const bool loaded = b->loadChunk(r, u"", false);
        // The whole pages before where the reading ended, at the end or at
        // the chunk it could not frame.
        const std::size_t read = size == state.size() ? size : std::size_t(second - state.begin());
        EXPECT_EQ(MvTest::presentPages(bytes, read / page * page), 0u);
        ::munmap(m, size);
        EXPECT_EQ(loaded, size == state.size()) << (reported().empty() ? "" : MvLib::toUtf8(reported()[0]));
        EXPECT_EQ(describe(*b), describe(*a));
        ASSERT_EQ(b->waves().size(), a->waves().size());
        for (std::size_t i = 0; i < b->waves().size(); ++i)
            ASSERT_TRUE(b->waves()[i]->samples == a->waves()[i]->samples)
                << MvLib::toUtf8(b->waves()[i]->name);
    }
}

// The process's threads, by id.
std::set<std::string> threadIds() {
    std::set<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(e.path().filename());
    return ids;
}

// A restore leaves no thread of its own behind, and the threads the
// process keeps (those that free a replaced set) do not grow with the
// number of restores.
TEST_F(StateChunkTest, RestoresLeaveNoThreadsBehind) {
    EngineTest::Plugin a;
    importWholeFont(*a);
    const Bytes state = save(*a);
    EngineTest::Plugin b;
    ASSERT_TRUE(load(*b, state));
    ASSERT_TRUE(load(*b, state));
    b->finishReleases();
    const std::set<std::string> first = threadIds();
    std::set<std::string> now;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(load(*b, state));
        b->finishReleases();
        now = threadIds();
        EXPECT_TRUE(std::includes(now.begin(), now.end(), first.begin(), first.end()))
            << "a kept thread ended after restore " << i + 3;
    }
    EXPECT_EQ(now, first) << "threads started for each restore";
    EXPECT_EQ(describe(*b), describe(*a));
}

// Whether the page at p is mapped in this process.
bool mapped(const void* p) {
    const long page = ::sysconf(_SC_PAGESIZE);
    unsigned char present = 0;
    void* at = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t(page - 1));
    return ::mincore(at, std::size_t(page), &present) == 0;
}

// A replaced set's samples go on a worker after the restore has returned:
// finishReleases waits for them, and so does a plug-in that goes meanwhile.
TEST_F(StateChunkTest, AReplacedSetIsFreedBesideTheHost) {
    EngineTest::Plugin a;
    importWholeFont(*a);
    const Bytes state = save(*a);
    for (const bool closeAtOnce : {false, true}) {
        SCOPED_TRACE(closeAtOnce);
        std::optional<EngineTest::Plugin> b(std::in_place);
        ASSERT_TRUE(load(**b, state));
        std::vector<const float*> old;
        for (const auto& w : (**b).waves()) old.push_back(w->samples.data);
        ASSERT_FALSE(old.empty());
        ASSERT_TRUE(mapped(old.front()) && mapped(old.back()));
        ASSERT_TRUE(load(**b, state));
        if (closeAtOnce)
            b.reset();
        else
            (**b).finishReleases();
        for (const float* p : {old.front(), old[old.size() / 2], old.back()}) EXPECT_FALSE(mapped(p));
        if (b) {
            EXPECT_EQ(describe(**b), describe(*a));
        }
    }
}

// No parser stays past a restore: each keeps room for the largest document
// it read.
TEST_F(StateChunkTest, RestoresKeepNoParsers) {
    EngineTest::Plugin a;
    importWholeFont(*a);
    const Bytes state = save(*a);
    const std::size_t before = MvLib::XML::SAXParser::liveParsers();
    EngineTest::Plugin b;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(load(*b, state));
        EXPECT_EQ(MvLib::XML::SAXParser::liveParsers(), before) << "after restore " << i + 1;
    }
    EXPECT_EQ(describe(*b), describe(*a));
    // Nor do restores at once in several instances, as a host opening a project makes them.
    std::array<EngineTest::Plugin, 3> others;
    std::array<bool, 3> loaded{};
    std::vector<std::thread> hosts;
    for (std::size_t k = 0; k < others.size(); ++k)
        hosts.emplace_back([&, k] {
            for (int i = 0; i < 2; ++i) {
                MvLib::IO::ByteReader r(state.data(), state.size());
                loaded[k] = others[k]->loadChunk(r, u"", false);
            }
        });
    for (std::thread& t : hosts) t.join();
    for (std::size_t k = 0; k < others.size(); ++k) EXPECT_TRUE(loaded[k]) << k;
    EXPECT_EQ(MvLib::XML::SAXParser::liveParsers(), before);
}

// Held to one core, a restore reads the same set and leaves no thread of
// its own behind.
TEST_F(StateChunkTest, ARestoreHeldToOneCoreReadsOnItsOwnThread) {
    EngineTest::Plugin a;
    importWholeFont(*a);
    const Bytes state = save(*a);
    cpu_set_t all, one;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    // The instance's own preparer is there from its start.
    EngineTest::Plugin b;
    const std::set<std::string> before = threadIds();
    const bool loaded = load(*b, state);
    const std::set<std::string> after = threadIds();
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(after, before);
    EXPECT_EQ(describe(*b), describe(*a));
}

// A broken document among many is reported once, and the programs come in
// the chunk's order, the broken one as far as it read.
TEST_F(StateChunkTest, ABrokenProgramAmongManyIsReportedOnce) {
    EngineTest::Plugin a;
    importWholeFont(*a);
    const Bytes state = save(*a);
    int seen = 0;
    const Bytes edited = editPrograms(state, [&](std::string& doc) {
        if (++seen != 60) return;
        const std::size_t at = doc.find("<zv:split ");
        ASSERT_NE(at, std::string::npos);
        doc.insert(at + 10, "zv:bogus=\"1\" ");
    });
    ASSERT_GT(seen, 60);
    EngineTest::Plugin b, c;
    ASSERT_TRUE(load(*b, state));
    EXPECT_EQ(reported().size(), 0u);
    ASSERT_TRUE(load(*c, edited));
    EXPECT_EQ(describe(*b), describe(*a));
    ASSERT_EQ(reported().size(), 1u);
    EXPECT_NE(MvLib::toUtf8(reported()[0]).find("bogus"), std::string::npos) << MvLib::toUtf8(reported()[0]);
    std::vector<std::u16string> expected, got;
    for (const auto& p : a->programs()) expected.push_back(p->name);
    for (const auto& p : c->programs()) got.push_back(p->name);
    EXPECT_EQ(got, expected);
}

// The save copies what it needs under the engine mutex and writes with the
// mutex free: the audio thread's try-lock gets in during the writing.
TEST_F(StateChunkTest, SaveWritesWithTheEngineMutexFree) {
    EngineTest::Plugin a;
    importWholeFont(*a);
    std::atomic<bool> inSave{false}, done{false};
    std::atomic<long> gotIn{0};
    std::thread audio([&] {
        while (!done.load()) {
            MvPlug::AudioPlugin::TryLock lock(*a);
            if (lock.owns() && inSave.load()) gotIn.fetch_add(1);
        }
    });
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        MvLib::IO::FileWriter w(MvLib::FS::FileInfo(u(dir / "saved"), 0, 0));
        inSave = true;
        ok = a->saveChunk(w, u"", false) && ok;
        inSave = false;
    }
    done = true;
    audio.join();
    EXPECT_TRUE(ok);
    // A save that held the mutex throughout lets the audio thread in only
    // in the instant before it takes it; writing without it, thousands of times.
    EXPECT_GT(gotIn.load(), 100);
}

// The save's snapshot is taken in steps, and another thread may change the
// lists between two. A snapshot that finds them changed starts again, so a
// save writes one set: the slot an editor keeps moving to a new program
// (the old one removed) names a program of the saved list.
TEST_F(StateChunkTest, SnapshotInStepsStartsAgainWhenTheListsChange) {
    EngineTest::Plugin a;
    auto wave = EngineTest::sineWave(440, 3000);
    EngineTest::Bound s = EngineTest::install(*a, *wave);
    constexpr int Count = 1024;
    {
        ZV::Zelvic::Lock lock(*a);
        for (int i = 0; i < Count; ++i) {
            auto p = MvLib::makeRef<ZV::Performance>(MvLib::format(u"S%d", i));
            for (int c = 0; c < 16; ++c)
                p->addSlot(
                    MvLib::makeRef<ZV::ProgramSlot>(std::uint8_t(c), s.program.get(), std::uint8_t(0)).get());
            a->addPerformance(p.get());
        }
    }
    const std::size_t performances = a->performances().size();
    const std::size_t programs = a->programs().size() + 1;
    ZV::ProgramSlot& moved = *a->performances().back()->slots()[0];
    std::atomic<bool> done{false};
    std::atomic<int> moves{0};
    std::thread editor([&] {
        for (int k = 0; !done; ++k) {
            {
                ZV::Zelvic::Lock lock(*a);
                auto program = MvLib::makeRef<ZV::Program>(MvLib::format(u"New %d", k));
                ZV::Program* old = moved.program();
                a->addProgram(program.get());
                moved.setProgram(program.get());
                if (old != s.program.get()) a->removeProgram(old);
            }
            ++moves;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Every save comes after the first move.
    while (moves.load() == 0) std::this_thread::yield();
    std::vector<Bytes> saves;
    for (int i = 0; i < 6; ++i) saves.push_back(save(*a));
    done = true;
    editor.join();
    EXPECT_GT(moves.load(), 6);
    for (const Bytes& b : saves) {
        EngineTest::Plugin c;
        ASSERT_TRUE(load(*c, b));
        ASSERT_EQ(c->performances().size(), performances);
        const auto& slots = c->performances().back()->slots();
        ASSERT_EQ(slots.size(), 16u);
        ASSERT_NE(slots[0]->program(), nullptr);
        EXPECT_TRUE(c->containsProgram(slots[0]->program()));
        EXPECT_EQ(c->programs().size(), programs);
        EXPECT_EQ(MvLib::toUtf8(slots[0]->program()->name).rfind("New ", 0), 0u);
    }
}

}  // namespace

// Slot and effect values the user gave to host automation keep their host indices through a
// save and a restore, and the host moves them again at once.
TEST_F(StateChunkTest, AutomatedSlotValuesComeBackToTheirHostParameters) {
    Bytes bytes;
    {
        EngineTest::Plugin a;
        auto wave = EngineTest::sineWave(440, 3000);
        EngineTest::Bound s = EngineTest::install(*a, *wave);
        s.slot->amp.automation = 5;
        s.slot->pan.automation = 9;
        s.slot->sends[1].automation = 7;
        auto delay = ZV::Performance::EffectRef::adopt(ZV::FX::Effect::create(2));
        auto* time = dynamic_cast<MvPlug::AssignableAutomation*>(&delay->param(6));
        ASSERT_NE(time, nullptr);
        time->hostIndex = 11;
        s.performance->effects[0] = delay;
        bytes = save(*a);
    }
    EngineTest::Plugin b;
    ASSERT_TRUE(load(*b, bytes));
    ZV::ProgramSlot& slot = *b->currentPerformance->slots()[0];
    ZV::FX::Effect* delay = b->currentPerformance->effects[0].get();
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(slot.amp.automation, 5);
    EXPECT_EQ(slot.pan.automation, 9);
    EXPECT_EQ(slot.sends[1].automation, 7);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(b->parameter(i) != nullptr, i == 5 || i == 7 || i == 9 || i == 11) << i;
    b->setNormalizedParameter(5, 0.25);
    b->setNormalizedParameter(9, 0.75);
    b->setNormalizedParameter(7, 0.5);
    EXPECT_FLOAT_EQ(slot.amp.value, 0.25f);
    EXPECT_FLOAT_EQ(slot.pan.value, 0.5f);
    EXPECT_FLOAT_EQ(slot.sends[1].level.value, 0.5f);
    b->setNormalizedParameter(11, 0.5);
    EXPECT_DOUBLE_EQ(delay->param(6).normalized(), 0.5);

    // Another sound set takes the old set's parameters away.
    b->newBank();
    for (int i = 0; i < 128; ++i) EXPECT_EQ(b->parameter(i), nullptr) << i;
}
