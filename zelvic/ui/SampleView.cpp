/*
 * Keeps the scale of the wave display in step with the selected wave and the zoom levels, and
 * marks the view dirty when wave data, wave info or loops change. The horizontal scale is the
 * fitting scale times two to the power of the zoom level, so both followWave and zoomHandler have
 * to recompute it.
 */
#include "zelvic/ui/SampleView.h"

#include <algorithm>
#include <cmath>

#include "mvui/Frame.h"

namespace ZV::Ui {

using MvUi::Point;
using MvUi::Rect;

namespace {
constexpr double kBaseWidth = 400;
constexpr double kBaseHeight = 120;
}  // namespace

SampleEditor::SampleView::SampleView(Editor& editor, SampleEditor&) : editor_(editor) {
    setId("sample-view");
    wave_ = editor.currentWave;
    events_ = editor.listen([this](const Event& e) {
        if (e.kind == std::uint8_t(Edit::WaveData) || e.kind == std::uint8_t(Edit::WaveInfo)) setDirty(true);
    });
    waves_ = editor.waves.listen([this](WaveSelection&) { followWave(); });
    loops_ = editor.loops.listen([this](LoopSelection&) { setDirty(true); });
    followWave();
}

SampleEditor::SampleView::~SampleView() {
    wave_.reset();
    events_.reset();
    waves_.reset();
    loops_.reset();
    drawBuffer_ = std::vector<float>();
    background_.reset();
}

void SampleEditor::SampleView::followWave() {
    wave_ = editor_.currentWave;
    // The zoom level survives a change of wave, but the fitting scale depends on its length.
    scale_ = fittingScale() * std::ldexp(1.0, zoomX_);
    setDirty(true);
}

double SampleEditor::SampleView::fittingScale() const {
    const std::uint32_t frames = wave_ ? wave_->frames() : 0;
    // A missing or empty wave gives 1.0 and avoids a division by zero; 40000 frames give 0.01.
    return frames ? kBaseWidth / double(frames) : 1.0;
}

Point& SampleEditor::SampleView::getPreferredSize(Point& out) {
    out = Point(kBaseWidth * std::ldexp(1.0, zoomX_), kBaseHeight * std::ldexp(1.0, zoomY_));
    return out;
}

// The wave itself is drawn by the pane's drawing code.
void SampleEditor::SampleView::draw(MvUi::DrawContext&) {
    setDirty(false);
}

void SampleEditor::SampleView::zoomHandler(int dx, int dy, bool full) {
    if (full) {
        if (zoomX_ > 0) {
            lastZoomX_ = zoomX_;
            zoomX_ = 0;
        } else {
            // If no earlier level was saved, the toggle goes to the maximum.
            zoomX_ = lastZoomX_ > 0 ? lastZoomX_ : kMaxZoomX;
        }
    } else {
        zoomX_ = std::clamp(zoomX_ + dx, 0, kMaxZoomX);
        zoomY_ = std::clamp(zoomY_ + dy, 0, kMaxZoomY);
    }
    scale_ = fittingScale() * std::ldexp(1.0, zoomX_);
    verticalScale_ = std::ldexp(1.0, zoomY_);
    zoomChanged();
}

Rect SampleEditor::SampleView::frameRangeRect(double first, double last) const {
    // At scale 0.01, frames 1000 to 2050 span 10 to 20.5 and give columns 9 to 22.
    return Rect(std::floor(first * scale_) - 1, viewRect.top, std::ceil(last * scale_) + 1, viewRect.bottom);
}

}  // namespace ZV::Ui
