#pragma once
// Previews: while a file is chosen in a dialog or the browser, the selected
// split, slot or cell points at the item read from it, so that played notes
// sound it. Items read for a preview live in the editor's scratch bank; the
// end of a preview puts the earlier value back, unless the item joined the
// sampler's bank meanwhile, in which case the new value stays as an undoable
// edit. The file dialogs' audition and preview callbacks sit on top.
#include <cstdint>
#include <string>

#include "mvlib/Path.h"
#include "mvlib/RefCounted.h"
#include "mvui/dialogs/FileSelectorHook.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/model/Bank.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/Performance.h"
#include "zelvic/model/Split.h"
#include "zelvic/model/WaveMatrix.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/LoadableFile.h"

namespace ZV::Ui {

// Members that the loader's job refers to, made before it.
struct PreviewLoaderParts {
    explicit PreviewLoaderParts(PluginUi& editor);
    MvLib::FS::PathList searchPaths;
    // The earlier previews' items: found again rather than read twice.
    Bank workingBank;
};

// A silent load job into the scratch bank: no search for missing files.
class PreviewLoader : private PreviewLoaderParts, public ZVLoad {
  public:
    PreviewLoader(PluginUi& editor, const std::u16string& path);
    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

    using PreviewLoaderParts::searchPaths;
    using PreviewLoaderParts::workingBank;
};

class Previewer : public MvLib::RefCounted {
  public:
    explicit Previewer(PluginUi& editor) : editor(&editor) {}
    // Closes the preview's edit group and tells the views once more.
    ~Previewer() override;
    Previewer(const Previewer&) = delete;
    Previewer& operator=(const Previewer&) = delete;

    // Shows the file's item; may throw (the item then holds its saved value).
    virtual void preview(const LoadableFile& file) = 0;
    // Opens the preview's edit group at the first change; tells the views every time.
    void markChanged();

    PluginUi* editor;
    bool changed = false;

  protected:
    // Runs a commit on the way out; a failure is reported, never thrown.
    template <typename F>
    void ending(F&& f) noexcept;
};

class SplitPreview : public Previewer {
  public:
    explicit SplitPreview(PluginUi& editor);
    ~SplitPreview() override;
    void preview(const LoadableFile& file) override;

    MvLib::SharedRef<Group> group;
    Split* split;
    Split saved;
};

class SlotPreview : public Previewer {
  public:
    explicit SlotPreview(PluginUi& editor);
    ~SlotPreview() override;
    void preview(const LoadableFile& file) override;

    MvLib::SharedRef<ProgramSlot> slot;
    // The slot's program before the preview.
    MvLib::SharedRef<Program> savedProgram;
};

class CellPreview : public Previewer {
  public:
    explicit CellPreview(PluginUi& editor);
    ~CellPreview() override;
    void preview(const LoadableFile& file) override;

    MvLib::SharedRef<WaveMatrix> matrix;
    Cell* cell;
    Cell saved;
};

// What the file dialogs make; the browser makes the bases.
template <typename T>
class PreviewImpl;
template <>
class PreviewImpl<Split> final : public SplitPreview {
    using SplitPreview::SplitPreview;
};
template <>
class PreviewImpl<ProgramSlot> final : public SlotPreview {
    using SlotPreview::SlotPreview;
};
template <>
class PreviewImpl<Cell> final : public CellPreview {
    using CellPreview::CellPreview;
};

// ---- File dialog callbacks --------------------------------------------------------

// Plays the selected wave file once through the editor's audition voice.
class PluginUi::PlayWave : public MvUi::FileSelectCallbacks, public PreviewLoader {
  public:
    explicit PlayWave(PluginUi& editor) : PreviewLoader(editor, std::u16string()), editor(&editor) {}

    // 1 for a wave now playing, -1 for anything else; nothing is reported.
    intptr_t startPlaying(MvUi::FileSelector* selector, const char16_t* path) override;
    void stopPlaying(MvUi::FileSelector* selector, intptr_t handle) override;
    // The played fraction; negative once the voice has ended.
    double playbackPosition(MvUi::FileSelector* selector, intptr_t handle) override;

    PluginUi* editor;
    MvLib::SharedRef<MvPlug::Wave> wave;
};

// Auditions, and with "Preview" ticked puts the selected file into the
// current split or cell.
template <typename T>
class PluginUi::PreviewWave : public PlayWave {
  public:
    using PlayWave::PlayWave;
    // The previewer goes before the audition wave and the loader.
    ~PreviewWave() override { previewer.reset(); }

    void selectionChanged(MvUi::FileSelector* selector, const char16_t* path) override;
    // Accepted: the first choice is previewed whatever the box says, so it is assigned.
    void finished(MvUi::FileSelector* selector, bool accepted) override;
    void showPreview(bool on, const std::u16string& path);

    MvLib::SharedRef<Previewer> previewer;
};

// Puts the selected program document into the current slot while "Preview" is ticked.
class PluginUi::PreviewProgram : public MvUi::FileSelectCallbacks, public PreviewLoader {
  public:
    explicit PreviewProgram(PluginUi& editor) : PreviewLoader(editor, std::u16string()), editor(&editor) {}
    ~PreviewProgram() override { previewer.reset(); }

    void selectionChanged(MvUi::FileSelector* selector, const char16_t* path) override;

    PluginUi* editor;
    MvLib::SharedRef<Previewer> previewer;
};

}  // namespace ZV::Ui
