#pragma once
// The toolkit's object model: a plain reference count and one message
// operation. A message is the address of a constant string of the toolkit;
// only addresses are compared, never texts.
#include "mvlib/RefCounted.h"
#include "mvui/view/Geometry.h"

namespace MvUi {

class Notified {
  public:
    virtual int notify(Notified* /*sender*/, const char* /*message*/) { return 0; }

  protected:
    ~Notified() = default;
};

class BaseObject : public MvLib::_RefCounted<int, int>, public Notified {};

extern const char kMsgViewSizeChanged[];
extern const char kMsgRecomputeSize[];
extern const char kMsgNewFocusView[];
extern const char kMsgOldFocusView[];
extern const char kMsgAnimationFinished[];
extern const char kMsgShowView[];
extern const char kMsgIsScrollView[];
extern const char kMsgLooseFocus[];
extern const char kMsgTimerFired[];

// The data of a running drag; filled by the platform layer.
class DragContainer;

// Results: 0 refuse, 1 copy, 2 move, 3 link.
class DropTarget {
  public:
    virtual int onDrop(DragContainer* /*data*/, const Point& /*where*/) { return 0; }
    virtual int onDragEnter(DragContainer* data, const Point& where) { return onDragMove(data, where); }
    virtual int onDragMove(DragContainer* /*data*/, const Point& /*where*/) { return 0; }
    virtual void onDragLeave(DragContainer* /*data*/, const Point& /*where*/) {}

  protected:
    ~DropTarget() = default;
};

}  // namespace MvUi
