// Editing on the key map with the mouse and the arrow keys: hit tests of
// range edges, fades, split starts and the root key; drags as one edit
// group each; rubber band, new groups in free space and group moves.
#include <algorithm>
#include <cmath>

#include "mvlib/Relaxed.h"
#include "mvui/view/FramePlatform.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"

namespace ZV::Ui::KeyboardMapper {

using MvUi::Point;
using MvUi::Rect;

namespace {

// An all-zero rectangle stands for "none" in the dirty areas, the hover marker and the rubber
// band. A line of no width still counts as set: (40, 0, 40, 90) is not zero.
bool isZero(const Rect& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

Rect grown(Rect r, double d) {
    return Rect(r.left - d, r.top - d, r.right + d, r.bottom + d);
}

// Treats a zero rectangle as empty, so a dirty area can start from Rect(). Joining it with (50,
// 20, 80, 40) gives just that, where plain minimums would stretch it to the origin.
Rect united(const Rect& a, const Rect& b) {
    if (isZero(a)) return b;
    if (isZero(b)) return a;
    return Rect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
}

// The right and bottom edges are outside, so a point on the border of two adjoining rectangles
// belongs to one of them only.
bool inside(const Rect& r, const Point& p) {
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// Touching edges count here, unlike in inside(): a rubber band that ends at x 50 meets a group
// that starts at x 50, and a band of no width can still meet one.
bool meets(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

constexpr int kButtons = MvUi::kButtonsMask;

}  // namespace

// ---- Hit tests ---------------------------------------------------------------------

int MapView::groupHandleAt(const Point& p, int buttons, int k, const Group& g, int& split) const {
    // The result is a handle kind: 1 to 4 are the low key, high key, low velocity and high
    // velocity edges, 5 to 8 the same edges of the fade, 9 a split's start, 10 the body and 0 no
    // hit. Kind 11, the root key, comes only from handleAt(). The split stays -1 on an edge or in
    // the first split, so callers must look it up or check it.
    split = -1;
    if (g.muteValue() != 0) return 0;
    const Rect r = groupRect(g);
    if (!inside(r, p)) return 0;
    // With Control held the fade edges are tried first, since they may lie on the range edges and
    // would otherwise be out of reach. The right button leaves them out. The pointer is already
    // known to be inside the range, so a fade edge is caught only from there.
    if ((buttons & MvUi::kControl) && (buttons & kButtons) != MvUi::kRButton) {
        const Rect r2 = rangeRect(g.fade.lowKey, g.fade.highKey, g.fade.lowVelocity, g.fade.highVelocity);
        if (std::fabs(r2.bottom - p.y) < 5) return 7;
        if (std::fabs(p.y - r2.top) < 5) return 8;
        if (std::fabs(r2.right - p.x) < 5) return 6;
        if (std::fabs(p.x - r2.left) < 5) return 5;
    }
    // The order settles corners and narrow groups: within 5 units of both the bottom and the right
    // edge the bottom wins, and in a group 4 units wide the right edge hides the left one.
    if (r.bottom - p.y < 5) return 3;
    if (p.y - r.top < 5) return 4;
    if (r.right - p.x < 5) return 2;
    if (p.x - r.left < 5) return 1;
    const auto& splits = g.splits();
    // Relies on splits sorted by key, and skips the first one, whose start is no handle of its
    // own. With starts at 36, 48 and 60, key 50 passes 48 (split 1) and stops at 60, giving the
    // body with split 1. Key 40 stops at 48 at once and leaves the split at -1.
    for (std::size_t i = 1; i < splits.size(); ++i) {
        if (splits[i].key > k) return 10;
        split = int(i);
        if (splits[i].key == k && p.x - std::floor(k * keyWidth) < 5 && g.isMovableSplitKey(k)) return 9;
    }
    return 10;
}

// Finds what the pointer would grab. Where groups overlap, the current group is asked first, then
// the selected ones, then the whole program, so a group being worked on is not lost to one that
// shares its area. Below the map only the root key of the current split can be hit.
MapView::Hit MapView::handleAt(const Point& p, int buttons) const {
    Hit hit;
    const KeyVelocity kv = pointToKeyVelocity(p.x, p.y);
    const bool strip = p.y > velocityHeight;
    if (!editor.groups.empty()) {
        Group* c = editor.groups.currentElement();
        if (c && c->muteValue() == 0 && strip) {
            const int i = editor.splits.current;
            if (i >= 0 && std::size_t(i) < c->splits().size()) {
                const Split& s = c->splits()[std::size_t(i)];
                if (s.hasRoot() && inside(keyRect(s.root()), p)) return Hit{11, c, i};
            }
            // With an unmuted current group the strip ends the search here, whether or not its
            // split has a root.
            return hit;
        }
        if (c) {
            int split = -1;
            if (int kind = groupHandleAt(p, buttons, kv.key, *c, split)) return Hit{kind, c, split};
        }
    }
    if (strip) return hit;
    for (const auto& g : editor.groups.selected()) {
        int split = -1;
        if (int kind = groupHandleAt(p, buttons, kv.key, *g, split)) return Hit{kind, g.get(), split};
    }
    if (editor.currentProgram)
        for (const auto& g : editor.currentProgram->groups()) {
            int split = -1;
            if (int kind = groupHandleAt(p, buttons, kv.key, *g, split)) return Hit{kind, g.get(), split};
        }
    return hit;
}

// Key edges and split starts get the horizontal cursor, velocity edges the vertical one. Kind 0
// and the root key, 11, fall to the default.
void MapView::setHandleCursor(int kind) {
    MvUi::Frame* f = getFrame();
    if (!f) return;
    int cursor = MvUi::kCursorDefault;
    switch (kind) {
        case 1:
        case 2:
        case 5:
        case 6:
        case 9:
            cursor = MvUi::kCursorHSize;
            break;
        case 3:
        case 4:
        case 7:
        case 8:
            cursor = MvUi::kCursorVSize;
            break;
        case 10:
            cursor = MvUi::kCursorHand;
            break;
        default:
            break;
    }
    f->setCursor(cursor);
}

// ---- Live changes ------------------------------------------------------------------

void MapView::publish(Group& live) const {
    using MvLib::relaxedStore;
    // The audio thread reads these plainly under the mutex; holding it for
    // the stores of values worked out beforehand keeps them out of a block.
    Zelvic::Lock lock(editor.engine());
    // Writes all bounds and not just the changed one, so staged_ must have been filled from this
    // same group beforehand.
    relaxedStore(live.range.lowKey, staged_.range.lowKey);
    relaxedStore(live.range.highKey, staged_.range.highKey);
    relaxedStore(live.range.lowVelocity, staged_.range.lowVelocity);
    relaxedStore(live.range.highVelocity, staged_.range.highVelocity);
    relaxedStore(live.fade.lowKey, staged_.fade.lowKey);
    relaxedStore(live.fade.highKey, staged_.fade.highKey);
    relaxedStore(live.fade.lowVelocity, staged_.fade.lowVelocity);
    relaxedStore(live.fade.highVelocity, staged_.fade.highVelocity);
    auto& splits = live.splits();
    // Splits are changed in place and up to the shorter list, so the live list is never resized
    // here. A split added to or removed from the staged copy would not reach the group; only these
    // four fields do.
    for (std::size_t i = 0; i < splits.size() && i < staged_.splits().size(); ++i) {
        relaxedStore(splits[i].key, staged_.splits()[i].key);
        relaxedStore(splits[i].ownRoot, staged_.splits()[i].ownRoot);
        relaxedStore(splits[i].ownFine, staged_.splits()[i].ownFine);
        relaxedStore(splits[i].flags, staged_.splits()[i].flags);
    }
    live.noteChange();
}

namespace {

// The staged copy takes the live group's keys, fades and splits; the
// setters then run on it, never on what the voices read.
void stage(Group& staged, const Group& live) {
    // There is one staged copy for all groups. Stage, setter and publish must therefore finish for
    // one group before the next is staged, or one group's keys would land in another. Only these
    // three parts are taken over, so a setter run on the copy sees no other setting of the live
    // group.
    staged.range = live.range;
    staged.fade = live.fade;
    staged.splits() = live.splits();
}

}  // namespace

// Moves the selected groups by one common step, so their distances stay as they are. The first
// loop only narrows the step and the second applies it; with both in one loop, earlier groups
// would move further than later ones.
void MapView::moveSelectedGroups(int dk, int dv) {
    const auto selected = editor.groups.selected();
    Rect dirty;
    for (const auto& g : selected) {
        // Each group's limits include 0, so a further clamp can only bring the step closer to 0
        // and earlier limits still hold. For groups on keys 10-20 and 100-120, a step of 10 passes
        // the first and becomes 7 at the second, and both move by 7.
        dk = std::clamp(dk, -int(g->range.lowKey), 127 - int(g->range.highKey));
        dv = std::clamp(dv, -int(g->range.lowVelocity), 127 - int(g->range.highVelocity));
        // The old places are collected before the move and the new ones after it, so both get
        // redrawn.
        dirty = united(dirty, groupRect(*g));
    }
    for (const auto& g : selected) {
        stage(staged_, *g);
        staged_.transpose(dk, dv);
        publish(*g);
        dirty = united(dirty, groupRect(*g));
    }
    editor.notifyPending();
    if (!isZero(dirty)) invalidateLocal(grown(dirty, 1));
}

// Starts from the full range and shrinks it to the free space around the clicked point. The caller
// has checked that there is a current program.
void MapView::newGroupAt(int k, int v) {
    int lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
    for (const auto& g : editor.currentProgram->groups()) {
        const KeyRange& r = g->range;
        // Groups over the clicked key limit the velocities, and groups over the clicked velocity
        // limit the keys; the second test in each line keeps the nearest bound. For key 60 and
        // velocity 64, a group on keys 48-72 with velocities 0-40 sets the low velocity to 41, and
        // one on keys 72-84 with all velocities sets the high key to 71.
        if (r.containsKey(k)) {
            if (r.highVelocity < v && r.highVelocity >= lowVelocity) lowVelocity = r.highVelocity + 1;
            if (r.lowVelocity > v && r.lowVelocity <= highVelocity) highVelocity = r.lowVelocity - 1;
        }
        if (r.containsVelocity(v)) {
            if (r.highKey < k && r.highKey >= lowKey) lowKey = r.highKey + 1;
            if (r.lowKey > k && r.lowKey <= highKey) highKey = r.lowKey - 1;
        }
    }
    Editor::ChangeScope scope(editor, Edit::Unspecified);
    editor.newGroup(u"New Group");
    // The new group is fetched back as the current one of the selection; without one there is
    // nothing to shape.
    Group* g = editor.groups.empty() ? nullptr : editor.groups.currentElement();
    if (!g) return;
    // A new group: no voice plays it yet, but the audio thread walks the list.
    stage(staged_, *g);
    staged_.range = KeyRange{std::int8_t(lowKey), std::int8_t(highKey), std::int8_t(lowVelocity),
                             std::int8_t(highVelocity)};
    // Fade bounds equal to the range leave no fade distance on any side.
    staged_.fade = staged_.range;
    // The first split has to begin where the group now begins.
    if (!staged_.splits().empty()) staged_.splits().front().key = std::int8_t(lowKey);
    publish(*g);
}

// ---- Mouse -----------------------------------------------------------------------

int MapView::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    // The comparison is exact: left and right held together match neither button and are not
    // handled.
    const int b = int(buttons) & kButtons;
    if (b != MvUi::kLButton && b != MvUi::kRButton) return MvUi::kMouseNotHandled;
    // A second press during a drag is swallowed, so the handle and the edit opened for it last
    // until the button is released.
    if (dragHandle != 0) return MvUi::kMouseHandledCapture;
    followSlot();
    const Point p = local(where);
    const bool shift = buttons & MvUi::kShift, ctrl = buttons & MvUi::kControl, alt = buttons & MvUi::kAlt;
    const bool strip = p.y > velocityHeight;
    // Kept for onMouseMoved(), which spans the rubber band from here, and for onMouseUp(), which
    // tells a click from a drag by it.
    pressPoint = p;
    const Hit hit = handleAt(p, int(buttons));
    dragHandle = hit.kind;
    dragSplit_ = hit.split;

    const KeyVelocity kv = pointToKeyVelocity(p.x, p.y);
    pointerKey = kv.key;
    pointerVelocity = kv.velocity;

    if (hit.kind >= 1 && hit.kind <= 10) {
        Group* g = hit.group;
        const bool selected = editor.groups.isSelected(g);
        // Shift on a selected group takes it out of the selection, and no drag may follow.
        if (selected && shift) {
            editor.groups.deselect(g);
            dragHandle = 0;
        } else {
            // A group that is already selected keeps the others selected, so that a drag moves
            // them all; onMouseUp() reduces the selection if it was only a click. An unselected
            // group replaces the selection, or joins it with Shift.
            editor.groups.selectItem(g, selected ? false : !shift);
            // The hit names no split on an edge or in the first split, so the key under the
            // pointer decides then.
            const std::size_t i = hit.split >= 0 ? std::size_t(hit.split) : g->splitIndexAt(pointerKey);
            editor.splits.setContainer(g->splits(), g->splits()[i]);
        }
    } else {
        if (b == MvUi::kRButton) {
            // The hit can still be the root key here, and the right button must not drag it.
            dragHandle = 0;
            if (strip) {
                if (ctrl) {
                    selectGroupsAtKey(editor.groups, pointerKey, !shift);
                    return MvUi::kMouseHandled;
                }
                if (alt) {
                    deselectGroupsAtKey(editor.groups, pointerKey);
                    return MvUi::kMouseHandled;
                }
            }
            return MvUi::kMouseNotHandled;
        }
        // With Shift the selection stays, so a rubber band can add to it.
        if (!strip && !shift) {
            editor.groups.clear();
            Program* program = editor.currentProgram;
            if (program && program != &Program::none() && (buttons & MvUi::kDoubleClick)) {
                dragHandle = 0;
                newGroupAt(pointerKey, pointerVelocity);
                return MvUi::kMouseHandled;
            }
        }
    }
    if (strip) press(p, buttons);
    setDirty(true);

    // The selection is already set, so the menu works on the group under the pointer. Clearing the
    // handle first keeps the moves that follow from dragging, and keeps onMouseUp() from ending an
    // edit that was never begun.
    if (b == MvUi::kRButton && dragHandle != 0) {
        dragHandle = 0;
        // The editor need not be a PluginUi; the context point is stored only when it is.
        if (auto* ui = dynamic_cast<PluginUi*>(&editor))
            ui->contextPoint =
                PluginUi::ContextPoint{std::uint8_t(pointerKey), std::uint8_t(pointerVelocity)};
        if (showSplitMenu) showSplitMenu(pointerKey, pointerVelocity);
        stopKey();
        return MvUi::kMouseHandled;
    }

    // Opens the edit that onMouseUp() closes for handles 1 to 11. A path that opens none must set
    // the handle to 0, as the double click does, or the calls no longer pair up.
    switch (dragHandle) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            editor.beginEdit(Edit::GroupRangeParams);
            break;
        case 9:
        case 11:
            editor.beginEdit(Edit::SplitContents);
            break;
        case 10:
            if (alt) {
                editor.beginEdit(Edit::SplitList);
                editor.addSplit(pointerKey);
                editor.notifyPending();
                // The press goes on as a drag of the new split's start. Its index is looked up
                // only now, because it is known only once the split is in the list.
                dragHandle = 9;
                if (Group* g = editor.groups.empty() ? nullptr : editor.groups.currentElement()) {
                    dragSplit_ = int(g->splitIndexAt(pointerKey));
                    editor.splits.setContainer(g->splits(), g->splits()[std::size_t(dragSplit_)]);
                }
            } else if (buttons & MvUi::kDoubleClick) {
                dragHandle = 0;
                if (openWavesForSplit)
                    openWavesForSplit();
                else if (auto* ui = dynamic_cast<PluginUi*>(&editor))
                    ui->loadWaveIntoSplit();
            } else {
                editor.beginEdit(Edit::GroupContents);
            }
            break;
        case 0:
            if (!strip) rubberBand = Rect(p.x, p.y, p.x, p.y);
            break;
        default:
            break;
    }
    setHandleCursor(dragHandle);
    return MvUi::kMouseHandledCapture;
}

// Without a handle this draws the rubber band or the hover marker; with one it applies the drag.
// The drags change the staged copy and publish it, so the voices follow while the mouse moves.
int MapView::onMouseMoved(const Point& where, const MvUi::ButtonState& buttons) {
    const Point p = local(where);
    const int b = int(buttons) & kButtons;
    if (dragHandle == 0) {
        if (!isZero(hoverMarker)) {
            invalidateLocal(grown(hoverMarker, 1));
            hoverMarker = Rect();
        }
        // What counts is where the press began: a band started on the map goes on when the pointer
        // enters the strip below.
        if (b == MvUi::kLButton && pressPoint.y <= velocityHeight) {
            const Rect old = rubberBand;
            rubberBand = Rect(std::min(pressPoint.x, p.x), std::min(pressPoint.y, p.y),
                              std::max(pressPoint.x, p.x), std::max(pressPoint.y, p.y));
            // The selection is rebuilt on each move, so groups the band has left drop out again.
            // With Shift or Control they stay, and the band only adds.
            if (!(buttons & (MvUi::kShift | MvUi::kControl))) {
                editor.groups.setIndex(-1, true);
            }
            Rect dirty = united(old, rubberBand);
            if (Program* program = editor.currentProgram) {
                const auto& groups = program->groups();
                for (std::size_t i = 0; i < groups.size(); ++i) {
                    if (groups[i]->muteValue() != 0) continue;
                    const Rect r = groupRect(*groups[i]);
                    dirty = united(dirty, r);
                    if (meets(r, rubberBand)) editor.groups.setIndex(int(i), false);
                }
            }
            editor.groups.notify();
            invalidateLocal(grown(dirty, 1));
            return MvUi::kMouseHandledCapture;
        }
        const Hit hit = handleAt(p, int(buttons));
        if (hit.group) {
            const Group& g = *hit.group;
            const Rect r = groupRect(g);
            const Rect r2 = rangeRect(g.fade.lowKey, g.fade.highKey, g.fade.lowVelocity, g.fade.highVelocity);
            switch (hit.kind) {
                case 1:
                    hoverMarker = Rect(r.left, r.top, r.left, r.bottom);
                    break;
                case 2:
                    hoverMarker = Rect(r.right, r.top, r.right, r.bottom);
                    break;
                case 3:
                    hoverMarker = Rect(r.left, r.bottom, r.right, r.bottom);
                    break;
                case 4:
                    hoverMarker = Rect(r.left, r.top, r.right, r.top);
                    break;
                case 5:
                    // A fade marker takes its position from the fade but its length from the
                    // range, so the line spans the whole group.
                    hoverMarker = Rect(r2.left, r.top, r2.left, r.bottom);
                    break;
                case 6:
                    hoverMarker = Rect(r2.right, r.top, r2.right, r.bottom);
                    break;
                case 7:
                    hoverMarker = Rect(r.left, r2.bottom, r.right, r2.bottom);
                    break;
                case 8:
                    hoverMarker = Rect(r.left, r2.top, r.right, r2.top);
                    break;
                case 9:
                    if (hit.split >= 0) {
                        // Measured from the group's left edge: a split at key 55 in a group from
                        // key 48 lies keyToX(7) to the right of it.
                        const double x =
                            r.left + keyToX(g.splits()[std::size_t(hit.split)].key - g.range.lowKey);
                        hoverMarker = Rect(x, r.top, x, r.bottom);
                    }
                    break;
                case 11:
                    if (hit.split >= 0 && g.splits()[std::size_t(hit.split)].hasRoot())
                        hoverMarker = keyRect(g.splits()[std::size_t(hit.split)].root());
                    break;
                default:
                    break;
            }
            if (!isZero(hoverMarker)) invalidateLocal(grown(hoverMarker, 1));
        }
        setHandleCursor(hit.kind);
        // A press that began on the map has returned above, so this one began in the strip;
        // sliding along it keeps reporting the key under the pointer.
        if (p.y > velocityHeight && b == MvUi::kLButton) {
            press(p, buttons);
            return MvUi::kMouseHandledCapture;
        }
        return MvUi::kMouseNotHandled;
    }

    const KeyVelocity kv = pointToKeyVelocity(p.x, p.y);
    // Held to the valid range before the casts to eight bits below. The group move uses the raw
    // values, since moveSelectedGroups() limits the step itself.
    const int K = std::clamp<int>(kv.key, 0, 127), V = std::clamp<int>(kv.velocity, 0, 127);
    Group* current = editor.groups.empty() ? nullptr : editor.groups.currentElement();
    switch (dragHandle) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8: {
            Rect dirty;
            // The bound is absolute: the dragged edge of each selected group is set from the same
            // key or velocity, however far apart the edges were.
            for (const auto& g : editor.groups.selected()) {
                dirty = united(dirty, groupRect(*g));
                stage(staged_, *g);
                const auto k = std::int8_t(K), v = std::int8_t(V);
                switch (dragHandle) {
                    case 1:
                        staged_.setLowKey(k);
                        break;
                    case 2:
                        staged_.setHighKey(k);
                        break;
                    case 3:
                        staged_.setLowVelocity(v);
                        break;
                    case 4:
                        staged_.setHighVelocity(v);
                        break;
                    case 5:
                        staged_.setLowKeyFade(k);
                        break;
                    case 6:
                        staged_.setHighKeyFade(k);
                        break;
                    case 7:
                        staged_.setLowVelocityFade(v);
                        break;
                    default:
                        staged_.setHighVelocityFade(v);
                        break;
                }
                publish(*g);
                dirty = united(dirty, groupRect(*g));
            }
            editor.notifyPending();
            if (!isZero(dirty)) invalidateLocal(grown(dirty, 1));
            break;
        }
        case 9: {
            const int i = dragSplit_;
            // The index dates from the press, so it is checked against the list as it is now.
            if (current && i >= 0 && std::size_t(i) < current->splits().size()) {
                stage(staged_, *current);
                staged_.setSplitKey(staged_.splits()[std::size_t(i)], std::int8_t(K));
                publish(*current);
                invalidateLocal(groupRect(*current));
                editor.notifyPending();
            }
            break;
        }
        case 10:
            // The step is counted from the last move, and what the limits cut off is not made up
            // later. A group on 100-120 dragged from key 110 to 122 moves by 7 only; going back to
            // 110 then moves it by -12, to 95-115.
            moveSelectedGroups(kv.key - pointerKey, kv.velocity - pointerVelocity);
            pointerKey = kv.key;
            pointerVelocity = kv.velocity;
            break;
        case 11: {
            const int i = editor.splits.current;
            if (current && i >= 0 && std::size_t(i) < current->splits().size()) {
                // The old key must be read before publish() changes the root, or it would not be
                // redrawn.
                const Rect old = keyRect(current->splits()[std::size_t(i)].root());
                stage(staged_, *current);
                Split& s = staged_.splits()[std::size_t(i)];
                s.setRoot(std::uint8_t(K));
                publish(*current);
                Rect dirty = united(old, keyRect(K));
                dirty.left -= 1;
                dirty.right += 1;
                invalidateLocal(dirty);
                editor.notifyPending();
            }
            break;
        }
        default:
            break;
    }
    return MvUi::kMouseHandledCapture;
}

int MapView::onMouseUp(const Point& where, const MvUi::ButtonState& buttons) {
    const Point p = local(where);
    stopKey();
    setHandleCursor(0);
    // A plain click on a group's body, released exactly where it was pressed, reduces a multiple
    // selection to the current group. The press could not do this, because a drag might have
    // followed.
    if (dragHandle == 10 && !(buttons & (MvUi::kShift | MvUi::kControl)) && p == pressPoint &&
        !editor.groups.empty())
        editor.groups.select(editor.groups.current, true);
    // Must come before the handle is cleared below, since the handle tells whether an edit is
    // open.
    if (dragHandle >= 1 && dragHandle <= 11) editor.endEdit();
    if (!isZero(rubberBand)) {
        invalidateLocal(grown(rubberBand, 1));
        rubberBand = Rect();
    }
    dragHandle = 0;
    return MvUi::kMouseHandledCapture;
}

int MapView::onMouseExited(const Point&, const MvUi::ButtonState&) {
    setHandleCursor(0);
    if (!isZero(hoverMarker)) {
        invalidateLocal(grown(hoverMarker, 1));
        hoverMarker = Rect();
    }
    return MvUi::kMouseHandledCapture;
}

// Works out the marker again when one is shown. It returns false either way, so the wheel is not
// taken as handled.
bool MapView::onWheel(const Point& where, double, const MvUi::ButtonState& buttons) {
    if (!isZero(hoverMarker)) onMouseMoved(where, buttons);
    return false;
}

// The arrows move the selected groups by one key or velocity step, or by ten with Shift. The usual
// limits hold: with a high key of 120, Shift and Right move by 7. Other keys return -1 before an
// edit is opened.
int MapView::onKeyDown(const MvUi::KeyCode& key) {
    int dk = 0, dv = 0;
    switch (key.virtualKey) {
        case MvUi::kVKeyLeft:
            dk = -1;
            break;
        case MvUi::kVKeyUp:
            dv = 1;
            break;
        case MvUi::kVKeyRight:
            dk = 1;
            break;
        case MvUi::kVKeyDown:
            dv = -1;
            break;
        default:
            return -1;
    }
    if (key.modifiers & MvUi::kShift) {
        dk *= 10;
        dv *= 10;
    }
    // One key press makes one edit, however many groups it moves.
    Editor::ChangeScope scope(editor, Edit::GroupContents);
    moveSelectedGroups(dk, dv);
    return 1;
}

}  // namespace ZV::Ui::KeyboardMapper
