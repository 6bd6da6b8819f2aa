/*
 * Lets the user hear a file in place: the dialog callbacks load it through the editor's scratch
 * bank and put it into the current split, slot or cell. A previewer records the old content when
 * it is made, puts it back before each new file, and puts it back again when destroyed. Its
 * destructor then applies the previewed item as a regular edit if the sampler's own bank lists it.
 * Files are read with the engine mutex free, and the mutex covers just the exchange and the
 * stopping of voices. The queries in the middle tell whether an item, or something it plays, still
 * comes from the scratch bank.
 */
#include "zelvic/ui/commands/Previews.h"

#include <algorithm>
#include <stdexcept>

#include "mvlib/Text.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/Program.h"

namespace ZV::Ui {

namespace {

using Lock = Zelvic::Lock;

// Compares addresses, so an equal copy of a listed item does not count.
template <typename List, typename T>
bool listed(const List& list, const T* item) {
    return std::any_of(list.begin(), list.end(), [item](const auto& r) { return r.get() == item; });
}

[[noreturn]] void couldNotLoad(const std::u16string& path) {
    throw std::runtime_error("Could not load " + MvLib::toUtf8(path));
}

// The sampler's own lists, searched by identity.
Bank& samplerBank(PluginUi& editor) {
    return static_cast<Bank&>(editor.engine());
}

// The placeholder is shared by every empty cell: its voices are not the preview's.
void stopVoicesOfCell(Zelvic& sampler, const Cell& cell) {
    if (&cell.wave() != &MvPlug::Wave::none()) sampler.stopVoicesOfWave(&cell.wave());
}

}  // namespace

// ---- Loader and files ---------------------------------------------------------------

PreviewLoaderParts::PreviewLoaderParts(PluginUi& editor) : workingBank(std::move(editor.scratchBank)) {
    const Settings& settings = editor.engine().settings();
    // The place paths are searched only while the setting is on.
    if (settings.usePlaces)
        for (const auto& p : settings.placePaths()) searchPaths.add(p);
}

// PreviewLoaderParts has to be constructed ahead of ZVLoad: it moves the old scratch bank into
// workingBank and fills searchPaths, and ZVLoad is handed both.
PreviewLoader::PreviewLoader(PluginUi& editor, const std::u16string& path)
    : PreviewLoaderParts(editor),
      ZVLoad(editor.scratchBank, path, searchPaths, FindMissing::findNothing(), workingBank) {}

// Looks at the path alone and never opens the file, so true does not promise that load succeeds.
bool LoadableFile::is(int kind) const {
    const char16_t* p = path.c_str();
    switch (kind) {
        case PreviewWaveKind:
            return FileTypes::waves.find(p) != nullptr;
        case PreviewProgramKind:
            return FileTypes::programs.find(p) != nullptr;
        case PreviewMatrixKind:
            return FileTypes::waveMatrices.find(p) != nullptr;
        default:
            return false;
    }
}

MvPlug::SoundItem* LoadableFile::load(ZVLoad& loader, int kind) const {
    switch (kind) {
        case PreviewWaveKind:
            return loadWaveFile(loader, path);
        case PreviewProgramKind:
            return loadProgramFile(loader, path);
        case PreviewMatrixKind:
            return loadWaveMatrixFile(loader, path);
        default:
            return nullptr;
    }
}

namespace {
template <typename T>
T& loadAs(const LoadableFile& file, PreviewLoader& loader, int kind) {
    // dynamic_cast turns null into null, so a failed read, an unknown kind and an item of another
    // type all end in the same exception. couldNotLoad does not return, which leaves a valid item
    // for the dereference.
    T* item = dynamic_cast<T*>(file.load(loader, kind));
    if (!item) couldNotLoad(file.path);
    return *item;
}
}  // namespace

MvPlug::Wave& LoadableFile::loadWave(PreviewLoader& loader) const {
    return loadAs<MvPlug::Wave>(*this, loader, PreviewWaveKind);
}
WaveMatrix& LoadableFile::loadWaveMatrix(PreviewLoader& loader) const {
    return loadAs<WaveMatrix>(*this, loader, PreviewMatrixKind);
}
Program& LoadableFile::loadProgram(PreviewLoader& loader) const {
    return loadAs<Program>(*this, loader, PreviewProgramKind);
}

// ---- Previewers -------------------------------------------------------------------------

void Previewer::markChanged() {
    // The first change opens one Preview edit and later ones only notify: three previewed files
    // give one beginEdit and three events. The flag is set after beginEdit, so if that throws, the
    // destructor does not close an edit that was never opened.
    if (!changed) {
        editor->Editor::beginEdit(Edit::Preview);
        changed = true;
    }
    editor->notify(Event{std::uint8_t(Edit::Preview), 0, nullptr});
}

// Runs after the derived destructor, so an edit made there to keep the item lies inside the
// Preview edit closed here. The event follows endEdit, so views refresh once the edit is over.
Previewer::~Previewer() {
    ending([this] {
        if (!changed) return;
        editor->Editor::endEdit();
        editor->notify(Event{std::uint8_t(Edit::Preview), 0, nullptr});
    });
}

// For destructor bodies, where an escaping exception would terminate the program. Reporting can
// throw as well, hence the inner try.
template <typename F>
void Previewer::ending(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        try {
            editor->reportException();
        } catch (...) {
        }
    }
}

// Needs a current split, since saved copies through the pointer; hasCurrent checks this first.
// split must be initialized before saved.
SplitPreview::SplitPreview(PluginUi& editor)
    : Previewer(editor),
      group(editor.groups.currentElement()),
      split(editor.splits.currentElement()),
      saved(*split) {}

void SplitPreview::preview(const LoadableFile& file) {
    Zelvic& sampler = editor->engine();
    // It may hold the previous preview's item: released outside the lock.
    Split local = *split;
    {
        Lock lock(sampler);
        *split = saved;
        // Stopped under the same lock that put the saved sound back, so no note can start on the
        // old preview in between.
        sampler.stopVoicesOfSplit(local);
    }
    // Reading a file can take long, so it happens without the lock. If it throws, the split
    // already plays its saved sound.
    if (file.is(PreviewWaveKind)) {
        PreviewLoader loader(*editor, std::u16string());
        local.setWave(file.loadWave(loader));
    } else if (file.is(PreviewMatrixKind)) {
        PreviewLoader loader(*editor, std::u16string());
        local.setWaveMatrix(file.loadWaveMatrix(loader));
    }
    // Nothing differs from the restored sound, so no Preview edit is opened.
    if (local == *split) return;
    // Called before the lock is taken, so views are not notified while the audio thread waits.
    markChanged();
    Lock lock(sampler);
    *split = local;
}

SplitPreview::~SplitPreview() {
    ending([this] {
        if (*split == saved) return;
        Zelvic& sampler = editor->engine();
        // This copy keeps the previewed wave and matrix referenced after the split lets go of
        // them, for the bank search below, and releases them outside the lock.
        const Split shown = *split;
        {
            Lock lock(sampler);
            *split = saved;
            sampler.stopVoicesOfSplit(shown);
        }
        Bank& bank = samplerBank(*editor);
        MvPlug::Wave* wave = &shown.wave();
        WaveMatrix* matrix = &shown.waveMatrix();
        // Both halves must hold, and the placeholders pass without a search. A placeholder wave
        // with a matrix found only in the scratch bank gives true and false, so the preview is
        // dropped.
        const bool kept = (wave == &MvPlug::Wave::none() || listed(bank.waves(), wave)) &&
                          (!matrix->isNotNone() || listed(bank.waveMatrices(), matrix));
        if (!kept) return;
        // Opened while the split holds the saved sound, so the edit starts from that state and not
        // from the preview.
        Editor::ChangeScope scope(*editor, Edit::SplitContents);
        Lock lock(sampler);
        *split = shown;
    });
}

SlotPreview::SlotPreview(PluginUi& editor)
    : Previewer(editor), slot(editor.slots.currentElement()), savedProgram(slot->program()) {}

void SlotPreview::preview(const LoadableFile& file) {
    Zelvic& sampler = editor->engine();
    // Keeps the outgoing program alive until its voices are stopped, and moves its release outside
    // the lock.
    const MvLib::SharedRef<Program> held(slot->program());
    {
        Lock lock(sampler);
        slot->setProgram(savedProgram.get());
        sampler.stopVoicesOfProgram(held.get());
    }
    // For another file type the slot simply stays on its saved program.
    if (!file.is(PreviewProgramKind)) return;
    markChanged();
    {
        PreviewLoader loader(*editor, std::u16string());
        Program& program = file.loadProgram(loader);
        // Declared after the loader, so the mutex is free again before the loader is torn down.
        Lock lock(sampler);
        slot->setProgram(&program);
    }
    // The previewed program is in no list of the bank.
    editor->programs.clear();
}

SlotPreview::~SlotPreview() {
    ending([this] {
        Zelvic& sampler = editor->engine();
        const MvLib::SharedRef<Program> held(slot->program());
        {
            Lock lock(sampler);
            slot->setProgram(savedProgram.get());
            sampler.stopVoicesOfProgram(held.get());
        }
        Program* program = held.get();
        // The saved program is already back in the slot; the previewed one returns only if it is
        // the placeholder or in the sampler's bank.
        if (program == &Program::none() || listed(samplerBank(*editor).programs(), program)) {
            Editor::ChangeScope scope(*editor, Edit::SlotContents);
            Lock lock(sampler);
            slot->setProgram(program);
        }
        // preview() cleared the program selection, so it is set again to whichever program the
        // slot ended up with.
        editor->programs.selectItem(slot->program(), true);
    });
}

CellPreview::CellPreview(PluginUi& editor)
    : Previewer(editor),
      matrix(editor.matrices.currentElement()),
      cell(editor.cells.currentElement()),
      saved(*cell) {}

void CellPreview::preview(const LoadableFile& file) {
    Zelvic& sampler = editor->engine();
    Cell local = *cell;
    {
        Lock lock(sampler);
        *cell = saved;
        stopVoicesOfCell(sampler, local);
    }
    // Cells take only waves; after any other file the cell keeps its saved content.
    if (!file.is(PreviewWaveKind)) return;
    {
        PreviewLoader loader(*editor, std::u16string());
        local.setWave(file.loadWave(loader));
    }
    markChanged();
    Lock lock(sampler);
    *cell = local;
}

CellPreview::~CellPreview() {
    ending([this] {
        if (*cell == saved) return;
        Zelvic& sampler = editor->engine();
        const Cell shown = *cell;
        {
            Lock lock(sampler);
            *cell = saved;
            stopVoicesOfCell(sampler, shown);
        }
        MvPlug::Wave* wave = &shown.wave();
        // The cell already holds its saved content here, so an unchanged wave or one outside the
        // sampler's bank needs no further step.
        if (wave == &saved.wave() || !listed(samplerBank(*editor).waves(), wave)) return;
        Editor::ChangeScope scope(*editor, Edit::MatrixCells);
        Lock lock(sampler);
        *cell = shown;
    });
}

// ---- Preview items ----------------------------------------------------------------------

bool PluginUi::isPreviewWave(const MvPlug::Wave* wave) const {
    // Without isKind28Pending() the answer is false, whatever the scratch bank still holds.
    if (!isKind28Pending() || !wave || wave == &MvPlug::Wave::none()) return false;
    return listed(scratchBank.waves(), wave);
}

bool PluginUi::isPreviewWaveMatrix(const WaveMatrix* matrix) const {
    if (!isKind28Pending() || !matrix) return false;
    if (listed(scratchBank.waveMatrices(), matrix)) return true;
    // A matrix outside the scratch bank still counts when one of its cells plays a preview wave.
    const auto& cells = matrix->cells();
    return std::any_of(cells.begin(), cells.end(),
                       [this](const Cell& c) { return isPreviewWave(&c.wave()); });
}

bool PluginUi::isPreviewProgram(const Program* program) const {
    if (!isKind28Pending() || !program) return false;
    if (listed(scratchBank.programs(), program)) return true;
    for (const auto& group : program->groups())
        for (const Split& split : group->splits()) {
            // Only the reference that matches the split's kind is asked: a preview wave in a
            // KindMatrix split does not count.
            if (split.kind() == Split::KindWave && isPreviewWave(&split.wave())) return true;
            if (split.kind() == Split::KindMatrix && isPreviewWaveMatrix(&split.waveMatrix())) return true;
        }
    return false;
}

bool PluginUi::isPreviewPerformance(const Performance* performance) const {
    if (!isKind28Pending() || !performance) return false;
    if (listed(scratchBank.performances(), performance)) return true;
    const auto& slots = performance->slots();
    // Slots may pass a null program, which isPreviewProgram answers with false.
    return std::any_of(slots.begin(), slots.end(),
                       [this](const auto& s) { return isPreviewProgram(s->program()); });
}

bool PluginUi::hasPreviewItems(const Bank& bank) const {
    for (const auto& p : bank.performances())
        if (isPreviewPerformance(p.get())) return true;
    for (const auto& p : bank.programs())
        if (isPreviewProgram(p.get())) return true;
    for (const auto& w : bank.waves())
        if (isPreviewWave(w.get())) return true;
    return false;
}

// ---- Dialog callbacks -------------------------------------------------------------------

intptr_t PluginUi::PlayWave::startPlaying(MvUi::FileSelector*, const char16_t* path) {
    MvLib::SharedRef<MvPlug::Wave> loaded;
    try {
        if (path && FileTypes::waves.find(path)) loaded.reset(loadWaveFile(*this, path));
    } catch (...) {
        // Not playable: the dialog shows nothing playing.
        loaded.reset(nullptr);
    }
    if (loaded.get() == &MvPlug::Wave::none()) loaded.reset(nullptr);
    // Also called with null, as stopPlaying does, so choosing an unplayable file ends the previous
    // sound.
    editor->playWave(loaded.get(), 0, -1);
    // Replaced after playWave, so the previous wave stays referenced until the player has moved
    // on.
    wave = loaded;
    return wave ? 1 : -1;
}

void PluginUi::PlayWave::stopPlaying(MvUi::FileSelector*, intptr_t) {
    editor->playWave(nullptr, 0, -1);
}

// Gives the position as a fraction of the wave, or -1 when nothing plays: position 22050 of 44100
// frames returns 0.5. The lock covers only the reading of the voice.
double PluginUi::PlayWave::playbackPosition(MvUi::FileSelector*, intptr_t) {
    if (!wave) return -1.0;
    double position;
    {
        Lock lock(editor->engine());
        const Voice& voice = editor->playVoice;
        position = voice.isActive() ? voice.position : -1.0;
    }
    // A wave without frames has nothing left to play.
    const std::uint32_t frames = wave->frames();
    if (position < 0 || frames == 0) return -1.0;
    return position / double(frames);
}

namespace {

// Left without a general body, so each previewable type needs its own specialization. They guard
// the previewer constructors, which dereference the current item unchecked.
template <typename T>
bool hasCurrent(PluginUi& editor);
template <>
bool hasCurrent<Split>(PluginUi& editor) {
    return !editor.splits.empty() && editor.splits.currentElement() && editor.groups.currentElement();
}
template <>
bool hasCurrent<Cell>(PluginUi& editor) {
    return !editor.cells.empty() && editor.cells.currentElement() && editor.matrices.currentElement();
}
template <>
bool hasCurrent<ProgramSlot>(PluginUi& editor) {
    return !editor.slots.empty() && editor.slots.currentElement();
}

// Drops the preview when off or nothing is chosen; otherwise previews the
// file, making the previewer first. Failures are reported and the dialog goes on.
template <typename T>
void showPreviewOf(PluginUi& editor, MvLib::SharedRef<Previewer>& previewer, bool on,
                   const std::u16string& path) {
    // Dropping the reference runs the previewer's destructor, which restores the old content or
    // keeps the item.
    if (!on || path.empty()) {
        previewer.reset(nullptr);
        return;
    }
    try {
        // One previewer serves all files until it is dropped, so its saved content stays the one
        // from before the first preview. A new one per file would record the last preview instead.
        if (!previewer) {
            if (!hasCurrent<T>(editor)) return;
            previewer = MvLib::SharedRef<Previewer>::adopt(new PreviewImpl<T>(editor));
        }
        previewer->preview(LoadableFile(path));
    } catch (...) {
        editor.reportException();
    }
}

// A null path becomes an empty one, which showPreviewOf takes as nothing chosen.
std::u16string pathOf(const char16_t* path) {
    return path ? std::u16string(path) : std::u16string();
}

}  // namespace

template <typename T>
void PluginUi::PreviewWave<T>::showPreview(bool on, const std::u16string& path) {
    showPreviewOf<T>(*editor, previewer, on, path);
}

template <typename T>
void PluginUi::PreviewWave<T>::selectionChanged(MvUi::FileSelector* selector, const char16_t* path) {
    showPreview(selector && selector->preview != 0, pathOf(path));
}

template <typename T>
void PluginUi::PreviewWave<T>::finished(MvUi::FileSelector* selector, bool accepted) {
    // An accepted file is shown even with the preview switch off, so the destructor finds it in
    // place. Only the first result is used.
    if (accepted && selector && !selector->results.empty()) showPreview(true, selector->results.front());
}

// The member bodies are defined in this source file, so the types used elsewhere must be
// instantiated here.
template class PluginUi::PreviewWave<Split>;
template class PluginUi::PreviewWave<Cell>;

void PluginUi::PreviewProgram::selectionChanged(MvUi::FileSelector* selector, const char16_t* path) {
    showPreviewOf<ProgramSlot>(*editor, previewer, selector && selector->preview != 0, pathOf(path));
}

std::unique_ptr<PluginUi::PlayWave> PluginUi::createPlayWave() {
    return std::make_unique<PlayWave>(*this);
}

}  // namespace ZV::Ui
