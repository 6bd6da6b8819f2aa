#pragma once
// Progress of the editor's loads and saves: nothing shows for a quick one;
// a report 800 ms or more after the start opens a small modal window over
// the editor with the latest text and an abort button. One window serves
// every process alive on its thread.
#include <cstdint>
#include <string>
#include <thread>

#include "mvlib/RefCounted.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/view/Frame.h"
#include "zelvic/model/Bank.h"

namespace ZV::Ui {

class PluginUi;

// Thrown by a report after the user aborted or the window went away. Not a
// std::exception, so that generic handlers of the loaders let it through.
struct AbortLoading {};

class UiProcess : public ProcessCallbacks {
  public:
    class LoadSaveScreen;

    UiProcess(PluginUi* editor, bool isSave);
    ~UiProcess() override;
    UiProcess(const UiProcess&) = delete;
    UiProcess& operator=(const UiProcess&) = delete;

    void progress(const std::u16string& action, const std::u16string& item) override;
    // May throw AbortLoading.
    void progress(const std::u16string& text) override;
    void finished() override {}

    // Whether this process may show anything: an open editor window, a
    // display, and the editor's own thread (hosts restore chunks elsewhere).
    bool canShow() const { return canShow_; }
    LoadSaveScreen* screen() const { return screen_.get(); }
    bool isSave() const { return isSave_ != 0; }

    // Monotonic time in 100-ns ticks; tests put in their own.
    using Clock = std::int64_t (*)();
    static Clock setClock(Clock clock);
    static std::int64_t now();
    // The screen of the calling thread, or null.
    static LoadSaveScreen* threadScreen();

  private:
    MvLib::SharedRef<LoadSaveScreen> acquireScreen();

    PluginUi* editor_;
    MvLib::SharedRef<LoadSaveScreen> screen_;
    std::int64_t start_;
    std::int32_t isSave_;
    bool canShow_;
};

class UiProcess::LoadSaveScreen : public MvUi::Frame, private MvUi::ControlListener {
  public:
    // Builds, styles and opens the window owned by the editor's, and makes
    // it modal: the editor's window takes no input while it stands.
    LoadSaveScreen(PluginUi* editor, bool isSave);
    ~LoadSaveScreen() override;

    MvUi::TextLabel* label() const { return label_.get(); }
    MvUi::ModalSession* session() const { return session_.get(); }
    // The abort button's press, for tests that do not click.
    void abort() { valueChanged(nullptr); }

  private:
    friend class UiProcess;
    void valueChanged(MvUi::Control* control) override;
    // The last process let go: the window closes and the editor's takes
    // input again. The session holds the frame, so it must go first.
    void shutDown();

    int holders_ = 0;

    MvLib::SharedRef<MvUi::TextLabel> label_;
    std::unique_ptr<MvUi::ModalSession> session_;
};

// The thread the editor's window belongs to, recorded when it opens.
bool onEditorThread(const PluginUi* editor);
// Whether the user can be asked now: an open editor window on this thread
// and a display. Otherwise questions take their headless answers.
bool canAskUser(const PluginUi* editor);

}  // namespace ZV::Ui
