#pragma once
// The sample editor's zoomed wave display: the waveform of the current wave,
// the handles of its play range, selected loop, slices, cross-fade and group
// offset, the play cursors of the voices on it, and the mouse editing of
// those handles. It draws and takes the mouse in its own coordinates: frame
// f lies at x = f * scale from its left edge.
#include <array>
#include <cstdint>
#include <vector>

#include "mvui/controls/ControlListener.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/panes/ZoomPane.h"
#include "zelvic/ui/panes/sample/SampleEditor.h"

namespace ZV::Ui {

class SampleEditor::SampleView : public ZoomedView, public MvUi::ControlListener {
  public:
    enum Handle : int {
        kCursor = 0,  // a play cursor or an unselected slice's edge
        kStart = 1,
        kEnd = 2,
        kLoopStart = 3,
        kLoopEnd = 4,
        kSliceStart = 5,
        kSliceEnd = 6,
        kGroupOffset = 8,
        kXfade = 9,
    };
    static constexpr int kHandleKinds = 10;
    static constexpr int kRectCount = kHandleKinds;
    static constexpr std::int32_t kViewTag = std::int32_t(MvPlug::fourCC("SMPV"));
    // Zooming in stops once a frame is wider than this many pixels.
    static constexpr double kMaxPixelsPerFrame = 40;
    static constexpr int kMaxBoost = 4;

    // xfadeSize: the pane's cross-fade size control (tag 7), or null.
    SampleView(Editor& editor, SampleEditor& pane, MvUi::Control* xfadeSize);
    ~SampleView() override;

    int getExpandFlags() override { return 3; }
    MvUi::Point& getPreferredSize(MvUi::Point& out) override;
    void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    void draw(MvUi::DrawContext& context) override { drawRect(context, viewRect); }
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onKeyDown(const MvUi::KeyCode&) override { return -1; }
    void applyStyle(const MvUi::Style& style) override;
    int onMouseExited(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    void onSizeChanged() override;
    void saveState(MvUi::ViewState& state) override;
    void restoreState(const MvUi::ViewState& state) override;
    void onIdle() override;
    void valueChanged(MvUi::Control* control) override;

    // Horizontal steps change the zoom level, vertical ones the boost.
    void zoom(int dx, int dy) override { updateScale(dx, dy, false); }
    void updateScale(int zoomSteps, int boostSteps, bool force);
    void setWave(MvPlug::Wave* wave);

    // The columns of first..last frame, one pixel more each side, over the
    // view's height (local coordinates).
    MvUi::Rect frameRangeRect(double first, double last) const;

    // Result of the hit test: the handle kind, the loop index (-1 for none)
    // and the frame found.
    struct HandleProbe {
        int kind = kCursor;
        int loop = -1;
        std::uint32_t frame = 0;
    };
    // where: in local coordinates.
    HandleProbe handleAt(const MvUi::Point& where, MvUi::ButtonState buttons);
    // The slice nearest before the selected loop's start, or after its end;
    // an empty record (mode 0) when there is none.
    const MvPlug::Loop& previousSlice() const;
    const MvPlug::Loop& nextSlice() const;
    // The selected group's start offset in frames, or 0.
    std::uint32_t groupOffsetFrame() const;
    // Invalidates the band swept by a handle since its last refresh.
    void refreshHandle(int kind);

    double scale() const { return scale_; }
    double framesPerPixel() const { return framesPerPixel_; }
    int zoomLevel() const { return zoomLevel_; }
    int boost() const { return boost_; }
    bool overlay() const { return overlay_; }
    int dragHandle() const { return dragHandle_; }
    bool auditioning() const { return auditioning_; }
    MvPlug::Wave* wave() const { return wave_; }
    const MvUi::Rect& labelBox(int kind) const { return labelBoxes_[std::size_t(kind)]; }
    // A handle kind's label; null for kinds without one.
    static const char16_t* labelText(int kind);
    // Frames still to be drawn as play cursors.
    const std::vector<std::uint32_t>& playPositions() const { return playPositions_; }
    // Old names of the zoom levels, kept for the pane's callers.
    int zoomX() const { return zoomLevel_; }
    int zoomY() const { return boost_; }
    const MvUi::Rect& rect(int kind) const { return labelBoxes_[std::size_t(kind)]; }

    struct Colors {
        MvUi::Color wave{0, 255, 0, 255}, labelText{255, 255, 255, 255}, xfadeFill{127, 127, 127, 255},
            xfadeFrame{255, 255, 255, 255}, loopFill{255, 0, 0, 255}, sliceFill{255, 255, 0, 255},
            sliceFrame{0, 0, 255, 255}, overlayStart{255, 255, 255, 255}, overlayEnd{255, 255, 255, 255};
    };
    const Colors& colors() const { return colors_; }

  private:
    // Painting (SampleViewPaint.cpp); update in local coordinates.
    void paint(MvUi::DrawContext& context, const MvUi::Rect& update);
    void drawWave(MvPlug::Wave& wave, MvUi::DrawContext& context, const MvUi::Rect& update);
    void drawFromPeaks(MvPlug::Wave& wave, MvUi::DrawContext& context, double x0, double x1);
    void drawFromSamples(MvPlug::Wave& wave, MvUi::DrawContext& context, double x0, double x1);
    bool drawMarker(std::uint32_t frame, MvUi::DrawContext& context, const MvUi::Rect& update, int kind);
    void drawCrossfade(MvUi::DrawContext& context, const MvPlug::Loop& loop);
    void drawOverlay(MvUi::DrawContext& context, const MvUi::Rect& update, const MvPlug::Loop& loop);
    MvUi::Rect labelRect(int kind, double x) const;

    // Mouse (SampleViewMouse.cpp).
    int startDrag(const MvUi::Point& where, MvUi::ButtonState buttons);
    void dragTo(const MvUi::Point& where, MvUi::ButtonState buttons);
    void dragSliceStart(MvPlug::Loop& sel, std::uint32_t f, bool alt);
    void dragSliceEnd(MvPlug::Loop& sel, std::uint32_t f, bool alt);
    void setGroupOffset(std::uint32_t f);
    bool altDoubleClick(const HandleProbe& hit, std::uint32_t f);

    // Following (SampleView.cpp).
    void onEvent(const Event& e);
    void showPosition(std::uint32_t frame, bool zoom);
    MvPlug::Loop* selectedLoop() const;
    bool xfadeShown() const;
    double xfadeValue() const;
    // Visible part and invalidation in local coordinates.
    MvUi::Rect visibleLocal();
    void invalidLocal(const MvUi::Rect& r);
    void setCursor(int type);
    double height() const { return viewRect.getHeight(); }

    bool overlay_ = false;
    int zoomLevel_ = 0;
    int boost_ = 0;
    Editor& editor_;
    SampleEditor& pane_;
    MvLib::SharedRef<MvUi::Control> xfadeSizeControl_;
    std::array<std::uint32_t, kHandleKinds> handleCache_{};
    std::array<MvUi::Rect, kHandleKinds> labelBoxes_{};
    MvPlug::Wave* wave_;
    std::vector<std::uint32_t> playPositions_;
    std::uint32_t dirtyFirst_ = std::uint32_t(-1), dirtyLast_ = 0;
    double grabOffset_ = 0;
    double scale_ = 1.0;
    double framesPerPixel_ = 1.0;
    WaveSelection::Subscription waves_;
    LoopSelection::Subscription loops_;
    Notifier<const Event>::Subscription events_;
    int dragHandle_ = 0;
    int drawnLoopMode_ = 0;
    Colors colors_;
    MvLib::SharedRef<MvUi::Font> labelFont_;
    float rateRatio_ = 1.0f;
    bool auditioning_ = false;
};

}  // namespace ZV::Ui
