/*
 * Runs an editor's life between host and toolkit: the base class keeps size and open state, and
 * the derived one owns the frame that fills the host's window. Opening settles the size first,
 * then builds the window, and only then marks the editor open and tells the plug-in; closing
 * reports to the plug-in before the window goes. A size query may create the frame early, and a
 * later opening reuses it. Closing drops the frame, so the next opening builds a fresh one.
 */
#include "mvplug/PluginEditor.h"

#include <stdexcept>

#include "mvplug/AudioPlugin.h"
#include "mvplug/ErrorReporter.h"
#include "mvui/platform/WindowFrame.h"
#include "sys/gui/Gui.h"

namespace MvPlug {

// ---- PluginEditor ------------------------------------------------------------

void PluginEditor::reportException() {
    if (plugin_)
        plugin_->reportException();
    else
        reportCurrentException();
}

void PluginEditor::open(void* parent) {
    if (isOpen_) close();
    parent_ = nullptr;
    isOpen_ = false;
    // The size must be known before openUi, which passes it to the frame. A size kept from an
    // earlier opening or an accepted setSize wins over the initial one.
    if (width_ <= 0 || height_ <= 0) {
        int w = 0, h = 0;
        if (getInitialSize(w, h)) {
            width_ = w;
            height_ = h;
        }
    }
    parent_ = parent;
    try {
        openUi(parent, 0);
    } catch (...) {
        close();
        throw;
    }
    // Set only after openUi has returned, so that a setSize made while the window is being built
    // stores the size without asking the host.
    isOpen_ = true;
    opened();
    if (plugin_) plugin_->editorOpened();
}

void PluginEditor::close() {
    // The plug-in and the derived editor are told while the window still exists; closeUi comes
    // last. On an editor that is not open this only resets the two fields.
    if (isOpen_) {
        if (plugin_) plugin_->editorClosed();
        closing();
        closeUi();
    }
    isOpen_ = false;
    parent_ = nullptr;
}

bool PluginEditor::getSize(int& width, int& height) {
    if (width_ > 0 && height_ > 0) {
        width = width_;
        height = height_;
        return true;
    }
    int w = 0, h = 0;
    const bool ok = getInitialSize(w, h);
    if (ok) {
        width_ = w;
        height_ = h;
    }
    width = w;
    height = h;
    return ok;
}

bool PluginEditor::currentSize(int& width, int& height) const {
    width = width_;
    height = height_;
    return width_ >= 1 && height_ >= 1;
}

bool PluginEditor::setSize(int width, int height) {
    // An unchanged size succeeds without a host call, which also ends any echo when the host
    // answers by setting the same size.
    if (width == width_ && height == height_) return true;
    // The host is asked before the fields change, so a refusal leaves the old size in force.
    if (isOpen_ && plugin_ && !plugin_->dispatcher()->sizeWindow(width, height)) return false;
    width_ = width;
    height_ = height;
    if (isOpen_ && plugin_) plugin_->editorResized();
    return true;
}

// ---- PluginEditorUi ------------------------------------------------------------

PluginEditorUi::PluginEditorUi(AudioPlugin* plugin) : PluginEditor(plugin) {
    MvUi::IdleTask::add(this);
}

PluginEditorUi::~PluginEditorUi() {
    // The updater must never tick a destroyed editor.
    MvUi::IdleTask::remove(this);
}

void PluginEditorUi::beginEdit(int index) {
    if (plugin_) plugin_->dispatcher()->beginEdit(index);
}

void PluginEditorUi::automate(int index) {
    if (plugin_) plugin_->notifyParameter(index);
}

void PluginEditorUi::endEdit(int index) {
    if (plugin_) plugin_->dispatcher()->endEdit(index);
}

void PluginEditorUi::applyKnobMode() {
    bool linear = false;
    switch (knobMode_) {
        case KnobMode::UseHost:
            linear = hostLinearKnobs;
            break;
        case KnobMode::Circular:
            linear = false;
            break;
        case KnobMode::Linear:
            linear = true;
            break;
    }
    // Needs a frame; the callers check for one, or have just created it as openUi does.
    frame_->setProperty(MvUi::kKnobModeProperty, linear ? 1 : 0);
}

void PluginEditorUi::hostKnobModeChanged() {
    // A fixed Circular or Linear choice overrides the host, so its change matters only under
    // UseHost.
    if (knobMode_ == KnobMode::UseHost && frame_) applyKnobMode();
}

void PluginEditorUi::setKnobMode(KnobMode mode) {
    knobMode_ = mode;
    if (frame_) applyKnobMode();
}

bool PluginEditorUi::onKeyDown(const MvUi::KeyCode& key) {
    // Only a positive result from the frame counts as the key being used; without a frame the key
    // is reported as unused.
    return frame_ && frame_->onKeyDown(key) > 0;
}
bool PluginEditorUi::onKeyUp(const MvUi::KeyCode& key) {
    return frame_ && frame_->onKeyUp(key) > 0;
}

void PluginEditorUi::needUi() {
    // The window layer is loaded here, where a missing module can still be
    // reported rather than end the host.
    Sys::Gui::require();
    if (!uiSupport_) uiSupport_ = MvUi::UiSupport::acquire();
}

void PluginEditorUi::openUi(void* parent, int) {
    needUi();
    // Frames made without a platform part open a window of the window layer.
    if (!MvUi::framePlatformFactory()) MvUi::WindowFrame::install();
    // closeUi withdraws the idle task, so every opening registers it again;
    // otherwise the editor's idle work would stop after its first close.
    MvUi::IdleTask::add(this);
    if (!frame_) {
        frame_ = createFrame();
        if (!frame_) throw std::runtime_error("Could not create UI frame");
    }
    // A knob mode chosen while no frame existed was only stored, so it is applied to the frame
    // here.
    applyKnobMode();
    const auto [w, h] = size();
    frame_->open(parent, MvUi::Rect{0, 0, w, h});
}

void PluginEditorUi::closeUi() {
    MvUi::IdleTask::remove(this);
    if (frame_) {
        frame_->close();
        // Called while frame_ still holds its reference, so the frame outlives the derived
        // editor's own clean-up.
        frameClosed();
        frame_ = nullptr;
    }
}

bool PluginEditorUi::getInitialSize(int& width, int& height) {
    width = 0;
    height = 0;
    // Building the views is how the preferred size is found. The frame stays in frame_ for openUi
    // rather than being built twice.
    if (!frame_) {
        needUi();
        frame_ = createFrame();
    }
    if (!frame_) return false;
    MvUi::Point s;
    frame_->getPreferredSize(s);
    width = int(s.x);
    height = int(s.y);
    return true;
}

void* PluginEditorUi::nativeWindow() {
    return frame_ ? frame_->nativeWindow() : nullptr;
}

std::pair<double, double> PluginEditorUi::size() const {
    if (width_ <= 0 || height_ <= 0) return {0.0, 0.0};
    return {double(width_), double(height_)};
}

bool PluginEditorUi::resize(std::pair<double, double> s) {
    if (!setSize(int(s.first), int(s.second))) return false;
    if (!frame_) return true;
    try {
        // The frame gets the same truncated numbers as setSize, so 640.9 becomes 640 in both
        // places.
        frame_->setSize(double(int(s.first)), double(int(s.second)));
    } catch (...) {
        return false;
    }
    return true;
}

void PluginEditorUi::fitToInitialSize() {
    int w = 0, h = 0;
    if (getInitialSize(w, h)) resize({double(w), double(h)});
}

}  // namespace MvPlug
