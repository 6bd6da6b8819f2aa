/*
 * Runs a text field that opens a platform edit on a click or on focus, and puts the typed text
 * back into the label when that edit closes. openNativeEdit creates the edit; the keys and endEdit
 * set the accepted flag, and looseFocus then detaches the edit and commits its text if the flag is
 * set. A committed text goes through valueParser to become the value, while a value that is set
 * goes through formatValue to become the text. The sliding edit changes its value by drag or keys
 * while no native edit is open, and by wheel while it holds the focus. The proxy passes value and
 * edit brackets on to a target control.
 */
#include "mvui/controls/TextEdit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"
#include "mvui/view/KeyCode.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

namespace {

PlatformTextEdit::Factory& factory() {
    // Built on first use, so a setFactory call from a static initialiser elsewhere still finds a
    // constructed object.
    static PlatformTextEdit::Factory f;
    return f;
}

}  // namespace

// Returns the factory that was in place, so a caller can put it back later.
PlatformTextEdit::Factory PlatformTextEdit::setFactory(Factory f) {
    return std::exchange(factory(), std::move(f));
}

MvLib::SharedRef<PlatformTextEdit> PlatformTextEdit::create(TextEdit& edit, const Request& request) {
    // Without a factory the result is null; openNativeEdit then leaves the field drawing as a
    // plain label.
    return factory() ? factory()(edit, request) : nullptr;
}

TextEdit::TextEdit(ControlListener* l, int tag, std::u16string text, int width, uint32_t style)
    : TextLabel(l, tag, std::move(text), width, style), FocusView<TextEdit>(static_cast<View&>(*this)) {
    typeId = StyleNames::intern(StyleNames::kTypes, "text");
}

TextEdit::~TextEdit() {
    // No commit and no messages from a view that is going away: only the
    // native edit is let go, so that it cannot call back.
    if (nativeEdit) nativeEdit->detach();
}

void TextEdit::removed(ViewContainer* parent) {
    // The native edit's window must not outlive the view in the tree.
    if (nativeEdit) looseFocus();
    TextLabel::removed(parent);
}

void TextEdit::draw(DrawContext& context) {
    drawBackground(context, viewRect, 0);
    // The background is still painted under an open native edit, but the label's text is not, or
    // it would show twice.
    if (nativeEdit) return;
    const Rect r(viewRect.left + textInsets.x, viewRect.top + textInsets.y, viewRect.right - textInsets.x,
                 viewRect.bottom - textInsets.y);
    drawText(context, isEnabled() ? std::u16string_view(text) : u"--", r, textAlignment);
}

// A true result also means that frame is set, which endEdit relies on when it uses frame without a
// check.
bool TextEdit::holdsFocus() {
    if (!isAttached() || !frame) return false;
    View* f = frame->getFocusView();
    return f && (f == this || isChild(f));
}

int TextEdit::onMouseDown(const Point&, const ButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseNotHandled;
    const bool shiftStart = styleFlags & kShiftStart, doubleStart = styleFlags & kDoubleClickStart;
    if (frame && frame->getFocusView() == this && !shiftStart && !doubleStart) return kMouseNotHandled;
    // With both start flags a press needs Shift and a double click; with kDoubleClickStart alone
    // the double click is enough.
    if (shiftStart && doubleStart && !(buttons & kShift)) return kMouseNotHandled;
    if (doubleStart && !(buttons & kDoubleClick)) return kMouseNotHandled;
    openNativeEdit();
    return kMouseHandled;
}

int TextEdit::onKeyDown(const KeyCode& key) {
    if (!nativeEdit) return -1;
    switch (key.virtualKey) {
        case kVKeyEscape:
            // The flag must be cleared before looseFocus, which reads it to decide whether to
            // commit.
            accepted = false;
            nativeEdit->setText(text);
            looseFocus();
            return 1;
        case kVKeyReturn:
            accepted = true;
            looseFocus();
            return 1;
        case kVKeyTab:
            // Tab does not close the edit here. It only settles whether the focus loss that may
            // follow will commit.
            accepted = acceptOnFocusLoss;
            return -1;
        default:
            return 0;
    }
}

bool TextEdit::onWheel(const Point&, const int&, double, const ButtonState&) {
    return bool(nativeEdit);
}

void TextEdit::takeFocus() {
    TextLabel::takeFocus();
    // A field that starts on a double click can hold the focus with no edit open, which is what
    // lets the sliding edit use the arrow keys.
    if (!(styleFlags & kDoubleClickStart)) openNativeEdit();
}

// Only the corner is mapped to the frame; the size is added unchanged. A view from 10,10 to 50,30
// whose corner maps to 110,60 gives 110,60 to 150,80.
Rect TextEdit::getEditRect() {
    Point topLeft;
    localToFrame(topLeft, viewRect.getTopLeft());
    return Rect(topLeft.x, topLeft.y, topLeft.x + viewRect.getWidth(), topLeft.y + viewRect.getHeight());
}

void TextEdit::openNativeEdit() {
    if (nativeEdit) return;
    accepted = false;
    PlatformTextEdit::Request request;
    const Rect r = getEditRect();
    // The same insets as in draw, so the typed text sits where the label's text was.
    request.rect =
        Rect(r.left + textInsets.x, r.top + textInsets.y, r.right - textInsets.x, r.bottom - textInsets.y);
    request.font = font ? font.get() : &kDefaultFont;
    request.fontColor = fontColor;
    request.alignment = textAlignment;
    request.text = getText();
    nativeEdit = PlatformTextEdit::create(*this, request);
    if (nativeEdit) invalidate();
}

void TextEdit::endEdit(bool accept) {
    // Holds the view until this returns, since the focus loss can run listener code that drops
    // other references to it.
    MvLib::SharedRef<TextEdit> keep(this);
    accepted = accept;
    if (holdsFocus()) frame->setFocusView(nullptr);
}

void TextEdit::looseFocus() {
    TextLabel::looseFocus();
    if (!nativeEdit) return;
    // The member is emptied first, so a nested call stops at the check above and storeText does
    // not write into the closing edit during the commit.
    MvLib::SharedRef<PlatformTextEdit> native = std::move(nativeEdit);
    native->detach();
    if (accepted) commitText(*native);
    native = nullptr;
    // The commit may have set the dirty flag through storeText; it is cleared here because the
    // area is invalidated directly below.
    setDirty(false);
    if (isAttached() && isShown()) passInvalid(viewRect);
    notifyLooseFocus();
}

void TextEdit::commitText(PlatformTextEdit& native) {
    const std::u16string typed = native.getText();
    // Unchanged text ends the edit with no bracket and no change message.
    if (typed == text) return;
    Control::beginEdit();
    setText(typed);
    notifyValueChanged();
    Control::endEdit();
}

void TextEdit::storeText(const std::u16string& t) {
    if (t != text) {
        text = styleFlags & kLowerCase ? lowerCase(t) : t;
        setDirty(true);
    }
    // Outside the test above because the native edit can hold uncommitted typing even when the
    // label is unchanged. Comparing first avoids rewriting a text it already shows.
    if (nativeEdit && nativeEdit->hasWindow() && nativeEdit->getText() != text) nativeEdit->setText(text);
}

// Stores the text as typed even if the parser refuses it; the value then stays as it was.
// Control::setValue is named outright because the override would replace the typed text with the
// formatted one.
void TextEdit::setText(const std::u16string& t) {
    if (valueParser) {
        double v = value;
        if (valueParser(t, v)) Control::setValue(v);
    }
    storeText(t);
}

void TextEdit::setValue(double v) {
    Control::setValue(v);
    // Goes to storeText and not setText, so the rounded text is not parsed back: 1.234 shown as
    // 1.23 keeps its value.
    storeText(formatValue());
}

bool TextEdit::parseDecimal(const std::u16string& text, double& value) {
    // Only the characters a number can hold, narrowed; from_chars reads the
    // classic form whatever the locale.
    std::string narrow;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    // from_chars accepts a minus but no plus, so one leading plus is skipped.
    if (i < text.size() && text[i] == u'+') ++i;
    // Stops at the first character that cannot be in a number: "12.5 dB" gives 12.5 and "1,5"
    // gives 1. An empty result makes from_chars fail.
    for (; i < text.size() && narrow.size() < 64; ++i) {
        const char16_t ch = text[i];
        if ((ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'-' || ch == u'e' || ch == u'E')
            narrow.push_back(char(ch));
        else
            break;
    }
    double v = 0;
    const auto res =
        std::from_chars(narrow.data(), narrow.data() + narrow.size(), v, std::chars_format::general);
    if (res.ec != std::errc() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

void TextEdit::setDecimalFormat(TextEdit& edit) {
    edit.valueFormatter = [](double v, std::u16string& out) {
        char buf[64];
        // The value is narrowed to float first. The largest float needs 39 digits, a sign, a point
        // and two decimals, which fits in 64 characters.
        const auto res = std::to_chars(buf, buf + sizeof buf, float(v), std::chars_format::fixed, 2);
        out.assign(buf, res.ec == std::errc() ? res.ptr : buf);
        return true;
    };
    edit.valueParser = parseDecimal;
}

bool TextEdit::formatByte(double v, std::u16string& out) {
    // Wraps as a signed byte; a value beyond any integer wraps by its
    // remainder instead of overflowing the conversion.
    const double t = std::trunc(v);
    // For example 200 gives -56, 300 gives 44 and -1 stays -1; infinities and NaN give 0.
    const int n = std::isfinite(t) ? int(std::fmod(t, 256.0)) : 0;
    char buf[8];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, int(static_cast<int8_t>(static_cast<uint8_t>(n & 0xFF))));
    out.assign(buf, res.ptr);
    return true;
}

bool TextEdit::formatInt(double v, std::u16string& out) {
    const double t = std::trunc(v);
    // The limits lie just inside the range of long long, about 9.22e18, so the conversion stays
    // defined.
    const long long n = std::isfinite(t) ? static_cast<long long>(std::clamp(t, -9.2e18, 9.2e18)) : 0;
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.assign(buf, res.ptr);
    return true;
}

bool TextEdit::parseInt(const std::u16string& text, double& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
    int64_t n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        n = n * 10 + (text[i] - u'0');
        // Stopping here keeps n far from overflow. 2147483648 itself must pass, because with a
        // minus it is the lowest 32-bit number; without one the range check below refuses it.
        if (n > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return false;
    value = double(n);
    return true;
}

void TextEdit::setByteFormat(TextEdit& edit) {
    edit.valueFormatter = formatByte;
    edit.valueParser = parseInt;
}

void TextEdit::setIntFormat(TextEdit& edit) {
    edit.valueFormatter = formatInt;
    edit.valueParser = parseInt;
}

SlidingTextEdit::SlidingTextEdit(ControlListener* l, int tag, std::u16string text, int width)
    : TextEdit(l, tag, std::move(text), width, kDoubleClickStart) {}

SlidingTextEdit::~SlidingTextEdit() = default;

MvLib::SharedRef<SlidingTextEdit> SlidingTextEdit::create(ControlListener* l, int tag, std::u16string text,
                                                          int width) {
    return MvLib::makeRef<SlidingTextEdit>(l, tag, std::move(text), width);
}

void SlidingTextEdit::draw(DrawContext& context) {
    drawBackground(context, viewRect, 0);
    if (!nativeEdit) drawValue(context);
}

int SlidingTextEdit::onMouseDown(const Point& where, const ButtonState& buttons) {
    if (buttons & kDoubleClick) {
        // Formats the value again, so the edit opens on that text and not on an earlier typed
        // form. If no native edit comes up, the press goes on as a drag.
        setValue(value);
        TextEdit::onMouseDown(where, buttons);
    }
    if (nativeEdit) return kMouseHandled;
    if ((buttons & kButtonsMask) != kLButton) return kMouseNotHandled;
    dragAnchor = where;
    Control::beginEdit();
    if (resetOnDefaultClick(buttons)) {
        // No capture is taken on this path, so the bracket is closed here and not left to
        // onMouseUp.
        Control::endEdit();
        return kMouseHandled;
    }
    return kMouseHandledCapture;
}

int SlidingTextEdit::onMouseMoved(const Point& where, const ButtonState& buttons) {
    if (nativeEdit || (buttons & kButtonsMask) != kLButton) return kMouseNotHandled;
    const double dx = where.x - dragAnchor.x, dy = dragAnchor.y - where.y;
    // The longer axis decides, with right and up counting as positive.
    const double d = std::abs(dx) > std::abs(dy) ? dx : dy;
    if (!(std::abs(d) > dragStep)) return kMouseHandledCapture;
    dragAnchor = where;
    // With a step of 10, a move of 25 gives 2 increments, or 0.2 with Shift. The odd 5 is dropped,
    // as the anchor is already at the pointer.
    double n = std::trunc(d / dragStep);
    if (buttons & kShift) n /= fineDivisor;
    setValueNotify(value + increment * n);
    return kMouseHandledCapture;
}

int SlidingTextEdit::onMouseUp(const Point&, const ButtonState&) {
    if (nativeEdit) return kMouseNotHandled;
    Control::endEdit();
    return kMouseHandledCapture;
}

int SlidingTextEdit::onKeyDown(const KeyCode& key) {
    if (nativeEdit) return TextEdit::onKeyDown(key);
    double delta;
    switch (key.virtualKey) {
        case kVKeyLeft:
        case kVKeyDown:
            delta = -1;
            break;
        case kVKeyUp:
        case kVKeyRight:
            delta = 1;
            break;
        default:
            return -1;
    }
    if (key.isShift()) delta /= fineDivisor;
    setValueNotify(value + increment * delta);
    return 1;
}

bool SlidingTextEdit::onWheel(const Point&, const int&, double distance, const ButtonState& buttons) {
    if (!holdsFocus()) return false;
    if (buttons & kShift) distance /= fineDivisor;
    setValueNotify(value + increment * distance);
    return true;
}

SlidingTextProxy::SlidingTextProxy(Control* t, int tag, int width)
    : SlidingTextEdit(nullptr, tag, u"", width), target(t) {
    // The proxy is its own listener, so its drags and commits arrive in the private handlers
    // below. The range is copied once, here, and does not follow later changes of the target's.
    listener = this;
    if (target) {
        min = target->min;
        max = target->max;
    }
}

SlidingTextProxy::~SlidingTextProxy() = default;

void SlidingTextProxy::setValue(double v) {
    TextEdit::setValue(v);
    if (target) target->setValue(v);
}

void SlidingTextProxy::draw(DrawContext& context) {
    // Calls the base version, so drawing takes over the target's value without writing to the
    // target.
    if (target) TextEdit::setValue(target->value);
    SlidingTextEdit::draw(context);
}

bool SlidingTextProxy::isDirty() {
    // Comparing the target's value too gets the proxy redrawn when something else has changed the
    // target.
    return (target && lastDrawnValue != target->value) || lastDrawnValue != value || View::isDirty();
}

// After typing, the target is still behind, because setText changes only this control's value; it
// is brought level before its listener is told.
void SlidingTextProxy::valueChanged(Control*) {
    if (!target) return;
    // setValue has already copied the value: the target's listener hears
    // of every change, not only when the two differ.
    if (target->value != value) target->setValue(value);
    target->notifyValueChanged();
}

void SlidingTextProxy::beginEdit(Control*) {
    if (target) target->beginEdit();
}

void SlidingTextProxy::endEdit(Control*) {
    if (target) target->endEdit();
}

}  // namespace MvUi
