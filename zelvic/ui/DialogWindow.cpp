/*
 * Opens the editor's dialogs over its window and runs their modal sessions; openDialogWindow comes
 * first, since runDialogSession only runs and closes the frame.
 */
#include "zelvic/ui/DialogWindow.h"

#include "sys/win/Win.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

Sys::Win::Window* windowOf(const MvUi::Frame* f) {
    if (!f || !f->isOpen()) return nullptr;
    return Sys::Win::Platform::get().windowOf(reinterpret_cast<uintptr_t>(f->nativeWindow()));
}

}  // namespace

void openDialogWindow(MvUi::Frame& dialog, PluginUi& editor, const std::string& title, int style) {
    MvUi::Point size;
    dialog.getPreferredSize(size);
    dialog.openOwned(MvUi::Rect(0, 0, size.x, size.y), editor.frame(), style);
    if (Sys::Win::Window* w = windowOf(&dialog)) {
        w->setTitle(title);
        if (Sys::Win::Window* o = windowOf(editor.frame())) {
            const Sys::Win::Point at = o->toScreen(Sys::Win::Point{0, 0});
            // An owner at x 100 and 800 wide puts a 300 wide dialog at 100 + 250 = 350; a wider
            // dialog sticks out evenly on both sides.
            w->move(Sys::Win::Point{at.x + (o->width() - w->width()) / 2,
                                    at.y + (o->height() - w->height()) / 2});
        }
    }
}

int runDialogSession(MvUi::Frame& dialog, std::unique_ptr<MvUi::ModalSession>& session) {
    // Keeps the frame alive through its own close, even if a handler drops another reference
    // during the run.
    MvLib::SharedRef<MvUi::Frame> hold(&dialog);
    int code = 0;
    try {
        session = dialog.beginModalSession();
        code = session->run(true);
    } catch (...) {
        session.reset();
        dialog.close();
        throw;
    }
    // The owner takes input again before the window goes.
    session.reset();
    dialog.close();
    return code;
}

}  // namespace ZV::Ui
