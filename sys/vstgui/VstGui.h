#pragma once
// The GUI kit of the second maker's editors: a frame inside the host's
// window, views and containers, bitmaps from the plug-in's resources, draw
// contexts over sys/gfx and the stock controls. Everything runs on the
// user-interface thread; values from the audio thread reach views only
// through the editors' idle.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sys/gfx/Context.h"
#include "sys/vst2/Vst2.h"
#include "sys/win/Win.h"

class AEffGUIEditor;

namespace VSTGUI {

using CCoord = int32_t;

struct CPoint {
    CCoord h = 0, v = 0;
    CPoint() = default;
    CPoint(CCoord x, CCoord y) : h(x), v(y) {}
    CPoint& offset(CCoord dx, CCoord dy) {
        h += dx;
        v += dy;
        return *this;
    }
    friend bool operator==(const CPoint&, const CPoint&) = default;
};

// Edges: right and bottom lie just past the last column and row.
struct CRect {
    CCoord left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    CRect& offset(CCoord dx, CCoord dy) {
        left += dx, right += dx, top += dy, bottom += dy;
        return *this;
    }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& inset(CCoord dx, CCoord dy) {
        left += dx, right -= dx, top += dy, bottom -= dy;
        return *this;
    }
    // Right and bottom edges excluded.
    bool pointInside(const CPoint& p) const {
        return p.h >= left && p.h < right && p.v >= top && p.v < bottom;
    }
    // Edges included, as the tracking loops test the last mouse point.
    bool pointOnOrInside(const CPoint& p) const {
        return p.h >= left && p.h <= right && p.v >= top && p.v <= bottom;
    }
    bool rectOverlap(const CRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    CRect& bound(const CRect& o);  // intersection; empty at o's corner when apart
    friend bool operator==(const CRect&, const CRect&) = default;
};

struct CColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    friend bool operator==(const CColor&, const CColor&) = default;
};
inline constexpr CColor kBlackCColor{0, 0, 0, 255}, kWhiteCColor{255, 255, 255, 255},
    kGreyCColor{127, 127, 127, 255}, kRedCColor{255, 0, 0, 255}, kGreenCColor{0, 255, 0, 255},
    kBlueCColor{0, 0, 255, 255}, kYellowCColor{255, 255, 0, 255}, kMagentaCColor{255, 0, 255, 255},
    kCyanCColor{0, 255, 255, 255}, kTransparentCColor{255, 255, 255, 0};

// Font ids; an id out of range is the system font.
enum CFont : int32_t {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
    kNumStandardFonts
};
// Text faces, bits.
enum : int32_t { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };
enum CHoriTxtAlign : int32_t { kLeftText = 0, kCenterText, kRightText };

// Mouse buttons and modifiers as views see them.
enum : int32_t {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kControl = 16,
    kAlt = 32,
    kApple = 64,
    kDoubleClick = 128,
};
int32_t buttonsOfState(uint32_t winState);

// Virtual key codes of VstKeyCode.virt and its modifier bits.
enum VirtualKey : uint8_t {
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_CLEAR,
    VKEY_RETURN,
    VKEY_PAUSE,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_NEXT,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_SELECT,
    VKEY_PRINT,
    VKEY_ENTER,
    VKEY_SNAPSHOT,
    VKEY_INSERT,
    VKEY_DELETE,
    VKEY_HELP,
    VKEY_NUMPAD0,
    VKEY_NUMPAD1,
    VKEY_NUMPAD2,
    VKEY_NUMPAD3,
    VKEY_NUMPAD4,
    VKEY_NUMPAD5,
    VKEY_NUMPAD6,
    VKEY_NUMPAD7,
    VKEY_NUMPAD8,
    VKEY_NUMPAD9,
    VKEY_MULTIPLY,
    VKEY_ADD,
    VKEY_SEPARATOR,
    VKEY_SUBTRACT,
    VKEY_DECIMAL,
    VKEY_DIVIDE,
    VKEY_F1,
    VKEY_F2,
    VKEY_F3,
    VKEY_F4,
    VKEY_F5,
    VKEY_F6,
    VKEY_F7,
    VKEY_F8,
    VKEY_F9,
    VKEY_F10,
    VKEY_F11,
    VKEY_F12,
    VKEY_NUMLOCK,
    VKEY_SCROLL,
    VKEY_SHIFT,
    VKEY_CONTROL,
    VKEY_ALT,
    VKEY_EQUALS
};
enum : uint8_t { MODIFIER_SHIFT = 1, MODIFIER_ALTERNATE = 2, MODIFIER_COMMAND = 4, MODIFIER_CONTROL = 8 };
vst2::VstKeyCode keyCodeOf(const Sys::Win::KeyEvent& e);

class CFrame;
class CView;
class CBitmap;

// Copies s into a buffer of size bytes, cut at a UTF-8 character boundary.
void copyText(char* buffer, std::size_t size, const char* s);
// s cut to at most max bytes at a character boundary.
std::string cutUtf8(const std::string& s, std::size_t max);

//------------------------------------------------------------------------
class CDrawContext {
  public:
    // Draws into gc (may be null: nothing is drawn, calls are only recorded).
    CDrawContext(CFrame* frame, Sys::Gfx::Context* gc);
    virtual ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    CFrame* getFrame() const { return frame; }
    Sys::Gfx::Context* graphics() const { return gc; }

    void setFont(int32_t fontId, int32_t size = 0, int32_t style = 0);
    int32_t getFont() const { return fontId; }
    int32_t getFontSize() const { return fontSize; }
    void setFontColor(CColor c) { fontColor = c; }
    CColor getFontColor() const { return fontColor; }
    void setFrameColor(CColor c) { frameColor = c; }
    CColor getFrameColor() const { return frameColor; }
    void setFillColor(CColor c) { fillColor = c; }
    CColor getFillColor() const { return fillColor; }
    void setLineWidth(int32_t w) { lineWidth = w; }

    void moveTo(const CPoint& p) { pen = p; }
    void lineTo(const CPoint& p);
    void drawRect(const CRect& r);
    void fillRect(const CRect& r);
    // One line in the font colour, aligned in r, clipped to it; erase fills
    // r with the fill colour first.
    void drawString(const char* utf8, const CRect& r, bool erase = false, CHoriTxtAlign align = kCenterText);
    int32_t getStringWidth(const char* utf8);
    // Part of bitmap (from src, of dest's size, clipped to the bitmap) at dest.
    void drawBitmap(CBitmap& bitmap, const CRect& dest, const CPoint& src, bool transparent);

    // Added to every coordinate drawn.
    void setOffset(const CPoint& p) { off = p; }
    CPoint getOffset() const { return off; }
    void setClipRect(const CRect& r);
    void resetClipRect();

    // The mouse as the frame last saw it, in the coordinates drawn (offset removed).
    void getMouseLocation(CPoint& p);
    int32_t getMouseButtons();

  protected:
    Sys::Gfx::Rect toGfx(const CRect& r) const;
    void record(const std::string& line);
    Sys::Gfx::Font& font();

    CFrame* frame;
    Sys::Gfx::Context* gc;
    int32_t fontId = kNormalFont, fontSize = 12, fontStyle = 0;
    CColor fontColor = kWhiteCColor, frameColor = kBlackCColor, fillColor = kWhiteCColor;
    int32_t lineWidth = 1;
    CPoint pen, off;
    std::unique_ptr<Sys::Gfx::Font> font_;
};

// Draws into a surface of its own; copyFrom puts a part of it into another context.
class COffscreenContext : public CDrawContext {
  public:
    COffscreenContext(CFrame* frame, int32_t width, int32_t height, CColor background = kBlackCColor);
    ~COffscreenContext() override;
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    void copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& src = CPoint());
    const Sys::Gfx::Surface& surface() const { return surface_; }

  private:
    int32_t width, height;
    Sys::Gfx::Surface surface_;
    std::unique_ptr<Sys::Gfx::Context> own_;
};

//------------------------------------------------------------------------
// Counted: remember adds a reference, forget drops one and deletes at none.
class CReferenceCounter {
  public:
    CReferenceCounter() = default;
    virtual ~CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;
    void remember() { ++refs; }
    void forget() {
        if (--refs <= 0) delete this;
    }
    int32_t getNbReference() const { return refs; }

  private:
    int32_t refs = 1;
};

// A BMP of the plug-in's resources by id. A missing or broken resource
// makes an empty bitmap that draws nothing.
class CBitmap : public CReferenceCounter {
  public:
    explicit CBitmap(int32_t resourceId);
    CBitmap(int32_t width, int32_t height);  // blank, for tests and offscreen use
    int32_t getResourceID() const { return resourceId; }
    bool isLoaded() const { return bool(pixels); }
    int32_t getWidth() const { return pixels ? pixels.width() : 0; }
    int32_t getHeight() const { return pixels ? pixels.height() : 0; }
    // Pixels of this colour are left out by drawTransparent.
    void setTransparentColor(CColor c);
    CColor getTransparentColor() const { return key; }
    void draw(CDrawContext* ctx, const CRect& dest, const CPoint& src = CPoint());
    void drawTransparent(CDrawContext* ctx, const CRect& dest, const CPoint& src = CPoint());
    const Sys::Gfx::Surface& surface(bool transparent) const;
    Sys::Gfx::Surface& mutableSurface() { return pixels; }

  private:
    int32_t resourceId;
    Sys::Gfx::Surface pixels;
    mutable Sys::Gfx::Surface keyed;
    mutable bool keyedValid = false;
    CColor key = kMagentaCColor;
};

// What a drop carries: items of a type (0 a file) and their bytes.
class CDragContainer {
  public:
    explicit CDragContainer(const Sys::Win::DragData& d);
    enum { kFile = 0, kText, kUnknown = -1 };
    // The first item, rewinding; null when there is none.
    void* first(int32_t& size, int32_t& type);
    void* next(int32_t& size, int32_t& type);
    int32_t getCount() const { return int32_t(items.size()); }

  private:
    struct Item {
        int32_t type;
        std::string data;
    };
    std::vector<Item> items;
    std::size_t at = 0;
};

//------------------------------------------------------------------------
class CViewContainer;

// What follows a press. The press returns at once; the frame then hands the
// tracker every mouse state from the window's events while the buttons stay
// as they were at the press, and ends it when they change, so no editor call
// waits for the mouse. Points are in the coordinates the view's mouse() got.
class CMouseTracker {
  public:
    virtual ~CMouseTracker() = default;
    virtual void moved(CDrawContext* ctx, const CPoint& where, int32_t buttons) = 0;
    // The buttons changed, or the window went (buttons then 0).
    virtual void ended(CDrawContext* ctx, const CPoint& where, int32_t buttons) = 0;
    // The view leaves the frame mid-gesture: close what the press opened
    // (an edit gesture), tell no listener.
    virtual void cancelled() {}
};

// The tracker of a press at where with these buttons: moved runs at once at
// where, then on each mouse state; ended when the buttons change. Without a
// frame only ended runs, at once; when the frame's buttons are not those of
// the press (a call made outside a click, a frame without a window) moved
// and ended both run at once, at where.
void followMouse(CView* owner, CDrawContext* ctx, const CPoint& where, int32_t buttons,
                 std::function<void(CDrawContext*, const CPoint&, int32_t)> moved,
                 std::function<void(CDrawContext*, const CPoint&, int32_t)> ended,
                 std::function<void()> cancelled = {});

class CView : public CReferenceCounter {
  public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* ctx);
    virtual void mouse(CDrawContext* ctx, CPoint& where, int32_t buttons = -1);
    virtual bool onWheel(CDrawContext* ctx, const CPoint& where, float distance);
    virtual bool onDrop(CDragContainer* drag, const CPoint& where);
    // 1 used, -1 not.
    virtual int32_t onKeyDown(vst2::VstKeyCode& key);
    virtual int32_t onKeyUp(vst2::VstKeyCode& key);
    virtual void takeFocus(CDrawContext* ctx = nullptr);
    virtual void looseFocus(CDrawContext* ctx = nullptr);
    virtual bool isTypeOf(const char* name) const;
    virtual bool isContainer() const { return false; }

    virtual void setDirty(bool d = true) { dirty = d; }
    virtual bool isDirty() const { return dirty; }
    void setMouseEnabled(bool b) { mouseEnabled = b; }
    bool getMouseEnabled() const { return mouseEnabled; }
    virtual void setTransparency(bool b) { transparent = b; }
    bool getTransparency() const { return transparent; }
    void setWantsFocus(bool b) { wantsFocus = b; }
    bool getWantsFocus() const { return wantsFocus; }
    virtual void setViewSize(const CRect& r);
    void getViewSize(CRect& r) const { r = size; }
    const CRect& getViewSize() const { return size; }
    void setMouseableArea(const CRect& r) { mouseableArea = r; }
    const CRect& getMouseableArea() const { return mouseableArea; }
    // Schedules a redraw at the frame's next idle.
    void invalid() { setDirty(true); }

    // Attributes by id: bytes a view carries for others (a flag of four bytes).
    bool setAttribute(int32_t id, int32_t size, const void* data);
    bool getAttribute(int32_t id, int32_t size, void* data, int32_t& outSize) const;
    bool getAttributeSize(int32_t id, int32_t& outSize) const;
    bool removeAttribute(int32_t id);

    CFrame* getFrame() const { return frame; }
    CViewContainer* getParentView() const { return parent; }
    virtual void attached(CViewContainer* parent, CFrame* frame);
    virtual void removed();
    // The view's rectangle in frame coordinates.
    CRect frameRect() const;
    // The point (in the parent's coordinates) from frame coordinates.
    CPoint fromFrame(const CPoint& p) const;

  protected:
    CRect size, mouseableArea;
    bool dirty = true;
    bool mouseEnabled = true;
    bool transparent = false;
    bool wantsFocus = false;
    CFrame* frame = nullptr;
    CViewContainer* parent = nullptr;
    std::map<int32_t, std::vector<uint8_t>> attributes;
};

class CViewContainer : public CView {
  public:
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    ~CViewContainer() override;

    enum Mode { kNormalUpdate = 0, kOnlyDirtyUpdate };
    void setMode(Mode m) { mode = m; }
    Mode getMode() const { return mode; }
    void setBackground(CBitmap* b);
    CBitmap* getBackground() const { return background; }
    void setBackgroundColor(CColor c) { backgroundColor = c; }
    CColor getBackgroundColor() const { return backgroundColor; }
    // Takes over the caller's reference.
    virtual void addView(CView* v);
    // withForget drops the container's reference (and deletes the view when
    // it was the last).
    virtual void removeView(CView* v, bool withForget = true);
    virtual void removeAll(bool withForget = true);
    bool isChild(const CView* v) const;
    int32_t getNbViews() const { return int32_t(views.size()); }
    CView* getView(int32_t i) const { return i >= 0 && i < int32_t(views.size()) ? views[i] : nullptr; }
    // The topmost child under where (the container's parent's coordinates);
    // deep descends into containers.
    CView* getViewAt(const CPoint& where, bool deep = false) const;

    void draw(CDrawContext* ctx) override;
    // Draws what lies inside r (frame coordinates) of this container.
    void drawRect(CDrawContext* ctx, const CRect& r);
    void mouse(CDrawContext* ctx, CPoint& where, int32_t buttons = -1) override;
    bool onWheel(CDrawContext* ctx, const CPoint& where, float distance) override;
    bool onDrop(CDragContainer* drag, const CPoint& where) override;
    bool isTypeOf(const char* name) const override;
    bool isContainer() const override { return true; }
    bool isDirty() const override;
    void setDirty(bool d = true) override;
    void attached(CViewContainer* parent, CFrame* frame) override;
    void removed() override;
    // Frame rectangles of what must be redrawn; marks them clean.
    void collectDirty(std::vector<CRect>& out);

  protected:
    std::vector<CView*> views;
    CBitmap* background = nullptr;
    CColor backgroundColor = kBlackCColor;
    Mode mode = kNormalUpdate;
};

class CFrame : public CViewContainer {
  public:
    // Opens a child window of systemWindow (an X window id) when it is not
    // null; without it the frame lives only in memory.
    CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor);
    ~CFrame() override;

    bool isOpen() const { return window != nullptr; }
    Sys::Win::Window* getWindow() const { return window.get(); }
    AEffGUIEditor* getEditor() const { return editor; }
    void setFocusView(CView* v);
    CView* getFocusView() const { return focusView; }
    // Redraws dirty views.
    void idle();
    // Handles pending events, redraws, refreshes the mouse state.
    void doIdleStuff();
    // Hands the mouse to t until the buttons differ from buttons (see
    // CMouseTracker); offset is that of the draw context the press came with.
    // A tracker already running ends first.
    void beginTracking(CView* owner, const CPoint& offset, int32_t buttons, std::unique_ptr<CMouseTracker> t);
    bool isTracking() const { return tracker != nullptr; }
    // The focus view takes the key when it is a text field that edits.
    bool keyToTextField(vst2::VstKeyCode& k, bool down);

    using CViewContainer::onWheel;
    bool onWheel(float distance);
    void getCurrentLocation(CPoint& p) const { p = mousePos; }
    int32_t getCurrentButtons() const { return mouseButtons; }
    // The view under the mouse.
    CView* getCurrentView() const;
    void removeView(CView* v, bool withForget = true) override;
    void removeAll(bool withForget = true) override;
    bool isTypeOf(const char* name) const override;
    // Every draw context the frame makes also writes its calls here.
    void setRecorder(std::vector<std::string>* r) { recorder = r; }
    std::vector<std::string>* getRecorder() const { return recorder; }
    // Draws everything into an offscreen surface of the frame's size.
    Sys::Gfx::Surface drawOffscreen();

  private:
    struct Events;  // the window's listener
    friend struct Events;
    void track(const Sys::Win::Point& p, uint32_t state);
    // The running tracker ended (buttons: the state then) or cancelled: its
    // view left the frame, or the frame goes.
    void endTracking(bool cancel, int32_t buttons);
    void onDraw(cairo_surface_t* backBuffer, const cairo_region_t* dirty);
    void onMouseDown(const Sys::Win::MouseEvent& e);
    void onMouseUp(const Sys::Win::MouseEvent& e);
    void onMouseMove(const Sys::Win::MouseEvent& e);
    void onWheelEvent(const Sys::Win::WheelEvent& e);
    bool onKeyEvent(const Sys::Win::KeyEvent& e, bool down);
    void onFocus(bool gained);
    void onLost();
    Sys::Win::DropEffect onDropEvent(const Sys::Win::DragData& d, Sys::Win::Point p);
    std::unique_ptr<Events> events;
    void forgetView(CView* v);  // a view going away: no focus, no mouse target
    AEffGUIEditor* editor;
    std::unique_ptr<Sys::Win::Window> window;
    CView* focusView = nullptr;
    CPoint mousePos;
    int32_t mouseButtons = 0;
    std::vector<std::string>* recorder = nullptr;
    std::unique_ptr<CMouseTracker> tracker;
    CView* trackerOwner = nullptr;
    CPoint trackerOffset;
    int32_t trackerButtons = 0;
};

//------------------------------------------------------------------------
class CControl;

class CControlListener {
  public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* ctx, CControl* control) = 0;
    virtual int32_t controlModifierClicked(CDrawContext*, CControl*, int32_t /*buttons*/) { return 0; }
};

class CControl : public CView {
  public:
    CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0,
             CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float v) { value = v; }
    virtual float getValue() const { return value; }
    void setMin(float v) { vmin = v; }
    float getMin() const { return vmin; }
    void setMax(float v) { vmax = v; }
    float getMax() const { return vmax; }
    void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    void setOldValue(float v) { oldValue = v; }
    float getOldValue() const { return oldValue; }
    void setTag(int32_t t) { tag = t; }
    int32_t getTag() const { return tag; }
    void setListener(CControlListener* l) { listener = l; }
    CControlListener* getListener() const { return listener; }
    void setWheelInc(float v) { wheelInc = v; }
    float getWheelInc() const { return wheelInc; }
    void setBackground(CBitmap* b);
    CBitmap* getBackground() const { return background; }
    // Clamps the value into its range.
    void bounceValue();
    bool isDirty() const override;
    void setDirty(bool d = true) override;
    bool isTypeOf(const char* name) const override;
    bool onWheel(CDrawContext* ctx, const CPoint& where, float distance) override;
    // The edit gesture, through the frame's editor to the plug-in.
    virtual void beginEdit();
    virtual void endEdit();
    // Whether the listener took a modified click (and the control should not).
    bool checkDefaultValue(CDrawContext* ctx, int32_t buttons);

  protected:
    void drawBackground(CDrawContext* ctx, const CRect& dest, const CPoint& src);
    void changed(CDrawContext* ctx);  // tells the listener
    CControlListener* listener;
    int32_t tag;
    float value = 0, oldValue = 1, vmin = 0, vmax = 1, defaultValue = 0.5f, wheelInc = 0.1f;
    float drawnValue = -1;
    CBitmap* background = nullptr;
};

// Two frames stacked in its bitmap: off, on.
class COnOffButton : public CControl {
  public:
    enum { kPreListenerUpdate = 0, kPostListenerUpdate = 1 };
    COnOffButton(const CRect& size, CControlListener* l, int32_t tag, CBitmap* bitmap, int32_t style = 0);
    void draw(CDrawContext* ctx) override;
    void mouse(CDrawContext* ctx, CPoint& where, int32_t buttons = -1) override;
    bool isTypeOf(const char* name) const override;
    int32_t getStyle() const { return style; }
    void setStyle(int32_t s) { style = s; }

  protected:
    int32_t style;
};

// Pressed while held: 1 inside while the button is down, 0 after.
class CKickButton : public CControl {
  public:
    CKickButton(const CRect& size, CControlListener* l, int32_t tag, int32_t heightOfOneImage,
                CBitmap* bitmap, const CPoint& offset = CPoint());
    void draw(CDrawContext* ctx) override;
    void mouse(CDrawContext* ctx, CPoint& where, int32_t buttons = -1) override;
    bool isTypeOf(const char* name) const override;

  protected:
    CPoint offset;
    int32_t heightOfOneImage;
};

// One of n frames by value.
class CMovieBitmap : public CControl {
  public:
    CMovieBitmap(const CRect& size, CControlListener* l, int32_t tag, int32_t subPixmaps,
                 int32_t heightOfOneImage, CBitmap* bitmap, const CPoint& offset = CPoint());
    void draw(CDrawContext* ctx) override;
    bool isTypeOf(const char* name) const override;
    int32_t frameIndex() const;

  protected:
    CPoint offset;
    int32_t subPixmaps, heightOfOneImage;
};

// A knob drawn from a strip of frames, turned by dragging.
class CAnimKnob : public CControl {
  public:
    CAnimKnob(const CRect& size, CControlListener* l, int32_t tag, int32_t subPixmaps,
              int32_t heightOfOneImage, CBitmap* bitmap, const CPoint& offset = CPoint());
    void draw(CDrawContext* ctx) override;
    void mouse(CDrawContext* ctx, CPoint& where, int32_t buttons = -1) override;
    bool isTypeOf(const char* name) const override;
    void setZoomFactor(float z) { zoomFactor = z; }
    float getZoomFactor() const { return zoomFactor; }
    int32_t frameIndex() const;

  protected:
    CPoint offset;
    int32_t subPixmaps, heightOfOneImage;
    float zoomFactor = 10;
    int32_t range = 200;  // pixels of drag over the whole range
};

// Display styles of text views, bits.
enum : int32_t {
    kShadowText = 1 << 2,
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kDoubleClickStyle = 1 << 13,
    kNoFrame = 1 << 14,
};

class CParamDisplay : public CControl {
  public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
    void draw(CDrawContext* ctx) override;
    bool isTypeOf(const char* name) const override;
    void setFont(int32_t id) { fontId = id; }
    int32_t getFont() const { return fontId; }
    void setFontColor(CColor c) { fontColor = c; }
    CColor getFontColor() const { return fontColor; }
    void setBackColor(CColor c) { backColor = c; }
    CColor getBackColor() const { return backColor; }
    void setFrameColor(CColor c) { frameColor = c; }
    CColor getFrameColor() const { return frameColor; }
    void setShadowColor(CColor c) { shadowColor = c; }
    CColor getShadowColor() const { return shadowColor; }
    void setHoriAlign(CHoriTxtAlign a) { horiAlign = a; }
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    void setStyle(int32_t s) { style = s; }
    int32_t getStyle() const { return style; }
    void setTxtFace(int32_t f) { txtFace = f; }
    int32_t getTxtFace() const { return txtFace; }
    // The text shown for a value (default: two decimals).
    void setStringConvert(void (*convert)(float value, char* string)) { stringConvert = convert; }

  protected:
    void drawText(CDrawContext* ctx, const char* text, bool withBackground = true);
    int32_t fontId = kNormalFontSmall, style, txtFace = kNormalFace;
    CColor fontColor = kWhiteCColor, backColor = kBlackCColor, frameColor = kBlackCColor,
           shadowColor = kRedCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    void (*stringConvert)(float, char*) = nullptr;
};

class CTextLabel : public CParamDisplay {
  public:
    CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr,
               int32_t style = 0);
    void setText(const char* text);
    const char* getText() const { return text.c_str(); }
    void draw(CDrawContext* ctx) override;
    bool isTypeOf(const char* name) const override;

  protected:
    std::string text;
};

// A one-line editor inside the frame: opens on a click or takeFocus,
// commits on Return or loss of focus, gives up on Escape. While it edits it
// takes every key; Ctrl+A selects the whole text, which what is typed next
// replaces.
class CTextEdit : public CParamDisplay {
  public:
    static constexpr std::size_t kMaxText = 255;  // bytes of UTF-8
    CTextEdit(const CRect& size, CControlListener* l, int32_t tag, const char* text = nullptr,
              CBitmap* background = nullptr, int32_t style = 0);
    void setText(const char* text);
    void getText(char* buffer) const;  // buffer of kMaxText + 1 bytes
    const char* getText() const { return text.c_str(); }
    void draw(CDrawContext* ctx) override;
    void mouse(CDrawContext* ctx, CPoint& where, int32_t buttons = -1) override;
    void takeFocus(CDrawContext* ctx = nullptr) override;
    void looseFocus(CDrawContext* ctx = nullptr) override;
    int32_t onKeyDown(vst2::VstKeyCode& key) override;
    int32_t onKeyUp(vst2::VstKeyCode& key) override;
    bool isTypeOf(const char* name) const override;
    bool isEditing() const { return editing; }
    const std::string& editText() const { return edit; }
    bool wasReturnPressed() const { return returnPressed; }
    bool isAllSelected() const { return editing && allSelected; }
    // Pixels between the text and the left and right edges (0: none).
    void setTextInset(CCoord x) { textInset = x; }

  protected:
    void close(bool commit);
    std::string text, edit;
    bool editing = false, returnPressed = false, allSelected = false;
    CCoord textInset = 0;
};

// A popup menu of entries; the value is the chosen index.
class COptionMenu : public CParamDisplay {
  public:
    enum { kMultipleCheckStyle = 1 << 0, kCheckStyle = 1 << 10, kPopupStyle = 1 << 16 };
    static constexpr int32_t kMaxEntries = 1024;
    COptionMenu(const CRect& size, CControlListener* l, int32_t tag, CBitmap* background = nullptr,
                CBitmap* backgroundHighlight = nullptr, int32_t style = 0);
    ~COptionMenu() override;
    // "-" is a separator: it holds an index but cannot be chosen.
    bool addEntry(const char* text, int32_t index = -1);
    // A submenu entry (takes a reference of the menu).
    bool addEntry(COptionMenu* submenu, const char* text);
    bool removeEntry(int32_t index);
    void removeAllEntry();
    int32_t getNbEntries() const { return int32_t(entries.size()); }
    const char* getEntry(int32_t index) const;
    bool setCurrent(int32_t index, bool countSeparator = true);
    int32_t getCurrent() const;
    bool checkEntry(int32_t index, bool checked);
    bool isCheckEntry(int32_t index) const;
    void setNbItemsPerColumn(int32_t n) { itemsPerColumn = n; }
    int32_t getNbItemsPerColumn() const { return itemsPerColumn; }
    void setPrefixNumbers(int32_t digits) { prefixNumbers = digits; }
    COptionMenu* getSubMenu(int32_t index) const;
    // The menu of the last choice (this one or a submenu), its index.
    COptionMenu* getLastItemMenu(int32_t& index) const;
    int32_t getLastResult() const { return lastResult; }
    void setValue(float v) override;
    void draw(CDrawContext* ctx) override;
    void mouse(CDrawContext* ctx, CPoint& where, int32_t buttons = -1) override;
    void takeFocus(CDrawContext* ctx = nullptr) override;
    bool isTypeOf(const char* name) const override;
    int32_t getMenuStyle() const { return menuStyle; }
    // The entry's text as the popup shows it (prefix, check mark).
    std::string shownText(int32_t index) const;

  protected:
    struct Entry {
        std::string text;
        bool checked = false;
        COptionMenu* sub = nullptr;
    };
    void flatten(std::vector<std::string>& choices, std::vector<std::pair<COptionMenu*, int32_t>>& map,
                 const std::string& path);
    std::vector<Entry> entries;
    int32_t menuStyle, itemsPerColumn = -1, prefixNumbers = 0, current = -1;
    int32_t lastButton = 0, lastResult = -1;
    COptionMenu* lastMenu = nullptr;
    CBitmap* highlight;
};

// A level meter: the on bitmap over the lit part, the off bitmap (or the
// back colour) over the rest.
class CVuMeter : public CControl {
  public:
    enum { kHorizontal = 1, kVertical = 2 };
    CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, int32_t nbLed,
             int32_t style = kVertical);
    ~CVuMeter() override;
    void setDecreaseStepValue(float v) { decrease = v; }
    void setValue(float v) override;
    void draw(CDrawContext* ctx) override;
    bool isTypeOf(const char* name) const override;

  protected:
    CBitmap *onBitmap, *offBitmap;
    int32_t nbLed, style;
    float decrease = 0.1f;
    CRect rectOn, rectOff;
};

class CSlider : public CControl {
  public:
    enum {
        kLeft = 1 << 1,
        kRight = 1 << 2,
        kTop = 1 << 3,
        kBottom = 1 << 4,
        kHorizontal = 1 << 0,
        kVertical = 1 << 5
    };
    // offset: where the slider's background is drawn from; offsetHandle: the
    // handle's travel starts there; iMinPos/iMaxPos: the handle's travel.
    CSlider(const CRect& size, CControlListener* l, int32_t tag, int32_t iMinPos, int32_t iMaxPos,
            CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(),
            int32_t style = kLeft | kHorizontal);
    ~CSlider() override;
    void draw(CDrawContext* ctx) override;
    void mouse(CDrawContext* ctx, CPoint& where, int32_t buttons = -1) override;
    bool isTypeOf(const char* name) const override;
    void setOffsetHandle(const CPoint& p) { offsetHandle = p; }
    void setFreeClick(bool b) { freeClick = b; }
    bool getFreeClick() const { return freeClick; }
    void setDrawTransparentHandle(bool b) { transparentHandle = b; }
    void setZoomFactor(float z) { zoomFactor = z; }
    // The handle's rectangle (frame coordinates) for the value.
    CRect handleRect() const;

  protected:
    float valueAt(int32_t pos) const;
    CBitmap* handle;
    CPoint offset, offsetHandle;
    int32_t minPos, maxPos, style;
    int32_t handleWidth = 0, handleHeight = 0;
    bool freeClick = true, transparentHandle = true;
    float zoomFactor = 10;
};

class CHorizontalSlider : public CSlider {
  public:
    CHorizontalSlider(const CRect& size, CControlListener* l, int32_t tag, int32_t iMinPos, int32_t iMaxPos,
                      CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(),
                      int32_t style = kLeft);
};
class CVerticalSlider : public CSlider {
  public:
    CVerticalSlider(const CRect& size, CControlListener* l, int32_t tag, int32_t iMinPos, int32_t iMaxPos,
                    CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(),
                    int32_t style = kBottom);
};

// Installs the frame calls of AEffGUIEditor; every CFrame does it.
void installFrameCalls();

}  // namespace VSTGUI
