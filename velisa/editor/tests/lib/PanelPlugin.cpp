// The panel of every control in a plug-in, for the host tool under Xvfb.
// Each report goes to standard error as "report tag=T value=V"; a right
// click is undone by the listener.
#include <cstdio>

#include "sys/vstsdk/AEffGUIEditor.h"
#include "sys/vstsdk/AudioEffectX.h"
#include "sys/vstsdk/Entry.h"
#include "velisa/editor/tests/Panel.h"

namespace {

using namespace VSTGUI;

class PanelEditor : public AEffGUIEditor, public CControlListener {
  public:
    explicit PanelEditor(AudioEffect* e) : AEffGUIEditor(e) {
        rect = {0, 0, VelisaPanel::kHeight, VelisaPanel::kWidth};
    }
    ~PanelEditor() override { close(); }
    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, VelisaPanel::kWidth, VelisaPanel::kHeight), parent, this);
        VelisaPanel::build(*frame, this);
        return true;
    }
    void close() override {
        if (frame) {
            frame->removeAll(true);
            delete frame;
            frame = nullptr;
        }
        AEffGUIEditor::close();
    }
    void valueChanged(CDrawContext*, CControl* c) override {
        std::fprintf(stderr, "report tag=%d value=%.3f\n", c->getTag(), double(c->getValue()));
        std::fflush(stderr);
        if (c->getValue() < 0) c->setValue(-1 - c->getValue());
    }
};

class PanelPlugin : public AudioEffectX {
  public:
    explicit PanelPlugin(audioMasterCallback m) : AudioEffectX(m, 1, 1) {
        new PanelEditor(this);  // the effect owns its editor
    }
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new PanelPlugin(audioMaster);
}
