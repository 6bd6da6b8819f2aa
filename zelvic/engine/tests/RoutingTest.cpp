#include <gtest/gtest.h>

#include <cmath>

#include "zelvic/engine/tests/EngineTestSupport.h"

using namespace ZV;
using namespace EngineTest;
using MvPlug::MidiEvent;

namespace {

struct Rig {
    Rig() : wave(waveOf(std::vector<float>(100000, 0.25f))), s(install(*z, *wave)), r(64) {}
    ModulationSlot& slot(int i, std::uint16_t source, std::uint8_t dest, float amount, std::uint16_t via = 0,
                         float amountVia = 0) {
        ModulationSlot& m = s.group->modulation[std::size_t(i)];
        m.source = source;
        m.destination = dest;
        m.amount = amount;
        m.via = via;
        m.amountVia = amountVia;
        m.enabled = true;
        return m;
    }
    Voice& play(int key, int velocity) {
        const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(key), std::uint8_t(velocity), 0);
        z->processEvents(&e, 1);
        r.block(*z, 64);
        return *z->voicesBegin();
    }
    Plugin z;
    MvLib::SharedRef<MvPlug::Wave> wave;
    Bound s;
    Render r;
};

}  // namespace

TEST(Routing, RowClasses) {
    struct Case {
        std::uint16_t source, via;
        std::uint8_t dest;
        float amount, amountVia;
        bool frozen;
        int modulator, controller, fixed;
    } cases[] = {
        {4, 0, 19, 100, 0, false, 1, 0, 0},     // LFO1 -> Pitch: per sample
        {9, 0, 21, 0.5f, 0, false, 0, 0, 1},    // Key -> Volume: fixed at the note
        {4, 0, 21, 0.5f, 0, true, 0, 0, 1},     // frozen LFO1
        {16, 12, 21, 0, 1, false, 0, 1, 0},     // Mod Wheel via Vel: controller row
        {12, 16, 22, 0.5f, 0, false, 0, 1, 0},  // Vel via Mod Wheel: controller row
        {0, 0, 21, 0.5f, 0, false, 0, 0, 0},    // no source
        {9, 0, 0, 0.5f, 0, false, 0, 0, 0},     // no destination
        {16, 0, 21, 0, 0, false, 0, 0, 0},      // no amount
        {16, 0, 21, 0, 0.5f, false, 0, 0, 0},   // a via amount without a via source
        {16, 0, 31, 0.3f, 0, false, 0, 0, 1},   // Wave Start is fixed at the note
        {26, 0, 26, 1, 0, false, 0, 0, 0},      // an insert destination without insert
    };
    for (const Case& c : cases) {
        Rig t;
        t.slot(0, c.source, c.dest, c.amount, c.via, c.amountVia).frozen = c.frozen;
        Voice& v = t.play(127, 100);
        ASSERT_TRUE(v.isActive());
        EXPECT_EQ(v.modulatorRows, c.modulator) << c.source << "->" << int(c.dest);
        EXPECT_EQ(v.controllerRows - v.modulatorRows, c.controller) << c.source << "->" << int(c.dest);
        EXPECT_EQ(v.rowCount - v.controllerRows, c.fixed) << c.source << "->" << int(c.dest);
    }
}

TEST(Routing, NoteFixedValuesAreFoldedOnce) {
    Rig t;
    t.slot(0, 9, 21, 0.5f);  // Key -> Volume
    Voice& v = t.play(127, 100);
    EXPECT_FLOAT_EQ(v.volumeOffset, 0.5f);
    t.r.block(*t.z, 64);
    EXPECT_FLOAT_EQ(v.volumeOffset, 0.5f);

    Rig p;
    p.slot(0, 20 + 0, 20, 100);  // BPM/R is a controller source: no note offset
    p.slot(1, 12, 20, 1200);     // Vel -> Pitch (raw): velocity squared, folded into the pitch
    Voice& w = p.play(60, 127);
    EXPECT_NEAR(w.pitch, 1.0f, 1e-6);
}

TEST(Routing, PitchAmountsFollowTheTuning) {
    struct Case {
        std::int32_t tuning;
        std::uint8_t dest;
        float octaves;
    } cases[] = {
        {TuningNormal, 19, 1.0f / 12}, {9, 19, 2.0f / 12}, {9, 20, 1.0f / 12}, {TuningFixed, 20, 1.0f / 12}};
    for (const Case& c : cases) {
        Rig t;
        t.s.group->tuning = c.tuning;
        t.slot(0, 4, c.dest, 100);
        Voice& v = t.play(60, 100);
        EXPECT_NEAR(v.rows[0].amount, c.octaves, 1e-7) << c.tuning << " " << int(c.dest);
    }
}

TEST(Routing, ControllerRowsScaleViaAndRandomDraws) {
    Rig t;
    t.slot(0, 16, 21, 0, 12, 1);  // Mod Wheel * (0 + (1 - 0) * vel^2)
    t.slot(1, 19, 22, 1);         // Random -> Pan, twice
    t.slot(2, 19, 22, 1);
    const MidiEvent cc = MidiEvent::make(0xB0, 1, 127, 0);
    t.z->processEvents(&cc, 1);
    Voice& v = t.play(60, 64);
    const float x = 64.0f / 127.0f;
    EXPECT_NEAR(v.rows[0].value(), 1.0f * x * x, 1e-6);
    EXPECT_NE(v.rows[1].sourceStore, v.rows[2].sourceStore);
}

TEST(Routing, RangeSourcesOnARangeOfOneKeyAreFinite) {
    Rig t;
    t.s.group->range.lowKey = 60;
    t.s.group->range.highKey = 60;
    t.s.group->range.lowVelocity = 100;
    t.s.group->range.highVelocity = 100;
    t.slot(0, 10, 21, 0.5f);  // Key/R -> Volume
    t.slot(1, 13, 22, 0.5f);  // Vel/R -> Pan
    Voice& v = t.play(60, 100);
    ASSERT_TRUE(v.isActive());
    EXPECT_TRUE(std::isfinite(v.volumeOffset));
    EXPECT_TRUE(std::isfinite(v.panOffset));
    EXPECT_FLOAT_EQ(v.volumeOffset, 0.5f);
}

// The lists a settled stretch routes by point into the voice that holds
// them; a copy's into the copy, at the same places.
TEST(Routing, ACopiedVoiceRoutesIntoItsOwnFields) {
    Rig t;
    t.slot(0, 4, 22, 0.8f);   // an LFO to pan
    t.slot(1, 16, 6, 0.5f);   // the wheel to the LFO's rate
    t.slot(2, 16, 21, 0.3f);  // the wheel to volume
    const Voice& v = t.play(60, 100);
    ASSERT_EQ(v.modulatorRows, 1);
    ASSERT_EQ(v.controllerRows, 3);
    ASSERT_EQ(v.heldZeroCount, 2) << "the LFO's row and the wheel's on its rate";
    ASSERT_EQ(v.heldAgainCount, 1);
    const Voice copy(v);
    const char* const from = reinterpret_cast<const char*>(&v);
    const char* const to = reinterpret_cast<const char*>(&copy);
    auto within = [](const char* base, const void* p) {
        const char* c = static_cast<const char*>(p);
        return c >= base && c < base + sizeof(Voice) ? c - base : std::ptrdiff_t(-1);
    };
    ASSERT_EQ(copy.heldZeroCount, v.heldZeroCount);
    ASSERT_EQ(copy.heldAgainCount, v.heldAgainCount);
    for (int k = 0; k < v.heldZeroCount; ++k) {
        const std::ptrdiff_t at = within(from, v.heldZeroes[std::size_t(k)]);
        ASSERT_GE(at, 0);
        EXPECT_EQ(within(to, copy.heldZeroes[std::size_t(k)]), at) << k;
    }
    for (int k = 0; k < v.heldAgainCount; ++k) {
        const std::ptrdiff_t at = within(from, v.heldAgain[std::size_t(k)]);
        ASSERT_GE(at, 0);
        EXPECT_EQ(within(to, copy.heldAgain[std::size_t(k)]), at) << k;
    }
}
