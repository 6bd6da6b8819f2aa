// vsthost: loads a VST 2.x plug-in and reports on it, renders through it, or
// round-trips its state chunk.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/vsthost/Cli.h"
#include "tools/vsthost/Edit.h"
#include "tools/vsthost/Host.h"
#include "tools/vsthost/Render.h"

namespace {

const char* const kUsage =
    "usage: vsthost info PLUGIN.so\n"
    "       vsthost render PLUGIN.so [--in IN.wav] [--midi IN.mid] [--chunk FILE] [--program N]\n"
    "                      [--param I=V ...] [--rate R] [--block N] [--seconds S] [--tail S]\n"
    "                      [--outputs N] [--tempo BPM] [--preset] -o OUT.wav\n"
    "       vsthost chunk PLUGIN.so [--chunk IN] [--preset] [--param I=V ...] -o OUT\n"
    "       vsthost edit PLUGIN.so [--chunk F] [--script S] [--screenshot OUT.png] [--save-chunk OUT]\n"
    "                    [--size WxH] [--midi M.mid] [--in IN.wav]\n"
    "       vsthost --help | --version\n"
    "\n"
    "info     the plug-in's names, parameters and abilities as JSON on stdout\n"
    "render   plays the input and the MIDI file through the plug-in into a 32-bit float WAV;\n"
    "         without --seconds or --tail the render runs on until the output is silent\n"
    "chunk    restores a state chunk, sets parameters, and writes the plug-in's state chunk\n"
    "edit     opens the plug-in's editor in a window, plays the script as real input while\n"
    "         audio runs, then writes the screenshot and the state chunk\n"
    "--preset chunks are in the program form (a host's preset) instead of the bank form\n"
    "-o -     writes to standard output\n";

int usageError(const std::string& what) {
    std::fprintf(stderr, "vsthost: %s\nTry 'vsthost --help'.\n", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (vsthost::isHelp(a)) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (vsthost::isVersion(a)) {
            std::fputs(vsthost::versionLine("vsthost").c_str(), stdout);
            return 0;
        }
    }
    if (args.empty()) return usageError("missing command");
    const std::string cmd = args[0];
    if (cmd != "info" && cmd != "render" && cmd != "chunk" && cmd != "edit")
        return usageError("unknown command " + cmd);
    std::string path;
    vsthost::RenderOptions o;
    vsthost::EditOptions eo;
    try {
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            auto arg = [&]() -> const std::string& {
                if (i + 1 >= args.size()) throw vsthost::UsageError("missing value after " + a);
                return args[++i];
            };
            const bool takesOptions = cmd != "info";
            if (takesOptions && a == "--in")
                o.inWav = arg();
            else if (takesOptions && a == "--midi" && (cmd == "render" || cmd == "edit"))
                o.midi = arg();
            else if (takesOptions && a == "--chunk")
                o.chunk = arg();
            else if (cmd == "render" && a == "--program")
                o.program = vsthost::integer(arg(), a);
            else if (a == "--rate")
                o.rate = vsthost::number(arg(), a);
            else if (a == "--block")
                o.block = vsthost::integer(arg(), a);
            else if (cmd == "render" && a == "--seconds")
                o.seconds = vsthost::number(arg(), a);
            else if (cmd == "render" && a == "--tail")
                o.tail = vsthost::number(arg(), a);
            else if (cmd == "render" && a == "--outputs")
                o.outputs = vsthost::integer(arg(), a);
            else if (cmd == "render" && a == "--tempo") {
                o.tempo = vsthost::number(arg(), a);
                if (!(std::isfinite(o.tempo) && o.tempo > 0)) throw vsthost::UsageError("bad value for --tempo: " + args[i]);
            }
            else if ((cmd == "render" || cmd == "chunk") && a == "--preset")
                o.preset = true;
            else if (takesOptions && cmd != "edit" && a == "-o")
                o.out = arg();
            else if (cmd == "edit" && a == "--script")
                eo.script = arg();
            else if (cmd == "edit" && a == "--screenshot")
                eo.screenshot = arg();
            else if (cmd == "edit" && a == "--save-chunk")
                eo.saveChunk = arg();
            else if (cmd == "edit" && a == "--size") {
                const std::string s = arg();
                const auto x = s.find('x');
                if (x == std::string::npos) throw vsthost::UsageError("bad value for --size: " + s + " (WxH)");
                eo.width = vsthost::integer(s.substr(0, x), a);
                eo.height = vsthost::integer(s.substr(x + 1), a);
                if (eo.width < 1 || eo.height < 1 || eo.width > 8192 || eo.height > 8192)
                    throw vsthost::UsageError("bad value for --size: " + s);
            }
            else if (takesOptions && a == "--param") {
                const std::string kv = arg();
                const auto eq = kv.find('=');
                if (eq == std::string::npos) throw vsthost::UsageError("bad value for --param: " + kv);
                o.params.emplace_back(vsthost::integer(kv.substr(0, eq), "--param"),
                                      static_cast<float>(vsthost::number(kv.substr(eq + 1), "--param")));
            } else if (a.size() > 1 && a[0] == '-') {
                throw vsthost::UsageError("unknown option " + a);
            } else if (path.empty()) {
                path = a;
            } else {
                throw vsthost::UsageError("unexpected argument " + a);
            }
        }
        if (path.empty()) throw vsthost::UsageError("missing PLUGIN.so");
        if (cmd != "info" && cmd != "edit" && o.out.empty()) throw vsthost::UsageError("missing -o OUT");
        if (o.rate < 1000 || o.rate > 768000)
            throw vsthost::UsageError("bad value for --rate: " + std::to_string(o.rate));
        if (o.block < 1 || o.block > 65536)
            throw vsthost::UsageError("bad value for --block: " + std::to_string(o.block));
        if (o.outputs == 0 || o.outputs < -1)
            throw vsthost::UsageError("bad value for --outputs: " + std::to_string(o.outputs));
        if (o.tail < 0 && o.tail != -1)
            throw vsthost::UsageError("bad value for --tail: " + std::to_string(o.tail));
    } catch (const vsthost::UsageError& e) {
        return usageError(e.what());
    }

    // Plug-ins may print to stdout; keep it for our own output only.
    std::fflush(stdout);
    int outFd = dup(1);
    dup2(2, 1);
    vsthost::standardOutput() = outFd;
    FILE* out = fdopen(outFd, "w");
    try {
        auto p = vsthost::loadPlugin(path, o.rate, o.block);
        if (cmd == "info") {
            p->open();
            std::fprintf(out, "%s\n", vsthost::infoJson(*p).c_str());
            std::fflush(out);
        } else if (cmd == "render") {
            auto r = vsthost::render(*p, o);
            std::fprintf(stderr, "vsthost: rendered %lld frames, %d channels, %d MIDI events into %s\n",
                         r.frames, r.channels, r.midiEvents,
                         o.out == "-" ? "standard output" : o.out.c_str());
            if (r.peak > 1.0f)
                std::fprintf(stderr, "vsthost: warning: the output peaks at %.2f, above full scale\n",
                             double(r.peak));
        } else if (cmd == "edit") {
            eo.chunk = o.chunk;
            eo.midi = o.midi;
            eo.inWav = o.inWav;
            eo.rate = o.rate;
            eo.block = o.block;
            return vsthost::edit(*p, eo);
        } else {
            p->open();
            if (!o.chunk.empty() && !p->setChunk(vsthost::readBytes(o.chunk), o.preset))
                throw std::runtime_error("the plug-in refused the chunk");
            for (auto& [i, v] : o.params) p->setParameter(i, v);
            auto bytes = p->getChunk(o.preset);
            if (bytes.empty()) throw std::runtime_error("the plug-in gave no chunk");
            vsthost::writeBytes(o.out, bytes);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vsthost: %s\n", e.what());
        return 1;
    }
    return 0;
}
