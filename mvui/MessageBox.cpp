/*
 * Routes a message to the installed presenter, else to the window layer if it has a display, else
 * to standard error with a fixed answer. The presenter is shared between threads and is read and
 * replaced under one mutex.
 */
#include "mvui/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "mvlib/Text.h"
#include "sys/gui/Gui.h"
#include "sys/win/Win.h"

namespace MvUi {

namespace {
std::mutex s_mutex;
MessagePresenter& presenter() {
    static MessagePresenter p;
    return p;
}
}  // namespace

MessageAnswer messageBox(const MessageRequest& request) {
    // The presenter is copied under the lock and called outside it, so it may show another message
    // or replace itself without deadlocking on the mutex, which is not recursive.
    MessagePresenter p;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        p = presenter();
    }
    if (p) return p(request);
    // On screen while an editor is open, or answered by a headless run.
    // Before the window layer is loaded no window of ours is open.
    Sys::Win::Platform* platform = Sys::Gui::loaded() ? &Sys::Win::Platform::get() : nullptr;
    if (platform && platform->hasDisplay()) {
        Sys::Win::Question q;
        q.owner = reinterpret_cast<uintptr_t>(request.owner);
        q.title = request.title;
        q.text = request.text;
        if (request.buttons == MessageButtons::YesNo)
            q.choices = {u"&Yes", u"&No"};
        else
            q.choices = {u"Ok"};
        const int choice = platform->ask(q).choice;
        if (request.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
        // Index 0 is the Yes button; any other result counts as No.
        return choice == 0 ? MessageAnswer::Yes : MessageAnswer::No;
    }
    std::fprintf(stderr, "%s: %s\n", MvLib::toUtf8(request.title).c_str(),
                 MvLib::toUtf8(request.text).c_str());
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

bool hasMessagePresenter() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return bool(presenter());
}

MessagePresenter setMessagePresenter(MessagePresenter p) {
    std::lock_guard<std::mutex> lock(s_mutex);
    return std::exchange(presenter(), std::move(p));
}

}  // namespace MvUi
