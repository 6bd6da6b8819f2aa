#include "podo/gui/tests/Fixture.h"

#include "podo/gui/Controls.h"

namespace PodoGuiTest {

void Editor::onControlChanged(VSTGUI::CDrawContext* ctx, VSTGUI::CControl* c, int32_t& tag, float& value) {
    Report r{tag, value, ctx != nullptr, ""};
    // Every member of the family answers getDroppedFile; the kit's controls do not.
    if (auto* v = dynamic_cast<vgcCommon*>(c); v && v->getDroppedFile()) r.dropped = v->getDroppedFile();
    reports.push_back(r);
    if (change) change(c, tag, value);
}

}  // namespace PodoGuiTest
