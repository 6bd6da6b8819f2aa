// SoundFont 2 files: opening, every sample as a wave and every preset as a program.
#include <exception>
#include <ios>

#include "FuzzSupport.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/model/Bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = MvFuzz::scratchPath(".sf2");
    MvFuzz::writeScratch(path, data, size);
    ZV::ProcessCallbacks quiet;
    try {
        ZV::SoundFont sf(MvFuzz::widen(path), quiet);
        ZV::Bank bank;
        try {
            // An ios_base::failure thrown in here is a runtime_error too, so this inner handler
            // takes it and judges it by its prefix.
            sf.import(bank, &quiet, nullptr);
        } catch (const std::runtime_error& e) {
            if (!MvFuzz::startsWith(e.what(), "Could not load ")) MvFuzz::badMessage(e.what());
        }
        // Also runs after a refused import, over whatever waves the bank holds by then. Empty
        // loops and an end equal to the frame count pass.
        for (const auto& w : bank.waves())
            for (const auto& l : w->loops)
                if (l.start > l.end || l.end > w->frames()) std::abort();
    } catch (const std::ios_base::failure& e) {
        // Must stand before the std::exception handler, which would swallow it.
        MvFuzz::badMessage(e.what());
    } catch (const std::exception&) {
    }
    return 0;
}
