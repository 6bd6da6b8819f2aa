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

// Turns the command line into options, loads the plug-in and hands it to one of four commands.
// Parsing finishes before the plug-in is loaded and before descriptor 1 is redirected; after that,
// output meant for the caller goes through the saved descriptor that standardOutput() holds. The
// exit status tells the stages apart: 2 for a command line that cannot be used, 1 for an exception
// while loading or working, 0 for success, while edit supplies its own status.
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
    "chunk    restores a state chunk, sets parameters, and writes the plug-in's state chunk;\n"
    "         an output named .fxb or .fxp gets a VST bank or program file around it\n"
    "--chunk  the plug-in's own state, or a .fxb/.fxp bank or program file of a state chunk\n"
    "edit     opens the plug-in's editor in a window, plays the script as real input while\n"
    "         audio runs, then writes the screenshot and the state chunk\n"
    "--preset chunks are in the program form (a host's preset) instead of the bank form\n"
    "--rate   the sample rate in whole hertz; without it, the input's own rate, else 44100\n"
    "--param  a parameter's value, from 0 to 1, as a host sets it\n"
    "--tempo  1 to 999 BPM when there is no MIDI file's tempo\n"
    "--outputs  the first N of the plug-in's outputs\n"
    "--seconds, --tail  at most 86400 (a day)\n"
    "-o -     writes to standard output\n"
    "--script one command a line, in window coordinates; each waits for the editor's next\n"
    "         two idle calls, or goes on at once while a named dialog or a menu holds them:\n"
    "           move X Y | press X Y [left|right|middle|N] | release X Y [BUTTON]\n"
    "           click X Y [right|middle] [shift|ctrl|alt ...] | double X Y [MODIFIERS]\n"
    "           drag X1 Y1 X2 Y2 [MODIFIERS] | wheel X Y NOTCHES | key [ctrl+shift+]KEYSYM\n"
    "           text WORDS | wait MS | shot OUT.png [screen] | drop X Y FILE...\n"
    "           dialog TITLE   input goes on while a dialog of that title is open; name it\n"
    "                          before the input that opens it, or the script waits for it\n"
    "           answer KEYSYM TITLE   the next window of that title gets the key\n";

// The tempi hosts offer.
constexpr double kMinTempo = 1, kMaxTempo = 999;

// Returns the status instead of exiting, so that main can report and leave in one return
// statement.
int usageError(const std::string& what) {
    std::fprintf(stderr, "vsthost: %s\nTry 'vsthost --help'.\n", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    vsthost::ignoreFileSizeSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    // The scan covers the whole command line before the command is looked at, so "vsthost render
    // --help" prints the usage although the plug-in and the output are missing.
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
    // The command has to come first: with "--rate 48000 info" the option itself is reported as an
    // unknown command.
    const std::string cmd = args[0];
    if (cmd != "info" && cmd != "render" && cmd != "chunk" && cmd != "edit")
        return usageError("unknown command " + cmd);
    std::string path;
    vsthost::RenderOptions o;
    vsthost::EditOptions eo;
    try {
        // Starts after the command. The plug-in's path and the options may come in any order, so
        // what is missing can be judged only after the loop.
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Takes the next argument as the option's value by moving i on, so the loop does not
            // see the value as an option. Afterwards args[i] is the value and a still names the
            // option, which the error messages rely on. A leading dash is not looked at here: "-o
            // -" works, and "--program -1" gets as far as its range check.
            auto arg = [&]() -> const std::string& {
                if (i + 1 >= args.size()) throw vsthost::UsageError("missing value after " + a);
                return args[++i];
            };
            // An option that the command does not take matches no branch and ends up as "unknown
            // option". --rate and --block are outside this condition, since loadPlugin needs both
            // for info as well.
            const bool takesOptions = cmd != "info";
            if (takesOptions && a == "--in")
                o.inWav = arg();
            else if (takesOptions && a == "--midi" && (cmd == "render" || cmd == "edit"))
                o.midi = arg();
            else if (takesOptions && a == "--chunk")
                o.chunk = arg();
            else if (cmd == "render" && a == "--program") {
                o.program = vsthost::integer(arg(), a);
                // -1 is the default that stands for no program given, so a negative number must
                // not come in from the command line.
                if (o.program < 0) throw vsthost::UsageError("bad value for --program: " + args[i]);
            } else if (a == "--rate") {
                // The flag keeps "--rate 44100" distinct from the default of the same value: only
                // a rate that was asked for makes an input at another rate an error.
                o.rate = vsthost::sampleRate(arg(), a, 1000, 768000);
                o.rateGiven = true;
            }
            else if (a == "--block")
                o.block = vsthost::integer(arg(), a);
            else if (cmd == "render" && (a == "--seconds" || a == "--tail")) {
                // A length: more than nothing (a tail may be none), at most a day.
                const double v = vsthost::number(arg(), a);
                // Zero is allowed for --tail, which then ends the render with the material, but
                // not for --seconds. Negative lengths are refused because -1 in either field means
                // that none was given.
                if (v < 0 || (a == "--seconds" && v == 0) || v > vsthost::kMaxRenderSeconds)
                    throw vsthost::UsageError("bad value for " + a + ": " + args[i] + " (" +
                                              (a == "--seconds" ? "more than 0" : "0 or more") +
                                              " and at most 86400, a day)");
                (a == "--seconds" ? o.seconds : o.tail) = v;
            }
            else if (cmd == "render" && a == "--outputs")
                o.outputs = vsthost::integer(arg(), a);
            else if (cmd == "render" && a == "--tempo") {
                o.tempo = vsthost::number(arg(), a);
                // Phrased as "not inside the range" so that a NaN, which fails both comparisons,
                // is refused too.
                if (!(o.tempo >= kMinTempo && o.tempo <= kMaxTempo))
                    throw vsthost::UsageError("bad value for --tempo: " + args[i] + " (1 to 999 BPM)");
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
                // Splits at the first x: "800x600" gives 800 and 600. Both sides must then lie
                // between 1 and 8192.
                const auto x = s.find('x');
                if (x == std::string::npos) throw vsthost::UsageError("bad value for --size: " + s + " (WxH)");
                eo.width = vsthost::integer(s.substr(0, x), a);
                eo.height = vsthost::integer(s.substr(x + 1), a);
                if (eo.width < 1 || eo.height < 1 || eo.width > 8192 || eo.height > 8192)
                    throw vsthost::UsageError("bad value for --size: " + s);
            }
            else if (takesOptions && a == "--param") {
                const std::string kv = arg();
                // Splits at the first equals sign: "3=0.5" gives index 3 and value 0.5. Only a
                // negative index can be refused here; the upper end depends on the plug-in and is
                // checked by setParameters, so an index that is too high ends with status 1, not
                // 2.
                const auto eq = kv.find('=');
                if (eq == std::string::npos) throw vsthost::UsageError("bad value for --param: " + kv);
                const int index = vsthost::integer(kv.substr(0, eq), "--param");
                const double value = vsthost::number(kv.substr(eq + 1), "--param");
                if (index < 0) throw vsthost::UsageError("bad value for --param: " + kv + " (INDEX=VALUE)");
                // A host sets a VST parameter from 0 to 1; a plug-in would clamp
                // anything else without a word.
                if (value < 0 || value > 1)
                    throw vsthost::UsageError("bad value for --param: " + kv + " (the value is from 0 to 1)");
                // Kept as a list in command-line order; an index given twice stays in it twice.
                o.params.emplace_back(index, value);
            } else if (a.size() > 1 && a[0] == '-') {
                // A lone "-" is too short to count as an option and goes on to the branches for
                // the path.
                throw vsthost::UsageError("unknown option " + a);
            } else if (path.empty()) {
                path = a;
            } else {
                throw vsthost::UsageError("unexpected argument " + a);
            }
        }
        if (path.empty()) throw vsthost::UsageError("missing PLUGIN.so");
        // info writes to standard output and edit has its own output options, so neither needs -o.
        if (cmd != "info" && cmd != "edit" && o.out.empty()) throw vsthost::UsageError("missing -o OUT");
        if (o.block < 1 || o.block > 65536)
            throw vsthost::UsageError("bad value for --block: " + std::to_string(o.block));
        if (o.outputs == 0 || o.outputs < -1)
            throw vsthost::UsageError("bad value for --outputs: " + std::to_string(o.outputs));
    } catch (const vsthost::UsageError& e) {
        // Leaves before standard output is touched or any plug-in code has run.
        return usageError(e.what());
    }

    // Plug-ins may print to stdout; keep it for our own output only.
    std::fflush(stdout);
    // The order matters: dup saves the real standard output first, since dup2 then closes
    // descriptor 1 and makes it a second name for standard error. A plug-in's printf therefore
    // lands on standard error. The flush above sends text already buffered to the old destination.
    int outFd = dup(1);
    dup2(2, 1);
    // What writes to "-", such as WavWriter, takes its descriptor from here; descriptor 1 would
    // lead to standard error by now.
    vsthost::standardOutput() = outFd;
    FILE* out = fdopen(outFd, "w");
    try {
        // p belongs to the try block, so the plug-in is destroyed before a handler below prints
        // its message.
        auto p = vsthost::loadPlugin(path, o.rate, o.block);
        if (cmd == "info") {
            p->open();
            std::fprintf(out, "%s\n", vsthost::infoJson(*p).c_str());
            // Flushed while p is alive, so the JSON has left the buffer before the plug-in is torn
            // down.
            std::fflush(out);
        } else if (cmd == "render") {
            auto r = vsthost::render(*p, o);
            // The summary goes to standard error because with "-o -" the WAV itself is on standard
            // output.
            std::fprintf(stderr, "vsthost: rendered %lld frames, %d channels, %d MIDI events into %s\n",
                         r.frames, r.channels, r.midiEvents,
                         o.out == "-" ? "standard output" : o.out.c_str());
            // Float samples can hold values above 1.0, so the file keeps the peaks and the render
            // still counts as a success.
            if (r.peak > 1.0f)
                std::fprintf(stderr, "vsthost: warning: the output peaks at %.2f, above full scale\n",
                             double(r.peak));
        } else if (cmd == "edit") {
            // These options are parsed into o for several commands; the ones that belong to edit
            // alone went straight into eo.
            eo.chunk = o.chunk;
            eo.midi = o.midi;
            eo.inWav = o.inWav;
            eo.rate = o.rate;
            eo.block = o.block;
            return vsthost::edit(*p, eo);
        } else {
            // The chunk is restored before the parameters are set, so --param overrides what the
            // chunk holds; the other way round the chunk would replace the values. Without --chunk
            // the parameters apply to the state the plug-in opens with.
            p->open();
            if (!o.chunk.empty()) vsthost::restoreState(*p, o.chunk, o.preset);
            vsthost::setParameters(*p, o.params);
            // stateFile finishes before writeBytes is called, so a failure to get the state leaves
            // the output file alone.
            vsthost::writeBytes(o.out, vsthost::stateFile(*p, o.out, o.preset));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vsthost: %s\n", e.what());
        return 1;
    }
    return 0;
}
