#pragma once
// The gallery's pages: each places controls in their states on a board of
// a fixed size. A page may act on its controls once the window is open
// (a press held down, the focus given).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mvui/view/Frame.h"

namespace Gallery {

// A container that keeps its children where the page put them.
class Board : public MvUi::ViewContainer {
  public:
    Board(double width, double height) : size_(width, height) {}
    void layout() override {}
    MvUi::Point& computePreferredSize(MvUi::Point& out) override { return out = size_; }
    void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override {
        ViewContainer::drawRect(context, update);
        ++draws;
    }
    // Adds a caption and, below it, the view at (x, y) with its size; a
    // view of size 0 takes the size of its picture once styled (fit),
    // centred under its caption.
    void place(double x, double y, const char16_t* caption, MvUi::View* view, double w, double h,
               double captionWidth = 0);
    void fit();

    int draws = 0;

  private:
    MvUi::Point size_;
    std::vector<std::pair<MvUi::View*, double>> fitted_;  // and the column width
};

struct Page {
    std::string name;
    double width, height;
    std::function<void(Board&)> build;
    // Runs after the skin is applied and the window is open.
    std::function<void(MvUi::Frame&, Board&)> act;
};

const std::vector<Page>& pages();

}  // namespace Gallery
