// The plug-in's side of the window and drawing module: the trampolines'
// table (made at build time from the module's symbols, see trampolines.py)
// is filled from the module at the first call, and stays filled.
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "sys/gui/Gui.h"
#include "sys/os/ModuleFile.h"

extern "C" {
extern void* mv_gui_table[];
extern const std::uint64_t mv_gui_count;
extern const std::uint64_t mv_gui_digest;
void* mv_gui_resolve(std::size_t index) noexcept;
}

namespace {

// The module's file for the library or program this code is in
// (sys/os/ModuleFile.h says where it looks).
std::string modulePath() {
    return Sys::Os::moduleFile(reinterpret_cast<const void*>(&modulePath), MV_GUI_MODULE_NAME,
                               MV_GUI_MODULE_BUILT);
}

std::vector<void (*)()>& waiting() {
    static auto* w = new std::vector<void (*)()>;
    return *w;
}

std::once_flag s_once;
std::string s_failure;
std::atomic<bool> s_loaded{false};

void load() {
    const std::string path = modulePath();
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        s_failure = "Could not load the window module " + path + ": " + (e ? e : "unknown error");
        return;
    }
    // The module's functions in the trampolines' order, after their count
    // and the digest of their names: a module of another build leaves the
    // table as it was.
    const auto* functions = static_cast<const std::uint64_t*>(dlsym(h, "mv_gui_functions"));
    if (!functions || functions[0] != mv_gui_count || functions[1] != mv_gui_digest) {
        s_failure = "Could not load the window module " + path + ": it is of another build";
        dlclose(h);
        return;
    }
    for (std::size_t i = 0; i < mv_gui_count; ++i)
        __atomic_store_n(&mv_gui_table[i], reinterpret_cast<void*>(functions[2 + i]), __ATOMIC_RELEASE);
    s_loaded.store(true, std::memory_order_release);
}

}  // namespace

extern "C" void* mv_gui_resolve(std::size_t index) noexcept {
    std::call_once(s_once, load);
    if (!s_loaded.load(std::memory_order_acquire)) {
        // Nothing can be reported through a call of unknown signature.
        std::fprintf(stderr, "%s\n", s_failure.c_str());
        std::abort();
    }
    return __atomic_load_n(&mv_gui_table[index], __ATOMIC_ACQUIRE);
}

namespace Sys::Gui {

void require() {
    std::call_once(s_once, load);
    if (!s_loaded.load(std::memory_order_acquire)) throw std::runtime_error(s_failure);
    // A callback may ask for more.
    while (!waiting().empty()) {
        void (*fn)() = waiting().front();
        waiting().erase(waiting().begin());
        fn();
    }
}

bool loaded() {
    return s_loaded.load(std::memory_order_acquire);
}

void whenLoaded(void (*fn)()) {
    if (loaded())
        fn();
    else
        waiting().push_back(fn);
}

}  // namespace Sys::Gui
