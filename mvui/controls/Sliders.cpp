/*
 * Maps the pointer's place to a value between min and max, and paints the value as a handle
 * position or a film-strip frame. A press fixes the drag's geometry, moves map the pointer through
 * it, and the release closes the edit that the press opened; dragButtons links the three steps.
 * The numeric variant can also lay a text edit over itself, whose entry comes back through
 * valueChanged and which closeEditor takes down.
 */
#include "mvui/controls/Sliders.h"

#include <charconv>
#include <cmath>

#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"

namespace MvUi {

namespace {
// No fine drag has taken its origin yet (normalized values lie in [0, 1],
// so this never meets one, whatever the range).
constexpr double kNoFineOrigin = -1.0;
}  // namespace

SliderBase::SliderBase(ControlListener* l, int tag, int32_t style)
    : Control(l, tag, 0), FocusView<SliderBase>(static_cast<View&>(*this)), sliderStyle(style) {
    typeId = StyleNames::intern(StyleNames::kTypes, "slider");
}

SliderBase::~SliderBase() = default;

Rect SliderBase::getTrack() const {
    return Rect(viewRect.left + trackInset.x, viewRect.top + trackInset.y, viewRect.right - trackInset.x,
                viewRect.bottom - trackInset.y);
}

double SliderBase::position() const {
    const double n = getNormalizedValue();
    return inverted() ? 1 - n : n;
}

int SliderBase::onMouseDown(const Point& where, const ButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseNotHandled;
    const Rect track = getTrack();
    const double handle = horizontal() ? handleSize.x : handleSize.y;
    // Origin and travel allow for the handle's size, so that its middle follows the pointer rather
    // than its edge. With a track from 10 to 112 and a handle of 2, the origin is 10 and the
    // travel 100, so a pointer at 60 gives 0.5.
    dragOrigin = (horizontal() ? track.left : track.top) + handle / 2 - 1;
    dragTravel = (horizontal() ? track.getWidth() : track.getHeight()) - handle;
    fineOrigin = kNoFineOrigin;
    beginEdit();
    // The reset happens inside the edit opened above, so this path must close it. It leaves before
    // dragButtons is set, so no drag begins.
    if (resetOnDefaultClick(buttons)) {
        endEdit();
        return kMouseHandled;
    }
    dragButtons = buttons;
    // A fine drag starts from the value as it is.
    if (buttons & kShift) return kMouseHandledCapture;
    return onMouseMoved(where, buttons);
}

int SliderBase::onMouseMoved(const Point& where, const ButtonState& buttons) {
    if (dragButtons == 0 || !(buttons & kLButton)) return kMouseHandledCapture;
    // No travel or no range: nothing to map the pointer onto.
    if (!(dragTravel > 0) || max == min) return kMouseHandledCapture;
    const bool shift = buttons & kShift;
    // Without Shift the origin follows the value, so that pressing Shift in mid-drag goes on from
    // there. While Shift stays down the origin is fixed, or the fine steps would add up from move
    // to move.
    if (fineOrigin == kNoFineOrigin || !shift || buttons != dragButtons) fineOrigin = getNormalizedValue();
    dragButtons = buttons;
    // The pointer's share of the travel, as a normalized value.
    double p = ((horizontal() ? where.x : where.y) - dragOrigin) / dragTravel;
    if (inverted()) p = 1 - p;
    // With a fineFactor of 10, an origin of 0.5 and the pointer at 0.8, this gives 0.53. Inversion
    // has to come first, because fineOrigin is a normalized value and not a place on the track.
    if (shift) p = (p - fineOrigin) / fineFactor + fineOrigin;
    if (p >= 1)
        p = 1;
    else if (p <= 0)
        p = 0;
    setValue(min + (max - min) * p);
    if (isDirty()) {
        notifyValueChanged();
        invalidate();
    }
    return kMouseHandledCapture;
}

int SliderBase::onMouseUp(const Point&, const ButtonState&) {
    dragButtons = 0;
    endEdit();
    return kMouseHandledCapture;
}

void SliderBase::applyStyle(const Style& style) {
    Control::applyStyle(style);
    trackInset = style.margins(Point(0, 0));
}

// The style has kInvertedToo set and kHorizontal clear: a vertical slider with its maximum at the
// top.
Slider::Slider(ControlListener* l, int tag) : SliderBase(l, tag, 0x42) {}

Slider::~Slider() = default;

MvLib::SharedRef<Slider> Slider::create(ControlListener* l, int tag) {
    return MvLib::makeRef<Slider>(l, tag);
}

void Slider::draw(DrawContext& context) {
    if (!background || !handle) return;
    background->draw(context, viewRect, 0, Point(0, 0), 1.0f);
    const Rect track = getTrack();
    const Point size = handle->getSize();
    Rect r(track.left, track.top, track.left + size.x, track.top + size.y);
    const double travel = horizontal() ? track.getWidth() - handleSize.x : track.getHeight() - handleSize.y;
    // Whole pixels, within the travel that onMouseDown uses too: a track 100 high and a handleSize
    // of 20 leave 80, so position 0.75 gives 60.
    const double offset = travel > 0 ? std::floor(travel * position()) : 0;
    if (horizontal()) {
        r.left += offset;
        r.right += offset;
    } else {
        r.top += offset;
        r.bottom += offset;
    }
    handle->draw(context, r, 0, Point(0, 0), 1.0f);
}

void Slider::applyStyle(const Style& style) {
    SliderBase::applyStyle(style);
    // Stays null unless the part's style sets it. The handle is then dropped, draw paints nothing,
    // not even the track, and handleSize keeps its last value.
    Brush* brush = nullptr;
    style.withPartStyle([&](const Style& part) { part.getBackground(brush, 0); }, "handle", nullptr, nullptr);
    handle = brush;
    if (handle) handleSize = handle->getSize();
}

AnimSlider::AnimSlider(ControlListener* l, int tag) : SliderBase(l, tag, 9) {}

AnimSlider::~AnimSlider() = default;

void AnimSlider::draw(DrawContext& context) {
    if (!background) return;
    const int n = background->getFrameCount();
    background->draw(context, viewRect, int((n - 1) * getNormalizedValue() + 0.5), Point(0, 0), 1.0f);
}

namespace {

// The numeric slider's edit box. It lies over the slider without being one
// of the container's children, and counts the slider that holds the focus
// for it as its own, so that Return and Escape end the edit through it.
class MyEdit : public TextEdit {
  public:
    MyEdit(NumericAnimSlider& owner) : TextEdit(&owner, 0, u"", 0, 0), owner_(owner) {}
    bool isChild(const View* v) override { return v == &owner_ || TextEdit::isChild(v); }

  private:
    NumericAnimSlider& owner_;
};

}  // namespace

NumericAnimSlider::NumericAnimSlider(ControlListener* l, int tag) : AnimSlider(l, tag) {}

NumericAnimSlider::~NumericAnimSlider() {
    closeEditor();
}

void NumericAnimSlider::draw(DrawContext& context) {
    AnimSlider::draw(context);
    if (dragButtons == 0) return;
    context.setFont(font.get());
    context.setFontColor(fontColor);
    char buf[64];
    // std::to_chars ignores the locale: 3.14159 becomes 3.14 everywhere. A number too long for the
    // buffer gives an empty text.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    const std::u16string text(buf, res.ec == std::errc() ? res.ptr : buf);
    if (horizontal())
        context.drawString(text, viewRect, kCenterText, true);
    else
        context.drawStringFormatted(text, viewRect, kCenterText, true);
}

int NumericAnimSlider::onMouseDown(const Point& where, const ButtonState& buttons) {
    if (!(buttons & kDoubleClick) || (buttons & kButtonsMask) != kLButton)
        return AnimSlider::onMouseDown(where, buttons);
    if (isAttached() && frame) frame->setFocusView(this);
    closeEditor();
    auto edit = MvLib::makeRef<MyEdit>(*this);
    if (parent) edit->attached(parent);
    edit->font = font;
    edit->fontColor = fontColor;
    edit->setBackground(editorBackground.get());
    edit->min = min;
    edit->max = max;
    TextEdit::setDecimalFormat(*edit);
    edit->setValue(value);
    edit->setViewSize(viewRect);
    // The local reference keeps the edit alive through takeFocus, even if that call leads to
    // closeEditor, which gives up the member's reference.
    editor = edit;
    edit->takeFocus();
    return kMouseHandled;
}

int NumericAnimSlider::onMouseUp(const Point& where, const ButtonState& buttons) {
    // The value text goes at the next paint.
    setDirty(true);
    return AnimSlider::onMouseUp(where, buttons);
}

void NumericAnimSlider::applyStyle(const Style& style) {
    AnimSlider::applyStyle(style);
    font = style.font(&kDefaultFont, 0);
    fontColor = style.fontColor(Color(0, 0, 0, 255), 0);
    Brush* brush = nullptr;
    style.withPartStyle([&](const Style& part) { part.getBackground(brush, 0); }, "text", nullptr, nullptr);
    editorBackground = brush;
}

void NumericAnimSlider::looseFocus() {
    closeEditor();
    AnimSlider::looseFocus();
}

void NumericAnimSlider::removed(ViewContainer* p) {
    closeEditor();
    AnimSlider::removed(p);
}

void NumericAnimSlider::closeEditor() {
    if (!editor) return;
    // The member is emptied first because committing can run listeners that lead back here; a
    // nested call then returns at the check above. The local reference holds the edit until it is
    // detached.
    MvLib::SharedRef<TextEdit> edit = std::move(editor);
    // Commits an accepted entry, which reaches valueChanged.
    edit->looseFocus();
    if (edit->isAttached()) edit->removed(edit->getParent());
}

void NumericAnimSlider::valueChanged(Control* c) {
    if (!c || c == this) return;
    // Reported as a drag would be, and shown.
    const double before = value;
    // The comparison comes after setValue, so it judges the value the slider ended up with.
    // Retyping the current value reports nothing.
    setValue(c->getValue());
    if (value == before) return;
    // Named through Control because ControlListener has a beginEdit as well, and the bare name
    // would be ambiguous.
    Control::beginEdit();
    notifyValueChanged();
    Control::endEdit();
    invalidate();
}

}  // namespace MvUi
