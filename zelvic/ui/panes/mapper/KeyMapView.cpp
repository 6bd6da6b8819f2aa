// The key map's look: skin colours, the cached keyboard strip, the grid,
// the groups with their fades and splits, held keys and the root marker;
// how it follows the editor; and drags of waves and matrices over it.
#include <algorithm>
#include <cmath>

#include "mvlib/Relaxed.h"
#include "mvplug/params/NoteNames.h"
#include "mvui/skin/Style.h"
#include "mvui/view/DragContainer.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/DropLoading.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"
#include "zelvic/ui/panes/mapper/KeyboardMapperPane.h"

namespace ZV::Ui::KeyboardMapper {

using MvUi::Color;
using MvUi::Point;
using MvUi::Rect;

namespace {

// Both ids are matched against a settings event's flag in onEvent. Either setting changes the
// labels painted into the keyboard strip, so a change has to drop the cached bitmap.
constexpr int kSettingOctaveOffset = 38;
constexpr int kSettingKeysAsNumbers = 39;

// Takes the digits from the right and puts each in front of those already found: 112 grows as "2",
// "12", "112". Zero needs its own return because the loop would leave it empty, as it does for a
// negative n.
std::u16string number(int n) {
    std::u16string s;
    if (n == 0) return u"0";
    for (; n > 0; n /= 10) s.insert(s.begin(), char16_t(u'0' + n % 10));
    return s;
}

// Touching edges count as meeting.
bool meets(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// An all-zero rect stands for "nothing to show" in hoverMarker and rubberBand. A marker that is
// only flat, with zero width or height, still counts as set.
bool isZero(const Rect& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// The alpha is forced to full, so a held key shows up even where the skin's key fill is
// transparent.
Color inverse(Color c) {
    return Color(uint8_t(255 - c.red), uint8_t(255 - c.green), uint8_t(255 - c.blue), 255);
}

// Overlapping with some area; shared edges do not count.
bool overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Fewer characters than this, with the ellipsis, tell nothing.
constexpr std::size_t kShortestShown = 3;

// The text, or its beginning and an ellipsis, in at most room pixels of the
// context's font; empty when not even that fits.
std::u16string fitted(MvUi::DrawContext& c, const std::u16string& text, double room) {
    if (text.empty() || room <= 0) return {};
    if (c.getStringWidth(text, false) <= room) return text;
    // The whole text has already failed, so the search starts one unit shorter. Stopping at
    // kShortestShown also keeps the unsigned n from running below zero.
    for (std::size_t n = text.size() - 1; n >= kShortestShown; --n) {
        // Never between the halves of a surrogate pair.
        if (text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) continue;
        std::u16string head = text.substr(0, n);
        while (!head.empty() && head.back() == u' ') head.pop_back();
        // Trimmed spaces can push the head under the minimum: "Ab cdef" cut to three units is "Ab
        // ", which trims to "Ab". Smaller cuts could only be shorter still, so the search ends
        // here.
        if (head.size() < kShortestShown) break;
        head += u'\u2026';
        if (c.getStringWidth(head, false) <= room) return head;
    }
    return {};
}

}  // namespace

// With a mapper pane its controls hold the state, and a control that cannot be found reads as off.
// Without a pane the view answers from its own toggles, where any t other than 0, 1 or 2 means
// autoRemap.
bool MapView::toggle(int t) const {
    if (mapper) {
        if (t == KeyboardMapperPane::kAutoRemap) return mapper->remapAfterDrop();
        auto* c = const_cast<KeyboardMapperPane*>(mapper)->control(t);
        return c && c->getValue() != 0;
    }
    switch (t) {
        case 0:
            return toggles.forceFixed;
        case 1:
            return toggles.velocity;
        case 2:
            return toggles.highToLow;
        default:
            return toggles.autoRemap;
    }
}

bool MapView::showsGrid() const {
    return mapper ? mapper->showGrid() : editor.engine().settings().showKeymapperGrid;
}

// Copies the current slot's channel and transpose into midi, which the painting of held keys and
// sounding splits relies on. With no usable slot the last values stay in place. Both onIdle and
// drawRect call it first, so they work with fresh values.
void MapView::followSlot() {
    ProgramSlot* slot = editor.currentSlot;
    if (!slot || !slot->isNotNone()) return;
    midi.channel = MvLib::relaxedLoad(slot->channel);
    midi.transpose = std::int8_t(int(slot->transpose));
}

// Takes a rect relative to the view's own top left and moves it by viewRect's origin for
// invalidRect. local() goes the opposite way for points.
void MapView::invalidateLocal(Rect r) {
    r.offset(viewRect.getTopLeft());
    invalidRect(r);
}

MvUi::Point MapView::local(const Point& p) const {
    return Point(p.x - viewRect.left, p.y - viewRect.top);
}

// ---- Skin ----------------------------------------------------------------------

void MapView::applyStyle(const MvUi::Style& style) {
    ZoomedView::applyStyle(style);
    viewFont = style.font(&MvUi::kDefaultFont);
    textColor = style.fontColor(MvUi::kWhiteColor, 0);
    // State 1 is the look of a selected group, state 0 that of the others. This colour must be
    // read before the "grid" part below, which falls back to it for its lines and its text.
    activeTextColor = style.fontColor(MvUi::kWhiteColor, 1);
    // Gives the fallback both when the style has no background for the state and when it reports
    // one without a brush.
    auto brushColor = [](const MvUi::Style& s, Color fallback, int state) {
        MvUi::Brush* b = nullptr;
        return s.getBackground(b, state) && b ? b->getColor() : fallback;
    };
    style.withPartStyle(
        [&](const MvUi::Style& s) {
            whiteKeyFrame = s.frameColor(MvUi::kBlackColor);
            whiteKeyFill = brushColor(s, MvUi::kWhiteColor, 0);
        },
        nullptr, nullptr, "white-key");
    style.withPartStyle(
        [&](const MvUi::Style& s) {
            blackKeyFrame = s.frameColor(MvUi::kGreyColor);
            blackKeyFill = brushColor(s, MvUi::kGreyColor, 0);
        },
        nullptr, nullptr, "black-key");
    style.withPartStyle(
        [&](const MvUi::Style& s) {
            groupFrame = s.frameColor(MvUi::kRedColor, 0);
            groupFill = brushColor(s, MvUi::kGreenColor, 0);
            activeGroupFrame = s.frameColor(MvUi::kYellowColor, 1);
            activeGroupFill = brushColor(s, MvUi::kBlueColor, 1);
        },
        nullptr, nullptr, "group");
    style.withPartStyle(
        [&](const MvUi::Style& s) {
            gridColor = s.frameColor(activeTextColor);
            gridTextColor = s.fontColor(activeTextColor);
        },
        nullptr, nullptr, "grid");
    // The bitmap still has the old key colours, so it is dropped here and the next drawRect builds
    // a new one.
    keyboardCache = nullptr;
}

// ---- Following the editor --------------------------------------------------------

void MapView::onEvent(const Event& e) {
    switch (e.kind) {
        case std::uint8_t(Edit::GroupList):
        case std::uint8_t(Edit::SplitList):
        case std::uint8_t(Edit::GroupContents):
        case std::uint8_t(Edit::SplitContents):
        case std::uint8_t(Edit::SplitWaveInfo):
        case std::uint8_t(Edit::WaveInfo):
        case std::uint8_t(Edit::GroupMuteSolo):
        case std::uint8_t(Edit::GroupRangeParams):
        case std::uint8_t(Edit::Preview):
            // During a drag the drag code refreshes what it changes.
            if (dragHandle == 0) invalidate();
            return;
        case kEventLayoutChanged:
            // A layout change matters here only at zoomX 0. The strip was painted for the old
            // width, so it goes before the new size is requested.
            if (zoomX == 0) {
                keyboardCache = nullptr;
                notify(this, MvUi::kMsgRecomputeSize);
            }
            return;
        case SettingChangedKind:
            if (e.flag == kSettingOctaveOffset || e.flag == kSettingKeysAsNumbers) {
                keyboardCache = nullptr;
                invalidate();
            }
            return;
        default:
            return;
    }
}

void MapView::onIdle() {
    followSlot();
    ChannelState state;
    // Channels above 16 share record 16. If the record cannot be read, channelActivity keeps its
    // value and the next idle call compares again.
    if (!editor.engine().displayRecords().readChannel(std::min<int>(midi.channel, 16), state)) return;
    // The activity value works as a change mark: an unchanged one means there is nothing new to
    // show, which spares a full repaint on each idle call.
    if (state.activity == channelActivity) return;
    channelActivity = state.activity;
    invalidate();
}

bool MapView::isSounding(const Group& g, const KeyRange& r) const {
    const auto& records = editor.engine().displayRecords();
    // Voice records identify their group and slot by address, so the pointers are turned into
    // integers purely for comparison and nothing is read through them.
    const auto group = reinterpret_cast<std::uintptr_t>(&g);
    const auto slot = reinterpret_cast<std::uintptr_t>(editor.currentSlot);
    VoiceState v;
    for (int i = 0; i < 128; ++i) {
        // A record that cannot be read is passed over like an inactive voice. The slot has to
        // match too, since the group alone does not tell which slot is playing it.
        if (!records.readVoice(i, v) || !v.active || v.group != group || v.slot != slot) continue;
        if (r.containsKey(v.key) && r.containsVelocity(v.velocity)) return true;
    }
    return false;
}

// ---- Painting ----------------------------------------------------------------------

void MapView::buildKeyboard(double width) {
    auto* support = MvUi::UiSupport::instance();
    // On this return, or when the bitmap cannot be created, keyboardCache stays null. drawRect
    // then paints the rest without a strip and tries again on its next call.
    if (!support) return;
    keyboardCache =
        MvLib::SharedRef<MvUi::OffscreenContext>::adopt(support->createOffscreenContext(Point(width, 28)));
    if (!keyboardCache) return;
    ++keyboardBuilds;
    MvUi::DrawContext& c = *keyboardCache;
    const double half = std::floor(keyWidth / 2);
    const double H = viewRect.getHeight();
    const Settings& s = editor.engine().settings();
    c.setDrawMode(MvUi::kAliasing);
    c.beginDraw();
    c.setLineWidth(1);
    c.setLineStyle(MvUi::kLineSolid);
    c.setFrameColor(whiteKeyFrame);
    // With a fully transparent white fill the base is left out, so whatever lies behind the strip
    // shows between the key lines.
    if (whiteKeyFill.alpha != 0) {
        c.setFillColor(whiteKeyFill);
        c.drawRect(Rect(keyToX(0), 0, keyToX(127) + keyWidth, 27), MvUi::kDrawFilledAndStroked);
    }
    c.setFillColor(blackKeyFill);
    c.setFont(viewFont.get());
    c.setFontColor(blackKeyFrame);
    // Going from the top key down, the lines of the higher keys are already there when an octave
    // label is written. A label wider than its key therefore runs over them instead of being
    // crossed by them.
    for (int k = 127; k >= 0; --k) {
        Rect r = keyRect(k);
        // keyRect answers in view coordinates, where the strip begins at H - kStripHeight. The
        // bitmap begins at 0, so that much is taken off.
        r.offset(Point(0, -(H - kStripHeight)));
        if (isWhiteKey(k)) {
            double left = r.left, top = 0;
            // The bottom line stays one pixel inside the rect. The extra half key carries it under
            // a black key above; before another white key it merely continues into that key's own
            // line.
            const double bottom = r.bottom - 1, right = r.right + half;
            // A white key with a black one below it reaches half a key further left, but only
            // beneath the black key, so its edge starts at 16. Key 62 is such a case, because 61
            // is black; key 65 follows the white 64 and gets a full-height edge.
            if (k > 0 && !isWhiteKey(k - 1)) {
                top = 16;
                left = r.left - half;
            }
            c.setFrameColor(whiteKeyFrame);
            c.moveTo(Point(left, top));
            c.lineTo(Point(left, bottom));
            c.lineTo(Point(right, bottom));
            // Only the first key of each octave is labelled. The text box runs to the bitmap's
            // right edge because a narrow key could not hold the name.
            if (k % 12 == 0) {
                const std::u16string label =
                    s.midiKeysAsNumbers ? number(k) : MvPlug::noteName(k, s.octaveOffset);
                c.drawString(label, Rect(left + 2, 16, width, 28), MvUi::kLeftText, false);
            }
        } else {
            c.setFrameColor(blackKeyFrame);
            c.drawRect(Rect(r.left, 0, r.right, 16), MvUi::kDrawFilledAndStroked);
        }
    }
    c.endDraw();
}

void MapView::drawRect(MvUi::DrawContext& context, const Rect& update) {
    followSlot();
    MvUi::DrawContextStateSaver saver(context);
    // From here on everything is drawn relative to the view's top left. The update rect is shifted
    // the same way below, so that U can be compared with the group and key rects; the saver
    // restores the offset on leaving.
    context.setOffset(context.offset + viewRect.getTopLeft());
    Rect U = update;
    U.offset(Point(-viewRect.left, -viewRect.top));
    const double W = viewRect.getWidth(), H = viewRect.getHeight();
    const double kw = keyWidth, VH = velocityHeight;
    const double fs = viewFont ? viewFont->size : 12;
    // P is not null after this: without a slot or a slot program it is the shared empty program,
    // whose address later also picks the hint.
    Program* P = editor.currentSlot && editor.currentSlot->program() ? editor.currentSlot->program()
                                                                     : &Program::none();
    const Settings& s = editor.engine().settings();

    // 1-2. The strip, painted once into its own bitmap.
    if (!keyboardCache) buildKeyboard(W);
    context.setDrawMode(MvUi::kAntiAliasing);
    // The strip may still be missing if its bitmap could not be made, and the rest of the view is
    // painted regardless.
    if (keyboardCache && keyboardCache->getBitmap())
        context.drawBitmap(*keyboardCache->getBitmap(), Rect(0, H - kStripHeight, W, H), Rect(0, 0, W, 28),
                           1);

    // 3. Grid.
    if (showsGrid()) {
        // Only the keys under the update area need a line. The clamp keeps the range within 0 to
        // 127 when that area reaches past the keyboard.
        const int first = std::clamp(int(std::trunc(U.left / kw)), 0, 127);
        const int last = std::clamp(int(std::trunc(U.right / kw)), 0, 127);
        context.setFrameColor(gridColor);
        context.setLineStyle(MvUi::kLineSolid);
        for (int k = first; k <= last; ++k) {
            context.setLineWidth(k % 12 == 0 ? 2 : 1);
            const double x = std::floor(first * kw) + (k - first) * kw;
            context.moveTo(Point(x, U.top));
            context.lineTo(Point(x, H - kStripHeight));
        }
        // V becomes the part of the view that can be seen, in local coordinates. The grid's labels
        // hang on its left and top edges, so they stay in sight when the view is scrolled.
        Rect V;
        if (MvUi::ViewContainer* p = getParent())
            p->getVisibleRect(V, viewRect);
        else if (MvUi::Frame* f = getFrame())
            f->getVisibleRect(V, viewRect);
        V.offset(Point(-viewRect.left, -viewRect.top));
        context.setFont(viewFont.get());
        context.setFontColor(gridTextColor);
        for (int v = 16; v <= 112; v += 16) {
            // Velocity 127 lies at the top and 0 at the bottom. With a height of 200, velocity 64
            // gives (1 - 64 / 127) * 200 = 99.2, so its line is at 99.
            const double y = std::floor((1 - v / 127.0) * VH);
            if (U.top <= y && y < U.bottom) {
                context.setLineWidth(v % 32 == 0 ? 2 : 1);
                context.moveTo(Point(U.left, y));
                context.lineTo(Point(U.right, y));
            }
            // Tested against the visible area and not the update area: the text hangs below its
            // line, so it may need repainting although the line itself lies outside U.
            if (V.top <= y && y < V.bottom)
                context.drawString(number(v), Rect(V.left, y, V.left + 300, y + 1.5 * fs), MvUi::kLeftText,
                                   false);
        }
        for (int k = 0; k <= 120; k += 12) {
            const double x = std::floor(k * kw);
            if (V.left <= x && x < V.right)
                context.drawString(MvPlug::noteName(k, s.octaveOffset),
                                   Rect(x, V.top, x + 300, V.top + 1.5 * fs), MvUi::kLeftText, false);
        }
    }

    // 4. The hint of an empty program.
    if (P->groups().empty() && !dropGroup && s.enableTooltips)
        if (auto* ui = dynamic_cast<PluginUi*>(&editor)) {
            // The hint is drawn with the offset that was in force before the view's origin was
            // added. This inner saver brings the local origin back for the groups that follow.
            MvUi::DrawContextStateSaver hint(context);
            context.setOffset(context.offset - viewRect.getTopLeft());
            ui->drawHelpHint(context, this, P == &Program::none() ? 3 : 4, 0x28);
        }

    // 5-6. Groups, then the prepared one; their names placed first, over
    // the whole view, so that a partial repaint places them alike.
    placeLabels(context, *P);
    // P comes from the slot while the selection belongs to the program being edited. Unless the
    // two are the same program, no group is shown as selected.
    const bool current = P == editor.currentProgram;
    // Groups are painted in list order, so a later one covers an earlier one where they overlap.
    for (const auto& g : P->groups())
        if (g->muteValue() == 0) drawGroup(*g, context, U, current && editor.groups.isSelected(g.get()));
    // In mode 1 dropGroup is the prepared group, which is not in the program's list. In mode 2 it
    // is one of the program's own groups and has just been painted by the loop.
    if (dropGroup && dropMode == 1) drawGroup(*dropGroup, context, U, false);

    // 7. Hover marker and rubber band, in the active frame colour.
    if (dragHandle == 0) {
        if (!isZero(hoverMarker)) {
            context.setLineWidth(2);
            context.setLineStyle(MvUi::kLineSolid);
            context.setFrameColor(activeGroupFrame);
            const Rect& m = hoverMarker;
            // A marker with no width or no height stands for an edge and is drawn as a single
            // line; one with area is drawn as an outline.
            if (m.top == m.bottom || m.left == m.right) {
                context.moveTo(m.getTopLeft());
                context.lineTo(Point(m.right, m.bottom));
            } else {
                context.drawRect(m, MvUi::kDrawStroked);
            }
        }
        if (!isZero(rubberBand)) {
            context.setLineWidth(1);
            context.setFrameColor(MvUi::kWhiteColor);
            context.setLineStyle(MvUi::kLineDotted);
            context.drawRect(rubberBand, MvUi::kDrawStroked);
        }
    }

    // 8. Held keys, from the channel's display record.
    ChannelState held;
    const bool any = editor.engine().displayRecords().readChannel(std::min<int>(midi.channel, 16), held) &&
                     (held.heldKeys[0] | held.heldKeys[1]) != 0;
    if (any) {
        const int first = std::clamp(int(std::trunc(U.left / kw)), 0, 127);
        const int last = std::clamp(int(std::trunc(U.right / kw)), 0, 127);
        const double half = std::floor(kw / 2);
        for (int k = first; k <= last; ++k) {
            if (!held.isHeld(unsigned(k))) continue;
            // The record holds keys as played, while the strip shows them after the slot's
            // transpose. Key 60 with a transpose of -12 lights key 48, and a result outside 0 to
            // 127 has no key to light.
            const int t = k + midi.transpose;
            if (t < 0 || t > 127) continue;
            Rect r = keyRect(t);
            const bool white = isWhiteKey(t);
            // A white key is widened by half a key towards each black neighbour, as in
            // buildKeyboard, and starts 16 lower so that the highlight does not cover the black
            // keys.
            if (white) {
                if (t < 127 && !isWhiteKey(t + 1)) r.right += half;
                if (t > 0 && !isWhiteKey(t - 1)) r.left -= half;
                r.top += 16;
                r.right -= 1;
            }
            context.setFillColor(inverse(white ? whiteKeyFill : blackKeyFill));
            context.drawRect(Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), MvUi::kDrawFilled);
        }
    }

    // 9. The selected split's root key.
    if (!editor.splits.empty() && !editor.groups.empty()) {
        Group* g = editor.groups.currentElement();
        const int i = editor.splits.current;
        // The split selection is kept apart from the group's own list, so the index is checked
        // against the list before use.
        if (g && i >= 0 && std::size_t(i) < g->splits().size()) {
            const std::uint8_t root = g->splits()[std::size_t(i)].root();
            if (root != Split::NoRoot && root < 128) {
                context.setFillColor(activeGroupFill);
                context.setFrameColor(activeGroupFrame);
                context.setLineStyle(MvUi::kLineSolid);
                context.setLineWidth(1);
                context.drawRect(keyRect(root), MvUi::kDrawFilledAndStroked);
            }
        }
    }
}

void MapView::placeLabels(MvUi::DrawContext& context, const Program& P) {
    // The labels hold raw group pointers and are rebuilt on each paint, before drawGroup looks
    // them up.
    labels.clear();
    context.setFont(viewFont.get());
    const double fs = viewFont ? viewFont->size : 12;
    // What a line of text needs across its reading direction.
    const double thickness = std::ceil(1.2 * fs);
    // Tries to give one name a spot that no earlier name occupies, shortening it if necessary, and
    // adds it to labels only on success. Earlier names win, so the order of the calls below sets
    // the priority.
    auto place = [&](Label l, double room) {
        // The box must be thick enough for a line of text: its width counts for a vertical name,
        // its height otherwise. At font size 12 that is 1.2 * 12, rounded up to 15 pixels.
        if ((l.vertical ? l.box.getWidth() : l.box.getHeight()) < thickness) return;
        const std::u16string whole = l.text;
        // A name that runs into one placed before ends short of it, while
        // what is left still says something.
        for (;;) {
            l.text = fitted(context, whole, room);
            if (l.text.empty()) return;
            const double w = context.getStringWidth(l.text, false);
            if (l.vertical)
                l.ink = Rect(l.box.left, l.box.top, l.box.right, l.box.top + w);
            else if (l.align == MvUi::kCenterText)
                l.ink =
                    Rect(l.box.getCenter().x - w / 2, l.box.top, l.box.getCenter().x + w / 2, l.box.bottom);
            else
                l.ink = Rect(l.box.left, l.box.top, l.box.left + w, l.box.bottom);
            const Label* hit = nullptr;
            for (const Label& other : labels)
                if (overlaps(other.ink, l.ink)) hit = &other;
            if (!hit) break;
            // The distance from where this name starts to where the one in its way starts,
            // measured along the reading direction.
            const double before = l.vertical ? hit->ink.top - l.box.top : hit->ink.left - l.box.left;
            // A centred name is not shortened, since its start would move as well. Otherwise the
            // room must shrink below the present width yet stay above zero; this also makes the
            // loop end, as each round allows less than the last.
            if (l.align == MvUi::kCenterText || before - 2 >= w || before - 2 <= 0) return;
            // The two pixels leave a gap. A name 80 wide starting at 10 that hits one starting at
            // 60 has before = 50, so it is fitted again into 48 and ends at 58 or earlier.
            room = before - 2;
        }
        labels.push_back(std::move(l));
    };
    auto placeGroup = [&](const Group& g) {
        if (g.muteValue() != 0) return;
        const Rect r = groupRect(g);
        // The group's name takes a band two font sizes high at the bottom, or the whole group if
        // that is lower. It is placed before the split names, so those give way to it.
        const Rect nameBox(r.left, std::max(r.top, r.bottom - 2 * fs), r.right, r.bottom);
        place(Label{&g, -1, nameBox, Rect(), g.name, false, MvUi::kCenterText}, r.getWidth() - 2);
        // Walks the splits from the highest down; each reaches from its key to just below the
        // split above it. With a high key of 72 and splits at 48, 60, 66 and 80, the one at 80 is
        // skipped, 66 covers 66 to 72, 60 covers 60 to 65 and 48 covers 48 to 59. This relies on
        // the list rising by key.
        int limit = g.range.highKey;
        double prevX = r.right;
        for (std::size_t i = g.splits().size(); i-- > 0;) {
            const Split& sp = g.splits()[i];
            // Skips splits above the group's high key, and also a second split on the same key,
            // because limit is by then one below it.
            if (sp.key > limit) continue;
            // A split may begin below the group's low key; its box then starts at the group's left
            // edge.
            const double x = std::max(std::floor(sp.key * keyWidth), r.left);
            const std::u16string name = sp.displayName();
            const Rect box(x + 1, r.top + 2, prevX - 1, r.bottom - 2);
            const double aw = box.getWidth();
            const double tw = name.empty() ? 0 : context.getStringWidth(name, false);
            // A name too wide for its split is turned to run downwards, provided the split is
            // taller than it is wide. Otherwise it stays horizontal and place() shortens it.
            if (tw >= aw && box.getHeight() > aw)
                place(Label{&g, int(i),
                            Rect(x + 1, r.top + 2, std::min(x + 1 + 2 * fs, prevX - 1), r.bottom - 2), Rect(),
                            name, true, MvUi::kLeftText},
                      box.getHeight());
            else
                place(Label{&g, int(i),
                            Rect(x + 1, r.top + 2, prevX - 1, std::min(r.top + 2 + 2 * fs, r.bottom - 2)),
                            Rect(), name, false, MvUi::kLeftText},
                      aw);
            prevX = x;
            limit = sp.key - 1;
            // This split already reaches the group's low key, so those below it have no keys left
            // to cover.
            if (sp.key <= g.range.lowKey) break;
        }
    };
    for (const auto& g : P.groups()) placeGroup(*g);
    if (dropGroup && dropMode == 1) placeGroup(*dropGroup);
}

// Split -1 asks for the group's own name. Null means the name found no place in placeLabels, and
// callers then draw nothing for it.
const MapView::Label* MapView::labelOf(const Group& g, int split) const {
    for (const Label& l : labels)
        if (l.group == &g && l.split == split) return &l;
    return nullptr;
}

// The text goes into the box and not the ink rect, which only marks the space taken while names
// are being placed.
void MapView::drawLabel(MvUi::DrawContext& context, const Label& l) {
    context.setFont(viewFont.get());
    if (l.vertical)
        context.drawStringFormatted(l.text, l.box, l.align, false);
    else
        context.drawString(l.text, l.box, l.align, false);
}

void MapView::drawGroup(const Group& g, MvUi::DrawContext& context, const Rect& U, bool selected) {
    if (g.muteValue() != 0) return;
    const Rect r = groupRect(g);
    if (!meets(r, U)) return;
    // r is the group's full range and r2 the part inside the fades, where the fill has its full
    // strength. The strips between the two are the fades.
    const Rect r2 = rangeRect(g.fade.lowKey, g.fade.highKey, g.fade.lowVelocity, g.fade.highVelocity);
    const Color fill = selected ? activeGroupFill : groupFill;
    context.setLineWidth(1);
    context.setFillColor(fill);
    context.setFrameColor(selected ? activeGroupFrame : groupFrame);
    context.setFontColor(selected ? activeTextColor : textColor);
    context.setLineStyle(selected ? MvUi::kLineSolid : MvUi::kLineDotted);
    context.setFont(viewFont.get());

    if (r2 == r) {
        context.drawRect(r, MvUi::kDrawFilledAndStroked);
    } else {
        // Fills the four-cornered strip between an outer edge and the matching inner one. The
        // gradient runs from transparent at "from", on the outer edge, to the group's fill at
        // "to", where it joins the inner rect. If no path can be made, that side is left unfilled.
        auto quad = [&](Point a, Point b, Point c, Point d, Point from, Point to, double s0, double s1) {
            MvLib::SharedRef<MvUi::GraphicsPath> path =
                MvLib::SharedRef<MvUi::GraphicsPath>::adopt(context.createGraphicsPath());
            if (!path) return;
            path->moveTo(a);
            path->lineTo(b);
            path->lineTo(c);
            path->lineTo(d);
            path->closeFigure();
            MvUi::Gradient gradient;
            gradient.startOffset = s0;
            gradient.endOffset = s1;
            gradient.startColor = Color(255, 255, 255, 0);
            gradient.endColor = fill;
            context.fillLinearGradient(*path, gradient, from, to, false, nullptr);
        };
        // Each side gets a strip only if its fade has some extent; without one, both edges
        // coincide and there is nothing to fill.
        if (r2.left > r.left)
            quad(Point(r.left, r.top), Point(r2.left, r2.top), Point(r2.left, r2.bottom),
                 Point(r.left, r.bottom), Point(r.left, r2.top), Point(r2.left, r2.top), 0.1, 0.9);
        if (r2.top > r.top)
            quad(Point(r.left, r.top), Point(r.right, r.top), Point(r2.right, r2.top), Point(r2.left, r2.top),
                 Point(r2.left, r.top), Point(r2.left, r2.top), 0, 1);
        if (r.right > r2.right)
            quad(Point(r2.right, r2.top), Point(r.right, r.top), Point(r.right, r.bottom),
                 Point(r2.right, r2.bottom), Point(r.right, r2.top), Point(r2.right, r2.top), 0, 1);
        if (r.bottom > r2.bottom)
            quad(Point(r.left, r.bottom), Point(r2.left, r2.bottom), Point(r2.right, r2.bottom),
                 Point(r.right, r.bottom), Point(r2.left, r.bottom), Point(r2.left, r2.bottom), 0, 1);
        context.drawRect(r, MvUi::kDrawStroked);
        context.setLineStyle(MvUi::kLineDotted);
        context.drawRect(r2, MvUi::kDrawFilled);
        const Point lines[] = {Point(r.left, r2.top),     Point(r.right, r2.top),   Point(r.left, r2.bottom),
                               Point(r.right, r2.bottom), Point(r2.left, r.top),    Point(r2.left, r.bottom),
                               Point(r2.right, r.top),    Point(r2.right, r.bottom)};
        // The second argument counts lines, not points: eight points make four lines, which extend
        // the inner rect's edges across the whole group.
        context.drawLines(lines, 4);
    }

    // In force until the function returns, so names, split lines and highlights stay inside the
    // group's rect.
    MvUi::ConcatClip clip(context, r);
    if (const Label* l = labelOf(g, -1)) drawLabel(context, *l);

    // Several groups can be selected, but the split selection and the dragged handle belong to the
    // current one only.
    const bool current = selected && !editor.groups.empty() && editor.groups.currentElement() == &g;
    if (!g.splits().empty()) {
        context.setLineStyle(MvUi::kLineDotted);
        const int t = midi.transpose;
        // The value -1000 lies below any key and means that no split is waiting to be marked.
        int selKey = -1000;
        if (current && !editor.splits.empty() && editor.splits.current >= 0 &&
            std::size_t(editor.splits.current) < g.splits().size())
            selKey = g.splits()[std::size_t(editor.splits.current)].key;
        int limit = g.range.highKey;
        double prevX = r.right;
        ChannelState held;
        const bool anyHeld =
            editor.engine().displayRecords().readChannel(std::min<int>(midi.channel, 16), held);
        // The same walk as in placeLabels. The two must agree on which splits are skipped, because
        // the names are looked up by the index i.
        for (std::size_t i = g.splits().size(); i-- > 0;) {
            const Split& sp = g.splits()[i];
            if (sp.key > limit) continue;
            Color colour = groupFrame;
            // The first split met at or below the selected key takes the active colour, and
            // resetting selKey limits that to one split. If the selected split is at 80 but the
            // group ends at 72, the highest split still shown is marked instead.
            if (selKey != -1000 && sp.key <= selKey) {
                colour = activeGroupFrame;
                selKey = -1000;
            }
            const double x = std::max(std::floor(sp.key * keyWidth), r.left);
            // Only the painting depends on the update area. prevX and limit move on below for
            // skipped splits as well, otherwise the next one would get the wrong extent.
            if (meets(Rect(x, r.top, prevX, r.bottom), U)) {
                context.setFrameColor(colour);
                context.moveTo(Point(x, r.top));
                context.lineTo(Point(x, r.bottom));
                if (&g == dropGroup.get() && dropPoint.x >= x && dropPoint.x <= prevX &&
                    dropPoint.y >= r.top && dropPoint.y <= r.bottom)
                    context.drawRect(
                        Rect(keyToX(xToKey(dropPoint.x)) + 2, r.top + 2, prevX - 2, r.bottom - 2),
                        MvUi::kDrawStroked);
                KeyRange rec;
                // The split's keys are turned back into played keys, the form used by the held-key
                // record. Keys 60 to 71 with a transpose of 12 become 48 to 59; the clamp keeps
                // the difference within eight bits.
                rec.lowKey = std::int8_t(std::clamp(sp.key - t, -128, 127));
                rec.highKey = std::int8_t(std::clamp(limit - t, -128, 127));
                rec.lowVelocity = g.range.lowVelocity;
                rec.highVelocity = g.range.highVelocity;
                bool heldIn = false;
                if (anyHeld)
                    for (int k = std::max<int>(rec.lowKey, 0); k <= rec.highKey && !heldIn; ++k)
                        heldIn = held.isHeld(unsigned(k));
                // The held-key test is the cheap one and spares the scan over 128 voices for
                // splits nobody is playing. Both must hold, so a voice still sounding after its
                // key was released does not light the split.
                if (heldIn && isSounding(g, rec)) {
                    context.setFrameColor(activeGroupFrame);
                    context.drawRect(Rect(x + 2, r.top + 2, prevX - 2, r.bottom - 2),
                                     MvUi::kDrawFilledAndStroked);
                    context.setFrameColor(colour);
                }
                if (const Label* l = labelOf(g, int(i))) drawLabel(context, *l);
            }
            prevX = x;
            limit = sp.key - 1;
            if (sp.key <= g.range.lowKey) break;
        }
    }

    // The dragged handle and the drop's velocity bands, in the active frame colour.
    context.setFrameColor(activeGroupFrame);
    context.setLineStyle(MvUi::kLineSolid);
    if (current && dragHandle != 0) {
        context.setLineWidth(2);
        auto vertical = [&](double x) {
            context.moveTo(Point(x, r.top));
            context.lineTo(Point(x, r.bottom));
        };
        auto horizontal = [&](double y) {
            context.moveTo(Point(r.left, y));
            context.lineTo(Point(r.right, y));
        };
        // Handles 1 to 4 are the outer edges, left, right, bottom and top; 5 to 8 are the inner
        // fade edges in the same order, and 9 is the selected split. Low velocity lies at the
        // bottom.
        switch (dragHandle) {
            case 1:
                vertical(r.left);
                break;
            case 2:
                vertical(r.right);
                break;
            case 5:
                vertical(r2.left);
                break;
            case 6:
                vertical(r2.right);
                break;
            case 3:
                horizontal(r.bottom);
                break;
            case 4:
                horizontal(r.top);
                break;
            case 7:
                horizontal(r2.bottom);
                break;
            case 8:
                horizontal(r2.top);
                break;
            case 9:
                if (!editor.splits.empty() && editor.splits.current >= 0 &&
                    std::size_t(editor.splits.current) < g.splits().size())
                    vertical(r.left +
                             keyToX(g.splits()[std::size_t(editor.splits.current)].key - g.range.lowKey));
                break;
            default:
                break;
        }
    }
    // One band for each layer, with lines only between them. For a group from 0 to 120 high and
    // three layers the step is 40, giving lines at 40 and 80; a single layer gives none.
    if (&g == dropGroup.get() && layerCount != 0) {
        context.setLineWidth(1);
        const double step = (r.bottom - r.top) / layerCount;
        for (double y = r.top + step; y < r.bottom; y += step) {
            context.moveTo(Point(r.left, y));
            context.lineTo(Point(r.right, y));
        }
    }
}

// ---- Drags over the view -----------------------------------------------------------

int MapView::acceptedKind(MvUi::DragContainer* data) const {
    auto* ui = dynamic_cast<PluginUi*>(&editor);
    if (!ui || !data) return 0;
    const int kind = classifyDrag(*ui, *data);
    // Any other kind of drag becomes 0, which onDragEnter takes as a refusal.
    return kind == kKindWave || kind == kKindWaveMatrix ? kind : 0;
}

int MapView::onDragEnter(MvUi::DragContainer* data, const Point& where) {
    if (!editor.currentProgram || editor.currentProgram == &Program::none()) return 0;
    if (acceptedKind(data) == 0) return 0;
    // Has to be set before the call to onDragMove, which ignores moves while the mode is 0. A
    // refused drag leaves it at 0, so its later moves and its drop do nothing either.
    dropMode = 1;
    keepHighKey = false;
    return onDragMove(data, where);
}

namespace {

// The high key at k (k + 3 on entering), capped at 127 and kept at or above
// the last split; the high fade keeps its distance.
void setPreviewHigh(Group& g, int high) {
    // Read before the high key changes, so that the fade's width survives. With a high key of 70
    // and a fade key of 68 the distance is 2, and a new high key of 60 puts the fade key at 58.
    const int distance = g.range.highKey - g.fade.highKey;
    int h = high >= 127 ? 127 : high;
    if (!g.splits().empty()) h = std::max<int>(h, g.splits().back().key);
    g.setHighKey(std::int8_t(std::min(h, 127)));
    g.setHighKeyFade(std::int8_t(std::clamp(g.range.highKey - distance, 0, 127)));
}

}  // namespace

int MapView::onDragMove(MvUi::DragContainer* data, const Point& where) {
    if (dropMode == 0) return 0;
    const Point p = local(where);
    const KeyVelocity kv = pointToKeyVelocity(p.x, p.y);
    const int k = kv.key, v = kv.velocity;
    dropPoint = p;
    // Kept from before the search below, which may change dropMode; it tells whether dropGroup is
    // still the prepared group from the last move.
    const int modeBefore = dropMode;
    bool found = false;
    Program* program = editor.currentProgram;
    // Looks for the first unmuted group, in list order, whose range contains the pointer. That
    // group becomes the target itself, in mode 2, and is not reshaped by the code below.
    if (v >= 0 && program)
        for (const auto& g : program->groups())
            if (g->muteValue() == 0 && g->range.contains(k, v)) {
                dropGroup = g.get();
                dropMode = 2;
                found = true;
                break;
            }
    if (!found) {
        // The prepared group is reused only if the last move was in mode 1 as well. After mode 2
        // dropGroup points at a group of the program, and reshaping that would alter the program
        // itself, so a new one is made.
        if (!(dropGroup && modeBefore == 1)) {
            dropGroup = MvLib::makeRef<Group>(u"");
            dropGroup->setLowKey(std::int8_t(k));
            // A fresh group spans four keys, for example 60 to 63, and is cut short at the top
            // end: at 126 it covers only 126 and 127.
            setPreviewHigh(*dropGroup, k + 3 >= 127 ? 127 : k + 3);
        }
        dropMode = 1;
    }
    const MvUi::ButtonState buttons = getFrame() ? getFrame()->getButtonState() : 0;
    // Comes before toggle() is read below, so that whatever it changes in the pane's controls
    // already counts for this move.
    if (mapper) mapper->applyDragModifiers(int(buttons));
    layerCount = 0;
    if (dropMode == 1) {
        Group& g = *dropGroup;
        // While Shift is held the low key stays put and the high key follows the pointer, which
        // stretches the group. It takes precedence over velocity layers.
        if (buttons & MvUi::kShift) {
            setPreviewHigh(g, k);
            keepHighKey = true;
        } else if (toggle(KeyboardMapperPane::kVelocityLayers)) {
            g.setLowKey(std::int8_t(k));
            g.setHighKey(std::int8_t(k));
            g.setLowKey(std::int8_t(k));
            // The group has shrunk to the single key under the pointer and shows one velocity band
            // for each dragged file. A drag without files counts as one layer.
            layerCount = data && data->hasType(MvUi::kDragFiles) ? int(data->getFiles().size()) : 1;
        } else {
            // Moves the group so that its low key is under the pointer, by the key distance and
            // with no velocity shift, so it keeps the width it has.
            g.transpose(k - g.range.lowKey, 0);
        }
    }
    invalidate();
    return 1;
}

void MapView::onDragLeave(MvUi::DragContainer*, const Point&) {
    // Lets go of the prepared group, or just of this view's reference to a group of the program.
    // With the mode back at 0, further moves are ignored until a drag enters again.
    dropGroup = nullptr;
    dropMode = 0;
    layerCount = 0;
    if (mapper) mapper->syncToggles();
    invalidate();
}

int MapView::onDrop(MvUi::DragContainer* data, const Point& where) {
    if (dropMode == 0) return 0;
    const MvUi::ButtonState buttons = getFrame() ? getFrame()->getButtonState() : 0;
    // Applied once more with the buttons as they are now, since they may have changed after the
    // last move.
    if (mapper) mapper->applyDragModifiers(int(buttons));
    // Must run before onDragLeave, which clears the target group, mode and layer count of the view
    // that is passed in here.
    if (auto* ui = dynamic_cast<PluginUi*>(&editor); ui && data) dropOnMap(*ui, *this, *data, local(where));
    onDragLeave(data, where);
    return 1;
}

}  // namespace ZV::Ui::KeyboardMapper
