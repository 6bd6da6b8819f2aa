#pragma once
// An editor as the host drives it: a rectangle, a window inside the host's
// window, idle calls and keys. Registering with the effect sets its editor
// flag.
#include <cstdint>

#include "sys/vst2/Vst2.h"

class AudioEffect;

class AEffEditor {
  public:
    explicit AEffEditor(AudioEffect* effect = nullptr);
    virtual ~AEffEditor();
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual AudioEffect* getEffect() { return effect; }
    virtual bool getRect(vst2::ERect** rect);
    // parent: the host's window.
    virtual bool open(void* parent);
    virtual void close();
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(vst2::VstKeyCode& /*key*/) { return false; }
    virtual bool onKeyUp(vst2::VstKeyCode& /*key*/) { return false; }
    // Offered each of the host's keys before onKeyDown/onKeyUp: true when a
    // text field that edits took it (the editor's key commands then wait).
    virtual bool keyToTextField(vst2::VstKeyCode& /*key*/, bool /*down*/) { return false; }
    virtual bool onWheel(float /*distance*/) { return false; }
    virtual bool setKnobMode(int32_t /*mode*/) { return false; }
    // Asked before open: false keeps the editor closed (what it needs cannot
    // be had; the cause is reported).
    virtual bool canOpen() { return true; }

  protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};
