/*
 * Builds and runs the plug-in's editor panel: three effect slots, program and name fields, level
 * LEDs, menus, keys and dialogs. A user's action enters through onControlChanged or onKeyPressed
 * and goes to the plugin as a parameter, program or assignment call. Changes come back the other
 * way: the plugin publishes them in shown(), and onIdle applies them to the controls through
 * applyPublished. Bitmaps and controls are made at the first open and kept until destruction;
 * closing only takes them out of the frame. typedLock guards the copy of the program name that
 * other threads may ask for.
 */
#include "tambrel/editor/TambrixEditor.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "podo/Dialogs.h"
#include "podo/File.h"
#include "podo/Log.h"
#include "podo/Registry.h"
#include "podo/fx/CIFXTypes.h"
#include "sys/os/File.h"
#include "sys/win/Text.h"
#include "sys/win/Win.h"
#include "tambrel/Tambrix.h"
#include "tambrel/TambrixShared.h"

using namespace VSTGUI;

namespace {

constexpr const char* kTitle = "Quorvin Tambrel";
// Which of the four LED bitmaps each position uses, counted from the quiet end: 0 to 5 share
// bitmap 0, 6 to 8 share bitmap 1, and 9 and 10 have one each.
constexpr int kLedBitmapIndex[Tambrix_Editor::kLeds] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 3};
constexpr int kFont11 = 4, kFont10 = 5, kFont9 = 6;

// Left edge of slot s on the panel: 289, 444 and 599 for slots 0 to 2.
int slotX(int s) {
    return 289 + 155 * s;
}

// Zero or less means no assignment and gives dashes; 128 and up have names; the rest print as
// three digits, so 7 gives "007". The result may point into buf, so buf must live as long as the
// text is used.
const char* codeText(int code, char* buf, std::size_t size) {
    if (code <= 0) return "---";
    if (code >= 128) return midiCodeName(code);
    std::snprintf(buf, size, "%03ld", static_cast<long>(code));
    return buf;
}

// The answer holds only for the moment of the lock, since the clipboard belongs to the whole
// process. That is why runAssignCommand asks again after the menu has closed.
bool slotClipboardFilled() {
    std::lock_guard<std::mutex> g(tambrix::sharedLock());
    return tambrix::g_slotClipboard.filled != 0;
}

}  // namespace

// The fields of rect run top, left, bottom, right, so height comes before width here.
Tambrix_Editor::Tambrix_Editor(Tambrix* p) : podoVSTEditor(p), plugin(p) {
    // The panel's size until its bitmap is loaded at the first open.
    rect = {0, 0, kPanelHeight, kPanelWidth};
}

// The order matters: the window goes first, then the editor's references to the controls, and last
// the bitmaps those controls draw with.
Tambrix_Editor::~Tambrix_Editor() {
    close();
    destroyControls();
    releaseBitmaps();
}

// bmpPanel doubles as the mark that loading was done. It is set even when the bitmap fails to
// load, so a failure is logged once and not retried at every open; users of the panel bitmap
// therefore also ask isLoaded.
void Tambrix_Editor::loadBitmaps() {
    if (bmpPanel) return;
    auto load = [](int32_t id, const char* name) {
        auto* b = new CBitmap(id);
        if (!b->isLoaded()) podoLog(3, true, "Editor:failed to load BMP: %s", name);
        return b;
    };
    bmpPanel = load(10001, "bmp.panel.main");
    for (int i = 0; i < 5; ++i) bmpKick[i] = load(10011 + i, "bmp.ctrl.kickBtn[i]");
    for (int i = 0; i < 3; ++i) bmpOnOff[i] = load(10021 + i, "bmp.ctrl.onoff[i]");
    bmpKnob = load(10031, "bmp.ctrl.aniKnob[i]");
    bmpKnob->setTransparentColor(transparentColor);
    for (int i = 0; i < 3; ++i) bmpRouting[i] = load(10041 + i, "bmp.ctrl.routing[i]");
    for (int i = 0; i < 4; ++i) bmpLed[i] = load(10051 + i, "bmp.LED[i]");
}

// Gives up the editor's references and nulls the pointers, so a second call does nothing and
// loadBitmaps would start afresh.
void Tambrix_Editor::releaseBitmaps() {
    auto drop = [](CBitmap*& b) {
        if (b) b->forget();
        b = nullptr;
    };
    drop(bmpPanel);
    for (auto& b : bmpKick) drop(b);
    for (auto& b : bmpOnOff) drop(b);
    drop(bmpKnob);
    for (auto& b : bmpRouting) drop(b);
    for (auto& b : bmpLed) drop(b);
}

// Bitmaps must come before the controls, because createControls takes the controls' sizes from
// them. The rectangle is settled here so that it has the real panel size before the window is
// opened.
void Tambrix_Editor::onBeforeOpen() {
    plugin->setEditorThread();
    loadBitmaps();
    // menuArea is the first control made and the first dropped, so it stands for the whole set:
    // non-null means the controls of an earlier open are still there to be reused.
    if (!menuArea) createControls();
    if (bmpPanel && bmpPanel->isLoaded()) {
        rect.right = static_cast<int16_t>(rect.left + bmpPanel->getWidth());
        rect.bottom = static_cast<int16_t>(rect.top + bmpPanel->getHeight());
    }
}

bool Tambrix_Editor::onOpen(void*) {
    if (!frame || opened) return false;
    // Set before attachControls, which fills the controls with current values only when it finds
    // the editor opened.
    opened = true;
    attachControls();
    return true;
}

// The controls outlive the window; only the container goes. With no frame there is nothing
// attached to take out.
void Tambrix_Editor::onClose() {
    if (!frame) return;
    detachControls();
    opened = false;
}

// Level 0 has a logarithm of minus infinity, which ledValue turns into 0, so the next onIdle puts
// out both rows.
void Tambrix_Editor::resetLevels() {
    setInputLevel(0);
    setOutputLevel(0);
}

// ---- Controls ------------------------------------------------------------

void Tambrix_Editor::createControls() {
    // The frames of a bitmap are stacked vertically, so one frame's height is the whole height
    // divided by their number. A null bitmap gives size 0 instead of a crash.
    auto frameHeight = [](CBitmap* b, int n) { return b ? b->getHeight() / n : 0; };
    auto width = [](CBitmap* b) { return b ? b->getWidth() : 0; };
    auto overlay = [](vgcCommon* c, int dx, int dy) {
        c->makeOverlay(3, 20, 9);
        c->getOverlay()->setTextOffset(dx, dy);
    };
    // Labels carry the tag -1, so the pointer resting on one makes showParameterInfo return at
    // once.
    auto label = [&](const CRect& r, int font, CColor back, CHoriTxtAlign align) {
        auto* l = new vgcTextLabel(r, -1, 1, 0);
        l->setFontAndSize(font, 0);
        l->setLineColor(accent, 0);
        l->setBackColor(back);
        l->setHoriAlign(align);
        // At 9 pixels the regular face's strokes never fill a pixel and
        // read dim; the bold one shows the accent.
        if (font == kFont9) l->setTxtFace(kBoldFace);
        return l;
    };

    menuArea = new vgcArea(CRect(0, 0, 55, 12), this, kTagMenuArea);
    menuArea->setValue(3);
    menuArea->setTransparency(true);

    // One size for all LEDs, taken from the first bitmap, while each LED steps through its own
    // bitmap by that bitmap's frame height. Five frames let one LED show partial brightness
    // between dark and full.
    const int ledW = width(bmpLed[0]), ledH = frameHeight(bmpLed[0], 5);
    // The LEDs stand 8 pixels apart, so number 10 begins at x = 27 + 80 = 107. Input is the upper
    // row and output the lower.
    for (int i = 0; i < kLeds; ++i) {
        CBitmap* b = bmpLed[kLedBitmapIndex[i]];
        inLeds[i] = new vgcMovieBitmap(CRect(27 + 8 * i, 29, 27 + 8 * i + ledW, 29 + ledH), nullptr, -1, 5,
                                       frameHeight(b, 5), b);
        outLeds[i] = new vgcMovieBitmap(CRect(27 + 8 * i, 42, 27 + 8 * i + ledW, 42 + ledH), nullptr, -1, 5,
                                        frameHeight(b, 5), b);
        inLeds[i]->setMouseEnabled(false);
        outLeds[i]->setMouseEnabled(false);
    }

    // Button bitmaps hold two frames, so the button is half as high as its bitmap.
    auto kick = [&](int x, int y, int32_t tag, CBitmap* b) {
        return new vgcKickButton(CRect(x, y, x + width(b), y + frameHeight(b, 2)), this, tag, 18, b);
    };
    programMenu = kick(6, 53, kTagProgramMenu, bmpKick[0]);
    saveTo = kick(39, 53, kTagSaveTo, bmpKick[1]);
    previous = kick(82, 52, kTagPrevious, bmpKick[2]);
    overlay(previous, -25, -10);
    next = kick(98, 52, kTagNext, bmpKick[3]);
    overlay(next, -5, -10);

    programNumber = label(CRect(130, 10, 170, 20), kFont9, darkerRed, kLeftText);
    programName = new vgcTextEdit(CRect(130, 19, 240, 34), this, kTagName);
    programName->setFont(kFont11);
    programName->setFontColor(accent);
    programName->setBackColor(darkerRed);
    programName->setFrameColor(darkerRed);
    programName->setTxtFace(kBoldFace);
    programName->setHoriAlign(kLeftText);
    // The name may have been set before any control existed; setProgramNameText kept it in
    // nameText, and it is shown now. showProgramNumber below does the same for the number.
    programName->setText(nameText.c_str());
    info1 = label(CRect(130, 37, 240, 52), kFont11, darkerRed, kLeftText);
    info2 = label(CRect(130, 53, 240, 67), kFont10, darkerRed, kLeftText);
    showProgramNumber(shownProgram);

    // Tags equal parameter indices: switches are 0 to 2, type lists 3 to 5 and knobs 6 to 14.
    // onControlChanged and onParameterChanged depend on this, so a control's tag must not change
    // without its parameter.
    for (int s = 0; s < 3; ++s) {
        const int x0 = slotX(s);
        CBitmap* sw = bmpOnOff[s];
        switches[s] = new vgcOnOffSwitch(CRect(x0, 5, x0 + 27, 5 + frameHeight(sw, 4)), this, s, sw);
        overlay(switches[s], -30, -3);

        auto* list = new vgcDropdownList(CRect(x0 + 30, 9, x0 + 132, 20), this, 3 + s);
        overlay(list, -5, -6);
        list->setFont(kFont9);
        list->setTxtFace(kBoldFace);
        list->setFontColor(accent);
        list->setBackColor(darkRed);
        list->setHoriAlign(kCenterText);
        list->setNbItemsPerColumn(17);
        // Entries are added in the order of the effect types, so an entry's position is its type
        // number.
        for (int t = 0; t < kCIFXTypeCount; ++t) list->addEntry(effectTypeName(CIFXVariant::MultiEffect, t));
        list->setStepCount(128);
        typeLists[s] = list;

        for (int k = 0; k < 3; ++k) {
            // Knobs are numbered across the slots. The last knob of slot 1 has i = 5, tag 11 and x
            // = 444 + 11 + 90 = 545.
            const int i = 3 * s + k, x = x0 + 11 + 45 * k;
            const int kw = width(bmpKnob), kh = frameHeight(bmpKnob, vgcAnimKnob::kFrames);
            knobs[i] = new vgcAnimKnob(CRect(x, 25, x + kw, 25 + kh), this, 6 + i, bmpKnob);
            knobs[i]->setTransparency(true);
            overlay(knobs[i], 0, 10);
            knobLabels[i] =
                label(CRect(x0 + 12 + 45 * k, 58, x0 + 35 + 45 * k, 66), kFont9, darkRed, kCenterText);
        }
        // The lamp repeats the slot's on/off state in the routing picture. It takes no mouse input
        // and is set together with the switch in onParameterChanged.
        CBitmap* r = bmpRouting[s];
        lamps[s] =
            new vgcMovieBitmap(CRect(245, 11 + 20 * s, 245 + width(r), 11 + 20 * s + frameHeight(r, 2)),
                               nullptr, -1, 2, frameHeight(r, 2), r);
        lamps[s]->setMouseEnabled(false);
    }
    CBitmap* w = bmpKick[4];
    wetOnly = new vgcOnOffButton(CRect(205, 9, 205 + width(w), 9 + frameHeight(w, 2)), this, kTagWetOnly, w);
    overlay(wetOnly, -5, -5);
}

// Puts the lasting controls into a new container, then brings them up to date, since parameters,
// program and assignments may have changed while the window was closed.
void Tambrix_Editor::attachControls() {
    if (!container && frame && menuArea) {
        const int w = bmpPanel && bmpPanel->isLoaded() ? bmpPanel->getWidth() : kPanelWidth;
        const int h = bmpPanel && bmpPanel->isLoaded() ? bmpPanel->getHeight() : kPanelHeight;
        container = new CViewContainer(CRect(0, 0, w, h), frame, bmpPanel);
        container->setMode(CViewContainer::kOnlyDirtyUpdate);
        // The container holds a reference of its own to each: closing
        // releases those and leaves the editor's.
        auto add = [&](CView* v) {
            // Without the extra reference, removeAll in detachControls would release the editor's
            // own one and leave its pointers dangling.
            v->remember();
            container->addView(v);
        };
        add(menuArea);
        for (int i = 0; i < kLeds; ++i) {
            add(inLeds[i]);
            add(outLeds[i]);
        }
        add(programMenu);
        add(saveTo);
        add(previous);
        add(next);
        add(programNumber);
        add(programName);
        add(info1);
        add(info2);
        for (int s = 0; s < 3; ++s) {
            add(switches[s]);
            add(typeLists[s]);
            for (int k = 0; k < 3; ++k) {
                add(knobs[3 * s + k]);
                add(knobLabels[3 * s + k]);
            }
            add(lamps[s]);
        }
        add(wetOnly);
        frame->addView(container);
    }
    if (opened) {
        // While infoEnabled is false showParameterInfo returns early, so filling in the values
        // does not leave the info lines describing whichever knob came last.
        infoEnabled = false;
        plugin->updateEditorParameters();
        programNumber->setLineColor(accent, 0);
        programName->setFontColor(accent);
        info1->setLineColor(accent, 0);
        info2->setLineColor(accent, 0);
        for (auto* l : typeLists) l->setFontColor(accent);
        for (auto* l : knobLabels) l->setLineColor(accent, 0);
        clearParameterInfo();
        infoEnabled = true;
    }
    // Called last because the overlays need the controls in the frame; it returns by itself when
    // the editor is not open.
    refreshAssignOverlays();
}

void Tambrix_Editor::detachControls() {
    if (!container) return;
    // The extra reference keeps the container alive while the frame gives up its own. Then
    // removeAll releases the container's references to the controls, and forget drops the last one
    // held here.
    container->remember();
    frame->removeView(container, true);
    container->removeAll(true);
    container->forget();
    container = nullptr;
}

// Releases the editor's own references, so it must run after detachControls has released the
// container's. The nulled pointers make onBeforeOpen build a new set if the editor is opened
// again.
void Tambrix_Editor::destroyControls() {
    auto drop = [](auto*& c) {
        if (c) c->forget();
        c = nullptr;
    };
    drop(menuArea);
    for (auto*& c : inLeds) drop(c);
    for (auto*& c : outLeds) drop(c);
    drop(programMenu);
    drop(saveTo);
    drop(previous);
    drop(next);
    drop(programNumber);
    drop(programName);
    drop(info1);
    drop(info2);
    for (auto*& c : switches) drop(c);
    for (auto*& c : typeLists) drop(c);
    for (auto*& c : knobs) drop(c);
    for (auto*& c : knobLabels) drop(c);
    for (auto*& c : lamps) drop(c);
    drop(wetOnly);
}

// Moves a control's rectangle from panel to window coordinates by adding the editor's origin. A
// null control gives an empty rectangle at that origin. The menus use it to find where to open.
void Tambrix_Editor::getControlRect(CRect& r, CControl* control) {
    r = control ? control->getViewSize() : CRect();
    r.left += rect.left;
    r.right += rect.left;
    r.top += rect.top;
    r.bottom += rect.top;
}

// ---- Control changes and parameters ----------------------------------------

void Tambrix_Editor::onControlChanged(CDrawContext*, CControl* control, int32_t& tag, float& value) {
    // A value below 0 is a request for the assignment menu with the real value packed in as -1 -
    // v: -1 stands for 0 and -1.25 for 0.25. The real value goes back into the control and the
    // caller's variable, and no parameter is changed.
    if (value < 0) {
        value = -1 - value;
        control->setValue(value);
        if (tag < kAssignableTags && frame) {
            // The frame tracks the pointer in window coordinates.
            CPoint p;
            frame->getCurrentLocation(p);
            showAssignMenu(tag, int32_t(p.h) + rect.left, int32_t(p.v) + rect.top);
        }
        return;
    }
    // Only the menu area answers the value 3; from any other control it is dropped here, before it
    // can count as a parameter value.
    if (value == 3) {
        if (tag == kTagMenuArea) showMainMenu();
        return;
    }
    // A knob's double click (value + 5) and a drop (value + 7) mean nothing
    // here, and must never reach the effects as a value above 1.
    if (tag < kTagProgramMenu && value > 1) {
        // Takes the offset off the caller's value, so a double click at 0.4 arriving as 5.4, or a
        // drop arriving as 7.4, both become 0.4 again. Returning keeps it from the plugin.
        value -= value >= 7 ? 7 : 5;
        return;
    }
    // Switches, knobs and the wet-only button map straight to the parameter with the same index.
    if ((tag >= 0 && tag <= 2) || (tag >= 6 && tag <= 14) || tag == kTagWetOnly) {
        plugin->setParameterAutomated(tag, value);
    } else if (tag >= 3 && tag <= 5) {
        // The type turns its slot on or off: a gesture of the slot's switch too.
        beginEdit(tag - 3);
        // List value 0 switches the slot off and any other switches it on. The switch is set
        // before the type, and it needs its own beginEdit and endEdit because the gesture on the
        // list covers only the list's tag.
        plugin->setParameterAutomated(tag - 3, value == 0 ? 0.0f : 1.0f);
        endEdit(tag - 3);
        plugin->setParameterAutomated(tag, value);
        if (frame) frame->setDirty(true);
    } else if (tag == kTagProgramMenu || tag == kTagSaveTo || tag == kTagPrevious || tag == kTagNext ||
               tag == kTagName) {
        onCommand(tag, value);
    }
}

// Buttons act on value 1, the press, so the release does nothing. Previous and next come before
// the window test because they need no window; the others open a menu or read the name field.
void Tambrix_Editor::onCommand(int32_t tag, float value) {
    if (tag == kTagPrevious && value == 1) return previousProgram();
    if (tag == kTagNext && value == 1) return nextProgram();
    if (!openWithFrame()) return;
    if (tag == kTagProgramMenu && value == 1) return showProgramMenu();
    if (tag == kTagSaveTo && value == 1) return showSaveProgramMenu();
    // The value 9 marks a finished edit of the name. The text is cut, then written back to the
    // field and to nameText, so that field, nameText and program name agree and keepTyped no
    // longer reports unfinished typing.
    if (tag == kTagName && value == 9) {
        char text[CTextEdit::kMaxText + 1];
        programName->getText(text);
        const std::string cut = cutUtf8(text, 23);
        programName->setText(cut.c_str());
        nameText = cut;
        // setProgramName gets a writable copy with its own terminating zero, as the string's
        // characters are const here.
        std::vector<char> name(cut.begin(), cut.end());
        name.push_back(0);
        plugin->setProgramName(name.data());
        plugin->updateDisplay();
    }
}

// Takes the value from the published state, so the control shows what the plugin now holds and not
// what a caller asked for.
void Tambrix_Editor::parameterApplied(int32_t index) {
    if (index < 0 || index >= kTambrixParams) return;
    onParameterChanged(index, plugin->shown().value[index].load(std::memory_order_relaxed));
}

void Tambrix_Editor::programChanged() {
    const TambrixShown& shown = plugin->shown();
    // The stamp is read before the number and the name. A program published while they are being
    // read then leaves a newer stamp behind, and the next applyPublished reads it again; read
    // last, the stamp could hide that change.
    seenProgramStamp = shown.programStamp.load(std::memory_order_acquire);
    showProgramNumber(shown.program.load(std::memory_order_relaxed));
    char name[25];
    shown.name(name);
    setProgramNameText(name);
    clearParameterInfo();
    refreshAssignOverlays();
}

// Brings over what was published since the last call. The program comes first, because
// programChanged clears the info lines and refreshes the overlays; that also records the
// assignment stamp, so the last test does not repeat the work.
void Tambrix_Editor::applyPublished() {
    TambrixShown& shown = plugin->shown();
    if (shown.programStamp.load(std::memory_order_acquire) != seenProgramStamp) programChanged();
    // The plain load keeps an idle editor from writing to the shared word on every tick.
    if (shown.changed.load(std::memory_order_relaxed)) {
        // The exchange takes all marks and clears them in one step, so a mark set during the loop
        // stays for the next call. Values are read after the clearing and are thus at least as new
        // as their marks. With bits 10100 the loop handles parameter 2, then 4; ctz is never given
        // 0, for which it is undefined.
        for (uint64_t bits = shown.changed.exchange(0, std::memory_order_acquire); bits; bits &= bits - 1) {
            const int i = __builtin_ctzll(bits);
            onParameterChanged(i, shown.value[i].load(std::memory_order_relaxed));
        }
    }
    if (shown.assignStamp.load(std::memory_order_acquire) != seenAssignStamp) refreshAssignOverlays();
}

// The levels live in the plugin's published state, not in the editor, and can be read and written
// without a lock. Relaxed order is enough, as each is a single number that no other data depends
// on.
float Tambrix_Editor::getInputLevel() const {
    return plugin->shown().input.load(std::memory_order_relaxed);
}
void Tambrix_Editor::setInputLevel(float level) {
    plugin->shown().input.store(level, std::memory_order_relaxed);
}
float Tambrix_Editor::getOutputLevel() const {
    return plugin->shown().output.load(std::memory_order_relaxed);
}
void Tambrix_Editor::setOutputLevel(float level) {
    plugin->shown().output.store(level, std::memory_order_relaxed);
}

void Tambrix_Editor::onParameterChanged(int32_t index, float value) {
    // Nothing is shown while the window is closed; attachControls catches up at the next open.
    if (!openWithFrame() || index < 0 || index > 16) return;
    if (index <= 2) {
        // The parameter may hold any value, but switch and lamp know two states: 0.5 and above is
        // on.
        const float on = value >= 0.5f ? 1.0f : 0.0f;
        switches[index]->setValue(on);
        lamps[index]->setValue(on);
    } else if (index <= 5) {
        const int s = index - 3;
        typeLists[s]->setValue(value);
        // The type is published next to the raw parameter value, so the labels need no conversion
        // of their own from value to type.
        const int type = plugin->shown().type[s].load(std::memory_order_relaxed);
        for (int k = 0; k < 3; ++k) {
            vgcTextLabel* l = knobLabels[3 * s + k];
            const char* text = effectParamShortName(CIFXVariant::MultiEffect, type, k);
            l->setLineText(text, 0);
            // Bold where it fits the label (the regular face reads dim at 9
            // pixels), else regular rather than cut.
            CDrawContext measure(frame, nullptr);
            measure.setFont(kFont9, 0, kBoldFace);
            l->setTxtFace(measure.getStringWidth(text) <= l->getViewSize().width() ? kBoldFace : kNormalFace);
            l->setDirty();
        }
        // The lines may still name a parameter of the effect that was just replaced.
        clearParameterInfo();
    } else if (index <= 14) {
        knobs[index - 6]->setValue(value);
    } else if (index == kTagWetOnly) {
        wetOnly->setValue(value);
    }
    // Parameter 15, the tempo override, has no control on the panel and falls through to here,
    // where the tag test ignores it along with all others but the knobs.
    showParameterInfo(index);
}

void Tambrix_Editor::clearParameterInfo() {
    // info1 and info2 are created and dropped together, so one test covers both.
    if (!info1) return;
    info1->setLineText("", 0);
    info2->setLineText("", 0);
}

void Tambrix_Editor::showParameterInfo(int32_t tag) {
    if (!infoEnabled || tag < 6 || tag > 14 || !info1) return;
    // Tag 11 gives s = 5 / 3 = 1 and k = 5 - 3 = 2: the third knob of the slot shown as [2].
    const int s = (tag - 6) / 3, k = (tag - 6) - 3 * s;
    const int type = plugin->shown().type[s].load(std::memory_order_relaxed);
    // A slot with no effect has no parameter names; the lines are left as they were.
    if (type <= 0) return;
    char line[128], shown[256] = {};
    std::snprintf(line, sizeof line, "[%ld] %s", static_cast<long>(s + 1),
                  effectTypeName(CIFXVariant::MultiEffect, type));
    info1->setLineText(line, 0);
    // The text buffer starts zeroed, so it reads as an empty string if nothing is written into it.
    plugin->formatShown(tag, plugin->shown().value[tag].load(std::memory_order_relaxed), shown);
    std::snprintf(line, sizeof line, "%s = %s", effectParamName(type, k), shown);
    info2->setLineText(line, 0);
}

void Tambrix_Editor::showProgramNumber(int32_t program) {
    // Kept even without a control, because createControls shows it later and keepTyped stores it
    // beside the typed name.
    shownProgram = program;
    if (!programNumber) return;
    char text[16];
    std::snprintf(text, sizeof text, "%03ld:", static_cast<long>(program));
    programNumber->setLineText(text, 0);
}

// Copies the field's present text for threads that must not touch the control. It reads the
// control itself, so it belongs on the editor's thread. Without a field it takes nameText, which
// then counts as not typed.
void Tambrix_Editor::keepTyped() {
    std::string t = cutUtf8(programName ? std::string(programName->getText()) : nameText, 255);
    std::lock_guard<std::mutex> g(typedLock);
    // Compared before the move below empties t. Text that differs from the last known name counts
    // as typed but not yet finished.
    typed = t != nameText;
    typedName = std::move(t);
    typedProgram = shownProgram;
}

bool Tambrix_Editor::getProgramNameText(char* text, int32_t* program) {
    // Other threads get the copy made at the last onIdle. This call must stay ahead of the lock:
    // keepTyped takes the same non-recursive mutex and would deadlock under it.
    if (plugin->onEditorThread()) keepTyped();
    std::lock_guard<std::mutex> g(typedLock);
    // The caller's buffer must hold the whole text and its zero; keepTyped limits the text to 255.
    std::memcpy(text, typedName.c_str(), typedName.size() + 1);
    if (program) *program = typedProgram;
    // True tells the caller that the text is still being typed and differs from the program's
    // stored name.
    return typed;
}

// The program's name as the plugin has it, so any unfinished typing is discarded. Null counts as
// an empty name. All three copies, nameText, the field and typedName, change together.
void Tambrix_Editor::setProgramNameText(const char* text) {
    nameText = cutUtf8(text ? text : "", 23);
    if (programName) programName->setText(nameText.c_str());
    std::lock_guard<std::mutex> g(typedLock);
    typedName = nameText;
    typed = false;
}

// Each LED covers 6.02 dB, a doubling of the level, and 0.16611296 is 1 / 6.02. LED 0 starts at
// -54.18 dB, LED 9 at 0 dB. For level 0.75, about -2.5 dB, LED 7 is full, LED 8 gets (-2.5 + 6.02)
// * 0.166 = 0.58 and LED 9 stays at 0.
float Tambrix_Editor::ledValue(float level, int i) {
    const float db = 20.0f * std::log10(level);
    float threshold = -54.18f;
    for (int k = 0; k < i; ++k) threshold += 6.02f;
    const float v = (db - threshold) * 0.16611296f;
    return v > 1 ? 1.0f : v > 0 ? v : 0.0f;  // NaN and minus infinity give 0
}

void Tambrix_Editor::onIdle() {
    plugin->setEditorThread();
    // Before keepTyped, so that after a program change the stored copy already carries the new
    // name and number.
    applyPublished();
    // What is typed so far, for the host's name queries.
    keepTyped();
    // The steps above also matter without a panel; from here on the controls must exist.
    if (!inLeds[0]) return;
    const float in = getInputLevel(), out = getOutputLevel();
    for (int i = 0; i < kLeds; ++i) {
        inLeds[i]->setValue(ledValue(in, i));
        outLeds[i]->setValue(ledValue(out, i));
    }
    // Shows the knob under the pointer, but not during an edit, when the lines belong to the knob
    // being turned. The cast gives null for empty space and for views that are not controls.
    if (!plugin->isEditing() && container && frame) {
        CPoint p;
        frame->getCurrentLocation(p);
        if (auto* c = dynamic_cast<CControl*>(container->getViewAt(p))) showParameterInfo(c->getTag());
    }
}

// ---- Overlays ------------------------------------------------------------------

void Tambrix_Editor::updateAssignOverlay(vgcCommon* control) {
    vgcTextLabel* o = control ? control->getOverlay() : nullptr;
    if (!o) return;
    // Zero hides the assignments, so the text is cleared and the overlay itself kept for when they
    // are shown again.
    if (Tambrix::configSettingsValue() == 0) {
        o->clearLines();
        return;
    }
    const int32_t tag = control->getControl()->getTag();
    if (tag < 0 || tag >= kAssignableTags) return;
    char a[8], b[8];
    const TambrixShown& shown = plugin->shown();
    // The upper line is the code that holds for all programs, the lower one the current program's
    // own. codeText may return its buffer, hence one buffer for each.
    o->setLineText(codeText(shown.globalCode[tag].load(std::memory_order_relaxed), a, sizeof a), 0);
    o->setLineText("", 1);
    o->setLineText(codeText(shown.programCode[tag].load(std::memory_order_relaxed), b, sizeof b), 2);
}

void Tambrix_Editor::refreshAssignOverlays() {
    // Recorded before the codes are read, so a later change is noticed, and before the window
    // test, so a closed editor is not called here again on every idle tick. The next open
    // refreshes the overlays anyway.
    seenAssignStamp = plugin->shown().assignStamp.load(std::memory_order_acquire);
    if (!openWithFrame()) return;
    // The program and save buttons have no overlay and are left out.
    updateAssignOverlay(previous);
    updateAssignOverlay(next);
    for (int s = 0; s < 3; ++s) {
        updateAssignOverlay(switches[s]);
        updateAssignOverlay(typeLists[s]);
        for (int k = 0; k < 3; ++k) updateAssignOverlay(knobs[3 * s + k]);
    }
    updateAssignOverlay(wetOnly);
    frame->setDirty(true);
}

void Tambrix_Editor::toggleAssignDisplay() {
    // Any value other than 0 counts as shown and turns to 0. The file is written after the change,
    // so it holds the new state.
    Tambrix::setConfigSettings(Tambrix::configSettingsValue() == 0 ? 1 : 0);
    plugin->writeConfigFile();
    refreshAssignOverlays();
}

// ---- Keys ------------------------------------------------------------------------

bool Tambrix_Editor::onKeyPressed(vst2::VstKeyCode key, bool shift, bool alternate, bool command,
                                  bool control) {
    // Returning false leaves a key to the host. The number pad is always left to it.
    if (!opened || (key.virt >= VKEY_NUMPAD0 && key.virt <= VKEY_NUMPAD9)) return false;
    // F9 imports and F10 exports: with Ctrl a program, with Alt the MIDI assignments, alone a
    // bank. Ctrl is tested first, so Ctrl and Alt together mean a program; Shift matters only when
    // neither is held.
    if (key.virt == VKEY_F9 || key.virt == VKEY_F10) {
        const bool import = key.virt == VKEY_F9;
        if (control) {
            import ? importProgram() : exportProgram();
        } else if (alternate) {
            import ? importMidiAssign() : exportMidiAssign();
        } else if (!shift && !command) {
            import ? importBank() : exportBank();
        } else {
            return false;
        }
        return true;
    }
    // All keys below work without modifiers only, so the host keeps its own shortcuts on the same
    // letters.
    if (shift || alternate || command || control) return false;
    switch (key.virt) {
        case VKEY_LEFT:
        case VKEY_UP:
            // Only draws the button as pressed; the program change is the call below.
            // onKeyReleased draws it up again.
            previous->setValue(1);
            previousProgram();
            return true;
        case VKEY_RIGHT:
        case VKEY_DOWN:
            next->setValue(1);
            nextProgram();
            return true;
        case VKEY_F1:
            showManual();
            return true;
        default:
            break;
    }
    // A set virtual code means a special key, whose character must not be taken for one of the
    // letters.
    if (key.virt != 0) return false;
    switch (key.character) {
        case 'i':
            toggleAssignDisplay();
            return true;
        case 'l':
            showProgramMenu();
            return true;
        case 'm':
            reportMidiAssign();
            return true;
        case 's':
            showSaveProgramMenu();
            return true;
        case 'w':
            // Toggles from the published value, not from the button's, so it is right even if the
            // button has not caught up yet.
            plugin->setParameter(kTagWetOnly,
                                 plugin->shown().value[kTagWetOnly].load() >= 0.5f ? 0.0f : 1.0f);
            return true;
        case 'z':
            plugin->resetControllers();
            return true;
        default:
            return false;
    }
}

bool Tambrix_Editor::onKeyReleased(vst2::VstKeyCode key, bool shift, bool alternate, bool command,
                                   bool control) {
    // Releases only redraw the two arrow buttons; the action already happened at the press.
    if (!opened || (key.virt >= VKEY_NUMPAD0 && key.virt <= VKEY_NUMPAD9)) return false;
    if (shift || alternate || command || control) return false;
    if (key.virt == VKEY_LEFT || key.virt == VKEY_UP) {
        previous->setValue(0);
        return true;
    }
    if (key.virt == VKEY_RIGHT || key.virt == VKEY_DOWN) {
        next->setValue(0);
        return true;
    }
    return false;
}

// ---- Menus -----------------------------------------------------------------------

int32_t Tambrix_Editor::trackMenu(podoMenu& menu, int32_t x, int32_t y) {
    return menu.track(x, y);
}

// Returns the id of the button. Callers go on only for kPodoIdOk, so any other answer leaves
// things as they are.
int32_t Tambrix_Editor::confirm(const char* second) {
    podoStr first("Are you sure?"), text(second), title(kTitle);
    return showMessageBox(&first, &text, &title, window, kPodoMbOkCancel | kPodoMbIconWarning);
}

void Tambrix_Editor::showMainMenu() {
    if (!openWithFrame()) return;
    constexpr uint32_t kTitleItem = kPodoMenuDisabled | kPodoMenuGrayed;
    char text[128];
    // Stays 0 when the menu is dismissed; titles use 0 too, and the switch below does nothing for
    // it.
    int32_t id = 0;
    {
        // The block ends the menu's life before the command runs, as many commands open a dialog
        // or a further menu.
        podoMenu m(window);
        std::snprintf(text, sizeof text, "%s v%s (%s)", "Tambrel", formatVersion(0x01040000), "Nov 25 2009");
        m.append(kTitleItem, 0, text);
        m.appendSeparator();
        m.append(0, 111, "Pa&nic\tZ");
        m.append(0, 112, "Show &Manual\tF1");
        m.appendSeparator();
        // Zero means no override: the item then shows the plugin's current tempo in brackets and
        // has no check mark.
        const float tempo = plugin->shown().value[15].load(std::memory_order_relaxed);
        if (tempo != 0)
            std::snprintf(text, sizeof text, "Override &Tempo: %.3f", double(tempo));
        else
            std::snprintf(text, sizeof text, "Override &Tempo: off (%.3f)", plugin->getTempo());
        m.append(tempo != 0 ? uint32_t(kPodoMenuChecked) : 0u, 131, text);
        m.append(kTitleItem | kPodoMenuColumnBreak, 0, "Program");
        m.appendSeparator();
        m.append(0, 211, "&Import Bank (.fxb)\tF9");
        m.append(0, 212, "E&xport Bank (.fxb)\tF10");
        m.appendSeparator();
        m.append(0, 221, "Im&port Program (.fxp)\tCtrl-F9");
        m.append(0, 222, "Exp&ort Program (.fxp)\tCtrl-F10");
        m.append(kTitleItem | kPodoMenuColumnBreak, 0, "MIDI Assign");
        m.appendSeparator();
        m.append(0, 311, "Import MIDI A&ssign (.ma)\tAlt-F9");
        m.append(0, 312, "Export MIDI Assi&gn (.ma)\tAlt-F10");
        m.appendSeparator();
        m.append(0, 321, "&Factory Reset");
        m.append(0, 322, "&Clear");
        m.append(0, 323, "&Report\tM");
        m.appendSeparator();
        m.append(0, 331, Tambrix::configSettingsValue() ? "Hide on GUI\tI" : "Show on GUI\tI");
        CRect r;
        // The menu opens at the right upper corner of the area that called it, so it does not
        // cover it.
        getControlRect(r, menuArea);
        id = trackMenu(m, int32_t(r.right), int32_t(r.top));
    }
    switch (id) {
        case 111:
            plugin->resetControllers();
            break;
        case 112:
            showManual();
            break;
        case 131:
            showTempoDialog();
            break;
        case 211:
            importBank();
            break;
        case 212:
            exportBank();
            break;
        case 221:
            importProgram();
            break;
        case 222:
            exportProgram();
            break;
        case 311:
            importMidiAssign();
            break;
        case 312:
            exportMidiAssign();
            break;
        case 321:
            factoryResetMidiAssign();
            break;
        case 322:
            clearMidiAssign();
            break;
        case 323:
            reportMidiAssign();
            break;
        case 331:
            toggleAssignDisplay();
            break;
        default:
            break;
    }
}

// Fills both the program menu and the save menu. Ids are the program number plus one, which leaves
// 0 for a dismissed menu: program 0 has id 1. Callers subtract the one.
void Tambrix_Editor::programMenuItems(podoMenu& m) {
    char text[64];
    for (int i = 0; i < kTambrixPrograms; ++i) {
        uint32_t flags = 0;
        // A new column every 32 programs and a line every 8 within it: 32 starts a column, 40 gets
        // a line.
        if (i % 32 == 0)
            flags |= kPodoMenuColumnBreak;
        else if (i % 8 == 0)
            m.appendSeparator();
        // Zeroed anew for every program and one byte longer than a name, so a name of full length
        // still ends.
        char name[vstsdk::kProgramNameBytes + 1] = {};
        plugin->getProgramNameIndexed(0, i, name);
        std::snprintf(text, sizeof text, "%03d %.24s", i, name);
        m.append(flags, i + 1, text);
    }
    m.checkDefault(plugin->shown().program.load(std::memory_order_relaxed) + 1);
}

void Tambrix_Editor::showProgramMenu() {
    if (!openWithFrame()) return;
    int32_t id;
    {
        podoMenu m(window);
        programMenuItems(m);
        CRect r;
        getControlRect(r, programMenu);
        id = trackMenu(m, int32_t(r.right), int32_t(r.top));
    }
    // A dismissed menu gives no valid id and leaves the program alone.
    if (id > 0 && id <= kTambrixPrograms) plugin->selectProgram(id - 1);
    frame->setDirty(true);
}

void Tambrix_Editor::showSaveProgramMenu() {
    if (!openWithFrame()) return;
    int32_t id;
    {
        podoMenu m(window);
        programMenuItems(m);
        CRect r;
        getControlRect(r, saveTo);
        id = trackMenu(m, int32_t(r.right), int32_t(r.top));
    }
    if (id <= 0 || id > kTambrixPrograms) return;
    const int32_t target = id - 1;
    char second[64], name[vstsdk::kProgramNameBytes + 1] = {};
    plugin->getProgramNameIndexed(0, target, name);
    // Names the program about to be overwritten, so the user can see what will be lost before
    // confirming.
    std::snprintf(second, sizeof second, "Save This Preset to %03ld %.24s", static_cast<long>(target), name);
    if (confirm(second) == kPodoIdOk) plugin->copyProgramTo(target);
}

// Stops at program 0 and does not wrap round. It starts from the published number, not the one
// displayed, and the upper test rejects a result outside the bank.
void Tambrix_Editor::previousProgram() {
    const int32_t p = plugin->shown().program.load(std::memory_order_relaxed);
    if (p - 1 < 0 || p - 1 >= kTambrixPrograms) return;
    plugin->setProgram(p - 1);
    plugin->updateDisplay();
}

// The mirror of previousProgram: at the last program it does nothing.
void Tambrix_Editor::nextProgram() {
    const int32_t p = plugin->shown().program.load(std::memory_order_relaxed);
    if (p + 1 < 0 || p + 1 >= kTambrixPrograms) return;
    plugin->setProgram(p + 1);
    plugin->updateDisplay();
}

void Tambrix_Editor::showManual() {
    podoStr path;
    path.assign(*plugin->getInstallPath(), 1024);
    path.append("Tambrel.pdf");
    // Without a manual, or a desktop that opens it, the key would do nothing
    // visible: the box says where it was looked for.
    Sys::Os::FileStat st;
    const bool there = Sys::Os::stat(podoOsPath(path.c_str()), st) && st.isRegular;
    // Opening is tried only for a regular file, and success needs no box. The text below tells a
    // missing manual from one that would not open.
    if (there && podoShellOpen(path)) return;
    podoStr first(there ? "The manual could not be opened:" : "No manual found at"), second(path.c_str()),
        title(kTitle);
    showMessageBox(&first, &second, &title, window, kPodoMbOk | kPodoMbIconInformation);
}

void Tambrix_Editor::factoryResetMidiAssign() {
    if (confirm("Reset MIDI Assignments to Factory Default Setting") != kPodoIdOk) return;
    // True restores the factory table, where clearMidiAssign passes false to leave it empty.
    // Saving comes afterwards, so the new table becomes the stored default.
    plugin->resetMidiAssignments(true);
    plugin->saveDefaultMidiAssign();
    refreshAssignOverlays();
}

void Tambrix_Editor::clearMidiAssign() {
    if (confirm("Clear All MIDI Assignments") != kPodoIdOk) return;
    plugin->resetMidiAssignments(false);
    plugin->saveDefaultMidiAssign();
    refreshAssignOverlays();
}

void Tambrix_Editor::reportMidiAssign() {
    // Zero is success; any other result is an error number that podoFileErrorText turns into
    // words.
    const int32_t r = plugin->writeMidiReport();
    if (r == 0) {
        // The desktop may open it or not: the box says where it is.
        podoStr first("MIDI Assign Report written to"), second(*plugin->getApplicationPath()), title(kTitle);
        second.append("Tambrel-MIDI.txt");
        showMessageBox(&first, &second, &title, window, kPodoMbOk | kPodoMbIconInformation);
        return;
    }
    podoStr detail("MIDI Assign Report"), error(podoFileErrorText(r)), title(kTitle);
    showFileError(&detail, &error, &title);
}

// ---- Assignment menu -------------------------------------------------------------

podoMenu* Tambrix_Editor::buildControllerMenu(podoWnd* owner, int32_t code, int32_t base) {
    // Lists the codes with ids base + code, from which runAssignCommand gets the code back: with
    // base 1000, code 7 has id 1007. The caller passes the menu straight on as a submenu.
    auto* m = new podoMenu(owner);
    char text[64];
    for (int c = 0; c < kTambrixCodes; ++c) {
        uint32_t flags = 0;
        if (c % 32 == 0)
            flags |= kPodoMenuColumnBreak;
        else if (c % 8 == 0)
            m->appendSeparator();
        if (c < 128)
            std::snprintf(text, sizeof text, "%03d %s", c, midiCodeName(c));
        else
            std::snprintf(text, sizeof text, "%s", midiCodeName(c));
        // MIDI gives these controllers fixed jobs: bank select (0 and 32), parameter number
        // selection (98 to 101) and channel mode messages (120 to 127). They are listed but
        // greyed, so they cannot be assigned.
        if (c == 0 || c == 32 || (c >= 98 && c <= 101) || (c >= 120 && c <= 127))
            flags |= kPodoMenuDisabled | kPodoMenuGrayed;
        m->append(flags, base + c, text);
    }
    // Code 0 means unassigned, so nothing is marked.
    if (code != 0) m->checkDefault(base + code);
    return m;
}

void Tambrix_Editor::showAssignMenu(int32_t tag, int32_t x, int32_t y) {
    // The two menu buttons have tags in the assignable range but no assignment of their own.
    if (!openWithFrame() || tag < 0 || tag >= kAssignableTags || tag == kTagProgramMenu || tag == kTagSaveTo)
        return;
    const bool typeList = tag >= 3 && tag <= 5;
    // Plain controls have just two states or a push, so a range has no meaning for them. Type
    // lists get a range but no section for the program's own assignment; knobs get both.
    const bool plain = tag <= 2 || tag == kTagWetOnly || tag == kTagPrevious || tag == kTagNext;
    const bool minMax = !plain;
    const bool performance = !plain && !typeList;
    constexpr uint32_t kTitleItem = kPodoMenuDisabled | kPodoMenuGrayed;
    int32_t id;
    {
        podoMenu m(window);
        if (typeList) {
            m.append(kTitleItem, 0, "Clipboard");
            m.appendSeparator();
            m.append(0, 121, "Cop&y");
            // Paste and swap appear only when some instance in the process has copied a slot.
            if (slotClipboardFilled()) {
                m.appendSeparator();
                m.append(0, 122, "&Paste");
                m.append(0, 123, "S&wap");
            }
        }
        auto section = [&](const MidiAssignEntry& e, bool global) {
            // The same five commands serve both sections with ids 20 apart: 11 to 15 for the
            // assignment shared by all programs, 31 to 35 for the program's own.
            const int base = global ? 0 : 20;
            char text[96];
            m.append(kTitleItem | kPodoMenuColumnBreak | (e.code ? uint32_t(kPodoMenuChecked) : 0u), 0,
                     global ? "WYSIWYC" : "Performance");
            m.appendSeparator();
            m.appendSubmenu(0, buildControllerMenu(window, e.code, global ? 1000 : 3000), "Assign");
            // Forget, range and reverse need an assigned code; without one only learning can be
            // started, or cancelled if e.state shows it is running.
            if (e.code != 0) {
                const char* verb =
                    e.state ? (global ? "&Cancel (" : "Cancel (") : (global ? "&Learn (" : "Learn (");
                if (e.code < 128)
                    std::snprintf(text, sizeof text, "%s#%d:%s)", verb, int(e.code), midiCodeName(e.code));
                else
                    std::snprintf(text, sizeof text, "%s%s)", verb, midiCodeName(e.code));
                m.append(0, 11 + base, text);
                m.append(0, 12 + base, global ? "&Forget" : "Forget");
                m.appendSeparator();
                if (minMax) {
                    std::snprintf(text, sizeof text, global ? "Set &Min  (%f)" : "Set Min  (%f)",
                                  double(e.min));
                    m.append(0, 13 + base, text);
                    std::snprintf(text, sizeof text, global ? "Se&t M&ax (%f)" : "Set Max (%f)",
                                  double(e.max));
                    m.append(0, 14 + base, text);
                    m.appendSeparator();
                }
                m.append(e.reversed ? uint32_t(kPodoMenuChecked) : 0u, 15 + base,
                         global ? "&Reverse" : "Reverse");
            } else {
                m.append(0, 11 + base,
                         e.state ? (global ? "&Cancel" : "Cancel") : (global ? "&Learn" : "Learn"));
            }
            m.appendSeparator();
            const uint32_t checked = global ? 0u : uint32_t(kPodoMenuChecked);
            m.append(kTitleItem | checked, global ? 0 : 36, "Individual assign");
            m.append(kTitleItem | checked, global ? 0 : 37, "Only this preset");
        };
        // The menu is built from copies, so an assignment that changes while it is open does not
        // alter its text.
        const MidiAssignEntry w = plugin->assignEntry(true, tag);
        section(w, true);
        if (performance) {
            const MidiAssignEntry p = plugin->assignEntry(false, tag);
            section(p, false);
        }
        id = trackMenu(m, x, y);
    }
    // Runs after the menu is gone. The overlays are refreshed even if nothing was chosen.
    runAssignCommand(tag, id);
    refreshAssignOverlays();
}

// Id 1007 assigns code 7 for all programs, 3007 for the current one. The code ranges are tested
// first; the small ids follow, where below 30 means the shared assignment, so 12 and 32 both
// forget but in different tables.
void Tambrix_Editor::runAssignCommand(int32_t tag, int32_t id) {
    if (id >= 1000 && id < 1000 + kTambrixCodes) return plugin->assignCode(true, tag, id - 1000);
    if (id >= 3000 && id < 3000 + kTambrixCodes) return plugin->assignCode(false, tag, id - 3000);
    const bool global = id < 30;
    switch (id) {
        case 11:
        case 31:
            plugin->toggleLearn(global, tag);
            break;
        case 12:
        case 32:
            plugin->forgetEntry(global, tag);
            break;
        case 13:
        case 33:
            plugin->setEntryMin(global, tag);
            break;
        case 14:
        case 34:
            plugin->setEntryMax(global, tag);
            break;
        case 15:
        case 35:
            plugin->reverseEntry(global, tag);
            break;
        case 121:
            // The clipboard items are offered for type lists only, so tag is 3 to 5 and tag - 3 is
            // the slot.
            plugin->copySlotToClipboard(tag - 3);
            break;
        case 122:
        case 123:
            if (slotClipboardFilled()) {
                // Pasting or swapping changes several parameters at once; the info lines are kept
                // out of it. The former state is restored, not simply true, in case it was already
                // off.
                const bool keep = infoEnabled;
                infoEnabled = false;
                id == 122 ? plugin->pasteSlot(tag - 3) : plugin->swapSlot(tag - 3);
                infoEnabled = keep;
            }
            break;
        default:
            break;
    }
}

// ---- File and tempo dialogs --------------------------------------------------------

void Tambrix_Editor::fileDialog(const FileKind& k) {
    // Common path of all imports and exports. The dialog starts at the path last used for this
    // kind, read from the registry, or at an empty one if none can be read. Cancelling ends it
    // with nothing stored or run.
    podoStr setting(k.setting), path, start, kind(k.filter), product("Tambrel"), ext(k.extension), folder;
    if (!plugin->registryReadUser(setting, start)) start.setEmpty();
    path.assign(start);
    if (!podoFileDialog(kind, &product, ext, k.save, path, folder, window)) return;
    // Stored before the file is touched, so even after a failure the next dialog starts at the
    // same place.
    plugin->registryWriteUser(setting, path);
    // k.run is the Tambrix method that does the reading or writing; it returns 0 or an error
    // number, which is shown together with the path.
    const int32_t r = (plugin->*k.run)(path);
    if (r == 0) return;
    podoStr error(podoFileErrorText(r)), title(kTitle);
    showFileError(&path, &error, &title);
}

// This and the five calls below differ only in their description. Each has a setting of its own,
// so import and export remember separate paths.
void Tambrix_Editor::importBank() {
    fileDialog({false, "Path - BankFXB Import", "Bank", ".fxb", &Tambrix::loadBank});
}
void Tambrix_Editor::exportBank() {
    fileDialog({true, "Path - BankFXB Export", "Bank", ".fxb", &Tambrix::saveBank});
}
void Tambrix_Editor::importProgram() {
    fileDialog({false, "Path - ProgramFXP Import", "Program", ".fxp", &Tambrix::loadProgram});
}
void Tambrix_Editor::exportProgram() {
    fileDialog({true, "Path - ProgramFXP Export", "Program", ".fxp", &Tambrix::saveProgram});
}
void Tambrix_Editor::importMidiAssign() {
    fileDialog({false, "Path - MIDIAssignMA Import", "MIDI Assign", ".ma", &Tambrix::readMidiAssignFile});
}
void Tambrix_Editor::exportMidiAssign() {
    fileDialog({true, "Path - MIDIAssignMA Export", "MIDI Assign", ".ma", &Tambrix::writeMidiAssignFile});
}

bool Tambrix_Editor::runTempoDialog(const char* shown, std::string& typed) {
    Sys::Win::Question q;
    q.kind = Sys::Win::Question::Kind::TextEntry;
    // Without a window the question has no owner, given as 0.
    q.owner = window && window->handle() ? window->handle()->nativeId() : 0;
    q.title = u"Quorvin Tambrel - Override Tempo";
    q.text = u"Override Tempo with  (0:off)";
    q.initial = Sys::Win::utf8ToUtf16(shown);
    q.choices = {u"OK", u"Cancel"};
    const Sys::Win::Answer a = Sys::Win::Platform::get().ask(q);
    // Choice 0 is OK, the first in the list. Any other answer returns false and leaves typed
    // untouched.
    if (a.choice != 0) return false;
    typed = Sys::Win::utf16ToUtf8(a.text.substr(0, 255));
    return true;
}

namespace {

// Digits and one decimal point, read in the C locale; anything else gives 0.
float tempoOfText(const std::string& t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    // scale is 0 until the decimal point and then the worth of the next digit. For "120.5" v
    // reaches 120, the point sets scale to 0.1, and the 5 adds 0.5.
    double v = 0, scale = 0;
    bool digits = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0)
                v = v * 10 + (c - '0');
            else {
                v += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            // Reading ends at the first other character, a second point included, and keeps what
            // came before: "120 bpm" gives 120 and "1.2.3" gives 1.2.
            break;
        }
    }
    // Text that does not begin with a number, such as "-5", has no digits read and gives 0, which
    // turns the override off.
    return digits && std::isfinite(v) ? float(v) : 0.0f;
}

}  // namespace

void Tambrix_Editor::showTempoDialog() {
    float value = plugin->shown().value[15].load(std::memory_order_relaxed);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.3f", double(value));
    std::string typed;
    // On Cancel value keeps the published tempo, and the line below sets that same value again.
    if (runTempoDialog(shown, typed)) value = tempoOfText(typed);
    if (value >= 0) plugin->setParameter(15, value);
}
