#pragma once
// The sample editor's zoomed wave display: its scale, its size policy and
// the rectangles it redraws; drawing and mouse handling come with the pane.
#include <array>
#include <vector>

#include "mvui/ControlListener.h"
#include "zelvic/ui/Editor.h"
#include "zelvic/ui/SampleEditor.h"
#include "zelvic/ui/ZoomPane.h"

namespace ZV::Ui {

class SampleEditor::SampleView : public ZoomedView, public MvUi::ControlListener {
  public:
    static constexpr int kRectCount = 10;
    // Zoom levels are powers of two of the fitting scale.
    static constexpr int kMaxZoomX = 16;
    static constexpr int kMaxZoomY = 6;

    // owner: the sample editor it belongs to.
    SampleView(Editor& editor, SampleEditor& owner);
    ~SampleView() override;

    int getExpandFlags() override { return 3; }
    MvUi::Point& getPreferredSize(MvUi::Point& out) override;
    void draw(MvUi::DrawContext& context) override;
    void valueChanged(MvUi::Control*) override {}

    void zoom(int dx, int dy) override { zoomHandler(dx, dy, false); }
    // Steps the levels by the counts, within the range; full toggles
    // between all out and the last zoomed-in level.
    void zoomHandler(int dx, int dy, bool full);

    // The columns of first..last frame, one pixel more each side.
    MvUi::Rect frameRangeRect(double first, double last) const;

    double scale() const { return scale_; }
    double verticalScale() const { return verticalScale_; }
    int zoomX() const { return zoomX_; }
    int zoomY() const { return zoomY_; }
    const MvUi::Rect& rect(int i) const { return rects_[std::size_t(i)]; }

  private:
    void followWave();
    // Pixels per frame at level 0: the whole wave fits the visible width.
    double fittingScale() const;

    Editor& editor_;
    MvLib::SharedRef<MvPlug::Wave> wave_;
    double scale_ = 1.0;
    double verticalScale_ = 1.0;
    int zoomX_ = 0, zoomY_ = 0;
    int lastZoomX_ = 0;
    std::array<MvUi::Rect, kRectCount> rects_{};
    Notifier<const Event>::Subscription events_;
    WaveSelection::Subscription waves_;
    LoopSelection::Subscription loops_;
    std::vector<float> drawBuffer_;
    MvLib::SharedRef<MvUi::Brush> background_;
};

}  // namespace ZV::Ui
