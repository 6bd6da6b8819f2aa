// The single-line edit of the native controls, the picture behind their
// text, and the factories that put them over a frame.
#include <algorithm>
#include <cmath>

#include "mvui/platform/NativeControls.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/view/Frame.h"
#include "mvui/view/KeyCode.h"

namespace MvUi {

// Puts the single-line edit, the combo box and the popup menu over frames that have a window, and
// implements the edit itself. The factories refuse with null when there is no frame window or the
// control's own window did not open. In an edit, messages enter through handleMessage, which deals
// with what concerns the owner and leaves the rest to EditField; that turns mouse and keys into
// operations on LineText, then redraws and reports a change. TextBrushes supplies the background,
// a picture of the frame that must be taken before the first draw, since the draw falls back to
// plain white without it.
Sys::Win::Window* frameWindowOf(Frame* frame) {
    if (!frame || !frame->nativeWindow()) return nullptr;
    auto& p = Sys::Win::Platform::get();
    const auto id = reinterpret_cast<uintptr_t>(frame->nativeWindow());
    // The frame's native handle may be a window that the platform layer did not open; that counts
    // as having none, so the factories decline instead of parenting a control to it.
    return p.isOurWindow(id) ? p.windowOf(id) : nullptr;
}

// setFactory hands back the factory it replaces, so reading the current one means clearing it for
// a moment; each is put back at the end, whether found or made here. A second call therefore finds
// the first call's factories and leaves them in force.
void installNativeControls() {
    // A factory already there (a test's scripted one) stays.
    PlatformTextEdit::Factory edit = PlatformTextEdit::setFactory(nullptr);
    if (!edit)
        edit = [](TextEdit& e, const PlatformTextEdit::Request& r) -> MvLib::SharedRef<PlatformTextEdit> {
            if (!frameWindowOf(e.getFrame())) return nullptr;
            auto n = MvLib::SharedRef<NativeTextEdit>::adopt(new NativeTextEdit(e, r));
            // The constructor cannot report that its window failed to open, so it is asked here.
            // On null the half-made edit goes away with n.
            if (!n->hasWindow()) return nullptr;
            return MvLib::SharedRef<PlatformTextEdit>(n.get());
        };
    PlatformTextEdit::setFactory(std::move(edit));
    PlatformComboBox::Factory combo = PlatformComboBox::setFactory(nullptr);
    if (!combo)
        combo = [](ComboBox& c) -> MvLib::SharedRef<PlatformComboBox> {
            if (!frameWindowOf(c.getFrame())) return nullptr;
            auto n = MvLib::SharedRef<NativeComboBox>::adopt(new NativeComboBox(c));
            if (!n->hasWindow()) return nullptr;
            return MvLib::SharedRef<PlatformComboBox>(n.get());
        };
    PlatformComboBox::setFactory(std::move(combo));
    PlatformMenu::Factory menu = PlatformMenu::setFactory(nullptr);
    if (!menu)
        menu = [](Frame& frame) -> std::unique_ptr<PlatformMenu> {
            if (!frameWindowOf(&frame)) return nullptr;
            return std::make_unique<NativeMenu>(frame);
        };
    PlatformMenu::setFactory(std::move(menu));
}

int passTabToFrame(Frame* frame, const Sys::Win::KeyEvent& e) {
    if (!frame) return 0;
    // Moving the focus can run code that drops the frame, so it is held until onKeyDown has
    // returned its answer.
    MvLib::SharedRef<Frame> hold(frame);
    return frame->onKeyDown(KeyCode{0, kVKeyTab, uint8_t((e.modifiers & Sys::Win::kShift) ? 1 : 0)});
}

// ---------------------------------------------------------------- brushes

TextBrushes::TextBrushes(Font* f, Color text, Color background)
    : font(f ? f : &kDefaultFont), textColor(text), backgroundColor(background) {}

TextBrushes::~TextBrushes() = default;

Bitmap* TextBrushes::background() const {
    return snapshot_ ? snapshot_->getBitmap() : nullptr;
}

// Has the frame paint itself into an offscreen bitmap the size of the control. The offset moves
// the control's corner to the bitmap's origin: for a rect from (40, 60) to (140, 80) the bitmap is
// 100 by 20 and frame point (40, 60) lands on (0, 0).
void TextBrushes::takeSnapshot(ParamDisplay* owner, const Rect& rect) {
    if (snapshotTried) return;
    // Set before the checks, so a failed attempt counts too: later paints do not try again, and
    // background() stays null.
    snapshotTried = true;
    Frame* frame = owner ? owner->getFrame() : nullptr;
    if (!frame || !owner->isAttached()) return;
    UiSupport* support = UiSupport::instance();
    const double w = std::floor(rect.getWidth()), h = std::floor(rect.getHeight());
    if (!support || w <= 0 || h <= 0) return;
    controlRect = rect;
    auto context = MvLib::SharedRef<OffscreenContext>::adopt(support->createOffscreenContext(Point(w, h)));
    if (!context || !context->getBitmap()) return;
    MvLib::SharedRef<Frame> hold(frame);
    const uint32_t flags = owner->styleFlags;
    // Without this flag the owner's text would be in the picture and show behind the text being
    // edited. The old flags are put back as a whole after the paint, so a flag that was already
    // set stays set.
    owner->styleFlags |= ParamDisplay::kNoText;
    context->beginDraw();
    context->setOffset(Point(-rect.left, -rect.top));
    context->setClipRect(rect);
    frame->paint(*context, rect);
    context->resetClipRect();
    context->setOffset(Point(0, 0));
    context->endDraw();
    owner->styleFlags = flags;
    snapshot_ = context;
}

void TextBrushes::drawBackground(DrawContext& context, const Rect& r) {
    if (Bitmap* b = background()) {
        // Source and target have the same size, so the picture is copied without scaling; r should
        // therefore match the size of the rect it was taken for.
        context.drawBitmap(*b, r, Rect(0, 0, r.getWidth(), r.getHeight()), 1.0f);
        return;
    }
    // Without a picture the control shows the system's window colour.
    context.setFillColor(Color(255, 255, 255, 255));
    context.drawRect(r, kDrawFilled);
}

// ---------------------------------------------------------------- line

namespace {
// Characters above 0xFFFF take two units in UTF-16, a high surrogate followed by a low one. Both
// ranges are half-open: high is 0xD800 to 0xDBFF, low is 0xDC00 to 0xDFFF. The caret steps and the
// length cap use these tests to keep such a pair together.
bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}
}  // namespace

// Text set by the program is cut to maxLength but does not pass the filter, unlike text that goes
// through insert. The caret ends up behind the last unit with nothing selected.
void LineText::set(const std::u16string& t) {
    text = t.substr(0, maxLength);
    caret = anchor = text.size();
}

// The anchor goes to the start and the caret to the end, so a following Shift+Left shortens the
// selection from its right side.
void LineText::selectAll() {
    anchor = 0;
    caret = text.size();
}

// Steps over a surrogate pair as one character. With a letter at 0 and a pair at 1 and 2,
// previous(3) first reaches 2, sees the low half behind its high half and returns 1. A lone half
// counts as one step. pos must not exceed the text's length.
std::size_t LineText::previous(std::size_t pos) const {
    if (pos == 0) return 0;
    --pos;
    if (pos > 0 && isLowSurrogate(text[pos]) && isHighSurrogate(text[pos - 1])) --pos;
    return pos;
}

// The mirror of previous: with a pair at 1 and 2, next(1) gives 3. At the end it returns the
// length again, so a loop that walks with it needs a stop of its own.
std::size_t LineText::next(std::size_t pos) const {
    if (pos >= text.size()) return text.size();
    ++pos;
    if (pos < text.size() && isLowSurrogate(text[pos]) && isHighSurrogate(text[pos - 1])) ++pos;
    return pos;
}

bool LineText::eraseSelection() {
    if (!hasSelection()) return false;
    const std::size_t s = selStart();
    text.erase(s, selEnd() - s);
    caret = anchor = s;
    return true;
}

// Works out what can go in before touching the text, so when nothing is accepted the selection
// stays as it was.
bool LineText::insert(std::u16string_view s) {
    std::u16string accepted;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c < 0x20 || c == 0x7F) continue;
        if (filter && !filter(c)) continue;
        accepted.push_back(c);
    }
    if (accepted.empty()) return false;
    // The selected text is about to be replaced, so its length counts as free. With a cap of 10, 9
    // units of text and 4 of them selected, room is 10 - (9 - 4) = 5. The subtraction is unsigned
    // and relies on the text never being longer than maxLength.
    const std::size_t room = maxLength - (text.size() - (selEnd() - selStart()));
    if (room == 0) return false;
    if (accepted.size() > room) {
        accepted.resize(room);
        // Never half a pair.
        if (!accepted.empty() && isHighSurrogate(accepted.back())) accepted.pop_back();
        if (accepted.empty()) return false;
    }
    // After this caret and anchor are equal, at the start of what was selected, which is where the
    // new text goes.
    eraseSelection();
    text.insert(caret, accepted);
    caret = anchor = caret + accepted.size();
    return true;
}

bool LineText::backspace() {
    if (eraseSelection()) return true;
    if (caret == 0) return false;
    const std::size_t p = previous(caret);
    text.erase(p, caret - p);
    caret = anchor = p;
    return true;
}

bool LineText::erase() {
    if (eraseSelection()) return true;
    if (caret >= text.size()) return false;
    text.erase(caret, next(caret) - caret);
    return true;
}

void LineText::moveTo(std::size_t pos, bool extend) {
    caret = std::min(pos, text.size());
    if (!extend) anchor = caret;
}

// ---------------------------------------------------------------- field

EditField::EditField(TextBrushes& b, int align, double m) : brushes(b), alignment(align), margin(m) {}

void EditField::redraw() {
    if (Sys::Win::Window* w = editWindow()) w->invalidateAll();
}

// Besides returning the text's left edge this updates scroll from the caret, so drawing and hit
// testing agree as long as both go through it. Text that fits is placed by alignment, 0 left, 2
// right, anything else centred, and its scroll is reset.
double EditField::textX() {
    Sys::Win::Window* w = editWindow();
    const double width = w ? w->width() : 0;
    const double textWidth = brushes.font->getStringWidth(line.text, true);
    const double inner = width - 2 * margin;
    if (textWidth <= inner) {
        scroll = 0;
        if (alignment == 0) return margin;
        if (alignment == 2) return margin + inner - textWidth;
        return margin + std::floor((inner - textWidth) / 2);
    }
    // Too long: scrolled so that the caret stays in view.
    const double caretX =
        brushes.font->getStringWidth(std::u16string_view(line.text).substr(0, line.caret), true);
    // The extra pixel leaves room for the caret behind the last character. With an inner width of
    // 100, text 150 wide and the caret at its end, scroll becomes 150 - 100 + 1 = 51, and the
    // caret is drawn at 99, the last visible pixel.
    if (caretX - scroll > inner - 1) scroll = caretX - inner + 1;
    if (caretX - scroll < 0) scroll = caretX;
    // After a deletion the old scroll can be too large for the shorter text; the clamp pulls the
    // text back so no needless gap opens at its right.
    scroll = std::clamp(scroll, 0.0, std::max(0.0, textWidth - inner + 1));
    return margin - scroll;
}

// Measures the text up to each caret position and keeps the closest, so a click on the right half
// of a character lands behind it. With boundaries at 0, 8 and 16, x = 13 gives the one at 16; at
// an exact middle the earlier one stays. Stepping with next keeps the caret out of surrogate
// pairs.
std::size_t EditField::positionAt(double x) {
    const double x0 = textX();
    std::size_t best = 0;
    double bestDistance = std::abs(x - x0);
    for (std::size_t p = line.next(0); p <= line.text.size();) {
        const double px =
            x0 + brushes.font->getStringWidth(std::u16string_view(line.text).substr(0, p), true);
        const double d = std::abs(x - px);
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
        // next(size) returns size, so without this break the loop would not end; it also ends the
        // single round made for an empty text.
        if (p == line.text.size()) break;
        p = line.next(p);
    }
    return best;
}

void EditField::draw(cairo_surface_t* backBuffer) {
    Sys::Win::Window* w = editWindow();
    UiSupport* support = UiSupport::instance();
    if (!w || !support || !backBuffer) return;
    const Rect r(0, 0, w->width(), w->height());
    auto context =
        MvLib::SharedRef<DrawContext>::adopt(support->createDrawContext(nullptr, backBuffer, r, true));
    context->beginDraw();
    brushes.drawBackground(*context, r);
    Font& font = *brushes.font;
    context->setFont(&font);
    const double x0 = textX();
    const double lineHeight = font.getStringSize(u"Ag", true).y;
    // Centres the line box and goes down by the ascent to the baseline: in a window 20 high, with
    // a line of 14 and an ascent of 11, that is 3 + 11 = 14. The height comes from a fixed sample,
    // so the baseline does not jump as the text changes.
    const double baseline = std::round((r.getHeight() - lineHeight) / 2 + font.getAscent());
    const auto widthTo = [&](std::size_t p) {
        return font.getStringWidth(std::u16string_view(line.text).substr(0, p), true);
    };
    // Painted between background and text, and half transparent, so the frame's picture stays
    // visible through the selection and the letters lie on top.
    if (line.hasSelection()) {
        const double a = x0 + widthTo(line.selStart()), b = x0 + widthTo(line.selEnd());
        context->setFillColor(Color(51, 153, 255, 110));
        context->drawRect(Rect(std::floor(a), 1, std::ceil(b), r.bottom - 1), kDrawFilled);
    }
    context->setFontColor(brushes.textColor);
    context->drawString(line.text, Point(x0, baseline), true);
    // The caret: one pixel wide, the height of the line.
    const double cx = std::floor(x0 + widthTo(line.caret));
    context->setFillColor(brushes.textColor);
    context->drawRect(Rect(cx, std::max(0.0, baseline - font.getAscent()), cx + 1,
                           std::min(r.bottom, baseline - font.getAscent() + lineHeight)),
                      kDrawFilled);
    context->endDraw();
}

intptr_t EditField::handleMessage(uintptr_t, const WindowMessage& m) {
    return defaultHandling(m);
}

intptr_t EditField::defaultHandling(const WindowMessage& m) {
    using namespace Sys::Win;
    switch (m.type) {
        case WindowMessage::Draw:
            draw(m.backBuffer);
            return 0;
        case WindowMessage::MouseDown: {
            Window* w = editWindow();
            if (!w || m.mouse->button != Button::Left) return 0;
            w->takeFocus();
            if (m.mouse->state & kDoubleClick)
                line.selectAll();
            else
                line.moveTo(positionAt(m.mouse->pos.x), m.mouse->state & kShift);
            // The anchor is now where the press put it, and moves extend from there. After a
            // double click it is at 0, so dragging on selects from the start up to the pointer.
            dragging = true;
            redraw();
            return 0;
        }
        case WindowMessage::MouseMove:
            // The button state is checked as well as the flag, so a move that comes without the
            // left button held does not change the selection.
            if (dragging && (m.mouse->state & kLeftButton)) {
                line.moveTo(positionAt(m.mouse->pos.x), true);
                redraw();
            }
            return 0;
        case WindowMessage::MouseUp:
            dragging = false;
            return 0;
        case WindowMessage::Focus:
            redraw();
            return 0;
        case WindowMessage::KeyDown:
            break;
        default:
            return 0;
    }
    // Only KeyDown leaves the switch above, so m.key is the member to read from here on.
    const KeyEvent& e = *m.key;
    const bool shift = e.modifiers & kShift, control = e.modifiers & kControl;
    auto& platform = Platform::get();
    bool edited = false, used = true;
    const auto paste = [&] {
        std::u16string t = platform.clipboardText().value_or(u"");
        // A single line takes the text up to its first line break.
        const std::size_t brk = t.find_first_of(u"\r\n");
        if (brk != std::u16string::npos) t.resize(brk);
        edited = line.insert(t);
    };
    switch (e.key) {
        case Key::Backspace:
            edited = line.backspace();
            break;
        case Key::Delete:
            // Shift+Delete is the older shortcut for cut: the selection is copied first, as erase
            // then removes it. With nothing selected it deletes the next character and leaves the
            // clipboard alone.
            if (shift && line.hasSelection()) platform.setClipboardText(line.selected());
            edited = line.erase();
            break;
        case Key::Left:
            // Without Shift an arrow key first collapses the selection to the edge it points at,
            // instead of moving one character from the caret.
            if (line.hasSelection() && !shift)
                line.moveTo(line.selStart(), false);
            else
                line.moveTo(line.previous(line.caret), shift);
            break;
        case Key::Right:
            if (line.hasSelection() && !shift)
                line.moveTo(line.selEnd(), false);
            else
                line.moveTo(line.next(line.caret), shift);
            break;
        case Key::Home:
            line.moveTo(0, shift);
            break;
        case Key::End:
            line.moveTo(line.text.size(), shift);
            break;
        case Key::Insert:
            if (shift)
                paste();
            else if (control && line.hasSelection())
                platform.setClipboardText(line.selected());
            break;
        default:
            if (control && e.key == Key::Character) {
                switch (e.character) {
                    case 'a':
                        line.selectAll();
                        break;
                    case 'c':
                        if (line.hasSelection()) platform.setClipboardText(line.selected());
                        break;
                    case 'x':
                        if (line.hasSelection()) {
                            platform.setClipboardText(line.selected());
                            edited = line.eraseSelection();
                        }
                        break;
                    case 'v':
                        paste();
                        break;
                    default:
                        used = false;
                }
            } else if (!control && !(e.modifiers & kAlt) && !e.text.empty()) {
                edited = line.insert(e.text);
            } else {
                used = false;
            }
    }
    // used says that the key belongs to the edit, not that it did something: Backspace in an empty
    // line still returns 1 and does not reach unusedKey.
    if (!used) return unusedKey(e) ? 1 : 0;
    redraw();
    // Comes last because a subclass may call into its owner here; text, caret and redraw request
    // are settled by then.
    if (edited) changed();
    return 1;
}

// ---------------------------------------------------------------- text edit

NativeTextEdit::NativeTextEdit(TextEdit& owner, const Request& r)
    : TextBrushes(r.font ? r.font : owner.font.get(), r.fontColor, Color(0, 0, 0, 255)),
      EditField(static_cast<TextBrushes&>(*this),
                r.alignment == 0   ? 0
                : r.alignment == 2 ? 2
                                   : 1,
                0),
      owner_(&owner),
      window_(*this) {
    frameRect_ = owner.getEditRect();
    // The cap has to be in place before set, which cuts the initial text to it. A negative request
    // becomes 0, which lets no text in.
    line.maxLength = std::size_t(std::max(0, r.maxLength));
    line.set(r.text);
    if (r.selectAll) line.selectAll();
    // Installed after set, so the initial text is not filtered. owner_ is looked up at each
    // character: once detach has cleared it, every character passes.
    line.filter = [this](char16_t c) { return !owner_ || !owner_->charFilter || owner_->charFilter(c); };
    Sys::Win::Window* parent = frameWindowOf(owner.getFrame());
    if (!parent) return;
    windowRect =
        Sys::Win::Rect{int(r.rect.left), int(r.rect.top), int(r.rect.getWidth()), int(r.rect.getHeight())};
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::Child;
    spec.parent = parent->nativeId();
    spec.rect = windowRect;
    try {
        window_.attach(Sys::Win::Platform::get().open(spec, window_.listener()));
    } catch (const Sys::Win::OpenError&) {
        return;  // no window: the edit does nothing
    }
    window_.window()->takeFocus();
}

NativeTextEdit::~NativeTextEdit() {
    window_.release();
}

// Does not go through changed(), so an owner with liveUpdate gets no commitText call in answer to
// its own setText.
void NativeTextEdit::setText(const std::u16string& text) {
    line.set(text);
    line.selectAll();
    redraw();
}

void NativeTextEdit::changed() {
    if (owner_ && owner_->liveUpdate) {
        // commitText runs the owner's code, which may drop the last reference to the owner; it is
        // held until the call returns.
        MvLib::SharedRef<TextEdit> keep(owner_);
        owner_->commitText(*this);
    }
}

intptr_t NativeTextEdit::handleMessage(uintptr_t window, const WindowMessage& m) {
    // A release from inside the handling must not delete the edit early.
    MvLib::SharedRef<NativeTextEdit> keep(this);
    switch (m.type) {
        case WindowMessage::Draw:
            // The window's place in the frame, which draws in its window's pixels.
            takeSnapshot(owner_, Rect(windowRect.x, windowRect.y, windowRect.x + windowRect.width,
                                      windowRect.y + windowRect.height));
            break;
        case WindowMessage::KeyDown: {
            const Sys::Win::Key k = m.key->key;
            if (k == Sys::Win::Key::Return || k == Sys::Win::Key::Enter || k == Sys::Win::Key::Escape) {
                if (owner_) {
                    MvLib::SharedRef<TextEdit> hold(owner_);
                    // Return and Enter end the edit with true, Escape with false. The key counts
                    // as used even after detach, when there is no owner left to tell.
                    owner_->endEdit(k != Sys::Win::Key::Escape);
                }
                return 1;
            }
            // Tab is never passed on to the field, so it cannot end up in the text; the result is
            // 1 only when the frame answered exactly 1.
            if (k == Sys::Win::Key::Tab) {
                if (owner_ && passTabToFrame(owner_->getFrame(), *m.key) == 1) return 1;
                return 0;
            }
            break;
        }
        case WindowMessage::Wheel:
            // Neither scrolls the edit nor reaches the editor.
            return 0;
        default:
            break;
    }
    return EditField::handleMessage(window, m);
}

}  // namespace MvUi
