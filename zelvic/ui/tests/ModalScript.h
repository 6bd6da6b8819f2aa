#pragma once
// Modal dialogs on the headless window part: the next modal session runs a
// script of synthetic events on the dialog's frame instead of waiting for a
// window system, and answers 2 once the script pressed the close box and
// the dialog let the window go.
#include <functional>
#include <memory>

#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/FramePlatform.h"

namespace UiTest {

inline std::function<void(MvUi::Frame&)> sessionScript;
inline bool windowClosed = false;

class ModalPlatform : public MvUiTest::HeadlessPlatform {
  public:
    class Session : public MvUi::ModalSession {
      public:
        explicit Session(MvUi::Frame* f) : frame_(f) {}
        int run(bool) override {
            if (!code_ && sessionScript) {
                auto script = std::move(sessionScript);
                sessionScript = nullptr;
                script(*frame_);
            }
            return code_ ? code_ : windowClosed ? 2 : 0;
        }
        void end(int code) override { code_ = code; }

      private:
        MvUi::Frame* frame_;
        int code_ = 0;
    };
    std::unique_ptr<MvUi::ModalSession> beginModalSession() override {
        return std::make_unique<Session>(frame);
    }
};

inline MvUi::FramePlatform* modalPart() {
    return new ModalPlatform;
}

// The close box: the window goes only when the dialog lets it.
inline void pressCloseBox(MvUi::Frame& f) {
    if (f.canClose()) windowClosed = true;
}

// Frames of this scope open on the modal part; no script is left behind.
struct ModalScope {
    ModalScope() {
        MvUi::setFramePlatformFactory(&modalPart);
        windowClosed = false;
        sessionScript = nullptr;
    }
    ~ModalScope() {
        sessionScript = nullptr;
        MvUi::setFramePlatformFactory(nullptr);
    }
};

inline MvUi::KeyCode keyOf(char16_t character, uint8_t virtualKey, uint8_t modifiers = 0) {
    MvUi::KeyCode k;
    k.character = character;
    k.virtualKey = virtualKey;
    k.modifiers = modifiers;
    return k;
}

}  // namespace UiTest
