// The panel of every control in an editor on the maker's base. Each report
// is written to standard error as "report tag=T value=V [file=PATH]"; a right
// click is undone by the listener, and on the plain control it opens a menu
// whose answer is written as "menu command=N".
#include <cstdio>

#include "podo/gui/tests/Panel.h"
#include "sys/vstsdk/Entry.h"

namespace {

class PanelEditor : public podoVSTEditor {
  public:
    explicit PanelEditor(podoVST* e) : podoVSTEditor(e) {
        rect = {0, 0, PodoPanel::kHeight, PodoPanel::kWidth};
    }
    ~PanelEditor() override { close(); }
    bool onOpen(void*) override {
        PodoPanel::build(*frame, this);
        return true;
    }
    void onControlChanged(VSTGUI::CDrawContext*, VSTGUI::CControl* c, int32_t& tag, float& value) override {
        auto* v = dynamic_cast<vgcCommon*>(c);
        const char* file = v ? v->getDroppedFile() : nullptr;
        std::fprintf(stderr, "report tag=%d value=%.3f%s%s\n", tag, double(value), file ? " file=" : "",
                     file ? file : "");
        std::fflush(stderr);
        if (value >= 0) return;
        c->setValue(-1 - value);
        if (tag != 8) return;
        VSTGUI::CPoint p;
        frame->getCurrentLocation(p);
        podoMenu menu(window);
        auto* sub = new podoMenu(window);
        sub->append(0, 21, "&Inner");
        menu.append(0, 1, "&Copy");
        menu.append(kPodoMenuGrayed, 2, "&Paste");
        menu.appendSeparator();
        menu.appendSubmenu(0, sub, "&Assign");
        menu.append(kPodoMenuColumnBreak | kPodoMenuChecked, 4, "&Reverse");
        const int32_t command = menu.track(p.h, p.v);
        std::fprintf(stderr, "menu command=%d\n", command);
        std::fflush(stderr);
    }
};

class PanelPlugin : public podoVSTEffect {
  public:
    explicit PanelPlugin(audioMasterCallback m) : podoVSTEffect(m, 1, 9) {
        new PanelEditor(this);  // the effect owns its editor
    }
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new PanelPlugin(audioMaster);
}
