// The gate between an editor's thread and a host's other threads: another
// thread waits while the editor's thread is in, goes through while it waits
// in a modal loop, and the editor's own thread never waits for itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mvplug/EditorGate.h"
#include "sys/win/Headless.h"

namespace {

using MvPlug::EditorGate;
using namespace std::chrono_literals;

bool otherThreadEnters(EditorGate& gate, std::chrono::milliseconds most) {
    bool entered = false;
    std::thread([&] {
        const EditorGate::Outside outside(gate, most);
        entered = outside.entered();
    }).join();
    return entered;
}

TEST(EditorGate, AnotherThreadWaitsWhileTheEditorsThreadIsInAndGoesThroughAtItsModalWaits) {
    Sys::Win::ScopedHeadless h;
    EditorGate::observeWaits();
    EditorGate gate;
    EXPECT_TRUE(otherThreadEnters(gate, 0ms));
    {
        const EditorGate::Inside in(gate);
        const EditorGate::Inside nested(gate);  // a host's call back into the editor
        EXPECT_TRUE(gate.heldHere());
        EXPECT_TRUE(EditorGate::Outside(gate, 0ms).entered()) << "the editor's thread waited for itself";
        EXPECT_FALSE(otherThreadEnters(gate, 30ms));

        // A dialog's loop: its wait lets the other thread in, and takes the gate back after.
        std::atomic<bool> enteredAtWait{false};
        h.platform.step([&] {
            enteredAtWait = otherThreadEnters(gate, 2s);
            h.platform.postQuit();
        });
        EXPECT_TRUE(h.platform.runModal({}));
        EXPECT_TRUE(enteredAtWait.load());
        EXPECT_TRUE(gate.heldHere());
        EXPECT_FALSE(otherThreadEnters(gate, 30ms));
    }
    EXPECT_FALSE(gate.heldHere());
    EXPECT_TRUE(otherThreadEnters(gate, 0ms));
}

}  // namespace
