#pragma once
// Test support: a popup menu answered from a script. Installed for a
// scope, it records each popup's items and point and answers the next
// scripted id (−1: cancelled).
#include <deque>
#include <functional>

#include "mvui/controls/OptionMenu.h"

namespace MvUiTest {

using namespace MvUi;

class ScopedFakeMenus {
  public:
    ScopedFakeMenus();
    ~ScopedFakeMenus();
    ScopedFakeMenus(const ScopedFakeMenus&) = delete;
    ScopedFakeMenus& operator=(const ScopedFakeMenus&) = delete;

    struct Shown {
        std::vector<PlatformMenu::Item> items;
        Point where;
    };
    std::deque<int> answers;
    std::vector<Shown> shown;
    // Runs while the popup is open.
    std::function<void()> whileOpen;

  private:
    PlatformMenu::Factory previous_;
};

}  // namespace MvUiTest
