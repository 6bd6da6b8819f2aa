// The editor's main page at the window sizes a user meets first, from what a
// paint draws: the sound controls' first row of sections whole (every knob
// and every text in sight and uncut), and the slot rack's texts uncut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "mvui/controls/Knob.h"
#include "mvui/testing/Recording.h"
#include "zelvic/ui/panes/slots/SlotEditor.h"
#include "zelvic/ui/panes/sound/SoundControls.h"
#include "zelvic/ui/tests/EditorTestSupport.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

using DefaultLayout = OpenEditor;

template <class T>
T* find(MvUi::View& v) {
    if (auto* t = dynamic_cast<T*>(&v)) return t;
    if (auto* c = dynamic_cast<MvUi::ViewContainer*>(&v))
        for (const auto& child : c->children)
            if (T* t = find<T>(*child)) return t;
    return nullptr;
}

// A view's rectangle in the window (its rectangle lies in the parent's inner space).
MvUi::Rect inWindow(const MvUi::View& v) {
    MvUi::Point tl = v.viewRect.getTopLeft(), br(v.viewRect.right, v.viewRect.bottom);
    if (MvUi::ViewContainer* p = v.getParent()) {
        const MvUi::Point a = tl, b = br;
        p->localToFrame(tl, a);
        p->localToFrame(br, b);
    }
    return MvUi::Rect(tl.x, tl.y, br.x, br.y);
}

bool inside(const MvUi::Rect& r, const MvUi::Rect& in) {
    return r.left >= in.left - 0.5 && r.right <= in.right + 0.5 && r.top >= in.top - 0.5 &&
           r.bottom <= in.bottom + 0.5;
}

bool overlaps(const MvUi::Rect& a, const MvUi::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string u8(const std::u16string& s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

// The text's ink box: its advance from the pen, its cap height above the baseline.
MvUi::Rect textBox(const MvUiTest::Call& c) {
    const MvUi::Point p = c.points.at(0);
    return MvUi::Rect(p.x, p.y - 0.7 * c.fontSize, p.x + c.textWidth, p.y);
}

std::vector<MvUi::View*> knobsIn(MvUi::View& v) {
    std::vector<MvUi::View*> out;
    if (!v.isShown()) return out;
    if (dynamic_cast<MvUi::KnobBase*>(&v)) out.push_back(&v);
    if (auto* c = dynamic_cast<MvUi::ViewContainer*>(&v))
        for (const auto& child : c->children)
            for (MvUi::View* k : knobsIn(*child)) out.push_back(k);
    return out;
}

struct Size {
    int uiSize, width, height;
    bool rackWhole;
};

TEST_F(DefaultLayout, TheSoundControlsAndTheSlotRackShowTheirControlsWhole) {
    UiTest::CurrentProgram current(*plugin, *ui, 2);
    // At 800 x 600 the rack's rows cannot be whole beside the mapper: only
    // the sound controls are held to it there.
    for (const Size s : {Size{1, 1024, 600, true}, Size{0, 800, 600, false}}) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        plugin->settings().uiSize = s.uiSize;
        int w = 0, h = 0;
        ui->getSize(w, h);  // takes the layout of the size
        ui->frame()->setSize(s.width, s.height);
        MvUiTest::RecordingContext painted(ui->frame()->viewRect, true);
        ui->frame()->paint(painted, ui->frame()->viewRect);
        const auto texts = painted.of("drawString");

        auto* sound = find<SoundControls>(*ui->frame());
        ASSERT_NE(sound, nullptr);
        const MvUi::Rect pane = inWindow(*sound);
        auto* column = dynamic_cast<MvUi::ViewContainer*>(sound->getContentView());
        ASSERT_NE(column, nullptr);
        // The first row of sections: those level with the first.
        std::vector<MvUi::View*> firstRow;
        for (const auto& section : column->children)
            if (section->isShown() && (firstRow.empty() || section->viewRect.top == firstRow[0]->viewRect.top))
                firstRow.push_back(section.get());
        ASSERT_GE(firstRow.size(), 3u);
        int knobs = 0, soundTexts = 0;
        for (MvUi::View* section : firstRow) {
            const MvUi::Rect r = inWindow(*section);
            EXPECT_TRUE(inside(r, pane)) << "a section runs out of the pane at " << r.top << ".." << r.bottom;
            for (MvUi::View* k : knobsIn(*section)) {
                ++knobs;
                EXPECT_TRUE(inside(inWindow(*k), pane))
                    << "knob " << k->tag << " at " << inWindow(*k).top << " outside the pane's "
                    << pane.bottom;
            }
            for (const auto& c : texts) {
                const MvUi::Rect box = textBox(c);
                if (!overlaps(box, r) && !overlaps(c.clip, r)) continue;
                ++soundTexts;
                EXPECT_TRUE(inside(box, c.clip)) << '"' << u8(c.text) << "\" cut at " << box.left << ","
                                                 << box.top << " by " << c.clip.left << "," << c.clip.top
                                                 << ".." << c.clip.right << "," << c.clip.bottom;
                EXPECT_TRUE(inside(box, pane)) << '"' << u8(c.text) << "\" outside the sound controls";
            }
        }
        EXPECT_GE(knobs, 15);
        EXPECT_GT(soundTexts, 40);

        if (!s.rackWhole) continue;
        auto* rack = find<SlotEditor>(*ui->frame());
        ASSERT_NE(rack, nullptr);
        const MvUi::Rect rackRect = inWindow(*rack);
        int rackTexts = 0, midi = 0;
        for (const auto& c : texts) {
            const MvUi::Rect box = textBox(c);
            if (!overlaps(box, rackRect) || c.clip.getHeight() <= 0) continue;
            ++rackTexts;
            midi += c.text == u"Midi";
            // The rows scroll up and down in the rack: across, every text is whole.
            EXPECT_TRUE(box.left >= c.clip.left - 0.5 && box.right <= c.clip.right + 0.5)
                << '"' << u8(c.text) << "\" cut across at " << box.left << ".." << box.right << " by "
                << c.clip.left << ".." << c.clip.right;
            EXPECT_TRUE(box.left >= rackRect.left && box.right <= rackRect.right)
                << '"' << u8(c.text) << "\" outside the rack";
        }
        EXPECT_GT(rackTexts, 5);
        EXPECT_GE(midi, 1);
    }
}

}  // namespace
