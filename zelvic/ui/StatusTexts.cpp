// What a load changed, as the status message says it, and the selection
// and list work a load summary does.
#include <string>

#include "mvui/Frame.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/EditorViews.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

std::u16string number(std::size_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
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
    if (auto* tabs = dynamic_cast<TabbedPane*>(findView(kTabsKey)); tabs && tabs->selectedTab() != 0)
        tabs->invalidate();
    if (!sampler->settings().showNotifications) return {};
    return loadSummaryText(added, *sampler);
}

}  // namespace ZV::Ui
