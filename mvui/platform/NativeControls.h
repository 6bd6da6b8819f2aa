#pragma once
// The toolkit's native controls as widgets of our own over the window
// layer: the single-line edit and the combo box in child windows of the
// frame's window, the combo's list and the popup menus in override-redirect
// windows that grab the pointer and the keyboard. They look like the skin
// because what they show behind their text is the frame's own drawing.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mvui/controls/ComboBox.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/platform/PlatformFrame.h"
#include "sys/win/Win.h"

namespace MvUi {

// Installs the edit, combo box and menu factories of this layer where none
// is installed yet; the controls only open over frames that have a window.
void installNativeControls();

// The frame's window, or null while it has none.
Sys::Win::Window* frameWindowOf(Frame* frame);

// A widget's hold on a window: the window's events go to the handler until
// the binding lets go, which happens before an owned window is destroyed,
// so no event reaches a handler that is going away. A borrowed window
// (Owns false) stays alive when let go.
template <bool Owns>
class WindowBinding {
  public:
    explicit WindowBinding(WndProc& handler) : handler_(handler) {}
    ~WindowBinding() { release(); }
    WindowBinding(const WindowBinding&) = delete;
    WindowBinding& operator=(const WindowBinding&) = delete;

    // Lets the window held so far go first.
    void attach(Sys::Win::Window* w) requires(!Owns) {
        release();
        bind(w);
    }
    void attach(std::unique_ptr<Sys::Win::Window> w) requires(Owns) {
        release();
        owned_ = std::move(w);
        bind(owned_.get());
    }
    void release() {
        if (window_) PlatformFrame::setUserData(window_->nativeId(), nullptr);
        window_ = nullptr;
        if constexpr (Owns) owned_.reset();
    }
    Sys::Win::Window* window() const { return window_; }
    // The listener a window bound here must be opened with.
    PlatformFrame::Listener& listener() { return listener_; }

  private:
    void bind(Sys::Win::Window* w) {
        window_ = w;
        if (!w) return;
        listener_.window = w->nativeId();
        PlatformFrame::setUserData(w->nativeId(), &handler_);
    }
    WndProc& handler_;
    PlatformFrame::Listener listener_;
    Sys::Win::Window* window_ = nullptr;
    std::unique_ptr<Sys::Win::Window> owned_;
};

// A picture of what the frame draws under a control, taken once at its
// first paint with the owner's own text hidden, with the colours its text
// is drawn in.
class TextBrushes {
  public:
    TextBrushes(Font* font, Color textColor, Color backgroundColor);
    ~TextBrushes();

    // Takes the picture of rect (frame coordinates) unless one was taken;
    // none when the owner is not attached to a frame.
    void takeSnapshot(ParamDisplay* owner, const Rect& rect);
    Bitmap* background() const;
    // The picture as drawn for the control's window.
    void drawBackground(DrawContext& context, const Rect& windowRect);

    MvLib::SharedRef<Font> font;
    Color textColor, backgroundColor;
    Rect controlRect;  // frame coordinates, as the picture was taken
    bool snapshotTried = false;

  private:
    MvLib::SharedRef<OffscreenContext> snapshot_;
};

// One line of text with a caret, a selection, a length cap and a filter:
// what an edit window shows and changes.
class LineText {
  public:
    std::u16string text;
    std::size_t caret = 0, anchor = 0;  // the selection runs between them
    std::size_t maxLength = 255;
    std::function<bool(char16_t)> filter;

    void set(const std::u16string& t);
    bool hasSelection() const { return caret != anchor; }
    std::size_t selStart() const { return std::min(caret, anchor); }
    std::size_t selEnd() const { return std::max(caret, anchor); }
    std::u16string selected() const { return text.substr(selStart(), selEnd() - selStart()); }
    void selectAll();
    // Replaces the selection; refused characters and those beyond the cap
    // are dropped, line breaks and other controls too. True on a change.
    bool insert(std::u16string_view s);
    bool eraseSelection();
    bool backspace();
    bool erase();
    void moveTo(std::size_t pos, bool extend);
    std::size_t previous(std::size_t pos) const;
    std::size_t next(std::size_t pos) const;
};

// A single-line edit drawn in a window of its own: typing, caret keys,
// selection by mouse and keys, the clipboard; what the owner hears is for
// the subclass to say.
class EditField : public WndProc {
  public:
    EditField(TextBrushes& brushes, int alignment, double margin);
    virtual ~EditField() = default;

    intptr_t handleMessage(uintptr_t window, const WindowMessage& m) override;
    // The window's own handling of what a subclass does not take.
    intptr_t defaultHandling(const WindowMessage& m);
    void draw(cairo_surface_t* backBuffer);
    virtual Sys::Win::Window* editWindow() const = 0;
    // The text changed by the user.
    virtual void changed() {}
    // A key the edit does not use; true when someone did.
    virtual bool unusedKey(const Sys::Win::KeyEvent&) { return false; }
    void redraw();
    // The caret position nearest to x (window pixels).
    std::size_t positionAt(double x);
    double textX();  // where the text starts, scrolled

    LineText line;
    TextBrushes& brushes;
    int alignment;
    double margin;
    double scroll = 0;
    bool dragging = false;
};

// Ends the edit with the keys that the native controls share: the Tab key
// record (with Shift) goes to the frame; its answer.
int passTabToFrame(Frame* frame, const Sys::Win::KeyEvent& e);

class NativeTextEdit : public PlatformTextEdit, public TextBrushes, public EditField {
  public:
    NativeTextEdit(TextEdit& owner, const Request& request);
    ~NativeTextEdit() override;

    const std::u16string& getText() const override { return line.text; }
    void setText(const std::u16string& text) override;
    bool hasWindow() const override { return window_.window() != nullptr && window_.window()->alive(); }
    void detach() override { owner_ = nullptr; }

    intptr_t handleMessage(uintptr_t window, const WindowMessage& m) override;
    Sys::Win::Window* editWindow() const override { return window_.window(); }
    void changed() override;
    // The rectangle the window was made with (frame-window pixels).
    Sys::Win::Rect windowRect;

  private:
    TextEdit* owner_;
    Rect frameRect_;
    WindowBinding<true> window_;
};

class NativeComboBox : public PlatformComboBox, public TextBrushes, public WndProc {
  public:
    // The system's edge around the combo box.
    static constexpr int kEdge = 2;
    // Rows the open list shows before it scrolls.
    static constexpr int kMaxVisibleItems = 30;

    explicit NativeComboBox(ComboBox& owner);
    ~NativeComboBox() override;

    const std::u16string& getText() const override { return text_; }
    void setText(const std::u16string& text) override;
    void openList() override;
    bool isListOpen() const override { return listOpen_; }
    bool hasWindow() const override { return face_.window() != nullptr && face_.window()->alive(); }
    void detach() override { owner_ = nullptr; }

    intptr_t handleMessage(uintptr_t window, const WindowMessage& m) override;

    // The inner edit: the combo's child window, borrowed.
    class ComboEdit : public EditField {
      public:
        explicit ComboEdit(NativeComboBox& combo);
        intptr_t handleMessage(uintptr_t window, const WindowMessage& m) override;
        Sys::Win::Window* editWindow() const override { return binding.window(); }
        void changed() override;
        NativeComboBox& combo;
        WindowBinding<false> binding;
    };

    void closeList(bool chosen);
    void chooseHighlighted();
    // The list's rows as shown, numbered when the owner numbers them.
    std::vector<std::u16string> entries;
    int highlighted = -1;
    int firstVisible = 0;
    double itemHeight = 0;
    Sys::Win::Rect faceRect;  // frame-window pixels
    ComboEdit* edit() const { return edit_.get(); }
    Sys::Win::Window* faceWindow() const { return face_.window(); }
    Sys::Win::Window* listWindow() const { return list_.window(); }
    // The list's scroll bar, in list-window pixels; empty while all rows fit.
    Sys::Win::Rect scrollBarRect() const;
    Sys::Win::Rect thumbRect() const;
    int visibleRows() const { return std::min<int>(int(entries.size()), kMaxVisibleItems); }

  private:
    void paintFace(cairo_surface_t* backBuffer);
    void paintList(cairo_surface_t* backBuffer);
    intptr_t listMessage(const WindowMessage& m);
    void selected();
    int rowAt(Sys::Win::Point p) const;

    ComboBox* owner_;
    Rect frameRect_;
    std::u16string text_;
    bool listOpen_ = false;
    int thumbGrab_ = -1;  // while the thumb is dragged: the pointer's offset into it
    WindowBinding<true> face_;
    std::unique_ptr<Sys::Win::Window> editWindow_;  // a child of the face
    std::unique_ptr<ComboEdit> edit_;
    // The list is its own handler's window.
    struct ListHandler : WndProc {
        NativeComboBox* combo = nullptr;
        intptr_t handleMessage(uintptr_t, const WindowMessage& m) override { return combo->listMessage(m); }
    } listHandler_;
    WindowBinding<true> list_;
};

// The popup menu: a window per open level, the top one holding the grab;
// runs a modal loop until an entry is chosen or the menu is dismissed.
class NativeMenu : public PlatformMenu {
  public:
    explicit NativeMenu(Frame& frame) : frame_(&frame) {}
    int popup(const std::vector<Item>& items, const Point& where) override;

    // Where one entry sits in its level's window.
    struct Cell {
        Rect rect;
        const Item* item;
    };
    struct Level {
        const std::vector<Item>* items = nullptr;
        std::vector<Cell> cells;
        Sys::Win::Rect rect;  // screen
        int highlighted = -1;
        std::unique_ptr<Sys::Win::Window> window;
        std::unique_ptr<Sys::Win::WindowListener> listener;
    };
    // Lays a level's entries out in columns; its size out.
    static std::vector<Cell> layout(const std::vector<Item>& items, Font& font, double& width,
                                    double& height);
    // Levels open while the menu runs (for tests); the top first.
    std::vector<Level*> openLevels() const;

  private:
    friend struct MenuEvents;
    void openLevel(const std::vector<Item>& items, Sys::Win::Point at);
    void closeLevelsAbove(std::size_t level);
    void drawLevel(Level& l, cairo_surface_t* backBuffer);
    void mouse(Sys::Win::Point screen, bool press, bool release);
    void key(const Sys::Win::KeyEvent& e);
    void moveHighlight(Level& l, int step);
    void activate(std::size_t level, int cell, bool byKey);
    void finish(int id);

    Frame* frame_;
    std::vector<std::unique_ptr<Level>> levels_;
    bool done_ = false;
    int result_ = -1;
    bool pressedInside_ = false;
};

}  // namespace MvUi
