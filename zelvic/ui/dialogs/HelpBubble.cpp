// The hint bubble that empty panes draw, in the skin's help styles.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mvui/draw/Brush.h"
#include "mvui/draw/DrawContext.h"
#include "mvui/draw/Font.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

const char16_t* const kHints[] = {
    u"Use the top menu to load or\ncreate a new performance to\nbegin building a sound set.",
    u"Use the right-click context\nmenu to add a new program\nslot.",
    u"No program selected. Use the context menu in the program\nslot view to select, create or load a "
    u"program.",
    u"Drag and drop samples from the file browser or explorer\nto quickly map them into groups and splits, "
    u"or use "
    u"the\ncontext menu (wrench icon or right-click) to create an\nempty group.",
    u"Add samples to splits by clicking the list box,\ndragging samples from file system or sample list,\nor "
    u"use "
    u"the context menu to open the file load dialog.",
};

// Cuts the text at each newline into views that point into it, so the text must outlive the
// result. "a\nb" gives "a" and "b"; an empty text still gives one empty line, and so does whatever
// follows a trailing newline.
std::vector<std::u16string_view> linesOf(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find(u'\n', start);
        lines.push_back(text.substr(start, nl == std::u16string_view::npos ? nl : nl - start));
        if (nl == std::u16string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

void PluginUi::drawHelpHint(MvUi::DrawContext& context, MvUi::View* view, int kind, int flags,
                            double offset) {
    // Kinds count from 1 and the table from 0; the upper bound must grow with kHints.
    if (kind < 1 || kind > 5) return;
    drawHelp(context, view, kHints[kind - 1], flags, offset);
}

void PluginUi::drawHelp(MvUi::DrawContext& context, MvUi::View* view, std::u16string_view text, int flags,
                        double offset) {
    if (!sampler->settings().enableTooltips || !view) return;
    MvUi::Rect area;
    view->getVisibleArea(area);
    // The offset lowers only the top edge, so a bubble held to the bottom by flag 64 stays where
    // it is.
    area = MvUi::Rect(area.left + 8, area.top + 8 + offset, area.right - 8, area.bottom - 8);
    MvUi::Font* font = helpFont ? helpFont.get() : &MvUi::kDefaultFont;
    context.setFont(font);
    context.setFontColor(helpTextColor);

    const auto lines = linesOf(text);
    double textWidth = 0;
    for (const auto& line : lines) textWidth = std::max(textWidth, font->getStringWidth(line, true));
    const double lineHeight = std::ceil(font->size + 3);
    double width = std::ceil(textWidth) + 16 + 6;
    // With a font size of 12 and three lines, a line is 15 high and the bubble 3 * 15 + 16 + 5 =
    // 66. The 16 is the margin of 8 on both sides that is taken off again before the text is
    // drawn.
    double height = std::ceil(double(lines.size()) * lineHeight + 16 + lineHeight / 3);
    MvUi::Point iconSize;
    if (helpIcon) {
        iconSize = helpIcon->getSize();
        width += iconSize.x + 6;
        height = std::max(height, iconSize.y);
    }
    // The background's preferred size is a lower limit, so a short text does not squeeze it.
    if (helpBackground) {
        const MvUi::Point minimum = helpBackground->getPreferredSize();
        width = std::max(width, minimum.x);
        height = std::max(height, minimum.y);
    }
    // Each flag pins one edge and sets the opposite one from the computed size. Without 32 or 64
    // the bubble fills the area's height, without 8 or 16 its width. When both flags of a pair are
    // set the first wins, because the second then computes the edge that is already there.
    MvUi::Rect r = area;
    if (flags & 32) r.bottom = r.top + height;
    if (flags & 64) r.top = r.bottom - height;
    if (flags & 8) r.right = r.left + width;
    if (flags & 16) r.left = r.right - width;
    if (helpBackground) helpBackground->draw(context, r, 0, MvUi::Point(0, 0), 1.0f);
    r = MvUi::Rect(r.left + 8, r.top + 8, r.right - 8, r.bottom - 8);
    if (helpIcon) {
        helpIcon->draw(context, MvUi::Rect(r.left, r.top, r.left + iconSize.x, r.top + iconSize.y), 0,
                       MvUi::Point(0, 0), 1.0f);
        r.left += iconSize.x + 6;
        r.right += iconSize.x + 6;
    }
    double top = r.top;
    for (const auto& line : lines) {
        context.drawString(line, MvUi::Rect(r.left, top, r.right, top + lineHeight), MvUi::kLeftText, true);
        top += lineHeight;
    }
}

}  // namespace ZV::Ui
