/*
 * Fills the boards of a control gallery: a function per page creates controls, sets their values
 * and styles by hand, and hands them to Board::place with a caption. Controls placed without a
 * size are gathered by the board and get their preferred one from fit, which therefore belongs
 * after the page's function. pages ties a name to that function and to an optional second one,
 * such as dragNumeric, which works on controls already placed. Hovered and held looks are set
 * through fields and need no mouse; dragNumeric sends an event instead.
 */
#include "tools/uigallery/Pages.h"

#include <cmath>

#include "mvui/controls/Button.h"
#include "mvui/controls/Knob.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/controls/Sliders.h"
#include "mvui/controls/Switch.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/panes/ScrollPane.h"
#include "tools/uigallery/PanePages.h"
#include "tools/uigallery/TablePages.h"

namespace Gallery {

using namespace MvUi;

// Puts a caption 12 high at y and the view 14 below y: with y = 10 and h = 16 the label runs from
// 10 to 22 and the view from 24 to 40. captionWidth lets the caption be wider than a narrow view;
// at 0 it is as wide as the view.
void Board::place(double x, double y, const char16_t* caption, View* view, double w, double h,
                  double captionWidth) {
    auto label = TextLabel::create(caption);
    label->setViewSize(Rect(x, y, x + (captionWidth > 0 ? captionWidth : w), y + 12));
    addView(label.get());
    view->setViewSize(Rect(x, y + 14, x + w, y + 14 + h));
    // The view goes in after its label, so it is the newest child; dragNumeric relies on this
    // order.
    addView(view);
    // No size given means the view's preferred one, set by fit. captionWidth is then the column to
    // centre in, so callers must pass it; at 0 the caption would have no width either.
    if (w == 0 && h == 0) fitted_.emplace_back(view, captionWidth);
}

void Board::fit() {
    for (auto [v, column] : fitted_) {
        Point size;
        v->getPreferredSize(size);
        // floor keeps whole pixels: 23 wide in a column of 36 starts 6 in, not 6.5. As left is
        // read from the rectangle that is overwritten below, a second run would shift the view
        // again, so fit is to run once per board.
        const double left = v->viewRect.left + std::floor((column - size.x) / 2), top = v->viewRect.top;
        v->setViewSize(Rect(left, top, left + size.x, top + size.y));
    }
}

namespace {

// Two rows of five in steps of 50, from the lowest value to the highest. The second argument of
// create runs 0 to 4, 10 to 14 and 20, so no two knobs here share one.
void knobs(Board& b) {
    const double values[] = {0.0, 0.25, 0.5, 0.75, 1.0};
    const char16_t* captions[] = {u"0", u"0.25", u"0.5", u"0.75", u"1"};
    for (int i = 0; i < 5; ++i) {
        auto k = AnimKnob::create(nullptr, i);
        k->value = values[i];
        b.place(10 + i * 50, 10, captions[i], k.get(), 0, 0, 40);
        auto pan = AnimKnob::create(nullptr, 10 + i);
        pan->setStyleClass("pan");
        pan->value = values[i];
        b.place(10 + i * 50, 70, i == 0 ? u"pan" : u"", pan.get(), 0, 0, 40);
    }
    auto off = AnimKnob::create(nullptr, 20);
    off->value = 0.5;
    off->setEnabled(false);
    b.place(260, 10, u"disabled", off.get(), 0, 0, 50);
}

void switches(Board& b) {
    for (int i = 0; i < 2; ++i) {
        auto s = MvLib::makeRef<Switch>(nullptr, i, 0);
        s->setStyleClass("output-stereo-switch");
        s->value = i;
        b.place(10 + i * 50, 10, i ? u"stereo" : u"mono", s.get(), 0, 0, 40);
        auto e = MvLib::makeRef<Switch>(nullptr, 2 + i, 0);
        e->setStyleClass("expand-switch");
        e->value = i;
        b.place(110 + i * 50, 10, i ? u"open" : u"shut", e.get(), 0, 0, 40);
    }
    // These values reach below 0, unlike the 0 to 1 of the other controls on the page, so both
    // directions and the middle are shown.
    const double rock[] = {-1, 0, 1};
    const char16_t* names[] = {u"-1", u"0", u"+1"};
    for (int i = 0; i < 3; ++i) {
        auto r = RockerSwitch::create(nullptr, 10 + i, RockerSwitch::kHorizontal);
        r->setStyleId("perf-switch");
        r->value = rock[i];
        b.place(10 + i * 50, 60, names[i], r.get(), 0, 0, 40);
    }
    for (int i = 0; i < 3; ++i) {
        auto m = MvLib::makeRef<MovieBitmap>(nullptr, 20 + i);
        m->setStyleClass("pan");
        m->value = i * 0.5;
        b.place(170 + i * 50, 60, i == 0 ? u"movie" : u"", m.get(), 0, 0, 40);
    }
}

void meters(Board& b) {
    const double values[] = {0.0, 0.3, 0.55, 0.8, 1.0};
    const char16_t* captions[] = {u"0", u".3", u".55", u".8", u"1"};
    // The fifth small meter's column ends at 10 + 4 * 30 + 24 = 154, before the large ones start
    // at 170; a sixth would overlap them.
    for (int i = 0; i < 5; ++i) {
        auto vu = VuMeter::create(i);
        vu->value = values[i];
        b.place(10 + i * 30, 10, captions[i], vu.get(), 0, 0, 24);
        auto large = VuMeter::create(10 + i);
        large->setStyleId("sampler-vu-left");
        large->value = values[i];
        b.place(170 + i * 30, 10, captions[i], large.get(), 0, 0, 24);
    }
}

// Every control here is given a width and height, so fit leaves them alone.
void displays(Board& b) {
    auto d = MvLib::makeRef<ParamDisplay>(nullptr, 1, 0);
    d->value = 0.4271;
    b.place(10, 10, u"value", d.get(), 60, 16);
    auto off = MvLib::makeRef<ParamDisplay>(nullptr, 2, 0);
    off->value = 0.5;
    off->setEnabled(false);
    b.place(80, 10, u"disabled", off.get(), 60, 16);
    auto label = TextLabel::create(u"Label text");
    b.place(150, 10, u"label", label.get(), 80, 16);
    auto lower = TextLabel::create(u"LOWER Case", 0, ParamDisplay::kLowerCase);
    b.place(240, 10, u"lower case", lower.get(), 80, 16);
    auto greyLabel = TextLabel::create(u"Greyed");
    greyLabel->setEnabled(false);
    b.place(10, 50, u"greyed", greyLabel.get(), 60, 16);
    auto vertical = TextLabel::create(u"Vertical", 0, ParamDisplay::kVerticalText);
    b.place(80, 50, u"vertical", vertical.get(), 20, 70, 60);
    auto edit = MvLib::makeRef<TextEdit>(nullptr, 3, u"Edit me", 8, 0);
    b.place(150, 50, u"text edit", edit.get(), 80, 16);
    auto sliding = SlidingTextEdit::create(nullptr, 4, u"", 6);
    sliding->value = 0.75;
    b.place(240, 50, u"sliding edit", sliding.get(), 60, 16, 80);
}

void menus(Board& b) {
    // Static, so the array stays valid however long a menu refers to it. The + 4 below marks the
    // end of the array and must follow its length.
    static const char16_t* const sounds[] = {u"Piano", u"Bass", u"Strings", u"Pad"};
    auto numbered = MvLib::makeRef<OptionMenu>(nullptr, 1, 0);
    numbered->addEntries(sounds, sounds + 4);
    numbered->digits = 2;
    numbered->first = 1;
    numbered->setCurrentAt(0);
    b.place(10, 10, u"numbered", numbered.get(), 90, 16);
    auto plain = MvLib::makeRef<OptionMenu>(nullptr, 2, 0);
    plain->addEntries(sounds, sounds + 4);
    plain->setCurrentAt(2);
    b.place(110, 10, u"plain", plain.get(), 90, 16);
    auto none = MvLib::makeRef<OptionMenu>(nullptr, 3, 0);
    none->addEntries(sounds, sounds + 4);
    // Comes after the entries are added, so the menu has four to choose from and none of them
    // current.
    none->clearCurrent();
    b.place(210, 10, u"none current", none.get(), 90, 16);
    auto off = MvLib::makeRef<OptionMenu>(nullptr, 4, 0);
    off->addEntries(sounds, sounds + 4);
    off->setCurrentAt(1);
    off->setEnabled(false);
    b.place(10, 50, u"disabled", off.get(), 90, 16);
}

void buttons(Board& b) {
    // Two-frame pictures show off and on; three-frame ones also the
    // frames under the mouse.
    struct State {
        const char16_t* caption;
        double value;
        bool hovered;
    };
    const State two[] = {{u"off", 0, false}, {u"on", 1, false}, {u"hover", 0, true}};
    for (int i = 0; i < 3; ++i) {
        auto k = KickButton::create(nullptr, i);
        k->setStyleId("undo");
        k->value = two[i].value;
        k->hovered = two[i].hovered;
        b.place(10 + i * 40, 10, two[i].caption, k.get(), 0, 0, 36);
    }
    // The four pairings of value and hovered. The last column ends at 140 + 3 * 40 + 36 = 296,
    // just short of the timed buttons at 305.
    const State three[] = {{u"off", 0, false}, {u"hover", 0, true}, {u"on", 1, false}, {u"on+hov", 1, true}};
    for (int i = 0; i < 4; ++i) {
        auto t = ToggleButton::create(nullptr, 10 + i);
        t->setStyleId("program-mute");
        t->value = three[i].value;
        t->hovered = three[i].hovered;
        b.place(140 + i * 40, 10, three[i].caption, t.get(), 0, 0, 36);
    }
    for (int i = 0; i < 2; ++i) {
        auto timed = TimedToggleButton::create(nullptr, 20 + i);
        timed->setStyleId("program-solo");
        timed->value = i;
        b.place(305 + i * 50, 10, i ? u"timed on" : u"timed", timed.get(), 0, 0, 48);
    }
    for (int i = 0; i < 2; ++i) {
        auto kick = TextKickButton::create(nullptr, 30 + i, u"Apply");
        kick->value = i;
        b.place(10 + i * 70, 60, i ? u"text, held" : u"text kick", kick.get(), 0, 0, 64);
        auto toggle = TextToggleButton::create(nullptr, 40 + i, u"Mono");
        toggle->value = i;
        b.place(150 + i * 70, 60, i ? u"text, on" : u"text toggle", toggle.get(), 0, 0, 64);
    }
    for (int i = 0; i < 2; ++i) {
        auto check = CheckBox::create(nullptr, 50 + i, i ? u"Loop on" : u"Loop off");
        check->value = i;
        b.place(10 + i * 90, 110, i ? u"checked" : u"check box", check.get(), 0, 0, 80);
    }
    auto trigg = TriggButton::create(nullptr, 60, 500);
    trigg->setStyleId("slot-add");
    b.place(200, 110, u"repeat", trigg.get(), 0, 0, 40);
    auto held = TriggButton::create(nullptr, 61, 500);
    held->setStyleId("slot-add");
    held->value = 1;
    b.place(250, 110, u"held", held.get(), 0, 0, 40);
}

void sliders(Board& b) {
    const double values[] = {0.0, 0.5, 1.0};
    const char16_t* captions[] = {u"0", u"0.5", u"1"};
    for (int i = 0; i < 3; ++i) {
        auto s = Slider::create(nullptr, i);
        s->setStyleId("sampler-threshold-level");
        s->value = values[i];
        b.place(10 + i * 30, 10, captions[i], s.get(), 10, 80, 24);
        auto strip = MvLib::makeRef<AnimSlider>(nullptr, 10 + i);
        strip->setStyleId("program-volume");
        strip->value = values[i];
        b.place(110 + i * 40, 10, captions[i], strip.get(), 0, 0, 36);
    }
    // This must stay the last control placed: dragNumeric takes the board's last child to be it.
    auto numeric = MvLib::makeRef<NumericAnimSlider>(nullptr, 20);
    numeric->setStyleId("program-volume");
    numeric->value = 0.5;
    b.place(250, 10, u"dragged", numeric.get(), 0, 0, 50);
}

// Squares of two greys, so that the part shown can be told.
class Checkers : public View {
  public:
    explicit Checkers(Point size) : size_(size) {}
    Point& getPreferredSize(Point& out) override { return out = size_; }
    void draw(DrawContext& context) override {
        // Over the whole view: a pane gives the content at least the viewport.
        for (int y = 0; y * 20 < viewRect.getHeight(); ++y)
            for (int x = 0; x * 20 < viewRect.getWidth(); ++x) {
                // Neighbours differ in x + y by 1, so the greys alternate both ways: (0, 0) is
                // light, (1, 0) and (0, 1) are dark, (1, 1) is light again.
                const bool dark = (x + y) % 2;
                context.setFillColor(dark ? Color(70, 70, 76, 255) : Color(110, 110, 118, 255));
                // Squares count from the view's own corner, so the pattern moves with the view.
                // The last ones may reach past the edge: a height of 50 gives rows at 0, 20 and
                // 40, the third ending at 60.
                const Rect r(viewRect.left + x * 20, viewRect.top + y * 20, viewRect.left + x * 20 + 20,
                             viewRect.top + y * 20 + 20);
                context.drawRect(r, kDrawFilled);
            }
    }

  private:
    Point size_;
};

void scrollPanes(Board& b) {
    const uint32_t both = ScrollPane::kHorizontalBar | ScrollPane::kVerticalBar;
    auto top = MvLib::makeRef<Checkers>(Point(300, 400));
    auto atTop = MvLib::makeRef<ScrollPane>(top.get(), both);
    b.place(10, 10, u"both bars", atTop.get(), 100, 100);
    auto mid = MvLib::makeRef<Checkers>(Point(300, 400));
    auto middle = MvLib::makeRef<ScrollPane>(mid.get(), both);
    // A 20 by 20 square round (150, 200), the middle of the content. It lies beyond the first 100
    // by 100, so the pane has to scroll both ways to show it.
    middle->makeRectVisible(Rect(140, 190, 160, 210));
    b.place(130, 10, u"scrolled", middle.get(), 100, 100);
    // 80 by 50 is smaller than the pane, so neither bar is needed and kAutoHideBars has its case.
    auto fits = MvLib::makeRef<Checkers>(Point(80, 50));
    auto hidden = MvLib::makeRef<ScrollPane>(fits.get(), both | ScrollPane::kAutoHideBars);
    b.place(250, 10, u"fits, hidden", hidden.get(), 100, 100);
}

void dragNumeric(Frame&, Board& board) {
    // The numeric slider, last on the page, held down in its middle. Sent
    // to the slider itself: a frame whose window lacks the keyboard focus
    // (no window manager gives it one) ends every drag at once.
    View* slider = board.children.back().get();
    // Needs fit to have run: until then the slider's rectangle is 0 by 0 at the left of its
    // column, and the point below would miss it.
    const Rect& r = slider->viewRect;
    // No release follows, so the slider is left in the middle of its drag, as its caption says.
    slider->onMouseDown(Point(r.left + 11, (r.top + r.bottom) / 2), kLButton);  // 11 of 22 px: 0.50
    slider->invalidate();
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. A new
// page function needs an entry here to be listed; the last field is null where nothing has to
// happen after the page is filled.
const std::vector<Page>& pages() {
    static const std::vector<Page> all = {
        {"knobs", 320, 120, knobs, nullptr},         {"switches", 330, 110, switches, nullptr},
        {"meters", 330, 150, meters, nullptr},       {"displays", 330, 140, displays, nullptr},
        {"menus", 310, 90, menus, nullptr},          {"buttons", 410, 150, buttons, nullptr},
        {"sliders", 310, 110, sliders, dragNumeric}, {"scrollpanes", 360, 130, scrollPanes, nullptr},
        {"splitpanes", 330, 150, splits, nullptr},   {"tabbedpanes", 350, 150, tabs, nullptr},
        {"foldingpanes", 340, 230, folds, foldOne},  {"tables", 490, 195, tables, nullptr},
        {"lists", 310, 125, lists, nullptr},         {"combos", 430, 90, combos, nullptr},
    };
    return all;
}

}  // namespace Gallery
