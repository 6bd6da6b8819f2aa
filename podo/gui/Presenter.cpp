/*
 * Turns message boxes and file dialogs into a Question for the window layer's ask() and translates
 * the Answer back. For a message box the answer is an index into the button list built from the
 * type; for a file dialog it is a list of paths. Both fall back to defaultOwner when the caller
 * names no owner.
 */
#include "podo/gui/Presenter.h"

#include <vector>

#include "podo/gui/Wnd.h"
#include "sys/os/Module.h"
#include "sys/win/Text.h"

namespace {

struct Button {
    const char16_t* label;
    int32_t id;
};

// The order matters: the labels go out in this order and the answer comes back as an index into
// the same list. For kPodoMbYesNoCancel, choice 1 is kPodoIdNo.
std::vector<Button> buttonsOf(uint32_t type) {
    switch (type & kPodoMbButtonMask) {
        case kPodoMbOkCancel:
            return {{u"OK", kPodoIdOk}, {u"Cancel", kPodoIdCancel}};
        case kPodoMbAbortRetryIgnore:
            return {{u"Abort", kPodoIdAbort}, {u"Retry", kPodoIdRetry}, {u"Ignore", kPodoIdIgnore}};
        case kPodoMbYesNoCancel:
            return {{u"Yes", kPodoIdYes}, {u"No", kPodoIdNo}, {u"Cancel", kPodoIdCancel}};
        case kPodoMbYesNo:
            return {{u"Yes", kPodoIdYes}, {u"No", kPodoIdNo}};
        case kPodoMbRetryCancel:
            return {{u"Retry", kPodoIdRetry}, {u"Cancel", kPodoIdCancel}};
        default:
            return {{u"OK", kPodoIdOk}};
    }
}

// Closing the box without a button answers as Escape would.
int32_t closedAnswer(uint32_t type) {
    switch (type & kPodoMbButtonMask) {
        case kPodoMbOk:
            return kPodoIdOk;
        // This box has no Cancel button, so closing it gives the id of one it does have.
        case kPodoMbAbortRetryIgnore:
            return kPodoIdAbort;
        case kPodoMbYesNo:
            return kPodoIdNo;
        default:
            return kPodoIdCancel;
    }
}

uintptr_t ownerId(podoWnd* owner) {
    return owner && owner->handle() ? owner->handle()->nativeId() : 0;
}

// The folder of the plug-in this code is linked into, or empty.
std::string pluginFolder() {
    std::string path;
    void* base = nullptr;
    // The function's own address identifies the module, so the result is the binary holding this
    // code, whatever program loaded it.
    if (!Sys::Os::moduleOfAddress(reinterpret_cast<const void*>(&pluginFolder), path, base)) return {};
    const std::size_t slash = path.find_last_of('/');
    // A file directly under the root counts as having no folder: "/a.so" gives an empty string,
    // "/x/y/a.so" gives "/x/y".
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

int32_t podoScreenPresenter::messageBox(podoWnd* owner, const char* title, const char* text, uint32_t type) {
    Sys::Win::Question q;
    q.kind = Sys::Win::Question::Kind::Message;
    // The fallback depends on the pointer alone; an owner given without a window handle yields id
    // 0.
    q.owner = ownerId(owner ? owner : defaultOwner);
    q.title = Sys::Win::utf8ToUtf16(title ? title : "");
    q.text = Sys::Win::utf8ToUtf16(text ? text : "");
    const std::vector<Button> buttons = buttonsOf(type);
    for (const Button& b : buttons) q.choices.emplace_back(b.label);
    const Sys::Win::Answer a = Sys::Win::Platform::get().ask(q);
    // A choice outside the list means that no button was pressed.
    if (a.choice < 0 || a.choice >= int(buttons.size())) return closedAnswer(type);
    return buttons[std::size_t(a.choice)].id;
}

podoDialogAnswer podoScreenPresenter::fileDialog(const podoFileDialogRequest& r, std::string& chosen) {
    Sys::Win::Question q;
    q.kind = r.save ? Sys::Win::Question::Kind::SaveFile : Sys::Win::Question::Kind::OpenFile;
    q.owner = ownerId(r.owner ? r.owner : defaultOwner);
    q.title = Sys::Win::utf8ToUtf16(r.title);
    for (const podoFileFilter& f : r.filters)
        q.choices.push_back(Sys::Win::utf8ToUtf16(f.name + "|" + f.pattern));
    q.initial = Sys::Win::utf8ToUtf16(r.folder.empty() ? r.fileName : r.folder + "/" + r.fileName);
    if (const std::string own = pluginFolder(); !own.empty()) q.places.push_back(own);
    const Sys::Win::Answer a = Sys::Win::Platform::get().ask(q);
    // On cancel, chosen keeps what the caller had in it.
    if (a.paths.empty()) return podoDialogAnswer::Cancelled;
    chosen = a.paths.front();
    return podoDialogAnswer::Chosen;
}
