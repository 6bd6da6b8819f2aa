/*
 * Turns a press held on a view into a "begin drag" message, applies the editor's skin to views,
 * and gives item lists their style class and their answer to navigation keys. One shared timer
 * serves all views and has one target at a time: a new start replaces it, and stop or the firing
 * clears it.
 */
#include "zelvic/ui/ItemLists.h"

#include "mvui/StyleNames.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

void (*dropSwapObserver)(Editor&) = nullptr;

ItemDragTimer& ItemDragTimer::instance() {
    // Never destroyed: its timer must not outlive the window layer at exit.
    static ItemDragTimer* timer = new ItemDragTimer;
    return *timer;
}

ItemDragTimer::ItemDragTimer() : timer_(MvLib::makeRef<MvUi::GUITimer>(this, kDelayMs)) {}

void ItemDragTimer::start(MvUi::View* view) {
    target_ = view;
    timer_->stop();
    timer_->start();
}

void ItemDragTimer::stop() {
    timer_->stop();
    target_ = nullptr;
}

void ItemDragTimer::fire() {
    // Moved out first, so a handler that calls start or stop during notify does not disturb this
    // call. Stopping the timer makes it fire once per start.
    MvLib::SharedRef<MvUi::View> view = std::move(target_);
    timer_->stop();
    // A release before the delay ends the gesture as a click.
    if (view && view->isAttached() && view->getFrame() &&
        (view->getFrame()->getButtonState() & MvUi::kLButton))
        view->notify(this, kMsgBeginDrag);
}

int ItemDragTimer::notify(MvUi::Notified* sender, const char* message) {
    if (sender == timer_.get() && message == MvUi::kMsgTimerFired) fire();
    return 0;
}

void applyEditorSkin(Editor& editor, MvUi::View* view) {
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    if (ui && ui->skin()) ui->skin()->apply(view);
}

void ItemList::init() {
    setStyleClass("item-list");
}

ItemList::~ItemList() = default;

int ItemList::onKeyDown(const MvUi::KeyCode& key) {
    switch (key.virtualKey) {
        case MvUi::kVKeyEnd:
        case MvUi::kVKeyHome:
        case MvUi::kVKeyUp:
        case MvUi::kVKeyDown:
        case MvUi::kVKeyPageUp:
        case MvUi::kVKeyPageDown:
            return 1;
        default:
            return -1;
    }
}

}  // namespace ZV::Ui
