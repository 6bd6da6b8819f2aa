// zvtool chunk: imports an instrument or a sampler document into a fresh
// sampler, makes its performance current (or one that plays a program on
// every MIDI channel), and writes the plug-in's state chunk, which a host (or
// vsthost render --chunk) restores.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvlib/FileInfo.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "sys/os/FileReplacement.h"
#include "tools/vsthost/Cli.h"
#include "tools/vsthost/Render.h"
#include "tools/zvtool/Commands.h"
#include "tools/zvtool/Import.h"
#include "zelvic/engine/Zelvic.h"

namespace ZvTool {

int chunk(const std::vector<std::string>& args) {
    std::string import, out;
    PlayChoice choice;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            auto next = [&]() -> const std::string& {
                if (i + 1 >= args.size()) throw vsthost::UsageError("missing value after " + a);
                return args[++i];
            };
            if (a == "--import")
                import = next();
            else if (a == "--program")
                choice.program = vsthost::integer(next(), a);
            else if (a == "--performance")
                choice.performance = vsthost::integer(next(), a);
            else if (a == "-o")
                out = next();
            else if (a.size() > 1 && a[0] == '-')
                throw vsthost::UsageError("unknown option " + a);
            else
                throw vsthost::UsageError("unexpected argument " + a);
            if ((a == "--program" && choice.program < 0) || (a == "--performance" && choice.performance < 0))
                throw vsthost::UsageError("bad value for " + a + ": " + args[i]);
        }
        if (import.empty()) throw vsthost::UsageError("chunk needs --import FILE");
        if (out.empty()) throw vsthost::UsageError("chunk needs -o OUT");
        if (choice.program >= 0 && choice.performance >= 0)
            throw vsthost::UsageError("--program and --performance exclude each other");
    } catch (const vsthost::UsageError& e) {
        return usageError(e.what());
    }
    try {
        checkOutputFolder(out);
        Imported in;
        importInto(in, MvLib::FS::fromNative(import));
        std::unique_ptr<ZV::Zelvic, void (*)(ZV::Zelvic*)> z(
            new ZV::Zelvic, [](ZV::Zelvic* p) { static_cast<MvPlug::AudioPlugin*>(p)->release(); });
        setUp(*z, in, choice);
        // Written whole beside the target, or to a scratch file for "-".
        std::unique_ptr<Sys::Os::FileReplacement> target;
        std::string scratch;
        if (out == "-") {
            scratch = std::string(std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR")
                                                                                  : "/tmp") +
                      "/zvtool-chunk-" + std::to_string(::getpid());
            target = std::make_unique<Sys::Os::FileReplacement>(scratch);
        } else {
            target = std::make_unique<Sys::Os::FileReplacement>(out);
        }
        {
            MvLib::IO::FileWriter w{MvLib::FS::FileInfo(MvLib::FS::fromNative(target->path()))};
            // No host path: the waves travel inside the chunk.
            if (!z->saveChunk(w, u"", false)) throw std::runtime_error("The sampler wrote no state");
        }
        if (out == "-") {
            const auto bytes = vsthost::readBytes(target->path());
            target.reset();
            vsthost::writeBytes("-", bytes);
        } else {
            target->commit();
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool: %s\n", errorText(e).c_str());
        return 1;
    }
}

}  // namespace ZvTool
