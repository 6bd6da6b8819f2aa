#include "velisa/editor/VelisaEditor.h"

#include <cstdio>

#include "podo/Log.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"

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
    kCmdPatchRow = 28677,
    kCmdActivity = 28821,
    kCmdLoadPattern = 28837,
    kCmdSection = 28839,
    kCmdLoadLane = 28843,
    kCmdSaveLane = 28848,
    kCmdPartName = 28805,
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

const CColor kNameColour{72, 56, 104, 255};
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
    rect = {0, 0, kHeight, kWidth};
}

VelisaEditor::~VelisaEditor() {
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
    if (opened) return false;
    if (!AEffGUIEditor::open(parent)) return false;
    // A frame a failed open left behind goes first.
    if (frame) close();
    if (!built) buildControls();
    frame = new CFrame(CRect(0, 0, kWidth, kHeight), parent, this);
    channelBox = new CViewContainer(CRect(0, 0, kChannelWidth, kChannelHeight), frame, bitmap(10001));
    keyboardBox = new CViewContainer(CRect(0, kChannelHeight, kWidth, kHeight), frame, bitmap(10002));
    panelBox = new CViewContainer(CRect(kPanelX, 0, kWidth, kChannelHeight), frame, bitmap(10003));
    frame->addView(channelBox);
    frame->addView(keyboardBox);
    frame->addView(panelBox);
    fill(channelBox, channelViews);
    fill(keyboardBox, keyboardViews);
    opened = true;
    showPanel(shown);
    refreshValues();
    return true;
}

void VelisaEditor::refreshValues() {
    if (!plugin) return;
    auto refresh = [this](const std::vector<CView*>& list) {
        for (CView* v : list) {
            auto* c = dynamic_cast<CControl*>(v);
            // Labels and fields show texts; the commands have no stored value here.
            if (!c || c->getTag() < 0 || c->getTag() >= kCmdPanic || dynamic_cast<vgcLabel*>(v) ||
                dynamic_cast<CTextEdit*>(v))
                continue;
            c->setValue(plugin->getParameterValue(c->getTag()));
        }
    };
    for (auto* list : {&channelViews, &keyboardViews, &statusViews}) refresh(*list);
    for (auto& list : panelViews) refresh(list);
}

void VelisaEditor::close() {
    if (frame) {
        // The controls stay with the editor for the next open.
        for (CViewContainer* box : {channelBox, keyboardBox, panelBox})
            if (box) box->removeAll(false);
        frame->removeAll(true);
        delete frame;
        frame = nullptr;
    }
    channelBox = keyboardBox = panelBox = nullptr;
    opened = false;
    AEffGUIEditor::close();
}

void VelisaEditor::fill(CViewContainer* box, const std::vector<CView*>& list) {
    for (CView* v : list) box->addView(v);
}

void VelisaEditor::showPanel(int p) {
    if (p < 0 || p >= kPanels) return;
    shown = p;
    if (!panelBox) return;
    static constexpr int32_t kBackgrounds[kPanels] = {10003, 10004, 10005, 10006, 10007, 10008};
    static constexpr int kPageOf[kPanels] = {0, 1, 2, 3, 3, 4};
    for (int i = 0; i < 5; ++i)
        if (pageButtons[i]) pageButtons[i]->setValue(i == kPageOf[p] ? 1.0f : 0.0f);
    panelBox->removeAll(false);
    panelBox->setBackground(bitmap(kBackgrounds[p]));
    fill(panelBox, panelViews[p]);
    if (p == kMixer || p == kEditMelody || p == kEditDrum) fill(panelBox, statusViews);
    panelBox->setDirty();
}

void VelisaEditor::valueChanged(CDrawContext*, CControl* control) {
    const int32_t tag = control->getTag();
    if (tag >= kCmdPage && tag < kCmdPage + 5) {
        const int page = tag - kCmdPage;
        setGlobal(6, 0.25f * float(page));
        showPage(page);
    }
}

void VelisaEditor::setGlobal(int32_t index, float value) {
    if (plugin) plugin->applyParameter(index, value);
}

float VelisaEditor::global(int32_t index) const {
    return plugin ? plugin->getParameterValue(index) : 0.0f;
}

void VelisaEditor::showPage(int page) {
    if (page == 3 && plugin && plugin->getParameterValue(partTag(plugin->selectedPart(), kChanMode)) >= 0.5f)
        showPanel(kEditDrum);
    else
        showPanel(page < 3 ? page : page == 3 ? kEditMelody : kSetup);
}

bool VelisaEditor::onKeyDown(vst2::VstKeyCode& key) {
    if (!VelisaShared::config().keyboardControl) return false;
    if (key.virt >= VKEY_NUMPAD0 && key.virt <= VKEY_NUMPAD9) return false;
    if (key.modifier != 0) return false;
    const char c = char(key.character);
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
        case 't':
            break;
        default:
            return false;
    }
    podoLog(1, true, "onKeyDown: %d %d(%c)", key.virt, key.character, c);
    if (page >= 0) {
        setGlobal(6, 0.25f * float(page));
        showPage(page);
    } else if (c == 'a') {
        setGlobal(5, 1.0f - global(5));
    } else {
        setGlobal(4, global(4) >= 0.5f ? 0.0f : 1.0f);
    }
    return true;
}

void VelisaEditor::buildControls() {
    VelisaTables::buildEnvelopeCurve();
    buildStrips();
    buildMixer();
    buildBrowser();
    buildSequencer();
    buildEditPanel();
    buildSetup();
    built = true;
}

void VelisaEditor::buildStrips() {
    auto& ch = channelViews;
    for (int p = 0; p < 16; ++p) {
        const CCoord y = 26 * p;
        CBitmap* part = bitmap(10101 + p);
        keep(ch, new COnOffButton(frameAt(part, 31, y + 26, 2), this, partTag(p, kChanOn), part));
        CBitmap* light = bitmap(10117);
        keep(ch, new vgcPushButtonOv(frameAt(light, 47, y + 36, 2), this, kCmdActivity + p, light, 0));
        CBitmap* link = bitmap(10118);
        keep(ch, new COnOffButton(frameAt(link, 46, y + 15, 2), this, partTag(p, kChanLink), link));
        CBitmap* mode = bitmap(10179);
        keep(ch, new COnOffButton(frameAt(mode, 57, y + 29, 2), this, partTag(p, kChanMode), mode));
        CBitmap* name = bitmap(10501);
        auto* field =
            keep(ch, new vgcTextFieldOv(frameAt(name, 69, y + 29, 1), this, kCmdPartName + p, "", name, 0));
        field->setHoriAlign(kLeftText);
        field->setFont(4);
        CBitmap* meter = bitmap(10401);
        keep(ch, new vgcLevelMeter(frameAt(meter, 57, y + 45, 2), nullptr, -1, meter));
    }

    auto& kb = keyboardViews;
    CBitmap* sw = bitmap(10201);
    keep(kb, new vgcSwitchOv(frameAt(sw, 20, 45, 4), this, 5, sw, 1));
    for (int i = 0; i < 4; ++i) {
        CBitmap* m = bitmap(i < 2 ? 10402 : 10403);
        keep(kb, new vgcLevelMeter(frameAt(m, 58, 47 + 2 * i, 2), this, kCmdMeters, m));
    }
    CBitmap* clip = bitmap(10125);
    keep(kb, new vgcPushButtonOv(frameAt(clip, 147, 47, 2), this, kCmdMeters, clip, 0));
    keep(kb, new vgcPushButtonOv(frameAt(clip, 147, 51, 2), this, kCmdMeters, clip, 0));
    auto* master =
        keep(kb, new vgcHSliderOv(sized(164, 46, 85, 13), this, 0, bitmap(10424), bitmap(10414), 1));
    master->setDefaultValue(0.7071068f);
    keep(kb, new vgcSwitchOv(frameAt(sw, 265, 45, 4), this, kCmdPanic, sw, 0));
    CBitmap* category = bitmap(10509);
    auto* cat = keep(kb, new vgcLabel(frameAt(category, 326, 43, 1), this, kCmdCategory, category, ""));
    cat->setFontColor(kNameColour);
    CBitmap* program = bitmap(10510);
    auto* prog =
        keep(kb, new vgcTextFieldOv(frameAt(program, 326, 54, 1), this, kCmdProgramName, "", program, 0));
    prog->setFontColor(kNameColour);
    CBitmap *prev = bitmap(10152), *next = bitmap(10153);
    keep(kb, new vgcPushButtonOv(frameAt(prev, 305, 43, 2), this, kCmdPrevious, prev, 0));
    keep(kb, new vgcPushButtonOv(frameAt(next, 423, 43, 2), this, kCmdNext, next, 0));
    for (int i = 0; i < 5; ++i)
        pageButtons[i] = keep(kb, new vgcSwitch(frameAt(sw, 447 + 30 * i, 45, 4), this, kCmdPage + i, sw));
    CBitmap* save = bitmap(10119);
    keep(kb, new vgcPushButtonOv(frameAt(save, 612, 45, 2), this, kCmdSave, save, 0));
    CBitmap *wheelHandle = bitmap(10443), *wheelBack = bitmap(10433);
    keep(kb, new vgcVSlider(vtrackAt(wheelBack, 106, 94), this, kCmdPitchBend, wheelHandle, wheelBack));
    auto* mod =
        keep(kb, new vgcVSlider(vtrackAt(wheelBack, 123, 94), this, kCmdModWheel, wheelHandle, wheelBack));
    mod->setDefaultValue(0);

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
    keep(list, new vgcLabel(sized(399, 260, 154, 11), nullptr, -1, statusName, ""));
    auto* value =
        keep(list, new vgcTextFieldOv(sized(398, 272, 142, 11), this, kCmdStatusValue, "", statusValue, 0));
    value->setHoriAlign(kRightText);
    value->setMouseEnabled(false);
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
    keep(list, new vgcTextFieldOv(sized(432, 168, 51, 11), this, kCmdTempo, "", field, 0));
    CBitmap* follow = bitmap(10122);
    keep(list, new COnOffButton(frameAt(follow, 509, 168, 2), this, kCmdFollowTempo, follow));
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
        num->setTransparency(true);
        auto* name = keep(list, new vgcLabel(sized(x + 20, y, 89, 12), this, kCmdPatchRow + e, nullptr, ""));
        name->setFont(4);
        name->setHoriAlign(kLeftText);
        name->setTransparency(true);
    }
    CBitmap* box = bitmap(10157);
    keep(list, new COnOffButton(frameAt(box, 452, 430, 2), this, kCmdLoadOnSelect, box));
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
        type->setFont(6);
        for (const char* t : kTypes) type->addEntry(t);
        for (int i = 0; i < 3; ++i) {
            keep(list, new vgcKnobOv(frameAt(knob, 404 + 47 * i, y + 19, 57), this, 31 + 3 * slot + i, 57,
                                     knob, 1));
            auto* value =
                keep(list, new vgcLabel(sized(400 + 47 * i, y + 49, 33, 9), nullptr, -1, field, ""));
            value->setFont(6);
        }
    }
}

void VelisaEditor::buildEditPanel() {
    for (int page : {kEditMelody, kEditDrum}) buildInsertEffects(panelViews[page]);
    auto& drum = panelViews[kEditDrum];
    CBitmap *white = bitmap(10149), *black = bitmap(10150), *light = bitmap(10202);
    for (int i = 0; i < 65; ++i) {
        const int n = (24 + i) % 12;
        const bool isBlack = n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
        const CCoord x = 26 + 55 * (i / 24), y = 392 - 14 * (i % 24);
        keep(drum, new vgcDrumPad(sized(x, y, 33, 11), this, kCmdDrumKey + i, isBlack ? black : white));
        keep(drum, new vgcSwitch(frameAt(light, x + 3, y + 2, 4), nullptr, -1, light));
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
