#include "mvui/panes/TooltipSupport.h"

#include "mvui/view/Frame.h"

namespace MvUi {

TooltipSupport::TooltipSupport(Frame* frame)
    : timer_(MvLib::SharedRef<GUITimer>::adopt(new GUITimer(this, 1000))),
      tooltips_(frame->createTooltips(false, false)),
      frame_(frame) {}

TooltipSupport::~TooltipSupport() {
    tooltips_.reset();
    timer_.reset();
}

void TooltipSupport::stopAndHide() {
    state_ = kIdle;
    timer_->stop();
    if (tooltips_) tooltips_->hide();
}

void TooltipSupport::viewEntered(View* v) {
    if (!v || !v->tooltip) return;
    view_ = v;
    area_ = frame_->viewRect;
    if (state_ == kHiding) {
        state_ = kWaiting;
        timer_->setPeriod(kHandOverMs);
        timer_->start();
    } else if (state_ == kIdle) {
        state_ = kWaiting;
        timer_->setPeriod(delay_);
        timer_->start();
    }
}

void TooltipSupport::restartHoverTimer() {
    if (state_ == kIdle || state_ == kWaiting) {
        stopAndHide();
        timer_->setPeriod(delay_);
    } else {
        state_ = kHiding;
        timer_->setPeriod(kHideMs);
        timer_->start();
    }
    view_ = nullptr;
}

bool TooltipSupport::isUnder(View* v, const Point& p) const {
    for (View* h = frame_->getViewAt(p); h && h != frame_; h = h->getParent())
        if (h == v) return true;
    return false;
}

void TooltipSupport::mouseMoved(const Point& p) {
    const Point previous = lastMouse_;
    lastMouse_ = p;
    if (!view_) return;
    const bool inside = area_.left <= p.x && p.x < area_.right && area_.top <= p.y && p.y < area_.bottom;
    if (!inside) {
        View* v = view_;
        restartHoverTimer();
        // Over the same view the hover starts again. Over another one the
        // frame's enter follows, and must find the shown tooltip hiding
        // rather than cancelled, or the quick hand-over never happens.
        if (isUnder(v, p)) viewEntered(v);
        return;
    }
    if (state_ == kJustShown) return;
    const bool small =
        previous.x - 2 <= p.x && p.x < previous.x + 2 && previous.y - 2 <= p.y && p.y < previous.y + 2;
    if (small) return;
    if (state_ == kShown) {
        state_ = kHiding;
        timer_->setPeriod(kHideMs);
        timer_->start();
    }
}

void TooltipSupport::cancel() {
    stopAndHide();
    timer_->setPeriod(delay_);
}

void TooltipSupport::hideNow() {
    stopAndHide();
}

void TooltipSupport::showTooltip() {
    if (!view_) return;
    FramePlatform* platform = frame_->platform();
    const Point where = platform ? platform->cursorPosition() : Point();
    Rect r;
    const char16_t* text = view_->getTooltip(where, r);
    if (!text) return;
    state_ = kJustShown;
    area_ = r;
    if (tooltips_) tooltips_->show(r, text, kTooltipNoIcon, u"");
}

int TooltipSupport::notify(Notified*, const char* message) {
    if (message != kMsgTimerFired) return 0;
    MvLib::SharedRef<TooltipSupport> self(this);
    switch (state_) {
        case kWaiting:
            showTooltip();
            timer_->setPeriod(kGuardMs);
            break;
        case kJustShown:
            state_ = kShown;
            timer_->stop();
            timer_->setPeriod(delay_);
            break;
        case kHiding:
            stopAndHide();
            timer_->setPeriod(delay_);
            break;
        default:
            break;
    }
    return 1;
}

}  // namespace MvUi
