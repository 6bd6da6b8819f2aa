#include "zelvic/ui/tests/EditorTestSupport.h"

#include "zelvic/ui/EditorDrop.h"

namespace UiTest {

ZV::Ui::DragTimer& ScriptedEditor::dragTimer() {
    if (!dragTimer_)
        dragTimer_ = std::shared_ptr<ZV::Ui::DragTimer>(new ZV::Ui::DragTimer,
                                                        [](ZV::Ui::DragTimer* t) { t->release(); });
    return *dragTimer_;
}

void ScriptedEditor::startDragTimer(MvUi::View* view) {
    dragTimer().add(view, view ? view->getFrame() : nullptr);
}

Fixture::Fixture() : editor(*plugin) {}
Fixture::~Fixture() = default;

}  // namespace UiTest
