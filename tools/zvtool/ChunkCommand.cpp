// zvtool chunk: imports an instrument or a sampler document into a fresh
// sampler, makes its performance current (or one that plays a program on
// every MIDI channel), and writes the plug-in's state chunk, which a host (or
// vsthost render --chunk) restores.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvlib/FileInfo.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Logger.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "sys/os/File.h"
#include "sys/os/FileReplacement.h"
#include "tools/vsthost/Cli.h"
#include "tools/vsthost/FxFile.h"
#include "tools/vsthost/Render.h"
#include "tools/zvtool/Commands.h"
#include "tools/zvtool/Import.h"
#include "zelvic/engine/Zelvic.h"

namespace ZvTool {

namespace {

// Why a file takes no more bytes (its size limit, a full disk), found by one
// more byte at its end; empty when it does take them.
std::string writeProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return Sys::Os::reasonText(errno);
    const char zero = 0;
    const bool wrote = ::write(fd, &zero, 1) == 1;
    const int err = errno;
    ::close(fd);
    return wrote ? std::string() : Sys::Os::reasonText(err);
}

}  // namespace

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
        importInto(in, inputFile(import));
        std::unique_ptr<ZV::Zelvic, void (*)(ZV::Zelvic*)> z(
            new ZV::Zelvic, [](ZV::Zelvic* p) { static_cast<MvPlug::AudioPlugin*>(p)->release(); });
        setUp(*z, in, choice);
        // A bank or program file around the state when the output's name asks.
        const char kind = vsthost::fxKindOf(out);
        // Written whole beside the target, or to a scratch file for "-", a
        // device or a FIFO, which get the finished bytes (so that a device's
        // refusal is told as the system tells it); read back to go into a
        // bank or program file.
        vsthost::RemovedOnSignal keep;
        std::unique_ptr<Sys::Os::FileReplacement> target;
        bool viaScratch = out == "-";
        if (!viaScratch) {
            target = std::make_unique<Sys::Os::FileReplacement>(out, keep.namer());
            viaScratch = target->direct();
        }
        if (viaScratch) {
            const char* tmp = std::getenv("TMPDIR");
            target = std::make_unique<Sys::Os::FileReplacement>(
                std::string(tmp && *tmp ? tmp : "/tmp") + "/zvtool-chunk-" + std::to_string(::getpid()),
                keep.namer());
        }
        {
            MvLib::IO::FileWriter w{MvLib::FS::FileInfo(MvLib::FS::fromNative(target->path()))};
            // The sampler reports a failed save on the error stream as well,
            // naming its temporary: the tool's own line below says it once.
            MvLib::Logger& log = MvLib::globalLogger;
            const MvLib::Logger::Level level = log.threshold();
            log.setThreshold(MvLib::Logger::ERROR);
            // No host path: the waves travel inside the chunk.
            const bool saved = z->saveChunk(w, u"", kind == 'p');
            log.setThreshold(level);
            if (!saved) {
                // The sampler told of its file, a temporary; the output is what was named.
                const std::string why = writeProblem(target->path());
                throw std::runtime_error(why.empty() ? "The sampler wrote no state"
                                                     : "Could not write to file: " + out + ": " + why);
            }
        }
        if (viaScratch || kind) {
            auto bytes = vsthost::readBytes(target->path());
            target.reset();
            if (kind) {
                vsthost::FxFile f;
                f.program = kind == 'p';
                f.uniqueId = z->info ? std::int32_t(z->info->productTag) : 0;
                f.version = z->info ? z->info->combined() : 0;
                f.numPrograms = f.program ? int(z->parameters().size()) : z->programCount;
                f.currentProgram = z->getProgram();
                f.programName = MvLib::toUtf8(z->currentProgramName());
                f.chunk = std::move(bytes);
                bytes = vsthost::writeFxFile(f);
            }
            vsthost::writeBytes(out, bytes);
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
