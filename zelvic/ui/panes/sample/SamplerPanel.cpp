/*
 * Fits the level meters and the slider into the height that the sampler grid can spare.
 * SamplerGrid writes a trial height into its LevelBlockView children, whose getPreferredSize hands
 * it back, so the base grid's preferred size answers for that trial. layout searches these trials
 * and leaves the best height set before the base class places the children. A meter given less
 * than its picture's height then draws a selection of its lamps.
 */
#include "zelvic/ui/panes/sample/SamplerPanel.h"

#include <algorithm>

#include "mvui/view/ViewContainer.h"

namespace ZV::Ui {

using MvUi::Point;
using MvUi::Rect;

MvLib::SharedRef<LevelMeter> LevelMeter::create(int tag) {
    return MvLib::makeRef<LevelMeter>(tag);
}

Point& LevelMeter::getPreferredSize(Point& out) {
    MvUi::VuMeter::getPreferredSize(out);
    out.y = blockHeight;
    return out;
}

double LevelMeter::fullHeight() {
    return background ? background->getSize().y : 0;
}

// Leaves the drawing to the base class when the whole picture fits or its lamps don't divide
// evenly into the steps.
void LevelMeter::draw(MvUi::DrawContext& context) {
    if (!background) return;
    const int lamps = int(background->getSize().y) / kLampPitch;
    const int shown = int(viewRect.getHeight()) / kLampPitch;
    if (shown >= lamps || segments <= 0 || lamps % segments != 0) {
        MvUi::VuMeter::draw(context);
        return;
    }
    setValue(value);
    const int perStep = lamps / segments;
    // The same steps as the whole picture: the upper ones unlit.
    const int unlit = int(segments * (1 - getNormalizedValue()) + 0.5);
    for (int step = 0; step < segments; ++step) {
        // Each step its share of the lamps shown, drawn from its own first lamps.
        const int from = (step * shown + segments / 2) / segments;
        // Rounded running totals spread the lamps without gaps or overlaps. With 17 lamps shown
        // over 10 steps, step 0 gets lamps 0 and 1, step 1 gets lamp 2.
        const int to = ((step + 1) * shown + segments / 2) / segments;
        for (int i = from; i < to; ++i) {
            const int lamp = step * perStep + std::min(i - from, perStep - 1);
            const double top = viewRect.top + i * kLampPitch;
            background->draw(context, Rect(viewRect.left, top, viewRect.right, top + kLampPitch),
                             step < unlit ? 1 : 0, Point(0, lamp * kLampPitch), 1.0f);
        }
    }
}

MvLib::SharedRef<LevelSlider> LevelSlider::create(MvUi::ControlListener* listener, int tag) {
    return MvLib::makeRef<LevelSlider>(listener, tag);
}

Point& LevelSlider::getPreferredSize(Point& out) {
    MvUi::Slider::getPreferredSize(out);
    out.x = std::max(out.x, handleSize.x);
    out.y = blockHeight;
    return out;
}

namespace {
template <typename F>
void forBlock(MvUi::Layout::Child first, MvUi::Layout::Child end, F f) {
    for (auto it = first; it != end; ++it)
        if (auto* v = dynamic_cast<LevelBlockView*>(it->get())) f(*v);
}
}  // namespace

// The trial height stays set in the children afterwards, so callers must restore or replace it.
Point SamplerGrid::sizeWith(double block, MvUi::ViewContainer* container, Child first, Child end) {
    forBlock(first, end, [&](LevelBlockView& v) { v.blockHeight = block; });
    Point p;
    return MvUi::GridBagLayout::getPreferredSize(p, container, first, end);
}

Point& SamplerGrid::getPreferredSize(Point& out, MvUi::ViewContainer* container, Child first, Child end) {
    // The panel asks for its meters whole; the block keeps what it was given.
    double given = 0, full = 0;
    forBlock(first, end, [&](LevelBlockView& v) {
        given = v.blockHeight;
        full = std::max(full, v.fullHeight());
    });
    out = sizeWith(full, container, first, end);
    forBlock(first, end, [&](LevelBlockView& v) { v.blockHeight = given; });
    return out;
}

void SamplerGrid::layout(MvUi::ViewContainer* container, Child first, Child end) {
    // The tallest block, up to the meters' picture, that leaves every row
    // its preferred height; no shorter than the rows beside it.
    const double room = std::max(container->viewRect.getHeight(), sizeWith(0, container, first, end).y);
    double full = 0;
    forBlock(first, end, [&](LevelBlockView& v) { full = std::max(full, v.fullHeight()); });
    // Bisects whole heights. 0 is known to fit, as room is at least the size at 0, and tooTall
    // starts one past the limit. With a limit of 120, room 100 and 40 taken by other rows, it
    // tries 60, 90, 75, 67, 63, 61 and settles on 60.
    int fits = 0, tooTall = int(full > 0 ? full : room) + 1;
    while (tooTall - fits > 1) {
        const int mid = (fits + tooTall) / 2;
        (sizeWith(mid, container, first, end).y <= room ? fits : tooTall) = mid;
    }
    // The last trial may have been one that was too tall, so the chosen height is set again before
    // placing.
    sizeWith(fits, container, first, end);
    MvUi::GridBagLayout::layout(container, first, end);
}

}  // namespace ZV::Ui
