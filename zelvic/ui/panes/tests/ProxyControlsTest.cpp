// Controls of the shared panes drawn for other rows, MIDI learning through
// the engine's listener, and the option menus of the mapping panes.
#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "mvui/testing/FakeTextEdit.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/FramePlatform.h"
#include "zelvic/model/Modulation.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/ItemLists.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/ProxyRows.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using MvUi::Point;
using MvUi::Rect;

namespace {

using UiTest::FrameBrush;

// Declared ahead because the pane's base names the row type while the row's base names the pane,
// so one of them has to be incomplete here.
struct HeaderRow;
// One set of real controls stands in for all the rows. Whatever a control holds, such as a value
// or a text, therefore exists once, and loadItem has to put the right group into it before a row
// uses it.
struct HeaderPane : ItemViewProxy<Group, HeaderRow> {
    explicit HeaderPane(Editor& e) : ItemViewProxy(e) {
        brush = MvLib::makeRef<FrameBrush>();
        mute = ProxyAwareKickButton::create(nullptr, 1, brush.get());
        mute->setViewSize(Rect(0, 0, 12, 12));
        name = ProxyAwareTextEdit::create(nullptr, 2, u"", 8);
        addView(mute.get());
        addView(name.get());
    }
    // A null group clears the name, so the text of the row shown before does not linger.
    void loadItem(Group* g) override { name->setText(g ? g->name : u""); }
    MvLib::SharedRef<FrameBrush> brush;
    MvLib::SharedRef<ProxyAwareKickButton> mute;
    MvLib::SharedRef<ProxyAwareTextEdit> name;
};

struct HeaderRow : ProxyView<HeaderPane> {
    HeaderRow(HeaderPane* pane, Group* g) : ProxyView(pane), group(g) {}
    // The item travels as an untyped pointer and arrives in loadItem as a Group*, so it has to
    // point at exactly that type; the compiler cannot check the match.
    void* shownItem() const override { return group; }
    Group* group;
};

// Four rows over one HeaderPane in a stacked list, laid out and painted once, so that a test can
// start clicking at once.
struct Headers {
    Headers() : hf(300, 200) {
        list = MvUi::ViewPane::create(MvUi::StackLayout::create(9, Point(0, 0), 0), 3);
        hf->addView(list);
        // Gives up the reference held since creation. From here the frame keeps the list alive,
        // and the raw pointer is good until removeAll.
        list->release();
        shared = MvLib::makeRef<HeaderPane>(fx.editor);
        for (int i = 0; i < 4; ++i) {
            groups.push_back(MvLib::makeRef<Group>(u"Group " + MvLib::fromUtf8(std::to_string(i))));
            list->addView(MvLib::makeRef<HeaderRow>(shared.get(), groups.back().get()).get());
        }
        list->setViewSize(Rect(0, 0, 300, 200));
        list->layout();
        // The first paint also lays the shared pane out. in() reads the controls' rectangles and
        // would compute wrong points before it.
        hf.paint();
    }
    // Members are destroyed in reverse order, so the groups and the shared pane would go before
    // the frame. The rows keep raw Group pointers and have to leave the frame first.
    ~Headers() { hf->removeAll(); }
    HeaderRow& row(std::size_t i) { return *static_cast<HeaderRow*>(list->children[i].get()); }
    // Control rectangles are relative to the pane, row rectangles to the list, which sits at the
    // frame's origin. Only y needs the row's offset: a control centred at y 6 in a row starting at
    // 20 is hit at 26.
    Point in(std::size_t i, const MvUi::View& control) {
        return Point(control.viewRect.getCenter().x, row(i).viewRect.top + control.viewRect.getCenter().y);
    }
    // Paints the frame anew and returns the drawn texts in drawing order, which follows the order
    // of the rows.
    std::vector<std::u16string> strings() {
        std::vector<std::u16string> out;
        for (const auto& c : hf.paint()->of("drawString")) out.push_back(c.text);
        return out;
    }

    // The test support and the fake text edits come before the frame and the editor, so they are
    // in place when those are built and outlast them.
    MvUiTest::ScopedTestSupport support;
    MvUiTest::ScopedFakeTextEdits edits;
    MvUiTest::HeadlessFrame hf;
    UiTest::Fixture fx;
    MvUi::ViewPane* list;
    MvLib::SharedRef<HeaderPane> shared;
    std::vector<MvLib::SharedRef<Group>> groups;
};

}  // namespace

TEST(ProxyControls, APressedButtonShowsPressedOnlyInItsRow) {
    Headers h;
    const Point p = h.in(1, *h.shared->mute);
    // Without this the press could also focus the button, and focus is a second reason for the
    // pane to stay in a row. Here the mouse capture alone has to hold it.
    h.shared->mute->setFocusable(false);
    h.hf.mouseDown(p.x, p.y);
    ASSERT_NE(h.shared->mute->getValue(), 0);
    // The constructor's paint has already recorded frames; cleared, the list holds one entry per
    // row of the next paint.
    h.shared->brush->frames.clear();
    h.hf.paint();
    // The button's value is non-zero and shared by the four rows, so drawing it plainly would give
    // 1 everywhere. Just the pressed row may show it.
    EXPECT_EQ(h.shared->brush->frames, (std::vector<int>{0, 1, 0, 0}));
    h.hf.mouseUp(p.x, p.y);
}

TEST(ProxyControls, AnOpenNameFieldStaysInItsRowWhileOthersShowTheirNames) {
    Headers h;
    const Point p = h.in(2, *h.shared->name);
    h.hf.mouseDown(p.x, p.y);
    h.hf.mouseUp(p.x, p.y);
    ASSERT_EQ(h.hf->getFocusView(), h.shared->name.get());
    ASSERT_NE(h.shared->name->nativeEdit, nullptr);
    ASSERT_NE(h.edits.last(), nullptr);
    // The typed character makes the field's text differ from the group's name, so an overwrite by
    // a later loadItem would be noticed.
    h.edits.last()->type(u"!");
    const std::u16string typed = h.edits.last()->getText();
    // Row 2 draws no string while its native field is open. The paint calls loadItem for the other
    // rows, and setText must leave that field alone.
    EXPECT_EQ(h.strings(), (std::vector<std::u16string>{u"Group 0", u"Group 1", u"Group 3"}));
    EXPECT_EQ(h.edits.last()->getText(), typed) << "other rows' names never reach the native field";
    EXPECT_TRUE(h.row(2).hostsPane());
}

TEST(ProxyControls, SeparatorTakesHalfItsLabelWidth) {
    MvUiTest::ScopedTestSupport support;
    auto label = MvUi::TextLabel::create(u"abc");
    auto sep = Separator::create(u"abc");
    Point full, half;
    label->getPreferredSize(full);
    sep->getPreferredSize(half);
    // The width is halved before it is rounded up, so a label 21 wide gives 11. The height is
    // rounded up but not halved.
    EXPECT_EQ(half.x, std::ceil(full.x / 2));
    EXPECT_EQ(half.y, std::ceil(full.y));
}

namespace {

// What a mapper row's listener does: one edit group around the change.
struct KeyListener : MvUi::ControlListener {
    explicit KeyListener(Editor& e, Split& s) : editor(e), split(s) {}
    void beginEdit(MvUi::Control*) override {
        log += "b";
        editor.beginEdit(Edit::SplitContents);
    }
    void valueChanged(MvUi::Control* c) override {
        log += "v";
        // The cast narrows to eight bits; the limits of -128 and 127 set on the fields in Learning
        // keep the value within them.
        split.key = std::int8_t(c->getValue());
        editor.notifyPending();
    }
    void endEdit(MvUi::Control*) override {
        log += "e";
        editor.endEdit();
    }
    Editor& editor;
    Split& split;
    std::string log;
};

// Matches the factory type that setFramePlatformFactory takes. Each call returns a new object
// through a raw pointer, so ownership passes to the caller.
MvUi::FramePlatform* headlessWindow() {
    return new MvUiTest::HeadlessPlatform;
}

// Value edits in a frame that names the editor, whose MIDI select delivers
// the notes.
struct Learning {
    explicit Learning(int mode) : hf(300, 100), z(*fx.plugin), ui(z), render(64) {
        // Saved before it is overwritten, because the destructor writes it back.
        previousMode = z.settings().midiEditMode;
        z.settings().midiEditMode = mode;
        program = MvLib::makeRef<Program>(u"P");
        group = MvLib::makeRef<Group>(u"G");
        program->addGroup(group.get());
        slot = MvLib::makeRef<ProgramSlot>(0, program.get(), 0);
        perf = MvLib::makeRef<Performance>(u"Perf");
        perf->addSlot(slot.get());
        {
            // The lock covers just the changes to the engine's lists and is dropped before the
            // editor's selections are made.
            Zelvic::Lock lock(z);
            z.addProgram(program.get());
            z.addPerformance(perf.get());
        }
        // Selected from the outside in, since each index counts within the item chosen before it:
        // slot 0 of the performance, group 0 of its program, split 0 of that group.
        ui.performances.selectItem(perf.get(), true);
        ui.slots.select(0, true);
        ui.groups.select(0, true);
        ui.splits.select(0, true);
        // Relies on a new group already having a split, as front() on an empty list is undefined.
        // The listener keeps a reference to that split.
        listener = std::make_unique<KeyListener>(ui, group->splits().front());
        // The fields are created without an editor pointer and reach the editor through their
        // frame, so this has to come before any focus change.
        ui.setFrameProperty(&*hf);
        // The template argument picks the part of the note that is learned: 1 takes the key, 0 the
        // velocity. A note with key 72 and velocity 100 puts 100 into the second field.
        low = MIDIValueEdit<1>::create(listener.get(), 1, 4);
        velocity = MIDIValueEdit<0>::create(listener.get(), 2, 4);
        low->min = velocity->min = -128;
        low->max = velocity->max = 127;
        low->setViewSize(Rect(0, 0, 40, 16));
        velocity->setViewSize(Rect(50, 0, 90, 16));
        hf->addView(low.get());
        hf->addView(velocity.get());
    }
    ~Learning() {
        // The fields leave the frame while the editor and the listener still exist. Left to member
        // destruction, ui would go before hf.
        hf->removeAll();
        z.settings().midiEditMode = previousMode;
    }
    // A note-on through the engine's block, then the editor's idle step.
    void noteOn(int key, int vel, int channel = 0) {
        // The channel fills the low four bits of the status byte, so it has to stay within 0 to
        // 15; channel 3 gives 0x93.
        const auto ev =
            MvPlug::MidiEvent::make(std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(vel), 0);
        {
            Zelvic::Lock lock(z);
            z.processEvents(&ev, 1);
            render.block(z, 64);
        }
        // The engine only collects the note; this idle step, run after the lock is released, hands
        // it to the field. There is no task while MIDI select is off, hence the check.
        if (ui.midiSelectTask()) ui.midiSelectTask()->onIdle();
    }
    MidiEditTarget* target() const { return ui.midiEditTarget; }

    MvUiTest::ScopedTestSupport support;
    MvUiTest::ScopedFakeTextEdits edits;
    MvUiTest::HeadlessFrame hf;
    // The order matters: z refers to the plugin inside fx, and ui is built from z.
    UiTest::Fixture fx;
    Zelvic& z;
    PluginUi ui;
    EngineTest::Render render;
    MvLib::SharedRef<Program> program;
    MvLib::SharedRef<Group> group;
    MvLib::SharedRef<ProgramSlot> slot;
    MvLib::SharedRef<Performance> perf;
    std::unique_ptr<KeyListener> listener;
    MvLib::SharedRef<MIDIValueEdit<1>> low;
    MvLib::SharedRef<MIDIValueEdit<0>> velocity;
    int32_t previousMode = 0;
};

}  // namespace

TEST(MidiLearning, OnTextEditArmsOnlyAnOpenField) {
    Learning l(Settings::EditOnTextEdit);
    l.hf->setFocusView(l.low.get());
    EXPECT_EQ(l.target(), nullptr) << "focus alone arms nothing";
    EXPECT_FALSE(l.ui.midiSelectOn());
    l.noteOn(50, 90);
    EXPECT_EQ(l.low->getValue(), 0);

    // A double click opens the field, which arms the edit.
    l.hf.mouseDown(20, 8, MvUi::kLButton | MvUi::kDoubleClick);
    l.hf.mouseUp(20, 8);
    ASSERT_NE(l.low->nativeEdit, nullptr);
    // The cast converts to the base type before comparing, since a base within an object can have
    // a different address from the object itself.
    EXPECT_EQ(l.target(), static_cast<MidiEditTarget*>(l.low.get()));
    EXPECT_TRUE(l.ui.midiSelectOn());
    // Counted after the field is open, so that the check below sees just the step added by the
    // note.
    const auto steps = l.ui.undoActions().size();
    l.listener->log.clear();
    l.noteOn(60, 100);
    EXPECT_EQ(l.low->getValue(), 60);
    EXPECT_EQ(l.listener->log, "bve") << "one edit around the change";
    EXPECT_EQ(l.group->splits().front().key, 60);
    EXPECT_EQ(l.ui.undoActions().size(), steps + 1);
    l.ui.undo();
    EXPECT_NE(l.group->splits().front().key, 60);

    // The same note again changes nothing but still brackets.
    l.low->setValue(60);
    l.listener->log.clear();
    l.noteOn(60, 30);
    EXPECT_EQ(l.listener->log, "be");
    // A note on another channel than the slot's is not for the field.
    l.listener->log.clear();
    l.noteOn(61, 30, 3);
    EXPECT_EQ(l.listener->log, "");

    l.hf->setFocusView(nullptr);
    EXPECT_EQ(l.target(), nullptr);
    EXPECT_FALSE(l.ui.midiSelectOn());
}

// Here focus is enough and no field needs to be opened. The note goes to the focused field, so low
// stays at 0.
TEST(MidiLearning, AlwaysArmsOnFocus) {
    Learning l(Settings::EditAlways);
    l.hf->setFocusView(l.velocity.get());
    EXPECT_EQ(l.target(), static_cast<MidiEditTarget*>(l.velocity.get()));
    l.noteOn(72, 100);
    EXPECT_EQ(l.velocity->getValue(), 100);
    EXPECT_EQ(l.low->getValue(), 0);
    l.noteOn(72, 0);  // a note-on without velocity is a release
    EXPECT_EQ(l.velocity->getValue(), 100);
    l.hf->setFocusView(nullptr);
    EXPECT_FALSE(l.ui.midiSelectOn());
}

TEST(MidiLearning, NeverArmsNothing) {
    Learning l(Settings::EditNever);
    l.hf->setFocusView(l.low.get());
    // Even the double click that arms a field in the text edit mode must have no effect in this
    // one.
    l.hf.mouseDown(20, 8, MvUi::kLButton | MvUi::kDoubleClick);
    l.hf.mouseUp(20, 8);
    EXPECT_EQ(l.target(), nullptr);
    EXPECT_FALSE(l.ui.midiSelectOn());
    l.noteOn(60, 100);
    EXPECT_EQ(l.low->getValue(), 0);
}

TEST(MidiLearning, TheToggleKeepsMidiSelectAfterTheFocusGoesAndEndsItAtOnce) {
    Learning l(Settings::EditOnTextEdit);
    l.hf->setFocusView(l.low.get());
    l.hf.mouseDown(20, 8, MvUi::kLButton | MvUi::kDoubleClick);
    l.hf.mouseUp(20, 8);
    ASSERT_TRUE(l.ui.midiSelectOn());
    // The toggle is the editor window's: with it on, losing focus keeps listening.
    MvUi::setFramePlatformFactory(&headlessWindow);
    l.ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    auto* toggle = dynamic_cast<MvUi::Control*>(l.ui.findView(kMidiSelectKey));
    ASSERT_NE(toggle, nullptr);
    toggle->setValue(1);
    // Opening gave the editor a window of its own; the fields under test still live in this frame,
    // so it is made to name the editor again.
    l.ui.setFrameProperty(&*l.hf);
    l.hf->setFocusView(nullptr);
    EXPECT_EQ(l.target(), nullptr);
    EXPECT_TRUE(l.ui.midiSelectOn());

    // Switched off while a field waits: ended at once, and the field's focus
    // loss changes nothing more.
    l.hf->setFocusView(l.low.get());
    l.hf.mouseDown(20, 8, MvUi::kLButton | MvUi::kDoubleClick);
    l.hf.mouseUp(20, 8);
    ASSERT_EQ(l.target(), static_cast<MidiEditTarget*>(l.low.get()));
    toggle->setValue(0);
    // The listener is called by hand, as a click on the toggle would do, so that the editor acts
    // on the new value.
    l.ui.valueChanged(toggle);
    EXPECT_FALSE(l.ui.midiSelectOn());
    l.noteOn(64, 100);
    EXPECT_NE(l.low->getValue(), 64);
    l.hf->setFocusView(nullptr);
    EXPECT_FALSE(l.ui.midiSelectOn());
    l.ui.close();
    // The factory is global, so it is reset for the tests that follow, after the window made
    // through it has closed.
    MvUi::setFramePlatformFactory(nullptr);
}

TEST(OptionMenus, SourceMenu) {
    auto menu = SourceMenu::create(nullptr, 1, 10, false);
    MvUi::MenuItem* bpm = menu->getEntryAt(20);
    ASSERT_NE(bpm, nullptr);
    EXPECT_EQ(bpm->title, u"BPM/R");
    EXPECT_FALSE(bpm->isEnabled()) << "grayed without the tempo source";
    EXPECT_TRUE(SourceMenu::create(nullptr, 1, 10, true)->getEntryAt(20)->isEnabled());

    EXPECT_EQ(menu->getEntryAt(24)->title, u"Ext Ctrl 1");
    // Flat menu indices also count entries that are not sources, so the two numberings drift
    // apart: entry 24 is source 21.
    EXPECT_EQ(SourceMenu::menuToSourceIndex(24), 21);
    // The values sit at the edges of the ranges. Source 44 is controller 7, so the 128 controllers
    // run from 37 to 164, and both ends are tried along with their neighbours.
    for (uint16_t s : {0, 20, 21, 36, 37, 44, 164, 165, 292}) {
        EXPECT_EQ(SourceMenu::menuToSourceIndex(SourceMenu::sourceToMenuIndex(s)), s);
        EXPECT_EQ(menu->getEntryAt(SourceMenu::sourceToMenuIndex(s))->title, Modulation::sourceDisplayName(s))
            << s;
    }

    const auto items = menu->popupItems();
    ASSERT_EQ(items.size(), 24u);
    EXPECT_TRUE(items[20].greyed);
    EXPECT_EQ(items[22].text, u"MIDI CC");
    const auto& cc = items[22].subItems;
    ASSERT_EQ(cc.size(), 128u);
    EXPECT_EQ(cc[7].text, u"007 Main volume");
    EXPECT_EQ(cc[7].id, SourceMenu::sourceToMenuIndex(44)) << "the flat index of source 44";
    // New columns start at 32, 64 and 96. Entry 0 is left out because the formula would ask for a
    // break there too.
    for (std::size_t i = 1; i < cc.size(); ++i) EXPECT_EQ(cc[i].newColumn, i % 32 == 0) << i;
    EXPECT_EQ(items[23].subItems[5].text, u"Param 05");
    EXPECT_TRUE(items[23].subItems[32].newColumn);
    EXPECT_EQ(items[21].subItems[0].text, u"Ext Ctrl 1") << "not numbered";
}

TEST(OptionMenus, OutputMenuRebuildsOnTheOutputsEvent) {
    UiTest::Fixture fx;
    Zelvic& z = *fx.plugin;
    auto menu = OutputMenu::create(fx.editor, nullptr, 1, true);
    EXPECT_EQ(menu->getEntryAt(0)->title, u"<ch>");
    EXPECT_EQ(menu->currentOutput(), 12);
    // Twelve outputs, tagged 0 to 11, plus the channel entry, which takes tag 12.
    EXPECT_EQ(menu->getNumEntries(), 13);

    menu->selectOutput(5);
    EXPECT_EQ(menu->currentOutput(), 5);
    // Output 5 (channel 9) joins channel 8 as a stereo pair and leaves the menu.
    z.outputs[5].channels = 2;
    z.outputs[4].channels = 2;
    // Writing to the outputs tells the menu nothing; it rebuilds on an event, and this one is of
    // the wrong kind.
    fx.editor.notify(Event{SettingChangedKind, 0, nullptr});
    EXPECT_EQ(menu->getNumEntries(), 13) << "only the outputs event rebuilds";
    fx.editor.notify(Event{OutputsChangedKind, 0, nullptr});
    EXPECT_EQ(menu->getNumEntries(), 12);
    EXPECT_EQ(menu->findEntryByTag(5), nullptr);
    EXPECT_EQ(menu->currentOutput(), 4) << "the output before it";

    auto plain = OutputMenu::create(fx.editor, nullptr, 2, false);
    EXPECT_EQ(plain->findEntryByTag(12), nullptr);
    EXPECT_EQ(plain->getNumEntries(), 11) << "eleven outputs, no channel entry";
}

TEST(OptionMenus, ClosedMenusShowShortForms) {
    MvUiTest::ScopedTestSupport support;
    MvUiTest::HeadlessFrame hf(300, 40);
    auto interp = InterpolationMenu::create(nullptr, 1);
    auto prio = KeyboardMapper::NotePrioMenu::create(nullptr, 2);
    Split split;
    // The menu asks the callback for the split instead of storing its state, so the setRoot call
    // below shows at the next paint.
    auto root = KeyboardMapper::RootOverrideMenu::create(nullptr, 3, [&split] { return &split; });
    interp->setViewSize(Rect(0, 0, 60, 16));
    prio->setViewSize(Rect(70, 0, 90, 16));
    root->setViewSize(Rect(100, 0, 120, 16));
    for (MvUi::View* v : {(MvUi::View*)interp.get(), (MvUi::View*)prio.get(), (MvUi::View*)root.get()})
        hf->addView(v);
    interp->setCurrentAt(3);
    prio->setCurrentAt(1);

    auto texts = [&] {
        std::vector<std::u16string> out;
        for (const auto& c : hf.paint()->of("drawString")) out.push_back(c.text);
        return out;
    };
    // Strings come in the order the views were added. The root menu has no override yet and adds
    // none, which leaves two.
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"S32", u"<"}));
    const auto items = interp->popupItems();
    EXPECT_EQ(items[3].text, u"Sinc32");
    EXPECT_TRUE(items[3].checked);
    EXPECT_EQ(RRSourceMenu::create(nullptr, 4)->getEntryAt(3)->title, u"MIDI");

    // The override menu ignores clicks and shows no mark without an override.
    EXPECT_EQ(root->onMouseDown(Point(110, 8), MvUi::kLButton), 1);
    split.setRoot(60);
    ASSERT_TRUE(root->overrideActive());
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"S32", u"<", u"*"}));
    prio->setCurrentAt(2);
    EXPECT_EQ(texts()[1], u">");
}
