// The progress screen on a real X server: the server's own tools must see a
// window titled for the load, owned by the editor's, centred on it, and the
// editor must take no click while it stands.
#include <gtest/gtest.h>

#ifdef SHOW_PROGRESS_EXE
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

long field(const std::string& text, const std::string& name, std::size_t from = 0) {
    const std::size_t at = text.find(name, from);
    if (at == std::string::npos) return -99999;
    return std::strtol(text.c_str() + at + name.size(), nullptr, 0);
}

}  // namespace

TEST(ProgressOnScreen, OwnedCentredModalAndGoneWithTheLoad) {
    const fs::path dir = fs::temp_directory_path() / ("zv-progress-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const MvTest::RunResult r =
        MvTest::run({"xvfb-run", "-a", "-n", std::to_string(5800 + getpid() % 300), "-s",
                     "-screen 0 1280x1024x24 -nolisten tcp", SHOW_PROGRESS_EXE, dir.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string& o = r.out;
    EXPECT_NE(o.find("at 799 ms: nothing"), std::string::npos) << o;

    const long host = field(o, "host "), editor = field(o, "editor "), progress = field(o, "progress ");
    ASSERT_GT(editor, 0) << o;
    ASSERT_GT(progress, 0) << o;
    // xwininfo prints the editor's geometry first, then the progress window's.
    const std::size_t second = o.find("Absolute upper-left X:", o.find("Absolute upper-left X:") + 1);
    ASSERT_NE(second, std::string::npos) << o;
    const long ex = field(o, "Absolute upper-left X:"), ey = field(o, "Absolute upper-left Y:");
    const long ew = field(o, "Width:"), eh = field(o, "Height:");
    const long px = field(o, "Absolute upper-left X:", second),
               py = field(o, "Absolute upper-left Y:", second);
    const long pw = field(o, "Width:", second), ph = field(o, "Height:", second);
    EXPECT_EQ(ex, 60) << o;
    EXPECT_EQ(ey, 40) << o;
    EXPECT_GT(pw, 50) << o;
    EXPECT_GT(ph, 30) << o;
    EXPECT_NEAR(px, ex + (ew - pw) / 2, 1) << o;
    EXPECT_NEAR(py, ey + (eh - ph) / 2, 1) << o;
    EXPECT_NE(o.find("Map State: IsViewable"), std::string::npos) << o;
    EXPECT_NE(o.find("WM_NAME(STRING) = \"Loading content\""), std::string::npos) << o;
    // Owned: transient for the editor's window or the host's top level that holds it.
    const long owner = field(o, "window id # ");
    EXPECT_TRUE(owner == editor || owner == host) << o;

    EXPECT_NE(o.find("page while shown: 0"), std::string::npos) << o;
    EXPECT_NE(o.find("\n0\npage after: 1"), std::string::npos) << o;
    if (!HasFailure()) fs::remove_all(dir);
}
#endif
