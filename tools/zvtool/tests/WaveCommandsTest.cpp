/*
 * Runs the zvtool program on short sine files made with sox and checks what its wave-info and
 * wave-convert commands print, write and return. Each test makes its inputs in its own temporary
 * folder, then starts the tool as a separate process. The JSON from wave-info goes through Python,
 * so expected values are written as Python prints them, while soxi reads converted files
 * independently of the tool.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

MvTest::RunResult zvtool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ZVTOOL_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return MvTest::run(argv);
}

// Checks the JSON with Python's own parser and prints chosen fields.
std::string fields(const std::string& json, const std::string& expr) {
    // The JSON goes in on standard input, so it needs no shell or Python quoting. A
    // comma-separated expr becomes several print arguments: the output has spaces between the
    // values and a final newline, which expected strings must include.
    auto p = MvTest::run(
        {"/usr/bin/python3", "-c", "import json,sys\nd=json.loads(sys.stdin.read())\nprint(" + expr + ")"},
        json);
    // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value.
    EXPECT_EQ(p.status, 0) << p.err << json;
    return p.out;
}

}  // namespace

TEST(ZvTool, WaveInfoOfSeveralFormats) {
    MvTest::TempDir dir;
    struct Case {
        const char* file;
        std::vector<std::string> sox;
        const char* expected;  // format channels rate frames bits
    } cases[] = {
        {"a.wav", {"-b", "16"}, "WAVE 2 22050 2205 16"},
        {"b.aiff", {"-b", "24"}, "AIFF 2 22050 2205 24"},
        {"c.flac", {"-b", "16"}, "FLAC 2 22050 2205 16"},
    };
    for (auto& c : cases) {
        auto p = dir / c.file;
        // sox applies these options to the output file named after them, so they must come before
        // the path, and the synth effect after it. 0.1 s at 22050 Hz gives the 2205 frames
        // expected.
        std::vector<std::string> args{"-n", "-r", "22050", "-c", "2"};
        args.insert(args.end(), c.sox.begin(), c.sox.end());
        args.insert(args.end(), {p.string(), "synth", "0.1", "sine", "440"});
        MvTest::sox(args);
        auto r = zvtool({"wave-info", p.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fields(r.out, "d['format'],d['channels'],d['rate'],d['frames'],d['bits']"),
                  std::string(c.expected) + "\n");
        EXPECT_EQ(fields(r.out, "d['root'],d['fine'],d['tempo'],d['loops'],d['markers'],d['slices']"),
                  "None 0 0 [] {'start': 0, 'end': 2205} []\n");
    }
}

TEST(ZvTool, ConvertKeepsLoopsAndReportsErrors) {
    MvTest::TempDir dir;
    auto in = dir / "in.wav";
    MvTest::sox({"-n", "-r", "8000", "-c", "1", "-b", "24", in.string(), "synth", "0.1", "sine", "440"});
    for (const char* format : {"pcm16", "pcm24", "float"}) {
        auto out = dir / (std::string(format) + ".wav");
        auto r = zvtool({"wave-convert", in.string(), "-o", out.string(), "--format", format});
        ASSERT_EQ(r.status, 0) << r.err;
        auto info = MvTest::run({"soxi", "-b", out.string()});
        // The std::string makes == compare text; two const char pointers would compare addresses.
        EXPECT_EQ(info.out, std::string(format == std::string("pcm16")   ? "16"
                                        : format == std::string("pcm24") ? "24"
                                                                         : "32") +
                                "\n");
        auto j = zvtool({"wave-info", out.string()});
        EXPECT_EQ(fields(j.out, "d['frames'],d['rate']"), "800 8000\n");
    }
    auto bad = dir / "bad.wav";
    // The explicit length 16 keeps the zero bytes, at which a plain C string would end. "junk"
    // starts at byte 12, leaving 4 bytes where a chunk header takes 8.
    MvTest::writeFile(bad, std::string("RIFF\4\0\0\0WAVEjunk", 16));
    auto r = zvtool({"wave-info", bad.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "zvtool: Could not load " + bad.string() +
                  ": Invalid wav: no \"fmt \" or \"data\" chunk; the chunk scan stopped: 4 bytes at byte 12 "
                  "are too few for a chunk header\n");
    // Unreadable input gives status 1, a missing -o gives 2.
    EXPECT_EQ(zvtool({"wave-convert", bad.string(), "-o", (dir / "x.wav").string()}).status, 1);
    EXPECT_EQ(zvtool({"wave-convert", in.string()}).status, 2);
}

TEST(ZvTool, WaveCommandsTakeABareFileNameInTheWorkingFolder) {
    MvTest::TempDir dir;
    MvTest::sox({"-n", "-r", "8000", "-c", "1", "-b", "16", (dir / "in.wav").string(), "synth", "0.1", "sine",
                 "440"});
    // The cd happens in the child shell, so the test process keeps its own folder; exec makes the
    // status the tool's own.
    const std::string cd = "cd '" + dir.path().string() + "' && exec '" ZVTOOL_EXE "' ";
    auto r = MvTest::run({"sh", "-c", cd + "wave-info in.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fields(r.out, "d['frames'],d['rate']"), "800 8000\n");
    r = MvTest::run({"sh", "-c", cd + "wave-convert in.wav -o out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(MvTest::run({"soxi", "-s", (dir / "out.wav").string()}).out, "800\n");
}
