#pragma once
// A stand-in for the desktop's opener: an "xdg-open" script first on PATH
// that appends each argument it gets, one a line, to a log in its folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mvlib/Shell.h"
#include "tests/support/Fixtures.h"

namespace MvTest {

class FakeOpener {
  public:
    FakeOpener() {
        const auto script = dir_ / "xdg-open";
        writeFile(script,
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/opened.log\"; "
                  "done\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        hadPath_ = path != nullptr;
        ::setenv("PATH", (dir_.path().string() + ":" + oldPath_).c_str(), 1);
    }
    ~FakeOpener() {
        MvLib::OS::reapShellOpeners(true);
        if (hadPath_)
            ::setenv("PATH", oldPath_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // What the openers started so far received, once they have ended.
    std::string opened() {
        MvLib::OS::reapShellOpeners(true);
        return slurp(dir_ / "opened.log");
    }

  private:
    TempDir dir_;
    std::string oldPath_;
    bool hadPath_ = false;
};

}  // namespace MvTest
