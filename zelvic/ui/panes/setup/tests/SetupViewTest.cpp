// The settings panel in the open editor on the headless window layer: its
// pages, the bound controls, the page buttons and settings.ini, the places
// table through its own mouse handling, and the About lines.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "mvplug/AudioPlugin.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/panes/ScrollPane.h"
#include "mvui/draw/Font.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/testing/Recording.h"
#include "mvui/testing/TestStyle.h"
#include "tests/support/AllocGuard.h"
#include "zelvic/ui/panes/setup/SettingsCatalogue.h"
#include "zelvic/ui/panes/setup/SetupView.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

// A host that records its I/O-changed calls, checks from another thread that
// the engine's mutex is free during each, and refuses to resize.
struct TestHost final : MvPlug::AudioPlugin::Dispatcher {
    // The engine goes to the base class as its plug-in, and outputsChanged later reaches it again
    // through the inherited plugin pointer.
    explicit TestHost(ZV::Zelvic& z) : Dispatcher(&z) {}
    ~TestHost() = default;
    void beginEdit(int) override {}
    void endEdit(int) override {}
    void automate(int, double) override {}
    void inputsChanged() override {}
    // The lock is tried on a second thread because the calling thread could itself hold the mutex,
    // and a try from the owner would prove nothing. The TryLock is a temporary that ends with its
    // statement, and the join makes the captured local ready to read.
    void outputsChanged() override {
        bool free = false;
        std::thread other([&] { free = ZV::Zelvic::TryLock(static_cast<ZV::Zelvic&>(*plugin)).owns(); });
        other.join();
        mutexFree.push_back(free);
        // The bus count is taken during the call itself, so a test can tell that the new list was
        // already in place when the host was told, not just some time later.
        buses = plugin->outputBuses().size();
    }
    // The refusal is what leads to the resize warning in the UI size test.
    bool sizeWindow(int, int) override { return false; }
    void programsChanged() override {}
    void midiProgramNamesChanged(int) override {}
    void midiKeyNamesChanged(int) override {}
    std::vector<bool> mutexFree;
    std::size_t buses = 0;
};

// The plug-in keeps its dispatcher's address: hosts live to the end of the run.
TestHost& attachHost(ZV::Zelvic& z) {
    // The vector holds pointers, so when it grows only the pointers move; the references handed
    // out earlier and the addresses kept by the plug-ins stay valid.
    static std::vector<std::unique_ptr<TestHost>> hosts;
    hosts.push_back(std::make_unique<TestHost>(z));
    return *hosts.back();
}

// Base fixture for the panel's tests. OpenEditor supplies the plug-in and its open editor; this
// adds the panel itself, a log of setting events and a copy of settings.ini. The fixtures below
// derive from it and select their own page in their constructors, after this constructor has run.
struct Setup : OpenEditor {
    // A reference to the plug-in's own settings: a direct write here bypasses the controls, so no
    // control handler runs and no event is logged for it.
    ZV::Settings& settings = plugin->settings();
    SetupView* panel = nullptr;
    std::vector<int> events;  // the indices of setting events
    Notifier<const Event>::Subscription sub;

    Setup() {
        // Empties the list in memory, so that a places table filled from the user's file can't
        // shift the rows and counts the tests rely on.
        settings.places.clear();
        auto* tabs = dynamic_cast<MvUi::TabbedPane*>(ui->findView(kTabsKey));
        if (tabs) {
            // The settings panel is the editor's second tab. If the tabs are missing or the view
            // has another type, panel stays null and SetUp reports it.
            tabs->selectTab(1);
            panel = dynamic_cast<SetupView*>(tabs->getTabView(1));
        }
        // For a setting event, flag carries the catalogue index: 10 for the places switch, 53 for
        // a change of the places list.
        sub = ui->listen([this](const Event& e) {
            if (e.kind == SettingChangedKind) events.push_back(e.flag);
        });
    }
    // Later samplers read the same settings.ini: what the tests change is
    // put back before this plug-in writes it on its way out.
    ~Setup() override {
        // Runs before the base destructor, while the plug-in still exists. The file gets its old
        // bytes back, or is removed if there was none, and the reload then replaces the test's
        // values in memory. The temporary stream closes at the end of its statement, so the reload
        // reads a complete file.
        if (saved)
            std::ofstream(ini(), std::ios::binary) << *saved;
        else
            fs::remove(ini());
        settings.loadSettings();
    }
    // The check sits here and not in the constructor because a fatal failure in SetUp keeps the
    // test body from running, and the bodies use panel without asking.
    void SetUp() override { ASSERT_NE(panel, nullptr); }
    // As a member initializer this runs before the constructor's body, so the bytes are taken
    // before the test touches anything. Binary mode keeps the UTF-16 text exact, and nullopt tells
    // a file that can't be opened from an empty one.
    std::optional<std::string> saved = [this]() -> std::optional<std::string> {
        std::ifstream in(ini(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    // The settings page's grid: label, control, label, control...
    MvUi::ViewContainer& grid() {
        // The grid has no name to look for, so it is recognised by its child count, two for each
        // catalogue row: 44 rows give 88 children. The scroll pane itself is passed over. A layout
        // with other children in the grid would no longer be found.
        auto* page = static_cast<MvUi::ViewContainer*>(panel->getTabView(0));
        auto* scroll = static_cast<MvUi::ScrollPane*>(page->children[0].get());
        MvUi::ViewContainer* found = nullptr;
        scroll->visit([&](MvUi::View* v) {
            auto* c = dynamic_cast<MvUi::ViewContainer*>(v);
            if (c && c != scroll && c->children.size() == 2 * SettingsPageRows.size()) found = c;
            return found != nullptr;
        });
        return *found;
    }
    // Finds a control by its setting's catalogue index, which is not its position on the page. The
    // control of row i is child 2 * i + 1, so the first row's is child 1 and its label child 0.
    // The result is null when the page has no such index, and also when the control is not a T.
    template <typename T = MvUi::Control>
    T* controlOf(int index) {
        for (std::size_t i = 0; i < SettingsPageRows.size(); ++i)
            if (SettingsPageRows[i].index == index) return dynamic_cast<T*>(grid().children[2 * i + 1].get());
        return nullptr;
    }
    // Searches one page by the button's text, because the same text can occur on several pages:
    // "Reload settings" is on pages 0 and 1. The result is null if nothing matches.
    MvUi::Control* button(int page, const std::u16string& text) {
        MvUi::Control* found = nullptr;
        panel->getTabView(page)->visit([&](MvUi::View* v) {
            auto* b = dynamic_cast<MvUi::_TxtOverlay<MvUi::_Kick<MvUi::_BitmapButton>>*>(v);
            if (b && b->text == text) found = b;
            return found != nullptr;
        });
        return found;
    }
    // Plays a momentary button without the mouse: the listener is called while the value is at its
    // maximum, and the value then falls back to 0. Questions and folder dialogs are answered
    // inside that call, so a test has to queue reply() or dialogAnswers before it presses.
    void press(MvUi::Control* b) {
        b->setValue(b->max);
        b->getListener()->valueChanged(b);
        b->setValue(0);
    }
    // Draws the whole frame into a recorder, which runs the drawing code of the visible page
    // without a real window.
    void paint() {
        MvUiTest::RecordingContext context(ui->frame()->viewRect);
        ui->frame()->drawRect(context, ui->frame()->viewRect);
    }
    fs::path ini() { return fs::path(u8(plugin->dataFolder())) / "settings.ini"; }
};

TEST_F(Setup, PagesAndTheSettingsGridInCatalogueOrder) {
    std::vector<std::u16string> titles;
    for (int i = 0; i < panel->getTabCount(); ++i)
        titles.push_back(
            static_cast<MvUi::TabbedPane::TabButton*>(panel->tabs[std::size_t(i)].button.get())->text);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Settings", u"Places", u"MIDI / External Controls",
                                                   u"AssignableAutomation", u"Outputs", u"About"}));
    // 44 rows with a label and a control each; the loop below depends on this and on labels having
    // the even positions.
    ASSERT_EQ(grid().children.size(), 88u);
    for (std::size_t i = 0; i < SettingsPageRows.size(); ++i) {
        auto* label = dynamic_cast<MvUi::TextLabel*>(grid().children[2 * i].get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, SettingsPageRows[i].label);
    }
    // One row of each kind stands for its group: 18 is a menu, 20 a number that can be typed or
    // dragged.
    EXPECT_NE(controlOf<MvUi::OptionMenu>(18), nullptr);
    EXPECT_NE(controlOf<MvUi::SlidingTextEdit>(20), nullptr);
    EXPECT_NE(button(0, u"Reload settings"), nullptr);
    EXPECT_NE(button(1, u"Add path"), nullptr);
}

// Each control shows the setting's value when it draws, and a change
// reported by the control is stored and announced once.
TEST_F(Setup, ControlsFollowTheirSettingsAndAnnounceOnlyChanges) {
    // These go straight into the settings, behind the controls' backs, so the draw below is the
    // only thing that can bring the values across.
    settings.usePlaces = true;
    settings.sampleFormat = 1;
    settings.undoQueueSize = -1;
    for (int index : {10, 45, 20}) {
        MvUiTest::RecordingContext context(ui->frame()->viewRect);
        controlOf(index)->draw(context);
    }
    EXPECT_EQ(controlOf(10)->getValue(), 1.0);
    EXPECT_EQ(controlOf(45)->getValue(), 1.0);
    // The undo queue's -1 is shown as a word, not as a number.
    EXPECT_EQ(controlOf<MvUi::SlidingTextEdit>(20)->formatValue(), u"Unlimited");

    MvUi::Control* check = controlOf(10);
    // Off and on again ends at the starting value, but each step is a change of its own, hence two
    // events with index 10.
    check->setValueAndNotify(0);
    check->setValueAndNotify(1);
    EXPECT_TRUE(settings.usePlaces);
    EXPECT_EQ(events, (std::vector<int>{10, 10}));
    events.clear();
    check->notifyValueChanged();  // reports the value it already holds
    EXPECT_TRUE(events.empty());

    // Typed texts go through the row's own reading and range.
    struct Case {
        int index;
        const char16_t* typed;
        double stored;
    } cases[] = {{20, u"UNLIMITED", -1}, {21, u"20", 12}, {38, u"-9", -4}};
    // The setting still holds -1 from above. Without another value here, typing "unlimited" would
    // change nothing and the event for row 20 expected below would not come.
    settings.undoQueueSize = 10;
    for (const Case& c : cases) {
        auto* e = controlOf<MvUi::SlidingTextEdit>(c.index);
        MvUiTest::RecordingContext context(ui->frame()->viewRect);
        e->draw(context);  // as the user sees it
        double v = 0;
        // The parser reports through its result whether the text could be read and puts the number
        // in v; only then is the control set.
        ASSERT_TRUE(e->valueParser(c.typed, v));
        e->setValueAndNotify(v);
        EXPECT_EQ(*settingValue(settings, c.index), c.stored) << c.index;
    }
    EXPECT_EQ(events, (std::vector<int>{20, 21, 38}));
}

TEST_F(Setup, TooltipsSwitchAtOnceAndOtherUiSizesAskTheHost) {
    // The switch is set on and drawn first, so the control holds 1 and the 0 that follows counts
    // as a change.
    settings.enableTooltips = true;
    MvUi::Control* tips = controlOf(19);
    MvUiTest::RecordingContext context(ui->frame()->viewRect);
    tips->draw(context);
    tips->setValueAndNotify(0);
    EXPECT_FALSE(settings.enableTooltips);
    EXPECT_EQ(ui->frame()->getTooltipSupport(), nullptr);
    tips->setValueAndNotify(1);
    EXPECT_NE(ui->frame()->getTooltipSupport(), nullptr);

    // The knob mode reaches the frame at once.
    settings.knobMode = 1;
    // Drawn at 1, so that 2 is a change. The frame's property is one less than the setting in both
    // cases: 2 gives 1, and 1 gives 0.
    controlOf(26)->draw(context);
    controlOf(26)->setValueAndNotify(2);
    EXPECT_EQ(ui->frame()->getProperty(MvUi::kKnobModeProperty), 1u);
    controlOf(26)->setValueAndNotify(1);
    EXPECT_EQ(ui->frame()->getProperty(MvUi::kKnobModeProperty), 0u);

    // A host that refuses to resize: the value stays, with the warning.
    // The window opens at the smallest size, whatever the file said.
    attachHost(*plugin);
    // The size is written while the editor is closed, so the next open starts from it.
    ui->close();
    settings.uiSize = 0;
    ui->open(reinterpret_cast<void*>(uintptr_t(77)));
    // The earlier panel belonged to the editor that was closed. It must be looked up again before
    // controlOf, which reads the pages through it, is used.
    panel = dynamic_cast<SetupView*>(dynamic_cast<MvUi::TabbedPane*>(ui->findView(kTabsKey))->getTabView(1));
    ASSERT_NE(panel, nullptr);
    controlOf(18)->draw(context);
    // Only questions and warnings raised by the size change are to be counted below.
    asked.clear();
    int w = 0, h = 0;
    ASSERT_TRUE(ui->getSize(w, h));
    // The test needs a real request to the host. A window that already has the largest width would
    // give it nothing to refuse.
    ASSERT_LT(w, 1280) << "the window is already as large as the largest size";
    controlOf(18)->setValueAndNotify(3);
    EXPECT_EQ(settings.uiSize, 3);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(
        asked[0].text,
        u"Host does not appear to support dynamic resizing of window.Close and re-open the UI to affect "
        u"the new settings.");
}

TEST_F(Setup, TheSkinMenuListsTheSkinFilesAndThePeaksFolderIsTypedOrBrowsed) {
    auto* skins = controlOf<MvUi::OptionMenu>(41);
    ASSERT_NE(skins, nullptr);
    settings.skin = u"gone.skin";
    // The entries are filled in when the menu is about to open, so beginEdit has to come before
    // the count. As no file is called gone.skin, no entry is marked as current.
    skins->getListener()->beginEdit(skins);  // the menu is opened
    ASSERT_EQ(skins->getNumEntries(), int(ui->skinNames.size()));
    EXPECT_EQ(skins->currentIndex, -1) << "no entry names the chosen skin";
    events.clear();
    // The menu's value is the position of an entry, so 0 chooses the first skin name.
    skins->setValueAndNotify(0);
    EXPECT_EQ(settings.skin, ui->skinNames[0]);
    EXPECT_TRUE(events.empty()) << "the skin menu sends no event";

    // Row 43 holds a view made of several parts and not a single control, so it is fetched as a
    // plain View; controlOf would cast it to a Control.
    MvUi::View* pane = nullptr;
    for (std::size_t i = 0; i < SettingsPageRows.size(); ++i)
        if (SettingsPageRows[i].index == 43) pane = grid().children[2 * i + 1].get();
    ASSERT_NE(pane, nullptr);
    MvUi::TextEdit* edit = nullptr;
    MvUi::Control* browse = nullptr;
    // The callback returns false throughout so that the visit goes on and finds both parts: the
    // text field by its type, the browse button by its tag 2.
    pane->visit([&](MvUi::View* v) {
        if (auto* t = dynamic_cast<MvUi::TextEdit*>(v)) edit = t;
        if (auto* c = dynamic_cast<MvUi::Control*>(v); c && c->tag == 2) browse = c;
        return false;
    });
    ASSERT_TRUE(edit && browse);
    edit->setText(u"/typed/peaks");
    edit->getListener()->valueChanged(edit);
    EXPECT_EQ(settings.peaksFolder, u"/typed/peaks");
    // Each press uses up one queued answer. The empty one is a cancelled dialog and must leave the
    // typed folder alone; the next one names a real folder.
    dialogAnswers.push_back(std::nullopt);
    press(browse);
    EXPECT_EQ(settings.peaksFolder, u"/typed/peaks") << "cancelled";
    dialogAnswers.push_back(u16(tmp.path()));
    press(browse);
    EXPECT_EQ(settings.peaksFolder, u16(tmp.path()));
    EXPECT_EQ(dialogs.back().mode, FileDialogRequest::Folder);
}

// A question first; only the affirmative answer saves or reloads, and what
// is saved reads back through configparser.
TEST_F(Setup, SaveAndReloadAskFirstAndRoundTripThroughTheIniFile) {
    // Writes a known file directly, with no question. The values changed afterwards differ from
    // it, so a save that ignored the answer would show up in the byte comparison.
    settings.showNotifications = true;
    plugin->settings().saveSettings();
    auto bytes = [&] {
        std::ifstream in(ini(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    settings.showNotifications = false;
    settings.undoQueueSize = 35;
    settings.octaveOffset = -2;
    // The replies are button positions: 1 declines and 0 agrees, here and in the other tests.
    reply(1);
    press(button(0, u"Save settings"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, u"Save settings");
    EXPECT_EQ(asked[0].text, u"Save settings? This will overwrite existing data.");
    EXPECT_EQ(bytes(), before) << "declined: nothing written";

    reply(0);
    press(button(0, u"Save settings"));
    ASSERT_TRUE(fs::exists(ini()));
    // An independent parser checks the file. It must be UTF-16 with a byte order mark; optionxform
    // = str keeps the keys' case, which configparser would otherwise fold to lower case, and
    // interpolation is off so that a percent sign stays plain text. The switch that was turned off
    // is stored as 0.
    const auto r = MvTest::python(
        "import sys, configparser\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-16')\n"
        "s = c['Settings']\n"
        "print(s['ShowNotifications'], s['UndoQueueSize'], s['OctaveOffset'])\n",
        {ini().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 35 -2\n");

    // Memory holds 7 and the file 35, so the value tells which one won: 7 after declining, 35
    // after agreeing.
    settings.undoQueueSize = 7;
    reply(1);
    press(button(1, u"Reload settings"));
    EXPECT_EQ(settings.undoQueueSize, 7);
    reply(0);
    press(button(1, u"Reload settings"));
    EXPECT_EQ(settings.undoQueueSize, 35);
    EXPECT_EQ(settings.octaveOffset, -2);

    // Every numbered row of the page: a value away from the current one is
    // saved, read back by configparser under its capitalised key, and
    // brought back by a reload after it was changed again.
    std::map<int, int> expect;
    std::string keys;
    for (const SettingRow& row : SettingsPageRows) {
        // Rows whose setting is not a number yield nothing here and are left out of both lists.
        const auto now = settingValue(settings, row.index);
        if (!now) continue;
        // Picks the end of the range the setting is not at: a switch that is on goes to 0, one
        // that is off goes to 1, and a value in the middle goes to the maximum.
        const int v = int(*now) == row.maximum ? row.minimum : row.maximum;
        storeSetting(settings, row.index, v);
        // The expected value is read back from the settings, so it is what they really hold after
        // storing and not just what was asked for.
        expect[row.index] = int(*settingValue(settings, row.index));
        keys += u8(ZV::Settings::keyOf(row.name)) + " ";
    }
    // Guards against an empty pass: if settingValue stopped answering, the comparisons below would
    // have next to nothing to compare.
    ASSERT_GT(expect.size(), 40u);
    reply(0);
    press(button(0, u"Save settings"));
    const auto all = MvTest::python(
        "import sys, configparser\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-16')\n"
        "print(' '.join(c['Settings'][k] for k in sys.argv[2].split()))\n",
        {ini().string(), keys});
    ASSERT_EQ(all.status, 0) << all.err;
    // The expected line is built in catalogue order, like the list of keys given to the script.
    // Walking the map instead would sort by index and could mix up the columns.
    std::string want;
    for (const SettingRow& row : SettingsPageRows)
        if (expect.count(row.index)) want += (want.empty() ? "" : " ") + std::to_string(expect[row.index]);
    EXPECT_EQ(all.out, want + "\n");
    // Every value is moved off the saved one, 0 to 1 and anything else towards 0, so that only a
    // working reload can bring them back.
    for (const auto& [index, v] : expect) storeSetting(settings, index, v == 0 ? 1 : 0);
    reply(0);
    press(button(1, u"Reload settings"));
    for (const auto& [index, v] : expect) EXPECT_EQ(*settingValue(settings, index), v) << index;
}

// The default tables' copies: program-change mode and controllers go
// together, the bank-select switch never.
TEST_F(Setup, DefaultTableCopiesLeaveTheBankSelectSwitchAlone) {
    // The two buttons are in no view. Having the panel as listener and the right tag is enough,
    // since press calls the listener directly: tag 2 copies the settings into the engine, tag 3
    // the engine into the settings.
    MvUi::_TxtOverlay<MvUi::_Kick<MvUi::_BitmapButton>> load(panel, 2, u"Load defaults"),
        save(panel, 3, u"Save defaults");
    // The two sides are made to differ, the switch included: on in the settings, off in the
    // engine. A copy that took the switch along would turn it on.
    settings.programChangeMode = 2;
    settings.externalControllers[3].ctrl = 74;
    settings.useBankSelect = true;
    plugin->useBankSelect = false;
    reply(0);
    press(&load);
    EXPECT_EQ(int(plugin->programChangeMode), 2);
    EXPECT_EQ(plugin->externalControllers[3].ctrl, 74);
    EXPECT_FALSE(plugin->useBankSelect);

    // The other direction, with new values in the engine. The settings' switch is still on and
    // must survive although the engine's is off.
    plugin->programChangeMode = ZV::ProgChangeMode(0);
    plugin->externalControllers[3].ctrl = 1;
    reply(0);
    press(&save);
    EXPECT_EQ(settings.programChangeMode, 0);
    EXPECT_EQ(settings.externalControllers[3].ctrl, 1);
    EXPECT_TRUE(settings.useBankSelect);
}

// Two places, A and B, in folders that exist. The list is set after the base constructor has
// emptied it, and the table is then reloaded and laid out, because the clicks take their positions
// from the cell rectangles.
struct Places : Setup {
    MvUi::DataTable* table = nullptr;
    fs::path a, b;
    Places() {
        a = tmp / "a";
        b = tmp / "b";
        fs::create_directories(a);
        fs::create_directories(b);
        settings.places = {{u16(a), u"A"}, {u16(b), u"B"}};
        panel->selectTab(1);
        table = panel->placesTable();
        table->reload();
        ui->frame()->layout();
    }
    // The point is in the coordinates of the table's content view, whose own mouse handlers
    // receive it.
    MvUi::Point centre(int row, int column) {
        const MvUi::Rect r = table->contentView->getCellRect(row, column);
        return MvUi::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A full press and release on the middle of a cell. The extra flags go with the press alone.
    void click(int row, int column, MvUi::ButtonState extra = 0) {
        auto& list = *table->contentView;
        list.onMouseDown(centre(row, column), MvUi::kLButton | extra);
        list.onMouseUp(centre(row, column), MvUi::kLButton);
    }
    std::vector<std::u16string> names() const {
        std::vector<std::u16string> out;
        for (auto& p : settings.places) out.push_back(p.second);
        return out;
    }
};

TEST_F(Places, PaintedButtonsDeleteAndMoveWithOneEventPerChange) {
    events.clear();
    paint();
    EXPECT_TRUE(events.empty()) << "painting sends nothing";

    // The left half of the rocker moves the current place down a row.
    click(0, 2);
    // The click on the path in column 2 only made the row current; it changed nothing in the list.
    EXPECT_EQ(table->currentRow, 0);
    const MvUi::Rect r = table->contentView->getCellRect(0, 0);
    auto& list = *table->contentView;
    // Two pixels left of the middle is enough to hit the left half. A goes from row 0 to row 1,
    // and the current row follows it.
    list.onMouseDown(MvUi::Point(centre(0, 0).x - 2, centre(0, 0).y), MvUi::kLButton);
    list.onMouseUp(MvUi::Point(centre(0, 0).x - 2, centre(0, 0).y), MvUi::kLButton);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"B", u"A"}));
    EXPECT_EQ(table->currentRow, 1);
    EXPECT_EQ(events, (std::vector<int>{53}));
    (void)r;

    // Moving the last row down moves nothing and sends nothing.
    events.clear();
    list.onMouseDown(MvUi::Point(centre(1, 0).x - 2, centre(1, 0).y), MvUi::kLButton);
    list.onMouseUp(MvUi::Point(centre(1, 0).x - 2, centre(1, 0).y), MvUi::kLButton);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"B", u"A"}));
    EXPECT_TRUE(events.empty());

    // Delete, without a question.
    click(0, 2);
    // The click before this selected B without an event, so the single 53 expected below comes
    // from the deletion in column 1.
    asked.clear();
    click(0, 1);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"A"}));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(events, (std::vector<int>{53}));
}

// Held, the rocker moves the place again each time the pointer enters a
// half; outside the button nothing moves.
TEST_F(Places, HoldingTheRockerMovesOncePerHalfEntered) {
    // The third place reuses folder a, as only the names are compared. The table must be reloaded
    // and laid out again to have a third row.
    settings.places.push_back({u16(a), u"C"});
    table->reload();
    ui->frame()->layout();
    click(1, 2);
    auto& list = *table->contentView;
    const MvUi::Point c = centre(1, 0);
    // All points are taken from row 1 before anything moves. The place changes rows while the
    // button is held, but the pointer stays over the cell that was pressed.
    const MvUi::Point left(c.x - 2, c.y), right(c.x + 2, c.y), outside(c.x, c.y + 200);
    // B is current in A, B, C and goes up to row 0, which gives B, A, C; the moves that follow
    // carry the same place.
    list.onMouseDown(right, MvUi::kLButton);  // up: B above A
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"B", u"A", u"C"}));
    list.onMouseMoved(left, MvUi::kLButton);  // down again from row 0
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    // Leaving the button moves nothing but ends the stay in the left half. Coming back therefore
    // counts as a new entry, and B goes down from row 1 to row 2.
    list.onMouseMoved(outside, MvUi::kLButton);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    list.onMouseMoved(left, MvUi::kLButton);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"A", u"C", u"B"}));
    list.onMouseUp(left, MvUi::kLButton);
}

TEST_F(Places, ADoubleClickEditsAndTypedPathsAreChecked) {
    click(0, 2);
    EXPECT_EQ(table->editRow, -1) << "a single click only selects";
    // The double-click flag comes with the press and opens the editor at once, filled with the
    // stored path. An editRow of -1 means that no cell is being edited.
    table->contentView->onMouseDown(centre(0, 2), MvUi::kLButton | MvUi::kDoubleClick);
    EXPECT_EQ(table->editRow, 0);
    EXPECT_EQ(table->editColumn, 2);
    ASSERT_TRUE(table->editor);
    EXPECT_EQ(table->editor->getText(), u16(a));

    // The cases run on the same row and build on each other. An existing folder is stored without
    // a question; a missing one and an empty text are asked about, and declining keeps b; agreeing
    // stores the missing path as typed.
    struct Case {
        std::u16string typed;
        int answer;  // -1: no question
        std::u16string stored;
    } cases[] = {
        {u16(b), -1, u16(b)},
        {u16(tmp / "missing"), 1, u16(b)},
        {u"", 1, u16(b)},
        {u16(tmp / "missing"), 0, u16(tmp / "missing")},
    };
    for (const Case& c : cases) {
        asked.clear();
        events.clear();
        if (c.answer >= 0) reply(c.answer);
        // The text goes to the model directly, as a finished edit of column 2, so the question is
        // asked inside this call and its reply must be queued already.
        panel->placesModel().setCellText(0, 2, c.typed, *table);
        EXPECT_EQ(settings.places[0].first, c.stored);
        ASSERT_EQ(asked.size(), c.answer >= 0 ? 1u : 0u);
        if (c.answer >= 0) {
            EXPECT_EQ(asked[0].title, u"Path does not exist");
            EXPECT_EQ(asked[0].text, u"No such directory: " + c.typed + u". Use this value anyway?");
        }
        EXPECT_EQ(events, (std::vector<int>{53})) << "sent also when declined";
    }
}

TEST_F(Places, BrowseAndAddThroughTheFolderSelector) {
    const fs::path c = tmp / "c";
    fs::create_directories(c);
    click(1, 2);
    // The cancelled dialog comes first. The second one must then open in folder b, which shows
    // that cancelling left the row's path as it was.
    dialogAnswers.push_back(std::nullopt);
    click(1, 4);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"A", u"B"}));
    dialogAnswers.push_back(u16(c));
    click(1, 4);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].mode, FileDialogRequest::Folder);
    EXPECT_EQ(dialogs[1].folder, u16(b));
    // A newly browsed folder also clears the row's name, since B described the old one.
    EXPECT_EQ(settings.places[1], (std::pair<std::u16string, std::u16string>{u16(c), u""}));

    // Folder a is already in row 0; adding it a second time still appends a row.
    dialogAnswers.push_back(u16(a));
    press(button(1, u"Add path"));
    ASSERT_EQ(settings.places.size(), 3u);
    EXPECT_EQ(settings.places[2].first, u16(a));
}

struct Controllers : Setup {
    MvUi::DataTable* table = nullptr;
    SetupView::XCtrlModel* model = nullptr;
    Controllers() {
        panel->selectTab(2);
        table = panel->xctrlTable();
        model = &panel->xctrlModel();
        table->reload();
        ui->frame()->layout();
    }
    // The middle of the cell is first mapped back to a row and column. A wrong rectangle then
    // fails here by name, not later as a puzzling learning state.
    void clickLearn(int row) {
        const MvUi::Rect r = table->contentView->getCellRect(row, 3);
        const MvUi::Point p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        const auto cell = table->contentView->cellAt(p);
        EXPECT_EQ(cell.row, row);
        EXPECT_EQ(cell.column, 3);
        table->contentView->onMouseDown(p, MvUi::kLButton);
        table->contentView->onMouseUp(p, MvUi::kLButton);
    }
    // What the learn column shows, row by row.
    std::vector<std::u16string> learnTexts() {
        std::vector<std::u16string> out;
        for (int row = 0; row < 16; ++row) {
            MvUiTest::RecordingContext context(MvUi::Rect(0, 0, 100, 20));
            model->drawCell(context, MvUi::Rect(0, 0, 100, 20), row, 3, 0, *table);
            out.push_back(context.calls.empty() ? u"" : context.calls.back().text);
        }
        return out;
    }
    // The expected column: one row listening at most, and none for -1.
    std::vector<std::u16string> learning(int row) {
        std::vector<std::u16string> out(16, u"<Learn>");
        if (row >= 0) out[std::size_t(row)] = u"[Listening]";
        return out;
    }
    // Through the engine on another thread, as the host's audio thread would.
    void play(std::initializer_list<MvPlug::MidiEvent> events) {
        // The events are handed over one by one, then one block of 64 samples is rendered. The
        // AllocGuard exists during the rendering only. The join comes before any check, so the
        // results are complete and nothing else is touching the engine.
        plugin->setBlockSize(64);
        EngineTest::Render r(64);
        std::thread audio([&] {
            for (const MvPlug::MidiEvent& e : events) plugin->processEvents(&e, 1);
            r.record = false;
            MvTest::AllocGuard guard;
            r.block(*plugin, 64);
        });
        audio.join();
    }
};

TEST_F(Controllers, SixteenRowsLearnPerRowFromControlChangesOnly) {
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(model->numRows(*table), 16);
    EXPECT_EQ(std::u16string(model->columns[0].title), u"External Control");
    // With every controller at 0, any other number found later must have been learnt.
    for (auto& c : plugin->externalControllers) c.ctrl = 0;

    EXPECT_EQ(learnTexts(), learning(-1));
    clickLearn(4);
    EXPECT_EQ(learnTexts(), learning(4));
    clickLearn(6);
    EXPECT_EQ(learnTexts(), learning(6)) << "learning moves to the other row";
    MvUiTest::RecordingContext first(MvUi::Rect(0, 0, 200, 20));
    model->drawCell(first, MvUi::Rect(0, 0, 200, 20), 0, 0, 0, *table);
    EXPECT_EQ(first.calls.back().text, u"External Controller 01");

    // By their status bytes these are a note-on (0x9n) and a pitch bend (0xEn). The 0xBn messages
    // below are control changes, whose first data byte is the controller number: 0xB5, 74 is
    // controller 74 on channel 6.
    play({MvPlug::MidiEvent::make(0x93, 60, 100, 0), MvPlug::MidiEvent::make(0xE0, 0, 80, 0)});
    EXPECT_EQ(model->controller(6), 0) << "notes and pitch bends are not learnt";
    play({MvPlug::MidiEvent::make(0xB5, 74, 10, 0)});
    EXPECT_EQ(model->controller(6), 74) << "on any channel";
    // Learning doesn't stop at the first match. The row keeps listening until it is clicked again,
    // so 71 takes the place of 74.
    play({MvPlug::MidiEvent::make(0xB0, 71, 10, 0)});
    EXPECT_EQ(model->controller(6), 71) << "a second one replaces the first";
    EXPECT_EQ(model->controller(4), 0);

    // A click on the listening row switches learning off, after which controller 20 must leave 71
    // in place.
    clickLearn(6);
    EXPECT_EQ(learnTexts(), learning(-1));
    play({MvPlug::MidiEvent::make(0xB0, 20, 10, 0)});
    EXPECT_EQ(model->controller(6), 71);

    // Closing the editor while listening ends learning and its listener.
    clickLearn(2);
    ui->close();
    play({MvPlug::MidiEvent::make(0xB0, 21, 10, 0)});
    // Read from the engine's table, because model belonged to the panel of the editor that was
    // closed.
    EXPECT_EQ(plugin->externalControllers[2].ctrl, 0);
}

// The cases run in order on row 1. After 2, the -5 is raised to 0, and text that is no number
// keeps what was there before, so junk leaves that 0; 127 is stored as it is.
TEST_F(Controllers, OffsetsAreTypedAndHeldToTheRange) {
    struct Case {
        const char16_t* typed;
        int stored;
    } cases[] = {{u"2", 2}, {u"-5", 0}, {u"junk", 2}, {u"127", 127}};
    plugin->externalControllers[1].offset = 9;
    int previous = 9;
    for (const Case& c : cases) {
        model->setCellText(1, 2, c.typed, *table);
        EXPECT_EQ(plugin->externalControllers[1].offset,
                  std::u16string(c.typed) == u"junk" ? previous : c.stored)
            << MvLib::toUtf8(c.typed);
        // Remembered for the next case, which may have to show that nothing changed.
        previous = plugin->externalControllers[1].offset;
    }
    // Shift-drags count ten increments per step of ten pixels.
    EXPECT_FLOAT_EQ(model->offsetEdit->fineDivisor, 0.1f);
}

TEST_F(Controllers, ACtrlClickOnAnOffsetSetsItToZero) {
    plugin->externalControllers[1].offset = 9;
    // The offset was written behind the table's back, so the table is reloaded before the click.
    table->reload();
    const MvUi::Rect r = table->contentView->getCellRect(1, 2);
    const MvUi::Point p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    table->contentView->onMouseDown(p, MvUi::kLButton | MvUi::kControl);
    table->contentView->onMouseUp(p, MvUi::kLButton | MvUi::kControl);
    EXPECT_EQ(plugin->externalControllers[1].offset, 0);
}

struct Automation : Setup {
    MvUi::DataTable* table = nullptr;
    SetupView::AutoParamModel* model = nullptr;
    Automation() {
        panel->selectTab(3);
        table = panel->autoParamTable();
        model = &panel->autoParamModel();
        table->reload();
        ui->frame()->layout();
    }
    std::u16string nameOf(int row) {
        MvUiTest::RecordingContext context(MvUi::Rect(0, 0, 200, 20));
        model->drawCell(context, MvUi::Rect(0, 0, 200, 20), row, 0, 0, *table);
        return context.calls.empty() ? u"" : context.calls.back().text;
    }
    // A drag of the offset cell by dx pixels to the right and dy down.
    void drag(int row, double dx, double dy, MvUi::ButtonState extra = 0) {
        // The drag calls the model's own handlers with the row and column given, so the pointer
        // may leave the cell without the target changing. With dx and dy at 0 it is a plain click.
        const MvUi::Rect r = table->getCellRect(row, 1);
        const MvUi::Point at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        model->onCellMouseDown(at, MvUi::kLButton | extra, row, 1, *table);
        model->onCellMouseMoved(MvUi::Point(at.x + dx, at.y + dy), MvUi::kLButton | extra, row, 1, *table);
        model->onCellMouseUp(MvUi::Point(at.x + dx, at.y + dy), MvUi::kLButton | extra, row, 1, *table);
    }
};

TEST_F(Automation, ACtrlClickOnAnOffsetSetsItToZero) {
    // A value other than 0 comes first, or the click could not be seen to do anything.
    model->setCellText(5, 1, u"0.5", *table);
    ASSERT_FLOAT_EQ(model->offset(5), 0.5f);
    drag(5, 0, 0, MvUi::kControl);
    EXPECT_FLOAT_EQ(model->offset(5), 0.0f);
}

TEST_F(Automation, RowsTypedOffsetsAndDragSteps) {
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(model->numRows(*table), 128);
    // Names have at least two digits, so 0 becomes 00, while 127 keeps its three.
    EXPECT_EQ(nameOf(0), u"Param 00");
    EXPECT_EQ(nameOf(99), u"Param 99");
    EXPECT_EQ(nameOf(127), u"Param 127");

    // The order matters: 2 is lowered to 1, junk then keeps that 1, and -3 is raised to 0.
    struct Case {
        const char16_t* typed;
        float stored;
    } cases[] = {{u"0.5", 0.5f}, {u"2", 1.0f}, {u"junk", 1.0f}, {u"-3", 0.0f}};
    for (const Case& c : cases) {
        model->setCellText(5, 1, c.typed, *table);
        EXPECT_EQ(plugin->automationOffsets[5], c.stored) << MvLib::toUtf8(c.typed);
    }

    // Starting from 0.5 leaves room both ways, so the limits can't cut the drag short. Twenty
    // pixels change the offset by 0.2, which is 0.01 a pixel; with shift the same way gives 0.02,
    // a tenth. The direction is left open by the absolute value.
    plugin->automationOffsets[7] = 0.5f;
    drag(7, 0, -20);
    const float plain = plugin->automationOffsets[7];
    EXPECT_NEAR(std::abs(plain - 0.5f), 0.2f, 1e-4);
    plugin->automationOffsets[7] = 0.5f;
    drag(7, 0, -20, MvUi::kShift);
    EXPECT_NEAR(std::abs(plugin->automationOffsets[7] - 0.5f), 0.02f, 1e-4);
}

// Joining a mono pair: one name over both rows, one stereo bus for the
// host in place of two mono ones, announced with the engine's mutex free.
TEST_F(Setup, OutputSwitchesJoinAndSplitMonoPairs) {
    SetupView::OutputView& view = *panel->outputView();
    auto buses = [&] {
        std::vector<std::pair<int, int>> out;
        for (const auto& b : plugin->outputBuses()) out.emplace_back(b.start, b.pins);
        return out;
    };
    // Brings the published bus list in line with the outputs before it is recorded. The host is
    // attached only afterwards, so its log starts with the first switch.
    plugin->publishOutputBuses();
    const auto before = buses();
    // Four stereo outputs and eight mono ones make twelve buses.
    ASSERT_EQ(before.size(), 12u);
    TestHost& host = attachHost(*plugin);
    std::vector<bool> mutexFree;
    auto outputs = ui->listen([&](const Event& e) {
        if (e.kind != OutputsChangedKind) return;
        bool free = false;
        // Tried from another thread for the same reason as in TestHost: the listener runs on the
        // thread that made the change.
        std::thread other([&] { free = ZV::Zelvic::TryLock(*plugin).owns(); });
        other.join();
        mutexFree.push_back(free);
    });
    int menus = 0;
    auto rebuilt = ui->listen([&](const Event& e) { menus += e.kind == OutputsChangedKind; });

    // The switch of output 4 also governs output 5: both get two channels, and the name label of 5
    // is hidden because the one of 4 stands for the pair.
    view.switchOf(4)->setValueAndNotify(1);
    EXPECT_EQ(plugin->outputs[4].channels, 2);
    EXPECT_EQ(plugin->outputs[5].channels, 2);
    EXPECT_TRUE(view.nameLabel(4)->isVisible());
    EXPECT_FALSE(view.nameLabel(5)->isVisible());
    EXPECT_EQ(view.nameLabel(4)->text, plugin->outputs[4].name);
    auto joined = buses();
    ASSERT_EQ(joined.size(), 11u);
    // The four stereo buses before it take pins 0 to 7, so the joined pair starts at pin 8 with
    // two pins.
    EXPECT_EQ(joined[4], (std::pair<int, int>{8, 2}));
    EXPECT_EQ(mutexFree, std::vector<bool>{true}) << "the panes hear of it with the mutex free";
    EXPECT_EQ(host.mutexFree, std::vector<bool>{true}) << "and so does the host";
    EXPECT_EQ(host.buses, 11u);
    EXPECT_EQ(menus, 1);

    view.switchOf(4)->setValueAndNotify(0);
    EXPECT_TRUE(view.nameLabel(5)->isVisible());
    // Splitting must give back the same list, with the same starts and pin counts, and not just
    // twelve buses.
    EXPECT_EQ(buses(), before);

    // The four stereo outputs only show their state.
    EXPECT_FALSE(view.switchOf(0)->isMouseEnabled());
    EXPECT_TRUE(view.switchOf(6)->isMouseEnabled());
    // Even when the control reports a change that the mouse could not have made, the stereo output
    // keeps its two channels.
    view.switchOf(2)->setValueAndNotify(0);
    EXPECT_EQ(plugin->outputs[2].channels, 2);

    // Loading the defaults shows them at once.
    plugin->settings().outputs = ZV::OutputBusTable();
    // Outputs 8 and 9 are joined by hand, past the switch, so the names have to be made here and
    // the view told to refresh. The default table in the settings has them separate, which the
    // load must bring back.
    plugin->outputs[8].channels = plugin->outputs[9].channels = 2;
    plugin->outputs[8].makeName();
    plugin->outputs[9].makeName();
    view.refresh();
    EXPECT_FALSE(view.nameLabel(9)->isVisible());
    // Another button that is in no view: with the panel as listener, tag 6 copies the settings'
    // output table into the engine.
    MvUi::_TxtOverlay<MvUi::_Kick<MvUi::_BitmapButton>> load(panel, 6, u"Load defaults");
    reply(0);
    press(&load);
    EXPECT_TRUE(view.nameLabel(9)->isVisible());
    EXPECT_EQ(view.switchOf(8)->getValue(), 0.0);
    EXPECT_EQ(buses(), before);
}

TEST_F(Setup, AboutLinesNameTheProductAndTheRexLibrary) {
    SetupView::AboutView about(*ui);
    const auto lines = about.lines();
    // Finding the text at position 0 means that the line starts with it; what follows may vary.
    EXPECT_EQ(lines[0].rfind(u"Zelvic Software Sampler ", 0), 0u);
    EXPECT_NE(lines[1].find(u".example"), std::u16string::npos);
    EXPECT_EQ(lines[9], u"Zelvic is built with MvPlug, a cross platform toolkit for audio plug-ins.");
    EXPECT_EQ(lines[12], u"The MvUi interface toolkit is a derivative of VSTGUI.");
    // Either text is right, depending on whether a handler was found on the machine that runs the
    // test.
    EXPECT_EQ(lines[14], plugin->hasRexHandler() ? u"REX Library loaded" : u"REX Library not loaded");
}

TEST_F(Setup, AboutLinesStartAtTheTopLeftAndStepByTheFontSizeAndSix) {
    SetupView::AboutView about(*ui);
    about.setViewSize(MvUi::Rect(10, 20, 600, 500));
    for (double size : {12.0, 20.0}) {
        MvUi::Font font(u"Sans", size);
        MvUiTest::TestStyle style;  // no position: the view's own corner
        // The style keeps only the address of the font, which lives for one turn of the loop.
        style.fontValue = &font;
        about.applyStyle(style);
        MvUiTest::RecordingContext c(MvUi::Rect(0, 0, 700, 600));
        about.draw(c);
        // An empty style is applied before the font goes out of scope, so that the view is not
        // left with this turn's font.
        MvUiTest::TestStyle none;
        about.applyStyle(none);
        const auto drawn = c.of("drawString");
        ASSERT_GE(drawn.size(), 2u);
        EXPECT_EQ(drawn[0].points[0].x, 10) << size;
        // The y of a text is not the view's top edge, so the first line is only held to a band:
        // for size 12 above 20 and up to 38. The step between lines is exact, 18 for size 12 and
        // 26 for size 20.
        EXPECT_GT(drawn[0].points[0].y, 20) << size;
        EXPECT_LE(drawn[0].points[0].y, 20 + size + 6) << size;
        EXPECT_EQ(drawn[1].points[0].y - drawn[0].points[0].y, size + 6);
    }
}

}  // namespace
