// A plug-in module for the tests: the plug-in base with a state of bytes,
// so that a host can take its chunk and give it back.
#include "mvlib/ByteReader.h"
#include "mvlib/FileWriter.h"
#include "mvplug/AudioPlugin.h"
#include "mvplug/PluginFactory.h"
#include "mvplug/VSTDispatcher.h"

namespace {

struct StatePlugin : MvPlug::AudioPlugin {
    std::string state = "BANK:initial";
    bool saveBank(MvLib::IO::FileWriter& w, const std::u16string&) override {
        w.write(state.data(), state.size());
        return true;
    }
    bool loadBank(MvLib::IO::ByteReader& r, const std::u16string&) override {
        if (r.remaining() < 5) return false;
        const auto* p = reinterpret_cast<const char*>(r.view(r.remaining()));
        state.assign(p, std::size_t(r.remaining()));
        return true;
    }
};

const MvPlug::VSTInit<StatePlugin> s_registration;

}  // namespace

extern "C" __attribute__((visibility("default"))) vst2::AEffect* VSTPluginMain(vst2::HostCallback cb) {
    return MvPlug::vstPluginMain(cb);
}
