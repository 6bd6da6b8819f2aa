/*
 * An effect that keeps one float per control tag, and an editor that builds its frame and controls
 * in open() and takes them down in close(). A control's change arrives in valueChanged(), which
 * logs it and passes values from 0 to 1 to the effect, with the control's tag as the parameter
 * index. Keys are logged as well, so a test can read both lists afterwards. The control pointers
 * may be used only between open() and close().
 */
#pragma once
// A small plug-in whose editor holds one of each control, for the kit's
// tests: headless here, and inside the end-to-end plug-in.
#include <string>
#include <vector>

#include "sys/vstgui/VstGui.h"
#include "sys/vstsdk/AEffGUIEditor.h"
#include "sys/vstsdk/AudioEffectX.h"

namespace KitTest {

using namespace VSTGUI;

// The tags double as parameter indices and kNumTags sizes the effect's array, so a new tag goes
// before it. The names in the plug-in's chunk follow the same order.
enum Tag { kKnob = 0, kOnOff, kKick, kEdit, kMenu, kSlider, kMovie, kMeter, kDrop, kNumTags };

class Plugin : public AudioEffectX {
  public:
    explicit Plugin(audioMasterCallback m) : AudioEffectX(m, 1, kNumTags) {}
    void setParameter(int32_t i, float v) override {
        if (i >= 0 && i < kNumTags) params[i] = v;
    }
    float getParameter(int32_t i) override { return i >= 0 && i < kNumTags ? params[i] : 0; }
    float params[kNumTags] = {};
};

// Takes any file dropped on it.
class DropTarget : public CControl {
  public:
    using CControl::CControl;
    bool onDrop(CDragContainer* drag, const CPoint&) override {
        int32_t size = 0, type = -1;
        void* data = drag->first(size, type);
        if (!data || type != CDragContainer::kFile) return false;
        // The length comes from the drag, so the data needs no closing zero.
        path.assign(static_cast<const char*>(data), std::size_t(size));
        value = 1;
        if (listener) listener->valueChanged(nullptr, this);
        return true;
    }
    std::string path;
};

class Editor : public AEffGUIEditor, public CControlListener {
  public:
    static constexpr int kWidth = 160, kHeight = 120;
    // An ERect runs top, left, bottom, right, so the height comes before the width: {0, 0, 120,
    // 160}.
    explicit Editor(Plugin* p) : AEffGUIEditor(p) { rect = {0, 0, kHeight, kWidth}; }
    // The base destructor could no longer reach this class's close().
    ~Editor() override { close(); }

    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, kWidth, kHeight), parent, this);
        // The frame and the views take their own references of the bitmaps.
        auto* panel = new CBitmap(103);
        auto* knobStrip = new CBitmap(101);
        auto* button = new CBitmap(102);
        auto* handle = new CBitmap(104);
        auto* meterOn = new CBitmap(105);
        frame->setBackground(panel);
        knobStrip->setTransparentColor(kMagentaCColor);
        handle->setTransparentColor(kRedCColor);
        knob = new CAnimKnob(CRect(10, 10, 30, 30), this, kKnob, 5, 20, knobStrip);
        knob->setTransparency(true);
        onOff = new COnOffButton(CRect(40, 10, 70, 26), this, kOnOff, button);
        kick = new CKickButton(CRect(80, 10, 110, 26), this, kKick, 16, button);
        movie = new CMovieBitmap(CRect(120, 10, 140, 30), this, kMovie, 5, 20, knobStrip);
        label = new CTextLabel(CRect(10, 40, 70, 54), "Label", nullptr, kShadowText);
        edit = new CTextEdit(CRect(80, 40, 150, 54), this, kEdit, "name");
        menu =
            new COptionMenu(CRect(10, 60, 70, 74), this, kMenu, nullptr, nullptr, COptionMenu::kCheckStyle);
        // Shares the menu's tag, so its choices report as kMenu. It is never added to the frame,
        // which is why close() releases it separately.
        sub = new COptionMenu(CRect(0, 0, 0, 0), this, kMenu);
        sub->addEntry("Deep");
        sub->addEntry("Deeper");
        menu->addEntry("One");
        menu->addEntry("-");
        menu->addEntry("Two");
        menu->addEntry(sub, "More");
        menu->setCurrent(0);
        slider = new CHorizontalSlider(CRect(80, 60, 150, 70), this, kSlider, 0, 60, handle, nullptr);
        slider->setTransparency(true);
        meter = new CVuMeter(CRect(10, 80, 70, 88), meterOn, nullptr, 6, CVuMeter::kHorizontal);
        drop = new DropTarget(CRect(80, 80, 150, 110), this, kDrop);
        for (CView* v :
             std::initializer_list<CView*>{knob, onOff, kick, movie, label, edit, menu, slider, meter, drop})
            frame->addView(v);
        // Drops the reference that came with each new, once the last view that needs the bitmap
        // has been built.
        for (CBitmap* b : {panel, knobStrip, button, handle, meterOn}) b->forget();
        return true;
    }

    void close() override {
        // Null before open() and after an earlier close(), as when the destructor runs on a closed
        // editor.
        if (frame) {
            // Focus ends while the views and the log still exist, since a field may report its
            // text here.
            if (frame->getFocusView()) frame->getFocusView()->looseFocus(nullptr);
            frame->removeAll(true);
            sub->forget();
            delete frame;
            frame = nullptr;
        }
        AEffGUIEditor::close();
    }

    void valueChanged(CDrawContext*, CControl* c) override {
        changes.emplace_back(c->getTag(), c->getValue());
        // A value outside 0 to 1 is only logged: a menu value of 2 never reaches the effect.
        if (effect && c->getTag() < kNumTags && c->getValue() >= 0 && c->getValue() <= 1)
            effect->setParameterAutomated(c->getTag(), c->getValue());
    }

    bool onKeyDown(vst2::VstKeyCode& k) override {
        keys.push_back(k);
        // A focused text field takes the keys.
        return !(frame && frame->getFocusView()) && k.virt == VKEY_NUMPAD0;
    }

    std::vector<std::pair<int32_t, float>> changes;
    std::vector<vst2::VstKeyCode> keys;
    CAnimKnob* knob = nullptr;
    COnOffButton* onOff = nullptr;
    CKickButton* kick = nullptr;
    CMovieBitmap* movie = nullptr;
    CTextLabel* label = nullptr;
    CTextEdit* edit = nullptr;
    COptionMenu *menu = nullptr, *sub = nullptr;
    CSlider* slider = nullptr;
    CVuMeter* meter = nullptr;
    DropTarget* drop = nullptr;
};

}  // namespace KitTest
