#pragma once
// The sampler panel's grid and its level block. The two input meters and
// the threshold slider stand beside the recorder's switches, which come two
// to a row; the block is as tall as the panel's other rows leave, up to the
// meters' picture, so that at the default window's height no row has to
// shrink under its controls.
#include "mvui/controls/Sliders.h"
#include "mvui/controls/Switch.h"
#include "mvui/view/Layout.h"

namespace ZV::Ui {

// A view of the level block: the grid gives it its height.
class LevelBlockView {
  public:
    virtual ~LevelBlockView() = default;
    // The height it looks best at; 0 when any height will do.
    virtual double fullHeight() { return 0; }

    double blockHeight = 0;
};

// An input meter that shows its ten steps at any height from ten lamps up:
// below its picture's height it leaves lamps out, never steps.
class LevelMeter : public MvUi::VuMeter, public LevelBlockView {
  public:
    // The picture's lamps stand this many pixels apart, three to a step.
    static constexpr int kLampPitch = 4;

    explicit LevelMeter(int tag) : MvUi::VuMeter(tag) {}
    static MvLib::SharedRef<LevelMeter> create(int tag);

    MvUi::Point& getPreferredSize(MvUi::Point& out) override;
    void draw(MvUi::DrawContext& context) override;
    double fullHeight() override;
};

// The threshold slider, as wide as its handle.
class LevelSlider : public MvUi::Slider, public LevelBlockView {
  public:
    using MvUi::Slider::Slider;
    static MvLib::SharedRef<LevelSlider> create(MvUi::ControlListener* listener, int tag);

    MvUi::Point& getPreferredSize(MvUi::Point& out) override;
};

// The panel's 5 × 8 grid: the level block spans the first three rows of the
// first three columns, the switches take the last two. It prefers the
// meters whole; laid out, the block takes what height the other rows leave.
class SamplerGrid : public MvUi::GridBagLayout {
  public:
    static constexpr int kColumns = 5, kRows = 8, kBlockRows = 3;

    SamplerGrid() : MvUi::GridBagLayout(kColumns, kRows) {}
    MvUi::Point& getPreferredSize(MvUi::Point& out, MvUi::ViewContainer* container, Child first,
                                  Child end) override;
    void layout(MvUi::ViewContainer* container, Child first, Child end) override;

  private:
    // The grid's preferred size with the block at that height.
    MvUi::Point sizeWith(double block, MvUi::ViewContainer* container, Child first, Child end);
};

}  // namespace ZV::Ui
