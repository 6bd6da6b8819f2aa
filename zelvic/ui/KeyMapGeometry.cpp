/*
 * Converts between keys, velocities and pixels for the key map, and plays the piano strip below
 * it. onSizeChanged sets keyWidth and mapHeight, on which all the conversions rest, so it has to
 * run before they give useful results. A press goes through xToKey to playKey, which ends the
 * sounding note before it starts another and sends both through sendNote to the engine. playedKey
 * holds the sounding key, or 255 for none.
 */
#include "zelvic/ui/KeyMapGeometry.h"

#include <algorithm>
#include <cmath>

#include "zelvic/engine/Zelvic.h"

namespace ZV::Ui::KeyboardMapper {

bool isWhiteKey(int key) {
    // The second modulo brings negative keys into 0 to 11: -1 % 12 is -1, and adding 12 gives 11,
    // a white key.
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
        if (count == 0 && exclusive) selection.clear();
        if (selection.setIndex(int(i), false)) selection.notify();
        ++count;
    }
    return count;
}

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

MapView::MapView(Editor& editor) : editor(editor) {
    // A listener holds the view as a plain pointer; the subscriptions end
    // with the view.
    programs_ = editor.programs.listen([this](ProgramSelection&) { invalidate(); });
    groups_ = editor.groups.listen([this](GroupSelection&) { invalidate(); });
}

MapView::~MapView() = default;

// ---- Geometry ------------------------------------------------------------------

void MapView::onSizeChanged() {
    const double w = viewRect.getWidth();
    // At factor 0 a view 640 pixels wide gives keys of 5 pixels; at factor 3 each key is 30
    // pixels, whatever the width.
    keyWidth = zoomFactor == 0 ? w / 128 : zoomFactor * 10;
    mapHeight = viewRect.getHeight() - kStripHeight;
    updateZoomedSize();
}

void MapView::zoom(int dx, int) {
    // Horizontal levels only: whole key widths of 10 pixels, 0 fitting the view.
    zoomFactor = std::clamp(zoomFactor + dx, 0.0, 12.0);
    zoomChanged();
}

MvUi::Point MapView::zoomedPoint(const MvUi::Point& p, const MvUi::Point& oldSize) {
    const double h = viewRect.getHeight();
    const double x = oldSize.x != 0 ? p.x * viewRect.getWidth() / oldSize.x : p.x;
    // Only the map part scales, as the strip keeps its height. From height 128 to 228, y = 50
    // becomes 50 * 200 / 100 = 100. The tests on the old size avoid a division by zero.
    const double y = oldSize.y != kStripHeight ? p.y * (h - kStripHeight) / (oldSize.y - kStripHeight) : p.y;
    return MvUi::Point(x, y);
}

int MapView::keyToX(int key) const {
    return int(std::floor(key * keyWidth));
}

int MapView::velocityToY(int velocity) const {
    // Velocity 127 lies at the top, y = 0, and velocity 0 at mapHeight.
    return int(std::floor((1.0 - velocity / 127.0) * mapHeight));
}

int MapView::xToKey(double x) const {
    if (keyWidth <= 0) return 0;
    return std::clamp(int(std::trunc(x / keyWidth)), 0, 127);
}

int MapView::yToVelocity(double y) const {
    // The map's last line still belongs to velocity 0; only a point below it is in the strip. With
    // mapHeight 254, y = 127 gives 63.5 and so 63.
    if (y > mapHeight) return -1;
    if (mapHeight <= 0) return 127;
    return std::clamp(int(std::trunc(127.0 - std::max(y, 0.0) / mapHeight * 127.0)), 0, 127);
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
    // The right edge includes the whole high key. The extra pixel at the bottom keeps a range of a
    // single velocity one pixel high.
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
    if (where.y > mapHeight + 16 && !isWhiteKey(key)) {
        // Takes the nearer white neighbour: with keys 10 wide, x = 13 on key 1 gives key 0 and x =
        // 18 gives key 2. Both neighbours of a black key are white, and keys 0 and 127 are white
        // too, so the result stays in range.
        const double left = keyToX(key);
        key = where.x - left < left + keyWidth - where.x ? key - 1 : key + 1;
    }
    playKey(key, velocity);
}

void MapView::playKey(int key, int velocity) {
    // Staying on the same key does not strike it again. Passing 255 ends the sounding note and
    // starts none.
    if (key == playedKey) return;
    stopKey();
    if (key >= 255) return;
    sendNote(0x90, key, velocity);
    invalidateKey(key);
    playedKey = std::uint8_t(key);
    playedVelocity = std::uint8_t(velocity);
}

void MapView::stopKey() {
    if (playedKey >= 255) return;
    sendNote(0x80, playedKey, 0);
    invalidateKey(playedKey);
    playedKey = 255;
}

void MapView::sendNote(std::uint8_t status, int key, int velocity) {
    // A key outside 0 to 127 after the transpose always lands in 128 to 255 as a byte and is
    // dropped: key 3 with transpose 5 gives -2, which is 254.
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
    // Widened by a key on both sides so the neighbours are repainted too, then shifted, since
    // keyRect counts from the view's own corner.
    r.left -= keyWidth;
    r.right += keyWidth;
    r.offset(viewRect.getTopLeft());
    invalidRect(r);
}

}  // namespace ZV::Ui::KeyboardMapper
