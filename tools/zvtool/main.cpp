/*
 * Answers requests for help and the version, and otherwise hands the command line to the function
 * for the command named first. That function gets the arguments after the command's name, and what
 * it returns becomes the exit status. A missing or unknown command ends in usageError.
 */
#include <cstdio>
#include <cstring>

#include "tools/vsthost/Cli.h"
#include "tools/zvtool/Commands.h"

namespace {

// One text serves the whole tool: zvtool render --help prints it as well. CommandLineTest looks
// for the opening usage line and for --performance N in it.
const char* const kUsage =
    "usage: zvtool wave-info FILE\n"
    "       zvtool wave-convert IN -o OUT.wav [--format pcm16|pcm24|float]\n"
    "       zvtool load FILE\n"
    "       zvtool save IN -o OUT\n"
    "       zvtool render --import FILE [--performance N | --bank B --preset P | --program N]\n"
    "                     --midi M.mid -o OUT.wav [--rate R] [--block N] [--interpolation NAME]\n"
    "                     [--gain DB] [--tail S] [--seed N]\n"
    "       zvtool chunk --import FILE [--performance N | --program N] -o OUT[.fxb|.fxp]\n"
    "       zvtool ui-map [--chunk F] [--size WxH]\n"
    "       zvtool --help | --version\n"
    "\n"
    "--import takes a SoundFont 2, SFZ, EXS or AKP instrument, or a sampler document\n"
    "(program, performance or bank). A SoundFont plays its presets by the MIDI file's\n"
    "program changes and bank selects; a performance or a bank plays its own performance\n"
    "(--performance N chooses among a bank's, counting from 0); --program or --preset\n"
    "plays one program on every channel. render writes the main stereo output, its tail\n"
    "running until the output is silent unless --tail is given (at most a day); the\n"
    "engine's random generator starts from --seed (1 unless given), so renders repeat.\n"
    "-o - writes to standard output. ui-map opens the editor without a display (at WxH,\n"
    "else its own size) and prints each visible view as ID TAG LEFT TOP RIGHT BOTTOM in\n"
    "window coordinates. chunk writes the plug-in's state, as a VST bank file (.fxb) or\n"
    "program file (.fxp) when the output's name ends so, else the state alone.\n";

}  // namespace

int main(int argc, char** argv) {
    vsthost::ignoreFileSizeSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    // Looks at every argument before any command runs, so -h works after a command and among its
    // options, and nothing is read or written then. Whichever of help and version comes first
    // wins.
    for (const auto& a : args) {
        if (vsthost::isHelp(a)) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (vsthost::isVersion(a)) {
            std::fputs(vsthost::versionLine("zvtool").c_str(), stdout);
            return 0;
        }
    }
    if (args.empty()) return ZvTool::usageError("missing command");
    // Must be a copy: erase moves the other arguments down, and a reference to the first would
    // then name the one after the command, or nothing.
    const std::string cmd = args[0];
    args.erase(args.begin());
    if (cmd == "wave-info") return ZvTool::waveInfo(args);
    if (cmd == "wave-convert") return ZvTool::waveConvert(args);
    if (cmd == "load") return ZvTool::load(args);
    if (cmd == "chunk") return ZvTool::chunk(args);
    if (cmd == "save") return ZvTool::save(args);
    if (cmd == "render") return ZvTool::render(args);
    if (cmd == "ui-map") return ZvTool::uiMap(args);
    // The names are compared whole and with their case, so a shortened command ends here.
    return ZvTool::usageError("unknown command " + cmd);
}
