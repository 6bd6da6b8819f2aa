/*
 * Builds button behaviour by stacking templates over one drawing class: a layer overrides the
 * mouse, key or draw handlers it cares about and works on the value, limits and edit calls
 * inherited from Control. Momentary buttons keep one edit open from press to release, while
 * toggles open and close it within one call. keyHeld and pressTime remember a press that is still
 * under way.
 */
#pragma once
// Push buttons that show one frame of their background strip: off, on,
// and with three frames also the frames under the mouse. Behaviour comes
// from class templates that derive from their parameter: momentary
// (_Kick), latching (_Toggle), latching on a click and springing back
// after a long hold (_TimedToggle), and a text drawn over the picture
// (_TxtOverlay). A button is on while its value equals max.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "mvui/controls/Control.h"
#include "mvui/draw/Font.h"
#include "mvui/skin/Style.h"
#include "mvui/view/GUITimer.h"
#include "mvui/view/UiClock.h"

namespace MvUi {

class _BitmapButton : public Control {
  public:
    _BitmapButton(ControlListener* listener, int tag);
    ~_BitmapButton() override;

    void draw(DrawContext& context) override;
    int onMouseEntered(const Point& where, const ButtonState& buttons) override;
    int onMouseExited(const Point& where, const ButtonState& buttons) override;

    bool isOn() const { return value == max; }
    // A key with no character and no modifier that is the named key.
    static bool isPlainKey(const KeyCode& key, uint8_t virtualKey) {
        return key.character == 0 && key.virtualKey == virtualKey && key.modifiers == 0;
    }
    double releasedValue() const { return min < max ? min : max; }

    bool hovered = false;
};

// Holds value at max while the mouse or Return presses the button. One edit spans the press, and
// to keep beginEdit and endEdit paired a mouse press is refused while keyHeld is set and a key
// press while an edit is open.
template <class Base>
class _Kick : public Base {
  public:
    template <class... Args>
    explicit _Kick(Args&&... args) : Base(std::forward<Args>(args)...) {
        this->setFocusable(true);
    }
    static MvLib::SharedRef<_Kick> create(ControlListener* listener, int tag) {
        return MvLib::makeRef<_Kick>(listener, tag);
    }

    int onMouseDown(const Point& where, const ButtonState& buttons) override {
        if (!(buttons & kLButton) || keyHeld) return kMouseNotHandled;
        this->beginEdit();
        return onMouseMoved(where, buttons);
    }
    int onMouseMoved(const Point& where, const ButtonState& buttons) override {
        if (buttons & kLButton) {
            const Rect& r = this->viewRect;
            const bool inside =
                where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom;
            // Dragging off the button shows it released and dragging back presses it again; the
            // listener hears nothing of this until the release.
            const double target = inside ? this->max : this->releasedValue();
            if (target != this->value) this->value = target;
            // isDirty also notices a value that differs from the last drawn one, so the direct
            // assignment above needs no setDirty.
            if (this->isDirty()) this->invalidate();
        }
        return kMouseHandledCapture;
    }
    int onMouseUp(const Point&, const ButtonState&) override {
        // With min 0 and max 1, a release over the button reports 1 and then 0, so the listener
        // sees a full click. After a drag outside, value is 0 already and only the 0 is reported.
        if (this->value != 0.0) this->notifyValueChanged();
        this->value = this->releasedValue();
        this->notifyValueChanged();
        if (this->isDirty()) this->invalidate();
        this->endEdit();
        return kMouseHandledCapture;
    }
    int onKeyDown(const KeyCode& key) override {
        // Auto-repeated key-downs end here too, since the first one has opened the edit.
        if (!_BitmapButton::isPlainKey(key, kVKeyReturn) || this->isEditing()) return -1;
        keyHeld = true;
        this->beginEdit();
        this->value = this->max;
        this->invalidate();
        this->notifyValueChanged();
        return 1;
    }
    int onKeyUp(const KeyCode& key) override {
        if (!_BitmapButton::isPlainKey(key, kVKeyReturn) || !keyHeld) return -1;
        releaseKey();
        return 1;
    }
    void looseFocus() override {
        // Once the focus is gone the key-up no longer comes to this button, so the press is ended
        // here; otherwise it would stay on with its edit open.
        if (keyHeld) releaseKey();
        Base::looseFocus();
    }

    bool keyHeld = false;

  protected:
    void releaseKey() {
        this->value = this->releasedValue();
        this->invalidate();
        this->notifyValueChanged();
        this->endEdit();
        keyHeld = false;
    }
};

// Flips between min and max on the press. The whole edit happens inside bounceValueAndNotify, so
// neither mouse capture nor a release event is needed.
template <class Base>
class _Toggle : public Base {
  public:
    template <class... Args>
    explicit _Toggle(Args&&... args) : Base(std::forward<Args>(args)...) {
        this->setFocusable(true);
    }
    static MvLib::SharedRef<_Toggle> create(ControlListener* listener, int tag) {
        return MvLib::makeRef<_Toggle>(listener, tag);
    }

    int onMouseDown(const Point&, const ButtonState& buttons) override {
        if (!(buttons & kLButton)) return kMouseNotHandled;
        this->bounceValueAndNotify();
        return kMouseHandled;
    }
    int onKeyDown(const KeyCode& key) override {
        if (!isToggleKey(key)) return -1;
        this->bounceValueAndNotify();
        return 1;
    }

  protected:
    static bool isToggleKey(const KeyCode& key) {
        return _BitmapButton::isPlainKey(key, kVKeyReturn) || _BitmapButton::isPlainKey(key, kVKeySpace);
    }
};

// Toggles at once on the press and toggles back on release if the press lasted holdTime or longer,
// so a long hold acts like a momentary button. A holdTime of 0 leaves a plain toggle.
template <class Base>
class _TimedToggle : public _Toggle<Base> {
  public:
    template <class... Args>
    explicit _TimedToggle(Args&&... args) : _Toggle<Base>(std::forward<Args>(args)...) {}
    static MvLib::SharedRef<_TimedToggle> create(ControlListener* listener, int tag) {
        return MvLib::makeRef<_TimedToggle>(listener, tag);
    }

    int onMouseDown(const Point&, const ButtonState& buttons) override {
        if (!(buttons & kLButton)) return kMouseNotHandled;
        this->bounceValueAndNotify();
        if (holdTime == 0) return kMouseHandled;
        pressTime = uiClockNow();
        return kMouseHandledCapture;
    }
    int onMouseUp(const Point&, const ButtonState&) override {
        endHold();
        return kMouseNotHandled;
    }
    int onKeyDown(const KeyCode& key) override {
        // A pressTime other than 0 marks a press under way, so auto-repeated key-downs do not flip
        // the value again.
        if (pressTime != 0 || !this->isToggleKey(key)) return -1;
        this->bounceValueAndNotify();
        if (holdTime > 0) pressTime = uiClockNow();
        return 1;
    }
    int onKeyUp(const KeyCode& key) override {
        if (pressTime == 0 || holdTime == 0 || !this->isToggleKey(key)) return -1;
        endHold();
        return 1;
    }

    // Clock reading taken at the press; 0 when no press is being timed.
    int64_t pressTime = 0;
    uint32_t holdTime = 1000;

  private:
    void endHold() {
        if (holdTime > 0 && pressTime != 0) {
            // 10000 clock units make one millisecond. With holdTime 1000, a press of 12500000
            // units is 1250 ms and flips the value back, while 9990000 units are 999 ms and leave
            // it.
            const int64_t ms = (uiClockNow() - pressTime) / 10000;
            if (ms >= 0 && ms >= int64_t(holdTime)) this->bounceValueAndNotify();
        }
        // Cleared after short presses too, or the next key-down would be refused.
        pressTime = 0;
    }
};

template <class Base>
class _TxtOverlay : public Base {
  public:
    _TxtOverlay(ControlListener* listener, int tag, std::u16string text)
        : Base(listener, tag), text(std::move(text)) {}
    static MvLib::SharedRef<_TxtOverlay> create(ControlListener* listener, int tag, std::u16string text) {
        return MvLib::makeRef<_TxtOverlay>(listener, tag, std::move(text));
    }

    Point& getPreferredSize(Point& out) override {
        const Point t = font->getStringSize(text, true);
        // Text plus margins on both sides and 6 more in width, but at least the background's size,
        // rounded up. Text 40.3 by 12.2 with margins 2 and 1 needs 50.3 by 14.2; over a background
        // 60 by 10 the result is 60 by 15.
        double w = t.x + 2 * textMargin.x + 6.0, h = t.y + 2 * textMargin.y;
        const Point b = this->background ? this->background->getPreferredSize() : Point(0, 0);
        if (b.x > w) w = b.x;
        if (b.y > h) h = b.y;
        out = Point(std::ceil(w), std::ceil(h));
        return out;
    }
    void draw(DrawContext& context) override {
        // The base goes first so that the text lands on top, and because its draw clamps value,
        // which isOn() then compares with max.
        Base::draw(context);
        const bool on = this->isOn();
        context.setFont(on ? activeFont.get() : font.get());
        context.setFontColor(on ? activeFontColor : fontColor);
        context.drawString(text, textRect(this->viewRect), TextAlign(textAlign), true);
    }
    void applyStyle(const Style& style) override {
        Base::applyStyle(style);
        font = style.font(&kDefaultFont, 0);
        fontColor = style.fontColor(Color(0, 0, 0, 255), 0);
        textMargin = style.margins(Point(0, 0));
        int align = 0;
        // A style without an alignment gives 1. Otherwise the 1 bit is tested before the 4 bit: 1
        // and 5 give 0, 4 gives 2, and 2 gives 1.
        if (!style.getAlignment(align, 0))
            textAlign = 1;
        else
            textAlign = align & 1 ? 0 : align & 4 ? 2 : 1;
        activeFont = style.font(&kDefaultFont, 1);
        activeFontColor = style.fontColor(Color(255, 255, 255, 255), 1);
    }

    Rect textRect(const Rect& r) const {
        return Rect(r.left + textMargin.x, r.top + textMargin.y, r.right - textMargin.x,
                    r.bottom - textMargin.y);
    }

    MvLib::SharedRef<Font> font = &kDefaultFont;
    MvLib::SharedRef<Font> activeFont = &kDefaultFont;
    Color fontColor = Color(0, 0, 0, 255);
    Color activeFontColor = Color(255, 255, 255, 255);
    Point textMargin;
    int32_t textAlign = 1;
    std::u16string text;
};

using KickButton = _Kick<_BitmapButton>;
using ToggleButton = _Toggle<_BitmapButton>;
using TimedToggleButton = _TimedToggle<_BitmapButton>;
using TextKickButton = _TxtOverlay<_Kick<_BitmapButton>>;
using TextToggleButton = _TxtOverlay<_Toggle<_BitmapButton>>;

// A toggle drawn as a box left of its text; only the box takes clicks.
class CheckBox : public _TxtOverlay<_Toggle<_BitmapButton>> {
  public:
    CheckBox(ControlListener* listener, int tag, std::u16string text);
    ~CheckBox() override;
    static MvLib::SharedRef<CheckBox> create(ControlListener* listener, int tag, std::u16string text);

    Point& getPreferredSize(Point& out) override;
    // Replaces the overlay's draw, so the on state shows in the box alone and the text keeps font
    // and fontColor.
    void draw(DrawContext& context) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;

    Rect getBoxRect() const;
    Rect getTextRect() const;

    double boxGap = 2.0;
};

// A momentary button that repeats its report while held: first after
// repeatDelay ms (none when 0 or less), then every repeatPeriod ms, a
// tenth of that while Shift is held.
class TriggButton : public _Kick<_BitmapButton> {
  public:
    TriggButton(ControlListener* listener, int tag, int repeatDelay);
    ~TriggButton() override;
    static MvLib::SharedRef<TriggButton> create(ControlListener* listener, int tag, int repeatDelay);

    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onMouseUp(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override;
    int onKeyUp(const KeyCode& key) override;
    void looseFocus() override;
    int notify(Notified* sender, const char* message) override;

    void startRepeat();

    // Null while no repeat is running; stopRepeat and notify rely on that.
    MvLib::SharedRef<GUITimer> repeatTimer;
    int32_t repeatDelay;
    int32_t repeatPeriod = 300;

  private:
    void stopRepeat();
};

}  // namespace MvUi
