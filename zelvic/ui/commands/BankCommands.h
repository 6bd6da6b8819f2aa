#pragma once
// The dialog the bank's re-ordering command runs; tests may script it.
#include <functional>
#include <string>

namespace ZV {
class Bank;
}

namespace ZV::Ui {

class PluginUi;

// Works on the copy it is given; returns the previous runner. Without one the
// command runs the re-ordering dialog.
using ShuffleDialogRunner = std::function<void(PluginUi& editor, Bank& working)>;
ShuffleDialogRunner setShuffleDialogRunner(ShuffleDialogRunner runner);

// Runs a save; a failure is reported as the plug-in reports exceptions and
// gives false.
bool reportedSave(PluginUi& editor, const std::function<void()>& save);

}  // namespace ZV::Ui
