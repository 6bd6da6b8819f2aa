#pragma once
// An editor whose window is a frame of the GUI kit. The frame's class
// belongs to the kit; the few calls this base makes on it go through
// FrameCalls, which the kit fills in when it makes its first frame.
#include "sys/vstsdk/AEffEditor.h"

namespace VSTGUI {
class CFrame;
}

class AEffGUIEditor : public AEffEditor {
  public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    bool getRect(vst2::ERect** rect) override;
    bool open(void* parent) override;
    void idle() override;
    bool onWheel(float distance) override;
    // The host's wheel through effVendorSpecific ('stCA', 'Whee', distance
    // in opt): 1 when the editor used it. A plug-in's vendorSpecific calls it.
    intptr_t vendorWheel(int32_t index, intptr_t value, float opt);
    bool setKnobMode(int32_t mode) override;
    // The kit's window layer can be had.
    bool canOpen() override;

    // The plug-in pushes a parameter change to the editor.
    virtual void setParameter(int32_t /*index*/, float /*value*/) {}
    // Forwarded to the plug-in (the host's edit gesture).
    virtual void beginEdit(int32_t index);
    virtual void endEdit(int32_t index);
    // The kit's idle: the frame redraws what is dirty, the host gets idle time.
    virtual void idleKit();

    VSTGUI::CFrame* getFrame() const { return frame; }
    static int32_t getKnobMode() { return knobMode; }

    // What the kit does with a frame.
    struct FrameCalls {
        void (*idle)(VSTGUI::CFrame*) = nullptr;
        bool (*wheel)(VSTGUI::CFrame*, float distance) = nullptr;
        // Loads the window layer; false, with the cause reported, when it
        // cannot be had.
        bool (*windowLayer)() = nullptr;
    };
    static FrameCalls& frameCalls();

  protected:
    vst2::ERect rect{0, 0, 0, 0};
    uint32_t lastTicks = 0;
    bool inIdle = false;
    VSTGUI::CFrame* frame = nullptr;
    static int32_t knobMode;
};
