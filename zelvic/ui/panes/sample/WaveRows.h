#pragma once
// The sample editor's wave list: one row per wave of the bank with a strip
// to audition, rename, re-root, retune, trim and set the tempo, unfolding
// into one row per loop. All rows of a list borrow one real set of strip
// controls and one of loop controls.
#include <string>

#include "mvui/controls/Button.h"
#include "mvui/controls/OptionMenu.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/panes/ItemLists.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/ProxyRows.h"
#include "zelvic/ui/panes/sample/SampleEditor.h"

namespace ZV::Ui {

// The bank's waves, several selected at once.
template <>
struct ItemTraits<MvPlug::Wave> {
    using Selection = WaveSelection;
    using Ref = MvLib::SharedRef<MvPlug::Wave>;
    using List = std::vector<Ref>;
    static constexpr Edit listKind = Edit::WaveList;
    static const char* typeName() { return "MvPlug::Wave"; }
    static Selection& selection(Editor& e) { return e.waves; }
    static bool isSelected(const Selection& s, const MvPlug::Wave* w) { return w && s.isSelected(w); }
    static bool isCurrent(const Selection& s, const MvPlug::Wave* w) { return w && s.currentElement() == w; }
    static int indexOf(const Selection& s, const MvPlug::Wave* w) { return indexIn(*s.container, w); }
    static int indexIn(const List& list, const MvPlug::Wave* w) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == w) return int(i);
        return -1;
    }
    static List& container(Editor& e) { return *e.waves.container; }
    // A copy named uniquely among the bank's waves, its path following the name.
    static Ref duplicate(const MvPlug::Wave& w, Editor& e);
    static void deleteSelected(Editor& e) { e.unloadWaves(); }
    static void touchOwner(Editor&) { Editor::noParent.touch(); }
};

// The loops of the current wave; one at a time is selected.
template <>
struct ItemTraits<MvPlug::Loop> {
    using Selection = LoopSelection;
    static constexpr Edit listKind = Edit::LoopList;
    static const char* typeName() { return "MvPlug::Loop"; }
    static Selection& selection(Editor& e) { return e.loops; }
    static bool isSelected(const Selection& s, const MvPlug::Loop* l) {
        const int i = indexOf(s, l);
        return i >= 0 && s.isSelectedIndex(i);
    }
    static bool isCurrent(const Selection& s, const MvPlug::Loop* l) { return l && s.currentElement() == l; }
    static int indexOf(const Selection& s, const MvPlug::Loop* l) {
        return l && l >= s.container->data() && l < s.container->data() + s.container->size()
                   ? int(l - s.container->data())
                   : -1;
    }
    static void deleteSelected(Editor& e) { e.deleteLoops(); }
};

struct SampleEditor::WaveListContext : ListContext<WaveControlPaneData, LoopViewData> {
    static constexpr const char* kTypeName = "ZV::Ui::SampleEditor::WaveListContext";
    explicit WaveListContext(Editor& editor);
    ~WaveListContext() override;
};

// The light strip of one wave row.
class SampleEditor::WaveControlPane : public ProxyView<WaveControlPaneData>,
                                      public ParentAs<WaveView, WaveControlPane> {
  public:
    explicit WaveControlPane(WaveControlPaneData* data) : ProxyView(data) {}
    // The wave of the row it sits in.
    void* shownItem() const override;
};

// The real strip controls: tags 0 to 14.
class SampleEditor::WaveControlPaneData : public ItemViewProxy<MvPlug::Wave, WaveControlPane>,
                                          public MvUi::ControlListener {
  public:
    enum Tag : int {
        kExpand = 0,
        kPlay = 1,
        kPlayLoop = 2,
        kName = 3,
        kRoot = 4,
        kFine = 5,
        kStartDec = 6,
        kStart = 7,
        kStartInc = 8,
        kGotoStart = 9,
        kEndDec = 10,
        kEnd = 11,
        kEndInc = 12,
        kGotoEnd = 13,
        kTempo = 14,
        kTagCount = 15
    };

    explicit WaveControlPaneData(Editor& editor);
    ~WaveControlPaneData() override;

    void loadItem(MvPlug::Wave* wave) override;
    void setProxy(ProxyRowBase* row) override;

    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;
    void valueChanged(MvUi::Control* control) override;

    MvUi::Control* control(int tag) const { return controls.at(tag); }
    // The wave of the row that holds the controls now.
    MvPlug::Wave* rowWave() const;

    EditTable controls{kTagCount};

  private:
    SamplerNoteTexts noteTexts_;
};

// One light loop row.
class SampleEditor::LoopView : public SubItemView<MvPlug::Loop, LoopViewData, LoopView, LoopPane> {
  public:
    using Context = WaveListContext;
    using SubItemView::SubItemView;
    // A row on the list's shared loop controls.
    LoopView(Editor& editor, MvPlug::Loop* loop);

    // Selects the row's loop; Alt and the left button held start a drag of it.
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int notify(MvUi::Notified* sender, const char* message) override;
    // The selected loop dropped here is exchanged with this one, or with Alt copied over it.
    int onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDragMove(MvUi::DragContainer* data, const MvUi::Point& where) override;
    void onDragLeave(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDrop(MvUi::DragContainer* data, const MvUi::Point& where) override;
    void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    // The row's wave: that of the wave row its pane unfolds from.
    MvPlug::Wave* wave() const;
    std::uint8_t dropHighlight() const { return highlight_; }

  private:
    bool acceptsLoop(MvUi::DragContainer* data) const;
    void setHighlight(std::uint8_t h);

    std::uint8_t highlight_ = 0;
    MvLib::SharedRef<MvUi::DropSource> drag_;
};

// The loop rows of one wave.
class SampleEditor::LoopPane : public SubItemPane<LoopView>, public ParentAs<WaveView, LoopPane> {
  public:
    // row: the wave row that unfolds it.
    LoopPane(Editor& editor, ItemView<MvPlug::Wave>* row) : SubItemPane(editor), row_(row) {}
    void rebuild() override;
    // Empty, it measures one zero loop's row.
    MvUi::Point& computePreferredSize(MvUi::Point& out) override;
    WaveView* waveRow() const;

  private:
    ItemView<MvPlug::Wave>* row_;
};

// One wave row: the strip, and the loop rows while expanded.
class SampleEditor::WaveView : public ParentItemView<MvPlug::Wave, LoopPane> {
  public:
    WaveView(Editor& editor, MvPlug::Wave* wave);
    ~WaveView() override;
    WaveControlPane* strip() const { return strip_; }

    // A double click opens the replace dialog for the selected waves.
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    // Besides reordering: wave files or one wave replace the row's wave, the
    // selected loop of another wave moves here (Alt copies it).
    int onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDragMove(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDrop(MvUi::DragContainer* data, const MvUi::Point& where) override;

  private:
    // 1 for waves, 2 for a loop of another wave, else 0.
    int dropKind(MvUi::DragContainer* data) const;
    int dropEffect(MvUi::DragContainer* data);
    int dropWaves(MvUi::DragContainer* data);
    int dropLoopHere();

    WaveControlPane* strip_ = nullptr;
    Notifier<const Event>::Subscription events_;
};

// The real loop-row controls: tags 0 to 9, and 26, 27 for the plug-in editor.
class SampleEditor::LoopViewData : public ItemViewProxy<MvPlug::Loop, LoopView>,
                                   public MvUi::ControlListener {
  public:
    enum Tag : int {
        kName = 0,
        kMode = 1,
        kStartDec = 2,
        kStart = 3,
        kStartInc = 4,
        kGotoStart = 5,
        kEndDec = 6,
        kEnd = 7,
        kEndInc = 8,
        kGotoEnd = 9,
        kDuplicate = 26,
        kDelete = 27,
        kTagCount = 28
    };

    explicit LoopViewData(Editor& editor);
    ~LoopViewData() override;

    void loadItem(MvPlug::Loop* loop) override;

    void beginEdit(MvUi::Control* control) override;
    void endEdit(MvUi::Control* control) override;
    void valueChanged(MvUi::Control* control) override;

    MvUi::Control* control(int tag) const { return controls.at(tag); }
    MvPlug::Loop* rowLoop() const;
    // The wave whose loop the row shows.
    MvPlug::Wave* rowWave() const;

    EditTable controls{kTagCount};
};

// The wave rows, following the editor's wave selection.
class SampleEditor::WavePane : public DragSourceItemPane<MvPlug::Wave, WaveView> {
  public:
    static constexpr std::uint32_t kViewTag = MvPlug::fourCC("WAVP");
    explicit WavePane(Editor& editor);
    ~WavePane() override;

    bool forEachChild(const std::function<bool(MvUi::View*)>& fn) override;
    // The right button alone also pops up the wave menu.
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    // Empty, it measures the row of the placeholder wave.
    MvUi::Point& computePreferredSize(MvUi::Point& out) override;
    WaveControlPaneData& stripData() const { return *context_->header; }
    LoopViewData& loopData() const { return *context_->sub; }
    WaveView* rowOf(const MvPlug::Wave* wave) const;

  private:
    Notifier<const Event>::Subscription events_;
    std::unique_ptr<WaveListContext> context_;
};

// The scrolling wave list.
class SampleEditor::SampleLister : public ItemList {
  public:
    static constexpr std::uint32_t kViewTag = MvPlug::fourCC("WAVL");
    explicit SampleLister(const MvLib::SharedRef<WavePane>& pane);
    ~SampleLister() override;
    static MvLib::SharedRef<SampleLister> create(Editor& editor);
    WavePane* pane() const { return pane_; }

  private:
    WavePane* pane_;
    std::vector<char> buffer_;
};

}  // namespace ZV::Ui
