/*
 * Lays out a fixed panel of controls whose look and behaviour can be compared from run to run. A
 * shared helper stacks the frames of a bitmap and calls a painter for each one; the knob strip and
 * the coloured blocks are two such painters. The build function makes the bitmaps, hands them to
 * the controls, drops its own references and adds every view to the frame, from the background up.
 * Positions, tags and starting values are relied on outside: the picture test compares every
 * pixel, and the X11 test clicks at fixed points and looks for tags in a log.
 */
#pragma once
// A panel with one of each control of the family, the bitmaps drawn here,
// for the picture tests and the end-to-end plug-in. Tags: 0 knob, 1 switch,
// 2 on/off button, 3 kick button, 4 movie, 5 text field, 6 option menu,
// 7 drop-down, 8 a plain control (its right click opens a menu), 9 title.
#include <cmath>
#include <cstdio>

#include "podo/gui/Controls.h"
#include "podo/gui/Menu.h"
#include "podo/gui/TextMenu.h"
#include "podo/gui/VSTEditor.h"
#include "sys/gfx/Context.h"

namespace PodoPanel {

constexpr int kWidth = 360, kHeight = 120;

inline Sys::Gfx::Color rgb(uint8_t r, uint8_t g, uint8_t b) {
    return {r, g, b, 255};
}

// Frames stacked vertically, each w by h, drawn by paint(frame, context, box).
template <class Paint>
VSTGUI::CBitmap* frames(int w, int h, int n, Paint&& paint) {
    // Frame i covers the rows from i * h to i * h + h: with h = 20, frame 2 lies from 40 to 60.
    // The caller gets the first reference to the bitmap and has to forget it.
    auto* b = new VSTGUI::CBitmap(w, h * n);
    Sys::Gfx::Context gc(b->mutableSurface());
    for (int i = 0; i < n; ++i) paint(i, gc, Sys::Gfx::Rect{0, double(i * h), double(w), double(i * h + h)});
    // Pending drawing has to be in the surface before the bitmap is handed out.
    gc.flush();
    return b;
}

// One 40 by 40 picture for each knob position. The ground is magenta because build names that
// colour as the transparent one, so the two must be changed together.
inline VSTGUI::CBitmap* knobStrip() {
    return frames(40, 40, vgcAnimKnob::kFrames, [](int i, Sys::Gfx::Context& gc, Sys::Gfx::Rect r) {
        gc.setFillColor(rgb(255, 0, 255));  // the transparent colour
        gc.drawRect(r, Sys::Gfx::DrawStyle::Fill);
        gc.setAntialias(false);  // no blend of the knob into the keyed colour
        gc.setFillColor(rgb(90, 96, 120));
        gc.setStrokeColor(rgb(20, 20, 30));
        gc.setLineWidth(2);
        gc.drawEllipse({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, Sys::Gfx::DrawStyle::FillStroke);
        // The pointer sweeps 270 degrees: -135 for the first frame, 135 for the last, with 0
        // pointing straight up. In the first frame sine and cosine are both about -0.71, so the
        // tip is near (10, 30) of the box, at the lower left.
        const double a = (-135.0 + 270.0 * i / (vgcAnimKnob::kFrames - 1)) * M_PI / 180.0;
        const double cx = r.left + 20, cy = r.top + 20;
        gc.setStrokeColor(rgb(255, 220, 80));
        gc.setLineWidth(3);
        gc.drawLine({cx, cy}, {cx + 14 * std::sin(a), cy - 14 * std::cos(a)});
    });
}

inline VSTGUI::CBitmap* blocks(int w, int h, std::initializer_list<Sys::Gfx::Color> colours) {
    const std::vector<Sys::Gfx::Color> c(colours);
    return frames(w, h, int(c.size()), [&](int i, Sys::Gfx::Context& gc, Sys::Gfx::Rect r) {
        gc.setFillColor(c[std::size_t(i)]);
        gc.setStrokeColor(rgb(230, 230, 240));
        gc.setLineWidth(1);
        // The half pixel puts the one pixel wide outline onto whole pixels and inside its own
        // frame. On the bare edge it would be smeared over two pixels and spill into the
        // neighbouring frame.
        gc.drawRect({r.left + 0.5, r.top + 0.5, r.right - 0.5, r.bottom - 0.5},
                    Sys::Gfx::DrawStyle::FillStroke);
    });
}

// Views are drawn in the order they are added, so the background goes first. The frame owns the
// views it is given, which is why nothing is deleted here. Background, title and marker have no
// listener and report nothing.
inline void build(VSTGUI::CFrame& f, VSTGUI::CControlListener* l) {
    using namespace VSTGUI;
    auto* back = new vgcArea(CRect(0, 0, kWidth, kHeight), nullptr, -1);
    back->setTransparency(false);
    back->fillColor = CColor{40, 44, 60, 255};
    f.addView(back);

    auto* title = new vgcTextLabel(CRect(10, 6, 130, 20), 9, 2, kShadowText);
    title->setLineText("Panel", 0);
    title->setLineText("second line", 1);
    title->setShadowColor(kBlackCColor);
    title->setLineColor(kWhiteCColor, 0);
    title->setLineColor(CColor{200, 200, 120, 255}, 1);
    title->setFontAndSize(kNormalFont, -1);
    f.addView(title);

    CBitmap* strip = knobStrip();
    strip->setTransparentColor(kMagentaCColor);
    auto* knob = new vgcAnimKnob(CRect(10, 50, 50, 90), l, 0, strip);
    // Bitmaps are reference counted: the knob holds its own reference, and this drops the one from
    // creation.
    strip->forget();
    knob->setValue(0.25f);
    // The overlay has to be made before getOverlay can be used to fill its lines.
    knob->makeOverlay(2, 30, 9);
    knob->getOverlay()->setLineText("0.25", 0);
    knob->getOverlay()->setLineText("K", 1);
    f.addView(knob);

    CBitmap* sw = blocks(
        40, 20, {rgb(60, 20, 20), rgb(110, 40, 40), rgb(40, 110, 40), rgb(20, 170, 20), rgb(200, 160, 0)});
    auto* swc = new vgcOnOffSwitch(CRect(70, 50, 110, 70), l, 1, sw);
    swc->flagCount = 1;
    sw->forget();
    f.addView(swc);

    CBitmap* two = blocks(40, 20, {rgb(30, 30, 90), rgb(60, 90, 220)});
    auto* onoff = new vgcOnOffButton(CRect(70, 80, 110, 100), l, 2, two);
    onoff->setValue(1);
    f.addView(onoff);
    auto* kick = new vgcKickButton(CRect(120, 50, 160, 70), l, 3, 20, two);
    kick->makeOverlay(1, 20, 9);
    kick->getOverlay()->setLineText("go", 0);
    f.addView(kick);
    // Both buttons share this bitmap, so the local reference goes after the second one has been
    // built.
    two->forget();

    CBitmap* movie = blocks(40, 20, {rgb(0, 0, 0), rgb(80, 80, 80), rgb(160, 160, 160), rgb(240, 240, 240)});
    // The count 4 and the height 20 must agree with the strip made just above, four blocks of 20
    // pixels each.
    auto* mv = new vgcMovieBitmap(CRect(120, 80, 160, 100), l, 4, 4, 20, movie);
    movie->forget();
    mv->setValue(0.66f);
    f.addView(mv);

    auto* field = new vgcTextEdit(CRect(180, 50, 280, 64), l, 5);
    field->setText("120.0");
    f.addView(field);

    auto* menu = new vgcOptionMenu(CRect(180, 70, 280, 84), l, 6);
    for (const char* e : {"Sine", "Square", "Saw", "Noise"}) menu->addEntry(e);
    // A value stands for index / (entries - 1), so a third of the way through four entries is
    // index 1, "Square". The entries must be in before the value is set.
    menu->setValue(1.0f / 3);
    menu->setFontColor(CColor{230, 230, 240, 255});
    menu->setBackColor(CColor{70, 70, 90, 255});
    f.addView(menu);

    auto* list = new vgcDropdownList(CRect(180, 90, 280, 104), l, 7);
    for (const char* e : {"Low", "Mid", "High"}) list->addEntry(e);
    list->setMargins(2, 1, 2, 1);
    list->setValue(1);
    f.addView(list);

    // The plain control draws nothing: a marker under it shows where it is.
    auto* mark = new vgcArea(CRect(290, 50, 350, 104), nullptr, -1);
    mark->setTransparency(false);
    mark->fillColor = CColor{60, 66, 90, 255};
    f.addView(mark);
    // Lies exactly over the marker and is added after it, so a click there meets the control.
    f.addView(new vgcControl(CRect(290, 50, 350, 104), l, 8));
}

}  // namespace PodoPanel
