#pragma once
// The rest of the synthesizer's controls: the click area, keyboard keys and
// drum pads that report where they were hit, the level meter, the sliders
// whose background shows a filled and an empty track, and the envelope
// graph drawn between two slider handles.
#include <cstdint>

#include "velisa/editor/VelisaControls.h"

// Invisible; a left click reports its value (2 unless changed).
class vgcHotSpot : public VSTGUI::CControl {
  public:
    vgcHotSpot(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
};

// Reports the vertical hit position in (0, 1] on a press, 0 on the release.
class vgcKeyButton : public VSTGUI::CKickButton {
  public:
    vgcKeyButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                 VSTGUI::CBitmap* bitmap);
    ~vgcKeyButton() override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    float positionValue(const VSTGUI::CPoint& p) const;
};

// Reports the horizontal hit position on a press, 0 on the release, then
// stays lit (1) without a report.
class vgcDrumPad : public VSTGUI::COnOffButton {
  public:
    vgcDrumPad(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
               VSTGUI::CBitmap* bitmap);
    ~vgcDrumPad() override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    float positionValue(const VSTGUI::CPoint& p) const;
};

// One horizontal bar: the bitmap's upper half unlit, its lower half lit.
class vgcLevelMeter : public VSTGUI::CVuMeter {
  public:
    vgcLevelMeter(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                  VSTGUI::CBitmap* bitmap);
    ~vgcLevelMeter() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    const VSTGUI::CRect& litRect() const { return rectOn; }
    const VSTGUI::CRect& unlitRect() const { return rectOff; }
};

// Value 0 at the left. The background holds the empty track above the
// filled one; left of the handle comes from the filled row.
class vgcHSlider : public VSTGUI::CHorizontalSlider {
  public:
    vgcHSlider(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
               VSTGUI::CBitmap* handle, VSTGUI::CBitmap* background);
    // With freeClick false the handle moves only by dragging it.
    vgcHSlider(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
               VSTGUI::CBitmap* handle, VSTGUI::CBitmap* background, bool freeClick);
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    int32_t getHandleWidth() const { return handleWidth; }
    int32_t getHandleHeight() const { return handleHeight; }
    // The handle's left edge relative to the slider.
    int32_t handlePosition() const;
};

// Value 0 at the bottom. The background holds the empty track left of the
// filled one; below the handle comes from the filled column.
class vgcVSlider : public VSTGUI::CVerticalSlider {
  public:
    vgcVSlider(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
               VSTGUI::CBitmap* handle, VSTGUI::CBitmap* background);
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    // The handle's top edge relative to the slider.
    int32_t handlePosition() const;
};

class vgcHSliderOv : public vgcHSlider, public vgcOverlayOwner {
  public:
    vgcHSliderOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                 VSTGUI::CBitmap* handle, VSTGUI::CBitmap* background, int32_t lines);
    ~vgcHSliderOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
};

class vgcHSliderDragOv : public vgcHSlider, public vgcOverlayOwner {
  public:
    vgcHSliderDragOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                     VSTGUI::CBitmap* handle, VSTGUI::CBitmap* background, int32_t lines);
    ~vgcHSliderDragOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
};

class vgcVSliderOv : public vgcVSlider, public vgcOverlayOwner {
  public:
    vgcVSliderOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                 VSTGUI::CBitmap* handle, VSTGUI::CBitmap* background, int32_t lines);
    ~vgcVSliderOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
};

// An envelope between two horizontal sliders of the same panel, which it
// moves but does not own: handle 0 is the attack, handle 1 starts where
// handle 0's knob ends.
class vgcEnvelopeGraph : public VSTGUI::CControl {
  public:
    vgcEnvelopeGraph(const VSTGUI::CRect& size, VSTGUI::CBitmap* background, vgcHSlider* handle0,
                     vgcHSlider* handle1);
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext*, VSTGUI::CPoint&, int32_t = -1) override {}

    void setHandleValue(int32_t i, float value);
    void setHandleLevel(int32_t i, float level);
    void setSustainLine(bool on) { sustainLine = on; }

    int32_t getHandleX(int32_t i) const { return handleX[i & 1]; }
    int32_t getHandleY(int32_t i) const { return handleY[i & 1]; }

  private:
    void moveHandle(int32_t i);
    int32_t knobX(int32_t i) const;
    vgcHSlider* handle[2];
    int32_t handleX[2] = {0, 0}, handleY[2] = {0, 0}, handleSpan[2] = {0, 0};
    int32_t knobWidth = 0, knobHeight = 0;
    bool sustainLine = true;
};
