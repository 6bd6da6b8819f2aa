// The controls and the dialog window, run on the headless window layer:
// widgets made by creation, keys and clicks delivered to the control
// objects, sizes, placement over the owner or the screen, the modal loop.
#include <gtest/gtest.h>

#include <cmath>

#include <X11/keysym.h>
#include "mvui/rfqd/Controls.h"
#include "mvui/rfqd/Icons.h"
#include "mvui/rfqd/Window.h"
#include "sys/gfx/Font.h"
#include "sys/win/Headless.h"

using namespace rfqd;
using Dialog = window<layout_engine>;

namespace {

double lineHeight() {
    Sys::Gfx::FontSpec spec;
    spec.family = dialog_metrics::font_family;
    spec.pixelSize = dialog_metrics::font_size;
    return std::ceil(Sys::Gfx::Font(spec).lineHeight());
}

double widthOf(const std::u16string& s) {
    Sys::Gfx::FontSpec spec;
    spec.family = dialog_metrics::font_family;
    spec.pixelSize = dialog_metrics::font_size;
    return std::ceil(Sys::Gfx::Font(spec).textWidth(s));
}

struct Fixture {
    Sys::Win::ScopedHeadless h;
    std::unique_ptr<Dialog> dialog;

    Dialog& make(const layout_engine& l, uintptr_t owner = 0) {
        dialog = std::make_unique<Dialog>(l.title, owner, l.window_flags, l.resizable, l.controls);
        dialog->apply_layout(dialog->title_width());
        return *dialog;
    }
    // A control created on a dialog, for measuring.
    template <class C>
    std::shared_ptr<C> created(const C& c) {
        layout_engine l(u"T");
        l.append(c);
        make(l);
        return std::static_pointer_cast<C>(l.controls[0]);
    }
    void key(uint32_t keysym, uint32_t mods = 0) {
        h.platform.key(*dialog->native(), keysym, {}, mods);
        h.platform.pump();
    }
    void clickOn(const native_window& w) {
        h.platform.click(*dialog->native(), {w.x + w.width / 2, w.y + w.height / 2});
        h.platform.pump();
    }
    native_window& widget(std::size_t i) { return *dialog->widgets().at(i); }
};

layout_engine buttons(std::vector<std::pair<std::u16string, uint32_t>> labels) {
    layout_engine l(u"Buttons");
    group row;
    row.set_uniform_width(true);
    uint32_t n = 0;
    for (auto& [label, flags] : labels)
        row.append(basic_button(
            label, ws_tabstop | (flags & basic_button::default_flag ? bs_defpushbutton : 0), n++, flags));
    l.append(row);
    return l;
}

}  // namespace

TEST(DialogControls, WhichTextsAreLinkTexts) {
    const struct {
        std::u16string text;
        bool link;
    } cases[] = {
        {u"See <a href=\"https://example.org\">the site</a>.", true},
        {u"<a >x</a>", true},
        {u"<A HREF=\"x\">y</A>", true},
        {u"<a x>y</A> and more", true},
        {u"<a>x</a>", false},      // bare opening tag
        {u"<ab>x</a>", false},     // no blank after the a
        {u"<a x></a>", true},      // an empty link is still one
        {u"<a x>y", false},        // never closed
        {u"</a><a x>", false},     // closed before it opens
        {u"<a x\n>y</a>", false},  // a line break anywhere
        {u"first line\n<a x>y</a>", false},
        {u"<a x>y</a>\r", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_link_text(c.text), c.link) << std::string(c.text.begin(), c.text.end());
        const control_ptr p = make_paragraph(c.text);
        EXPECT_EQ(std::dynamic_pointer_cast<basic_syslink>(p) != nullptr, c.link);
        EXPECT_EQ(std::dynamic_pointer_cast<basic_paragraph>(p) != nullptr, !c.link);
    }
}

TEST(DialogControls, TextsMeasureAtTheDialogFont) {
    Fixture f;
    const int32_t line = int32_t(lineHeight());
    // An empty text is one line high.
    EXPECT_EQ(f.created(basic_paragraph(u""))->measure(), (size{0, line}));
    // "&" hides itself; "&&" shows one.
    EXPECT_EQ(f.created(basic_paragraph(u"&Save"))->measure(),
              f.created(basic_paragraph(u"Save"))->measure());
    EXPECT_EQ(f.created(basic_paragraph(u"a&&b"))->measure().cx, int32_t(widthOf(u"a&b")));
    // Lines break only at line breaks; the widest line gives the width.
    EXPECT_EQ(f.created(basic_paragraph(u"short\na much longer line\nmid"))->measure(),
              (size{int32_t(widthOf(u"a much longer line")), 3 * line}));
    // A link is measured with its markup.
    const std::u16string link = u"Go <a href=\"https://example.org\">there</a>";
    const size s = f.created(basic_syslink(link))->measure();
    EXPECT_EQ(s.cx, int32_t(widthOf(link)));
    EXPECT_GT(s.cx, int32_t(widthOf(u"Go there")));
    // Buttons and check boxes add their frames.
    EXPECT_EQ(f.created(basic_button(u"&Yes", 0, 0, 0))->measure(),
              (size{int32_t(widthOf(u"Yes")) + 24, line + 10}));
    bool b = false;
    EXPECT_EQ(f.created(basic_check_box(u"Tick", &b))->measure(),
              (size{int32_t(widthOf(u"Tick")) + 25, line + 5}));
    // Before creation there is no font to measure with.
    EXPECT_EQ(basic_paragraph(u"x").measure(), (size{}));
}

TEST(DialogControls, ImagesAreTheirIconsSize) {
    Fixture f;
    EXPECT_EQ(f.created(image())->measure(), (size{0, 0}));
    EXPECT_EQ(image().margins(), (margin_set{2, 2, 2, 2}));
    for (int32_t id : {icon_information, icon_warning, icon_question})
        EXPECT_EQ(f.created(image(system_icon(id)))->measure(), (size{32, 32}));
    EXPECT_EQ(system_icon(32513), nullptr);
}

TEST(DialogControls, ACheckBoxShowsItsBoolAtCreationAndWritesItAtEveryClick) {
    Fixture f;
    bool b = false;
    layout_engine l(u"T");
    l.append(basic_check_box(u"&Remember", &b));
    b = true;  // changed between construction and creation
    f.make(l);
    native_window& w = f.widget(0);
    EXPECT_TRUE(w.checked);
    f.clickOn(w);
    EXPECT_FALSE(b);
    f.key(XK_space);  // the box has the focus after the click
    EXPECT_TRUE(b);
    f.key('r');  // its mnemonic
    EXPECT_FALSE(b);
    EXPECT_FALSE(f.dialog->finished());
}

TEST(DialogControls, AButtonWithoutResultDoesNotEndTheDialog) {
    Fixture f;
    layout_engine l(u"T");
    group row;
    row.append(basic_button(u"&Apply", ws_tabstop, basic_button::no_result, 0));
    row.append(basic_button(u"&Done", ws_tabstop, 7, 0));
    l.append(row);
    Dialog& e = f.make(l);
    f.h.platform.step([&] { f.clickOn(f.widget(0)); });
    f.h.platform.step([&] {
        EXPECT_FALSE(e.finished());
        f.clickOn(f.widget(1));
    });
    EXPECT_EQ(e.run_modal(0), 7);
}

TEST(DialogWindow, ATitleWiderThanTheContentWidensTheDialogAndStretchesItsSections) {
    Fixture f;
    layout_engine l(u"A title much wider than anything the dialog holds, so it sets the width");
    l.append(u"Hi").append(sectionbreak()).append(spacer(12)).append(columnbreak());
    group row;
    row.set_alignment(align_centre).set_uniform_width(true).append(basic_button(u"Ok", ws_tabstop, 0, 0));
    l.append(row);
    Dialog& d = f.make(l);
    const int32_t outer = d.title_width();
    EXPECT_EQ(outer, int32_t(widthOf(l.title)) + 36 + 13);
    EXPECT_EQ(d.native()->width(), outer);
    // The paragraph fills its stretched column; the button sits in the middle.
    const native_window& text = f.widget(0);
    EXPECT_EQ(text.x, 8 + 4);
    EXPECT_EQ(text.width, outer - 16);
    // The button row's column takes what the spacer's column leaves of the
    // stretched width, and the row is centred in it.
    const native_window& ok = f.widget(1);
    const int32_t w = outer - 16, rowWidth = ok.width + 4;
    const int32_t spacerColumn = w / (1 + 2 + rowWidth + 2);
    EXPECT_EQ(ok.x, 8 + spacerColumn + 2 + (w - spacerColumn - rowWidth) / 2);
    // Minimize and maximize boxes widen the caption by two buttons.
    l.window_flags |= layout_engine::minimize_box;
    EXPECT_EQ(f.make(l).title_width(), outer + 72);
}

TEST(DialogWindow, CentredOverItsOwnerOrTheScreen) {
    Fixture f;
    struct Quiet : Sys::Win::WindowListener {
        void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
    } quiet;
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::TopLevel;
    spec.rect = {100, 50, 400, 300};
    auto owner = f.h.platform.open(spec, quiet);
    owner->show(true);
    for (uintptr_t id : {uintptr_t(owner->nativeId()), uintptr_t(0)}) {
        Dialog& d = f.make(buttons({{u"Ok", 0}}), id);
        const Sys::Win::Rect ref = id ? Sys::Win::Rect{100, 50, 400, 300} : f.h.platform.screen();
        bool ownerOff = false;
        f.h.platform.step([&] {
            const Sys::Win::Point at = d.native()->toScreen({0, 0});
            EXPECT_EQ(at.x, ref.x + ref.width / 2 - d.native()->width() / 2);
            EXPECT_EQ(at.y, ref.y + ref.height / 2 - d.native()->height() / 2);
            EXPECT_TRUE(d.native()->visible());
            ownerOff = !owner->inputEnabled();
            f.key(XK_Return);  // the focused button
        });
        EXPECT_EQ(d.run_modal(id), 0);
        EXPECT_EQ(ownerOff, id != 0);
        EXPECT_TRUE(owner->inputEnabled());
    }
}

TEST(DialogWindow, EscapeAndTheCloseBoxNeedACancelButton) {
    Fixture f;
    // Without one, Escape and a close request do nothing.
    {
        Dialog& d = f.make(buttons({{u"&Yes", 0}, {u"&No", 0}}));
        f.h.platform.step([&] {
            f.key(XK_Escape);
            static_cast<Sys::Win::WindowListener&>(d).onCloseRequest();
            f.h.platform.pump();
            EXPECT_FALSE(d.finished());
            f.key('n');
        });
        EXPECT_EQ(d.run_modal(0), 1);
    }
    // With one, Escape gives its number, the close box 0.
    for (bool viaEscape : {true, false}) {
        Dialog& d = f.make(buttons({{u"&Retry", 0}, {u"&Skip", 0}, {u"Cancel", basic_button::cancel_flag}}));
        EXPECT_EQ(d.cancel_button(), &f.widget(2));
        f.h.platform.step([&] {
            if (viaEscape)
                f.key(XK_Escape);
            else
                static_cast<Sys::Win::WindowListener&>(d).onCloseRequest();
        });
        EXPECT_EQ(d.run_modal(0), viaEscape ? 2 : 0);
    }
}

TEST(DialogWindow, KeysWalkTheTabStopsAndPressTheDefaultAndFocusedButtons) {
    Fixture f;
    bool b = false;
    layout_engine l = buttons({{u"&One", 0}, {u"&Two", basic_button::default_flag}, {u"Th&ree", 0}});
    l.append(sectionbreak()).append(basic_check_box(u"&Tick", &b)).append(u"Text");
    Dialog& d = f.make(l);
    EXPECT_EQ(d.default_button(), &f.widget(1));
    f.h.platform.step([&] {
        // The default button starts with the focus.
        EXPECT_EQ(d.focused(), &f.widget(1));
        f.key(XK_Tab);
        EXPECT_EQ(d.focused(), &f.widget(2));
        f.key(XK_Tab);
        EXPECT_EQ(d.focused(), &f.widget(3));  // the check box; the paragraph is no tab stop
        f.key(XK_Tab);
        EXPECT_EQ(d.focused(), &f.widget(0));
        f.key(XK_Tab, Sys::Win::kShift);
        EXPECT_EQ(d.focused(), &f.widget(3));
        f.key(XK_space);
        EXPECT_TRUE(b);
        // Return on the check box presses the default button.
        f.key(XK_Return);
    });
    EXPECT_EQ(d.run_modal(0), 1);
    for (uint32_t mods : {0u, Sys::Win::kAlt}) {
        Dialog& e = f.make(l);
        f.h.platform.step([&] { f.key('r', mods); });  // "Th&ree"
        EXPECT_EQ(e.run_modal(0), 2);
    }
    Dialog& g = f.make(l);
    f.h.platform.step([&] {
        f.key(XK_Tab);
        f.key(XK_space);  // the focused button, not the default one
    });
    EXPECT_EQ(g.run_modal(0), 2);
}

TEST(DialogWindow, AQuitRequestEndsTheDialogWithZeroAndStaysPending) {
    Fixture f;
    Dialog& d = f.make(buttons({{u"&Yes", 0}, {u"&No", 0}}));
    f.h.platform.step([&] { f.h.platform.postQuit(); });
    EXPECT_EQ(d.run_modal(0), 0);
    EXPECT_EQ(d.native(), nullptr);  // the window went with the loop
    EXPECT_TRUE(f.h.platform.runModal([] { return false; }));
}

TEST(DialogWindow, ControlsForgetTheirWidgetsWhenTheWindowGoes) {
    Fixture f;
    layout_engine l = buttons({{u"&Yes", 0}});
    l.append(u"Text");
    f.make(l);
    EXPECT_NE(l.controls[1]->hwnd(), nullptr);
    f.dialog.reset();  // as an exception unwinding the dialog would
    EXPECT_EQ(l.controls[1]->hwnd(), nullptr);
    EXPECT_TRUE(f.h.platform.openWindows().empty());
    // A second dialog over the same controls makes its own widgets.
    Dialog& d = f.make(l);
    EXPECT_EQ(l.controls[1]->hwnd(), &f.widget(1));
    f.h.platform.step([&] { f.key('y'); });
    EXPECT_EQ(d.run_modal(0), 0);
}

TEST(DialogControls, ALinkOpensTheHrefOfItsTag) {
    const struct {
        std::u16string text;
        std::u16string url;
    } cases[] = {
        {u"See <a href=\"https://example.org/x\">here</a>", u"https://example.org/x"},
        {u"<A HREF='http://a.org'>a</A>", u"http://a.org"},
        {u"<a id=\"1\" href=https://b.org title=\"t\">b</a>", u"https://b.org"},
        {u"<a id=\"1\">no target</a>", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(basic_syslink(c.text).url(), c.url);
}

TEST(DialogWindow, AnExceptionInsideTheLoopLeavesNoWindowAndNoBoundControl) {
    Fixture f;
    struct Quiet : Sys::Win::WindowListener {
        void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
    } quiet;
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::TopLevel;
    auto owner = f.h.platform.open(spec, quiet);
    layout_engine l = buttons({{u"&Yes", 0}});
    l.append(u"Text");
    f.h.platform.step([] { throw std::runtime_error("gone"); });
    EXPECT_THROW(l.run(owner->nativeId()), std::runtime_error);
    EXPECT_EQ(f.h.platform.openWindows().size(), 1u);
    EXPECT_TRUE(owner->inputEnabled());
    EXPECT_EQ(l.controls[1]->hwnd(), nullptr);
    EXPECT_EQ(std::static_pointer_cast<group>(l.controls[0])->children()[0]->hwnd(), nullptr);
}
