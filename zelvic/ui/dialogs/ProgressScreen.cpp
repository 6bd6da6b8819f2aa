#include "zelvic/ui/dialogs/ProgressScreen.h"

#include "mvui/controls/Button.h"
#include "mvui/controls/Switch.h"
#include "mvui/view/Layout.h"
#include "mvui/view/UiClock.h"
#include "sys/win/Win.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

// A plain pointer: the processes hold the screen, the slot only finds it.
thread_local UiProcess::LoadSaveScreen* tlsScreen = nullptr;

std::int64_t monotonicNow() {
    return MvUi::uiClockNow();
}
UiProcess::Clock clock_ = &monotonicNow;

constexpr std::int64_t kShowAfterTicks = 800 * 10000;

// Keeps the grid's second column free for the label's growth.
class Gap : public MvUi::View {
  public:
    MvUi::Point& getPreferredSize(MvUi::Point& out) override {
        out = MvUi::Point(1, 1);
        return out;
    }
};

Sys::Win::Window* windowOf(const MvUi::Frame& f) {
    if (!f.isOpen()) return nullptr;
    return Sys::Win::Platform::get().windowOf(reinterpret_cast<uintptr_t>(f.nativeWindow()));
}

}  // namespace

bool onEditorThread(const PluginUi* editor) {
    // The thread first: another thread must not look at the window.
    return editor && editor->uiThread.load() == std::this_thread::get_id() && editor->frame() &&
           editor->frame()->isOpen();
}

bool canAskUser(const PluginUi* editor) {
    // In this order: a load without an open editor never touches the window layer.
    return onEditorThread(editor) && Sys::Win::Platform::get().hasDisplay();
}

UiProcess::Clock UiProcess::setClock(Clock clock) {
    Clock old = clock_;
    clock_ = clock ? clock : &monotonicNow;
    return old;
}

std::int64_t UiProcess::now() {
    return clock_();
}

UiProcess::LoadSaveScreen* UiProcess::threadScreen() {
    return tlsScreen;
}

UiProcess::UiProcess(PluginUi* editor, bool isSave)
    : editor_(editor), start_(0), isSave_(isSave ? 1 : 0), canShow_(canAskUser(editor)) {
    // Only a process that may show reads the clock: the window layer's, which
    // a load without an open editor must not bring in.
    if (canShow_) start_ = now();
}

UiProcess::~UiProcess() {
    if (screen_ && --screen_->holders_ == 0) screen_->shutDown();
}

void UiProcess::progress(const std::u16string& action, const std::u16string& item) {
    progress(action + u": " + item);
}

void UiProcess::progress(const std::u16string& text) {
    if (!screen_) {
        if (!canShow_) return;
        const std::int64_t elapsed = now() - start_;
        if (elapsed < kShowAfterTicks) return;
        screen_ = acquireScreen();
        ++screen_->holders_;
    }
    screen_->label()->setText(text);
    if (screen_->session()->run(false) != 0) throw AbortLoading();
}

MvLib::SharedRef<UiProcess::LoadSaveScreen> UiProcess::acquireScreen() {
    if (tlsScreen) return MvLib::SharedRef<LoadSaveScreen>(tlsScreen);
    return MvLib::SharedRef<LoadSaveScreen>::adopt(new LoadSaveScreen(editor_, isSave_ != 0));
}

UiProcess::LoadSaveScreen::LoadSaveScreen(PluginUi* editor, bool isSave)
    : MvUi::Frame(MvUi::Rect(0, 0, 10, 10), nullptr, new MvUi::GridBagLayout(2, 2, MvUi::Point(5.0, 5.0))) {
    // Found by the next process of the thread from here on, also when the
    // steps below fail and the destructor undoes them.
    tlsScreen = this;
    try {
        setStyleId("progress-screen");
        label_ = MvLib::makeRef<MvUi::TextLabel>(std::u16string(), 80, 0u);
        label_->tag = 0;
        auto image = MvLib::makeRef<MvUi::MovieBitmap>(nullptr, 0);
        image->setStyleId(isSave ? "progress-save" : "progress-load");
        addView(image.get());
        addView(label_.get());
        auto gap = MvLib::makeRef<Gap>();
        addView(gap.get());
        auto button = MvUi::TextKickButton::create(this, 0, isSave ? u"Abort saving" : u"Abort loading");
        addView(button.get());
        if (editor) editor->loadSkin(this, false);
        MvUi::Point size;
        getPreferredSize(size);
        openOwned(MvUi::Rect(0, 0, size.x, size.y), editor ? editor->frame() : nullptr, MvUi::kWindowCaption);
        if (Sys::Win::Window* w = windowOf(*this)) {
            w->setTitle(isSave ? "Saving content" : "Loading content");
            // Centred on the editor's window, wherever the host put that.
            if (Sys::Win::Window* o = editor && editor->frame() ? windowOf(*editor->frame()) : nullptr) {
                const Sys::Win::Point at = o->toScreen(Sys::Win::Point{0, 0});
                w->move(Sys::Win::Point{at.x + (o->width() - w->width()) / 2,
                                        at.y + (o->height() - w->height()) / 2});
            }
            setCursor(MvUi::kCursorWait);
        }
        session_ = beginModalSession();
    } catch (...) {
        tlsScreen = nullptr;
        throw;
    }
}

UiProcess::LoadSaveScreen::~LoadSaveScreen() {
    shutDown();
}

void UiProcess::LoadSaveScreen::shutDown() {
    if (tlsScreen == this) tlsScreen = nullptr;
    if (isOpen()) setCursor(MvUi::kCursorDefault);
    // The owner takes input again before the window goes.
    session_.reset();
    label_ = nullptr;
    close();
}

void UiProcess::LoadSaveScreen::valueChanged(MvUi::Control*) {
    if (session_) session_->end(2);
}

}  // namespace ZV::Ui
