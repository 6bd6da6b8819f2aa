#pragma once
// Knobs: turned by the pointer's angle around the centre (circular) or by
// the distance travelled up and right (linear), by the wheel and by the
// arrow keys. The frame property under kKnobModeKey chooses the drag; Alt
// takes the other for one drag.
#include "mvui/controls/Control.h"
#include "mvui/controls/Slider.h"
#include "mvui/view/FocusView.h"

namespace MvUi {

class KnobBase : public Control, public _Slider<KnobBase, 0>, public FocusView<KnobBase> {
  public:
    // The property's key is this text's address.
    static const char kKnobModeKey[];
    enum { kCircular = 0, kLinear = 1 };

    explicit KnobBase(ControlListener* listener = nullptr, int tag = 0);
    ~KnobBase() override;

    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onMouseUp(const Point& where, const ButtonState& buttons) override;
    int onMouseMoved(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override;
    void applyStyle(const Style& style) override;
    using Control::onWheel;
    bool onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons) override;

    // The value of a point relative to the view's top-left corner. An
    // empty range, or an inset reaching the middle, gives position 0.
    double valueFromPoint(const Point& p) const;

    float startAngle = 2.3561945f;
    float angleRange = 4.712389f;
    Point knobInset;
    Point dragStart;
    Point lastPoint;
    double angularValue = 0;
    double dragAnchor = 0;
    double dragPixels = 200.0;
    double valuePerPixel = 0;
    ButtonState dragButtons = 0;
    bool linearDrag = false;
};

class AnimKnob : public KnobBase {
  public:
    explicit AnimKnob(ControlListener* listener = nullptr, int tag = 0);
    ~AnimKnob() override;
    static MvLib::SharedRef<AnimKnob> create(ControlListener* listener, int tag);

    // One frame of the background strip chosen by the value.
    void draw(DrawContext& context) override;
    // The frame shown for the value among n frames.
    int frameFor(int frameCount) const;
};

}  // namespace MvUi
