// The editor's file dialogs on the server, played by the host tool: the
// Sequencer's pattern saved through the save dialog (the extension added),
// and a file that is no pattern loaded through the open dialog, which the
// plug-in reads and refuses with its message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

TEST(VelisaDialogsOnX11, PatternSavedAndABadOneRefusedThroughTheDialogs) {
    MvTest::TempDir tmp;
    const fs::path dir = fs::canonical(tmp.path());
    for (const char* d : {"home", "data", "config", "out"}) fs::create_directories(dir / d);
    std::ofstream(dir / "short.ptn") << "hello";
    // The Sequencer page (s), its SAVE and LOAD buttons, LOAD's first entry.
    std::ofstream(dir / "keys.txt") << "wait 200\n"
                                       "key s\n"
                                       "dialog Save Velisa Sequencer Pattern\n"
                                       "dialog Load Velisa Sequencer Pattern\n"
                                       "dialog Quorvin Velisa\n"
                                       "click 290 36\n"
                                       "text "
                                    << (dir / "out").string()
                                    << "/pattern\n"
                                       "key Return\n"
                                       "click 240 36\n"
                                       "wait 200\n"
                                       "click 290 52\n"
                                       "text "
                                    << dir.string()
                                    << "/short.ptn\n"
                                       "key Return\n"
                                       "shot refused.png screen\n"
                                       "key Return\n";
    std::ofstream(dir / "run.sh") << "\"$1\" edit \"$2\" --script keys.txt > log.txt 2>&1\n";
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir.string() +
             "' && env HOME=\"$PWD/home\" XDG_DATA_HOME=\"$PWD/data\" XDG_CONFIG_HOME=\"$PWD/config\" "
             "timeout 60 xvfb-run -a -n " +
             std::to_string(5500 + getpid() % 240) + " -s '-screen 0 1024x768x24' sh run.sh " + VSTHOST_EXE +
             " " + VELISA_SO + " 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err << MvTest::slurp(dir / "log.txt");
    // The pattern file: the part's five lanes of values, as the plug-in writes them.
    ASSERT_TRUE(fs::exists(dir / "out/pattern.ptn")) << MvTest::slurp(dir / "log.txt");
    EXPECT_GT(fs::file_size(dir / "out/pattern.ptn"), 1000u);
    // The refusal was on the screen: the message box's face over the editor.
    const MvTest::RunResult px =
        MvTest::run({"convert", (dir / "refused.png").string(), "-format", "%[pixel:p{200,245}]", "info:"});
    EXPECT_EQ(px.out, "srgb(240,240,240)") << px.err;
}

}  // namespace
