#pragma once
// The graphic editor of the current wave matrix: a value plane of 0..127 on
// both axes cut into cells by the split points, with margins for the axis
// labels and for drops on whole rows and columns.
#include <cstdint>

#include "mvui/draw/DrawContext.h"
#include "mvui/draw/Font.h"
#include "zelvic/ui/panes/matrix/MatrixEditor.h"

namespace ZV::Ui {

// A Shift click on a cell: the rectangle from the selection's far corner (or
// its current cell) to the target, the target current.
void extendCellSelection(CellSelection& selection, CellPoint target);

class MatrixEditor::MatrixView : public ZoomedView {
  public:
    static constexpr std::int32_t kViewTag = 0x4D585056;  // "MXPV"
    static constexpr int kMaxZoom = 5;
    static constexpr std::uint8_t kOutside = 255;
    struct Value {
        std::uint8_t x = kOutside, y = kOutside;
        bool operator==(const Value&) const = default;
    };

    explicit MatrixView(PluginUi& ui);
    ~MatrixView() override;

    // Takes the room the scroll pane has, in both directions.
    int getExpandFlags() override { return 3; }
    MvUi::Point& getPreferredSize(MvUi::Point& out) override;
    void draw(MvUi::DrawContext& context) override { drawRect(context, viewRect); }
    void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onKeyDown(const MvUi::KeyCode& key) override;
    void applyStyle(const MvUi::Style& style) override;
    int onMouseEntered(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseExited(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    void onSizeChanged() override;
    void saveState(MvUi::ViewState& state) override;
    void restoreState(const MvUi::ViewState& state) override;
    void zoom(int dx, int dy) override;
    int notify(MvUi::Notified* sender, const char* message) override;
    int onDrop(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDragMove(MvUi::DragContainer* data, const MvUi::Point& where) override;
    void onDragLeave(MvUi::DragContainer* data, const MvUi::Point& where) override;
    void onIdle() override;

    // A point of the parent's space (as the handlers get it) on the value
    // plane; 255 in the margins.
    Value valueAt(const MvUi::Point& where) const;
    // The plane in view coordinates (left, top, right, bottom).
    const MvUi::Rect& plane() const { return plane_; }
    // The plane in the parent's space, as the view is drawn.
    MvUi::Rect planeInParent() const;

    int zoomX() const { return zoomX_; }
    int zoomY() const { return zoomY_; }
    bool dropHighlight() const { return dropHighlight_; }
    bool playing() const { return playing_; }
    int grabbed() const { return splitDrag_; }
    MvUi::DropSource* lastDrag() const { return drag_.get(); }

    MvUi::Color selectedFill{250, 100, 10, 100};
    MvUi::Color planeFill{250, 160, 10, 100};
    MvUi::Color selectedFrame{220, 70, 10, 200};
    MvUi::Color planeFrame{220, 130, 10, 200};
    MvUi::Color normalText{204, 204, 204, 255};
    MvUi::Color brightText{255, 255, 255, 255};

  private:
    WaveMatrix* matrix() const;
    void invalidatePlane();
    void repaint();
    // The split of an axis (index >= 1) within 3 of the value, or -1.
    int nearSplit(bool xAxis, int value) const;
    int dropWaves(MvUi::DragContainer& data, const MvUi::Point& local, Value v);
    int dropCell(MvUi::DragContainer& data, const MvUi::Point& local, Value v, MvUi::ButtonState modifiers);
    MvUi::Point local(const MvUi::Point& p) const {
        return MvUi::Point(p.x - viewRect.left, p.y - viewRect.top);
    }
    bool inPlane(const MvUi::Point& l) const {
        return l.x >= plane_.left && l.x < plane_.right && l.y >= plane_.top && l.y < plane_.bottom;
    }

    int splitDrag_ = 0;
    PluginUi& ui_;
    int zoomX_ = 0, zoomY_ = 0;
    std::uint32_t channelMarker_ = 0;
    MvLib::SharedRef<MvUi::Font> font_;
    MvUi::Point dragPoint_;
    MvUi::Rect plane_;
    Notifier<const Event>::Subscription events_;
    MatrixSelection::Subscription matrices_;
    CellSelection::Subscription cells_;
    // Positions of the grabbed splits in the threshold vector, -1 none.
    int grabbedX_ = -1, grabbedY_ = -1;
    Value hover_;
    bool dropHighlight_ = false;
    bool pressedOnSelected_ = false;
    bool playing_ = false;
    MvLib::SharedRef<MvUi::DropSource> drag_;
};

}  // namespace ZV::Ui
