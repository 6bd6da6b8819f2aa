#include "tools/uigallery/Pages.h"

#include <cmath>

#include "mvui/Knob.h"
#include "mvui/OptionMenu.h"
#include "mvui/ParamDisplay.h"
#include "mvui/Switch.h"
#include "mvui/TextEdit.h"

namespace Gallery {

using namespace MvUi;

void Board::place(double x, double y, const char16_t* caption, View* view, double w, double h,
                  double captionWidth) {
    auto label = TextLabel::create(caption);
    label->setViewSize(Rect(x, y, x + (captionWidth > 0 ? captionWidth : w), y + 12));
    addView(label.get());
    view->setViewSize(Rect(x, y + 14, x + w, y + 14 + h));
    addView(view);
    if (w == 0 && h == 0) fitted_.emplace_back(view, captionWidth);
}

void Board::fit() {
    for (auto [v, column] : fitted_) {
        Point size;
        v->getPreferredSize(size);
        const double left = v->viewRect.left + std::floor((column - size.x) / 2), top = v->viewRect.top;
        v->setViewSize(Rect(left, top, left + size.x, top + size.y));
    }
}

namespace {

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
    none->clearCurrent();
    b.place(210, 10, u"none current", none.get(), 90, 16);
    auto off = MvLib::makeRef<OptionMenu>(nullptr, 4, 0);
    off->addEntries(sounds, sounds + 4);
    off->setCurrentAt(1);
    off->setEnabled(false);
    b.place(10, 50, u"disabled", off.get(), 90, 16);
}

}  // namespace

const std::vector<Page>& pages() {
    static const std::vector<Page> all = {
        {"knobs", 320, 120, knobs, nullptr},   {"switches", 330, 110, switches, nullptr},
        {"meters", 330, 150, meters, nullptr}, {"displays", 330, 140, displays, nullptr},
        {"menus", 310, 90, menus, nullptr},
    };
    return all;
}

}  // namespace Gallery
