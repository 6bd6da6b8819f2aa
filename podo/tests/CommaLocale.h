#pragma once
// A host that set a locale with a decimal comma: LC_NUMERIC switched for the
// scope's life, the locale built for the test when the machine has none.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/Fixtures.h"

class CommaLocale {
  public:
    CommaLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            const auto r =
                MvTest::run({"localedef", "-i", "de_DE", "-f", "UTF-8", (dir_ / "de_DE.UTF-8").string()});
            (void)r;  // localedef warns about nothing it needs here
            ::setenv("LOCPATH", dir_.path().c_str(), 1);
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        ::unsetenv("LOCPATH");
    }
    bool active() const { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; }

  private:
    std::string saved_;
    MvTest::TempDir dir_;
};
