#pragma once
// The editor over a real synthesizer in process, on the headless window
// layer; the synthesizer owns the editor. Keyboard control is on while a
// test runs.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "podo/Presenter.h"
#include "podo/gui/Menu.h"

#include "sys/win/Headless.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/engine/Velisa.h"

namespace VelisaEditorRig {

using namespace VSTGUI;
namespace W = Sys::Win;

inline intptr_t host(vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float) {
    return 0;
}

inline constexpr int32_t kPart = 1789;
using Rows = std::vector<podoMenuRow>;

// Answers message boxes from a script (Cancel once it runs out), keeping
// each box's "title|text" and type; file dialogs are cancelled.
struct Answers : podoPresenter {
    std::vector<int32_t> next;
    std::vector<std::string> texts;
    std::vector<uint32_t> types;
    int32_t messageBox(podoWnd*, const char* title, const char* text, uint32_t type) override {
        texts.push_back(std::string(title) + "|" + text);
        types.push_back(type);
        if (next.empty()) return kPodoIdCancel;
        const int32_t a = next.front();
        next.erase(next.begin());
        return a;
    }
    podoDialogAnswer fileDialog(const podoFileDialogRequest&, std::string&) override {
        return podoDialogAnswer::Cancelled;
    }
};

// A menu's rows as text, "-" for a separator.
inline std::vector<std::string> texts(const Rows& rows) {
    std::vector<std::string> out;
    for (const podoMenuRow& r : rows) out.push_back(r.flags & kPodoMfSeparator ? "-" : r.text);
    return out;
}

inline const podoMenuRow* row(const Rows& rows, const std::string& text) {
    for (const podoMenuRow& r : rows)
        if (r.text == text) return &r;
    return nullptr;
}
inline void* const kParent = reinterpret_cast<void*>(uintptr_t(0x42));

class Rig : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(synth->constructed());
        editor = new VelisaEditor(synth.get());
        savedKeyboardControl = VelisaShared::config().keyboardControl;
        VelisaShared::config().keyboardControl = 1;
    }
    void TearDown() override { VelisaShared::config().keyboardControl = savedKeyboardControl; }
    CView* at(CCoord x, CCoord y) { return editor->getFrame()->getViewAt(CPoint(x, y), true); }
    CControl* control(CCoord x, CCoord y) { return dynamic_cast<CControl*>(at(x, y)); }
    VelisaDisplayFeed& feed() { return synth->display(); }
    // A press that the control follows until the release, each in a pump
    // of its own (the press returns while the button is held).
    void press(CCoord x, CCoord y, uint32_t modifiers = 0) {
        W::Window* win = editor->getFrame()->getWindow();
        const W::Point p{int(x), int(y)};
        ui.platform.press(*win, p, W::Button::Left, modifiers);
        ui.platform.pump();
        ui.platform.release(*win, p, W::Button::Left, modifiers);
        ui.platform.pump();
        EXPECT_FALSE(editor->getFrame()->isTracking());
        editor->idle();
    }
    // A control reporting v, as after a drag or a list choice.
    void report(CControl* c, float v) {
        ASSERT_NE(c, nullptr);
        c->setValue(v);
        editor->valueChanged(nullptr, c);
        editor->idle();
    }
    // Scripts the next menu: clicks the rows named, one level each; an empty
    // path or a row that is not there closes the menu with Escape. The rows
    // of each level are kept in levels.
    void pick(std::vector<std::string> path) {
        levels.clear();
        for (std::size_t depth = 0; depth < std::max<std::size_t>(path.size(), 1); ++depth)
            ui.platform.step([this, path, depth] {
                std::vector<podoMenuLevel> open = podoOpenMenuLevels();
                ASSERT_GT(open.size(), depth);
                levels.push_back(open[depth].rows);
                if (depth < path.size() && !path[depth].empty())
                    for (const podoMenuRow& r : open[depth].rows)
                        if (r.text == path[depth] && !(r.flags & kPodoMfDisabled)) {
                            ui.platform.click(*open[depth].window, W::Point{r.rect.x + r.rect.width / 2,
                                                                            r.rect.y + r.rect.height / 2});
                            return;
                        }
                if (depth < path.size() && !path[depth].empty()) ADD_FAILURE() << "no row " << path[depth];
                for (std::size_t k = 0; k <= depth; ++k) ui.platform.key(*ui.platform.grabbing(), XK_Escape);
            });
    }
    bool key(char c, uint8_t virt = 0, uint8_t modifier = 0) {
        vst2::VstKeyCode k{c, virt, modifier};
        return editor->onKeyDown(k);
    }

    W::ScopedHeadless ui;
    std::unique_ptr<Velisa> synth = std::make_unique<Velisa>(host);
    VelisaEditor* editor = nullptr;  // the synthesizer owns it
    uint8_t savedKeyboardControl = 0;
    std::vector<Rows> levels;
};

}  // namespace VelisaEditorRig
