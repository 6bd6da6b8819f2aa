// MIDI channel messages: routing to link groups and the selected part, notes,
// controllers, RPN and NRPN data entry, program changes and the controller
// assignments, learning and applying.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "podo/Presenter.h"
#include "velisa/engine/tests/VoiceRig.h"
#include "velisa/files/VelisaAssign.h"
#include "velisa/files/VelisaPatches.h"

namespace {

using namespace VelisaProgram;
using VoiceRig::Rig;

// A rig with parts 1..4 on, each a melody part on the sine wave.
struct MidiRig : Rig {
    MidiRig() {
        velisaAssignments().resetMidiAssignments(true);
        for (int p = 0; p < 16; ++p) {
            set(p, 18, p < 4 ? 1.0f : 0.0f);
            set(p, 19, 0.0f);
            wave(p, 0, VoiceRig::kSine);
        }
    }
    ~MidiRig() { velisaAssignments().resetMidiAssignments(true); }
    float value(int part, int local) const { return param(v->programData(), index(part, local)); }
    void cc(int ch, int n, int value) { v->handleMidiMessage(ch, 0xB0, n, value); }
    int count(int part) { return pv(part).count; }
};

TEST(VelisaMidi, NotesReachTheLinkGroupOrTheSelectedPart) {
    MidiRig r;
    // Parts 1 to 3 linked: a note on channel 3 plays all three, not part 4.
    r.set(1, 19, 1.0f);
    r.set(2, 19, 1.0f);
    int first = -1, last = -1;
    r.v->getLinkRange(1, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    r.v->handleMidiMessage(2, 0x90, 60, 100);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(r.count(p), p < 3 ? 1 : 0) << p;
    // A note-on with velocity 0 releases the note like a note-off.
    r.v->handleMidiMessage(0, 0x90, 60, 0);
    for (int p = 0; p < 3; ++p) EXPECT_FALSE(r.pv(p).voice[0].gated()) << p;
    r.v->allNotesOff(-1);

    // Single-part mode: channel 5 reaches the selected part only.
    r.set(1, 19, 0.0f);
    r.set(2, 19, 0.0f);
    putI32(const_cast<uint8_t*>(r.v->programData()), kSelectedPart, 2);
    r.setGlobal(5, 1.0f);
    r.set(4, 18, 1.0f);
    r.v->handleMidiMessage(4, 0x90, 64, 90);
    EXPECT_EQ(r.count(2), 1);
    EXPECT_EQ(r.count(4), 0);
    // Omni on leaves single-part mode; omni off enters it.
    r.cc(0, 125, 0);
    EXPECT_FALSE(r.v->target().global.priorityMode);
    r.cc(0, 124, 0);
    EXPECT_TRUE(r.v->target().global.priorityMode);
    r.setGlobal(5, 0.0f);
}

TEST(VelisaMidi, NoteCodesFeedTheirAssignments) {
    MidiRig r;
    ASSERT_TRUE(r.v->assignChannel(128, 21, 0.0f, 1.0f, false));  // note-on velocity: pan
    ASSERT_TRUE(r.v->assignChannel(129, 20, 0.0f, 1.0f, false));  // note-off velocity: volume
    ASSERT_TRUE(r.v->assignChannel(130, 25, 0.0f, 1.0f, true));   // bend, reversed: chorus send
    ASSERT_TRUE(r.v->assignChannel(131, 26, 0.2f, 0.6f, false));  // pressure: reverb send
    r.set(0, 20, 0.9f);
    r.v->handleMidiMessage(0, 0x90, 60, 100);
    EXPECT_FLOAT_EQ(r.value(0, 21), 100 / 127.0f);
    EXPECT_FLOAT_EQ(r.value(0, 20), 0.9f);
    // Velocity 0 is a note-off: code 129 with u 0, not 128.
    r.v->handleMidiMessage(0, 0x90, 60, 0);
    EXPECT_FLOAT_EQ(r.value(0, 20), 0.0f);
    EXPECT_FLOAT_EQ(r.value(0, 21), 100 / 127.0f);
    r.v->handleMidiMessage(0, 0x80, 60, 64);
    EXPECT_FLOAT_EQ(r.value(0, 20), 64 / 127.0f);
    // Bend: stored 14-bit, u = value / 16384.
    r.v->handleMidiMessage(0, 0xE0, 0, 96);
    EXPECT_EQ(r.pv(0).controls.bend, 96 * 128);
    EXPECT_FLOAT_EQ(r.value(0, 25), 1.0f - 96 * 128 / 16384.0f);
    // Channel pressure reads data 1, poly pressure data 2.
    r.v->handleMidiMessage(0, 0xD0, 127, 0);
    EXPECT_FLOAT_EQ(r.value(0, 26), 0.6f);
    r.v->handleMidiMessage(0, 0xA0, 60, 0);
    EXPECT_FLOAT_EQ(r.value(0, 26), 0.2f);
}

TEST(VelisaMidi, RpnAndNrpnDataEntry) {
    MidiRig r;
    r.makeDrum(1);
    auto rpn = [&](int ch, int n, int data) {
        r.cc(ch, 101, n >> 8);
        r.cc(ch, 100, n & 0x7F);
        r.cc(ch, 6, data);
    };
    auto nrpn = [&](int ch, int n, int data) {
        r.cc(ch, 99, n >> 8);
        r.cc(ch, 98, n & 0xFF);
        r.cc(ch, 6, data);
    };
    // RPN 0 with 12: a bend range of 12 semitones on a melody part, nothing on a drum part.
    const float drumBefore = r.value(1, 704);
    rpn(0, 0, 12);
    rpn(1, 0, 12);
    EXPECT_FLOAT_EQ(r.value(0, 704), 0.5f);
    EXPECT_EQ(r.v->target().part[0].melody.bendRange, 12);
    EXPECT_EQ(r.value(1, 704), drumBefore);
    // Coarse tune on either mode.
    rpn(1, 2, 64);
    EXPECT_FLOAT_EQ(r.value(1, 23), 0.5f);
    // Modulation depth with its LSB.
    rpn(0, 5, 8);
    r.cc(0, 38, 64);
    EXPECT_NEAR(r.value(0, 719), std::sqrt((8 * 128 + 64) / 4096.0), 1e-6);
    // NRPN 0x1A24 sets drum note 12's volume.
    nrpn(1, 0x1A24, 100);
    EXPECT_FLOAT_EQ(r.value(1, 698 + 17 * 12 + 7), 100 / 127.0f);
    nrpn(1, 0x1824, 40);  // semitone: (40 - 16) / 96
    EXPECT_FLOAT_EQ(r.value(1, 698 + 17 * 12 + 2), 0.25f);
    const float outside = r.value(1, 698 + 17 * 64 + 7);
    nrpn(1, 0x1A59, 10);  // key 89: past the kit
    EXPECT_EQ(r.value(1, 698 + 17 * 64 + 7), outside);
    // Melody NRPN: the cutoff; then an RPN controller clears the NRPN number.
    nrpn(0, 0x0120, 127);
    EXPECT_FLOAT_EQ(r.value(0, 721), 1.0f);
    r.cc(0, 101, 0);
    EXPECT_EQ(r.v->channelState(0).nrpn, 0x7F7F);
    EXPECT_EQ(r.v->channelState(0).dataMsb, 0);
    r.cc(0, 100, 0);
    r.cc(0, 6, 24);
    EXPECT_FLOAT_EQ(r.value(0, 704), 1.0f);
    EXPECT_FLOAT_EQ(r.value(0, 721), 1.0f);
    // And an NRPN controller clears the RPN number.
    r.cc(0, 98, 0x21);
    EXPECT_EQ(r.v->channelState(0).rpn, 0x7F7F);
}

TEST(VelisaMidi, ControllersOfTheChannel) {
    MidiRig r;
    r.set(0, 22, 8 / 64.0f);
    r.v->handleMidiMessage(0, 0x90, 60, 100);
    r.v->handleMidiMessage(0, 0x90, 64, 100);
    // Sostenuto marks the voices sounding when it goes on, and only then.
    r.cc(0, 66, 127);
    EXPECT_TRUE(r.pv(0).voice[0].sostenuto);
    EXPECT_TRUE(r.pv(0).voice[1].sostenuto);
    r.v->handleMidiMessage(0, 0x90, 67, 100);
    r.cc(0, 66, 100);
    EXPECT_FALSE(r.pv(0).voice[2].sostenuto);
    EXPECT_EQ(r.pv(0).controls.sostenuto, 100);
    r.cc(0, 66, 0);
    EXPECT_FALSE(r.pv(0).voice[0].sostenuto);
    // Sustain is on from 64; expression is stored.
    r.cc(0, 64, 64);
    EXPECT_EQ(r.pv(0).controls.sustain, 1);
    r.cc(0, 64, 63);
    EXPECT_EQ(r.pv(0).controls.sustain, 0);
    r.cc(0, 11, 40);
    EXPECT_EQ(r.pv(0).controls.expression, 40);
    // Bank select is kept per channel.
    r.cc(3, 0, 127);
    r.cc(3, 32, 5);
    EXPECT_EQ(r.v->channelState(3).bankMsb, 127);
    EXPECT_EQ(r.v->channelState(3).bankLsb, 5);
    // Reset all controllers: bend centred, expression full, channel 10 a drum channel.
    r.v->handleMidiMessage(0, 0xE0, 5, 5);
    r.cc(0, 121, 0);
    EXPECT_EQ(r.pv(0).controls.bend, 8192);
    EXPECT_EQ(r.pv(0).controls.expression, 127);
    EXPECT_EQ(r.v->channelState(9).drum, 1);
    EXPECT_EQ(r.v->channelState(8).drum, 0);
    // All notes off puts the voices into release; all sound off removes them.
    r.cc(0, 123, 0);
    ASSERT_EQ(r.count(0), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.pv(0).voice[i].killed());
    r.cc(0, 120, 0);
    EXPECT_EQ(r.count(0), 0);
    // Mono on and poly on stop every part.
    r.v->handleMidiMessage(1, 0x90, 60, 100);
    ASSERT_EQ(r.count(1), 1);
    r.cc(0, 126, 0);
    EXPECT_EQ(r.count(1), 0);
    // Release of all controllers clears the pedals.
    r.cc(2, 64, 127);
    r.cc(2, 66, 127);
    r.v->releaseAllControllers();
    EXPECT_EQ(r.pv(2).controls.sustain, 0);
    EXPECT_EQ(r.pv(2).controls.sostenuto, 0);
}

TEST(VelisaMidi, ProgramChangesPickTheCategory) {
    MidiRig r;
    VelisaPatchLibrary& lib = velisaPatches();
    const auto saved = lib.categories;
    int savedIndex[kVelisaMaxCategories];
    std::memcpy(savedIndex, lib.categoryIndex, sizeof savedIndex);
    auto category = [&](int number, int patches) {
        PatchCategory c;
        c.number = number;
        for (int i = 0; i < patches; ++i) {
            PatchRecord p;
            std::snprintf(p.name, sizeof p.name, "C%d P%d", number, i);
            p.parts.resize(1);
            std::snprintf(p.parts[0].name, 24, "C%d P%d", number, i);
            p.parts[0].values.assign(727, 0.5f);
            p.parts[0].values[1] = 1.0f;  // on
            p.parts[0].values[2] = 0.0f;  // not linked
            p.globals.assign(9, 0.0f);
            c.patches.push_back(std::move(p));
        }
        lib.categoryIndex[number] = static_cast<int>(lib.categories.size());
        lib.categories.push_back(std::move(c));
    };
    category(0, 20);
    category(1, 3);
    category(5, 4);
    r.v->handleMidiMessage(9, 0xC0, 16, 0);
    EXPECT_STREQ(r.v->getPartName(9), "C1 P2");  // drum channel: kit 16 / 8
    r.v->handleMidiMessage(2, 0xC0, 16, 0);
    EXPECT_STREQ(r.v->getPartName(2), "C0 P16");
    r.v->handleMidiMessage(9, 0xC0, 40, 0);  // kit 5 does not exist
    EXPECT_STREQ(r.v->getPartName(9), "C1 P2");
    r.cc(3, 0, 127);
    r.cc(3, 32, 5);
    r.v->handleMidiMessage(3, 0xC0, 3, 0);
    EXPECT_STREQ(r.v->getPartName(3), "C5 P3");
    r.v->handleMidiMessage(3, 0xC0, 4, 0);  // past the category's patches
    EXPECT_STREQ(r.v->getPartName(3), "C5 P3");
    VelisaShared::config().receiveProgramChange = 0;
    r.v->handleMidiMessage(2, 0xC0, 1, 0);
    EXPECT_STREQ(r.v->getPartName(2), "C0 P16");
    VelisaShared::config().receiveProgramChange = 1;
    lib.categories = saved;
    std::memcpy(lib.categoryIndex, savedIndex, sizeof savedIndex);
}

TEST(VelisaMidi, AssignmentsLearnAndApplyOverTheTables) {
    MidiRig r;
    VelisaAssignments& a = velisaAssignments();
    // The factory's controller 7 sets the volume of every part of the group.
    r.set(1, 19, 1.0f);
    r.cc(1, 7, 127);
    EXPECT_FLOAT_EQ(r.value(0, 20), 1.0f);
    EXPECT_FLOAT_EQ(r.value(1, 20), 1.0f);
    EXPECT_NE(r.value(2, 20), 1.0f);
    // Layer entries come from the first part's mode, or the next part's
    // when that table has none for the code.
    r.makeDrum(0);
    r.set(1, 19, 1.0f);
    r.cc(0, 74, 0);
    EXPECT_FLOAT_EQ(r.value(1, 721), 0.0f);
    ASSERT_TRUE(r.v->assignLayer(1, 74, 698 + 4, 0.0f, 1.0f, false));
    r.cc(0, 74, 127);
    EXPECT_FLOAT_EQ(r.value(0, 702), 1.0f);
    EXPECT_FLOAT_EQ(r.value(1, 721), 0.0f);
    // Global and sequencer tables.
    ASSERT_TRUE(r.v->assignGlobal(20, 0, 0.0f, 0.5f, false));
    ASSERT_TRUE(r.v->assignSequencer(20, 41, 0.0f, 1.0f, true));
    r.cc(2, 20, 127);
    EXPECT_FLOAT_EQ(r.value(2, 41), 0.0f);
    EXPECT_FLOAT_EQ(param(r.v->programData(), 0), 0.5f);
    // Learning: the waiting entry takes the next code with full range and
    // the same message applies it; the file waits while on the audio thread.
    a.channelAssign[26 - 17].state = 1;
    a.sequencerAssign[47 - 37].state = 1;
    r.v->assignCounters(kChannelAssign).learnCount = 1;
    r.v->assignCounters(kSequencerAssign).learnCount = 1;
    {
        podoAudioThreadScope audio;
        r.cc(3, 30, 64);
    }
    EXPECT_EQ(static_cast<int>(a.channelAssign[9].code), 30);  // packed: read by value
    EXPECT_EQ(static_cast<int>(a.channelAssign[9].state & 1), 0);
    EXPECT_EQ(r.v->assignCounters(kChannelAssign).useCount[30], 1);
    EXPECT_FLOAT_EQ(r.value(3, 26), 64 / 127.0f);
    EXPECT_FLOAT_EQ(r.value(3, 47), 64 / 127.0f);
    EXPECT_TRUE(r.v->automationSavePending());
    const std::string atm = std::string(r.v->userPath()) + "Velisa.atm";
    std::filesystem::remove(atm);
    {
        podoAudioThreadScope audio;
        r.v->flushDeferredWork();
    }
    EXPECT_FALSE(std::filesystem::exists(atm));
    // The host's idle call writes it.
    r.v->vendorSpecific(VelisaTest::code("idle"), 0, nullptr, 0.0f);
    EXPECT_FALSE(r.v->automationSavePending());
    EXPECT_TRUE(std::filesystem::exists(atm));
    // A parameter in an automation slot goes through the host.
    VelisaTest::automated().clear();
    VelisaShared::setAutomationSlot(7, Rig::index(3, 20) + 1);
    r.cc(3, 7, 127);
    ASSERT_FALSE(VelisaTest::automated().empty());
    EXPECT_EQ(VelisaTest::automated().back().index, 7);
    EXPECT_FLOAT_EQ(VelisaTest::automated().back().value, 1.0f);
    VelisaShared::setAutomationSlot(7, 0);
}

}  // namespace
