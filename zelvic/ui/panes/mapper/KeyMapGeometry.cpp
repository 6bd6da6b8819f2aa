/*
 * Converts between pixels and keys or velocities for the map, keeps its zoom and scroll position,
 * and plays notes from the piano strip. keyWidth and velocityHeight are set in onSizeChanged, and
 * the coordinate methods read them, so results are valid only for the last size seen there. A zoom
 * change goes through changeZoom, then the resize, which scrolls to the selection or falls back to
 * the base class handling. A press in the strip passes from press to playKey to sendNote, with
 * playedKey remembering the one note to release.
 */
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"

#include <algorithm>
#include <cmath>

#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/panes/mapper/KeyboardMapperPane.h"

namespace ZV::Ui::KeyboardMapper {

// The double modulo keeps negative keys in 0 to 11: -1 gives 11, a white key, where a plain %
// would give -1.
bool isWhiteKey(int key) {
    switch (((key % 12) + 12) % 12) {
        case 0:
        case 2:
        case 4:
        case 5:
        case 7:
        case 9:
        case 11:
            return true;
        default:
            return false;
    }
}

namespace {

bool holdsKey(const Group& g, int key) {
    return g.range.lowKey <= key && g.range.highKey >= key;
}

}  // namespace

int selectGroupsAtKey(GroupSelection& selection, int key, bool exclusive) {
    int count = 0;
    const auto& groups = *selection.container;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!holdsKey(*groups[i], key)) continue;
        // Clearing waits for the first hit, so a key that no group holds leaves the selection as
        // it was.
        if (count == 0 && exclusive) selection.clear();
        if (selection.setIndex(int(i), false)) selection.notify();
        ++count;
    }
    return count;
}

// The count covers each group holding the key, whether or not it was selected before.
int deselectGroupsAtKey(GroupSelection& selection, int key) {
    int count = 0;
    const auto& groups = *selection.container;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!holdsKey(*groups[i], key)) continue;
        selection.deselect(groups[i].get());
        ++count;
    }
    return count;
}

MapView::MapView(Editor& editor, KeyboardMapperPane* mapper)
    : editor(editor),
      mapper(mapper),
      viewFont(&MvUi::kDefaultFont),
      textColor(MvUi::kWhiteColor),
      activeTextColor(MvUi::kWhiteColor),
      whiteKeyFrame(MvUi::kBlackColor),
      whiteKeyFill(MvUi::kWhiteColor),
      blackKeyFrame(MvUi::kGreyColor),
      blackKeyFill(MvUi::kBlackColor),
      groupFrame(MvUi::kRedColor),
      groupFill(MvUi::kGreenColor),
      activeGroupFrame(MvUi::kYellowColor),
      activeGroupFill(MvUi::kBlueColor),
      gridColor(MvUi::kWhiteColor),
      gridTextColor(MvUi::kWhiteColor) {
    setId("keymap-view");
    setTransparent(true);
    setFocusable(true);
    setWantsIdle(true);
    // saveState and restoreState store and find the view's values under this tag.
    tag = kViewTag;
    setSavesState(true);
    // A listener holds the view as a plain pointer; the subscriptions end
    // with the view.
    programs_ = editor.programs.listen([this](ProgramSelection&) { invalidate(); });
    groups_ = editor.groups.listen([this](GroupSelection&) { invalidate(); });
    // A split change repaints only the current group's rectangle; with no current group the whole
    // view is marked dirty.
    splits_ = editor.splits.listen([this](SplitSelection&) {
        if (!this->editor.groups.empty() && this->editor.groups.currentElement())
            invalidateLocal(groupRect(*this->editor.groups.currentElement()));
        else
            setDirty(true);
    });
    events_ = editor.listen([this](const Event& e) { onEvent(e); });
}

MapView::~MapView() {
    // The subscriptions end in the reverse of the order they were made, while all members still
    // exist.
    events_ = {};
    splits_ = {};
    groups_ = {};
    programs_ = {};
}

// ---- Geometry ------------------------------------------------------------------

// At the first vertical level the map takes the height it is given, as
// the first horizontal level takes the width, so that the keyboard strip
// under it is always whole; it scrolls only in a pane too low for the strip
// and a small map.
constexpr double kSmallestFittedMap = 48;

MvUi::Point& MapView::getPreferredSize(MvUi::Point& out) {
    const double map = zoomY <= 1 ? kSmallestFittedMap : 127 * zoomY;
    // Only the map part scales with zoomY; the strip keeps its height. At zoomX 2 and zoomY 2 this
    // is 2560 by 254 + 28 = 282.
    return out = MvUi::Point(zoomX == 0 ? 128 : 1280 * zoomX, map + kStripHeight);
}

// zoomX 0 fits all 128 keys into the view's width; other levels give 10 pixels per key and level.
// Both measures must be set before keepSelectionInView, which scrolls with the new keyWidth.
void MapView::onSizeChanged() {
    const double w = viewRect.getWidth();
    keyWidth = zoomX == 0 ? w / 128 : zoomX * 10;
    velocityHeight = viewRect.getHeight() - kStripHeight;
    if (keyboardCache && keyboardCache->surfaceRect.getWidth() != w) keyboardCache = nullptr;
    // An anchor of 0, 0 stands for a zoom step without one. If the view could not be placed here,
    // updateZoomedSize takes over.
    if (const ZoomRecord* r = zoomRecord();
        r && r->anchor.x == 0 && r->anchor.y == 0 && keepSelectionInView(*r))
        return;
    updateZoomedSize();
}

// Returns false, having scrolled nothing, without a parent or a usable old width. Otherwise it
// centres the visible area on a key in the new scale; vertically it keeps the old middle.
bool MapView::keepSelectionInView(const ZoomRecord& record) {
    MvUi::ViewContainer* parent = getParent();
    if (!parent || record.oldSize.x <= 0) return false;
    MvUi::Rect now;
    parent->getVisibleRect(now, viewRect);
    const MvUi::Rect& o = record.oldVisible;
    // The keys of the selected split (up to the next split), else of the group.
    const Group* g = editor.groups.empty() ? nullptr : editor.groups.currentElement();
    const Program* program = editor.currentProgram;
    // The group is dereferenced only after its pointer is found among the current program's
    // groups.
    bool inProgram = false;
    if (g && program)
        for (const auto& each : program->groups()) inProgram |= each.get() == g;
    // A low of -1 means that no selection guides the view.
    double low = -1, high = -1;
    if (inProgram && g->muteValue() == 0) {
        low = g->range.lowKey;
        high = g->range.highKey;
        const int i = editor.splits.empty() ? -1 : editor.splits.current;
        if (i >= 0 && std::size_t(i) < g->splits().size()) {
            // A split reaches to the key before the next one, within the group's range: with
            // splits at 48 and 60, the first covers 48 to 59.
            low = std::max<int>(g->splits()[std::size_t(i)].key, g->range.lowKey);
            if (std::size_t(i) + 1 < g->splits().size())
                high = std::min<int>(g->splits()[std::size_t(i) + 1].key - 1, g->range.highKey);
        }
    }
    const double oldKey = record.oldSize.x / 128;
    double centreKey = (o.left + o.getWidth() / 2) / oldKey;
    // Only a selection that showed before the step pulls the view to it.
    if (low >= 0 && (high + 1) * oldKey > o.left && low * oldKey < o.right) centreKey = (low + high + 1) / 2;
    const MvUi::Point middle = zoomedPoint(MvUi::Point(0, o.top + o.getHeight() / 2), record.oldSize);
    const double left = centreKey * keyWidth - now.getWidth() / 2, top = middle.y - now.getHeight() / 2;
    makeRectVisible(MvUi::Rect(left, top, left + now.getWidth(), top + now.getHeight()));
    return true;
}

void MapView::attached(MvUi::ViewContainer* parent) {
    ZoomedView::attached(parent);
    // A fitted map takes its key width from the view's width, so joining a parent asks for a new
    // size.
    if (zoomX == 0) {
        keyboardCache = nullptr;
        notify(this, MvUi::kMsgRecomputeSize);
    }
}

void MapView::zoom(int dx, int dy) {
    changeZoom(dx, dy);
}

void MapView::changeZoom(double dx, double dy) {
    // The arguments are steps, not levels. Horizontal zoom may drop to 0, the fitted level, but
    // vertical zoom stops at 1.
    const double x = std::clamp(zoomX + dx, 0.0, 5.0), y = std::clamp(zoomY + dy, 1.0, 5.0);
    if (x == zoomX && y == zoomY) return;
    zoomX = x;
    zoomY = y;
    keyboardCache = nullptr;
    zoomChanged();
}

MvUi::Point MapView::zoomedPoint(const MvUi::Point& p, const MvUi::Point& oldSize) {
    const double h = viewRect.getHeight();
    const double x = oldSize.x != 0 ? p.x * viewRect.getWidth() / oldSize.x : p.x;
    // The strip does not scale, so it is taken off both heights: from height 155 to 282, y 100
    // becomes 100 * 254 / 127 = 200.
    const double y = oldSize.y != kStripHeight ? p.y * (h - kStripHeight) / (oldSize.y - kStripHeight) : p.y;
    return MvUi::Point(x, y);
}

void MapView::saveState(MvUi::ViewState& state) {
    int* out = state.allocate(tag, 3);
    // Only whole levels are stored, so a zoom of 1.5 comes back as 1.
    out[0] = int(std::trunc(zoomX));
    out[1] = int(std::trunc(zoomY));
    out[2] = showsGrid() ? 1 : 0;
}

void MapView::restoreState(const MvUi::ViewState& state) {
    const int* first = nullptr;
    const int* end = nullptr;
    if (!state.find(tag, first, end) || end - first < 2) return;
    // changeZoom adds its arguments, so the current level is subtracted to land on the stored one,
    // and its clamp bounds stored values too.
    changeZoom(first[0] - zoomX, first[1] - zoomY);
    // The third value is optional; without it the grid flag stays as it is.
    if (end - first >= 3 && mapper)
        mapper->setValueAndNotify(KeyboardMapperPane::kGrid, first[2] != 0 ? 1 : 0);
}

int MapView::keyToX(int key) const {
    return int(std::floor(key * keyWidth));
}

// Velocity runs upward while y runs down: 127 gives y 0, and 0 gives velocityHeight.
int MapView::velocityToY(int velocity) const {
    return int(std::floor((1.0 - velocity / 127.0) * velocityHeight));
}

int MapView::xToKey(double x) const {
    if (keyWidth <= 0) return 0;
    return std::clamp(int(std::trunc(x / keyWidth)), 0, 127);
}

int MapView::yToVelocity(double y) const {
    // The strip test comes first, so a point below the map gives -1 even when the map has no
    // height. Points above the map count as 127.
    if (y > velocityHeight) return -1;
    if (velocityHeight <= 0) return 127;
    return std::clamp(int(std::trunc(127.0 - std::max(y, 0.0) / velocityHeight * 127.0)), 0, 127);
}

KeyVelocity MapView::pointToKeyVelocity(double x, double y) const {
    return KeyVelocity{std::int8_t(xToKey(x)), std::int8_t(yToVelocity(y))};
}

MvUi::Rect MapView::keyRect(int key) const {
    const double left = keyToX(key);
    const double top = viewRect.getHeight() - kStripHeight;
    return MvUi::Rect(left, top, left + keyWidth, top + (isWhiteKey(key) ? 27 : 16));
}

MvUi::Rect MapView::rangeRect(int lowKey, int highKey, int lowVelocity, int highVelocity) const {
    // The higher velocity gives the top edge. The extra pixel keeps a range of a single velocity
    // from having no height.
    return MvUi::Rect(keyToX(lowKey), velocityToY(highVelocity), keyToX(highKey) + keyWidth,
                      velocityToY(lowVelocity) + 1);
}

MvUi::Rect MapView::groupRect(const Group& g) const {
    return rangeRect(g.range.lowKey, g.range.highKey, g.range.lowVelocity, g.range.highVelocity);
}

// ---- Audition strip ------------------------------------------------------------

void MapView::press(const MvUi::Point& where, MvUi::ButtonState modifiers) {
    const bool shift = modifiers & MvUi::kShift, ctrl = modifiers & MvUi::kControl;
    const int velocity = shift && ctrl ? 127 : shift ? 90 : ctrl ? 25 : 63;
    int key = xToKey(where.x);
    // The lower part of the strip shows white keys only.
    if (where.y > velocityHeight + 16 && !isWhiteKey(key)) {
        // A black key gives way to the nearer white neighbour: at keyWidth 10, key 61 starts at
        // 610, so x 613 plays 60 and x 616 plays 62. Every black key has a white key on both
        // sides.
        const double left = keyToX(key);
        key = where.x - left < left + keyWidth - where.x ? key - 1 : key + 1;
    }
    playKey(key, velocity);
}

void MapView::playKey(int key, int velocity) {
    // Staying on the same key does not strike it again. A key of 255 or more only releases the
    // sounding one.
    if (key == playedKey) return;
    stopKey();
    if (key >= 255) return;
    sendNote(0x90, key, velocity);
    invalidateKey(key);
    playedKey = std::uint8_t(key);
    playedVelocity = std::uint8_t(velocity);
}

void MapView::stopKey() {
    // 255 means that no key is held, so a repeated call sends nothing.
    if (playedKey >= 255) return;
    sendNote(0x80, playedKey, 0);
    invalidateKey(playedKey);
    playedKey = 255;
}

void MapView::sendNote(std::uint8_t status, int key, int velocity) {
    // The cast wraps negative notes to high values, so one test rejects both ends: key 0 with
    // transpose 5 becomes 251 and is dropped.
    const std::uint8_t note = std::uint8_t(key - midi.transpose);
    if (note >= 128 || velocity < 0 || velocity >= 128) return;
    // "All channels" has no status of its own: such notes go out on the first.
    const std::uint8_t channel = midi.channel < 16 ? midi.channel : 0;
    const auto event =
        MvPlug::MidiEvent::make(std::uint8_t(status | channel), note, std::uint8_t(velocity), 0, 0);
    Zelvic& z = editor.engine();
    // The queue belongs to the audio thread while it holds the mutex.
    Zelvic::Lock lock(z);
    z.processEvents(&event, 1);
}

void MapView::invalidateKey(int key) {
    MvUi::Rect r = keyRect(key);
    // The area takes in one key on each side, then moves from the view's own coordinates to the
    // parent's, which invalidRect is given.
    r.left -= keyWidth;
    r.right += keyWidth;
    r.offset(viewRect.getTopLeft());
    invalidRect(r);
}

}  // namespace ZV::Ui::KeyboardMapper
