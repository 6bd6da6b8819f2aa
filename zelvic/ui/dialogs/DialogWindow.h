#pragma once
// What the editor's own modal dialogs share: a frame opened as a dialog
// window over the editor's, titled and centred, whose session ends with a
// code (1 Ok, 2 Cancel) from its buttons or from Return and Escape; and
// the small view-building helpers of the editor's panes and dialogs.
#include <memory>
#include <string>

#include "mvui/view/Frame.h"
#include "mvui/view/FramePlatform.h"
#include "mvui/view/View.h"
#include "mvui/view/ViewContainer.h"

namespace ZV::Ui {

class PluginUi;

class ModalDialogFrame : public MvUi::Frame {
  public:
    explicit ModalDialogFrame(MvUi::Layout* layout);
    ~ModalDialogFrame() override;

    // Opens the window at the preferred size, owned by the editor's window
    // (or without owner while the editor is closed), titled and centred over
    // it; runs the session and closes the window. True for code 1.
    bool runModal(PluginUi& editor, const std::string& title, int style);
    void end(int code);
    int endCode() const { return code_; }
    // A key no view took: Return ends with 1, Escape with 2.
    int onKeyDown(const MvUi::KeyCode& key) override;

  private:
    std::unique_ptr<MvUi::ModalSession> session_;
    int code_ = 0;
};

// Adds a view made with its creator's reference, which the parent takes over.
template <typename V>
V* adoptView(MvUi::ViewContainer* parent, V* v) {
    parent->addView(v);
    v->release();
    return v;
}

// Holds a place in a layout: a fixed size, expanding horizontally when asked.
class FixedSpacer : public MvUi::View {
  public:
    explicit FixedSpacer(int tag = 0, int weight = 0, bool expands = false) : expands_(expands) {
        this->tag = tag;
        if (weight) setWeight(weight);
    }
    MvUi::Point& getPreferredSize(MvUi::Point& out) override {
        out = MvUi::Point(1, 1);
        return out;
    }
    int getExpandFlags() override { return expands_ ? 1 : 0; }

  private:
    bool expands_;
};

}  // namespace ZV::Ui
