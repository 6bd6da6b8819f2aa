/*
 * Starts programs with posix_spawnp; runAndWait blocks for the exit status itself, while a pid
 * from spawn goes to reap.
 */
#include "sys/os/Spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace Sys::Os {

int spawn(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    // The pointers borrow argv's strings, which outlive the spawn call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return int(pid);
}

bool reap(int pid, bool wait) {
    // To waitpid, 0 or a negative number means a group or any child, so such a pid counts as
    // ended.
    if (pid <= 0) return true;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_t(pid), &status, wait ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    // A child someone else reaped is gone as well.
    return r != 0;
}

int runAndWait(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    if (pid < 0) return -1;
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    // A child killed by a signal gives -1.
    if (r != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace Sys::Os
