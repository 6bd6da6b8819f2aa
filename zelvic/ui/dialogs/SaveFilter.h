#pragma once
// The editor between the document code and the user when files are written
// or cannot be found: the overwrite question with its "Save As" way out, the
// locate dialog for a missing file, and the question after a failed one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zelvic/docs/FileTypes.h"
#include "zelvic/docs/Policies.h"
#include "zelvic/model/Bank.h"
#include "zelvic/ui/dialogs/ProgressScreen.h"

namespace MvUi {
class Frame;
class FileSelectCallbacks;
}  // namespace MvUi

namespace ZV::Ui {

class PluginUi;

// One run of the open or save dialog as the editor asks for it.
struct FileDialogRequest {
    enum Mode : int { Open = 0, Save = 1, Folder = 2 };
    // The dialog's own controls: auto play with its play button, search.
    enum : std::uint32_t { kPlayControls = 1, kSearchButton = 8 };

    MvUi::Frame* owner = nullptr;
    int mode = Open;
    std::u16string title;
    // The only filter and the default one; null shows every file.
    const FileType* filter = nullptr;
    std::u16string folder;
    std::u16string name;
    std::uint32_t customControls = 0;
    MvUi::FileSelectCallbacks* callbacks = nullptr;
};

// The chosen path, or nothing when the dialog was cancelled.
using FileDialogRunner = std::function<std::optional<std::u16string>(const FileDialogRequest&)>;
// Replaces the runner (tests script it); returns the previous one. Without
// one the toolkit's file dialog shows while the owner is open, and a dialog
// without an open owner is cancelled.
FileDialogRunner setFileDialogRunner(FileDialogRunner runner);
std::optional<std::u16string> runFileDialog(const FileDialogRequest& request);

// The folder and file name a dialog starts at, from a path made safe first.
void startAt(FileDialogRequest& request, const std::u16string& path);

class UiSaveFilter : public SaveFilter {
  public:
    enum Policy : std::int32_t { Ask = 0, Overwrite = 1, Keep = 2 };

    // Empties the editor's scratch bank: previews are gone before any write.
    UiSaveFilter(PluginUi* editor, std::int32_t policy);

    void progress(const std::u16string& action, const std::u16string& item) override {
        process.progress(action, item);
    }
    void progress(const std::u16string& text) override { process.progress(text); }
    void finished() override { process.finished(); }

    bool mayOverwrite(const std::u16string& path, std::u16string& newPath, std::int32_t reason) override;

    std::int32_t policies[2];
    PluginUi* editor;
    UiProcess process;
};

class UiFindMissing : public FindMissing {
  public:
    explicit UiFindMissing(PluginUi* editor) : editor(editor) {}

    bool locate(std::u16string& path) override;
    // Asked with the failure current: true goes on loading.
    bool skipFailed(const std::u16string& title) override;

    PluginUi* editor;
    bool stopAsking = false;
    bool aborted = false;
};

// "Error: " and what the exception being handled says.
std::u16string currentErrorText();

}  // namespace ZV::Ui
