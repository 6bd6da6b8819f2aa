#include "zelvic/ui/PluginUi.h"

#include <algorithm>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvui/dialogs/MessageBox.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/core/MidiSelect.h"

namespace ZV::Ui {

const char kEditorKey[] = "ZVUI";
const char kTabsKey[] = "tabs";
const char kLeftPaneKey[] = "leftpane";
const char kFileBrowserKey[] = "filebrowser";
const char kEditorTabsKey[] = "editor";
const char kKeymapKey[] = "keymap";
const char kSamplerKey[] = "sampler";
const char kMidiSelectKey[] = "midiselect";

namespace {

std::vector<PluginUi*>& editorList() {
    static std::vector<PluginUi*> list;
    return list;
}

bool holds(MvUi::View* root, MvUi::View* target) {
    bool found = false;
    // The walk stops at the first true answer.
    root->visit([&](MvUi::View* v) { return found = v == target; });
    return found;
}

}  // namespace

PluginUi::PluginUi(Zelvic& sampler) : Editor(sampler), MvPlug::PluginEditorUi(&sampler) {
    editorList().push_back(this);
    applyKnobSetting();
    buildMenus();
}

PluginUi::~PluginUi() {
    // A host may unload without closing the editor: the window and its views,
    // whose listener this is, go first.
    closeUi();
    const auto it = std::find(editorList().begin(), editorList().end(), this);
    if (it != editorList().end()) editorList().erase(it);
    // The plug-in's counted handle must not outlive the object it names.
    if (plugin_ && plugin_->editor() == static_cast<MvPlug::PluginEditor*>(this)) plugin_->setEditor(nullptr);
}

void PluginUi::openUi(void* parent, int flag) {
    engine().keepDisplayRecords(true);
    PluginEditorUi::openUi(parent, flag);
}

const std::vector<PluginUi*>& PluginUi::editors() {
    return editorList();
}

PluginUi* PluginUi::fromView(MvUi::View* view) {
    if (view && view->getFrame() && view->isAttached())
        return reinterpret_cast<PluginUi*>(view->getFrame()->getProperty(kEditorKey));
    if (view)
        for (PluginUi* ui : editorList())
            if (ui->frame() && holds(ui->frame(), view)) return ui;
    throw std::runtime_error("Illegal view");
}

void PluginUi::setFrameProperty(MvUi::Frame* f) {
    if (f) f->setProperty(kEditorKey, reinterpret_cast<uintptr_t>(this));
}

MvUi::View* PluginUi::findView(const char* key) const {
    return frame() ? reinterpret_cast<MvUi::View*>(frame()->getProperty(key)) : nullptr;
}

// ---- Message boxes -----------------------------------------------------------

int PluginUi::ask(const std::u16string& title, const std::u16string& text,
                  const std::vector<std::u16string>& buttons, bool* dontAskAgain) {
    const uint32_t flags = MvUi::kMessageQuestion | (dontAskAgain ? uint32_t(MvUi::kMessageCheckBox) : 0u);
    return MvUi::messageBox(frame(), title, text, buttons, flags, dontAskAgain);
}

bool PluginUi::confirm(const std::u16string& title, const std::u16string& text, bool* dontAskAgain) {
    return ask(title, text, {u"&Yes", u"&No"}, dontAskAgain) == 0;
}

bool PluginUi::askYesNo(const std::u16string& title, const std::u16string& text, int) {
    return confirm(title, text, nullptr);
}

int PluginUi::messageBox(const std::u16string& title, const std::u16string& text,
                         const std::vector<std::u16string>& buttons, int flags, bool* remember) {
    return MvUi::messageBox(frame(), title, text, buttons, uint32_t(flags), remember);
}

void PluginUi::showWarning(const std::u16string& text) {
    MvUi::messageBox(frame(), u"Warning", text, {u"Ok"}, MvUi::kMessageWarning);
}

void PluginUi::showWarning(const std::exception& e) {
    showWarning(MvLib::fromUtf8(e.what()));
}

// ---- Host parameters ---------------------------------------------------------

namespace {

// Only a real index reaches the host: a tag whose upper half is above 0x7FFF
// would give a negative one, and the preview knob's four-character code is no
// parameter at all, though its upper half is not 0.
int parameterOf(int tag) {
    return tag == kTagPreviewVolume ? -1 : (tag >> 16) - 1;
}

}  // namespace

void PluginUi::beginParameterEdit(int tag) {
    if (const int index = parameterOf(tag); index >= 0) PluginEditorUi::beginEdit(index);
}

void PluginUi::automateParameter(int tag) {
    if (const int index = parameterOf(tag); index >= 0) PluginEditorUi::automate(index);
}

void PluginUi::endParameterEdit(int tag) {
    if (const int index = parameterOf(tag); index >= 0) PluginEditorUi::endEdit(index);
}

void PluginUi::beginEdit(MvUi::Control* c) {
    updateMenuStates(c);
    beginParameterEdit(c->tag);
}

void PluginUi::endEdit(MvUi::Control* c) {
    endParameterEdit(c->tag);
}

// ---- Size, knob mode ---------------------------------------------------------

void PluginUi::measureSize(int& width, int& height) {
    width = height = 0;
    if (!frame()) return;
    MvUi::Point s;
    frame()->getPreferredSize(s);
    width = int(s.x);
    height = int(s.y);
}

std::pair<int, int> PluginUi::followUiSize() {
    const int32_t uiSize = sampler->settings().uiSize;
    static const int minimum[4][2] = {{800, 600}, {1024, 600}, {1024, 768}, {1280, 768}};
    const bool large = uiSize > 0;
    if (large != largeLayout) {
        largeLayout = large;
        broadcast(kEventLayoutChanged);
        if (frame()) frame()->recomputeSize(true);
    }
    if (uiSize < 0 || uiSize >= 4) return {0, 0};
    return {minimum[uiSize][0], minimum[uiSize][1]};
}

bool PluginUi::getInitialSize(int& width, int& height) {
    const auto [minW, minH] = followUiSize();
    measureSize(width, height);
    width = std::max(width, minW);
    height = std::max(height, minH);
    return true;
}

bool PluginUi::getSize(int& width, int& height) {
    const auto [minW, minH] = followUiSize();
    if (!isOpen() || !currentSize(width, height)) measureSize(width, height);
    width = std::max(width, minW);
    height = std::max(height, minH);
    // A closed editor opens at what the host was last told.
    if (!isOpen()) {
        width_ = width;
        height_ = height;
    }
    return true;
}

void PluginUi::applyKnobSetting() {
    const int32_t mode = sampler->settings().knobMode;
    setKnobMode(mode == 1   ? MvPlug::KnobMode::Circular
                : mode == 2 ? MvPlug::KnobMode::Linear
                            : MvPlug::KnobMode::UseHost);
}

void PluginUi::hostKnobModeChanged() {
    PluginEditorUi::hostKnobModeChanged();
}

// ---- Idle ----------------------------------------------------------------------

void PluginUi::broadcast(int kind, const void* item) {
    const Event e{std::uint8_t(kind), 0, item};
    notify(e);
}

void PluginUi::resync() {
    // Program changes on the audio thread move the current performance,
    // which the engine publishes whole.
    Performance* current = sampler->currentPerformance;
    if (performances.empty() || performances.currentElement() != current) followEngine(current);
    broadcast(kEventPerformanceContents, current);
    broadcast(kEventSlotContents);
}

bool PluginUi::readsOnAnotherThread() const {
    return viewsBuilt_.load(std::memory_order_acquire) && uiThread.load() != std::this_thread::get_id();
}

void PluginUi::soundSetReplacing(Zelvic& plugin) {
    const std::lock_guard<std::mutex> lock(viewsMutex_);
    Editor::soundSetReplacing(plugin);
}

void PluginUi::closeUi() {
    PluginEditorUi::closeUi();
    viewsBuilt_.store(false, std::memory_order_release);
    // A set a host's thread kept aside while the views went: nothing draws it now.
    letGoOfReplacedSet();
}

void PluginUi::letGoOfReplacedSet() {
    if (!replacedSetKept_.exchange(false, std::memory_order_acq_rel)) return;
    letGoOfSoundSet();
    sampler->releaseReplacedSets();
}

void PluginUi::onIdle() {
    // Before anything reads the set: the editor's items may be the old one's.
    letGoOfReplacedSet();
    if (modCount_.exchange(0, std::memory_order_relaxed) != 0) resync();
    if (takeHandedOverViewState()) applyViewState();
    // A few times a second: what a host's save on its own thread writes.
    if (++idlesSincePublished_ >= 8) {
        idlesSincePublished_ = 0;
        collectViewState();
        publishViewState(viewState);
    }
    usage.update();
}

}  // namespace ZV::Ui
