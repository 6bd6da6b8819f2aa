/*
 * Reads an instrument file into an Imported and then hands its bank to a sampler with one
 * performance made current. importInto has to run first, because setUp looks up the chosen
 * program, preset or performance in the lists and the preset index it filled. Both report a bad
 * file or choice by throwing. setUp settles the choice before it touches the sampler, so a refused
 * one leaves the sampler as it was.
 */
#include "tools/zvtool/Import.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/engine/Zelvic.h"

namespace ZvTool {

void importInto(Imported& out, const std::u16string& given) {
    // The loaders take absolute paths; a command line may give a relative one.
    std::error_code ec;
    const auto abs = std::filesystem::absolute(std::filesystem::path(MvLib::toUtf8(given)), ec);
    const std::u16string path = ec ? given : MvLib::fromUtf8(abs.string());
    // The type may be null for a file that is not recognised; it then matches no branch below and
    // ends in the error. Single types are compared by address.
    const ZV::FileType* type = ZV::FileTypes::findLoadable(path.c_str());
    ZV::ProcessCallbacks quiet;
    if (type == &ZV::FileTypes::soundFont2) {
        ZV::SoundFont sf(path, quiet);
        sf.import(out.bank, &quiet, nullptr);
        const auto& phdr = sf.impl()->tables[ZV::SoundFont::Impl::Phdr];
        // Counts back from the end, which relies on the import having appended one program for
        // each preset, in the same order. With 3 programs there before and 10 presets, the size is
        // 13 and the first new one is at 3.
        const std::size_t first = out.bank.programs().size() - sf.presets().size();
        for (std::size_t i = 0; i < sf.presets().size(); ++i) {
            const std::uint8_t* r = phdr.at(sf.presets()[i].index);
            // In a preset header the 20 bytes of name are followed by the preset and bank numbers,
            // two bytes each, low byte first.
            const int preset = r[20] | r[21] << 8, bank = r[22] | r[23] << 8;
            // The bank sits above the low eight bits: bank 1, preset 5 gives 256 + 5 = 261. setUp
            // must build its key in the same way.
            out.presetIndex.emplace(bank << 8 | (preset & 0xFF), first + i);
        }
        out.soundFont = true;
        return;
    }
    MvLib::FS::PathList folders;
    ZV::ZVLoad job(out.bank, path, folders, ZV::FindMissing::findNothing(), out.bank);
    if (type && ZV::FileTypes::programs.contains(*type))
        ZV::loadProgramFile(job, path);
    else if (type == &ZV::FileTypes::zvPerformance)
        ZV::loadPerformanceFile(job, path);
    else if (type == &ZV::FileTypes::zvBank)
        ZV::loadBankFile(job, path);
    else
        throw std::runtime_error("Not an instrument file: " + MvLib::toUtf8(path));
}

// A negative number in the choice means not given. A program goes before a preset and a preset
// before a performance; with none of them, the file's own performances are used, or its first
// program if it has no performance.
void setUp(ZV::Zelvic& z, Imported& in, const PlayChoice& c) {
    auto& programs = in.bank.programs();
    auto& performances = in.bank.performances();
    ZV::Program* one = nullptr;
    if (c.program >= 0) {
        if (std::size_t(c.program) >= programs.size())
            throw std::runtime_error("No program " + std::to_string(c.program) + ": the file holds " +
                                     std::to_string(programs.size()));
        one = programs[std::size_t(c.program)].get();
    } else if (c.preset >= 0) {
        const int bank = std::max(c.bank, 0);
        if (in.soundFont) {
            auto it = in.presetIndex.find(bank << 8 | (c.preset & 0xFF));
            if (it == in.presetIndex.end())
                throw std::runtime_error("No preset " + std::to_string(c.preset) + " in bank " +
                                         std::to_string(bank));
            one = programs[it->second].get();
        } else if (std::size_t(c.preset) < programs.size()) {
            // Outside a sound font a preset number is simply a position in the program list, and
            // the bank number plays no part.
            one = programs[std::size_t(c.preset)].get();
        } else {
            throw std::runtime_error("No preset " + std::to_string(c.preset));
        }
    } else if (c.performance >= 0 && std::size_t(c.performance) >= performances.size()) {
        throw std::runtime_error("No performance " + std::to_string(c.performance) + ": the file holds " +
                                 std::to_string(performances.size()));
    } else if (performances.empty()) {
        if (programs.empty()) throw std::runtime_error("The file holds no program");
        one = programs.front().get();
    }

    ZV::Performance* current = nullptr;
    // Declared out here because current is a bare pointer: this reference keeps the new
    // performance alive until the sampler has been given it below.
    MvLib::SharedRef<ZV::Performance> made;
    if (one) {
        made = MvLib::makeRef<ZV::Performance>(MvLib::fromUtf8("Imported"));
        // One slot for each of the 16 MIDI channels, 0 to 15, all with the same program, so it
        // plays whichever channel the notes come on.
        for (std::uint8_t ch = 0; ch < 16; ++ch)
            made->addSlot(MvLib::makeRef<ZV::ProgramSlot>(ch, one, 0).get());
        current = made.get();
        // One chosen program stays; a file of programs plays them by position.
        in.bank.programChangeMode =
            c.program >= 0 || c.preset >= 0 ? ZV::ProgChangeMode::Off : ZV::ProgChangeMode::Program;
    } else {
        if (c.performance >= 0) {
            if (std::size_t(c.performance) >= performances.size())
                throw std::runtime_error("No performance " + std::to_string(c.performance) +
                                         ": the file holds " + std::to_string(performances.size()));
            current = performances[std::size_t(c.performance)].get();
        } else {
            // The first performance stands unless the bank's current one is found in the list.
            // front() is valid, as an empty list has led to a single program or an error above.
            current = performances.front().get();
            for (const auto& p : performances)
                if (p.get() == in.bank.currentPerformance) current = p.get();
        }
        if (in.soundFont) {
            in.bank.programChangeMode = ZV::ProgChangeMode::Program;
            in.bank.useBankSelect = true;
        }
    }
    // Held to the end of the function, so the new bank, the added performance and the change of
    // the current one happen under one lock.
    ZV::Zelvic::Lock lock(z);
    z.setBank(in.bank, false);
    if (made) z.addPerformance(made.get());
    z.setCurrentPerformance(current);
    z.preparePerformances();
}

}  // namespace ZvTool
