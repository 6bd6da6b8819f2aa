// AKP instruments: the whole import over one file whose samples are never found.
#include <exception>

#include "FuzzSupport.h"
#include "zelvic/docs/Akp.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = MvFuzz::scratchPath(".akp");
    MvFuzz::writeScratch(path, data, size);
    ZV::Bank bank;
    MvLib::FS::PathList folders;
    const std::u16string wide = MvFuzz::widen(path);
    ZV::ZVLoad job(bank, wide, folders, ZV::FindMissing::findNothing(), bank);
    try {
        ZV::loadAKP(job, MvLib::FS::FileInfo(wide));
    } catch (const std::exception&) {
    }
    return 0;
}
