#pragma once
// Test support: a native edit driven from a script. Installed for a scope,
// it records every request and plays typing, Return, Escape, Tab and the
// loss of focus the way the platform's edit does.
#include <vector>

#include "mvui/controls/TextEdit.h"

namespace MvUiTest {

using namespace MvUi;

class FakeTextEdit : public PlatformTextEdit {
  public:
    FakeTextEdit(TextEdit& edit, const Request& request);
    ~FakeTextEdit() override;

    const std::u16string& getText() const override { return text_; }
    void setText(const std::u16string& text) override;
    bool hasWindow() const override { return open_; }
    void detach() override { edit_ = nullptr; }

    // Each character through the edit's filter; a live edit commits after
    // every change.
    void type(std::u16string_view chars);
    void replaceAll(const std::u16string& text);
    void pressReturn();
    void pressEscape();
    void loseFocus();
    // As a Tab key event to the frame; answers what the frame answered.
    int pressTab(bool shift = false);

    Request request;
    int textSets = 0;  // times the edit set the window's text

  private:
    void changed();
    TextEdit* edit_;
    std::u16string text_;
    bool open_ = true;
};

// Installs the fake's factory for a scope and keeps the edits it made.
class ScopedFakeTextEdits {
  public:
    ScopedFakeTextEdits();
    ~ScopedFakeTextEdits();
    ScopedFakeTextEdits(const ScopedFakeTextEdits&) = delete;
    ScopedFakeTextEdits& operator=(const ScopedFakeTextEdits&) = delete;

    // The latest edit made, or null.
    FakeTextEdit* last() const { return made.empty() ? nullptr : made.back().get(); }
    std::vector<MvLib::SharedRef<FakeTextEdit>> made;

  private:
    PlatformTextEdit::Factory previous_;
};

}  // namespace MvUiTest
