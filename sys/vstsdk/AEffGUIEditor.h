#pragma once
// An editor whose window is a frame of the GUI kit. The frame's class
// belongs to the kit; the few calls this base makes on it go through
// FrameCalls, which the kit fills in when it makes its first frame.
#include <atomic>
#include <map>
#include <utility>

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
    bool keyToTextField(vst2::VstKeyCode& key, bool down) override;
    // The kit's window layer can be had.
    bool canOpen() override;

    // The plug-in pushes a parameter change to the editor.
    virtual void setParameter(int32_t /*index*/, float /*value*/) {}
    // A control's edit gesture, by its tag. Only a tag that edits a host
    // parameter reaches the plug-in (and the host), as that parameter's
    // index; an end reaches it only after the begin of the same tag, and a
    // gesture nested in another of the same tag is one gesture.
    virtual void beginEdit(int32_t tag);
    virtual void endEdit(int32_t tag);
    // The host parameter a control's tag edits, or -1: by default the tag
    // itself when it lies in 0 .. numParams - 1.
    virtual int32_t hostParameterOf(int32_t tag);
    // The kit's idle: the frame redraws what is dirty, the host gets idle time.
    virtual void idleKit();
    // The whole editor drawn again: at once (on the editor's thread, with a
    // frame), else at the next idle. Any thread may ask for the later one.
    void redraw(bool now);

    VSTGUI::CFrame* getFrame() const { return frame; }
    static int32_t getKnobMode() { return knobMode; }

    // What the kit does with a frame.
    struct FrameCalls {
        void (*idle)(VSTGUI::CFrame*) = nullptr;
        bool (*wheel)(VSTGUI::CFrame*, float distance) = nullptr;
        // The frame's text field that edits takes the key.
        bool (*textKey)(VSTGUI::CFrame*, vst2::VstKeyCode& key, bool down) = nullptr;
        // Everything dirty; drawn at once when now.
        void (*redraw)(VSTGUI::CFrame*, bool now) = nullptr;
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

  private:
    std::map<int32_t, std::pair<int32_t, int32_t>> gestures;  // tag: host index, depth
    std::atomic<bool> redrawPending{false};
};
