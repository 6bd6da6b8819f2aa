/*
 * Shows one entry of a list model or a typed text, and puts a native control in place for editing
 * while the box has the focus. A click asks the frame for the focus; takeFocus creates the native
 * control, and looseFocus detaches it and commits its text if accepted is set. Ending an edit
 * therefore means setting accepted first and giving up the focus second. An index of -1 stands for
 * no entry.
 */
#include "mvui/controls/ComboBox.h"

#include <cmath>

#include "mvui/draw/UiSupport.h"
#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"

namespace MvUi {

namespace {

PlatformComboBox::Factory& factory() {
    static PlatformComboBox::Factory f;
    return f;
}

}  // namespace

PlatformComboBox::Factory PlatformComboBox::setFactory(Factory f) {
    return std::exchange(factory(), std::move(f));
}

// Null when no factory is set; takeFocus then leaves the box without an editor.
MvLib::SharedRef<PlatformComboBox> PlatformComboBox::create(ComboBox& combo) {
    return factory() ? factory()(combo) : nullptr;
}

double& PlatformComboBox::arrowWidth() {
    static double width = 17;
    return width;
}

ComboBox::ComboBox(ListModel<ComboBox>* m, ControlListener* listener, int tag, int width, uint32_t style)
    : ParamDisplay(listener, tag, style),
      FocusView<ComboBox>(static_cast<View&>(*this)),
      model(m),
      widthInChars(width) {
    typeId = StyleNames::intern(StyleNames::kTypes, "combobox");
    textAlignment = 0;
    // setValue clamps to min, so -1 has to be the lower limit before it can be stored.
    min = -1;
    setValue(-1);
    updateRange();
}

ComboBox::~ComboBox() {
    model = nullptr;
    // No commit from a box that is going away: the native control is only
    // let go, so that it cannot call back.
    if (nativeCombo) nativeCombo->detach();
    nativeCombo = nullptr;
    typedText.clear();
    charFilter = nullptr;
}

int ComboBox::numEntries() {
    return model ? model->numItems(*this) : 0;
}

void ComboBox::updateRange() {
    // Three entries give a max of 2. An empty or missing model gives -1, equal to min, so that no
    // entry is the one value left.
    const double m = numEntries() - 1;
    if (max != m) {
        max = m;
        setDirty(true);
    }
}

void ComboBox::setValue(double v) {
    // The base clamps to max, so a model that grew or shrank is counted first. With five entries a
    // request for 7 ends as index 4.
    updateRange();
    ParamDisplay::setValue(v);
    selectedIndex = int(value);
    typedText.clear();
}

const std::u16string& ComboBox::getText() {
    // An index beyond a model that shrank shows the typed text.
    if (isEnabled() && selectedIndex >= 0 && selectedIndex < numEntries())
        return model->getItemText(selectedIndex, *this);
    return typedText;
}

void ComboBox::selectNotify(int index) {
    const int previous = selectedIndex;
    setValue(index);
    if (index == previous) return;
    Control::beginEdit();
    notifyValueChanged();
    Control::endEdit();
    flags &= ~uint32_t(kEditing);
}

void ComboBox::setTypedText(const std::u16string& text) {
    typedText = text;
    selectedIndex = -1;
    setDirty(true);
}

bool ComboBox::holdsFocus() {
    if (!isAttached() || !frame) return false;
    View* f = frame->getFocusView();
    return f && (f == this || isChild(f));
}

void ComboBox::endEdit(bool accept) {
    // Giving up the focus can run the commit and the listener, which might drop the last other
    // reference to the box.
    MvLib::SharedRef<ComboBox> keep(this);
    // looseFocus reads this, so it is set before the focus moves.
    accepted = accept;
    if (holdsFocus()) frame->setFocusView(nullptr);
}

// The control is passed in because looseFocus has already emptied nativeCombo. It is read after
// detach(), so getText() has to work on a detached control.
void ComboBox::commitText(PlatformComboBox& native) {
    const std::u16string current = getText();
    const std::u16string typed = native.getText();
    if (!commitUnchanged && typed == current) return;
    Control::beginEdit();
    if (model) model->setItemText(selectedIndex, typed, *this);
    notifyValueChanged();
    Control::endEdit();
    flags &= ~uint32_t(kEditing);
}

Rect ComboBox::getEditRect() {
    Point topLeft;
    localToFrame(topLeft, viewRect.getTopLeft());
    return Rect(topLeft.x, topLeft.y, topLeft.x + viewRect.getWidth(), topLeft.y + viewRect.getHeight());
}

Point& ComboBox::getPreferredSize(Point& out) {
    std::u16string sample;
    if (widthInChars == 0) {
        const int n = numEntries();
        const std::u16string* longest = nullptr;
        for (int i = 0; i < n; ++i) {
            const std::u16string& t = model->getItemText(i, *this);
            // Longest by number of characters, not by drawn width; on a tie the later entry wins.
            // The pointer is kept across calls, so the model has to return references that stay
            // valid through the loop.
            if (!longest || t.size() >= longest->size()) longest = &t;
        }
        if (longest) sample = *longest;
    }
    out = measureText(sample, widthInChars);
    out.x += PlatformComboBox::arrowWidth() + 7;
    return out;
}

void ComboBox::draw(DrawContext& context) {
    drawBackground(context, viewRect, 0);
    const double arrow = PlatformComboBox::arrowWidth();
    if (!nativeCombo || (styleFlags & kComboBit)) {
        const Rect r(viewRect.left + textInsets.x, viewRect.top + textInsets.y,
                     viewRect.right - textInsets.x - arrow, viewRect.bottom - textInsets.y);
        drawText(context, numberTitle(getText(), selectedIndex), r, 0);
    }
    drawArrowButton(context);
    setDirty(false);
}

void ComboBox::drawArrowButton(DrawContext& context) {
    const double arrow = PlatformComboBox::arrowWidth();
    const Rect strip(viewRect.right - arrow, viewRect.top, viewRect.right, viewRect.bottom);
    // A strip from 103 to 120 gives a third of 5, corners at 108 and 115 and the tip at 112. In a
    // view 20 high starting at 0 the triangle runs from y 8 to 12.
    const double third = std::floor(strip.getWidth() / 3);
    const double x0 = strip.left + third, x1 = strip.right - third;
    const double xm = std::floor((x0 + x1 + 1) * 0.5);
    const double y0 = std::ceil(strip.top + viewRect.getHeight() * 0.5 - 2);
    if (buttonState == 1 || buttonState == 2) {
        context.setFrameColor(buttonFrameColor);
        context.setLineWidth(1.0);
        if (buttonState == 1) {
            // Without a path the gradient is left out but the frame is still drawn. The path is
            // this method's to give back, hence the release() below.
            if (GraphicsPath* path = context.createGraphicsPath()) {
                path->addRect(strip);
                Gradient g;
                g.startOffset = 0.0;
                g.endOffset = 0.8;
                g.startColor = buttonGradient[0];
                g.endColor = buttonGradient[1];
                context.fillLinearGradient(*path, g, Point(strip.left, strip.top),
                                           Point(strip.left, strip.bottom), false, nullptr);
                path->release();
            }
            context.drawRect(strip, kDrawStroked);
        } else {
            context.setFillColor(buttonOpenColor);
            context.drawRect(strip, kDrawFilledAndStroked);
        }
    }
    const Point triangle[3] = {Point(x0, y0), Point(x1, y0), Point(xm, y0 + 4)};
    context.setFillColor(arrowColor);
    context.drawPolygon(triangle, 3, kDrawFilled);
}

int ComboBox::onMouseDown(const Point& where, const ButtonState& buttons) {
    if ((buttons & kButtonsMask) != kLButton || !frame) return 1;
    frame->setFocusView(this);
    // The focus may not have arrived, and without a factory there is no native control, so both
    // are tested. A click left of the arrow just starts the edit.
    if (frame->getFocusView() == this && nativeCombo &&
        where.x >= viewRect.right - PlatformComboBox::arrowWidth()) {
        nativeCombo->openList();
        invalidate();
    }
    return 1;
}

int ComboBox::onMouseEntered(const Point&, const ButtonState&) {
    buttonState = 1;
    setDirty(true);
    return 3;
}

int ComboBox::onMouseExited(const Point&, const ButtonState&) {
    buttonState = 0;
    setDirty(true);
    return 3;
}

void ComboBox::takeFocus() {
    ParamDisplay::takeFocus();
    if (nativeCombo) return;
    // Unless endEdit or Tab changes this, the edit is dropped when the focus goes.
    accepted = false;
    nativeCombo = PlatformComboBox::create(*this);
    if (nativeCombo) invalidate();
}

void ComboBox::looseFocus() {
    ParamDisplay::looseFocus();
    if (!nativeCombo) return;
    // Emptied before detach and commit, so a nested looseFocus returns at the test above instead
    // of committing a second time.
    MvLib::SharedRef<PlatformComboBox> native = std::move(nativeCombo);
    nativeCombo = nullptr;
    native->detach();
    if (accepted) commitText(*native);
    native = nullptr;
    if (isAttached() && isShown()) passInvalid(viewRect);
    notifyLooseFocus();
}

int ComboBox::onKeyDown(const KeyCode& key) {
    if (!nativeCombo) return -1;
    switch (key.virtualKey) {
        case kVKeyEscape:
            if (nativeCombo->getText() != typedText) nativeCombo->setText(typedText);
            // Through the frame, so that the focus does not stay on a box
            // whose native control is gone.
            endEdit(false);
            // Still set if the box did not hold the frame's focus, since endEdit then changes
            // nothing but accepted.
            if (nativeCombo) looseFocus();
            return 1;
        case kVKeyReturn:
            endEdit(true);
            if (nativeCombo) looseFocus();
            return 1;
        case kVKeyTab:
            // Only prepares the commit: the key is returned as not handled, and a looseFocus that
            // follows acts on accepted.
            accepted = acceptOnFocusLoss;
            return -1;
        default:
            return 0;
    }
}

void ComboBox::applyStyle(const Style& style) {
    ParamDisplay::applyStyle(style);
    style.withPartStyle(
        [this](const Style& part) {
            Color c;
            if (part.getFrameColor(c, 0)) listColors[0] = c;
            if (part.getFontColor(c, 0)) listColors[2] = c;
            Brush* b = nullptr;
            // Falls back to grey when the part has no background brush, while the frame and font
            // colours keep their former values.
            listColors[1] = part.getBackground(b, 0) && b ? b->getColor() : Color(127, 127, 127, 255);
        },
        "listbox", nullptr, nullptr);
}

}  // namespace MvUi
