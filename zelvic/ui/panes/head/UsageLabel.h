#pragma once
// How much memory the sound set takes: the totals the editor shell keeps,
// recounted lazily after editor events, and the label that shows one of them.
#include <cstdint>
#include <functional>
#include <string>

#include "mvui/controls/ParamDisplay.h"
#include "zelvic/ui/core/Event.h"
#include "zelvic/ui/core/Notifier.h"

namespace ZV {
class Bank;
}

namespace ZV::Ui {

class Editor;

class Usage {
  public:
    enum State { UpToDate = 0, Counted = 1, Stale = 2 };

    // Follows the editor's events: any event makes the totals stale.
    Usage(Editor& editor, const Bank& bank);
    Usage(const Usage&) = delete;
    Usage& operator=(const Usage&) = delete;

    // The shell's idle step: recounts the totals when they are stale.
    void update();
    // Bytes that no performance uses, recounted once after each recount.
    std::uint64_t unused();

    // Sums are 64-bit: a large sound set must not wrap them.
    std::uint64_t waves = 0;
    std::uint64_t programs = 0;
    int state() const { return state_; }

  private:
    const Bank& bank_;
    Notifier<const Event>::Subscription subscription_;
    int state_ = UpToDate;
    std::uint64_t unused_ = 0;
};

class UsageLabel : public MvUi::TextLabel {
  public:
    using Source = std::function<std::uint64_t()>;

    UsageLabel(int tag, std::u16string prefix, Source source);
    ~UsageLabel() override;

    int getExpandFlags() override { return 1; }
    void draw(MvUi::DrawContext& context) override;
    void onIdle() override;

    // "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB" after the prefix.
    static bool format(std::u16string& text, double value, const std::u16string& prefix);

  private:
    Source source_;
};

}  // namespace ZV::Ui
