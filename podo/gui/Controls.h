#pragma once
// The maker's controls. Each adds to its kit base one value protocol
// towards the listener, told apart by the value during valueChanged:
//   below 0 (-1 - v)  right click; the listener restores the value
//   v + 5             double click (knob, label with kDoubleClickStyle)
//   v + 7             a file dropped; getDroppedFile gives its path
// A control whose value is below 0 is locked: it ignores the mouse. Each
// may own an overlay label that it draws over itself.
#include <cstdint>
#include <utility>

#include "sys/vstgui/VstGui.h"

namespace vgcColors {
inline constexpr VSTGUI::CColor kText{10, 22, 71, 255};
inline constexpr VSTGUI::CColor kBackground{210, 210, 230, 255};
inline constexpr VSTGUI::CColor kOverlayLine[3] = {
    {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
inline constexpr VSTGUI::CColor kOverlayShadow{0, 0, 0, 255};
}  // namespace vgcColors

// The family's default font id.
inline constexpr int32_t kVgcDefaultFont = VSTGUI::kNormalFontSmaller;

class vgcTextLabel;

// The operations every member of the family adds, for a listener that
// holds a control of any class (dynamic_cast from the CControl it is given).
class vgcCommon {
  public:
    virtual ~vgcCommon() = default;
    virtual const char* getDroppedFile() const = 0;
    virtual void setDroppedFile(const char* path) = 0;
    virtual void makeOverlay(int32_t lines, int32_t width, int32_t lineHeight) = 0;
    virtual vgcTextLabel* getOverlay() const = 0;
    virtual VSTGUI::CControl* getControl() = 0;
};

// What every member of the family adds to its kit base.
template <class Base>
class vgcFamily : public Base, public vgcCommon {
  public:
    template <class... A>
    explicit vgcFamily(A&&... args) : Base(std::forward<A>(args)...) {
        this->setMouseEnabled(this->listener && this->tag >= 0);
        this->setWheelInc(0.05f);
    }
    ~vgcFamily() override;

    const char* getDroppedFile() const override { return droppedFile; }
    void setDroppedFile(const char* path) override { droppedFile = path; }
    // A label of `lines` lines, `lineHeight` high each, over the control's
    // bottom right; it replaces the old one.
    void makeOverlay(int32_t lines, int32_t width, int32_t lineHeight) override;
    vgcTextLabel* getOverlay() const override { return overlay; }
    VSTGUI::CControl* getControl() override { return this; }

    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;

  protected:
    // The steps every click takes first; true when the click ends there.
    bool commonMouse(VSTGUI::CDrawContext* ctx, int32_t& buttons);
    // The listener sees the value raised by `by` for the call only (unless it
    // set another value).
    void reportRaised(VSTGUI::CDrawContext* ctx, float by);
    void drawOverlay(VSTGUI::CDrawContext* ctx);

    // Points into the drag's data: valid only while a drop is reported.
    const char* droppedFile = nullptr;
    vgcTextLabel* overlay = nullptr;
};

// The label of the family, also its overlay: up to three lines stacked in
// bands of the label's height from its top, so lines 1 and 2 lie below it.
class vgcTextLabel : public vgcFamily<VSTGUI::CTextLabel> {
  public:
    vgcTextLabel(const VSTGUI::CRect& size, int32_t tag, int32_t lines, int32_t style);
    ~vgcTextLabel() override;

    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;

    // A font id of 8 or more keeps the id; a negative size keeps the size.
    virtual void setFontAndSize(int32_t fontId, int32_t size);
    virtual void setLineColor(VSTGUI::CColor color, int32_t line);
    virtual void setLineText(const char* text, int32_t line);
    virtual void setLineNumber(int32_t number, int32_t line);
    virtual void clearLines();
    virtual int32_t getLineCount() const { return lineCount; }
    virtual void setLineCount(int32_t n);

    virtual void setTextOffset(int32_t x, int32_t y) { textOffset = VSTGUI::CPoint(x, y); }
    virtual void setMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        margins = VSTGUI::CRect(left, top, right, bottom);
    }

    const char* getLineText(int32_t line) const;
    uint32_t getLineCapacity(int32_t line) const;
    VSTGUI::CColor getLineColor(int32_t line) const;
    int32_t getFontSize() const { return fontSize; }

  protected:
    VSTGUI::CPoint textOffset;
    VSTGUI::CRect margins;  // left, top, right, bottom insets
    int32_t lineCount = 0;
    char* lineText[3] = {nullptr, nullptr, nullptr};
    uint32_t lineCapacity[3] = {0, 0, 0};
    int32_t fontSize = 0;  // 0: the font id's own size
    VSTGUI::CColor lineColor[3] = {vgcColors::kText, vgcColors::kText, vgcColors::kText};
};

// Takes clicks and drops, draws nothing.
class vgcControl : public vgcFamily<VSTGUI::CControl> {
  public:
    vgcControl(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    bool isTypeOf(const char* name) const override;
};

// A vgcControl that shows its background bitmap or a fill.
class vgcArea : public vgcControl {
  public:
    vgcArea(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);
    void draw(VSTGUI::CDrawContext* ctx) override;
    VSTGUI::CColor fillColor{0, 0, 0, 255};  // written by the creator
};

class vgcOnOffButton : public vgcFamily<VSTGUI::COnOffButton> {
  public:
    vgcOnOffButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                   VSTGUI::CBitmap* background);
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
};

// Four frames (off, off pressed, on pressed, on) and one more per flag; the
// highest flag set shows its frame whatever the value.
class vgcOnOffSwitch : public vgcOnOffButton {
  public:
    using vgcOnOffButton::vgcOnOffButton;
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    virtual bool isFlagSet(int32_t bit) const;
    virtual void setFlag(int32_t bit, bool on);
    int32_t frameIndex() const;

    int32_t flagCount = 0;
    uint32_t flags = 0;
};

class vgcKickButton : public vgcFamily<VSTGUI::CKickButton> {
  public:
    vgcKickButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                  int32_t heightOfOneImage, VSTGUI::CBitmap* bitmap,
                  const VSTGUI::CPoint& offset = VSTGUI::CPoint());
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
};

// Hidden (but for its overlay) while its value is negative.
class vgcMovieBitmap : public vgcFamily<VSTGUI::CMovieBitmap> {
  public:
    vgcMovieBitmap(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag, int32_t frames,
                   int32_t heightOfOneImage, VSTGUI::CBitmap* bitmap,
                   const VSTGUI::CPoint& offset = VSTGUI::CPoint());
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
};

// 57 frames; Shift makes the drag 15 times finer.
class vgcAnimKnob : public vgcFamily<VSTGUI::CAnimKnob> {
  public:
    static constexpr int32_t kFrames = 57;
    vgcAnimKnob(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                VSTGUI::CBitmap* bitmap);
    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    int32_t getFrameHeight() const { return heightOfOneImage; }
    int32_t getFrameCount() const { return subPixmaps; }
};
