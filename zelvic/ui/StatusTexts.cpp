// What a load changed, as the status message says it, and the selection
// and list work a load summary does.
#include <algorithm>
#include <string>

#include "mvlib/Logger.h"
#include "mvui/panes/Animation.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/view/Frame.h"
#include "zelvic/docs/SaveContext.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/EditorViews.h"

namespace ZV::Ui {

namespace {

std::u16string number(std::size_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

const char kHideHelp[] = "HideHelp";
// Where the status bubble hangs from: below the editors' row of controls.
constexpr double kBubbleDrop = 30;

// Hides the balloon of the editor whose frame the animation ran on, once its
// five seconds are up; a replaced animation ends cancelled and leaves it.
class HideHelpAnimation : public MvUi::Animation::AnimationTarget {
  public:
    void start(MvUi::View*, const char*) override {}
    void update(MvUi::View*, const char*, double) override {}
    void finish(MvUi::View* target, const char*, bool cancelled) override {
        if (cancelled) return;
        try {
            PluginUi::fromView(target)->hideMessage();
        } catch (const std::exception&) {
            // The frame no longer belongs to an editor: its bubble went with it.
        }
    }
};

MvUi::Animation::TimingFunction* hideTiming() {
    static const auto timing = MvLib::makeRef<MvUi::Animation::LinearTimingFunction>(5000);
    return timing.get();
}

MvUi::Animation::AnimationTarget* hideEffect() {
    static const auto effect = MvLib::makeRef<HideHelpAnimation>();
    return effect.get();
}

std::u16string_view fileNameOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == path.npos ? path : path.substr(slash + 1);
}

}  // namespace

std::u16string loadSummaryText(const Bank& added, const Bank& sampler) {
    const auto empty = [](const Bank& b) {
        return b.waves().empty() && b.waveMatrices().empty() && b.programs().empty() &&
               b.performances().empty();
    };
    if (empty(added) && empty(sampler)) return u"Cleared bank";
    // The words stay plural whatever the count.
    return u"Added " + number(added.waves().size()) + u" waves, " + number(added.waveMatrices().size()) +
           u" matrices, " + number(added.programs().size()) + u" programs and " +
           number(added.performances().size()) + u" performances.";
}

std::u16string PluginUi::showLoadSummary(const Bank& added, bool replaced) {
    if (replaced) {
        clearUndoQueue();
        waves.clear();
        matrices.clear();
    }
    const auto& perfs = sampler->performances();
    for (std::size_t i = 0; i < perfs.size(); ++i)
        if (perfs[i].get() == sampler->currentPerformance) performances.select(int(i), true);
    for (Edit kind : {Edit::PerformanceList, Edit::ProgramList, Edit::MatrixList, Edit::WaveList})
        broadcast(int(kind));
    if (replaced) broadcast(OutputsChangedKind);
    if (!frame()) return {};
    if (auto* tabs = dynamic_cast<MvUi::TabbedPane*>(findView(kTabsKey)); tabs && tabs->getSelected() != 0)
        tabs->invalidate();
    if (!sampler->settings().showNotifications) return {};
    std::u16string text = loadSummaryText(added, *sampler);
    showMessage(text, MvUi::kTooltipInfo, u"Modified content");
    return text;
}

std::u16string saveSummaryText(const SaveContext& saved) {
    const auto& files = saved.savedFiles();
    if (files.empty()) return {};
    if (files.size() < 10) {
        std::u16string text = u"Saved :";
        for (const auto& f : files) text += u"\n   " + std::u16string(fileNameOf(f.path));
        return text;
    }
    const Bank& bank = saved.bank();
    const auto count = [&](const auto& items) {
        std::size_t n = 0;
        for (const auto& item : items) n += saved.wasSaved(item.get());
        return n;
    };
    return u"Saved " + number(count(bank.performances())) + u" performances, " +
           number(count(bank.programs())) + u" programs, " + number(count(bank.waveMatrices())) +
           u" matrices and " + number(count(bank.waves())) + u" waves.";
}

std::u16string PluginUi::showSaveSummary(const SaveContext& saved) {
    if (!sampler->settings().showNotifications || !frame()) return {};
    std::u16string text = saveSummaryText(saved);
    if (!text.empty()) showMessage(text, MvUi::kTooltipInfo, u"Saved content");
    return text;
}

// ---- Status balloon ------------------------------------------------------------

void PluginUi::showMessage(MvUi::View*, const std::u16string& text, int icon, const std::u16string& title) {
    showMessage(text, icon, title);
}

void PluginUi::showMessage(const std::u16string& text, int icon, const std::u16string& title) {
    MvUi::Frame* f = frame();
    if (!f) return;
    MvUi::Rect area = f->viewRect;
    if (MvUi::View* tabs = findView(kEditorTabsKey); tabs && tabs->getParent()) {
        // The tabs' rectangle is in their parent's space; a container's own
        // conversion would add its offset a second time.
        MvUi::Point topLeft;
        tabs->getParent()->localToFrame(topLeft, tabs->viewRect.getTopLeft());
        area = MvUi::Rect(topLeft.x, topLeft.y, topLeft.x + tabs->viewRect.getWidth(),
                          topLeft.y + std::min(kBubbleDrop, tabs->viewRect.getHeight()));
    }
    if (!statusBubble_) statusBubble_ = f->createTooltips(true, true);
    if (!statusBubble_) {
        // A frame part without bubbles: the message still reaches the log.
        MvLib::theGlobalLogger().emit(MvLib::Logger::INFO, title + u": " + text);
        return;
    }
    statusBubble_->show(area, text.c_str(), icon, title.c_str());
    // Same frame and name: the running one ends and the five seconds restart.
    f->animate(kHideHelp, hideEffect(), hideTiming());
}

void PluginUi::hideMessage() {
    if (statusBubble_) statusBubble_->hide();
}

}  // namespace ZV::Ui
