// The head bar's bank buttons in the host tool under Xvfb: "Load bank" (and
// once the bank menu's entry) with a typed path over loaded content, "Save
// bank" (Shift) to a typed path that xmllint accepts, and "Clear bank?"
// (Shift on the delete button) answered both ways; each run's saved state
// read back, the cleared head bar looked at.
#include <gtest/gtest.h>

#if defined(VSTHOST_EXE) && defined(ZELVIC_SO)
#include <fstream>
#include <string>

#include "zelvic/docs/tests/DocTestSupport.h"
#include "zelvic/ui/tests/HostScreen.h"

namespace fs = std::filesystem;

namespace {

// The head bar's buttons in the editor at its default size, and the bank
// menu's "Load bank" under its wrench.
const char* const kLoadButton = "243 78";
const char* const kSaveBankButton = "289 78";
const char* const kDeleteButton = "313 78";
const char* const kMenuButton = "176 78";
const char* const kMenuLoadBank = "224 98";

// Plays the script on a new editor; the state goes to dir/saved.bin.
MvTest::RunResult play(const fs::path& dir, const std::string& script) {
    std::ofstream(dir / "s.txt") << script;
    fs::remove(dir / "saved.bin");
    return MvTest::run({"sh", "-c",
                        "cd '" + dir.string() + "' && " + HostScreen::environment(dir) +
                            "timeout 60 xvfb-run -a -n " + std::to_string(7100 + getpid() % 300) +
                            " -s '-screen 0 1280x1024x24 -nolisten tcp' " + VSTHOST_EXE + " edit " +
                            ZELVIC_SO + " --script s.txt --save-chunk saved.bin > log.txt 2>&1"});
}

// Plays the script, which must end well having answered both questions;
// returns the host's log.
std::string playAnswering(const fs::path& dir, const std::string& script, const char* clearKey) {
    const MvTest::RunResult r = play(dir, script);
    const std::string log = MvTest::slurp(dir / "log.txt");
    EXPECT_EQ(r.status, 0) << r.out << r.err << log;
    for (const std::string& answered :
         {std::string("\"Replace content?\" with y"), std::string("\"Clear bank?\" with ") + clearKey})
        EXPECT_NE(log.find("answered " + answered), std::string::npos) << answered << "\n" << log;
    return log;
}

// The saved state's wave files by name, and its documents by kind.
const char* const kContents = R"(import sys
sys.path.insert(0, sys.argv[1])
import zvstate
s = zvstate.read_file(sys.argv[2])
names = [(w.get('path') or w.get('file') or '?').split('/')[-1] for w in s['waves']]
print(' '.join(names) or '-', '|', ' '.join(d['kind'] for d in s['documents']))
)";

std::string contents(const fs::path& dir) {
    const MvTest::RunResult r = HostScreen::readState(dir, kContents);
    return r.status == 0 ? r.out : "error: " + r.err;
}

TEST(BankMenuScreen, TheHeadBarLoadsSavesAndClearsTheBank) {
    if (MvTest::run({"sh", "-c", "command -v xvfb-run"}).status != 0) GTEST_SKIP() << "no xvfb-run";
    MvTest::TempDir tmp;
    const fs::path dir = tmp.path();
    HostScreen::makeFolders(dir);
    for (const auto& [name, hz] : {std::pair{"first", "330"}, {"low", "220"}, {"high", "880"}})
        MvTest::sox({"-n", "-r", "44100", "-b", "16", (dir / (std::string(name) + ".wav")).string(), "synth",
                     "0.1", "sine", hz});
    // A bank of the two waves beside it, by relative path.
    fs::copy_file(fs::path(MV_TEST_DATA) / "two-waves.zvbank", dir / "Set.zvbank");
    const fs::path saved = dir / "Saved.zvbank";
    // A wave dropped first, so that the bank replaces content through its
    // question (a state restored from a chunk would size the editor anew);
    // the file dialog holds the editor while the script types into it.
    const auto loadBank = [&](const std::string& opening) {
        return "wait 300\ndrop 180 300 first.wav\nwait 300\ndialog Load bank\nanswer y Replace content?\n" +
               opening + "wait 300\ntext " + (dir / "Set.zvbank").string() + "\nkey Return\nwait 500\n";
    };
    const auto clearBank = [&](const char* key) {
        return std::string("answer ") + key + " Clear bank?\nclick " + kDeleteButton + " shift\nwait 300\n";
    };

    // Loaded, saved under a new name (Shift), then "Clear bank?" answered N.
    const std::string log = playAnswering(
        dir,
        loadBank(std::string("click ") + kLoadButton + "\n") + "dialog Save bank\nclick " + kSaveBankButton +
            " shift\nwait 300\ntext " + saved.string() + "\nkey Return\nwait 500\n" + clearBank("n"),
        "n");
    ASSERT_TRUE(fs::exists(dir / "saved.bin")) << log;
    EXPECT_EQ(contents(dir), "low.wav high.wav | bank\n") << log;
    ASSERT_TRUE(fs::exists(saved)) << log;
    EXPECT_EQ(DocTest::SchemaCheck().errors(saved, "bank"), "");
    const MvTest::RunResult waves = MvTest::python(
        "import sys, xml.etree.ElementTree as ET\n"
        "r = ET.parse(sys.argv[1]).getroot()\n"
        "print(' '.join(v.split('/')[-1] for e in r.iter() if e.tag.endswith('}wave')\n"
        "               for k, v in e.attrib.items() if k.endswith('}path')))\n",
        {saved.string()});
    EXPECT_EQ(waves.out, "low.wav high.wav\n") << waves.err << MvTest::slurp(saved);

    // Loaded through the bank menu this time; Y leaves a new bank: its empty
    // program in a new performance, which the head bar shows, with no wave
    // memory left.
    const std::string clearLog = playAnswering(
        dir,
        loadBank(std::string("click ") + kMenuButton + "\nwait 300\nclick " + kMenuLoadBank + "\n") +
            clearBank("y") + "shot after.png\n",
        "y");
    ASSERT_TRUE(fs::exists(dir / "saved.bin")) << clearLog;
    EXPECT_EQ(contents(dir), "- | prgm perf bank\n") << clearLog;
    const fs::path bar = dir / "bar.png";
    const MvTest::RunResult crop = MvTest::run(
        {"convert", (dir / "after.png").string(), "-crop", "916x90+0+0", "+repage", bar.string()});
    ASSERT_EQ(crop.status, 0) << crop.err;
    HostScreen::expectAsReviewed(bar, "bank-cleared-headbar.png");
}

}  // namespace
#endif
