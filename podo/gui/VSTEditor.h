#pragma once
// The maker's editor base. It owns the kit's frame and a podoWnd over the
// frame's window (the owner of menus and message boxes) and turns the
// kit's entry points into hooks that a concrete editor overrides. It is the
// listener of every control it makes.
#include <cstdint>
#include <memory>

#include "podo/VST.h"
#include "podo/gui/Wnd.h"
#include "sys/vstgui/VstGui.h"
#include "sys/vstsdk/AEffGUIEditor.h"

// Adds nothing: the maker's editors derive from it.
class AEffGUIEditor2 : public AEffGUIEditor {
  public:
    using AEffGUIEditor::AEffGUIEditor;
};

class podoScreenPresenter;

// The frame attribute that the maker's text field holds at 1 while it edits.
constexpr int32_t kPodoTextEditingAttribute = 1;

class podoVSTEditor : public AEffGUIEditor2, public VSTGUI::CControlListener {
  public:
    explicit podoVSTEditor(podoVST* effect);
    ~podoVSTEditor() override;

    bool open(void* parent) override;
    void close() override;
    void idle() override;
    bool onKeyDown(vst2::VstKeyCode& key) override;
    bool onKeyUp(vst2::VstKeyCode& key) override;
    void setParameter(int32_t index, float value) override;
    void valueChanged(VSTGUI::CDrawContext* ctx, VSTGUI::CControl* control) override;
    int32_t controlModifierClicked(VSTGUI::CDrawContext*, VSTGUI::CControl*, int32_t) override { return 0; }

    // The concrete plug-in calls these from its suspend and resume hooks.
    virtual void suspendEditor();
    virtual void resumeEditor();

    // The hooks.
    virtual void onBeforeOpen() {}
    virtual bool onOpen(void* /*parent*/) { return false; }
    virtual void onClose() {}
    virtual void onIdle() {}
    // Seconds of audio processed since the last idle call.
    virtual void onAudioTime(float /*seconds*/) {}
    virtual void onSuspend() {}
    virtual void onResume() {}
    virtual bool onKeyPressed(vst2::VstKeyCode /*key*/, bool /*shift*/, bool /*alternate*/, bool /*command*/,
                              bool /*control*/) {
        return false;
    }
    virtual bool onKeyReleased(vst2::VstKeyCode /*key*/, bool /*shift*/, bool /*alternate*/, bool /*command*/,
                               bool /*control*/) {
        return false;
    }
    virtual void onParameterChanged(int32_t /*index*/, float /*value*/) {}
    virtual void onControlChanged(VSTGUI::CDrawContext* /*ctx*/, VSTGUI::CControl* /*control*/,
                                  int32_t& /*tag*/, float& /*value*/) {}

    podoVST* getPodoEffect() const { return podoEffect; }
    podoWnd* getWindow() const { return window; }
    VSTGUI::CColor getTransparentColor() const { return transparentColor; }

  protected:
    podoVST* podoEffect;
    podoWnd* window = nullptr;
    VSTGUI::CColor transparentColor{255, 0, 255, 255};
    float lastAudioTime = 0;

  private:
    bool keysGoToTextField() const;
    std::unique_ptr<podoScreenPresenter> presenter;
};
