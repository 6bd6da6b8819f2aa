// The built plug-in as a host sees it, through the host tool.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Fixtures.h"

namespace {

// What a fresh instance tells the host, read back with Python's json module.
const char* const kSummary = R"(
import json, sys
d = json.loads(sys.stdin.read())
p = d['params']
print(d['name'], d['vendor'], d['uniqueID'], d['category'], d['numInputs'], d['numOutputs'])
print(d['program'], d['programName'], '|', ','.join(d['midiPrograms']))
print(len(p), all(q['name'] == 'Param%03d' % i for i, q in enumerate(p)),
      all(q['value'] == 0 and q['display'] == '0.00' for q in p))
)";

}  // namespace

TEST(ZelvicPlugin, HostSeesNamesProgramsAndParameters) {
    MvTest::TempDir home;
    const auto host = MvTest::binaryDir() / "tools/vsthost/vsthost";
    const auto plugin = MvTest::binaryDir() / "zelvic/zelvic.so";
    // Folders of their own, so that no user settings change what a fresh instance holds.
    const auto r = MvTest::run({"env", "XDG_DATA_HOME=" + (home / "data").string(),
                                "XDG_CONFIG_HOME=" + (home / "config").string(), host.string(), "info",
                                plugin.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto parsed = MvTest::run({"/usr/bin/python3", "-c", kSummary}, r.out);
    ASSERT_EQ(parsed.status, 0) << parsed.err;
    EXPECT_EQ(parsed.out,
              "Zelvic Morvik Zelv 2 2 16\n"
              "0 New Performance | New Program\n"
              "128 True True\n");
}
