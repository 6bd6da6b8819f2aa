#pragma once
// The editor the plug-in is made with: questions go to the window layer's
// message dialog while a display is open; otherwise they are logged and take
// their safe answer, no button chosen. The plug-in's entry file installs
// the factory, so that the engine never knows this module.
#include <memory>

#include "zelvic/ui/Editor.h"

namespace ZV::Ui {

class DialogEditor : public Editor {
  public:
    using Editor::Editor;

    bool askYesNo(const std::u16string& title, const std::u16string& text, int flags) override;
    // A box closed without a choice, and every box without a display, answer
    // the index after the last button; nothing is remembered.
    int messageBox(const std::u16string& title, const std::u16string& text,
                   const std::vector<std::u16string>& buttons, int flags, bool* remember) override;
};

// For Zelvic::setEditorFactory.
std::unique_ptr<EditorObject> makeEditor(Zelvic& sampler);

}  // namespace ZV::Ui
