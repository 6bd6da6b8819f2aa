/*
 * Runs the window system without a display, with input, time and the answers to modal questions
 * supplied by the calling code. Helpers such as press and key queue an Input, and pump hands the
 * queue to the windows, then serves timers and updates the windows. advance moves a simulated
 * clock from one due time to the next. The script is one ordered list of answers, steps and drops,
 * taken from the front by ask, waitForEvents and doDrag; a missing entry or one of the wrong type
 * throws std::logic_error.
 */
#include "sys/win/Headless.h"

#include <algorithm>
#include <vector>

#include "sys/win/WindowBase.h"

namespace Sys::Win {

class HeadlessWindow : public WindowBase {
  public:
    HeadlessWindow(Headless& h, const WindowSpec& spec, WindowListener& l, uintptr_t id)
        : WindowBase(h, spec, l), headless_(h), id_(id), pos_{spec.rect.x, spec.rect.y} {}
    // The platform keeps only a plain pointer to the window, so the window must take itself out,
    // and give up its grab, before it goes. The Headless object therefore has to outlive its
    // windows.
    ~HeadlessWindow() override {
        if (headless_.grab_ == id_) headless_.grab_ = 0;
        headless_.windows_.erase(id_);
    }
    uintptr_t nativeId() const override { return id_; }
    void move(Point p) override { pos_ = p; }
    void show(bool v) override {
        visible_ = v && alive_;
        if (visible_) invalidateAll();
    }
    void setTitle(const std::string& t) override { title_ = t; }
    void setCursor(Cursor c) override { cursor_ = c; }
    void takeFocus() override {
        if (alive_) focusChanged(true);
    }
    bool grab() override {
        if (!alive_ || !visible_) return false;
        // A popup's grab stays with it: the click that opened it may ask for a capture.
        if (Window* g = headless_.grabbing();
            g && g != this && g->kind() == WindowKind::Popup && kind_ != WindowKind::Popup)
            return false;
        headless_.grab_ = id_;
        return true;
    }
    void releaseGrab() override {
        if (headless_.grab_ == id_) headless_.grab_ = 0;
    }
    Point toScreen(Point p) const override {
        // Popups and dialogs sit at screen coordinates; a child inside its
        // owner's window, others at their position.
        return Point{p.x + pos_.x, p.y + pos_.y};
    }

    const std::string& title() const { return title_; }

  protected:
    void present(const cairo_region_t*) override {}
    void resizeNative(int, int) override {}

  private:
    friend class Headless;
    Headless& headless_;
    uintptr_t id_;
    Point pos_;
    std::string title_;
};

namespace {
std::vector<void (*)(Platform*)>& endHooks() {
    // Allocated once and not freed, so the list still exists if a Headless is destroyed during
    // static destruction at program exit.
    static auto* hooks = new std::vector<void (*)(Platform*)>;
    return *hooks;
}
}  // namespace

void whenHeadlessEnds(void (*fn)(Platform* ending)) {
    endHooks().push_back(fn);
}

Headless::Headless() = default;

Headless::~Headless() {
    // Hooks run in the order they were added, while the members still exist. They stay registered
    // and run again for the next Headless.
    for (auto* fn : endHooks()) fn(this);
}

std::unique_ptr<Window> Headless::open(const WindowSpec& spec, WindowListener& listener) {
    if (spec.kind == WindowKind::Child && spec.parent == 0) throw OpenError("No parent window");
    // Ids count upwards and are not handed out again here, so an id kept from a closed window
    // finds nothing instead of a newer window. The caller owns the window; windows_ only refers to
    // it.
    const uintptr_t id = nextId_++;
    auto w = std::make_unique<HeadlessWindow>(*this, spec, listener, id);
    windows_[id] = w.get();
    // A child is visible at once; other kinds wait for show(), and until then grab() refuses them.
    if (spec.kind == WindowKind::Child) w->show(true);
    return w;
}

HeadlessWindow* Headless::find(uintptr_t id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
}

Window* Headless::windowOf(uintptr_t id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
}

std::vector<Window*> Headless::openWindows() const {
    std::vector<Window*> out;
    for (auto& [id, w] : windows_) out.push_back(w);
    return out;
}

Window* Headless::grabbing() const {
    return grab_ ? find(grab_) : nullptr;
}

void Headless::queue(Input in) {
    inputs_.push_back(std::move(in));
}

void Headless::postQuit() {
    // Quitting goes through the queue, so input queued earlier is delivered first.
    Input in{};
    in.type = Input::Quit;
    queue(in);
}

void Headless::deliver(const Input& in) {
    if (in.type == Input::Quit) {
        queueQuit();
        return;
    }
    HeadlessWindow* w = find(in.window);
    // Input names its window by id because the window may have closed since it was queued; such
    // input is dropped.
    if (!w) return;
    Point pos = in.pos;
    const bool pointer = in.type == Input::Press || in.type == Input::Release || in.type == Input::Move ||
                         in.type == Input::Wheel;
    const bool keyboard = in.type == Input::KeyDown || in.type == Input::KeyUp;
    // The grabbing window gets pointer and key input meant for others, with the position converted
    // through screen coordinates. A window at (100, 50) hit at (10, 20) gives (110, 70); for a
    // grabber at (80, 40) that is (30, 30). Enter, Leave, Focus, Resize and Destroy keep their own
    // window.
    if (grab_ && grab_ != in.window && (pointer || keyboard)) {
        HeadlessWindow* g = find(grab_);
        const Point s = w->toScreen(pos);
        const Point o = g->toScreen(Point{0, 0});
        pos = Point{s.x - o.x, s.y - o.y};
        w = g;
    }
    switch (in.type) {
        case Input::Press:
            w->pressed(in.button, pos, in.modifiers);
            break;
        case Input::Release:
            w->released(in.button, pos, in.modifiers);
            break;
        case Input::Move:
            w->moved(pos, in.modifiers);
            break;
        case Input::Wheel:
            w->wheel(pos, in.a, in.b, in.modifiers);
            break;
        case Input::KeyDown:
        case Input::KeyUp:
            keyResults.push_back(w->key(in.type == Input::KeyDown, in.key));
            break;
        case Input::Enter:
            w->entered(pos);
            break;
        case Input::Leave:
            w->left();
            break;
        case Input::Focus:
            w->focusChanged(in.a != 0);
            break;
        case Input::Resize:
            w->sizeChanged(in.a, in.b);
            break;
        case Input::Destroy:
            // The grab goes first, so a listener told of the loss no longer finds this window
            // grabbing.
            if (grab_ == w->nativeId()) grab_ = 0;
            w->lost();
            break;
        case Input::Quit:
            break;
    }
}

void Headless::pump() {
    // Input queued while delivering waits for the next pump, as X's would.
    std::deque<Input> now;
    // If a delivery leads to a nested pump, that one sees only input queued since this swap; the
    // rest of now waits until it returns.
    now.swap(inputs_);
    while (!now.empty()) {
        Input in = std::move(now.front());
        now.pop_front();
        deliver(in);
    }
    serviceTimers(0);
    const std::vector<Window*> ws = openWindows();
    for (Window* w : ws)
        if (isOurWindow(w->nativeId())) w->update();
}

void Headless::advance(uint32_t ms) {
    const uint64_t end = clock_ + ms;
    // Step through due times so that timers run in order and as often as
    // they would have.
    for (;;) {
        // With 100 ms to go and the next timer due in 30, the clock moves 30 and the next pass has
        // 70 left. Timers are served before the end is tested, so one due exactly at the end still
        // runs. A wait of 0 counts as 1, or the loop would stand still.
        uint32_t wait = serviceTimers(uint32_t(std::min<uint64_t>(end - clock_, 0xFFFFFFFF)));
        if (clock_ >= end) break;
        clock_ += std::max<uint32_t>(1, std::min<uint64_t>(wait, end - clock_));
    }
}

void Headless::waitForEvents(uint32_t) {
    // Queued input is enough to return, and the time limit is ignored. With neither input nor a
    // step the wait would last for good, so it throws.
    if (!inputs_.empty()) return;
    if (!script_.empty() && std::holds_alternative<std::function<void()>>(script_.front())) {
        auto fn = std::get<std::function<void()>>(std::move(script_.front()));
        // Removed before it runs, because the step may start another modal loop that reads the
        // script from the front.
        script_.pop_front();
        fn();
        return;
    }
    throw std::logic_error("A modal loop waits for input, but the script has no step for it");
}

void Headless::answer(Question::Kind kind, Answer a) {
    script_.emplace_back(std::make_pair(kind, std::move(a)));
}

void Headless::step(std::function<void()> fn) {
    script_.emplace_back(std::move(fn));
}

void Headless::dropOn(Window* target, Point p, uint32_t modifiers) {
    // Keeps the id, not the pointer, so a target closed before the drag is simply not found.
    script_.emplace_back(Drop{target ? target->nativeId() : 0, p, modifiers});
}

static const char* kindName(Question::Kind k) {
    switch (k) {
        case Question::Kind::Message:
            return "message box";
        case Question::Kind::Menu:
            return "menu";
        case Question::Kind::TextEntry:
            return "text entry";
        case Question::Kind::OpenFile:
            return "open-file dialog";
        case Question::Kind::SaveFile:
            return "save-file dialog";
        case Question::Kind::Folder:
            return "folder dialog";
    }
    return "dialog";
}

Answer Headless::ask(const Question& q) {
    // Recorded before the script is looked at, so a question without an answer is listed too.
    asked.push_back(q);
    if (script_.empty() || !std::holds_alternative<std::pair<Question::Kind, Answer>>(script_.front()))
        throw std::logic_error(std::string("A ") + kindName(q.kind) +
                               " was shown, but the script has no answer");
    auto [kind, a] = std::get<std::pair<Question::Kind, Answer>>(std::move(script_.front()));
    script_.pop_front();
    if (kind != q.kind)
        throw std::logic_error(std::string("A ") + kindName(q.kind) +
                               " was shown, but the script answers a " + kindName(kind));
    // Here choices are the buttons or items, so with 3 of them a scripted 5 becomes -1. For file
    // dialogs choices are filters and do not limit the answer.
    if (q.kind == Question::Kind::Message || q.kind == Question::Kind::Menu)
        if (a.choice >= int(q.choices.size())) a.choice = -1;
    if (q.checkBox.empty()) a.ticked = false;
    a.checks.resize(q.checkBoxes.size(), false);
    return a;
}

DropEffect Headless::doDrag(Window& source, const DragData& data) {
    if (!isOurWindow(source.nativeId())) return DropEffect::None;
    if (script_.empty() || !std::holds_alternative<Drop>(script_.front()))
        throw std::logic_error("A drag was started, but the script has no drop for it");
    const Drop d = std::get<Drop>(script_.front());
    script_.pop_front();
    HeadlessWindow* t = find(d.target);
    if (!t || !t->alive() || !t->inputEnabled()) return DropEffect::None;
    DragData announce;
    // Before the drop the target is told only the types, the token and the modifiers; the full
    // data comes with onDrop.
    announce.types = data.types;
    announce.token = data.token;
    announce.modifiers = d.modifiers;
    WindowListener& l = t->listener();
    // onDragMove is asked only if onDragEnter refuses, as a second chance. A refusal by both ends
    // in onDragLeave, an acceptance by either in onDrop.
    if (l.onDragEnter(announce, d.pos) == DropEffect::None &&
        l.onDragMove(announce, d.pos) == DropEffect::None) {
        l.onDragLeave();
        return DropEffect::None;
    }
    DragData dropped = data;
    dropped.modifiers = d.modifiers;
    return l.onDrop(dropped, d.pos);
}

void Headless::press(Window& w, Point p, Button b, uint32_t m) {
    Input in{};
    in.type = Input::Press;
    in.window = w.nativeId();
    in.pos = p;
    in.button = b;
    in.modifiers = m;
    queue(in);
}

void Headless::release(Window& w, Point p, Button b, uint32_t m) {
    Input in{};
    in.type = Input::Release;
    in.window = w.nativeId();
    in.pos = p;
    in.button = b;
    in.modifiers = m;
    queue(in);
}

void Headless::click(Window& w, Point p, Button b, uint32_t m) {
    // Both go into the queue together, so one pump delivers the whole click.
    press(w, p, b, m);
    release(w, p, b, m);
}

void Headless::move(Window& w, Point p, uint32_t m) {
    Input in{};
    in.type = Input::Move;
    in.window = w.nativeId();
    in.pos = p;
    in.modifiers = m;
    queue(in);
}

void Headless::wheel(Window& w, Point p, int notches, int axis, uint32_t m) {
    Input in{};
    in.type = Input::Wheel;
    in.window = w.nativeId();
    in.pos = p;
    in.a = axis;
    in.b = notches;
    in.modifiers = m;
    queue(in);
}

void Headless::key(Window& w, uint32_t keysym, const std::u16string& text, uint32_t m, bool down) {
    Input in{};
    in.type = down ? Input::KeyDown : Input::KeyUp;
    in.window = w.nativeId();
    in.key.key = keyOfKeysym(keysym, in.key.character);
    in.key.keysym = keysym;
    in.key.text = text;
    // Bits outside kModifierMask are dropped. The text is taken as given and not derived from the
    // keysym, so the caller has to supply both.
    in.key.modifiers = m & kModifierMask;
    queue(in);
}

void Headless::enter(Window& w, Point p) {
    Input in{};
    in.type = Input::Enter;
    in.window = w.nativeId();
    in.pos = p;
    queue(in);
}

void Headless::leave(Window& w) {
    Input in{};
    in.type = Input::Leave;
    in.window = w.nativeId();
    queue(in);
}

void Headless::focus(Window& w, bool gained) {
    Input in{};
    in.type = Input::Focus;
    in.window = w.nativeId();
    in.a = gained ? 1 : 0;
    queue(in);
}

void Headless::hostResized(Window& w, int width, int height) {
    Input in{};
    in.type = Input::Resize;
    in.window = w.nativeId();
    in.a = width;
    in.b = height;
    queue(in);
}

void Headless::hostDestroyed(Window& w) {
    Input in{};
    in.type = Input::Destroy;
    // The window object stays registered after the loss is delivered, until it is itself
    // destroyed.
    in.window = w.nativeId();
    queue(in);
}

}  // namespace Sys::Win
