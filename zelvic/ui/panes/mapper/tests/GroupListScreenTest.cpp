// The group list on a real X server: xdotool clicks, Shift-clicks and drags
// two rows; the model must follow and the window look as reviewed.
#include <gtest/gtest.h>

#ifdef SHOW_GROUP_LIST_EXE
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

TEST(GroupListOnScreen, ClickShiftClickAndDragTwoRows) {
    const fs::path dir = fs::temp_directory_path() / ("zv-grouplist-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const MvTest::RunResult r =
        MvTest::run({"xvfb-run", "-a", "-n", std::to_string(5500 + getpid() % 300), "-s",
                     "-screen 0 800x600x24 -nolisten tcp", SHOW_GROUP_LIST_EXE, dir.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Groups 2 and 3 went below group 6, in their order, as one undo step,
    // and stay selected.
    EXPECT_NE(r.out.find("order 000,001,004,005,006,002,003,007 selected 5,6 current 6 steps 1"),
              std::string::npos)
        << r.out;
    const fs::path reference = fs::path(MV_SOURCE_DIR) / "zelvic/ui/tests/data/group_list_dragged.png";
    ASSERT_TRUE(fs::exists(reference));
    const MvTest::RunResult c = MvTest::run({"compare", "-metric", "AE", "-fuzz", "5%", reference.string(),
                                             (dir / "shot.png").string(), "null:"});
    // 2: no comparison was made (sizes differ, a picture missing).
    ASSERT_TRUE(c.status == 0 || c.status == 1) << c.err;
    EXPECT_LE(std::atoi(c.err.c_str()), 200)
        << "differing pixels: " << c.err << " (" << (dir / "shot.png") << ")";
    if (!HasFailure()) fs::remove_all(dir);
}
#endif
