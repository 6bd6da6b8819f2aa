/*
 * Builds a sampler and its dispatcher and drives them through opcodes: call() enters the effect's
 * dispatcher, and host() answers what it asks back. Construction opens the effect, sets rate and
 * block size, then switches it on; destruction closes the editor, switches off and closes the
 * effect. The dispatcher keeps the sampler alive, so z and e must not be used once this object is
 * gone.
 */
#pragma once
// The sampler as a host holds it: behind its VST dispatcher, prepared for
// 44.1 kHz blocks of 256 frames, its editor (when asked for) made with it as
// the plug-in's entry makes it.
#include <cstdint>
#include <memory>

#include "mvplug/VSTDispatcher.h"
#include "sys/vst2/Vst2.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace UiTest {

class HostedSampler {
  public:
    static constexpr int kBlock = 256;

    explicit HostedSampler(bool withEditor = true) {
        if (withEditor)
            ZV::Zelvic::setEditorFactory([](ZV::Zelvic& z) {
                auto ui = std::make_unique<ZV::Ui::PluginUi>(z);
                z.setEditor(ui.get());
                return std::unique_ptr<ZV::EditorObject>(std::move(ui));
            });
        z = new ZV::Zelvic;
        // The factory is static, so it is cleared once this sampler exists; otherwise one built
        // later without an editor would still get one.
        ZV::Zelvic::setEditorFactory(nullptr);
        e = &(new MvPlug::VSTDispatcher(z, host))->effect;
        // Gives up the reference from new, leaving the dispatcher to hold the sampler until
        // effClose.
        static_cast<MvPlug::AudioPlugin*>(z)->release();
        call(vst2::effOpen);
        call(vst2::effSetSampleRate, 0, 0, nullptr, 44100);
        call(vst2::effSetBlockSize, 0, kBlock);
        call(vst2::effMainsChanged, 0, 1);
    }
    ~HostedSampler() {
        call(vst2::effEditClose);
        call(vst2::effMainsChanged, 0, 0);
        call(vst2::effClose);
    }
    HostedSampler(const HostedSampler&) = delete;
    HostedSampler& operator=(const HostedSampler&) = delete;

    intptr_t call(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
        return e->dispatcher(e, op, index, value, ptr, opt);
    }
    // Needs withEditor true, since the reference is taken from the cast unchecked.
    ZV::Ui::PluginUi& ui() { return *dynamic_cast<ZV::Ui::PluginUi*>(z->editor()); }

    ZV::Zelvic* z;  // freed by effClose
    vst2::AEffect* e;

  private:
    static intptr_t host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
        switch (opcode) {
            case vst2::audioMasterVersion:
                return 2400;
            case vst2::audioMasterGetSampleRate:
                return 44100;
            case vst2::audioMasterGetBlockSize:
                return kBlock;
            default:
                return 0;
        }
    }
};

}  // namespace UiTest
