// The envelope and step-sequencer views of the sound controls panel.
#include <cmath>

#include "mvlib/Relaxed.h"
#include "mvui/draw/DrawContext.h"
#include "mvui/skin/Style.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/sound/SoundControls.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using MvUi::Rect;

// A border of two on each side: a view of 100 x 54 has an inner area of 96 x 50 that starts at (2,
// 2).
Rect innerOf(const Rect& r) {
    return Rect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
}

double limit(double v, double lo, double hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Half the side of an envelope handle's square.
constexpr double kHandleHalf = 4;

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) {
    return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Background, then the dotted middle line and frame of the inner area.
void drawGrid(MvUi::View& view, MvUi::DrawContext& c, MvUi::Color color) {
    // The qualified name calls the base class's drawing. A plain view.drawRect would be dispatched
    // to the override that called drawGrid and recurse without end.
    view.MvUi::View::drawRect(c, view.viewRect);
    const Rect inner = innerOf(view.viewRect);
    const double y0 = inner.top + inner.getHeight() / 2;
    c.setFrameColor(color);
    c.setLineStyle(MvUi::kLineDotted);
    c.setLineWidth(1);
    c.setDrawMode(MvUi::kAntiAliasing);
    c.moveTo(Point(inner.left, y0));
    c.lineTo(Point(inner.right, y0));
    c.drawRect(inner, MvUi::kDrawStroked);
}

}  // namespace

MvUi::Point& SoundControls::GraphView::getPreferredSize(MvUi::Point& out) {
    out = Point(100, 54);
    return out;
}

void SoundControls::GraphView::applyStyle(const MvUi::Style& style) {
    View::applyStyle(style);
    MvUi::Color c;
    // A style without a frame colour leaves the previous lineColor in place.
    if (style.getFrameColor(c, 0)) lineColor = c;
}

// ---- Envelope view ------------------------------------------------------

SoundControls::EnvView::EnvView(SoundControls& panel, int offset) : owner(&panel), tagOffset(offset) {
    setId("mod-env-view");
}

SoundControls::EnvView::~EnvView() = default;

double SoundControls::EnvView::field(int tag) const {
    // A tag without a control reads as 0, which puts a level on the middle line and gives a time
    // no width.
    const MvUi::Control* c = owner->control(tag);
    return c ? c->getValue() : 0.0;
}

void SoundControls::EnvView::drawRect(MvUi::DrawContext& c, const MvUi::Rect&) {
    drawGrid(*this, c, lineColor);
    const Rect box = innerOf(viewRect);
    // The curve stays half a handle inside the box, so the squares at level 1 or -1 and at the
    // left edge are not cut off by the frame.
    const Rect inner(box.left + kHandleHalf, box.top + kHandleHalf, box.right - kHandleHalf,
                     box.bottom - kHandleHalf);
    const double x0 = inner.left, h = inner.getHeight(), u = inner.getWidth() / 3;
    const double y0 = inner.top + h / 2;
    double x = x0;
    for (int k = 1; k <= 4; ++k) {
        // Times add up from handle to handle, and the first handle has none. In a 102 x 54 view u
        // is 30 and the middle is y 27, so time 0.5 and level 1 put the second handle at (21, 6).
        // The stored points are what onMouseDown tests against, so hits refer to the last drawing.
        if (k > 1) x += field(timeTag(k)) * u;
        points[std::size_t(k - 1)] = Point(x, y0 - field(levelTag(k)) * h / 2);
    }
    c.setLineStyle(MvUi::kLineSolid);
    c.moveTo(points[0]);
    for (std::size_t k = 1; k < 4; ++k) c.lineTo(points[k]);
    for (const Point& p : points)
        c.drawRect(Rect(p.x - kHandleHalf, p.y - kHandleHalf, p.x + kHandleHalf, p.y + kHandleHalf),
                   MvUi::kDrawStroked);
}

int SoundControls::EnvView::onMouseDown(const MvUi::Point& where, const MvUi::ButtonState&) {
    if (owner->ui_.groups.empty()) return MvUi::kMouseNotHandled;
    // The search stops at the first match, so of two handles on one spot the lower number is
    // taken. Left and top edges belong to the square, right and bottom edges do not.
    int hit = 0;
    for (int k = 1; k <= 4 && !hit; ++k) {
        const Point& p = points[std::size_t(k - 1)];
        if (where.x >= p.x - 4 && where.x < p.x + 4 && where.y >= p.y - 4 && where.y < p.y + 4) hit = k;
    }
    if (!hit) return MvUi::kMouseNotHandled;
    dragIndex = hit;
    // A drag is measured from here: the previous handle's x, because a time is the distance from
    // it, and the view's middle, where the level is 0. Handle 1 has no time, so its x is not used.
    segmentStart =
        Point(hit == 1 ? 0.0 : points[std::size_t(hit - 2)].x, viewRect.top + viewRect.getHeight() / 2);
    // Level first, then time; onMouseUp ends them in the opposite order, so the two edits nest.
    owner->beginEdit(owner->control(levelTag(hit)));
    if (hit > 1) owner->beginEdit(owner->control(timeTag(hit)));
    return MvUi::kMouseHandledCapture;
}

int SoundControls::EnvView::onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState&) {
    if (!dragIndex) return MvUi::kMouseNotHandled;
    // The field's own range limits the value before it is compared, so a
    // drag past the edge tells nobody once the field sits at its end.
    auto set = [this](int tag, double v) {
        if (MvUi::Control* c = owner->control(tag)) owner->setValueNotify(tag, limit(v, c->min, c->max));
    };
    set(levelTag(dragIndex), (segmentStart.y - where.y) / (viewRect.getHeight() / 2));
    // The same view is 102 wide, so a time unit is 34 here: dragging handle 3 to x 34 with handle
    // 2 at 21 sets 13 / 34, about 0.38.
    if (dragIndex > 1) set(timeTag(dragIndex), (where.x - segmentStart.x) / (viewRect.getWidth() / 3));
    invalidate();
    return MvUi::kMouseHandledCapture;
}

int SoundControls::EnvView::onMouseUp(const MvUi::Point&, const MvUi::ButtonState&) {
    if (!dragIndex) return MvUi::kMouseNotHandled;
    if (dragIndex > 1) owner->endEdit(owner->control(timeTag(dragIndex)));
    owner->endEdit(owner->control(levelTag(dragIndex)));
    // Cleared last, since the tags above are worked out from it; 0 means that no drag is running.
    dragIndex = 0;
    return MvUi::kMouseHandled;
}

// ---- Step-sequencer view ------------------------------------------------

SoundControls::SeqView::SeqView(PluginUi& ui, int j) : editor(&ui), sequencer(j) {
    setId("mod-seq-view");
    setWantsIdle(true);
}

SoundControls::SeqView::~SeqView() = default;

std::vector<std::int8_t>* SoundControls::SeqView::table() const {
    // Looked up on each call and not kept, because the current group can change between calls. The
    // result is null when no group is selected.
    Group* g = editor->groups.empty() ? nullptr : editor->groups.currentElement();
    return g ? &g->sequencer(sequencer).values : nullptr;
}

template <typename F>
void SoundControls::SeqView::forEachPlayhead(F&& f) const {
    Group* g = editor->groups.empty() ? nullptr : editor->groups.currentElement();
    if (!g) return;
    const auto& records = editor->engine().displayRecords();
    for (int i = 0; i < DisplayRecords::VoiceRecords; ++i) {
        VoiceState s;
        // The group is compared as a number only and the record's value is never turned back into
        // a pointer, so a record of a group that is gone does no harm.
        if (!records.readVoice(i, s) || !s.active || s.group != reinterpret_cast<std::uintptr_t>(g)) continue;
        // Dividing by 2 to the power of 32 turns the phase into a fraction of the table. The
        // callback returns true to end the walk early.
        if (f(double(s.sequencerPhases[std::size_t(sequencer)]) / 4294967296.0)) return;
    }
}

void SoundControls::SeqView::drawRect(MvUi::DrawContext& c, const MvUi::Rect&) {
    drawGrid(*this, c, lineColor);
    const Rect inner = innerOf(viewRect);
    const double x0 = inner.left, w = inner.getWidth(), h = inner.getHeight();
    const double y0 = inner.top + h / 2;
    const auto* values = table();
    const std::size_t n = values ? values->size() : 0;
    c.setLineStyle(MvUi::kLineSolid);
    if (n > 0) {
        // While there are more pixels than steps, the bars stand one pixel apart: 16 steps in 96
        // give bars of 5.0625, and 16 of them plus 15 gaps fill the width. Otherwise the bars
        // touch and become narrower than a pixel or just one wide.
        const double bar = w > double(n) ? (w - double(n) + 1) / double(n) : w / double(n);
        const double pitch = w > double(n) ? bar + 1 : bar;
        // A bar is a vertical line as thick as the bar is wide, which is why x below is its
        // centre.
        c.setLineWidth(bar);
        for (std::size_t s = 0; s < n; ++s) {
            const double x = x0 + bar / 2 + double(s) * pitch;
            const double v = MvLib::relaxedLoad((*values)[s]);
            c.moveTo(Point(x, y0));
            c.lineTo(Point(x, y0 - v * (h / 2) / 127));
        }
    }
    // The marks record which playheads this drawing shows, so they start empty and are filled
    // along with the lines. onIdle compares the voices with them.
    playheadMarks = {};
    c.setLineWidth(1);
    forEachPlayhead([&](double p) {
        const double x = x0 + p * w;
        c.moveTo(Point(x, viewRect.top));
        c.lineTo(Point(x, viewRect.bottom));
        // The width is divided into 256 cells, one bit each: p 0.3 falls into cell 76, which is
        // bit 12 of word 1.
        const unsigned mark = unsigned(p * 256) & 255u;
        playheadMarks[mark >> 6] |= std::uint64_t(1) << (mark & 63);
        return false;
    });
}

void SoundControls::SeqView::onIdle() {
    if (!isAttached() || !isVisible()) return;
    const auto* values = table();
    const bool anyMark = playheadMarks != decltype(playheadMarks){};
    // With no table there is nothing to follow, but marks from an earlier drawing still need a
    // redraw to disappear.
    if (!values || values->empty()) {
        if (anyMark) invalidate();
        return;
    }
    bool playing = false, stale = false;
    forEachPlayhead([&](double p) {
        playing = true;
        const unsigned mark = unsigned(p * 256) & 255u;
        // Stale means that a voice has entered a cell the last drawing did not mark. One such
        // voice is enough, so the walk ends there; movement inside a cell costs no redraw.
        stale = !((playheadMarks[mark >> 6] >> (mark & 63)) & 1);
        return stale;
    });
    if (stale || (!playing && anyMark)) invalidate();
}

MvUi::Point SoundControls::SeqView::clampedPoint(const MvUi::Point& where) const {
    const Rect inner = innerOf(viewRect);
    return Point(limit(where.x - inner.left, 0, inner.getWidth()),
                 limit(where.y - inner.top, 0, inner.getHeight()));
}

int SoundControls::SeqView::onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) {
    if ((buttons & MvUi::kButtonsMask) != MvUi::kLButton) return MvUi::kMouseNotHandled;
    const auto* values = table();
    if (!values || values->empty()) return MvUi::kMouseNotHandled;
    static_cast<Editor*>(editor)->beginEdit(Edit::GroupSoundParams);
    drawing_ = true;
    // Setting previous to the pressed point makes the call below see no horizontal movement, so a
    // press sets one step and draws no line from an earlier stroke.
    previous = clampedPoint(where);
    onMouseMoved(where, buttons);
    return MvUi::kMouseHandledCapture;
}

int SoundControls::SeqView::onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) {
    if (!drawing_ || (buttons & MvUi::kButtonsMask) != MvUi::kLButton) return MvUi::kMouseNotHandled;
    auto* values = table();
    if (!values || values->empty()) return MvUi::kMouseHandledCapture;
    const Rect inner = innerOf(viewRect);
    const double w = inner.getWidth(), half = inner.getHeight() / 2;
    const int last = int(values->size()) - 1;
    // The first and last steps lie on the edges of the area: with 16 steps in 96, dx 32 gives 15 *
    // 32 / 96, step 5.
    auto indexAt = [&](double dx) { return int(limit(roundHalfAway(last * dx / w), 0, last)); };
    // The top gives 127, the middle 0 and the bottom -127, so the result fits a signed byte. With
    // a half height of 25, dy 10 gives 76.2, cut to 76.
    auto valueAt = [&](double dy) { return std::trunc((half - dy) * 127 / half); };
    const Point p = clampedPoint(where);
    const int index = indexAt(p.x);
    const double value = valueAt(p.y);
    // The audio thread reads these bytes while it plays.
    MvLib::relaxedStore((*values)[std::size_t(index)], std::int8_t(value));
    if (previous.x != p.x) {
        const int from = indexAt(previous.x);
        const double fromValue = valueAt(previous.y);
        const int step = index > from ? 1 : -1;
        // Both ends are left out: the earlier event stored from, and index was stored above. If
        // they are equal, the second condition keeps the loop from running and the division below
        // from dividing by zero.
        for (int s = from + step; s != index && from != index; s += step) {
            // From 76 at step 2 to -76 at step 9, step 3 gets 76 - 152 / 7, about 54.3, stored as
            // 54.
            const double v = fromValue + (value - fromValue) * double(s - from) / double(index - from);
            MvLib::relaxedStore((*values)[std::size_t(s)], std::int8_t(std::trunc(v)));
        }
    }
    previous = p;
    invalidate();
    return MvUi::kMouseHandledCapture;
}

int SoundControls::SeqView::onMouseUp(const MvUi::Point&, const MvUi::ButtonState&) {
    if (!drawing_) return MvUi::kMouseNotHandled;
    drawing_ = false;
    static_cast<Editor*>(editor)->endEdit();
    return MvUi::kMouseHandled;
}

}  // namespace ZV::Ui
