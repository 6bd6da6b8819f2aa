#pragma once
// Two views with a separator between them that the left button drags.
// The separator's place is a ratio of the room after the separator, so it
// follows size changes; each view keeps its preferred extent along the
// axis where the room allows, the second first.
#include <cstdint>

#include "mvui/draw/DrawContext.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

class SplitPane : public ViewContainer {
  public:
    enum Orientation : uint8_t { kSideBySide = 0, kStacked = 1 };

    class Separator : public View {
      public:
        enum State : uint32_t { kHover = 0x1, kDragging = 0x2 };
        explicit Separator(uint8_t orientation);
        Point& getPreferredSize(Point& out) override;
        void draw(DrawContext& context) override;
        int onMouseDown(const Point& where, const ButtonState& buttons) override;
        int onMouseUp(const Point& where, const ButtonState& buttons) override;
        int onMouseMoved(const Point& where, const ButtonState& buttons) override;
        void applyStyle(const Style& style) override;
        int onMouseEntered(const Point& where, const ButtonState& buttons) override;
        int onMouseExited(const Point& where, const ButtonState& buttons) override;
        void removed(ViewContainer* parent) override;

        LineStyle lineStyle = kLineSolid;
        double lineWidth = 1.0;
        Color lineColor = Color(127, 127, 127, 255);
        Point margins = Point(2.0, 2.0);
        Point pressPoint;
        Rect pressRect;
        uint8_t orientation;
        uint32_t state = 0;
    };

    // Stacked; the pane holds first, separator, second.
    SplitPane(View* first, View* second, double ratio);
    // One reference, for the caller.
    static SplitPane* create(View* first, View* second, double ratio);

    View* getFirst() const { return children[0].get(); }
    Separator* getSeparator() const { return static_cast<Separator*>(children[1].get()); }
    View* getSecond() const { return children[2].get(); }
    double getRatio() const { return ratio; }
    void setRatio(double r);
    // From the dragged separator: corner is its new top-left corner.
    void moveSeparator(Separator* separator, const Point& corner);

    void saveState(ViewState& state) override;
    void restoreState(const ViewState& state) override;
    void layout() override;
    Point& computePreferredSize(Point& out) override;

    double ratio;
    uint8_t orientation = kStacked;
};

}  // namespace MvUi
