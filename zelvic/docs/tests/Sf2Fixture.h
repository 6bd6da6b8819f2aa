#pragma once
// SoundFont fixtures written by the Python builder in tests/data/sf2.py.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/Fixtures.h"
#include "zelvic/model/Bank.h"

namespace ZvTest {

// Writes path from a call of sf2.write whose arguments follow the path.
inline void writeSf2(const std::filesystem::path& path, const std::string& args) {
    const std::string script = "import sys\nsys.path.insert(0, '" MV_TEST_DATA "')\nimport sf2\nsf2.write('" +
                               path.string() + "', " + args + ")\n";
    const auto r = MvTest::python(script);
    ASSERT_EQ(r.status, 0) << r.err;
}

struct RecordingCallbacks : ZV::ProcessCallbacks {
    void progress(const std::u16string& action, const std::u16string& item) override {
        (void)action;
        items.push_back(item);
    }
    void finished() override { ++ends; }
    std::vector<std::u16string> items;
    int ends = 0;
};

inline std::string utf8(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

}  // namespace ZvTest
