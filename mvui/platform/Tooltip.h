#pragma once
// Tooltip bubbles of our own: an override-redirect window beside its
// frame's window with an optional title (and then an icon), a close box
// for tracking bubbles that ask for one, and text broken into lines no
// wider than the tip width. A tracking bubble follows its frame's window
// when the host moves it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mvui/panes/Tooltips.h"
#include "mvui/platform/PlatformFrame.h"
#include "mvui/view/GUITimer.h"

namespace MvUi {

// The widest line of a bubble's text, in pixels.
inline constexpr double kMaxTipWidth = 500;

// The two characters '\' 'n' become CR LF; everything else stays, a real
// line feed too.
std::u16string convertTooltipText(std::u16string_view text);

// Where the parts of a bubble go, in the bubble's own pixels.
struct BubbleLayout {
    std::vector<std::u16string> lines;  // as drawn, one per row
    std::u16string title;               // empty: no title row, no icon
    int icon = kTooltipNoIcon;          // 1 to 3 only with a title
    bool closeBox = false;
    Rect iconRect, titleRect, closeRect, textRect;
    double lineHeight = 0, ascent = 0, titleAscent = 0;
    double width = 0, height = 0;
};
// text is already converted; lines break at CR LF, CR, LF and where they
// would grow wider than kMaxTipWidth (at a space when there is one).
BubbleLayout layoutBubble(std::u16string_view text, std::u16string_view title, int icon, bool closeBox);

class PlatformFrame::Win32Tooltips : public Tooltips, private Sys::Win::WindowListener {
  public:
    // Hidden; the tool is added now when the frame has a window.
    Win32Tooltips(Frame& frame, uint32_t toolId, bool tracking, bool closeButton);
    ~Win32Tooltips() override;

    void show(const Rect& rect, const char16_t* text, int icon, const char16_t* title) override;
    void hide() override;
    void setTextColor(Color c) override;
    void setBackgroundColor(Color c) override;
    // The follow timer's ticks; other senders are ignored.
    int notify(Notified* sender, const char* message) override;

    uint32_t toolId() const { return toolId_; }
    bool tracking() const { return tracking_; }
    // The bubble's window: null before the tool is added or when it could
    // not be made.
    Sys::Win::Window* window() const { return window_.get(); }
    bool isShown() const { return window_ && window_->visible(); }
    const std::u16string& text() const { return text_; }
    const BubbleLayout& layout() const { return layout_; }
    // Screen point the bubble's corner sits at.
    Sys::Win::Point anchor() const { return {int(anchor_.x), int(anchor_.y)}; }

    // From a frame window: the mouse moved to p (frame coordinates), or
    // left (null). A shown non-tracking bubble of that window hides when
    // the mouse is no longer over its tool rectangle.
    static void ownerMouseMoved(uintptr_t owner, const Point* p);

  private:
    void addTool();
    Sys::Win::Window* ownerWindow() const;
    void place();
    void onDraw(cairo_surface_t* backBuffer, const cairo_region_t* dirty) override;
    void onMouseDown(const Sys::Win::MouseEvent& e) override;
    void onMouseUp(const Sys::Win::MouseEvent& e) override;
    bool inCloseBox(Sys::Win::Point p) const;

    uint32_t toolId_;
    bool tracking_;
    bool closeButton_;
    bool failed_ = false;
    bool closePressed_ = false;  // a left press began on the close box
    uintptr_t owner_ = 0;        // the frame's window when the tool was added
    std::unique_ptr<Sys::Win::Window> window_;
    MvLib::SharedRef<GUITimer> followTimer_;
    Point anchor_;       // screen
    Point ownerOrigin_;  // the owner's client origin when the anchor was set
    Rect toolRect_;      // frame coordinates
    std::u16string text_;
    BubbleLayout layout_;
    Color textColor_ = Color(0, 0, 0, 255);
    Color backgroundColor_ = Color(255, 255, 225, 255);
};

}  // namespace MvUi
