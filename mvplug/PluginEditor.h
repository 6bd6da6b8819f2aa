#pragma once
// The editor base. PluginEditor is host-neutral: size, open state, size
// negotiation with the host, notifications to the plug-in. PluginEditorUi
// builds it on the toolkit: a frame as a child of the host's window, keys,
// knob mode, parameter edits and the shared idle updater.
#include <utility>

#include "mvlib/RefCounted.h"
#include "mvui/controls/Control.h"
#include "mvui/draw/UiSupport.h"
#include "mvui/view/Frame.h"
#include "mvui/view/IdleTask.h"
#include "mvui/view/KeyCode.h"

namespace MvPlug {

class AudioPlugin;

class PluginEditor : public MvLib::_RefCounted<int, int> {
  public:
    explicit PluginEditor(AudioPlugin* plugin) : plugin_(plugin) {}

    virtual void reservedHook() {}
    virtual void opened() {}
    virtual void closing() {}
    virtual void parameterChanged(int /*index*/) {}
    virtual void hostKnobModeChanged() {}
    virtual bool onKeyDown(const MvUi::KeyCode&) { return false; }
    virtual bool onKeyUp(const MvUi::KeyCode&) { return false; }
    // Inside a handler: the plug-in's report, or the framework's without a plug-in.
    virtual void reportException();
    virtual void openUi(void* parent, int flag) = 0;
    virtual void closeUi() = 0;
    virtual bool getInitialSize(int& width, int& height) = 0;
    virtual void* nativeWindow() = 0;

    // Closes first when open; a throwing openUi closes the editor and passes on.
    void open(void* parent);
    void close();
    // The host's size query; an editor whose size follows a setting overrides it.
    virtual bool getSize(int& width, int& height);
    bool currentSize(int& width, int& height) const;
    // Asks the host through the plug-in's dispatcher while open; false when refused.
    bool setSize(int width, int height);

    bool isOpen() const { return isOpen_; }
    void* parent() const { return parent_; }
    AudioPlugin* plugin() const { return plugin_; }

    bool hostLinearKnobs = false;  // the host's knob mode is 2 or more

  protected:
    void* parent_ = nullptr;
    AudioPlugin* plugin_;  // not counted: the plug-in owns the editor
    int width_ = -1;
    int height_ = -1;
    bool isOpen_ = false;
};

enum class KnobMode : int32_t { UseHost = 0, Circular = 1, Linear = 2 };

class PluginEditorUi : public MvUi::IdleTask, public PluginEditor {
  public:
    // Registers the editor with the shared idle updater.
    explicit PluginEditorUi(AudioPlugin* plugin);
    ~PluginEditorUi() override;

    virtual void beginEdit(int index);
    virtual void automate(int index);  // sends the parameter's current value
    virtual void endEdit(int index);
    // The derived editor builds its view tree here; the caller takes the reference.
    virtual MvLib::SharedRef<MvUi::Frame> createFrame() = 0;
    virtual void frameClosed() = 0;

    void hostKnobModeChanged() override;
    bool onKeyDown(const MvUi::KeyCode& key) override;
    bool onKeyUp(const MvUi::KeyCode& key) override;
    void openUi(void* parent, int flag) override;
    void closeUi() override;
    bool getInitialSize(int& width, int& height) override;
    void* nativeWindow() override;

    std::pair<double, double> size() const;
    bool resize(std::pair<double, double> size);
    void fitToInitialSize();
    void setKnobMode(KnobMode mode);
    KnobMode knobMode() const { return knobMode_; }
    MvUi::Frame* frame() const { return frame_.get(); }
    // Null until the editor first opens or is asked its size.
    MvUi::UiSupport* uiSupport() const { return uiSupport_.get(); }

  protected:
    // Loads the window layer and takes the graphics back end, once.
    void needUi();

  private:
    void applyKnobMode();

    // Taken at the first open or size request, not with the editor object:
    // choosing the back end loads the window layer, which a host's scan
    // must not. From then on it lives as long as the editor object.
    MvLib::SharedRef<MvUi::UiSupport> uiSupport_;
    MvLib::SharedRef<MvUi::Frame> frame_;
    KnobMode knobMode_ = KnobMode::UseHost;
};

// Controls whose tag is a parameter index edit that parameter.
class PluginEditorUiBase : public PluginEditorUi, public MvUi::ControlListener {
  public:
    using PluginEditorUi::PluginEditorUi;
    void valueChanged(MvUi::Control* c) override { automate(c->tag); }
    void beginEdit(MvUi::Control* c) override { PluginEditorUi::beginEdit(c->tag); }
    void endEdit(MvUi::Control* c) override { PluginEditorUi::endEdit(c->tag); }
    using PluginEditorUi::beginEdit;
    using PluginEditorUi::endEdit;
};

}  // namespace MvPlug
