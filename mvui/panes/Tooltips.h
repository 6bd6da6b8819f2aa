#pragma once
// One tooltip bubble of a frame's window, as the toolkit sees it. The hover
// logic owns a bubble that the window places over its tool rectangle; the
// editor shell makes tracking bubbles that it points at a view itself.
#include <memory>

#include "mvlib/RefCounted.h"
#include "mvui/view/BaseObject.h"
#include "mvui/view/Geometry.h"

namespace MvUi {

class Frame;

// Icon codes of Tooltips::show; any other value shows none.
enum TooltipIcon : int { kTooltipNoIcon = 0, kTooltipInfo = 1, kTooltipWarning = 2, kTooltipError = 3 };

class Tooltips : public BaseObject {
  public:
    // Keeps only a weak reference: a bubble may outlive its frame.
    explicit Tooltips(Frame& frame);
    ~Tooltips() override;

    // The frame while it exists, else null.
    MvLib::SharedRef<Frame> getFrame() const;

    // rect in frame coordinates; the bubble points at its left bottom corner.
    // The two characters '\' 'n' break a line. Without a title no icon shows.
    virtual void show(const Rect& rect, const char16_t* text, int icon, const char16_t* title) = 0;
    virtual void hide() = 0;
    virtual void setTextColor(Color c) = 0;
    virtual void setBackgroundColor(Color c) = 0;

  private:
    std::weak_ptr<Frame*> frame_;
};

}  // namespace MvUi
