#pragma once
// A plug-in on the maker's base, an editor on the editor base that records
// its hooks, and a listener that records what controls report, all on the
// headless window layer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "podo/VST.h"
#include "podo/gui/VSTEditor.h"
#include "sys/win/Headless.h"

namespace PodoGuiTest {

inline intptr_t host(vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float) {
    return 0;
}

class Plugin : public podoVSTEffect {
  public:
    Plugin() : podoVSTEffect(host, 1, 4) {}
    void setAudioTime(float t) { audioTime = t; }
    void notifyHostParameter(int32_t index, float value) override { notified.emplace_back(index, value); }
    std::vector<std::pair<int32_t, float>> notified;
};

// One report: the value and tag the control had during valueChanged.
struct Report {
    int32_t tag;
    float value;
    bool withContext;
    std::string dropped;
};

class Editor : public podoVSTEditor {
  public:
    explicit Editor(Plugin* p) : podoVSTEditor(p) {
        rect = {0, 0, 200, 300};  // top, left, bottom, right
    }
    ~Editor() override { close(); }
    void setSize(int16_t width, int16_t height) { rect = {0, 0, height, width}; }
    bool onOpen(void*) override {
        hooks.push_back("open");
        if (build) build(*frame);
        return opens;
    }
    void onClose() override { hooks.push_back("close"); }
    void onIdle() override { hooks.push_back("idle"); }
    void onAudioTime(float s) override { audio.push_back(s); }
    void onSuspend() override { hooks.push_back("suspend"); }
    void onResume() override { hooks.push_back("resume"); }
    bool onKeyPressed(vst2::VstKeyCode k, bool shift, bool alt, bool command, bool control) override {
        keys.push_back(std::to_string(k.virt) + (shift ? "S" : "") + (alt ? "A" : "") + (command ? "C" : "") +
                       (control ? "K" : ""));
        return true;
    }
    void onParameterChanged(int32_t index, float) override { parameters.push_back(index); }
    void onControlChanged(VSTGUI::CDrawContext* ctx, VSTGUI::CControl* c, int32_t& tag,
                          float& value) override;

    bool opens = true;
    std::function<void(VSTGUI::CFrame&)> build;
    // Replaces what the hook answers (tag, value); null leaves them.
    std::function<void(VSTGUI::CControl*, int32_t&, float&)> change;
    std::vector<std::string> hooks, keys;
    std::vector<float> audio;
    std::vector<int32_t> parameters;
    std::vector<Report> reports;
};

}  // namespace PodoGuiTest
