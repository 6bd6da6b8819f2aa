#pragma once
// One multi-effect instance for a fuzz target, its files in a folder of
// this process (removed at exit), its messages kept and dropped.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "podo/Presenter.h"
#include "sys/vstsdk/Entry.h"
#include "tambrel/Tambrix.h"

namespace MvFuzz {

inline intptr_t tambrelHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

inline Tambrix& tambrel() {
    static Tambrix* t = [] {
        static const std::string dir = "/tmp/mvfuzz-tambrel-" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        std::atexit([] { std::filesystem::remove_all(dir); });
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        return static_cast<Tambrix*>(createEffectInstance(&tambrelHost));
    }();
    podoClearPendingMessages();
    return *t;
}

}  // namespace MvFuzz
