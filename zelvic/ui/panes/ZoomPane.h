#pragma once
// Zoomable content views and the scroll pane with zoom buttons around one.
// The view keeps no zoom factor: each subclass owns its levels. A zoom step
// keeps the content under the anchor (or the middle of the viewport) in
// place while the view changes size.
#include "mvui/controls/ControlListener.h"
#include "mvui/panes/ScrollPane.h"
#include "mvui/view/View.h"

namespace ZV::Ui {

// Sent by the pane's buttons to its content view.
extern const char kMsgZoomInX[];
extern const char kMsgZoomInY[];
extern const char kMsgZoomOutX[];
extern const char kMsgZoomOutY[];

class ZoomedView : public MvUi::View {
  public:
    // Exists only on the stack of one zoom step; the view points at it
    // meanwhile, and never after, also when the step throws.
    struct ZoomRecord {
        ZoomRecord(ZoomedView& view, const MvUi::Point& oldSize, const MvUi::Rect& oldVisible,
                   const MvUi::Point& anchor);
        ~ZoomRecord();
        ZoomRecord(const ZoomRecord&) = delete;
        ZoomRecord& operator=(const ZoomRecord&) = delete;

        MvUi::Point oldSize;
        MvUi::Rect oldVisible;
        MvUi::Point anchor;  // (0, 0): none
        ZoomedView* view;
    };

    ZoomedView();
    ~ZoomedView() override;

    using View::onWheel;
    // A whole notch zooms (Shift swaps the axes, Control takes both); less
    // than a notch is left to the scroll pane around the view.
    bool onWheel(const MvUi::Point& where, const int& axis, double distance,
                 const MvUi::ButtonState& buttons) override;
    void onSizeChanged() override { updateZoomedSize(); }
    int notify(MvUi::Notified* sender, const char* message) override;

    // Changes the subclass's levels by the step counts, clamped to its own
    // range, and ends with zoomChanged(). Runs only inside zoomBy().
    virtual void zoom(int dx, int dy) = 0;
    // Where a point of the old size lies now.
    virtual MvUi::Point zoomedPoint(const MvUi::Point& p, const MvUi::Point& oldSize);

    // One zoom step; positive counts zoom in.
    void zoomBy(int dx, int dy, const MvUi::Point& anchor);
    void zoomChanged();
    // Subclasses that replace onSizeChanged call it from theirs.
    void updateZoomedSize();
    const ZoomRecord* zoomRecord() const { return record_; }

  private:
    MvUi::Rect visiblePart();

    ZoomRecord* record_ = nullptr;
};

class ZoomScrollPane : public MvUi::ScrollPane, MvUi::ControlListener {
  public:
    enum : int { kZoomInXTag = 0, kZoomInYTag = 1, kZoomOutXTag = 2, kZoomOutYTag = 3 };

    explicit ZoomScrollPane(MvUi::View* content);
    ~ZoomScrollPane() override;
    // One reference, for the caller.
    static ZoomScrollPane* create(MvUi::View* content);

    // A button acts on its pressed report only, so one click is one step.
    void valueChanged(MvUi::Control* control) override;
};

}  // namespace ZV::Ui
