#pragma once
// Views that hold child views: the first child is drawn first (bottom),
// the last is drawn last and hit first. A container owns its children by
// counted references; a dispatch holds one more while it talks to a
// child, so a handler may remove its own view.
#include <vector>

#include "mvui/view/View.h"

namespace MvUi {

class Layout;

class ViewContainer : public View {
  public:
    ViewContainer() = default;
    ~ViewContainer() override;

    Point& frameToLocal(Point& out, const Point& p) override;
    Point& localToFrame(Point& out, const Point& p) override;
    Point& getPreferredSize(Point& out) override;
    int getExpandFlags() override { return 3; }
    void draw(DrawContext& context) override;
    void drawRect(DrawContext& context, const Rect& update) override;
    bool isDirty() override;
    // r in the inner space.
    void invalidRect(const Rect& r) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onMouseUp(const Point& where, const ButtonState& buttons) override;
    int onMouseMoved(const Point& where, const ButtonState& buttons) override;
    void applyStyle(const Style& style) override;
    bool onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons) override;
    bool onWheel(const Point& where, double distance, const ButtonState& buttons) override;
    void onSizeChanged() override { layoutValid = false; }
    void looseFocus() override;
    void takeFocus() override;
    void removed(ViewContainer* parent) override;
    void attached(ViewContainer* parent) override;
    bool isChild(const View* view) override;
    bool invalid() override;
    View* getChildByTag(int tag) override;
    View* findChildByTag(int tag) override;
    bool advanceNextFocusView(View* oldFocus, bool backwards) override;
    View* getViewAt(const Point& p) override;
    bool forEachChild(const std::function<bool(View*)>& fn) override;
    bool hasChildren() override { return !children.empty(); }
    int notify(Notified* sender, const char* message) override;
    int onDrop(DragContainer* data, const Point& where) override;
    int onDragEnter(DragContainer* data, const Point& where) override;
    int onDragMove(DragContainer* data, const Point& where) override;
    void onDragLeave(DragContainer* data, const Point& where) override;

    // p in the parent space, like viewRect.
    virtual View* getChildAt(const Point& p);
    virtual void drawBackgroundRect(DrawContext& context, const Rect& update);
    virtual void layout() = 0;
    // r in the inner space: the part no ancestor clips away.
    virtual Rect& getVisibleRect(Rect& out, const Rect& r);
    virtual Point& computePreferredSize(Point& out);
    // What a container that answers 1 to "IsScrollView" does with a
    // rectangle of its content that a descendant wants shown.
    virtual void makeContentRectVisible(const Rect& /*content*/) {}

    // Refused (false) for null and attached views.
    bool addView(View* v);
    // Refused also when before is not a direct child; null appends.
    bool insertView(View* v, View* before);
    bool replaceView(View* v, View* old);
    bool removeView(View* v);
    void removeAll();
    bool isDirectChild(const View* v) const;
    // Whether a press at p would find a candidate child.
    bool hitsChild(const Point& p, const ButtonState& buttons);

    Rect focusRingBounds;
    Point cachedPreferredSize;
    MvLib::SharedRef<View> dragTarget;
    MvLib::SharedRef<View> mouseCapture;
    std::vector<MvLib::SharedRef<View>> children;
    bool layoutValid = false;

  protected:
    void childrenChanged() {
        layoutValid = false;
        cachedPreferredSize = Point();
    }
    Point topLeft() const { return viewRect.getTopLeft(); }
    Point inner(const Point& p) const { return p - viewRect.getTopLeft(); }
    // The candidate test of a press.
    bool candidate(View* child, const Point& q, const ButtonState& buttons);
};

// A container that hands measuring and placing its children to a layout.
class ViewPane : public ViewContainer {
  public:
    // Takes over the caller's reference to the layout (the one a new
    // layout is made with), so that a pane can be built from
    // FlowLayout::create(...) directly. A null layout becomes a flow layout
    // with margins 5/5, spacing 5 and alignment 9 (left and top).
    explicit ViewPane(Layout* layout = nullptr, int expandFlags = 0);
    ~ViewPane() override;
    // One reference, for the caller.
    static ViewPane* create(Layout* layout, int expandFlags);

    int getExpandFlags() override { return expandFlags; }
    void applyStyle(const Style& style) override;
    void layout() override;
    Point& computePreferredSize(Point& out) override;

    Layout* getLayout() const { return layout_.get(); }

    int32_t expandFlags;

  private:
    MvLib::SharedRef<Layout> layout_;
};

}  // namespace MvUi
