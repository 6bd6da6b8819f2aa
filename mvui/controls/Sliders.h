#pragma once
// Sliders: the pointer's place along a track gives the value. A slider
// with a handle bitmap over its track, one that shows a frame of a film
// strip, and a strip slider that shows its value while dragged and takes
// a typed value on a double click.
#include <cstdint>

#include "mvui/controls/Control.h"
#include "mvui/controls/Slider.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/draw/Font.h"
#include "mvui/view/FocusView.h"

namespace MvUi {

class SliderBase : public Control, public _Slider<SliderBase, 80>, public FocusView<SliderBase> {
  public:
    enum : int32_t { kHorizontal = 0x1, kInverted = 0x10, kInvertedToo = 0x40 };

    SliderBase(ControlListener* listener, int tag, int32_t style);
    ~SliderBase() override;

    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onMouseUp(const Point& where, const ButtonState& buttons) override;
    int onMouseMoved(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override { return sliderKeyDown(key); }
    void applyStyle(const Style& style) override;
    using Control::onWheel;
    bool onWheel(const Point&, const int&, double distance, const ButtonState& buttons) override {
        return sliderWheel(distance, buttons);
    }

    bool horizontal() const { return sliderStyle & kHorizontal; }
    bool inverted() const { return sliderStyle & (kInverted | kInvertedToo); }
    Rect getTrack() const;
    // The normalized value, reversed when inverted; 0 for an empty range.
    double position() const;

    Point trackInset;
    Point handleSize = Point(2.0, 2.0);
    int32_t sliderStyle;
    double dragOrigin = 0;
    double dragTravel = 0;
    double fineOrigin = 0;
    ButtonState dragButtons = 0;
};

class Slider : public SliderBase {
  public:
    Slider(ControlListener* listener, int tag);
    ~Slider() override;
    static MvLib::SharedRef<Slider> create(ControlListener* listener, int tag);

    void draw(DrawContext& context) override;
    void applyStyle(const Style& style) override;

    MvLib::SharedRef<Brush> handle;
};

class AnimSlider : public SliderBase {
  public:
    AnimSlider(ControlListener* listener, int tag);
    ~AnimSlider() override;

    void draw(DrawContext& context) override;
};

class NumericAnimSlider : public AnimSlider, public ControlListener {
  public:
    NumericAnimSlider(ControlListener* listener, int tag);
    ~NumericAnimSlider() override;

    void draw(DrawContext& context) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onMouseUp(const Point& where, const ButtonState& buttons) override;
    void applyStyle(const Style& style) override;
    void looseFocus() override;
    void removed(ViewContainer* parent) override;
    // From the editor.
    void valueChanged(Control* control) override;

    MvLib::SharedRef<Font> font = &kDefaultFont;
    Color fontColor = Color(0, 0, 0, 255);
    MvLib::SharedRef<Brush> editorBackground;
    MvLib::SharedRef<TextEdit> editor;

  private:
    void closeEditor();
};

}  // namespace MvUi
