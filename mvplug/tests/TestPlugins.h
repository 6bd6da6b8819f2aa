/*
 * Provides the doubles shared by the tests of the plug-in classes. The dispatcher stands where the
 * host would be and turns each call into a line of text, while the parameter stores what it is
 * given and keeps every index it was told. Tests compare these lists whole, so the wording and
 * order of entries are part of what they rely on.
 */
#pragma once
// Small plug-ins, parameters and dispatchers that record what reaches them.
#include <string>
#include <vector>

#include "mvplug/AudioPlugin.h"

namespace MvPlugTest {

struct RecordingDispatcher : MvPlug::AudioPlugin::Dispatcher {
    using Dispatcher::Dispatcher;
    std::vector<std::string> calls;
    // The host's answer to a size request; the request is logged whether or not it is granted.
    bool allowSize = true;
    void beginEdit(int i) override { calls.push_back("begin " + std::to_string(i)); }
    void endEdit(int i) override { calls.push_back("end " + std::to_string(i)); }
    void automate(int i, double v) override {
        // std::to_string prints six decimals, so 0.25 is logged as "0.250000".
        calls.push_back("automate " + std::to_string(i) + " " + std::to_string(v));
    }
    void parameterSlotChanged(int i) override { calls.push_back("slot " + std::to_string(i)); }
    void inputsChanged() override { calls.push_back("inputs"); }
    void outputsChanged() override { calls.push_back("outputs"); }
    bool sizeWindow(int w, int h) override {
        calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
        return allowSize;
    }
    void programsChanged() override { calls.push_back("programs"); }
    void midiProgramNamesChanged(int s) override { calls.push_back("midiprog " + std::to_string(s)); }
    void midiKeyNamesChanged(int s) override { calls.push_back("midikey " + std::to_string(s)); }
};

struct ValueParameter : MvPlug::AudioPlugin::Parameter {
    explicit ValueParameter(std::u16string n, MvPlug::AudioPlugin::ParameterGroup* g = nullptr, double mn = 0,
                            double mx = 1, int st = 100)
        : Parameter(g), nameText(std::move(n)), minValue(mn), maxValue(mx), stepCount(st) {}
    // Stored as given, without clamping or scaling to the range.
    void setNormalized(double v) override { value_ = v; }
    double normalized() override { return value_; }
    double minimum() override { return minValue; }
    double maximum() override { return maxValue; }
    int steps() override { return stepCount; }
    double textToValue(const std::u16string&) override { return 0; }
    const std::u16string& name() override { return nameText; }
    void setIndex(int i) override { indices.push_back(i); }

    std::u16string nameText;
    double minValue, maxValue;
    int stepCount;
    double value_ = 0;
    // Oldest first, including the negative values that report a removal.
    std::vector<int> indices;
};

}  // namespace MvPlugTest
