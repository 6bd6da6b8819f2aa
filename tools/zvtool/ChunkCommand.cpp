// zvtool chunk: imports an instrument into a fresh sampler, sets up a
// performance that plays it on every MIDI channel, and writes the plug-in's
// state chunk, which a host (or vsthost render --chunk) restores.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvlib/FS.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "tools/zvtool/Commands.h"
#include "tools/zvtool/Import.h"
#include "zelvic/engine/Zelvic.h"

namespace ZvTool {

int chunk(const std::vector<std::string>& args) {
    std::string import, out;
    int program = 0;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            auto next = [&]() -> const std::string& {
                if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " needs a value");
                return args[++i];
            };
            if (args[i] == "--import")
                import = next();
            else if (args[i] == "--program")
                program = std::stoi(next());
            else if (args[i] == "-o")
                out = next();
            else
                throw std::invalid_argument("unknown argument " + args[i]);
        }
        if (import.empty() || out.empty() || program < 0) throw std::invalid_argument("missing arguments");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool: %s\nusage: zvtool chunk --import FILE [--program N] -o OUT\n",
                     e.what());
        return 2;
    }
    try {
        Imported in;
        importInto(in, MvLib::FS::fromNative(import));
        auto& programs = in.bank.programs();
        if (std::size_t(program) >= programs.size())
            throw std::runtime_error("The file holds no such program");

        std::unique_ptr<ZV::Zelvic, void (*)(ZV::Zelvic*)> z(
            new ZV::Zelvic, [](ZV::Zelvic* p) { static_cast<MvPlug::AudioPlugin*>(p)->release(); });
        auto perf = MvLib::makeRef<ZV::Performance>(u"Imported");
        {
            ZV::Zelvic::Lock lock(*z);
            z->setBank(in.bank, false);
            ZV::Program* p = programs[std::size_t(program)].get();
            for (int c = 0; c < 16; ++c) {
                auto slot = MvLib::makeRef<ZV::ProgramSlot>(std::uint8_t(c), p, std::uint8_t(0));
                perf->addSlot(slot.get());
            }
            z->addPerformance(perf.get());
            z->setCurrentPerformance(perf.get());
        }
        const std::u16string target = MvLib::FS::fromNative(out);
        MvLib::FS::TempFile temp(target);
        {
            MvLib::IO::FileWriter w{MvLib::FS::FileInfo(temp.path())};
            // No host path: the waves travel inside the chunk.
            if (!z->saveChunk(w, u"", false)) throw std::runtime_error("The sampler wrote no state");
        }
        temp.keepAs(target);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool: %s\n", errorText(e).c_str());
        return 1;
    }
}

}  // namespace ZvTool
