/*
 * Answers popup menus from the owner's queue, through a factory that is installed on construction
 * and restored on destruction.
 */
#include "mvui/testing/FakeMenu.h"

namespace MvUiTest {

namespace {

class FakeMenu : public PlatformMenu {
  public:
    explicit FakeMenu(ScopedFakeMenus& owner) : owner_(owner) {}
    int popup(const std::vector<Item>& items, const Point& where) override {
        owner_.shown.push_back({items, where});
        // Runs after the popup is recorded and before the answer is taken, so it may inspect the
        // popup or queue its answer.
        if (owner_.whileOpen) owner_.whileOpen();
        if (owner_.answers.empty()) return -1;
        const int id = owner_.answers.front();
        owner_.answers.pop_front();
        return id;
    }

  private:
    ScopedFakeMenus& owner_;
};

}  // namespace

ScopedFakeMenus::ScopedFakeMenus() {
    previous_ = PlatformMenu::setFactory([this](Frame&) { return std::make_unique<FakeMenu>(*this); });
}

ScopedFakeMenus::~ScopedFakeMenus() {
    PlatformMenu::setFactory(std::move(previous_));
}

}  // namespace MvUiTest
