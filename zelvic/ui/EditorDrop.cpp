/*
 * Works out what a drag over the editor carries, follows it to the drop and loads or selects its
 * contents; it also times a press until it becomes a drag. onDragEnter keeps the kind in state_,
 * which onDragMove answers from and onDrop uses up. Files may be named only at the drop, so
 * onDropBegin can put a container of files in place of a text, and onDrop then classifies again.
 * Dropped files end in PluginUi::loadFiles. DragTimer stands apart: add arms it, a mouse release
 * disarms it, and its firing sends kMsgBeginDrag to the pressed view.
 */
#include "zelvic/ui/EditorDrop.h"

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "mvlib/Logger.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/LoadJobs.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/browser/BrowserFileSystems.h"

namespace ZV::Ui {

// Receivers can compare this message by address, as DragTimer::notify does with kMsgTimerFired.
const char kMsgBeginDrag[] = "BeginDrag";

int fileKind(const std::u16string& path) {
    const FileType* t = FileTypes::findLoadable(path.c_str());
    // Image types are looked up apart, and only for a path that matched no loadable type.
    if (!t) t = FileTypes::images.find(path.c_str());
    if (!t) return kKindOther;
    // The first set that contains the type decides: one listed under both waves and banks would be
    // kKindWave.
    if (FileTypes::waves.contains(*t)) return kKindWave;
    if (FileTypes::banks.contains(*t)) return kKindBank;
    if (FileTypes::performances.contains(*t)) return kKindPerformance;
    if (FileTypes::programs.contains(*t)) return kKindProgram;
    if (FileTypes::waveMatrices.contains(*t)) return kKindWaveMatrix;
    if (FileTypes::images.contains(*t)) return kKindImage;
    return kKindOther;
}

namespace {

// False for a path without a native form. The error code keeps a missing or unreadable path from
// throwing.
bool isRegularFile(const std::u16string& path) {
    const std::optional<std::string> native = MvLib::FS::toNative(path);
    if (!native) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(*native, ec);
}

}  // namespace

// Keeps only names of existing regular files, in the order of the text; a file named twice is
// returned twice.
std::vector<std::u16string> filenamesInText(std::u16string_view text) {
    static constexpr std::u16string_view open = u"<filename>", close = u"</filename>";
    std::vector<std::u16string> out;
    std::size_t at = 0;
    while ((at = text.find(open, at)) != text.npos) {
        const std::size_t start = at + open.size();
        // The name runs to the next angle bracket, which must start the end tag.
        std::size_t end = start;
        while (end < text.size() && text[end] != u'<' && text[end] != u'>') ++end;
        // Take a start tag, the letter a, a second start tag, b and an end tag: the first scan
        // stops at index 11 without an end tag, the search resumes at 10, meets the second start
        // tag, and only b is taken. At the end of the text substr gives an empty view, which does
        // not match.
        if (text.substr(end, close.size()) == close) {
            std::u16string path(text.substr(start, end - start));
            if (!path.empty() && isRegularFile(path)) out.push_back(std::move(path));
            at = end + close.size();
        } else {
            // Not a match here; a later "<filename>" may still be one.
            at = start;
        }
    }
    return out;
}

// Null for items dragged from another editor and for an empty list, so a caller that gets a
// pointer may use items.back() without a test.
const DraggedItems* ownItems(const PluginUi& editor, MvUi::DragContainer& container) {
    if (!container.hasType(MvUi::kDragPrivate)) return nullptr;
    const std::shared_ptr<MvUi::DragPayload> payload = MvUi::findDrag(container.getData());
    const auto* items = dynamic_cast<const DraggedItems*>(payload.get());
    if (!items || items->editor != &editor || items->items.empty()) return nullptr;
    // The registry keeps the payload alive for as long as the drag is.
    return items;
}

// ---- Accepting drags ---------------------------------------------------------

int EditorDrop::classifyDrag(MvUi::DragContainer& data) {
    int kind = kKindOther;
    if (data.hasType(MvUi::kDragFiles)) {
        const std::vector<std::u16string> files = data.getFiles();
        // The names may come only with the drop. Until then the drag passes as waves, and
        // filesAtDrop_ makes onDrop look again.
        if (files.empty()) return kKindWave;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const int k = fileKind(files[i]);
            if (i == 0)
                kind = k;
            else if (k != kind)
                return kKindOther;
        }
    } else if (const DraggedItems* own = ownItems(editor_, data)) {
        kind = own->kind;
    } else if (const auto dragged = draggedData(editor_, data)) {
        // Waves win when the data can be loaded as either kind.
        kind = dragged->canLoad(kKindWave)      ? kKindWave
               : dragged->canLoad(kKindProgram) ? kKindProgram
                                                : kKindOther;
    } else if (data.hasType(MvUi::kDragText) && data.getText().empty()) {
        // Maybe names files; the interceptor sees the text at the drop.
        return kKindPending;
    }
    // An image needs a program to go to, since loadFiles makes it the current program's icon.
    if (kind == kKindImage && !(editor_.currentProgram && editor_.currentProgram->isNotNone()))
        return kKindOther;
    return kind;
}

// Stricter than classifyDrag: an empty file list is refused here, though it passes there as waves.
// Once the container offers files, they alone decide and own items are not looked at.
bool EditorDrop::canAccept(MvUi::DragContainer& data, int kind, bool single) {
    if (data.hasType(MvUi::kDragFiles)) {
        const std::vector<std::u16string> files = data.getFiles();
        if (files.empty()) return false;
        for (const auto& f : files)
            if (fileKind(f) != kind) return false;
        return true;
    }
    if (kind != kKindWave && kind != kKindProgram && kind != kKindWaveMatrix) return false;
    if (const auto dragged = draggedData(editor_, data)) return dragged->canLoad(kind);
    const DraggedItems* own = ownItems(editor_, data);
    return own && own->kind == kind && (!single || own->items.size() == 1);
}

// True means that the drop is not the editor's to take, which is also the answer while the editor
// has no frame. A child view of the browser counts as the browser.
bool EditorDrop::overFileBrowser(MvUi::DragContainer& data, const MvUi::Point& where) {
    MvUi::Frame* frame = editor_.frame();
    if (!frame) return true;
    if (data.getFrame() != frame || !frame->isOpen()) return false;
    MvUi::View* browser = editor_.findView(kFileBrowserKey);
    MvUi::View* under = frame->getViewAt(where);
    return browser && under && (under == browser || browser->isChild(under));
}

int EditorDrop::onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) {
    state_ = data ? classifyDrag(*data) : kKindOther;
    filesAtDrop_ = data && data->hasType(MvUi::kDragFiles) && data->getFiles().empty();
    return onDragMove(data, where);
}

int EditorDrop::onDragMove(MvUi::DragContainer* data, const MvUi::Point& where) {
    if (!data || overFileBrowser(*data, where)) return 0;
    // kKindPending also answers 1, so a text that may name files is let through to the drop, where
    // it can still be refused.
    return state_ != kKindOther ? 1 : 0;
}

void EditorDrop::onDragLeave(MvUi::DragContainer*, const MvUi::Point&) {
    state_ = kKindOther;
}

int EditorDrop::onDrop(MvUi::DragContainer* data, const MvUi::Point& where) {
    if (!data || state_ == kKindOther) return 0;
    if (overFileBrowser(*data, where)) {
        state_ = kKindOther;
        return 0;
    }
    // A pending text and files unnamed on entry are read afresh; otherwise the kind found by
    // onDragEnter stands. state_ is cleared before the loading starts, so another drop needs a new
    // onDragEnter.
    const int state = state_ == kKindPending || filesAtDrop_ ? classifyDrag(*data) : state_;
    state_ = kKindOther;
    filesAtDrop_ = false;
    // Mixed or unknown files, or a text that named none.
    if (state == kKindOther || state == kKindPending) return 0;
    if (data->hasType(MvUi::kDragFiles)) {
        editor_.loadFiles(data->getFiles());
        return 1;
    }
    if (const auto dragged = draggedData(editor_, *data)) {
        // Presets or samples of a SoundFont listed in the browser.
        const auto items = loadDraggedData(editor_, *dragged, state);
        if (items.empty()) return 1;
        // The class of the last item picks the list: a program is selected exclusively, a wave is
        // not. An empty result has already returned 1, as a handled drop.
        if (auto* p = dynamic_cast<Program*>(items.back().get())) editor_.programs.selectItem(p, true);
        if (auto* w = dynamic_cast<MvPlug::Wave*>(items.back().get())) editor_.waves.selectItem(w, false);
        return 1;
    }
    const DraggedItems* own = ownItems(editor_, *data);
    if (!own) return 1;
    switch (own->kind) {
        case kKindProgram: {
            // Programs deleted during the drag are left out, so this list can be empty although
            // own->items is not.
            const auto programs = editor_.programsFromDragData(*data);
            if (!programs.empty()) editor_.programs.selectItem(programs.back().get(), true);
            break;
        }
        case kKindWave:
            if (auto* w = dynamic_cast<MvPlug::Wave*>(own->items.back().get()))
                editor_.waves.selectItem(w, false);
            break;
        case kKindWaveMatrix:
            if (auto* m = dynamic_cast<WaveMatrix*>(own->items.back().get()))
                editor_.matrices.selectItem(m, true);
            break;
        default:
            break;
    }
    return 1;
}

namespace {

// Files in place of a text that names them.
class ProxyDragContainer : public MvUi::DragContainer {
  public:
    ProxyDragContainer(MvUi::DragContainer* wrapped, std::vector<std::u16string> files)
        : DragContainer(wrapped->getFrame()), wrapped_(wrapped), files_(std::move(files)) {}
    // Only the exact mask kDragFiles is answered here; other masks, combined ones included, are
    // passed to the wrapped container.
    bool hasType(uint32_t mask) override { return mask == MvUi::kDragFiles || wrapped_->hasType(mask); }
    std::vector<std::u16string> getFiles() override { return files_; }
    std::vector<uint8_t> getData() override { return wrapped_->getData(); }
    std::u16string getText() override { return wrapped_->getText(); }

  private:
    // Keeps the real container alive as long as the proxy, since data and text are fetched from it
    // on demand.
    MvLib::SharedRef<MvUi::DragContainer> wrapped_;
    std::vector<std::u16string> files_;
};

}  // namespace

// Null means that no replacement is made: the container already has files, has no text, or its
// text names no existing file.
MvLib::SharedRef<MvUi::DragContainer> EditorDrop::onDropBegin(MvUi::DragContainer* data) {
    if (!data || data->hasType(MvUi::kDragFiles) || !data->hasType(MvUi::kDragText)) return nullptr;
    std::vector<std::u16string> files = filenamesInText(data->getText());
    if (files.empty()) return nullptr;
    return MvLib::SharedRef<MvUi::DragContainer>::adopt(new ProxyDragContainer(data, std::move(files)));
}

// ---- The editor's side ---------------------------------------------------------

std::vector<MvLib::SharedRef<Program>> PluginUi::programsFromDragData(MvUi::DragContainer& container) {
    // Sources are tried in order: dropped files, dragged data that can load as programs, then this
    // editor's own items. An own drag whose programs are all gone returns an empty list, while a
    // drag of another kind falls through to the throw.
    if (container.hasType(MvUi::kDragFiles)) return loadProgramFiles(container.getFiles());
    if (const auto dragged = draggedData(*this, container); dragged && dragged->canLoad(kKindProgram)) {
        std::vector<MvLib::SharedRef<Program>> out;
        for (const auto& item : loadDraggedData(*this, *dragged, kKindProgram))
            if (auto* p = dynamic_cast<Program*>(item.get())) out.emplace_back(p);
        return out;
    }
    if (const DraggedItems* own = ownItems(*this, container); own && own->kind == kKindProgram) {
        // Only programs the sampler still holds: a drag may outlive a delete.
        std::vector<MvLib::SharedRef<Program>> out;
        for (const auto& item : own->items)
            if (auto* p = dynamic_cast<Program*>(item.get()); p && sampler->containsProgram(p))
                out.emplace_back(p);
        return out;
    }
    throw std::runtime_error("Invalid data");
}

namespace {

// The raw pointer keeps nothing alive, and in loadFiles the list it came from is a temporary, gone
// before selectItem runs; the item must be held elsewhere by then.
template <typename Item>
Item* lastOf(const std::vector<MvLib::SharedRef<Item>>& items) {
    return items.empty() ? nullptr : items.back().get();
}

}  // namespace

void PluginUi::loadFiles(const std::vector<std::u16string>& paths) {
    // Splits the paths into runs of one kind and keeps their order: wave, wave, program, wave
    // gives three runs, and the last wave is loaded on its own, after the program.
    for (std::size_t i = 0; i < paths.size();) {
        const int kind = fileKind(paths[i]);
        std::size_t end = i + 1;
        while (end < paths.size() && fileKind(paths[end]) == kind) ++end;
        const std::vector<std::u16string> run(paths.begin() + std::ptrdiff_t(i),
                                              paths.begin() + std::ptrdiff_t(end));
        // Moved on before the load, so a run that throws is not tried again.
        i = end;
        try {
            switch (kind) {
                case kKindWave:
                    if (MvPlug::Wave* w = lastOf(loadWaveFiles(run))) waves.selectItem(w, true);
                    break;
                case kKindBank: {
                    // A sampler without content is filled without a question; a refusal skips this
                    // run only.
                    if (sampler->hasContent() &&
                        !confirm(u"Replace content?", u"Really replace all content? This cannot be undone.",
                                 nullptr))
                        break;
                    try {
                        UiLoadJob job(*this, UiLoadJob::WholeContent);
                        // Only the first bank of a run is loaded, as a bank replaces the whole
                        // content. replaceContent is reached only after the load has returned, and
                        // an abort ends here without a message.
                        loadBankFile(*job.loader, run.front());
                        replaceContent(job.bank);
                    } catch (const AbortLoading&) {
                    }
                    break;
                }
                case kKindPerformance:
                    if (Performance* p = lastOf(loadPerformanceFiles(run))) performances.selectItem(p, true);
                    break;
                case kKindProgram:
                    if (Program* p = lastOf(loadProgramFiles(run))) programs.selectItem(p, true);
                    break;
                case kKindWaveMatrix:
                    if (WaveMatrix* m = lastOf(loadWaveMatrixFiles(run))) matrices.selectItem(m, true);
                    break;
                case kKindImage:
                    if (currentProgram && currentProgram->isNotNone()) assignIcon(currentProgram, run.back());
                    break;
                default:
                    break;
            }
        } catch (...) {
            // A failed run is reported and the loop goes on, so a bad wave does not hold back the
            // programs behind it.
            sampler->reportException();
        }
    }
}

EditorDrop& PluginUi::editorDrop() {
    if (!drop_) drop_ = std::make_shared<EditorDrop>(*this);
    return *drop_;
}

DragTimer& PluginUi::dragTimer() {
    // The deleter calls release instead of delete, so the timer ends through its reference count.
    if (!dragTimer_)
        dragTimer_ = std::shared_ptr<DragTimer>(new DragTimer, [](DragTimer* t) { t->release(); });
    return *dragTimer_;
}

void PluginUi::startDragTimer(MvUi::View* view) {
    dragTimer().add(view, view ? view->getFrame() : nullptr);
}

// ---- Press and hold ----------------------------------------------------------------

namespace {

// A pending drag is traced at debug level with its source's class.
bool tracing() {
    return MvLib::theGlobalLogger().threshold() >= MvLib::Logger::DEBUG;
}

// Gives the runtime class of the view for the log. The demangler allocates with malloc, hence free
// as the deleter; if it fails, the mangled name is used.
std::u16string className(const MvUi::View& view) {
    const char* mangled = typeid(view).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return MvLib::fromUtf8(status == 0 && plain ? plain.get() : mangled);
}

}  // namespace

DragTimer::DragTimer() : timer_(MvLib::makeRef<MvUi::GUITimer>(this, 500u)) {}

DragTimer::~DragTimer() {
    // Frames still alive must drop this observer before it goes. For a dead frame the token no
    // longer locks or its cell holds null.
    timer_->stop();
    for (const auto& token : observed_)
        if (auto cell = token.lock(); cell && *cell) (*cell)->removeObserver(this);
}

void DragTimer::add(MvUi::View* source, MvUi::Frame* frame) {
    // The first view to arm the timer keeps it until it fires or stop runs; another view added
    // meanwhile does not replace it.
    if (source_) return;
    timer_->stop();
    source_ = source;
    if (source && tracing()) MvLib::logDebug() << u"DragTimer::add " << className(*source);
    if (!source || !frame) return;
    bool known = false;
    // One pass drops the frames that have died and looks for this one, so a frame is observed once
    // however many presses begin in it.
    for (auto it = observed_.begin(); it != observed_.end();) {
        auto cell = it->lock();
        if (!cell || !*cell) {
            it = observed_.erase(it);
            continue;
        }
        known = known || *cell == frame;
        ++it;
    }
    if (!known) {
        frame->pushObserver(this);
        observed_.push_back(frame->selfToken());
    }
    timer_->start();
}

void DragTimer::stop() {
    MvLib::logDebug() << u"DragTimer::stop";
    source_ = nullptr;
    timer_->stop();
}

// A release before the timer fires ends the wait, so a short click sends no kMsgBeginDrag.
int DragTimer::onMouseUp(MvUi::Frame*, const MvUi::Point&, const MvUi::ButtonState&) {
    stop();
    return 1;
}

int DragTimer::notify(MvUi::Notified* sender, const char* message) {
    if (sender != timer_.get() || message != MvUi::kMsgTimerFired) return 0;
    // Moving the reference out first keeps the view alive through its handler and lets that
    // handler arm the timer again. The stop below makes each add fire at most once.
    MvLib::SharedRef<MvUi::View> source = std::move(source_);
    source_ = nullptr;
    timer_->stop();
    if (source && tracing()) MvLib::logDebug() << u"DragTimer::notify " << className(*source);
    if (source) source->notify(this, kMsgBeginDrag);
    return 0;
}

}  // namespace ZV::Ui
