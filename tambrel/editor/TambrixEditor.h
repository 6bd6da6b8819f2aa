#pragma once
// The multi-effect's editor: one panel of bitmaps with three effect slots,
// the program controls, a stereo LED meter and a two-line parameter display.
// Made with the plug-in, it keeps its controls while the host's window is
// closed; bitmaps and controls are made at the first open, since a host's
// scan must not load the window and drawing layers.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "podo/gui/Controls.h"
#include "podo/gui/Menu.h"
#include "podo/gui/TextMenu.h"
#include "podo/gui/VSTEditor.h"

class Tambrix;

class Tambrix_Editor : public podoVSTEditor {
  public:
    static constexpr int kPanelWidth = 745, kPanelHeight = 75;
    static constexpr int kLeds = 11;
    // Tags of the panel's commands.
    enum : int32_t {
        kTagWetOnly = 16,
        kTagProgramMenu = 32,
        kTagSaveTo = 33,
        kTagPrevious = 34,
        kTagNext = 35,
        kTagMenuArea = 53,
        kTagName = 54,
        kAssignableTags = 52,
    };

    explicit Tambrix_Editor(Tambrix* plugin);
    ~Tambrix_Editor() override;

    // Hooks of the base.
    void onBeforeOpen() override;
    bool onOpen(void* parent) override;
    void onClose() override;
    void onIdle() override;
    void onSuspend() override { resetLevels(); }
    void onResume() override { resetLevels(); }
    bool onKeyPressed(vst2::VstKeyCode key, bool shift, bool alternate, bool command, bool control) override;
    bool onKeyReleased(vst2::VstKeyCode key, bool shift, bool alternate, bool command, bool control) override;
    void onParameterChanged(int32_t index, float value) override;
    void onControlChanged(VSTGUI::CDrawContext* ctx, VSTGUI::CControl* control, int32_t& tag,
                          float& value) override;

    // Its own operations.
    virtual void onCommand(int32_t tag, float value);
    virtual void clearParameterInfo();
    virtual void showParameterInfo(int32_t tag);
    virtual void showProgramNumber(int32_t program);
    // A name typed into the field and not yet the program's, into text (at
    // least 256 bytes); false when the field shows the program's own name.
    // From any thread; program: the number the name was typed for.
    virtual bool getProgramNameText(char* text, int32_t* program = nullptr);
    virtual void setProgramNameText(const char* text);
    virtual void refreshAssignOverlays();
    // The meters' levels as the plug-in published them (the setters for resets).
    virtual float getInputLevel() const;
    virtual void setInputLevel(float level);
    virtual float getOutputLevel() const;
    virtual void setOutputLevel(float level);
    virtual void getControlRect(VSTGUI::CRect& rect, VSTGUI::CControl* control);
    virtual void createControls();
    virtual void attachControls();
    virtual void detachControls();
    virtual void destroyControls();
    virtual void showMainMenu();
    virtual void showManual();
    virtual void showTempoDialog();
    virtual void showProgramMenu();
    virtual void showSaveProgramMenu();
    virtual void previousProgram();
    virtual void nextProgram();
    virtual void importBank();
    virtual void exportBank();
    virtual void importProgram();
    virtual void exportProgram();
    virtual void importMidiAssign();
    virtual void exportMidiAssign();
    virtual void showAssignMenu(int32_t tag, int32_t x, int32_t y);
    virtual void factoryResetMidiAssign();
    virtual void clearMidiAssign();
    virtual void reportMidiAssign();
    virtual void updateAssignOverlay(vgcCommon* control);
    virtual void toggleAssignDisplay();
    virtual podoMenu* buildControllerMenu(podoWnd* owner, int32_t code, int32_t base);

    // A parameter the plug-in applied on the editor's own thread: shown now.
    // What other threads change shows at the next idle (applyPublished).
    void parameterApplied(int32_t index);
    // Shows what the plug-in published since the last look: values, the
    // program, its name and the assignment codes.
    void applyPublished();
    // The program or its name changed: number, name, info and overlays
    // follow, from what the plug-in published.
    void programChanged();

    // The brightness 0..1 of LED i for a linear level.
    static float ledValue(float level, int i);

    bool isOpened() const { return opened; }
    vgcTextEdit* nameField() const { return programName; }
    vgcTextLabel* infoLine(int line) const { return line == 0 ? info1 : info2; }
    vgcTextLabel* programNumberLabel() const { return programNumber; }
    vgcTextLabel* knobLabel(int i) const { return knobLabels[i]; }
    vgcMovieBitmap* inputLed(int i) const { return inLeds[i]; }
    vgcMovieBitmap* outputLed(int i) const { return outLeds[i]; }
    vgcMovieBitmap* slotLamp(int s) const { return lamps[s]; }
    vgcOnOffSwitch* slotSwitch(int s) const { return switches[s]; }
    vgcDropdownList* typeList(int s) const { return typeLists[s]; }
    vgcAnimKnob* knob(int i) const { return knobs[i]; }
    vgcOnOffButton* wetOnlyButton() const { return wetOnly; }
    vgcKickButton* previousButton() const { return previous; }
    vgcKickButton* nextButton() const { return next; }
    vgcArea* menuAreaControl() const { return menuArea; }
    VSTGUI::CViewContainer* panelContainer() const { return container; }
    VSTGUI::CBitmap* panelBitmap() const { return bmpPanel; }

  protected:
    // Shows a menu and answers the command chosen (0: none). Tests answer it.
    virtual int32_t trackMenu(podoMenu& menu, int32_t x, int32_t y);
    // The tempo dialog: true for OK with the text typed.
    virtual bool runTempoDialog(const char* shown, std::string& typed);
    // Asks the user a question; answers the button.
    virtual int32_t confirm(const char* second);

  private:
    struct FileKind {
        bool save;
        const char* setting;
        const char* filter;
        const char* extension;
        int32_t (Tambrix::*run)(podoStr&);
    };
    void fileDialog(const FileKind& kind);
    void loadBitmaps();
    void releaseBitmaps();
    void resetLevels();
    void programMenuItems(podoMenu& menu);
    void runAssignCommand(int32_t tag, int32_t id);
    bool openWithFrame() const { return opened && frame; }

    Tambrix* plugin;
    VSTGUI::CColor accent{255, 90, 55, 255}, darkRed{40, 0, 0, 255}, darkerRed{25, 0, 0, 255};

    VSTGUI::CBitmap* bmpPanel = nullptr;
    VSTGUI::CBitmap* bmpKick[5] = {};
    VSTGUI::CBitmap* bmpOnOff[3] = {};
    VSTGUI::CBitmap* bmpKnob = nullptr;
    VSTGUI::CBitmap* bmpRouting[3] = {};
    VSTGUI::CBitmap* bmpLed[4] = {};

    VSTGUI::CViewContainer* container = nullptr;
    vgcArea* menuArea = nullptr;
    vgcKickButton *programMenu = nullptr, *saveTo = nullptr, *previous = nullptr, *next = nullptr;
    vgcTextLabel* programNumber = nullptr;
    vgcTextEdit* programName = nullptr;
    vgcTextLabel *info1 = nullptr, *info2 = nullptr;
    vgcMovieBitmap* lamps[3] = {};
    vgcMovieBitmap* inLeds[kLeds] = {};
    vgcMovieBitmap* outLeds[kLeds] = {};
    vgcOnOffSwitch* switches[3] = {};
    vgcDropdownList* typeLists[3] = {};
    vgcAnimKnob* knobs[9] = {};
    vgcTextLabel* knobLabels[9] = {};
    vgcOnOffButton* wetOnly = nullptr;

    bool opened = false;
    bool infoEnabled = true;
    // Kept while the controls do not exist yet.
    std::string nameText;
    int32_t shownProgram = 0;
    uint32_t seenProgramStamp = 0, seenAssignStamp = 0;
    // The field's text as the editor's thread last saw it, for the host's
    // name queries from other threads; typed when it is not the program's.
    mutable std::mutex typedLock;
    std::string typedName;
    bool typed = false;
    int32_t typedProgram = 0;
    void keepTyped();
};
