#pragma once
// When the tooltip of the view under the mouse shows and hides: a hover
// delay before the first one, a quick hand-over to the next view while one
// is shown, a guard against the moves the appearing bubble may cause, and
// a short grace period before hiding. One timer, whose period follows the
// state.
#include <cstdint>

#include "mvui/panes/Tooltips.h"
#include "mvui/view/BaseObject.h"
#include "mvui/view/GUITimer.h"

namespace MvUi {

class Frame;
class View;

class TooltipSupport : public BaseObject {
  public:
    enum State : uint32_t { kIdle = 0, kShown = 1, kHiding = 2, kWaiting = 3, kJustShown = 4 };
    static constexpr unsigned kHandOverMs = 50;
    static constexpr unsigned kGuardMs = 100;
    static constexpr unsigned kHideMs = 200;

    explicit TooltipSupport(Frame* frame);
    ~TooltipSupport() override;

    // Views without tooltip text are ignored.
    void viewEntered(View* v);
    // The mouse left the support's view.
    void restartHoverTimer();
    // p in frame coordinates.
    void mouseMoved(const Point& p);
    // Hides and forgets the pending tooltip until the mouse enters a view.
    void cancel();
    void hideNow();
    void showTooltip();
    int notify(Notified* sender, const char* message) override;

    View* getView() const { return view_; }
    uint32_t getState() const { return state_; }
    const Rect& getArea() const { return area_; }
    GUITimer* getTimer() const { return timer_.get(); }
    Tooltips* getTooltips() const { return tooltips_.get(); }

  private:
    void stopAndHide();
    bool isUnder(View* v, const Point& p) const;

    MvLib::SharedRef<GUITimer> timer_;
    MvLib::SharedRef<Tooltips> tooltips_;
    Frame* frame_;
    View* view_ = nullptr;
    uint32_t delay_ = 1000;
    uint32_t state_ = kIdle;
    Point lastMouse_;
    Rect area_;
};

}  // namespace MvUi
