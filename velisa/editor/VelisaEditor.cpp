#include "velisa/editor/VelisaEditor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "podo/Dialogs.h"
#include "podo/File.h"
#include "podo/Log.h"
#include "podo/Presenter.h"
#include "podo/Registry.h"
#include "podo/gui/Menu.h"
#include "podo/gui/Presenter.h"
#include "podo/gui/Wnd.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaProgram.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaAssign.h"
#include "velisa/files/VelisaLibrary.h"
#include "velisa/files/VelisaPatches.h"

using namespace VSTGUI;

namespace {

// Part parameters as part 0's internal index; absolute ones add 1789 per part.
constexpr int32_t kPartStride = 1789;
enum Local : int32_t {
    kChanMode = 17,
    kChanOn = 18,
    kChanLink = 19,
    kChanVolume = 20,
    kChanPan = 21,
    kChanVoiceLimit = 22,
    kChanTranspose = 23,
    kChanOutputBus = 24,
    kChanChorus = 25,
    kChanReverb = 26,
};
constexpr int32_t partTag(int part, int32_t local) {
    return local + kPartStride * part;
}

// Editor commands.
enum Command : int32_t {
    kCmdPanic = 28641,
    kCmdPrevious = 28642,
    kCmdNext = 28643,
    kCmdCategoryRow = 28645,
    kCmdPatchRow = 28677,
    kCmdActivity = 28821,
    kCmdLoadPattern = 28837,
    kCmdSection = 28839,
    kCmdLoadLane = 28843,
    kCmdSaveLane = 28848,
    kCmdPartName = 28805,
    kCmdWavePrevious = 28853,  // osc 1, osc 2; next: + 2
    kCmdSemitoneDown = 28857,  // osc 1, osc 2; up: + 2
    kCmdDrumWavePrevious = 28861,
    kCmdDrumSemitoneDown = 28863,
    kCmdMuteGroup = 28865,
    kCmdToInsert = 28867,
    kCmdDrumKey = 28870,
    kCmdPitchBend = 28935,
    kCmdModWheel = 28936,
    kCmdKey = 28937,
    kCmdMeters = 29025,
    kCmdProgramName = 29026,
    kCmdCategory = 29027,
    kCmdPage = 29028,
    kCmdSave = 29033,
    kCmdTempo = 29034,
    kCmdFollowTempo = 29035,
    kCmdVoices = 29036,
    kCmdGmDefault = 29037,
    kCmdStatusValue = 29038,
    kCmdDefaultConfig = 29039,
    kCmdLoadOnSelect = 29052,
    kCmdVelocityCurve = 29040,
    kCmdSwitches = 29047,
    kCmdKeyboardControl = 29053,
    kCmdChoices = 29054,
    kCmdMidiReception = 29058,
    kCmdResetAssign = 29066,
    kCmdScale = 29069,
    kCmdUserScale = 29070,
};

constexpr const char* kTitle = "Quorvin Velisa";
const CColor kNameColour{72, 56, 104, 255};
const CColor kDimmed{133, 133, 186, 255};
const CColor kPlain{10, 22, 71, 255};
const CColor kRowNumber{119, 136, 170, 255};
constexpr int32_t kSeqOn = 37, kSeqPart = 43;

// Meter values of a peak and of a part level.
float outputMeterValue(float peak) {
    if (peak <= 0) return 0;
    const float v = (20.0f * std::log10(peak) + 72.0f) / 72.0f;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
float partMeterValue(float level) {
    if (level <= 0) return 0;
    const float v = (20.0f * std::log10(level * 0.5f) + 66.0f) / 72.0f;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
// The tempo light over the beat position in quarter notes.
float tempoLightValue(double beat) {
    const long n = long(std::floor(2.0 * beat));
    return n % 8 == 0 ? 1.0f : n % 2 == 0 ? 0.67f : 0.0f;
}
// Keys 0 to 87 from A0; the white ones have a lower part.
bool keyHasLowerPart(int k) {
    const int n = (21 + k) % 12;
    return !(n == 1 || n == 3 || n == 6 || n == 8 || n == 10);
}
const CColor kTransparent{255, 0, 0, 255};

// Size of one frame of b at (x, y).
CRect frameAt(CBitmap* b, CCoord x, CCoord y, int frames) {
    return CRect(x, y, x + b->getWidth(), y + b->getHeight() / frames);
}
// A vertical track holds its empty and filled columns side by side.
CRect vtrackAt(CBitmap* b, CCoord x, CCoord y) {
    return CRect(x, y, x + b->getWidth() / 2, y + b->getHeight());
}
CRect sized(CCoord x, CCoord y, CCoord w, CCoord h) {
    return CRect(x, y, x + w, y + h);
}

}  // namespace

VelisaEditor::VelisaEditor(Velisa* p) : AEffGUIEditor(p), plugin(p) {
    logMessage(6, "{Editor");
    for (auto& w : wheels) {
        w[0] = 0.5f;
        w[1] = 0.0f;
    }
    logMessage(6, "zero");
    rect = {0, 0, kHeight, kWidth};
    logMessage(6, "}Editor");
}

VelisaEditor::~VelisaEditor() {
    // The plug-in deletes its editor from its base's destructor, when its
    // own members are gone (it writes the configuration itself).
    plugin = nullptr;
    close();
    for (auto* list : {&channelViews, &keyboardViews, &statusViews})
        for (CView* v : *list) v->forget();
    for (auto& list : panelViews)
        for (CView* v : list) v->forget();
    for (auto& [id, b] : bitmaps) b->forget();
}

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
    frame = new CFrame(CRect(0, 0, kWidth, kHeight), frameFails ? nullptr : parent, this);
    if (frameFails || (parent && !frame->isOpen())) {
        frameFails = false;
        logMessage(5, "Memory allocation for the frame is failed.");
        delete frame;
        frame = nullptr;
        // The host's next open may try again.
        opened = false;
        return false;
    }
    openPanels();
    logMessage(6, "attach");
    frame->addView(boxes[kChannelBox]);
    frame->addView(boxes[kKeyboardBox]);
    refreshAll(true);
    redrawPending = true;
    shown = -1;
    if (plugin) part = plugin->selectedPart();
    retagChannelRows();
    showPage(plugin ? plugin->programPage() : wanted);
    logMessage(6, "open");
    showEverything();
    logMessage(6, "update");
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
    static constexpr int32_t kBackgrounds[kBoxes] = {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008};
    if (boxes[box]) {
        logMessage(5, "%s", duplicate);
        if (frame) frame->removeView(boxes[box], false);
        boxes[box]->removeAll(false);
        boxes[box]->forget();
    }
    CRect r = box == kChannelBox    ? CRect(0, 0, kChannelWidth, kChannelHeight)
              : box == kKeyboardBox ? CRect(0, kChannelHeight, kWidth, kHeight)
                                    : CRect(kPanelX, 0, kWidth, kChannelHeight);
    boxes[box] = new CViewContainer(r, frame, bitmap(kBackgrounds[box]));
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
        if (presenter && podoGetPresenter() == presenter.get()) podoSetPresenter(nullptr);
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

void VelisaEditor::fill(CViewContainer* box, const std::vector<CView*>& list) {
    for (CView* v : list) box->addView(v);
}

void VelisaEditor::hidePanel(int p) {
    if (p != shown || !frame) return;
    CViewContainer* box = boxes[kFirstPanelBox + p];
    if (box) {
        frame->removeView(box, false);
        if (p == kMixer || p == kEditMelody || p == kEditDrum)
            for (CView* v : statusViews) box->removeView(v, false);
    }
    shown = -1;
    redrawPending = true;
    if (p == kSetup) saveConfig();
}

void VelisaEditor::saveConfig() {
    if (!plugin) return;
    const int32_t r = writeVelisaConfig(plugin->userPath(), VelisaShared::config());
    if (r != 0) logMessage(5, "Velisa.con: %s", podoFileErrorText(r));
}

void VelisaEditor::showPanel(int p) {
    if (p < 0 || p >= kPanels) return;
    wanted = p;
    if (!frame || p == shown) return;
    for (int q = 0; q < kPanels; ++q)
        if (q != p) hidePanel(q);
    CViewContainer* box = boxes[kFirstPanelBox + p];
    if (p == kMixer || p == kEditMelody || p == kEditDrum) fill(box, statusViews);
    frame->addView(box);
    shown = p;
    redrawPending = true;
    refreshStrips(-1);
    static constexpr int kPageOf[kPanels] = {0, 1, 2, 3, 3, 4};
    for (int i = 0; i < 5; ++i)
        if (pageButtons[i]) pageButtons[i]->setValue(i == kPageOf[p] ? 1.0f : 0.0f);
    if (!plugin) return;
    auto pushRange = [this](int first, int last) {
        for (int i = first; i <= last; ++i) showParameter(i, plugin->getParameterValue(i));
    };
    const int base = kPartStride * part;
    switch (p) {
        case kMixer:
            updatesEnabled = false;
            pushRange(0, 16);
            for (int q = 0; q < 16; ++q) pushRange(partTag(q, 17), partTag(q, 36));
            updatesEnabled = true;
            break;
        case kBrowser:
            if (loadOnSelect) loadOnSelect->setValue(VelisaShared::config().loadOnSelect ? 1.0f : 0.0f);
            selectPatch(-1, false, true);
            break;
        case kSequencer:
            if (!plugin->bulkApplying()) pushRange(base + 37, base + 697);
            break;
        case kEditMelody:
        case kEditDrum: {
            updatesEnabled = false;
            pushRange(base + 17, base + 36);
            updatesEnabled = true;
            if (p == kEditMelody) {
                const CColor c = partValue(kSeqOn) >= 0.5f ? kDimmed : kPlain;
                for (COptionMenu* m : arpMenus)
                    if (m) m->setFontColor(c);
            } else {
                for (CControl* light : drumLights)
                    if (light) light->setValue(0);
            }
            pushRange(base + 698, base + 1805);
            if (statusName) static_cast<vgcLabel*>(statusName)->setText("");
            if (statusValue) static_cast<CTextEdit*>(statusValue)->setText("");
            break;
        }
        case kSetup:
            showSetup();
            break;
    }
}

void VelisaEditor::showSetup() {
    const VelisaConfig& c = VelisaShared::config();
    auto set = [this](int32_t tag, bool on) {
        auto range = absolute.equal_range(tag);
        for (auto it = range.first; it != range.second; ++it) it->second->setValue(on ? 1.0f : 0.0f);
    };
    for (int i = 0; i < 7; ++i) set(kCmdVelocityCurve + i, c.velocityCurve == i);
    // The mix switch also shows a host that asked for one output pair; the
    // step-load switch always shows on.
    const bool mix = c.mixSubIntoMain || (plugin && plugin->singlePairOutput());
    const uint8_t switches[] = {c.drumFollowTranspose, c.drumFollowTune, c.keepTempo, uint8_t(mix), 1,
                                c.loadOnSelect,        c.keyboardControl};
    for (int i = 0; i < 7; ++i) set(kCmdSwitches + i, switches[i] != 0);
    set(kCmdChoices, c.choiceA == 0);
    set(kCmdChoices + 1, c.choiceA == 1);
    set(kCmdChoices + 2, c.showCaptions == 0);
    set(kCmdChoices + 3, c.showCaptions == 1);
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
        const int cents = int(VelisaTables::currentTuning[i]);
        if (cents == 0)
            std::snprintf(text, sizeof text, "00");
        else
            std::snprintf(text, sizeof text, "%+02d", cents);
        auto fields = absolute.equal_range(kCmdUserScale + i);
        for (auto it = fields.first; it != fields.second; ++it) {
            static_cast<CTextEdit*>(it->second)->setText(text);
            it->second->setMouseEnabled(user);
        }
    }
}

void VelisaEditor::setGlobal(int32_t index, float value) {
    if (plugin) plugin->applyParameter(index, value);
}

float VelisaEditor::global(int32_t index) const {
    return plugin ? plugin->getParameterValue(index) : 0.0f;
}

float VelisaEditor::partValue(int32_t local) const {
    return plugin ? plugin->getParameterValue(partTag(part, local)) : 0.0f;
}

void VelisaEditor::showPage(int page) {
    if (page < 0 || page > 4) return;
    if (page == 3)
        showPanel(partValue(kChanMode) >= 0.5f ? kEditDrum : kEditMelody);
    else
        showPanel(page < 3 ? page : kSetup);
}

void VelisaEditor::beginEdit(int32_t index) {
    gesture = true;
    AEffGUIEditor::beginEdit(index);
}

void VelisaEditor::endEdit(int32_t index) {
    gesture = false;
    AEffGUIEditor::endEdit(index);
}

// ---- what the controls show ----

void VelisaEditor::indexControls() {
    auto add = [](std::multimap<int32_t, CControl*>& map, const std::vector<CView*>& list) {
        for (CView* v : list)
            if (auto* c = dynamic_cast<CControl*>(v); c && c->getTag() >= 0) map.emplace(c->getTag(), c);
    };
    add(absolute, channelViews);
    add(absolute, keyboardViews);
    add(absolute, statusViews);
    add(absolute, panelViews[kMixer]);
    add(absolute, panelViews[kBrowser]);
    add(absolute, panelViews[kSetup]);
    add(sequencerTags, panelViews[kSequencer]);
    // The pages' channel rows are re-tagged; their inserts are part 0's.
    for (int page : {kEditMelody, kEditDrum})
        for (CView* v : panelViews[page]) {
            auto* c = dynamic_cast<CControl*>(v);
            if (!c || c->getTag() < 0) continue;
            const int32_t t = c->getTag();
            if (t >= kChanVolume && t <= kChanReverb && v->getViewSize().top >= 419)
                channelRow.emplace_back(c, t);
            else if (t >= 27 && t <= 36)
                insertTags.emplace(t, c);
            else
                (page == kEditMelody ? melodyTags : drumTags).emplace(t, c);
        }
}

void VelisaEditor::retagChannelRows() {
    for (auto& [c, local] : channelRow) {
        auto range = absolute.equal_range(c->getTag());
        for (auto it = range.first; it != range.second;)
            it = it->second == c ? absolute.erase(it) : std::next(it);
        c->setTag(partTag(part, local));
        absolute.emplace(c->getTag(), c);
    }
}

void VelisaEditor::showParameter(int index, float value) {
    if (!built || index < 0) return;
    if (index >= kCmdPanic) {
        if (index == kCmdPanic) {
            if (plugin) plugin->releaseAllControllers();
            if (tempoLight) tempoLight->setValue(0);
        }
        return;
    }
    updateControl(index, value);
}

void VelisaEditor::showStatus(int index) {
    lastTouched = index;
    if (!statusName || !statusValue || !plugin) return;
    char name[kVelisaTextSize] = {}, value[kVelisaTextSize] = {}, unit[kVelisaTextSize] = {};
    plugin->formatParameterName(index, name, false);
    plugin->formatParameterValue(index, value);
    plugin->getParameterUnit(index, unit);
    static_cast<vgcLabel*>(statusName)->setText(name);
    char text[2 * kVelisaTextSize + 2];
    if (unit[0])
        std::snprintf(text, sizeof text, "%s %s", value, unit);
    else
        std::snprintf(text, sizeof text, "%s", value);
    static_cast<CTextEdit*>(statusValue)->setText(text);
}

namespace {

void noteName(int n, char* text, std::size_t size) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (n < 0) n = 0;
    std::snprintf(text, size, "%s%d", kNames[n % 12], n / 12 - 2);
}
void semitoneText(int n, char* text, std::size_t size) {
    if (n == 0)
        std::snprintf(text, size, "0");
    else
        std::snprintf(text, size, "%+d", n);
}
int nearest(float v, int scale) {
    return int(std::lround(double(v) * scale));
}

// The three parameter names of an insert type entry.
const char* const* insertNames(int entry) {
    static const char* const kNone[3] = {"", "", ""};
    static const char* const kRows[][3] = {
        {"CUT", "RES", "MIX"},      {"LOW", "MID", "HIGH"},     {"THRSH", "RATIO", "REL"},
        {"DRIVE", "TONE", "LEVEL"}, {"RATE", "BITS", "TONE"},   {"CRCKL", "DIRTY", "YEAR"},
        {"TIME", "BAL", "WIDE"},    {"RATE", "WIDTH", "CENTR"}, {"RATE", "WIDTH", "DEPTH"},
        {"RATE", "WIDTH", "FBK"},   {"WAVE", "RATE", "DEPTH"},  {"TIME", "FBK", "LEVEL"},
        {"TIME", "TONE", "LEVEL"},
    };
    // Entry index to row, separators and "OFF" to none.
    static const int kRowOf[34] = {-1, -1, 0, 0, 1, -1, 2,  2,  -1, 3,  3,  3,  -1, 4,  5,  -1, 6,
                                   7,  -1, 8, 9, 9, -1, 10, 10, -1, 11, 11, 11, -1, 12, 12, 12, 12};
    return entry >= 0 && entry < 34 && kRowOf[entry] >= 0 ? kRows[kRowOf[entry]] : kNone;
}

}  // namespace

void VelisaEditor::setTagValue(const std::multimap<int32_t, CControl*>& map, int32_t tag, float v) {
    auto range = map.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        it->second->setValue(v);
        it->second->setDirty();
    }
}

void VelisaEditor::setTagText(const std::multimap<int32_t, CControl*>& map, int32_t tag, const char* text) {
    auto range = map.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        if (auto* l = dynamic_cast<vgcLabel*>(it->second))
            l->setText(text);
        else if (auto* f = dynamic_cast<CTextEdit*>(it->second))
            f->setText(text);
        it->second->setDirty();
    }
}

void VelisaEditor::setTagFormatted(const std::multimap<int32_t, CControl*>& map, int32_t tag, int index,
                                   float v) {
    char text[kVelisaTextSize] = {};
    auto range = map.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        CControl* c = it->second;
        if (dynamic_cast<vgcLabel*>(c) || dynamic_cast<CTextEdit*>(c)) {
            if (!text[0] && plugin) plugin->formatParameterValue(index, text);
            setTagText(map, tag, text);
            break;
        }
    }
    for (auto it = range.first; it != range.second; ++it)
        if (!dynamic_cast<vgcLabel*>(it->second) && !dynamic_cast<CTextEdit*>(it->second)) {
            it->second->setValue(v);
            it->second->setDirty();
        }
}

void VelisaEditor::setMenu(const std::multimap<int32_t, CControl*>& map, int32_t tag, float v) {
    auto range = map.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it)
        if (auto* m = dynamic_cast<COptionMenu*>(it->second)) {
            const int n = m->getNbEntries();
            m->setCurrent(n > 1 ? nearest(v, n - 1) : 0);
        } else {
            it->second->setValue(v);
        }
}

void VelisaEditor::showChannelValue(const std::multimap<int32_t, CControl*>& map, int32_t tag, int32_t local,
                                    int index, float v) {
    char text[32];
    switch (local) {
        case kChanVoiceLimit: {
            const int n = nearest(v, 64);
            std::snprintf(text, sizeof text, n == 0 ? "LEG " : n == 1 ? "RET " : "%d", n);
            setTagText(map, tag, text);
            break;
        }
        case kChanTranspose:
            semitoneText(nearest(v, 96) - 48, text, sizeof text);
            setTagText(map, tag, text);
            break;
        case kChanOutputBus:
            setMenu(map, tag, v);
            break;
        default:
            setTagFormatted(map, tag, index, v);
    }
}

void VelisaEditor::updateControl(int index, float v) {
    char text[kVelisaTextSize] = {};
    const bool mixer = shown == kMixer, edit = shown == kEditMelody || shown == kEditDrum;
    if (index < 17) {
        switch (index) {
            case 1:
                if (mixer) {
                    std::snprintf(text, sizeof text, "%.1f", VelisaTables::tuneFrequency(v));
                    setTagText(absolute, 1, text);
                }
                return;
            case 2:
                if (mixer) {
                    semitoneText(nearest(v, 96) - 48, text, sizeof text);
                    setTagText(absolute, 2, text);
                }
                return;
            case 3:
                if (mixer) {
                    std::snprintf(text, sizeof text, "%d", nearest(v, 1023) + 1);
                    setTagText(absolute, 3, text);
                }
                return;
            case 4: {
                const CColor c = v >= 0.5f ? kPlain : kDimmed;
                for (CControl* l : insertTypes) static_cast<COptionMenu*>(l)->setFontColor(c);
                for (CControl* l : insertNameLabels) static_cast<vgcLabel*>(l)->setFontColor(c);
                if (mixer) setTagValue(absolute, 4, v >= 0.5f ? 1.0f : 0.0f);
                return;
            }
            case 6: {
                for (int i = 0; i < 5; ++i)
                    if (pageButtons[i]) pageButtons[i]->setValue(0);
                const int page = nearest(v, 4) < 0 ? 0 : nearest(v, 4) > 4 ? 4 : nearest(v, 4);
                if (pageButtons[page]) pageButtons[page]->setValue(1);
                static constexpr int kPageOf[kPanels] = {0, 1, 2, 3, 3, 4};
                if (shown < 0 || kPageOf[shown] != page) showPage(page);
                return;
            }
            case 7:
            case 8:
                setTagValue(absolute, index, v >= 0.5f ? 1.0f : 0.0f);
                return;
            case 5:
                setTagValue(absolute, index, v);
                refreshStrips(part);
                return;
            default:
                setTagValue(absolute, index, v);
                return;
        }
    }
    const int p = (index - 17) / kPartStride;
    const int32_t local = 17 + (index - 17) % kPartStride;
    const bool current = p == part;
    if (local <= 36) {
        switch (local) {
            case kChanMode:
                if (current && edit && (shown == kEditDrum) != (v >= 0.5f)) {
                    hidePanel(shown);
                    showPage(3);
                }
                refreshStrips(p);
                return;
            case kChanOn:
            case kChanLink:
                setTagValue(absolute, index, v >= 0.5f ? 1.0f : 0.0f);
                if (local == kChanOn) refreshStrips(p);
                return;
            default:
                break;
        }
        if (local == kChanOutputBus) refreshStrips(p);
        if (local <= kChanReverb) {
            // The Mixer's row and, for the current part, the EditPanel's row.
            if (mixer || (edit && current)) showChannelValue(absolute, index, local, index, v);
            return;
        }
        if (!current || !edit) return;
        if (local == 27 || local == 28) {
            setTagValue(insertTags, local, v >= 0.5f ? 1.0f : 0.0f);
        } else if (local == 29 || local == 30) {
            const int t = nearest(v, 33);
            auto range = insertTags.equal_range(local);
            for (auto it = range.first; it != range.second; ++it)
                static_cast<COptionMenu*>(it->second)->setCurrent(t);
            const char* const* names = insertNames(t);
            const std::size_t slot = std::size_t(local - 29);
            for (std::size_t i = 0; i < insertNameLabels.size(); ++i)
                if ((i / 3) % 2 == slot) static_cast<vgcLabel*>(insertNameLabels[i])->setText(names[i % 3]);
        } else {
            setTagValue(insertTags, local, v);
        }
        return;
    }
    if (local == kSeqOn) {
        // The strip's sequencer switch carries the part's Chan.Mode tag.
        setTagValue(absolute, partTag(p, kChanMode), v >= 0.5f ? 1.0f : 0.0f);
        if (current && shown == kEditMelody) {
            const CColor c = v >= 0.5f ? kDimmed : kPlain;
            for (COptionMenu* m : arpMenus)
                if (m) m->setFontColor(c);
        }
    }
    if (!current) return;
    if (local <= 697) {
        if (shown != kSequencer) return;
        if (local == kSeqOn || local == 40 || local == 45) {
            setTagValue(sequencerTags, local, v >= 0.5f ? 1.0f : 0.0f);
            if (local == 40) refreshStepLights(-1, -1);
        } else if (local == kSeqPart) {
            const int section = nearest(v, 3);
            for (int i = 0; i < 4; ++i)
                setTagValue(sequencerTags, kCmdSection + i, i == section ? 1.0f : 0.0f);
            // The 16 columns now show another section.
            const int base = kPartStride * part;
            for (int lane = 0; lane < 5; ++lane)
                for (int s = 0; s < 16; ++s)
                    for (int k = 0; k < 2; ++k) {
                        const int i = base + 48 + 130 * lane + 2 * (16 * section + s) + k;
                        showStep(48 + 130 * lane + 2 * s + k, i, plugin ? plugin->getParameterValue(i) : 0);
                    }
            refreshStepLights(-1, -1);
        } else if (local == 46) {
            const int n = nearest(v, 128);
            if (n > 127)
                std::snprintf(text, sizeof text, "OFF");
            else
                noteName(n, text, sizeof text);
            setTagText(sequencerTags, local, text);
        } else if (local < 48) {
            setMenu(sequencerTags, local, v);
        } else {
            const int lane = (local - 48) / 130, offset = (local - 48) % 130;
            if (offset == 128) {
                setTagValue(sequencerTags, local, v >= 0.5f ? 1.0f : 0.0f);
                refreshLaneColours(lane);
            } else if (offset == 129) {
                const int n = nearest(v, 132);
                if (n > 127)
                    std::snprintf(text, sizeof text, "IN%d", n - 127);
                else
                    noteName(n, text, sizeof text);
                setTagText(sequencerTags, local, text);
            } else {
                const int step = offset / 2, section = nearest(partValue(kSeqPart), 3);
                if (step / 16 == section) showStep(48 + 130 * lane + 2 * (step % 16) + offset % 2, index, v);
            }
        }
        return;
    }
    if (!edit) return;
    const bool drum = partValue(kChanMode) >= 0.5f;
    if (!drum) {
        switch (local) {
            case 698:
            case 699:
                noteName(nearest(v, 127), text, sizeof text);
                setTagText(melodyTags, local, text);
                return;
            case 712:
            case 713:
                showWaveName(melodyTags, local, -1, local - 712);
                return;
            case 714:
            case 715:
                semitoneText(nearest(v, 96) - 48, text, sizeof text);
                setTagText(melodyTags, local, text);
                return;
            case 703:
            case 707:
            case 708:
            case 737:
            case 738:
            case 740:
                setTagValue(melodyTags, local, v >= 0.5f ? 1.0f : 0.0f);
                return;
            case 724:
            case 725:
            case 727:
            case 732:
            case 733:
            case 735: {
                const int env = local >= 732 ? 1 : 0, which = local - (env ? 732 : 724);
                vgcEnvelopeGraph* g = envelopeGraphs[env][which == 3 ? 1 : 0];
                if (g) g->setHandleValue(which == 1 ? 1 : 0, v);
                return;
            }
            case 726:
            case 734: {
                const int env = local == 734 ? 1 : 0;
                setTagValue(melodyTags, local, v);
                for (vgcEnvelopeGraph* g : envelopeGraphs[env])
                    if (g) g->setHandleLevel(g == envelopeGraphs[env][0] ? 1 : 0, v);
                return;
            }
            default:
                setMenu(melodyTags, local, v);
                return;
        }
    }
    if (local >= 1803) {
        if (local == 1805)
            setTagValue(drumTags, local, v >= 0.5f ? 1.0f : 0.0f);
        else {
            noteName(nearest(v, 127), text, sizeof text);
            setTagText(drumTags, local, text);
        }
        return;
    }
    const int key = (local - 698) / 17, j = (local - 698) % 17;
    if (key != drumKey) return;
    const int32_t tag = 698 + j;
    switch (j) {
        case 0:
            showWaveName(drumTags, tag, key, 0);
            break;
        case 1:
        case 11:
            setTagValue(drumTags, tag, v >= 0.5f ? 1.0f : 0.0f);
            break;
        case 2:
            semitoneText(nearest(v, 96) - 48, text, sizeof text);
            setTagText(drumTags, tag, text);
            break;
        case 9:
        case 10:
            if (drumGraph) drumGraph->setHandleValue(j - 9, v);
            break;
        case 13:
        case 14: {
            const int32_t first = j == 13 ? kCmdMuteGroup : kCmdToInsert;
            const int n = nearest(v, 2);
            for (int i = 0; i < 2; ++i) setTagValue(drumTags, first + i, n == i + 1 ? 1.0f : 0.0f);
            break;
        }
        default:
            setTagValue(drumTags, tag, v);
    }
}

void VelisaEditor::showStep(int32_t tag, int index, float v) {
    auto range = sequencerTags.equal_range(tag);
    for (auto it = range.first; it != range.second; ++it) {
        if (auto* l = dynamic_cast<vgcLabel*>(it->second)) {
            char text[kVelisaTextSize] = {};
            if (plugin) plugin->formatParameterValue(index, text);
            l->setText(text);
        } else {
            it->second->setValue(v);
        }
        it->second->setDirty();
    }
}

void VelisaEditor::showWaveName(const std::multimap<int32_t, CControl*>& map, int32_t tag, int drumNote,
                                int osc) {
    const char* name = "";
    if (plugin)
        if (const WaveRecord* w = velisaLibrary().wave(plugin->waveRef(part, drumNote, osc))) name = w->name;
    char text[32] = {};
    std::snprintf(text, sizeof text, "%.23s", name);
    setTagText(map, tag, text);
}

void VelisaEditor::showEverything() {
    if (!plugin) return;
    // What comes through the feed from now on is shown at the next idle.
    plugin->display().drain([](int, float) {});
    seenTouch = plugin->display().touchedStamp();
    updatesEnabled = false;
    for (int i = 0; i < kCmdPanic; ++i) {
        if (i >= 17 && (i - 17) / kPartStride != part) {
            // Other parts show only on their strip and Mixer rows.
            const int32_t local = 17 + (i - 17) % kPartStride;
            if (local > kChanReverb) continue;
        }
        showParameter(i, plugin->getParameterValue(i));
    }
    updatesEnabled = true;
    showNames();
    refreshStrips(-1);
}

void VelisaEditor::showNames() {
    if (!plugin) return;
    shownGeneration = plugin->display().generation();
    char name[kVelisaTextSize] = {};
    plugin->copyProgramName(name);
    showProgramName(name, plugin->programCategory(), plugin->programPatch());
    for (int p = 0; p < 16; ++p) showPartName(p, plugin->getPartName(p));
    showTempo(plugin->programTempo());
    showTempoFollow(plugin->followsHostTempo());
    if (plugin->selectedPart() != part) setCurrentPart(plugin->selectedPart());
    if (plugin->selectedDrumNote(part) != drumKey) showDrumKey(plugin->selectedDrumNote(part));
}

void VelisaEditor::showTempo(double tempo) {
    if (!tempoField) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", tempo);
    static_cast<CTextEdit*>(tempoField)->setText(text);
}

void VelisaEditor::showTempoFollow(bool on) {
    if (followButton) followButton->setValue(on ? 1.0f : 0.0f);
    if (tempoField) static_cast<CTextEdit*>(tempoField)->setFontColor(on ? kDimmed : kPlain);
}

void VelisaEditor::setCurrentPart(int p) {
    if (p < 0 || p > 15) return;
    if (plugin && p != part && global(5) >= 0.5f) {
        // In single-part mode the old part's link group falls silent.
        int first = part, last = part;
        plugin->getLinkRange(part, first, last);
        for (int q = first; q <= last; ++q)
            if (plugin->voices().part[q].count > 0) plugin->killPartVoices(q);
    }
    part = p;
    if (plugin && plugin->selectedPart() != p) plugin->selectPart(p);
    if (plugin) drumKey = plugin->selectedDrumNote(p);
    retagChannelRows();
    if (!plugin || !built) return;
    // The EditPanel's page follows the new part's mode.
    if (shown == kEditMelody || shown == kEditDrum) showPage(3);
    updatesEnabled = false;
    const int base = kPartStride * p;
    for (int i = base + 17; i <= base + 1805; ++i) showParameter(i, plugin->getParameterValue(i));
    updatesEnabled = true;
    for (CControl* light : drumLights)
        if (light) light->setValue(0);
    if (pitchWheel) pitchWheel->setValue(wheels[p][0]);
    if (modWheel) modWheel->setValue(wheels[p][1]);
    refreshKeyboard();
    clearStatus();
    refreshStrips(-1);
    redrawPending = true;
}

void VelisaEditor::showDrumKey(int key) {
    if (key < 0 || key > 64) return;
    drumKey = key;
    if (plugin && plugin->selectedDrumNote(part) != key) plugin->selectDrumNote(part, key);
    for (int i = 0; i < 65; ++i)
        if (drumPads[i]) drumPads[i]->setValue(i == key ? 1.0f : 0.0f);
    if (!plugin || !built) return;
    const int base = kPartStride * part + 698 + 17 * key - 17;
    for (int j = 0; j < 17; ++j) showParameter(base + 17 + j, plugin->getParameterValue(base + 17 + j));
}

void VelisaEditor::showProgramName(const char* name, int category, int /*patch*/) {
    if (programName) static_cast<CTextEdit*>(programName)->setText(name ? name : "");
    if (!categoryName || category < 0) return;
    const VelisaPatchLibrary& lib = velisaPatches();
    for (const PatchCategory& c : lib.categories)
        if (c.number == category || &c - lib.categories.data() == category) {
            static_cast<vgcLabel*>(categoryName)->setText(c.name);
            return;
        }
}

void VelisaEditor::showPartName(int p, const char* name) {
    if (p >= 0 && p < 16 && partNames[p]) static_cast<CTextEdit*>(partNames[p])->setText(name ? name : "");
}

void VelisaEditor::getProgramNameText(char* buffer) const {
    buffer[0] = 0;
    if (programName) static_cast<CTextEdit*>(programName)->getText(buffer);
}

void VelisaEditor::updateAssignCaption(bool midiLine, CControl* control) {
    auto* owner = dynamic_cast<vgcOverlayOwner*>(control);
    vgcOverlayLabel* caption = owner ? owner->getOverlay() : nullptr;
    if (!caption) return;
    if (!VelisaShared::config().showCaptions) {
        caption->clearLines();
        return;
    }
    const int32_t tag = control->getTag();
    if (tag < 0 || tag > 28643) return;
    const TagClass k = classifyTag(tag);
    const int index = k.effective >= 0 ? k.effective : tag;
    if (midiLine) {
        VelisaAssignments& a = velisaAssignments();
        const MidiAssignEntry* entry = nullptr;
        if (index >= 0 && index < 17) {
            entry = &a.globalAssign[index];
        } else if (index >= kCmdPanic && index <= 28643) {
            entry = &a.functionAssign[index - kCmdPanic];
        } else if (index >= 17 && index < kCmdPanic) {
            const int p = (index - 17) / kPartStride, local = (index - 17) % kPartStride + 17;
            if (local <= 36)
                entry = &a.channelAssign[local - 17];
            else if (local <= 697)
                entry = &a.sequencerAssign[local - 37];
            else if (plugin && plugin->getParameterValue(partTag(p, kChanMode)) >= 0.5f)
                entry = &a.drumLayerAssign[local - 698];
            else
                entry = &a.melodyLayerAssign[local - 698];
        }
        char line[16] = "---";
        const int code = entry ? entry->code : 0;
        if (code >= 1 && code <= 127)
            std::snprintf(line, sizeof line, "%03d", code);
        else if (code >= 128 && code <= 131)
            std::snprintf(line, sizeof line, "%s", midiCodeShortNames[code - 128]);
        caption->setLineText(0, line);
    }
    if (caption->getLineCount() > 1) {
        char line[16] = "---";
        const int s = index >= 0 && index < kCmdPanic ? VelisaShared::reverseSlot(index) - 1 : -1;
        if (s >= 0) std::snprintf(line, sizeof line, "%03d", s);
        caption->setLineText(1, line);
    }
}

void VelisaEditor::refreshAll(bool midiLines) {
    if (!opened) return;
    auto captions = [&](const std::vector<CView*>& list) {
        for (CView* v : list)
            if (auto* c = dynamic_cast<CControl*>(v)) updateAssignCaption(midiLines, c);
    };
    for (auto* list : {&channelViews, &keyboardViews, &statusViews}) captions(*list);
    if (shown >= 0) captions(panelViews[shown]);
    redrawPending = true;
}

void VelisaEditor::suspended() {
    if (frame) frame->setDirty();
    clearDrumLights();
}

void VelisaEditor::resumed() {
    if (!built) return;
    for (int p = 0; p < 16; ++p)
        for (int32_t local = 17; local <= kChanReverb; ++local)
            if (plugin) showParameter(partTag(p, local), plugin->getParameterValue(partTag(p, local)));
    if (pitchWheel) pitchWheel->setValue(wheels[part][0]);
    if (modWheel) modWheel->setValue(wheels[part][1]);
    auto voices = absolute.equal_range(kCmdVoices);
    int i = 0;
    for (auto it = voices.first; it != voices.second; ++it, ++i) {
        auto* label = static_cast<vgcLabel*>(it->second);
        if (i == 1)
            label->setText("0");
        else if (plugin)
            label->setNumber(plugin->countVoices(true));
    }
    peakVoices = 0;
    for (auto& states : keyStates)
        for (bool& k : states) k = false;
    refreshKeyboard();
    clearStatus();
    clearDrumLights();
    showSetup();
    if (frame) frame->setDirty();
}

void VelisaEditor::clearStatus() {
    if (statusName) static_cast<vgcLabel*>(statusName)->setText("");
    if (statusValue) static_cast<CTextEdit*>(statusValue)->setText("");
    lastTouched = -1;
}

void VelisaEditor::clearDrumLights() {
    for (auto& timers : drumTimer)
        for (float& t : timers) t = 0;
    for (auto& held : drumHeld)
        for (int& n : held) n = 0;
    for (CControl* light : drumLights)
        if (light) light->setValue(0);
}

// ---- idle ----

void VelisaEditor::idle() {
    if (!frame) return;
    double elapsed = 0.0;
    if (plugin) {
        VelisaDisplayFeed& feed = plugin->display();
        const double now = feed.seconds.load(std::memory_order_relaxed);
        elapsed = now - lastSeconds;
        lastSeconds = now;
        feed.drain([this](int index, float value) { showParameter(index, value); });
        feed.drainWheels([this](int p, int wheel, float value) { showWheel(p, wheel, value); });
        // The status display follows single changes while the Mixer or the EditPanel is shown.
        if (feed.touchedStamp() != seenTouch) {
            seenTouch = feed.touchedStamp();
            if (updatesEnabled && (shown == kMixer || shown == kEditMelody || shown == kEditDrum))
                showStatus(feed.touchedIndex());
        }
        if (feed.generation() != shownGeneration) showNames();
        for (int p = 0; p < 16; ++p) {
            const int step = feed.playStep[p].load(std::memory_order_relaxed);
            if (step != playStep[p]) showPlayStep(p, step);
        }
        drainNotices();
        updateMeters();
        updateTempoLight();
    }
    updateGlissando();
    if (showKept) {
        // What the engine could not show while the window was closed.
        showKept = false;
        podoShowPendingMessages();
    }
    if (redrawPending) {
        refreshAll(true);
        frame->setDirty();
        redrawPending = false;
    }
    AEffGUIEditor::idle();
    decayLights(float(elapsed));
}

void VelisaEditor::updateMeters() {
    VelisaDisplayFeed& feed = plugin->display();
    for (int i = 0; i < 4; ++i)
        if (outputMeters[i])
            outputMeters[i]->setValue(outputMeterValue(feed.output[i].load(std::memory_order_relaxed)));
    if (feed.clipMain.load(std::memory_order_relaxed) && clipLights[0]) clipLights[0]->setValue(1);
    if (feed.clipSub.load(std::memory_order_relaxed) && clipLights[1]) clipLights[1]->setValue(1);
    for (int p = 0; p < 16; ++p)
        if (partMeters[p])
            partMeters[p]->setValue(partMeterValue(feed.partLevel[p].load(std::memory_order_relaxed)));
    if (shown == kEditMelody && partValue(kChanMode) < 0.5f)
        for (int i = 0; i < 2; ++i) {
            float v = (feed.lfo[part][i].load(std::memory_order_relaxed) + 1.0f) * 0.5f;
            v = v < 0 ? 0 : v > 1 ? 1 : v;
            if (lfoBars[i] && v != lfoShown[i]) {
                lfoShown[i] = v;
                lfoBars[i]->setValue(v);
                lfoBars[i]->setDirty();
            }
        }
}

void VelisaEditor::updateTempoLight() {
    if (!tempoLight) return;
    VelisaDisplayFeed& feed = plugin->display();
    if (feed.running.load(std::memory_order_relaxed)) {
        tempoLight->setValue(tempoLightValue(feed.beat.load(std::memory_order_relaxed)));
    } else if (!gesture) {
        tempoLight->setValue(0);
    }
}

void VelisaEditor::drainNotices() {
    VelisaNotice n;
    while (plugin->takeNotice(n)) {
        const int p = n.part & 15;
        switch (n.kind) {
            case VelisaNoticeKind::Activity:
                partTimer[p] = 0.05f;
                if (activityLights[p]) activityLights[p]->setValue(1);
                break;
            case VelisaNoticeKind::PadOn:
                if (n.value >= 0 && n.value < 65) {
                    ++drumHeld[p][n.value];
                    drumTimer[p][n.value] = 0.05f;
                    if (p == part) refreshDrumPads(n.value);
                }
                break;
            case VelisaNoticeKind::PadOff:
                if (n.value >= 0 && n.value < 65 && drumHeld[p][n.value] > 0) --drumHeld[p][n.value];
                if (p == part && n.value >= 0 && n.value < 65) refreshDrumPads(n.value);
                break;
            case VelisaNoticeKind::ClearPart:
                for (int k = 0; k < 65; ++k) {
                    drumHeld[p][k] = 0;
                    drumTimer[p][k] = 0;
                    if (p == part && drumLights[k]) drumLights[k]->setValue(0);
                }
                break;
            case VelisaNoticeKind::VoiceCount:
                showVoiceCount(n.value);
                break;
            case VelisaNoticeKind::KeyOn:
            case VelisaNoticeKind::KeyOff:
                showKey(p, n.value, n.kind == VelisaNoticeKind::KeyOn);
                break;
            case VelisaNoticeKind::ClearKeyboard:
                for (auto& states : keyStates)
                    for (bool& k : states) k = false;
                refreshKeyboard();
                break;
            default:
                break;
        }
    }
}

void VelisaEditor::showVoiceCount(int n) {
    auto voices = absolute.equal_range(kCmdVoices);
    if (voices.first == voices.second) return;
    static_cast<vgcLabel*>(voices.first->second)->setNumber(n);
    if (n > peakVoices) {
        peakVoices = n;
        auto peak = std::next(voices.first);
        if (peak != voices.second) static_cast<vgcLabel*>(peak->second)->setNumber(n);
    }
}

void VelisaEditor::showKey(int p, int note, bool on) {
    if (p < 0 || p > 15 || note < 21 || note > 108) return;
    keyStates[p][note - 21] = on;
    if (p != part) return;
    auto keys = absolute.equal_range(kCmdKey + note - 21);
    for (auto it = keys.first; it != keys.second; ++it) it->second->setValue(on ? 1.0f : 0.0f);
    if (note >= 24 && note < 24 + 65 && drumPads[note - 24]) drumPads[note - 24]->setValue(on ? 1.0f : 0.0f);
}

void VelisaEditor::refreshKeyboard() {
    for (int k = 0; k < 88; ++k) {
        auto keys = absolute.equal_range(kCmdKey + k);
        for (auto it = keys.first; it != keys.second; ++it)
            it->second->setValue(keyStates[part][k] ? 1.0f : 0.0f);
    }
}

void VelisaEditor::refreshDrumPads(int note) {
    const int first = note < 0 ? 0 : note, last = note < 0 ? 64 : note;
    if (first > 64) return;
    // Running timer, held, the selected key's mute group, off.
    const float selectedGroup =
        plugin ? plugin->getParameterValue(partTag(part, 698 + 17 * drumKey + 13)) : 0.0f;
    for (int k = first; k <= last; ++k) {
        if (!drumLights[k]) continue;
        float v = 0.0f;
        if (drumTimer[part][k] > 0) {
            v = 1.0f;
        } else if (drumHeld[part][k] > 0) {
            v = 0.67f;
        } else if (plugin) {
            const long group = std::lround(plugin->getParameterValue(partTag(part, 698 + 17 * k + 13)) * 2);
            if (group != 0 && group == std::lround(selectedGroup * 2)) v = 0.33f;
        }
        drumLights[k]->setValue(v);
    }
}

void VelisaEditor::decayLights(float elapsed) {
    if (elapsed < 0) elapsed = 0.05f;  // the engine's counter wrapped
    if (elapsed == 0) return;
    auto decay = [elapsed](float& t) {
        if (t == 0) return false;
        t -= elapsed;
        if (t <= 0 || t > 0.05f) {
            t = 0;
            return true;
        }
        return false;
    };
    for (int p = 0; p < 16; ++p)
        if (decay(partTimer[p]) && activityLights[p]) activityLights[p]->setValue(0);
    if (shown == kEditDrum)
        for (int k = 0; k < 65; ++k)
            if (decay(drumTimer[part][k])) refreshDrumPads(k);
}

void VelisaEditor::playKey(int key, float height) {
    if (!plugin || key < 0 || key > 87) return;
    const int velocity = int(96.0f * height + 0.5f) + 31;
    plugin->noteOn(part, part, key + 21, velocity, false, false);
}

void VelisaEditor::updateGlissando() {
    if (heldKey < 0 || !frame) return;
    CPoint where;
    frame->getCurrentLocation(where);
    auto* key = dynamic_cast<vgcKeyButton*>(frame->getViewAt(where, true));
    if (!key) return;
    const int k = key->getTag() - kCmdKey;
    if (k == heldKey || k < 0 || k > 87) return;
    const CPoint local = key->fromFrame(where);
    const float position = key->positionValue(local);
    const bool lower = key->getViewSize().top >= 123;
    const bool white = lower || keyHasLowerPart(k);
    const float height = !white  ? position
                         : lower ? 0.3382353f * position + 0.6617647f
                                 : 0.6617647f * position;
    const int previous = heldKey;
    heldKey = k;
    playKey(k, height);
    plugin->noteOff(part, part, previous + 21, false);
}

// ---- commands ----

void VelisaEditor::panic() {
    if (!plugin) return;
    plugin->releaseAllControllers();
    resumed();
}

VelisaEditor::TagClass VelisaEditor::classifyTag(int32_t tag) const {
    TagClass k;
    k.effective = tag;
    k.base = tag;
    k.part = part;
    if (tag >= 0 && tag < kCmdPanic) {
        const VelisaParamClass c = Velisa::classifyParameter(tag);
        const int32_t local = tag < 17 ? tag : 17 + (tag - 17) % kPartStride;
        k.kind = c.group;
        k.base = local;
        if (tag < 17) {
            k.kind = 1;
            return k;
        }
        const int cur = kPartStride * part;
        if (local <= 36) {
            k.kind = 2;
            if (local >= 27)
                k.effective = tag + cur;
            else
                k.part = (tag - 17) / kPartStride;
        } else if (local <= 47) {
            k.kind = 3;
            k.effective = tag + cur;
        } else if (local <= 697) {
            k.kind = 4;
            k.effective = tag + cur;
            k.lane = (local - 48) / 130;
            const int offset = (local - 48) % 130;
            if (offset < 128) {
                const int section = plugin ? int(std::lround(partValue(kSeqPart) * 3.0f)) : 0;
                k.step = offset / 2 + 16 * section;
                k.effective += 32 * section;
            }
        } else {
            k.kind = 6;
            k.effective = tag + cur;
            if (partValue(kChanMode) >= 0.5f && local <= 1802) {
                k.key = drumKey;
                k.effective += 17 * drumKey;
            }
        }
        return k;
    }
    if (tag >= kCmdPanic && tag <= 28644) {
        k.kind = 11;
    } else if (tag >= kCmdCategoryRow && tag < kCmdPartName) {
        k.kind = 12;
        k.base = tag < kCmdPatchRow ? kCmdCategoryRow : kCmdPatchRow;
    } else if (tag >= kCmdPartName && tag < kCmdLoadPattern) {
        k.kind = 13;
        k.base = tag < kCmdActivity ? kCmdPartName : kCmdActivity;
        k.part = (tag - kCmdPartName) % 16;
    } else if (tag >= kCmdLoadPattern && tag <= 28852) {
        k.kind = 15;
    } else if (tag >= kCmdWavePrevious && tag <= 28860) {
        k.kind = 16;
    } else if (tag >= kCmdDrumWavePrevious && tag <= 28868) {
        k.kind = 17;
    } else {
        k.kind = 0;
    }
    return k;
}

void VelisaEditor::setParam(int index, float v) {
    if (plugin && index >= 0 && index < kCmdPanic)
        plugin->setParameterFromMidi(index, v < 0 ? 0 : v > 1 ? 1 : v);
}

void VelisaEditor::showInfo(const char* text, const char* detail) {
    const bool ui = !podoOnAudioThread();
    if (ui && frame) frame->setDirty();
    showMessage(ui ? window.get() : nullptr, kTitle, text, detail, kPodoMbOk | kPodoMbIconInformation);
}

void VelisaEditor::showErrorBox(const char* text, const char* detail) {
    const bool ui = !podoOnAudioThread();
    if (ui && frame) frame->setDirty();
    showMessage(ui ? window.get() : nullptr, kTitle, text, detail, kPodoMbOk | kPodoMbIconError);
}

bool VelisaEditor::confirm(const char* text) {
    refreshAll(true);
    if (frame) frame->setDirty();
    return showMessage(window.get(), kTitle, "Are you sure?", text, kPodoMbOkCancel | kPodoMbIconWarning) ==
           kPodoIdOk;
}

namespace {
// A number in the C locale's form, whatever the host set.
bool readNumber(const char* text, double& out) {
    while (*text == ' ') ++text;
    const char* end = text + std::strlen(text);
    while (end > text && end[-1] == ' ') --end;
    if (*text == '+') ++text;
    const auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}
std::string fieldText(CControl* c) {
    char text[256] = {};
    if (auto* f = dynamic_cast<CTextEdit*>(c)) f->getText(text);
    return text;
}
}  // namespace

void VelisaEditor::valueChanged(CDrawContext*, CControl* control) {
    const int32_t tag = control->getTag();
    float v = control->getValue();
    const TagClass k = classifyTag(tag);
    if (v < 0) {
        // A right click: the value stays; the assignment and patch menus open here.
        v = -1.0f - v;
        control->setValue(v);
        const int32_t assigned = k.effective >= 0 ? k.effective : tag;
        if (assigned >= 0 && assigned <= 28643 && frame) {
            CPoint at;
            CDrawContext(frame, nullptr).getMouseLocation(at);
            showMidiAssignMenu(assigned, int(at.h), int(at.v));
        }
        if (k.kind == 12 && k.base == kCmdPatchRow) {
            selectPatch(tag - kCmdPatchRow, false, false);
            showColorMenu(tag - kCmdPatchRow);
            redrawPending = true;
        } else if (k.kind == 13 && k.base == kCmdPartName) {
            showPatchMenu(k.part);
        }
    } else if (v == 2.0f && dynamic_cast<vgcHotSpot*>(control)) {
        const bool insertKnob = k.kind == 2 && k.base >= 31 && k.base <= 36;
        if ((shown == kMixer || shown == kEditMelody || shown == kEditDrum) && !insertKnob && plugin) {
            showParameter(k.effective, plugin->getParameterValue(k.effective));
            showStatus(k.effective);
            refreshAll(true);
            if (statusValue) {
                statusValue->setMouseEnabled(true);
                statusValue->takeFocus();
            }
        }
    } else {
        dispatch(k, control, v);
    }
    // The host hears of a control that moved a parameter in an automation slot.
    if (plugin && plugin->hostParameterCallback() && k.effective >= 0 && k.effective < kCmdPanic) {
        const int slot = VelisaShared::reverseSlot(k.effective);
        if (slot > 0) {
            using Callback = void (*)(intptr_t, int32_t, float);
            reinterpret_cast<Callback>(plugin->hostParameterCallback())(plugin->hostContext(), slot - 1,
                                                                        control->getValue());
        }
    }
    control->setDirty();
}

void VelisaEditor::dispatch(const TagClass& k, CControl* control, float v) {
    const int32_t tag = control->getTag();
    if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
        // A list reports its entry; the parameter holds it as a fraction.
        const int n = menu->getNbEntries();
        v = n > 1 ? float(menu->getCurrent()) / float(n - 1) : 0.0f;
    }
    const bool pressed = v == 1.0f;
    switch (k.kind) {
        case 1:
            if (tag == 1) {
                if (!pressed) return;
                double f = 0;
                if (!readNumber(fieldText(control).c_str(), f) || f <= 0) {
                    showParameter(1, global(1));
                    return;
                }
                f = f < 415.3 ? 415.3 : f > 466.2 ? 466.2 : f;
                const double u = 0.5 + 6.0 * std::log2(f / 440.0);
                setGlobal(1, float(u < 0 ? 0 : u > 1 ? 1 : u));
                showParameter(1, global(1));
            } else if (tag == 2) {
                showValueMenu(MenuKind::Semitones, control, 2);
            } else if (tag == 3) {
                showValueMenu(MenuKind::VoiceLimit, control, 3);
            } else {
                setParam(tag, v);
            }
            return;
        case 2:
            if (k.base == kChanMode) {
                setParam(partTag(k.part, kSeqOn), v >= 0.5f ? 1.0f : 0.0f);
            } else if (k.base == 29 || k.base == 30) {
                const int n = dynamic_cast<COptionMenu*>(control)
                                  ? static_cast<COptionMenu*>(control)->getCurrent()
                                  : int(std::lround(v * 33));
                setParam(partTag(part, k.base - 2), n != 0 ? 1.0f : 0.0f);
                setParam(k.effective, float(n) / 33.0f);
                redrawPending = true;
            } else if (k.base == kChanVoiceLimit) {
                showValueMenu(MenuKind::PartVoices, control, k.effective);
            } else if (k.base == kChanTranspose) {
                showValueMenu(MenuKind::Semitones, control, k.effective);
            } else {
                setParam(k.effective, v);
            }
            return;
        case 3:
            if (k.base == 46)
                showRootPitchMenu(control, k.effective);
            else
                setParam(k.effective, v);
            return;
        case 4: {
            const int offset = (k.base - 48) % 130;
            if (offset < 128 && offset % 2 == 1) {
                // A rest's volume brings its note back to the offset 0.
                const int note = k.effective - 1;
                if (plugin && std::lround(plugin->getParameterValue(note) * 100.0f) - 48 == 52)
                    setParam(note, 0.48f);
                setParam(k.effective, v);
            } else if (offset < 128) {
                stepNoteChosen(control, k.effective);
            } else if (offset == 129) {
                showLaneBaseMenu(control, k.effective);
            } else {
                setParam(k.effective, v);
            }
            return;
        }
        case 6: {
            const bool drum = partValue(kChanMode) >= 0.5f;
            const int32_t b = k.base;
            const bool menu = drum ? (b == 698 || b == 700 || b == 1803 || b == 1804)
                                   : (b == 698 || b == 699 || (b >= 712 && b <= 715));
            if (!menu) {
                setParam(k.effective, v);
            } else if (b == 700 || b == 714 || b == 715) {
                showValueMenu(MenuKind::Semitones, control, k.effective);
            } else if (b == 712 || b == 713) {
                showWaveMenu(b - 712, control);
            } else if (b == 698 && drum) {
                showWaveMenu(drumKey, control);
            } else {
                showValueMenu(MenuKind::Notes, control, k.effective);
            }
            return;
        }
        case 11:
            if (tag == kCmdPanic || tag == 28644) showParameter(tag, v);
            if (pressed && (tag == kCmdPrevious || tag == kCmdNext))
                stepPatch(tag == kCmdPrevious ? -1 : 1, true);
            return;
        case 12:
            if (k.base == kCmdCategoryRow) {
                const int old = selPatch;
                selectCategory(tag - kCmdCategoryRow);
                selectPatch(old, false, false);
            } else {
                selectPatch(tag - kCmdPatchRow, pressed, false);
            }
            return;
        case 13:
            if (k.base == kCmdPartName) {
                if (!pressed)
                    setCurrentPart(k.part);
                else if (plugin)
                    plugin->setPartName(k.part, fieldText(control).c_str());
            } else if (plugin) {
                plugin->killPartVoices(k.part);
            }
            return;
        case 15:
            if (pressed && tag >= kCmdSection && tag < kCmdSection + 4)
                setGlobalDirect(partTag(part, kSeqPart), float(tag - kCmdSection) / 3.0f);
            else if (pressed)
                fileMenuAt(tag);
            return;
        case 16:
            if (pressed && tag < kCmdSemitoneDown)
                stepWave((tag - kCmdWavePrevious) % 2, tag - kCmdWavePrevious < 2 ? -1 : 1);
            if (pressed && tag >= kCmdSemitoneDown) {
                const int osc = (tag - kCmdSemitoneDown) % 2, step = tag - kCmdSemitoneDown < 2 ? -1 : 1;
                stepSemitone(partTag(part, 714 + osc), step);
            }
            return;
        case 17: {
            const int32_t base = partTag(part, 698 + 17 * drumKey);
            if (pressed && (tag == kCmdDrumWavePrevious || tag == kCmdDrumWavePrevious + 1))
                stepWave(drumKey, tag == kCmdDrumWavePrevious ? -1 : 1);
            else if (pressed && (tag == kCmdDrumSemitoneDown || tag == kCmdDrumSemitoneDown + 1))
                stepSemitone(base + 2, tag == kCmdDrumSemitoneDown ? -1 : 1);
            else if (tag == kCmdMuteGroup || tag == kCmdMuteGroup + 1)
                setParam(base + 13, v >= 0.5f ? (tag == kCmdMuteGroup ? 0.5f : 1.0f) : 0.0f);
            else if (tag == kCmdToInsert || tag == kCmdToInsert + 1)
                setParam(base + 14, v >= 0.5f ? (tag == kCmdToInsert ? 0.5f : 1.0f) : 0.0f);
            return;
        }
        default:
            break;
    }
    if (k.kind != 0) return;
    if (tag >= kCmdPage && tag < kCmdPage + 5) {
        // Applied directly: the host's automation does not record a page switch.
        const int page = tag - kCmdPage;
        setGlobalDirect(6, 0.25f * float(page));
        showPage(page);
        return;
    }
    if (!plugin) return;
    if (tag >= kCmdDrumKey && tag < kCmdDrumKey + 65) {
        const int key = tag - kCmdDrumKey;
        control->setValue(1);
        showDrumKey(key);
        if (frame && (frame->getCurrentButtons() & kShift)) return;
        const int transpose = int(std::lround(partValue(kChanTranspose) * 96.0f)) - 48;
        const int note = 24 + key - transpose;
        if (v > 0)
            plugin->noteOn(part, part, note, 15 + int(std::lround(v * 112.0f)), false, false);
        else
            plugin->noteOff(part, part, note, false);
    } else if (tag == kCmdPitchBend) {
        const int bend = int(std::lround(v * 16383.0f));
        wheels[part][0] = v;
        plugin->handleMidiMessage(part, 0xE0, bend & 0x7F, bend >> 7);
    } else if (tag == kCmdModWheel) {
        wheels[part][1] = v;
        plugin->handleMidiMessage(part, 0xB0, 1, int(std::lround(v * 127.0f)));
    } else if (tag >= kCmdKey && tag < kCmdKey + 88) {
        const int key = tag - kCmdKey;
        if (heldKey >= 0) plugin->noteOff(part, part, heldKey + 21, false);
        heldKey = -1;
        if (v > 0) {
            auto* button = static_cast<vgcKeyButton*>(control);
            const bool lower = button->getViewSize().top >= 123;
            const bool white = lower || keyHasLowerPart(key);
            heldKey = key;
            playKey(key, !white ? v : lower ? 0.3382353f * v + 0.6617647f : 0.6617647f * v);
        }
    } else if (tag == kCmdSave) {
        if (pressed) showSaveMenu();
    } else if (tag == kCmdMeters) {
        plugin->requestClipReset();
        for (CControl* c : clipLights)
            if (c) c->setValue(0);
    } else if (tag == kCmdProgramName) {
        if (pressed) plugin->setProgramName(fieldText(control).c_str(), -1, -1);
    } else if (tag == kCmdTempo) {
        if (!pressed) return;
        double t = 0;
        if (readNumber(fieldText(control).c_str(), t) && t > 0) plugin->setProgramTempo(t);
        showTempo(plugin->programTempo());
    } else if (tag == kCmdFollowTempo) {
        plugin->setFollowHostTempo(v >= 0.5f);
        showTempoFollow(v >= 0.5f);
    } else if (tag == kCmdVoices) {
        peakVoices = 0;
        auto voices = absolute.equal_range(kCmdVoices);
        int i = 0;
        for (auto it = voices.first; it != voices.second; ++it, ++i)
            static_cast<vgcLabel*>(it->second)->setNumber(i == 1 ? 0 : plugin->countVoices(true));
    } else if (tag == kCmdGmDefault) {
        if (pressed && confirm("Reset all channels to GM default setting?")) plugin->loadGMDefault();
    } else if (tag == kCmdStatusValue) {
        if (pressed && lastTouched >= 0 && lastTouched < kCmdPanic)
            plugin->parseParameterText(lastTouched, fieldText(control).c_str());
    } else if (tag == kCmdDefaultConfig) {
        if (confirm("Load Default Configurations")) loadDefaultConfiguration();
    } else if (tag >= kCmdVelocityCurve && tag < kCmdVelocityCurve + 7) {
        VelisaShared::config().velocityCurve = tag - kCmdVelocityCurve;
        showSetup();
    } else if ((tag >= kCmdSwitches + 1 && tag <= kCmdKeyboardControl) ||
               (tag >= kCmdMidiReception && tag < kCmdMidiReception + 8)) {
        VelisaConfig& c = VelisaShared::config();
        uint8_t* fields[] = {
            &c.drumFollowTune,    &c.keepTempo,          &c.mixSubIntoMain,       &c.stepLoads,
            &c.loadOnSelect,      &c.keyboardControl,    &c.receiveProgramChange, &c.switchB,
            &c.receiveExpression, &c.receiveSustain,     &c.receiveSostenuto,     &c.receiveNrpn,
            &c.receiveRpn,        &c.receiveModeMessages};
        const int i = tag <= kCmdKeyboardControl ? tag - kCmdSwitches - 1 : 6 + tag - kCmdMidiReception;
        *fields[i] = v >= 0.5f ? 1 : 0;
        showSetup();
    } else if (tag == kCmdChoices || tag == kCmdChoices + 1) {
        VelisaShared::config().choiceA = tag - kCmdChoices;
        showSetup();
    } else if (tag == kCmdChoices + 2 || tag == kCmdChoices + 3) {
        VelisaShared::config().showCaptions = tag - kCmdChoices - 2;
        showSetup();
        refreshAll(true);
    } else if (tag >= kCmdResetAssign && tag < kCmdResetAssign + 3) {
        if (!pressed) return;
        if (tag == kCmdResetAssign)
            factoryResetMidiAssign();
        else if (tag == kCmdResetAssign + 1)
            clearMidiAssign();
        else
            reportMidiAssign();
        showSetup();
    } else if (tag == kCmdScale) {
        showTuningMenu(control);
    } else if (tag >= kCmdUserScale && tag < kCmdUserScale + 12) {
        if (!pressed) return;
        double cents = 0;
        if (readNumber(fieldText(control).c_str(), cents) && cents == std::floor(cents) && cents >= -99 &&
            cents <= 99) {
            const int note = tag - kCmdUserScale;
            VelisaTables::currentTuning[note] = int32_t(cents);
            VelisaConfig& c = VelisaShared::config();
            if (c.tuningScale > 7 && c.tuningScale < 16)
                c.userScales[c.tuningScale - 8][note] = int32_t(cents);
        }
        showSetup();
    }
}

int32_t VelisaEditor::trackMenu(podoPlainMenu& menu, CControl* at) {
    if (!frame || !frame->getWindow()) return 0;
    const CRect r = at ? at->frameRect() : CRect();
    refreshAll(true);
    return menu.track(int32_t(r.left), int32_t(r.bottom));
}

void VelisaEditor::showValueMenu(MenuKind kind, CControl* at, int index) {
    if (!plugin || !frame) return;
    podoPlainMenu menu(frame->getWindow());
    const float v = plugin->getParameterValue(index);
    char text[32];
    int32_t checked = 0;
    float scale = 1.0f;
    int32_t offset = 0;
    switch (kind) {
        case MenuKind::VoiceLimit:
            for (int n : {16, 32, 48, 64, 96, 128, 160, 256, 512, 768, 1024}) {
                std::snprintf(text, sizeof text, "%d", n);
                menu.append(0, n + 1, text);
            }
            checked = int32_t(std::lround(v * 1023.0f)) + 2;
            scale = 1023.0f;
            offset = 2;
            break;
        case MenuKind::PartVoices:
            // The part whose row was clicked, which need not be the current one.
            if (plugin->getParameterValue(partTag((index - 17) / kPartStride, kChanMode)) >= 0.5f) {
                menu.append(0, 2, "1");
            } else {
                menu.append(0, 1, "Mono Legato");
                menu.append(0, 2, "Mono Retrigger");
                menu.appendSeparator();
            }
            for (int n : {2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64}) {
                std::snprintf(text, sizeof text, "%d", n);
                menu.append(0, n + 1, text);
            }
            checked = int32_t(std::lround(v * 64.0f)) + 1;
            scale = 64.0f;
            offset = 1;
            break;
        case MenuKind::Semitones:
            // Four columns from -37 down, "0" alone, then four columns up to 48.
            for (int column = 0; column < 4; ++column)
                for (int i = 0; i < 12; ++i) {
                    const int s = -37 + 12 * column - i;
                    std::snprintf(text, sizeof text, "%+d", s);
                    menu.append(i == 0 && column > 0 ? uint32_t(kPodoMfMenuBarBreak) : 0u, s + 49, text);
                }
            menu.append(kPodoMfMenuBarBreak, 49, "0");
            for (int s = 1; s <= 48; ++s) {
                std::snprintf(text, sizeof text, "%+d", s);
                menu.append(s % 12 == 1 ? uint32_t(kPodoMfMenuBarBreak) : 0u, s + 49, text);
            }
            checked = int32_t(std::lround(v * 96.0f)) + 1;
            scale = 96.0f;
            offset = 1;
            break;
        case MenuKind::Notes:
            // One column per octave, B at the top; 128 to 131 hold blank places.
            for (int octave = 0; octave < 11; ++octave)
                for (int i = 0; i < 12; ++i) {
                    const int note = 12 * octave + 11 - i;
                    const uint32_t flags = i == 0 && octave > 0 ? uint32_t(kPodoMfMenuBarBreak) : 0u;
                    if (note > 127) {
                        menu.append(flags | kPodoMfDisabled, 0, " ");
                        continue;
                    }
                    noteName(note, text, sizeof text);
                    menu.append(flags, note + 1, text);
                }
            checked = int32_t(std::lround(v * 127.0f)) + 1;
            scale = 127.0f;
            offset = 1;
            break;
    }
    menu.check(checked, true);
    const int32_t id = trackMenu(menu, at);
    // A menu closed without a choice changes nothing.
    if (id <= 0) return;
    setParam(index, float(id - offset) / scale);
}

void VelisaEditor::showTuningMenu(CControl* at) {
    if (!frame) return;
    podoPlainMenu menu(frame->getWindow());
    for (int i = 0; i < 8; ++i) menu.append(0, i + 1, VelisaTables::scaleName(i));
    menu.appendSeparator();
    char text[32];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(text, sizeof text, "User Tuning Scale %d", i + 1);
        menu.append(0, i + 9, text);
    }
    menu.check(VelisaShared::config().tuningScale + 1, true);
    const int32_t id = trackMenu(menu, at);
    if (id <= 0) return;
    VelisaTables::applyScale(VelisaShared::config(), id - 1);
    showSetup();
}

void VelisaEditor::setGlobalDirect(int index, float v) {
    if (plugin) plugin->applyParameter(index, v);
}

void VelisaEditor::stepSemitone(int index, int step) {
    if (!plugin) return;
    int n = int(std::lround(plugin->getParameterValue(index) * 96.0f)) - 48 + step;
    n = n < -48 ? -48 : n > 48 ? 48 : n;
    setParam(index, float(n + 48) / 96.0f);
}

namespace {
const CColor kPatchColours[5] = {
    {119, 136, 170, 255}, {10, 22, 71, 255}, {0, 51, 238, 255}, {5, 119, 5, 255}, {238, 17, 0, 255}};
const CColor kCategoryColours[5] = {
    {119, 136, 170, 255}, {10, 22, 71, 255}, {0, 51, 238, 255}, {0, 119, 0, 255}, {238, 17, 0, 255}};
const CColor kSelectedNumber{153, 153, 187, 255};
CColor rowColour(int row) {
    return row % 2 ? CColor{220, 220, 230, 255} : CColor{210, 210, 230, 255};
}
int mark(int m) {
    return m < 0 || m > 4 ? 1 : m;
}
void colourRow(CControl* number, CControl* name, CColor font, CColor back, CColor numberFont,
               CColor numberBack) {
    if (auto* l = dynamic_cast<vgcLabel*>(name)) {
        l->setTransparency(false);
        l->setFontColor(font);
        l->setBackColor(back);
        l->setDirty();
    }
    if (auto* l = dynamic_cast<vgcLabel*>(number)) {
        l->setTransparency(false);
        l->setFontColor(numberFont);
        l->setBackColor(numberBack);
        l->setDirty();
    }
}
}  // namespace

int VelisaEditor::currentCategoryIndex() const {
    if (!plugin) return -1;
    const int number = VelisaProgram::getI16(plugin->programData(), VelisaProgram::partRecord(part) + 24);
    const VelisaPatchLibrary& lib = velisaPatches();
    if (number < 0 || number >= kVelisaMaxCategories) return -1;
    const int index = lib.categoryIndex[number];
    return index >= 0 && static_cast<std::size_t>(index) < lib.categories.size() &&
                   lib.categories[static_cast<std::size_t>(index)].number == number
               ? index
               : -1;
}

int VelisaEditor::currentPatchIndex() const {
    return plugin ? VelisaProgram::getI16(plugin->programData(), VelisaProgram::partRecord(part) + 26) : -1;
}

void VelisaEditor::colourCategoryRow(int row, bool selected) {
    const auto& cats = velisaPatches().categories;
    if (row < 0 || row >= 32 || static_cast<std::size_t>(row) >= cats.size()) return;
    const CColor c = kCategoryColours[mark(cats[static_cast<std::size_t>(row)].colourClass)];
    if (selected)
        colourRow(categoryNumbers[row], categoryNames[row], rowColour(row), c, kSelectedNumber, c);
    else
        colourRow(categoryNumbers[row], categoryNames[row], c, rowColour(row), kRowNumber, rowColour(row));
}

void VelisaEditor::colourPatchRow(int row, bool selected) {
    if (row < 0 || row >= 128 || selCategory < 0) return;
    const auto& patches = velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches;
    if (static_cast<std::size_t>(row) >= patches.size()) {
        colourRow(patchNumbers[row], patchNames[row], rowColour(row), rowColour(row), rowColour(row),
                  rowColour(row));
        return;
    }
    const CColor c = kPatchColours[mark(patches[static_cast<std::size_t>(row)].colour)];
    if (selected)
        colourRow(patchNumbers[row], patchNames[row], rowColour(row), c, kSelectedNumber, c);
    else
        colourRow(patchNumbers[row], patchNames[row], c, rowColour(row), kRowNumber, rowColour(row));
}

void VelisaEditor::selectCategory(int index) {
    const auto& cats = velisaPatches().categories;
    if (index < 0) {
        for (int r = 0; r < 32; ++r) colourCategoryRow(r, false);
        index = currentCategoryIndex();
    }
    if (index < 0 || static_cast<std::size_t>(index) >= cats.size()) return;
    if (index != selCategory) {
        colourCategoryRow(selCategory, false);
        selCategory = index;
        selPatch = -1;
        const auto& patches = cats[static_cast<std::size_t>(index)].patches;
        for (int r = 0; r < 128; ++r) {
            const bool used = static_cast<std::size_t>(r) < patches.size();
            if (auto* l = dynamic_cast<vgcLabel*>(patchNames[r]))
                l->setText(used ? patches[static_cast<std::size_t>(r)].name : "");
            for (CControl* c : {patchNumbers[r], patchNames[r]})
                if (c) c->setMouseEnabled(used);
            colourPatchRow(r, false);
        }
    }
    colourCategoryRow(selCategory, true);
}

void VelisaEditor::selectPatch(int index, bool load, bool noLoad) {
    if (selCategory < 0) selectCategory(-1);
    if (selCategory < 0) return;
    const int count = int(velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches.size());
    if (count <= 0) return;
    if (index < 0) index = currentPatchIndex();
    index = std::clamp(index, 0, count - 1);
    colourPatchRow(selPatch, false);
    selPatch = index;
    colourPatchRow(selPatch, true);
    if ((VelisaShared::config().loadOnSelect || load) && !noLoad) loadSelectedPatch();
    refreshStrips(-1);
    if (shown == kBrowser && frame) frame->setDirty();
}

void VelisaEditor::loadSelectedPatch() {
    if (!plugin || selCategory < 0 || selPatch < 0) return;
    updatesEnabled = false;
    plugin->loadPatch(part, selCategory, selPatch);
    updatesEnabled = true;
    clearStatus();
    redrawPending = true;
}

void VelisaEditor::stepPatch(int delta, bool load) {
    if (selCategory < 0) selectPatch(-1, false, true);
    if (selCategory < 0) return;
    const auto& cats = velisaPatches().categories;
    auto count = [&](int c) { return int(cats[static_cast<std::size_t>(c)].patches.size()); };
    int category = selCategory, index = selPatch + delta;
    if (index < 0) {
        if (selPatch == 0 && category > 0) {
            --category;
            index = count(category) - 1;
        } else {
            index = 0;
        }
    } else if (index >= count(category)) {
        if (selPatch == count(category) - 1 && static_cast<std::size_t>(category) + 1 < cats.size()) {
            ++category;
            index = 0;
        } else {
            index = count(category) - 1;
        }
    }
    if (category != selCategory) selectCategory(category);
    selectPatch(index, load, !load);
}

void VelisaEditor::setPatchColor(int patch, int m, bool save) {
    if (selCategory < 0 || patch < 0) return;
    auto& patches = velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches;
    if (static_cast<std::size_t>(patch) >= patches.size()) return;
    patches[static_cast<std::size_t>(patch)].colour = static_cast<int16_t>(mark(m));
    colourPatchRow(patch, patch == selPatch);
    selPatch = -1;
    selectPatch(-1, false, false);
    if (save && plugin)
        velisaPatches().savePatchColors(
            plugin->userPath(), [this](const char* text, const char* detail) { showErrorBox(text, detail); });
}

void VelisaEditor::refreshLibrary() {
    selCategory = selPatch = -1;
    selectCategory(-1);
    selectPatch(-1, false, true);
}

void VelisaEditor::copyPatchToLast() {
    if (selCategory < 0 || selPatch < 0 || !plugin || !confirm("COPY THIS PATCH TO LAST!!!")) return;
    if (velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches.size() >= 128) return;
    // What is stored is what was selected, not whatever the part held.
    loadSelectedPatch();
    {
        // A program change on the audio thread reads the list.
        std::lock_guard<std::mutex> g(velisaPatchLock());
        plugin->storePatch(selCategory, -1, false);
    }
    refreshLibrary();
}

void VelisaEditor::deleteSelectedPatch() {
    if (selCategory < 0 || selPatch < 0 || !confirm("DELETE THIS PATCH!!!")) return;
    if (velisaPatches().categories[static_cast<std::size_t>(selCategory)].patches.size() <= 1) return;
    {
        std::lock_guard<std::mutex> g(velisaPatchLock());
        velisaPatches().deletePatch(selCategory, selPatch);
    }
    refreshLibrary();
}

void VelisaEditor::sortSelectedCategory() {
    if (selCategory < 0 || !confirm("SORT PATCHES IN THIS CATEGORY!!!")) return;
    {
        std::lock_guard<std::mutex> g(velisaPatchLock());
        velisaPatches().sortCategory(selCategory);
    }
    refreshLibrary();
}

bool VelisaEditor::browserKey(const vst2::VstKeyCode& key, uint8_t mod) {
    if (mod != 0) return false;
    const bool step = VelisaShared::config().loadOnSelect;
    switch (key.virt) {
        case VKEY_RETURN:
        case VKEY_ENTER:
            if (selCategory < 0) selectPatch(-1, false, true);
            loadSelectedPatch();
            return true;
        case VKEY_LEFT:
        case VKEY_RIGHT:
        case VKEY_UP:
        case VKEY_DOWN: {
            if (selCategory < 0) selectPatch(-1, false, true);
            if (selCategory < 0) return true;
            const int d = key.virt == VKEY_LEFT    ? -32
                          : key.virt == VKEY_RIGHT ? 32
                          : key.virt == VKEY_UP    ? -1
                                                   : 1;
            // Within the category: the ends hold.
            selectPatch(std::max(0, selPatch + d), step, !step);
            return true;
        }
        case VKEY_PAGEUP:
        case VKEY_PAGEDOWN: {
            if (selCategory < 0) selectPatch(-1, false, true);
            const int to = selCategory + (key.virt == VKEY_PAGEUP ? -1 : 1);
            if (to >= 0 && static_cast<std::size_t>(to) < velisaPatches().categories.size()) {
                const int old = selPatch;
                selectCategory(to);
                selectPatch(old, false, false);
            }
            return true;
        }
        default:
            break;
    }
    if (key.virt != 0) return false;
    const char c = char(key.character);
    if (c >= '1' && c <= '5') {
        setPatchColor(selPatch, c - '1', true);
        return true;
    }
    if (c == 'f') {
        VelisaConfig& cfg = VelisaShared::config();
        cfg.loadOnSelect = cfg.loadOnSelect ? 0 : 1;
        if (loadOnSelect) loadOnSelect->setValue(cfg.loadOnSelect ? 1.0f : 0.0f);
        return true;
    }
    return false;
}

void VelisaEditor::setInitialPreset() {
    if (selCategory < 0 || selPatch < 0 || !confirm("Set as Initial Preset")) return;
    char value[16];
    std::snprintf(value, sizeof value, "%03d%03d",
                  velisaPatches().categories[static_cast<std::size_t>(selCategory)].number, selPatch);
    // Only the user's part of the key store is ours to write.
    if (!writeRegistryString(true, "Initial Preset", "Velisa", "Quorvin", value))
        showErrorBox("failed to set as initial preset", value);
}

void VelisaEditor::overwriteAll() {
    if (!plugin || !confirm("OVERWRITE ALL PATCHES & ALL WAVETABLES & ALL SAMPLES!!!")) return;
    auto error = [this](const char* text, const char* detail) { showErrorBox(text, detail); };
    // Into the user folder: the install folder may not be ours to write.
    const char* folder = plugin->userPath();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (velisaPatches().savePatchFile(folder, error) && velisaLibrary().saveWavetableFile(folder, error))
        velisaLibrary().saveSampleFile(folder, error);
}

int VelisaEditor::stepIndex(int lane, int step) const {
    const int section = int(std::lround(partValue(kSeqPart) * 3.0f));
    return partTag(part, 48 + 130 * lane + 2 * (16 * section + step));
}

namespace {
// Shift with the cursor on an edge of the selection moves that edge; on both,
// the one in the direction of travel.
void moveSelectionEdge(int& first, int& last, int cursor, int to, int delta) {
    const bool onFirst = cursor == first, onLast = cursor == last;
    if (onFirst && onLast)
        (delta > 0 ? last : first) = to;
    else if (onLast)
        last = to;
    else if (onFirst)
        first = to;
}
}  // namespace

void VelisaEditor::moveCursorLane(int delta, bool extend) {
    if (curLane < 0) {
        curLane = curStep = 0;
        sel = {};
    }
    const int to = std::clamp(curLane + delta, 0, 4);
    if (extend) {
        moveSelectionEdge(sel.firstLane, sel.lastLane, curLane, to, delta);
    } else {
        sel = {to, to, curStep, curStep};
    }
    curLane = to;
    refreshStepLights(-1, -1);
    refreshLaneColours(-1);
}

void VelisaEditor::moveCursorStep(int delta, bool extend) {
    if (curLane < 0) {
        curLane = curStep = 0;
        sel = {};
    }
    const int to = std::clamp(curStep + delta, 0, 15);
    if (extend) {
        moveSelectionEdge(sel.firstStep, sel.lastStep, curStep, to, delta);
    } else {
        sel = {curLane, curLane, to, to};
    }
    curStep = to;
    refreshStepLights(-1, -1);
    refreshLaneColours(-1);
}

void VelisaEditor::transposeSteps(int delta) {
    if (!plugin) return;
    for (int lane = sel.firstLane; lane <= sel.lastLane; ++lane)
        for (int step = sel.firstStep; step <= sel.lastStep; ++step) {
            const int index = stepIndex(lane, step);
            const int code = int(std::lround(plugin->getParameterValue(index) * 100.0f)) - 48;
            if (code < -48 || code > 48) continue;
            // A note stops at +48: above it lie the tie and rest codes.
            const int to = std::clamp(code + delta, -48, 48);
            if (to != code) plugin->applyParameter(index, float(to + 48) / 100.0f);
        }
}

void VelisaEditor::setStepCodes(int code) {
    if (!plugin) return;
    for (int lane = sel.firstLane; lane <= sel.lastLane; ++lane)
        for (int step = sel.firstStep; step <= sel.lastStep; ++step) {
            const int index = stepIndex(lane, step);
            const bool wasRest = std::lround(plugin->getParameterValue(index) * 100.0f) == 100;
            plugin->applyParameter(index, float(code + 48) / 100.0f);
            if (code == 52)
                plugin->applyParameter(index + 1, 0.0f);
            else if (code <= 48 && wasRest)
                plugin->applyParameter(index + 1, 1.0f);
        }
}

bool VelisaEditor::sequencerKey(const vst2::VstKeyCode& key, uint8_t mod) {
    const bool shift = mod & MODIFIER_SHIFT, alt = mod & MODIFIER_ALTERNATE;
    switch (key.virt) {
        case VKEY_LEFT:
        case VKEY_RIGHT:
            moveCursorStep(key.virt == VKEY_LEFT ? -1 : 1, shift);
            return true;
        case VKEY_UP:
        case VKEY_DOWN:
            moveCursorLane(key.virt == VKEY_UP ? -1 : 1, shift);
            return true;
        default:
            break;
    }
    if (patternKey(key, mod)) return true;
    if (curLane < 0 || (mod & MODIFIER_CONTROL)) return false;
    if (key.virt == VKEY_PAGEUP || key.virt == VKEY_PAGEDOWN) {
        transposeSteps((key.virt == VKEY_PAGEUP ? 1 : -1) * (alt ? 12 : 1));
        return true;
    }
    if (key.virt == VKEY_DELETE) {
        setStepCodes(52);
        return true;
    }
    if (key.virt != 0) return false;
    const char c = char(key.character);
    if (c >= '0' && c <= '9') {
        setStepCodes(alt ? -(c - '0') : c - '0');
        return true;
    }
    const int code = c == '=' ? 49 : c == '\\' ? 50 : c == '-' ? 51 : c == '`' || c == 'o' ? 52 : 0;
    if (!code) return false;
    setStepCodes(code);
    return true;
}

bool VelisaEditor::onKeyUp(vst2::VstKeyCode& key) {
    if (!VelisaShared::config().keyboardControl || shown != kBrowser || key.modifier != 0) return false;
    const uint8_t v = key.virt;
    if (v != VKEY_LEFT && v != VKEY_RIGHT && v != VKEY_UP && v != VKEY_DOWN && v != VKEY_PAGEUP &&
        v != VKEY_PAGEDOWN)
        return false;
    if (VelisaShared::config().loadOnSelect) loadSelectedPatch();
    return true;
}

bool VelisaEditor::onKeyDown(vst2::VstKeyCode& key) {
    if (!VelisaShared::config().keyboardControl) return false;
    if (key.virt >= VKEY_NUMPAD0 && key.virt <= VKEY_NUMPAD9) return false;
    const char c = char(key.character);
    const uint8_t mod = key.modifier & (MODIFIER_SHIFT | MODIFIER_ALTERNATE | MODIFIER_CONTROL);
    auto taken = [&] {
        podoLog(1, true, "onKeyDown: %d %d(%c)", key.virt, key.character, c);
        return true;
    };
    if (!opened) return false;
    if (mod == 0) {
        if (key.virt == VKEY_ESCAPE || (key.virt == 0 && c == 'z')) {
            taken();
            panic();
            return true;
        }
        if (key.virt == VKEY_HOME || key.virt == VKEY_END) {
            taken();
            const bool load = VelisaShared::config().stepLoads;
            stepPatch(key.virt == VKEY_HOME ? -1 : 1, load);
            return true;
        }
        if (key.virt == VKEY_F1) {
            taken();
            std::string manual = plugin ? plugin->appPath() : "";
            openUrl((manual + "Velisa.pdf").c_str());
            return true;
        }
        if (key.virt == 0) {
            int page = -1;
            switch (c) {
                case 'm':
                    page = 0;
                    break;
                case 'p':
                    page = 1;
                    break;
                case 's':
                    page = 2;
                    break;
                case 'e':
                    page = 3;
                    break;
                case 'u':
                    page = 4;
                    break;
                case 'a':
                    taken();
                    setGlobal(5, 1.0f - global(5));
                    return true;
                case 'v':
                    taken();
                    showSaveMenu();
                    return true;
                case 't':
                    taken();
                    setGlobal(4, global(4) >= 0.5f ? 0.0f : 1.0f);
                    return true;
                case 'q':
                    taken();
                    if (plugin)
                        plugin->applyParameter(partTag(part, kSeqOn),
                                               partValue(kSeqOn) >= 0.5f ? 0.0f : 1.0f);
                    return true;
                case 'i': {
                    taken();
                    VelisaConfig& cfg = VelisaShared::config();
                    cfg.showCaptions = cfg.showCaptions ? 0 : 1;
                    saveConfig();
                    refreshAll(true);
                    if (shown == kSetup) showSetup();
                    return true;
                }
                case '0':
                case '9':
                    if (shown != kMixer || !plugin) break;
                    taken();
                    for (int p = 0; p < 16; ++p) {
                        if (plugin->getParameterValue(partTag(p, kChanOn)) < 0.5f) continue;
                        float v = plugin->getParameterValue(partTag(p, kChanVolume)) *
                                  (c == '0' ? 1.0050251f : 0.995f);
                        plugin->applyParameter(partTag(p, kChanVolume), v < 0 ? 0 : v > 1 ? 1 : v);
                    }
                    return true;
                default:
                    break;
            }
            if (page >= 0) {
                taken();
                setGlobal(6, 0.25f * float(page));
                showPage(page);
                return true;
            }
        }
    }
    if (mod == (MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALTERNATE) && key.virt == 0 &&
        (c == 'v' || c == 'V')) {
        taken();
        overwriteAll();
        return true;
    }
    if (mod == (MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALTERNATE) && key.virt == VKEY_TAB) {
        taken();
        if (selCategory < 0) selectPatch(-1, false, true);
        showMoveMenu(selCategory, selPatch);
        return true;
    }
    if (mod == (MODIFIER_CONTROL | MODIFIER_SHIFT | MODIFIER_ALTERNATE) &&
        (key.virt == VKEY_INSERT || key.virt == VKEY_DELETE || (key.virt == 0 && (c == 'o' || c == 'O')))) {
        taken();
        if (selCategory < 0) selectPatch(-1, false, true);
        if (key.virt == VKEY_INSERT)
            copyPatchToLast();
        else if (key.virt == VKEY_DELETE)
            deleteSelectedPatch();
        else
            sortSelectedCategory();
        return true;
    }
    if (mod == MODIFIER_CONTROL && shown == kBrowser && key.virt == 0 && c == 'i') {
        taken();
        setInitialPreset();
        return true;
    }
    if (mod == MODIFIER_CONTROL && (key.virt == VKEY_UP || key.virt == VKEY_DOWN)) {
        taken();
        const int p = part + (key.virt == VKEY_UP ? -1 : 1);
        setCurrentPart(p < 0 ? 0 : p > 15 ? 15 : p);
        return true;
    }
    if (shown == kSequencer && sequencerKey(key, mod)) return taken();
    if (shown == kBrowser && browserKey(key, mod)) return taken();
    return false;
}

void VelisaEditor::buildControls() {
    VelisaTables::buildEnvelopeCurve();
    logMessage(6, "init");
    // Every bitmap of the table, so that a missing one shows at once.
    for (int32_t id : {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008}) bitmap(id);
    for (int32_t id = 10101; id <= 10194; ++id) bitmap(id);
    for (int32_t id : {10201, 10202, 10301, 10302, 10303, 10401, 10402, 10403, 10404, 10405}) bitmap(id);
    for (int32_t id = 10411; id <= 10414; ++id) bitmap(id), bitmap(id + 10), bitmap(id + 20), bitmap(id + 30);
    for (int32_t id = 10501; id <= 10518; ++id) bitmap(id);
    logMessage(6, "bmp");
    logMessage(6, "zero2");
    buildStrips();
    buildMixer();
    buildBrowser();
    buildSequencer();
    buildEditPanel();
    buildSetup();
    // Buttons on bitmaps with a key colour leave it out.
    auto keyed = [](const std::vector<CView*>& list) {
        for (CView* v : list)
            if (auto* c = dynamic_cast<CControl*>(v);
                c && c->getBackground() && c->getBackground()->getResourceID() > 10008 &&
                (dynamic_cast<COnOffButton*>(v) || dynamic_cast<CKickButton*>(v)))
                c->setTransparency(true);
    };
    for (auto* list : {&channelViews, &keyboardViews, &statusViews}) keyed(*list);
    for (auto& list : panelViews) keyed(list);
    indexControls();
    built = true;
}

void VelisaEditor::buildStrips() {
    auto& ch = channelViews;
    for (int p = 0; p < 16; ++p) {
        const CCoord y = 26 * p;
        CBitmap* part = bitmap(10101 + p);
        keep(ch, new COnOffButton(frameAt(part, 31, y + 26, 2), this, partTag(p, kChanOn), part));
        CBitmap* light = bitmap(10117);
        activityLights[p] =
            keep(ch, new vgcPushButtonOv(frameAt(light, 47, y + 36, 2), this, kCmdActivity + p, light, 0));
        CBitmap* link = bitmap(10118);
        keep(ch, new COnOffButton(frameAt(link, 46, y + 15, 2), this, partTag(p, kChanLink), link));
        CBitmap* mode = bitmap(10179);
        modeButtons[p] =
            keep(ch, new COnOffButton(frameAt(mode, 57, y + 29, 2), this, partTag(p, kChanMode), mode));
        CBitmap* name = bitmap(10501);
        auto* field =
            keep(ch, new vgcTextFieldOv(frameAt(name, 69, y + 29, 1), this, kCmdPartName + p, "", name, 0));
        field->setHoriAlign(kLeftText);
        field->setFont(4);
        partNames[p] = field;
        CBitmap* meter = bitmap(10401);
        partMeters[p] = keep(ch, new vgcLevelMeter(frameAt(meter, 57, y + 45, 2), nullptr, -1, meter));
    }

    auto& kb = keyboardViews;
    CBitmap* sw = bitmap(10201);
    keep(kb, new vgcSwitchOv(frameAt(sw, 20, 45, 4), this, 5, sw, 1));
    for (int i = 0; i < 4; ++i) {
        CBitmap* m = bitmap(i < 2 ? 10402 : 10403);
        outputMeters[i] = keep(kb, new vgcLevelMeter(frameAt(m, 58, 47 + 2 * i, 2), this, kCmdMeters, m));
    }
    CBitmap* clip = bitmap(10125);
    clipLights[0] = keep(kb, new vgcPushButtonOv(frameAt(clip, 147, 47, 2), this, kCmdMeters, clip, 0));
    clipLights[1] = keep(kb, new vgcPushButtonOv(frameAt(clip, 147, 51, 2), this, kCmdMeters, clip, 0));
    auto* master =
        keep(kb, new vgcHSliderOv(sized(164, 46, 85, 13), this, 0, bitmap(10424), bitmap(10414), 1));
    master->setDefaultValue(0.7071068f);
    tempoLight = keep(kb, new vgcSwitchOv(frameAt(sw, 265, 45, 4), this, kCmdPanic, sw, 0));
    CBitmap* category = bitmap(10509);
    auto* cat = keep(kb, new vgcLabel(frameAt(category, 326, 43, 1), this, kCmdCategory, category, ""));
    cat->setFontColor(kNameColour);
    categoryName = cat;
    CBitmap* program = bitmap(10510);
    auto* prog =
        keep(kb, new vgcTextFieldOv(frameAt(program, 326, 54, 1), this, kCmdProgramName, "", program, 0));
    prog->setFontColor(kNameColour);
    programName = prog;
    CBitmap *prev = bitmap(10152), *next = bitmap(10153);
    keep(kb, new vgcPushButtonOv(frameAt(prev, 305, 43, 2), this, kCmdPrevious, prev, 0));
    keep(kb, new vgcPushButtonOv(frameAt(next, 423, 43, 2), this, kCmdNext, next, 0));
    for (int i = 0; i < 5; ++i)
        pageButtons[i] = keep(kb, new vgcSwitch(frameAt(sw, 447 + 30 * i, 45, 4), this, kCmdPage + i, sw));
    CBitmap* save = bitmap(10119);
    keep(kb, new vgcPushButtonOv(frameAt(save, 612, 45, 2), this, kCmdSave, save, 0));
    CBitmap *wheelHandle = bitmap(10443), *wheelBack = bitmap(10433);
    pitchWheel =
        keep(kb, new vgcVSlider(vtrackAt(wheelBack, 106, 94), this, kCmdPitchBend, wheelHandle, wheelBack));
    pitchWheel->setValue(0.5f);
    pitchWheel->setDefaultValue(0.5f);
    auto* mod =
        keep(kb, new vgcVSlider(vtrackAt(wheelBack, 123, 94), this, kCmdModWheel, wheelHandle, wheelBack));
    mod->setDefaultValue(0);
    modWheel = mod;

    // The keyboard: notes 21 to 108; a white key has an upper and a lower part.
    static constexpr int kUpperX[12] = {0, 7, 13, 20, 26, 33, 40, 46, 52, 58, 64, 70};
    static constexpr int kUpperW[12] = {7, 6, 7, 6, 7, 7, 6, 6, 6, 6, 6, 7};
    static constexpr int32_t kUpperImage[12] = {10160, 10164, 10160, 10164, 10161, 10160,
                                                10164, 10162, 10164, 10162, 10164, 10161};
    static constexpr int kLowerX[12] = {0, -1, 11, -1, 22, 33, -1, 44, -1, 55, -1, 66};
    static constexpr int32_t kLowerImage[12] = {10166, 0,     10167, 0,     10168, 10166,
                                                0,     10169, 0,     10170, 0,     10168};
    auto key = [&](int32_t tag, CCoord x, CCoord y, CCoord w, CCoord h, int32_t image) {
        keep(kb, new vgcKeyButton(sized(x, y, w, h), this, tag, bitmap(image)));
    };
    auto lowerWidth = [&](int32_t image) { return bitmap(image)->getWidth(); };
    key(kCmdKey + 0, 149, 78, 9, 45, 10159);
    key(kCmdKey + 0, 149, 123, lowerWidth(10165), 23, 10165);
    key(kCmdKey + 1, 158, 78, 6, 45, 10164);
    key(kCmdKey + 2, 164, 78, 7, 45, 10161);
    key(kCmdKey + 2, 160, 123, lowerWidth(10168), 23, 10168);
    for (int note = 24; note < 108; ++note) {
        const int n = (note - 24) % 12;
        const CCoord x0 = 171 + 77 * ((note - 24) / 12);
        const int32_t tag = kCmdKey + note - 21;
        key(tag, x0 + kUpperX[n], 78, kUpperW[n], 45, kUpperImage[n]);
        if (kLowerX[n] >= 0) key(tag, x0 + kLowerX[n], 123, lowerWidth(kLowerImage[n]), 23, kLowerImage[n]);
    }
    key(kCmdKey + 87, 710, 78, 11, 45, 10163);
    key(kCmdKey + 87, 710, 123, lowerWidth(10171), 23, 10171);

    buildStatusBlock(statusViews);
}

void VelisaEditor::buildStatusBlock(std::vector<CView*>& list) {
    CBitmap *statusName = bitmap(10504), *statusValue = bitmap(10503);
    this->statusName = keep(list, new vgcLabel(sized(399, 260, 154, 11), nullptr, -1, statusName, ""));
    auto* value =
        keep(list, new vgcTextFieldOv(sized(398, 272, 142, 11), this, kCmdStatusValue, "", statusValue, 0));
    value->setHoriAlign(kRightText);
    value->setMouseEnabled(false);
    this->statusValue = value;
    CBitmap *knob = bitmap(10301), *handle = bitmap(10423), *track = bitmap(10413);
    struct Effect {
        int32_t onTag, onImage, firstKnob, levelTag;
        CCoord y;
        float defaults[4];
    };
    const Effect effects[2] = {{7, 10120, 9, 12, 310, {0, 1, 1, 0.7071068f}},
                               {8, 10121, 13, 16, 375, {0, 0.25f, 0.5f, 0.5f}}};
    for (const Effect& e : effects) {
        CBitmap* on = bitmap(e.onImage);
        keep(list, new vgcToggleButtonOv(frameAt(on, 398, e.y, 2), this, e.onTag, on, 1));
        for (int i = 0; i < 3; ++i) {
            const CCoord x = 416 + 47 * i, y = e.y + 19;
            auto* k = keep(list, new vgcKnobOv(frameAt(knob, x, y, 57), this, e.firstKnob + i, 57, knob, 1));
            k->setDefaultValue(e.defaults[i]);
            keep(list, new vgcHotSpot(sized(x - 7, y + 29, 39, 8), this, e.firstKnob + i));
        }
        auto* level =
            keep(list, new vgcHSliderOv(sized(444, e.y + 1, 81, 9), this, e.levelTag, handle, track, 1));
        level->setDefaultValue(e.defaults[3]);
        keep(list, new vgcHotSpot(sized(527, e.y + 1, 25, 8), this, e.levelTag));
    }
}

void VelisaEditor::buildMixerRow(std::vector<CView*>& list, int p, int y, bool untaggedLabels) {
    CBitmap* field = bitmap(10503);
    auto label = [&](CCoord x, CCoord yy, CCoord w, CCoord h, int32_t tag, CHoriTxtAlign align) {
        auto* l = keep(list, new vgcLabel(sized(x, yy, w, h), nullptr, untaggedLabels ? -1 : tag, field, ""));
        l->setHoriAlign(align);
    };
    auto spot = [&](CCoord x, CCoord w, int32_t tag) {
        keep(list, new vgcHotSpot(sized(x, y + 12, w, 8), this, tag));
    };
    auto* vol = keep(list, new vgcHSliderOv(sized(8, y, 83, 8), this, partTag(p, kChanVolume), bitmap(10421),
                                            bitmap(10411), 1));
    vol->setDefaultValue(0.7071068f);
    label(8, y + 9, 34, 9, partTag(p, kChanVolume), kRightText);
    keep(list,
         new vgcHSliderOv(sized(100, y, 47, 8), this, partTag(p, kChanPan), bitmap(10422), bitmap(10412), 1));
    label(100, y + 9, 27, 9, partTag(p, kChanPan), kCenterText);
    keep(list, new vgcLabel(sized(157, y, 31, 10), this, partTag(p, kChanVoiceLimit), field, ""));
    keep(list, new vgcLabelOv(sized(197, y, 31, 10), this, partTag(p, kChanTranspose), field, "", 1));
    auto* bus =
        keep(list, new vgcDropListOv(sized(237, y, 31, 10), this, partTag(p, kChanOutputBus), field, 1));
    bus->addEntry("main");
    bus->addEntry("sub");
    CBitmap* small = bitmap(10303);
    keep(list, new vgcKnobOv(frameAt(small, 276, y - 2, 57), this, partTag(p, kChanChorus), 57, small, 1));
    label(300, y, 27, 9, partTag(p, kChanChorus), kRightText);
    keep(list, new vgcKnobOv(frameAt(small, 334, y - 2, 57), this, partTag(p, kChanReverb), 57, small, 1));
    label(358, y, 27, 9, partTag(p, kChanReverb), kRightText);
    spot(67, 27, partTag(p, kChanVolume));
    spot(131, 19, partTag(p, kChanPan));
    spot(157, 31, partTag(p, kChanVoiceLimit));
    spot(197, 31, partTag(p, kChanTranspose));
    spot(297, 32, partTag(p, kChanChorus));
    spot(355, 32, partTag(p, kChanReverb));
}

void VelisaEditor::buildMixer() {
    auto& list = panelViews[kMixer];
    for (int p = 0; p < 16; ++p) buildMixerRow(list, p, 29 + 26 * p, false);
    CBitmap* field = bitmap(10503);
    tempoField = keep(list, new vgcTextFieldOv(sized(432, 168, 51, 11), this, kCmdTempo, "", field, 0));
    CBitmap* follow = bitmap(10122);
    followButton = keep(list, new COnOffButton(frameAt(follow, 509, 168, 2), this, kCmdFollowTempo, follow));
    keep(list, new vgcLabel(sized(432, 186, 43, 11), this, 3, field, ""));
    keep(list, new vgcLabel(sized(491, 186, 26, 11), this, kCmdVoices, field, ""));
    keep(list, new vgcLabel(sized(527, 186, 26, 11), this, kCmdVoices, field, ""));
    keep(list, new vgcLabelOv(sized(432, 204, 61, 11), this, 2, field, "", 1));
    auto* tune = keep(list, new vgcTextFieldOv(sized(432, 222, 51, 11), this, 1, "", field, 1));
    tune->setFontColor(CColor{0, 0, 0, 255});
    CBitmap *ifx = bitmap(10123), *gm = bitmap(10124);
    keep(list, new vgcToggleButtonOv(frameAt(ifx, 509, 204, 2), this, 4, ifx, 1));
    keep(list, new vgcPushButtonOv(frameAt(gm, 509, 222, 2), this, kCmdGmDefault, gm, 0));
    // The EditPanel pages share a channel row at y 419, re-tagged to the current part.
    for (int page : {kEditMelody, kEditDrum}) buildMixerRow(panelViews[page], 0, 419, true);
}

void VelisaEditor::buildBrowser() {
    auto& list = panelViews[kBrowser];
    // The category rows come with the library the browser shows.
    for (int e = 0; e < 128; ++e) {
        const CCoord x = 4 + 110 * (e / 32), y = 25 + 13 * (e % 32);
        char number[8];
        std::snprintf(number, sizeof number, "%03d", e);
        // The rows lie on the panel's own art.
        auto* num = keep(list, new vgcLabel(sized(x, y, 20, 12), this, kCmdPatchRow + e, nullptr, number));
        num->setHoriAlign(kRightText);
        num->setFontColor(kRowNumber);
        num->setFont(4);
        num->setTransparency(true);
        auto* name = keep(list, new vgcLabel(sized(x + 20, y, 89, 12), this, kCmdPatchRow + e, nullptr, ""));
        name->setFont(4);
        name->setHoriAlign(kLeftText);
        name->setTransparency(true);
        patchNumbers[e] = num;
        patchNames[e] = name;
    }
    // One category row per category of the library, at most 32.
    const VelisaPatchLibrary& lib = velisaPatches();
    for (std::size_t i = 0; i < lib.categories.size() && i < 32; ++i) {
        const CCoord y = 42 + 14 * CCoord(i);
        char number[8];
        std::snprintf(number, sizeof number, "%03d", int(lib.categories[i].number));
        const int32_t tag = kCmdCategoryRow + int32_t(i);
        auto* num = keep(list, new vgcLabel(sized(452, y, 20, 13), this, tag, nullptr, number));
        num->setHoriAlign(kRightText);
        num->setFontColor(kRowNumber);
        num->setFont(4);
        num->setTransparency(true);
        auto* name =
            keep(list, new vgcLabel(sized(472, y, 76, 13), this, tag, nullptr, lib.categories[i].name));
        name->setHoriAlign(kLeftText);
        name->setFont(4);
        name->setTransparency(true);
        categoryNumbers[i] = num;
        categoryNames[i] = name;
    }
    CBitmap* box = bitmap(10157);
    loadOnSelect = keep(list, new COnOffButton(frameAt(box, 452, 430, 2), this, kCmdLoadOnSelect, box));
}

void VelisaEditor::buildSequencer() {
    auto& list = panelViews[kSequencer];
    CBitmap *field = bitmap(10503), *knob = bitmap(10301);
    auto toggle = [&](int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        keep(list, new vgcToggleButtonOv(frameAt(b, x, y, 2), this, tag, b, 1));
    };
    auto push = [&](int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        keep(list, new vgcPushButtonOv(frameAt(b, x, y, 2), this, tag, b, 0));
    };
    auto menu = [&](CCoord x, CCoord y, CCoord w, int32_t tag, std::initializer_list<const char*> entries) {
        auto* m = keep(list, new vgcDropListOv(sized(x, y, w, 11), this, tag, field, 1));
        for (const char* e : entries) m->addEntry(e);
        return m;
    };
    toggle(10141, 10, 30, 37);
    push(10142, 61, 30, kCmdLoadPattern);
    push(10143, 112, 30, kCmdLoadPattern + 1);
    menu(10, 50, 60, 38, {"As Played", "Note Up", "Note Down"})->setFont(6);
    menu(118, 50, 38, 39, {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"});
    toggle(10144, 161, 50, 40);
    keep(list, new vgcKnobOv(frameAt(knob, 214, 32, 57), this, 41, 57, knob, 1));
    auto* length = menu(289, 50, 38, 42, {});
    length->setNbItemsPerColumn(16);
    for (int i = 1; i <= 64; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "%d", i);
        length->addEntry(text);
    }
    for (int i = 0; i < 4; ++i) {
        CBitmap* b = bitmap(10145 + i);
        keep(list, new COnOffButton(frameAt(b, 332 + 45 * i, 50, 2), this, kCmdSection + i, b));
    }
    menu(282, 30, 53, 44, {"BPM", "FIRST", "RETRIG"});
    toggle(10132, 341, 30, 45);
    keep(list, new vgcLabelOv(sized(434, 30, 37, 11), this, 46, field, "", 1));
    keep(list, new vgcKnobOv(frameAt(knob, 526, 32, 57), this, 47, 57, knob, 1));
    CBitmap *stepHandle = bitmap(10441), *stepTrack = bitmap(10431), *stepNote = bitmap(10505);
    for (int lane = 0; lane < 5; ++lane) {
        const CCoord y = 76 + 74 * lane;
        const int32_t first = 48 + 130 * lane;
        toggle(10154, 10, y + 13, 176 + 130 * lane);
        push(10155, 70, y, kCmdLoadLane + lane);
        push(10156, 104, y, kCmdSaveLane + lane);
        auto* note = keep(list, new vgcLabel(sized(10, y + 52, 27, 11), this, 177 + 130 * lane, field, ""));
        note->setFont(6);
        for (int step = 0; step < 16; ++step) {
            const CCoord x = 46 + 32 * step;
            keep(list, new vgcVSlider(vtrackAt(stepTrack, x, y + 13), this, first + 1 + 2 * step, stepHandle,
                                      stepTrack));
            keep(list, new vgcLabel(frameAt(stepNote, x, y + 52, 1), this, first + 2 * step, stepNote, ""));
        }
    }
}

void VelisaEditor::buildInsertEffects(std::vector<CView*>& list) {
    static const char* const kTypes[] = {"OFF",
                                         "-",
                                         "S'FILTER 12",
                                         "S'FILTER 24",
                                         "3-BAND EQ",
                                         "-",
                                         "PEAK COMPRESSOR",
                                         "RMS COMPRESSOR",
                                         "-",
                                         "OVERDRIVE",
                                         "DISTORTION",
                                         "AMP DISTORTION",
                                         "-",
                                         "CRUSHER",
                                         "LP NOISE",
                                         "-",
                                         "STEREO IMAGE",
                                         "AUTO WAH",
                                         "-",
                                         "CHORUS",
                                         "FLANGER",
                                         "PHASER",
                                         "-",
                                         "TREMOLO",
                                         "AUTO PAN",
                                         "-",
                                         "DELAY",
                                         "STEREO DELAY",
                                         "PING-PONG DELAY",
                                         "-",
                                         "GATE REVERB",
                                         "ROOM REVERB",
                                         "HALL REVERB",
                                         "SPRING REVERB"};
    CBitmap *field = bitmap(10503), *knob = bitmap(10301);
    for (int slot = 0; slot < 2; ++slot) {
        const CCoord y = slot ? 156 : 88;
        CBitmap* on = bitmap(10126 + slot);
        keep(list, new vgcToggleButtonOv(frameAt(on, 386, y, 2), this, 27 + slot, on, 1));
        auto* type = keep(list, new vgcDropListOv(sized(433, y + 1, 105, 9), this, 29 + slot, field, 1));
        insertTypes.push_back(type);
        type->setFont(6);
        type->setNbItemsPerColumn(17);
        for (const char* t : kTypes) type->addEntry(t);
        for (int i = 0; i < 3; ++i) {
            keep(list, new vgcKnobOv(frameAt(knob, 404 + 47 * i, y + 19, 57), this, 31 + 3 * slot + i, 57,
                                     knob, 1));
            auto* value =
                keep(list, new vgcLabel(sized(400 + 47 * i, y + 49, 33, 9), nullptr, -1, field, ""));
            value->setFont(6);
            insertNameLabels.push_back(value);
        }
    }
}

void VelisaEditor::buildEditPanel() {
    for (int page : {kEditMelody, kEditDrum}) buildInsertEffects(panelViews[page]);
    buildMelodyPage();
    buildDrumPage();
}

namespace {

// Builds the controls of one panel list in the panel's coordinates.
struct PanelBuilder {
    VelisaEditor* editor;
    std::vector<CView*>& list;
    std::function<CBitmap*(int32_t)> bitmap;

    template <class T>
    T* keep(T* v) {
        list.push_back(v);
        return v;
    }
    COnOffButton* toggle(int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        return keep(new vgcToggleButtonOv(frameAt(b, x, y, 2), editor, tag, b, 1));
    }
    COnOffButton* onOff(int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        return keep(new COnOffButton(frameAt(b, x, y, 2), editor, tag, b));
    }
    CControl* push(int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        return keep(new vgcPushButtonOv(frameAt(b, x, y, 2), editor, tag, b, 0));
    }
    vgcKnobOv* knob(int32_t id, CCoord x, CCoord y, int32_t tag) {
        CBitmap* b = bitmap(id);
        return keep(new vgcKnobOv(frameAt(b, x, y, 57), editor, tag, 57, b, 1));
    }
    vgcDropListOv* menu(CCoord x, CCoord y, CCoord w, CCoord h, int32_t tag,
                        std::initializer_list<const char*> entries) {
        auto* m = keep(new vgcDropListOv(sized(x, y, w, h), editor, tag, bitmap(10503), 1));
        for (const char* e : entries) m->addEntry(e);
        return m;
    }
    vgcDropListOv* numbers(CCoord x, CCoord y, CCoord w, int32_t tag, int first, int last) {
        auto* m = menu(x, y, w, 11, tag, {});
        for (int i = first; i <= last; ++i) {
            char text[8];
            std::snprintf(text, sizeof text, "%d", i);
            m->addEntry(text);
        }
        return m;
    }
    vgcLabel* label(CCoord x, CCoord y, CCoord w, CCoord h, int32_t tag, bool small = false) {
        auto* l = keep(new vgcLabel(sized(x, y, w, h), tag >= 0 ? editor : nullptr, tag, bitmap(10503), ""));
        if (small) l->setFont(6);
        return l;
    }
    vgcLabelOv* overlayLabel(CCoord x, CCoord y, CCoord w, int32_t tag) {
        return keep(new vgcLabelOv(sized(x, y, w, 11), editor, tag, bitmap(10503), "", 1));
    }
    vgcHSliderDragOv* time(int32_t id, CCoord x, CCoord y, CCoord w, CCoord h, int32_t tag) {
        return keep(new vgcHSliderDragOv(sized(x, y, w, h), editor, tag, bitmap(id), nullptr, 1));
    }
    void spot(CCoord x, CCoord y, int32_t tag, CCoord w = 33, CCoord h = 8) {
        keep(new vgcHotSpot(sized(x, y, w, h), editor, tag));
    }
};

}  // namespace

void VelisaEditor::buildMelodyPage() {
    PanelBuilder b{this, panelViews[kEditMelody], [this](int32_t id) { return bitmap(id); }};
    b.label(469, 52, 30, 11, 698);
    b.label(509, 52, 30, 11, 699);
    b.numbers(328, 52, 30, 700, 0, 127)->setNbItemsPerColumn(16);
    b.numbers(368, 52, 30, 701, 0, 127)->setNbItemsPerColumn(16);
    b.numbers(235, 52, 22, 704, 0, 24)->setNbItemsPerColumn(12);
    b.knob(10301, 35, 371, 702);
    b.toggle(10128, 69, 369, 703);
    b.menu(58, 88, 62, 11, 705,
           {"SIN hi-lo", "SIN lo-hi", "TRI hi-lo", "TRI lo-hi", "SAW up", "SAW down", "SQR hi-lo",
            "SQR lo-hi", "RND glide", "RND hold"});
    for (int i = 0; i < 2; ++i) {
        CBitmap* bar = bitmap(10404 + i);
        lfoBars[i] = b.keep(new vgcLevelMeter(frameAt(bar, 24, 104 + 6 * i, 2), nullptr, -1, bar));
    }
    b.knob(10301, 37, 122, 709);
    b.knob(10301, 84, 122, 710);
    b.knob(10301, 37, 160, 706);
    b.knob(10301, 84, 160, 711);
    b.toggle(10129, 24, 202, 707);
    b.toggle(10130, 78, 202, 708);
    for (int osc = 0; osc < 2; ++osc) {
        const CCoord y = osc ? 136 : 88;
        b.label(182, y, 88, 11, 712 + osc, true);
        b.push(10133, 174, y + 1, kCmdWavePrevious + osc);
        b.push(10134, 270, y + 1, kCmdWavePrevious + 2 + osc);
        b.overlayLabel(217, y + 18, 24, 714 + osc);
        b.push(10133, 209, y + 19, kCmdSemitoneDown + osc);
        b.push(10134, 241, y + 19, kCmdSemitoneDown + 2 + osc);
        b.knob(10302, 290, y + 2, 716 + osc);
    }
    b.knob(10302, 335, 90, 718);
    b.knob(10301, 335, 138, 719);
    b.menu(157, 232, 30, 9, 720, {" -12 ", " -24 "});
    b.knob(10301, 153, 192, 721);
    b.knob(10301, 197, 192, 722);
    b.knob(10301, 241, 192, 723);
    b.knob(10302, 285, 192, 728);
    b.knob(10302, 329, 192, 731);
    b.knob(10301, 329, 232, 730);
    b.knob(10301, 329, 272, 729);
    // Filter envelope (tags from 724) and amplifier envelope (from 732), 94 lower.
    for (int env = 0; env < 2; ++env) {
        const int32_t first = env ? 732 : 724;
        const CCoord dy = env ? 94 : 0;
        const std::size_t under = b.list.size();
        auto* attack = b.time(10513, 156, 292 + dy, 32, 11, first);
        auto* decay = b.time(10514, 188, 292 + dy, 64, 11, first + 1);
        auto* release = b.time(10515, 265, 292 + dy, 41, 11, first + 3);
        CBitmap *handle = bitmap(10444), *track = bitmap(10434);
        b.keep(new vgcVSlider(sized(254, 245 + dy, 11, 59), this, first + 2, handle, track));
        envelopeGraphs[env][0] =
            b.keep(new vgcEnvelopeGraph(sized(156, 245 + dy, 98, 59), bitmap(10511), attack, decay));
        envelopeGraphs[env][1] =
            b.keep(new vgcEnvelopeGraph(sized(265, 245 + dy, 42, 59), bitmap(10511), release, nullptr));
        // The graphs lie under the sliders they move.
        std::rotate(b.list.begin() + long(under), b.list.end() - 2, b.list.end());
    }
    b.knob(10301, 329, 366, 736);
    b.toggle(10131, 24, 238, 737);
    b.toggle(10129, 24, 256, 738);
    b.toggle(10132, 24, 274, 740);
    b.knob(10301, 87, 246, 739);
    arpMenus[0] =
        b.menu(58, 292, 62, 11, 741,
               {"Up", "Down", "Up-Down", "Up-Down 2", "Down-Up", "Down-Up 2", "As Played", "Random"});
    arpMenus[1] = b.menu(58, 310, 62, 11, 742,
                         {"1/1D", "1/2D", "1/4D", "1/8D", "1/16D", "1/32D", "1/1", "1/2", "1/4", "1/8",
                          "1/16", "1/32", "1/1T", "1/2T", "1/4T", "1/8T", "1/16T", "1/32T"});
    arpMenus[2] = b.numbers(58, 328, 62, 743, 1, 6);
    b.spot(67, 387, 702, 32, 10);
    b.spot(33, 187, 706);
    b.spot(33, 149, 709);
    b.spot(80, 149, 710);
    b.spot(80, 187, 711);
    b.spot(175, 106, 714, 31, 11);
    b.spot(175, 154, 715, 31, 11);
    b.spot(258, 106, 716, 29, 10);
    b.spot(258, 154, 717, 29, 10);
    b.spot(331, 117, 718);
    b.spot(331, 128, 719);
    b.spot(149, 219, 721);
    b.spot(193, 219, 722);
    b.spot(237, 219, 723);
    b.spot(281, 219, 728);
    b.spot(325, 219, 731);
    b.spot(325, 259, 730);
    b.spot(325, 299, 729);
    b.spot(325, 393, 736);
    b.spot(83, 273, 739);
    b.spot(25, 310, 742, 31, 11);
    b.spot(25, 328, 743, 31, 11);
}

void VelisaEditor::buildDrumPage() {
    auto& drum = panelViews[kEditDrum];
    PanelBuilder b{this, drum, [this](int32_t id) { return bitmap(id); }};
    b.label(469, 52, 30, 11, 1803);
    b.label(509, 52, 30, 11, 1804);
    b.toggle(10135, 137, 150, 1805);
    b.label(260, 156, 88, 11, 698, true);
    b.push(10133, 252, 157, kCmdDrumWavePrevious);
    b.push(10134, 348, 157, kCmdDrumWavePrevious + 1);
    b.toggle(10136, 217, 192, 699);
    b.overlayLabel(260, 174, 24, 700);
    b.push(10133, 252, 175, kCmdDrumSemitoneDown);
    b.push(10134, 284, 175, kCmdDrumSemitoneDown + 1);
    b.knob(10302, 330, 176, 701);
    b.knob(10301, 227, 231, 702);
    b.knob(10301, 274, 231, 703);
    b.knob(10301, 321, 231, 704);
    b.knob(10301, 227, 295, 705);
    b.knob(10301, 274, 295, 706);
    const std::size_t under = b.list.size();
    auto* attack = b.time(10513, 222, 382, 44, 11, 707);
    auto* release = b.time(10515, 266, 382, 85, 7, 708);
    drumGraph = b.keep(new vgcEnvelopeGraph(sized(222, 349, 130, 45), bitmap(10512), attack, release));
    std::rotate(b.list.begin() + long(under), b.list.end() - 1, b.list.end());
    b.toggle(10151, 221, 334, 709);
    b.knob(10301, 321, 295, 710);
    b.onOff(10139, 150, 102, kCmdMuteGroup);
    b.onOff(10140, 150, 120, kCmdMuteGroup + 1);
    b.onOff(10137, 321, 102, kCmdToInsert);
    b.onOff(10138, 321, 120, kCmdToInsert + 1);
    b.knob(10301, 211, 104, 713);
    b.knob(10301, 279, 104, 714);
    b.spot(218, 174, 700, 31, 11);
    b.spot(300, 174, 701, 26, 10);
    b.spot(223, 258, 702);
    b.spot(270, 258, 703);
    b.spot(317, 258, 704);
    b.spot(223, 322, 705);
    b.spot(270, 322, 706);
    b.spot(317, 322, 710);
    b.spot(237, 102, 713, 32, 10);
    b.spot(245, 120, 714, 32, 10);
    CBitmap *white = bitmap(10149), *black = bitmap(10150), *light = bitmap(10202);
    for (int i = 0; i < 65; ++i) {
        const int n = (24 + i) % 12;
        const bool isBlack = n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
        const CCoord x = 26 + 55 * (i / 24), y = 392 - 14 * (i % 24);
        drumPads[i] =
            keep(drum, new vgcDrumPad(sized(x, y, 33, 11), this, kCmdDrumKey + i, isBlack ? black : white));
        drumLights[i] = keep(drum, new vgcSwitch(frameAt(light, x + 3, y + 2, 4), nullptr, -1, light));
    }
}

void VelisaEditor::buildSetup() {
    auto& list = panelViews[kSetup];
    for (int i = 0; i < 7; ++i) {
        CBitmap* b = bitmap(10172 + i);
        keep(list, new COnOffButton(frameAt(b, 31 + 13 * i, 65, 2), this, kCmdVelocityCurve + i, b));
    }
    CBitmap *box = bitmap(10157), *choice = bitmap(10158);
    for (int i = 0; i < 5; ++i)
        keep(list, new COnOffButton(frameAt(box, 144, 84 + 12 * i, 2), this, kCmdSwitches + i, box));
    keep(list, new COnOffButton(frameAt(box, 144, 175, 2), this, kCmdKeyboardControl, box));
    const CCoord choiceY[4] = {202, 214, 241, 253};
    for (int i = 0; i < 4; ++i)
        keep(list, new COnOffButton(frameAt(choice, 32, choiceY[i], 2), this, kCmdChoices + i, choice));
    for (int i = 0; i < 8; ++i)
        keep(list, new COnOffButton(frameAt(box, 144, 296 + 12 * i, 2), this, kCmdMidiReception + i, box));
    CBitmap* def = bitmap(10189);
    keep(list, new vgcPushButtonOv(frameAt(def, 258, 395, 2), this, kCmdDefaultConfig, def, 0));
    const CCoord resetX[3] = {21, 74, 127};
    for (int i = 0; i < 3; ++i) {
        CBitmap* b = bitmap(10190 + i);
        keep(list, new vgcPushButtonOv(frameAt(b, resetX[i], 395, 2), this, kCmdResetAssign + i, b, 0));
    }
    keep(list, new vgcLabel(sized(366, 54, 174, 11), this, kCmdScale, bitmap(10503), ""));
    static constexpr CCoord kCentX[12] = {337, 348, 367, 386, 397, 427, 435, 457, 472, 487, 509, 517};
    static constexpr bool kBlack[12] = {false, true,  false, true,  false, false,
                                        true,  false, true,  false, true,  false};
    for (int i = 0; i < 12; ++i) {
        CBitmap* b = bitmap(kBlack[i] ? 10516 : 10517);
        auto* cent = keep(list, new vgcTextFieldOv(frameAt(b, kCentX[i], kBlack[i] ? 95 : 113, 1), this,
                                                   kCmdUserScale + i, "", b, 0));
        cent->setHoriAlign(kCenterText);
    }
    auto* version =
        keep(list, new vgcLabel(sized(410, 347, 130, 11), nullptr, -1, nullptr, "1.0.3 (Dec 26 2006)"));
    version->setHoriAlign(kLeftText);
    version->setTransparency(true);
}
