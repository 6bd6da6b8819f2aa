/*
 * Runs the edit session of the text field and the popup of the option menu, and draws the dropdown
 * variant. A session opens in takeFocus and ends in looseFocus, which Return, Escape, a focus
 * change or another field's opening can reach; editing, g_editing and the frame's attribute change
 * together there. The menu flattens its submenus into one list, shows it, and sends the choice to
 * the menu that holds the entry. Values map to entries through steps(), which setValue and valueOf
 * share.
 */
#include "podo/gui/TextMenu.h"

#include <algorithm>
#include <cmath>

#include "podo/Presenter.h"
#include "podo/gui/VSTEditor.h"
#include "sys/vstgui/MenuPopup.h"

using namespace VSTGUI;

namespace {

// Null while no field edits. The pointer owns nothing, so a field clears it when it closes or is
// destroyed.
vgcTextEdit* g_editing = nullptr;

void setFlag(CView* v, int32_t id, int32_t value) {
    if (v) v->setAttribute(id, sizeof value, &value);
}

}  // namespace

//------------------------------------------------------------------------
vgcTextEdit::vgcTextEdit(const CRect& r, CControlListener* l, int32_t t)
    : vgcFamily<CTextEdit>(r, l, t, "", nullptr, 0) {
    setHoriAlign(kRightText);
    setFont(kVgcDefaultFont);
    setFontColor(vgcColors::kText);
    setBackColor(vgcColors::kBackground);
}

vgcTextEdit::~vgcTextEdit() {
    if (g_editing == this) g_editing = nullptr;
}

vgcTextEdit* vgcTextEdit::editingField() {
    return g_editing;
}

void vgcTextEdit::draw(CDrawContext* ctx) {
    CTextEdit::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

void vgcTextEdit::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    // A click that is only reported must not read as a text change, so a 9 left by the last edit
    // is cleared before the listener hears of it.
    value = 0;
    constexpr int32_t kModifiers = kShift | kControl | kAlt | kApple;
    // With the default of -1 the listener is asked too. A nonzero answer from it ends the click
    // here.
    if ((buttons == -1 || (buttons & kModifiers)) && listener &&
        listener->controlModifierClicked(ctx, this, buttons) != 0)
        return;
    if (commonMouse(ctx, buttons) || !(buttons & kLButton)) return;
    if (frame && frame->getFocusView() == this) return;
    // In this style a single click is reported to the listener and does not open the field.
    if ((style & kDoubleClickStyle) && !(buttons & kDoubleClick)) {
        if (listener) listener->valueChanged(ctx, this);
        return;
    }
    takeFocus(ctx);
}

void vgcTextEdit::takeFocus(CDrawContext*) {
    // Without a frame there is no focus to take and nothing to type into;
    // and only the editor's events open a field, never the audio thread.
    if (!frame || editing || podoOnAudioThread()) return;
    // The other field has to close before this one sets up its state, because its looseFocus sets
    // the frame's attribute to 0.
    if (g_editing && g_editing != this) g_editing->looseFocus(nullptr);
    frame->setFocusView(this);
    setFlag(frame, kPodoTextEditingAttribute, 1);
    returnPressed = false;
    allSelected = false;
    // Typing goes into edit; text stays as it was until looseFocus commits it.
    edit = text;
    editing = true;
    g_editing = this;
    setDirty();
}

void vgcTextEdit::looseFocus(CDrawContext* ctx) {
    if (!editing) return;
    // First, as clearing the frame's focus comes back here.
    editing = false;
    if (g_editing == this) g_editing = nullptr;
    setFlag(frame, kPodoTextEditingAttribute, 0);
    endEdit();
    if (frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
    const std::string old = text;
    // returnPressed is still false when the field closes through Escape or a loss of focus, so
    // what was typed is dropped. A commit is cut to kMaxText.
    if (returnPressed) text = cutUtf8(edit, kMaxText);
    setDirty();
    // The comparison is with the committed text: Return on an unchanged field reports 0, as Escape
    // does.
    value = text != old ? 9.0f : 0.0f;
    if (listener) {
        // Key presses close the field with a null context, so the listener is given a temporary
        // one. The session state is already cleared, so the listener finds no field editing.
        CDrawContext temp(frame, nullptr);
        listener->valueChanged(ctx ? ctx : &temp, this);
    }
}

int32_t vgcTextEdit::onKeyDown(vst2::VstKeyCode& key) {
    if (!editing) return -1;
    switch (key.virt) {
        case VKEY_RETURN:
        case VKEY_ENTER:
            // Must be set before looseFocus, which reads it to decide whether to commit.
            returnPressed = true;
            looseFocus(nullptr);
            return 1;
        case VKEY_ESCAPE:
            returnPressed = false;
            looseFocus(nullptr);
            return 1;
        case VKEY_TAB:
            // The listener moves on to another field or not; this one stays open.
            setFlag(this, kVgcTabAttribute, (key.modifier & MODIFIER_SHIFT) ? -1 : 1);
            if (listener) listener->valueChanged(nullptr, this);
            setFlag(this, kVgcTabAttribute, 0);
            return 1;
        default:
            return CTextEdit::onKeyDown(key);
    }
}

//------------------------------------------------------------------------
vgcOptionMenu::vgcOptionMenu(const CRect& r, CControlListener* l, int32_t t)
    : vgcFamily<COptionMenu>(r, l, t, nullptr, nullptr, COptionMenu::kCheckStyle) {}

int32_t vgcOptionMenu::steps() const {
    // stepCount starts at -1, so the number of entries decides unless a larger count is set: 3
    // entries with a stepCount of 5 give 5.
    return std::max(stepCount, getNbEntries());
}

float vgcOptionMenu::valueOf(int32_t index) const {
    const int32_t n = steps();
    // One step would divide by zero, so it maps to 0. With 5 steps, index 2 gives 2 / 4 = 0.5.
    return n > 1 ? float(index) / float(n - 1) : 0.0f;
}

void vgcOptionMenu::setValue(float v) {
    // Rounds to the nearest step and so undoes valueOf: with 5 steps, 0.5 gives trunc(4 * 0.5 +
    // 0.5) = 2.
    const int32_t index = int32_t(float(steps() - 1) * v + 0.5f);
    // With 5 steps but 3 entries, a value of 1 gives index 4, which has no entry; the call then
    // changes nothing. An empty menu ends here as well.
    if (index < 0 || index >= getNbEntries()) return;
    current = index;
    // In this style a call toggles the mark, so setting the same value twice puts it back.
    if (menuStyle & kMultipleCheckStyle)
        entries[std::size_t(index)].checked = !entries[std::size_t(index)].checked;
    value = v;
    setDirty();
}

void vgcOptionMenu::draw(CDrawContext* ctx) {
    COptionMenu::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

void vgcOptionMenu::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    if (commonMouse(ctx, buttons)) return;
    COptionMenu::mouse(ctx, where, buttons);
}

void vgcOptionMenu::takeFocus(CDrawContext* ctx) {
    if (podoOnAudioThread()) return;
    std::vector<std::string> choices;
    // Runs parallel to choices: the number the popup returns picks the menu and the index within
    // it that a row came from.
    std::vector<std::pair<COptionMenu*, int32_t>> map;
    flatten(choices, map, "");
    const CRect r = frameRect();
    // -1 stands for no current row.
    const int32_t shownCurrent = (menuStyle & kCheckStyle) ? current : -1;
    const int chosen = frame
                           ? runMenuPopup(frame, CPoint(r.left, (menuStyle & kPopupStyle) ? r.top : r.bottom),
                                          choices, shownCurrent, itemsPerColumn)
                           : -1;
    // A separator row, whose text is "-", counts as no choice.
    if (chosen >= 0 && chosen < int(map.size()) &&
        map[std::size_t(chosen)].first->getEntry(map[std::size_t(chosen)].second) != std::string("-")) {
        auto [menu, index] = map[std::size_t(chosen)];
        // The entry may belong to a submenu; that menu gets the value and is the control the
        // listener sees, while this one records where the choice was made.
        lastMenu = menu;
        lastResult = index;
        // A choice is one edit gesture; a menu closed without one is none.
        beginEdit();
        menu->setValue(valueOf(index));
        if (listener) {
            CDrawContext temp(frame, nullptr);
            listener->valueChanged(ctx ? ctx : &temp, menu);
        }
        endEdit();
    }
    if (frame) frame->setFocusView(nullptr);
}

//------------------------------------------------------------------------
vgcDropdownList::vgcDropdownList(const CRect& r, CControlListener* l, int32_t t) : vgcOptionMenu(r, l, t) {
    setHoriAlign(kCenterText);
    setFont(kVgcDefaultFont);
    setFontColor(vgcColors::kText);
    setBackColor(vgcColors::kBackground);
}

void vgcDropdownList::draw(CDrawContext* ctx) {
    const CCoord w = size.width(), h = size.height();
    const CCoord x = size.left + textOffset.h, y = size.top + textOffset.v;
    // Builds a rectangle from a corner and a size, and keeps its edges in order when margins
    // exceed the field: left 10 with width -4 gives 6 to 10.
    auto corner = [](CCoord l, CCoord t, CCoord cw, CCoord ch) {
        return CRect(std::min(l, l + cw), std::min(t, t + ch), std::max(l, l + cw), std::max(t, t + ch));
    };
    // The sizes are reduced by the margins while x and y are not. At offset 0, a 100 by 20 field
    // with margins 3, 1, 4, 2 has its background at 0 to 96 by 0 to 18 and its text at 3 to 96 by
    // 1 to 18.
    const CRect back = corner(x, y, w - margins.right, h - margins.bottom);
    // A bitmap is drawn even when the control is transparent; transparency only suppresses the
    // plain fill.
    if (background) {
        background->draw(ctx, back, CPoint());
    } else if (!transparent) {
        ctx->setFillColor(backColor);
        ctx->fillRect(back);
    }
    if (current >= 0 && getNbEntries() > 0) {
        const CRect t = corner(x + margins.left, y + margins.top, w - margins.left - margins.right,
                               h - margins.top - margins.bottom);
        ctx->setFont(fontId, 0, txtFace);
        ctx->setFontColor(fontColor);
        ctx->drawString(getEntry(current), t, false, horiAlign);
    }
    drawOverlay(ctx);
    setDirty(false);
}
