// The exported entry points of the sampler plug-in.
#include "mvplug/AudioPlugin.h"
#include "mvplug/ErrorReporter.h"
#include "mvplug/PluginFactory.h"
#include "mvplug/VSTDispatcher.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/DialogEditor.h"

#define MV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const MvPlug::VSTInit<ZV::Zelvic> s_registration;

// Every instance is made with its editor object; the engine knows only the
// factory.
[[maybe_unused]] const bool s_editorFactory = (ZV::Zelvic::setEditorFactory(ZV::Ui::makeEditor), true);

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
