/*
 * Defines each message constant once, which gives it one address in the program; an equal text
 * defined elsewhere would count as a different message.
 */
#include "mvui/view/BaseObject.h"

namespace MvUi {
const char kMsgViewSizeChanged[] = "kMsgViewSizeChanged";
const char kMsgRecomputeSize[] = "kMsgRecomputeSize";
const char kMsgNewFocusView[] = "kMsgNewFocusView";
const char kMsgOldFocusView[] = "kMsgOldFocusView";
const char kMsgAnimationFinished[] = "kMsgAnimationFinished";
const char kMsgShowView[] = "ShowView";
const char kMsgIsScrollView[] = "IsScrollView";
const char kMsgLooseFocus[] = "LooseFocus";
const char kMsgTimerFired[] = "timer fired";
}  // namespace MvUi
