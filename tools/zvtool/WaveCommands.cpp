// wave-info and wave-convert: waves read by Wave::load, written by the WAV writer.
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tools/vsthost/Render.h"
#include "tools/zvtool/Commands.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace ZvTool {

namespace {

// Shared by both commands for errors met while working on a file: status 1 and the text on stderr,
// so that stdout holds nothing but results. Wrong arguments go through usageError instead.
int fail(const std::exception& e) {
    std::fprintf(stderr, "zvtool: %s\n", errorText(e).c_str());
    return 1;
}

// Loop names are narrow bytes of unknown encoding: bytes above 127 are taken as Latin-1.
std::string jsonString(std::string_view s) {
    std::string out = "\"";
    // The bytes must be unsigned: as a negative char, 0xe9 would be widened and formatted as
    // ffffffe9, which buf would cut short.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c > 0x7e) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Takes the highest byte first: 0x41424344 gives ABCD. The result is always four characters long;
// a zero byte stays in it and jsonString escapes it.
std::string tagText(std::uint32_t tag) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += char((tag >> shift) & 0xff);
    return s;
}

// Nine significant digits without trailing zeros: 120 prints as 120 and 120.5 as 120.5.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Splits the wave's one list of loops in two: with slices set it keeps both slice modes, without
// it the rest, so each loop lands in exactly one of the two arrays. With nothing to keep, the
// result is an empty array.
std::string loopList(const MvPlug::Wave& w, bool slices) {
    std::string out = "[";
    bool first = true;
    for (const MvPlug::Loop& l : w.loops) {
        bool isSlice = l.mode == MvPlug::Loop::Slice || l.mode == MvPlug::Loop::PinnedSlice;
        if (isSlice != slices) continue;
        // The comma depends on what was written, not on the position in w.loops, since skipped
        // loops would otherwise leave a stray one.
        if (!first) out += ", ";
        first = false;
        // A mode outside the table prints as a question mark rather than indexing past modeNames.
        const char* mode =
            l.mode >= 0 && l.mode < MvPlug::Loop::ModeCount ? MvPlug::Loop::modeNames[l.mode] : "?";
        out += "{\"start\": " + std::to_string(l.start) + ", \"end\": " + std::to_string(l.end) +
               ", \"mode\": \"" + mode + "\", \"name\": " + jsonString(l.nameView()) + "}";
    }
    return out + "]";
}

}  // namespace

int waveInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError("wave-info takes one FILE");
    try {
        MvPlug::Wave w(inputPath(args[0]));
        // The whole object is built before anything is printed, so an exception on the way leaves
        // stdout empty.
        std::string out = "{";
        out += "\"format\": " + jsonString(tagText(w.formatTag));
        out += ", \"channels\": " + std::to_string(w.channels());
        out += ", \"rate\": " + std::to_string(w.sampleRate);
        out += ", \"frames\": " + std::to_string(w.frames());
        out += ", \"bits\": " + std::to_string(w.bitDepth);
        // A root key of 255 means the wave has none and becomes a JSON null.
        out += ", \"root\": " + (w.rootKey == 255 ? std::string("null") : std::to_string(w.rootKey));
        out += ", \"fine\": " + std::to_string(w.fineTune);
        out += ", \"tempo\": " + number(w.tempo);
        out += ", \"loops\": " + loopList(w, false);
        out += ", \"markers\": {\"start\": " + std::to_string(w.start) +
               ", \"end\": " + std::to_string(w.end) + "}";
        out += ", \"slices\": " + loopList(w, true);
        out += "}\n";
        std::fputs(out.c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        return fail(e);
    }
}

int waveConvert(const std::vector<std::string>& args) {
    std::string in, out, format;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Tested for both options first, so that the ++i below stays in range.
        if ((a == "-o" || a == "--format") && i + 1 >= args.size())
            return usageError("missing value after " + a);
        if (a == "-o")
            out = args[++i];
        else if (a == "--format")
            format = args[++i];
        else if (a.size() > 1 && a[0] == '-')
            return usageError("unknown option " + a);
        else if (in.empty())
            in = a;
        else
            return usageError("unexpected argument " + a);
    }
    if (in.empty()) return usageError("wave-convert needs IN");
    if (out.empty()) return usageError("wave-convert needs -o OUT.wav");
    // No --format is allowed: the wave then keeps the bit depth and sample kind it was read with.
    if (!(format.empty() || format == "pcm16" || format == "pcm24" || format == "float"))
        return usageError("bad value for --format: " + format);
    try {
        checkOutputFolder(out);
        MvPlug::Wave w(inputPath(in));
        // These lines only set the format that save is to write; the samples are not touched here.
        if (format == "pcm16") w.bitDepth = 16, w.sampleKind = MvPlug::Wave::SignedInt;
        if (format == "pcm24") w.bitDepth = 24, w.sampleKind = MvPlug::Wave::SignedInt;
        if (format == "float") w.bitDepth = 32, w.sampleKind = MvPlug::Wave::Float;
        if (out == "-") {
            // Whole, then copied: a WAV file is finished at its start.
            const std::string scratch =
                std::string(std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR")
                                                                            : "/tmp") +
                "/zvtool-wave-" + std::to_string(::getpid()) + ".wav";
            w.save(MvLib::fromUtf8(scratch));
            const auto bytes = vsthost::readBytes(scratch);
            // The bytes are in memory by now, so the scratch file can go before standard output is
            // written, and a failed write leaves none behind.
            std::remove(scratch.c_str());
            vsthost::writeBytes("-", bytes);
        } else {
            w.save(MvLib::fromUtf8(out));
        }
        return 0;
    } catch (const std::exception& e) {
        return fail(e);
    }
}

}  // namespace ZvTool
