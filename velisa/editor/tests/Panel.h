/*
 * Fills a given frame with controls at fixed places, values and texts, so that each drawing of it
 * can be compared with one stored picture. The constants give callers the frame size, some of the
 * tags and the key's position, from which a test works out where to click. Bitmaps are made first,
 * shared among the controls, and released by build() once the controls using them exist.
 */
#pragma once
// One of each control on the editor's own art, for the pictures and the
// end-to-end tests. Tags are the controls' places in kTags.
#include "sys/vstgui/VstGui.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/VelisaTables.h"

namespace VelisaPanel {

using namespace VSTGUI;

constexpr int32_t kWidth = 300, kHeight = 180;
// The X11 test's script and log checks spell 20 and 1 as plain numbers, so a change to kKey or
// kSwitch has to be made there too.
enum Tag : int32_t { kSwitch = 1, kKnob = 5, kKey = 20, kPad = 21, kSpot = 22 };
// The upper part of the white key: 45 rows from y 90.
constexpr CCoord kKeyX = 120, kKeyTop = 90;

// Adds to f without emptying or sizing it, so the caller sets the view size and calls this once
// per frame. The first label, the meter and the graph get no listener.
inline void build(CFrame& f, CControlListener* l) {
    VelisaTables::buildEnvelopeCurve();
    auto bmp = [](int32_t id) { return new CBitmap(id); };
    CBitmap* back = bmp(10003);
    f.setBackground(back);
    back->forget();
    CBitmap *field = bmp(10503), *sw = bmp(10201), *save = bmp(10119), *chorus = bmp(10120),
            *knob = bmp(10301), *small = bmp(10303), *hVol = bmp(10421), *tVol = bmp(10411),
            *hMaster = bmp(10424), *tMaster = bmp(10414), *hStep = bmp(10441), *tStep = bmp(10431),
            *meter = bmp(10401), *upper = bmp(10160), *black = bmp(10164), *lower = bmp(10166),
            *pad = bmp(10149), *graphBack = bmp(10511), *attack = bmp(10513), *decay = bmp(10514);
    // Pure red becomes the key colour of these. The switch, the meter and the volume, master and
    // step slider bitmaps get no key here.
    for (CBitmap* b : {field, save, chorus, knob, small, upper, black, lower, pad, graphBack, attack, decay})
        b->setTransparentColor(CColor{255, 0, 0, 255});

    f.addView(new vgcLabel(CRect(10, 10, 100, 22), nullptr, -1, field, "Cutoff"));
    auto* labelOv = new vgcLabelOv(CRect(110, 10, 150, 22), l, 2, field, "12", 1);
    labelOv->getOverlay()->setLineText(0, "64");
    f.addView(labelOv);
    // The X11 test right-clicks at 170, 16, which has to stay inside this rectangle.
    auto* s = new vgcSwitchOv(CRect(160, 8, 188, 24), l, kSwitch, sw, 1);
    s->setValue(1);
    s->getOverlay()->setLineText(0, "7");
    f.addView(s);
    auto* menu = new vgcDropListOv(CRect(10, 30, 90, 42), l, 3, field, 1);
    for (const char* e : {"Saw", "Square", "Noise"}) menu->addEntry(e);
    // Entries count from 0, so this shows "Square".
    menu->setCurrent(1);
    f.addView(menu);
    f.addView(new vgcPushButtonOv(CRect(100, 30, 140, 44), l, 4, save, 1));
    auto* toggle = new vgcToggleButtonOv(CRect(150, 30, 166, 42), l, 6, chorus, 1);
    toggle->setValue(1);
    f.addView(toggle);
    f.addView(new vgcTextFieldOv(CRect(10, 50, 70, 62), l, 7, "120.0", field, 1));
    auto* k = new vgcKnobOv(CRect(80, 50, 105, 75), l, kKnob, 57, knob, 2);
    k->setValue(0.5f);
    k->getOverlay()->setLineText(0, "CC1");
    k->getOverlay()->setLineText(1, "A3");
    f.addView(k);
    auto* k2 = new vgcKnobOv(CRect(115, 52, 136, 73), l, 8, 57, small, 0);
    k2->setValue(0.8f);
    f.addView(k2);
    auto* vol = new vgcHSliderOv(CRect(150, 55, 233, 63), l, 9, hVol, tVol, 1);
    vol->setValue(0.6f);
    f.addView(vol);
    auto* master = new vgcHSliderDragOv(CRect(150, 70, 235, 83), l, 10, hMaster, tMaster, 1);
    master->setValue(0.7071068f);
    f.addView(master);
    auto* step = new vgcVSliderOv(CRect(250, 40, 264, 78), l, 11, hStep, tStep, 1);
    step->setValue(0.3f);
    f.addView(step);
    auto* m = new vgcLevelMeter(CRect(10, 82, 105, 86), nullptr, -1, meter);
    m->setValue(0.5f);
    f.addView(m);
    // Both parts of the white key carry kKey, so a click on either reports tag 20; the black key
    // beside it reports 30. This part covers rows 90 to 134, and the lower part starts at 135.
    f.addView(new vgcKeyButton(CRect(kKeyX, kKeyTop, kKeyX + 7, kKeyTop + 45), l, kKey, upper));
    f.addView(new vgcKeyButton(CRect(kKeyX + 7, kKeyTop, kKeyX + 13, kKeyTop + 45), l, kKey + 10, black));
    f.addView(new vgcKeyButton(CRect(kKeyX, kKeyTop + 45, kKeyX + 11, kKeyTop + 68), l, kKey, lower));
    f.addView(new vgcDrumPad(CRect(150, 95, 183, 106), l, kPad, pad));
    f.addView(new vgcHotSpot(CRect(200, 95, 233, 103), l, kSpot));
    // The forms without overlay.
    CBitmap *hPan = bmp(10422), *tPan = bmp(10412), *hWheel = bmp(10443), *tWheel = bmp(10433);
    f.addView(new vgcSwitch(CRect(200, 115, 228, 131), l, 14, sw));
    auto* plainMenu = new vgcDropList(CRect(200, 140, 260, 152), l, 15, field);
    for (const char* e : {"main", "sub"}) plainMenu->addEntry(e);
    plainMenu->setCurrent(0);
    f.addView(plainMenu);
    auto* wheel = new vgcVSlider(CRect(270, 100, 284, 150), l, 16, hWheel, tWheel);
    wheel->setValue(0.5f);
    f.addView(wheel);
    auto* pan = new vgcHSlider(CRect(200, 160, 247, 168), l, 17, hPan, tPan);
    pan->setValue(0.5f);
    f.addView(pan);
    for (CBitmap* b : {hPan, tPan, hWheel, tWheel}) b->forget();
    // The graph over its two time sliders, which it moves.
    auto* h0 = new vgcHSliderDragOv(CRect(10, 158, 42, 169), l, 12, attack, nullptr, 0);
    auto* h1 = new vgcHSliderDragOv(CRect(42, 158, 106, 169), l, 13, decay, nullptr, 0);
    auto* graph = new vgcEnvelopeGraph(CRect(10, 100, 108, 159), graphBack, h0, h1);
    // Added before its sliders, which overlap it on row 158 and so are drawn over it.
    f.addView(graph);
    f.addView(h0);
    f.addView(h1);
    // The sliders get no setValue() of their own; the graph places them from its handles.
    graph->setHandleValue(0, 0.4f);
    graph->setHandleValue(1, 0.5f);
    graph->setHandleLevel(1, 0.6f);
    // Last, because field and sw are used again by the plain forms. A bitmap added to the list at
    // the top has to be added here too, or its first reference is never dropped.
    for (CBitmap* b : {field, sw,    save,  chorus, knob,  small, hVol, tVol,      hMaster, tMaster,
                       hStep, tStep, meter, upper,  black, lower, pad,  graphBack, attack,  decay})
        b->forget();
}

}  // namespace VelisaPanel
