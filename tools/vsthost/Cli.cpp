/*
 * Checks numbers from the command line, shows progress on a terminal, and deletes temporary files
 * when a signal ends the process. The number readers throw UsageError with the option and its
 * text. RemovedOnSignal objects and the signal handler share a fixed table of path slots, and the
 * atomic flags of a slot tell the handler when its path is whole.
 */
#include "tools/vsthost/Cli.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vsthost {

double number(const std::string& text, const std::string& option) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12x" leaves *end set. An empty text
    // leaves it at the terminator and needs its own test. "inf", "nan" and 1e999 fail isfinite.
    if (text.empty() || *end || !std::isfinite(v)) throw UsageError("bad value for " + option + ": " + text);
    return v;
}

double sampleRate(const std::string& text, const std::string& option, int lowest, int highest) {
    const double v = number(text, option);
    // A WAV header holds whole hertz: 44100.5 would be written as another rate.
    if (v != std::floor(v) || v < lowest || v > highest)
        throw UsageError("bad value for " + option + ": " + text + " (a whole number of hertz from " +
                         std::to_string(lowest) + " to " + std::to_string(highest) + ")");
    return v;
}

int integer(const std::string& text, const std::string& option) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < -2147483647L || v > 2147483647L)
        throw UsageError("bad value for " + option + ": " + text);
    return int(v);
}

namespace {

// Fixed slots, so that the handler touches no allocator: a slot is taken,
// then its path written while it is unarmed, then armed.
constexpr int kSlots = 8;
char slotPaths[kSlots][4096];
std::atomic<bool> slotTaken[kSlots];
std::atomic<bool> slotArmed[kSlots];

// Uses nothing but calls allowed in a signal handler. Raising the signal again with its default
// action lets the parent see which signal ended the process.
extern "C" void removeTemporaries(int sig) {
    for (int i = 0; i < kSlots; ++i)
        if (slotArmed[i].load()) ::unlink(slotPaths[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void installHandlers() {
    static const bool installed = [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            struct sigaction old {};
            ::sigaction(sig, nullptr, &old);
            if (old.sa_handler == SIG_IGN) continue;  // as nohup asked
            struct sigaction sa {};
            sa.sa_handler = removeTemporaries;
            sigemptyset(&sa.sa_mask);
            ::sigaction(sig, &sa, nullptr);
        }
        return true;
    }();
    (void)installed;
}

}  // namespace

void ignoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

RemovedOnSignal::RemovedOnSignal() {
    installHandlers();
    // exchange returns the old value, so two threads cannot both claim a slot. With all eight
    // taken slot_ stays -1 and watch does nothing.
    for (int i = 0; i < kSlots; ++i)
        if (!slotTaken[i].exchange(true)) {
            slot_ = i;
            return;
        }
}

RemovedOnSignal::RemovedOnSignal(const std::string& path) : RemovedOnSignal() {
    watch(path);
}

void RemovedOnSignal::watch(const std::string& path) {
    if (slot_ < 0) return;
    // Disarmed first, so that a signal during the copy cannot delete a half-written path. A path
    // too long for the slot stays unwatched, since a shortened one could name another file.
    slotArmed[slot_].store(false);
    if (path.empty() || path.size() >= sizeof slotPaths[0]) return;
    std::memcpy(slotPaths[slot_], path.c_str(), path.size() + 1);
    slotArmed[slot_].store(true);
}

RemovedOnSignal::~RemovedOnSignal() {
    if (slot_ < 0) return;
    // Disarmed before it is given back; in the other order this could disarm the slot's next
    // owner.
    slotArmed[slot_].store(false);
    slotTaken[slot_].store(false);
}

const char*& toolName() {
    static const char* name = "vsthost";
    return name;
}

int& standardOutput() {
    static int fd = 1;
    return fd;
}

bool isHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

bool isVersion(const std::string& arg) {
    return arg == "--version";
}

std::string versionLine(const char* name) {
    return std::string(name) + " " MV_TOOLS_VERSION "\n";
}

namespace {

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Progress::Progress(double totalSeconds) : total_(totalSeconds), active_(totalSeconds > 5 && isatty(2)) {}

Progress::~Progress() {
    done();
}

void Progress::update(double seconds) {
    if (!active_) return;
    const double now = wallSeconds();
    // A lastWall_ of -1 means that nothing was drawn yet, so the first call draws at once.
    if (lastWall_ >= 0 && now - lastWall_ < 0.1) return;
    lastWall_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rrendering %.1f s of %.1f s (%d %%) ", seconds, total_,
                 int(100 * std::min(1.0, seconds / total_)));
    std::fflush(stderr);
}

void Progress::done() {
    // Returns to the start of the line and erases it.
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
    active_ = false;
}

}  // namespace vsthost
