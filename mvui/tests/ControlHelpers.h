#pragma once
// A listener that writes each call as one line: "begin <tag>",
// "changed <value>", "end <tag>"; a change must come while editing.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mvui/controls/Control.h"
#include "mvui/tests/TreeHelpers.h"

namespace MvUiTest {

using Calls = std::vector<std::string>;

struct RecordingListener : ControlListener {
    Calls lines;
    void valueChanged(Control* c) override {
        EXPECT_TRUE(c->isEditing()) << "a change outside the edit brackets";
        lines.push_back("changed " + num(c->value));
    }
    void beginEdit(Control* c) override { lines.push_back("begin " + std::to_string(c->tag)); }
    // Not checked here: a step inside a drag clears the flag at its own end.
    void endEdit(Control* c) override { lines.push_back("end " + std::to_string(c->tag)); }
    Calls take() { return std::exchange(lines, {}); }
};

}  // namespace MvUiTest
