#pragma once
// The sampler's editor object: the editing model, the host editor and the
// listener of every control of the window, made once with the plug-in. The
// window and its view tree exist only between the host's open and close.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mvplug/AudioPlugin.h"
#include "mvplug/PluginEditor.h"
#include "mvplug/params/Param.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/dialogs/FileSelector.h"
#include "mvui/panes/Tooltips.h"
#include "mvui/skin/Skin.h"
#include "mvui/view/Frame.h"
#include "mvui/view/View.h"
#include "zelvic/model/PresetList.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/panes/head/UsageLabel.h"

namespace ZV {
class SaveContext;
}

namespace MvUi {
class DragContainer;
}

namespace ZV::Ui {

class EditorDrop;
class DragTimer;
class MidiEditTarget;

// Frame property keys: compared by the address of the text, so every reader
// and writer uses these constants.
extern const char kEditorKey[];       // "ZVUI"
extern const char kTabsKey[];         // "tabs"
extern const char kLeftPaneKey[];     // "leftpane"
extern const char kFileBrowserKey[];  // "filebrowser"
extern const char kEditorTabsKey[];   // "editor"
extern const char kKeymapKey[];       // "keymap"
extern const char kSamplerKey[];      // "sampler"
extern const char kMidiSelectKey[];   // "midiselect"

constexpr int32_t fourCC(const char (&s)[5]) {
    return int32_t(uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
                   uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3])));
}

enum ControlTag : int32_t {
    kTagMainTab = 20,
    kTagSetupTab = 21,
    // The sample editor's loop rows.
    kTagDuplicateLoop = 26,
    kTagDeleteLoop = 27,
    kTagMidiSelect = 28,
    kTagPreviewVolume = fourCC("PRWV"),
    kTagLeftTabs = fourCC("LVPT"),
    kTagRightTabs = fourCC("RVPT"),
    kTagLeftFold = fourCC("LVPF"),
    kTagSoundFold = fourCC("SNDF"),
};

// Kinds of the editor events this object sends itself.
enum : int {
    kEventPerformanceContents = 9,
    kEventSlotContents = 10,
    kEventLayoutChanged = 30,
};

// "Cleared bank" when nothing was added to an empty bank, else the counts.
std::u16string loadSummaryText(const Bank& added, const Bank& sampler);
// The saved files' names up to 9, else the counts of the saved items of the
// context's bank; empty when nothing was saved.
std::u16string saveSummaryText(const SaveContext& saved);

class PluginUi : public Editor,
                 public MvPlug::PluginEditorUi,
                 public MvUi::ControlListener,
                 public MvUi::KeyboardHook {
  public:
    explicit PluginUi(Zelvic& sampler);
    ~PluginUi() override;

    // The editor a view belongs to: its frame's, else the first open editor
    // whose tree holds it; std::runtime_error "Illegal view" otherwise.
    static PluginUi* fromView(MvUi::View* view);
    static const std::vector<PluginUi*>& editors();

    void setFrameProperty(MvUi::Frame* frame);
    MvUi::View* findView(const char* key) const;

    bool confirm(const std::u16string& title, const std::u16string& text, bool* dontAskAgain);
    int ask(const std::u16string& title, const std::u16string& text,
            const std::vector<std::u16string>& buttons, bool* dontAskAgain);
    bool askYesNo(const std::u16string& title, const std::u16string& text, int flags) override;
    int messageBox(const std::u16string& title, const std::u16string& text,
                   const std::vector<std::u16string>& buttons, int flags, bool* remember) override;

    // Tags carry a host parameter in their upper half (index + 1).
    void beginParameterEdit(int tag);
    void automateParameter(int tag);
    void endParameterEdit(int tag);

    // The framework's measure raised to the "uiSize" minimum.
    bool getInitialSize(int& width, int& height) override;
    // The open window's size, else the measure, raised to the "uiSize"
    // minimum at every query, so a changed setting is seen at once.
    bool getSize(int& width, int& height) override;
    MvLib::SharedRef<MvUi::Frame> createFrame() override;
    // The engine's display records are made current before any view reads them.
    void openUi(void* parent, int flag) override;
    void closeUi() override;
    void frameClosed() override;
    void onIdle() override;
    void hostKnobModeChanged() override;
    // Copies the "knobMode" setting into the framework.
    void applyKnobSetting();

    // Called by the plug-in on any thread: the idle tick resyncs.
    void programTouched() override { modCount_.fetch_add(1, std::memory_order_relaxed); }
    bool readsOnAnotherThread() const override;
    void soundSetReplacing(Zelvic& plugin) override;
    void replacedSetKept() override { replacedSetKept_.store(true, std::memory_order_release); }

    void valueChanged(MvUi::Control* control) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;
    using PluginEditorUi::beginEdit;
    using PluginEditorUi::endEdit;

    MvUi::Skin* skin() const { return skin_.get(); }
    // Loads the chosen skin when none is loaded (or reload), then styles
    // the view. Without a window only a dialog's frame is styled.
    void loadSkin(MvUi::View* view, bool reload);
    void reloadSkin();
    // "default.skin", then the skins under MVUI_SKINS_PATHS (last folder
    // first), the data folder's and the install folder's "skins".
    void scanSkins();
    // Where a skin's imports and images are looked for.
    std::vector<std::u16string> skinSearchList() const;

    // A hint bubble inside the view's visible area; flags anchor it (8 left,
    // 16 right, 32 top, 64 bottom). Nothing while tooltips are off.
    void drawHelp(MvUi::DrawContext& context, MvUi::View* view, std::u16string_view text, int flags,
                  double offset = 0);
    // The shared hint of kind 1 to 5.
    // offset moves the bubble's area down from the view's top.
    void drawHelpHint(MvUi::DrawContext& context, MvUi::View* view, int kind, int flags, double offset = 0);

    // After a load: the undo queue and the wave and matrix selections are
    // emptied when the whole set was replaced, the current performance is
    // selected and the lists are announced. Returns the status text the
    // balloon shows: empty while closed or with notifications off.
    std::u16string showLoadSummary(const Bank& added, bool replaced);
    // After a save: the balloon of what was written. Returns its text, empty
    // when none shows.
    std::u16string showSaveSummary(const SaveContext& saved);

    // A balloon over the right tabs for five seconds; a new one restarts the
    // time. Nothing while the window is closed. The view does not place it.
    void showMessage(MvUi::View* view, const std::u16string& text, int icon, const std::u16string& title);
    void showMessage(const std::u16string& text, int icon, const std::u16string& title);
    void hideMessage();
    MvUi::Tooltips* statusBubble() const { return statusBubble_.get(); }

    // Warning box over the editor window, or without owner while closed.
    void showWarning(const std::u16string& text);
    void showWarning(const std::exception& e);
    // Page 0 the main view, 1 the settings.
    void selectMainPage(int page);

    // ---- Loads and saves (LoadJobs.cpp, SaveFilter.cpp, EditorDrop.cpp) ----
    // Each loads its files through one load job and hands what it read to the
    // sampler; an abort at the progress screen gives an empty list.
    std::vector<MvLib::SharedRef<Program>> loadProgramFiles(const std::vector<std::u16string>& paths);
    std::vector<MvLib::SharedRef<Performance>> loadPerformanceFiles(const std::vector<std::u16string>& paths);
    std::vector<MvLib::SharedRef<WaveMatrix>> loadWaveMatrixFiles(const std::vector<std::u16string>& paths);
    std::vector<MvLib::SharedRef<MvPlug::Wave>> loadWaveFiles(const std::vector<std::u16string>& paths);
    // Dropped files or this editor's own programs; std::runtime_error
    // "Invalid data" for anything else.
    std::vector<MvLib::SharedRef<Program>> programsFromDragData(MvUi::DragContainer& container);
    // Adds (or, replacing, puts in place of everything) what a job read,
    // then empties the scratch bank.
    void mergeLoaded(Bank& loaded);
    void replaceContent(Bank& loaded);
    // Empties the scratch bank, stopping whatever still plays its items.
    void clearAll();
    // Files as dropped: runs of one kind each, loaded in order.
    void loadFiles(const std::vector<std::u16string>& paths);
    void loadFile(const std::u16string& path) { loadFiles({path}); }
    // Save entries: the item and what it refers to; nothing is caught.
    void saveBankFile(const std::u16string& path, bool usePlaces, bool copyContent, Bank& bank);
    void saveProgramFile(const std::u16string& path, bool usePlaces, bool copyContent, Program* program);
    void savePerformanceFile(const std::u16string& path, bool usePlaces, bool copyContent,
                             Performance* performance);
    void saveWaveMatrixFile(const std::u16string& path, bool usePlaces, bool copyContent, WaveMatrix* matrix);
    void saveWaveFile(const std::u16string& path, bool usePlaces, bool copyContent, MvPlug::Wave* wave);

    // ---- Previews and auditioning (Previews.cpp) ----
    // File dialog callbacks (Previews.h).
    class PlayWave;
    template <typename T>
    class PreviewWave;
    class PreviewProgram;
    // Items of the scratch bank, only while a preview's edit group is open;
    // "<none>" never is one.
    bool isPreviewWave(const MvPlug::Wave* wave) const;
    bool isPreviewWaveMatrix(const WaveMatrix* matrix) const;
    bool isPreviewProgram(const Program* program) const;
    bool isPreviewPerformance(const Performance* performance) const;
    bool hasPreviewItems(const Bank& bank) const;
    // An audition for a dialog the caller runs.
    std::unique_ptr<PlayWave> createPlayWave();
    // The selected waves by chosen files, in one undo step.
    void replaceWaves();
    // A wave file into the current cell or split, previewed while chosen.
    void loadWaveIntoCell();
    void loadWaveIntoSplit();

    // The window's drop target and interceptor, and the panes' press-and-hold
    // drag start; made at first use.
    EditorDrop& editorDrop();
    DragTimer& dragTimer();
    void startDragTimer(MvUi::View* view) override;

    // A state chunk loads through the editor's questions and progress, which
    // take their headless answers away from the editor's thread.
    std::unique_ptr<LoadFilter> chunkLoadFilter(bool program) override;
    std::unique_ptr<FindMissing> chunkFindMissing() override;

    // ---- Command menus (CommandMenus.cpp) -----------------------------------
    void buildMenus();
    // The menus' beginEdit: sets every entry's disabled flag from the state.
    void updateMenuStates(MvUi::Control* control);
    bool hasFadeRegions() const;
    MvLib::SharedRef<MvUi::OptionMenu> bankMenu, programMenu, groupMenu, waveMenu, matrixMenu;
    // Key and velocity under the mouse while the split context menu is open.
    struct ContextPoint {
        std::uint8_t key = 0xFF, velocity = 0xFF;
    } contextPoint;

    // ---- Dispatch and shortcuts (Dispatch.cpp) -------------------------------
    int onKeyDown(const MvUi::KeyCode& key, MvUi::Frame* frame) override;
    int onKeyUp(const MvUi::KeyCode& key, MvUi::Frame* frame) override;
    using PluginEditorUi::onKeyDown;
    using PluginEditorUi::onKeyUp;
    // The live modifier state the buttons read; tests replace it.
    std::function<MvUi::ButtonState()> buttonState;
    // Chooses a menu entry as its button does: enabling first, then the command.
    void chooseMenuEntry(MvUi::OptionMenu& menu, int32_t tag);
    void onBankMenu(MvUi::OptionMenu& menu);
    void onProgramMenu(MvUi::OptionMenu& menu);
    void onGroupMenu(MvUi::OptionMenu& menu);
    void onWaveMenu(MvUi::OptionMenu& menu);
    void onMatrixMenu(MvUi::OptionMenu& menu);
    // Tags 24 and 25 of the split data view.
    void editCurrentSplitSound();
    void makeMatrixForCurrentSplit();
    void setPreviewVolume(double value);
    // ---- Bank, performance and program commands (BankCommands.cpp) -----------
    // Whether a document at path is saved without asking where: the filter
    // takes its extension and its folder exists (a relative path must name a
    // regular file).
    static bool canSaveInPlace(const std::u16string& path, const MvUi::FileSelector::Filter& filter);
    void loadBankCommand();
    void saveBankCommand(bool as);
    void loadPerformanceCommand();
    void savePerformanceCommand(bool as);
    void loadProgramCommand();
    void saveProgramCommand(bool as);
    // Runs the re-ordering dialog on a working copy of the bank.
    void reorderBank();
    // ---- Group and split menu commands (GroupMenuCommands.cpp) ---------------
    void sortGroups(bool byName);
    // The chosen entry of a loop sub-menu: "<none>" first, then the loops.
    void chooseSplitLoop(MvUi::OptionMenu& menu, bool release);
    // At the key under the mouse, else at the current split's start key.
    void separateAtContextKey();
    void editSplitWave();
    // The sub-menu of item lists "<none>" and the wave's loops by the given
    // names, current the chosen loop; empty for a wave without loops.
    void fillLoopMenu(MvUi::MenuItem* item, const MvPlug::Wave& wave, std::int32_t current,
                      const std::vector<std::u16string>& names);
    // ---- Wave menu commands (WaveMenuCommands.cpp) ---------------------------
    void loadWavesCommand();
    void saveWaveCommand(bool as);
    void duplicateWaves();
    void unloadUnusedWaves();
    void layoutSlicesCommand();
    // A new wave per slice marker of the current wave, cropped to the slice.
    void slicesToWaves();
    void detectPitchOfWaves();
    // The first tempo the slicer's onset analysis finds, into each selected wave.
    void detectTempoOfWaves();
    void toggleStereo();
    void swapStereoSides();
    // The frame under the mouse while the position menu is open, else -1.
    std::int32_t contextPosition = -1;
    // ---- Split and position context menus (ContextMenus.cpp) ----------------
    // Own entries, then the group menu's; returns when the menu has closed.
    void showSplitMenu(std::uint8_t key, std::uint8_t velocity);
    // Own entries, then the wave menu's; position takes what the chosen
    // command left in contextPosition, and the result says whether it moved.
    bool showPositionMenu(std::int32_t& position);
    // "Start", "End", "Loop Start", "Loop End" under item, enabled by the flags.
    void fillPositionMenu(bool range, bool loop, MvUi::MenuItem* item);
    // Tags 27 ("Goto") and 28 ("Set") of the position menu.
    void choosePosition(MvUi::OptionMenu& menu, bool set);
    // ---- Wave matrix menu commands (MatrixMenuCommands.cpp) -----------------
    void loadMatricesCommand();
    // In place whenever the path has the matrix extension, folder or not.
    void saveMatrixCommand(bool as);
    void deleteUnusedMatrices();
    void editCellWave();
    // What a menu entry whose command is not built yet does: a logged note.
    void commandNotBuiltYet(const char16_t* entry);
    void entryNotBuiltYet(MvUi::OptionMenu& menu);

    // ---- MIDI select (MidiSelect.cpp) ----------------------------------------
    class MidiSelect;
    void enableMidiSelect(bool on);
    // A key or velocity field starts (target) or stops (null) waiting for MIDI.
    void setMidiSelect(MidiEditTarget* target, bool requested);
    // The field's own focus loss.
    void midiFieldLost(MidiEditTarget* target);
    bool midiSelectOn() const { return midiSelect_ != nullptr; }
    MidiSelect* midiSelectTask() const { return midiSelect_.get(); }
    MidiEditTarget* midiEditTarget = nullptr;

    // ---- Automate menu (AutomateMenu.cpp) ------------------------------------
    class AttachAutomation;
    bool showAutomateMenu(const MvUi::Point& point, MvUi::Control* control, int32_t& index);
    void attachAutomation(MvPlug::AssignableAutomation* assignment, int32_t index,
                          MvPlug::AudioPlugin::Parameter* parameter);
    // The same for a value that records its binding in a field of its own.
    void attachAutomation(int32_t& hostIndex, int32_t index, MvPlug::AudioPlugin::Parameter* parameter);
    // A send-effect knob's parameter, named for the host as given.
    void automateParam(const MvUi::Point& point, MvPlug::VParam* parameter, const std::u16string& name);

    // ---- Saved view state (ViewState.cpp) -------------------------------------
    void collectViewState();
    void applyViewState();
    void writeViewState(MvLib::IO::FileWriter& w) override;
    // Throws the byte reader's out-of-range error on a malformed body.
    static MvUi::ViewState parseViewState(const std::uint8_t* begin, const std::uint8_t* end);
    std::function<void()> readViewState(const std::uint8_t* begin, const std::uint8_t* end) override;
    void saveEditorState();
    void restoreEditorState();
    // On the editor's thread: takes the state another thread read into the store.
    bool takeHandedOverViewState();
    // The window hooks: the view comes back after an opening and is kept at a close.
    void opened() override;
    void closing() override;
    MvUi::ViewState viewState;

    // Items read for previews only; never seen by the audio thread.
    Bank scratchBank;
    // The thread the window was last opened on; read by loads on any thread.
    std::atomic<std::thread::id> uiThread{};

    MvLib::SharedRef<MvUi::Brush> helpBackground;
    MvLib::SharedRef<MvUi::Brush> helpIcon;
    MvUi::Color helpTextColor = MvUi::Color(255, 255, 255, 255);
    MvLib::SharedRef<MvUi::Font> helpFont;
    bool largeLayout = false;
    std::vector<std::u16string> skinNames;
    // The memory totals the usage labels show; recounted at the idle pass
    // after an editor event.
    Usage usage{*this, *sampler};
    // The auto-map dialog's settings, kept while the editor lives, and its
    // presets, read at first use (AutoMapDialog.cpp).
    AutoMapOptions autoMapOptions;
    std::shared_ptr<AutoMapPresetList> autoMapPresetList;

  protected:
    // What the window would take before the minimum; the open frame's
    // preferred size, nothing while closed (measuring needs the drawing layer).
    virtual void measureSize(int& width, int& height);

  private:
    // Follows "uiSize": the layout flag and its event; returns the minimum.
    std::pair<int, int> followUiSize();
    void broadcast(int kind, const void* item = nullptr);
    void resync();

    std::atomic<int> modCount_{0};
    // A set replaced on a host's thread waits for this thread to let go of it.
    std::atomic<bool> replacedSetKept_{false};
    // From the start of building the views until the frame is gone: the
    // views listen to the selections from their construction, before the
    // frame is the editor's. A host's thread that lets go of the set (and so
    // changes the selections) does it under the mutex, which the building
    // waits for.
    std::atomic<bool> viewsBuilt_{false};
    std::mutex viewsMutex_;
    void letGoOfReplacedSet();
    std::shared_ptr<EditorDrop> drop_;
    std::shared_ptr<DragTimer> dragTimer_;
    std::unique_ptr<MidiSelect> midiSelect_;
    bool midiKeyHeld_ = false;
    // A view state read on a host's thread, applied at the next idle tick.
    std::mutex viewHandOverMutex_;
    std::shared_ptr<MvUi::ViewState> viewHandOver_;
    // What a save on a host's thread writes: the view as this thread last
    // collected it or a restore gave it (the views are this thread's alone).
    std::mutex publishedViewMutex_;
    MvUi::ViewState publishedView_;
    int idlesSincePublished_ = 0;
    void publishViewState(const MvUi::ViewState& state);
    MvLib::SharedRef<MvUi::Skin> skin_;
    MvLib::SharedRef<MvUi::Tooltips> statusBubble_;
};

}  // namespace ZV::Ui
