#pragma once
// The plug-in's message dialog. Every dialog goes through one presenter: the
// editor shows it on screen, a headless host or a test answers it. Never
// called from the audio thread.
#include <functional>
#include <string>

namespace MvUi {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
    void* owner = nullptr;  // native window, or null
    std::u16string title;
    std::u16string text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

using MessagePresenter = std::function<MessageAnswer(const MessageRequest&)>;

// Shows the message through the current presenter. Without one it goes to
// the window layer while a display is open (an editor, or a headless run's
// script); otherwise the message is written to standard error and answered
// Ok (No for a question), since there is no screen to ask on.
MessageAnswer messageBox(const MessageRequest& request);

// Replaces the presenter; returns the previous one.
MessagePresenter setMessagePresenter(MessagePresenter presenter);
bool hasMessagePresenter();

}  // namespace MvUi
