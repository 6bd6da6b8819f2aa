/*
 * The controls keep their state in the value inherited from Control and show it through the
 * background picture, so without a background they draw nothing. Switch and RockerSwitch also take
 * mouse and key input, and the rocker uses a timer to end a wheel step, which has no release of
 * its own. MovieBitmap and VuMeter add drawing but no input handling.
 */
#pragma once
// Controls that show one frame of a strip: a switch with a cell per frame,
// a rocker that springs back to its centre, a picture chosen by the value,
// and a level meter lit from the bottom in steps.
#include "mvui/controls/Control.h"
#include "mvui/view/FocusView.h"
#include "mvui/view/GUITimer.h"

namespace MvUi {

class Switch : public Control, public FocusView<Switch> {
  public:
    enum { kHorizontal = 0x1, kInverted = 0x10, kInvertedToo = 0x40 };

    Switch(ControlListener* listener = nullptr, int tag = 0, uint32_t styleFlags = 0);
    ~Switch() override;

    void draw(DrawContext& context) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onMouseUp(const Point& where, const ButtonState& buttons) override;
    int onMouseMoved(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override;

  private:
    bool inverted() const { return styleFlags & (kInverted | kInvertedToo); }
    // Zero without a background, so a test for fewer than two frames also guards the use of the
    // picture.
    int frames() const { return background ? background->getFrameCount() : 0; }
};

class RockerSwitch : public Control, public FocusView<RockerSwitch> {
  public:
    // The bits choose which arrow keys act, and both may be set. For the mouse kHorizontal
    // decides: left and right halves with it, upper and lower without.
    enum { kHorizontal = 0x1, kVertical = 0x2 };
    static constexpr unsigned kReturnPeriod = 200;

    RockerSwitch(ControlListener* listener = nullptr, int tag = 0, uint32_t styleFlags = kHorizontal);
    ~RockerSwitch() override;
    static MvLib::SharedRef<RockerSwitch> create(ControlListener* listener, int tag, uint32_t styleFlags);

    void draw(DrawContext& context) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onMouseUp(const Point& where, const ButtonState& buttons) override;
    int onMouseMoved(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override;
    int onKeyUp(const KeyCode& key) override;
    using Control::onWheel;
    bool onWheel(const Point& where, double distance, const ButtonState& buttons) override;
    int notify(Notified* sender, const char* message) override;

    double centre() const { return min + (max - min) * 0.5; }

    // Made by a wheel step and given up when it fires, so the next step makes a new one.
    MvLib::SharedRef<GUITimer> returnTimer;
    // The value at the press, restored while the pointer is outside the control.
    double pressValue = 0;
};

class MovieBitmap : public Control {
  public:
    MovieBitmap(ControlListener* listener = nullptr, int tag = 0);
    ~MovieBitmap() override;
    void draw(DrawContext& context) override;
};

class VuMeter : public Control {
  public:
    explicit VuMeter(int tag = 0);
    ~VuMeter() override;
    static MvLib::SharedRef<VuMeter> create(int tag);

    void draw(DrawContext& context) override;
    void onIdle() override;

    // Zero or less leaves the whole meter unlit.
    int32_t segments = 10;
};

}  // namespace MvUi
