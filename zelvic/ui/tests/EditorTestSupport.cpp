/*
 * Builds what the editor's tests stand on: a sampler with its editor, a program made current in
 * both, and the queued MIDI events as text. Linking it also installs a check that fails the
 * running test when a selection tells its listeners under the engine mutex. The setup therefore
 * fills the sampler under the lock and selects only after letting it go.
 */
#include "zelvic/ui/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "mvplug/AudioPlugin.h"
#include "tests/support/Fixtures.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/core/SelectionSet.h"

namespace {

// In every test of the editor, a selection tells its listeners with the
// engine mutex free: they repaint and notify while the audio thread waits.
void expectEngineMutexFree() {
    if (MvPlug::AudioPlugin::Lock::heldByThisThread())
        ADD_FAILURE() << "a selection told its listeners while the engine mutex was held";
}
// The comma expression sets the hook during static initialization, before a test runs; a test that
// assigns its own hook replaces this check.
[[maybe_unused]] const bool kSelectionsChecked = (ZV::Ui::selectionTellsHook = &expectEngineMutexFree, true);

}  // namespace

namespace UiTest {

ZV::Ui::DragTimer& ScriptedEditor::dragTimer() {
    // The deleter calls release() instead of delete, giving up the reference that new made.
    if (!dragTimer_)
        dragTimer_ = std::shared_ptr<ZV::Ui::DragTimer>(new ZV::Ui::DragTimer,
                                                        [](ZV::Ui::DragTimer* t) { t->release(); });
    return *dragTimer_;
}

void ScriptedEditor::startDragTimer(MvUi::View* view) {
    dragTimer().add(view, view ? view->getFrame() : nullptr);
}

CurrentProgram::CurrentProgram(ZV::Zelvic& z, ZV::Ui::Editor& e, int groups)
    : program(MvLib::makeRef<ZV::Program>(u"P")) {
    for (int i = 0; i < groups; ++i)
        program->addGroup(MvLib::makeRef<ZV::Group>(u"G" + std::u16string(1, char16_t(u'0' + i))).get());
    slot = MvLib::makeRef<ZV::ProgramSlot>(0, program.get(), 0);
    perf = MvLib::makeRef<ZV::Performance>(u"Perf");
    perf->addSlot(slot.get());
    {
        // This scope must end before the selections below, which tell their listeners.
        ZV::Zelvic::Lock lock(z);
        z.addProgram(program.get());
        z.addPerformance(perf.get());
    }
    e.performances.selectItem(perf.get(), true);
    e.slots.select(0, true);
}

std::vector<std::string> queuedEvents(ZV::Zelvic& z) {
    std::vector<std::string> out;
    for (const auto& e : z.eventQueue()) {
        std::ostringstream s;
        s << std::hex << int(e.status) << std::dec << ' ' << int(e.data1) << ' ' << int(e.data2);
        out.push_back(s.str());
    }
    return out;
}

// The plugin is declared before the editor, so it exists when the editor is built and outlives it.
Fixture::Fixture() : editor(*plugin) {}
Fixture::~Fixture() = default;

}  // namespace UiTest
