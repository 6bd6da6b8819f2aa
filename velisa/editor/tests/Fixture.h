#pragma once
// A frame on the headless window layer with a listener that records what
// the controls report, and the recorded draw calls of one view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sys/vstgui/VstGui.h"
#include "sys/vstsdk/AEffGUIEditor.h"
#include "sys/vstsdk/AudioEffectX.h"
#include "sys/win/Headless.h"

namespace VelisaEditorTest {

using namespace VSTGUI;
namespace W = Sys::Win;

inline intptr_t host(vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float) {
    return 0;
}

class Plugin : public AudioEffectX {
  public:
    Plugin() : AudioEffectX(host, 1, 4) {}
};

struct Report {
    int32_t tag;
    float value;
};

class Editor : public AEffGUIEditor, public CControlListener {
  public:
    explicit Editor(Plugin* p) : AEffGUIEditor(p) { rect = {0, 0, 300, 400}; }
    ~Editor() override { close(); }
    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 400, 300), parent, this);
        return true;
    }
    void close() override {
        if (frame) {
            frame->removeAll(true);
            delete frame;
            frame = nullptr;
        }
        AEffGUIEditor::close();
    }
    void valueChanged(CDrawContext*, CControl* c) override {
        reports.push_back({c->getTag(), c->getValue()});
    }
    std::vector<Report> reports;
};

class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(editor.open(reinterpret_cast<void*>(uintptr_t(0x42))));
        frame = editor.getFrame();
        win = frame->getWindow();
        frame->setRecorder(&log);
    }
    template <class V>
    V* add(V* v) {
        frame->addView(v);
        return v;
    }
    void click(W::Point p, W::Button b = W::Button::Left) {
        ui.platform.click(*win, p, b);
        ui.platform.pump();
    }
    // A press at from, moves, and the release at the last point (or from).
    // Each in a pump of its own: the press returns while the button is held.
    void drag(W::Point from, std::vector<W::Point> moves) {
        ui.platform.press(*win, from);
        ui.platform.pump();
        for (W::Point p : moves) {
            ui.platform.move(*win, p);
            ui.platform.pump();
        }
        ui.platform.release(*win, moves.empty() ? from : moves.back());
        ui.platform.pump();
        EXPECT_FALSE(frame->isTracking()) << "the control still follows the mouse";
    }
    std::vector<std::string> drawn(CView* v) {
        log.clear();
        CDrawContext ctx(frame, nullptr);
        v->draw(&ctx);
        return log;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static int count(const std::vector<std::string>& lines, const std::string& prefix) {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
    std::vector<float> values() const {
        std::vector<float> v;
        for (const Report& r : editor.reports) v.push_back(r.value);
        return v;
    }

    W::ScopedHeadless ui;
    Plugin plugin;
    Editor editor{&plugin};
    CFrame* frame = nullptr;
    W::Window* win = nullptr;
    std::vector<std::string> log;
};

// A blank bitmap of a size, with one reference for the caller.
inline CBitmap* blank(int32_t w, int32_t h) {
    return new CBitmap(w, h);
}

}  // namespace VelisaEditorTest
