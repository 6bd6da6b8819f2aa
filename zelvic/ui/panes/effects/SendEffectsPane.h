#pragma once
// The send-effects tab: the six send-effect units of the current
// performance side by side, each with its type, mute, bypass and output, and
// a knob and a value field per parameter, built from the unit's own list.
#include <cstdint>

#include "mvui/controls/ControlListener.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/fx/Effect.h"
#include "zelvic/model/Performance.h"
#include "zelvic/ui/core/Editor.h"
#include "zelvic/ui/core/Notifier.h"
#include "zelvic/ui/core/UiAction.h"
#include "zelvic/ui/panes/EditorPane.h"

namespace ZV::Ui {

class PluginUi;

class FxEditor : public MvUi::ViewPane {
  public:
    class FxView;

    explicit FxEditor(PluginUi& ui);
    FxView* view(int index) const { return views_[std::size_t(index)]; }

  private:
    PluginUi& ui_;
    FxView* views_[Performance::EffectCount] = {};
};

class FxEditor::FxView : public EditorPane, public MvUi::ControlListener {
  public:
    enum Tag : int {
        kFirstKnob = 0,
        kFirstField = 8,
        kType = 16,
        kBypass = 17,
        kOutput = 18,
        kMute = 19,
        kTagCount = 20
    };

    // Exchanges the unit in one slot of a performance; undo puts back the
    // very unit it took out.
    class SetFX : public UiAction {
      public:
        SetFX(Performance& performance, int index, int type);
        void apply(Editor& editor) override { exchange(editor); }
        void revert(Editor& editor) override { exchange(editor); }
        const char16_t* name() const override { return u"Set send fx"; }

        std::int8_t index;
        MvLib::SharedRef<Performance> performance;
        Performance::EffectRef unit;

      private:
        void exchange(Editor& editor);
    };

    FxView(PluginUi& ui, int index);
    ~FxView() override;

    void rebuildControls();
    void onEditorEvent(const Event& e);
    // Every knob and field from the unit's values, unless being edited.
    void refreshValues();

    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    void attached(MvUi::ViewContainer* parent) override;
    void onIdle() override;
    void valueChanged(MvUi::Control* control) override;
    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;

    FX::Effect* unit() const;
    int shownType() const { return shownType_; }
    int index() const { return index_; }
    MvUi::ViewPane* controlsPane() const;

  private:
    PluginUi& ui_;
    PerformanceSelection::Subscription performances_;
    Notifier<const Event>::Subscription events_;
    std::int8_t index_;
    bool skinPending_ = true;
    int shownType_ = 0;
    // The unit the controls are bound to, kept while they stand.
    MvLib::SharedRef<FX::Effect> shown_;
};

}  // namespace ZV::Ui
