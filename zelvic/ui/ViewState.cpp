// The editor's view as the user left it: tabs, folds, selections, preview
// volume and size, kept in the store across window closes and written into
// the plug-in's state as "uist" sub-chunks.
#include <algorithm>
#include <cmath>

#include "mvlib/ByteReader.h"
#include "mvlib/FileWriter.h"
#include "mvui/controls/Control.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

constexpr int32_t kSizeTag = fourCC("UISZ");
constexpr int32_t kPerformanceTag = fourCC("SELP");
constexpr int32_t kSlotsTag = fourCC("SELS");
constexpr int32_t kProgramTag = fourCC("SELV");
constexpr int32_t kGroupsTag = fourCC("SELG");
constexpr int32_t kSplitTag = fourCC("SELZ");
constexpr int32_t kWavesTag = fourCC("SELW");
constexpr int32_t kLoopTag = fourCC("SELL");

// Every selected index, ascending; a single selection has at most one.
template <typename Sel>
void addSelection(MvUi::ViewState& state, int32_t tag, const Sel& sel) {
    int* out = state.allocate(tag, int(sel.indices.size()));
    for (unsigned i : sel.indices) *out++ = int(i);
}

// Indices beyond the current list, or -1, are skipped.
template <typename Sel>
void restoreSelection(const MvUi::ViewState& state, int32_t tag, Sel& sel, bool single) {
    const int *first = nullptr, *end = nullptr;
    if (!state.find(tag, first, end)) return;
    // Told once, of the end state: the performances told of an empty step
    // switched the engine to no performance between two blocks, and the
    // notes of a block that ran then were lost.
    sel.setIndex(-1, true);
    for (; first != end; ++first)
        if (*first >= 0 && std::size_t(*first) < sel.size()) sel.setIndex(*first, single);
    sel.notify();
}

MvUi::Control* controlTagged(MvUi::View* root, int32_t tag) {
    MvUi::Control* found = nullptr;
    root->visit([&](MvUi::View* v) {
        if (v->tag == tag) found = dynamic_cast<MvUi::Control*>(v);
        return found != nullptr;
    });
    return found;
}

// A view put back shows the performance that plays and never changes it:
// the bank's current performance decides, not the stored index. The index
// may name none (a restore with the window open empties the selection), one
// that a host's program change has left since, or one past the list; once
// selected it would become current, and none would leave the set silent.
void showPlayingPerformance(PluginUi& ui) {
    Performance* playing = nullptr;
    {
        // Program changes on the audio thread move the current performance.
        const MvPlug::AudioPlugin::ShortLock lock(*ui.sampler, MvPlug::AudioPlugin::ShortLock::AtOnce{});
        playing = ui.sampler->currentPerformance;
    }
    const auto& list = *ui.performances.container;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == playing; });
    const int index = it == list.end() ? -1 : int(it - list.begin());
    Performance* shown = ui.performances.empty() ? nullptr : ui.performances.currentElement();
    if (shown != (index < 0 ? nullptr : playing)) ui.performances.select(index, true);
}

}  // namespace

void PluginUi::collectViewState() {
    if (!frame()) return;
    const MvUi::ViewState before = std::move(viewState);
    viewState = MvUi::ViewState();
    viewState.saveFrom(frame());
    *viewState.allocate(kSizeTag, 1) = sampler->settings().uiSize;
    addSelection(viewState, kPerformanceTag, performances);
    addSelection(viewState, kSlotsTag, slots);
    addSelection(viewState, kProgramTag, programs);
    addSelection(viewState, kGroupsTag, groups);
    addSelection(viewState, kSplitTag, splits);
    addSelection(viewState, kWavesTag, waves);
    addSelection(viewState, kLoopTag, loops);
    *viewState.allocate(kTagPreviewVolume, 1) = int(std::trunc(double(previewGroup.amp) * 100.0));
    // Entries nothing here writes (a pane not built, a newer version's) go
    // back out as they came in.
    for (const auto& [tag, range] : before.records) {
        if (viewState.records.count(tag)) continue;
        int* out = viewState.allocate(tag, range.second);
        std::copy_n(before.values.begin() + range.first, range.second, out);
    }
}

void PluginUi::applyViewState() {
    if (!frame() || viewState.records.empty()) return;
    int volume = 0;
    if (viewState.getInt(kTagPreviewVolume, volume))
        if (MvUi::Control* knob = controlTagged(frame(), kTagPreviewVolume)) {
            const double v = volume * 0.01;
            if (knob->getValue() != v) {
                knob->setValue(v);
                if (knob->listener) knob->listener->valueChanged(knob);
            }
        }
    // In dependency order: each selection's listeners aim the next one.
    struct Restoring {
        explicit Restoring(bool& f) : flag(f), was(f) { flag = true; }
        ~Restoring() { flag = was; }
        bool& flag;
        bool was;
    } restoring(restoringView);
    showPlayingPerformance(*this);
    restoreSelection(viewState, kSlotsTag, slots, false);
    restoreSelection(viewState, kProgramTag, programs, true);
    restoreSelection(viewState, kGroupsTag, groups, false);
    restoreSelection(viewState, kSplitTag, splits, true);
    restoreSelection(viewState, kWavesTag, waves, false);
    restoreSelection(viewState, kLoopTag, loops, true);
    // Only another size refits: measured after a layout, the panes ask for
    // more than the size they opened at, so a refit to the same size grew
    // the window on every restore.
    int size = 0;
    if (viewState.getInt(kSizeTag, size) && size != sampler->settings().uiSize) {
        sampler->settings().uiSize = size;
        fitToInitialSize();
    }
    viewState.restoreTo(frame());
}

void PluginUi::publishViewState(const MvUi::ViewState& state) {
    const std::lock_guard<std::mutex> lock(publishedViewMutex_);
    publishedView_ = state;
}

void PluginUi::writeViewState(MvLib::IO::FileWriter& w) {
    const std::thread::id ui = uiThread.load();
    MvUi::ViewState state;
    if (ui == std::thread::id() || ui == std::this_thread::get_id()) {
        collectViewState();
        publishViewState(viewState);
        state = viewState;
    } else {
        // A host saving on its own thread: the views may be changing on the
        // editor's meanwhile, or going with a closing window.
        const std::lock_guard<std::mutex> lock(publishedViewMutex_);
        state = publishedView_;
    }
    for (const auto& [tag, range] : state.records) {
        MvLib::IO::ChunkWriter c(w, uint32_t(tag));
        for (int i = 0; i < range.second; ++i)
            w.writeU32(uint32_t(state.values[std::size_t(range.first + i)]));
    }
}

MvUi::ViewState PluginUi::parseViewState(const std::uint8_t* begin, const std::uint8_t* end) {
    MvUi::ViewState state;
    MvLib::IO::ByteReader r(begin, std::size_t(end - begin));
    while (!r.atEnd()) {
        const MvLib::IO::RiffChunk c(r);
        MvLib::IO::ByteReader body = c.body();
        // A body that is no whole number of integers fails as a short read.
        if (c.size() % 4 != 0) body.require(c.size() + 4);
        int* out = state.allocate(int32_t(c.id()), int(c.size() / 4));
        for (std::uint32_t i = 0; i < c.size() / 4; ++i) out[i] = body.s32le();
    }
    return state;
}

std::function<void()> PluginUi::readViewState(const std::uint8_t* begin, const std::uint8_t* end) {
    auto parsed = std::make_shared<MvUi::ViewState>(parseViewState(begin, end));
    return [this, parsed] {
        // The views belong to the editor's thread; a host may restore on another.
        if (readsOnAnotherThread()) {
            // Saved as restored until the editor has put it back and collects
            // it again; published before it is handed over, as the editor's
            // idle moves it out.
            publishViewState(*parsed);
            const std::lock_guard<std::mutex> lock(viewHandOverMutex_);
            viewHandOver_ = parsed;
            return;
        }
        publishViewState(*parsed);
        viewState = std::move(*parsed);
        applyViewState();
    };
}

bool PluginUi::takeHandedOverViewState() {
    std::shared_ptr<MvUi::ViewState> next;
    {
        const std::lock_guard<std::mutex> lock(viewHandOverMutex_);
        next = std::move(viewHandOver_);
    }
    if (!next) return false;
    viewState = std::move(*next);
    return true;
}

void PluginUi::saveEditorState() {
    collectViewState();
    publishViewState(viewState);
}

void PluginUi::restoreEditorState() {
    takeHandedOverViewState();
    broadcast(kEventLayoutChanged);
    applyViewState();
}

void PluginUi::opened() {
    restoreEditorState();
}

void PluginUi::closing() {
    saveEditorState();
    letGoOfReplacedSet();
    enableMidiSelect(false);
}

}  // namespace ZV::Ui
