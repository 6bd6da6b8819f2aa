#pragma once
// The keyboard mapper's key map: 128 keys across, 128 velocities up, and a
// strip of piano keys along the bottom that plays the key pressed. Here are
// its coordinates, the audition strip, the drop state and the mapping of
// dropped waves and wave matrices.
#include <cstdint>
#include <functional>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvui/Frame.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/WaveMatrix.h"
#include "zelvic/ui/Editor.h"
#include "zelvic/ui/ZoomPane.h"

namespace ZV::Ui::KeyboardMapper {

struct KeyVelocity {
    std::int8_t key = 0;
    std::int8_t velocity = 0;  // -1: below the map, in the strip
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

class MapView : public ZoomedView {
  public:
    using WaveList = std::vector<MvLib::SharedRef<MvPlug::Wave>>;
    using MatrixList = std::vector<MvLib::SharedRef<WaveMatrix>>;
    static constexpr double kStripHeight = 28;

    explicit MapView(Editor& editor);
    ~MapView() override;

    // ---- Geometry -------------------------------------------------------
    void onSizeChanged() override;
    void zoom(int dx, int dy) override;
    MvUi::Point zoomedPoint(const MvUi::Point& p, const MvUi::Point& oldSize) override;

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

    // ---- Audition strip -------------------------------------------------
    // A press in the strip with the button modifiers.
    void press(const MvUi::Point& where, MvUi::ButtonState modifiers);
    void playKey(int key, int velocity);
    void stopKey();

    // ---- Drops ----------------------------------------------------------
    // The caller has opened the change scope of the wave list (kind 6).
    void dropWaves(const WaveList& waves, double x, double y);
    void dropMatrixes(const MatrixList& matrices, double x, double y);
    // Lays the items into dropGroup; in mode 1 it also enters dropGroup in
    // the current program. Runs with the engine mutex held.
    virtual void layoutWaves(const WaveList& waves);
    virtual void layoutMatrixes(const MatrixList& matrices);

    Editor& editor;
    double zoomFactor = 0;
    double keyWidth = 0;
    double mapHeight = 0;
    std::uint8_t playedKey = 255;
    std::uint8_t playedVelocity = 0;
    MidiChannelRecord midi;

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
    // Runs the auto-mapper over the dropped groups; set by the mapper pane.
    std::function<void()> autoMapDropped;

  private:
    template <typename List, typename RootOf, typename Layout>
    void drop(const List& items, double x, double y, RootOf rootOf, Layout layout);
    void sendNote(std::uint8_t status, int key, int velocity);
    void invalidateKey(int key);

    ProgramSelection::Subscription programs_;
    GroupSelection::Subscription groups_;
};

}  // namespace ZV::Ui::KeyboardMapper
