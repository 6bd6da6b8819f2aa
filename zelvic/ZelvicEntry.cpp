// The exported entry points of the sampler plug-in.
#include "mvplug/AudioPlugin.h"
#include "mvplug/ErrorReporter.h"
#include "mvplug/PluginFactory.h"
#include "mvplug/VSTDispatcher.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

#define MV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const MvPlug::VSTInit<ZV::Zelvic> s_registration;

// The engine knows its editor only through this factory. The plug-in's
// counted handle and the engine's owner share the one object: the handle's
// reference is given back before the owner deletes it.
const bool s_editorFactory = [] {
    ZV::Zelvic::setEditorFactory([](ZV::Zelvic& z) {
        auto ui = std::make_unique<ZV::Ui::PluginUi>(z);
        z.setEditor(ui.get());
        return std::unique_ptr<ZV::EditorObject>(std::move(ui));
    });
    return true;
}();

}  // namespace

MV_EXPORT vst2::AEffect* VSTPluginMain(vst2::HostCallback hostCallback) {
    return MvPlug::vstPluginMain(hostCallback);
}

// C++ allows no other function named main: the same function gets the
// symbol through an assembler label.
MV_EXPORT vst2::AEffect* vstPluginMainAlias(vst2::HostCallback) __asm__("main")
    __attribute__((alias("VSTPluginMain")));

MV_EXPORT void MvPSetExceptionHandler(MvPlug::ExceptionHandler handler) {
    MvPlug::setExceptionHandler(handler);
}
