/*
 * Draws rectangles, lines, text and bitmaps for the views, through a context that adds its offset
 * to local coordinates before they reach the graphics layer. Each drawing call first writes a text
 * line to the frame's recorder, if there is one, so a context without graphics still leaves a
 * trace and can still measure text. The offscreen context draws into a surface of its own and is
 * later copied to another context. Bitmaps are decoded from resources and keep a second,
 * colour-keyed copy built on demand. Dropped files and text are handed out one by one from a
 * container that owns their bytes.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "resources/ResourceTable.h"
#include "sys/gfx/Image.h"
#include "sys/vstgui/VstGui.h"

namespace VSTGUI {

namespace {

Sys::Gfx::Color gfx(CColor c) {
    return {c.red, c.green, c.blue, c.alpha};
}

// A null pointer counts as an empty string. The lead byte tells how many continuation bytes
// follow, and each of these adds six bits: C3 A9 starts with 0x03 and gives (0x03 << 6) | 0x29 =
// 0xE9.
std::u16string utf16(const char* s) {
    // UTF-8 to UTF-16; a broken sequence becomes U+FFFD.
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s ? s : "");
    while (*p) {
        uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && c < 0xC0) c = 0xFFFD;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0xFF;
        for (; more > 0; --more) {
            // The byte that breaks a sequence is not consumed, so it is decoded next as a
            // character of its own. The terminating zero fails this test too, which keeps a cut
            // sequence from reading past the end.
            if ((*p & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (c >= 0x10000) {
            // Above the 16-bit range a surrogate pair is needed: 0x1F600 becomes 0xF600 here, then
            // 0xD83D and 0xDE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string rectText(const CRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

// Intersects in place. Right and bottom are held at or beyond left and top, so rectangles that
// don't meet give an empty one, never a negative size: 0..10 bound to 20..30 becomes 20..20.
CRect& CRect::bound(const CRect& o) {
    left = std::max(left, o.left);
    top = std::max(top, o.top);
    right = std::max(left, std::min(right, o.right));
    bottom = std::max(top, std::min(bottom, o.bottom));
    return *this;
}

// Cuts to at most max bytes without splitting a character. s[n] is the first byte dropped; if it
// is a continuation byte, its character began earlier and goes as a whole. "aé" is 61 C3 A9: with
// max 2, s[2] is A9, so n falls to 1 and "a" is left.
std::string cutUtf8(const std::string& s, std::size_t max) {
    if (s.size() <= max) return s;
    std::size_t n = max;
    // Back up over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// One byte of size is kept for the terminator, and the copy of t.size() + 1 bytes includes it. A
// null s writes an empty string; a null buffer or a size of 0 writes nothing.
void copyText(char* buffer, std::size_t size, const char* s) {
    if (!buffer || size == 0) return;
    const std::string t = cutUtf8(s ? s : "", size - 1);
    std::memcpy(buffer, t.c_str(), t.size() + 1);
}

//------------------------------------------------------------------------
CDrawContext::CDrawContext(CFrame* f, Sys::Gfx::Context* g) : frame(f), gc(g) {}
CDrawContext::~CDrawContext() = default;

// The drawing methods call this before they test gc, and with local coordinates, so the recorded
// lines depend neither on the offset nor on there being a surface.
void CDrawContext::record(const std::string& line) {
    if (frame && frame->getRecorder()) frame->getRecorder()->push_back(line);
}

Sys::Gfx::Rect CDrawContext::toGfx(const CRect& r) const {
    return {double(r.left + off.h), double(r.top + off.v), double(r.right + off.h), double(r.bottom + off.v)};
}

// An unknown id falls back to kSystemFont before it is used as an index. A size of 0 or less takes
// the default for that id. The cached font is dropped, and font() builds the new one at its next
// use.
void CDrawContext::setFont(int32_t id, int32_t size, int32_t style) {
    static const int32_t sizes[kNumStandardFonts] = {12, 18, 14, 12, 11, 10, 9, 13};
    if (id < 0 || id >= kNumStandardFonts) id = kSystemFont;
    fontId = id;
    fontSize = size > 0 ? size : sizes[id];
    fontStyle = style;
    font_.reset();
}

// The reference holds until the next setFont, which destroys the font behind it.
Sys::Gfx::Font& CDrawContext::font() {
    if (!font_) {
        Sys::Gfx::FontSpec spec;
        spec.family = fontId == kSymbolFont ? u"Symbol" : u"Arial";
        spec.pixelSize = fontSize;
        spec.weight = (fontStyle & kBoldFace) ? 700 : 400;
        spec.italic = (fontStyle & kItalicFace) != 0;
        font_ = std::make_unique<Sys::Gfx::Font>(spec);
    }
    return *font_;
}

void CDrawContext::lineTo(const CPoint& p) {
    record("line " + std::to_string(pen.h) + "," + std::to_string(pen.v) + " " + std::to_string(p.h) + "," +
           std::to_string(p.v));
    if (gc) {
        gc->setLineWidth(lineWidth);
        gc->setStrokeColor(gfx(frameColor));
        gc->drawLine({double(pen.h + off.h), double(pen.v + off.v)},
                     {double(p.h + off.h), double(p.v + off.v)});
    }
    // The pen moves even without graphics, so a chain of lineTo calls records the right start
    // points.
    pen = p;
}

void CDrawContext::drawRect(const CRect& r) {
    record("drawRect " + rectText(r));
    if (!gc) return;
    gc->setLineWidth(lineWidth);
    gc->setStrokeColor(gfx(frameColor));
    gc->drawRect(toGfx(r), Sys::Gfx::DrawStyle::Stroke);
}

void CDrawContext::fillRect(const CRect& r) {
    record("fillRect " + rectText(r));
    if (!gc) return;
    gc->setFillColor(gfx(fillColor));
    gc->drawRect(toGfx(r), Sys::Gfx::DrawStyle::Fill);
}

// Rounds to the nearest pixel. It needs no gc, so a context made just for measuring will do.
int32_t CDrawContext::getStringWidth(const char* s) {
    return int32_t(font().textWidth(utf16(s)) + 0.5);
}

void CDrawContext::drawString(const char* s, const CRect& r, bool erase, CHoriTxtAlign align) {
    record(std::string("string \"") + (s ? s : "") + "\" " + rectText(r) + " align " + std::to_string(align) +
           (erase ? " erase" : ""));
    if (erase) fillRect(r);
    if (!gc || !s || !*s) return;
    Sys::Gfx::Font& f = font();
    const std::u16string t = utf16(s);
    const double w = f.textWidth(t);
    double x = r.left;
    if (align == kCenterText) x = r.left + (r.width() - w) / 2;
    // Text wider than r starts left of it when centred or right-aligned; the clip set below cuts
    // what sticks out.
    if (align == kRightText) x = r.right - w;
    // The line's box centred vertically.
    const double y = r.top + (r.height() - (f.ascent() + f.descent())) / 2 + f.ascent();
    gc->save();
    // The string's box within the clip already set (a frame's dirty
    // rectangle): text never lands where nothing under it was drawn again.
    Sys::Gfx::Rect clip = toGfx(r);
    const Sys::Gfx::Rect outer = gc->clip();
    const Sys::Gfx::Point o = gc->offset();
    // The clip already set is shifted back by the graphics context's own offset before it is
    // intersected with the box. Right and bottom are held at left and top or beyond, so boxes that
    // don't meet give an empty clip. The restore below brings the caller's clip back.
    clip.left = std::max(clip.left, outer.left - o.x);
    clip.top = std::max(clip.top, outer.top - o.y);
    clip.right = std::max(clip.left, std::min(clip.right, outer.right - o.x));
    clip.bottom = std::max(clip.top, std::min(clip.bottom, outer.bottom - o.y));
    gc->setClip(clip);
    gc->setTextColor(gfx(fontColor));
    gc->drawText(t, f, {x + off.h, y + off.v}, -1);
    gc->restore();
}

void CDrawContext::drawBitmap(CBitmap& b, const CRect& dest, const CPoint& src, bool transparent) {
    // Only the part of the source inside the bitmap; dest shrinks with it.
    CRect s(src.h, src.v, src.h + dest.width(), src.v + dest.height());
    CRect clipped = s;
    clipped.bound(CRect(0, 0, b.getWidth(), b.getHeight()));
    CRect d = dest;
    // The destination moves by what was cut off at the left and top, so pixels keep their place.
    // With src.h -10, a dest 30 wide and a bitmap 50 wide, s is -10..20, clipped is 0..20, and d
    // starts 10 further right and is 20 wide.
    d.left += clipped.left - s.left;
    d.top += clipped.top - s.top;
    d.right = d.left + clipped.width();
    d.bottom = d.top + clipped.height();
    // The recorded rectangle is the one asked for, not the shrunken one, and it is recorded even
    // for a bitmap that failed to load.
    record("bitmap " + std::to_string(b.getResourceID()) + " src " + std::to_string(src.h) + "," +
           std::to_string(src.v) + " dest " + rectText(dest) + (transparent ? " transparent" : ""));
    if (!gc || !b.isLoaded() || clipped.isEmpty()) return;
    const Sys::Gfx::Rect sr{double(clipped.left), double(clipped.top), double(clipped.right),
                            double(clipped.bottom)};
    gc->drawBitmap(b.surface(transparent), toGfx(d), sr);
}

void CDrawContext::setClipRect(const CRect& r) {
    if (gc) gc->setClip(toGfx(r));
}

void CDrawContext::resetClipRect() {
    if (gc) gc->resetClip();
}

// The frame's position is turned back into local coordinates, the reverse of toGfx. Without a
// frame the point starts from a default CPoint.
void CDrawContext::getMouseLocation(CPoint& p) {
    p = CPoint();
    if (frame) frame->getCurrentLocation(p);
    p.offset(-off.h, -off.v);
}

int32_t CDrawContext::getMouseButtons() {
    return frame ? frame->getCurrentButtons() : 0;
}

//------------------------------------------------------------------------
COffscreenContext::COffscreenContext(CFrame* f, int32_t w, int32_t h, CColor background)
    : CDrawContext(f, nullptr), width(std::max(1, w)), height(std::max(1, h)), surface_(width, height) {
    own_ = std::make_unique<Sys::Gfx::Context>(surface_);
    gc = own_.get();
    own_->setFillColor(gfx(background));
    own_->drawRect({0, 0, double(width), double(height)}, Sys::Gfx::DrawStyle::Fill);
}

COffscreenContext::~COffscreenContext() = default;

void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& src) {
    if (!dest) return;
    // Pending drawing has to reach surface_ before it is read as a source below.
    own_->flush();
    CRect s(src.h, src.v, src.h + destRect.width(), src.v + destRect.height());
    s.bound(CRect(0, 0, width, height));
    CRect d = destRect;
    d.left += s.left - src.h;
    d.top += s.top - src.v;
    d.right = d.left + s.width();
    d.bottom = d.top + s.height();
    // Goes to the recorder of the destination's frame, with the rectangle already clipped, unlike
    // the line drawBitmap writes.
    if (dest->getFrame() && dest->getFrame()->getRecorder())
        dest->getFrame()->getRecorder()->push_back("offscreen " + rectText(d));
    Sys::Gfx::Context* g = dest->graphics();
    if (!g || s.isEmpty()) return;
    const CPoint o = dest->getOffset();
    g->drawBitmap(surface_,
                  {double(d.left + o.h), double(d.top + o.v), double(d.right + o.h), double(d.bottom + o.v)},
                  {double(s.left), double(s.top), double(s.right), double(s.bottom)});
}

//------------------------------------------------------------------------
CBitmap::CBitmap(int32_t id) : resourceId(id) {
    // An id found under neither type, or data that won't decode, leaves pixels empty instead of
    // throwing a decoding error to the caller.
    const MvRes::Entry* e = MvRes::find("BMP", id);
    if (!e) e = MvRes::find("BITMAP", id);
    if (!e) return;  // draws nothing; the editor logs it
    try {
        pixels = Sys::Gfx::decodeBmp(MvRes::bytes(*e), std::string("bitmap ") + std::to_string(id));
    } catch (const Sys::Gfx::Error& err) {
        std::fprintf(stderr, "%s\n", err.what());
    }
}

CBitmap::CBitmap(int32_t w, int32_t h) : resourceId(0), pixels(w, h) {}

void CBitmap::setTransparentColor(CColor c) {
    key = c;
    // The keyed copy belongs to the old colour; surface() makes a new one when it is next asked
    // for.
    keyedValid = false;
}

// The copy is made from pixels, which stay untouched, so a later key colour starts again from the
// full picture. Empty pixels are returned as they are and never cloned.
const Sys::Gfx::Surface& CBitmap::surface(bool transparent) const {
    if (!transparent || !pixels) return pixels;
    if (!keyedValid) {
        keyed = pixels.clone();
        keyed.makeTransparent(gfx(key));
        keyedValid = true;
    }
    return keyed;
}

void CBitmap::draw(CDrawContext* ctx, const CRect& dest, const CPoint& src) {
    if (ctx) ctx->drawBitmap(*this, dest, src, false);
}

void CBitmap::drawTransparent(CDrawContext* ctx, const CRect& dest, const CPoint& src) {
    if (ctx) ctx->drawBitmap(*this, dest, src, true);
}

//------------------------------------------------------------------------
CDragContainer::CDragContainer(const Sys::Win::DragData& d) {
    // Files come first, one item per path, then at most one text item, converted to UTF-8.
    for (const std::string& p : d.paths) items.push_back({kFile, p});
    if (d.types & Sys::Win::DragData::kText) {
        items.push_back({kText, Sys::Gfx::toUtf8(d.text)});
    }
}

void* CDragContainer::first(int32_t& size, int32_t& type) {
    at = 0;
    return next(size, type);
}

// The pointer leads into the container's own string, so it must not outlive the container, and
// size leaves out any terminator. Past the last item each call gives null, size 0 and kUnknown
// until first() starts over.
void* CDragContainer::next(int32_t& size, int32_t& type) {
    if (at >= items.size()) {
        size = 0;
        type = kUnknown;
        return nullptr;
    }
    Item& i = items[at++];
    size = int32_t(i.data.size());
    type = i.type;
    return i.data.data();
}

}  // namespace VSTGUI
