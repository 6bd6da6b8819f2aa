// The "Automate" menu and the undoable attachment of a knob to a host
// automation slot.
#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "mvplug/tests/TestPlugins.h"
#include "mvui/testing/FakeMenu.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/FramePlatform.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/commands/AutomateMenu.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// With this factory installed, the editor can be opened without a real window.
MvUi::FramePlatform* headlessPart() {
    return new MvUiTest::HeadlessPlatform;
}

// A knob's parameter that keeps its slot in its own assignment record.
struct Knob : MvPlugTest::ValueParameter, MvPlug::AssignableAutomation {
    using ValueParameter::ValueParameter;
    // An index of -2 leaves the stored one alone. Other values are kept, including -1, which means
    // tied to no slot.
    void setIndex(int i) override {
        if (i != -2) hostIndex = i;
    }
};

// The factory must be set before a test opens the editor, and the editor must be closed before the
// factory is taken away. The plug-in is declared ahead of the editor, which holds on to it, so it
// is destroyed after it.
struct Automate : ::testing::Test {
    Automate() { MvUi::setFramePlatformFactory(&headlessPart); }
    ~Automate() override {
        ui.close();
        MvUi::setFramePlatformFactory(nullptr);
    }
    // Null when no parameter holds the slot.
    MvPlug::AudioPlugin::Parameter* slot(int i) { return plugin->parameter(i).get(); }

    EngineTest::Plugin plugin;
    PluginUi ui{*plugin};
    MvLib::SharedRef<Knob> a = MvLib::makeRef<Knob>(u"A");
    MvLib::SharedRef<Knob> b = MvLib::makeRef<Knob>(u"B");
};

}  // namespace

TEST_F(Automate, TheMenuListsTheParametersAndChecksTheCurrentOne) {
    MvUiTest::ScopedFakeMenus menus;
    int32_t index = 2;
    EXPECT_FALSE(ui.showAutomateMenu(MvUi::Point(10, 20), nullptr, index)) << "no window";
    EXPECT_TRUE(menus.shown.empty());

    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    const std::vector<std::u16string> names = plugin->assignableParameterNames();
    menus.answers = {3 + 1};  // the second parameter
    // With fewer than two parameters there is no row 4, so the same answer must count as no
    // choice.
    ASSERT_EQ(ui.showAutomateMenu(MvUi::Point(10, 20), nullptr, index), names.size() > 1);
    ASSERT_EQ(menus.shown.size(), 1u);
    const auto& items = menus.shown[0].items;
    ASSERT_EQ(items.size(), names.size() + 3);
    EXPECT_EQ(items[0].text, u"Automate");
    EXPECT_TRUE(items[0].greyed);
    EXPECT_TRUE(items[1].separator);
    EXPECT_EQ(items[2].text, u"<none>");
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(items[i + 3].text, names[i]) << i;
        // The index is still 2 when the menu is built, so the check mark belongs on row 5.
        EXPECT_EQ(items[i + 3].checked, i == 2) << i;
    }
    EXPECT_EQ(menus.shown[0].where.x, 10);
    if (names.size() > 1) {
        EXPECT_EQ(index, 1);
    }

    struct Case {
        int answer;
        bool picked;
        int32_t index;
    } cases[] = {{2, true, -1}, {-1, false, 7}, {0, false, 7}};
    for (const Case& c : cases) {
        index = 7;
        menus.answers = {c.answer};
        EXPECT_EQ(ui.showAutomateMenu(MvUi::Point(0, 0), nullptr, index), c.picked) << c.answer;
        EXPECT_EQ(index, c.index) << c.answer;
    }
    // Nothing checked for an untied knob.
    index = -1;
    menus.answers = {-1};
    ui.showAutomateMenu(MvUi::Point(0, 0), nullptr, index);
    for (const auto& item : menus.shown.back().items) EXPECT_FALSE(item.checked);
}

TEST_F(Automate, TakingASlotUntiesItsHolderAndUndoGivesItBack) {
    // Attaching also writes the slot number into the index passed as first argument, so the knobs
    // start at 3 and 5.
    plugin->attachParameter(a->hostIndex, a, 3);
    plugin->attachParameter(b->hostIndex, b, 5);
    ASSERT_EQ(slot(3), a.get());
    const std::size_t steps = ui.undoActions().size();
    ui.attachAutomation(b.get(), 3, b.get());
    // Two knobs change, but they must share a single step, or one undo would restore just half of
    // the exchange.
    EXPECT_EQ(ui.undoActions().size(), steps + 1);
    EXPECT_EQ(ui.undoActions().back()->name(), std::u16string(u"automate"));
    EXPECT_EQ(ui.undoActions().back()->kind, 9);
    // Spells out both indices, then the holders of slots 3 and 5. "-1 3 B-" means that A is
    // untied, B sits in slot 3 and slot 5 is empty; "?" would show an unexpected holder.
    auto state = [&] {
        return std::to_string(a->hostIndex) + " " + std::to_string(b->hostIndex) + " " +
               (slot(3) == a.get()   ? "A"
                : slot(3) == b.get() ? "B"
                                     : "-") +
               (slot(5) == b.get() ? "B"
                : slot(5)          ? "?"
                                   : "-");
    };
    EXPECT_EQ(state(), "-1 3 B-");
    ui.undo();
    EXPECT_EQ(state(), "3 5 AB");
    ui.redo();
    EXPECT_EQ(state(), "-1 3 B-");
    // Back to "3 5 AB", the state from which the next attachment starts.
    ui.undo();

    // "<none>" unties; undo ties again.
    ui.attachAutomation(a.get(), -1, a.get());
    EXPECT_EQ(state(), "-1 5 -B");
    ui.undo();
    EXPECT_EQ(state(), "3 5 AB");

    // The slot it already holds: nothing visible, and its undo neither.
    ui.attachAutomation(a.get(), 3, a.get());
    EXPECT_EQ(state(), "3 5 AB");
    ui.undo();
    EXPECT_EQ(state(), "3 5 AB");
}

TEST_F(Automate, AnInvalidIndexReachesTheCallerWithNothingChanged) {
    plugin->attachParameter(a->hostIndex, a, 3);
    const std::size_t steps = ui.undoActions().size();
    // The rejected index surfaces as an exception. It has to leave the knob, its slot and the undo
    // list as they were.
    EXPECT_EQ(MvTest::errorOf([&] { ui.attachAutomation(a.get(), 200, a.get()); }), "Invalid index : 200");
    EXPECT_EQ(a->hostIndex, 3);
    EXPECT_EQ(slot(3), a.get());
    EXPECT_EQ(ui.undoActions().size(), steps);
    // The applying state must be left on the error path too, not just after a successful
    // attachment.
    EXPECT_FALSE(ui.isApplying());
}
