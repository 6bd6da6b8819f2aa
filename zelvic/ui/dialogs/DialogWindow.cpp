/*
 * Runs a frame as a modal dialog over the editor's window and boils its end down to true or false.
 * runModal opens, titles and centres the window, then stays in a session until end() stops it, for
 * instance from onKeyDown. The code is also kept in code_, which outlives the session.
 */
#include "zelvic/ui/dialogs/DialogWindow.h"

#include "mvui/view/KeyCode.h"
#include "sys/win/Win.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

Sys::Win::Window* windowOf(const MvUi::Frame* f) {
    if (!f || !f->isOpen()) return nullptr;
    return Sys::Win::Platform::get().windowOf(reinterpret_cast<uintptr_t>(f->nativeWindow()));
}

bool isPlainKey(const MvUi::KeyCode& key, uint8_t virtualKey) {
    return key.character == 0 && key.virtualKey == virtualKey && key.modifiers == 0;
}

}  // namespace

ModalDialogFrame::ModalDialogFrame(MvUi::Layout* layout)
    : MvUi::Frame(MvUi::Rect(0, 0, 100, 100), nullptr, layout) {}

ModalDialogFrame::~ModalDialogFrame() {
    session_.reset();
}

bool ModalDialogFrame::runModal(PluginUi& editor, const std::string& title, int style) {
    // This reference keeps the frame alive through close() to the read of code_ in the return.
    MvLib::SharedRef<MvUi::Frame> hold(this);
    code_ = 0;
    MvUi::Point size;
    getPreferredSize(size);
    openOwned(MvUi::Rect(0, 0, size.x, size.y), editor.frame(), style);
    if (Sys::Win::Window* w = windowOf(this)) {
        w->setTitle(title);
        if (Sys::Win::Window* o = windowOf(editor.frame())) {
            const Sys::Win::Point at = o->toScreen(Sys::Win::Point{0, 0});
            // An owner 1000 wide at x 200 and a dialog 400 wide give 200 + (1000 - 400) / 2 = 500.
            w->move(Sys::Win::Point{at.x + (o->width() - w->width()) / 2,
                                    at.y + (o->height() - w->height()) / 2});
        }
    }
    int code = 0;
    try {
        session_ = beginModalSession();
        code = session_->run(true);
    } catch (...) {
        session_.reset();
        close();
        throw;
    }
    // The owner takes input again before the window goes.
    session_.reset();
    close();
    // A nonzero code from end() wins; the session's own result counts only while code_ is still 0.
    return (code_ ? code_ : code) == 1;
}

void ModalDialogFrame::end(int code) {
    code_ = code;
    if (session_) session_->end(code);
}

int ModalDialogFrame::onKeyDown(const MvUi::KeyCode& key) {
    const int r = MvUi::Frame::onKeyDown(key);
    if (r != -1) return r;
    if (isPlainKey(key, MvUi::kVKeyReturn)) {
        end(1);
        return 1;
    }
    if (isPlainKey(key, MvUi::kVKeyEscape)) {
        end(2);
        return 1;
    }
    return -1;
}

}  // namespace ZV::Ui
