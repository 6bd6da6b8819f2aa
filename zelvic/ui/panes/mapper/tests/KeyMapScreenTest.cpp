// The key map on a real X server: xdotool drags a group's right edge; the
// model must follow, held keys must light on the strip and the window look
// as reviewed.
#include <gtest/gtest.h>

#ifdef SHOW_KEY_MAP_EXE
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

TEST(KeyMapOnScreen, AnEdgeDraggedAndHeldKeysLit) {
    const fs::path dir = fs::temp_directory_path() / ("zv-keymap-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const MvTest::RunResult r =
        MvTest::run({"xvfb-run", "-a", "-n", std::to_string(5800 + getpid() % 300), "-s",
                     "-screen 0 1100x400x24 -nolisten tcp", SHOW_KEY_MAP_EXE, dir.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("bass 0..30 steps 1"), std::string::npos) << r.out;

    // Keys 48, 64 and 67 are held: the lower part of each white key takes the
    // inverse of the white key's fill; key 50 does not.
    const MvTest::RunResult lit = MvTest::python(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
w, h = im.size
kw = (w - 16) / 128.0
out = []
for key in (48, 50, 64, 67):
    x = int(key * kw + kw / 2)
    out.append('%d:%d,%d,%d' % ((key,) + im.getpixel((x, h - 22))))
print(' '.join(out))
)",
                                                 {(dir / "shot.png").string()});
    ASSERT_EQ(lit.status, 0) << lit.err;
    EXPECT_EQ(lit.out, "48:29,26,21 50:226,229,234 64:29,26,21 67:29,26,21\n");

    const fs::path reference = fs::path(MV_SOURCE_DIR) / "zelvic/ui/tests/data/key_map_dragged.png";
    ASSERT_TRUE(fs::exists(reference));
    const MvTest::RunResult c = MvTest::run({"compare", "-metric", "AE", "-fuzz", "5%", reference.string(),
                                             (dir / "shot.png").string(), "null:"});
    ASSERT_TRUE(c.status == 0 || c.status == 1) << c.err;
    EXPECT_LE(std::atoi(c.err.c_str()), 200)
        << "differing pixels: " << c.err << " (" << (dir / "shot.png") << ")";
    if (!HasFailure()) fs::remove_all(dir);
}
#endif
