/*
 * Splits scrolling between a pane that arranges, a container that holds the position and bars that
 * show and change it. The pane stores no pointers to the others: it finds the container as its
 * first child, and the areas and bars by their tags. A bar knows the container as its listener and
 * asks it for the visible fraction, while the container finds the pane through its parent.
 * Position lives in the container's offset, and each bar's value is a copy of it as a share.
 */
#pragma once
// A pane that shows one content view through a viewport: scroll bars, the
// wheel, a middle-button grab with a fling, and scrolling by itself while
// a drag nears the viewport's edge. Its first child is the container that
// holds the content and clips it; up to two scroller areas follow, each
// with its bar. The container's mouse area is the viewport; its view
// rectangle has the content's size, placed so that the scroll offset lies
// at the viewport's top-left corner.
#include <cstdint>
#include <memory>

#include "mvui/controls/Control.h"
#include "mvui/draw/DrawContext.h"
#include "mvui/view/GUITimer.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

class ScrollPane : public ViewContainer {
  public:
    // Bits for the constructor, kept in styleFlags. The areas and bars are created only there, so
    // setting a bar bit later adds no bar; kBorder can also be switched on by a style.
    enum : uint32_t {
        kHorizontalBar = 0x1,
        kVerticalBar = 0x2,
        kBorder = 0x4,
        kDragAutoscroll = 0x8,
        kAutoHideBars = 0x10,
    };
    // The pane finds its parts by these tags, and valueChanged tells the two bars apart by them,
    // so views added beside them need other tags.
    enum : int32_t {
        kHorizontalBarTag = -1,
        kVerticalBarTag = -2,
        kHorizontalAreaTag = -3,
        kVerticalAreaTag = -4,
    };

    class ScrollContainer : public ViewContainer, public ControlListener {
      public:
        ScrollContainer(View* content, bool dragAutoscroll);
        ~ScrollContainer() override;

        void drawRect(DrawContext& context, const Rect& update) override;
        bool isDirty() override;
        int onMouseDown(const Point& where, const ButtonState& buttons) override;
        int onMouseUp(const Point& where, const ButtonState& buttons) override;
        int onMouseMoved(const Point& where, const ButtonState& buttons) override;
        // The pane's layout gives the content its rectangle, so the container has nothing to
        // arrange.
        void layout() override {}
        Rect& getVisibleRect(Rect& out, const Rect& r) override;
        Point& computePreferredSize(Point& out) override;
        int notify(Notified* sender, const char* message) override;
        int onDrop(DragContainer* data, const Point& where) override;
        int onDragMove(DragContainer* data, const Point& where) override;
        void onDragLeave(DragContainer* data, const Point& where) override;
        void valueChanged(Control* control) override;

        // This form is for callers that know the coming content size before the content has it;
        // the short one reads the content's present size.
        void setScrollOffset(const Point& offset, const Point& contentSize);
        void setScrollOffset(const Point& offset);
        bool makeRectVisible(const Rect& r);
        Point getScrollRatio() const;
        Point getVisibleFraction() const;
        Point getFractionOf(const Rect& r) const;
        Point getMaxOffset() const;
        Point getMaxOffsetFor(const Point& size) const;
        View* getContent() const { return children.empty() ? nullptr : children.front().get(); }
        Point contentSize() const;
        // Holds once the pane's layout has set mouseArea. It is in the pane's coordinates, not the
        // content's.
        const Rect& viewport() const { return mouseArea; }

        // Set while a fling or drag scrolling is under way; notify accepts ticks from this timer
        // only.
        MvLib::SharedRef<GUITimer> timer;
        // Top-left corner of the viewport in content coordinates. Change it through
        // setScrollOffset, which limits it and moves the container's rectangle to match.
        Point offset;
        Point pointer;
        // Smoothed speed of the grab, positive to the right and down; a fling subtracts it from
        // the offset.
        Point velocity;
        int64_t pressTime = 0;
        bool autoscrolling = false;
        bool dragAutoscroll = false;
        // Stays true after the button is released for as long as the fling lasts.
        bool grabbing = false;

      private:
        ScrollPane* pane() const;
        void startTimer(unsigned period);
        void releaseTimer();
    };

    class Scrollbar : public Control {
      public:
        enum : uint8_t { kPartTrack = 0, kPartDecrement = 1, kPartThumb = 2, kPartIncrement = 3 };
        enum : uint32_t { kHorizontal = 1, kVertical = 2 };

        Scrollbar(ScrollContainer* container, int tag, uint32_t orientation);
        ~Scrollbar() override;

        Point& getPreferredSize(Point& out) override;
        int getExpandFlags() override { return 3; }
        void draw(DrawContext& context) override;
        int onMouseDown(const Point& where, const ButtonState& buttons) override;
        int onMouseUp(const Point& where, const ButtonState& buttons) override;
        int onMouseMoved(const Point& where, const ButtonState& buttons) override;
        void applyStyle(const Style& style) override;
        int onMouseEntered(const Point& where, const ButtonState& buttons) override;
        int onMouseExited(const Point& where, const ButtonState& buttons) override;
        using Control::onWheel;
        bool onWheel(const Point& where, const int& axis, double distance,
                     const ButtonState& buttons) override;
        void onSizeChanged() override;
        int notify(Notified* sender, const char* message) override;

        uint8_t hitPart(const Point& p) const;
        Rect getThumbRect() const;
        void updateVisibleFraction();
        void stepRepeat();
        bool horizontal() const { return orientation == kHorizontal; }

        Color frameColor = Color(127, 127, 127, 255);
        Color activeColor = Color(255, 255, 255, 255);
        Color trackColor = Color(0, 0, 0, 255);
        double thickness = 6.0;
        Point margins = Point(2.0, 2.0);
        LineStyle lineStyle = LineStyle(LineStyle::kLineCapRound, LineStyle::kLineJoinMiter);
        Rect trackRect;
        // Last value read from the container; at 0 everything is shown and presses start nothing.
        double visibleFraction = 0;
        MvLib::SharedRef<GUITimer> timer;
        Point pressPoint;
        // A snapshot from the last press, release or entry of the pointer. getThumbRect gives the
        // current place.
        Rect thumbRect;
        uint32_t orientation;
        bool dragging = false;
        uint8_t hoverPart = kPartTrack;
        // Share of the visible fraction moved per step: 0.9 for the track, 0.1 for an arrow, and 0
        // between presses.
        double repeatStep = 0;

      private:
        ScrollContainer* container() const;
        // The container's visible fraction along this bar's axis.
        double containerFraction() const;
    };

    ScrollPane(View* content, uint32_t styleFlags);
    ~ScrollPane() override;

    int getExpandFlags() override;
    void applyStyle(const Style& style) override;
    using ViewContainer::onWheel;
    bool onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons) override;
    void saveState(ViewState& state) override;
    void restoreState(const ViewState& state) override;
    void drawBackgroundRect(DrawContext& context, const Rect& update) override;
    void layout() override;
    Point& computePreferredSize(Point& out) override;
    int notify(Notified* sender, const char* message) override;
    // What a descendant's makeRectVisible reaches.
    void makeContentRectVisible(const Rect& r) override { makeRectVisible(r); }

    // r in content coordinates; kept for the next layout while the
    // container has no size.
    void makeRectVisible(const Rect& r);
    View* getContentView() const;
    ScrollContainer* getScrollContainer() const;
    ViewPane* getHorizontalScrollerArea() const;
    ViewPane* getVerticalScrollerArea() const;
    Scrollbar* getHorizontalScrollbar() const;
    Scrollbar* getVerticalScrollbar() const;
    void addToHorizontalScrollerArea(View* view);
    void addToVerticalScrollerArea(View* view);
    // True if at least one bit of the mask is set, even when others are not.
    bool hasStyle(uint32_t mask) const { return styleFlags & mask; }
    Rect getVisibleArea() const;
    Point getContainerSize() const;
    Point getViewportSize() const;
    // −1 along an axis with a bar: unbounded.
    Point getAvailableContentSize();
    void updateScrollbars();
    void cacheHorizontalAreaSize();
    void cacheVerticalAreaSize();

    Color frameColor = Color(255, 255, 255, 255);
    Point insets;
    // At most one rectangle waits here, in content coordinates; a newer request replaces it.
    std::unique_ptr<Rect> pendingRect;
    uint32_t styleFlags;
};

}  // namespace MvUi
