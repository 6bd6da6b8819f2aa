// The window: opening and closing it, its boxes and panels, the setup page
// and the parameter calls that go to the host.
#include "velisa/editor/VelisaEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "podo/File.h"
#include "podo/Log.h"
#include "podo/gui/Presenter.h"
#include "podo/gui/Wnd.h"
#include "velisa/editor/VelisaEditorLocal.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"

using namespace VSTGUI;

namespace {

// Opaque red is the colour key: bitmap() makes pixels of exactly this colour see-through, so
// artwork loaded with the key can't use it as a visible colour.
const CColor kTransparent{255, 0, 0, 255};

}  // namespace

VelisaEditor::VelisaEditor(Velisa* p) : AEffGUIEditor(p), plugin(p) {
    logMessage(6, "{Editor");
    for (auto& w : wheels) {
        // The pitch wheel rests at the middle of its 0 to 1 range and the modulation wheel at the
        // bottom; refreshWheels() shows these values until MIDI moves a wheel.
        w[0] = 0.5f;
        w[1] = 0.0f;
    }
    logMessage(6, "zero");
    // ERect's order is top, left, bottom, right, so the height of 595 comes before the width of
    // 745.
    rect = {0, 0, kHeight, kWidth};
    logMessage(6, "}Editor");
}

VelisaEditor::~VelisaEditor() {
    // The plug-in deletes its editor from its base's destructor, when its
    // own members are gone (it writes the configuration itself).
    plugin = nullptr;
    // Hiding an open Setup panel calls saveConfig(), which returns at once now that plugin is
    // null. close() also empties the boxes without releasing their controls, so the loops below
    // release each kept view once.
    close();
    for (auto* list : {&channelViews, &keyboardViews, &statusViews})
        for (CView* v : *list) v->forget();
    for (auto& list : panelViews)
        for (CView* v : list) v->forget();
    for (auto& [id, b] : bitmaps) b->forget();
}

// Makes each bitmap at its first request and keeps it in the map until the destructor. Callers
// borrow the pointer and must not forget it. Ids up to 10008 are the region backgrounds of
// openBox() and stay fully opaque; 10179, a mode button's image, gets the colour key.
CBitmap* VelisaEditor::bitmap(int32_t id) {
    auto it = bitmaps.find(id);
    if (it != bitmaps.end()) return it->second;
    auto* b = new CBitmap(id);
    if (id > 10008) b->setTransparentColor(kTransparent);
    bitmaps[id] = b;
    return b;
}

bool VelisaEditor::open(void* parent) {
    logMessage(6, "{Editor:open");
    if (opened) return false;
    if (!AEffGUIEditor::open(parent)) return false;
    // A frame a failed open left behind goes first; its controls stay.
    if (frame) {
        for (CViewContainer* box : boxes)
            if (box) box->removeAll(false);
        frame->removeAll(false);
        for (CViewContainer*& box : boxes)
            if (box) {
                box->forget();
                box = nullptr;
            }
        delete frame;
        frame = nullptr;
    }
    opened = true;
    if (!built) {
        buildControls();
        logMessage(6, "prepare");
    }
    // A test failure passes no parent, so no native window is attached, and the branch below then
    // throws the frame away. A null parent from the caller is not an error in itself: only a given
    // parent that fails to open counts as one.
    frame = new CFrame(CRect(0, 0, kWidth, kHeight), frameFails ? nullptr : parent, this);
    if (frameFails || (parent && !frame->isOpen())) {
        // The forced failure is good for one open; the next attempt runs normally.
        frameFails = false;
        logMessage(5, "Memory allocation for the frame is failed.");
        delete frame;
        frame = nullptr;
        // The host's next open may try again.
        opened = false;
        return false;
    }
    // Needs the new frame, which openBox() hands to each container. All eight boxes are made here,
    // but only the two strips are attached below; showPanel() attaches one panel.
    openPanels();
    logMessage(6, "attach");
    frame->addView(boxes[kChannelBox]);
    frame->addView(boxes[kKeyboardBox]);
    refreshAll(true);
    redrawPending = true;
    // With no panel marked as shown, showPanel() can't mistake the panel of an earlier opening for
    // one already attached.
    shown = -1;
    // The part must be set before showPage(), which reads this part's mode to choose between the
    // melody and drum panels.
    if (plugin) part = shownPart();
    retagChannelRows();
    // Parameter 6 spreads 0 to 1 over five pages: 0.5 gives page 2, the Sequencer, and 0.75 gives
    // page 3, the EditPanel.
    showPage(plugin ? std::clamp(int(std::lround(plugin->shownValue(6) * 4.0f)), 0, 4) : wanted);
    logMessage(6, "open");
    showEverything();
    if (Velisa::libraryMissing()) showLibraryMissing();
    logMessage(6, "update");
    // Only one presenter is registered at a time, so an editor that finds one in place leaves it
    // there and makes none. The window is made first because the presenter holds a bare pointer to
    // it.
    if (frame->getWindow() && !podoGetPresenter()) {
        window = std::make_unique<podoWnd>();
        window->attach(frame->getWindow());
        presenter = std::make_unique<podoScreenPresenter>(window.get());
        podoSetPresenter(presenter.get());
    }
    showKept = true;
    logMessage(6, "}Editor:open");
    return true;
}

void VelisaEditor::openBox(int box, const char* duplicate) {
    // Indexed by box: channel strip, keyboard strip, then the panels in the order of the Panel
    // enum. A new panel needs an entry at the matching place.
    static constexpr int32_t kBackgrounds[kBoxes] = {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008};
    if (boxes[box]) {
        logMessage(5, "%s", duplicate);
        // The false here and in removeAll keeps views from being released: the controls belong to
        // the editor's lists and go into the new container. Only the old container itself is let
        // go.
        if (frame) frame->removeView(boxes[box], false);
        boxes[box]->removeAll(false);
        boxes[box]->forget();
    }
    // The strip takes x 0 to 157 and y 0 to 446, the keyboard the full width below it. The panels
    // all share x 157 to 745, which is why only one may be attached.
    CRect r = box == kChannelBox    ? CRect(0, 0, kChannelWidth, kChannelHeight)
              : box == kKeyboardBox ? CRect(0, kChannelHeight, kWidth, kHeight)
                                    : CRect(kPanelX, 0, kWidth, kChannelHeight);
    boxes[box] = new CViewContainer(r, frame, bitmap(kBackgrounds[box]));
    // A control that changed redraws its own place over the background, not
    // the whole region: a fader's drag touches a few small rectangles.
    boxes[box]->setMode(CViewContainer::kOnlyDirtyUpdate);
    const std::vector<CView*>& list = box == kChannelBox    ? channelViews
                                      : box == kKeyboardBox ? keyboardViews
                                                            : panelViews[box - kFirstPanelBox];
    fill(boxes[box], list);
}

void VelisaEditor::openPanels() {
    if (boxes[kChannelBox] || boxes[kKeyboardBox]) logMessage(5, "Duplicate Channel/Keyboard");
    openBox(kChannelBox, "");
    openBox(kKeyboardBox, "");
    openBox(kFirstPanelBox + kMixer, "Duplicate Mixer");
    openBox(kFirstPanelBox + kBrowser, "Duplicate PresetBrowser");
    openBox(kFirstPanelBox + kSequencer, "Duplicate Sequencer");
    if (boxes[kFirstPanelBox + kEditMelody] || boxes[kFirstPanelBox + kEditDrum]) {
        // With pointers printed as 0x and 16 digits the text takes 20 + 18 + 1 + 18 = 57
        // characters, and snprintf cuts anything longer.
        char text[80];
        std::snprintf(text, sizeof text, "Duplicate EditPanel %p %p",
                      static_cast<void*>(boxes[kFirstPanelBox + kEditMelody]),
                      static_cast<void*>(boxes[kFirstPanelBox + kEditDrum]));
        logMessage(5, "%s", text);
    }
    openBox(kFirstPanelBox + kEditMelody, "");
    openBox(kFirstPanelBox + kEditDrum, "");
    openBox(kFirstPanelBox + kSetup, "Duplicate Setup");
}

void VelisaEditor::close() {
    if (!opened && !frame) return;
    if (frame) {
        clearDrumLights();
        // hidePanel() ignores every panel but the shown one, so at most one call acts. It must run
        // while the boxes still exist, since it takes the shared status views out of the panel,
        // and for Setup it writes the configuration.
        for (int p : {kSetup, kSequencer, kEditMelody, kEditDrum, kBrowser, kMixer}) hidePanel(p);
        frame->removeView(boxes[kChannelBox], false);
        frame->removeView(boxes[kKeyboardBox], false);
        // The controls stay with the editor for the next open.
        for (CViewContainer*& box : boxes)
            if (box) {
                box->removeAll(false);
                box->forget();
                box = nullptr;
            }
        frame->removeAll(false);
        // Withdrawn before the object is destroyed, and only if it is ours: another editor's
        // presenter must stay registered.
        if (presenter && podoGetPresenter() == presenter.get()) podoSetPresenter(nullptr);
        // The presenter goes before the window it points to.
        presenter.reset();
        window.reset();
        showKept = false;
        delete frame;
        frame = nullptr;
    }
    shown = -1;
    heldKey = -1;
    opened = false;
    AEffGUIEditor::close();
}

// The containers only borrow these views: removals pass false, and the one release is in the
// destructor.
void VelisaEditor::fill(CViewContainer* box, const std::vector<CView*>& list) {
    for (CView* v : list) box->addView(v);
}

void VelisaEditor::hidePanel(int p) {
    if (p != shown || !frame) return;
    CViewContainer* box = boxes[kFirstPanelBox + p];
    if (box) {
        frame->removeView(box, false);
        // The status views are shared by these three panels, so they must leave this box before
        // showPanel() puts them in the next one.
        if (p == kMixer || p == kEditMelody || p == kEditDrum)
            for (CView* v : statusViews) box->removeView(v, false);
    }
    shown = -1;
    redrawPending = true;
    if (p == kSetup) saveConfig();
}

// A failed write is only logged, so leaving the Setup panel or closing the window goes on
// regardless.
void VelisaEditor::saveConfig() {
    if (!plugin) return;
    const int32_t r = writeVelisaConfig(plugin->configPath(), VelisaShared::config());
    if (r != 0) logMessage(5, "Velisa.con: %s", podoFileErrorText(r));
}

void VelisaEditor::showPanel(int p) {
    if (p < 0 || p >= kPanels) return;
    // The choice is noted even while the window is closed; everything after the next test needs a
    // frame.
    wanted = p;
    if (!frame || p == shown) return;
    for (int q = 0; q < kPanels; ++q)
        if (q != p) hidePanel(q);
    CViewContainer* box = boxes[kFirstPanelBox + p];
    if (p == kMixer || p == kEditMelody || p == kEditDrum) fill(box, statusViews);
    frame->addView(box);
    shown = p;
    redrawPending = true;
    // Must follow the change of shown, because the rows a combi would fill are marked only while
    // the browser is the shown panel.
    refreshStrips(-1);
    // Six panels share five buttons: kEditMelody and kEditDrum both light button 3, and kSetup,
    // panel 5, lights button 4.
    static constexpr int kPageOf[kPanels] = {0, 1, 2, 3, 3, 4};
    for (int i = 0; i < 5; ++i)
        if (pageButtons[i]) pageButtons[i]->setValue(i == kPageOf[p] ? 1.0f : 0.0f);
    if (!plugin) return;
    // Both ends are included: 0 to 16 sends 17 values.
    auto pushRange = [this](int first, int last) {
        for (int i = first; i <= last; ++i) showParameter(i, plugin->shownValue(i));
    };
    const int base = kPartStride * part;
    switch (p) {
        case kMixer:
            updatesEnabled = false;
            pushRange(0, 16);
            // Twenty channel values for each of the 16 parts, 320 in all, as the Mixer shows every
            // part and the other panels only the current one.
            for (int q = 0; q < 16; ++q) pushRange(partTag(q, 17), partTag(q, 36));
            updatesEnabled = true;
            break;
        case kBrowser:
            if (loadOnSelect) loadOnSelect->setValue(VelisaShared::config().loadOnSelect ? 1.0f : 0.0f);
            // Selects the current part's patch with loading suppressed, so that opening the
            // browser does not change the sound.
            selectPatch(-1, false, true);
            break;
        case kSequencer:
            pushRange(base + 37, base + 697);
            break;
        case kEditMelody:
        case kEditDrum: {
            updatesEnabled = false;
            pushRange(base + 17, base + 36);
            updatesEnabled = true;
            if (p == kEditMelody) {
                // The arpeggio menus are dimmed while the current part's kSeqOn is on.
                const CColor c = partValue(kSeqOn) >= 0.5f ? kDimmed : kPlain;
                for (COptionMenu* m : arpMenus)
                    if (m) m->setFontColor(c);
            } else {
                for (CControl* light : drumLights)
                    if (light) light->setValue(0);
            }
            // A part's values run from local 17 to 1805, 1789 in all, which matches the stride in
            // VelisaDisplay.cpp. This sends the 1108 from 698 on; locals 37 to 697 belong to the
            // Sequencer panel.
            pushRange(base + 698, base + 1805);
            if (statusName) static_cast<vgcLabel*>(statusName)->setText("");
            if (statusValue) static_cast<CTextEdit*>(statusValue)->setText("");
            // Comes after the status fields are emptied, or its message would be wiped.
            if (Velisa::libraryMissing()) showLibraryMissing();
            break;
        }
        case kSetup:
            showSetup();
            break;
    }
}

void VelisaEditor::showSetup() {
    const VelisaConfig& c = VelisaShared::config();
    // Several controls may carry the same tag, so every match is set; a tag without controls is
    // passed over.
    auto set = [this](int32_t tag, bool on) {
        auto range = absolute.equal_range(tag);
        for (auto it = range.first; it != range.second; ++it) it->second->setValue(on ? 1.0f : 0.0f);
    };
    // Works as a radio group: curve 2 lights the third button and clears the other six.
    for (int i = 0; i < 7; ++i) set(kCmdVelocityCurve + i, c.velocityCurve == i);
    // The mix switch also shows a host that asked for one output pair; the
    // step-load switch always shows on.
    const bool mix = c.mixSubIntoMain || (plugin && plugin->singlePairOutput());
    // The position in this list is the offset from kCmdSwitches, so the order must follow the
    // tags.
    const uint8_t switches[] = {c.drumFollowTranspose, c.drumFollowTune, c.keepTempo, uint8_t(mix), 1,
                                c.loadOnSelect,        c.keyboardControl};
    for (int i = 0; i < 7; ++i) set(kCmdSwitches + i, switches[i] != 0);
    set(kCmdChoices, c.choiceA == 0);
    set(kCmdChoices + 1, c.choiceA == 1);
    set(kCmdChoices + 2, c.showCaptions == 0);
    set(kCmdChoices + 3, c.showCaptions == 1);
    // Likewise ordered by the offset from kCmdMidiReception.
    const uint8_t reception[] = {
        c.receiveProgramChange, c.switchB,     c.receiveExpression, c.receiveSustain,
        c.receiveSostenuto,     c.receiveNrpn, c.receiveRpn,        c.receiveModeMessages};
    for (int i = 0; i < 8; ++i) set(kCmdMidiReception + i, reception[i] != 0);
    auto scale = absolute.equal_range(kCmdScale);
    for (auto it = scale.first; it != scale.second; ++it)
        static_cast<vgcLabel*>(it->second)->setText(VelisaTables::scaleName(c.tuningScale));
    // The cents of the tuning in use; typed only into a user scale.
    const bool user = c.tuningScale > 7;
    for (int i = 0; i < 12; ++i) {
        char text[16];
        const int cents = int(VelisaTables::currentTuning[i].load(std::memory_order_relaxed));
        // Zero is written apart because the signed format would give "+0"; 5 becomes "+5" and -12
        // stays "-12".
        if (cents == 0)
            std::snprintf(text, sizeof text, "00");
        else
            std::snprintf(text, sizeof text, "%+02d", cents);
        auto fields = absolute.equal_range(kCmdUserScale + i);
        for (auto it = fields.first; it != fields.second; ++it) {
            // The cast is unchecked: only text edits may carry the kCmdUserScale tags.
            static_cast<CTextEdit*>(it->second)->setText(text);
            it->second->setMouseEnabled(user);
        }
    }
}

// Goes straight to the plug-in, without the beginEdit and endEdit that mark a gesture for the
// host.
void VelisaEditor::setGlobal(int32_t index, float value) {
    if (plugin) plugin->applyParameter(index, value);
}

// Falls back to part 0 for a value out of range, since the result indexes arrays of 16 such as
// wheels and partNames.
int VelisaEditor::shownPart() const {
    const int p = plugin ? plugin->display().fields().selectedPart : 0;
    return p >= 0 && p < 16 ? p : 0;
}

// The part number wraps, so 16 reads part 0, and a note outside 0 to 64 becomes 0 to fit the 65
// drum keys.
int VelisaEditor::shownDrumNote(int p) const {
    const int n = plugin ? plugin->display().fields().drumNote[p & 15] : 0;
    return n >= 0 && n < 65 ? n : 0;
}

float VelisaEditor::global(int32_t index) const {
    return plugin ? plugin->shownValue(index) : 0.0f;
}

float VelisaEditor::partValue(int32_t local) const {
    return plugin ? plugin->shownValue(partTag(part, local)) : 0.0f;
}

// Pages 0 to 2 have the same numbers as their panels. Page 3 depends on the part's mode, which
// shifts Setup from page 4 to panel 5.
void VelisaEditor::showPage(int page) {
    if (page < 0 || page > 4) return;
    if (page == 3)
        showPanel(partValue(kChanMode) >= 0.5f ? kEditDrum : kEditMelody);
    else
        showPanel(page < 3 ? page : kSetup);
}

void VelisaEditor::beginEdit(int32_t index) {
    // Set before the base class is called, so the mark already stands if the host calls back from
    // inside it.
    gesture = true;
    AEffGUIEditor::beginEdit(index);
}

void VelisaEditor::endEdit(int32_t index) {
    gesture = false;
    AEffGUIEditor::endEdit(index);
}

// Resolves the tag to a parameter, then to its automation slot. Tags that resolve to kCmdPanic or
// above have no slot.
int32_t VelisaEditor::hostParameterOf(int32_t tag) {
    const TagClass k = classifyTag(tag);
    if (k.effective < 0 || k.effective >= kCmdPanic) return -1;
    const int slot = VelisaShared::reverseSlot(k.effective);
    // reverseSlot() counts from 1 and keeps 0 for none: 5 means host parameter 4, and 0 gives -1.
    return slot > 0 ? slot - 1 : -1;
}
