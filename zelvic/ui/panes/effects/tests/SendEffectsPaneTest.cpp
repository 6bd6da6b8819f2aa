// The send-effects pane: controls built from each unit's parameter list,
// knob and field in step, type changes as undoable exchanges of the unit
// that a render hears, one undo step a gesture, host automation tags and
// the automate menu, and the idle refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "mvplug/params/Param.h"
#include "mvplug/params/ParamAdapters.h"
#include "mvplug/tests/TestPlugins.h"
#include "mvui/controls/Knob.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/FakeMenu.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/view/FramePlatform.h"
#include "tests/support/AllocGuard.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/effects/SendEffectsPane.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using View = FxEditor::FxView;

namespace {

// Records what the pane tells the host.
struct HostRecordingUi : PluginUi {
    using PluginUi::beginEdit;
    using PluginUi::endEdit;
    using PluginUi::PluginUi;
    void beginEdit(int index) override { host.push_back("begin " + std::to_string(index)); }
    void automate(int index) override { host.push_back("automate " + std::to_string(index)); }
    void endEdit(int index) override { host.push_back("end " + std::to_string(index)); }
    std::vector<std::string> host;
};

// Handed to setFramePlatformFactory by the menu test, which needs a frame that opens without a
// real window. It makes a new platform at each call.
MvUi::FramePlatform* headlessPart() {
    return new MvUiTest::HeadlessPlatform;
}

// Members are built in the order they are declared, so the plugin stands before the engine
// reference, the engine before the UI, and the UI before the current program that uses both. They
// go in reverse, the pane first.
struct FxFixture {
    FxFixture() : z(*plugin), current(z, ui, 1) {
        set(0, FX::EffectType::Reverb);
        set(1, FX::EffectType::Delay);
        // Slots 0 and 1 are filled by now, so the pane's first build already finds a reverb and a
        // delay, while slots 2 to 5 show the empty state.
        ui.setFrameProperty(&*hf);
        pane = MvLib::makeRef<FxEditor>(ui);
        hf->addView(pane.get());
    }
    // The frame outlives the pane, the UI and the current program among the members, so its views
    // are taken out before any of these goes.
    ~FxFixture() { hf->removeAll(); }
    void set(int slot, FX::EffectType type) {
        // The unit is created before the lock is taken, so the engine is held only for the
        // exchange of the reference. This path records no undo step and sends no event, so a view
        // that already stands needs rebuildControls() afterwards.
        auto unit = Performance::EffectRef::adopt(FX::Effect::create(int(type)));
        Zelvic::Lock lock(z);
        current.perf->effects[std::size_t(slot)] = unit;
    }
    FX::Effect* unit(int slot) const { return current.perf->effects[std::size_t(slot)].get(); }
    View& view(int slot) const { return *pane->view(slot); }
    // Looks a control up by its plain tag, even when the control's own tag carries a host slot in
    // the higher bits: c(0, 2) also finds the one tagged 4 * 65536 + 2.
    MvUi::Control& c(int slot, int tag) const {
        MvUi::Control* control = view(slot).control(tag);
        EXPECT_NE(control, nullptr) << slot << " " << tag;
        return *control;
    }
    // One gesture as the control makes it.
    void move(int slot, int tag, double v) {
        // The control holds the new value before the edit begins, so an undo can bring back the
        // old one only if that was read from the unit and not from the control.
        MvUi::Control& control = c(slot, tag);
        control.setValue(v);
        view(slot).beginEdit(&control);
        view(slot).valueChanged(&control);
        view(slot).endEdit(&control);
    }
    // The cursor counts the steps now applied: it rises with each recorded edit and falls with an
    // undo.
    std::size_t steps() const { return ui.cursor(); }
    // The labels of a controls pane, left to right.
    std::vector<std::u16string> labels(int slot) const {
        // The exact type is compared, so a control derived from TextLabel is not counted as a
        // label; a dynamic_cast would let it in.
        std::vector<std::u16string> out;
        for (auto& v : view(slot).controlsPane()->children) {
            const auto& child = *v;
            if (typeid(child) == typeid(MvUi::TextLabel))
                out.push_back(static_cast<MvUi::TextLabel*>(v.get())->getText());
        }
        return out;
    }

    EngineTest::Plugin plugin;
    MvUiTest::HeadlessFrame hf{1000, 800};
    Zelvic& z;
    MvPlugTest::RecordingDispatcher host{&z};
    PluginUi ui{z};
    UiTest::CurrentProgram current;
    MvLib::SharedRef<FxEditor> pane;
};

}  // namespace

TEST(SendEffectsPane, ControlsFollowTheUnitsParameterList) {
    FxFixture f;
    FX::Effect& reverb = *f.unit(0);
    // The loops below read parameters 0 to 7, so a different count has to stop the test here.
    ASSERT_EQ(reverb.paramCount, 8);
    std::vector<std::u16string> want;
    // Parameter 0 has the rightmost column, so the expected list is filled from 7 down to 0 and
    // its last entry is the wet mix.
    for (int p = 7; p >= 0; --p) want.push_back(reverb.param(p).id());
    EXPECT_EQ(f.labels(0), want) << "the last parameter leftmost, the wet mix rightmost";
    EXPECT_EQ(want.back(), u"wet");
    for (int p = 0; p < 8; ++p) {
        const auto& param = reverb.param(p);
        // A unit may hold a value outside its parameter's range; the controls show it limited to
        // that range, so the expected value is limited in the same way.
        const double shown = std::clamp(param.value(), param.minimum(), param.maximum());
        EXPECT_EQ(f.c(0, p).getValue(), shown) << p;
        // Fields start at tag 8, so parameter 3 has its knob at tag 3 and its field at tag 11.
        EXPECT_EQ(f.c(0, 8 + p).getValue(), shown) << p;
        // The style depends on the range: a minimum below zero gives the knob the pan class,
        // anything else the volume class.
        const char* cls = MvUi::StyleNames::name(MvUi::StyleNames::kClasses, f.c(0, p).classId);
        EXPECT_STREQ(cls, param.minimum() < 0 ? "pan" : "vol") << p;
    }
    EXPECT_EQ(f.c(0, View::kType).getValue(), 1);

    // A unit of five parameters makes five columns.
    int five = 0;
    // Type 0 is the empty slot, so the search starts at 1 and ends at the first type with five
    // parameters. If there is none, the column check is left out.
    for (int t = 1; t < FX::Effect::typeCount && !five; ++t) {
        Performance::EffectRef u = Performance::EffectRef::adopt(FX::Effect::create(t));
        if (u && u->paramCount == 5) five = t;
    }
    if (five) {
        f.set(2, FX::EffectType(five));
        // The slot was filled behind the pane's back, so the view has to be told to build its
        // columns.
        f.view(2).rebuildControls();
        EXPECT_EQ(f.labels(2).size(), 5u);
    }

    // An empty slot: only the top panel, with bypass, output and mute off.
    EXPECT_EQ(f.view(3).shownType(), 0);
    EXPECT_TRUE(f.labels(3).empty());
    for (int t : {View::kBypass, View::kOutput, View::kMute}) EXPECT_FALSE(f.c(3, t).isEnabled()) << t;
    EXPECT_TRUE(f.c(3, View::kType).isEnabled());
    // With no unit there is no column, and the lookup gives null instead of a disabled knob.
    EXPECT_EQ(f.view(3).control(0), nullptr);
}

TEST(SendEffectsPane, KnobAndFieldAgreeAndEachGestureIsOneStep) {
    FxFixture f;
    FX::Effect& reverb = *f.unit(0);
    // Tag 2 is the knob of parameter 2 and tag 10 its field. The gesture goes to one of them and
    // the other must follow; the move of tag 9 below does the same from field to knob.
    f.move(0, 2, 0.25);
    EXPECT_FLOAT_EQ(float(reverb.param(2).value()), 0.25f);
    EXPECT_EQ(f.c(0, 10).getValue(), 0.25);
    f.move(0, 9, 0.75);
    EXPECT_FLOAT_EQ(float(reverb.param(1).value()), 0.75f);
    EXPECT_EQ(f.c(0, 1).getValue(), 0.75);
    EXPECT_EQ(f.steps(), 2u);

    // A drag that ends where it started makes no step.
    MvUi::Control& knob = f.c(0, 3);
    const double start = knob.getValue();
    // Both values arrive within one begin and end, and the last equals the first, so comparing the
    // state at the two ends finds nothing to record and the count stays at 2.
    f.view(0).beginEdit(&knob);
    for (double v : {start + 0.1, start}) {
        knob.setValue(v);
        f.view(0).valueChanged(&knob);
    }
    f.view(0).endEdit(&knob);
    EXPECT_EQ(f.steps(), 2u);

    // Bypass is one step; its undo restores flags and values together.
    reverb.output = 9;
    f.move(0, View::kBypass, 1);
    EXPECT_EQ(reverb.bypass, 1);
    EXPECT_EQ(f.steps(), 3u);
    f.ui.undo();
    EXPECT_EQ(reverb.bypass, 0);
    EXPECT_EQ(reverb.output, 9);
    EXPECT_EQ(f.c(0, View::kBypass).getValue(), 0) << "an undo refreshes every view's values";
    EXPECT_FLOAT_EQ(float(reverb.param(1).value()), 0.75f) << "the bypass step was its own";
    // This takes back the second step, the field's move to 0.75. The first step, on parameter 2,
    // stays applied.
    f.ui.undo();
    EXPECT_NE(float(reverb.param(1).value()), 0.75f);
    EXPECT_EQ(f.c(0, 9).getValue(), reverb.param(1).value());
    EXPECT_EQ(f.c(0, 1).getValue(), reverb.param(1).value());
}

TEST(SendEffectsPane, TypeChangeExchangesThePreparedUnitAndUndoBringsItBack) {
    FxFixture f;
    // A raw pointer is enough: once the type changes, the undo step holds the reference that keeps
    // this unit alive.
    FX::Effect* delay = f.unit(1);
    // These two values mark the old unit. A newly made one has output 7, so finding output 3 after
    // the undo shows that the unit was put back and not made again.
    delay->param(3).setValue(delay->param(3).minimum());
    delay->output = 3;
    std::vector<int> rebuilt(6, 0);
    // Notes the type each view shows while the event is being sent. The views subscribed earlier,
    // when the fixture made the pane, and the vector is declared before the subscription so that
    // it outlives it.
    auto sub = f.ui.listen([&](const Event& e) {
        if (e.kind == std::uint8_t(Edit::SendEffectType))
            for (int i = 0; i < 6; ++i) rebuilt[std::size_t(i)] = f.view(i).shownType();
    });
    f.move(1, View::kType, int(FX::EffectType::Phaser));
    // Fetched again, because the exchange put another unit in the slot.
    FX::Effect* phaser = f.unit(1);
    ASSERT_NE(phaser, nullptr);
    EXPECT_NE(phaser, delay);
    EXPECT_EQ(phaser->type, int(FX::EffectType::Phaser));
    for (int p = 0; p < phaser->paramCount; ++p)
        EXPECT_EQ(phaser->param(p).value(), phaser->param(p).defaultValue()) << p;
    EXPECT_EQ(phaser->output, 7);
    EXPECT_EQ(phaser->mute, 0);
    EXPECT_EQ(phaser->bypass, 0);
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.view(1).shownType(), int(FX::EffectType::Phaser));
    EXPECT_EQ(f.labels(1).size(), std::size_t(phaser->paramCount));
    EXPECT_EQ(rebuilt[0], 1) << "every view rebuilds on the event";

    f.move(1, View::kType, int(FX::EffectType::Phaser));
    EXPECT_EQ(f.steps(), 1u) << "the same type makes no step";

    f.ui.undo();
    EXPECT_EQ(f.unit(1), delay) << "the very unit";
    EXPECT_EQ(delay->param(3).value(), delay->param(3).minimum());
    EXPECT_EQ(delay->output, 3);
    EXPECT_EQ(f.view(1).shownType(), int(FX::EffectType::Delay));
    // Apply and revert are the same exchange, so a redo returns the phaser made by the first
    // change and creates no new one.
    f.ui.redo();
    EXPECT_EQ(f.unit(1), phaser);

    // Type 0 empties the slot, and the controls that need a unit are disabled again.
    f.move(1, View::kType, 0);
    EXPECT_EQ(f.unit(1), nullptr);
    for (int t : {View::kBypass, View::kOutput, View::kMute}) EXPECT_FALSE(f.c(1, t).isEnabled()) << t;
}

TEST(SendEffectsPane, ATypeChangeIsHeardInTheNextRender) {
    auto wave = EngineTest::sineWave(440, 20000);
    EngineTest::Plugin plugin;
    Zelvic& z = *plugin;
    z.setSampleRate(44100);
    z.setBlockSize(256);
    EngineTest::Bound s = EngineTest::install(z, *wave);
    // Destinations count from 1 while the effects array counts from 0, so this send feeds
    // effects[0], the slot that view(0) edits.
    s.group->sends[0].dest = 1;  // FX1
    s.group->sends[0].level = 1.0f;
    MvUiTest::HeadlessFrame hf(1000, 800);
    PluginUi ui{z};
    ui.performances.selectItem(s.performance.get(), true);
    ui.setFrameProperty(&*hf);
    auto pane = MvLib::makeRef<FxEditor>(ui);
    hf->addView(pane.get());
    // Plays one note for 10 of 60 blocks: at 256 frames a block it is released at frame 2560,
    // about 58 ms in, and the render ends at frame 15360, about 348 ms in.
    auto render = [&] {
        EngineTest::Render r(256);
        for (int b = 0; b < 60; ++b) {
            if (b == 0 || b == 10) {
                const auto e = MvPlug::MidiEvent::make(std::uint8_t(b ? 0x80 : 0x90), 60, 100, 0);
                z.processEvents(&e, 1);
            }
            r.block(z, 256);
        }
        return r.left;
    };
    auto typeGesture = [&](int type) {
        MvUi::Control& menu = *pane->view(0)->control(View::kType);
        menu.setValue(type);
        pane->view(0)->beginEdit(&menu);
        pane->view(0)->valueChanged(&menu);
        pane->view(0)->endEdit(&menu);
    };
    // Rendered while slot 0 is still empty, as the reference for the same note played through the
    // reverb.
    const std::vector<float> dry = render();
    typeGesture(int(FX::EffectType::Reverb));
    ASSERT_NE(s.performance->effects[0].get(), nullptr);
    const std::vector<float> delayed = render();
    ASSERT_EQ(dry.size(), delayed.size());
    double tailDry = 0, tailDelayed = 0;
    // Sums the energy of the second half only, well after the release, where the dry note should
    // have faded and the reverb still sounds.
    for (std::size_t i = dry.size() / 2; i < dry.size(); ++i) {
        tailDry += double(dry[i]) * dry[i];
        tailDelayed += double(delayed[i]) * delayed[i];
    }
    // Without this check on the whole dry render, a note that never sounded would pass for one
    // with a very short tail.
    double all = 0;
    for (float v : dry) all += double(v) * v;
    EXPECT_GT(all, 1.0) << "the note sounds";
    EXPECT_GT(tailDelayed, tailDry + 1e-3) << "the reverb's tail outlasts the note";
    EXPECT_EQ(ui.cursor(), 1u);
    ui.undo();
    EXPECT_EQ(s.performance->effects[0].get(), nullptr);
}

// A unit picked for the current performance is prepared and its parameters
// listed before a MIDI program change can come back to it: the switches in
// the block allocate nothing, and the unit runs.
TEST(SendEffectsPane, AUnitPickedIsReadyForAProgramChangeBackToItsPerformance) {
    auto wave = EngineTest::waveOf(std::vector<float>(20000, 0.25f));
    EngineTest::Plugin plugin;
    Zelvic& z = *plugin;
    z.setSampleRate(44100);
    z.setBlockSize(256);
    EngineTest::Bound s = EngineTest::install(z, *wave);
    // A second performance that plays the same program and sends it to its own FX1 at full level,
    // so a note played there runs through the picked unit.
    auto other = MvLib::makeRef<Performance>(u"Other");
    auto slot = MvLib::makeRef<ProgramSlot>(std::uint8_t(1), s.program.get(), std::uint8_t(0));
    slot->sends[0].dest = 1;
    slot->sends[0].level.value = 1.0f;
    other->addSlot(slot.get());
    {
        // The list of performances is changed under the engine lock; the preparation follows once
        // the lock is released.
        Zelvic::Lock lock(z);
        z.addPerformance(other.get());
    }
    z.preparePerformances();
    // In this mode a program change picks a performance by its place in the list, and with bank
    // select off the program number alone gives that place.
    z.programChangeMode = ProgChangeMode::Performance;
    z.useBankSelect = false;
    MvUiTest::HeadlessFrame hf(1000, 800);
    PluginUi ui{z};
    // The pane edits the current performance, so this one must be selected before the type
    // gesture.
    ui.performances.selectItem(other.get(), true);
    ASSERT_EQ(z.currentPerformance, other.get());
    ui.setFrameProperty(&*hf);
    auto pane = MvLib::makeRef<FxEditor>(ui);
    hf->addView(pane.get());
    MvUi::Control& menu = *pane->view(0)->control(View::kType);
    menu.setValue(int(FX::EffectType::Delay));
    pane->view(0)->beginEdit(&menu);
    pane->view(0)->valueChanged(&menu);
    pane->view(0)->endEdit(&menu);
    ASSERT_NE(other->effects[0].get(), nullptr);

    EngineTest::Render r(256);
    r.record = false;
    // One block is rendered before the guard starts, so work left over from the pick does not
    // count against the switches.
    r.block(z, 256);
    int away = -1, back = -1;
    for (std::size_t i = 0; i < z.performances().size(); ++i) {
        if (z.performances()[i].get() == s.performance.get()) away = int(i);
        if (z.performances()[i].get() == other.get()) back = int(i);
    }
    {
        // The guard covers just the events and four blocks. Its scope ends before the checks
        // below, which build lists of names and so allocate.
        MvTest::AllocGuard guard;
        // All three events fall within one block: away at frame 0, back at frame 10, then the
        // note, also at frame 10. The note comes last in the array so that it reaches the
        // performance just switched back to.
        const MvPlug::MidiEvent change[] = {MvPlug::MidiEvent::make(0xC0, std::uint8_t(away), 0, 0),
                                            MvPlug::MidiEvent::make(0xC0, std::uint8_t(back), 0, 10),
                                            MvPlug::MidiEvent::make(0x91, 60, 127, 10)};
        z.processEvents(change, 3);
        for (int b = 0; b < 4; ++b) r.block(z, 256);
        EXPECT_EQ(guard.frees(), 0u);
    }
    EXPECT_EQ(z.currentPerformance, other.get());
    const auto names = z.assignableParameterNames();
    EXPECT_NE(std::find(names.begin(), names.end(), u"FX1:Wet mix"), names.end());
}

TEST(SendEffectsPane, AutomatedParametersCarryTheirSlotAndTellTheHost) {
    FxFixture f;
    auto* a = dynamic_cast<MvPlug::AssignableAutomation*>(&f.unit(0)->param(2));
    ASSERT_NE(a, nullptr);
    f.ui.attachAutomation(
        a, 3, MvLib::makeRef<MvPlug::WrapVParamAsParameter>(&f.unit(0)->param(2), u"FX1:level").get());
    ASSERT_EQ(a->hostIndex, 3);
    // Tags are given when the controls are built, so the new host slot shows only after a rebuild.
    f.view(0).rebuildControls();
    // The slot is stored plus one above the low 16 bits, so slot 3 gives 4 * 65536. A zero there
    // means no slot, which keeps slot 0 distinct from a plain tag.
    EXPECT_EQ(f.c(0, 2).tag, 4 * 65536 + 2);
    EXPECT_EQ(f.c(0, 10).tag, 4 * 65536 + 10);
    EXPECT_EQ(f.c(0, 1).tag, 1) << "no slot: the plain tag";
    // Drops whatever the attachment itself reported, so that the count below covers the gesture
    // alone.
    f.host.calls.clear();
    MvUi::Control& knob = f.c(0, 2);
    knob.setValue(0.5);
    f.view(0).beginEdit(&knob);
    f.view(0).valueChanged(&knob);
    f.view(0).endEdit(&knob);
    ASSERT_EQ(f.host.calls.size(), 3u);
    EXPECT_EQ(f.host.calls[0], "begin 3");
    // Only the start is compared, because the value follows the index in the recorded text.
    EXPECT_EQ(f.host.calls[1].rfind("automate 3 ", 0), 0u) << f.host.calls[1];
    EXPECT_EQ(f.host.calls[2], "end 3");
    f.host.calls.clear();
    // Parameter 1 has no host slot, so the same gesture changes the unit without a word to the
    // host.
    f.move(0, 1, 0.5);
    EXPECT_TRUE(f.host.calls.empty());

    // Host automation reaches knob and field at the next idle pass.
    f.unit(0)->param(2).setValue(0.125);
    f.view(0).onIdle();
    EXPECT_FLOAT_EQ(float(f.c(0, 2).getValue()), 0.125f);
    EXPECT_FLOAT_EQ(float(f.c(0, 10).getValue()), 0.125f);
}

TEST(SendEffectsPane, RightClickOnAFieldOffersTheAutomateMenuUnderTheSlotsName) {
    // The factory must be in place before open() makes the frame, and it is removed only after the
    // inner scope has destroyed the UI.
    MvUi::setFramePlatformFactory(&headlessPart);
    {
        MvUiTest::ScopedTestSupport support;
        EngineTest::Plugin plugin;
        PluginUi ui{*plugin};
        UiTest::CurrentProgram current(*plugin, ui, 1);
        {
            Zelvic::Lock lock(*plugin);
            current.perf->effects[0] = Performance::EffectRef::adopt(FX::Effect::create(1));
        }
        ui.open(reinterpret_cast<void*>(uintptr_t(7)));
        auto* tabs = dynamic_cast<MvUi::TabbedPane*>(ui.findView(kEditorTabsKey));
        ASSERT_NE(tabs, nullptr);
        tabs->selectTab(3);
        ui.frame()->setViewSize(MvUi::Rect(0, 0, 1400, 1000));
        ui.frame()->layout();
        FxEditor* pane = nullptr;
        // The walk has to stop at the first match: each call assigns the pointer anew, so one more
        // view after the pane would set it back to null.
        ui.frame()->visit([&](MvUi::View* v) { return (pane = dynamic_cast<FxEditor*>(v)) != nullptr; });
        ASSERT_NE(pane, nullptr) << "the tab holds the pane";
        View& view = *pane->view(0);
        MvUi::Control* field = view.control(9);
        ASSERT_NE(field, nullptr);
        MvUiTest::ScopedFakeMenus menus;
        // The fake menu answers with entry 8; three entries come before the host slots, which
        // makes it slot 5.
        menus.answers = {3 + 5};  // host slot 5
        // Laid out by hand: the headless window measures nothing.
        view.setViewSize(MvUi::Rect(0, 0, 1000, 1000));
        view.controlsPane()->setViewSize(MvUi::Rect(0, 0, 1000, 1000));
        field->setViewSize(MvUi::Rect(500, 500, 560, 520));
        // Inside the field's rectangle, 500 to 560 across and 500 to 520 down. The view and its
        // controls pane both start at the origin, so the point is the same in each of them.
        const MvUi::Point inView(530, 510);
        view.onMouseDown(inView, MvUi::kRButton);
        ASSERT_EQ(menus.shown.size(), 1u);
        auto parameter = plugin->parameter(5);
        ASSERT_TRUE(parameter);
        std::u16string name = parameter->name();
        // Tag 9 is the field of parameter 1, which the host now sees under its slot's prefix.
        EXPECT_EQ(name, u"FX1:dry");
        // Looked up again, because the rebuild replaced the control that the earlier pointer
        // named. Slot 5 plus one gives the 6.
        EXPECT_EQ(view.control(9)->tag, 6 * 65536 + 9) << "rebuilt with the new slot";
        ui.close();
    }
    MvUi::setFramePlatformFactory(nullptr);
}
