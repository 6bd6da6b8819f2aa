// The combo box: the value clamped to the entries, typed and numbered
// texts, the listener brackets, the preferred width, the scripted native
// combo's choices and keys, and the arrow button's faces.
#include <gtest/gtest.h>

#include "mvlib/InputData.h"
#include "mvui/controls/ComboBox.h"
#include "mvui/skin/SkinStyle.h"
#include "mvui/testing/FakeComboBox.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/tests/ControlHelpers.h"
#include "mvui/tests/TreeHelpers.h"
#include "sys/win/Headless.h"

using namespace MvUiTest;
using Sys::Win::ScopedHeadless;

namespace {

// The model only logs a renamed entry and leaves items alone, so entry 0 is still Bass after each
// commit in the tests below.
struct Entries : ListModel<ComboBox> {
    std::vector<std::u16string> items{u"Bass", u"Lead", u"Pad"};
    std::vector<std::string> log;
    int numItems(ComboBox&) override { return int(items.size()); }
    const std::u16string& getItemText(int i, ComboBox&) override { return items[std::size_t(i)]; }
    void setItemText(int i, const std::u16string& t, ComboBox&) override {
        log.push_back("set " + std::to_string(i) + " " + std::string(t.begin(), t.end()));
    }
};

// Keeps the gradients, which the recording leaves out.
struct GradientContext : RecordingContext {
    using RecordingContext::RecordingContext;
    std::vector<Gradient> gradients;
    void fillLinearGradient(GraphicsPath& p, const Gradient& g, const Point& a, const Point& b, bool eo,
                            const Transform* t) override {
        // Saved first and then passed on, so the base recording works as before.
        gradients.push_back(g);
        RecordingContext::fillLinearGradient(p, g, a, b, eo, t);
    }
};

// The model and the listener are declared before the combo box, which gets their addresses, so
// they are built earlier and destroyed later than the fixture's reference to it.
struct ComboFixture : ::testing::Test {
    ScopedTestSupport support;
    ScopedHeadless headless;
    ScopedFakeComboBoxes fakes;
    Entries entries;
    RecordingListener l;
    HeadlessFrame f{300, 200};
    MvLib::SharedRef<Box> root = MvLib::makeRef<Box>();
    MvLib::SharedRef<ComboBox> combo = MvLib::makeRef<ComboBox>(&entries, &l, 7, 0, 0);
    void SetUp() override {
        root->setViewSize(Rect(0, 0, 300, 200));
        f->addView(root.get());
        combo->setViewSize(Rect(10, 10, 130, 30));
        root->addView(combo.get());
    }
    // Draws the box and collects its strings; a face without text gives an empty list.
    std::vector<std::u16string> texts() {
        GradientContext ctx(Rect(0, 0, 300, 200));
        combo->draw(ctx);
        std::vector<std::u16string> out;
        for (const Call& c : ctx.calls)
            if (c.op == "drawString") out.push_back(c.text);
        return out;
    }
    FakeComboBox& open() {
        // 20,20 is inside the box but left of the arrow strip, so this starts an edit without
        // aiming at the list.
        f.click(20, 20);
        EXPECT_TRUE(combo->nativeCombo);
        return *fakes.last();
    }
};

TEST_F(ComboFixture, ValueClampsToTheEntries) {
    // -1 is a real value of the range and means that no entry is selected; the top is the last
    // index, 2 for three entries.
    EXPECT_EQ(combo->min, -1);
    EXPECT_EQ(combo->max, 2);
    EXPECT_EQ(combo->selectedIndex, -1);
    // Values outside the range end at the nearest limit, and 1.7 selects entry 1 while the value
    // keeps its fraction.
    struct Case {
        double v;
        int index;
        std::u16string text;
    } cases[] = {{5, 2, u"Pad"}, {-3, -1, u""}, {1, 1, u"Lead"}, {1.7, 1, u"Lead"}};
    for (const Case& c : cases) {
        // Set before each value, so that the text check proves setValue has emptied it.
        combo->setTypedText(u"typed");
        combo->setValue(c.v);
        EXPECT_EQ(combo->selectedIndex, c.index) << c.v;
        EXPECT_EQ(combo->getText(), c.text) << c.v;  // the typed text was emptied
    }
    combo->setTypedText(u"mine");
    EXPECT_EQ(combo->value, 1.7);  // the value stays
    EXPECT_EQ(combo->selectedIndex, -1);
    EXPECT_EQ(texts(), std::vector<std::u16string>{u"mine"});
    // A disabled box shows its typed text even with an entry selected.
    combo->setValue(0);
    // Written straight into the field, because setTypedText would also clear the selection this
    // case needs.
    combo->typedText = u"off";
    combo->setEnabled(false);
    EXPECT_EQ(combo->getText(), u"off");
    combo->setEnabled(true);
    // An index the shrunk model no longer has shows the typed text.
    combo->setValue(2);
    combo->typedText = u"gone";
    // The model shrinks without telling the box, whose index 2 now points past the single entry
    // left. getText has to notice this before updateRange runs.
    entries.items.resize(1);
    EXPECT_EQ(combo->getText(), u"gone");
    EXPECT_EQ(texts(), std::vector<std::u16string>{u"gone"});
    combo->updateRange();
    EXPECT_EQ(combo->max, 0);
    entries.items.clear();
    combo->setValue(3);
    // With no entries there is nothing to clamp to, so even 3 ends as no selection.
    EXPECT_EQ(combo->selectedIndex, -1);
}

TEST_F(ComboFixture, NumberedTitles) {
    combo->digits = 2;
    combo->first = 1;
    combo->setValue(0);
    // Index 0 plus a first number of 1 gives 1, padded to two digits.
    EXPECT_EQ(texts(), std::vector<std::u16string>{u"01 Bass"});
}

TEST_F(ComboFixture, PreferredWidth) {
    entries.items = {u"Ab", u"Abc"};
    combo->textInsets = Point(2, 1);
    Point p;
    combo->getPreferredSize(p);
    const double text = kDefaultFont.getStringWidth(u"Abc", true);
    // The longest entry decides. The 4 is the inset of 2 on both sides, and rounding up comes
    // before the arrow and the final 7 are added.
    EXPECT_EQ(p.x, std::ceil(text + 6 + 4) + PlatformComboBox::arrowWidth() + 7);
    auto wide = MvLib::makeRef<ComboBox>(&entries, &l, 7, 5, 0);
    wide->getPreferredSize(p);
    // Made with a width of 5 characters, the box measures those and not its entries; the insets
    // were set on the other box only.
    EXPECT_EQ(p.x, std::ceil(kDefaultFont.getStringWidth(5) + 6) + PlatformComboBox::arrowWidth() + 7);
}

TEST_F(ComboFixture, ChoicesAndCancel) {
    FakeComboBox& n = open();
    EXPECT_EQ(n.entries, (std::vector<std::u16string>{u"Bass", u"Lead", u"Pad"}));
    EXPECT_EQ(f->getFocusView(), combo.get());
    n.choose(1);
    EXPECT_EQ(l.take(), (Calls{"begin 7", "changed 1", "end 7"}));
    // A choice closes its own bracket, so the box does not count as editing although the native
    // control is still open.
    EXPECT_FALSE(combo->isEditing());
    n.choose(1);  // the same entry: nobody is told
    EXPECT_TRUE(l.take().empty());
    EXPECT_EQ(combo->getText(), u"Lead");
    n.cancel();
    EXPECT_FALSE(combo->nativeCombo);
    EXPECT_EQ(f->getFocusView(), nullptr);
    EXPECT_TRUE(l.take().empty());
    EXPECT_TRUE(entries.log.empty());
    // A press on the arrow opens the list.
    f.click(125, 20);
    // 125 lies in the arrow strip, which runs from 113 to 130.
    ASSERT_TRUE(combo->nativeCombo);
    EXPECT_TRUE(fakes.last()->isListOpen());
    fakes.last()->pressReturn();  // Return in the open list is a choice
    EXPECT_FALSE(fakes.last()->isListOpen());
    // With the list open, Return only picks an entry and the control stays; with the list closed,
    // as in the next test, it commits and closes.
    EXPECT_TRUE(combo->nativeCombo);
}

TEST_F(ComboFixture, ReturnEscapeTabAndCommit) {
    combo->setValue(0);
    {
        FakeComboBox& n = open();
        n.replaceAll(u"Bassline");
        n.pressReturn();
        EXPECT_FALSE(combo->nativeCombo);
        EXPECT_EQ(entries.log, std::vector<std::string>{"set 0 Bassline"});
        // Renaming an entry is reported as a change although the index is still 0.
        EXPECT_EQ(l.take(), (Calls{"begin 7", "changed 0", "end 7"}));
    }
    entries.log.clear();
    {
        FakeComboBox& n = open();
        n.replaceAll(u"nope");
        n.pressEscape();
        EXPECT_FALSE(combo->nativeCombo);
        EXPECT_TRUE(entries.log.empty());
    }
    {
        // Unchanged text commits only with commitUnchanged.
        FakeComboBox& n = open();
        n.pressReturn();
        EXPECT_TRUE(entries.log.empty());
        combo->commitUnchanged = true;
        // The Return before this closed the control without a commit, so a new one has to be
        // opened.
        open().pressReturn();
        EXPECT_EQ(entries.log, std::vector<std::string>{"set 0 Bass"});
        combo->commitUnchanged = false;
        l.take();
    }
    entries.log.clear();
    {
        // Escape through the box's keys puts the typed text back.
        FakeComboBox& n = open();
        n.replaceAll(u"other");
        KeyCode esc{0, kVKeyEscape, 0};
        EXPECT_EQ(combo->onKeyDown(esc), 1);
        // While an entry is selected the typed text is empty, so an empty text is put back,
        // neither the typed other nor Bass.
        EXPECT_EQ(n.getText(), u"");
        EXPECT_FALSE(combo->nativeCombo);
        EXPECT_EQ(f->getFocusView(), nullptr);
        EXPECT_TRUE(entries.log.empty());
        // Return through the box's keys commits.
        FakeComboBox& m = open();
        m.replaceAll(u"B2");
        EXPECT_EQ(combo->onKeyDown(KeyCode{0, kVKeyReturn, 0}), 1);
        EXPECT_EQ(entries.log, std::vector<std::string>{"set 0 B2"});
        EXPECT_EQ(combo->onKeyDown(KeyCode{0, kVKeyReturn, 0}), -1);  // no native control
        l.take();
    }
    entries.log.clear();
    {
        // Tab accepts by acceptOnFocusLoss; other keys are the native's.
        FakeComboBox& n = open();
        n.replaceAll(u"tabbed");
        // The box leaves Tab to others and only records whether the coming focus loss may commit.
        EXPECT_EQ(combo->onKeyDown(KeyCode{0, kVKeyTab, 0}), -1);
        EXPECT_TRUE(combo->accepted);
        EXPECT_EQ(combo->onKeyDown(KeyCode{'x', 0, 0}), 0);
        combo->acceptOnFocusLoss = false;
        EXPECT_EQ(combo->onKeyDown(KeyCode{0, kVKeyTab, 0}), -1);
        // The second Tab overrides the first, so the focus loss below drops the typed text.
        EXPECT_FALSE(combo->accepted);
        f->setFocusView(nullptr);
        EXPECT_TRUE(entries.log.empty());
    }
    {
        // A live box commits every change; the filter drops characters.
        combo->liveUpdate = true;
        combo->charFilter = [](char16_t c) { return c != u'!'; };
        FakeComboBox& n = open();
        n.replaceAll(u"");
        n.type(u"a!b");
        EXPECT_EQ(n.getText(), u"ab");
        // Clearing the text is itself a change and gives the first, empty entry. The dropped
        // character causes no commit, so only a and ab follow.
        EXPECT_EQ(entries.log, (std::vector<std::string>{"set 0 ", "set 0 a", "set 0 ab"}));
        f->setFocusView(nullptr);
    }
}

TEST_F(ComboFixture, ArrowFacesByState) {
    combo->setValue(0);
    struct Case {
        uint8_t state;
        int gradients;
        int frames;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 1}};
    for (const Case& c : cases) {
        combo->buttonState = c.state;
        GradientContext ctx(Rect(0, 0, 300, 200));
        combo->draw(ctx);
        int frames = 0;
        const Call* triangle = nullptr;
        for (const Call& k : ctx.calls) {
            if (k.op == "drawRect" && (k.style == kDrawStroked || k.style == kDrawFilledAndStroked)) {
                ++frames;
                EXPECT_EQ(k.frameColor, combo->buttonFrameColor);
                // The width check makes sure that a counted frame is the button's and not one
                // around the whole box.
                EXPECT_EQ(k.rect.getWidth(), PlatformComboBox::arrowWidth());
                if (c.state == 2) {
                    EXPECT_EQ(k.fillColor, combo->buttonOpenColor);
                    EXPECT_EQ(k.style, kDrawFilledAndStroked);
                }
            }
            if (k.op == "drawPolygon") triangle = &k;
        }
        EXPECT_EQ(frames, c.frames) << int(c.state);
        // Must stop the test on a mismatch, because the checks below read the first gradient.
        ASSERT_EQ(int(ctx.gradients.size()), c.gradients);
        if (c.gradients) {
            EXPECT_EQ(ctx.gradients[0].startOffset, 0.0);
            EXPECT_EQ(ctx.gradients[0].endOffset, 0.8);
            EXPECT_EQ(ctx.gradients[0].startColor, combo->buttonGradient[0]);
            EXPECT_EQ(ctx.gradients[0].endColor, combo->buttonGradient[1]);
        }
        ASSERT_TRUE(triangle);
        EXPECT_EQ(triangle->fillColor, combo->arrowColor);
        // Strip 113..130, a third (5) free each side; y0 = ceil(10 + 10 − 2).
        EXPECT_EQ(triangle->points, (std::vector<Point>{Point(118, 18), Point(125, 18), Point(122, 22)}));
    }
    // While the native control paints: no text, the hover face.
    FakeComboBox& n = open();
    GradientContext ctx(Rect(0, 0, 300, 200));
    n.paintFace(ctx);
    for (const Call& k : ctx.calls) EXPECT_NE(k.op, "drawString");
    // One gradient is the mark of state 1, the hover face, whatever state the loop above left
    // behind.
    EXPECT_EQ(ctx.gradients.size(), 1u);
    // The text must be left out for this one paint only; a flag still set would blank the box
    // after the edit.
    EXPECT_EQ(combo->styleFlags & ParamDisplay::kNoText, 0u);
    f->setFocusView(nullptr);
}

}  // namespace

namespace {

TEST_F(ComboFixture, ListColoursFromTheSkinsListPart) {
    // Reads the real skin from the program's resources, so these colours have to follow when that
    // skin is changed.
    MvLib::ResourceInputData in(MvLib::ResourceName(u"DEFAULT.SKIN"));
    auto skin = MvLib::SharedRef<Skin>::adopt(new Skin(in, {}));
    skin->apply(combo.get());
    // The part's own rule: combobox<listbox.
    EXPECT_EQ(combo->listColors[0], Color(141, 144, 165));
    EXPECT_EQ(combo->listColors[1], Color(0x20, 0x20, 0x20));
    EXPECT_EQ(combo->listColors[2], Color(122, 189, 255));
    EXPECT_EQ(combo->fontColor, Color(122, 189, 255));
}

}  // namespace
