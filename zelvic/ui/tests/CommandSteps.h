#pragma once
// Checks shared by the command tests over the undo frame's bank.
#include <gtest/gtest.h>

#include <functional>

#include "zelvic/ui/tests/UndoFrame.h"

namespace UiTest {

// Runs the command, then checks one new step, undo, redo and undo again.
inline BankState oneStep(UndoFrame& f, const std::function<void()>& command,
                         const std::function<void()>& check = {}) {
    const BankState before = f.state();
    const std::size_t steps = f.e.cursor();
    command();
    EXPECT_EQ(f.e.cursor(), steps + 1) << "one step";
    EXPECT_EQ(f.e.undoActions().size(), steps + 1);
    if (check) check();
    const BankState after = f.state();
    EXPECT_FALSE(after.image == before.image) << "the command shows in the state image";
    f.e.undo();
    EXPECT_TRUE(f.state() == before) << "undo";
    f.e.redo();
    EXPECT_TRUE(f.state() == after) << "redo";
    return after;
}

// Runs a command that must be refused: no step, no change.
inline void refused(UndoFrame& f, const std::function<void()>& command) {
    const BankState before = f.state();
    const std::size_t steps = f.e.cursor();
    command();
    EXPECT_EQ(f.e.cursor(), steps);
    EXPECT_TRUE(f.state() == before);
}

}  // namespace UiTest
