// The editor's main page at the window sizes a user meets first, from what a
// paint draws: the sound controls' first row of sections whole (every knob
// and every text in sight and uncut), the slot rack's texts uncut, and the
// wave editor's sampler panel with its controls apart and its meters whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "mvui/controls/Knob.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/controls/Switch.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/Recording.h"
#include "zelvic/ui/panes/sample/SampleEditor.h"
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

// A view by its skin id, a label by its text, else by its tag.
std::string nameOf(MvUi::View& v) {
    const char* id = MvUi::StyleNames::name(MvUi::StyleNames::kIds, v.id);
    if (id && *id) return id;
    if (auto* label = dynamic_cast<MvUi::TextLabel*>(&v)) return '"' + u8(label->getText()) + '"';
    return "tag " + std::to_string(v.tag);
}

TEST_F(DefaultLayout, TheWaveEditorsSamplerPanelShowsItsControlsApartAndWhole) {
    addSines({"beat"});
    ui->waves.select(0, true);
    auto* tabs = dynamic_cast<MvUi::TabbedPane*>(ui->findView(kEditorTabsKey));
    ASSERT_NE(tabs, nullptr);
    tabs->selectTab(1);
    SampleEditor* se = sampleEditorOf(*ui);
    ASSERT_NE(se, nullptr);
    MvUi::ViewPane* panel = se->samplerPanel();
    ASSERT_TRUE(panel->isShown()) << "the panel shows from the start";
    // The meters at half and at full level: lamps lit from the bottom.
    se->control(SampleEditor::kVuLeft)->setValue(0.5);
    se->control(SampleEditor::kVuRight)->setValue(1.0);

    // The default window first, then the smallest and the larger ones.
    const struct {
        int uiSize, width, height;
    } sizes[] = {{1, 1024, 600}, {0, 800, 600}, {2, 1024, 768}, {3, 1280, 768}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        plugin->settings().uiSize = s.uiSize;
        int w = 0, h = 0;
        ui->getSize(w, h);
        ui->frame()->setSize(s.width, s.height);
        MvUiTest::RecordingContext painted(ui->frame()->viewRect, true);
        ui->frame()->paint(painted, ui->frame()->viewRect);

        const MvUi::Rect area = inWindow(*panel);
        EXPECT_TRUE(inside(area, ui->frame()->viewRect));
        std::vector<MvUi::View*> views;
        for (const auto& c : panel->children) {
            EXPECT_TRUE(c->isShown()) << nameOf(*c);
            views.push_back(c.get());
        }
        ASSERT_EQ(views.size(), 22u);
        for (std::size_t i = 0; i < views.size(); ++i) {
            const MvUi::Rect r = inWindow(*views[i]);
            EXPECT_GT(r.getWidth(), 0) << nameOf(*views[i]);
            EXPECT_GT(r.getHeight(), 0) << nameOf(*views[i]);
            EXPECT_TRUE(inside(r, area)) << nameOf(*views[i]) << " runs out of the panel at " << r.top << ".."
                                         << r.bottom << " of " << area.top << ".." << area.bottom;
            for (std::size_t j = i + 1; j < views.size(); ++j)
                EXPECT_FALSE(overlaps(r, inWindow(*views[j])))
                    << nameOf(*views[i]) << " at " << r.left << "," << r.top << ".." << r.right << ","
                    << r.bottom << " overlaps " << nameOf(*views[j]) << " at " << inWindow(*views[j]).left
                    << "," << inWindow(*views[j]).top;
        }

        // Every text whole in its view and clip, under no other view.
        int texts = 0;
        for (const auto& c : painted.of("drawString")) {
            const MvUi::Rect box = textBox(c);
            if (!overlaps(box, area)) continue;
            ++texts;
            EXPECT_TRUE(inside(box, c.clip)) << '"' << u8(c.text) << "\" cut at " << box.left << "," << box.top
                                             << " by " << c.clip.left << "," << c.clip.top << ".." << c.clip.right
                                             << "," << c.clip.bottom;
            int holders = 0;
            for (MvUi::View* v : views) {
                const MvUi::Rect r = inWindow(*v);
                if (inside(box, r))
                    ++holders;
                else
                    EXPECT_FALSE(overlaps(box, r)) << '"' << u8(c.text) << "\" covered by " << nameOf(*v);
            }
            EXPECT_EQ(holders, 1) << '"' << u8(c.text) << '"';
        }
        EXPECT_GE(texts, 10) << "Hi, Lo, Midi Ch, CC, Key and their values";

        // The meters: ten lamps at least, drawn inside them, lit from the
        // bottom as far as the level goes; the slider beside them as tall.
        auto* left = dynamic_cast<MvUi::VuMeter*>(se->control(SampleEditor::kVuLeft));
        auto* right = dynamic_cast<MvUi::VuMeter*>(se->control(SampleEditor::kVuRight));
        ASSERT_TRUE(left && right);
        for (auto [meter, level] : {std::pair{left, 0.5}, std::pair{right, 1.0}}) {
            SCOPED_TRACE(nameOf(*meter));
            const MvUi::Rect r = inWindow(*meter);
            auto* picture = dynamic_cast<MvUi::Bitmap*>(meter->background.get());
            ASSERT_NE(picture, nullptr);
            const double frame = picture->getSize().y;
            double lit = 0, unlit = 0, litTop = r.bottom, unlitBottom = r.top;
            // Both meters draw the same picture: this one's in its column of the panel.
            const MvUi::Rect column(r.left, area.top, r.right, area.bottom);
            for (const auto& c : painted.of("drawBitmap")) {
                if (c.bitmap != picture->getPlatformBitmap() || !overlaps(c.rect, column)) continue;
                EXPECT_TRUE(inside(c.rect, r)) << c.rect.top << ".." << c.rect.bottom;
                if (c.src.top < frame) {
                    lit += c.rect.getHeight();
                    litTop = std::min(litTop, c.rect.top);
                } else {
                    unlit += c.rect.getHeight();
                    unlitBottom = std::max(unlitBottom, c.rect.bottom);
                }
            }
            EXPECT_GE(lit + unlit, 40) << "ten lamps";
            EXPECT_NEAR(lit / (lit + unlit), level, 0.1);
            EXPECT_LE(unlitBottom, litTop);
        }
        const MvUi::Rect slider = inWindow(*se->control(SampleEditor::kThresholdLevel));
        EXPECT_GE(slider.getHeight(), inWindow(*left).getHeight());
    }
}

}  // namespace
