// vsthost: loads a VST 2.x plug-in and reports on it, renders through it,
// round-trips its state chunk, or opens its editor.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/vsthost/Edit.h"
#include "tools/vsthost/Host.h"
#include "tools/vsthost/Render.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vsthost info PLUGIN.so\n"
                 "       vsthost render PLUGIN.so [--in IN.wav] [--midi IN.mid] [--chunk FILE] [--program N]\n"
                 "                      [--param I=V ...] [--rate R] [--block N] [--seconds S] [--tail S] [--tempo BPM]\n"
                 "                      [--preset] -o OUT.wav\n"
                 "       vsthost chunk PLUGIN.so [--chunk IN] [--preset] [--param I=V ...] -o OUT\n"
                 "       vsthost edit PLUGIN.so [--chunk F] [--script S] [--screenshot OUT.png] [--save-chunk OUT]\n"
                 "                    [--size WxH] [--midi M.mid] [--in IN.wav]\n");
    return 2;
}

double number(const char* s, const char* what) {
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (!*s || *end) throw std::runtime_error(std::string("bad ") + what + ": " + s);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1], path = argv[2];
    vsthost::RenderOptions o;
    vsthost::EditOptions eo;
    try {
        for (int i = 3; i < argc; ++i) {
            std::string a = argv[i];
            auto arg = [&]() -> const char* {
                if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
                return argv[++i];
            };
            if (a == "--in") o.inWav = arg();
            else if (a == "--midi") o.midi = arg();
            else if (a == "--chunk") o.chunk = arg();
            else if (a == "--program") o.program = static_cast<int>(number(arg(), "program"));
            else if (a == "--rate") o.rate = number(arg(), "rate");
            else if (a == "--block") o.block = static_cast<int>(number(arg(), "block size"));
            else if (a == "--seconds") o.seconds = number(arg(), "seconds");
            else if (a == "--tail") o.tail = number(arg(), "tail");
            else if (a == "--tempo") o.tempo = vsthost::parseTempo(arg());
            else if (a == "--preset") o.preset = true;
            else if (a == "-o") o.out = arg();
            else if (cmd == "edit" && a == "--script") eo.script = arg();
            else if (cmd == "edit" && a == "--screenshot") eo.screenshot = arg();
            else if (cmd == "edit" && a == "--save-chunk") eo.saveChunk = arg();
            else if (cmd == "edit" && a == "--size") {
                const std::string s = arg();
                const auto x = s.find('x');
                if (x == std::string::npos) throw std::runtime_error("bad --size " + s + " (WxH)");
                eo.width = static_cast<int>(number(s.substr(0, x).c_str(), "width"));
                eo.height = static_cast<int>(number(s.substr(x + 1).c_str(), "height"));
                if (eo.width < 1 || eo.height < 1 || eo.width > 8192 || eo.height > 8192)
                    throw std::runtime_error("bad --size " + s);
            }
            else if (a == "--param") {
                std::string kv = arg();
                auto eq = kv.find('=');
                if (eq == std::string::npos) throw std::runtime_error("bad --param " + kv);
                o.params.emplace_back(static_cast<int>(number(kv.substr(0, eq).c_str(), "parameter index")),
                                      static_cast<float>(number(kv.substr(eq + 1).c_str(), "parameter value")));
            } else {
                return usage();
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vsthost: %s\n", e.what());
        return 2;
    }

    // Plug-ins may print to stdout; keep it for our own output only.
    std::fflush(stdout);
    int outFd = dup(1);
    dup2(2, 1);
    FILE* out = fdopen(outFd, "w");
    try {
        auto p = vsthost::loadPlugin(path, o.rate, o.block);
        if (cmd == "info") {
            p->open();
            std::fprintf(out, "%s\n", vsthost::infoJson(*p).c_str());
            std::fflush(out);
        } else if (cmd == "render") {
            if (o.out.empty()) return usage();
            auto r = vsthost::render(*p, o);
            std::fprintf(stderr, "vsthost: rendered %lld frames, %d channels, %d MIDI events into %s\n", r.frames,
                         r.channels, r.midiEvents, o.out.c_str());
        } else if (cmd == "edit") {
            eo.chunk = o.chunk;
            eo.midi = o.midi;
            eo.inWav = o.inWav;
            eo.rate = o.rate;
            eo.block = o.block;
            return vsthost::edit(*p, eo);
        } else if (cmd == "chunk") {
            if (o.out.empty()) return usage();
            p->open();
            if (!o.chunk.empty() && !p->setChunk(vsthost::readBytes(o.chunk), o.preset))
                throw std::runtime_error("the plug-in refused the chunk");
            for (auto& [i, v] : o.params) p->setParameter(i, v);
            auto bytes = p->getChunk(o.preset);
            if (bytes.empty()) throw std::runtime_error("the plug-in gave no chunk");
            vsthost::writeBytes(o.out, bytes);
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vsthost: %s\n", e.what());
        return 1;
    }
    return 0;
}
