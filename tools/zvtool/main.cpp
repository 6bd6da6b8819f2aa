#include "tools/zvtool/Commands.h"

#include <cstdio>
#include <cstring>

namespace {

int usage() {
    std::fputs(
        "usage: zvtool wave-info FILE\n"
        "       zvtool wave-convert IN -o OUT.wav [--format pcm16|pcm24|float]\n"
        "       zvtool load FILE\n"
        "       zvtool save IN -o OUT\n"
        "       zvtool render --import FILE [--bank B --preset P | --program N] --midi M.mid -o OUT.wav\n"
        "                     [--rate R] [--block N] [--interpolation NAME]\n"
        "       zvtool chunk --import FILE [--program N] -o OUT\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::vector<std::string> args(argv + 2, argv + argc);
    if (std::strcmp(argv[1], "wave-info") == 0) return ZvTool::waveInfo(args);
    if (std::strcmp(argv[1], "wave-convert") == 0) return ZvTool::waveConvert(args);
    if (std::strcmp(argv[1], "load") == 0) return ZvTool::load(args);
    if (std::strcmp(argv[1], "chunk") == 0) return ZvTool::chunk(args);
    if (std::strcmp(argv[1], "save") == 0) return ZvTool::save(args);
    if (std::strcmp(argv[1], "render") == 0) return ZvTool::render(args);
    return usage();
}
