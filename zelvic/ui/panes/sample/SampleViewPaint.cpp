// The sample view's painting: channel lanes, waveform, handles, loop,
// cross-fade, slices and the loop overlay.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mvplug/wave/Peaks.h"
#include "mvui/draw/DrawContext.h"
#include "mvui/draw/Font.h"
#include "zelvic/engine/PeaksContext.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/panes/sample/SampleView.h"

namespace ZV::Ui {

using MvUi::Point;
using MvUi::Rect;

namespace {

const MvUi::LineStyle kDotted(MvUi::LineStyle::kLineCapButt, MvUi::LineStyle::kLineJoinMiter, {1, 1});
const MvUi::LineStyle kDashed(MvUi::LineStyle::kLineCapRound, MvUi::LineStyle::kLineJoinRound, {2, 2});

void line(MvUi::DrawContext& c, double x0, double y0, double x1, double y1) {
    c.moveTo(Point(x0, y0));
    c.lineTo(Point(x1, y1));
}

// Entries interleave the channels within each peak: two signed 16-bit values of two bytes, low
// byte first, per channel. In stereo, peak 3 of channel 1 with which = 1 starts at byte 4 * (3 * 2
// + 1) + 2 = 30.
std::int16_t peakAt(const std::uint8_t* entries, unsigned channels, std::uint32_t peak, unsigned channel,
                    unsigned which) {
    const std::uint8_t* e = entries + 4 * (std::size_t(peak) * channels + channel) + 2 * which;
    return std::int16_t(std::uint16_t(e[0] | e[1] << 8));
}

}  // namespace

// Moves the drawing origin to the view's corner so that paint and all it calls can use local
// coordinates, then puts the caller's offset back. With the view at left 100, an update of 90 to
// 130 becomes -10 to 30 and is cut to 0 to 30.
void SampleEditor::SampleView::drawRect(MvUi::DrawContext& context, const Rect& update) {
    setDirty(false);
    const Point saved = context.offset;
    context.setOffset(saved + Point(viewRect.left, viewRect.top));
    // Columns count from the view's own edge: the update never reaches past it.
    Rect u = update.offsetCopy(Point(-viewRect.left, -viewRect.top));
    u.intersect(Rect(0, 0, viewRect.getWidth(), viewRect.getHeight()));
    if (u.getWidth() > 0 && u.getHeight() > 0) paint(context, u);
    context.setOffset(saved);
}

// The start and end labels sit at the top edge and the other kinds at the bottom, so a loop label
// stays apart from a start label on the same frame.
Rect SampleEditor::SampleView::labelRect(int kind, double x) const {
    Rect box = labelBoxes_[std::size_t(kind)];
    const double y = kind == kStart || kind == kEnd ? 0 : height() - box.getHeight();
    return box.offsetCopy(Point(x, y));
}

void SampleEditor::SampleView::paint(MvUi::DrawContext& c, const Rect& update) {
    // A scale of 0 means none has been worked out yet; every frame position below is multiplied by
    // it, so this must come first.
    if (scale_ == 0) updateScale(0, 0, false);
    MvPlug::Wave& w = *wave_;
    if (&w == &MvPlug::Wave::none()) return;
    const double H = height();
    // Counting at least one lane keeps the division below defined for a wave without channels.
    const unsigned n = std::max<unsigned>(w.channels(), 1);
    const double L = H / n;
    c.setLineWidth(1);
    c.setDrawMode(MvUi::kAntiAliasing);

    c.setLineStyle(kDotted);
    c.setFrameColor(colors_.sliceFrame);
    // The dots keep the phase of a full paint, so a repainted band lines up with its neighbours.
    const double dotsFrom = 2 * std::floor(update.left / 2);
    // The pattern repeats every two pixels, so an update from column 7 starts its dots at 2 *
    // floor(7 / 2) = 6.
    for (unsigned i = 0; i < n; ++i) line(c, dotsFrom, i * L + L / 2, update.right + 1, i * L + L / 2);

    c.setFillColor(background ? background->getColor() : MvUi::Color(0, 0, 0, 0));
    c.setLineStyle(MvUi::kLineSolid);
    c.setFontColor(colors_.labelText);
    c.setFont(labelFont_.get());
    c.setFrameColor(colors_.wave);
    // The waveform goes down first so that markers, loop fill and slices lie on top of it.
    drawWave(w, c, update);
    drawMarker(w.start, c, update, kStart);
    drawMarker(w.end, c, update, kEnd);

    // A paint over the whole band of the last cursors erases them.
    if (dirtyFirst_ != std::uint32_t(-1) && dirtyLast_ != 0 &&
        update.left <= std::floor(double(dirtyFirst_) * scale_) &&
        update.right >= std::ceil(double(dirtyLast_) * scale_) && update.top <= 0 && update.bottom >= H) {
        // These are the empty-range values: the largest frame for the minimum, 0 for the maximum.
        // The reset has to precede the loop below, which widens the range again with the cursors
        // it draws now.
        dirtyFirst_ = std::uint32_t(-1);
        dirtyLast_ = 0;
    }
    // A position is used up once drawMarker reports it drawn; one outside this update stays queued
    // for a later paint.
    for (auto it = playPositions_.begin(); it != playPositions_.end();) {
        if (drawMarker(*it, c, update, kCursor)) {
            // The range is kept in frames, not pixels, and scaled only when it is compared with an
            // update.
            dirtyFirst_ = std::min(dirtyFirst_, *it);
            dirtyLast_ = std::max(dirtyLast_, *it);
            it = playPositions_.erase(it);
        } else {
            ++it;
        }
    }

    const MvPlug::Loop* sel = selectedLoop();
    if (sel) {
        c.setFillColor(colors_.loopFill);
        const bool slice = isSliceMode(*sel);
        drawMarker(sel->start, c, update, slice ? kSliceStart : kLoopStart);
        drawMarker(sel->end, c, update, slice ? kSliceEnd : kLoopEnd);
        c.drawRect(Rect(sel->start * scale_, 0, sel->end * scale_, H), MvUi::kDrawFilled);
        // Records the mode this paint showed, beside the shapes drawn for it.
        drawnLoopMode_ = int(sel->mode);
        if (xfadeShown()) drawCrossfade(c, *sel);
    }

    // The offset counts from the wave's start marker, and 0 means there is no marker to draw.
    if (const std::uint32_t g = groupOffsetFrame()) drawMarker(w.start + g, c, update, kGroupOffset);

    // Colours and line style are set anew here because drawCrossfade may have left its own in the
    // context.
    c.setFrameColor(colors_.sliceFrame);
    c.setFillColor(colors_.sliceFill);
    c.setLineStyle(kDashed);
    // Neighbouring slices share a boundary, which is drawn once: for slices 0 to 100 and 100 to
    // 250 the second skips its start line, as the first has drawn 100 as its end.
    const MvPlug::Loop* before = nullptr;
    for (const MvPlug::Loop& l : w.loops) {
        // The selected slice already has its markers and fill from above. It does not become the
        // previous slice either, so the one after it draws its own start line.
        if (!isSliceMode(l) || &l == sel) continue;
        if (!before || before->end != l.start) drawMarker(l.start, c, update, kCursor);
        drawMarker(l.end, c, update, kCursor);
        c.drawRect(Rect(l.start * scale_ + 2, 2, l.end * scale_ - 2, H - 2), MvUi::kDrawFilled);
        before = &l;
    }

    if (overlay_ && sel) drawOverlay(c, update, *sel);
}

// Shades the fade before the loop end and draws its curves there and before the loop start. The
// length is cut to whole frames and to the loop start, since no material lies before frame 0: a
// fade of 500 with the loop at 300 becomes 300. It changes colours, draw mode and line style
// without restoring them.
void SampleEditor::SampleView::drawCrossfade(MvUi::DrawContext& c, const MvPlug::Loop& loop) {
    const double H = height();
    const double xf = std::min(std::trunc(xfadeValue()), double(loop.start));
    const double s = loop.start * scale_, e = loop.end * scale_, x = xf * scale_;
    c.setDrawMode(MvUi::kAntiAliasing);
    c.setFillColor(colors_.xfadeFill);
    c.setFrameColor(colors_.xfadeFrame);
    c.drawRect(Rect(e - x, 0, e, H), MvUi::kDrawFilled);
    line(c, e - x, 0, e - x, H);
    c.setLineStyle(MvUi::kLineSolid);
    // The ovals are centred on the view's top and bottom edges, 2 * x wide and H tall, so the
    // upper and lower one touch at mid-height. This pair is centred on the loop end, the next on
    // the point one fade length before the loop start.
    c.drawArc(Rect(e - x, -H / 2, e + x, H / 2), 90, 180, MvUi::kDrawStroked);
    c.drawArc(Rect(e - x, H / 2, e + x, 3 * H / 2), 180, 270, MvUi::kDrawStroked);
    c.drawArc(Rect(s - 2 * x, -H / 2, s, H / 2), 0, 90, MvUi::kDrawStroked);
    c.drawArc(Rect(s - 2 * x, H / 2, s, 3 * H / 2), 270, 360, MvUi::kDrawStroked);
}

// Lays the waveform over itself, moved by one loop length, to show how end and start join. Left of
// the loop's middle it shows what lies one length later, right of it what lies one length earlier.
// For a loop from x = 100 to 300 and an update of 0 to 400, columns 200 to 400 are drawn at 0 to
// 200, and columns 0 to 200 at 200 to 400.
void SampleEditor::SampleView::drawOverlay(MvUi::DrawContext& c, const Rect& update,
                                           const MvPlug::Loop& loop) {
    const double H = height();
    const Rect whole(0, 0, viewRect.getWidth(), H);
    const double m = (double(loop.start) + double(loop.end)) / 2 * scale_;
    c.setFrameColor(colors_.sliceFrame);
    line(c, m, 0, m, H);
    c.setLineStyle(MvUi::kLineSolid);
    const double len = (double(loop.end) - double(loop.start)) * scale_;
    const Point offset = c.offset;
    const Rect savedClip = c.clipRect;
    auto overlayPart = [&](Rect a, double shift, MvUi::Color color) {
        // The rectangle is in the waveform's own columns, before the shift; whatever falls outside
        // the view has nothing to draw.
        a.intersect(whole);
        if (a.getWidth() <= 0) return;
        c.setFrameColor(color);
        // The offset must be moved before the clip is computed, because the clip is derived from
        // it.
        c.setOffset(offset + Point(shift, 0));
        // The clip is kept in device coordinates.
        Rect clip = a.offsetCopy(c.offset);
        // Keeps the moved wave inside the clip that the caller had set.
        clip.intersect(savedClip);
        c.setClipRect(clip);
        drawWave(*wave_, c, a);
        // Both are put back so that the second part starts from the same state as the first.
        c.setClipRect(savedClip);
        c.setOffset(offset);
    };
    overlayPart(Rect(update.left + len, update.top, std::min(update.right, m) + len, update.bottom), -len,
                colors_.overlayStart);
    overlayPart(Rect(std::max(update.left, m) - len, update.top, update.right - len, update.bottom), len,
                colors_.overlayEnd);
}

// Returns true if the line or its label fell within the update, which paint relies on to retire
// play positions. A label can reach into the update while its line lies outside, so the two are
// tested separately.
bool SampleEditor::SampleView::drawMarker(std::uint32_t frame, MvUi::DrawContext& c, const Rect& update,
                                          int kind) {
    const double x = double(frame) * scale_;
    bool drawn = false;
    // Both edges count, so a line exactly on the border of two bands is drawn with either.
    if (update.left <= x && x <= update.right) {
        line(c, x, 0, x, height());
        drawn = true;
    }
    const char16_t* text = labelText(kind);
    if (!text || kind == kXfade) return drawn;
    const Rect box = labelRect(kind, x);
    if (box.right < update.left || box.left > update.right || box.bottom < update.top ||
        box.top > update.bottom)
        return true;
    c.drawRect(box, MvUi::kDrawFilledAndStroked);
    c.drawString(text, box, MvUi::kCenterText, true);
    return true;
}

// Chooses between stored peaks and raw samples. Peaks serve only long waves at more than 20 frames
// per pixel and only once they have a block; until then the samples are read. One column beyond
// the update is drawn too.
void SampleEditor::SampleView::drawWave(MvPlug::Wave& w, MvUi::DrawContext& c, const Rect& update) {
    const double x0 = update.left, x1 = update.right + 1;
    if (framesPerPixel_ > 20 && w.frames() > MvPlug::Wave::PeaksMinFrames) {
        const auto& peaks = w.peaks(editor_.engine().peaksContext().get());
        if (peaks && peaks->hasBlock()) {
            drawFromPeaks(w, c, x0, x1);
            return;
        }
    }
    drawFromSamples(w, c, x0, x1);
}

// Draws one vertical stroke per column between the two values of a peak, blended from neighbouring
// peaks. The level is selected before count, entries and frames per peak are read, as they must
// all describe the same level.
void SampleEditor::SampleView::drawFromPeaks(MvPlug::Wave& w, MvUi::DrawContext& c, double x0, double x1) {
    MvPlug::Peaks& peaks = *w.currentPeaks();
    peaks.selectLevel(std::uint32_t(framesPerPixel_));
    const std::uint32_t count = peaks.peakCount();
    const std::uint8_t* entries = peaks.entries();
    if (!entries || count == 0 || peaks.framesPerPeak() == 0) return;
    const unsigned n = std::max<unsigned>(w.channels(), 1);
    const double L = height() / n, half = L / 2, amp = boost_ + 1;
    // Peaks advanced per column: 100 frames per pixel over 64 frames per peak gives 1.5625.
    const double r = framesPerPixel_ / peaks.framesPerPeak();
    // Maps 16-bit values to pixels: in a lane 100 high with no boost, 16384 reaches 25 pixels from
    // the centre.
    const double k = half / 32768 * amp;
    for (unsigned ch = 0; ch < n; ++ch) {
        const double yc = ch * L + half;
        double p = r * std::max(x0, 0.0), x = x0;
        // Stops short of the last peak because each column also reads peak i + 1. At p = 2.25 it
        // takes 0.75 of peak 2 and 0.25 of peak 3.
        for (; p < double(count) - 1 && x < x1; p += r, x += 1) {
            const auto i = std::uint32_t(p);
            const double f = p - i;
            const double a = peakAt(entries, n, i, ch, 0) * (1 - f) + peakAt(entries, n, i + 1, ch, 0) * f;
            const double b = peakAt(entries, n, i, ch, 1) * (1 - f) + peakAt(entries, n, i + 1, ch, 1) * f;
            line(c, x, yc - a * k, x, yc - b * k);
        }
        // The last peak has no successor to blend with, so it is drawn as it is.
        if (p < double(count) && x < x1) {
            const auto i = std::uint32_t(p);
            line(c, x, yc - peakAt(entries, n, i, ch, 0) * k, x, yc - peakAt(entries, n, i, ch, 1) * k);
        }
    }
}

void SampleEditor::SampleView::drawFromSamples(MvPlug::Wave& w, MvUi::DrawContext& c, double x0, double x1) {
    const std::uint32_t frames = w.frames();
    if (frames == 0) return;
    const unsigned n = std::max<unsigned>(w.channels(), 1);
    const double L = height() / n, half = L / 2, amp = boost_ + 1;
    const double a = std::clamp(x0 * framesPerPixel_, 0.0, double(frames));
    const double b = std::clamp(x1 * framesPerPixel_, 0.0, double(frames));
    // There may be one lane but no channel, so samples are read only for channels that exist.
    for (unsigned ch = 0; ch < std::min<unsigned>(n, w.channels()); ++ch) {
        const float* s = w.samples.sampleAt(ch, 0);
        // The guard sample after the last frame is 0; reads never go past it.
        auto v = [&](double q) {
            q = std::min(q, double(frames));
            const auto i = std::uint32_t(q);
            const float f = float(q - i);
            const float here = i < frames ? s[i] : 0.0f;
            const float next = i + 1 < frames ? s[i + 1] : 0.0f;
            return here * (1 - f) + next * f;
        };
        const double yc = ch * L + half;
        // With a frame no wider than a pixel, each column gets a stroke over the range of its
        // frames; otherwise the frames are joined by a line.
        if (scale_ <= 1) {
            double q = a, x = x0;
            for (; q < b; q += framesPerPixel_, x += 1) {
                // Starting both at 0 ties each stroke to the centre line, even where all samples
                // have one sign.
                float lo = 0, hi = 0;
                for (double k = 0; k < framesPerPixel_ && q + k < double(frames); k += 1) {
                    const float y = v(q + k);
                    lo = std::min(lo, y);
                    hi = std::max(hi, y);
                }
                const double y1 = yc - hi * half * amp;
                // A silent column would have no height; this keeps it at least one pixel tall.
                line(c, x, y1, x, std::max(y1 + 1, yc - lo * half * amp));
            }
        } else {
            c.moveTo(Point(x0, yc - v(a) * half * amp));
            // b never exceeds the frame count, so the last index read is at most frames - 1. For b
            // = 14.2 the line runs through frame 14.
            const auto last = std::uint32_t(std::ceil(b));
            for (auto i = std::uint32_t(std::floor(a)); i < last; ++i)
                c.lineTo(Point(i * scale_, yc - s[i] * half * amp));
        }
    }
}

}  // namespace ZV::Ui
