/*
 * Runs the zvtool executable on a small program document and checks what its load and save
 * commands do. Each loaded document comes back as JSON on standard output, which a short Python
 * expression reduces to one comparable line. The steps share one temporary directory and build on
 * each other: load the original, save a copy and load that, then load a truncated text that must
 * fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/Fixtures.h"

namespace {

MvTest::RunResult zvtool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ZVTOOL_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return MvTest::run(argv);
}

// The expression is pasted inside Python's print(), so several fields separated by commas come out
// with spaces between them and a newline at the end.
std::string fields(const std::string& json, const std::string& expr) {
    auto p = MvTest::run(
        {"/usr/bin/python3", "-c", "import json,sys\nd=json.loads(sys.stdin.read())\nprint(" + expr + ")"},
        json);
    EXPECT_EQ(p.status, 0) << p.err << json;
    return p.out;
}

// A program document as another writer might put it: UTF-8, one line.
const char* program =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<zv:program xmlns:zv=\"http://schemas.zelvic.example/2.0/program\" zv:name=\"Piano\" zv:compat=\"2400\">"
    "<zv:wave zv:id=\"1\" zv:path=\"tone.wav\" zv:root=\"A4\"/>"
    "<zv:range zv:lowkey=\"C-1\" zv:highkey=\"G9\" zv:lowvel=\"0\" zv:highvel=\"127\"/>"
    "<zv:group zv:name=\"Main\" zv:coarse=\"0\" zv:fine=\"0\" zv:tuning=\"Normal\" zv:glide=\"0ms\" "
    "zv:velocity=\"1\" zv:velocityOffset=\"0\" zv:pan=\"0\" zv:amp=\"1\" zv:playmode=\"Normal\" "
    "zv:polymode=\"Poly\" zv:output=\"(ch)\">"
    "<zv:range zv:lowkey=\"C-1\" zv:highkey=\"G9\" zv:lowvel=\"0\" zv:highvel=\"127\"/>"
    "<zv:aeg zv:attack=\"0\" zv:decay1=\"0\" zv:level1=\"1\" zv:decay2=\"0\" zv:sustain=\"1\" "
    "zv:release=\"0\"/>"
    "<zv:env1 zv:level0=\"0\" zv:time1=\"0\" zv:level1=\"0\" zv:time2=\"0\" zv:level2=\"0\" zv:time3=\"0\" "
    "zv:level3=\"0\" zv:amp=\"1\"/>"
    "<zv:env2 zv:level0=\"0\" zv:time1=\"0\" zv:level1=\"0\" zv:time2=\"0\" zv:level2=\"0\" zv:time3=\"0\" "
    "zv:level3=\"0\" zv:amp=\"1\"/>"
    "<zv:lfo1 zv:rate=\"1 Hz\" zv:sync=\"Key\" zv:type=\"Sinus\"/><zv:lfo2 zv:rate=\"1 Hz\" zv:sync=\"Key\" "
    "zv:type=\"Sinus\"/>"
    "<zv:filter zv:type=\"Off\" zv:freq=\"20kHz\" zv:res=\"0\" zv:drive=\"0\"/><zv:modulation/>"
    "<zv:split zv:key=\"C-1\" zv:wave=\"1\"/></zv:group></zv:program>";

}  // namespace

TEST(ZvTool, LoadAndSaveDocuments) {
    MvTest::TempDir dir;
    // The document names its wave by the bare file name tone.wav, so the sound is written beside
    // it.
    MvTest::sox({"-n", "-r", "22050", "-c", "1", "-b", "16", (dir / "tone.wav").string(), "synth", "0.1",
                 "sine", "440"});
    MvTest::writeFile(dir / "Piano.zvprog", std::string(program));
    auto r = zvtool({"load", (dir / "Piano.zvprog").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The split refers to the wave by its id 1, but the JSON gives the name tone.
    EXPECT_EQ(
        fields(r.out,
               "d['kind'], d['programs'][0]['name'], d['programs'][0]['groups'][0]['splits'][0]['wave'], "
               "len(d['waves']), d['waves'][0]['path'].endswith('tone.wav')"),
        "program Piano tone 1 True\n");

    const auto out = dir / "copy" / "Again.zvprog";
    std::filesystem::create_directories(out.parent_path());
    r = zvtool({"save", (dir / "Piano.zvprog").string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = zvtool({"load", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The copy answers to Again, its own file's stem, not to the Piano of its source.
    EXPECT_EQ(fields(r.out, "d['programs'][0]['name'], len(d['programs'][0]['groups'])"), "Again 1\n");

    // The first 200 characters end inside the first zv:range tag, so the root element is never
    // closed.
    MvTest::writeFile(dir / "Bad.zvprog", std::string(program).substr(0, 200));
    r = zvtool({"load", (dir / "Bad.zvprog").string()});
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // and the rest of the message may vary.
    EXPECT_EQ(r.err.rfind("zvtool: Could not read XML data", 0), 0u) << r.err;
}
