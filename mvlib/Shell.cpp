/*
 * Starts the desktop opener as a child process and keeps its pid until it has been reaped. One
 * mutex guards the pid list, so threads may start and reap openers concurrently.
 */
#include "mvlib/Shell.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "sys/os/Spawn.h"

namespace MvLib::OS {

namespace {

std::mutex& openersMutex() {
    static std::mutex m;
    return m;
}

// Openers that may still run; reaped later so that none stays a zombie.
std::vector<int>& openers() {
    static std::vector<int> pids;
    return pids;
}

// The caller holds the mutex. With wait it stays held until the last opener ends, so a shellOpen
// on another thread blocks until then.
void reapLocked(bool wait) {
    auto& pids = openers();
    pids.erase(std::remove_if(pids.begin(), pids.end(), [wait](int pid) { return Sys::Os::reap(pid, wait); }),
               pids.end());
}

}  // namespace

bool shellOpen(std::u16string_view target) {
    if (target.empty() || target.front() == u'-' || target.find(u'\0') != std::u16string_view::npos)
        return false;
    std::string utf8;
    MvLib::toUtf8(utf8, target);
    std::lock_guard<std::mutex> lock(openersMutex());
    reapLocked(false);
    const int pid = Sys::Os::spawn({"xdg-open", utf8});
    if (pid < 0) return false;
    openers().push_back(pid);
    return true;
}

void reapShellOpeners(bool wait) {
    std::lock_guard<std::mutex> lock(openersMutex());
    reapLocked(wait);
}

}  // namespace MvLib::OS
