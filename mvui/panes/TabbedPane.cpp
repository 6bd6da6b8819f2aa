#include "mvui/panes/TabbedPane.h"

#include <algorithm>

#include "mvui/draw/Brush.h"
#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Layout.h"

namespace MvUi {

void TabbedPane::TabSwitcher::valueChanged(Control* control) {
    ViewContainer* header = control ? control->getParent() : nullptr;
    auto* pane = header ? dynamic_cast<TabbedPane*>(header->getParent()) : nullptr;
    if (pane) pane->selectTab(control->tag);
}

TabbedPane::TabButton::TabButton(std::u16string title)
    : _TxtOverlay<_Toggle<_BitmapButton>>(nullptr, 0, std::move(title)) {
    setStyleClass("tabbutton");
    setTransparent(true);
}

int TabbedPane::TabButton::onDragEnter(DragContainer* data, const Point& where) {
    if (value == 0) {
        setValue(1);
        if (listener) listener->valueChanged(this);
    }
    return onDragMove(data, where);
}

TabbedPane::TabbedPane(int headerPosition) : headerPosition(headerPosition) {
    typeId = StyleNames::intern(StyleNames::kTypes, "tabbedpane");
    setTransparent(true);
    Layout* layout = nullptr;
    const char* cls = nullptr;
    if (headerPosition == kHeaderLeft || headerPosition == kHeaderRight) {
        layout = StackLayout::create(9, Point(5, 5), 5);
        cls = "vertical";
    } else if (headerPosition == kHeaderTop || headerPosition == kHeaderBottom) {
        layout = FlowLayout::create(9, Point(5, 5), 5);
        cls = "horizontal";
    } else {
        return;
    }
    header_ = MvLib::SharedRef<ViewPane>::adopt(new ViewPane(layout, 3));
    header_->typeId = StyleNames::intern(StyleNames::kTypes, "header");
    header_->setStyleClass(cls);
    header_->setTransparent(true);
    addView(header_.get());
}

TabbedPane::~TabbedPane() {
    tabs.clear();
}

bool TabbedPane::addTab(View* page, Control* button) {
    if (!page || !button) return false;
    if (header_) {
        button->tag = int(tabs.size());
        button->setListener(&switcher);
        header_->addView(button);
    }
    tabs.push_back(Tab{page, button});
    if (tabs.size() == 1) selectTab(0);
    return true;
}

bool TabbedPane::addTab(View* page, std::u16string title) {
    if (!page) return false;
    auto button = MvLib::makeRef<TabButton>(std::move(title));
    return addTab(page, button.get());
}

bool TabbedPane::selectTab(int i) {
    if (i < 0 || i >= int(tabs.size())) i = -1;
    if (i == selected) {
        if (i != -1) tabs[size_t(i)].button->setValue(1);
    } else {
        if (selected != -1) {
            tabs[size_t(selected)].button->setValue(0);
            removeView(tabs[size_t(selected)].page.get());
        }
        selected = i;
        if (i != -1) {
            addView(tabs[size_t(i)].page.get());
            tabs[size_t(i)].button->setValue(1);
        }
    }
    invalidate();
    return i != -1;
}

bool TabbedPane::removeTab(View* page) {
    if (!page || children.empty()) return false;
    int index = -1;
    for (int i = int(tabs.size()) - 1; i >= 0; --i)
        if (tabs[size_t(i)].page.get() == page) {
            index = i;
            break;
        }
    if (index < 0) return false;
    if (header_) header_->removeView(tabs[size_t(index)].button.get());
    const Tab gone = tabs[size_t(index)];
    tabs.erase(tabs.begin() + index);
    // The later buttons keep answering to their own tabs.
    if (header_)
        for (size_t i = size_t(index); i < tabs.size(); ++i) tabs[i].button->tag = int(i);
    if (index == selected) {
        removeView(gone.page.get());
        selected = -1;
        if (!tabs.empty()) selectTab(std::clamp(index - 1, 0, int(tabs.size()) - 1));
        invalidate();
    } else if (index < selected) {
        --selected;  // the shown page stays
    }
    return true;
}

bool TabbedPane::removeAllTabs() {
    MvLib::SharedRef<ViewPane> header = header_;
    selectTab(-1);
    removeAll();
    tabs.clear();
    if (header) addView(header.get());
    return true;
}

View* TabbedPane::getTabView(int index) const {
    return index >= 0 && index < int(tabs.size()) ? tabs[size_t(index)].page.get() : nullptr;
}

int TabbedPane::getExpandFlags() {
    int flags = 0;
    for (const Tab& t : tabs) flags |= t.page->getExpandFlags();
    return flags;
}

void TabbedPane::applyStyle(const Style& style) {
    ViewContainer::applyStyle(style);
    cachedPreferredSize = Point();
    layoutValid = false;
    margins = style.margins(Point(0, 0));
}

bool TabbedPane::forEachChild(const std::function<bool(View*)>& fn) {
    if (header_ && fn(header_.get())) return true;
    const std::vector<Tab> list = tabs;
    for (const Tab& t : list)
        if (fn(t.page.get())) return true;
    return false;
}

void TabbedPane::saveState(ViewState& state) {
    *state.allocate(tag, 1) = selected;
}

void TabbedPane::restoreState(const ViewState& state) {
    const int* first = nullptr;
    const int* end = nullptr;
    if (!state.find(tag, first, end) || end - first < 1) return;
    // An index the tabs no longer have keeps what is shown.
    if (first[0] < 0 || first[0] >= int(tabs.size())) return;
    selectTab(first[0]);
}

void TabbedPane::drawBackgroundRect(DrawContext& context, const Rect&) {
    if (background && !isTransparent()) background->draw(context, viewRect, 0, Point(0, 0), 1.0f);
}

void TabbedPane::layout() {
    if (children.empty()) return;
    const double w = viewRect.getWidth(), h = viewRect.getHeight();
    const double mx = margins.x, my = margins.y;
    Rect p(mx, my, w - mx, h - my);
    Rect hr = p;
    if (header_) {
        Point hs;
        header_->getPreferredSize(hs);
        switch (headerPosition) {
            case kHeaderLeft:
                p.left = hs.x;
                hr.right = hs.x;
                break;
            case kHeaderRight:
                p.right = (w - mx) - hs.x;
                hr.left = p.right;
                break;
            case kHeaderTop:
                p.top = hs.y;
                hr.bottom = hs.y;
                break;
            default:
                p.bottom = (h - my) - hs.y;
                hr.top = p.bottom;
                break;
        }
        header_->setViewSize(hr, true, true);
    }
    for (const Tab& t : tabs) {
        t.page->mouseArea = p;
        if (!(t.page->viewRect == p)) t.page->setViewSize(p, true, true);
    }
}

Point& TabbedPane::computePreferredSize(Point& out) {
    out = Point();
    if (children.empty()) return out;
    Point m;
    for (const Tab& t : tabs) {
        Point s;
        t.page->getPreferredSize(s);
        m.x = std::max(m.x, s.x);
        m.y = std::max(m.y, s.y);
    }
    const Point s(m.x + 2 * margins.x, m.y + 2 * margins.y);
    if (!header_) return out = s;
    Point hs;
    header_->getPreferredSize(hs);
    if (headerPosition == kHeaderLeft || headerPosition == kHeaderRight)
        out = Point(s.x + hs.x, std::max(s.y, hs.y));
    else
        out = Point(std::max(s.x, hs.x), s.y + hs.y);
    return out;
}

}  // namespace MvUi
