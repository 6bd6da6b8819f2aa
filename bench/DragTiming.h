#pragma once
// effEditIdle while a control is dragged: each iteration is one host idle
// call with the pointer moved one pixel since the last. The window layer
// delivers the move, the control and the plug-in take the value, and what
// changed is drawn into the window's buffer. Times are taken per iteration
// (manual time); p50, p99 and the longest over the run are the counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "sys/vst2/Vst2.h"
#include "sys/win/Headless.h"

namespace Bench {

inline intptr_t quietHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// Presses at from and moves back and forth along (dx, dy) up to span
// pixels away, calling idle once after each move.
template <class Idle>
void dragLoop(benchmark::State& state, Sys::Win::Headless& platform, Sys::Win::Window& win,
              Sys::Win::Point from, int dx, int dy, int span, Idle idle) {
    using Clock = std::chrono::steady_clock;
    platform.press(win, from);
    idle();
    std::vector<double> ms;
    int k = 0, step = 1;
    Sys::Win::Point at = from;
    for (auto _ : state) {
        k += step;
        if (k >= span || k <= 0) step = -step;
        at = Sys::Win::Point{from.x + dx * k, from.y + dy * k};
        platform.move(win, at);
        const auto t0 = Clock::now();
        idle();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
    }
    platform.release(win, at);
    idle();
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto q = [&](double f) { return ms[std::min(ms.size() - 1, std::size_t(f * double(ms.size())))]; };
    state.counters["p50_ms"] = q(0.50);
    state.counters["p99_ms"] = q(0.99);
    state.counters["max_ms"] = ms.back();
}

}  // namespace Bench
