/*
 * Builds a message request and has it answered in one of three ways: by the installed presenter,
 * by a dialog on the screen, or by a line on standard error that takes the last button. All three
 * answer with an index into the request's button list. The presenter slot is shared by the whole
 * program and is touched only under the mutex.
 */
#include "mvui/dialogs/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "mvlib/Text.h"
#include "mvui/rfqd/Controls.h"
#include "mvui/rfqd/Icons.h"
#include "mvui/rfqd/LayoutEngine.h"
#include "mvui/view/Frame.h"
#include "mvui/view/FramePlatform.h"
#include "sys/gui/Gui.h"
#include "sys/win/Win.h"

namespace MvUi {

namespace {
// Guards the slot below, not the presenter's run.
std::mutex s_mutex;
MessagePresenter& presenter() {
    static MessagePresenter p;
    return p;
}

struct Label {
    std::u16string text;
    bool isDefault = false;
    bool isCancel = false;
};

// "+" first, then "-": "+-x" is both, "-+x" a cancel button reading "+x".
Label parse(std::u16string s) {
    Label l;
    if (!s.empty() && s[0] == u'+') {
        l.isDefault = true;
        s.erase(0, 1);
    }
    if (!s.empty() && s[0] == u'-') {
        l.isCancel = true;
        s.erase(0, 1);
    }
    l.text = std::move(s);
    return l;
}

// The label as the user sees it: "&Yes" gives "Yes" and "A&&B" gives "A&B". A lone "&" at the end
// has nothing to mark and stays.
std::u16string shown(const std::u16string& label) {
    std::u16string out;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == u'&' && i + 1 < label.size()) ++i;
        out += label[i];
    }
    return out;
}

// A valid number wins over a label. When neither fits, the last button is the answer, as with no
// display.
int32_t scripted(const MessagePresenter& p, const MessageRequest& r, bool* checked) {
    const MessageReply reply = p(r);
    const int32_t last = int32_t(r.buttons.size()) - 1;
    int32_t answer = last;
    if (reply.button >= 0 && reply.button <= last) {
        answer = reply.button;
    } else if (!reply.label.empty()) {
        for (int32_t i = 0; i <= last; ++i) {
            const std::u16string t = parse(r.buttons[std::size_t(i)]).text;
            // A button given as "+&Yes" answers to "+&Yes", "&Yes" and "Yes". With equal labels
            // the first button is taken.
            if (reply.label == r.buttons[std::size_t(i)] || reply.label == t || reply.label == shown(t)) {
                answer = i;
                break;
            }
        }
    }
    if (r.checkBox && checked && reply.checked) *checked = *reply.checked;
    return answer;
}

int32_t shownOnScreen(const MessageRequest& r, bool* checked) {
    rfqd::layout_engine layout(r.title);
    layout.append(rfqd::image(rfqd::system_icon([&] {
        // The masked value must equal one icon flag exactly; none or a combination of them selects
        // 0.
        switch (r.flags & kMessageIconMask) {
            case kMessageInformation:
                return int32_t(rfqd::icon_information);
            case kMessageWarning:
                return int32_t(rfqd::icon_warning);
            case kMessageQuestion:
                return int32_t(rfqd::icon_question);
            default:
                return int32_t(0);
        }
    }())));
    layout.append(rfqd::columnbreak());
    layout.append(r.text);
    layout.append(rfqd::sectionbreak()).append(rfqd::spacer(12)).append(rfqd::columnbreak());
    rfqd::group row;
    row.set_alignment(rfqd::align_centre).set_uniform_width(true);
    for (std::size_t i = 0; i < r.buttons.size(); ++i) {
        const Label l = parse(r.buttons[i]);
        const uint32_t style = rfqd::ws_tabstop | (l.isDefault ? rfqd::bs_defpushbutton : 0);
        const uint32_t flags = (l.isDefault ? rfqd::basic_button::default_flag : 0u) |
                               (l.isCancel ? rfqd::basic_button::cancel_flag : 0u);
        // The button's index doubles as its id, which ties the result of the layout's run to the
        // caller's list.
        row.append(rfqd::basic_button(l.text, style, uint32_t(i), flags));
    }
    layout.append(row);
    // Stands in when the caller passed no variable. It is declared out here because the check box
    // keeps a pointer to it while the dialog runs.
    bool local = false;
    if (r.checkBox) {
        bool* bound = checked ? checked : &local;
        layout.append(rfqd::sectionbreak()).append(rfqd::basic_check_box(r.checkLabel, bound));
    }
    uintptr_t owner = 0;
    if (r.owner && r.owner->platform())
        owner = reinterpret_cast<uintptr_t>(r.owner->platform()->nativeWindow());
    return layout.run(owner);
}

}  // namespace

int32_t messageBox(Frame* owner, const std::u16string& title, const std::u16string& text,
                   const std::vector<std::u16string>& buttons, uint32_t flags, bool* checked,
                   const std::u16string& checkLabel) {
    MessageRequest r;
    r.owner = owner;
    r.title = title;
    r.text = text;
    // A dialog without buttons could not be dismissed.
    r.buttons = buttons.empty() ? std::vector<std::u16string>{u"Ok"} : buttons;
    r.flags = flags;
    r.checkBox = (flags & kMessageCheckBox) != 0;
    // The order matters: the caller's variable is read only when the flag is set and the pointer
    // is not null.
    r.checked = r.checkBox && checked && *checked;
    r.checkLabel = checkLabel.empty() ? std::u16string(kDefaultCheckLabel) : checkLabel;

    MessagePresenter p;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Copied under the lock and called after its release, so a presenter may itself show a
        // message or replace the presenter without locking the mutex twice.
        p = presenter();
    }
    if (p) return scripted(p, r, checked);
    // Before the window layer is loaded no window of ours is open: a host's
    // scan never loads it for a message.
    Sys::Win::Platform* platform = Sys::Gui::loaded() ? &Sys::Win::Platform::get() : nullptr;
    // The platform is asked for its display only if the layer was already loaded; the null pointer
    // otherwise leads to the standard error path.
    if (platform && platform->hasDisplay()) return shownOnScreen(r, checked);
    std::fprintf(stderr, "%s: %s\n", MvLib::toUtf8(title).c_str(), MvLib::toUtf8(text).c_str());
    return int32_t(r.buttons.size()) - 1;
}

bool hasMessagePresenter() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return bool(presenter());
}

MessagePresenter setMessagePresenter(MessagePresenter p) {
    std::lock_guard<std::mutex> lock(s_mutex);
    // Old and new change places under one lock, so no other thread can slip in between.
    return std::exchange(presenter(), std::move(p));
}

}  // namespace MvUi
