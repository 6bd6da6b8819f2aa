#pragma once
// The document readers over arbitrary bytes, in state mode so that no file is
// ever opened: every input must end in a load or in an exception.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "mvlib/InputData.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"

namespace DocFuzz {

template <typename Load>
int run(const std::uint8_t* data, std::size_t size, Load load) {
    static MvLib::SharedRef<MvPlug::Wave> waves[2] = {MvLib::makeRef<MvPlug::Wave>(),
                                                      MvLib::makeRef<MvPlug::Wave>()};
    ZV::Bank bank;
    for (auto& w : waves) bank.addWave(w.get());
    auto program = MvLib::makeRef<ZV::Program>();
    bank.addProgram(program.get());
    MvLib::FS::PathList folders;
    ZV::ZVLoad job(bank, u"", folders, ZV::FindMissing::findNothing(), ZV::LoadFilter::loadedNothing(),
                   ZV::ZVLoad::State);
    MvLib::InputData input(u"fuzz", data, std::uint32_t(size));
    try {
        load(job, MvLib::FS::FileInfo(), input);
    } catch (const std::exception&) {
    }
    return 0;
}

}  // namespace DocFuzz
