// Keys, pads, the click area, the level meter, the sliders' track sources
// and the envelope graph's lines, through the recording draw context and
// scripted mouse input.
#include <cmath>
#include <string>

#include "velisa/editor/VelisaSliders.h"
#include "velisa/editor/tests/Fixture.h"
#include "velisa/engine/VelisaTables.h"

using namespace VelisaEditorTest;

namespace {

// Writes a rectangle the way the draw log does, its edges in the order left, top, right, bottom
// with commas between, so that expected entries can be compared as whole strings.
std::string rect(int l, int t, int r, int b) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
}

// Three clicks leave one report. The left click on the tagged spot gives 2; the right click adds
// nothing, and neither does the click on the spot with tag -1, though that spot keeps its mouse
// handling on.
TEST_F(Controls, AHotSpotReportsItsValueOnALeftClickOnly) {
    auto* spot = add(new vgcHotSpot(CRect(0, 0, 20, 20), &editor, 3));
    auto* untagged = add(new vgcHotSpot(CRect(30, 0, 50, 20), &editor, -1));
    EXPECT_TRUE(drawn(spot).empty());
    EXPECT_TRUE(untagged->getMouseEnabled());
    click({5, 5});
    click({5, 5}, W::Button::Right);
    click({35, 5});
    EXPECT_EQ(values(), (std::vector<float>{2}));
}

// The hit counts pixels from 1, so the key's 45 rows run from 1/45 at y = 100 to 45/45 at y = 144.
// Dragging on below the key adds no report, and the end of the press brings the value back to 0.
TEST_F(Controls, AKeyReportsWhereItWasHitFromTopToBottomThenZero) {
    CBitmap* b = blank(20, 90);
    auto* key = add(new vgcKeyButton(CRect(10, 100, 30, 145), &editor, 7, b));
    // The bitmap is reference counted and the key holds its own reference, so the test drops its
    // one after the control is built, not before.
    b->forget();
    EXPECT_FLOAT_EQ(key->getValue(), 0);
    drag({15, 100}, {});
    EXPECT_EQ(values(), (std::vector<float>{1.0f / 45, 0}));
    editor.reports.clear();
    drag({15, 144}, {{15, 200}});
    EXPECT_EQ(values(), (std::vector<float>{1, 0}));
    EXPECT_FLOAT_EQ(key->getValue(), 0);
    EXPECT_FLOAT_EQ(key->positionValue(CPoint(0, 300)), 1) << "at most 1";
    editor.reports.clear();
    key->setValue(0.25f);
    click({15, 120}, W::Button::Right);
    // A right click reports -1 minus the held value, here -1 - 0.25, so a listener gets the old
    // value back by doing the same sum again.
    EXPECT_EQ(values(), (std::vector<float>{-1.25f}));
}

TEST_F(Controls, ADrumPadReportsItsHorizontalHitThenZeroAndStaysLit) {
    CBitmap* b = blank(40, 80);
    auto* pad = add(new vgcDrumPad(CRect(100, 10, 140, 50), &editor, 9, b));
    b->forget();
    // x = 109 is the tenth of the pad's 40 columns, hence 10/40.
    drag({109, 30}, {});
    EXPECT_EQ(values(), (std::vector<float>{10.0f / 40, 0}));
    EXPECT_FLOAT_EQ(pad->getValue(), 1);
    // The value stays 1 after the final report of 0, and the picture is taken from row 40 on, the
    // lower half of the 80 pixel high bitmap.
    EXPECT_EQ(drawn(pad)[0], "bitmap 0 src 0,40 dest 100,10,140,50");
}

TEST_F(Controls, ALevelMeterLightsTruncatedPartsOfItsBitmapHalves) {
    CBitmap* b = blank(95, 20);
    auto* meter = add(new vgcLevelMeter(CRect(10, 0, 105, 10), &editor, 2, b));
    b->forget();
    meter->setValue(0.5f);
    // Half of 95 is 47.5. The unlit upper half is drawn from column 47 on and the lit lower half
    // is 48 columns wide, so both hold column 47 and the lit part, drawn second, covers it.
    EXPECT_EQ(drawn(meter), (std::vector<std::string>{"bitmap 0 src 47,0 dest " + rect(57, 0, 105, 10),
                                                      "bitmap 0 src 0,10 dest " + rect(10, 0, 58, 10)}));
    EXPECT_EQ(meter->litRect().width(), 48);
    // No fall-back step: a lower value shows at once.
    meter->setValue(0.1f);
    EXPECT_FLOAT_EQ(meter->getValue(), 0.1f);
    meter->setValue(0);
    EXPECT_EQ(drawn(meter), (std::vector<std::string>{"bitmap 0 src 0,0 dest " + rect(10, 0, 105, 10)}));
    click({20, 5});
    // The click reports the value the meter holds, not one worked out from the mouse position.
    EXPECT_EQ(values(), (std::vector<float>{0}));
    vgcLevelMeter quiet(CRect(0, 0, 95, 10), nullptr, 2, nullptr);
    EXPECT_FALSE(quiet.getMouseEnabled());
    EXPECT_TRUE(drawn(&quiet).empty());
}

// The track bitmap is two columns of 20 pixels, empty at x = 0 and filled at x = 20. The handle
// can travel 100 - 11 = 89 pixels, and value 0 puts it at 89: empty track above it, filled track
// from its top edge down, then the handle, and last the offscreen picture copied out.
TEST_F(Controls, AVerticalSliderTakesItsTrackFromTheEmptyAndFilledColumns) {
    CBitmap* handle = blank(20, 11);
    CBitmap* track = blank(40, 100);
    auto* s = add(new vgcVSlider(CRect(0, 0, 20, 100), &editor, 1, handle, track));
    auto* ov = add(new vgcVSliderOv(CRect(30, 0, 50, 100), &editor, 1, handle, track, 1));
    handle->forget();
    track->forget();
    s->setValue(0);
    EXPECT_EQ(s->handlePosition(), 89) << "at the bottom";
    EXPECT_EQ(drawn(s), (std::vector<std::string>{"bitmap 0 src 0,0 dest " + rect(0, 0, 20, 89),
                                                  "bitmap 0 src 20,89 dest " + rect(0, 89, 20, 100),
                                                  "bitmap 0 src 0,0 dest " + rect(0, 89, 20, 100),
                                                  "offscreen " + rect(0, 0, 20, 100)}));
    s->setValue(1);
    EXPECT_EQ(drawn(s), (std::vector<std::string>{"bitmap 0 src 20,0 dest " + rect(0, 0, 20, 100),
                                                  "bitmap 0 src 0,0 dest " + rect(0, 0, 20, 11),
                                                  "offscreen " + rect(0, 0, 20, 100)}));
    EXPECT_EQ(ov->getOverlay()->getMargins(), CRect(7, 101, 0, 0));
    // Detached from the frame there is no offscreen context: nothing drawn.
    vgcVSlider loose(CRect(0, 0, 20, 100), nullptr, 1, nullptr, nullptr);
    EXPECT_TRUE(drawn(&loose).empty());
}

// Here the two tracks lie as rows, empty at y = 0 and filled at y = 20. At value 0 the filled
// piece would have no width and is not drawn; at 1 the handle stands at 89, with filled track to
// its left and empty track underneath it.
TEST_F(Controls, AHorizontalSliderTakesItsTrackFromTheEmptyAndFilledRows) {
    CBitmap* handle = blank(11, 20);
    CBitmap* track = blank(100, 40);
    auto* s = add(new vgcHSlider(CRect(0, 0, 100, 20), &editor, 1, handle, track));
    auto* timeSlider = add(new vgcHSliderDragOv(CRect(0, 30, 100, 50), &editor, 2, handle, track, 1));
    auto* ov = add(new vgcHSliderOv(CRect(0, 60, 100, 80), &editor, 3, handle, nullptr, 1));
    vgcHSlider fixed(CRect(0, 0, 100, 20), nullptr, 1, handle, track, false);
    handle->forget();
    track->forget();
    EXPECT_TRUE(s->getFreeClick());
    EXPECT_FALSE(fixed.getFreeClick());
    EXPECT_FALSE(timeSlider->getFreeClick());
    EXPECT_EQ(timeSlider->getOverlay()->getMargins(), CRect(6, 22, 0, 0));
    EXPECT_EQ(ov->getOverlay()->getMargins(), CRect(83, 18, 0, 0));
    s->setValue(0);
    EXPECT_EQ(drawn(s), (std::vector<std::string>{"bitmap 0 src 0,0 dest " + rect(0, 0, 100, 20),
                                                  "bitmap 0 src 0,0 dest " + rect(0, 0, 11, 20),
                                                  "offscreen " + rect(0, 0, 100, 20)}));
    s->setValue(1);
    EXPECT_EQ(drawn(s), (std::vector<std::string>{"bitmap 0 src 89,0 dest " + rect(89, 0, 100, 20),
                                                  "bitmap 0 src 0,20 dest " + rect(0, 0, 89, 20),
                                                  "bitmap 0 src 0,0 dest " + rect(89, 0, 100, 20),
                                                  "offscreen " + rect(0, 0, 100, 20)}));
    // Without a track only the handle, straight into the context.
    ov->setValue(0.5f);
    // The handle's left edge is 0.5 * 89 = 44.5, cut to 44, and its right edge lies 11 further on.
    EXPECT_EQ(drawn(ov)[0], "bitmap 0 src 0,0 dest " + rect(44, 60, 55, 80));

    // A free click centres the handle under the mouse; the drag form moves
    // only when its handle is taken.
    drag({50, 10}, {});
    // Half of the 11 pixel handle is 5, so a click at 50 should leave its left edge near 45; one
    // pixel of rounding is allowed.
    EXPECT_NEAR(s->handlePosition() + 5, 50, 1);
    editor.reports.clear();
    click({80, 40});
    EXPECT_TRUE(editor.reports.empty());
    // Taken by its handle (0 to 11) five pixels in, it follows the drag.
    drag({5, 40}, {{30, 40}, {50, 40}});
    EXPECT_FALSE(editor.reports.empty());
    // The mouse ends at 50, less the grip of 5.
    EXPECT_EQ(timeSlider->handlePosition(), 45);
}

// Two handle sliders of different widths and a graph that reads them. With an 11 pixel knob handle
// 0 travels 80 - 11 = 69 pixels and handle 1 travels 89; the expected coordinates below rest on
// these two numbers.
class Graph : public Controls {
  protected:
    void SetUp() override {
        Controls::SetUp();
        // The curve is drawn from this table, so it has to be filled before the first draw.
        VelisaTables::buildEnvelopeCurve();
        knob = blank(11, 11);
        h0 = add(new vgcHSlider(CRect(0, 0, 80, 11), &editor, 10, knob, nullptr));
        h1 = add(new vgcHSlider(CRect(0, 0, 100, 11), &editor, 11, knob, nullptr));
        graph = add(new vgcEnvelopeGraph(CRect(0, 0, 200, 100), nullptr, h0, h1));
        knob->forget();
    }
    // Keeps the log entries that begin with "line": rfind at position 0 is a prefix test, so the
    // handles' bitmaps drop out.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const std::string& s : drawn(graph))
            if (s.rfind("line", 0) == 0) out.push_back(s);
        return out;
    }
    CBitmap* knob = nullptr;
    vgcHSlider *h0 = nullptr, *h1 = nullptr;
    vgcEnvelopeGraph* graph = nullptr;
};

std::string line(int x0, int y0, int x1, int y1) {
    return "line " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) + "," +
           std::to_string(y1);
}

TEST_F(Graph, HandleOneStartsWhereHandleZerosKnobEnds) {
    EXPECT_EQ(h0->getViewSize(), CRect(0, 0, 80, 11));
    EXPECT_EQ(h1->getViewSize(), CRect(12, 0, 112, 11));
    h1->setValue(0.3f);
    graph->setHandleValue(0, 0.5f);
    EXPECT_EQ(graph->getHandleX(1), 11 + 34 + 1);
    EXPECT_EQ(h1->getViewSize(), CRect(46, 0, 146, 11));
    EXPECT_EQ(h1->getMouseableArea(), h1->getViewSize());
    EXPECT_FLOAT_EQ(h1->getValue(), 0.3f) << "moved, not changed";
    graph->setHandleLevel(1, 0.5f);
    EXPECT_EQ(graph->getHandleY(1), 44);
    EXPECT_EQ(h1->getViewSize(), CRect(46, 44, 146, 55));
}

TEST_F(Graph, TheCurveFollowsTheEnvelopeTablePointByPoint) {
    graph->setHandleValue(0, 0.5f);
    graph->setHandleValue(1, 0.5f);
    graph->setHandleLevel(1, 0.5f);
    const auto got = lines();
    // Attack to handle 0's knob, the curve from S = (45, 5) to E = (90, 49),
    // the line to E, the sustain line.
    std::vector<std::string> want = {line(0, 99, 34, 5)};
    int px = 45, py = 5;
    // The 45 columns walk the table backwards, from index 256 at i = 0, where c is 1 and y is 5,
    // to index 1 at i = 44, where c is 0 and y is 49. Half way, i = 22 gives index 128, c of about
    // 0.149 and y = 42.
    for (int i = 0; i < 45; ++i) {
        const int index = 1 + (44 - i) * 255 / 44;
        const double c = index >= 256 ? 1.0 : std::pow((index - 1) / 256.0, 2.718281828459045);
        const int y = 5 + int((1 - c) * 44 + 0.5);
        want.push_back(line(px, py, 45 + i, y));
        px = 45 + i, py = y;
    }
    want.push_back(line(px, py, 90, 49));
    // The sustain line leaves from the right edge of handle 1's knob, 90 + 11 = 101.
    want.push_back(line(101, 49, 199, 49));
    EXPECT_EQ(got, want);
    // The handles draw themselves over the lines.
    const auto all = drawn(graph);
    EXPECT_EQ(all.back(), "bitmap 0 src 0,0 dest " + rect(90, 44, 101, 55));
}

// With one step the divisor, steps - 1, would be 0, so the single point takes the start height.
// Level 0 puts the middle of handle 1 at 89 + 5 = 94, yet that point stays at y = 5.
TEST_F(Graph, OneStepStaysAtTheStartAndABackwardHandleDrawsNoCurve) {
    // Both handles at 0: S = (11, 5), E = (12, 5): one step.
    EXPECT_EQ(lines(), (std::vector<std::string>{line(0, 99, 0, 5), line(11, 5, 11, 5), line(11, 5, 12, 5),
                                                 line(23, 5, 199, 5)}));
    graph->setHandleLevel(1, 0);
    EXPECT_EQ(lines()[1], line(11, 5, 11, 5)) << "the start height, not a division by zero";
    // Handle 0 dragged on its own past handle 1: no curve, only the line to E.
    h0->setValue(1);
    graph->setSustainLine(false);
    EXPECT_EQ(lines(), (std::vector<std::string>{line(0, 99, 69, 5), line(80, 5, 12, 94)}));
}

TEST(GraphAlone, WithoutHandleOneOnlyTheAttackLineIsDrawn) {
    CBitmap* knob = blank(11, 11);
    vgcHSlider h0(CRect(0, 0, 80, 11), nullptr, 1, knob, nullptr);
    knob->forget();
    vgcEnvelopeGraph graph(CRect(0, 0, 200, 100), nullptr, &h0, nullptr);
    std::vector<std::string> log;
    CFrame frame(CRect(0, 0, 200, 100), nullptr, nullptr);
    // The context is made on this frame, so the log has to be attached before the graph draws.
    frame.setRecorder(&log);
    CDrawContext ctx(&frame, nullptr);
    graph.draw(&ctx);
    // No handle 1: a knob of no size, so the attack reaches handle 0's left edge.
    EXPECT_EQ(log, (std::vector<std::string>{"line 0,99 0,0", "bitmap 0 src 0,0 dest 0,0,11,11"}));
}

}  // namespace
