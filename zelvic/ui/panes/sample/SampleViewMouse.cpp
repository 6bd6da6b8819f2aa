// The sample view's mouse editing: the hit test, handle drags (each one
// undo step), loop creation, slice split and join, click auditions.
#include <algorithm>
#include <cmath>

#include "mvlib/Relaxed.h"
#include "mvui/controls/Control.h"
#include "mvui/view/Frame.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/panes/sample/SampleView.h"

namespace ZV::Ui {

using MvUi::Point;
using MvUi::Rect;

namespace {

constexpr int kArrowCursor = 0;
constexpr int kResizeCursor = 2;

// Stands for "no neighbour" so that callers get a reference instead of null. The record is shared:
// test isSliceMode before writing through a reference that may be this one.
const MvPlug::Loop& emptyLoop() {
    static const MvPlug::Loop none;
    return none;
}

bool pinned(const MvPlug::Loop& l) {
    return l.mode == MvPlug::Loop::PinnedSlice;
}

// Drags write the fields one at a time without taking the engine lock, so each value is clamped
// against the other end before it is stored here.
void store(std::uint32_t& field, std::uint32_t v) {
    MvLib::relaxedStore(field, v);
}

}  // namespace

// A slice that touches the selected one counts, one that overlaps its start does not. With
// 500..800 selected, a slice ending at 500 wins over one ending at 300; on equal ends the first in
// the list wins.
const MvPlug::Loop& SampleEditor::SampleView::previousSlice() const {
    const MvPlug::Loop* sel = selectedLoop();
    if (!sel) return emptyLoop();
    const MvPlug::Loop* best = nullptr;
    for (const MvPlug::Loop& l : wave_->loops)
        if (&l != sel && isSliceMode(l) && l.end <= sel->start && (!best || l.end > best->end)) best = &l;
    return best ? *best : emptyLoop();
}

// Mirror of previousSlice: the smallest start at or after the selected loop's end wins.
const MvPlug::Loop& SampleEditor::SampleView::nextSlice() const {
    const MvPlug::Loop* sel = selectedLoop();
    if (!sel) return emptyLoop();
    const MvPlug::Loop* best = nullptr;
    for (const MvPlug::Loop& l : wave_->loops)
        if (&l != sel && isSliceMode(l) && l.start >= sel->end && (!best || l.start < best->start)) best = &l;
    return best ? *best : emptyLoop();
}

// The first match wins, so the order of the tests is the priority: play range, selected loop,
// cross-fade, group offset, then the slices in list order. On a boundary shared by two slices, the
// selected one's edge is therefore found first.
SampleEditor::SampleView::HandleProbe SampleEditor::SampleView::handleAt(const Point& where,
                                                                         MvUi::ButtonState buttons) {
    HandleProbe probe;
    const auto f = std::uint32_t(std::max(where.x, 0.0) * framesPerPixel_);
    // A handle is caught within 4 pixels, expressed in frames: 400 frames at 100 frames per pixel.
    const auto tol = std::uint32_t(framesPerPixel_ * 4);
    // Clamped at 0 because the unsigned subtraction would wrap near the wave's start.
    const std::uint32_t lo = tol > f ? 0 : f - tol, hi = f + tol;
    probe.frame = f;
    if ((buttons & MvUi::kButtonsMask) == MvUi::kRButton) return probe;
    // A hit also stores how far from the handle the pointer is, so a drag does not make the handle
    // jump: grabbed at x 103 with the handle at 100, it lands at 107 when the pointer reaches 110.
    // Callers that only probe must restore grabOffset_.
    auto hit = [&](int kind, std::uint32_t p, bool withLabel) {
        bool in = lo <= p && p < hi;
        if (!in && withLabel) in = labelRect(kind, double(p) * scale_).pointInsideHalfOpen(where);
        if (in) grabOffset_ = where.x - double(p) * scale_;
        return in;
    };
    if (hit(kStart, wave_->start, true)) return probe.kind = kStart, probe;
    if (hit(kEnd, wave_->end, true)) return probe.kind = kEnd, probe;
    if (const MvPlug::Loop* sel = selectedLoop()) {
        const bool slice = isSliceMode(*sel);
        const int k3 = slice ? kSliceStart : kLoopStart, k4 = slice ? kSliceEnd : kLoopEnd;
        const int index = editor_.loops.current;
        if (hit(k3, sel->start, true)) return probe.kind = k3, probe.loop = index, probe;
        if (hit(k4, sel->end, true)) return probe.kind = k4, probe.loop = index, probe;
        if (xfadeShown()) {
            // The cross-fade handle lies its size before the loop end: size 300 and end 1000 put
            // it at frame 700. A size of the end or more puts it at frame 0 instead of wrapping.
            const double x = std::trunc(xfadeValue());
            const auto p = x >= double(sel->end) ? 0u : std::uint32_t(double(sel->end) - x);
            if (lo <= p && p < hi) return probe.kind = kXfade, probe;
        }
    }
    if (const std::uint32_t g = groupOffsetFrame())
        if (hit(kGroupOffset, wave_->start + g, true)) return probe.kind = kGroupOffset, probe;
    for (std::size_t i = 0; i < wave_->loops.size(); ++i) {
        const MvPlug::Loop& l = wave_->loops[i];
        if (!isSliceMode(l)) continue;
        int kind = -1;
        if (hit(kSliceStart, l.start, true))
            kind = kSliceStart;
        else if (hit(kSliceEnd, l.end, true))
            kind = kSliceEnd;
        else if (l.start <= f && f < l.end)
            kind = kCursor;
        if (kind < 0) continue;
        probe.kind = kind;
        probe.loop = int(i);
        // Inside a slice the frame found is the slice's start, not the pointer's frame, so an
        // audition plays the slice from its beginning.
        probe.frame = l.start;
        return probe;
    }
    return probe;
}

int SampleEditor::SampleView::onMouseDown(const Point& at, const MvUi::ButtonState& buttons) {
    const MvUi::ButtonState pressed = buttons & MvUi::kButtonsMask;
    if (pressed != MvUi::kLButton && pressed != MvUi::kRButton) return MvUi::kMouseNotHandled;
    const Point where(at.x - viewRect.left, at.y - viewRect.top);
    const auto f = std::uint32_t(std::max(where.x, 0.0) * framesPerPixel_);
    // Exactly Ctrl or exactly Shift with the right button moves an end handle; other right clicks
    // open the menu.
    const bool endHandles =
        buttons == (MvUi::kRButton | MvUi::kControl) || buttons == (MvUi::kRButton | MvUi::kShift);
    if (pressed == MvUi::kRButton && !endHandles) {
        // The shell's menu of positions at this frame; its commands make their own steps.
        if (auto* ui = dynamic_cast<PluginUi*>(&editor_)) {
            // Capped so that the conversion to a signed value cannot turn negative.
            auto at = std::int32_t(std::min<std::uint32_t>(f, 0x7FFFFFFF));
            ui->showPositionMenu(at);
        }
        return MvUi::kMouseHandled;
    }
    Editor::ChangeScope scope(editor_, Edit::Unspecified);
    // The modifier cases below skip handleAt, so an offset left from an earlier grab would shift
    // the handle away from the pointer.
    grabOffset_ = 0;
    // The whole value is compared, modifiers included. Further flags such as Alt or a double click
    // lead to the hit test below.
    switch (buttons) {
        case MvUi::kLButton | MvUi::kControl:
            dragHandle_ = kStart;
            return startDrag(where, buttons);
        case MvUi::kRButton | MvUi::kControl:
            dragHandle_ = kEnd;
            return startDrag(where, buttons);
        case MvUi::kLButton | MvUi::kShift:
        case MvUi::kRButton | MvUi::kShift:
            // Shift needs a loop to drag, so one is added when none is selected. If there is still
            // none afterwards, the press ends without a drag.
            if (!selectedLoop()) editor_.addLoop(unsigned(-1));
            if (!selectedLoop()) return MvUi::kMouseHandled;
            // On a selected slice too these are the loop handles, so neighbouring slices do not
            // follow.
            dragHandle_ = pressed == MvUi::kLButton ? kLoopStart : kLoopEnd;
            return startDrag(where, buttons);
        case MvUi::kLButton | MvUi::kShift | MvUi::kControl:
            dragHandle_ = kGroupOffset;
            return startDrag(where, buttons);
        default:
            break;
    }

    const HandleProbe hit = handleAt(where, buttons);
    dragHandle_ = hit.kind;
    // Must come before the double click and the drag: selectedLoop, previousSlice and nextSlice
    // all work from the selection.
    if (hit.loop >= 0) editor_.loops.select(hit.loop, true);
    if (buttons & MvUi::kDoubleClick) {
        if ((buttons & MvUi::kAlt) && altDoubleClick(hit, f)) {
            if (dragHandle_ != 0) return startDrag(where, buttons);
            return MvUi::kMouseHandled;
        }
        if (!(buttons & MvUi::kAlt)) {
            // This view listens to the same editor: onEvent unpacks the frame and, as the flag is
            // 1, showPosition toggles the zoom around it.
            const Event e{SampleEditorKind, 1, reinterpret_cast<const void*>(std::uintptr_t(f))};
            editor_.notify(e);
            dragHandle_ = 0;
            return MvUi::kMouseHandled;
        }
    }
    if (dragHandle_ != kCursor) return startDrag(where, buttons);
    auditioning_ = true;
    int loop = hit.loop;
    // With Alt outside every slice, the current loop is passed to the audition instead of none.
    if (loop < 0 && (buttons & MvUi::kAlt) && !editor_.loops.empty()) loop = editor_.loops.current;
    editor_.playWave(wave_, hit.frame, loop);
    return MvUi::kMouseHandledCapture;
}

// True when the Alt double click split or joined slices; a split leaves
// the new boundary's handle to drag.
bool SampleEditor::SampleView::altDoubleClick(const HandleProbe& hit, std::uint32_t f) {
    if (hit.loop < 0 || std::size_t(hit.loop) >= wave_->loops.size()) return false;
    MvPlug::Loop& slice = wave_->loops[std::size_t(hit.loop)];
    if (!isSliceMode(slice)) return false;
    if (hit.kind == kCursor) {
        // Both halves must keep at least one frame, so a split on an edge is refused.
        if (f <= slice.start || f >= slice.end) return false;
        editor_.duplicateLoop();
        const std::size_t copy = std::size_t(hit.loop) + 1;
        if (copy >= wave_->loops.size()) return false;
        // The loops are fetched by index again, because adding one may have moved the list and
        // left slice dangling. Splitting 100..900 at 400 gives 100..400 and 400..900.
        store(wave_->loops[std::size_t(hit.loop)].end, f);
        store(wave_->loops[copy].start, f);
        dragHandle_ = kSliceStart;
        grabOffset_ = 0;
        return true;
    }
    if (hit.kind == kSliceStart) {
        const MvPlug::Loop& p = previousSlice();
        // Only slices that touch can be joined; across a gap nothing happens and the click is
        // treated as an ordinary one.
        if (!isSliceMode(p) || p.end != slice.start) return false;
        editor_.mergeLoops(slice, const_cast<MvPlug::Loop&>(p));
        dragHandle_ = 0;
        return true;
    }
    if (hit.kind == kSliceEnd) {
        const MvPlug::Loop& n = nextSlice();
        if (!isSliceMode(n) || n.start != slice.end) return false;
        editor_.mergeLoops(slice, const_cast<MvPlug::Loop&>(n));
        dragHandle_ = 0;
        return true;
    }
    return false;
}

// Opens the edit that onMouseUp closes. An unknown handle is reset to 0, so that onMouseUp does
// not end an edit that was never begun.
int SampleEditor::SampleView::startDrag(const Point& where, MvUi::ButtonState buttons) {
    switch (dragHandle_) {
        case kStart:
        case kEnd:
            editor_.beginEdit(Edit::WaveInfo);
            break;
        case kLoopStart:
        case kLoopEnd:
            editor_.beginEdit(Edit::LoopContents);
            break;
        case kSliceStart:
        case kSliceEnd: {
            // A neighbour that follows the drag is recorded with the whole list.
            const MvPlug::Loop& n = dragHandle_ == kSliceStart ? previousSlice() : nextSlice();
            editor_.beginEdit(Edit::LoopContents);
            if (n.mode == MvPlug::Loop::Slice) {
                editor_.beginEdit(Edit::LoopList);
                editor_.endEdit();
            }
            break;
        }
        case kGroupOffset:
            editor_.beginEdit(Edit::GroupSoundParams);
            break;
        case kXfade:
            editor_.beginEdit(Edit::Unspecified);
            break;
        default:
            dragHandle_ = 0;
            return MvUi::kMouseHandled;
    }
    // Applied at once, so a click with a modifier already moves the handle to the pointer.
    dragTo(where, buttons);
    return MvUi::kMouseHandledCapture;
}

int SampleEditor::SampleView::onMouseMoved(const Point& at, const MvUi::ButtonState& buttons) {
    const Point where(at.x - viewRect.left, at.y - viewRect.top);
    if (dragHandle_ == 0) {
        // handleAt overwrites the offset on a hit; hovering must not disturb it.
        const double keep = grabOffset_;
        const int kind = handleAt(where, buttons).kind;
        grabOffset_ = keep;
        setCursor(kind != kCursor ? kResizeCursor : kArrowCursor);
        return auditioning_ ? MvUi::kMouseHandledCapture : MvUi::kMouseNotHandled;
    }
    dragTo(where, buttons);
    return MvUi::kMouseHandledCapture;
}

void SampleEditor::SampleView::dragTo(const Point& where, MvUi::ButtonState buttons) {
    setCursor(kResizeCursor);
    const std::uint32_t frames = wave_->frames();
    const double x = std::max(where.x - grabOffset_, 0.0);
    // Limited while still a double, so that a pointer far to the right cannot overflow the
    // conversion to 32 bits.
    const auto f = std::uint32_t(std::min(std::trunc(x * framesPerPixel_), double(frames)));
    const bool alt = buttons & MvUi::kAlt;
    MvPlug::Loop* sel = selectedLoop();
    switch (dragHandle_) {
        case kStart:
            // Start and end may meet but not cross: the dragged side stops at the other.
            store(wave_->start, std::min(f, wave_->end));
            break;
        case kEnd:
            store(wave_->end, f >= frames ? frames : std::max(f, wave_->start));
            break;
        case kLoopStart:
            if (sel) store(sel->start, std::min(f, sel->end));
            break;
        case kLoopEnd:
            if (sel) store(sel->end, f >= frames ? frames : std::max(f, sel->start));
            break;
        case kSliceStart:
            if (sel) dragSliceStart(*sel, f, alt);
            break;
        case kSliceEnd:
            if (sel) dragSliceEnd(*sel, f, alt);
            break;
        case kGroupOffset:
            setGroupOffset(f);
            break;
        case kXfade:
            if (sel && xfadeSizeControl_) {
                // The size is the distance back from the loop end: frame 700 with an end of 1000
                // gives 300. At or past the end it is 0.
                xfadeSizeControl_->setValueAndNotify(f < sel->end ? double(sel->end - f) : 0.0);
                xfadeSizeControl_->setDirty(true);
            }
            break;
        default:
            break;
    }
    editor_.notifyPending();
}

void SampleEditor::SampleView::dragSliceStart(MvPlug::Loop& sel, std::uint32_t f, bool alt) {
    MvPlug::Loop& p = const_cast<MvPlug::Loop&>(previousSlice());
    const bool has = isSliceMode(p);
    // Without a neighbour the start may go down to 0. A pinned one stops it at its end, and any
    // other keeps at least one frame: with a neighbour at 100..500 the start stops at 101.
    const std::uint32_t bound = !has ? 0 : pinned(p) ? p.end : p.start + 1;
    // Kept because the next store overwrites it, and the test for touching slices below needs the
    // old start.
    const std::uint32_t old = sel.start;
    const std::uint32_t start = f >= sel.end ? sel.end : std::max(bound, f);
    store(sel.start, start);
    if (has && !pinned(p)) {
        // A touching neighbour follows both ways, so the boundary moves as one. Across a gap it is
        // only pushed back: with it ending at 400, dragging the start to 450 leaves 400, while 300
        // shortens it to 300. Alt closes the gap, so 450 gives 450.
        store(p.end, alt || p.end == old ? start : std::min(p.end, start));
        invalidLocal(frameRangeRect(p.start, p.end));
    }
}

void SampleEditor::SampleView::dragSliceEnd(MvPlug::Loop& sel, std::uint32_t f, bool alt) {
    MvPlug::Loop& n = const_cast<MvPlug::Loop&>(nextSlice());
    const bool has = isSliceMode(n);
    // Limits mirror those of the start: the wave's end, a pinned neighbour's start, or one frame
    // before another neighbour's end.
    const std::uint32_t bound = !has ? wave_->frames() : pinned(n) ? n.start : n.end - 1;
    const std::uint32_t end = f >= bound ? bound : std::max(sel.start, f);
    store(sel.end, end);
    if (has && !pinned(n)) {
        // Without Alt the neighbour is only pushed to the right. For 100..500 next to 500..900, an
        // end dragged to 600 moves its start to 600, but 300 leaves it at 500 and opens a gap; Alt
        // moves it to 300 as well.
        store(n.start, alt ? end : std::max(n.start, end));
        invalidLocal(frameRangeRect(n.start, n.end));
    }
}

void SampleEditor::SampleView::setGroupOffset(std::uint32_t f) {
    float v = 0;
    // At or before the wave's start the offset is 0, which also keeps zero out of the logarithm.
    if (f > wave_->start && wave_->sampleRate > 0) {
        const float t = float(f - wave_->start) * 1000.0f / float(wave_->sampleRate);
        const float lo = std::log10(0.00001f), hi = std::log10(38.0f);
        // Inverse of groupOffsetFrame: 860 frames at 44100 Hz are about 0.0195 s, so n is about
        // 0.5 and the stored value 0.25.
        const float n = (std::log10(t / 1000.0f) - lo) / (hi - lo);
        v = n * n;
    }
    // Every selected group with a split on this wave gets the value, although the handle shows
    // only the current group's offset.
    for (const auto& g : editor_.groups.selected()) {
        bool maps = false;
        for (const Split& s : g->splits()) maps |= &s.wave() == wave_;
        if (maps) MvLib::relaxedStore(g->start, v);
    }
}

int SampleEditor::SampleView::onMouseUp(const Point&, const MvUi::ButtonState&) {
    if (auditioning_) {
        // A null wave ends the audition begun in onMouseDown.
        editor_.playWave(nullptr, 0, -1);
        auditioning_ = false;
    }
    // Must be tested before the handle is cleared, since a non-zero handle marks the edit that
    // startDrag opened.
    if (dragHandle_ != 0) editor_.endEdit();
    dragHandle_ = 0;
    setCursor(kArrowCursor);
    return MvUi::kMouseNotHandled;
}

int SampleEditor::SampleView::onMouseExited(const Point&, const MvUi::ButtonState&) {
    // Only the cursor is reset; a running drag keeps its handle and its open edit until onMouseUp.
    setCursor(kArrowCursor);
    return MvUi::kMouseNotHandled;
}

}  // namespace ZV::Ui
