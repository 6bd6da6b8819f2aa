/*
 * Turns the messages of the dialog's hook window into calls on its runner. hookProc stores the
 * runner in the window when the dialog opens and sends each later message to hookMessage through
 * it. From there check box clicks update the selector, while the play button, the timer and new
 * selections go to the runner's own methods.
 */
#include "mvui/dialogs/FileSelectorHook.h"

namespace MvUi {

long FileSelector::Impl::OnCheckButtonToggled(void*, int id, bool checked) {
    const uint8_t v = checked ? 1 : 0;
    if (id == kAutoPlayBox)
        selector->autoPlay = v;
    else if (id == kPreviewBox)
        selector->preview = v;
    else if (id == kCopyContentBox)
        selector->copyContent = v;
    return 0;
}

intptr_t FileSelector::Impl::hookMessage(FileDialogWindow* window, uint32_t message, uintptr_t wParam,
                                         intptr_t lParam) {
    switch (message) {
        case kHookInitDialog:
            hookWindow = window;
            if (!window) break;
            // Only boxes that were asked for are set; the others may not exist in the dialog.
            if (selector->customControls & 0x1) window->checkButton(kAutoPlayBox, selector->autoPlay);
            if (selector->customControls & 0x2) window->checkButton(kPreviewBox, selector->preview);
            if (selector->customControls & 0x4) window->checkButton(kCopyContentBox, selector->copyContent);
            break;
        case kHookCommand: {
            // The high word is the notification code, and only 0, a click, is taken. The low word
            // is the control's id.
            if ((wParam >> 16 & 0xFFFF) != 0 || !window) break;
            const int id = int(wParam & 0xFFFF);
            if (id == kAutoPlayBox || id == kPreviewBox || id == kCopyContentBox)
                OnCheckButtonToggled(nullptr, id, window->isButtonChecked(id) == 1);
            else if (id == kPlayButton)
                OnButtonClicked(nullptr, kPlayButton);
            break;
        }
        case kHookTimer:
            notify(nullptr, kMsgTimerFired);
            break;
        case kHookNotify: {
            const auto* n = reinterpret_cast<const FileDialogNotification*>(lParam);
            // Checked before the path is fetched, so a run without callbacks never asks the window
            // for it.
            if (!callbacks || !n || n->code != kHookSelectionChanged || !window) break;
            // Whole, whatever its length: a fixed buffer would cut it.
            const std::u16string path = window->getFilePath();
            // The pointer belongs to the local string and is valid only during this call.
            selectionChanged(path.empty() ? nullptr : path.c_str());
            break;
        }
        default:
            break;
    }
    return 0;
}

intptr_t FileSelector::Impl::hookProc(FileDialogWindow* window, uint32_t message, uintptr_t wParam,
                                      intptr_t lParam) {
    if (!window) return 0;
    // Only this message carries the runner in lParam; for others it means something else, so the
    // window has to remember it.
    if (message == kHookInitDialog) window->userData = reinterpret_cast<FileSelector::Impl*>(lParam);
    FileSelector::Impl* runner = window->userData;
    return runner ? runner->hookMessage(window, message, wParam, lParam) : 0;
}

}  // namespace MvUi
