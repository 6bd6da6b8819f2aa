#pragma once
// The synthesizer's own controls over the GUI kit: labels and their value
// overlays, switches, drop lists, buttons, text fields, knobs, sliders, the
// level meter, keys, pads, the click area and the envelope graph. A right
// click reports -1 minus the value; the listener restores it. User-interface
// thread only: the engine's values reach them through the editor's idle.
#include <cstdint>
#include <memory>

#include "sys/vstgui/VstGui.h"

namespace vgcColors {
inline constexpr VSTGUI::CColor kText{10, 22, 71, 255};
inline constexpr VSTGUI::CColor kBackground{210, 210, 230, 255};
inline constexpr VSTGUI::CColor kLine0{255, 255, 255, 255};
inline constexpr VSTGUI::CColor kLine1{208, 208, 255, 255};
inline constexpr VSTGUI::CColor kShadow{40, 0, 0, 255};
inline constexpr VSTGUI::CColor kField{96, 144, 255, 255};
inline constexpr VSTGUI::CColor kGraphLine{254, 254, 254, 255};
}  // namespace vgcColors

inline constexpr int32_t kVgcFont = VSTGUI::kNormalFontSmaller;  // id 5
inline constexpr std::size_t kVgcTextSize = 64;                  // bytes with the terminator

// A one-line text over a bitmap or the back colour.
class vgcLabel : public VSTGUI::CParamDisplay {
  public:
    vgcLabel(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
             VSTGUI::CBitmap* background = nullptr, const char* text = nullptr);
    ~vgcLabel() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;

    void copyText(char* destination) const;  // kVgcTextSize bytes
    void setNumber(int32_t n);
    void setText(const char* t);
    void setMargins(const VSTGUI::CRect& m);
    void clearMargins();
    void useAllMargins(bool on);

    const char* getText() const { return text; }
    const VSTGUI::CRect& getMargins() const { return margins; }
    bool usesAllMargins() const { return allMargins; }

  protected:
    char text[kVgcTextSize] = {};
    VSTGUI::CRect margins;  // left, top, right, bottom insets
    bool allMargins = false;
};

// Up to two short lines over the bottom right of its owner; drawn only by it.
class vgcOverlayLabel : public vgcLabel {
  public:
    static constexpr int32_t kMaxLines = 2;
    vgcOverlayLabel(VSTGUI::CView* owner, const VSTGUI::CRect& size, int32_t lines);
    void draw(VSTGUI::CDrawContext* ctx) override;

    void setCellWidth(int32_t n) { cellWidth = n; }
    void setLineHeight(int32_t n) { lineHeight = n; }
    void setLineText(int32_t line, const char* t);
    void clearLines();
    void setFontAndSize(int32_t id, int32_t size);
    void setLineColor(int32_t line, VSTGUI::CColor c);

    VSTGUI::CView* getOwner() const { return owner; }
    int32_t getLineCount() const { return lineCount; }
    const char* getLineText(int32_t line) const;
    VSTGUI::CColor getLineColor(int32_t line) const;
    int32_t getCellWidth() const { return cellWidth; }
    int32_t getLineHeight() const { return lineHeight; }
    int32_t getFontSize() const { return fontSize; }

  private:
    VSTGUI::CView* owner;
    int32_t lineCount;
    char lineText[kMaxLines][kVgcTextSize] = {};
    int32_t cellWidth = 20, lineHeight = 9, fontSize = 9;
    VSTGUI::CColor lineColor[kMaxLines] = {vgcColors::kLine0, vgcColors::kLine1};
};

// What an overlay-carrying control holds: the overlay over its own
// rectangle, its margins put at (width - dx, height - dy).
class vgcOverlayOwner {
  public:
    vgcOverlayLabel* getOverlay() const { return overlay.get(); }

  protected:
    void makeOverlay(VSTGUI::CView* owner, int32_t lines, int32_t dx, int32_t dy);
    void drawOverlay(VSTGUI::CDrawContext* ctx) {
        if (overlay) overlay->draw(ctx);
    }
    std::unique_ptr<vgcOverlayLabel> overlay;
};

class vgcLabelOv : public vgcLabel, public vgcOverlayOwner {
  public:
    vgcLabelOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
               VSTGUI::CBitmap* background, const char* text, int32_t lines);
    ~vgcLabelOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
};

// Four frames stacked: off, off pressed, on pressed, on.
class vgcSwitch : public VSTGUI::CControl {
  public:
    vgcSwitch(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
              VSTGUI::CBitmap* background);
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    int32_t getFrameHeight() const { return frameHeight; }

  protected:
    int32_t frameHeight;
};

class vgcSwitchOv : public vgcSwitch, public vgcOverlayOwner {
  public:
    vgcSwitchOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                VSTGUI::CBitmap* background, int32_t lines);
    ~vgcSwitchOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
};

// A menu showing its current entry like a label (nothing before a choice).
class vgcDropList : public VSTGUI::COptionMenu {
  public:
    vgcDropList(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                VSTGUI::CBitmap* background);
    ~vgcDropList() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
    void setMargins(const VSTGUI::CRect& m) { margins = m; }
    void clearMargins() { margins = VSTGUI::CRect(); }
    void useAllMargins(bool on) { allMargins = on; }
    const VSTGUI::CRect& getMargins() const { return margins; }

  protected:
    VSTGUI::CRect margins{0, 0, 8, 0};
    bool allMargins = false;
};

class vgcDropListOv : public vgcDropList, public vgcOverlayOwner {
  public:
    vgcDropListOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                  VSTGUI::CBitmap* background, int32_t lines);
    ~vgcDropListOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
};

// Two images stacked: up, down.
// A right click with a listener: the value becomes -1 minus the value and
// the listener is told (it restores the value and opens the assignment
// menu). True when the click was one.
bool vgcReportRightClick(VSTGUI::CControl& control, VSTGUI::CDrawContext* ctx, int32_t buttons);

class vgcPushButtonOv : public VSTGUI::CKickButton, public vgcOverlayOwner {
  public:
    vgcPushButtonOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                    VSTGUI::CBitmap* bitmap, int32_t lines);
    ~vgcPushButtonOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
};

// The kit's on/off button with the family's right-click report, for the
// buttons that hold a parameter.
class vgcToggleButton : public VSTGUI::COnOffButton {
  public:
    using COnOffButton::COnOffButton;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
};

class vgcToggleButtonOv : public VSTGUI::COnOffButton, public vgcOverlayOwner {
  public:
    vgcToggleButtonOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                      VSTGUI::CBitmap* bitmap, int32_t lines);
    ~vgcToggleButtonOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
};

class vgcTextFieldOv : public VSTGUI::CTextEdit, public vgcOverlayOwner {
  public:
    vgcTextFieldOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                   const char* text, VSTGUI::CBitmap* background, int32_t lines);
    ~vgcTextFieldOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
};

// n frames of bitmap height / n; a strip too short for its frames draws nothing.
class vgcKnobOv : public VSTGUI::CAnimKnob, public vgcOverlayOwner {
  public:
    vgcKnobOv(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag, int32_t frames,
              VSTGUI::CBitmap* bitmap, int32_t lines);
    ~vgcKnobOv() override;
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    int32_t getFrameHeight() const { return heightOfOneImage; }

  private:
    bool framesValid;
};
