/*
 * Lays out a header and a content view and folds the content by animating the pane's own
 * rectangle. The header's switch calls fold or unfold, which compute a target rectangle that
 * change hands to the animator. While animating is set, the pane reports its current size and
 * swallows recompute requests. The finished message clears the flag, switches the content's
 * visibility and asks for a new layout. Child order matters: the header is taken as the first
 * child, the content as the last.
 */
#include "mvui/panes/FoldingPane.h"

#include <algorithm>

#include "mvui/panes/Animation.h"
#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Layout.h"

namespace MvUi {

// Compared by address, so an equal literal elsewhere does not match. The extern declarations in
// the header give these constants external linkage; without them each source file could hold its
// own copy at another address.
const char kFoldAnimation[] = "Fold";
const char kUnfoldAnimation[] = "Unfold";

namespace {

// Vertical describes the header bar: with the header at the left or right, the pane folds in
// width.
bool isVertical(uint32_t flags) {
    return flags & (FoldingPane::kHeaderLeft | FoldingPane::kHeaderRight);
}

}  // namespace

FoldingPane::Separator::Separator(FoldingPane* pane, Layout* layout, int expandFlags,
                                  const std::u16string& title)
    : ViewPane(layout, expandFlags), pane(pane) {
    typeId = StyleNames::intern(StyleNames::kTypes, "header");
    setTransparent(true);
    auto toggle = ToggleButton::create(this, 0);
    toggle->setFocusable(true);
    toggle->setValue(toggle->max);
    toggle->setStyleClass("expand-switch");
    // The switch must be added before the label, because getSwitch and getTitle take children 0
    // and 1.
    addView(toggle.get());
    auto label = TextLabel::create(title, 0, pane && isVertical(pane->sideFlags) ? 2u : 0u);
    label->setTransparent(true);
    addView(label.get());
}

void FoldingPane::Separator::valueChanged(Control* c) {
    if (!pane) return;
    if (c->getValue() == 0.0)
        pane->fold();
    else
        pane->unfold();
}

FoldingPane::FoldingPane(View* content, const std::u16string& title, unsigned flags) : sideFlags(flags) {
    typeId = StyleNames::intern(StyleNames::kTypes, "foldingpane");
    Layout* layout;
    int expand;
    const char* cls;
    if (isVertical(flags)) {
        layout = StackLayout::create(10, Point(5, 5), 5);
        expand = 2;
        cls = "vertical";
    } else {
        layout = FlowLayout::create(17, Point(5, 5), 5);
        expand = 1;
        cls = "horizontal";
    }
    auto header = MvLib::SharedRef<Separator>::adopt(new Separator(this, layout, expand, title));
    header->setStyleClass(cls);
    addView(header.get());
    addView(content);
}

FoldingPane* FoldingPane::create(View* content, const std::u16string& title, unsigned flags) {
    return new FoldingPane(content, title, flags);
}

bool FoldingPane::isExpanded() {
    return getContent()->isShown();
}

// With full set, the content counts even when folded. For a top header 20 high, content 100,
// spacing 5 and margins 3, the height is 131 with content and 26 without.
Point FoldingPane::measure(bool full) {
    if (animating && !full) return Point(viewRect.getWidth(), viewRect.getHeight());
    Point h, c;
    getHeader()->getPreferredSize(h);
    getContent()->getPreferredSize(c);
    const bool withContent = full || getContent()->isShown();
    double w, ht;
    if (sideFlags & (kHeaderTop | kHeaderBottom)) {
        w = std::max(h.x, c.x);
        ht = withContent ? h.y + spacing + c.y : h.y;
    } else {
        ht = std::max(h.y, c.y);
        w = withContent ? h.x + spacing + c.x : h.x;
    }
    return Point(w + 2 * margins.x, ht + 2 * margins.y);
}

Point& FoldingPane::computePreferredSize(Point& out) {
    return out = measure(false);
}

Point& FoldingPane::getMinimumSize(Point& out) {
    return out = measure(true);
}

int FoldingPane::getExpandFlags() {
    if (animating) return 0;
    const int f = getContent()->getExpandFlags();
    if (getContent()->isShown()) return f;
    // A folded pane gives up stretching along the fold axis: flags 3 become 2 with a side header
    // and 1 with a top or bottom one.
    return isVertical(sideFlags) ? f & ~1 : f & ~2;
}

void FoldingPane::applyStyle(const Style& style) {
    ViewContainer::applyStyle(style);
    margins = style.margins(Point(0, 0));
    spacing = style.spacing(0.0);
}

void FoldingPane::layout() {
    const double w = viewRect.getWidth(), h = viewRect.getHeight();
    Rect header(margins.x, margins.y, w - margins.x, h - margins.y);
    Rect content = header;
    Point hs;
    getHeader()->getPreferredSize(hs);
    // Compares the whole value, so sideFlags must hold exactly one side; with any other value
    // header and content both get the full inner area.
    switch (sideFlags) {
        case kHeaderLeft:
            header.right = margins.x + hs.x;
            content.left = header.right + spacing;
            break;
        case kHeaderRight:
            header.left = w - margins.x - hs.x;
            content.right = header.left - spacing;
            break;
        case kHeaderTop:
            header.bottom = margins.y + hs.y;
            content.top = header.bottom + spacing;
            break;
        case kHeaderBottom:
            header.top = h - margins.y - hs.y;
            content.bottom = header.top - spacing;
            break;
        default:
            break;
    }
    getHeader()->setViewSize(header, true, true);
    getContent()->setViewSize(content, true, true);
}

void FoldingPane::change(bool folding, const Rect& target) {
    Animation::Animator* animator = getAnimator();
    if (!animator) {
        // Nothing would end an animation here: change at once.
        getContent()->setVisible(!folding);
        notify(this, kMsgRecomputeSize);
        return;
    }
    animating = true;
    auto effect = MvLib::makeRef<Animation::ViewSizeAnimation>(target);
    // Without animated the duration is 0, yet the change still goes through the animator: the
    // first tick yields 1 and finishes, so visibility is switched in notify as it is for an
    // animated fold.
    auto timing = MvLib::makeRef<Animation::LinearTimingFunction>(animated ? 200u : 0u);
    animator->add(this, folding ? kFoldAnimation : kUnfoldAnimation, effect.get(), timing.get(), this);
}

void FoldingPane::fold() {
    // Keeps the switch in step when the call comes from code, such as restoreState.
    getHeader()->getSwitch()->setValue(0.0);
    View* content = getContent();
    // Without a size there is no rectangle to animate from, so the change is immediate.
    if (!hasSize()) {
        content->setVisible(false);
        notify(this, kMsgRecomputeSize);
        return;
    }
    if (!content->isShown()) return;
    Rect target = viewRect;
    if (sideFlags & (kHeaderTop | kHeaderBottom))
        target.bottom -= content->viewRect.getHeight();
    else
        target.right -= content->viewRect.getWidth();
    change(true, target);
}

void FoldingPane::unfold() {
    getHeader()->getSwitch()->setValue(1.0);
    View* content = getContent();
    if (!hasSize()) {
        content->setVisible(true);
        notify(this, kMsgRecomputeSize);
        return;
    }
    if (content->isShown()) return;
    Point p;
    // A folded layout leaves the content only the space beyond the header, so the growth is taken
    // from its preferred size.
    content->getPreferredSize(p);
    Rect target = viewRect;
    if (sideFlags & (kHeaderTop | kHeaderBottom))
        target.bottom += p.y;
    else
        target.right += p.x;
    change(false, target);
}

int FoldingPane::notify(Notified* sender, const char* message) {
    if (message == kMsgAnimationFinished) {
        // Cleared first, or the recompute request sent below would be swallowed by this same
        // method.
        animating = false;
        auto* finished = static_cast<Animation::FinishedMessage*>(sender);
        MvLib::SharedRef<View> content = getContent();
        // An animation removed early switches the visibility too, matching ViewSizeAnimation,
        // which goes to its target size even when cancelled.
        if (finished->name == kFoldAnimation)
            content->setVisible(false);
        else if (finished->name == kUnfoldAnimation)
            content->setVisible(true);
        content->notify(this, finished->name);
        notify(this, kMsgRecomputeSize);
        return ViewContainer::notify(sender, message);
    }
    // The animated resizes send this message at each change of size; it stops here until the
    // animation has ended.
    if (message == kMsgRecomputeSize && animating) return 1;
    return ViewContainer::notify(sender, message);
}

// Stores one int under the pane's tag. During an animation it is the state from before, since
// visibility changes only at the end.
void FoldingPane::saveState(ViewState& state) {
    *state.allocate(tag, 1) = getContent()->isShown() ? 1 : 0;
}

void FoldingPane::restoreState(const ViewState& state) {
    const int* first = nullptr;
    const int* end = nullptr;
    // A missing or empty entry leaves the pane as it is.
    if (!state.find(tag, first, end) || end - first < 1) return;
    if (first[0] != 0)
        unfold();
    else
        fold();
}

}  // namespace MvUi
