/*
 * Draws the bitmap button, lays out the check box and runs the auto-repeat of the trigger button.
 * TriggButton leaves the value and the edit calls to its _Kick base, then starts or stops
 * repeatTimer around them; the timer's messages come back through notify and become further value
 * reports.
 */
#include "mvui/controls/Button.h"

#include <cstring>

#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"

namespace MvUi {

_BitmapButton::_BitmapButton(ControlListener* l, int tag) : Control(l, tag, 0) {
    typeId = StyleNames::intern(StyleNames::kTypes, "button");
}

_BitmapButton::~_BitmapButton() = default;

void _BitmapButton::draw(DrawContext& context) {
    // Clamps even when there is no background, because a text overlay asks isOn() right after this
    // draw. max is tested first, so a button whose min equals max counts as on.
    if (value >= max)
        value = max;
    else if (value <= min)
        value = min;
    if (!background) return;
    int frame = value == max ? 1 : 0;
    if (hovered && background->getFrameCount() > 2) ++frame;
    background->draw(context, viewRect, frame, Point(0, 0), 1.0f);
}

int _BitmapButton::onMouseEntered(const Point&, const ButtonState&) {
    hovered = true;
    if (background && background->getFrameCount() > 2) invalidate();
    return kMouseNotHandled;
}

int _BitmapButton::onMouseExited(const Point&, const ButtonState&) {
    hovered = false;
    if (background && background->getFrameCount() > 2) invalidate();
    return kMouseNotHandled;
}

CheckBox::CheckBox(ControlListener* l, int tag, std::u16string text)
    : _TxtOverlay<_Toggle<_BitmapButton>>(l, tag, std::move(text)) {
    typeId = StyleNames::intern(StyleNames::kTypes, "checkbox");
}

CheckBox::~CheckBox() = default;

MvLib::SharedRef<CheckBox> CheckBox::create(ControlListener* l, int tag, std::u16string text) {
    return MvLib::makeRef<CheckBox>(l, tag, std::move(text));
}

// The box is centred in a strip as wide as the picture plus boxGap, which leaves half the gap on
// each side. With left 10, gap 2 and a picture 16 wide the strip is 10 to 28, the box 11 to 27,
// and getTextRect starts at 28.
Rect CheckBox::getBoxRect() const {
    if (!background) return Rect();
    const Point b = background->getSize();
    const double stripLeft = viewRect.left, stripRight = viewRect.left + boxGap + b.x;
    const double left = (stripLeft + stripRight) / 2 - b.x / 2;
    const double top = (viewRect.top + viewRect.bottom) / 2 - b.y / 2;
    return Rect(left, top, left + b.x, top + b.y);
}

Rect CheckBox::getTextRect() const {
    Rect r = viewRect;
    r.left += boxGap + (background ? background->getSize().x : 0);
    return r;
}

Point& CheckBox::getPreferredSize(Point& out) {
    Point t = font->getStringSize(text, true);
    t.x += 2 * textMargin.x;
    t.y += 2 * textMargin.y;
    const Point b = background ? background->getSize() : Point(0, 0);
    out = Point(b.x + t.x + boxGap, b.y > t.y ? b.y : t.y);
    return out;
}

void CheckBox::draw(DrawContext& context) {
    if (background) background->draw(context, getBoxRect(), isOn() ? 1 : 0, Point(0, 0), 1.0f);
    context.setFont(font.get());
    context.setFontColor(fontColor);
    context.drawString(text, textRect(getTextRect()), TextAlign(textAlign), true);
}

int CheckBox::onMouseDown(const Point& where, const ButtonState& buttons) {
    const Rect box = getBoxRect();
    if (!(buttons & kLButton) ||
        !(where.x >= box.left && where.x < box.right && where.y >= box.top && where.y < box.bottom))
        return kMouseNotHandled;
    bounceValueAndNotify();
    return kMouseHandled;
}

TriggButton::TriggButton(ControlListener* l, int tag, int delay)
    : _Kick<_BitmapButton>(l, tag), repeatDelay(delay) {}

TriggButton::~TriggButton() {
    // The timer was made with this button as its target, so it must not go on running after the
    // button is gone.
    stopRepeat();
}

MvLib::SharedRef<TriggButton> TriggButton::create(ControlListener* l, int tag, int delay) {
    return MvLib::makeRef<TriggButton>(l, tag, delay);
}

void TriggButton::startRepeat() {
    if (repeatDelay <= 0) return;
    stopRepeat();
    repeatTimer = MvLib::makeRef<GUITimer>(this, unsigned(repeatDelay));
    repeatTimer->start();
}

void TriggButton::stopRepeat() {
    if (!repeatTimer) return;
    // Clears the member before stopping; the local reference keeps the timer alive until stop()
    // has returned.
    MvLib::SharedRef<GUITimer> timer = std::move(repeatTimer);
    timer->stop();
}

int TriggButton::notify(Notified* sender, const char* message) {
    if (repeatTimer && sender == repeatTimer.get() && message && std::strcmp(message, kMsgTimerFired) == 0) {
        int period = repeatPeriod;
        if (period > 0) {
            // Shift divides by ten but never goes below 1 ms: 300 becomes 30, and 15 becomes 1. A
            // repeatPeriod of 0 or less leaves the timer at the period it has.
            if (frame && (frame->getButtonState() & kShift)) period = period / 10 > 1 ? period / 10 : 1;
            repeatTimer->setPeriod(unsigned(period));
        }
        // A listener can end the repeat from here, so repeatTimer is not touched afterwards.
        notifyValueChanged();
        return 0;
    }
    return _Kick<_BitmapButton>::notify(sender, message);
}

int TriggButton::onMouseDown(const Point& where, const ButtonState& buttons) {
    if ((buttons & kLButton) && !keyHeld) _Kick<_BitmapButton>::onMouseDown(where, buttons);
    if (value == max) {
        notifyValueChanged();
        startRepeat();
    }
    return kMouseHandledCapture;
}

int TriggButton::onMouseUp(const Point& where, const ButtonState& buttons) {
    stopRepeat();
    // The base reports a value other than 0 before it releases. With min 0 and max 1, going to min
    // first leaves a single report of 0 instead of 1 and then 0.
    setValue(min);
    const int result = _Kick<_BitmapButton>::onMouseUp(where, buttons);
    invalidate();
    return result;
}

int TriggButton::onKeyDown(const KeyCode& key) {
    const int result = _Kick<_BitmapButton>::onKeyDown(key);
    // The key path of the base has already reported the press. Its mouse path has not, which is
    // why onMouseDown sends a report of its own.
    if (result == 1) startRepeat();
    return result;
}

int TriggButton::onKeyUp(const KeyCode& key) {
    const int result = _Kick<_BitmapButton>::onKeyUp(key);
    if (result == 1) stopRepeat();
    return result;
}

void TriggButton::looseFocus() {
    // Read first, because the base releases the key and clears keyHeld.
    const bool held = keyHeld;
    _Kick<_BitmapButton>::looseFocus();
    if (held) stopRepeat();
}

}  // namespace MvUi
