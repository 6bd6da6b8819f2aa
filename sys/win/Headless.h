#pragma once
// The window layer without an X server: windows are image surfaces, a
// manual clock drives timers, tests queue synthetic input, and dialogs,
// drags and the steps of modal loops come from a script.
#include <deque>
#include <map>
#include <variant>

#include "sys/win/Win.h"

namespace Sys::Win {

class HeadlessWindow;

class Headless : public Platform {
  public:
    Headless();
    ~Headless() override;

    std::unique_ptr<Window> open(const WindowSpec& spec, WindowListener& listener) override;
    void pump() override;
    bool hasDisplay() const override { return true; }
    bool isOurWindow(uintptr_t id) const override { return windows_.count(id) != 0; }
    Window* windowOf(uintptr_t id) const override;
    Rect screen() const override { return Rect{0, 0, 1280, 1024}; }
    void postQuit() override;
    uint64_t now() const override { return clock_; }
    void setClipboardText(const std::u16string& text) override { clipboard_ = text; }
    std::optional<std::u16string> clipboardText() override { return clipboard_; }
    DropEffect doDrag(Window& source, const DragData& data) override;
    Answer ask(const Question& q) override;
    bool answersFromScript() const override { return true; }

    // Moves the clock and runs the timers that fall due, in order.
    void advance(uint32_t ms);

    // Script: the answer to the next question, which must be of this kind.
    void answer(Question::Kind kind, Answer a);
    // Script: a step that the next waiting modal loop runs (send input,
    // advance the clock, post a quit).
    void step(std::function<void()> fn);
    // Script: the next drag ends over target at p (window coordinates), or is
    // cancelled when target is null; modifiers are the keys held over it.
    void dropOn(Window* target, Point p, uint32_t modifiers = 0);
    std::size_t scriptLeft() const { return script_.size(); }
    std::vector<Question> asked;  // every question shown, in order

    // Synthetic input, delivered at the next pump. While a window holds the
    // grab, input for others goes to it in its own coordinates.
    void press(Window& w, Point p, Button b = Button::Left, uint32_t modifiers = 0);
    void release(Window& w, Point p, Button b = Button::Left, uint32_t modifiers = 0);
    void click(Window& w, Point p, Button b = Button::Left, uint32_t modifiers = 0);
    void move(Window& w, Point p, uint32_t modifiers = 0);
    void wheel(Window& w, Point p, int notches, int axis = 1, uint32_t modifiers = 0);
    // A key as X would give it: its keysym, the text the input method makes.
    void key(Window& w, uint32_t keysym, const std::u16string& text = {}, uint32_t modifiers = 0,
             bool down = true);
    void enter(Window& w, Point p);
    void leave(Window& w);
    void focus(Window& w, bool gained);
    // The host resized or destroyed the window.
    void hostResized(Window& w, int width, int height);
    void hostDestroyed(Window& w);

    HeadlessWindow* find(uintptr_t id) const;
    std::vector<Window*> openWindows() const;
    Window* grabbing() const;
    // Results of key events, in order.
    std::vector<bool> keyResults;

  protected:
    void waitForEvents(uint32_t ms) override;

  private:
    friend class HeadlessWindow;
    struct Input {
        enum Type { Press, Release, Move, Wheel, KeyDown, KeyUp, Enter, Leave, Focus, Quit, Resize, Destroy };
        Type type;
        uintptr_t window = 0;
        Point pos;
        Button button = Button::None;
        uint32_t modifiers = 0;
        int a = 0, b = 0;
        KeyEvent key;
    };
    struct Drop {
        uintptr_t target;
        Point pos;
        uint32_t modifiers = 0;
    };
    using ScriptEntry = std::variant<std::pair<Question::Kind, Answer>, std::function<void()>, Drop>;
    void queue(Input in);
    void deliver(const Input& in);

    uint64_t clock_ = 1000;
    std::deque<Input> inputs_;
    std::deque<ScriptEntry> script_;
    std::map<uintptr_t, HeadlessWindow*> windows_;
    uintptr_t nextId_ = 0x1000;
    uintptr_t grab_ = 0;
    std::optional<std::u16string> clipboard_;
};

// Installs a headless platform for a scope (a test).
// fn is called with each headless platform as it ends: the timers started
// on it end with it (a toolkit's timer table forgets them).
void whenHeadlessEnds(void (*fn)(Platform* ending));

class ScopedHeadless {
  public:
    ScopedHeadless() : previous_(Platform::install(&platform)) {}
    ~ScopedHeadless() { Platform::install(previous_); }
    Headless platform;

  private:
    Platform* previous_;
};

}  // namespace Sys::Win
