#pragma once
// The editor over a real synthesizer in process, on the headless window
// layer; the synthesizer owns the editor. Keyboard control is on while a
// test runs.
#include <gtest/gtest.h>

#include <memory>

#include "sys/win/Headless.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/engine/Velisa.h"

namespace VelisaEditorRig {

using namespace VSTGUI;
namespace W = Sys::Win;

inline intptr_t host(vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float) {
    return 0;
}

inline constexpr int32_t kPart = 1789;
inline void* const kParent = reinterpret_cast<void*>(uintptr_t(0x42));

class Rig : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(synth->constructed());
        editor = new VelisaEditor(synth.get());
        savedKeyboardControl = VelisaShared::config().keyboardControl;
        VelisaShared::config().keyboardControl = 1;
    }
    void TearDown() override { VelisaShared::config().keyboardControl = savedKeyboardControl; }
    CView* at(CCoord x, CCoord y) { return editor->getFrame()->getViewAt(CPoint(x, y), true); }
    CControl* control(CCoord x, CCoord y) { return dynamic_cast<CControl*>(at(x, y)); }
    VelisaDisplayFeed& feed() { return synth->display(); }
    bool key(char c, uint8_t virt = 0, uint8_t modifier = 0) {
        vst2::VstKeyCode k{c, virt, modifier};
        return editor->onKeyDown(k);
    }

    W::ScopedHeadless ui;
    std::unique_ptr<Velisa> synth = std::make_unique<Velisa>(host);
    VelisaEditor* editor = nullptr;  // the synthesizer owns it
    uint8_t savedKeyboardControl = 0;
};

}  // namespace VelisaEditorRig
