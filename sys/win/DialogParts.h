#pragma once
// What the text-entry and file dialogs share: their look (the message
// box's: light grey face, white buttons and fields, a blue frame on the
// focus), their parts drawn through sys/gfx, the edit line's view, and the
// transient modal window they run in.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sys/gfx/Context.h"
#include "sys/gfx/Font.h"
#include "sys/win/LineEdit.h"
#include "sys/win/Win.h"

namespace Sys::Win::Parts {

constexpr int kPad = 16, kGap = 8, kButtonW = 84, kButtonH = 26, kLineH = 18;

const Gfx::Color kFace{240, 240, 240}, kInk{26, 26, 26}, kDim{110, 110, 110}, kFrame{128, 128, 128},
    kFocus{26, 77, 204}, kWhite{255, 255, 255}, kSelection{51, 110, 214}, kSelectionDim{205, 215, 232},
    kHeader{228, 228, 228};

// The dialogs' font (DejaVu Sans, 13 pixels), and its bold cut.
const Gfx::Font& font();
const Gfx::Font& boldFont();

Gfx::Rect edges(const Rect& r);

// The text cut to width with an ellipsis at its end (or in its middle, for
// paths), whole when it fits.
std::u16string elide(const std::u16string& text, double width, bool middle = false);
// Lines of at most width pixels, broken at spaces and at line breaks.
std::vector<std::u16string> wrap(const std::u16string& text, double width);

// Baseline of one line of the font centred in a box top..top+height.
double baseline(double top, double height);

void drawButton(Gfx::Context& c, const Rect& r, const std::u16string& label, bool focused, bool pressed);
// A field's white box with its frame.
void drawField(Gfx::Context& c, const Rect& r, bool focused);

// An edit line on screen: where it is, how far its text is scrolled, the
// caret's and the selection's look.
struct EditView {
    Rect rect;
    double scroll = 0;  // pixels of text left of the field's inner edge
    static constexpr int kInset = 6;

    void draw(Gfx::Context& c, const LineEdit& e, bool focused);
    // The caret's index for a click at x (window coordinates).
    std::size_t indexAt(const LineEdit& e, int x) const;
    // Scrolls so that the caret shows.
    void follow(const LineEdit& e);
};

// Mouse handling of an edit line: click, Shift+click, drag, double click.
struct EditMouse {
    bool dragging = false;
    bool press(EditView& v, LineEdit& e, const MouseEvent& m);
    bool move(EditView& v, LineEdit& e, const MouseEvent& m);
    void release() { dragging = false; }
};

// The dialog window: opened transient for owner (centred over it and kept
// on the screen), the owner's input off while it runs, closed after. run
// pumps until done() or a quit request (false then).
class DialogWindow {
  public:
    DialogWindow(Platform& p, WindowListener& l, const std::string& title, int width, int height,
                 Window* owner);
    ~DialogWindow();
    Window& window() { return *window_; }
    bool run(const std::function<bool()>& done);

  private:
    Platform& platform_;
    Window* owner_;
    bool ownerEnabled_ = false;
    std::unique_ptr<Window> window_;
};

}  // namespace Sys::Win::Parts
