#pragma once
// The plug-in's message dialog: an optional icon, the text (which may hold
// one link), a centred row of buttons and, on request, a check box. It
// blocks until a button is pressed. Never called from the audio thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace MvUi {

class Frame;

// Flags: the icon in the low three bits, and the check box.
enum : uint32_t {
    kMessageInformation = 1,
    kMessageWarning = 2,
    kMessageQuestion = 4,
    kMessageIconMask = 7,
    kMessageCheckBox = 0x40,
};

// The check box's label when none is given.
inline constexpr const char16_t* kDefaultCheckLabel = u"Do not show this message again";

// A message as the dialog would show it, for a script.
struct MessageRequest {
    Frame* owner = nullptr;
    std::u16string title;
    std::u16string text;
    std::vector<std::u16string> buttons;  // as given, prefixes included; never empty
    uint32_t flags = 0;
    bool checkBox = false;
    bool checked = false;  // the box's state at the start
    std::u16string checkLabel;
};

// A script's answer: a button by its number or by its label (as given or
// as shown, without "&"), and the check box's state when it is clicked.
struct MessageReply {
    int button = -1;
    std::u16string label;
    std::optional<bool> checked;
};

using MessagePresenter = std::function<MessageReply(const MessageRequest&)>;

// Shows the dialog and answers the number of the button pressed, 0 when it
// was closed without one. A label starting with "+" is the default button
// (Return), then a "-" the cancel button (Escape, and the close box); "&"
// marks a mnemonic. An empty list shows one "Ok". The box shows with
// kMessageCheckBox; checked (may be null) gives its state at the start and
// takes it at every click, and is neither read nor written without the flag.
//
// A presenter (a test's script) answers first. Without one the dialog shows
// while a display is open (an editor, or a headless run driven by its
// script); otherwise the message goes to standard error and takes the last
// button, the safe answer of every list the program passes.
int32_t messageBox(Frame* owner, const std::u16string& title, const std::u16string& text,
                   const std::vector<std::u16string>& buttons, uint32_t flags, bool* checked = nullptr,
                   const std::u16string& checkLabel = {});

// Replaces the presenter; returns the previous one.
MessagePresenter setMessagePresenter(MessagePresenter presenter);
bool hasMessagePresenter();

}  // namespace MvUi
