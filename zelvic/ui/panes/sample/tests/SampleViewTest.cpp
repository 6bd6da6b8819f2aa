// The sample editor's wave display headless: its scale, the waveform on a
// recording context against numpy, the handles, the mouse gestures with
// the model and undo checked after each, the bands it redraws and the play
// cursors it follows from the voices' display records.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "mvlib/Text.h"
#include "mvui/controls/Control.h"
#include "mvui/draw/Font.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/TestStyle.h"
#include "tests/support/Fixtures.h"
#include "zelvic/ui/panes/sample/SampleView.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using MvUi::Point;
using MvUi::Rect;
using View = SampleEditor::SampleView;
using MvPlug::Loop;

namespace {

// With these sizes a wave of 4000 frames fits at 10 frames a pixel, so x = 100 in view coordinates
// is frame 1000 in the tests that use that length.
constexpr double kWidth = 400, kHeight = 100;
// The frame's layout puts the view inside its margins.
constexpr double kOrigin = 5;

// Builds a pane and a view of its own on a recording frame, on top of the plugin and editor from
// UiTest::Fixture. Tests feed it waves through soxWave or add, send mouse events in view
// coordinates and read back either the model or the recorded drawing calls. Member order matters:
// the test support is constructed before the frame and the views, and destroyed after them.
struct ViewTest : ::testing::Test, UiTest::Fixture {
    MvUiTest::ScopedTestSupport support;
    MvUiTest::HeadlessFrame hf{kWidth + 2 * kOrigin, kHeight + 2 * kOrigin};
    MvTest::TempDir tmp;
    MvLib::SharedRef<SampleEditor> pane;
    MvLib::SharedRef<View> view;
    // Keeps a reference to each added wave. The size of this list also gives the index that add
    // selects, so it has to match the order in which the waves went into the plugin.
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;

    ViewTest() {
        pane = MvLib::makeRef<SampleEditor>(editor, nullptr);
        // The view gets the pane's cross-fade size control, so a test that changes, disables or
        // hides that control changes what this view draws.
        view = MvLib::makeRef<View>(editor, *pane, pane->control(SampleEditor::kXfadeSize));
        hf->addView(view.get());
        view->setViewSize(Rect(kOrigin, kOrigin, kOrigin + kWidth, kOrigin + kHeight));
    }
    // The destructor body runs before the members go, so the frame has let go of the view while
    // the view, the pane and the test support still exist.
    ~ViewTest() override { hf->removeAll(); }

    // A sox sine of the given frames and channels (a second channel at 440 Hz).
    MvPlug::Wave& soxWave(std::uint32_t frames, int channels = 1, const char* name = "w") {
        // The name is also the file name, so a second wave within one test needs its own name to
        // leave the first file in place.
        const auto p = tmp / (std::string(name) + ".wav");
        // The first rate belongs to the null input, the second rate, bit depth and channel count
        // to the output. The "s" after the length makes sox count samples instead of seconds,
        // which gives exactly the requested number of frames.
        std::vector<std::string> args{"-r",       "44100", "-n",
                                      "-r",       "44100", "-b",
                                      "16",       "-c",    std::to_string(channels),
                                      p.string(), "synth", std::to_string(frames) + "s",
                                      "sine",     "300"};
        // Different tones in the two channels mean a drawing that mixes up the lanes cannot match
        // the expected columns.
        if (channels == 2) args.insert(args.end(), {"sine", "440"});
        MvTest::sox(args);
        return add(MvLib::makeRef<MvPlug::Wave>(MvLib::fromUtf8(p.string())));
    }
    MvPlug::Wave& add(MvLib::SharedRef<MvPlug::Wave> w) {
        {
            // The inner block ends the lock right after the insertion, so the selection below runs
            // without it.
            ZV::Zelvic::Lock lock(*plugin);
            plugin->addWave(w.get());
        }
        waves.push_back(w);
        // Selecting the wave is what brings it into the view, so after soxWave or add the newest
        // wave is the one shown.
        editor.waves.select(int(waves.size() - 1), true);
        return *w;
    }
    std::unique_ptr<MvUiTest::RecordingContext> paint() { return hf.paint(); }
    // Vertical lines (both ends at one x) in the wave colour.
    static std::vector<MvUiTest::Call> waveLines(const MvUiTest::RecordingContext& c, MvUi::Color color) {
        std::vector<MvUiTest::Call> out;
        // The filter is the colour alone, so slanted pieces of a polyline come back too. Tests
        // that count columns compare the two x values themselves.
        for (const auto& l : c.of("lineTo"))
            if (l.frameColor == color) out.push_back(l);
        return out;
    }
    // x of the full-height lines in a colour, in the view's coordinates.
    static std::vector<double> markers(const MvUiTest::RecordingContext& c, MvUi::Color color) {
        // The ends must match the view's top and bottom exactly. That separates markers and play
        // cursors from waveform columns, which can share their colour.
        std::vector<double> xs;
        for (const auto& l : c.of("lineTo"))
            if (l.frameColor == color && l.points[0].x == l.points[1].x && l.points[0].y == kOrigin &&
                l.points[1].y == kOrigin + kHeight)
                xs.push_back(l.points[0].x - kOrigin);
        return xs;
    }
    static Rect local(const Rect& r) { return r.offsetCopy(Point(-kOrigin, -kOrigin)); }
    static std::vector<std::u16string> labels(const MvUiTest::RecordingContext& c) {
        std::vector<std::u16string> t;
        for (const auto& s : c.of("drawString")) t.push_back(s.text);
        return t;
    }
    // Mouse events at view coordinates.
    int down(double x, MvUi::ButtonState b = MvUi::kLButton, double y = 50) {
        // The frame's answer is passed on, so a test can tell a press that was merely handled from
        // one that also captured the mouse.
        return hf.mouseDown(x + kOrigin, y + kOrigin, b);
    }
    int move(double x, MvUi::ButtonState b = MvUi::kLButton, double y = 50) {
        return hf.mouseMoved(x + kOrigin, y + kOrigin, b);
    }
    // The release is at y = 50 even for a gesture made at another height, as there is no y
    // argument.
    int up(double x, MvUi::ButtonState b = MvUi::kLButton) {
        return hf.mouseUp(x + kOrigin, 50 + kOrigin, b);
    }
    // A press, a move and the release: one gesture.
    void drag(double from, double to, MvUi::ButtonState b = MvUi::kLButton, double y = 50) {
        // The same buttons and modifiers go with all three events. On a 4000 frame wave drag(100,
        // 150) presses at frame 1000 and lets go at frame 1500.
        down(from, b, y);
        move(to, b, y);
        up(to, b);
    }
};

}  // namespace

// ---- Scale -----------------------------------------------------------------------

TEST_F(ViewTest, ZoomDoublesFromTheFittingScaleAndStopsAtFortyPixelsAFrame) {
    MvPlug::Wave& w = soxWave(4000);
    EXPECT_DOUBLE_EQ(view->scale(), kWidth / 4000);
    // The first argument is a change in level, not a level, and each step doubles the scale: from
    // 0.1 pixels a frame three steps give 0.8.
    view->zoomBy(3, 0, Point());
    EXPECT_EQ(view->zoomLevel(), 3);
    EXPECT_DOUBLE_EQ(view->scale(), 8 * kWidth / 4000);
    // Going ten levels down from 3 ends at 0, where the whole wave fits the width.
    view->zoomBy(-10, 0, Point());
    EXPECT_EQ(view->zoomLevel(), 0);
    // 0.1 px a frame: level 9 gives 51.2 px, after which zooming in is refused.
    for (int i = 0; i < 20; ++i) view->zoomBy(1, 0, Point());
    EXPECT_EQ(view->zoomLevel(), 9);
    // The limit is checked before a step, not after it, so the last step may overshoot: level 8
    // gives 25.6 pixels and still allows one more, level 9 gives 51.2 and allows none.
    EXPECT_GT(view->scale(), View::kMaxPixelsPerFrame);
    EXPECT_DOUBLE_EQ(view->framesPerPixel(), 1 / view->scale());
    // A frame's columns with a pixel more on each side, at every level.
    for (int level : {0, 4, 9}) {
        // Since zoomBy takes a difference, the current level is subtracted to land on the wanted
        // one.
        view->zoomBy(level - view->zoomLevel(), 0, Point());
        const double s = view->scale();
        for (double f : {0.0, 1.0, 777.0, 3999.0}) {
            const Rect r = view->frameRangeRect(f, f + 1);
            EXPECT_LE(r.left, f * s - 1);
            EXPECT_GE(r.right, (f + 1) * s + 1);
            EXPECT_EQ(r.top, 0);
            EXPECT_EQ(r.bottom, kHeight);
        }
    }

    // The second argument changes the boost, which stops at 4 although 9 steps are asked for.
    view->zoomBy(0, 9, Point());
    EXPECT_EQ(view->boost(), 4);
    pane->control(SampleEditor::kLoopOverlay)->setValue(1);
    // The test hands the change to the view itself, so the check does not depend on who listens to
    // the control.
    view->valueChanged(pane->control(SampleEditor::kLoopOverlay));
    EXPECT_TRUE(view->overlay());
    // Showing the same wave keeps the levels; another resets them.
    view->setWave(&w);
    EXPECT_EQ(view->zoomLevel(), 9);
    soxWave(8000, 1, "other");
    EXPECT_EQ(view->wave(), waves[1].get());
    EXPECT_EQ(view->zoomLevel(), 0);
    EXPECT_EQ(view->boost(), 0);
    EXPECT_FALSE(view->overlay());
    EXPECT_DOUBLE_EQ(view->scale(), kWidth / 8000);
}

// ---- Waveform --------------------------------------------------------------------

namespace {
// numpy's column extremes of the interpolated samples: per column x the two
// ends of the drawn line, for the channel's lane.
const char* kColumns = R"(
import sys, wave, numpy as np
path, ch, fpp, width, H, channels = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6])
w = wave.open(path)
n = w.getnframes()
s = np.frombuffer(w.readframes(n), dtype='<i2').reshape(-1, channels)[:, ch].astype(np.float32) / 32768
s = np.concatenate([s, np.zeros(2, np.float32)])
L = H / channels; half = L / 2; yc = ch * L + half
x = 0
while x * fpp < n and x < width:
    q = x * fpp
    k = np.arange(0, np.ceil(fpp))
    k = k[(k < fpp) & (q + k < n)]
    p = q + k; i = np.floor(p).astype(int); f = (p - i).astype(np.float32)
    v = s[i] * (1 - f) + s[i + 1] * f
    lo = min(0.0, float(v.min())); hi = max(0.0, float(v.max()))
    y1 = yc - hi * half
    print(x, y1, max(y1 + 1, yc - lo * half))
    x += 1
)";
}  // namespace

// Paints the wave once at each zoom and has numpy work out the same columns from the file on disk.
// Each expected column must be among the recorded lines, while extra lines, such as markers, are
// ignored.
TEST_F(ViewTest, ColumnsOfAStereoWaveSpanNumpysExtremesAtEachZoom) {
    MvPlug::Wave& w = soxWave(4000, 2);
    const auto path = tmp / "w.wav";
    for (int zoom : {0, 1, 3}) {
        view->zoomBy(zoom - view->zoomLevel(), 0, Point());
        // The three zooms give 10, 5 and 1.25 frames a pixel, which survive the six decimals of
        // std::to_string, so the script samples the same positions as the view.
        const double fpp = view->framesPerPixel();
        auto c = paint();
        const auto lines = waveLines(*c, view->colors().wave);
        // Each channel has a lane of 50 pixels, centred at 25 and 75, with 25 pixels for full
        // scale. A column runs from the highest to the lowest value with zero included, and is at
        // least one pixel tall.
        for (int ch = 0; ch < 2; ++ch) {
            // The script gets one column more than the width, for the right edge. At zoom 0 it
            // stops after 400 columns, as column 400 would begin at frame 4000, the frame count;
            // at zoom 1 all 401 are compared.
            const auto r = MvTest::python(kColumns, {path.string(), std::to_string(ch), std::to_string(fpp),
                                                     std::to_string(int(kWidth) + 1), "100", "2"});
            ASSERT_EQ(r.status, 0) << r.err;
            std::istringstream in(r.out);
            int columns = 0;
            double x, y1, y2;
            while (in >> x >> y1 >> y2) {
                // The x must match exactly, while y has a tolerance of 0.001 for the different
                // rounding of the two calculations and of the printed numbers.
                bool found = false;
                for (const auto& l : lines)
                    if (l.points[0].x == x + kOrigin && std::fabs(l.points[0].y - kOrigin - y1) < 1e-3 &&
                        std::fabs(l.points[1].y - kOrigin - y2) < 1e-3)
                        found = true;
                EXPECT_TRUE(found) << "zoom " << zoom << " channel " << ch << " column " << x;
                ++columns;
            }
            // Without this a script that printed nothing would pass, as the loop above would
            // compare no columns.
            EXPECT_GT(columns, 0);
        }
        (void)w;
    }
}

TEST_F(ViewTest, ARepaintedBandKeepsTheLaneDotsInPhase) {
    // A cursor's band repaints from any x: its dots must fall where a full paint puts them.
    soxWave(4000);
    // The left edges are even, odd and fractional. The dots repeat every two pixels, so the line
    // has to begin at the last even x at or before the edge: 36 for 37, 38 for 38.5, 250 for
    // 250.25.
    for (double left : {0.0, 37.0, 38.5, 101.0, 250.25}) {
        SCOPED_TRACE(left);
        auto c = hf.paint(Rect(kOrigin + left, kOrigin, kOrigin + left + 9, kOrigin + kHeight));
        std::vector<double> from;
        for (const auto& l : c->of("lineTo"))
            if (l.frameColor == view->colors().sliceFrame && l.points[0].y == l.points[1].y)
                from.push_back(l.points[0].x - kOrigin);
        // A mono wave has a single lane, so the band holds exactly one horizontal line. More would
        // mean that other drawing had slipped through the colour filter.
        ASSERT_EQ(from.size(), 1u);
        EXPECT_EQ(std::fmod(from[0], 2.0), 0.0) << from[0];
        EXPECT_LE(from[0], left);
        EXPECT_GT(from[0], left - 2);
    }
}

TEST_F(ViewTest, LanesPathsAndThePlaceholder) {
    // The placeholder draws nothing at all.
    EXPECT_TRUE(paint()->of("lineTo").empty());

    soxWave(4000);
    // Collects the heights of the horizontal lane lines: 50 for the single mono lane, 25 and 75
    // for the two stereo lanes.
    auto dotted = [&](const MvUiTest::RecordingContext& c) {
        std::vector<double> ys;
        for (const auto& l : c.of("lineTo"))
            if (l.frameColor == view->colors().sliceFrame && l.points[0].y == l.points[1].y)
                ys.push_back(l.points[0].y - kOrigin);
        return ys;
    };
    EXPECT_EQ(dotted(*paint()), std::vector<double>{kHeight / 2});
    soxWave(4000, 2, "stereo");
    EXPECT_EQ(dotted(*paint()), (std::vector<double>{kHeight / 4, 3 * kHeight / 4}));

    // Exactly one frame a pixel: one column per pixel; a little more: a polyline through the frames.
    soxWave(std::uint32_t(kWidth), 1, "fit");
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
    auto c = paint();
    const auto columns = waveLines(*c, view->colors().wave);
    // Counts lines of at least one pixel, the minimum height of a column, so even silent columns
    // near a zero crossing are included.
    std::size_t vertical = 0;
    for (const auto& l : columns)
        vertical += l.points[0].x == l.points[1].x && l.points[1].y - l.points[0].y >= 1;
    EXPECT_GE(vertical, std::size_t(kWidth));
    // 390 frames over 400 pixels is just above one pixel a frame. A path through 390 points has
    // 389 segments, which is the kWidth - 11 expected below.
    soxWave(std::uint32_t(kWidth) - 10, 1, "wider");
    EXPECT_GT(view->scale(), 1.0);
    c = paint();
    std::size_t slanted = 0;
    for (const auto& l : waveLines(*c, view->colors().wave)) slanted += l.points[0].x != l.points[1].x;
    EXPECT_GE(slanted, std::size_t(kWidth) - 11);

    // Boost 4 draws five times as large.
    editor.waves.select(0, true);
    // Measures the height from the highest to the lowest point of the waveform in a fresh paint,
    // so it can be called before and after the boost changes.
    auto extent = [&] {
        double top = kHeight, bottom = 0;
        for (const auto& l : waveLines(*paint(), view->colors().wave)) {
            top = std::min({top, l.points[0].y, l.points[1].y});
            bottom = std::max({bottom, l.points[0].y, l.points[1].y});
        }
        return bottom - top;
    };
    const double plain = extent();
    view->zoomBy(0, 4, Point());
    // Any error in the plain height is magnified by the boost as well, so the slack of 1.5 pixels
    // is multiplied by five too.
    EXPECT_NEAR(extent(), 5 * plain, 5 * 1.5);
}

TEST_F(ViewTest, LongWavesAreDrawnFromPeaksOneLinePerColumn) {
    MvPlug::Wave& w = soxWave(441000);
    // 441000 frames over 400 pixels is 1102.5 frames a pixel, far beyond the 20 required here.
    ASSERT_GT(view->framesPerPixel(), 20);
    auto c = paint();
    const auto lines = waveLines(*c, view->colors().wave);
    std::size_t columns = 0;
    // Lines that begin at the very top are left out, so a full-height marker in the wave colour is
    // not counted as a column.
    for (const auto& l : lines) columns += l.points[0].x == l.points[1].x && l.points[0].y != kOrigin;
    EXPECT_GE(columns, std::size_t(kWidth - 2));
    EXPECT_LE(columns, std::size_t(kWidth + 4));
    // The number of lines cannot show where the values came from, so the wave is asked for its
    // peaks as well.
    EXPECT_TRUE(w.currentPeaks() != nullptr);
}

TEST_F(ViewTest, ShortWavesAtManyFramesAPixelReadNoFurtherThanTheirFrames) {
    // 5000 frames over 50 pixels: the last column's reads stay inside the wave.
    soxWave(5000);
    MvUiTest::HeadlessFrame narrow(50 + 2 * kOrigin, kHeight + 2 * kOrigin);
    auto small = MvLib::makeRef<View>(editor, *pane, nullptr);
    narrow->addView(small.get());
    small->setViewSize(Rect(kOrigin, kOrigin, kOrigin + 50, kOrigin + kHeight));
    // At 100 frames a pixel the last column covers frames 4900 to 4999, so interpolating past its
    // last sample would reach beyond the wave.
    ASSERT_DOUBLE_EQ(small->framesPerPixel(), 100);
    const auto lines = waveLines(*narrow.paint(), small->colors().wave);
    EXPECT_GE(lines.size(), 50u);
    // The locals are destroyed in reverse order, the view before its frame, so the frame has to
    // release the view first.
    narrow->removeAll();
}

// ---- Markers ---------------------------------------------------------------------

TEST_F(ViewTest, SlicesShareEdgesAndTheSelectedOneHasItsLabels) {
    MvPlug::Wave& w = soxWave(4000);
    // Slices a, b and c touch at 1000 and 2000, and a gap separates c from d. The eight edges
    // therefore make six lines, and the exact comparison fails if a shared edge is drawn twice.
    w.loops = {Loop("a", 0, 1000, Loop::Slice), Loop("b", 1000, 2000, Loop::Slice),
               Loop("c", 2000, 3000, Loop::PinnedSlice), Loop("d", 3200, 4000, Loop::Slice)};
    const double s = view->scale();
    auto c = paint();
    std::vector<double> edges = markers(*c, view->colors().sliceFrame);
    EXPECT_EQ(edges, (std::vector<double>{0, 1000 * s, 2000 * s, 3000 * s, 3200 * s, 4000 * s}));

    editor.loops.select(1, true);
    c = paint();
    edges = markers(*c, view->colors().sliceFrame);
    // Slice a keeps both edges; c draws its start again as the one before it is not drawn.
    EXPECT_EQ(edges, (std::vector<double>{0, 1000 * s, 2000 * s, 3000 * s, 3200 * s, 4000 * s}));
    // A selected slice has arrows for labels, while the words belong to other loop modes, so both
    // the presence of the arrows and the absence of the words are checked.
    const auto t = labels(*c);
    EXPECT_NE(std::find(t.begin(), t.end(), u">"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), u"<"), t.end());
    EXPECT_EQ(std::find(t.begin(), t.end(), u"Loop Start"), t.end());
    bool filled = false;
    for (const auto& r : c->of("drawRect"))
        filled |=
            r.fillColor == view->colors().loopFill && local(r.rect) == Rect(1000 * s, 0, 2000 * s, kHeight);
    EXPECT_TRUE(filled);
}

TEST_F(ViewTest, ASkinFontChangesTheLabelTextsButNotTheirBoxes) {
    MvPlug::Wave& w = soxWave(4000);
    w.loops = {Loop("a", 1000, 2000, Loop::Forward)};
    editor.loops.select(0, true);
    paint();
    // The boxes are recorded with the default font and compared after the larger font has been
    // drawn. Mouse hits use these boxes, so a skin must not move them.
    std::vector<Rect> boxes;
    for (int k = 0; k < View::kHandleKinds; ++k) boxes.push_back(view->labelBox(k));
    MvUi::Font big(u"Sans", 30);
    MvUiTest::TestStyle style;
    style.fontValue = &big;
    view->applyStyle(style);
    auto c = paint();
    for (int k = 0; k < View::kHandleKinds; ++k) EXPECT_EQ(view->labelBox(k), boxes[std::size_t(k)]) << k;
    bool drawn = false;
    for (const auto& t : c->of("drawString")) {
        EXPECT_EQ(t.fontSize, 30) << MvLib::toUtf8(t.text);
        drawn = true;
    }
    EXPECT_TRUE(drawn);
    // The font and the style that points to it live in this test body, but the view belongs to the
    // fixture and outlives them. Applying a style without a font keeps the view from being left
    // with theirs.
    MvUiTest::TestStyle none;
    view->applyStyle(none);
}

TEST_F(ViewTest, TheCrossfadeHasItsRectanglesAndAnglesAndStopsAtTheLoopStart) {
    MvPlug::Wave& w = soxWave(4000);
    w.loops = {Loop("l", 1000, 3000, Loop::Forward)};
    editor.loops.select(0, true);
    MvUi::Control* size = pane->control(SampleEditor::kXfadeSize);
    // Cross-fade editing on: the size control is usable.
    pane->control(SampleEditor::kXfadeBegin)->setValue(1);
    pane->updateControls();
    ASSERT_TRUE(size->isEnabled());
    const double s = view->scale(), H = kHeight;
    // A size of 400 frames fits before the loop start and is drawn as it is. 5000 is cut to 1000,
    // the frames available before the start, and not to the loop's length of 2000.
    for (auto [value, expected] : {std::pair{400.0, 400.0}, std::pair{5000.0, 1000.0}}) {
        size->setValue(value);
        auto c = paint();
        // In pixels the loop runs from S = 100 to e = 300, and x, the width of the fade, is 40 for
        // the first size and 100 for the second.
        const double S = 1000 * s, e = 3000 * s, x = expected * s;
        const auto arcs = c->of("drawArc");
        ASSERT_EQ(arcs.size(), 4u) << value;
        // Each arc is a quarter of an ellipse centred on the view's top or bottom edge, hence the
        // boxes that reach outside the view. For x = 40 the first two span 260 to 340 and the last
        // two 20 to 100.
        const Rect rects[4] = {Rect(e - x, -H / 2, e + x, H / 2), Rect(e - x, H / 2, e + x, 3 * H / 2),
                               Rect(S - 2 * x, -H / 2, S, H / 2), Rect(S - 2 * x, H / 2, S, 3 * H / 2)};
        const float angles[4][2] = {{90, 180}, {180, 270}, {0, 90}, {270, 360}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(local(arcs[i].rect), rects[i]) << value << " " << i;
            EXPECT_EQ(arcs[i].startAngle, angles[i][0]);
            EXPECT_EQ(arcs[i].endAngle, angles[i][1]);
        }
        bool fill = false;
        for (const auto& r : c->of("drawRect"))
            fill |= r.fillColor == view->colors().xfadeFill && local(r.rect) == Rect(e - x, 0, e, H);
        EXPECT_TRUE(fill) << value;
    }
    // Switched off, or hidden: no cross-fade.
    pane->control(SampleEditor::kXfadeBegin)->setValue(0);
    pane->updateControls();
    EXPECT_TRUE(paint()->of("drawArc").empty());
    pane->control(SampleEditor::kXfadeBegin)->setValue(1);
    pane->updateControls();
    // The cross-fade is switched on again before the control is hidden, so it is the hiding alone
    // that removes the arcs.
    size->setVisible(false);
    EXPECT_TRUE(paint()->of("drawArc").empty());
}

TEST_F(ViewTest, TheGroupOffsetMarkerStandsAtItsTime) {
    MvPlug::Wave& w = soxWave(40000);
    // A start other than zero shows that the marker is measured from the wave's Start and not from
    // frame 0.
    w.start = 1000;
    UiTest::CurrentProgram program(*plugin, editor, 1);
    ZV::Group& g = program.group(0);
    g.addWaveSplit(w, 60);
    editor.groups.select(0, true);
    EXPECT_EQ(view->groupOffsetFrame(), 0u);
    g.start = 0.5f;
    // The group value goes through a square root and then a logarithmic range of 0.00001 to 38
    // seconds. For 0.5 that gives about 0.449 seconds, or roughly 19800 frames at 44100 Hz.
    const float lo = std::log10(0.00001f), hi = std::log10(38.0f);
    const float t = std::pow(10.0f, lo + (hi - lo) * std::sqrt(0.5f));
    const auto expected = std::uint32_t(1.0f * 44100.0f * t);
    EXPECT_EQ(view->groupOffsetFrame(), expected);
    // Keeps the marker inside the wave. At 100 frames a pixel it stands near x = 208, well within
    // the view.
    ASSERT_LT(expected + 1000, 40000u);
    auto c = paint();
    const auto t2 = labels(*c);
    EXPECT_NE(std::find(t2.begin(), t2.end(), u"Grp.Off"), t2.end());
    const auto xs = markers(*c, view->colors().wave);
    EXPECT_NE(std::find(xs.begin(), xs.end(), (1000 + expected) * view->scale()), xs.end());
}

// ---- Mouse -----------------------------------------------------------------------

TEST_F(ViewTest, HitOrderToleranceAndLabelBoxes) {
    MvPlug::Wave& w = soxWave(4000);
    // 10 frames a pixel: Start at 0, a loop from 100 and a slice over 20..300.
    w.loops = {Loop("l", 100, 2000, Loop::Forward), Loop("s", 20, 300, Loop::Slice)};
    editor.loops.select(0, true);
    const double fpp = view->framesPerPixel();
    ASSERT_DOUBLE_EQ(fpp, 10);
    // The kind and the loop index belong together. A cursor hit with an index means the body of
    // that slice, a cursor hit with -1 means empty space, and handles of the wave itself have -1
    // too.
    struct Case {
        double x, y;
        int kind, loop;
        const char* what;
    } cases[] = {
        {3.9, 50, View::kStart, -1, "inside four pixels of Start"},
        {0.5, 50, View::kStart, -1, "Start over the slice's start"},
        {12, 50, View::kLoopStart, 0, "the selected loop's start"},
        {25, 50, View::kCursor, 1, "inside the slice's body"},
        {30, 50, View::kSliceEnd, 1, "the slice's end"},
        {15, 95, View::kLoopStart, 0, "the loop start's label box"},
        {399, 5, View::kEnd, -1, "End's label box"},
        {250, 50, View::kCursor, -1, "nothing"},
    };
    for (const auto& c : cases) {
        const auto hit = view->handleAt(Point(c.x, c.y), MvUi::kLButton);
        EXPECT_EQ(hit.kind, c.kind) << c.what;
        EXPECT_EQ(hit.loop, c.loop) << c.what;
    }
    EXPECT_EQ(view->handleAt(Point(1, 50), MvUi::kRButton).kind, View::kCursor)
        << "the right button grabs none";

    // A label box grabs its handle far from the line and keeps that distance.
    const std::uint32_t before = w.loops[0].start;
    // The press is 30 pixels to the right of the line at x = 10, the release 80. The handle moves
    // by the difference of 50 pixels, from frame 100 to 600; without the kept distance it would
    // jump to 900.
    drag(10 + 30, 10 + 80, MvUi::kLButton, 95);
    EXPECT_EQ(w.loops[0].start, before + 500);
}

TEST_F(ViewTest, EveryDragIsOneUndoStepOfItsKind) {
    MvPlug::Wave& w = soxWave(4000);
    w.loops = {Loop("l", 1000, 2000, Loop::Forward)};
    editor.loops.select(0, true);
    std::vector<Edit> kinds;
    // Notes the kind of each edit as it begins, so the test can tell that a gesture of several
    // events opened just one.
    auto sub = editor.listenBeginEdit([&](const Edit& k) {
        if (k != Edit::Unspecified) kinds.push_back(k);
    });
    const std::size_t steps = editor.cursor();
    // Start past End stops at End; End past the last frame stops at the frame count.
    drag(0, 500, MvUi::kLButton | MvUi::kControl);
    EXPECT_EQ(w.start, w.end);
    editor.undo();
    EXPECT_EQ(w.start, 0u);
    // With Control the right button takes End to the frame under the mouse: x = 300 gives exactly
    // 3000, although the press at 399 was a pixel away from End.
    drag(399, 300, MvUi::kRButton | MvUi::kControl);
    EXPECT_EQ(w.end, 3000u);
    drag(300, 500, MvUi::kRButton | MvUi::kControl);
    EXPECT_EQ(w.end, 4000u);
    drag(100, 150);  // the loop start
    EXPECT_EQ(w.loops[0].start, 1500u);
    // Four gestures were made and the first was undone, which leaves three steps. The list of
    // kinds still has four entries, as undoing does not begin an edit.
    EXPECT_EQ(editor.cursor(), steps + 3);
    EXPECT_EQ(kinds, (std::vector<Edit>{Edit::WaveInfo, Edit::WaveInfo, Edit::WaveInfo, Edit::LoopContents}));
    editor.undo();
    EXPECT_EQ(w.loops[0].start, 1000u);
    EXPECT_EQ(view->dragHandle(), 0);
}

TEST_F(ViewTest, ShiftWithoutALoopCreatesOneOverThePlayRange) {
    MvPlug::Wave& w = soxWave(4000);
    w.start = 500;
    w.end = 3500;
    ASSERT_TRUE(editor.loops.empty());
    // The press creates the loop and the same gesture goes on to drag its start. The end therefore
    // stays at the wave's End, 3500, while the start follows the mouse to x = 100, frame 1000.
    drag(80, 100, MvUi::kLButton | MvUi::kShift);
    ASSERT_EQ(w.loops.size(), 1u);
    EXPECT_EQ(w.loops[0].nameView(), "loop 1");
    EXPECT_EQ(w.loops[0].start, 1000u);
    EXPECT_EQ(w.loops[0].end, 3500u);
    EXPECT_EQ(editor.loops.current, 0);
}

// Runs a table of single drags, each on a fresh pair of slices. Pulling a start from 1000 to 500
// cuts back a neighbour that ends at 800, pulling it to 1200 leaves that neighbour alone, and
// pulling it before frame 0 stops at 1 so that the neighbour keeps a frame. A pinned neighbour is
// not changed and limits the drag instead.
TEST_F(ViewTest, SliceDragsFollowTheirNeighboursRules) {
    MvPlug::Wave& w = soxWave(4000);
    // 10 frames a pixel.
    struct Case {
        std::vector<Loop> loops;
        int selected;
        double from, to;
        // Only the modifiers held besides the left button, which the loop below adds itself.
        MvUi::ButtonState buttons;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> after;
        const char* what;
    } cases[] = {
        {{Loop(0, 1000, Loop::Slice), Loop(1000, 2000, Loop::Slice)},
         1,
         100,
         50,
         0,
         {{0, 500}, {500, 2000}},
         "a touching previous slice follows left"},
        {{Loop(0, 1000, Loop::Slice), Loop(1000, 2000, Loop::Slice)},
         1,
         100,
         150,
         0,
         {{0, 1500}, {1500, 2000}},
         "and right"},
        {{Loop(0, 800, Loop::Slice), Loop(1000, 2000, Loop::Slice)},
         1,
         100,
         50,
         0,
         {{0, 500}, {500, 2000}},
         "a gap is only cut back"},
        {{Loop(0, 800, Loop::Slice), Loop(1000, 2000, Loop::Slice)},
         1,
         100,
         120,
         0,
         {{0, 800}, {1200, 2000}},
         "or left alone"},
        {{Loop(0, 800, Loop::Slice), Loop(1000, 2000, Loop::Slice)},
         1,
         100,
         -50,
         0,
         {{0, 1}, {1, 2000}},
         "never below one frame"},
        {{Loop(0, 800, Loop::PinnedSlice), Loop(1000, 2000, Loop::Slice)},
         1,
         100,
         10,
         0,
         {{0, 800}, {800, 2000}},
         "a pinned neighbour stops the drag"},
        {{Loop(0, 1000, Loop::Slice), Loop(1000, 2000, Loop::Slice)},
         0,
         100,
         150,
         0,
         {{0, 1500}, {1500, 2000}},
         "an end pushes the next start"},
        {{Loop(0, 1000, Loop::Slice), Loop(1000, 2000, Loop::Slice)},
         0,
         100,
         50,
         0,
         {{0, 500}, {1000, 2000}},
         "and opens a gap going left"},
        {{Loop(0, 1000, Loop::Slice), Loop(1000, 2000, Loop::Slice)},
         0,
         100,
         50,
         MvUi::kAlt,
         {{0, 500}, {500, 2000}},
         "unless Alt is held"},
        {{Loop(0, 1000, Loop::Slice), Loop(1000, 2000, Loop::Slice)},
         0,
         100,
         300,
         0,
         {{0, 1999}, {1999, 2000}},
         "the next slice keeps one frame"},
        {{Loop(0, 1000, Loop::Slice), Loop(1000, 2000, Loop::PinnedSlice)},
         0,
         100,
         300,
         0,
         {{0, 1000}, {1000, 2000}},
         "a pinned next slice stops the end"},
    };
    for (const auto& c : cases) {
        w.loops = c.loops;
        // Touching slices have two handles at the same x, and the selection decides which one is
        // taken: at x = 100 slice 1 gives its start and slice 0 its end.
        editor.loops.select(c.selected, true);
        // The handle of the selected slice that lies at from.
        down(c.from, MvUi::kLButton | c.buttons);
        move(c.to, MvUi::kLButton | c.buttons);
        // The release carries no Alt, so the Alt case also shows that the neighbour keeps what the
        // last move gave it.
        up(c.to);
        // Stops here if the counts differ, as the loops below index both lists.
        ASSERT_EQ(w.loops.size(), c.after.size()) << c.what;
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(w.loops[i].start, c.after[i].first) << c.what << " " << i;
            EXPECT_EQ(w.loops[i].end, c.after[i].second) << c.what << " " << i;
        }
        // One step takes the neighbour back too.
        editor.undo();
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(w.loops[i].start, c.loops[i].start) << c.what << " undone " << i;
            EXPECT_EQ(w.loops[i].end, c.loops[i].end) << c.what << " undone " << i;
        }
    }
}

TEST_F(ViewTest, AltDoubleClickSplitsAndJoinsSlices) {
    MvPlug::Wave& w = soxWave(4000);
    w.loops = {Loop("a", 0, 2000, Loop::Slice), Loop("b", 2000, 4000, Loop::Slice)};
    const auto alt2 = MvUi::kLButton | MvUi::kAlt | MvUi::kDoubleClick;
    // Inside a: split at the click, the new boundary follows the mouse.
    down(50, alt2);
    // The split happens at frame 500 and the move takes the new boundary to 600. The copy keeps
    // the old end of 2000 and so still touches b.
    move(60, alt2);
    up(60, alt2);
    ASSERT_EQ(w.loops.size(), 3u);
    EXPECT_EQ(w.loops[0].end, 600u);
    EXPECT_EQ(w.loops[1].start, 600u);
    EXPECT_EQ(w.loops[1].end, 2000u);
    // On the shared edge of the copy and b: joined.
    editor.loops.select(1, true);
    // Joining starts no drag, so the press is handled without capturing the mouse.
    EXPECT_EQ(down(200, alt2), MvUi::kMouseHandled);
    up(200, alt2);
    ASSERT_EQ(w.loops.size(), 2u);
    EXPECT_EQ(w.loops[1].start, 600u);
    EXPECT_EQ(w.loops[1].end, 4000u);
    // Without Alt a double click never drags.
    const auto before = w.loops;
    // A plain double click is taken by the zoom. The move and release after it check that no
    // handle was picked up on the way.
    EXPECT_EQ(down(100, MvUi::kLButton | MvUi::kDoubleClick), MvUi::kMouseHandled);
    move(150);
    up(150);
    EXPECT_EQ(w.loops, before);
}

TEST_F(ViewTest, APlainClickAuditionsUntilRelease) {
    MvPlug::Wave& w = soxWave(4000);
    w.loops = {Loop("s", 1000, 2000, Loop::Slice)};
    // The capture ties the following moves and the release to this view, which needs the release
    // to end the audition.
    EXPECT_EQ(down(150), MvUi::kMouseHandledCapture);
    EXPECT_TRUE(view->auditioning());
    EXPECT_EQ(editor.loops.current, 0) << "the clicked slice is selected";
    EXPECT_EQ(move(151), MvUi::kMouseHandledCapture);
    // No audio thread renders the release here: the voice is cut off first.
    editor.stopAudition();
    up(151);
    EXPECT_FALSE(view->auditioning());
    // The middle button, or left and right together, is declined, so the press remains available
    // to others.
    EXPECT_EQ(down(150, MvUi::kMButton), MvUi::kMouseNotHandled);
    EXPECT_EQ(down(150, MvUi::kLButton | MvUi::kRButton), MvUi::kMouseNotHandled);
}

// ---- Following ---------------------------------------------------------------------

TEST_F(ViewTest, AMovedHandleRedrawsOnlyItsBand) {
    MvPlug::Wave& w = soxWave(4000);
    w.loops = {Loop("l", 1000, 2000, Loop::Forward)};
    editor.loops.select(0, true);
    // With the control hidden no cross-fade is drawn, so the band measured below is that of the
    // handle and its label alone.
    pane->control(SampleEditor::kXfadeSize)->setVisible(false);
    // The paint notes the loop's mode: a change of mode would redraw the whole view.
    paint();
    auto& inv = hf.platform().invalidated;
    inv.clear();
    // The model is changed directly and then announced, so the view has to compare the new end
    // with the position it remembers.
    w.loops[0].end = 2500;
    editor.notify(Event{std::uint8_t(Edit::LoopContents), 0, nullptr});
    ASSERT_FALSE(inv.empty());
    const Rect band = local(inv.back());
    const Rect& box = view->labelBox(View::kLoopEnd);
    // The label box is relative to its line. The band runs from the box at the old end, x = 200,
    // to the box at the new end, x = 250, with a pixel more on each side, so one redraw both
    // erases and draws.
    EXPECT_EQ(band.left, 2000 * 0.1 + box.left - 1);
    EXPECT_EQ(band.right, 2500 * 0.1 + box.right + 1);
    EXPECT_EQ(band.top, 0);
    EXPECT_EQ(band.bottom, kHeight);

    // With the overlay on, a loop end redraws the view.
    pane->control(SampleEditor::kLoopOverlay)->setValue(1);
    view->valueChanged(pane->control(SampleEditor::kLoopOverlay));
    inv.clear();
    w.loops[0].end = 3000;
    editor.notify(Event{std::uint8_t(Edit::LoopContents), 0, nullptr});
    ASSERT_FALSE(inv.empty());
    // The expected area is the whole view, as a changed loop end can affect the overlay far from
    // the handle.
    EXPECT_EQ(local(inv.back()), Rect(0, 0, kWidth, kHeight));
}

TEST_F(ViewTest, DoubleClicksZoomToAFramePerPixelAndBack) {
    soxWave(4000);
    EXPECT_EQ(down(200, MvUi::kLButton | MvUi::kDoubleClick), MvUi::kMouseHandled);
    up(200);
    EXPECT_GE(view->scale(), 1.0);
    EXPECT_LT(view->scale(), 2.0);
    // From 0.1 pixels a frame level 3 gives 0.8 and level 4 gives 1.6, so 4 is the first level
    // with at least one pixel a frame.
    EXPECT_EQ(view->zoomLevel(), 4);
    down(200, MvUi::kLButton | MvUi::kDoubleClick);
    EXPECT_EQ(view->zoomLevel(), 0);

    // Restoring a saved zoom applies it in one step.
    MvUi::ViewState state;
    // The state holds two numbers under the view's tag, first the zoom level and then the boost,
    // and the order has to be the same for saving and restoring.
    state.allocate(View::kViewTag, 2)[0] = 8;
    state.values.back() = 2;
    view->restoreState(state);
    EXPECT_EQ(view->zoomLevel(), 8);
    EXPECT_EQ(view->boost(), 2);
    MvUi::ViewState saved;
    view->saveState(saved);
    int z = 0;
    EXPECT_TRUE(saved.getInt(View::kViewTag, z));
    EXPECT_EQ(z, 8);
}

TEST_F(ViewTest, AShowRequestWithoutWidthEnds) {
    soxWave(4000);
    hf->removeAll();
    auto loose = MvLib::makeRef<View>(editor, *pane, nullptr);
    // A view that was never added to a frame or given a size still takes up the selected wave, so
    // the request below does reach a view with a wave and no width.
    ASSERT_EQ(loose->wave(), waves[0].get());
    // The pointer field carries the plain number 2000, not an address. Doubling a scale of 0
    // leaves it 0, so no zoom level can ever make room, and the request has to finish regardless.
    editor.notify(Event{SampleEditorKind, 1, reinterpret_cast<const void*>(std::uintptr_t(2000))});
    EXPECT_EQ(loose->scale(), 0.0);
}

TEST_F(ViewTest, PlayCursorsComeFromTheVoicesAndGoAfterTheLast) {
    plugin->setSampleRate(44100);
    plugin->setBlockSize(256);
    auto wave = EngineTest::sineWave(300, 400000);
    add(wave);
    EngineTest::Bound b = EngineTest::install(*plugin, *wave);
    EngineTest::Render r(256);
    const auto on = MvPlug::MidiEvent::make(0x90, 60, 100, 0);
    plugin->processEvents(&on, 1);
    // Forty blocks of 256 make 10240 frames, so a note at the wave's own pitch is past the 9000
    // required below, with some slack.
    for (int i = 0; i < 40; ++i) r.block(*plugin, 256);
    view->onIdle();
    ASSERT_EQ(view->playPositions().size(), 1u);
    const std::uint32_t p = view->playPositions()[0];
    EXPECT_GT(p, 9000u);
    const auto drawn = markers(*paint(), view->colors().wave);
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), p * view->scale()), drawn.end());
    // Painting uses up the positions. The next idle call has to collect them again from the
    // voices, so a cursor whose voice has ended does not linger.
    EXPECT_TRUE(view->playPositions().empty());

    const auto off = MvPlug::MidiEvent::make(0x80, 60, 0, 0);
    plugin->processEvents(&off, 1);
    // The count bounds the wait for the release, so a voice that never ended would fail the checks
    // below instead of hanging the test.
    for (int i = 0; i < 400 && EngineTest::activeVoices(*plugin) > 0; ++i) r.block(*plugin, 256);
    auto& inv = hf.platform().invalidated;
    inv.clear();
    // No voice is left, yet the last cursor is still on screen, so this idle call has to ask for
    // its band once more.
    view->onIdle();
    ASSERT_EQ(inv.size(), 1u) << "the band of the last cursor";
    // Carries out the requested erasing. The idle call after it then has neither a voice to show
    // nor an old cursor to remove.
    paint();
    inv.clear();
    view->onIdle();
    EXPECT_TRUE(inv.empty()) << "nothing left to erase";
}
