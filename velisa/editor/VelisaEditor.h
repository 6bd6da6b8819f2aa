#pragma once
// The synthesizer's window: the channel strip, the keyboard strip and one
// right-hand panel at a time. Made with the plug-in, it keeps its controls
// while the host's window is closed; bitmaps and controls are made once, at
// the first open, since a host's scan must not load the window and drawing
// layers. Values from other threads arrive through the engine's display
// feed and reach the controls only in idle.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sys/vstgui/VstGui.h"
#include "sys/vstsdk/AEffGUIEditor.h"

class Velisa;
class podoWnd;
class podoScreenPresenter;
class vgcEnvelopeGraph;
class podoPlainMenu;
struct VelisaWaveRef;
struct VelisaSeqRecord;
struct MidiAssignEntry;

class VelisaEditor : public AEffGUIEditor, public VSTGUI::CControlListener {
  public:
    static constexpr int kWidth = 745, kHeight = 595;
    static constexpr int kChannelWidth = 157, kChannelHeight = 446;
    static constexpr int kPanelX = 157, kPanelWidth = 588;
    enum Panel : int { kMixer = 0, kBrowser, kSequencer, kEditMelody, kEditDrum, kSetup, kPanels };

    explicit VelisaEditor(Velisa* plugin);
    ~VelisaEditor() override;

    bool open(void* parent) override;
    void close() override;
    void idle() override;
    // The key commands; nothing with the keyboard control off.
    bool onKeyDown(vst2::VstKeyCode& key) override;
    bool onKeyUp(vst2::VstKeyCode& key) override;
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
    // A control's tag edits the host parameter of the automation slot that
    // holds its parameter, or none.
    int32_t hostParameterOf(int32_t tag) override;
    void valueChanged(VSTGUI::CDrawContext* ctx, VSTGUI::CControl* control) override;
    int32_t controlModifierClicked(VSTGUI::CDrawContext*, VSTGUI::CControl*, int32_t) override { return 0; }

    // The plug-in's suspend and resume.
    void suspended();
    void resumed();
    bool hasFrame() const { return frame != nullptr; }

    // Display operations, on the editor's thread.
    void showParameter(int index, float value);
    void showTempo(double tempo);
    void showTempoFollow(bool on);
    // Page 0 to 4 as the page buttons count; the EditPanel follows the
    // current part's mode.
    void showPage(int page);
    void setCurrentPart(int part);
    void showDrumKey(int key);
    void showProgramName(const char* name, int category, int patch);
    void showPartName(int part, const char* name);
    void getProgramNameText(char* buffer) const;  // 64 bytes
    void refreshAll(bool midiLines);
    // Message boxes under the window; on the audio thread they are kept for
    // the next idle that may show them.
    void showInfo(const char* text, const char* detail);
    void showErrorBox(const char* text, const char* detail);

    // Shows panel p in the right-hand region (while open).
    void showPanel(int p);
    int shownPanel() const { return shown; }
    int currentPart() const { return part; }
    bool controlsBuilt() const { return built; }
    bool isOpened() const { return opened; }
    bool gestureMark() const { return gesture; }
    int lastTouchedParameter() const { return lastTouched; }
    // The region containers exist only while open.
    VSTGUI::CViewContainer* channelStrip() const { return boxes[kChannelBox]; }
    VSTGUI::CViewContainer* keyboardStrip() const { return boxes[kKeyboardBox]; }
    VSTGUI::CViewContainer* panel() const { return shown >= 0 ? boxes[kFirstPanelBox + shown] : nullptr; }
    // The browser's selection: a category's index in the patch list and a
    // patch in it; -1 when none. Category -1 takes the current part's.
    void selectCategory(int index);
    // Index -1: the current part's patch; held below the category's count.
    void selectPatch(int index, bool load, bool noLoad);
    // Over the ends of a category into the next; staying at both ends.
    void stepPatch(int delta, bool load);
    void setPatchColor(int patch, int mark, bool save);
    void clearBrowserSelection() { selCategory = selPatch = -1; }
    int browserCategory() const { return selCategory; }
    int browserPatch() const { return selPatch; }
    // The Sequencer's step cursor (lane, step within the shown section; -1
    // when there is none) and the selected block, first and last bounds.
    void moveCursorLane(int delta, bool extend);
    void moveCursorStep(int delta, bool extend);
    int cursorLane() const { return curLane; }
    int cursorStep() const { return curStep; }
    struct StepBlock {
        int firstLane = 0, lastLane = 0, firstStep = 0, lastStep = 0;
    };
    StepBlock stepSelection() const { return sel; }
    // Step clipboard and block commands on the selection; nothing without a cursor.
    void copySteps();
    void pasteSteps(bool insert);
    void clearSteps(bool closeGap);
    void stretchSteps(bool shift);
    void compressSteps(bool shift);
    int clipboardWidth() const { return clip.width; }
    // lane -1: every lane; step -1: every shown step.
    void refreshStepLights(int lane, int step);
    void refreshLaneColours(int lane);
    void showPlayStep(int part, int step);
    // Pattern and lane files of a part: 0 or a file result code; nothing
    // changes when a file is refused.
    int32_t readPatternFile(const char* path, int part);
    int32_t writePatternFile(const char* path, int part);
    int32_t readLaneFile(const char* path, int part, int lane);
    int32_t writeLaneFile(const char* path, int part, int lane);
    int32_t importMidiFile(const char* path, VelisaSeqRecord& record, int lane);
    void loadPattern();
    void savePattern();
    void loadLanePattern(int lane);
    void saveLanePattern(int lane);
    // The MIDI and automation menu of a parameter or function (right click);
    // x, y in the frame.
    void showMidiAssignMenu(int32_t tag, int x, int y);
    void reportMidiAssign();
    void factoryResetMidiAssign();
    void clearMidiAssign();
    void toggleAssignCaptions();
    // The browser's menus: a part's patch, saving into a user bank, moving
    // the selected patch, the selected patch's colour.
    void showPatchMenu(int part);
    void showSaveMenu();
    void showMoveMenu(int category, int patch);
    void showColorMenu(int patch);
    // Tests: the frame the next open makes fails.
    void failNextFrame() { frameFails = true; }

  private:
    static constexpr int kChannelBox = 0, kKeyboardBox = 1, kFirstPanelBox = 2,
                         kBoxes = kFirstPanelBox + int(kPanels);
    VSTGUI::CBitmap* bitmap(int32_t id);
    // The part and a part's drum key selected in the program, as published.
    int shownPart() const;
    int shownDrumNote(int part) const;
    void setGlobal(int32_t index, float value);
    float global(int32_t index) const;
    float partValue(int32_t local) const;
    // Takes the control into a region's or panel's list; the editor keeps it.
    template <class T>
    T* keep(std::vector<VSTGUI::CView*>& list, T* view) {
        list.push_back(view);
        return view;
    }
    void buildControls();
    void buildStrips();
    void buildStatusBlock(std::vector<VSTGUI::CView*>& list);
    void buildMixerRow(std::vector<VSTGUI::CView*>& list, int part, int y, bool untaggedLabels);
    void buildMixer();
    void buildBrowser();
    void buildSequencer();
    void buildInsertEffects(std::vector<VSTGUI::CView*>& list);
    void buildEditPanel();
    void buildMelodyPage();
    void buildDrumPage();
    void buildSetup();
    void indexControls();
    void fill(VSTGUI::CViewContainer* box, const std::vector<VSTGUI::CView*>& list);
    void openPanels();
    void openBox(int box, const char* duplicate);
    void hidePanel(int p);
    void retagChannelRows();
    // One parameter's value on the controls that show it, by the panel shown.
    void updateControl(int index, float value);
    void showStatus(int index);
    void setTagValue(const std::multimap<int32_t, VSTGUI::CControl*>& map, int32_t tag, float v);
    void setTagText(const std::multimap<int32_t, VSTGUI::CControl*>& map, int32_t tag, const char* text);
    void setTagFormatted(const std::multimap<int32_t, VSTGUI::CControl*>& map, int32_t tag, int index,
                         float v);
    void setMenu(const std::multimap<int32_t, VSTGUI::CControl*>& map, int32_t tag, float v);
    void showChannelValue(const std::multimap<int32_t, VSTGUI::CControl*>& map, int32_t tag, int32_t local,
                          int index, float v);
    void showStep(int32_t tag, int index, float v);
    void showWaveName(const std::multimap<int32_t, VSTGUI::CControl*>& map, int32_t tag, int drumNote,
                      int osc);
    void showEverything();
    void showNames();
    void clearDrumLights();
    void drainNotices();
    void decayLights(float elapsed);
    void updateMeters();
    void updateTempoLight();
    void updateGlissando();
    void panic();
    void saveConfig();
    void playKey(int key, float height);
    void showSetup();
    void clearStatus();
    // The status line says which kinds of library file start-up found none of.
    void showLibraryMissing();
    // The part displays and the rows' text colours: off, on, current.
    void refreshStrips(int part);
    void showVoiceCount(int n);
    // A wheel's value as MIDI left it on part p; the current part's wheels show it.
    void showWheel(int p, int wheel, float value);
    void refreshWheels();
    // The Setup panel's defaults, with the tuning they name put in use.
    void loadDefaultConfiguration();
    // A key held or released on part p (notes 21 to 108); the current part's keys show it.
    void showKey(int p, int note, bool on);
    void refreshKeyboard();
    // Pad lights: 1 while lit, 0.67 while held, 0.33 in the selected key's mute group.
    void refreshDrumPads(int note);
    // A tag as the dispatcher sees it: kind, the parameter after re-targeting
    // to the current part (section, drum key), part and base.
    struct TagClass {
        int kind = 0;
        int32_t effective = -1, base = -1;
        int part = 0, lane = -1, step = -1, key = -1;
    };
    TagClass classifyTag(int32_t tag) const;
    void dispatch(const TagClass& k, VSTGUI::CControl* control, float v);
    // Through the host's automation when the parameter sits in a slot.
    void setParam(int index, float v);
    void setGlobalDirect(int index, float v);
    void stepSemitone(int index, int step);
    bool confirm(const char* text);
    // The selected steps' note codes: transposed by delta, held to -48..48
    // and only for semitone offsets; or set to a code.
    void transposeSteps(int delta);
    void setStepCodes(int code);
    int stepIndex(int lane, int step) const;
    bool sequencerKey(const vst2::VstKeyCode& key, uint8_t mod);
    // The entry of a parameter that has an assignment menu, and its table; null when none.
    MidiAssignEntry* menuEntry(int32_t index, int& table) const;
    podoPlainMenu* buildControllerMenu(int32_t base, int code);
    podoPlainMenu* buildAutomationSlotMenu(int32_t base, int slotPlusOne);
    void runAssignCommand(int32_t index, int table, int32_t id);
    // One submenu per user bank into parent; ids offset * 128 + 1 + 128 * category + patch.
    void buildLibraryMenu(podoPlainMenu& parent, int offset, int category, int patch,
                          std::vector<std::unique_ptr<podoPlainMenu>>& keep);
    void resetCategoryColours();
    // Tab, r and the Control commands of the Sequencer.
    bool patternKey(const vst2::VstKeyCode& key, uint8_t mod);
    void resetSequencer();
    void fileMenuAt(int32_t tag);
    struct StepCell {
        int code = 100;
        float volume = 0.0f;
    };
    StepCell cell(int lane, int absStep) const;
    void setCell(int lane, int absStep, StepCell c);
    int shownSection() const;
    // The part's sequencer record from its parameters, emptied, and back.
    void fillRecord(VelisaSeqRecord& record, int lane) const;
    void applyRecord(const VelisaSeqRecord& record, int lane);
    void setInitialPreset();
    // One control's assignment caption: the controller and the slot.
    void updateAssignCaption(bool midiLine, VSTGUI::CControl* control);
    void loadSelectedPatch();
    void colourCategoryRow(int row, bool selected);
    void colourPatchRow(int row, bool selected);
    bool browserKey(const vst2::VstKeyCode& key, uint8_t mod);
    void refreshLibrary();
    // The confirmed library commands on the selected patch or category.
    void copyPatchToLast();
    void deleteSelectedPatch();
    void sortSelectedCategory();
    // The current part's patch as the program records it: list index, patch.
    int currentCategoryIndex() const;
    int currentPatchIndex() const;
    void overwriteAll();
    // Popup menus that set one value; nothing when closed without a choice.
    enum class MenuKind { VoiceLimit, PartVoices, Semitones, Notes };
    void showValueMenu(MenuKind kind, VSTGUI::CControl* at, int index);
    void showTuningMenu(VSTGUI::CControl* at);
    int32_t trackMenu(podoPlainMenu& menu, VSTGUI::CControl* at);
    // The wave of a slot (oscillator 0 or 1, or the drum note of a drum
    // part): a menu of the offered banks, or the next or previous wave.
    void showWaveMenu(int slot, VSTGUI::CControl* at);
    void stepWave(int slot, int direction);
    int32_t waveParameter(int slot) const;
    VelisaWaveRef slotWave(int slot) const;
    void showRootPitchMenu(VSTGUI::CControl* at, int index);
    void showLaneBaseMenu(VSTGUI::CControl* at, int index);
    // The chosen step code, below -48 when nothing was chosen.
    int showStepNoteMenu(VSTGUI::CControl* at, int index);
    void stepNoteChosen(VSTGUI::CControl* at, int index);

    Velisa* plugin;
    // The owner of message boxes while open; kept messages show at the first idle.
    std::unique_ptr<podoWnd> window;
    std::unique_ptr<podoScreenPresenter> presenter;
    bool showKept = false;
    bool built = false, opened = false, frameFails = false;
    bool redrawPending = false, gesture = false, updatesEnabled = true;
    int shown = -1, wanted = kMixer, part = 0, drumKey = 0;
    uint32_t shownGeneration = ~0u;
    std::map<int32_t, VSTGUI::CBitmap*> bitmaps;
    std::vector<VSTGUI::CView*> channelViews, keyboardViews, statusViews, panelViews[kPanels];
    VSTGUI::CViewContainer* boxes[kBoxes] = {};
    // The controls of each tag: absolute ones, and per page the relative ones.
    std::multimap<int32_t, VSTGUI::CControl*> absolute, sequencerTags, melodyTags, drumTags, insertTags;
    VSTGUI::CControl* pageButtons[5] = {};
    VSTGUI::CControl* lfoBars[2] = {};
    VSTGUI::COptionMenu* arpMenus[3] = {};
    VSTGUI::CControl *outputMeters[4] = {}, *clipLights[2] = {}, *tempoLight = nullptr;
    VSTGUI::CControl *partMeters[16] = {}, *activityLights[16] = {}, *partNames[16] = {},
                     *modeButtons[16] = {};
    VSTGUI::CControl *drumLights[65] = {}, *drumPads[65] = {};
    VSTGUI::CControl *programName = nullptr, *categoryName = nullptr, *tempoField = nullptr;
    VSTGUI::CControl *followButton = nullptr, *statusName = nullptr, *statusValue = nullptr;
    VSTGUI::CControl *pitchWheel = nullptr, *modWheel = nullptr, *loadOnSelect = nullptr;
    // The EditPanel pages' channel rows, tagged as part 0's.
    std::vector<std::pair<VSTGUI::CControl*, int32_t>> channelRow;
    std::vector<VSTGUI::CControl*> insertTypes, insertNameLabels;
    vgcEnvelopeGraph* envelopeGraphs[2][2] = {};
    vgcEnvelopeGraph* drumGraph = nullptr;
    int lastTouched = -1, peakVoices = 0;
    bool keyStates[16][88] = {};
    uint64_t seenTouch = 0;
    float partTimer[16] = {}, drumTimer[16][65] = {};
    int drumHeld[16][65] = {};
    float wheels[16][2] = {};
    double lastSeconds = 0.0;
    int heldKey = -1;
    float lfoShown[2] = {-1.0f, -1.0f};
    int selCategory = -1, selPatch = -1;
    VSTGUI::CControl *patchNumbers[128] = {}, *patchNames[128] = {};
    VSTGUI::CControl *categoryNumbers[32] = {}, *categoryNames[32] = {};
    int curLane = -1, curStep = -1;
    StepBlock sel;
    struct {
        StepCell cells[5][16];
        int height = 0, width = 0;
    } clip;
    int playStep[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
