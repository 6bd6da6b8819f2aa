/*
 * Measures, paints and handles clicks for the text, link, button, check box and icon controls. A
 * control's create makes its widget through the dialog and stores it in window_. After that,
 * messages whose sender is window_ concern the control itself. Paint needs a drawing context and
 * works in coordinates that start at the widget's own top left corner. The dialog's font drives
 * both measuring and painting, so the two must share the same rounding and offsets, or text
 * outgrows the space the layout gave it. What a control doesn't handle goes on to its base class.
 */
#include "mvui/rfqd/Controls.h"

#include <algorithm>
#include <cmath>

#include "sys/gfx/Context.h"
#include "sys/gfx/Font.h"
#include "sys/os/Link.h"

namespace rfqd {

namespace {

using Sys::Gfx::Color;
using Sys::Gfx::Context;
using Sys::Gfx::Font;

const Color kText{0, 0, 0, 255};
const Color kLink{0, 102, 204, 255};

// Gives at least one line, even for an empty text. A carriage return is dropped and doesn't break
// by itself, so "a\r\nb" gives "a" and "b". A trailing line feed adds an empty last line, which
// counts towards the height.
std::vector<std::u16string> linesOf(const std::u16string& text) {
    std::vector<std::u16string> lines(1);
    for (char16_t c : text) {
        if (c == u'\n')
            lines.emplace_back();
        else if (c != u'\r')
            lines.back() += c;
    }
    return lines;
}

// A wider set than linesOf breaks on: it includes the Unicode line and paragraph separators. It
// only decides whether a text may become a link paragraph.
bool lineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// Only the text is folded to lower case, and only for A to Z, so the tag must be passed in lower
// case. A tag that would run past the end of the text doesn't match.
bool tagAt(const std::u16string& s, std::size_t i, const char16_t* tag) {
    for (std::size_t k = 0; tag[k]; ++k) {
        if (i + k >= s.size()) return false;
        char16_t c = s[i + k];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != tag[k]) return false;
    }
    return true;
}

// Null when the control has no dialog, so each caller checks the result before using it.
font_handle fontOf(abstractwindow& w) {
    abstractdialogwindow* d = w.dialog();
    return d ? d->font() : nullptr;
}

// One line with its mnemonic underlined, its top at y.
void drawLine(Context& cx, const Font& f, const std::u16string& line, double x, double y, Color c) {
    const Sys::Gfx::Mnemonic m = Sys::Gfx::splitMnemonic(line);
    cx.setTextColor(c);
    // drawText takes the baseline, not the top: with y = 20 and an ascent of 12 the text is drawn
    // at 32.
    cx.drawText(m.text, f, {x, y + f.ascent()}, m.index);
}

// The parts of a link text: before the opening tag, the link's own text,
// after the closing tag; the opening tag's attributes.
struct LinkParts {
    std::u16string before, link, after, attributes;
};

// For "See <a href=x>here</a>." the opening tag is at 4 and its ">" at 13. The attributes are the
// 6 characters from 7, "href=x"; the link is the 4 characters from 14, "here"; the rest starts at
// 22, after the 4 characters of the closing tag.
LinkParts splitLink(const std::u16string& t) {
    LinkParts p;
    std::size_t open = 0;
    while (open < t.size() && !tagAt(t, open, u"<a ")) ++open;
    const std::size_t gt = t.find(u'>', open);
    std::size_t close = gt == std::u16string::npos ? t.size() : gt + 1;
    while (close < t.size() && !tagAt(t, close, u"</a>")) ++close;
    // Without a complete pair of tags the whole text counts as plain text before a link, so it is
    // still drawn and url() finds nothing.
    if (open >= t.size() || gt == std::u16string::npos || close >= t.size()) {
        p.before = t;
        return p;
    }
    p.before = t.substr(0, open);
    p.attributes = t.substr(open + 3, gt - open - 3);
    p.link = t.substr(gt + 1, close - gt - 1);
    p.after = t.substr(close + 4);
    return p;
}

}  // namespace

size measure_text(abstractwindow& control, const std::u16string& text) {
    const font_handle f = fontOf(control);
    if (!f) return {};
    // The line height is rounded up before it is multiplied: at 15.2 a line takes 16, and two
    // lines take 32. Painting a paragraph steps by the same rounded height, so its lines fit the
    // measured size.
    const int32_t line = int32_t(std::ceil(f->lineHeight()));
    if (text.empty()) return {0, line};
    double width = 0;
    const auto lines = linesOf(text);
    for (const std::u16string& l : lines)
        width = std::max(width, f->textWidth(Sys::Gfx::splitMnemonic(l).text));
    return {int32_t(std::ceil(width)), line * int32_t(lines.size())};
}

// ---- paragraphs -------------------------------------------------------------

void basic_paragraph::create(abstractwindow& parent) {
    // The base create sets window_, so the registration with the parent has to come after it.
    subclassed_control::create(parent);
    parent.reflect_notify(window_);
}

intptr_t basic_paragraph::handle_message(window_handle sender, const widget_message& m) {
    if (m.kind == widget_message::paint && sender == window_ && m.context) {
        const font_handle f = fontOf(*this);
        if (!f) return 0;
        // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is
        // ignored and the colour is drawn opaque.
        const Color c = colour_ == 0xFFFFFFFF
                            ? kText
                            : Color{uint8_t(colour_), uint8_t(colour_ >> 8), uint8_t(colour_ >> 16), 255};
        const auto lines = linesOf(text_);
        const double line = std::ceil(f->lineHeight());
        for (std::size_t i = 0; i < lines.size(); ++i)
            drawLine(*m.context, *f, lines[i], 0, double(i) * line, c);
        return 0;
    }
    return subclassed_control::handle_message(sender, m);
}

// Demands the same tags in the same order as splitLink, so a text accepted here also splits into
// its parts there.
bool is_link_text(const std::u16string& t) {
    if (std::any_of(t.begin(), t.end(), lineTerminator)) return false;
    std::size_t open = 0;
    while (open < t.size() && !tagAt(t, open, u"<a ")) ++open;
    if (open >= t.size()) return false;
    const std::size_t gt = t.find(u'>', open + 3);
    if (gt == std::u16string::npos) return false;
    for (std::size_t k = gt + 1; k < t.size(); ++k)
        if (tagAt(t, k, u"</a>")) return true;
    return false;
}

control_ptr make_paragraph(const std::u16string& text) {
    if (is_link_text(text)) return std::make_shared<basic_syslink>(text);
    return std::make_shared<basic_paragraph>(text);
}

void basic_syslink::create(abstractwindow& parent) {
    subclassed_control::create(parent);
    parent.reflect_notify(window_);
}

// A quoted value runs to the matching quote and may hold blanks; an unquoted one ends at the first
// blank. So href="a b" gives "a b", while href=a b gives "a".
std::u16string basic_syslink::url() const {
    const std::u16string a = splitLink(text_).attributes;
    std::size_t i = 0;
    while (i < a.size() && !tagAt(a, i, u"href=")) ++i;
    if (i >= a.size()) return {};
    i += 5;
    if (i < a.size() && (a[i] == u'"' || a[i] == u'\'')) {
        const char16_t quote = a[i++];
        const std::size_t end = a.find(quote, i);
        // When the closing quote is missing, the value is the rest of the attributes.
        return a.substr(i, end == std::u16string::npos ? std::u16string::npos : end - i);
    }
    std::size_t end = i;
    while (end < a.size() && a[end] != u' ') ++end;
    return a.substr(i, end - i);
}

intptr_t basic_syslink::handle_message(window_handle sender, const widget_message& m) {
    if (sender == window_ && m.kind == widget_message::click) {
        const std::u16string u = url();
        std::string utf8;
        for (char16_t c : u) {
            // Links are plain ASCII; anything else is refused by the opener.
            utf8 += c < 0x80 ? char(c) : '\x7F';
        }
        // A link without a target ignores the click.
        if (!u.empty()) Sys::Os::openLink(utf8);
    } else if (sender == window_ && m.kind == widget_message::paint && m.context) {
        const font_handle f = fontOf(*this);
        if (!f) return 0;
        // The three parts are drawn one after the other on a shared baseline, with x moved on by
        // each part's measured width. They are drawn as they stand, without mnemonic handling.
        const LinkParts p = splitLink(text_);
        double x = 0;
        const double baseline = f->ascent();
        m.context->setTextColor(kText);
        m.context->drawText(p.before, *f, {x, baseline});
        x += f->textWidth(p.before);
        m.context->setTextColor(kLink);
        m.context->drawText(p.link, *f, {x, baseline});
        const double w = f->textWidth(p.link);
        m.context->setStrokeColor(kLink);
        m.context->drawLine({std::round(x), baseline + 2}, {std::round(x + w), baseline + 2});
        if (m.focused) {
            m.context->setStrokeColor(kText);
            m.context->setDashes({1, 1});
            m.context->drawRect({std::round(x) - 1, 0, std::round(x + w) + 1, std::ceil(f->lineHeight())},
                                Sys::Gfx::DrawStyle::Stroke);
            // The dashes are cleared again so that later strokes on this context come out solid.
            m.context->setDashes({});
        }
        x += w;
        m.context->setTextColor(kText);
        m.context->drawText(p.after, *f, {x, baseline});
    }
    // Click and paint also end up here. For the control's own window the base does nothing with
    // either and gives 0.
    return subclassed_control::handle_message(sender, m);
}

// ---- buttons ------------------------------------------------------------------

namespace {

// The order matters: the fill goes first so it doesn't cover the borders, and the default button's
// second border reuses the blue set for the first. The focus rectangle comes last because it
// changes the stroke colour.
void paintButtonFace(Context& cx, const native_window& w, bool focused, bool pressed, bool isDefault) {
    const Sys::Gfx::Rect r{0, 0, double(w.width), double(w.height)};
    cx.setFillColor(pressed ? Color{204, 228, 247, 255} : Color{225, 225, 225, 255});
    cx.drawRect(r, Sys::Gfx::DrawStyle::Fill);
    cx.setLineWidth(1);
    cx.setStrokeColor(isDefault || focused ? Color{0, 120, 215, 255} : Color{173, 173, 173, 255});
    cx.drawRect(r, Sys::Gfx::DrawStyle::Stroke);
    if (isDefault) cx.drawRect({1, 1, r.right - 1, r.bottom - 1}, Sys::Gfx::DrawStyle::Stroke);
    if (focused) {
        cx.setStrokeColor(kText);
        cx.setDashes({1, 1});
        cx.drawRect({3, 3, r.right - 3, r.bottom - 3}, Sys::Gfx::DrawStyle::Stroke);
        cx.setDashes({});
    }
}

}  // namespace

void basic_button::create(abstractwindow& parent) {
    // The base create has this check too, but returning from there would not stop the lines below
    // from registering the button with the dialog again.
    if (window_) return;
    button_base::create(parent);
    // The base create throws when the parent has no dialog, so this point is reached only with
    // one.
    if (style_ & bs_defpushbutton) dialog()->set_default_button(window_);
    if (flags_ & cancel_flag) dialog()->set_cancel_button(window_);
}

intptr_t basic_button::handle_message(window_handle sender, const widget_message& m) {
    if (m.kind == widget_message::paint && sender == window_ && m.context) {
        const font_handle f = fontOf(*this);
        abstractdialogwindow* d = dialog();
        // Drawn before the font check, so a button without a font still shows its face.
        paintButtonFace(*m.context, *window_, m.focused, m.pressed, d && d->default_button() == window_);
        if (!f) return 0;
        const Sys::Gfx::Mnemonic mn = Sys::Gfx::splitMnemonic(text_);
        // Centred by the width without the mnemonic marker, on whole units: a 43 wide text in a
        // 100 wide button starts at 28.5, rounded to 29.
        const double x = std::round((window_->width - f->textWidth(mn.text)) / 2);
        const double y = std::round((window_->height - std::ceil(f->lineHeight())) / 2);
        drawLine(*m.context, *f, text_, x, y, kText);
        return 0;
    }
    return button_base::handle_message(sender, m);
}

// A button made with no_result leaves the dialog open; any other value ends the dialog and becomes
// its result.
void basic_button::on_click() {
    if (result_ == no_result) return;
    if (abstractdialogwindow* d = dialog()) d->end_dialog(int32_t(result_));
}

size basic_button::measure() {
    const size s = measure_text(*this, text_);
    // Room for the borders and the focus rectangle around the label: a 40 x 16 text makes a 64 x
    // 26 button.
    return {s.cx + 24, s.cy + 10};
}

void basic_check_box::create(abstractwindow& parent) {
    if (!window_) button_base::create(parent);
    // The bound value is read again here, since it may have changed after the constructor read it.
    // This happens even when the widget already exists, so a repeated create refreshes the box. An
    // unbound box starts unchecked.
    check_state_ = bound_ && *bound_ ? 1 : 0;
    if (window_) window_->checked = check_state_ != 0;
}

// Copies the state and doesn't flip it, so the widget's checked must already hold the new value
// when the click arrives.
void basic_check_box::on_click() {
    const bool state = window_ ? window_->checked : check_state_ != 0;
    check_state_ = state ? 1 : 0;
    // The control keeps a plain pointer, so the caller's bool must outlive it.
    if (bound_) *bound_ = state;
}

size basic_check_box::measure() {
    const size s = measure_text(*this, text_);
    // The label starts at 19 and the focus rectangle ends 2 beyond it, so 25 leaves room for both:
    // a 40 wide label measures 65 and its focus rectangle ends at 61.
    return {s.cx + 25, s.cy + 5};
}

intptr_t basic_check_box::handle_message(window_handle sender, const widget_message& m) {
    if (m.kind == widget_message::paint && sender == window_ && m.context) {
        Context& cx = *m.context;
        const double box = 13;
        // In a widget 20 high the box starts at 3.5, rounded to 4, and ends at 17.
        const double top = std::round((window_->height - box) / 2);
        cx.setFillColor({255, 255, 255, 255});
        cx.drawRect({0, top, box, top + box}, Sys::Gfx::DrawStyle::Fill);
        cx.setLineWidth(1);
        cx.setStrokeColor(m.focused ? Color{0, 120, 215, 255} : Color{51, 51, 51, 255});
        cx.drawRect({0, top, box, top + box}, Sys::Gfx::DrawStyle::Stroke);
        if (window_->checked) {
            cx.setLineWidth(2);
            cx.setStrokeColor(kText);
            const Sys::Gfx::Point tick[] = {{3, top + 6.5}, {5.5, top + 9}, {10, top + 3.5}};
            cx.drawPolyline(tick);
            // Back to 1, or the focus rectangle would be drawn with the thick pen of the tick.
            cx.setLineWidth(1);
        }
        const font_handle f = fontOf(*this);
        if (!f) return 0;
        const double y = std::round((window_->height - std::ceil(f->lineHeight())) / 2);
        drawLine(cx, *f, text_, 19, y, kText);
        if (m.focused) {
            const double w = f->textWidth(Sys::Gfx::splitMnemonic(text_).text);
            cx.setStrokeColor(kText);
            cx.setDashes({1, 1});
            cx.drawRect({17, y, std::ceil(19 + w + 2), y + std::ceil(f->lineHeight())},
                        Sys::Gfx::DrawStyle::Stroke);
            cx.setDashes({});
        }
        return 0;
    }
    return button_base::handle_message(sender, m);
}

// ---- the icon ---------------------------------------------------------------

size image::measure() {
    // Both a null handle and a surface that tests false count as no icon and take no space.
    if (!icon_ || !*icon_) return {};
    return {icon_->width(), icon_->height()};
}

intptr_t image::handle_message(window_handle sender, const widget_message& m) {
    if (m.kind == widget_message::paint && sender == window_ && m.context && icon_ && *icon_) {
        const double w = icon_->width(), h = icon_->height();
        // The icon keeps its own size and is centred; in a smaller widget x or y becomes negative
        // instead of the picture being scaled.
        const double x = std::round((window_->width - w) / 2), y = std::round((window_->height - h) / 2);
        m.context->drawBitmap(*icon_, {x, y, x + w, y + h}, {0, 0, w, h});
        return 0;
    }
    return subclassed_control::handle_message(sender, m);
}

}  // namespace rfqd
