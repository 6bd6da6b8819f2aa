// The wave buttons' menu and stepping over a library of our own banks, the
// sequencer's note menus, the wheels as MIDI moves them, the strip colours
// of the current part and of a combi's rows, the default configuration and
// a drum pad played with and without Shift.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "podo/Presenter.h"
#include "podo/gui/Menu.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaLibrary.h"
#include "velisa/files/VelisaPatches.h"

namespace {

using namespace VSTGUI;
using VelisaEditorRig::Answers;
using VelisaEditorRig::kParent;
using VelisaEditorRig::kPart;
using VelisaEditorRig::row;
using VelisaEditorRig::Rows;
using VelisaEditorRig::texts;
namespace W = Sys::Win;

constexpr CCoord kP = 157;

// Banks in the process-wide library for one test: numbers, kinds and wave counts.
struct Bank {
    int number, kind, waves;
};
void addBanks(std::initializer_list<Bank> banks) {
    VelisaLibrary& lib = velisaLibrary();
    lib.wavetableBanks.reserve(lib.wavetableBanks.size() + banks.size());
    for (const Bank& b : banks) {
        WavetableBank w;
        w.number = b.number;
        w.kind = b.kind;
        w.count = b.waves;
        std::snprintf(w.name, sizeof w.name, "Bank %d", b.number);
        w.waves = std::make_unique<WaveRecord[]>(std::size_t(b.waves));
        for (int i = 0; i < b.waves; ++i)
            std::snprintf(w.waves[std::size_t(i)].name, 24, "W%d.%d", b.number, i);
        lib.wavetableBankIndex[b.number] = int32_t(lib.wavetableBanks.size());
        lib.wavetableBanks.push_back(std::move(w));
    }
}

class EditorMenus : public VelisaEditorRig::Rig {
  protected:
    void SetUp() override {
        Rig::SetUp();
        savedConfig = VelisaShared::config();
        for (int i = 0; i < 12; ++i) savedTuning[i] = VelisaTables::currentTuning[i];
        podoSetPresenter(&answers);
        ASSERT_TRUE(editor->open(kParent));
    }
    void TearDown() override {
        editor->close();
        podoSetPresenter(nullptr);
        velisaLibrary().freeWavetableLibrary();
        velisaLibrary().freeSampleLibrary();
        VelisaShared::config() = savedConfig;
        for (int i = 0; i < 12; ++i) VelisaTables::currentTuning[i] = savedTuning[i];
        Rig::TearDown();
    }
    float param(int i) { return synth->getParameterValue(i); }
    // Script: each level's rows as it opens; hovers the submenus of the path
    // and clicks its last row, or presses Escape for an empty path.
    void choose(std::vector<std::string> path, std::vector<Rows>* seen) {
        if (seen) seen->clear();
        auto find = [](const std::string& t) -> std::optional<std::pair<W::Window*, W::Point>> {
            for (const podoMenuLevel& l : podoOpenMenuLevels())
                for (const podoMenuRow& r : l.rows)
                    if (r.text == t)
                        return std::make_pair(
                            l.window, W::Point{r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2});
            return std::nullopt;
        };
        auto record = [seen] {
            if (seen) seen->push_back(podoOpenMenuLevels().back().rows);
        };
        if (path.empty()) {
            ui.platform.step([this, record] {
                record();
                ui.platform.key(*ui.platform.grabbing(), XK_Escape);
            });
            return;
        }
        for (std::size_t i = 0; i < path.size(); ++i)
            ui.platform.step([this, record, find, t = path[i], last = i + 1 == path.size()] {
                record();
                auto r = find(t);
                if (!r) {
                    ADD_FAILURE() << "no row " << t;
                    ui.platform.key(*ui.platform.grabbing(), XK_Escape);
                    return;
                }
                if (last)
                    ui.platform.click(*r->first, r->second);
                else
                    ui.platform.move(*r->first, r->second);
            });
    }
    Answers answers;
    VelisaConfig savedConfig;
    int32_t savedTuning[12] = {};
};

TEST_F(EditorMenus, TheWaveMenuOffersTheBanksOfThePartsMode) {
    addBanks({{2, 0, 3}, {3, 1, 40}, {7, 1, 2}});
    editor->setCurrentPart(1);
    editor->showPage(3);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditMelody);
    const int wave1 = 712 + kPart;
    CControl* name = control(kP + 190, 90);
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(name->getTag(), 712);
    // Nothing chosen yet: "<&empty>" is checked; a choice in bank 3 sets code 3 x 128 + 5.
    std::vector<Rows> seen;
    choose({"Bank 3", "W3.4"}, &seen);
    report(name, 0.0f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(texts(seen[0]), (std::vector<std::string>{"Bank 2", "Bank 3", "-", "Bank 7", "-", "<&empty>"}));
    EXPECT_NE(row(seen[0], "<&empty>")->flags & kPodoMfChecked, 0u);
    EXPECT_FLOAT_EQ(param(wave1), (3 * 128 + 5) / 16384.0f);
    EXPECT_EQ(synth->waveRef(1, -1, 0).bank, 3);
    EXPECT_EQ(synth->waveRef(1, -1, 0).wave, 5);
    // Bank 3's waves: separators before 8, 16 and 24, a new column at 32.
    const Rows& waves = seen[1];
    ASSERT_EQ(waves.size(), 43u);
    EXPECT_EQ(waves[0].text, "W3.0");
    EXPECT_NE(waves[8].flags & kPodoMfSeparator, 0u);
    EXPECT_EQ(waves[9].text, "W3.8");
    EXPECT_NE(waves[26].flags & kPodoMfSeparator, 0u);
    EXPECT_EQ(waves[35].text, "W3.32");
    EXPECT_NE(waves[35].flags & kPodoMfMenuBarBreak, 0u);
    EXPECT_NE(waves[35].column, waves[34].column);
    // The current wave is checked in its bank and in the bank's submenu.
    choose({"Bank 3", "<&empty>"}, &seen);
    report(name, 0.0f);
    EXPECT_NE(row(seen[0], "Bank 3")->flags & kPodoMfChecked, 0u);
    EXPECT_EQ(row(seen[0], "Bank 2")->flags & kPodoMfChecked, 0u);
    EXPECT_NE(row(seen[1], "W3.4")->flags & kPodoMfChecked, 0u);
    EXPECT_EQ(param(wave1), 0.0f);
    // Escape applies nothing.
    synth->applyParameter(wave1, (2 * 128 + 2) / 16384.0f);
    choose({}, nullptr);
    report(name, 0.0f);
    EXPECT_FLOAT_EQ(param(wave1), (2 * 128 + 2) / 16384.0f);

    // A drum part sees only the banks of kind 1; its wave is the selected key's.
    synth->applyParameter(17 + kPart, 1.0f);
    editor->idle();
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditDrum);
    editor->showDrumKey(6);
    CControl* drumName = control(kP + 270, 158);
    ASSERT_NE(drumName, nullptr);
    ASSERT_EQ(drumName->getTag(), 698);
    choose({"Bank 7", "W7.1"}, &seen);
    report(drumName, 0.0f);
    EXPECT_EQ(texts(seen[0]), (std::vector<std::string>{"Bank 3", "-", "Bank 7", "-", "<&empty>"}));
    EXPECT_FLOAT_EQ(param(698 + 17 * 6 + kPart), (7 * 128 + 2) / 16384.0f);
    EXPECT_EQ(synth->waveRef(1, 6, 0).wave, 2);
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
}

TEST_F(EditorMenus, WaveStepsCrossBanksAndHoldAtTheEnds) {
    addBanks({{2, 0, 3}, {3, 1, 40}, {7, 1, 2}});
    editor->showPage(3);
    const int wave1 = 712;
    struct Case {
        int from;  // wave code, 0 for none
        int direction;
        int to;
    };
    // Melody part: every bank.
    const Case melody[] = {
        {0, 1, 2 * 128 + 1},
        {0, -1, 2 * 128 + 1},
        {2 * 128 + 2, 1, 2 * 128 + 3},
        {2 * 128 + 3, 1, 3 * 128 + 1},
        {3 * 128 + 1, -1, 2 * 128 + 3},
        {7 * 128 + 2, 1, 7 * 128 + 2},
        {2 * 128 + 1, -1, 2 * 128 + 1},
        {3 * 128 + 40, 1, 7 * 128 + 1},
    };
    for (const Case& c : melody) {
        synth->applyParameter(wave1, c.from / 16384.0f);
        press(kP + (c.direction < 0 ? 176 : 272), 91);
        EXPECT_FLOAT_EQ(param(wave1), c.to / 16384.0f) << c.from << " " << c.direction;
    }
    // Oscillator 2 has its own buttons.
    synth->applyParameter(713, 0.0f);
    press(kP + 272, 139);
    EXPECT_FLOAT_EQ(param(713), (2 * 128 + 1) / 16384.0f);

    // Drum part: bank 2 is of kind 0, so stepping starts in bank 3.
    synth->applyParameter(17, 1.0f);
    editor->idle();
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditDrum);
    editor->showDrumKey(4);
    const int drumWave = 698 + 17 * 4;
    const Case drum[] = {
        {2 * 128 + 2, 1, 3 * 128 + 1},  {2 * 128 + 2, -1, 3 * 128 + 1},  {3 * 128 + 1, -1, 3 * 128 + 1},
        {3 * 128 + 40, 1, 7 * 128 + 1}, {7 * 128 + 1, -1, 3 * 128 + 40},
    };
    for (const Case& c : drum) {
        synth->applyParameter(drumWave, c.from / 16384.0f);
        ASSERT_FLOAT_EQ(param(drumWave), c.from / 16384.0f);
        press(kP + (c.direction < 0 ? 254 : 350), 160);
        EXPECT_FLOAT_EQ(param(drumWave), c.to / 16384.0f) << c.from << " " << c.direction;
    }
}

TEST_F(EditorMenus, SequencerNoteMenusSetTheirValues) {
    editor->showPage(2);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kSequencer);
    editor->setCurrentPart(2);
    std::vector<Rows> seen;
    // Root pitch: "OFF" stands alone, then the octaves from B down.
    CControl* root = control(kP + 440, 32);
    ASSERT_EQ(root->getTag(), 46);
    choose({"C3"}, &seen);
    report(root, 0.0f);
    EXPECT_FLOAT_EQ(param(46 + 2 * kPart), 60.0f / 128);
    ASSERT_EQ(seen[0].size(), 129u);
    EXPECT_EQ(seen[0][0].text, "OFF");
    EXPECT_NE(seen[0][0].flags & kPodoMfChecked, 0u);  // off by default
    EXPECT_EQ(seen[0][1].text, "B-2");
    EXPECT_NE(seen[0][1].flags & kPodoMfMenuBarBreak, 0u);
    EXPECT_EQ(seen[0][12].text, "C-2");
    EXPECT_EQ(seen[0][13].text, "B-1");
    EXPECT_EQ(seen[0].back().text, "C8");
    choose({"OFF"}, nullptr);
    report(root, 0.0f);
    EXPECT_FLOAT_EQ(param(46 + 2 * kPart), 1.0f);

    // A lane's base: the five input notes first.
    CControl* base = control(kP + 12, 76 + 74 + 54);
    ASSERT_EQ(base->getTag(), 177 + 130);
    choose({"IN &3"}, &seen);
    report(base, 0.0f);
    EXPECT_FLOAT_EQ(param(177 + 130 + 2 * kPart), 130.0f / 132);
    EXPECT_EQ(seen[0][0].text, "IN &1");
    EXPECT_EQ(seen[0][5].text, "B-2");
    choose({"D#1"}, nullptr);
    report(base, 0.0f);
    EXPECT_FLOAT_EQ(param(177 + 130 + 2 * kPart), 39.0f / 132);

    // A step note: leaving the rest gives the step its volume, the rest takes it away.
    CControl* step = control(kP + 46 + 32 * 3 + 4, 76 + 54);
    ASSERT_EQ(step->getTag(), 48 + 6);
    const int note = 48 + 6 + 2 * kPart, volume = note + 1;
    ASSERT_FLOAT_EQ(param(note), 1.0f);  // the rest
    ASSERT_FLOAT_EQ(param(volume), 0.0f);
    choose({"+5"}, &seen);
    report(step, 0.0f);
    EXPECT_FLOAT_EQ(param(note), 0.53f);
    EXPECT_FLOAT_EQ(param(volume), 1.0f);
    const std::vector<std::string> t = texts(seen[0]);
    ASSERT_EQ(t.size(), 103u);
    EXPECT_EQ(t[0], "-37");
    EXPECT_EQ(t[11], "-48");
    EXPECT_EQ(t[36], "-1");
    EXPECT_EQ(t[47], "-12");
    EXPECT_EQ(std::vector<std::string>(t.begin() + 48, t.begin() + 56),
              (std::vector<std::string>{"&00", "-", "&===", "==&|", "|&__", "-", "&OFF", "+1"}));
    EXPECT_NE(seen[0][48].flags & kPodoMfMenuBarBreak, 0u);
    EXPECT_NE(row(seen[0], "&OFF")->flags & kPodoMfChecked, 0u);
    EXPECT_EQ(t.back(), "+48");
    // A tie keeps the volume the user set; the rest silences the step.
    synth->applyParameter(volume, 0.4f);
    choose({"==&|"}, nullptr);
    report(step, 0.0f);
    EXPECT_FLOAT_EQ(param(note), 0.98f);
    EXPECT_FLOAT_EQ(param(volume), 0.4f);
    choose({"&OFF"}, nullptr);
    report(step, 0.0f);
    EXPECT_FLOAT_EQ(param(note), 1.0f);
    EXPECT_FLOAT_EQ(param(volume), 0.0f);
    // Escape changes neither.
    choose({}, nullptr);
    report(step, 0.0f);
    EXPECT_FLOAT_EQ(param(note), 1.0f);
    EXPECT_FLOAT_EQ(param(volume), 0.0f);
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
}

TEST_F(EditorMenus, MidiWheelsShowOnTheCurrentPartsWheels) {
    CControl* bend = control(106 + 3, 446 + 100);
    CControl* mod = control(123 + 3, 446 + 100);
    ASSERT_EQ(bend->getTag(), 28935);
    ASSERT_EQ(mod->getTag(), 28936);
    synth->handleMidiMessage(0, 0xE0, 0, 96);
    synth->handleMidiMessage(0, 0xB0, 1, 127);
    synth->handleMidiMessage(4, 0xE0, 0, 16);
    // Nothing reaches the controls before idle.
    EXPECT_FLOAT_EQ(bend->getValue(), 0.5f);
    editor->idle();
    EXPECT_FLOAT_EQ(bend->getValue(), 0.75f);
    EXPECT_FLOAT_EQ(mod->getValue(), 1.0f);
    // Part 4's wheel was kept and shows when it becomes current.
    editor->setCurrentPart(4);
    EXPECT_FLOAT_EQ(bend->getValue(), 2048.0f / 16384);
    EXPECT_FLOAT_EQ(mod->getValue(), 0.0f);
    // A linked neighbour moves with its group.
    synth->applyParameter(19 + 5 * kPart, 1.0f);
    synth->handleMidiMessage(5, 0xB0, 1, 64);
    editor->idle();
    EXPECT_FLOAT_EQ(mod->getValue(), 64.0f / 127);
}

TEST_F(EditorMenus, StripsMarkTheCurrentPartAndTheRowsACombiWouldFill) {
    auto colour = [](CControl* c) { return static_cast<CTextEdit*>(c)->getFontColor(); };
    auto image = [](CControl* c) { return c->getBackground() ? c->getBackground()->getResourceID() : 0; };
    CControl* names[16];
    CControl* modes[16];
    for (int p = 0; p < 16; ++p) {
        names[p] = control(69 + 10, 26 * p + 29 + 4);
        modes[p] = control(57 + 4, 26 * p + 29 + 8);
        ASSERT_EQ(names[p]->getTag(), 28805 + p);
        ASSERT_EQ(modes[p]->getTag(), 17 + p * kPart);
    }
    editor->setCurrentPart(2);
    synth->applyParameter(18 + 4 * kPart, 0.0f);  // part 4 off
    synth->applyParameter(18 + 3 * kPart, 1.0f);
    synth->applyParameter(17 + 3 * kPart, 1.0f);  // part 3 plays drums
    editor->idle();
    const CColor plain{10, 22, 71, 255}, dimmed{133, 133, 186, 255};
    EXPECT_EQ(image(names[2]), 10502);
    EXPECT_EQ(image(names[3]), 10501);
    EXPECT_EQ(image(modes[2]), 10181);
    EXPECT_EQ(image(modes[3]), 10185);
    EXPECT_EQ(image(modes[4]), 10179);
    EXPECT_EQ(colour(names[3]), plain);
    EXPECT_EQ(colour(names[4]), dimmed);
    // The accent reads on the pale field and differs from the other rows;
    // single-part mode gives the name its own.
    const CColor accent = colour(names[2]);
    EXPECT_NE(accent, plain);
    EXPECT_LT(int(accent.red) + accent.green + accent.blue, 300);
    synth->applyParameter(5, 1.0f);
    editor->idle();
    const CColor single = colour(names[2]);
    EXPECT_NE(single, accent);
    EXPECT_NE(single, plain);
    EXPECT_LT(int(single.red) + single.green + single.blue, 300);
    synth->applyParameter(5, 0.0f);
    editor->idle();
    EXPECT_EQ(colour(names[2]), accent);

    // A three-part patch selected in the browser would fill parts 3 and 4.
    VelisaPatchLibrary& lib = velisaPatches();
    ASSERT_FALSE(lib.categories.empty());
    PatchRecord combi;
    std::snprintf(combi.name, sizeof combi.name, "Combi");
    combi.parts.resize(3);
    lib.categories[0].patches.insert(lib.categories[0].patches.begin(), std::move(combi));
    editor->showPage(1);
    editor->selectCategory(0);
    editor->selectPatch(0, false, true);
    EXPECT_EQ(image(names[3]), 10518);
    EXPECT_EQ(image(names[4]), 10518);
    EXPECT_EQ(image(names[5]), 10501);
    EXPECT_EQ(image(names[1]), 10501);
    EXPECT_EQ(image(modes[3]), 10187);  // drum, on
    EXPECT_EQ(image(modes[4]), 10183);  // melody, off
    EXPECT_EQ(image(modes[2]), 10181);
    // Leaving the browser takes the marks away.
    editor->showPage(0);
    EXPECT_EQ(image(names[3]), 10501);
    EXPECT_EQ(image(modes[4]), 10179);
    lib.categories[0].patches.erase(lib.categories[0].patches.begin());

    // A part on the sub outputs shows its sends in the background colour.
    synth->applyParameter(18 + 6 * kPart, 1.0f);
    editor->idle();
    auto send = [&](int p) { return static_cast<CParamDisplay*>(control(kP + 320, 29 + 26 * p + 3)); };
    ASSERT_EQ(send(6)->getTag(), 25 + 6 * kPart);
    EXPECT_EQ(send(6)->getFontColor(), plain);
    synth->applyParameter(24 + 6 * kPart, 1.0f);
    editor->idle();
    EXPECT_EQ(send(6)->getFontColor(), (CColor{210, 210, 230, 255}));
    EXPECT_EQ(static_cast<CParamDisplay*>(control(kP + 20, 29 + 26 * 6 + 13))->getFontColor(), plain);
}

TEST_F(EditorMenus, DefaultConfigurationsPutEqualTemperamentInUse) {
    // The block is packed: its fields are read by value.
    VelisaConfig& c = VelisaShared::config();
    c.velocityCurve = 0;
    c.userScales[1][4] = -30;
    VelisaTables::applyScale(c, 9);
    ASSERT_EQ(VelisaTables::currentTuning[4], -30);
    editor->showPage(4);
    CControl* button = control(kP + 262, 399);
    ASSERT_EQ(button->getTag(), 29039);
    report(button, 1.0f);  // Cancel
    EXPECT_EQ(int32_t(c.tuningScale), 9);
    EXPECT_EQ(VelisaTables::currentTuning[4], -30);
    answers.next = {kPodoIdOk};
    report(button, 1.0f);
    EXPECT_EQ(int32_t(c.tuningScale), 0);
    EXPECT_EQ(int32_t(c.velocityCurve), 3);
    EXPECT_EQ(int32_t(c.userScales[1][4]), 0);
    for (int n = 0; n < 12; ++n) EXPECT_EQ(VelisaTables::currentTuning[n], 0) << n;
    // The Setup panel shows them: E's cents read "00" and take no typing.
    auto* cent = dynamic_cast<CTextEdit*>(control(kP + 400, 116));
    ASSERT_NE(cent, nullptr);
    ASSERT_EQ(cent->getTag(), 29070 + 4);
    char text[16] = {};
    cent->getText(text);
    EXPECT_STREQ(text, "00");
    EXPECT_FALSE(cent->getMouseEnabled());
}

TEST_F(EditorMenus, ADrumPadClickedWithShiftIsSelectedWithoutSound) {
    // One noise sample in a kit wave, so a pad that plays is heard.
    VelisaLibrary& lib = velisaLibrary();
    SampleBank s;
    s.number = 1;
    s.count = 1;
    s.samples = std::make_unique<SampleRecord[]>(1);
    SampleRecord& r = s.samples[0];
    r.sampleRate = 44100;
    r.length = 20000;
    r.data = std::make_unique<int16_t[]>(std::size_t(r.length) + 3);
    for (int i = 1; i <= r.length; ++i) r.data[std::size_t(i)] = int16_t(i / 50 % 2 ? 12000 : -12000);
    r.data[0] = r.data[1];
    lib.sampleBankIndex[1] = int32_t(lib.sampleBanks.size());
    lib.sampleBanks.push_back(std::move(s));
    addBanks({{2, 1, 1}});
    WaveRecord& w = lib.wavetableBanks.back().waves[0];
    w.zoneCount = 1;
    w.zones[0] = KeyZone{1, 0, 60, 127};

    const int p = 3;
    synth->setSampleRate(44100.0f);
    synth->setBlockSize(256);
    for (int q = 0; q < 16; ++q) synth->applyParameter(18 + q * kPart, q == p ? 1.0f : 0.0f);
    synth->applyParameter(17 + p * kPart, 1.0f);
    const float key[17] = {0, 0, 0.5f, 0.5f, 1, 0, 0, 0.7071068f, 0.5f, 0, 1, 0, 0.95f, 0, 0, 0.5f, 0.5f};
    for (int n = 0; n < 65; ++n)
        for (int k = 0; k < 17; ++k) synth->applyParameter(698 + 17 * n + k + p * kPart, key[k]);
    synth->applyParameter(1803 + p * kPart, 0.0f);
    synth->applyParameter(1804 + p * kPart, 1.0f);
    synth->applyParameter(698 + 17 * 5 + p * kPart, (2 * 128 + 1) / 16384.0f);
    ASSERT_EQ(synth->waveRef(p, 5, 0).wave, 1);
    synth->resume();
    editor->setCurrentPart(p);
    editor->showPage(3);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditDrum);

    auto loudness = [&] {
        float peak = 0;
        std::vector<float> out[4];
        for (int block = 0; block < 8; ++block) {
            float* o[4];
            for (auto& c : out) c.assign(256, 0.0f);
            for (int c = 0; c < 4; ++c) o[c] = out[c].data();
            synth->processReplacing(nullptr, o, 256);
            for (auto& c : out)
                for (float v : c) peak = std::max(peak, std::fabs(v));
        }
        return peak;
    };
    // Renders while the pad is held.
    auto hold = [&](uint32_t modifiers) {
        W::Window* win = editor->getFrame()->getWindow();
        const W::Point at{int(kP + 28), 392 - 14 * 5 + 2};
        float peak = -1;
        ui.platform.press(*win, at, W::Button::Left, modifiers);
        ui.platform.pump();
        peak = loudness();
        ui.platform.release(*win, at, W::Button::Left, modifiers);
        ui.platform.pump();
        editor->idle();
        return peak;
    };
    // Shift: key 5 selected, nothing sounds (the engine's anti-denormal
    // noise lies far below what a note gives).
    EXPECT_LT(hold(W::kShift), 1e-6f);
    EXPECT_EQ(synth->selectedDrumNote(p), 5);
    // The same pad without Shift plays the key's wave.
    EXPECT_GT(hold(0), 0.01f);
    synth->suspend();
}

}  // namespace
