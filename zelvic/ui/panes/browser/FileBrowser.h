#pragma once
// The editor pane that browses places, drives, folders and the inside of
// SoundFont 2 files, opens and drags out what it lists and auditions or
// previews the selected file. The model, the file systems and the audition
// buttons are declared in FileBrowserModel.h and BrowserFileSystems.h.
#include <cstdint>
#include <memory>

#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/EditorPane.h"

namespace ZV::Ui {

class LoadableFile;
class Previewer;

class FileBrowser : public EditorPane {
  public:
    struct Entry;
    struct State;
    class FileSystem;
    class OSFileSystem;
    class SF2FileSystem;
    using LoadableFile = Ui::LoadableFile;
    class Impl;
    // The shell's split, slot and cell previews.
    using Previewer = Ui::Previewer;
    class OnSelect;
    class WavePlayer;
    class AutoPlay;
    class Preview;

    // The saved view state's tag; the tags of the four registered controls.
    static constexpr std::int32_t kViewTag = fourCC("FBRW");
    enum : int { kTagDirUp = 0, kTagDrive = 1, kTagPlace = 2, kTagFileType = 3, kControlCount = 4 };

    explicit FileBrowser(PluginUi& owner);
    ~FileBrowser() override;

    int getExpandFlags() override { return 2; }
    void applyStyle(const MvUi::Style& style) override;
    void saveState(MvUi::ViewState& state) override;
    void restoreState(const MvUi::ViewState& state) override;
    int notify(MvUi::Notified* sender, const char* message) override;

    Impl& model() const { return *impl_; }
    WavePlayer* player() const { return player_; }
    AutoPlay* autoPlay() const { return autoPlay_; }
    Preview* preview() const { return preview_; }

  private:
    std::shared_ptr<Impl> impl_;
    WavePlayer* player_ = nullptr;
    AutoPlay* autoPlay_ = nullptr;
    Preview* preview_ = nullptr;
};

}  // namespace ZV::Ui
