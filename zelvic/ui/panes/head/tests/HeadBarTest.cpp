// The head bar on a headless editor window: the performance switch, box and
// renaming, the enabled states, undo and redo, the interpolation menu, the
// output names, the usage labels, the meters and the manual button.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "mvlib/FileInfo.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/Switch.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/testing/FakeComboBox.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/FramePlatform.h"
#include "sys/os/KeyStore.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/panes/head/HeadBar.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// A plain function, so that its address can be set as the platform factory.
MvUi::FramePlatform* headlessPart() {
    return new MvUiTest::HeadlessPlatform;
}

std::string u8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

// An open editor over a bank of performances, with its head bar.
struct Head : ::testing::Test {
    // The factory has to be in place before open() makes a window.
    Head() {
        MvUi::setFramePlatformFactory(&headlessPart);
        // Without the default performance and program.
        Zelvic::Lock lock(*plugin);
        // With the bank empty, the indexes in a test match the order of the names it passes to
        // open().
        plugin->clear();
    }
    // The editor is closed and destroyed while the headless factory is still set and the plug-in,
    // a member, still exists.
    ~Head() override {
        if (ui) ui->close();
        ui.reset();
        MvUi::setFramePlatformFactory(nullptr);
    }
    void open(std::initializer_list<const char16_t*> names) {
        {
            // The lock covers only the changes to the bank and is released before the editor is
            // made.
            Zelvic::Lock lock(*plugin);
            for (const char16_t* n : names) {
                auto p = MvLib::makeRef<Performance>(n);
                // The fixture keeps its own reference, so a test can reach a performance directly,
                // as the renaming test does for its path.
                performances.push_back(p);
                plugin->addPerformance(p.get());
            }
        }
        ui = std::make_unique<PluginUi>(*plugin);
        // An empty list has nothing to select, so index 0 is chosen only when a name was given.
        if (!performances.empty()) ui->performances.select(0, true);
        // The parent handle is a made-up number, since the headless platform stands in for a real
        // window.
        ui->open(reinterpret_cast<void*>(uintptr_t(7)));
        ASSERT_NE(ui->frame(), nullptr);
        ui->frame()->visit([&](MvUi::View* v) {
            if (auto* h = dynamic_cast<HeadView*>(v)) head = h;
            return head != nullptr;
        });
        ASSERT_NE(head, nullptr);
        // Counting starts here, so the selection made while opening is not among the notifications
        // a test sees.
        notified = 0;
        sub = ui->performances.listen([this](PerformanceSelection&) { ++notified; });
    }
    MvUi::Control& control(int tag) { return *head->control(tag); }
    // What a control reports: its value, then its release for a button.
    void report(int tag, double v) {
        // The value is set and the listener called directly, without the mouse. This also reaches
        // a disabled control, which the empty list test relies on.
        control(tag).setValue(v);
        head->valueChanged(&control(tag));
    }
    void click(int tag) {
        report(tag, 1);
        report(tag, 0);
    }
    // The cast picks the editor's event notifier, so the head bar hears the event as one sent by
    // the editor itself.
    void send(const Event& e) { static_cast<Notifier<const Event>&>(*ui).notify(e); }
    std::u16string name(int i) { return plugin->performances()[std::size_t(i)]->name; }

    EngineTest::Plugin plugin;
    std::vector<MvLib::SharedRef<Performance>> performances;
    std::unique_ptr<PluginUi> ui;
    HeadView* head = nullptr;
    int notified = 0;
    PerformanceSelection::Subscription sub;
};

TEST_F(Head, TheSwitchMovesOneStepInsideTheListAndTellsOnlyOfChanges) {
    open({u"A", u"B", u"C"});
    // Each row is the starting index, the switch's value, the expected index and the expected
    // notifications. With three items, +1 from 2 and -1 from 0 would leave the list, so nothing
    // moves; 0.9 is not a full step and is ignored.
    struct Case {
        int from;
        double v;
        int to, notifications;
    } cases[] = {
        {0, -1, 0, 0}, {2, 1, 2, 0}, {0, 1, 1, 1}, {1, 1, 2, 1}, {2, -1, 1, 1}, {1, 0, 1, 0}, {1, 0.9, 1, 0},
    };
    for (const Case& c : cases) {
        ui->performances.select(c.from, true);
        // Selecting the starting index may notify as well, so the counter is cleared after it.
        notified = 0;
        report(HeadView::kTagSwitch, c.v);
        EXPECT_EQ(ui->performances.current, c.to) << c.from << " " << c.v;
        EXPECT_EQ(notified, c.notifications) << c.from << " " << c.v;
    }
}

TEST_F(Head, TheBoxSelectsByIndexAndTellsEvenOfTheSameChoice) {
    open({u"A", u"B", u"C"});
    ui->performances.select(1, true);
    notified = 0;
    // Index 1 is already selected, yet the box notifies, unlike the switch at the end of its list.
    // The count is not cleared below, so the next choice brings it to 2.
    report(HeadView::kTagCombo, 1);
    EXPECT_EQ(notified, 1);
    report(HeadView::kTagCombo, 2);
    EXPECT_EQ(ui->performances.current, 2);
    EXPECT_EQ(notified, 2);
    // The box follows the selection.
    EXPECT_EQ(head->combo()->selectedIndex, 2);
    EXPECT_EQ(u8(head->combo()->getText()), "C");
    ui->performances.select(0, true);
    EXPECT_EQ(head->combo()->selectedIndex, 0);
    // The list model: names, and the placeholder's name past the end.
    EXPECT_EQ(head->numItems(*head->combo()), 3);
    // Valid indexes are 0 to 2; index 3 must give the placeholder's name rather than read past the
    // list.
    EXPECT_EQ(u8(head->getItemText(1, *head->combo())), "B");
    EXPECT_EQ(u8(head->getItemText(3, *head->combo())), "<none>");
}

TEST_F(Head, RenamingMakesTheNameUniqueIgnoringCaseAsOneUndoStep) {
    open({u"Piano", u"Strings", u"Strings (1)"});
    // The performance gets a path so that the test can also check that renaming changes the file's
    // stem.
    performances[0]->fileInfo = MvLib::FS::FileInfo(u"/banks/Piano.zvp", 0, 0);
    // The rows build on each other, as the name is not reset between them. "Strings" and "Strings
    // (1)" are taken by the other two performances, so the first row gets "(2)". In the last row
    // "strings (1)" matches a taken name apart from case, and "(2)" is free again because the
    // performance is called "ORGAN (1)" by then.
    struct Case {
        const char16_t* typed;
        const char* name;
    } cases[] = {
        {u"Strings", "Strings (2)"},
        {u"Organ", "Organ"},
        {u"ORGAN", "ORGAN (1)"},  // its own name counts
        {u"strings (1)", "strings (2)"},
    };
    for (const Case& c : cases) {
        const std::size_t steps = ui->undoActions().size();
        head->setItemText(0, c.typed, *head->combo());
        EXPECT_EQ(u8(name(0)), c.name);
        // Exactly one step per rename, even where a number had to be added to the typed name.
        EXPECT_EQ(ui->undoActions().size(), steps + 1) << c.name;
    }
    EXPECT_EQ(u8(MvLib::FS::stemOf(performances[0]->path())), "strings (2)");
    EXPECT_TRUE(control(HeadView::kTagUndo).isEnabled());
    // Four renames need four undos: the first gives "ORGAN (1)", the three below pass "Organ" and
    // "Strings (2)" and end at "Piano" with nothing left to undo.
    click(HeadView::kTagUndo);
    EXPECT_EQ(u8(name(0)), "ORGAN (1)");
    click(HeadView::kTagUndo);
    click(HeadView::kTagUndo);
    click(HeadView::kTagUndo);
    EXPECT_EQ(u8(name(0)), "Piano");
    EXPECT_FALSE(control(HeadView::kTagUndo).isEnabled());
    EXPECT_TRUE(control(HeadView::kTagRedo).isEnabled());
    // Redo starts from the oldest undone step, so the first rename's result comes back.
    click(HeadView::kTagRedo);
    EXPECT_EQ(u8(name(0)), "Strings (2)");
    // The placeholder past the end is never renamed.
    const std::size_t steps = ui->undoActions().size();
    // Index 3 is one past the three performances. The placeholder is shared, so a rename must
    // neither change its name nor leave an undo step.
    head->setItemText(3, u"X", *head->combo());
    EXPECT_EQ(u8(Performance::none().name), "<none>");
    EXPECT_EQ(ui->undoActions().size(), steps);
}

TEST_F(Head, TheBoxRefusesCharactersThatFileNamesCannotHold) {
    // The fakes must be installed before the click, which opens the text field that the test types
    // into.
    MvUiTest::ScopedFakeComboBoxes fakes;
    open({u"Piano"});
    MvUi::ComboBox& box = *head->combo();
    box.onMouseDown(MvUi::Point(box.viewRect.left + 5, box.viewRect.top + 5), MvUi::kLButton);
    ASSERT_NE(fakes.last(), nullptr);
    MvUiTest::FakeComboBox& typing = *fakes.last();
    // The field is emptied first, so the text checked below comes from the typing alone.
    typing.replaceAll(u"");
    // The length 18 is given because the text holds a NUL, at which a plain C string would end.
    // Nine letters alternate with nine refused characters, and only the letters remain.
    typing.type(std::u16string(u"a\0/b\\c|d?e*f\"g<h>i", 18));
    EXPECT_EQ(u8(typing.getText()), "abcdefghi");
}

TEST_F(Head, UndoAndRedoFollowTheEditorsStateAtEveryEvent) {
    open({u"A", u"B"});
    EXPECT_FALSE(control(HeadView::kTagUndo).isEnabled());
    EXPECT_FALSE(control(HeadView::kTagRedo).isEnabled());
    // Making a performance is an undoable step, and the buttons must show it without any further
    // call.
    ui->newPerformance();
    EXPECT_TRUE(control(HeadView::kTagUndo).isEnabled());
    EXPECT_FALSE(control(HeadView::kTagRedo).isEnabled());
    // Only a pressed value acts: the release does nothing more.
    report(HeadView::kTagUndo, 0);
    EXPECT_TRUE(ui->canUndo());
    click(HeadView::kTagUndo);
    EXPECT_FALSE(ui->canUndo());
    EXPECT_FALSE(control(HeadView::kTagUndo).isEnabled());
    EXPECT_TRUE(control(HeadView::kTagRedo).isEnabled());
    click(HeadView::kTagRedo);
    // Two performances from open() and the one brought back by redo.
    EXPECT_EQ(plugin->performances().size(), 3u);
    EXPECT_TRUE(control(HeadView::kTagUndo).isEnabled());
    EXPECT_FALSE(control(HeadView::kTagRedo).isEnabled());
}

TEST_F(Head, AnEmptyListDisablesTheSixControls) {
    open({});
    // The loop relies on the tags running from 0 to kTagCount - 1 without a gap.
    for (int tag = 0; tag < HeadView::kTagCount; ++tag) EXPECT_FALSE(control(tag).isEnabled()) << tag;
    // Clicks on the disabled switch select nothing.
    report(HeadView::kTagSwitch, 1);
    // An index of -1 means that nothing is selected, and a step from there must not turn it into
    // 0.
    EXPECT_EQ(ui->performances.current, -1);
    ui->newPerformance();
    for (int tag = 0; tag < HeadView::kTagCount; ++tag) {
        // Nothing has been undone yet, so redo stays disabled and is checked after the loop.
        if (tag == HeadView::kTagRedo) continue;
        EXPECT_TRUE(control(tag).isEnabled()) << tag;
    }
    EXPECT_FALSE(control(HeadView::kTagRedo).isEnabled());
}

TEST_F(Head, TheInterpolationMenuStoresTheBanksModeWithoutAnUndoStep) {
    open({u"A"});
    for (int mode : {3, 5, 0}) {
        // A menu reports its chosen entry once, so there is no release to send as there is for a
        // button.
        report(HeadView::kTagInterpolation, mode);
        EXPECT_EQ(plugin->interpolation, mode);
    }
    EXPECT_FALSE(ui->canUndo());
    // The mode is set behind the editor's back. Selecting the current performance again makes the
    // head bar read it anew.
    plugin->interpolation = 4;
    ui->performances.select(0, true);
    EXPECT_EQ(control(HeadView::kTagInterpolation).getValue(), 4);
}

TEST_F(Head, TheMenuCopyAndTheFileButtonsBelongToTheShell) {
    open({u"A"});
    ASSERT_NE(head->menuCopy(), nullptr);
    // The copy is an object of its own but must carry the same tag and as many entries as the
    // editor's menu.
    EXPECT_NE(head->menuCopy(), ui->bankMenu.get());
    EXPECT_EQ(head->menuCopy()->tag, kTagBankMenu);
    EXPECT_EQ(head->menuCopy()->getNumEntries(), ui->bankMenu->getNumEntries());
    // Clear bank through the trash button with Shift, confirmed.
    auto previous = MvUi::setMessagePresenter([](const MvUi::MessageRequest&) {
        MvUi::MessageReply r;
        r.label = u"&Yes";
        return r;
    });
    // The editor asks this function for the held keys, so Shift is simulated for the button
    // reported below.
    ui->buttonState = [] { return MvUi::ButtonState(MvUi::kShift); };
    MvUi::Control* trash = nullptr;
    head->volumePanel()->visit([&](MvUi::View* v) {
        auto* c = dynamic_cast<MvUi::Control*>(v);
        // The tag alone is not enough, as kTagRedo is 3 as well; the listener tells the editor's
        // file button from the head bar's own controls.
        if (c && c->getListener() == ui.get() && c->tag == 3) trash = c;
        return trash != nullptr;
    });
    ASSERT_NE(trash, nullptr);
    ui->performances.select(0, true);
    trash->setValue(1);
    // The file buttons report to the editor and not to the head bar, so report() cannot be used
    // here.
    ui->valueChanged(trash);
    // A new bank: its one default performance.
    ASSERT_EQ(plugin->performances().size(), 1u);
    // There was one performance before as well, so only the changed name shows that the bank was
    // replaced.
    EXPECT_NE(u8(name(0)), "A");
    MvUi::setMessagePresenter(std::move(previous));
}

TEST_F(Head, OutputLabelsNameStereoPairsAndMonoPairs) {
    open({u"A"});
    std::string texts;
    auto read = [&] {
        texts.clear();
        for (int i = 0; i < 8; ++i) texts += u8(head->outputLabel(i)->getText()) + "|";
        return texts;
    };
    const std::string defaults = read();
    // The stereo names come first and are compared with the plug-in's outputs below. The text from
    // "M1" on must be four labels, each naming two mono outputs.
    EXPECT_EQ(defaults.substr(defaults.find("M1")), "M1 M2|M3 M4|M5 M6|M7 M8|");
    EXPECT_EQ(head->outputLabel(0)->getText(), plugin->outputs[0].name);
    EXPECT_EQ(head->outputLabel(3)->getText(), plugin->outputs[3].name);
    EXPECT_EQ(head->outputLabel(0)->tag, 256);
    // Each label covers two channels, so the tags go up by two: 256 + 2 * 7 = 270.
    EXPECT_EQ(head->outputLabel(7)->tag, 270);
    // Joining outputs 6 and 7 (channels 10 and 11) into a stereo pair.
    plugin->outputs[6].setStereo(true);
    plugin->outputs[7].setStereo(true);
    // The outputs were changed directly, so the event is what makes the labels read them again.
    send(Event{OutputsChangedKind, 0, nullptr});
    read();
    // Label 5 covers channels 10 and 11, which are now one stereo output, so it shows that
    // output's name instead of "M3 M4". The neighbouring mono pairs keep their numbers.
    EXPECT_EQ(u8(head->outputLabel(5)->getText()), u8(plugin->outputs[6].name));
    EXPECT_EQ(u8(head->outputLabel(4)->getText()), "M1 M2");
    EXPECT_EQ(u8(head->outputLabel(6)->getText()), "M5 M6");
    EXPECT_EQ(u8(head->outputLabel(7)->getText()), "M7 M8");
}

TEST_F(Head, UsageLabelsShowOnlyAboveTheSmallestSize) {
    open({u"A"});
    auto shown = [&](int32_t tag) { return head->volumePanel()->findViewByTag(tag)->isVisible(); };
    // Going back to the small layout checks that the labels are hidden again, not just shown once.
    for (bool large : {false, true, false}) {
        ui->largeLayout = large;
        send(Event{std::uint8_t(kEventLayoutChanged), 0, nullptr});
        EXPECT_EQ(shown(HeadView::kTagProgramUsage), large);
        EXPECT_EQ(shown(HeadView::kTagWaveUsage), large);
        // A spacer is visible exactly when its label is not, so one of the two is present in
        // either layout.
        EXPECT_EQ(shown(HeadView::kTagProgramSpacer), !large);
        EXPECT_EQ(shown(HeadView::kTagWaveSpacer), !large);
    }
}

TEST_F(Head, ShowProgramNumbersNumbersTheBox) {
    open({u"A"});
    EXPECT_EQ(head->combo()->digits, 0);
    plugin->settings().showProgramNumbers = true;
    // The setting is written directly, so the head bar learns of it through this event alone.
    send(Event{SettingChangedKind, 34, nullptr});
    EXPECT_EQ(head->combo()->digits, 3);
    // Three digits pad index 0 to "000" in front of the name.
    EXPECT_EQ(u8(head->combo()->numberTitle(head->combo()->getText(), 0)), "000 A");
    // The settings outlive the plug-in: leave them as found.
    plugin->settings().showProgramNumbers = false;
}

// The conversion is static, so no editor is needed. A mean square of 0.5 is -3.01 dB, and (60 -
// 3.01) / 63 is about 0.9047; 0.001 is -30 dB and gives 30 / 63. Levels at or below -60 dB give 0,
// as does 0, which has no logarithm, and 4.0, about +6 dB, is held at 1.
TEST(HeadMeter, LevelsInDecibelsOnTheSixtyThreeDecibelScale) {
    struct Case {
        float meanSquare;
        double value;
    } cases[] = {{0.0f, 0.0}, {0.5f, 0.9047}, {1.0f, 60.0 / 63},  {1e-6f, 0.0},
                 {4.0f, 1.0}, {1e-9f, 0.0},   {0.001f, 30.0 / 63}};
    for (const Case& c : cases)
        EXPECT_NEAR(HeadView::meterValue(c.meanSquare), c.value, 1e-3) << c.meanSquare;
}

TEST_F(Head, TheMeterOfAHeldSineMatchesNumpysLevelOfTheOutput) {
    auto wave = EngineTest::sineWave(441, 30000);
    plugin->setSampleRate(44100);
    plugin->setBlockSize(256);
    EngineTest::Bound bound = EngineTest::install(*plugin, *wave, 0);
    // No names are passed because the performance that plays was already installed above.
    open({});
    EngineTest::Render r(256);
    const MvPlug::MidiEvent on = MvPlug::MidiEvent::make(0x90, 60, 127, 0);
    plugin->processEvents(&on, 1);
    // The meter publishes once 0.3 s have passed, over all frames since.
    int frames = 0;
    // The limit of 44100 frames, one second at this rate, ends the loop if no level is ever
    // published. The 0.3 s are 13230 frames, so it takes at least 52 blocks of 256.
    while (plugin->meter(0).level.load() == 0.0f && frames < 44100) {
        r.block(*plugin, 256);
        frames += 256;
    }
    // The idle step is called by hand to carry the engine's level into the meter.
    head->onIdle();
    // Only the frames rendered so far are taken, so numpy averages over the same span as the
    // meter.
    const std::vector<float> out(r.left.begin(), r.left.begin() + frames);
    std::string samples;
    for (float f : out) samples += std::to_string(f) + "\n";
    // Twenty times the logarithm of the root mean square equals ten times that of the mean square,
    // so both sides are in the same decibels.
    MvTest::RunResult res = MvTest::run({"/usr/bin/python3", "-c",
                                         "import sys, numpy as np\n"
                                         "x = np.array([float(l) for l in sys.stdin.read().split()])\n"
                                         "print(20 * np.log10(np.sqrt(np.mean(x * x))))\n"},
                                        samples);
    ASSERT_EQ(res.status, 0) << res.err;
    const double numpyDb = std::stod(res.out);
    // This inverts meterValue(): a meter at 0.5 stands for 0.5 * 63 - 60 = -28.5 dB.
    const double meterDb = head->meter(0)->getValue() * 63.0 - 60.0;
    // The level must lie well above the meter's floor of -60 dB, where the value would be cut off
    // and the comparison would prove nothing.
    EXPECT_GT(numpyDb, -30.0);
    EXPECT_NEAR(meterDb, numpyDb, 0.1);
    // A silent channel shows an empty meter.
    EXPECT_EQ(head->meter(15)->getValue(), 0.0);
}

TEST_F(Head, TheManualButtonOpensTheInstalledManualOnly) {
    MvTest::TempDir config, install;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // The folder is stored only after XDG_CONFIG_HOME points at the temporary directory, and
    // before the sampler that reads it is made.
    ASSERT_TRUE(Sys::Os::writeKey("Software\\Morvik\\Zelvic Software Sampler\\InstallDir", "",
                                  install.path().string()));
    // The sampler reads its install folder when it is made: one made now.
    {
        EngineTest::Plugin fresh;
        // The fixture takes over the new sampler, and the old one goes away with fresh at the end
        // of the block, after the lock is released.
        std::swap(plugin.p, fresh.p);
        Zelvic::Lock lock(*plugin);
        // The fixture's constructor emptied only the old sampler, so the new one needs the same.
        plugin->clear();
    }
    MvTest::FakeOpener opener;
    std::vector<MvUi::MessageRequest> told;
    const MvUi::MessagePresenter previous = MvUi::setMessagePresenter([&](const MvUi::MessageRequest& r) {
        told.push_back(r);
        return MvUi::MessageReply{};
    });
    open({u"A"});
    // Without the file the button says where it looked.
    click(HeadView::kTagManual);
    EXPECT_EQ(opener.opened(), "");
    // The click is a press and a release, and just one of them may show the message.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, u"Warning");
    EXPECT_EQ(u8(told[0].text), "No manual found at " + (install / "Zelvic User Manual.pdf").string());
    MvTest::writeFile(install / "Zelvic User Manual.pdf", std::string("%PDF"));
    // With the file now in place, a release on its own must still open nothing.
    report(HeadView::kTagManual, 0);
    EXPECT_EQ(opener.opened(), "");
    click(HeadView::kTagManual);
    EXPECT_EQ(opener.opened(), "file://" + (install / "Zelvic User Manual.pdf").string() + "\n");
    // Still the one message from before: opening the manual adds none.
    EXPECT_EQ(told.size(), 1u);
    // The presenter set above refers to the local list of messages, so it must be replaced before
    // that list goes away.
    MvUi::setMessagePresenter(previous);
    // A variable that was not set before is removed rather than left empty, so later tests find
    // the environment as it was.
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
