#include "zelvic/ui/EditorViews.h"

#include <algorithm>

#include "mvui/Brush.h"
#include "mvui/GUITimer.h"
#include "mvui/Style.h"
#include "mvui/StyleNames.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using MvUi::Rect;

constexpr uint8_t kKeyReturn = 4;
constexpr uint8_t kKeySpace = 7;

bool isPressKey(const MvUi::KeyCode& k) {
    return k.character == 0 && k.modifiers == 0 && (k.virtualKey == kKeyReturn || k.virtualKey == kKeySpace);
}

std::u16string ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

MvUi::ViewPane* pane(MvUi::Layout* layout, int expand, const char* type = nullptr) {
    auto* p = new MvUi::ViewPane(layout, expand);
    if (type) p->setStyleType(type);
    return p;
}

// Adds a view made with its one creator's reference.
template <typename V>
V* addOwned(MvUi::ViewContainer* parent, V* v) {
    parent->addView(v);
    v->release();
    return v;
}

}  // namespace

// ---- Buttons -------------------------------------------------------------------

TextButton::TextButton(MvUi::ControlListener* l, int t, std::u16string s)
    : TextLabel(l, t, std::move(s), 0, 0) {
    setStyleType("button");
    setFocusable(true);
    defaultValue = 0;
    textAlignment = 2;
}

Point& TextButton::getPreferredSize(Point& out) {
    TextLabel::getPreferredSize(out);
    if (background) {
        const Point b = background->getPreferredSize();
        out.x = std::max(out.x, b.x);
        out.y = std::max(out.y, b.y);
    }
    return out;
}

void TextButton::draw(MvUi::DrawContext& context) {
    const bool on = getValue() > (min + max) / 2;
    if (background) {
        const int frames = background->getFrameCount();
        background->draw(context, viewRect, on && frames > 1 ? frames - 1 : 0, Point(0, 0), 1.0f);
    }
    if (text.empty()) return;
    const Rect r(viewRect.left + textInsets.x, viewRect.top + textInsets.y, viewRect.right - textInsets.x,
                 viewRect.bottom - textInsets.y);
    // The lit frame is dark: its text takes the style's active colour.
    const MvUi::Color normal = fontColor;
    if (on) fontColor = activeFontColor;
    drawText(context, text, r, textAlignment);
    fontColor = normal;
}

void TextButton::applyStyle(const MvUi::Style& style) {
    TextLabel::applyStyle(style);
    activeFontColor = style.fontColor(MvUi::Color(255, 255, 255, 255), 1);
}

int TextButton::onMouseDown(const Point&, const MvUi::ButtonState& buttons) {
    if (!(buttons & MvUi::kLButton)) return MvUi::kMouseNotHandled;
    bounceValueAndNotify();
    return MvUi::kMouseHandled;
}

int64_t (*TimedToggle::clock)() = &MvUi::monotonicNow;

TimedToggle::TimedToggle(MvUi::ControlListener* l, int t) : TextButton(l, t, {}) {}

int TimedToggle::onMouseDown(const Point&, const MvUi::ButtonState& buttons) {
    if (!(buttons & MvUi::kLButton)) return MvUi::kMouseNotHandled;
    bounceValueAndNotify();
    if (holdTime == 0) return MvUi::kMouseHandled;
    pressTime = clock();
    return MvUi::kMouseHandledCapture;
}

int TimedToggle::onMouseUp(const Point&, const MvUi::ButtonState&) {
    endPress();
    return MvUi::kMouseNotHandled;
}

int TimedToggle::onKeyDown(const MvUi::KeyCode& key) {
    if (pressTime != 0 || !isPressKey(key)) return -1;
    bounceValueAndNotify();
    if (holdTime > 0) pressTime = clock();
    return 1;
}

int TimedToggle::onKeyUp(const MvUi::KeyCode& key) {
    if (pressTime == 0 || holdTime == 0 || !isPressKey(key)) return -1;
    endPress();
    return 1;
}

void TimedToggle::endPress() {
    if (holdTime > 0 && pressTime != 0) {
        const int64_t elapsed = (clock() - pressTime) / 10000;
        if (elapsed >= int64_t(holdTime)) bounceValueAndNotify();
    }
    pressTime = 0;
}

// ---- Tabbed pane -----------------------------------------------------------------

TabbedPane::TabbedPane(MvUi::ControlListener*, int headerPosition) : headerPosition_(headerPosition) {
    setStyleType("tabbedpane");
    header_ = pane(MvUi::FlowLayout::create(9, Point(2, 0), 1), 1, "header");
    addView(header_);
    header_->release();
    header_->setVisible(headerPosition != 4);
}

MvUi::View* TabbedPane::page(int index) const {
    return index >= 0 && index < int(pages_.size()) ? pages_[std::size_t(index)] : nullptr;
}

void TabbedPane::addTab(const std::u16string& title, MvUi::View* p) {
    auto* b = new TextButton(nullptr, int(pages_.size()), title);
    b->setStyleClass("tabbutton");
    // Tab buttons go before whatever extra controls the header holds.
    MvUi::View* before = nullptr;
    if (!buttons_.empty()) {
        auto it = std::find_if(header_->children.begin(), header_->children.end(),
                               [&](const auto& c) { return c.get() == buttons_.back(); });
        if (it != header_->children.end() && ++it != header_->children.end()) before = it->get();
    }
    if (before)
        header_->insertView(b, before);
    else
        header_->addView(b);
    b->release();
    addPage(p, b);
}

void TabbedPane::addPage(MvUi::View* p, TextButton* button) {
    pages_.push_back(p);
    buttons_.push_back(button);
    addView(p);
    p->setVisible(false);
    if (selected_ < 0) selectTab(0);
}

void TabbedPane::selectTab(int index) {
    if (index < 0 || index >= int(pages_.size())) return;
    selected_ = index;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        pages_[i]->setVisible(int(i) == index);
        if (buttons_[i]) {
            buttons_[i]->setValue(int(i) == index ? buttons_[i]->max : buttons_[i]->min);
            buttons_[i]->invalidate();
        }
    }
    layoutValid = false;
    invalidate();
}

int TabbedPane::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    // A press on a tab button of this header selects its page.
    Point local = inner(where);
    if (header_->isVisible() && header_->viewRect.pointInside(local) && (buttons & MvUi::kLButton)) {
        const Point inHeader = local - header_->viewRect.getTopLeft();
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i] && buttons_[i]->getParent() == header_ &&
                buttons_[i]->viewRect.pointInside(inHeader)) {
                selectTab(int(i));
                return MvUi::kMouseHandled;
            }
    }
    return ViewContainer::onMouseDown(where, buttons);
}

void TabbedPane::layout() {
    const double w = viewRect.getWidth(), h = viewRect.getHeight();
    double top = 0;
    if (header_->isVisible()) {
        Point hp;
        header_->getPreferredSize(hp);
        header_->setViewSize(Rect(0, 0, w, hp.y), false);
        top = hp.y;
    }
    for (MvUi::View* p : pages_)
        if (p->isVisible()) p->setViewSize(Rect(0, top, w, std::max(top, h)), false);
    layoutValid = true;
}

Point& TabbedPane::computePreferredSize(Point& out) {
    out = Point();
    for (MvUi::View* p : pages_) {
        Point s;
        p->getPreferredSize(s);
        out.x = std::max(out.x, s.x);
        out.y = std::max(out.y, s.y);
    }
    if (header_->isVisible()) {
        Point hp;
        header_->getPreferredSize(hp);
        out.x = std::max(out.x, hp.x);
        out.y += hp.y;
    }
    return out;
}

// ---- Folding pane ----------------------------------------------------------------

FoldingPane::FoldingPane(MvUi::View* content, const std::u16string& title, int flags)
    : content_(content), expand_(flags & 32 ? 1 : 3) {
    setStyleType("foldingpane");
    header_ = pane(MvUi::FlowLayout::create(9, Point(4, 1), 2), 1, "header");
    addOwned(header_, new MvUi::TextLabel(title, 0, 0));
    addView(header_);
    header_->release();
    addView(content);
}

void FoldingPane::layout() {
    const double w = viewRect.getWidth(), h = viewRect.getHeight();
    Point hp;
    header_->getPreferredSize(hp);
    header_->setViewSize(Rect(0, 0, w, hp.y), false);
    content_->setViewSize(Rect(0, hp.y, w, std::max(hp.y, h)), false);
    layoutValid = true;
}

Point& FoldingPane::computePreferredSize(Point& out) {
    Point hp, cp;
    header_->getPreferredSize(hp);
    content_->getPreferredSize(cp);
    out = Point(std::max(hp.x, cp.x), hp.y + cp.y);
    return out;
}

// ---- Panes -----------------------------------------------------------------------

HeadView::HeadView(PluginUi& e, MvUi::ViewPane* tabButtons) : EditorPane(e, "headview", false) {
    expandFlags = 1;
    name_ = addOwned(this, new MvUi::TextLabel(u"", 0, 0));
    // Styled as the performance menu that takes its place.
    name_->setStyleType("menu");
    name_->setId("perf-menu");
    name_->setWeight(1);
    addView(tabButtons);
    refresh();
}

int HeadView::notify(MvUi::Notified* sender, const char* message) {
    return EditorPane::notify(sender, message);
}

void HeadView::refresh() {
    const Performance* p = owner()->engine().currentPerformance;
    name_->setText(p && owner()->engine().hasCurrentPerformance() ? p->name : u"<none>");
}

SlotEditor::SlotEditor(PluginUi& e) : EditorPane(e, "slot-editor") {
    refresh();
}

namespace {
// Takes the room below the rows, so that they stay at the top.
class Filler : public MvUi::View {
  public:
    int getExpandFlags() override { return 3; }
};
}  // namespace

void SlotEditor::refresh() {
    removeAll();
    const Zelvic& z = owner()->engine();
    if (!z.hasCurrentPerformance()) return;
    int index = 0;
    for (const auto& slot : z.currentPerformance->slots()) {
        auto* row = addOwned(this, pane(MvUi::FlowLayout::create(9, Point(2, 1), 2), 1));
        row->setId("slot-top-panel");
        auto* number = addOwned(row, new MvUi::TextLabel(ascii(std::to_string(++index)), 2, 0));
        number->setId("slot-name");
        const std::u16string channel = slot->channel >= ProgramSlot::AllChannels
                                           ? u"Omni"
                                           : u"Ch " + ascii(std::to_string(slot->channel + 1));
        addOwned(row, new MvUi::TextLabel(channel, 6, 0))->setId("slot-name");
        const Program* prog = slot->program();
        auto* name = addOwned(row, new MvUi::TextLabel(prog ? prog->name : u"<none>", 0, 0));
        name->setId("program-menu");
        name->setWeight(1);
    }
    addOwned(this, new Filler);
}

}  // namespace ZV::Ui
