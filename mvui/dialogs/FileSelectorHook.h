#pragma once
// The file dialog's own controls (play, preview, copy check boxes) reach
// the selector's runner as hook messages: the dialog opening, clicks,
// the playback timer and selection changes. The dialog's window side is
// an interface, so the handler runs the same against any dialog.
#include <cstdint>
#include <string>

#include "mvui/dialogs/FileSelector.h"
#include "mvui/view/BaseObject.h"

namespace MvUi {

enum FileDialogControl : int {
    kAutoPlayBox = 9924,
    kPreviewBox = 9925,
    kPlayButton = 9926,
    kPlayProgress = 9927,
    kCopyContentBox = 9928,
};

enum FileDialogHookMessage : uint32_t {
    kHookInitDialog = 0x110,
    kHookCommand = 0x111,
    kHookTimer = 0x113,
    kHookNotify = 0x4E,
};

// The notification code of a new selection.
constexpr int kHookSelectionChanged = -602;

// What a notify message's lParam points at.
struct FileDialogNotification {
    void* from = nullptr;
    uintptr_t id = 0;
    int code = 0;
};

// The hook dialog's window: its check boxes and the selected file of the
// dialog it belongs to.
class FileDialogWindow {
  public:
    virtual ~FileDialogWindow() = default;
    virtual void checkButton(int id, unsigned state) = 0;
    // 1 checked; anything else counts as unchecked.
    virtual unsigned isButtonChecked(int id) = 0;
    // The path of the selection, whole; empty when the dialog has none.
    virtual std::u16string getFilePath() = 0;

    // Where the hook procedure keeps its runner.
    FileSelector::Impl* userData = nullptr;
};

// The caller's side of one selector run.
class FileSelectCallbacks {
  public:
    virtual ~FileSelectCallbacks() = default;
    virtual void selectionChanged(FileSelector*, const char16_t* /*path*/) {}
    // A handle, -1 when refused.
    virtual intptr_t startPlaying(FileSelector*, const char16_t* /*path*/) { return -1; }
    virtual void stopPlaying(FileSelector*, intptr_t /*handle*/) {}
    // Negative once the playback is over.
    virtual double playbackPosition(FileSelector*, intptr_t /*handle*/) { return 0.0; }
    // The dialog ended without a choice.
    virtual void ended(FileSelector*, int) {}
    // The dialog ended, accepted or not; a cancel also tells ended.
    virtual void finished(FileSelector* selector, bool accepted) {
        if (!accepted) ended(selector, 0);
    }
};

// The runner of one dialog.
class FileSelector::Impl : public Notified {
  public:
    Impl(FileSelector* selector, FileSelectCallbacks* callbacks) : selector(selector), callbacks(callbacks) {}
    virtual ~Impl() = default;

    // The newer dialog's control events, also used with no dialog here.
    // The check boxes keep their state in the selector.
    virtual long OnCheckButtonToggled(void* dialog, int id, bool checked);
    virtual long OnButtonClicked(void* dialog, int id) = 0;
    // Stops a playback; a path goes to the callbacks and, with auto play,
    // is played. Null when the dialog gave no path.
    virtual void selectionChanged(const char16_t* path) = 0;

    // Always 0: the dialog goes on with its own handling.
    intptr_t hookMessage(FileDialogWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // At kHookInitDialog lParam is the runner, kept in the window; every
    // message then goes to it. 0 while the window has none.
    static intptr_t hookProc(FileDialogWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    FileSelector* selector;
    FileSelectCallbacks* callbacks;
    FileDialogWindow* hookWindow = nullptr;
    intptr_t playHandle = -1;
};

}  // namespace MvUi
