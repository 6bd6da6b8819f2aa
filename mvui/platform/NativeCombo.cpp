// The combo box of the native controls: its face is the toolkit's own
// drawing in a child window of the frame's, its inner edit a child of the
// face, its list an override-redirect window that holds the grab while open.
#include <algorithm>
#include <cmath>

#include "mvui/platform/NativeControls.h"
#include "mvui/view/Frame.h"

namespace MvUi {

// Puts a face window over the owner's edit rectangle, with a text edit inside it unless the box is
// list-only, and opens a popup list on demand. Typed text runs from the edit into text_ and on to
// the owner's commit; a chosen row runs from the list through chooseHighlighted to the owner's
// selectNotify, and the resulting text is read back. Painting, hit testing and input share
// entries, highlighted and firstVisible, so they must agree on row height and the one-pixel
// border. Message handlers hold a reference to the box first, because a call to the owner may end
// the edit while they still run.
NativeComboBox::ComboEdit::ComboEdit(NativeComboBox& c)
    : EditField(static_cast<TextBrushes&>(c), 0, std::trunc(c.owner_->textInsets.x)),
      combo(c),
      binding(*this) {}

// Keeps text_ equal to the edited line at each change. Without liveUpdate the text just waits
// there for a later commit; with it, the owner commits at once.
void NativeComboBox::ComboEdit::changed() {
    combo.text_ = line.text;
    if (combo.owner_ && combo.owner_->liveUpdate) {
        MvLib::SharedRef<ComboBox> keep(combo.owner_);
        combo.owner_->commitText(combo);
    }
}

// Returns 1 for a key dealt with here. Return, Enter, Escape and Tab never reach the EditField;
// Down does so only while the list is open.
intptr_t NativeComboBox::ComboEdit::handleMessage(uintptr_t window, const WindowMessage& m) {
    MvLib::SharedRef<NativeComboBox> keep(&combo);
    if (m.type == WindowMessage::Draw && binding.window()) {
        const Sys::Win::Point at = binding.window()->toScreen({0, 0});
        const Sys::Win::Point face = combo.faceWindow() ? combo.faceWindow()->toScreen({0, 0}) : at;
        // Turns the edit's place into frame coordinates through the screen. With faceRect at (40,
        // 60), the face at screen (500, 300) and the edit at (502, 303), the snapshot starts at
        // (42, 63). Without a face window the difference is zero.
        const double x = combo.faceRect.x + at.x - face.x, y = combo.faceRect.y + at.y - face.y;
        combo.takeSnapshot(combo.owner_,
                           Rect(x, y, x + binding.window()->width(), y + binding.window()->height()));
    }
    if (m.type == WindowMessage::KeyDown) {
        const Sys::Win::Key k = m.key->key;
        if (k == Sys::Win::Key::Return || k == Sys::Win::Key::Enter || k == Sys::Win::Key::Escape) {
            if (combo.owner_) {
                MvLib::SharedRef<ComboBox> hold(combo.owner_);
                // True, for Return and Enter, ends the edit normally; Escape passes false and
                // cancels it.
                combo.owner_->endEdit(k != Sys::Win::Key::Escape);
            }
            return 1;
        }
        if (k == Sys::Win::Key::Tab)
            return combo.owner_ && passTabToFrame(combo.owner_->getFrame(), *m.key) == 1 ? 1 : 0;
        // The combo box's own keys.
        if (k == Sys::Win::Key::Down && !combo.isListOpen()) {
            combo.openList();
            return 1;
        }
    }
    return EditField::handleMessage(window, m);
}

// The order matters: the face window must exist before the edit, which is its child, and the
// entries are read before focus is taken. If the face cannot open, the constructor returns early
// with no edit and no entries, which is why later methods test face_.window().
NativeComboBox::NativeComboBox(ComboBox& owner)
    : TextBrushes(owner.font.get(), owner.fontColor, owner.listColors[1]),
      owner_(&owner),
      text_(owner.getText()),
      face_(*this),
      list_(listHandler_) {
    listHandler_.combo = this;
    frameRect_ = owner.getEditRect();
    Sys::Win::Window* parent = frameWindowOf(owner.getFrame());
    if (!parent) return;
    // The face is the edit rectangle grown by kEdge on each side. With a kEdge of 2, a rectangle
    // at (10, 10) of 100 by 20 gives a face at (8, 8) of 104 by 24.
    faceRect =
        Sys::Win::Rect{int(frameRect_.left) - kEdge, int(frameRect_.top) - kEdge,
                       int(frameRect_.getWidth()) + 2 * kEdge, int(frameRect_.getHeight()) + 2 * kEdge};
    auto& platform = Sys::Win::Platform::get();
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::Child;
    spec.parent = parent->nativeId();
    spec.rect = faceRect;
    try {
        face_.attach(platform.open(spec, face_.listener()));
    } catch (const Sys::Win::OpenError&) {
        return;
    }
    const double insetY = owner.textInsets.y;
    // Rows are as high as the view less one pixel and both insets, cut to whole pixels: a view 21
    // high with an inset of 2 gives 16.
    itemHeight = std::trunc(owner.viewRect.getHeight() - 1 - 2 * insetY);
    const bool listOnly = owner.styleFlags & ParamDisplay::kComboBit;
    if (!listOnly) {
        edit_ = std::make_unique<ComboEdit>(*this);
        // Without a filter on the owner every character passes. The lambda may capture this
        // because the box owns the edit that holds it.
        edit_->line.filter = [this](char16_t c) {
            return !owner_ || !owner_->charFilter || owner_->charFilter(c);
        };
        Sys::Win::WindowSpec e;
        e.kind = Sys::Win::WindowKind::Child;
        e.parent = face_.window()->nativeId();
        // Coordinates are relative to the face, so kEdge leads back to the edit rectangle's
        // corner. The width leaves the arrow free, and the lower bound of 1 keeps a tiny box from
        // asking for an empty window.
        e.rect = Sys::Win::Rect{kEdge, kEdge + int(insetY),
                                std::max(1, int(frameRect_.getWidth() - PlatformComboBox::arrowWidth())),
                                std::max(1, int(frameRect_.getHeight() - 2 * insetY))};
        try {
            editWindow_ = platform.open(e, edit_->binding.listener());
            edit_->binding.attach(editWindow_.get());
        } catch (const Sys::Win::OpenError&) {
            // Dropping the edit keeps the rule that a non-null edit_ has a window, on which the
            // unchecked takeFocus below relies. The box then goes on with its list alone.
            edit_.reset();
        }
    }
    const int n = owner.model ? owner.model->numItems(owner) : 0;
    // Entries keep the model's order, so an index into them can be handed to selectNotify as it
    // is.
    for (int i = 0; i < n; ++i) entries.push_back(owner.numberTitle(owner.model->getItemText(i, owner), i));
    highlighted = owner.selectedIndex;
    if (edit_) {
        edit_->line.set(text_);
        edit_->line.selectAll();
        editWindow_->takeFocus();
    } else {
        face_.window()->takeFocus();
    }
}

NativeComboBox::~NativeComboBox() {
    // The grab is given up while the list window still exists.
    if (list_.window()) list_.window()->releaseGrab();
    list_.release();
    // The inner edit is let go before its window goes with the face.
    if (edit_) edit_->binding.release();
    editWindow_.reset();
    face_.release();
}

// Replaces the copy, the edited line and the picture together; it does not itself call the owner
// to commit.
void NativeComboBox::setText(const std::u16string& text) {
    text_ = text;
    if (edit_) {
        edit_->line.set(text);
        edit_->line.selectAll();
        edit_->redraw();
    }
    if (face_.window()) face_.window()->invalidateAll();
}

// Does nothing when the list is already open or the face has no window. listOpen_ is set only
// after the popup has opened, so a failed open leaves the box closed and usable.
void NativeComboBox::openList() {
    if (listOpen_ || !face_.window()) return;
    const int rows = std::min<int>(int(entries.size()), kMaxVisibleItems);
    // The 2 is the border above and below. Five entries of 16 pixels give 82; an empty list still
    // gets the height of one row.
    const int h = std::max(1, rows) * int(itemHeight) + 2;
    const Sys::Win::Point below = face_.window()->toScreen({0, faceRect.height});
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::Popup;
    spec.owner = face_.window();
    spec.rect = Sys::Win::Rect{below.x, below.y, faceRect.width, h};
    // Above the box when the screen ends below it.
    const Sys::Win::Rect screen = Sys::Win::Platform::get().screen();
    if (!screen.empty() && below.y + h > screen.y + screen.height)
        spec.rect.y = below.y - faceRect.height - h;
    highlighted = owner_ ? owner_->selectedIndex : -1;
    // Scrolls just far enough to show the selection as the last row. With 20 entries, 8 rows and
    // entry 10 selected, 10 - 8 + 1 gives 3; with no selection the value is negative and is
    // clamped to 0.
    firstVisible = std::clamp(highlighted - rows + 1, 0, std::max(0, int(entries.size()) - rows));
    try {
        list_.attach(Sys::Win::Platform::get().open(spec, list_.listener()));
    } catch (const Sys::Win::OpenError&) {
        return;
    }
    list_.window()->show(true);
    // The grab brings clicks outside the list to listMessage, which closes the list on them.
    list_.window()->grab();
    listOpen_ = true;
    face_.window()->invalidateAll();
}

void NativeComboBox::closeList(bool) {
    if (!listOpen_) return;
    // Cleared before the window goes, so a nested call returns at once. After release the list
    // window must not be used again, so callers in listMessage leave their window pointer alone
    // once this has run.
    listOpen_ = false;
    if (list_.window()) list_.window()->releaseGrab();
    list_.release();
    if (face_.window()) face_.window()->invalidateAll();
}

// Must run after the owner has taken the new selection, since it reads the text back from there.
void NativeComboBox::selected() {
    // The copy follows the entry chosen, so that a commit later does not
    // write the old text over it.
    if (owner_) text_ = owner_->getText();
    if (edit_) {
        edit_->line.set(text_);
        edit_->line.selectAll();
        edit_->redraw();
    }
    if (face_.window()) face_.window()->invalidateAll();
}

void NativeComboBox::chooseHighlighted() {
    MvLib::SharedRef<NativeComboBox> keep(this);
    // The index is copied and the list closed, with its grab released, before the owner hears of
    // the choice, so code run by selectNotify does not meet an open popup. An index outside the
    // entries only closes the list.
    const int index = highlighted;
    closeList(true);
    if (!owner_ || index < 0 || index >= int(entries.size())) return;
    MvLib::SharedRef<ComboBox> hold(owner_);
    owner_->selectNotify(index);
    selected();
}

// An empty rectangle means no scroll bar, either because the list is closed or because all entries
// fit; callers test for that.
Sys::Win::Rect NativeComboBox::scrollBarRect() const {
    Sys::Win::Window* w = list_.window();
    if (!w || int(entries.size()) <= kMaxVisibleItems) return {};
    // The system's vertical scroll bar width, inside the list's border.
    const int width = std::max(1, int(PlatformComboBox::arrowWidth()));
    return Sys::Win::Rect{w->width() - 1 - width, 1, width, std::max(0, w->height() - 2)};
}

Sys::Win::Rect NativeComboBox::thumbRect() const {
    const Sys::Win::Rect bar = scrollBarRect();
    if (bar.empty()) return {};
    const int n = int(entries.size()), rows = visibleRows();
    // The thumb's share of the bar is rows over entries, but never less than the bar's width. A
    // bar 128 high and 16 wide with 8 of 20 rows visible gives 51.
    const int length = std::max(bar.width, bar.height * rows / n);
    // Spreads the free travel over the possible first rows. With a bar at y 1 and travel 77,
    // firstVisible 6 of 12 gives 1 + 38 = 39, and 12 gives 78, so the thumb ends exactly at the
    // bar's end.
    const int top = bar.y + (bar.height - length) * firstVisible / std::max(1, n - rows);
    return Sys::Win::Rect{bar.x, top, bar.width, length};
}

int NativeComboBox::rowAt(Sys::Win::Point p) const {
    Sys::Win::Window* w = list_.window();
    // The border belongs to no row, and the itemHeight test guards the division below.
    if (!w || p.x < 0 || p.y < 1 || p.x >= w->width() || p.y >= w->height() - 1 || itemHeight <= 0) return -1;
    if (const Sys::Win::Rect bar = scrollBarRect(); !bar.empty() && p.x >= bar.x) return -1;
    // With rows of 16 and firstVisible 3, y 40 gives 39 / 16, cut to 2, so entry 5.
    const int row = firstVisible + int((p.y - 1) / itemHeight);
    return row < int(entries.size()) ? row : -1;
}

intptr_t NativeComboBox::listMessage(const WindowMessage& m) {
    MvLib::SharedRef<NativeComboBox> keep(this);
    Sys::Win::Window* w = list_.window();
    if (!w) return 0;
    const int rows = visibleRows();
    const int lastFirst = std::max(0, int(entries.size()) - rows);
    // Moves the highlight within the entries and scrolls by the least amount that keeps it
    // visible. Callers may pass rows beyond either end, as the page keys do.
    const auto show = [&](int row) {
        highlighted = std::clamp(row, 0, std::max(0, int(entries.size()) - 1));
        if (highlighted < firstVisible) firstVisible = highlighted;
        if (highlighted >= firstVisible + rows) firstVisible = highlighted - rows + 1;
        w->invalidateAll();
    };
    switch (m.type) {
        case WindowMessage::Draw:
            paintList(m.backBuffer);
            return 0;
        case WindowMessage::MouseMove:
            // A negative thumbGrab_ means no drag. During a drag the pointer scrolls only and
            // leaves the highlight alone.
            if (thumbGrab_ >= 0) {
                // The thumb follows the pointer where it was taken.
                const Sys::Win::Rect bar = scrollBarRect(), thumb = thumbRect();
                const int travel = bar.height - thumb.height;
                const int top = m.mouse->pos.y - thumbGrab_ - bar.y;
                // The inverse of thumbRect, rounded to the nearest row. With travel 77 and
                // lastFirst 12, a top of 38 gives (456 + 38) / 77 = 6, the row that placed it
                // there; without the rounding it would fall back to 5.
                const int first = travel > 0 ? (top * lastFirst + travel / 2) / travel : 0;
                if (std::clamp(first, 0, lastFirst) != firstVisible) {
                    firstVisible = std::clamp(first, 0, lastFirst);
                    w->invalidateAll();
                }
                return 0;
            }
            if (const int row = rowAt(m.mouse->pos); row >= 0 && row != highlighted) show(row);
            return 0;
        case WindowMessage::MouseDown: {
            if (!Sys::Win::Rect{0, 0, w->width(), w->height()}.contains(m.mouse->pos)) {
                // A click elsewhere ends the selection cancelled.
                closeList(false);
                if (owner_) owner_->endEdit(false);
                return 0;
            }
            const Sys::Win::Rect bar = scrollBarRect();
            if (bar.empty() || !bar.contains(m.mouse->pos) || m.mouse->button != Sys::Win::Button::Left)
                return 0;
            const Sys::Win::Rect thumb = thumbRect();
            if (m.mouse->pos.y < thumb.y) {
                // A press on the track above or below the thumb scrolls by one page; a press on
                // the thumb stores how far down it was taken.
                firstVisible = std::max(0, firstVisible - rows);
            } else if (m.mouse->pos.y >= thumb.y + thumb.height) {
                firstVisible = std::min(lastFirst, firstVisible + rows);
            } else {
                thumbGrab_ = m.mouse->pos.y - thumb.y;
            }
            w->invalidateAll();
            return 0;
        }
        case WindowMessage::MouseUp:
            if (thumbGrab_ >= 0) {
                // The release that ends a drag chooses nothing, even when the pointer is over a
                // row.
                thumbGrab_ = -1;
                return 0;
            }
            // Rows are chosen on release, not on press. A release off the rows, such as that of
            // the click on the face that opened the list, leaves the list open.
            if (const int row = rowAt(m.mouse->pos); row >= 0) {
                highlighted = row;
                chooseHighlighted();
            }
            return 0;
        case WindowMessage::Wheel:
            // Positive notches scroll towards the first entry. The highlight stays on its entry
            // and may leave the view.
            firstVisible = std::clamp(firstVisible - m.wheel->notches, 0, lastFirst);
            w->invalidateAll();
            return 0;
        case WindowMessage::KeyDown:
            break;
        default:
            return 0;
    }
    using Sys::Win::Key;
    switch (m.key->key) {
        case Key::Up:
            show(highlighted < 0 ? 0 : highlighted - 1);
            return 1;
        case Key::Down:
            show(highlighted + 1);
            return 1;
        case Key::PageUp:
            show(highlighted - rows);
            return 1;
        case Key::PageDown:
            show(highlighted + rows);
            return 1;
        case Key::Home:
            show(0);
            return 1;
        case Key::End:
            show(int(entries.size()) - 1);
            return 1;
        case Key::Return:
        case Key::Enter:
            chooseHighlighted();
            return 1;
        case Key::Escape:
            closeList(false);
            if (owner_) {
                MvLib::SharedRef<ComboBox> hold(owner_);
                owner_->endEdit(false);
            }
            return 1;
        case Key::Tab:
            // The list and its grab go before the frame gets the Tab. The result is 1 only if the
            // frame took the key.
            closeList(false);
            return owner_ && passTabToFrame(owner_->getFrame(), *m.key) == 1 ? 1 : 0;
        default:
            // Other keys are reported as handled while the list is open.
            return 1;
    }
}

// Lays out rows from y 1 in steps of itemHeight, the same geometry as rowAt; a change to one needs
// the same change in the other.
void NativeComboBox::paintList(cairo_surface_t* backBuffer) {
    Sys::Win::Window* w = list_.window();
    UiSupport* support = UiSupport::instance();
    if (!w || !support || !backBuffer || !owner_) return;
    const Rect r(0, 0, w->width(), w->height());
    auto context =
        MvLib::SharedRef<DrawContext>::adopt(support->createDrawContext(nullptr, backBuffer, r, true));
    context->beginDraw();
    context->setFillColor(owner_->listColors[1]);
    context->drawRect(r, kDrawFilled);
    context->setFrameColor(owner_->listColors[0]);
    context->setLineWidth(1);
    context->drawRect(r, kDrawStroked);
    context->setFont(font.get());
    const int rows = visibleRows();
    const Sys::Win::Rect bar = scrollBarRect();
    // Rows stop at the scroll bar's left edge, so the highlight does not run under it, or else at
    // the border.
    const double rowRight = bar.empty() ? r.right - 1 : bar.x;
    for (int i = 0; i < rows; ++i) {
        const int index = firstVisible + i;
        if (index >= int(entries.size())) break;
        const Rect row(1, 1 + i * itemHeight, rowRight, 1 + (i + 1) * itemHeight);
        Color text = owner_->listColors[2];
        if (index == highlighted) {
            // The highlight swaps the list's two colours.
            context->setFillColor(owner_->listColors[2]);
            context->drawRect(row, kDrawFilled);
            text = owner_->listColors[1];
        }
        context->setFontColor(text);
        context->drawString(entries[std::size_t(index)],
                            Rect(row.left + owner_->textInsets.x, row.top, row.right, row.bottom), kLeftText,
                            true);
    }
    if (!bar.empty()) {
        // A track in the list's frame colour, faint, the thumb in its text colour.
        const Sys::Win::Rect t = thumbRect();
        const double inset = std::max(1.0, std::floor(bar.width / 4.0));
        const Rect track(bar.x, bar.y, bar.x + bar.width, bar.y + bar.height);
        context->setFillColor(Color(owner_->listColors[0], 96));
        context->drawRect(track, kDrawFilled);
        context->setFillColor(owner_->listColors[2]);
        context->drawRect(Rect(t.x + inset, t.y + inset, t.x + t.width - inset, t.y + t.height - inset),
                          kDrawFilled);
    }
    context->endDraw();
}

// Has the whole frame paint itself into the face's buffer, clipped to the face, so that the
// background and the box look as they do in the frame.
void NativeComboBox::paintFace(cairo_surface_t* backBuffer) {
    Sys::Win::Window* w = face_.window();
    UiSupport* support = UiSupport::instance();
    Frame* frame = owner_ ? owner_->getFrame() : nullptr;
    if (!w || !support || !backBuffer || !frame) return;
    const Rect r(faceRect.x, faceRect.y, faceRect.x + faceRect.width, faceRect.y + faceRect.height);
    auto context = MvLib::SharedRef<DrawContext>::adopt(
        support->createDrawContext(nullptr, backBuffer, Rect(0, 0, w->width(), w->height()), true));
    MvLib::SharedRef<Frame> hold(frame);
    const uint32_t flags = owner_->styleFlags;
    const uint8_t state = owner_->buttonState;
    // These changes to the owner last only for this paint: text is suppressed where the box is not
    // list-only, since the inner edit shows it, and the button state follows the list.
    if (!(flags & ParamDisplay::kComboBit)) owner_->styleFlags |= ParamDisplay::kNoText;
    owner_->buttonState = listOpen_ ? 2 : 1;
    context->beginDraw();
    // Shifts frame coordinates so that the face's corner lands at the buffer's origin. The clip is
    // given in frame coordinates, so it is set after the offset.
    context->setOffset(Point(-r.left, -r.top));
    context->setClipRect(r);
    frame->paint(*context, r);
    context->resetClipRect();
    context->setOffset(Point(0, 0));
    context->endDraw();
    // Restored from the copies taken before painting, so the frame's later paints see the owner's
    // own values.
    owner_->styleFlags = flags;
    owner_->buttonState = state;
}

// Handles the face itself, including the keys of a box without an inner edit. The left button
// toggles the list.
intptr_t NativeComboBox::handleMessage(uintptr_t, const WindowMessage& m) {
    MvLib::SharedRef<NativeComboBox> keep(this);
    switch (m.type) {
        case WindowMessage::Draw:
            paintFace(m.backBuffer);
            return 0;
        case WindowMessage::MouseDown:
            if (m.mouse->button != Sys::Win::Button::Left) return 0;
            if (listOpen_)
                closeList(false);
            else
                openList();
            return 0;
        case WindowMessage::Wheel:
            return 0;
        case WindowMessage::KeyDown:
            break;
        default:
            return 0;
    }
    using Sys::Win::Key;
    switch (m.key->key) {
        case Key::Tab:
            return owner_ && passTabToFrame(owner_->getFrame(), *m.key) == 1 ? 1 : 0;
        case Key::Down:
        case Key::Up:
            // Up and Down count as handled even if the list could not be opened.
            openList();
            return 1;
        case Key::Return:
        case Key::Enter:
        case Key::Escape:
            // A list-only box ends like the toolkit's own.
            if (owner_) {
                MvLib::SharedRef<ComboBox> hold(owner_);
                owner_->endEdit(m.key->key != Key::Escape);
            }
            return 1;
        default:
            return 0;
    }
}

}  // namespace MvUi
