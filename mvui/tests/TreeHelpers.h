/*
 * Gives the tree tests views that turn the calls they receive into lines of text, so a test can
 * compare a whole sequence with a list of strings. Box and Leaf write to a Log through a plain
 * pointer; several views can share one Log, which then shows the order among them, and with a null
 * pointer they stay silent. The stream operators stand in MvUi because the test library looks them
 * up by the argument's namespace when it prints a failed comparison.
 */
#pragma once
// Small views for the tree tests: a container without a layout that logs
// the messages it gets, and a leaf that logs what reaches it.
#include <string>
#include <vector>

#include "mvui/view/Frame.h"
#include "mvui/view/ViewContainer.h"

#include <ostream>

namespace MvUi {
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}
}  // namespace MvUi

namespace MvUiTest {

using namespace MvUi;

// Trims the six decimals of std::to_string: 2.5 goes from "2.500000" to "2.5". The point ends the
// trimming, so 100 becomes "100." and then "100", keeping its own zeros.
inline std::string num(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

inline std::string describe(const Point& p) {
    return num(p.x) + "," + num(p.y);
}

struct Log {
    std::vector<std::string> lines;
    void add(const std::string& s) { lines.push_back(s); }
    // Empties the log as it returns it, so the next call gives only the lines added since.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

// Keeps its children where they were put.
struct Box : ViewContainer {
    Log* log = nullptr;
    std::string name;
    int scrollAnswer = 0;
    std::vector<Rect> madeVisible;
    Box(Log* l = nullptr, std::string n = "box") : log(l), name(std::move(n)) {}
    void layout() override {}
    int notify(Notified* sender, const char* message) override {
        if (log) log->add(name + " " + message);
        // Compares the address, so only the toolkit's own constant gets scrollAnswer; other
        // messages go to the base class.
        if (message == kMsgIsScrollView) return scrollAnswer;
        return ViewContainer::notify(sender, message);
    }
    void makeContentRectVisible(const Rect& r) override { madeVisible.push_back(r); }
};

struct Leaf : View {
    Log* log = nullptr;
    std::string name;
    // The key answer -1 means not handled, so Frame::onKeyDown goes on to the parent.
    int downAnswer = kMouseHandled, moveAnswer = kMouseHandled, keyAnswer = -1;
    bool wheelAnswer = true;
    int dropAnswer = 2;
    std::function<void(Leaf*)> onDown;  // runs inside onMouseDown
    Leaf(Log* l = nullptr, std::string n = "leaf") : log(l), name(std::move(n)) {}
    void say(const std::string& s) {
        if (log) log->add(name + " " + s);
    }
    int onMouseDown(const Point& p, const ButtonState&) override {
        say("down " + describe(p));
        // Runs before downAnswer is read, so the hook can still change the answer. The leaf must
        // stay alive until this method returns.
        if (onDown) onDown(this);
        return downAnswer;
    }
    int onMouseUp(const Point& p, const ButtonState&) override {
        say("up " + describe(p));
        return kMouseHandled;
    }
    int onMouseMoved(const Point& p, const ButtonState&) override {
        say("move " + describe(p));
        return moveAnswer;
    }
    int onKeyDown(const KeyCode&) override {
        say("key");
        return keyAnswer;
    }
    using View::onWheel;
    bool onWheel(const Point& p, double distance, const ButtonState&) override {
        say("wheel " + describe(p) + " " + num(distance));
        return wheelAnswer;
    }
    int onDragEnter(DragContainer*, const Point& p) override {
        say("enter " + describe(p));
        return 1;
    }
    int onDragMove(DragContainer*, const Point& p) override {
        say("dragmove " + describe(p));
        return 1;
    }
    void onDragLeave(DragContainer*, const Point& p) override { say("leave " + describe(p)); }
    int onDrop(DragContainer*, const Point& p) override {
        say("drop " + describe(p));
        return dropAnswer;
    }
    void looseFocus() override { say("looseFocus"); }
    void takeFocus() override { say("takeFocus"); }
    int notify(Notified* sender, const char* message) override {
        say(message);
        return View::notify(sender, message);
    }
};

template <typename T, typename... A>
MvLib::SharedRef<T> make(A&&... a) {
    return MvLib::makeRef<T>(std::forward<A>(a)...);
}

// A view placed at r, mouse area included.
template <typename T>
T* placed(T* v, const Rect& r) {
    v->setViewSize(r);
    return v;
}

}  // namespace MvUiTest
