#pragma once
// The base of everything shown in a toolkit window: a rectangle in its
// parent's inner space with a background, an opacity, a tag, style names
// and a word of state flags. Only the parent owns a view; the view knows
// its parent and its frame by plain pointers while attached.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "mvui/draw/Brush.h"
#include "mvui/view/IdleTask.h"
#include "mvui/view/KeyCode.h"

namespace MvUi {

class Frame;
class ViewContainer;
class Style;
class DropSource;
class GraphicsPath;
namespace Animation {
class Animator;
class AnimationTarget;
class TimingFunction;
}  // namespace Animation

// The saved state of a view tree: integers reserved under view tags.
class ViewState {
  public:
    // Valid until the next append. A tag reserved twice keeps its first
    // record; the new integers are appended all the same.
    int* allocate(int tag, int count);
    bool find(int tag, const int*& first, const int*& end) const;
    bool getInt(int tag, int& out) const;
    void saveFrom(class View* root);
    void restoreTo(class View* root) const;

    std::vector<int32_t> values;
    std::map<int32_t, std::pair<int, int>> records;  // tag: (first index, count)
};

class View : public BaseObject, public DropTarget, public IdleTask {
  public:
    enum Flags : uint32_t {
        kEnabled = 0x1,
        kMouseEnabled = 0x2,
        kTransparent = 0x4,
        kFocusable = 0x8,
        kAttached = 0x10,
        kVisible = 0x20,
        kDirty = 0x40,
        kWantsIdle = 0x80,
        kShowPending = 0x100,
        kSavesState = 0x200,
        kEditing = 0x400,
        kWeightShift = 11,
        kWeightMask = 0x7f800,
    };

    View();
    View(const View& other);
    View& operator=(const View&) = delete;
    ~View() override;

    virtual const char16_t* getTooltip(const Point& where, Rect& area);
    virtual Point& frameToLocal(Point& out, const Point& p);
    virtual Point& localToFrame(Point& out, const Point& p);
    virtual Point& getPreferredSize(Point& out);
    virtual Point& getMinimumSize(Point& out);
    // Bit 1: takes extra width; bit 2: takes extra height.
    virtual int getExpandFlags();
    virtual void draw(DrawContext& context);
    virtual void drawRect(DrawContext& context, const Rect& update);
    virtual void setDirty(bool dirty);
    virtual bool isDirty();
    // r is in the space of viewRect (the parent's inner space).
    virtual void invalidRect(const Rect& r);
    virtual int onMouseDown(const Point& where, const ButtonState& buttons);
    virtual int onMouseUp(const Point& where, const ButtonState& buttons);
    virtual int onMouseMoved(const Point& where, const ButtonState& buttons);
    // −1: not used.
    virtual int onKeyDown(const KeyCode& key);
    virtual int onKeyUp(const KeyCode& key);
    // 0 not dropped, 1 moved, 2 copied or linked; −1 when not attached.
    virtual int doDrag(DropSource* source, const Point& where, int flags);
    virtual void applyStyle(const Style& style);
    virtual int onMouseEntered(const Point& where, const ButtonState& buttons);
    virtual int onMouseExited(const Point& where, const ButtonState& buttons);
    virtual bool hitTest(const Point& where, const ButtonState& buttons);
    // Axis 0 (horizontal) negates the distance, then the form below runs.
    virtual bool onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons);
    virtual bool onWheel(const Point& where, double distance, const ButtonState& buttons);
    virtual void onSizeChanged();
    virtual void looseFocus();
    virtual void takeFocus();
    virtual void removed(ViewContainer* parent);
    // Throws std::runtime_error "Illegal state" when already attached.
    virtual void attached(ViewContainer* parent);
    virtual bool isChild(const View* view);
    virtual bool invalid();
    virtual bool drawsFocusOnTop();
    virtual View* getChildByTag(int tag);
    virtual View* findChildByTag(int tag);
    virtual Animation::Animator* getAnimator();
    // False: no path of its own; the container draws the default ring.
    virtual bool getFocusPath(GraphicsPath& path);
    virtual Rect& getViewSize(Rect& out);
    virtual bool modifierClicked(const ButtonState& buttons);
    virtual bool advanceNextFocusView(View* oldFocus, bool backwards);
    virtual bool isTextEntry();
    virtual View* getViewAt(const Point& p);
    virtual bool forEachChild(const std::function<bool(View*)>& fn);
    virtual bool hasChildren();
    virtual void saveState(ViewState& state);
    virtual void restoreState(const ViewState& state);

    // Passes "kMsgRecomputeSize" on to the parent.
    int notify(Notified* sender, const char* message) override;

    // Style names; a null or empty name sets 0.
    void setStyleType(const char* name);
    // Also a builder step.
    View* setStyleClass(const char* name);
    void setId(const char* name);
    // Builder steps: they give the view back so that steps chain.
    View* setTooltip(const char16_t* text) {
        tooltip = text;
        return this;
    }
    View* setStyleId(const char* name) {
        setId(name);
        return this;
    }

    void setEnabled(bool on) { setFlag(kEnabled, on); }
    void setMouseEnabled(bool on) { setFlag(kMouseEnabled, on); }
    void setTransparent(bool on) { setFlag(kTransparent, on); }
    void setFocusable(bool on) { setFlag(kFocusable, on); }
    void setVisible(bool on) { setFlag(kVisible, on); }
    void setSavesState(bool on) { setFlag(kSavesState, on); }
    // Registers or unregisters the idle task at once while attached.
    void setWantsIdle(bool on);
    // Stores the low 8 bits.
    void setWeight(int weight) {
        flags = (flags & ~uint32_t(kWeightMask)) | (uint32_t(weight) & 0xFF) << kWeightShift;
    }
    bool isEnabled() const { return flags & kEnabled; }
    bool isMouseEnabled() const { return flags & kMouseEnabled; }
    // Enabled and mouse enabled.
    bool acceptsMouse() const { return (flags & (kEnabled | kMouseEnabled)) == (kEnabled | kMouseEnabled); }
    bool isTransparent() const { return flags & kTransparent; }
    int isFocusable() const { return flags & kFocusable ? 1 : 0; }
    bool isAttached() const { return flags & kAttached; }
    bool isVisible() const { return flags & kVisible; }
    int wantsIdle() const { return flags & kWantsIdle ? 1 : 0; }
    int savesState() const { return flags & kSavesState ? 1 : 0; }
    int weight() const { return int(int8_t(uint8_t(flags >> kWeightShift))); }
    // Visible with alpha above 0.
    bool isShown() const { return (flags & kVisible) && alpha > 0; }

    void setViewSize(const Rect& r, bool invalidate = true, bool alsoMouseArea = true);
    // True when a coordinate is not 0 (a NaN counts as not 0).
    bool hasSize() const;
    void setBackground(Brush* brush) { background = brush; }
    // The immediate form of invalid().
    void invalidate();
    // In the parent's coordinates; empty when not attached.
    Rect& getVisibleArea(Rect& out);
    void updateNow();

    // Depth first, parents first; stops at the first true.
    bool visit(const std::function<bool(View*)>& fn);
    View* findViewByTag(int tag);
    void recomputeSize(bool deep);
    int showView();
    void makeRectVisible(const Rect& r);

    void grabFocus();
    bool hasFocus();

    // On the frame's animator; nothing (0) while not attached.
    void animate(const char* name, Animation::AnimationTarget* effect, Animation::TimingFunction* timing,
                 BaseObject* listener = nullptr);
    void removeAnimation(const char* name);
    int removeAllAnimations();

    ViewContainer* getParent() const { return parent; }
    Frame* getFrame() const { return frame; }

    const char16_t* tooltip = nullptr;
    MvLib::SharedRef<Brush> background;
    Rect mouseArea;
    float alpha = 1.0f;
    int32_t tag = 0;
    Rect viewRect;
    Frame* frame = nullptr;
    ViewContainer* parent = nullptr;
    uint32_t flags = kEnabled | kMouseEnabled | kVisible;
    uint16_t typeId;
    uint16_t classId = 0;
    uint16_t id = 0;

  protected:
    void setFlag(uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }
    // To the parent's invalidRect, else the frame's, when attached and visible.
    void passInvalid(const Rect& r);
};

}  // namespace MvUi
