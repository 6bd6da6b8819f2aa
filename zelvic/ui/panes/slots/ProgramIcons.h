#pragma once
// Program icons: 33 built-in pictures and image files the user picks. The
// slot pane owns one icon menu, which the rows find through a frame
// property; it keeps the built-in pictures and a cache of loaded files,
// so that programs using one file share one loaded picture.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mvui/controls/OptionMenu.h"
#include "mvui/draw/Brush.h"
#include "mvui/view/IdleTask.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/ui/panes/slots/SlotEditor.h"

namespace ZV::Ui {

extern const char kIconsKey[];  // "ZV::icons"
// In menu order; each picture is the resource "<name>.png".
extern const std::array<const char16_t*, 33> kBuiltInIcons;

class SlotEditor::IconMenu : public MvUi::IdleTask {
  public:
    // Icon files above these are refused before they are decoded.
    static constexpr int kMaxSide = 4096;
    static constexpr std::size_t kMaxFileBytes = std::size_t(32) << 20;

    explicit IconMenu(PluginUi& ui);
    ~IconMenu() override;
    IconMenu(const IconMenu&) = delete;
    IconMenu& operator=(const IconMenu&) = delete;

    // Pops the menu up at the point (in the view) and applies the choice.
    void popup(MvUi::View* view, const MvUi::Point& where, Program* program);
    // The choice of the entry at the flat index: a built-in icon, or the
    // file dialog for "<Browse...>".
    void choose(int index, Program* program);
    // What the program's row draws: its picture, else "music".
    MvUi::Bitmap* imageFor(Program* program);
    // Drops the cache entries of files no program uses any more.
    void purge();

    MvUi::OptionMenu& menu() const { return *menu_; }
    MvUi::Bitmap* builtIn(const std::u16string& reference) const;
    std::size_t cacheSize() const { return cache_.size(); }
    // Failures waiting for the next idle pass.
    const std::vector<std::u16string>& pendingReports() const { return pending_; }
    // Reports the failures noted since the last pass.
    void onIdle() override;

    // Icon files read (opened) since start; a test's measure.
    static std::size_t fileReads();
    // Where the reports go; the shell's warning box by default.
    static std::function<void(PluginUi&, const std::u16string&)>& reporter();

  private:
    // The picture of a file, bounded; throws with the system's message.
    MvLib::SharedRef<MvUi::Bitmap> readFile(Program& program, const Icon& icon);
    void report(const std::u16string& text);

    PluginUi& ui_;
    MvLib::SharedRef<MvUi::OptionMenu> menu_;
    std::map<std::u16string, MvLib::SharedRef<MvUi::Bitmap>> builtIn_;
    std::map<std::u16string, std::weak_ptr<Icon>> cache_;
    std::vector<std::u16string> pending_;
    bool idleAdded_ = false;
};

// The picture loaded for an icon record, kept in the record; failed when
// the file could not be read (so no draw tries again).
class LoadedIcon : public MvLib::RefCounted {
  public:
    MvLib::SharedRef<MvUi::Bitmap> bitmap;
    bool failed = false;
};
LoadedIcon* loadedIcon(const Icon& icon);

}  // namespace ZV::Ui
