#pragma once
// The keyboard mapper's key map: 128 keys across, 128 velocities up, and a
// strip of piano keys along the bottom that plays the key pressed. Here are
// its coordinates, the audition strip, the drop state and the mapping of
// dropped waves and wave matrices.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/view/Frame.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/WaveMatrix.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/panes/ZoomPane.h"

namespace MvUi {
class DragContainer;
class OffscreenContext;
class Style;
}  // namespace MvUi

namespace ZV::Ui {
class KeyboardMapperPane;
}

namespace ZV::Ui::KeyboardMapper {

struct KeyVelocity {
    std::int8_t key = 0;
    std::int8_t velocity = 0;  // -1: below the map, in the strip
};

// What one drop on the map made, for the token remapping that may follow:
// only the drop's splits are laid out again, whatever group took them.
struct DroppedSplits {
    std::u16string name;  // of the first dropped wave or matrix
    // One group per split the drop made. From a new group (or its velocity
    // layers) these are those groups, which stand in the program; from an
    // existing group they are cut out of it and stand nowhere.
    std::vector<MvLib::SharedRef<Group>> made;
    bool madeInProgram = false;
    // The existing group that took the drop, and what it held before.
    MvLib::SharedRef<Group> receiver;
    Group::Splits splitsBefore;
    KeyRange rangeBefore, fadeBefore;
};

// The channel the strip plays on (16: all channels, which sends on the
// first) and the transpose between shown and played keys.
struct MidiChannelRecord {
    std::uint8_t channel = 16;
    std::int8_t transpose = 0;
};

bool isWhiteKey(int key);

// Every group of the selection's container whose key range holds the key is
// selected (the selection cleared first when exclusive and one is found);
// the number of such groups.
int selectGroupsAtKey(GroupSelection& selection, int key, bool exclusive);
int deselectGroupsAtKey(GroupSelection& selection, int key);
// The splits of the groups together.
int countSplits(const std::vector<MvLib::SharedRef<Group>>& groups);

class MapView : public ZoomedView, public MvUi::ControlListener {
  public:
    using WaveList = std::vector<MvLib::SharedRef<MvPlug::Wave>>;
    using MatrixList = std::vector<MvLib::SharedRef<WaveMatrix>>;
    static constexpr double kStripHeight = 28;
    static constexpr int kViewTag = int(0x4B4D5056);  // 'KMPV'

    // The mapper pane (may be null in tests) gives the drop toggles and
    // the grid flag.
    explicit MapView(Editor& editor, KeyboardMapperPane* mapper = nullptr);
    ~MapView() override;

    // ---- Geometry and zoom (KeyMapGeometry.cpp) --------------------------
    MvUi::Point& getPreferredSize(MvUi::Point& out) override;
    void onSizeChanged() override;
    void attached(MvUi::ViewContainer* parent) override;
    void zoom(int dx, int dy) override;
    void changeZoom(double dx, double dy);
    MvUi::Point zoomedPoint(const MvUi::Point& p, const MvUi::Point& oldSize) override;
    void saveState(MvUi::ViewState& state) override;
    void restoreState(const MvUi::ViewState& state) override;
    void valueChanged(MvUi::Control*) override {}

    int keyToX(int key) const;
    int velocityToY(int velocity) const;
    int xToKey(double x) const;
    int yToVelocity(double y) const;
    KeyVelocity pointToKeyVelocity(double x, double y) const;
    MvUi::Rect keyRect(int key) const;
    MvUi::Rect rangeRect(int lowKey, int highKey, int lowVelocity, int highVelocity) const;
    MvUi::Rect groupRect(const Group& group) const;
    int shownKey(int key) const { return key + midi.transpose; }
    int keyFromShownKey(int shown) const { return shown - midi.transpose; }

    // ---- Painting (KeyMapView.cpp) ----------------------------------------
    void applyStyle(const MvUi::Style& style) override;
    void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    void drawGroup(const Group& g, MvUi::DrawContext& context, const MvUi::Rect& update, bool selected);
    // A name on the map: drawn only inside its box, whole or shortened, and
    // never over a name placed before it in this paint.
    struct Label {
        const Group* group = nullptr;
        int split = -1;  // index in the group's splits; -1 the group's own name
        MvUi::Rect box;  // where the layout puts the text; it is cut there
        MvUi::Rect ink;  // what the text covers
        std::u16string text;
        bool vertical = false;
        MvUi::TextAlign align = MvUi::kLeftText;
    };
    std::vector<Label> labels;  // of the last paint
    void placeLabels(MvUi::DrawContext& context, const Program& program);
    const Label* labelOf(const Group& g, int split) const;
    void drawLabel(MvUi::DrawContext& context, const Label& l);
    // A voice of the current slot plays the group within the keys and
    // velocities; read from the engine's display records.
    bool isSounding(const Group& g, const KeyRange& range) const;
    void onIdle() override;
    // The current slot's channel and transpose into midi.
    void followSlot();
    bool showsGrid() const;

    // ---- Mouse and keys (KeyMapEditing.cpp) ------------------------------
    struct Hit {
        int kind = 0;
        Group* group = nullptr;
        int split = -1;  // index in the group's split list
    };
    Hit handleAt(const MvUi::Point& p, int buttons) const;
    int groupHandleAt(const MvUi::Point& p, int buttons, int key, const Group& g, int& split) const;
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseExited(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    using ZoomedView::onWheel;
    bool onWheel(const MvUi::Point& where, double distance, const MvUi::ButtonState& buttons) override;
    int onKeyDown(const MvUi::KeyCode& key) override;
    void moveSelectedGroups(int dk, int dv);
    void setHandleCursor(int kind);
    // Hooks the shell fills: the split menu at a key and velocity, the wave
    // dialog of the selected split.
    std::function<void(int key, int velocity)> showSplitMenu;
    std::function<void()> openWavesForSplit;

    // ---- Drags over the view (KeyMapView.cpp) ----------------------------
    int onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDragMove(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDrop(MvUi::DragContainer* data, const MvUi::Point& where) override;
    void onDragLeave(MvUi::DragContainer* data, const MvUi::Point& where) override;

    // ---- Audition strip -------------------------------------------------
    // A press in the strip with the button modifiers.
    void press(const MvUi::Point& where, MvUi::ButtonState modifiers);
    void playKey(int key, int velocity);
    void stopKey();

    // ---- Drops ----------------------------------------------------------
    // The caller has opened the change scope of the wave list (kind 6).
    void dropWaves(const WaveList& waves, double x, double y);
    void dropMatrixes(const MatrixList& matrices, double x, double y);
    // Lays the items into dropGroup (DropLayout.cpp); in mode 1 it also
    // enters dropGroup in the current program. The new splits are made
    // on a copy first; the mutex is held only to swap them in.
    virtual void layoutWaves(const WaveList& waves);
    virtual void layoutMatrixes(const MatrixList& matrices);
    // The "Layout slices?" question for one sliced wave, then the layout
    // into g.
    void askLayoutSlices(Group& g, const WaveList& waves, int low, int high, int spacing, bool fixed);

    Editor& editor;
    KeyboardMapperPane* mapper;
    double zoomX = 0;
    double zoomY = 1;
    double keyWidth = 10;
    double velocityHeight = 127;
    std::uint8_t playedKey = 255;
    std::uint8_t playedVelocity = 0;
    MidiChannelRecord midi;

    MvUi::Rect hoverMarker;
    MvUi::Rect rubberBand;
    MvUi::Point pressPoint;
    std::int8_t pointerKey = -1, pointerVelocity = -1;
    int dragHandle = 0;
    std::uint32_t channelActivity = 0;
    bool keepHighKey = false;
    int layerCount = 0;
    MvLib::SharedRef<MvUi::OffscreenContext> keyboardCache;
    // How many times the strip was painted into the cache.
    int keyboardBuilds = 0;

    MvLib::SharedRef<MvUi::Font> viewFont;
    MvUi::Color textColor, activeTextColor, whiteKeyFrame, whiteKeyFill, blackKeyFrame, blackKeyFill,
        groupFrame, groupFill, activeGroupFrame, activeGroupFill, gridColor, gridTextColor;

    int dropMode = 0;  // 0 none, 1 a new group, 2 the group under the pointer
    MvLib::SharedRef<Group> dropGroup;
    MvUi::Point dropPoint;
    KeyVelocity dropPosition;
    // The mapper pane's toggles: "map-force-fixed", "map-velocity",
    // "map-high-to-low", "map-autoremap".
    struct Toggles {
        bool forceFixed = false;
        bool velocity = false;
        bool highToLow = false;
        bool autoRemap = false;
    } toggles;
    // The toggles as the mapper shows them (with the drag modifiers), else
    // the fields above.
    bool toggle(int tag) const;
    // Runs the auto-mapper over what a drop made; set by the mapper pane.
    std::function<void(const DroppedSplits&)> autoMapDropped;

  private:
    template <typename List, typename RootOf, typename Layout>
    void drop(const List& items, double x, double y, RootOf rootOf, Layout layout);
    void sendNote(std::uint8_t status, int key, int velocity);
    void invalidateKey(int key);
    void onEvent(const Event& e);
    void buildKeyboard(double width);
    // Own coordinates to the parent's, for invalidation.
    void invalidateLocal(MvUi::Rect r);
    void newGroupAt(int key, int velocity);
    // The live group's range, fades and split keys from the staged copy,
    // as relaxed stores: voices read them while the drag runs.
    void publish(Group& live) const;
    MvUi::Point local(const MvUi::Point& p) const;
    int acceptedKind(MvUi::DragContainer* data) const;
    // A zoom step without an anchor (the pane's buttons) keeps the selected
    // split or group in view when it showed, else the middle of the view.
    bool keepSelectionInView(const ZoomRecord& record);

    ProgramSelection::Subscription programs_;
    GroupSelection::Subscription groups_;
    SplitSelection::Subscription splits_;
    Notifier<const Event>::Subscription events_;
    Group staged_;
    int dragSplit_ = -1;  // the split whose start or root a drag moves
};

}  // namespace ZV::Ui::KeyboardMapper
