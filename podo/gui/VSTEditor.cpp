/*
 * Builds and tears down the editor's window and passes host and control events to the hooks. open
 * makes the frame, the podoWnd over it, the concrete editor's content through onOpen, and last the
 * presenter; close releases the presenter first and the frame last. A null frame means closed, and
 * the idle hooks are skipped then. Control changes go through onControlChanged before the host is
 * told.
 */
#include "podo/gui/VSTEditor.h"

#include "podo/Log.h"
#include "podo/gui/Presenter.h"

using namespace VSTGUI;

podoVSTEditor::podoVSTEditor(podoVST* e) : AEffGUIEditor2(e), podoEffect(e) {}

podoVSTEditor::~podoVSTEditor() {
    // Virtual calls in a destructor stop at this class, so a derived onClose does not run from
    // here. An editor that relies on it has to be closed before it is destroyed.
    close();
    podoEffect = nullptr;
}

bool podoVSTEditor::open(void* parent) {
    AEffGUIEditor::open(parent);
    if (frame) {
        podoLog(3, true, "VST:ed:duplicate frame.");
        return false;
    }
    // Runs before rect is read, so the hook can still set the size of the frame.
    onBeforeOpen();
    frame = new CFrame(CRect(rect.left, rect.top, rect.right, rect.bottom), parent, this);
    if (!frame->isOpen()) {
        // Nothing was made: the next open starts afresh.
        frame->forget();
        frame = nullptr;
        systemWindow = nullptr;
        podoLog(3, true, "VST:ed:failed to create frame.");
        return false;
    }
    frame->setTransparency(true);
    window = new podoWnd;
    window->attach(frame->getWindow());
    // From here on a failure leaves the frame and the window in place for close() to release.
    if (!window->handle()) {
        podoLog(3, true, "VST:ed:failed to create window.");
        return false;
    }
    if (!onOpen(parent)) {
        podoLog(3, true, "VST:ed:failed to open editor.");
        return false;
    }
    // Messages kept while no editor could show them appear now.
    presenter = std::make_unique<podoScreenPresenter>(window);
    podoSetPresenter(presenter.get());
    podoShowPendingMessages();
    return true;
}

void podoVSTEditor::close() {
    if (presenter) {
        // Another editor may have installed its presenter since; that one stays. Ours is withdrawn
        // before it is destroyed, and both happen before the window it points to is deleted.
        if (podoGetPresenter() == presenter.get()) podoSetPresenter(nullptr);
        presenter.reset();
    }
    // A field still editing reports to its listener as it closes, so this comes while the controls
    // and the window exist.
    if (frame && frame->getFocusView()) frame->getFocusView()->looseFocus(nullptr);
    // Also runs after a failed open or with nothing open, so an override cannot count on onOpen
    // having succeeded.
    onClose();
    delete window;
    window = nullptr;
    if (frame) {
        frame->removeAll(true);
        frame->forget();
        frame = nullptr;
    }
    AEffGUIEditor::close();
}

void podoVSTEditor::idle() {
    if (frame) onIdle();
    idleKit();
    const float t = podoEffect ? podoEffect->getAudioTime() : 0;
    // The frame is tested again because a hook may have closed the editor.
    if (frame) onAudioTime(t - lastAudioTime);
    // Updated without a frame too, so idle calls made while closed keep that time out of the next
    // onAudioTime.
    lastAudioTime = t;
}

void podoVSTEditor::suspendEditor() {
    if (frame) {
        if (frame->getFocusView()) frame->getFocusView()->looseFocus(nullptr);
        frame->setDirty(true);
    }
    onSuspend();
}

void podoVSTEditor::resumeEditor() {
    if (frame) {
        if (frame->getFocusView()) frame->getFocusView()->looseFocus(nullptr);
        frame->setDirty(true);
    }
    onResume();
}

bool podoVSTEditor::keysGoToTextField() const {
    if (!frame || !frame->getFocusView()) return false;
    int32_t editing = 0, size = 0;
    // A missing attribute, one of another size or a 0 all mean that no text field is editing.
    return frame->getAttribute(kPodoTextEditingAttribute, sizeof editing, &editing, size) &&
           size == int32_t(sizeof editing) && editing != 0;
}

bool podoVSTEditor::onKeyDown(vst2::VstKeyCode& key) {
    // Keeps typed characters from triggering the editor's shortcuts.
    if (keysGoToTextField()) return false;
    const uint8_t m = key.modifier;
    return onKeyPressed(key, m & MODIFIER_SHIFT, m & MODIFIER_ALTERNATE, m & MODIFIER_COMMAND,
                        m & MODIFIER_CONTROL);
}

bool podoVSTEditor::onKeyUp(vst2::VstKeyCode& key) {
    if (keysGoToTextField()) return false;
    const uint8_t m = key.modifier;
    return onKeyReleased(key, m & MODIFIER_SHIFT, m & MODIFIER_ALTERNATE, m & MODIFIER_COMMAND,
                         m & MODIFIER_CONTROL);
}

void podoVSTEditor::setParameter(int32_t index, float value) {
    if (podoEffect && index >= 0 && index < podoEffect->getParameterCount()) onParameterChanged(index, value);
}

void podoVSTEditor::valueChanged(CDrawContext* ctx, CControl* control) {
    if (!control) return;
    int32_t tag = control->getTag();
    float value = control->getValue();
    const float kept = value;
    // The hook may alter tag and value. If it turns 0.52 into 0.5, the control and the host both
    // get 0.5; a changed tag affects only the host's notification.
    onControlChanged(ctx, control, tag, value);
    // Written back only on a change: setValue toggles the mark of a multiple-check menu, so a
    // needless call would undo the user's choice.
    if (value != kept) control->setValue(value);
    if (podoEffect) podoEffect->notifyHostParameter(tag, value);
}
