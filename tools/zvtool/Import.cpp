#include "tools/zvtool/Import.h"

#include <filesystem>
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/docs/ZVLoad.h"

namespace ZvTool {

void importInto(Imported& out, const std::u16string& given) {
    // The loaders take absolute paths; a command line may give a relative one.
    std::error_code ec;
    const auto abs = std::filesystem::absolute(std::filesystem::path(MvLib::toUtf8(given)), ec);
    const std::u16string path = ec ? given : MvLib::fromUtf8(abs.string());
    const ZV::FileType* type = ZV::FileTypes::findLoadable(path.c_str());
    ZV::ProcessCallbacks quiet;
    if (type == &ZV::FileTypes::soundFont2) {
        ZV::SoundFont sf(path, quiet);
        sf.import(out.bank, &quiet, nullptr);
        const auto& phdr = sf.impl()->tables[ZV::SoundFont::Impl::Phdr];
        const std::size_t first = out.bank.programs().size() - sf.presets().size();
        for (std::size_t i = 0; i < sf.presets().size(); ++i) {
            const std::uint8_t* r = phdr.at(sf.presets()[i].index);
            const int preset = r[20] | r[21] << 8, bank = r[22] | r[23] << 8;
            out.presetIndex.emplace(bank << 8 | (preset & 0xFF), first + i);
        }
        out.soundFont = true;
        return;
    }
    MvLib::FS::PathList folders;
    ZV::ZVLoad job(out.bank, path, folders, ZV::FindMissing::findNothing(), out.bank);
    if (type && ZV::FileTypes::programs.contains(*type))
        ZV::loadProgramFile(job, path);
    else if (type == &ZV::FileTypes::zvBank)
        ZV::loadBankFile(job, path);
    else
        throw std::runtime_error("Not an instrument file: " + MvLib::toUtf8(path));
}

}  // namespace ZvTool
