#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <sstream>

#include "mvlib/Text.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/model/Modulation.h"

using namespace ZV;
using namespace EngineTest;
using MvPlug::MidiEvent;

namespace {

// A float WAV of a sine with one forward loop, written by libsndfile.
void writeLoopedSine(const std::string& path, double hz, int frames, int rate, int loopStart, int loopEnd) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    SF_INSTRUMENT inst{};
    inst.basenote = 60;
    inst.velocity_hi = 127;
    inst.key_hi = 127;
    inst.loop_count = 1;
    inst.loops[0] = {SF_LOOP_FORWARD, unsigned(loopStart), unsigned(loopEnd), 0};
    ASSERT_EQ(sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
    std::vector<float> s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) s[std::size_t(i)] = float(0.5 * std::sin(2 * M_PI * hz * i / rate));
    sf_writef_float(f, s.data(), frames);
    sf_close(f);
}

std::vector<float> play(Zelvic& z, int key, int blocks, int n = 256) {
    Render r(n);
    const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(key), 127, 0);
    z.processEvents(&e, 1);
    for (int b = 0; b < blocks; ++b) r.block(z, n);
    return r.left;
}

// Both channels of a rendered block of n frames, appended.
void appendBlock(std::vector<float>& out, const Render& r, int n) {
    for (std::size_t c = 0; c < 2; ++c)
        out.insert(out.end(), r.channels[c].begin(), r.channels[c].begin() + n);
}

// Two renders of one case, the same bit for bit; the second one sounds.
void expectSameBits(const std::vector<float>& a, const std::vector<float>& b, const std::string& name) {
    ASSERT_EQ(a.size(), b.size()) << name;
    double signal = 0;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        signal += double(b[i]) * b[i];
        differ += std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]);
    }
    ASSERT_GT(signal, 1.0) << name << ": the notes sound";
    EXPECT_EQ(differ, 0u) << name;
}

// The energy of the reference, and of a render's difference from it.
struct Difference {
    double signal = 0, difference = 0;
    double db() const { return 10 * std::log10(difference / signal); }
};

Difference differenceFrom(const std::vector<float>& out, const std::vector<float>& reference) {
    Difference d;
    for (std::size_t i = 0; i < out.size() && i < reference.size(); ++i) {
        d.signal += double(reference[i]) * reference[i];
        d.difference += (double(out[i]) - reference[i]) * (double(out[i]) - reference[i]);
    }
    return d;
}

// Slot `slot` of the group routes source to destination by amount.
void route(Group& g, std::size_t slot, int source, int destination, float amount) {
    ModulationSlot& m = g.modulation[slot];
    m.source = std::uint16_t(source);
    m.destination = std::uint8_t(destination);
    m.amount = amount;
    m.enabled = true;
}

// The wave's group installed at 48 kHz in blocks of the given size, the
// modulation rendered in the exact per-sample form or at control rate.
Bound inForm(ZV::Zelvic& z, MvPlug::Wave& wave, bool exact, int block = 256) {
    z.setSampleRate(48000);
    z.setBlockSize(block);
    z.exactModulation = exact;
    return install(z, wave);
}

}  // namespace

TEST(Render, ALoopedWaveAnOctaveUpSoundsAtTwiceItsFrequency) {
    MvTest::TempDir d;
    const auto path = (d / "loop.wav").string();
    writeLoopedSine(path, 441, 2000, 44100, 500, 1500);  // the loop holds ten whole cycles
    auto wave = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(MvLib::fromUtf8(path)));
    wave->load();
    ASSERT_GE(wave->loops.size(), 1u);
    ASSERT_EQ(wave->loops[0].mode, MvPlug::Loop::Forward);
    for (std::uint8_t interpolation : {1, 2, 3, 5}) {
        Plugin z;
        z->setBlockSize(256);
        Bound s = install(*z, *wave);
        s.group->interpolation = std::int8_t(interpolation);
        ASSERT_EQ(s.group->splits()[0].sustainLoop, 0);  // the wave's own loop
        const auto out = play(*z, 72, 200);
        ASSERT_GT(std::fabs(out.back()), 0.0f) << "the loop keeps the voice sounding";
        std::vector<float> tail(out.begin() + 4096, out.end());
        EXPECT_NEAR(MvTest::peakFrequency(tail, 44100), 882.0, 1.0) << int(interpolation);
    }
}

TEST(Render, AnLfoOnPitchOfOneSemitoneMovesThePeakByASemitone) {
    auto wave = sineWave(441, 100000);
    Plugin z;
    z->setBlockSize(256);
    Bound s = install(*z, *wave);
    // A triangle at rate 0 that starts a quarter into its cycle: a constant +1.
    s.group->lfo1.type = 0;
    s.group->lfo1.rate = 0;
    s.group->lfo1.pos = 0.25f;
    s.group->lfo1.sync = 1;
    ModulationSlot& m = s.group->modulation[0];
    m.source = 4;
    m.destination = 19;
    m.amount = 100;
    m.enabled = true;
    const auto out = play(*z, 60, 150);
    std::vector<float> tail(out.begin() + 2048, out.end());
    EXPECT_NEAR(MvTest::peakFrequency(tail, 44100), 441.0 * std::pow(2.0, 1.0 / 12.0), 0.5);
}

TEST(Render, TheFullChainAllocatesNothing) {
    auto wave = sineWave(300, 200000);
    Plugin z;
    z->setSampleRate(48000);
    z->setBlockSize(128);
    Bound s = install(*z, *wave);
    Group& g = *s.group;
    g.interpolation = 2;
    g.filter.type = 1;
    g.filter.freq = 0.5f;
    g.filter.res = 0.3f;
    const std::uint16_t sources[16] = {4, 5, 2, 3, 6, 16, 15, 12, 9, 19, 37, 165, 1, 7, 8, 21};
    const std::uint8_t dests[16] = {19, 21, 16, 22, 17, 22, 20, 21, 22, 28, 18, 16, 3, 7, 25, 23};
    for (int i = 0; i < 16; ++i) {
        route(g, i, sources[i], dests[i], 0.1f);
    }
    g.sends[0].dest = 7;
    g.sends[0].level = 0.2f;
    s.slot->sends[0].dest = 9;
    s.slot->sends[0].level.value = 0.3f;
    s.slot->pan.value = 0.2f;
    Render r(128);
    r.record = false;
    int sounding = 0;
    {
        MvTest::AllocGuard guard;
        for (int b = 0; b < 300; ++b) {
            if (b % 20 == 0) {
                const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(48 + b / 20), 100, b % 128);
                z->processEvents(&e, 1);
            }
            if (b % 9 == 0) {
                const MidiEvent e = MidiEvent::make(0xB0, 1, std::uint8_t(b % 128), 5);
                z->processEvents(&e, 1);
            }
            if (b % 11 == 0) z->setParameter(0, double(b % 100) / 100.0);
            r.block(*z, 128);
            float peak = 0;
            for (std::size_t c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i) peak = std::max(peak, std::fabs(r.channels[c][std::size_t(i)]));
            if (peak > 1e-3f) ++sounding;
        }
    }
    // The notes play: a chain that renders silence allocates nothing either.
    EXPECT_EQ(sounding, 300);
}

TEST(Render, AMutedSlotKeepsTimeAndAddsNothing) {
    auto wave = waveOf(std::vector<float>(30000, 0.25f));
    Plugin a, b;
    Bound sa = install(*a, *wave);
    Bound sb = install(*b, *wave);
    sb.slot->setMuted(true);
    const auto outA = play(*a, 60, 10);
    const auto outB = play(*b, 60, 10);
    for (float x : outB) ASSERT_EQ(x, 0.0f);
    EXPECT_GT(outA.back(), 0.0f);
    EXPECT_EQ(a->voicesBegin()->position, b->voicesBegin()->position);
    // Both end with their sample at the same block.
    Render ra(256), rb(256);
    for (int k = 0; k < 200; ++k) ra.block(*a, 256), rb.block(*b, 256);
    EXPECT_EQ(activeVoices(*a), 0);
    EXPECT_EQ(activeVoices(*b), 0);
}

TEST(Render, OutputsAndSendsReachTheirHostChannels) {
    auto wave = waveOf(std::vector<float>(30000, 0.5f));
    // Output descriptor 5 is the mono output on host channel 9; a group
    // without an output (12) takes its slot's, and one with neither plays on 0.
    struct Case {
        std::uint8_t groupOutput, slotOutput;
        std::vector<int> sounding;
    } cases[] = {{5, 0, {9}}, {12, 2, {4, 5}}, {12, 12, {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.groupOutput) * 100 + c.slotOutput);
        Plugin z;
        z->setBlockSize(256);
        Bound s = install(*z, *wave);
        s.group->output = c.groupOutput;
        s.slot->output = c.slotOutput;
        s.group->velocity = 0;
        Render r(256);
        const MidiEvent e = MidiEvent::make(0x90, 60, 127, 0);
        z->processEvents(&e, 1);
        r.block(*z, 256);
        r.block(*z, 256);
        for (int ch = 0; ch < 16; ++ch) {
            const bool want = std::find(c.sounding.begin(), c.sounding.end(), ch) != c.sounding.end();
            if (want)
                EXPECT_GT(r.channels[std::size_t(ch)][100], 0.0f) << ch;
            else
                EXPECT_EQ(r.channels[std::size_t(ch)][100], 0.0f) << ch;
        }
    }
}

TEST(Render, InsertProcessorsComeFromStorageMadeBeforeTheNotes) {
    auto wave = sineWave(300, 100000);
    for (int type :
         {int(FX::InsertType::Distortion), int(FX::InsertType::Chorus), int(FX::InsertType::Bitcrusher)}) {
        Plugin z;
        z->setBlockSize(128);
        Bound s = install(*z, *wave);
        s.group->setInsert(FX::Insert::create(type));
        s.group->insert()->release();  // the group holds it now
        z->prepareInsertProcessors();
        Render r(128);
        r.record = false;
        {
            MvTest::AllocGuard guard;
            for (int k = 0; k < Zelvic::InsertProcessorsPerUnit + 4; ++k) {
                const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(20 + k), 100, 0);
                z->processEvents(&e, 1);
            }
            for (int b = 0; b < 20; ++b) r.block(*z, 128);
        }
        int withInsert = 0;
        for (Voice* v = z->voicesBegin(); v != z->activeVoiceEnd(); ++v)
            if (v->isActive() && v->insert) {
                EXPECT_EQ(v->insert->unit, s.group->insert());
                ++withInsert;
            }
        // Beyond the storage made for the unit a note plays without its insert.
        EXPECT_EQ(withInsert, Zelvic::InsertProcessorsPerUnit) << type;
    }
}

// A voice with nothing routed per sample runs its envelope and glide on a
// shorter path; a routing row that adds nothing must not change a sample of
// any host channel: glide between two notes, a 24 dB filter with drive, a
// group send, the release to silence.
TEST(Render, VoicesWithAndWithoutPerSampleRowsSoundTheSame) {
    auto wave = sineWave(300, 200000);
    std::vector<float> out[2];
    for (int routed = 0; routed < 2; ++routed) {
        Plugin z;
        z->setSampleRate(48000);
        z->setBlockSize(200);
        Bound s = install(*z, *wave);
        Group& g = *s.group;
        g.interpolation = 2;
        g.glide = 0.3f;
        g.filter.type = 1;
        g.filter.freq = 0.5f;
        g.filter.res = 0.4f;
        g.filter.drive = 0.3f;
        g.aeg.attack = 0.2f;
        g.aeg.release = 0.2f;
        g.sends[0].dest = 9;
        g.sends[0].level = 0.5f;
        if (routed) {
            g.lfo1.amp = 0;  // LFO 1 to pitch, silent
            route(g, 0, 4, 19, 100);
        }
        Render r(200);
        for (int b = 0; b < 400; ++b) {
            if (b == 0 || b == 30) {
                const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(b ? 67 : 60), 100, 17);
                z->processEvents(&e, 1);
            }
            if (b == 100) {
                const MidiEvent e[2] = {MidiEvent::make(0x80, 60, 0, 3), MidiEvent::make(0x80, 67, 0, 3)};
                z->processEvents(e, 2);
            }
            r.block(*z, 200);
            for (const auto& c : r.channels)
                out[routed].insert(out[routed].end(), c.begin(), c.begin() + 200);
        }
        EXPECT_EQ(activeVoices(*z), 0) << "the release ran to its end";
        EXPECT_GT(*std::max_element(r.left.begin(), r.left.end()), 0.05f);
    }
    float sent = 0;
    for (std::size_t i = 0; i < out[0].size(); ++i)
        if ((i / 200) % 16 >= 2) sent = std::max(sent, std::fabs(out[0][i]));
    EXPECT_GT(sent, 0.01f) << "the send reaches a host channel";
    ASSERT_EQ(out[0].size(), out[1].size());
    const auto diff = std::mismatch(out[0].begin(), out[0].end(), out[1].begin());
    EXPECT_EQ(diff.first - out[0].begin(), out[0].end() - out[0].begin()) << "first differing sample";
}

// An envelope that jumps at the note's start and falls within a few
// milliseconds, routed to pitch by most of an octave (as General MIDI sets
// make their attacks): the stretches must follow its turns and its curve,
// or the phase it leaves lasts for the rest of the note.
TEST(Render, FastPitchEnvelopeAtControlRateKeepsThePhase) {
    auto wave = sineWave(440, 400000);
    // A fall of a few milliseconds, and one of tens that the stretches follow.
    for (const float fall : {0.1f, 0.3f}) {
        std::vector<float> out[2];
        for (int exact = 0; exact < 2; ++exact) {
            Plugin z;
            Bound s = inForm(*z, *wave, exact != 0);
            Group& g = *s.group;
            g.interpolation = 2;
            g.env1.level0 = 0;
            g.env1.time1 = 0;
            g.env1.level1 = 1;
            g.env1.time2 = fall;
            g.env1.level2 = 0;
            g.aeg.release = 0.2f;
            route(g, 0, 2, 19, -700);
            Render r(256);
            for (int b = 0; b < 600; ++b) {
                if (b % 100 == 0) {
                    const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(60 + b / 100), 100, b / 10);
                    z->processEvents(&e, 1);
                }
                if (b % 100 == 80) {
                    const MidiEvent e = MidiEvent::make(0x80, std::uint8_t(60 + b / 100), 0, 7);
                    z->processEvents(&e, 1);
                }
                r.block(*z, 256);
                appendBlock(out[exact], r, 256);
            }
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        const Difference d = differenceFrom(out[0], out[1]);
        ASSERT_GT(d.signal, 1.0) << "the voices sound";
        EXPECT_LT(d.db(), -60.0) << "fall " << fall << ": " << d.db();
        if (fall > 0.2f) {
            EXPECT_GT(d.difference, 0.0) << "the two forms are not the same code";
        }
    }
}

// Bends glide through the controller smoothing into the pitch, and the pitch
// integrates into phase: a held note bent up and down every few blocks, as
// General MIDI files bend, stays within -60 dB of the exact form.
TEST(Render, BendsAtControlRateKeepThePhase) {
    auto wave = sineWave(440, 400000);
    std::vector<float> out[2];
    for (int exact = 0; exact < 2; ++exact) {
        Plugin z;
        Bound s = inForm(*z, *wave, exact != 0);
        Group& g = *s.group;
        g.interpolation = 2;
        route(g, 0, Modulation::indexOfSource(u"Pitchbend"), 19, 200);
        Render r(256);
        for (int b = 0; b < 600; ++b) {
            if (b == 0) {
                const MidiEvent e = MidiEvent::make(0x90, 69, 100, 3);
                z->processEvents(&e, 1);
            }
            if (b % 5 == 1) {
                const MidiEvent e =
                    MidiEvent::make(0xE0, 0, std::uint8_t((b * 37) % 128), std::uint8_t(b % 200));
                z->processEvents(&e, 1);
            }
            r.block(*z, 256);
            appendBlock(out[exact], r, 256);
        }
    }
    const Difference d = differenceFrom(out[0], out[1]);
    ASSERT_GT(d.signal, 1.0) << "the note sounds";
    EXPECT_GT(d.difference, 0.0) << "the two forms are not the same code";
    EXPECT_LT(d.db(), -60.0) << d.db();
}

// Modulation that bends within a control-rate stretch: a fast tremolo
// (a sine, and a triangle whose turns fall inside stretches), and bends of a
// high note, which glide for a few stretches while the phase integrates the
// pitch. Each stays well within -60 dB of the exact form.
TEST(Render, CurvesWithinAStretchFollowTheExactForm) {
    struct Case {
        const char* name;
        std::uint8_t lfoType;  // with an LFO on the volume (255: none)
        int key;
        bool bends;
        // A slow envelope on the cutoff and the pan (their stretches run to
        // a sub-block's end), or on the pitch too (where the phase takes in
        // the lines' bias, whose error grows with the square of a stretch's
        // length).
        bool envelope, envelopePitch;
        double limit;  // dB
    };
    const Case cases[] = {{"sine tremolo", 1, 69, false, false, false, -66},
                          {"triangle tremolo", 0, 69, false, false, false, -66},
                          {"bends", 255, 105, true, false, false, -66},
                          {"slow envelope", 255, 93, false, true, false, -66},
                          {"slow envelope on the pitch", 255, 93, false, true, true, -50}};
    auto wave = sineWave(440, 400000);
    for (const Case& c : cases) {
        std::vector<float> out[2];
        for (int exact = 0; exact < 2; ++exact) {
            Plugin z;
            Bound s = inForm(*z, *wave, exact != 0);
            Group& g = *s.group;
            g.interpolation = 2;
            ModulationSlot& m = g.modulation[0];
            if (c.envelope) {
                g.filter.type = 1;
                g.filter.freq = 0.4f;
                g.env1.time1 = 0.55f;
                g.env1.level1 = 1.0f;
                g.env1.time2 = 0.6f;
                g.env1.level2 = 0.3f;
                const std::uint8_t to[3] = {Modulation::indexOfDestination(u"Filter Freq"),
                                            Modulation::indexOfDestination(u"Pan"),
                                            Modulation::indexOfDestination(u"Pitch")};
                const float amounts[3] = {0.3f, 0.8f, 300};
                for (int k = 0; k < (c.envelopePitch ? 3 : 2); ++k) {
                    ModulationSlot& e = g.modulation[std::size_t(1 + k)];
                    e.source = Modulation::indexOfSource(u"ENV1");
                    e.destination = to[k];
                    e.amount = amounts[k];
                    e.enabled = true;
                }
            }
            if (c.bends) {
                m.source = Modulation::indexOfSource(u"Pitchbend");
                m.destination = Modulation::indexOfDestination(u"Pitch");
                m.amount = 200;
            } else if (c.lfoType != 255) {
                g.lfo1.type = c.lfoType;
                g.lfo1.rate = 0.8f;  // some 30 Hz
                m.source = Modulation::indexOfSource(u"LFO1");
                m.destination = Modulation::indexOfDestination(u"Volume");
                m.amount = -0.3f;
            }
            m.enabled = true;
            Render r(256);
            for (int b = 0; b < 300; ++b) {
                if (b == 0) {
                    const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(c.key), 100, 3);
                    z->processEvents(&e, 1);
                }
                // A semitone down, and back a few blocks later.
                if (c.bends && b % 20 == 5) {
                    const MidiEvent e = MidiEvent::make(0xE0, 0, 0x30, std::uint8_t(b % 97));
                    z->processEvents(&e, 1);
                }
                if (c.bends && b % 20 == 9) {
                    const MidiEvent e = MidiEvent::make(0xE0, 0, 0x40, 50);
                    z->processEvents(&e, 1);
                }
                r.block(*z, 256);
                appendBlock(out[exact], r, 256);
            }
        }
        const Difference d = differenceFrom(out[0], out[1]);
        ASSERT_GT(d.signal, 1.0) << c.name << ": the note sounds";
        EXPECT_GT(d.difference, 0.0) << c.name << ": the two forms are not the same code";
        EXPECT_LT(d.db(), c.limit) << c.name << ": " << d.db();
    }
}

// Control-rate modulation against the exact per-sample form: a voice whose
// envelopes drive pitch and a resonant filter sweep, LFOs on pitch, pan,
// volume and each other, chords with releases, stays within -60 dB of the
// exact form (RMS of the difference against RMS of the signal).
TEST(Render, ControlRateModulationStaysWithin60dBOfTheExactForm) {
    auto wave = sineWave(220, 200000);
    struct Sweep {
        float resonance, attack;
    };
    // And a fast sweep of a filter on the edge of ringing, which the stepped
    // coefficients must follow.
    for (const Sweep sweep : {Sweep{0.6f, 0.3f}, Sweep{0.98f, 0.1f}}) {
        std::vector<float> out[2];
        for (int exact = 0; exact < 2; ++exact) {
            Plugin z;
            Bound s = inForm(*z, *wave, exact != 0, 128);
            Group& g = *s.group;
            g.interpolation = 2;
            g.filter.type = 1;
            g.filter.slope = 0;
            g.filter.freq = 0.3f;
            g.filter.res = sweep.resonance;
            g.env1.time1 = sweep.attack;
            g.env1.level1 = 1.0f;
            g.env1.time2 = 0.4f;
            g.env1.level2 = 0.2f;
            g.aeg.release = 0.3f;
            g.lfo1.rate = 0.3f;
            g.lfo1.amp = 1;
            g.lfo2.rate = 0.2f;
            g.lfo2.amp = 1;
            struct Route {
                std::uint16_t source;
                std::uint8_t destination;
                float amount;
            };
            const Route routes[] = {{2, 16, 0.7f}, {2, 19, 50},  {4, 19, 30},   {5, 22, 0.5f},
                                    {4, 21, 0.2f}, {5, 7, 0.5f}, {3, 17, 0.2f}, {16, 9, 0.5f}};
            for (std::size_t i = 0; i < std::size(routes); ++i) {
                route(g, i, routes[i].source, routes[i].destination, routes[i].amount);
            }
            Render r(128);
            for (int b = 0; b < 900; ++b) {
                if (b % 150 == 0) {
                    const MidiEvent e[2] = {MidiEvent::make(0x90, std::uint8_t(48 + b / 150 * 3), 100, 5),
                                            MidiEvent::make(0xB0, 1, std::uint8_t(b / 8), 9)};
                    z->processEvents(e, 2);
                }
                if (b % 150 == 100) {
                    const MidiEvent e = MidiEvent::make(0x80, std::uint8_t(48 + b / 150 * 3), 0, 50);
                    z->processEvents(&e, 1);
                }
                r.block(*z, 128);
                appendBlock(out[exact], r, 128);
            }
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        const Difference d = differenceFrom(out[0], out[1]);
        ASSERT_GT(d.signal, 1.0) << "the voices sound";
        EXPECT_GT(d.difference, 0.0) << "the two forms are not the same code";
        EXPECT_LT(d.db(), -60.0) << "resonance " << sweep.resonance;
    }
}

// The voices of a call share the filter's vector lanes: a chord whose notes
// each sound five groups (24, 12 and 6 dB filters of several kinds, cutoffs
// swept by an envelope, and between them voices without a filter and with a
// shelf, which filter alone) renders as the sum of its notes rendered alone, in
// host blocks of one sub-block and of several, with the allocation guard on.
TEST(Render, VoicesSharingFilterLanesSumAsEachAlone) {
    auto wave = sineWave(200, 200000);
    auto wave2 = sineWave(330, 200000);
    const std::uint8_t notes[] = {48, 55, 60, 64, 67};
    for (int block : {128, 512, 1024}) {
        auto play = [&](int only) {
            Plugin z;
            z->setSampleRate(48000);
            z->setBlockSize(block);
            Bound s = install(*z, *wave);
            // Between them voices that filter alone: no filter, a shelf.
            Group* groups[5] = {s.group.get(), &addGroup(s, *wave2), &addGroup(s, *wave), &addGroup(s, *wave2),
                                &addGroup(s, *wave)};
            const int types[5] = {1, 0, 2, 5, 7}, slopes[5] = {0, 0, 1, 1, 2};
            for (int k = 0; k < 5; ++k) {
                Group& g = *groups[k];
                g.interpolation = 2;
                g.filter.type = std::int8_t(types[k]);
                g.filter.slope = std::int8_t(slopes[k]);
                g.filter.freq = 0.3f + 0.1f * float(k);
                g.filter.res = 0.5f;
                g.env1.time1 = 0.2f;
                g.env1.level1 = 1.0f;
                g.aeg.release = 0.2f;
                route(g, 0, 2, 16, 0.4f);
            }
            Render r(block);
            std::vector<float> out;
            for (int b = 0; b < 48000 / block; ++b) {
                for (int i = 0; i < int(std::size(notes)); ++i) {
                    if (only >= 0 && i != only) continue;
                    // Notes start and end inside blocks, at times of their own.
                    const int on = i * 700, off = 20000 + i * 900;
                    if (on / block == b) {
                        const MidiEvent e = MidiEvent::make(0x90, notes[i], 100, on % block);
                        z->processEvents(&e, 1);
                    }
                    if (off / block == b) {
                        const MidiEvent e = MidiEvent::make(0x80, notes[i], 0, off % block);
                        z->processEvents(&e, 1);
                    }
                }
                if (b == 10) {
                    r.record = false;
                    MvTest::AllocGuard guard;
                    r.block(*z, block);
                } else {
                    r.block(*z, block);
                }
                out.insert(out.end(), r.channels[0].begin(), r.channels[0].begin() + block);
            }
            return out;
        };
        const std::vector<float> all = play(-1);
        std::vector<double> sum(all.size(), 0.0);
        for (int i = 0; i < int(std::size(notes)); ++i) {
            const std::vector<float> one = play(i);
            for (std::size_t k = 0; k < one.size(); ++k) sum[k] += one[k];
        }
        double peak = 0, worst = 0;
        for (std::size_t k = 0; k < all.size(); ++k) {
            peak = std::max(peak, std::fabs(sum[k]));
            worst = std::max(worst, std::fabs(double(all[k]) - sum[k]));
        }
        ASSERT_GT(peak, 0.1) << "the chord sounds";
        // Only the rounding of the sums in the mix differs.
        EXPECT_LT(worst, 1e-5 * peak) << "block " << block;
    }
}

// Sources that move and then come to rest within a call: once at rest the
// control-rate form holds the routes' values for the rest of the call, and
// must not hold one that still moves (an LFO standing still but fading in,
// an envelope on its way to the sustain) nor lose the rows that moved before.
// Without phase or filter in the way the two forms then stay far closer
// than the -60 dB bound.
TEST(Render, SourcesComingToRestAtControlRateFollowTheExactForm) {
    auto wave = sineWave(330, 400000);
    struct Route {
        std::uint16_t source;
        std::uint8_t destination;
        float amount;
    };
    struct Case {
        const char* name;
        std::vector<Route> routes;
        float lfoRate, lfoFade, lfoAmp;
    };
    const Case cases[] = {
        {"envelopes to volume and pan", {{2, 21, -0.6f}, {3, 22, 0.8f}}, 0.3f, 0, 1},
        {"a standing LFO fading in, to volume", {{4, 21, -0.5f}, {2, 22, 0.3f}}, 0, 0.4f, 1},
        {"a silent LFO and a still wheel, to pan and volume",
         {{4, 22, 0.9f}, {16, 7, 1.0f}, {2, 21, 0.3f}},
         0.4f,
         0,
         0},
        {"an envelope to a send and to pan", {{2, 28, -0.5f}, {3, 22, -0.4f}}, 0.3f, 0, 1},
        {"an envelope to the level of a standing LFO, to volume", {{2, 7, 0.8f}, {4, 21, -0.7f}}, 0, 0, 0.1f},
    };
    for (const Case& c : cases) {
        std::vector<float> out[2];
        for (int exact = 0; exact < 2; ++exact) {
            Plugin z;
            Bound s = inForm(*z, *wave, exact != 0);
            Group& g = *s.group;
            g.interpolation = 2;
            g.sends[0].dest = 9;
            g.sends[0].level = 0.5f;
            g.env1.time1 = 0.2f;
            g.env1.level1 = 1.0f;
            g.env1.time2 = 0.3f;
            g.env1.level2 = 0.4f;
            g.env2.time1 = 0.35f;
            g.env2.level1 = 0.7f;
            g.env2.time2 = 0;
            g.env2.level2 = 0.7f;
            g.aeg.release = 0.2f;
            g.lfo1.rate = c.lfoRate;
            g.lfo1.fadeIn = c.lfoFade;
            g.lfo1.amp = c.lfoAmp;
            for (std::size_t i = 0; i < c.routes.size(); ++i) {
                route(g, i, c.routes[i].source, c.routes[i].destination, c.routes[i].amount);
            }
            Render r(256);
            for (int b = 0; b < 500; ++b) {
                if (b % 250 == 0) {
                    const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(60 + b / 250 * 4), 100, 11);
                    z->processEvents(&e, 1);
                }
                if (b % 250 == 200) {
                    const MidiEvent e = MidiEvent::make(0x80, std::uint8_t(60 + b / 250 * 4), 0, 90);
                    z->processEvents(&e, 1);
                }
                r.block(*z, 256);
                appendBlock(out[exact], r, 256);
            }
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        const Difference d = differenceFrom(out[0], out[1]);
        ASSERT_GT(d.signal, 1.0) << c.name << ": the notes sound";
        EXPECT_LT(d.db(), -100.0) << c.name << ": " << d.db();
    }
}

// Controller rows beside modulator rows: a controller that has settled adds
// its held value once per call, the modulators' rows every stretch. Where the
// two share a destination, or the controller drives a modulator, and where
// the controller moves within a call (bend and wheel at odd offsets) the
// control-rate form must still follow the exact one.
TEST(Render, SettledAndMovingControllersBesideModulatorsFollowTheExactForm) {
    auto wave = sineWave(250, 400000);
    struct Route {
        std::uint16_t source;
        std::uint8_t destination;
        float amount;
    };
    struct Case {
        const char* name;
        std::vector<Route> routes;
        double bound;
        float lfoAmp = 1;
        // Channel pressure that no route reads restarts the smoothing of
        // rows at rest late in a block; breath moves within what is left.
        bool pressure = false;
    };
    const std::uint16_t bend = Modulation::indexOfSource(u"Pitchbend"), wheel = 16, breath = Modulation::SrcMidiCC + 2;
    const Case cases[] = {
        {"bend and an LFO to pitch", {{4, 19, 40}, {bend, 19, 200}}, -60},
        {"wheel to the cutoff, an envelope to pan", {{2, 22, 0.7f}, {wheel, 16, 0.4f}}, -90},
        {"wheel and an envelope to the cutoff", {{2, 16, 0.5f}, {wheel, 16, -0.3f}}, -90},
        {"wheel to an LFO's rate, the LFO to pan", {{4, 22, 0.8f}, {wheel, 6, 0.5f}, {2, 21, 0.3f}}, -60},
        {"bend to pitch, wheel to volume, an envelope to pan",
         {{3, 22, -0.6f}, {bend, 19, 100}, {wheel, 21, -0.4f}},
         -60},
        // The wheel's held value jumps where its smoothing ends; the LFO it
        // wakes takes the jump as it steps.
        {"wheel waking a silent LFO on pan", {{4, 22, 0.9f}, {wheel, 7, 1.0f}, {2, 21, 0.3f}}, -60, 0},
        // The loop rows move while the pitch holds: playback reads the whole ratio row.
        {"an envelope to the loop start, an LFO to pan", {{3, 23, 0.3f}, {4, 22, 0.5f}}, -90},
        {"pressure beside breath to the cutoff", {{2, 22, 0.7f}, {breath, 16, 0.4f}}, -90, 1, true},
        {"pressure beside breath to volume and bend to pitch",
         {{3, 22, -0.6f}, {bend, 19, 100}, {breath, 21, -0.4f}},
         -60,
         1,
         true},
        // Breath glides while the bend, settled, shares its destination: the
        // bend's part of the pitch is summed again with the breath's.
        {"breath gliding beside a settled bend on pitch",
         {{3, 22, -0.6f}, {bend, 19, 100}, {breath, 19, 40}},
         -60,
         1,
         true},
    };
    for (const Case& c : cases) {
        std::vector<float> out[2];
        for (int exact = 0; exact < 2; ++exact) {
            Plugin z;
            Bound s = inForm(*z, *wave, exact != 0);
            Group& g = *s.group;
            g.interpolation = 2;
            g.filter.type = 1;
            g.filter.freq = 0.4f;
            g.filter.res = 0.3f;
            g.env1.time1 = 0.3f;
            g.env1.level1 = 1.0f;
            g.env1.time2 = 0.4f;
            g.env1.level2 = 0.3f;
            g.env2.time1 = 0.25f;
            g.env2.level1 = 0.8f;
            g.env2.time2 = 0.3f;
            g.env2.level2 = 0.2f;
            g.aeg.release = 0.25f;
            g.lfo1.rate = 0.35f;
            g.lfo1.amp = c.lfoAmp;
            for (std::size_t i = 0; i < c.routes.size(); ++i) {
                route(g, i, c.routes[i].source, c.routes[i].destination, c.routes[i].amount);
            }
            Render r(256);
            for (int b = 0; b < 500; ++b) {
                if (b % 250 == 0) {
                    const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(57 + b / 250 * 5), 100, 7);
                    z->processEvents(&e, 1);
                }
                if (b % 250 == 210) {
                    const MidiEvent e = MidiEvent::make(0x80, std::uint8_t(57 + b / 250 * 5), 0, 40);
                    z->processEvents(&e, 1);
                }
                // Now and then, the controllers move within a block and then
                // hold for several.
                if (b % 23 == 4) {
                    const MidiEvent e[2] = {
                        MidiEvent::make(0xE0, 0, std::uint8_t((b * 29) % 128), std::uint8_t(b % 190)),
                        MidiEvent::make(0xB0, 1, std::uint8_t((b * 53) % 128), std::uint8_t(b % 170 + 30))};
                    z->processEvents(e, 2);
                }
                if (c.pressure && b % 23 == 12) {
                    const MidiEvent e = MidiEvent::make(0xD0, std::uint8_t((b * 37) % 128), 0, 180);
                    z->processEvents(&e, 1);
                }
                if (c.pressure && b % 23 == 13) {
                    const MidiEvent e = MidiEvent::make(0xB0, 2, std::uint8_t((b * 71) % 128), 20);
                    z->processEvents(&e, 1);
                }
                r.block(*z, 256);
                appendBlock(out[exact], r, 256);
            }
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        const Difference d = differenceFrom(out[0], out[1]);
        ASSERT_GT(d.signal, 1.0) << c.name << ": the notes sound";
        EXPECT_GT(d.difference, 0.0) << c.name << ": the two forms are not the same code";
        EXPECT_LT(d.db(), c.bound) << c.name << ": " << d.db();
    }
}

// Pan and volume moving within the call take one pass into the output
// unless a send after the fader reads the voice between them. A send of
// level 0 adds nothing, so every host channel must come out the same with
// and without it: pan, volume or both moving, mono and stereo waves, to
// the stereo and a mono output, at control rate and in the exact form.
TEST(Render, MovingPanAndVolumeMixTheSameWithAndWithoutASendAfterTheFader) {
    std::vector<float> left(200000), right(200000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = float(0.5 * std::sin(2 * M_PI * 300 * double(i) / 44100));
        right[i] = float(0.4 * std::sin(2 * M_PI * 450 * double(i) / 44100));
    }
    MvPlug::SampleBuffer b(std::uint32_t(left.size()), 2);
    b.copyToChannel(0, left.data());
    b.copyToChannel(1, right.data());
    auto stereo = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(
        std::move(b), 44100, 32, MvPlug::Wave::Float, MvPlug::Wave::TagWave, 60, 0, 0, nullptr, -1));
    stereo->start = 0;
    stereo->end = std::uint32_t(left.size());
    auto mono = waveOf(left);
    // LFO 1 to pan, LFO 2 to volume.
    const std::pair<std::uint16_t, std::uint8_t> both[] = {{4, 22}, {5, 21}}, pan[] = {{4, 22}},
                                                 volume[] = {{5, 21}};
    const std::span<const std::pair<std::uint16_t, std::uint8_t>> moving[] = {both, pan, volume};
    for (int exact = 0; exact < 2; ++exact)
        for (MvPlug::Wave* wave : {mono.get(), stereo.get()})
            for (const std::uint8_t output : {0, 5})  // the stereo main output; a mono one
                for (const auto routes : moving) {
                    SCOPED_TRACE(testing::Message()
                                 << (exact ? "exact" : "control rate") << ", " << routes.size() << " from "
                                 << int(routes[0].second) << " routes, " << wave->channels()
                                 << " channels to output " << int(output));
                    std::vector<float> out[2];
                    for (int send = 0; send < 2; ++send) {
                        Plugin z;
                        Bound s = inForm(*z, *wave, exact != 0, 200);
                        Group& g = *s.group;
                        g.interpolation = 2;
                        g.output = output;
                        g.pan = 0.2f;
                        g.amp = 0.8f;
                        if (send) g.sends[1].dest = 9;  // level 0
                        g.sends[0].dest = 1;            // before the fader
                        g.sends[0].preFader = true;
                        g.sends[0].level = 0.5f;
                        g.lfo1.rate = 0.5f;
                        g.lfo1.amp = 1;
                        g.lfo2.rate = 0.4f;
                        g.lfo2.amp = 1;
                        g.aeg.release = 0.2f;
                        for (std::size_t i = 0; i < routes.size(); ++i) {
                            route(g, i, routes[i].first, routes[i].second, 0.9f);
                        }
                        Render r(200);
                        for (int k = 0; k < 120; ++k) {
                            if (k == 0 || k == 20) {
                                const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(k ? 64 : 57), 100, 13);
                                z->processEvents(&e, 1);
                            }
                            if (k == 90) {
                                const MidiEvent e[2] = {MidiEvent::make(0x80, 57, 0, 3),
                                                        MidiEvent::make(0x80, 64, 0, 3)};
                                z->processEvents(e, 2);
                            }
                            r.block(*z, 200);
                            for (const auto& c : r.channels)
                                out[send].insert(out[send].end(), c.begin(), c.begin() + 200);
                        }
                    }
                    double energy = 0;
                    for (float x : out[0]) energy += double(x) * x;
                    ASSERT_GT(energy, 1.0) << "the notes sound";
                    ASSERT_EQ(out[0].size(), out[1].size());
                    const auto diff = std::mismatch(out[0].begin(), out[0].end(), out[1].begin());
                    EXPECT_EQ(diff.first - out[0].begin(), out[0].end() - out[0].begin())
                        << "first differing sample";
                }
}

// Envelopes on pan and volume alone let a stretch run to its call's end, in
// calls of odd lengths here: a line's last few samples, past its last full
// group of eight, still lie on the line. The two forms stay some 105 dB
// apart; those samples a step off the line leave some 95.
TEST(Render, LongStretchesOfOddLengthsFollowTheExactForm) {
    auto wave = sineWave(330, 400000);
    for (const int frames : {203, 75, 141}) {
        std::vector<float> out[2];
        for (int exact = 0; exact < 2; ++exact) {
            Plugin z;
            Bound s = inForm(*z, *wave, exact != 0);
            Group& g = *s.group;
            g.interpolation = 2;
            g.env1.time1 = 0.45f;
            g.env1.level1 = 1.0f;
            g.env1.time2 = 0.5f;
            g.env1.level2 = 0.1f;
            const std::uint8_t to[2] = {Modulation::indexOfDestination(u"Pan"),
                                        Modulation::indexOfDestination(u"Volume")};
            const float amounts[2] = {1.0f, -0.8f};
            for (int k = 0; k < 2; ++k) {
                route(g, k, Modulation::indexOfSource(u"ENV1"), to[k], amounts[k]);
            }
            Render r(256);
            for (int b = 0; b < 300; ++b) {
                if (b == 0) {
                    const MidiEvent e = MidiEvent::make(0x90, 60, 100, 0);
                    z->processEvents(&e, 1);
                }
                r.block(*z, frames);
                appendBlock(out[exact], r, frames);
            }
        }
        const Difference d = differenceFrom(out[0], out[1]);
        ASSERT_GT(d.signal, 1.0) << frames << " frames a call: the note sounds";
        EXPECT_LT(d.db(), -102.0) << frames << " frames a call: " << d.db();
    }
}

// A controller gliding into a modulator's input: where no row reads that
// modulator the glide shows in no stretch's line and the stretches may be
// long, yet a bend beside it keeps them short enough for its phase; where
// a row reads the modulator (an envelope on the cutoff) they stay short.
TEST(Render, GlidesIntoModulatorsFollowTheExactForm) {
    auto wave = sineWave(330, 400000);
    struct Route {
        std::uint16_t source;
        std::uint8_t destination;
        float amount;
    };
    struct Case {
        const char* name;
        std::vector<Route> routes;
        double bound;
    };
    const std::uint16_t bend = Modulation::indexOfSource(u"Pitchbend"), wheel = 16;
    const Case cases[] = {
        {"wheel on an idle LFO's depth, an envelope to the cutoff", {{2, 16, 0.5f}, {wheel, 9, 0.8f}}, -90},
        {"wheel on an idle LFO's depth and rate beside a bend",
         {{2, 22, 0.6f}, {wheel, 9, 0.8f}, {wheel, 8, 0.4f}, {bend, 19, 200}},
         -70},
        {"wheel on the depth of an envelope on the cutoff", {{2, 16, 0.6f}, {wheel, 4, -0.9f}}, -65},
    };
    for (const Case& c : cases) {
        std::vector<float> out[2];
        for (int exact = 0; exact < 2; ++exact) {
            Plugin z;
            Bound s = inForm(*z, *wave, exact != 0);
            Group& g = *s.group;
            g.interpolation = 2;
            g.filter.type = 1;
            g.filter.freq = 0.4f;
            g.filter.res = 0.3f;
            g.env1.time1 = 0.3f;
            g.env1.level1 = 1.0f;
            g.env1.time2 = 0.4f;
            g.env1.level2 = 0.3f;
            for (std::size_t i = 0; i < c.routes.size(); ++i)
                route(g, i, c.routes[i].source, c.routes[i].destination, c.routes[i].amount);
            Render r(256);
            for (int b = 0; b < 400; ++b) {
                if (b % 200 == 0) {
                    const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(60 + b / 200 * 7), 100, 5);
                    z->processEvents(&e, 1);
                }
                if (b % 200 == 170) {
                    const MidiEvent e = MidiEvent::make(0x80, std::uint8_t(60 + b / 200 * 7), 0, 30);
                    z->processEvents(&e, 1);
                }
                if (b % 3 == 1) {
                    const MidiEvent e[2] = {
                        MidiEvent::make(0xB0, 1, std::uint8_t((b * 53) % 128), std::uint8_t(b % 170 + 30)),
                        MidiEvent::make(0xE0, 0, std::uint8_t((b * 29) % 128), std::uint8_t(b % 190))};
                    z->processEvents(e, 2);
                }
                r.block(*z, 256);
                appendBlock(out[exact], r, 256);
            }
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        const Difference d = differenceFrom(out[0], out[1]);
        ASSERT_GT(d.signal, 1.0) << c.name << ": the notes sound";
        EXPECT_GT(d.difference, 0.0) << c.name << ": the two forms are not the same code";
        EXPECT_LT(d.db(), c.bound) << c.name << ": " << d.db();
    }
}

// Settled calls with at most the modulation envelope and the first LFO
// live take a lean form of the control-rate rows; it must give the general
// form's samples bit for bit, both where it takes a voice and where it must
// leave it to the general form: another live modulator, a glide, the
// envelope turning within a call, the voice freed within one, controllers
// gliding or jumping.
TEST(Render, TheLeanSettledRowsMatchTheGeneralFormBitForBit) {
    auto wave = sineWave(290, 400000);
    struct Route {
        std::uint16_t source;
        std::uint8_t destination;
        float amount;
    };
    struct Case {
        const char* name;
        std::vector<Route> routes;
        float env1Time = 0.3f;  // short: the envelope turns within calls
        float glide = 0;        // with a second key held: the new note glides
        bool controllers = false;
    };
    const std::uint16_t wheel = 16;
    const Case cases[] = {
        {"the envelope to the cutoff", {{2, 16, 0.6f}}},
        {"the envelope to the cutoff, volume and a send", {{2, 16, 0.5f}, {2, 21, -0.4f}, {2, 28, 0.3f}}},
        {"the envelope to pitch and pan", {{2, 19, 30}, {2, 22, 0.5f}}},
        {"a fast envelope turning within calls", {{2, 16, 0.7f}, {2, 21, -0.3f}}, 0.05f},
        {"an LFO live beside the envelope", {{2, 16, 0.6f}, {4, 22, 0.5f}}},
        {"an LFO alone, to the cutoff", {{4, 16, 0.4f}}},
        {"the second envelope live beside the first", {{2, 16, 0.6f}, {3, 22, 0.5f}}},
        {"a glide into the note", {{2, 16, 0.6f}}, 0.3f, 0.4f},
        {"the wheel beside the envelope on the cutoff", {{2, 16, 0.5f}, {wheel, 16, -0.3f}}, 0.3f, 0, true},
        {"the wheel on the envelope's depth", {{2, 16, 0.6f}, {wheel, 4, -0.8f}}, 0.3f, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<float> out[2];
        for (int lean = 0; lean < 2; ++lean) {
            detail::leanRows = lean != 0;
            Plugin z;
            Bound s = inForm(*z, *wave, false);
            Group& g = *s.group;
            g.interpolation = 2;
            g.filter.type = 1;
            g.filter.freq = 0.4f;
            g.filter.res = 0.3f;
            g.env1.time1 = c.env1Time;
            g.env1.level1 = 1.0f;
            g.env1.time2 = c.env1Time;
            g.env1.level2 = 0.3f;
            g.env2.time1 = 0.25f;
            g.env2.level1 = 0.8f;
            g.env2.time2 = 0.3f;
            g.env2.level2 = 0.2f;
            g.aeg.release = 0.1f;
            // Fast enough that its curve, not the call, ends stretches.
            g.lfo1.rate = 0.9f;
            g.glide = c.glide;
            for (std::size_t i = 0; i < c.routes.size(); ++i)
                route(g, i, c.routes[i].source, c.routes[i].destination, c.routes[i].amount);
            Render r(256);
            for (int b = 0; b < 400; ++b) {
                // A held key, and over it notes that end within a block.
                if (b == 0) {
                    const MidiEvent e = MidiEvent::make(0x90, 55, 90, 3);
                    z->processEvents(&e, 1);
                }
                if (b % 100 == 10) {
                    const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(60 + b / 100 * 3), 100, 77);
                    z->processEvents(&e, 1);
                }
                if (b % 100 == 70) {
                    const MidiEvent e = MidiEvent::make(0x80, std::uint8_t(60 + b / 100 * 3), 0, 130);
                    z->processEvents(&e, 1);
                }
                if (c.controllers && b % 31 == 20) {
                    const MidiEvent e = MidiEvent::make(0xB0, 1, std::uint8_t((b * 53) % 128), std::uint8_t(b % 170));
                    z->processEvents(&e, 1);
                }
                r.block(*z, 256);
                appendBlock(out[lean], r, 256);
            }
        }
        detail::leanRows = true;
        expectSameBits(out[0], out[1], c.name);
    }
}

// A lean call takes the sums its voice's last lean call ended with instead
// of routing again. Calls cut at events of every kind that can move what
// the routes read must give the samples of routing every call, bit for
// bit: controllers, bend, pressures and a host parameter on the inputs of
// modulator rows, note offs, a group changed under a playing note,
// controller rows jumping or gliding between lean calls, and blocks in the
// exact form between them.
TEST(Render, CarriedRowsMatchRoutingEveryCallBitForBit) {
    auto wave = sineWave(290, 400000);
    struct Route {
        std::uint16_t source, via;
        std::uint8_t destination;
        float amount, amountVia;
    };
    enum Events { Wheel, Bend, Pressure, KeyPressure, Brightness, Parameter, GroupChange, Others, Exact };
    struct Case {
        const char* name;
        std::vector<Route> routes;
        Events events;
    };
    const std::uint16_t env1 = 2, lfo1 = 4, bend = Modulation::indexOfSource(u"Pitchbend"), wheel = 16,
                        pressure = 17, keyPressure = 18, brightness = 37 + 74, parameter = 165, velocity = 12;
    const std::uint8_t cutoff = 16, pitch = 19, volume = 21, pan = 22, env1Depth = 4, resonance = 17;
    const Case cases[] = {
        {"the wheel on an LFO's depth to pitch", {{lfo1, wheel, pitch, 0, 40}, {env1, 0, cutoff, 0.5f, 0}}, Wheel},
        {"the bend on the envelope to the cutoff", {{env1, bend, cutoff, 0.3f, 0.7f}}, Bend},
        {"channel pressure on the envelope to volume", {{env1, pressure, volume, -0.2f, -0.6f}}, Pressure},
        {"key pressure through the envelope to the cutoff", {{keyPressure, env1, cutoff, 0.1f, 0.6f}}, KeyPressure},
        {"a controller through the LFO to pan", {{brightness, lfo1, pan, 0, 0.8f}, {env1, 0, cutoff, 0.4f, 0}},
         Brightness},
        {"a host parameter on the envelope to the cutoff", {{env1, parameter, cutoff, 0.2f, 0.7f}}, Parameter},
        {"the group changed under the note, the wheel on the envelope's depth",
         {{env1, 0, cutoff, 0.6f, 0}, {wheel, 0, env1Depth, -0.5f, 0}, {wheel, 0, resonance, 0.3f, 0},
          {velocity, 0, volume, -0.2f, 0}},
         GroupChange},
        {"controller rows beside the envelope, events elsewhere",
         {{env1, 0, cutoff, 0.5f, 0}, {wheel, 0, cutoff, -0.3f, 0}, {bend, 0, pitch, 200, 0}}, Others},
        {"exact blocks between lean ones", {{lfo1, 0, pitch, 30, 0}, {env1, 0, cutoff, 0.5f, 0}}, Exact},
    };
    for (const Case& c : cases) {
        std::vector<float> out[2];
        for (int carried = 0; carried < 2; ++carried) {
            detail::carriedRows = carried != 0;
            Plugin z;
            Bound s = inForm(*z, *wave, false);
            Group& g = *s.group;
            g.interpolation = 2;
            g.filter.type = 1;
            g.filter.freq = 0.4f;
            g.filter.res = 0.3f;
            g.env1.time1 = 0.3f;
            g.env1.level1 = 1.0f;
            g.env1.time2 = 0.3f;
            g.env1.level2 = 0.3f;
            g.aeg.release = 0.1f;
            g.lfo1.rate = 0.9f;
            for (std::size_t i = 0; i < c.routes.size(); ++i) {
                const Route& r = c.routes[i];
                route(g, i, r.source, r.destination, r.amount);
                g.modulation[i].via = r.via;
                g.modulation[i].amountVia = r.amountVia;
            }
            Render r(256);
            for (int b = 0; b < 400; ++b) {
                std::vector<MidiEvent> e;
                const std::uint8_t at = std::uint8_t((b * 37) % 200 + 20), v = std::uint8_t((b * 53) % 128);
                if (b == 0) e.push_back(MidiEvent::make(0x90, 55, 90, 3));
                if (b % 100 == 10) e.push_back(MidiEvent::make(0x90, std::uint8_t(60 + b / 100 * 3), 100, 7));
                if (b % 100 == 70) e.push_back(MidiEvent::make(0x80, std::uint8_t(60 + b / 100 * 3), 0, 230));
                // Calls cut where nothing the routes read moves.
                e.push_back(MidiEvent::make(0xB0, 80, v, std::uint8_t(at / 2)));
                if (b % 5 == 2) {
                    switch (c.events) {
                        case Wheel:
                        case GroupChange:
                        case Others:
                        case Exact:
                            e.push_back(MidiEvent::make(0xB0, 1, v, at));
                            break;
                        case Bend:
                            e.push_back(MidiEvent::make(0xE0, 0, v, at));
                            break;
                        case Pressure:
                            e.push_back(MidiEvent::make(0xD0, v, 0, at));
                            break;
                        case KeyPressure:
                            e.push_back(MidiEvent::make(0xA0, 55, v, at));
                            break;
                        case Brightness:
                            e.push_back(MidiEvent::make(0xB0, 74, v, at));
                            break;
                        case Parameter:
                            z->setParameter(0, double(v) / 127.0);
                            break;
                    }
                }
                if (c.events == Others && b % 7 == 3) e.push_back(MidiEvent::make(0xE0, 0, v, at));
                if (c.events == Exact) z->exactModulation = b % 11 == 6;
                if (c.events == GroupChange && b % 9 == 4) {
                    g.lfo1.rate = 0.5f + float(b % 4) * 0.1f;
                    g.noteChange();
                }
                std::stable_sort(e.begin(), e.end(), [](const MidiEvent& x, const MidiEvent& y) {
                    return x.frameOffset < y.frameOffset;
                });
                z->processEvents(e.data(), unsigned(e.size()));
                r.block(*z, 256);
                appendBlock(out[carried], r, 256);
            }
        }
        detail::carriedRows = true;
        expectSameBits(out[0], out[1], c.name);
    }
}

// Idle clocks take their steps only where something reads or retunes them:
// after calls of any length they must read as clocks stepped every
// sub-block, bit for bit: their phases and fades (caught up), the
// sequencers' phases shown, the phase a voice of the program synced to one
// takes, the sound. Clocks with a fade-in, a row on their rate, a tempo
// that moves, a group changed under them.
TEST(Render, IdleClocksThatWaitReadAsClocksSteppedEverySubBlock) {
    auto wave = sineWave(290, 400000);
    enum Events { None, Fade, RateRow, Tempo, GroupChange };
    struct Case {
        const char* name;
        Events events;
    };
    const Case cases[] = {
        {"idle clocks running free over reused voices", None},
        {"a fade-in on the idle LFOs", Fade},
        {"the wheel on an idle LFO's and sequencer's rates", RateRow},
        {"tempo-synced idle clocks while the tempo moves", Tempo},
        {"the group's rates changed under the notes", GroupChange},
    };
    const std::uint16_t env1 = 2, lfo1 = 4, wheel = 16;
    const std::uint8_t cutoff = 16, pan = 22, lfo2Rate = 8, seq2Rate = 12;
    for (const Case& c : cases) {
        std::vector<float> out[2];
        // Per block, every voice's clocks and shown phases, as the eager run left them.
        std::vector<std::array<std::uint32_t, 13>> eagerClocks;
        int waited = 0, mismatches = 0;
        for (int lazy = 0; lazy < 2; ++lazy) {
            detail::lazyIdleClocks = lazy != 0;
            Plugin z;
            Bound s = inForm(*z, *wave, false, 640);
            Group& g = *s.group;
            // A second group of the program reads the first one's idle LFO
            // where its own voices start.
            Group& h = addGroup(s, *wave);
            for (Group* q : {&g, &h}) {
                q->interpolation = 2;
                q->aeg.release = 0.1f;
                q->lfo1.rate = 0.7f;
                q->lfo1.sync = 3;
                q->lfo2.rate = 0.6f;
                q->lfo2.sync = 0;
                q->seq1.rate = 0.5f;
                q->seq1.sync = 0;
                q->seq2.rate = 0.8f;
                q->seq2.sync = 3;
                if (c.events == Fade) q->lfo1.fadeIn = q->lfo2.fadeIn = 0.4f;
                if (c.events == Tempo) q->lfo2.mode = q->seq1.mode = 1;
            }
            route(g, 0, env1, cutoff, 0.5f);
            route(h, 0, lfo1, pan, 0.6f);
            if (c.events == RateRow) {
                route(g, 1, wheel, lfo2Rate, 0.7f);
                route(g, 2, wheel, seq2Rate, -0.4f);
            }
            Render r(640);
            for (int b = 0; b < 300; ++b) {
                const int n = 32 + (b * 97) % 600;
                std::vector<MidiEvent> e;
                const std::uint8_t at = std::uint8_t((b * 37) % 30), v = std::uint8_t((b * 53) % 128);
                // A held note: its voices are the partners of the later ones.
                if (b == 0) e.push_back(MidiEvent::make(0x90, 40, 100, 5));
                if (b % 20 == 3) e.push_back(MidiEvent::make(0x90, std::uint8_t(50 + b % 17), 100, at));
                if (b % 20 == 15) e.push_back(MidiEvent::make(0x80, std::uint8_t(50 + (b - 12) % 17), 0, at));
                if (c.events == RateRow && b % 3 == 1) e.push_back(MidiEvent::make(0xB0, 1, v, at));
                if (c.events == Tempo && b % 7 == 2) z->transport().tempo = 90 + (b * 13) % 70;
                if (c.events == GroupChange && b % 9 == 4) {
                    g.lfo2.rate = g.seq1.rate = 0.4f + float(b % 4) * 0.1f;
                    g.noteChange();
                }
                z->processEvents(e.data(), unsigned(e.size()));
                r.block(*z, n);
                appendBlock(out[lazy], r, n);
                for (Voice* p = z->voicesBegin(); p != z->voicesBegin() + 8; ++p) {
                    Voice v2 = *p;
                    waited += v2.idleBehind != 0 && v2.idleLazy != 0;
                    v2.catchUpIdle();
                    ZV::VoiceState shown;
                    ASSERT_TRUE(z->displayRecords().readVoice(int(p - z->voicesBegin()), shown));
                    std::array<std::uint32_t, 13> k{};
                    k[0] = v2.lfo1.phase, k[1] = v2.lfo2.phase, k[2] = v2.seq1.phase, k[3] = v2.seq2.phase;
                    k[4] = v2.seq3.phase;
                    k[5] = std::bit_cast<std::uint32_t>(v2.lfo1.fadeLevel);
                    k[6] = std::bit_cast<std::uint32_t>(v2.lfo2.fadeLevel);
                    k[7] = std::bit_cast<std::uint32_t>(v2.seq1.fadeLevel);
                    k[8] = std::bit_cast<std::uint32_t>(v2.seq2.fadeLevel);
                    k[9] = shown.sequencerPhases[0], k[10] = shown.sequencerPhases[1];
                    k[11] = shown.sequencerPhases[2];
                    k[12] = v2.isActive();
                    if (!lazy)
                        eagerClocks.push_back(k);
                    else
                        mismatches += k != eagerClocks[std::size_t(b * 8 + (p - z->voicesBegin()))];
                }
            }
        }
        detail::lazyIdleClocks = true;
        EXPECT_GT(waited, 0) << c.name << ": some clocks waited";
        EXPECT_EQ(mismatches, 0) << c.name;
        expectSameBits(out[0], out[1], c.name);
    }
}
