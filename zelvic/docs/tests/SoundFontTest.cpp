/*
 * Checks how SoundFont files turn into programs, groups, splits and waves, by writing small files
 * and comparing what is loaded with numbers worked out by hand. Opening a file builds its preset
 * and sample lists; loadPreset, loadSample or import then puts results into a Bank, reporting to
 * the same callbacks as the opening did. Failures are compared as whole chains of nested messages,
 * joined by " <- ". The last test needs an installed sound bank and the fluidsynth program, and is
 * skipped if the bank is absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/docs/tests/Sf2Fixture.h"
#include "zelvic/model/Bank.h"

namespace {

using ZV::SoundFont;
using ZvTest::writeSf2;

const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::u16string wide(const std::filesystem::path& p) {
    return MvLib::FS::fromNative(p.string());
}

// Keeps the callbacks, the open file and the receiving bank together for one test. Members are
// built in the order they are declared, so cb has to stay above sf, whose constructor is given it.
struct Loaded {
    ZvTest::RecordingCallbacks cb;
    std::unique_ptr<SoundFont> sf;
    ZV::Bank bank;
    explicit Loaded(const std::filesystem::path& p) : sf(std::make_unique<SoundFont>(wide(p), cb)) {}
    // A preset number out of range throws from at() instead of reading past the list. The loaded
    // program goes into this object's bank, so several calls in one test add to the same bank.
    ZV::Program& preset(std::size_t i) { return *sf->loadPreset(sf->presets().at(i), &bank, &cb); }
};

// Runs f and joins the message of what it throws with that of one nested exception. A deeper cause
// is dropped, so a test that expects three levels needs chainOf. An empty result means that
// nothing was thrown.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::string s = e.what();
        try {
            // Does nothing if e carries no nested exception, in which case the outer message is
            // returned alone.
            std::rethrow_if_nested(e);
        } catch (const std::exception& inner) {
            s += " <- " + std::string(inner.what());
        }
        return s;
    }
    return "";
}

// The expected envelope value for a time in milliseconds: its place between 0.01 ms and 38 s on a
// logarithmic scale, squared. For 0.9765625 ms that is (-3.0103 + 5) / (1.5798 + 5) = 0.3024, and
// squared 0.0914. The time must be above zero, as the logarithm has no finite value there.
float timeForm(double ms) {
    const double x = (std::log10(ms / 1000) - std::log10(0.00001)) / (std::log10(38.0) - std::log10(0.00001));
    return float(x * x);
}

TEST(SoundFontPreset, ZonesBecomeGroups) {
    MvTest::TempDir dir;
    // Instrument 0: a global zone (second position) whose attack the zone after it takes over.
    writeSf2(
        dir / "z.sf2",
        "[dict(name='A', loop=(4, 20)), dict(name='B', loop=(3, 9))], "
        "[('Inst', [[(53, 0), (52, 45)], [(34, -12000)], [(53, 1), (43, (80, 90))], [(53, 1), (54, 3)]])], "
        "[('P', 0, 0, [[(43, (60, 72)), (52, 10), (8, 1200), (41, 0)]])]");
    // The preset zone's 60-72 limits what the instrument's zones may cover, and its fine tune and
    // filter values are added to theirs.
    Loaded l(dir / "z.sf2");
    ZV::Program& p = l.preset(0);
    EXPECT_EQ(p.name, u"P");
    // Zone 1 (fine 45 + 10) and zone 4 (sample B, looped until release); zone 3 (80-90) lies outside 60-72.
    ASSERT_EQ(p.groups().size(), 2u);
    for (const auto& g : p.groups()) {
        EXPECT_EQ(g->range.lowKey, 60);
        EXPECT_EQ(g->range.highKey, 72);
        EXPECT_EQ(g->splits().front().key, 60);
        EXPECT_EQ(g->name, u"Inst");
        // On the SoundFont scale, 14700 cents lie 12.25 octaves above 8.176 Hz, at about 39.8 kHz,
        // so the frequency stops at the top of its range.
        EXPECT_FLOAT_EQ(g->filter.freq, 1.0f);  // 13500 + 1200 cents is above 20 kHz
        EXPECT_EQ(g->filter.type, 1);
    }
    const ZV::Group* a = nullptr;
    const ZV::Group* b = nullptr;
    // Told apart by wave name, so that the test does not depend on the order of the groups. Were
    // both groups to play the same wave, one pointer would stay null and the assertion below would
    // stop the test before it is used.
    for (const auto& g : p.groups()) (g->splits().front().wave().name == u"A" ? a : b) = g.get();
    ASSERT_TRUE(a && b);
    // 55 cents fold into one semitone up and -45 cents.
    EXPECT_EQ(a->coarse, 1);
    // 45 from the instrument zone and 10 from the preset zone make 55, and 100 - 45 is 55 again.
    EXPECT_EQ(a->fine, -45);
    // Sample A has loop points of its own, but its zone does not ask for looping, so the split
    // plays no loop.
    EXPECT_EQ(a->splits().front().sustainLoop, -1);
    EXPECT_EQ(b->fine, 10);
    // An attack of -12000 timecents is 2 to the power of -10 seconds, or 0.9765625 ms. The next
    // line repeats the check with a plain number, so that a mistake in timeForm itself would show.
    EXPECT_NEAR(b->aeg.attack, timeForm(0.9765625), 1e-6);
    EXPECT_NEAR(b->aeg.attack, 0.0914, 1e-3);
    // Zone A stands before the global zone, so the attack given there does not reach it and the
    // default of a new group stays.
    EXPECT_EQ(a->aeg.attack, ZV::Group().aeg.attack);
    // Loop until release: the sustain loop only.
    EXPECT_EQ(b->splits().front().sustainLoop, 0);
    EXPECT_EQ(b->splits().front().releaseLoop, -1);
    EXPECT_EQ(a->modulation[0].amount, 200);
    EXPECT_EQ(a->lfo2.amp, 0);
}

TEST(SoundFontPreset, StereoZonePairFoldsIntoOneCentredGroup) {
    MvTest::TempDir dir;
    writeSf2(dir / "s.sf2",
             "[dict(name='Pad L', type=4, link=1, loop=(2, 30)), dict(name='Pad R', type=2, link=0, loop=(2, "
             "30))], "
             "[('I', [[(17, -500), (53, 0), (54, 1)], [(17, 500), (53, 1), (54, 1)]])], "
             "[('P', 0, 0, [[(41, 0)]])]");
    // The two samples name each other by index and their zones are panned hard to opposite sides,
    // which is what lets them become one stereo wave at pan 0.
    Loaded l(dir / "s.sf2");
    ZV::Program& p = l.preset(0);
    ASSERT_EQ(p.groups().size(), 1u);
    EXPECT_EQ(p.groups()[0]->pan, 0);
    const auto& w = p.groups()[0]->splits().front().wave();
    EXPECT_EQ(w.channels(), 2);
    // The side letters L and R of the two sample names give way to a single S.
    EXPECT_EQ(w.name, u"Pad S");
    // Both halves have the loop 2 to 30, so it is kept once. WavesFromSampleHeaders has a pair
    // whose loops differ.
    ASSERT_EQ(w.loops.size(), 1u);
    EXPECT_EQ(p.groups()[0]->splits().front().sustainLoop, 0);
    // The halves do not also remain in the bank as mono waves.
    EXPECT_EQ(l.bank.waves().size(), 1u);
}

TEST(SoundFontPreset, AdjacentZonesJoinIntoSplits) {
    MvTest::TempDir dir;
    writeSf2(dir / "k.sf2",
             "[dict(name='Lo'), dict(name='Hi')], "
             "[('I', [[(43, (0, 59)), (53, 0)], [(43, (60, 127)), (53, 1)]])], [('P', 0, 0, [[(41, 0)]])]");
    Loaded l(dir / "k.sf2");
    ZV::Program& p = l.preset(0);
    ASSERT_EQ(p.groups().size(), 1u);
    ASSERT_EQ(p.groups()[0]->splits().size(), 2u);
    // A split's key is the lowest key it plays, so the second one starts where the first zone's
    // 0-59 has ended.
    EXPECT_EQ(p.groups()[0]->splits()[1].key, 60);
    EXPECT_EQ(p.groups()[0]->range.highKey, 127);
}

// Exclusive classes: each class of a preset its own choke group, in the order
// they come, zones without one none; the preset zone's is ignored.
TEST(SoundFontPreset, ExclusiveClassesBecomeChokeGroups) {
    MvTest::TempDir dir;
    writeSf2(dir / "x.sf2",
             "[dict(name='Closed'), dict(name='Open'), dict(name='Pedal'), dict(name='Cuica'), "
             "dict(name='Snare')], "
             "[('Kit', [[(57, 7)], [(43, (42, 42)), (53, 0)], [(43, (46, 46)), (53, 1)], "
             "[(43, (44, 44)), (53, 2), (57, 0)], [(43, (78, 78)), (53, 3), (57, 300)], "
             "[(43, (79, 79)), (53, 3), (57, 300)], [(43, (38, 38)), (53, 4), (57, 9)], "
             "[(43, (38, 38)), (53, 4), (57, 9), (52, 7)]])], "
             "[('Drums', 0, 128, [[(57, 5), (41, 0)]])]");
    // The classes come in the order 7, 300, 9 and are numbered 1, 2, 3. The number is thus a count
    // of first appearances, not the class from the file. The 5 of the preset zone must not show up
    // anywhere.
    Loaded l(dir / "x.sf2");
    ZV::Program& p = l.preset(0);
    // Collected by key instead of by group, so that the checks hold whether neighbouring zones,
    // such as those of keys 78 and 79, end up in one group or in two.
    std::map<int, std::vector<int>> chokes;  // key -> choke groups of the groups there
    for (const auto& g : p.groups())
        for (int k = g->range.lowKey; k <= g->range.highKey; ++k) chokes[k].push_back(g->chokeGroup);
    // Keys 38, 42, 44, 46, 78 and 79. It is checked before the look-ups below, because operator[]
    // would add an entry for an absent key.
    ASSERT_EQ(chokes.size(), 6u);
    // Closed and open hats share the global zone's class 7; the pedal hat's own 0 is none.
    EXPECT_EQ(chokes[42], std::vector<int>{1});
    EXPECT_EQ(chokes[46], std::vector<int>{1});
    EXPECT_EQ(chokes[44], std::vector<int>{0});
    // A second class, of more than one key, a choke group of its own.
    EXPECT_EQ(chokes[78], std::vector<int>{2});
    EXPECT_EQ(chokes[79], std::vector<int>{2});
    // Two zones of class 9 on the snare's key, layers of one note: the third.
    EXPECT_EQ(chokes[38], (std::vector<int>{3, 3}));
}

TEST(SoundFontPreset, PresetWithoutZonesLastFails) {
    MvTest::TempDir dir;
    writeSf2(dir / "e.sf2",
             "[dict(name='S')], [('I', [[(53, 0)]])], [('Good', 0, 0, [[(41, 0)]]), ('Empty', 1, 0, [])]");
    Loaded l(dir / "e.sf2");
    // The file opens and its first preset loads although the second one is broken: the fault is
    // reported when that preset is asked for.
    EXPECT_EQ(l.preset(0).groups().size(), 1u);
    // The first preset has one zone, so the second starts at zone record 1, and the terminal
    // record starts there too. The range from 1 to 1 is empty, which is refused. The counts in the
    // message include the terminal records: two presets and one make 3, one zone and one make 2.
    const std::string err = errorOf([&] { l.preset(1); });
    EXPECT_EQ(err,
              "Could not load " + (dir / "e.sf2").string() +
                  "#Empty <- record 1 of the 'phdr' table (of 3) gives records 1 to 1 of the 'pbag' table, "
                  "which holds 2 with its terminal record");
    // The failed preset leaves no half-built program behind in the bank.
    EXPECT_EQ(l.bank.programs().size(), 1u);
}

TEST(SoundFontSample, WavesFromSampleHeaders) {
    MvTest::TempDir dir;
    writeSf2(
        dir / "w.sf2",
        "[dict(name='M', data=[0, 16384, -32768, 32767], pitch=60, corr=-120, rate=22050, loop=(1, 1)),"
        " dict(name='St L', type=4, link=2, loop=(1, 3)), dict(name='St R', type=2, link=1, loop=(1, 3)),"
        " dict(name='Dt L', type=4, link=4, loop=(1, 3)), dict(name='Dt R', type=2, link=3, loop=(2, 5)),"
        " dict(name='Bad', start=100, end=10), dict(name='Far', start=10, end=1000000)], [], []");
    Loaded l(dir / "w.sf2");
    const auto& recs = l.sf->samples();
    // Seven headers give five records, since each of the two linked pairs counts as one. The two
    // headers with impossible ranges are still listed and fail when they are loaded.
    ASSERT_EQ(recs.size(), 5u);
    MvPlug::Wave* m = l.sf->loadSample(recs[0], &l.bank, &l.cb);
    EXPECT_EQ(m->frames(), 4u);
    EXPECT_EQ(m->sampleRate, 22050u);
    // The pitch is kept whole; how the cents fold into the root key is the wave's own rule.
    EXPECT_EQ(m->rootKey * 100 + m->fineTune, 60 * 100 - 120);
    EXPECT_EQ(m->formatTag, MvPlug::Wave::TagUnknown);
    // 16-bit values are divided by 32768, so 16384 reads as 0.5 and -32768 as exactly -1.
    EXPECT_FLOAT_EQ(*m->samples.sampleAt(0, 1), 0.5f);
    EXPECT_FLOAT_EQ(*m->samples.sampleAt(0, 2), -1.0f);
    EXPECT_TRUE(m->loops.empty());  // loop start equals loop end
    EXPECT_EQ(m->containerIndex, 0);

    // The same sample again: the same wave, without reading or progress.
    const auto calls = l.cb.items.size();
    EXPECT_EQ(l.sf->loadSample(recs[0], &l.bank, &l.cb), m);
    EXPECT_EQ(l.cb.items.size(), calls);

    MvPlug::Wave* same = l.sf->loadSample(recs[1], &l.bank, &l.cb);
    EXPECT_EQ(same->channels(), 2);
    ASSERT_EQ(same->loops.size(), 1u);
    EXPECT_EQ(same->loops[0].nameView(), "1");
    MvPlug::Wave* diff = l.sf->loadSample(recs[2], &l.bank, &l.cb);
    // The halves loop over 1 to 3 and 2 to 5, so both loops are kept, numbered by name; the second
    // is the right half's.
    ASSERT_EQ(diff->loops.size(), 2u);
    EXPECT_EQ(diff->loops[1].nameView(), "2");
    EXPECT_EQ(diff->loops[1].start, 2u);
    EXPECT_EQ(diff->loops[1].end, 5u);

    const std::string path = (dir / "w.sf2").string();
    EXPECT_EQ(errorOf([&] { l.sf->loadSample(recs[3], &l.bank, &l.cb); }),
              "Could not load " + path + "#Bad <- Could not load wave data for Bad");
    EXPECT_EQ(errorOf([&] { l.sf->loadSample(recs[4], &l.bank, &l.cb); }),
              "Could not load " + path + "#Far <- Could not load wave data for Far");
    // The mono wave and two stereo pairs; the two failed loads have added nothing.
    EXPECT_EQ(l.bank.waves().size(), 3u);
}

TEST(SoundFontImport, WithoutPresetsAddsWavesAndAnEmptyPerformance) {
    MvTest::TempDir dir;
    writeSf2(dir / "Only Waves.sf2", "[dict(name='A'), dict(name='B')], [], []");
    Loaded l(dir / "Only Waves.sf2");
    l.sf->import(l.bank, &l.cb, nullptr);
    EXPECT_EQ(l.bank.waves().size(), 2u);
    ASSERT_EQ(l.bank.performances().size(), 1u);
    // The performance takes the file's name without its extension.
    EXPECT_EQ(l.bank.performances()[0]->name, u"Only Waves");
    EXPECT_TRUE(l.bank.performances()[0]->slots().empty());
}

TEST(SoundFontImport, FailureKeepsWhatCameBefore) {
    MvTest::TempDir dir;
    writeSf2(dir / "f.sf2", "[dict(name='A'), dict(name='Bad', start=50, end=1)], [], []");
    Loaded l(dir / "f.sf2");
    // The whole file is being imported here, so the outer message names the path alone, without
    // the "#Bad" that loadSample adds.
    EXPECT_EQ(errorOf([&] { l.sf->import(l.bank, &l.cb, nullptr); }),
              "Could not load " + (dir / "f.sf2").string() + " <- Could not load wave data for Bad");
    EXPECT_EQ(l.bank.waves().size(), 1u);
    // The performance is added after the waves, so a failure among the waves leaves none.
    EXPECT_TRUE(l.bank.performances().empty());
}

// Follows nested exceptions down to the innermost cause, outermost message first. Each call adds
// one level and ends at an exception that has nothing nested in it.
std::string chainOf(const std::exception& e) {
    std::string s = e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        s += " <- " + chainOf(inner);
    }
    return s;
}

std::string chainOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return chainOf(e);
    }
    return "";
}

// Longer than the importer's read pieces, so that a wave takes several.
const char* const kLongSamples =
    "[dict(name='M', data=[(i * 7919) % 65536 - 32768 for i in range(70001)]),"
    " dict(name='S L', type=4, link=2, data=[(i * 104729) % 65536 - 32768 for i in range(40000)]),"
    " dict(name='S R', type=2, link=1, data=[(i * 31) % 65536 - 32768 for i in range(40000)])], [], []";

// The reading of the samples at the import, at the caller's word, and
// there by three workers, one a wave.
const struct {
    ZV::SampleFill::Start start;
    unsigned threads;
    const char* how;
} kFills[] = {
    {ZV::SampleFill::Start::AtImport, 1, "import with a fill"},
    {ZV::SampleFill::Start::WhenAsked, 1, "a fill made to wait"},
    {ZV::SampleFill::Start::WhenAsked, 3, "a fill by three workers"},
};

float expectedSample(int prime, std::uint32_t i) {
    // The widening makes the subtraction signed: in 32-bit unsigned arithmetic, a remainder below
    // 32768 would wrap to a huge number. For prime 7919 and i = 9, 71271 leaves 5735, and (5735 -
    // 32768) / 32768 is about -0.825. Dividing by a power of two is exact in a float, which
    // permits the comparison with ASSERT_EQ.
    return float(std::int64_t(i) * prime % 65536 - 32768) / 32768;
}

TEST(SoundFontImport, WavesHoldTheFileSamplesHoweverRead) {
    MvTest::TempDir dir;
    writeSf2(dir / "l.sf2", kLongSamples);
    // The assertions return from this lambda alone, so one failing way of reading does not keep
    // the others from being tried; how tells them apart in the output.
    auto check = [](const ZV::Bank& bank, const char* how) {
        ASSERT_EQ(bank.waves().size(), 2u) << how;
        const MvPlug::SampleBuffer& m = bank.waves()[0]->samples;
        const MvPlug::SampleBuffer& st = bank.waves()[1]->samples;
        ASSERT_EQ(m.frames, 70001u) << how;
        ASSERT_EQ(st.frames, 40000u) << how;
        ASSERT_EQ(st.channels, 2) << how;
        // An assertion, not an expectation, so that a shifted buffer gives one failure instead of
        // tens of thousands.
        for (std::uint32_t i = 0; i < m.frames; ++i) ASSERT_EQ(*m.sampleAt(0, i), expectedSample(7919, i)) << how << i;
        for (std::uint32_t i = 0; i < st.frames; ++i) {
            ASSERT_EQ(*st.sampleAt(0, i), expectedSample(104729, i)) << how << i;
            ASSERT_EQ(*st.sampleAt(1, i), expectedSample(31, i)) << how << i;
        }
        // The place just past a channel's last sample must be readable and hold silence.
        EXPECT_EQ(*m.channelEnd(0), 0.0f) << how;
        EXPECT_EQ(*st.channelEnd(1), 0.0f) << how;
    };
    {
        Loaded l(dir / "l.sf2");
        l.sf->import(l.bank, &l.cb, nullptr);
        check(l.bank, "import");
    }
    for (const auto& [start, threads, how] : kFills) {
        Loaded l(dir / "l.sf2");
        ZV::SampleFill fill(start, threads);
        l.sf->import(l.bank, &l.cb, nullptr, &fill);
        // Until finish returns, samples may still be unread, since two of the three fills wait to
        // be asked. The check must therefore come after it.
        fill.finish();
        check(l.bank, how);
    }
    {
        Loaded l(dir / "l.sf2");
        for (const auto& r : l.sf->samples()) l.sf->loadSample(r, &l.bank, &l.cb);
        check(l.bank, "one by one");
    }
}

// The samples lie in the file when it opens, but it is cut short before they are read.
TEST(SoundFontImport, AFileCutShortAfterOpeningSaysWhereItEnds) {
    MvTest::TempDir dir;
    const auto file = dir / "c.sf2";
    const std::string path = file.string();
    const std::string stream = "The file ends at byte 1000, inside its sample data";
    // Writes the file whole, opens it and then shortens it, so the sample list is already built
    // when the data goes missing. Every case calls it again, because the file must be complete at
    // the time of opening. Loaded lives on the heap, so its callbacks keep their address when it
    // is returned.
    auto cut = [&] {
        writeSf2(file, kLongSamples);
        auto l = std::make_unique<Loaded>(file);
        std::filesystem::resize_file(file, 1000);
        return l;
    };
    {
        auto l = cut();
        EXPECT_EQ(chainOf([&] { l->sf->loadSample(l->sf->samples()[0], &l->bank, &l->cb); }),
                  "Could not load " + path + "#M <- Could not load wave data for M <- " + stream);
    }
    {
        auto l = cut();
        EXPECT_EQ(chainOf([&] { l->sf->import(l->bank, &l->cb, nullptr); }),
                  "Could not load " + path + " <- Could not load wave data for M <- " + stream);
    }
    // Read by several, the first sample in the file is the one named.
    for (const auto& [start, threads, how] : kFills) {
        auto l = cut();
        ZV::SampleFill fill(start, threads);
        // Import is expected to return normally with a fill, even one that starts at the import.
        // The read error is kept and comes out of finish.
        l->sf->import(l->bank, &l->cb, nullptr, &fill);
        EXPECT_EQ(chainOf([&] { fill.finish(); }),
                  "Could not load " + path + " <- Could not load wave data for M <- " + stream)
            << how;
    }
}

// Which notes each preset plays, and with how many sample voices, checked
// against fluidsynth playing every key of every preset of the same file.
TEST(SoundFontImport, TimGMKeyRangesAgreeWithFluidsynth) {
    if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    ZvTest::RecordingCallbacks cb;
    SoundFont sf(wide(kTimGM), cb);
    ZV::Bank bank;
    sf.import(bank, &cb, nullptr);
    ASSERT_EQ(bank.programs().size(), 136u);
    EXPECT_EQ(bank.waves().size(), sf.samples().size());
    ASSERT_EQ(bank.performances().size(), 1u);
    // A slot per channel: the first preset, and the first drum kit on channel 10.
    const auto& slots = bank.performances()[0]->slots();
    ASSERT_EQ(slots.size(), 16u);
    for (std::size_t c = 0; c < 16; ++c) {
        EXPECT_EQ(slots[c]->channel, c);
        // A program number is bank * 128 + preset, so the first drum kit, preset 0 of bank 128, is
        // 16384. Channels count from 0, which makes channel 10 index 9.
        EXPECT_EQ(slots[c]->program()->midiProgram, c == 9 ? 128 * 128 : 0) << c;
    }

    // Bank and preset numbers of the presets in list order, read back from fluidsynth's own listing.
    const auto list = MvTest::run(
        {"fluidsynth", "-n", "-a", "file", "-o", "audio.file.name=/dev/null", kTimGM}, "inst 1\nquit\n");
    std::vector<std::pair<int, int>> numbers;
    std::istringstream in(list.out);
    for (std::string line; std::getline(in, line);) {
        int b, p;
        // The shell's prompt can stand before the first entry on the same line.
        if (line.rfind("> ", 0) == 0) line = line.substr(2);
        // Entries look like "000-000 Name". The length is tested before the dash is looked at, so
        // a short line is not read past its end, and anything else that fluidsynth prints is
        // passed over.
        if (std::sscanf(line.c_str(), "%3d-%3d ", &b, &p) == 2 && line.size() > 8 && line[3] == '-')
            numbers.emplace_back(b, p);
    }
    ASSERT_EQ(numbers.size(), 136u);
    // Each program answers to its preset's number under its bank.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(bank.programs()[i]->midiProgram, numbers[i].first * 128 + numbers[i].second) << i;
    // One note-on per key and preset in a MIDI file, rendered as fast as fluidsynth can.
    MvTest::TempDir dir;
    std::string presets;
    for (const auto& [b, p] : numbers) presets += "(" + std::to_string(b) + "," + std::to_string(p) + "),";
    // Each preset gets a bank select, a program change and 128 notes in key order, one ending
    // before the next begins. Bank 128 is reached through the drum channel, as 128 & 127 sends
    // bank 0. The fixed 128 notes for each preset are what the note numbers below rely on.
    const auto mk = MvTest::python(
        "import smf\n"
        "ev, t = [], 0\n"
        "for b, p in [" +
        presets +
        "]:\n"
        "    c = 9 if b == 128 else 0\n"
        "    ev += [(t, bytes([0xB0 | c, 0, b & 127])), (t, bytes([0xC0 | c, p]))]\n"
        "    for k in range(128):\n"
        "        ev += [(t + 1, bytes([0x90 | c, k, 100])), (t + 2, bytes([0x80 | c, k, 0]))]\n"
        "        t += 2\n"
        "smf.write('" +
        (dir / "keys.mid").string() + "', ev, 960)\n");
    ASSERT_EQ(mk.status, 0) << mk.err;
    const auto r = MvTest::run({"fluidsynth", "-ni", "-o", "synth.verbose=1", "-F",
                                (dir / "keys.wav").string(), kTimGM, (dir / "keys.mid").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<int, int> voices;  // note-on number -> voices started
    // Both output streams are searched for the voice lines, so it does not matter which one they
    // are written to.
    std::istringstream lines(r.out + r.err);
    for (std::string line; std::getline(lines, line);) {
        int ch, key, vel, id;
        // One such line appears for each voice, so a note that starts two voices repeats its
        // number and is counted twice.
        if (std::sscanf(line.c_str(), "fluidsynth: noteon\t%d\t%d\t%d\t%d", &ch, &key, &vel, &id) == 4)
            ++voices[id];
    }
    int coverageMismatches = 0, countMismatches = 0;
    for (std::size_t p = 0; p < 136; ++p) {
        for (int k = 0; k < 128; ++k) {
            int ours = 0;
            for (const auto& g : bank.programs()[p]->groups()) {
                // The velocity has to match the 100 of the MIDI file, or groups limited by
                // velocity would be counted differently.
                if (!g->range.contains(k, 100)) continue;
                const ZV::Split& s = g->splitAt(k);
                // fluidsynth plays the halves of a stereo sample as two voices, while here they
                // are one wave with two channels.
                if (s.hasSound()) ours += s.wave().channels();
            }
            // Notes are numbered from 0 through the whole file: key 60 of the third preset is 2 *
            // 128 + 60 = 316. A note that started no voice has no entry.
            const auto it = voices.find(int(p * 128 + k));
            const int theirs = it == voices.end() ? 0 : it->second;
            if ((ours > 0) != (theirs > 0)) {
                // The first nine are described and the rest just counted, which keeps a broad
                // failure readable.
                if (++coverageMismatches < 10)
                    ADD_FAILURE() << "preset " << p << " key " << k << ": ours " << ours << ", fluidsynth "
                                  << theirs;
            }
            if (ours != theirs) ++countMismatches;
        }
    }
    EXPECT_EQ(coverageMismatches, 0);
    EXPECT_EQ(countMismatches, 0);
}

}  // namespace
