// The file browser's play, auto-play and preview buttons.
#include <stdexcept>

#include "mvlib/Text.h"

#include "zelvic/docs/Policies.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/commands/Previews.h"
#include "zelvic/ui/panes/browser/FileBrowserModel.h"

namespace ZV::Ui {

namespace {

// A load for listening only: nothing is searched for and nothing reused.
struct NoSearch : FindMissing {
    bool locate(std::u16string&) override { return false; }
    bool skipFailed(const std::u16string&) override { return false; }
};

// Copies the entry to the caller. It returns false and leaves out untouched when nothing is
// selected or the index lies outside the list, for example index 5 with 5 entries.
bool currentEntry(const FileBrowser::Impl& m, FileBrowser::Entry& out) {
    const int i = m.selection.current;
    if (m.selection.empty() || i < 0 || std::size_t(i) >= m.entries.size()) return false;
    out = m.entries[std::size_t(i)];
    return true;
}

}  // namespace

// ---- Play button ----------------------------------------------------------------

FileBrowser::WavePlayer::WavePlayer(std::shared_ptr<Impl> model)
    : _Toggle<_BitmapButton>(this, 0), OnSelect(std::move(model)) {
    setId("waveplay");
    timer = MvLib::makeRef<MvUi::GUITimer>(this, 1000);
}

FileBrowser::WavePlayer::~WavePlayer() {
    stop();
    timer->stop();
}

// Playback is ended before the reference to the wave is dropped. The timer keeps running, but its
// ticks count nothing while wave is null.
void FileBrowser::WavePlayer::stop() {
    setValue(0.0);
    invalidate();
    model->editor().playWave(nullptr, 0, -1);
    wave = nullptr;
}

void FileBrowser::WavePlayer::play() {
    // Stopping first means that a missing selection or a failed load leaves the button off and the
    // previous wave silent.
    stop();
    Entry entry;
    if (!currentEntry(*model, entry)) return;
    PluginUi& editor = model->editor();
    try {
        MvLib::SharedRef<MvPlug::Wave> loaded;
        // A file that fails the is(1) test leaves loaded null, so play() ends quietly below; a
        // load that fails throws and is reported.
        model->fileSystem().load(entry, [&](LoadableFile& file) {
            if (!file.is(1)) return;
            Bank scratch{std::u16string()};
            MvLib::FS::PathList none;
            NoSearch noSearch;
            ZVLoad loader(scratch, editor.engine().path(), none, noSearch, LoadFilter::loadedNothing());
            // The cast gives null both for no result and for an object that isn't a wave, so both
            // end in the same error.
            auto* w = dynamic_cast<MvPlug::Wave*>(file.load(loader, 1));
            if (!w) {
                std::string path;
                MvLib::toUtf8(path, file.path);
                throw std::runtime_error("Could not load " + path);
            }
            // The reference is taken while the scratch bank still exists, as the bank goes at the
            // end of this callback.
            loaded = w;
        });
        wave = loaded;
    } catch (...) {
        wave = nullptr;
        editor.engine().reportException();
        return;
    }
    if (!wave) return;
    idleTicks = 0;
    editor.playWave(wave.get(), 0, -1);
    setValue(1.0);
    invalidate();
    timer->start();
}

// A selection change during a refresh never starts a wave, but it does stop one that is playing.
void FileBrowser::WavePlayer::onSelect() {
    if (model->editor().engine().settings().autoplayWavesInBrowser && isAttached() && !model->refreshing)
        play();
    else if (isOn())
        stop();
}

// play() switches the button off and sets it again only once a wave has started, so a failed
// attempt springs back to off.
void FileBrowser::WavePlayer::valueChanged(MvUi::Control*) {
    if (isOn())
        play();
    else
        stop();
}

int FileBrowser::WavePlayer::notify(MvUi::Notified* sender, const char* message) {
    if (sender != timer.get()) return _Toggle<_BitmapButton>::notify(sender, message);
    Editor& editor = model->editor();
    VoiceState voice;
    const bool recorded = editor.engine().displayRecords().readVoice(DisplayRecords::AuditionRecord, voice);
    // Until ended is set, a missing record or an inactive voice still counts as playing; only an
    // active voice at a negative position counts as finished.
    const bool playing = !editor.playVoice.ended.load(std::memory_order_acquire) &&
                         (!recorded || !voice.active || voice.position >= 0);
    // The tick that switches the button off is already the first idle one, so with a limit of 200
    // the wave is released on the 200th silent tick in a row.
    if (playing != isOn()) {
        setValue(playing ? 1.0 : 0.0);
        invalidate();
    }
    // Idle ticks in a row since the last play: each played wave is let go
    // after the same rest.
    if (isOn())
        idleTicks = 0;
    else if (wave && ++idleTicks >= kIdleTicksBeforeRelease)
        stop();
    return 1;
}

// ---- Auto-play toggle -------------------------------------------------------------

FileBrowser::AutoPlay::AutoPlay(bool& setting) : _Toggle<_BitmapButton>(this, 0), setting(&setting) {
    setId("autoplay");
    // Here setting is the bool parameter, which hides the member pointer of the same name. The
    // flag must outlive the button, since draw() and valueChanged() go through that pointer.
    setValue(setting ? 1.0 : 0.0);
}

void FileBrowser::AutoPlay::draw(MvUi::DrawContext& context) {
    // The settings page may have changed it since.
    const double shown = *setting ? 1.0 : 0.0;
    if (value != shown) {
        setValue(shown);
        valueChanged(this);
    }
    _Toggle<_BitmapButton>::draw(context);
}

void FileBrowser::AutoPlay::valueChanged(MvUi::Control*) {
    *setting = value != 0.0;
}

// ---- Preview toggle ---------------------------------------------------------------

FileBrowser::Preview::Factory& FileBrowser::Preview::factory() {
    // One factory is shared by all preview buttons and returned by reference, so it can be
    // replaced. An empty function is allowed: onSelect() tests for it.
    static Factory f = [](PluginUi& editor, Mode mode) -> MvLib::SharedRef<Previewer> {
        switch (mode) {
            case kSplit:
                return MvLib::SharedRef<Previewer>::adopt(new SplitPreview(editor));
            case kSlot:
                return MvLib::SharedRef<Previewer>::adopt(new SlotPreview(editor));
            case kCell:
                return MvLib::SharedRef<Previewer>::adopt(new CellPreview(editor));
            default:
                return nullptr;
        }
    };
    return f;
}

FileBrowser::Preview::Preview(std::shared_ptr<Impl> m)
    : _Toggle<_BitmapButton>(this, 0), OnSelect(std::move(m)) {
    setId("preview");
    PluginUi& editor = model->editor();
    // Preview events are let through, as any other event ends the preview.
    events = editor.listen([this](const Event& e) {
        if (e.kind != std::uint8_t(Edit::Preview)) end();
    });
    edits = editor.listenBeginEdit([this](const Edit& kind) {
        if (endsPreview(kind)) end();
    });
    splits = editor.splits.listen([this](SplitSelection& s) { targetChanged(kSplit, s.empty()); });
    slots = editor.slots.listen([this](SlotSelection& s) { targetChanged(kSlot, s.empty()); });
    cells = editor.cells.listen([this](CellSelection& s) { targetChanged(kCell, s.empty()); });
}

// The listeners capture this, so they are dropped before the members are destroyed.
FileBrowser::Preview::~Preview() {
    end();
    cells = {};
    slots = {};
    splits = {};
    edits = {};
    events = {};
}

// The mode matters only for kinds 22 and 25: with a slot as target they end the preview, with a
// split or cell they don't. Kinds 6, 8 and 19 leave it running in every mode.
bool FileBrowser::Preview::endsPreview(Edit kind) const {
    const int k = int(kind);
    if (k == 5 || k == 7 || (k >= 9 && k <= 18) || k == 20 || k == 21 || k == 23 || k == 24) return true;
    return (k == 22 || k == 25) && mode == kSlot;
}

// The latest non-empty selection becomes the target. With kSlot set, an emptied split selection
// keeps kSlot, an emptied slot selection gives kNone and a chosen cell gives kCell. The running
// preview ends in all three cases.
void FileBrowser::Preview::targetChanged(Mode kind, bool empty) {
    end();
    if (empty && mode != kind) return;
    mode = empty ? kNone : kind;
}

void FileBrowser::Preview::onSelect() {
    Entry entry;
    if (!currentEntry(*model, entry) || !isOn()) {
        end();
        return;
    }
    // An existing previewer is reused from file to file; a new one is made only after end() or a
    // failed load.
    if (!previewer && mode != kNone && factory()) previewer = factory()(model->editor(), mode);
    if (!previewer) return;
    // Held apart: notifications of the import itself must not end the preview.
    MvLib::SharedRef<Previewer> held = previewer;
    // While the member is null, end() called from a listener has nothing to release. If the load
    // throws, the member stays null and held lets the previewer go on return.
    previewer = nullptr;
    try {
        model->fileSystem().load(entry, [&](LoadableFile& file) { held->preview(file); });
        previewer = held;
    } catch (...) {
        model->editor().engine().reportException();
    }
}

void FileBrowser::Preview::valueChanged(MvUi::Control*) {
    onSelect();
}

}  // namespace ZV::Ui
