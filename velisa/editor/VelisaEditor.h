#pragma once
// The synthesizer's window: the channel strip, the keyboard strip and one
// right-hand panel at a time. Made with the plug-in, it keeps its controls
// while the host's window is closed; bitmaps and controls are made at the
// first open, since a host's scan must not load the window and drawing layers.
#include <cstdint>
#include <map>
#include <vector>

#include "sys/vstgui/VstGui.h"
#include "sys/vstsdk/AEffGUIEditor.h"

class Velisa;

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
    // The plain page and toggle keys; nothing with the keyboard control off.
    bool onKeyDown(vst2::VstKeyCode& key) override;
    void valueChanged(VSTGUI::CDrawContext* ctx, VSTGUI::CControl* control) override;
    int32_t controlModifierClicked(VSTGUI::CDrawContext*, VSTGUI::CControl*, int32_t) override { return 0; }

    // Page 0 to 4 as the page buttons count; the EditPanel follows the
    // current part's mode.
    void showPage(int page);
    // Shows panel p in the right-hand region (while open).
    void showPanel(int p);
    int shownPanel() const { return shown; }
    bool controlsBuilt() const { return built; }
    bool isOpened() const { return opened; }
    // The region containers exist only while open.
    VSTGUI::CViewContainer* channelStrip() const { return channelBox; }
    VSTGUI::CViewContainer* keyboardStrip() const { return keyboardBox; }
    VSTGUI::CViewContainer* panel() const { return panelBox; }

  private:
    VSTGUI::CBitmap* bitmap(int32_t id);
    void setGlobal(int32_t index, float value);
    float global(int32_t index) const;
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
    void buildSetup();
    // Puts the plug-in's stored values on the parameter controls.
    void refreshValues();
    void fill(VSTGUI::CViewContainer* box, const std::vector<VSTGUI::CView*>& list);

    Velisa* plugin;
    bool built = false, opened = false;
    int shown = kMixer;
    std::map<int32_t, VSTGUI::CBitmap*> bitmaps;
    std::vector<VSTGUI::CView*> channelViews, keyboardViews, statusViews, panelViews[kPanels];
    VSTGUI::CControl* pageButtons[5] = {};
    VSTGUI::CViewContainer *channelBox = nullptr, *keyboardBox = nullptr, *panelBox = nullptr;
};
