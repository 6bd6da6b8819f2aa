// The sample editor's own controls and panels: text forms, the controller
// and channel menus, the slicer fields in undo, the recorder's registration
// and teardown, and the zoomed view's geometry.
#include <gtest/gtest.h>

#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/sample/SampleView.h"
#include "zelvic/ui/panes/sample/WaveRows.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using MvUi::Point;
using MvUi::Rect;

namespace {

// The two-argument toUtf8 fills a string passed to it; returning that string lets the form be
// streamed straight into a failure message.
std::string utf8(const char16_t* t) {
    std::string s;
    MvLib::toUtf8(s, t);
    return s;
}

// What the edit shows after the text was typed, or "refused".
std::u16string typed(MvUi::SlidingTextEdit& e, const std::u16string& text) {
    double v;
    // A refused text returns before setValue, so the edit keeps the value it had. The cases marked
    // "refused" rely on this: they expect the 0 of a fresh edit.
    if (!e.valueParser(text, v)) return u"refused";
    e.setValue(v);
    std::u16string shown;
    // The formatter gets e.value, not the parsed v, so the text shows what the edit kept after its
    // limits: "12" in the threshold edit ends as 10 and shows "10.0".
    e.valueFormatter(e.value, shown);
    return shown;
}

}  // namespace

TEST(SampleEditorForms, TypedTextIsReadClampedAndShown) {
    struct Case {
        void (*setup)(MvUi::SlidingTextEdit&);
        const char16_t* text;
        const char16_t* shown;
        // A negative number here is a mark, not an expected value: it sends the case to the looser
        // check below, that the value is under 0.0001. For scale, -90 dB is a gain of about
        // 0.00003.
        double value;
    };
    // The lambda captures nothing, so it converts to the plain function pointer that Case::setup
    // holds. The upper limit is the largest 32-bit unsigned number.
    auto positions = [](MvUi::SlidingTextEdit& e) { setupPositionEdit(e, 0, 4294967295.0, 0); };
    // Level texts are decibels while the value is a linear gain: "20" would be a gain of 10, is
    // held at 3, and 20 * log10(3) = 9.54 shows as "9.5 dB". The position 16777217 is 2^24 + 1,
    // the first whole number that a single-precision float cannot hold, so a float anywhere on the
    // way would fail that case.
    const Case cases[] = {
        {SampleEditor::setupThresholdEdit, u"12", u"10.0", 10},
        {SampleEditor::setupThresholdEdit, u"1e8", u"10.0", 10},  // the single-precision clamp gave 9
        {SampleEditor::setupThresholdEdit, u"-3", u"0.0", 0},
        {SampleEditor::setupThresholdEdit, u"2.25", u"2.2", 2.25},
        {SampleEditor::setupThresholdEdit, u"loud", u"refused", 0},
        {SampleEditor::setupCutoffEdit, u"50", u"200 Hz", 200},
        {SampleEditor::setupCutoffEdit, u"1500", u"1.5 kHz", 1500},
        {SampleEditor::setupCutoffEdit, u"2.5 kHz", u"2.5 kHz", 2500},
        {SampleEditor::setupCutoffEdit, u"999", u"999 Hz", 999},
        {SampleEditor::setupCutoffEdit, u"1e9", u"20.0 kHz", 20000},
        {SampleEditor::setupLevelEdit, u"20", u"9.5 dB", 3},
        {SampleEditor::setupLevelEdit, u"0", u"0.0 dB", 1},
        {SampleEditor::setupLevelEdit, u"-200", u"-90.0 dB", -1},
        {setupTempoEdit, u"400", u"300.0", 300},
        {setupTempoEdit, u"128.25", u"128.2", 128.25},
        {positions, u"16777217", u"16777217", 16777217},
        {positions, u"4294967295", u"4294967295", 4294967295.0},
        {positions, u"99999999999", u"4294967295", 4294967295.0},
        {positions, u"-5", u"refused", 0},
        {positions, u"x12", u"refused", 0},
    };
    for (const Case& c : cases) {
        // Each case gets a new edit, so no value or limit carries over from the case before.
        MvUi::SlidingTextEdit e(nullptr, 0, u"", 8);
        c.setup(e);
        EXPECT_EQ(typed(e, c.text), c.shown) << utf8(c.text);
        if (c.value >= 0) {
            // The stored value is checked apart from the text because showing rounds: 2.25 reads
            // "2.2" yet must stay 2.25 in the edit.
            EXPECT_DOUBLE_EQ(e.value, c.value) << utf8(c.text);
        } else {
            EXPECT_LT(e.value, 0.0001);
        }
    }
    MvUi::SlidingTextEdit cutoff(nullptr, 0, u"", 5);
    SampleEditor::setupCutoffEdit(cutoff);
    EXPECT_EQ(cutoff.value, 200.0) << "the default 0 is clamped to the range";
    MvUi::SlidingTextEdit level(nullptr, 0, u"", 3);
    SampleEditor::setupLevelEdit(level);
    // Setup alone leaves the level at gain 1, which is 0 dB, so an untouched field means no change
    // in loudness.
    EXPECT_EQ(level.value, 1.0);
}

// Names 32 to 63 belong to the controller 32 below them: 34 is the fine part of 2, 50 of 18, 63 of
// 31. Above 63 the number in "Continuous controller N" is no longer the index: 90 carries 38, 102
// carries 39 and 119 carries 56.
TEST(SampleEditorForms, ControllerAndChannelMenus) {
    EXPECT_EQ(std::u16string(Midi::CtrlNames[7]), u"Main volume");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[14]), u"Continuous controller 14");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[34]), u"Breath control fine");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[50]), u"General Purpose Slider 3 fine");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[63]), u"Continuous controller 31 fine");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[64]), u"Damper pedal on/off (sustain)");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[83]), u"General Purpose Button 4");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[90]), u"Continuous controller 38");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[99]), u"Non-registered Parameter fine");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[102]), u"Continuous controller 39");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[119]), u"Continuous controller 56");
    EXPECT_EQ(std::u16string(Midi::CtrlNames[127]), u"poly mode on");

    MvUiTest::ScopedTestSupport support;
    MvUiTest::HeadlessFrame hf(200, 40);
    auto menu = createControllerMenu(nullptr, 27);
    menu->setViewSize(Rect(0, 0, 80, 20));
    hf->addView(menu.get());
    const auto items = menu->popupItems();
    ASSERT_EQ(items.size(), 128u);
    EXPECT_EQ(items[7].text, u"007 Main volume");
    EXPECT_EQ(items[127].text, u"127 poly mode on");
    // The 128 items fall into four columns of 32, with breaks at 32, 64 and 96. The loop starts at
    // 1, so the flag of item 0 is left unchecked.
    for (std::size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i].newColumn, i % 32 == 0) << i;
    // Closed, the menu draws the bare number, without the zero padding or the name of its popup
    // entries. The whole list of drawn strings is compared, so a second string would fail too.
    for (auto [value, shown] : {std::pair{7, u"7"}, std::pair{64, u"64"}}) {
        menu->setValue(value);
        std::vector<std::u16string> texts;
        for (const auto& c : hf.paint()->of("drawString")) texts.push_back(c.text);
        EXPECT_EQ(texts, std::vector<std::u16string>{shown});
    }
    // The menu was declared after the frame and its reference is therefore released first; it is
    // taken out of the frame before that happens.
    hf->removeAll();

    auto channels = createChannelMenu(nullptr, 25);
    // Entries count from 0, so channel n sits at n - 1 and Omni comes last at 16.
    ASSERT_EQ(channels->getNumEntries(), 17);
    EXPECT_EQ(channels->getEntryAt(0)->title, u"1");
    EXPECT_EQ(channels->getEntryAt(15)->title, u"16");
    EXPECT_EQ(channels->getEntryAt(16)->title, u"Omni");
}

namespace {

// Builds a sample editor of its own on top of an open plugin editor and registers it in the
// frame's sampler property, where sampleEditorOf() and the undo records look for the pane. The
// pane registered earlier is remembered in before and put back at the end. Wave 0 is selected
// before the pane is built.
struct Editing : LoadSaveTest::OpenEditor {
    Editing() {
        waves = addSines({"beat", "other"});
        ui->waves.select(0, true);
        se = MvLib::makeRef<SampleEditor>(*ui, ui.get());
        before = ui->frame()->getProperty(kSamplerKey);
        showAsSampler(se.get());
    }
    ~Editing() override {
        // This body runs before the members are destroyed, so the property stops naming se while
        // se still exists. The check covers a test that has already closed the editor or its
        // frame.
        if (ui && ui->frame()) showAsSampler(reinterpret_cast<EditorPane*>(before));
    }
    // The frame keeps a property's first value: it is cleared first.
    void showAsSampler(EditorPane* pane) {
        ui->frame()->setProperty(kSamplerKey, 0);
        ui->frame()->setProperty(kSamplerKey, reinterpret_cast<uintptr_t>(pane));
    }
    // One gesture on a control: begin, the value, end.
    void gesture(int tag, double v) {
        MvUi::Control* c = se->control(tag);
        se->beginEdit(c);
        c->setValue(v);
        se->valueChanged(c);
        se->endEdit(c);
    }
    std::size_t slices(std::size_t wave) const {
        std::size_t n = 0;
        // Counts loops whose mode is exactly Slice; a PinnedSlice is not included.
        for (const auto& l : waves[wave]->loops) n += l.mode == MvPlug::Loop::Slice;
        return n;
    }
    // RestoreFields records in the last undo step.
    int fieldRecords() const {
        if (ui->undoActions().empty()) return 0;
        UiAction* last = ui->undoActions().back().get();
        auto count = [](UiAction* a) { return dynamic_cast<SampleEditor::RestoreFields*>(a) ? 1 : 0; };
        // The last step is either a single action or a bundle of several, and a field record can
        // be in either. The search goes one level into a bundle.
        if (auto* bundle = dynamic_cast<Editor::RestoreMultiple*>(last)) {
            int n = 0;
            for (auto& a : bundle->actions) n += count(a.get());
            return n;
        }
        return count(last);
    }
    bool listened(const Sampler* s) {
        const auto& l = plugin->sampleListeners();
        // Compares addresses and never reads through s, so the recorder may already be destroyed
        // when this is called.
        return std::find(l.begin(), l.end(), s) != l.end();
    }

    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
    MvLib::SharedRef<SampleEditor> se;
    // The sampler property as it was before showAsSampler() replaced it, kept as the integer the
    // frame stores.
    uintptr_t before = 0;
};

}  // namespace

TEST_F(Editing, ThePanelsHoldTheThirtyTaggedControls) {
    // Walks the tags from 0 up to kTagCount, so adding a tag without a control fails here.
    for (int tag = 0; tag < SampleEditor::kTagCount; ++tag) EXPECT_NE(se->control(tag), nullptr) << tag;
    // The count shows the wave's slices: none, so the smallest count.
    EXPECT_EQ(se->fieldValue(SampleEditor::kNumSlices), 2.0);
    EXPECT_EQ(se->fieldValue(SampleEditor::kCutoff), 200.0);
    EXPECT_EQ(se->fieldValue(SampleEditor::kLevel), 1.0);
    EXPECT_EQ(se->fieldValue(SampleEditor::kLowKey), plugin->settings().autoMapLowKey);
    EXPECT_EQ(se->fieldValue(SampleEditor::kMidiKey), plugin->settings().samplerMidiKey);
    bool samplerPanel = false;
    se->visit([&](MvUi::View* v) {
        // A view's id may have no name, hence the null test before the string is built. The flag
        // is or-ed, so views visited later cannot clear it.
        const char* id = MvUi::StyleNames::name(MvUi::StyleNames::kIds, v->id);
        samplerPanel |= id && std::string(id) == "sampler";
        return false;
    });
    EXPECT_TRUE(samplerPanel);
    EXPECT_EQ(se->view()->getExpandFlags(), 3);
    EXPECT_EQ(sampleEditorOf(*ui), se.get());
}

TEST_F(Editing, SlicerFieldsJoinTheSlicesInUndo) {
    // Both switches off: the slice count edit records nothing.
    gesture(SampleEditor::kNumSlices, 5);
    EXPECT_FALSE(ui->canUndo());
    gesture(SampleEditor::kNumSlices, 16);

    // The switch cuts with the count already in the field, which is why 16 was set while both
    // switches were off.
    gesture(SampleEditor::kSliceEvenly, 1);
    ASSERT_EQ(slices(0), 16u);
    EXPECT_EQ(fieldRecords(), 0) << "the switch itself records no fields";
    gesture(SampleEditor::kNumSlices, 8);
    EXPECT_EQ(slices(0), 8u);
    EXPECT_EQ(fieldRecords(), 1) << "one per gesture";
    gesture(SampleEditor::kNumSlices, 4);
    EXPECT_EQ(slices(0), 4u);

    // The history holds three steps, giving 16, 8 and 4 slices. The last two carry the count field
    // along with the loops, so undo must move both together: 4 to 8, then 8 to 16, and redo
    // returns to 8.
    ui->undo();
    EXPECT_EQ(slices(0), 8u);
    EXPECT_EQ(se->fieldValue(SampleEditor::kNumSlices), 8.0);
    ui->undo();
    EXPECT_EQ(slices(0), 16u);
    EXPECT_EQ(se->fieldValue(SampleEditor::kNumSlices), 16.0);
    ui->redo();
    EXPECT_EQ(slices(0), 8u);
    EXPECT_EQ(se->fieldValue(SampleEditor::kNumSlices), 8.0);

    // A gesture that changes no field leaves no step.
    const auto steps = ui->undoActions().size();
    MvUi::Control* n = se->control(SampleEditor::kNumSlices);
    se->beginEdit(n);
    se->endEdit(n);
    EXPECT_EQ(ui->undoActions().size(), steps);

    // The step's selection comes back first, and with its wave the fields.
    ui->waves.select(1, true);
    // 12 matches neither wave nor any step, so reading 16 after the undo proves that the field was
    // rewritten and not merely left alone.
    se->control(SampleEditor::kNumSlices)->setValue(12);
    ui->undo();
    EXPECT_EQ(slices(0), 16u);
    EXPECT_EQ(ui->waves.current, 0);
    EXPECT_EQ(se->fieldValue(SampleEditor::kNumSlices), 16.0);
}

TEST_F(Editing, AFieldRecordWritesOnlyWhileItsWaveIsShownAndNeedsTheSamplerProperty) {
    se->control(SampleEditor::kThreshold)->setValue(4);
    auto record = MvLib::makeRef<SampleEditor::RestoreFields>(*se, waves[0].get());
    // The record's order is threshold, cutoff, slice count. 200 and 2 are what a fresh pane shows.
    EXPECT_EQ(record->values, (std::array<double, 3>{4, 200, 2}));
    EXPECT_FALSE(record->isUndoable(*ui)) << "the fields equal the record";
    se->control(SampleEditor::kThreshold)->setValue(6);
    EXPECT_TRUE(record->isUndoable(*ui));
    // The record finds the pane through this property, not through the reference given to its
    // constructor. With it cleared, revert() touches neither the field nor the record.
    ui->frame()->setProperty(kSamplerKey, 0);
    EXPECT_FALSE(record->isUndoable(*ui));
    record->revert(*ui);
    EXPECT_EQ(se->fieldValue(SampleEditor::kThreshold), 6.0);
    EXPECT_EQ(record->values[0], 4.0);
    showAsSampler(se.get());
    // Revert exchanges the two sides: the field goes from 6 to 4 and the record from 4 to 6, so
    // the same record can serve the way back.
    record->revert(*ui);
    EXPECT_EQ(se->fieldValue(SampleEditor::kThreshold), 4.0);
    EXPECT_EQ(record->values[0], 6.0);

    // With another wave shown the record follows the fields but writes none.
    ui->waves.select(1, true);
    se->control(SampleEditor::kThreshold)->setValue(9);
    // The record still holds the 6 from the exchange. It takes over the 9 on show, and the 6 is
    // written nowhere.
    record->apply(*ui);
    EXPECT_EQ(se->fieldValue(SampleEditor::kThreshold), 9.0);
    EXPECT_EQ(record->values[0], 9.0);
}

TEST_F(Editing, TheRecorderListensWhileASwitchIsOnAndLeavesWithTheEditor) {
    // Kept as a bare address, since the last check runs after the recorder is gone.
    const Sampler* recorder = &se->recorder();
    for (int tag : {SampleEditor::kListen, SampleEditor::kTriggTransport, SampleEditor::kTriggThreshold,
                    SampleEditor::kRecord, SampleEditor::kUseMidiCC, SampleEditor::kUseMidiKey}) {
        gesture(tag, 1);
        EXPECT_TRUE(listened(recorder)) << tag;
        gesture(tag, 0);
        EXPECT_FALSE(listened(recorder)) << tag;
    }
    gesture(SampleEditor::kListen, 1);
    gesture(SampleEditor::kRecord, 1);
    // Record is still on, so the registration must survive this one switch going off.
    gesture(SampleEditor::kListen, 0);
    EXPECT_TRUE(listened(recorder)) << "until the last switch goes off";
    // The earlier pane goes back into the property first; otherwise the frame would name a
    // destroyed pane after the reset. The fixture's destructor repeats this without effect.
    showAsSampler(reinterpret_cast<EditorPane*>(before));
    se.reset();
    EXPECT_FALSE(listened(recorder)) << "destroyed while armed";
}

TEST_F(Editing, LoopButtonsReachThePluginEditor) {
    waves[0]->loops = {MvPlug::Loop("a", 100, 900, MvPlug::Loop::Forward),
                       MvPlug::Loop("b", 1000, 2000, MvPlug::Loop::Forward)};
    ui->waves.select(0, true);
    ui->loops.select(0, true);
    auto& loops = se->wavePane()->loopData();
    MvUi::Control* dup = loops.control(SampleEditor::LoopViewData::kDuplicate);
    MvUi::Control* del = loops.control(SampleEditor::LoopViewData::kDelete);
    // The loop buttons report to the plugin editor, not to the sample pane. The cast yields the
    // editor's listener part, the same pointer type that the control stores.
    ASSERT_EQ(dup->listener, static_cast<MvUi::ControlListener*>(ui.get()));
    dup->setValue(1);
    dup->listener->valueChanged(dup);
    EXPECT_EQ(waves[0]->loops.size(), 3u);
    ui->loops.select(2, true);
    // Value 1 stands for the press and 0 for the release. The press takes three loops to two; a
    // delete on the release as well would leave one.
    del->setValue(1);
    del->listener->valueChanged(del);
    del->setValue(0);
    del->listener->valueChanged(del);
    EXPECT_EQ(waves[0]->loops.size(), 2u) << "the release does nothing";
}

TEST_F(Editing, EnablingFollowsTheWaveSelection) {
    auto enabled = [&](int tag) { return se->control(tag)->isEnabled(); };
    for (int t = 0; t <= 11; ++t)
        EXPECT_EQ(enabled(t), t != SampleEditor::kXfadeSize && t != SampleEditor::kXfadeAccept) << t;
    // False adds to the selection where true replaces it, so both waves are now selected. Tags 0
    // to 9 need a single wave; level and boost stay available.
    ui->waves.select(1, false);
    ASSERT_EQ(ui->waves.indices.size(), 2u);
    for (int t = 0; t <= 9; ++t) EXPECT_FALSE(enabled(t)) << t;
    EXPECT_TRUE(enabled(SampleEditor::kLevel));
    EXPECT_TRUE(enabled(SampleEditor::kBoost));
    ui->waves.clear();
    // An empty selection yields the shared none() wave and not a null pointer, so code that asks
    // for the current wave must compare with none().
    EXPECT_EQ(se->currentWave(), &MvPlug::Wave::none());
    for (int t = 0; t <= 11; ++t) EXPECT_FALSE(enabled(t)) << t;
}

TEST_F(Editing, AnotherWaveResetsItsToolStates) {
    waves[0]->loops = {MvPlug::Loop("a", 1000, 9000, MvPlug::Loop::Forward)};
    ui->waves.select(0, true);
    for (int t : {SampleEditor::kXfadeBegin, SampleEditor::kSliceDetect, SampleEditor::kSliceEvenly,
                  SampleEditor::kLoopOverlay})
        se->control(t)->setValue(1);
    MvUi::Control* size = se->control(SampleEditor::kXfadeSize);
    // 300 lies below the loop's start at 1000, which is the limit once that loop is selected, so
    // the size is kept whole either way.
    size->setValue(300);
    size->listener->valueChanged(size);
    EXPECT_EQ(se->crossfadeSize(), 300);
    ui->waves.select(1, true);
    for (int t : {SampleEditor::kXfadeBegin, SampleEditor::kXfadeSize, SampleEditor::kSliceDetect,
                  SampleEditor::kSliceEvenly, SampleEditor::kLoopOverlay})
        EXPECT_EQ(se->fieldValue(t), 0) << t;
    EXPECT_EQ(se->crossfadeSize(), 0);
}

TEST_F(Editing, TheLoopSelectionSetsThePinAndTheOverlay) {
    waves[0]->loops = {MvPlug::Loop("l", 100, 900, MvPlug::Loop::Forward),
                       MvPlug::Loop("p", 1000, 2000, MvPlug::Loop::PinnedSlice)};
    ui->waves.select(0, true);
    MvUi::Control* pin = se->control(SampleEditor::kPinSlice);
    MvUi::Control* overlay = se->control(SampleEditor::kLoopOverlay);
    ui->loops.select(1, true);
    // Pin and overlay exclude each other: a slice can be pinned but not overlaid, a plain loop the
    // reverse. The pin's value also follows the loop's mode, 1 for PinnedSlice.
    EXPECT_TRUE(pin->isMouseEnabled());
    EXPECT_EQ(pin->value, 1);
    EXPECT_FALSE(overlay->isEnabled());
    ui->loops.select(0, true);
    EXPECT_FALSE(pin->isMouseEnabled());
    EXPECT_EQ(pin->value, 0);
    EXPECT_TRUE(overlay->isEnabled());
    overlay->setValue(1);
    overlay->listener->valueChanged(overlay);
    EXPECT_TRUE(se->view()->overlay());
    // Becoming a slice drops the overlay.
    waves[0]->loops[0].mode = MvPlug::Loop::Slice;
    // The mode was written straight into the loop, so this event is what tells the pane to look at
    // it again.
    ui->notify(Event{std::uint8_t(Edit::LoopContents), 0, nullptr});
    EXPECT_EQ(overlay->value, 0);
    EXPECT_FALSE(se->view()->overlay());
    ui->loops.clear();
    EXPECT_FALSE(overlay->isEnabled());
    EXPECT_FALSE(pin->isEnabled());
}

TEST_F(Editing, TheViewStateHoldsSeventeenIntegersAndRestoresOlderLayouts) {
    se->control(SampleEditor::kThreshold)->setValue(2.5);
    se->control(SampleEditor::kLevel)->setValue(1.5);
    se->control(SampleEditor::kNumSlices)->setValue(8);
    MvUi::ViewState state;
    se->saveState(state);
    const int *first = nullptr, *end = nullptr;
    ASSERT_TRUE(state.find(SampleEditor::kViewTag, first, end));
    ASSERT_EQ(end - first, 17);
    EXPECT_EQ(first[1], 8);
    // Threshold and level are stored in hundredths, so 2.5 becomes 250 and 1.5 becomes 150. The
    // slice count is stored as it is.
    EXPECT_EQ(first[2], 250);
    EXPECT_EQ(first[5], 150);

    auto restore = [&](std::vector<int> values) {
        MvUi::ViewState s;
        // The buffer belongs to the state and is sized by the list, so the length seen by
        // restoreState() is the length written in each call.
        int* v = s.allocate(SampleEditor::kViewTag, int(values.size()));
        std::copy(values.begin(), values.end(), v);
        se->restoreState(s);
    };
    // Lengths other than 7, 11, 12 and 17 are ignored.
    restore({1, 5, 300});
    // The three-integer list carried a 5 in the count's place; the field keeping its 8 shows that
    // nothing was read from it.
    EXPECT_EQ(se->fieldValue(SampleEditor::kNumSlices), 8);
    // Eleven integers: tags 12, 1, 3, 4, 7, 10, 6, 23, 24, 21, 22; the rest stay.
    const double overlayBefore = se->fieldValue(SampleEditor::kLoopOverlay);
    // Read back with the same scaling: 150 gives a threshold of 1.5, 50 a level of 0.5, while the
    // cutoff's 5000 is plain hertz.
    restore({1, 12, 150, 5000, 0, 50, 0, 30, 90, 1, 0});
    EXPECT_EQ(se->fieldValue(SampleEditor::kOpenSampler), 1);
    EXPECT_TRUE(se->samplerPanel()->isVisible());
    EXPECT_EQ(se->fieldValue(SampleEditor::kNumSlices), 12);
    EXPECT_FLOAT_EQ(float(se->fieldValue(SampleEditor::kThreshold)), 1.5f);
    EXPECT_EQ(se->fieldValue(SampleEditor::kCutoff), 5000);
    EXPECT_FLOAT_EQ(float(se->fieldValue(SampleEditor::kLevel)), 0.5f);
    EXPECT_EQ(se->fieldValue(SampleEditor::kLowKey), 30);
    EXPECT_EQ(se->fieldValue(SampleEditor::kHighKey), 90);
    EXPECT_EQ(se->fieldValue(SampleEditor::kAutoMap), 1);
    EXPECT_EQ(se->fieldValue(SampleEditor::kLoopOverlay), overlayBefore);
    // The listeners ran: closing the sampler hides the panel.
    restore({0, 12, 150, 5000, 0, 50, 0});
    // Seven integers fill the same places as the first seven of eleven. The leading 0 is the
    // open-sampler switch, which the longer list had just turned on.
    EXPECT_FALSE(se->samplerPanel()->isVisible());
}

TEST_F(Editing, TheToolRowHoldsTheWaveMenuCopy) {
    MvUi::OptionMenu* menu = se->waveMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->tag, ui->waveMenu->tag);
    // Sharing the tag and the listener makes a choice in the copy arrive at the same handler as
    // one in the original menu.
    EXPECT_EQ(menu->listener, ui->waveMenu->listener);
    EXPECT_EQ(menu->getNumEntries(), ui->waveMenu->getNumEntries());
    EXPECT_STREQ(MvUi::StyleNames::name(MvUi::StyleNames::kIds, menu->id), "sample-menu");
}

TEST_F(Editing, TheCrossfadeSizeStopsAtTheSelectedLoopsStart) {
    auto& size = *static_cast<MvUi::SlidingTextEdit*>(se->control(SampleEditor::kXfadeSize));
    ASSERT_TRUE(ui->loops.empty());
    EXPECT_EQ(typed(size, u"5000"), u"5000");
    waves[0]->loops = {MvPlug::Loop("a", 1000, 9000, MvPlug::Loop::Forward)};
    ui->waves.select(0, true);
    ui->loops.select(0, true);
    // The same edit took 5000 a moment ago, so the limit is worked out from the loop selection as
    // the text is entered, not fixed at setup. typed() calls no listener, so the edit itself
    // applies it.
    EXPECT_EQ(typed(size, u"5000"), u"1000");
    EXPECT_EQ(typed(size, u"700"), u"700");
    EXPECT_EQ(typed(size, u"many"), u"refused");
}

namespace {

// The boost level's widest texts fit the field at its own size: none loses
// a character at either end.
TEST_F(Editing, TheLevelFieldHoldsItsWidestTextWhole) {
    auto* edit = dynamic_cast<MvUi::SlidingTextEdit*>(se->control(SampleEditor::kLevel));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->valueFormatter);
    MvUi::Point size;
    edit->getPreferredSize(size);
    // A null font on the edit means the default one; measuring with any other would make the width
    // check meaningless.
    const MvUi::Font& font = edit->font ? *edit->font : MvUi::kDefaultFont;
    for (double gain : {0.0, 0.5, 1.0, 3.0}) {
        std::u16string text;
        ASSERT_TRUE(edit->valueFormatter(gain, text));
        // The inset applies at the left and at the right, so it is taken off the width twice.
        EXPECT_LE(font.getStringWidth(text, edit->antialiasText), size.x - 2 * edit->textInsets.x)
            << std::string(text.begin(), text.end());
    }
}

}  // namespace
