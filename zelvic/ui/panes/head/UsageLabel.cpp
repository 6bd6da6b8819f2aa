/*
 * Adds up the bytes that a bank's waves, performances, programs and matrices take, and shows such
 * a figure as text in a label. An editor event only marks the state Stale; update() then recounts
 * the totals and sets Counted, after which unused() walks what the performances reach and sets
 * UpToDate. So unused() depends on update() having run: while the state is Stale it returns its
 * last figure. The label pulls its number from its source on each idle call.
 */
#include "zelvic/ui/panes/head/UsageLabel.h"

#include <limits>
#include <unordered_set>

#include "mvlib/Text.h"
#include "mvui/skin/StyleNames.h"
#include "zelvic/model/Bank.h"
#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {

Usage::Usage(Editor& editor, const Bank& bank)
    : bank_(bank), subscription_(editor.listen([this](const Event&) { state_ = Stale; })) {}

void Usage::update() {
    if (state_ != Stale) return;
    std::uint64_t w = 0, p = 0;
    for (const auto& wave : bank_.waves()) w += wave->memUsage();
    for (const auto& perf : bank_.performances()) p += perf->memUsage();
    for (const auto& prog : bank_.programs()) p += prog->memUsage();
    // Matrices are summed with the programs and performances, so the wave total holds wave memory
    // alone.
    for (const auto& m : bank_.waveMatrices()) p += m->memUsage();
    waves = w;
    programs = p;
    state_ = Counted;
}

std::uint64_t Usage::unused() {
    if (state_ != Counted) return unused_;
    state_ = UpToDate;
    std::unordered_set<const Program*> usedPrograms;
    std::unordered_set<const MvPlug::Wave*> usedWaves;
    std::unordered_set<const WaveMatrix*> usedMatrices;
    const MvPlug::Wave* noWave = &MvPlug::Wave::none();
    const WaveMatrix* noMatrix = &WaveMatrix::none();
    std::uint64_t used = 0;
    for (const auto& perf : bank_.performances()) {
        used += perf->memUsage();
        for (const auto& slot : perf->slots()) {
            const Program* program = slot->program();
            // The insert fails for a program already seen, so one shared by several slots is
            // walked and counted once.
            if (!program || !usedPrograms.insert(program).second) continue;
            for (const auto& group : program->groups())
                for (const Split& s : group->splits()) {
                    if (s.kind() == Split::KindWave) {
                        if (&s.wave() != noWave) usedWaves.insert(&s.wave());
                    } else if (s.kind() == Split::KindMatrix) {
                        if (&s.waveMatrix() != noMatrix) usedMatrices.insert(&s.waveMatrix());
                    }
                }
        }
    }
    // Waves reached only through a matrix cell are used too, so this must run before the wave sum
    // below.
    for (const WaveMatrix* m : usedMatrices)
        for (const Cell& c : m->cells())
            if (&c.wave() != noWave) usedWaves.insert(&c.wave());
    for (const Program* p : usedPrograms) used += p->memUsage();
    for (const MvPlug::Wave* w : usedWaves) used += w->memUsage();
    for (const WaveMatrix* m : usedMatrices) used += m->memUsage();
    const std::uint64_t total = waves + programs;
    // An item counted as used that the lists no longer hold: 0 until the
    // next event brings a recount, rather than a recount on every pass.
    unused_ = used > total ? 0 : total - used;
    return unused_;
}

// The prefix length is read here, before the constructor's body moves the prefix into the
// formatter.
UsageLabel::UsageLabel(int tag, std::u16string prefix, Source source)
    : TextLabel(nullptr, tag, std::u16string(), int(prefix.size()) + 7, 0), source_(std::move(source)) {
    classId = MvUi::StyleNames::intern(MvUi::StyleNames::kClasses, "usage-label");
    min = 0.0;
    max = std::numeric_limits<double>::max();
    valueFormatter = [prefix = std::move(prefix)](double v, std::u16string& text) {
        return format(text, v, prefix);
    };
    setWantsIdle(true);
}

UsageLabel::~UsageLabel() = default;

void UsageLabel::draw(MvUi::DrawContext& context) {
    ParamDisplay::draw(context);
}

void UsageLabel::onIdle() {
    setValue(double(source_ ? source_() : 0));
    if (isDirty() && isAttached() && isVisible()) invalidate();
}

// The unit is chosen before rounding: 1536 gives "1.5 KB", while 1048575 stays below the MB limit
// and rounds to "1024.0 KB".
bool UsageLabel::format(std::u16string& text, double v, const std::u16string& prefix) {
    if (v >= 1048576.0)
        text = MvLib::format(u"%s%.01f MB", prefix, v / 1048576.0);
    else if (v >= 1024.0)
        text = MvLib::format(u"%s%.01f KB", prefix, v / 1024.0);
    else
        text = MvLib::format(u"%s%.0f B", prefix, v);
    return true;
}

}  // namespace ZV::Ui
