#pragma once
// The family's text field and menus.
#include "podo/gui/Controls.h"

// The attribute a text field sets to +1 (Tab) or -1 (Shift+Tab) while it
// reports the key.
constexpr int32_t kVgcTabAttribute = 3;

// A one-line field over the kit's in-frame editor. Closing reports 9 when
// the text changed, else 0; only Return commits what was typed. At most one
// field of the process edits at a time.
class vgcTextEdit : public vgcFamily<VSTGUI::CTextEdit> {
  public:
    vgcTextEdit(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);
    ~vgcTextEdit() override;

    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    void takeFocus(VSTGUI::CDrawContext* ctx = nullptr) override;
    void looseFocus(VSTGUI::CDrawContext* ctx = nullptr) override;
    int32_t onKeyDown(vst2::VstKeyCode& key) override;

    virtual void setTextOffset(int32_t x, int32_t y) { textOffset = VSTGUI::CPoint(x, y); }
    virtual void setMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        margins = VSTGUI::CRect(left, top, right, bottom);
    }

    // The field that edits now, or null.
    static vgcTextEdit* editingField();

  protected:
    VSTGUI::CPoint textOffset;  // kept for the editors; the field does not draw with them
    VSTGUI::CRect margins;
};

// A popup menu whose value is spread over its entries, or over stepCount
// steps when that is larger: index = trunc((N - 1) v + 0.5).
class vgcOptionMenu : public vgcFamily<VSTGUI::COptionMenu> {
  public:
    vgcOptionMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);

    void draw(VSTGUI::CDrawContext* ctx) override;
    void mouse(VSTGUI::CDrawContext* ctx, VSTGUI::CPoint& where, int32_t buttons = -1) override;
    void takeFocus(VSTGUI::CDrawContext* ctx = nullptr) override;
    void setValue(float v) override;

    virtual void setTextOffset(int32_t x, int32_t y) { textOffset = VSTGUI::CPoint(x, y); }
    virtual void setMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        margins = VSTGUI::CRect(left, top, right, bottom);
    }
    virtual void setStepCount(int32_t n) { stepCount = n; }
    int32_t getStepCount() const { return stepCount; }
    // N of the value mapping: the larger of stepCount and the entries.
    int32_t steps() const;
    // The value that selects entry index: index / (N - 1), 0 when N is 1.
    float valueOf(int32_t index) const;

  protected:
    VSTGUI::CPoint textOffset;
    VSTGUI::CRect margins;
    int32_t stepCount = -1;
};

// The menu drawn as a field: a background inset by the margins' right and
// bottom, the text inside all four.
class vgcDropdownList : public vgcOptionMenu {
  public:
    vgcDropdownList(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);
    void draw(VSTGUI::CDrawContext* ctx) override;
};
