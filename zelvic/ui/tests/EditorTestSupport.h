#pragma once
// An editor that answers questions from a script, a plug-in to hold it, and
// small actions and snapshots that log what the machinery does with them.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mvui/draw/Brush.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {
class DragTimer;
}

namespace UiTest {

class ScriptedEditor : public ZV::Ui::Editor {
  public:
    using Editor::Editor;
    bool askYesNo(const std::u16string& title, const std::u16string& text, int flags) override {
        return messageBox(title, text, {u"&Yes"}, flags, nullptr) <= 0;
    }
    int messageBox(const std::u16string& title, const std::u16string& text,
                   const std::vector<std::u16string>&, int, bool* remember) override {
        asked.push_back(title);
        texts.push_back(text);
        int answer = answers.empty() ? 1 : answers.front();
        if (!answers.empty()) answers.pop_front();
        if (remember) *remember = rememberTick;
        return answer;
    }
    // The shell's press-and-hold timer, so that the kit's panes start drags
    // headless; made at first use.
    void startDragTimer(MvUi::View* view) override;
    ZV::Ui::DragTimer& dragTimer();

    std::deque<int> answers;
    bool rememberTick = false;
    std::vector<std::u16string> asked;
    std::vector<std::u16string> texts;

  private:
    std::shared_ptr<ZV::Ui::DragTimer> dragTimer_;
};

// Every apply, revert, notify and finish is written to the log as
// "<verb> <name>".
struct Log {
    std::vector<std::string> lines;
    void add(const std::string& verb, const std::string& name) { lines.push_back(verb + " " + name); }
    std::string take() {
        std::string s;
        for (auto& l : lines) s += (s.empty() ? "" : ",") + l;
        lines.clear();
        return s;
    }
};

// Exchanges an int between itself and the live target.
class IntAction : public ZV::Ui::UiAction {
  public:
    IntAction(Log& log, std::string n, int& target, int value, ZV::Ui::Edit kind = ZV::Ui::Edit::Unspecified)
        : UiAction(kind), log(log), label(std::move(n)), target(target), value(value), before(value) {}
    void apply(ZV::Ui::Editor&) override {
        log.add("apply", label);
        std::swap(target, value);
    }
    void revert(ZV::Ui::Editor&) override {
        log.add("revert", label);
        std::swap(target, value);
    }
    // As a snapshot: undoable when the live value moved away from the copy.
    bool isUndoable(ZV::Ui::Editor&) override { return snapshot ? target != value : true; }
    const char16_t* name() const override { return u"Int"; }
    void notify(ZV::Ui::Editor& e) override {
        log.add("notify", label);
        UiAction::notify(e);
    }
    void finish(ZV::Ui::Editor& e) override {
        log.add("finish", label);
        UiAction::notify(e);
    }
    Log& log;
    std::string label;
    int& target;
    int value;
    int before;
    bool snapshot = false;
};

// A snapshot of the int: made by a test snapshot maker at begin.
inline MvLib::SharedRef<IntAction> intSnapshot(Log& log, std::string n, int& target, ZV::Ui::Edit kind) {
    auto a = MvLib::makeRef<IntAction>(log, std::move(n), target, target, kind);
    a->snapshot = true;
    return a;
}

// Records the frame each draw asks for.
struct FrameBrush : MvUi::Brush {
    void draw(MvUi::DrawContext&, const MvUi::Rect&, int frame, const MvUi::Point&, float) override {
        frames.push_back(frame);
    }
    int getFrameCount() const override { return 2; }
    MvUi::Point getSize() const override { return MvUi::Point(12, 12); }
    std::vector<int> frames;
};

// A plug-in with settings in a scratch folder and an editor made with it.
// A program named "P" with groups "G0".. in the only slot of a performance,
// entered in the sampler and made the editor's current program.
struct CurrentProgram {
    CurrentProgram(ZV::Zelvic& z, ZV::Ui::Editor& e, int groups);
    ZV::Group& group(std::size_t i) const { return *program->groups().at(i); }
    MvLib::SharedRef<ZV::Program> program;
    MvLib::SharedRef<ZV::ProgramSlot> slot;
    MvLib::SharedRef<ZV::Performance> perf;
};

// The plug-in's queued MIDI events as "status data1 data2", status in hex.
std::vector<std::string> queuedEvents(ZV::Zelvic& z);

struct Fixture {
    Fixture();
    ~Fixture();
    EngineTest::Plugin plugin;
    ScriptedEditor editor;
};

}  // namespace UiTest
