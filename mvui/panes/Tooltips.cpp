#include "mvui/panes/Tooltips.h"

#include "mvui/view/Frame.h"

namespace MvUi {

Tooltips::Tooltips(Frame& frame) : frame_(frame.selfToken()) {}

Tooltips::~Tooltips() = default;

MvLib::SharedRef<Frame> Tooltips::getFrame() const {
    if (std::shared_ptr<Frame*> cell = frame_.lock(); cell && *cell) return MvLib::SharedRef<Frame>(*cell);
    return nullptr;
}

}  // namespace MvUi
