/*
 * Puts the editor's questions to the window layer's message dialog, with askYesNo resting on
 * messageBox; without a display the question goes to stderr and no choice comes back.
 */
#include "zelvic/ui/DialogEditor.h"

#include <cstdio>

#include "mvlib/Text.h"
#include "sys/gui/Gui.h"
#include "sys/win/Win.h"

namespace ZV::Ui {

bool DialogEditor::askYesNo(const std::u16string& title, const std::u16string& text, int flags) {
    // Yes is index 0 and no choice comes back as 1, the count of buttons, so only a press of Yes
    // gives true.
    return messageBox(title, text, {u"&Yes"}, flags, nullptr) <= 0;
}

int DialogEditor::messageBox(const std::u16string& title, const std::u16string& text,
                             const std::vector<std::u16string>& buttons, int, bool* remember) {
    const int none = int(buttons.size());
    // The plain dialog has no remember tick.
    if (remember) *remember = false;
    // Before the window layer is loaded no window of ours is open.
    Sys::Win::Platform* platform = Sys::Gui::loaded() ? &Sys::Win::Platform::get() : nullptr;
    if (!platform || !platform->hasDisplay()) {
        std::fprintf(stderr, "%s: %s\n", MvLib::toUtf8(title).c_str(), MvLib::toUtf8(text).c_str());
        return none;
    }
    Sys::Win::Question q;
    q.title = title;
    q.text = text;
    q.choices = buttons;
    const Sys::Win::Answer a = platform->ask(q);
    // Anything outside the list becomes none: with two buttons, -1 and 2 both answer 2.
    return a.choice >= 0 && a.choice < none ? a.choice : none;
}

std::unique_ptr<EditorObject> makeEditor(Zelvic& sampler) {
    return std::make_unique<DialogEditor>(sampler);
}

}  // namespace ZV::Ui
