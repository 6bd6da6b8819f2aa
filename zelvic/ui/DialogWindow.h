#pragma once
// What the editor's own modal dialogs share: opening a frame as a dialog
// window over the editor's, titled and centred, and running its session.
#include <memory>
#include <string>

#include "mvui/Frame.h"
#include "mvui/FramePlatform.h"

namespace ZV::Ui {

class PluginUi;

// Opens the frame at its preferred size, owned by the editor's window (or
// without owner while the editor is closed), titled and centred over it.
void openDialogWindow(MvUi::Frame& dialog, PluginUi& editor, const std::string& title, int style);
// Runs the session until it has a code and closes the window: the code, 2
// when the window went away, 0 after a quit request.
int runDialogSession(MvUi::Frame& dialog, std::unique_ptr<MvUi::ModalSession>& session);

}  // namespace ZV::Ui
