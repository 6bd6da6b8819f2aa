// The file dialog on screen: a modal dialog window over the editor with
// the folder shown, its listing, the name box, the type list, OK, Cancel
// and the custom controls of the form, all drawn by us.
#include <algorithm>
#include <cmath>

#include "mvlib/Text.h"
#include "mvui/platform/FileDialog.h"
#include "mvui/platform/NativeControls.h"
#include "mvui/view/Frame.h"

namespace MvUi {

namespace {
constexpr int kWidth = 560, kHeight = 470;
constexpr double kRow = 18;
// Rectangles in dialog pixels, used for drawing and for hit tests alike. The list is 260 high,
// which leaves room for 14 full rows of 18 inside its frame.
const Rect kPathRect(10, 10, 470, 32), kUpRect(480, 10, 550, 32), kListRect(10, 40, 550, 300);
const Rect kNameLabel(10, 308, 88, 330), kNameRect(90, 308, 460, 330), kTypeRect(90, 338, 460, 360);
const Rect kOkRect(470, 308, 550, 332), kCancelRect(470, 338, 550, 362);
constexpr double kStripTop = 372;

bool inside(const Rect& r, Sys::Win::Point p) {
    return r.pointInsideHalfOpen(Point(p.x, p.y));
}

std::u16string nameOf(const std::u16string& p) {
    const std::size_t slash = p.find_last_of(u'/');
    return slash == std::u16string::npos ? p : p.substr(slash + 1);
}

// The parent of "/a/b" is "/a", that of "/a" is "/", and the root is its own parent, so going up
// from there stays put.
std::u16string parentOf(const std::u16string& p) {
    const std::size_t slash = p.find_last_of(u'/');
    if (slash == std::u16string::npos) return p;
    return slash == 0 ? u"/" : p.substr(0, slash);
}
}  // namespace

// The dialog window's message handler. Mouse and keys lead to press, chooseRow or ok, which act on
// the runner and redraw; folder, listing and name live there, while this struct keeps the
// highlighted rows, the scroll position and the outcome. Nothing closes the window directly: end()
// only sets flags that the modal loop in run() polls.
struct FileDialogScreen : WndProc {
    // The name box: an edit of ours in a child window of the dialog.
    struct NameBox : TextBrushes, EditField {
        FileDialogScreen& screen;
        WindowBinding<true> binding;
        // TextBrushes is the first base, so it is built before EditField receives a reference to
        // it.
        explicit NameBox(FileDialogScreen& s)
            : TextBrushes(&kDefaultFont, Color(0, 0, 0, 255), Color(255, 255, 255, 255)),
              EditField(static_cast<TextBrushes&>(*this), 0, 3),
              screen(s),
              binding(*this) {}
        Sys::Win::Window* editWindow() const override { return binding.window(); }
        // Keeps the runner's copy in step with each edit, since ok() reads that copy and not the
        // field.
        void changed() override { screen.runner.nameBox = line.text; }
        intptr_t handleMessage(uintptr_t window, const WindowMessage& m) override {
            if (m.type == WindowMessage::KeyDown) {
                const Sys::Win::Key k = m.key->key;
                // The edit has the keyboard focus at first, so Return and Escape must be caught
                // here to reach the dialog.
                if (k == Sys::Win::Key::Return || k == Sys::Win::Key::Enter) return screen.ok(), 1;
                if (k == Sys::Win::Key::Escape) return screen.end(false), 1;
            }
            return EditField::handleMessage(window, m);
        }
    };

    struct Hot {
        Rect rect;
        int id;  // a control id, or one of the dialog's own below
    };
    // Negative values keep the dialog's own areas apart from the control ids stored in the same
    // field.
    enum { kUp = -1, kOk = -2, kCancel = -3, kType = -4 };

    FileDialogRunner& runner;
    std::vector<DialogControl> controls;
    std::vector<Hot> hot;
    std::vector<std::u16string> chosen;  // selected in the list, full paths
    // Index in the listing of the top row shown.
    int firstRow = 0;
    bool done = false, accepted = false;
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    WindowBinding<true> window{*this};
    // Declared after window, so this child's binding is destroyed before that of its parent.
    NameBox name{*this};

    FileDialogScreen(FileDialogRunner& r, std::vector<DialogControl> c) : runner(r), controls(std::move(c)) {}

    FileSelector& selector() { return *runner.selector; }
    void redraw() {
        // There is no window before run() attaches it or after it is released.
        if (window.window()) window.window()->invalidateAll();
    }
    void end(bool ok) {
        accepted = ok;
        done = true;
    }
    void setName(const std::u16string& t) {
        runner.nameBox = t;
        name.line.set(t);
        name.redraw();
    }
    void enter(const std::u16string& folder) {
        // Both refer to the old listing, so they are reset before goTo replaces it. The name box
        // is left alone; callers that open a folder clear it themselves.
        chosen.clear();
        firstRow = 0;
        runner.goTo(folder);
        redraw();
    }
    void ok() {
        // While search results are shown the folder is empty, and names are taken relative to the
        // last real one.
        const std::u16string base = runner.folder.empty() ? runner.lastFolder : runner.folder;
        std::vector<std::u16string> paths;
        const std::vector<std::u16string> typed = namesInBox(runner.nameBox);
        if (typed.size() == 1) {
            // namesInBox returns no empty names, so looking at the first character is valid.
            const std::u16string p = typed[0][0] == u'/' ? typed[0] : base + u"/" + typed[0];
            // A folder typed or chosen is entered, as the system's dialogs do.
            if (nearestExistingFolder(p) == p && selector().mode != FileSelector::kFolder) {
                enter(p);
                setName({});
                return;
            }
        }
        if (selector().mode == FileSelector::kFolder) {
            // The single highlighted row, or else the folder shown; typed text takes precedence
            // over both.
            std::u16string f = chosen.size() == 1 ? chosen[0] : base;
            if (!runner.nameBox.empty())
                f = runner.nameBox[0] == u'/' ? runner.nameBox : base + u"/" + runner.nameBox;
            // Not an existing folder: the dialog stays open and the results are untouched.
            if (nearestExistingFolder(f) != f) return;
            selector().results.push_back(f);
            end(true);
            return;
        }
        for (const std::u16string& n : typed) paths.push_back(n[0] == u'/' ? n : base + u"/" + n);
        // An empty name box gives no paths, which accept() refuses. After any refusal the dialog
        // stays open for another try.
        if (runner.accept(paths)) end(true);
    }
    void chooseRow(int row, bool extend) {
        if (row < 0 || row >= int(runner.listing.size())) return;
        const std::u16string& p = runner.listing[std::size_t(row)];
        const bool folder = nearestExistingFolder(p) == p;
        // An extending click toggles one file in the set. Folders never join a set, and without
        // multiple selection every click replaces what was chosen.
        if (extend && selector().multiple && !folder) {
            auto it = std::find(chosen.begin(), chosen.end(), p);
            if (it == chosen.end())
                chosen.push_back(p);
            else
                chosen.erase(it);
        } else {
            chosen = {p};
        }
        // In open and save mode a click on a folder only highlights it; the name already typed and
        // any playback are left as they are.
        if (folder && selector().mode != FileSelector::kFolder) {
            redraw();
            return;
        }
        if (chosen.size() > 1) {
            std::u16string t;
            // Builds the quoted form that namesInBox takes apart again in ok(): "a.wav" "b.wav".
            for (const std::u16string& c : chosen) t += (t.empty() ? u"\"" : u" \"") + nameOf(c) + u"\"";
            setName(t);
        } else if (selector().mode != FileSelector::kFolder) {
            setName(nameOf(p));
        }
        runner.select(p);
        // select() has just put the clicked name into nameBox. The edit's text is restored because
        // it may hold several quoted names, and in folder mode a name left there would override
        // the highlighted row in ok().
        runner.nameBox = name.line.text;
        redraw();
    }
    void press(int id) {
        switch (id) {
            case kUp:
                enter(parentOf(runner.folder.empty() ? runner.lastFolder : runner.folder));
                return;
            case kOk:
                ok();
                return;
            case kCancel:
                end(false);
                return;
            case kType: {
                const int n = int(fileTypeEntries(selector()).size());
                // Each press moves on to the next type and wraps: with three entries 0, 1, 2, 0.
                // Without filters there are no entries, and the test avoids a remainder by zero.
                if (n > 0) runner.typeIndex = (runner.typeIndex + 1) % n;
                // Entering the same folder again lists it with the new type; from search results
                // this goes back to the folder searched.
                enter(runner.folder.empty() ? runner.lastFolder : runner.folder);
                return;
            }
            case kAutoPlayBox:
            case kPreviewBox:
            case kCopyContentBox: {
                const uint8_t now = id == kAutoPlayBox  ? selector().autoPlay
                                    : id == kPreviewBox ? selector().preview
                                                        : selector().copyContent;
                runner.OnCheckButtonToggled(nullptr, id, !now);
                redraw();
                return;
            }
            default:
                runner.OnButtonClicked(nullptr, id);
                // The search has replaced the listing, so the old highlight and scroll position no
                // longer fit it.
                if (id == kSearchButton) chosen.clear(), firstRow = 0;
                redraw();
        }
    }

    // Down to the lowest control and a margin: the strip of added controls
    // when there is one, else the type row and the buttons.
    int height() const {
        // Expects layoutStrip to have turned the units into pixels. Without controls the height is
        // 362 + 10 = 372; with the system form's row it is 396 + 10 = 406.
        double bottom = kCancelRect.bottom;
        for (const DialogControl& c : controls) bottom = std::max(bottom, c.units.bottom);
        return std::min(kHeight, int(std::ceil(bottom)) + 10);
    }

    // Call it once only: it overwrites the controls' units with pixels, and a second call would
    // convert those again in the classic form.
    void layoutStrip() {
        hot = {{kUpRect, kUp}, {kOkRect, kOk}, {kCancelRect, kCancel}, {kTypeRect, kType}};
        double x = 10;
        for (DialogControl& c : controls) {
            Rect r;
            // The templates' top row begins at y = 25 units, or 41 pixels, and their left edge at
            // 20 units, or 30 pixels. The offset moves that corner to (10, 372), the start of the
            // strip.
            if (runner.classic) {
                // The template's dialog units, for a dialog font of 6 by 13 pixels.
                r = dialogUnitsToPixels(c.units, 6, 13).offsetCopy(Point(-20, kStripTop - 41));
            } else if (c.kind == DialogControl::Separator) {
                x += 14;
                continue;
            } else {
                const double w = c.kind == DialogControl::CheckBox ? 100 : 90;
                // Running positions: Preview takes 10 to 110, a separator moves x from 118 to 132,
                // Auto Play takes 132 to 232 and Play 240 to 330.
                r = Rect(x, kStripTop, x + w, kStripTop + 24);
                x += w + 8;
            }
            c.units = r;  // from here on: pixels in the dialog
            // The progress bar is drawn but takes no clicks.
            if (c.kind != DialogControl::Progress) hot.push_back({r, c.id});
        }
    }

    // Leaves its own fill, frame and font colours set in the context, so drawing that follows must
    // choose its own.
    void drawButton(DrawContext& g, const Rect& r, const std::u16string& label, bool lit = false) {
        g.setFillColor(lit ? Color(204, 228, 247, 255) : Color(225, 225, 225, 255));
        g.drawRect(r, kDrawFilled);
        g.setFrameColor(Color(173, 173, 173, 255));
        g.drawRect(r, kDrawStroked);
        g.setFontColor(Color(0, 0, 0, 255));
        g.drawString(label, r, kCenterText, true);
    }

    void draw(cairo_surface_t* backBuffer) {
        Sys::Win::Window* w = window.window();
        if (!w || !backBuffer || !support) return;
        const Rect all(0, 0, w->width(), w->height());
        auto g =
            MvLib::SharedRef<DrawContext>::adopt(support->createDrawContext(nullptr, backBuffer, all, true));
        g->beginDraw();
        g->setFont(&kDefaultFont);
        g->setLineWidth(1);
        g->setFillColor(Color(240, 240, 240, 255));
        g->drawRect(all, kDrawFilled);
        g->setFontColor(Color(0, 0, 0, 255));
        const std::u16string where =
            runner.folder.empty() ? u"Search results in " + runner.lastFolder : runner.folder;
        g->drawString(where, kPathRect, kLeftText, true);
        drawButton(*g, kUpRect, u"Up");
        g->setFillColor(Color(255, 255, 255, 255));
        g->drawRect(kListRect, kDrawFilled);
        g->setFrameColor(Color(130, 135, 144, 255));
        g->drawRect(kListRect, kDrawStroked);
        const int rows = int((kListRect.getHeight() - 2) / kRow);
        for (int i = 0; i < rows && firstRow + i < int(runner.listing.size()); ++i) {
            const std::u16string& p = runner.listing[std::size_t(firstRow + i)];
            // One pixel inside the list's rectangle, so that a highlighted row does not paint over
            // the frame.
            const Rect row(kListRect.left + 1, kListRect.top + 1 + i * kRow, kListRect.right - 1,
                           kListRect.top + 1 + (i + 1) * kRow);
            if (std::find(chosen.begin(), chosen.end(), p) != chosen.end()) {
                g->setFillColor(Color(204, 232, 255, 255));
                g->drawRect(row, kDrawFilled);
            }
            // Asks the file system for each visible row at every draw, as the listing does not
            // record which entries are folders.
            const bool folder = nearestExistingFolder(p) == p;
            // Search results show where they lie.
            std::u16string shown = runner.folder.empty()
                                       ? p.substr(std::min(p.size(), runner.lastFolder.size() + 1))
                                       : nameOf(p);
            if (folder) shown += u"/";
            g->setFontColor(folder ? Color(0, 70, 140, 255) : Color(0, 0, 0, 255));
            g->drawString(shown, Rect(row.left + 6, row.top, row.right - 4, row.bottom), kLeftText, true);
        }
        g->setFontColor(Color(0, 0, 0, 255));
        g->drawString(selector().mode == FileSelector::kFolder ? u"Folder:" : u"File name:", kNameLabel,
                      kLeftText, true);
        g->drawString(u"Type:", Rect(10, 338, 88, 360), kLeftText, true);
        g->setFrameColor(Color(122, 122, 122, 255));
        g->drawRect(kNameRect, kDrawStroked);
        const auto types = fileTypeEntries(selector());
        // The index is in range: the runner starts it at 0 and press() wraps it by the number of
        // these same entries.
        const std::u16string type = types.empty() ? u"All Files (*)"
                                                  : types[std::size_t(runner.typeIndex)].name + u" (" +
                                                        types[std::size_t(runner.typeIndex)].patterns + u")";
        drawButton(*g, kTypeRect, type);
        drawButton(*g, kOkRect,
                   selector().mode == FileSelector::kSave     ? u"Save"
                   : selector().mode == FileSelector::kFolder ? u"Select"
                                                              : u"Open",
                   true);
        drawButton(*g, kCancelRect, u"Cancel");
        for (const DialogControl& c : controls) {
            const Rect& r = c.units;
            if (c.kind == DialogControl::Separator) continue;
            if (c.kind == DialogControl::Progress) {
                g->setFillColor(Color(230, 230, 230, 255));
                g->drawRect(r, kDrawFilled);
                g->setFillColor(Color(6, 176, 37, 255));
                // In the classic form the bar is 75 pixels wide, so a progress of 40 fills 30 of
                // them.
                g->drawRect(Rect(r.left, r.top, r.left + r.getWidth() * runner.progress / 100, r.bottom),
                            kDrawFilled);
                g->setFrameColor(Color(188, 188, 188, 255));
                g->drawRect(r, kDrawStroked);
            } else if (c.kind == DialogControl::PushButton) {
                // The Play button's text changes during playback, so it comes from the runner and
                // not from the control.
                drawButton(*g, r, c.id == kPlayButton ? runner.playButtonLabel : c.label);
            } else {
                // The state is read from the selector, which makes the control's own checked value
                // irrelevant here.
                const bool on = c.id == kAutoPlayBox  ? selector().autoPlay
                                : c.id == kPreviewBox ? selector().preview
                                                      : selector().copyContent;
                // A whole-pixel centre keeps the 13 by 13 box on the pixel grid: a row from 372 to
                // 396 has its centre at 384 and the box from 378 to 391.
                const double cy = std::floor((r.top + r.bottom) / 2);
                const Rect box(r.left, cy - 6, r.left + 13, cy + 7);
                g->setFillColor(Color(255, 255, 255, 255));
                g->drawRect(box, kDrawFilled);
                g->setFrameColor(Color(51, 51, 51, 255));
                g->drawRect(box, kDrawStroked);
                if (on) {
                    g->setFillColor(Color(51, 51, 51, 255));
                    g->drawRect(Rect(box.left + 3, box.top + 3, box.right - 3, box.bottom - 3), kDrawFilled);
                }
                g->setFontColor(Color(0, 0, 0, 255));
                g->drawString(c.label, Rect(r.left + 18, r.top, r.right, r.bottom), kLeftText, true);
            }
        }
        g->endDraw();
    }

    intptr_t handleMessage(uintptr_t, const WindowMessage& m) override {
        using namespace Sys::Win;
        switch (m.type) {
            case WindowMessage::Draw:
                draw(m.backBuffer);
                return 0;
            case WindowMessage::CloseRequest:
                end(false);
                return 0;
            case WindowMessage::Wheel: {
                // The highest first row that still fills the list: 40 entries less 14 rows gives
                // 26. Short listings give 0 and do not scroll.
                const int most =
                    std::max(0, int(runner.listing.size()) - int((kListRect.getHeight() - 2) / kRow));
                // Three rows for each notch; positive notches move towards the start.
                firstRow = std::clamp(firstRow - 3 * m.wheel->notches, 0, most);
                redraw();
                return 0;
            }
            case WindowMessage::MouseDown: {
                const Point p(m.mouse->pos.x, m.mouse->pos.y);
                if (m.mouse->button != Button::Left) return 0;
                if (inside(kListRect, m.mouse->pos)) {
                    // The 1 is the frame's line. A press at y = 59 gives (59 - 40 - 1) / 18 = 1,
                    // the second row; on the frame itself, at y = 40, the small negative value is
                    // cut to 0.
                    const int row = firstRow + int((m.mouse->pos.y - kListRect.top - 1) / kRow);
                    if (row >= int(runner.listing.size())) return 0;
                    if (m.mouse->state & kDoubleClick) {
                        const std::u16string& path = runner.listing[std::size_t(row)];
                        if (nearestExistingFolder(path) == path) {
                            enter(path);
                            setName({});
                        } else {
                            // ok() goes by the name box, so this relies on the first click of the
                            // pair having put the file's name there.
                            ok();
                        }
                        return 0;
                    }
                    chooseRow(row, m.mouse->state & kControl);
                    return 0;
                }
                for (const Hot& h : hot)
                    if (h.rect.pointInsideHalfOpen(p)) {
                        press(h.id);
                        return 0;
                    }
                return 0;
            }
            case WindowMessage::KeyDown:
                switch (m.key->key) {
                    case Key::Escape:
                        end(false);
                        return 1;
                    case Key::Return:
                    case Key::Enter:
                        ok();
                        return 1;
                    case Key::Backspace:
                        press(kUp);
                        return 1;
                    case Key::Down:
                    case Key::Up: {
                        // With nothing highlighted, Down and Up both end at row 0 after the clamp.
                        // For an empty listing the clamp also gives 0, which chooseRow turns away.
                        int at = -1;
                        if (!chosen.empty())
                            for (std::size_t i = 0; i < runner.listing.size(); ++i)
                                if (runner.listing[i] == chosen.back()) at = int(i);
                        at = std::clamp(at + (m.key->key == Key::Down ? 1 : -1), 0,
                                        std::max(0, int(runner.listing.size()) - 1));
                        chooseRow(at, false);
                        return 1;
                    }
                    default:
                        return 0;
                }
            default:
                return 0;
        }
    }

    bool run(Sys::Win::Window* owner) {
        auto& platform = Sys::Win::Platform::get();
        // Must come before height(), which measures the laid out controls.
        layoutStrip();
        Sys::Win::WindowSpec spec;
        spec.kind = Sys::Win::WindowKind::Dialog;
        spec.owner = owner;
        spec.fixedSize = true;
        const Sys::Win::Point at = owner ? owner->toScreen({0, 0}) : Sys::Win::Point{100, 100};
        spec.rect = Sys::Win::Rect{at.x + 20, at.y + 20, kWidth, height()};
        const std::u16string fallback = selector().mode == FileSelector::kSave     ? u"Save As"
                                        : selector().mode == FileSelector::kFolder ? u"Select Folder"
                                                                                   : u"Open";
        spec.title = MvLib::toUtf8(selector().title.empty() ? fallback : selector().title);
        try {
            window.attach(platform.open(spec, window.listener()));
            Sys::Win::WindowSpec e;
            e.kind = Sys::Win::WindowKind::Child;
            // The child needs its parent's native id, so the dialog window has to be opened and
            // attached first.
            e.parent = window.window()->nativeId();
            // One pixel smaller on each side than the name rectangle, so the frame drawn there by
            // the dialog stays visible.
            e.rect = Sys::Win::Rect{int(kNameRect.left) + 1, int(kNameRect.top) + 1,
                                    int(kNameRect.getWidth()) - 2, int(kNameRect.getHeight()) - 2};
            name.binding.attach(platform.open(e, name.binding.listener()));
        } catch (const Sys::Win::OpenError&) {
            // The caller sees a window that could not be opened as a cancelled dialog.
            return false;
        }
        name.line.set(runner.nameBox);
        // With the start name selected, typing replaces it.
        name.line.selectAll();
        window.window()->show(true);
        name.binding.window()->takeFocus();
        if (owner) owner->setInputEnabled(false);
        // Also ends when the window is destroyed from outside; accepted is then still false unless
        // ok() had set it.
        platform.runModal([this] { return done || !window.window() || !window.window()->alive(); });
        // The owner takes input again before the dialog's windows go, and the child is released
        // before its parent.
        if (owner) owner->setInputEnabled(true);
        name.binding.release();
        window.release();
        return accepted;
    }
};

bool FileDialogRunner::runOnScreen(Sys::Win::Window* owner, std::vector<DialogControl> controls) {
    // Lives on the stack for the length of the modal loop; what the user chose outlives it in the
    // runner and its selector.
    FileDialogScreen screen(*this, std::move(controls));
    return screen.run(owner);
}

}  // namespace MvUi
