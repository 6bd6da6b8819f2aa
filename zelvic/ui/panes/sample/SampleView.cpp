/*
 * Keeps the zoomed wave display in step with the editor: the wave shown, its scale, its colours
 * and the areas to repaint. Wave selections arrive in setWave, which resets the zoom through
 * updateScale; that method derives the pixels per frame that the coordinate code relies on. Edits
 * arrive in onEvent, where a moved handle goes to refreshHandle, which compares its frame with a
 * cached one and invalidates the band between them. Idle calls collect the play positions of
 * voices on the shown wave. Here wave_ is kept non-null: Wave::none() stands for no wave.
 */
#include "zelvic/ui/panes/sample/SampleView.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "mvui/controls/Control.h"
#include "mvui/draw/Font.h"
#include "mvui/skin/Style.h"
#include "mvui/view/Frame.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/core/Mappings.h"

namespace ZV::Ui {

using MvUi::Point;
using MvUi::Rect;

namespace {

// Measured with the shared default font; a back end without fonts gets the
// fixed advance of 0.6 of the size.
double labelWidth(const char16_t* text) {
    try {
        return MvUi::kDefaultFont.getStringWidth(text, true);
    } catch (const std::runtime_error&) {
        return 0.6 * MvUi::kDefaultFont.size * double(std::u16string_view(text).size());
    }
}

}  // namespace

const char16_t* SampleEditor::SampleView::labelText(int kind) {
    // The table is indexed by Handle, so its order must follow the enum. Kinds 0 and 7 have no
    // label and give null, as does a kind out of range.
    static const char16_t* const labels[kHandleKinds] = {
        nullptr, u"Start", u"End", u"Loop Start", u"Loop End", u">", u"<", nullptr, u"Grp.Off", u"X-fade"};
    return kind >= 0 && kind < kHandleKinds ? labels[kind] : nullptr;
}

SampleEditor::SampleView::SampleView(Editor& editor, SampleEditor& pane, MvUi::Control* xfadeSize)
    : editor_(editor), pane_(pane), xfadeSizeControl_(xfadeSize), wave_(&MvPlug::Wave::none()) {
    labelFont_ = &MvUi::kDefaultFont;
    setId("sample-view");
    setTransparent(true);
    setWantsIdle(true);
    tag = kViewTag;
    setSavesState(true);
    // Boxes are relative to the handle's x. Odd kinds (the starts) get a box to the right, 0..w,
    // and even kinds (the ends) one to the left, -w..0, so the labels of a range lie inside it.
    // Sizes are rounded to whole pixels: a text 21.3 wide gives w = 25.
    for (int k = 0; k < kHandleKinds; ++k) {
        if (!labelText(k)) continue;
        const double w = std::floor(labelWidth(labelText(k)) + 4 + 0.5);
        const double h = std::floor(MvUi::kDefaultFont.size + 3 + 0.5);
        labelBoxes_[std::size_t(k)] = k % 2 ? Rect(0, 0, w, h) : Rect(-w, 0, 0, h);
    }
    waves_ = editor.waves.listen([this](WaveSelection& s) {
        MvPlug::Wave* w = s.empty() ? nullptr : s.currentElement();
        setWave(w ? w : &MvPlug::Wave::none());
    });
    loops_ = editor.loops.listen([this](LoopSelection&) {
        refreshHandle(kLoopStart);
        refreshHandle(kLoopEnd);
    });
    events_ = editor.listen([this](const Event& e) { onEvent(e); });
    // The wave already selected at construction is taken over here. Without one, wave_ stays at
    // Wave::none().
    MvPlug::Wave* w = editor.waves.empty() ? nullptr : editor.waves.currentElement();
    if (w) setWave(w);
}

// The subscriptions hold callbacks that capture this, so they are dropped in the body, while the
// members those callbacks use still exist.
SampleEditor::SampleView::~SampleView() {
    labelFont_.reset();
    xfadeSizeControl_.reset();
    waves_.reset();
    loops_.reset();
    events_.reset();
    playPositions_ = std::vector<std::uint32_t>();
}

// ---- Scale -------------------------------------------------------------------

void SampleEditor::SampleView::setWave(MvPlug::Wave* w) {
    MvPlug::Wave* old = wave_;
    wave_ = w ? w : &MvPlug::Wave::none();
    drawnLoopMode_ = 0;
    // Selecting the shown wave again keeps its zoom and boost. Only a different, non-null wave
    // starts over at level 0, and the forced update then recomputes the scale even though the
    // levels may not have changed.
    if (w && w != old) {
        rateRatio_ = float(w->sampleRate) * (1.0f / 44100.0f);
        zoomLevel_ = boost_ = 0;
        updateScale(0, 0, true);
    }
    if (wave_ != old) overlay_ = false;
}

// The steps are relative to the current levels. Level 0 fits the whole wave into the visible width
// and each level doubles that: 800 pixels for 80000 frames give a scale of 0.01, and level 3 gives
// 0.08.
void SampleEditor::SampleView::updateScale(int zoomSteps, int boostSteps, bool force) {
    const int newBoost = std::clamp(boost_ + boostSteps, 0, kMaxBoost);
    int newZoom = std::max(zoomLevel_ + zoomSteps, 0);
    // The limit is tested against the scale before the step, so one step may still pass it: from
    // 30 pixels per frame to 60, and then no further.
    if (zoomSteps > 0 && scale_ > kMaxPixelsPerFrame) newZoom = zoomLevel_;
    // Past 30 levels a frame is far wider than the limit for any wave.
    newZoom = std::min(newZoom, 62);
    // An empty wave counts as one frame, which keeps the division defined.
    const double frames = std::max<double>(wave_->frames(), 1);
    const double w = visibleLocal().getWidth();
    const double oldScale = scale_;
    scale_ = w / frames * double(std::uint64_t(1) << newZoom);
    framesPerPixel_ = 1.0 / scale_;
    // A scale of 0 is left behind when the view had no visible width. The first update after that
    // counts as a change even at the same levels.
    const bool forced = force || oldScale == 0;
    if (newZoom != zoomLevel_ || newBoost != boost_ || forced) {
        zoomLevel_ = newZoom;
        boost_ = newBoost;
        zoomChanged();
    } else {
        setDirty(true);
    }
}

// The scale depends on the visible width, so a new size needs a new scale. Zero steps keep the
// zoom and boost levels.
void SampleEditor::SampleView::onSizeChanged() {
    updateZoomedSize();
    updateScale(0, 0, false);
}

Point& SampleEditor::SampleView::getPreferredSize(Point& out) {
    // Unzoomed, a nominal width of 64 is enough. Otherwise the width is that of all frames at the
    // current scale, so an 800 pixel view at level 3 asks for 6400.
    const double w = zoomLevel_ == 0 && boost_ == 0 ? 64 : std::max<double>(wave_->frames(), 1) * scale_;
    out = Point(w, 64);
    return out;
}

Rect SampleEditor::SampleView::frameRangeRect(double first, double last) const {
    // Frames 100 to 200 at a scale of 0.5 give 49..101.
    return Rect(std::floor(first * scale_) - 1, 0, std::ceil(last * scale_) + 1, height());
}

// ---- Coordinates -------------------------------------------------------------

Rect SampleEditor::SampleView::visibleLocal() {
    Rect r;
    if (MvUi::ViewContainer* p = getParent())
        p->getVisibleRect(r, viewRect);
    else if (MvUi::Frame* f = getFrame())
        f->getVisibleRect(r, viewRect);
    else
        return Rect();
    // An empty rectangle means nothing is visible or the view is not attached; updateScale then
    // gets a width of 0.
    if (r.getWidth() <= 0 || r.getHeight() <= 0) return Rect();
    return r.offsetCopy(Point(-viewRect.left, -viewRect.top));
}

void SampleEditor::SampleView::invalidLocal(const Rect& r) {
    invalidRect(r.offsetCopy(Point(viewRect.left, viewRect.top)));
}

void SampleEditor::SampleView::setCursor(int type) {
    if (MvUi::Frame* f = getFrame()) f->setCursor(type);
}

// ---- Style -------------------------------------------------------------------

void SampleEditor::SampleView::applyStyle(const MvUi::Style& style) {
    ZoomedView::applyStyle(style);
    // What the style leaves out takes the fallback colours.
    const MvUi::Color green(0, 255, 0, 255);
    // Start from the defaults each time, or colours of the previously applied style would survive
    // where the new one sets none.
    colors_ = Colors();
    colors_.overlayStart = colors_.overlayEnd = green;
    auto frameColor = [](const MvUi::Style& s, MvUi::Color& into) {
        MvUi::Color v;
        if (s.getFrameColor(v, 0)) into = v;
    };
    auto background = [](const MvUi::Style& s, MvUi::Color& into) {
        MvUi::Brush* b = nullptr;
        if (s.getBackground(b, 0) && b) into = b->getColor();
    };
    frameColor(style, colors_.wave);
    MvUi::Color text;
    if (style.getFontColor(text, 0)) colors_.labelText = text;
    MvUi::Font* font = nullptr;
    labelFont_ = style.getFont(font, 0) && font ? font : &MvUi::kDefaultFont;
    auto part = [&](const char* cls, auto fn) { style.withPartStyle(fn, nullptr, nullptr, cls); };
    part("loop", [&](const MvUi::Style& s) { frameColor(s, colors_.loopFill); });
    part("slice", [&](const MvUi::Style& s) {
        background(s, colors_.sliceFill);
        frameColor(s, colors_.sliceFrame);
    });
    part("xfade", [&](const MvUi::Style& s) {
        background(s, colors_.xfadeFill);
        frameColor(s, colors_.xfadeFrame);
    });
    part("overlay-start", [&](const MvUi::Style& s) { frameColor(s, colors_.overlayStart); });
    part("overlay-end", [&](const MvUi::Style& s) { frameColor(s, colors_.overlayEnd); });
}

// ---- Following the editor ------------------------------------------------------

MvPlug::Loop* SampleEditor::SampleView::selectedLoop() const {
    // The loop selection may belong to another wave's list. Such a loop must not be drawn or
    // dragged here, so it counts as no selection.
    if (editor_.loops.empty() || editor_.loops.container != &wave_->loops) return nullptr;
    return editor_.loops.currentElement();
}

// Cross-fade editing is on while the size control is shown and usable.
bool SampleEditor::SampleView::xfadeShown() const {
    return xfadeSizeControl_ && xfadeSizeControl_->isVisible() && xfadeSizeControl_->isEnabled();
}

double SampleEditor::SampleView::xfadeValue() const {
    return xfadeSizeControl_ ? xfadeSizeControl_->value : 0.0;
}

// k names both the handle and its cache slot. For a selected slice only the label kind changes to
// the slice's, because its label box has another width.
void SampleEditor::SampleView::refreshHandle(int k) {
    std::uint32_t p = 0;
    int labelKind = k;
    const MvPlug::Loop* sel = selectedLoop();
    const bool slice = sel && isSliceMode(*sel);
    switch (k) {
        case kStart:
            p = wave_->start;
            break;
        case kEnd:
            p = wave_->end;
            break;
        case kLoopStart:
        case kSliceStart:
            p = sel ? sel->start : 0;
            labelKind = slice ? kSliceStart : k;
            break;
        case kLoopEnd:
        case kSliceEnd:
            p = sel ? sel->end : 0;
            labelKind = slice ? kSliceEnd : k;
            break;
        case kGroupOffset:
            p = wave_->start + groupOffsetFrame();
            break;
        default:
            return;
    }
    const bool loopEnd = labelKind == kLoopStart || labelKind == kLoopEnd;
    // In overlay mode a moved loop end repaints the whole view and leaves the cache alone.
    if (overlay_ && loopEnd) {
        invalidLocal(Rect(0, 0, viewRect.getWidth(), height()));
        return;
    }
    std::uint32_t& cached = handleCache_[std::size_t(k)];
    // With the cross-fade shown, an unmoved handle is still refreshed, because the fade's size may
    // have changed.
    if (p == cached && !xfadeShown()) return;
    const Rect& box = labelBoxes_[std::size_t(labelKind)];
    // The band covers the old and the new position together with the label at each. Moving from
    // frame 1000 to 1200 at a scale of 0.1, with a label box of 0..40, invalidates 99..161.
    double x1 = double(std::min(p, cached)) * scale_ + box.left;
    const double x2 = double(std::max(p, cached)) * scale_ + box.right;
    // The cross-fade reaches to the left of the loop ends by its size in frames, so the band grows
    // by that much.
    if (loopEnd && xfadeShown()) x1 -= xfadeValue() * scale_;
    invalidLocal(Rect(x1 - 1, 0, x2 + 1, height()));
    cached = p;
}

void SampleEditor::SampleView::onEvent(const Event& e) {
    switch (e.kind) {
        case std::uint8_t(Edit::LoopList):
            invalidLocal(Rect(0, 0, viewRect.getWidth(), height()));
            break;
        case std::uint8_t(Edit::WaveInfo):
            if (e.subject == wave_) {
                refreshHandle(kEnd);
                refreshHandle(kStart);
            }
            break;
        case std::uint8_t(Edit::LoopContents): {
            const MvPlug::Loop* sel = selectedLoop();
            // While the mode equals the one last noted in drawnLoopMode_, refreshing the two ends
            // is enough. A changed mode, as after pinning a slice, repaints everything.
            if (!sel || int(sel->mode) == drawnLoopMode_) {
                refreshHandle(kLoopStart);
                refreshHandle(kLoopEnd);
            } else {
                invalidLocal(Rect(0, 0, viewRect.getWidth(), height()));
            }
            break;
        }
        case std::uint8_t(Edit::WaveData):
            // The frame count may have changed with the data, so the scale is recomputed at the
            // same zoom level.
            updateScale(0, 0, true);
            setDirty(true);
            break;
        case std::uint8_t(Edit::GroupSoundParams):
            refreshHandle(kGroupOffset);
            break;
        case SampleEditorKind:
            // For this event the subject is a frame number packed into the pointer, not an
            // address, and must not be dereferenced. onMouseDown packs it on a double click.
            showPosition(std::uint32_t(reinterpret_cast<std::uintptr_t>(e.subject)), e.flag == 1);
            break;
        default:
            break;
    }
}

void SampleEditor::SampleView::showPosition(std::uint32_t f, bool zoomToo) {
    // Zooming toggles: below one pixel per frame it doubles until a frame is at least a pixel wide
    // (0.3, 0.6, 1.2), otherwise it returns to the whole wave.
    if (zoomToo) {
        if (scale_ < 1) {
            // Without a visible width the scale stays 0: stop once a step
            // does not enlarge it.
            while (scale_ < 1) {
                const double before = scale_;
                updateScale(1, 0, false);
                if (!(scale_ > before)) break;
            }
        } else {
            zoomLevel_ = boost_ = 0;
            updateScale(0, 0, true);
        }
    }
    // Read after the zoom, which can change both the visible part and viewRect. The rectangle is
    // one visible width wide and centred on the frame.
    const Rect v = visibleLocal();
    const double w = v.getWidth(), h = v.getHeight();
    const double x = double(f) * scale_ + viewRect.left;
    makeRectVisible(Rect(x - w / 2, viewRect.top, x + w / 2, viewRect.top + h));
}

void SampleEditor::SampleView::valueChanged(MvUi::Control* c) {
    if (!c) return;
    if (c->tag == kXfadeSize) {
        pane_.valueChanged(c);
        setDirty(true);
        invalidLocal(Rect(0, 0, viewRect.getWidth(), height()));
    } else if (c->tag == kLoopOverlay) {
        const bool on = c->value != 0;
        // Only a real change of the switch causes a repaint.
        if (on != overlay_) {
            overlay_ = on;
            setDirty(true);
            invalidLocal(Rect(0, 0, viewRect.getWidth(), height()));
        }
    }
}

void SampleEditor::SampleView::saveState(MvUi::ViewState& state) {
    int* v = state.allocate(tag, 2);
    v[0] = zoomLevel_;
    v[1] = boost_;
}

void SampleEditor::SampleView::restoreState(const MvUi::ViewState& state) {
    const int *first = nullptr, *end = nullptr;
    if (!state.find(tag, first, end) || first == end) return;
    // A state holding a single value restores a boost of 0.
    const int z = first[0], b = end - first > 1 ? first[1] : 0;
    // updateScale takes steps, so the saved levels are turned into differences: level 5 restored
    // at level 2 passes 3. Its limits then apply to restored levels too.
    updateScale(z - zoomLevel_, b - boost_, false);
}

// ---- Play cursors ------------------------------------------------------------

void SampleEditor::SampleView::onIdle() {
    playPositions_.clear();
    if (wave_ == &MvPlug::Wave::none()) return;
    const Rect v = visibleLocal();
    const DisplayRecords& records = editor_.engine().displayRecords();
    const auto shown = reinterpret_cast<std::uintptr_t>(wave_);
    VoiceState s;
    for (int i = 0; i < DisplayRecords::VoiceRecords; ++i) {
        // The wave's address is only compared as a number, never followed. Unreadable or inactive
        // records, voices on other waves and negative positions are skipped.
        if (!records.readVoice(i, s) || !s.active || s.wave != shown || s.position < 0) continue;
        const auto p = std::uint32_t(s.position);
        const double x = double(p) * scale_;
        if (v.left <= x && x < v.right && v.top <= 0 && 0 < v.bottom) {
            // The range is not reset in this method, so it grows over successive calls and the
            // band covers earlier cursor positions as well as the new ones.
            dirtyFirst_ = std::min(dirtyFirst_, p);
            dirtyLast_ = std::max(dirtyLast_, p);
            playPositions_.push_back(p);
        }
    }
    if (dirtyFirst_ != std::uint32_t(-1) && dirtyLast_ != 0) {
        Rect band(std::floor(double(dirtyFirst_) * scale_) - 1, v.top,
                  std::ceil(double(dirtyLast_) * scale_) + 1, v.bottom);
        band.intersect(v);
        invalidLocal(band);
    }
}

// ---- Group offset --------------------------------------------------------------

std::uint32_t SampleEditor::SampleView::groupOffsetFrame() const {
    if (editor_.groups.empty()) return 0;
    const Group* g = editor_.groups.currentElement();
    // Written as a negated comparison so that a NaN start also gives 0.
    if (!g || !(g->start > 0)) return 0;
    bool maps = false;
    for (const Split& s : g->splits()) maps |= &s.wave() == wave_;
    if (!maps) return 0;
    // The group's start is a squared position on a logarithmic scale from 0.00001 to 38 seconds. A
    // start of 0.25 has the root 0.5, the geometric middle of about 0.0195 s, which is frame 859
    // at 44100 Hz. setGroupOffset computes the inverse with the same limits, so the two must
    // change together.
    const float lo = std::log10(0.00001f), hi = std::log10(38.0f);
    const float t = std::pow(10.0f, lo + (hi - lo) * std::sqrt(g->start));
    return std::uint32_t(rateRatio_ * 44100.0f * t);
}

}  // namespace ZV::Ui
