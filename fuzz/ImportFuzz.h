#pragma once
// The instrument importers that read a file by path: the whole import over
// one file of the input's bytes, whose samples are never found.
#include <exception>
#include <string_view>

#include "FuzzSupport.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"

namespace MvFuzz {

template <typename Import>
int importOnce(const std::uint8_t* data, std::size_t size, std::string_view suffix, Import import) {
    const std::string& path = scratchPath(suffix);
    writeScratch(path, data, size);
    ZV::Bank bank;
    MvLib::FS::PathList folders;
    const std::u16string wide = widen(path);
    ZV::ZVLoad job(bank, wide, folders, ZV::FindMissing::findNothing(), bank);
    try {
        import(job, MvLib::FS::FileInfo(wide));
    } catch (const std::exception&) {
    }
    return 0;
}

}  // namespace MvFuzz
