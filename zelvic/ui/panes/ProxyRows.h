#pragma once
// Light rows over one shared pane of real controls per row kind: a row
// borrows the pane while it is drawn, clicked, scrolled over, asked for a
// tooltip or holds the focus, so the number of live controls does not grow
// with the number of items.
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/ui/panes/ItemView.h"

namespace ZV::Ui {

// Frame property keys, compared by address.
extern const char kProxyRenderKey[];  // "proxy_render": the row the pane is drawn for
extern const char kProxyOwnRowKey[];  // non-zero while the pane draws in its own row

class ProxyRowBase;

// The shared pane. Its toolkit parent is the row that hosts it; serving
// another row for one operation only loads that row's item, so a control
// inside that holds the focus keeps it.
class ProxiedPaneBase : public MvUi::ViewPane {
  public:
    // Takes over the caller's reference to the layout, as a ViewPane does.
    explicit ProxiedPaneBase(MvUi::Layout* layout = MvUi::FlowLayout::create(9, MvUi::Point(5, 5), 5))
        : MvUi::ViewPane(layout, 1) {}

    void acquire(ProxyRowBase* row);
    void release(ProxyRowBase* row);
    using MvUi::ViewPane::release;
    // Makes row the one the controls show; the host stays.
    virtual void setProxy(ProxyRowBase* row);

    ProxyRowBase* host() const;
    unsigned useCount() const { return useCount_; }
    // Clears the focus when it lies on the pane or inside it.
    void dropFocusFrom(MvUi::View* view);

    int notify(MvUi::Notified* sender, const char* message) override;
    void invalidRect(const MvUi::Rect& r) override;
    MvUi::Rect& getVisibleRect(MvUi::Rect& out, const MvUi::Rect& r) override;
    bool advanceNextFocusView(MvUi::View* oldFocus, bool backwards) override;

    // The rows' preferred size, measured once.
    MvUi::Point rowSize;
    bool rowSizeKnown = false;
    ProxyRowBase* currentRow = nullptr;

  private:
    unsigned useCount_ = 0;
};

// A light row: a view that is a container only to host the shared pane.
class ProxyRowBase : public MvUi::ViewContainer {
  public:
    explicit ProxyRowBase(ProxiedPaneBase* pane);
    ~ProxyRowBase() override;

    ProxiedPaneBase* data() const { return pane_.get(); }
    bool hostsPane() const { return pane_ && pane_->getParent() == this; }
    bool serves() const { return pane_ && pane_->useCount() && pane_->currentRow == this; }
    // Draws the pane bound to this row.
    virtual void drawProxy(MvUi::DrawContext& context, const MvUi::Rect& update);

    void layout() override {}
    void drawRect(MvUi::DrawContext& context, const MvUi::Rect& update) override;
    void draw(MvUi::DrawContext& context) override { drawRect(context, viewRect); }
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    bool onWheel(const MvUi::Point& where, const int& axis, double distance,
                 const MvUi::ButtonState& buttons) override;
    bool onWheel(const MvUi::Point& where, double distance, const MvUi::ButtonState& buttons) override;
    const char16_t* getTooltip(const MvUi::Point& where, MvUi::Rect& area) override;
    MvUi::Point& getPreferredSize(MvUi::Point& out) override;
    int getExpandFlags() override { return pane_ ? pane_->getExpandFlags() : 1; }
    void onSizeChanged() override;
    void removed(MvUi::ViewContainer* parent) override;
    bool isChild(const MvUi::View* view) override;
    void invalidRect(const MvUi::Rect& r) override;
    MvUi::View* getViewAt(const MvUi::Point& p) override;
    bool forEachChild(const std::function<bool(MvUi::View*)>&) override { return false; }
    bool hasChildren() override { return false; }
    bool advanceNextFocusView(MvUi::View* oldFocus, bool backwards) override;

    // The item the row shows, for the pane's loading.
    virtual void* shownItem() const { return nullptr; }

  private:
    MvUi::Point toPane(const MvUi::Point& where) const { return where - viewRect.getTopLeft(); }
    // Held: a row may outlive the pane that made it during a window's teardown.
    MvLib::SharedRef<ProxiedPaneBase> pane_;
};

template <typename Data>
class ProxyView : public ProxyRowBase {
  public:
    explicit ProxyView(Data* pane) : ProxyRowBase(pane) {}
    Data* data() const { return static_cast<Data*>(ProxyRowBase::data()); }
};

template <typename View>
class ProxiedPane : public ProxiedPaneBase, public ParentAs<View, ProxiedPane<View>> {
  public:
    using ProxiedPaneBase::ProxiedPaneBase;
};

// The shared pane of one item type: loads the row's item into its controls.
template <typename T, typename View>
class ItemViewProxy : public ProxiedPane<View> {
  public:
    explicit ItemViewProxy(Editor& editor) : editor(editor) { this->setStyleType("control-panel"); }
    ItemViewProxy(Editor& editor, MvUi::Layout* layout) : ProxiedPane<View>(layout), editor(editor) {
        this->setStyleType("control-panel");
    }

    virtual void loadItem(T* item) = 0;

    void setProxy(ProxyRowBase* row) override {
        ProxiedPaneBase::setProxy(row);
        T* item = row ? static_cast<T*>(row->shownItem()) : nullptr;
        rowSelected = item && ItemTraits<T>::isSelected(ItemTraits<T>::selection(editor), item);
        loadItem(item);
    }
    MvUi::Point& computePreferredSize(MvUi::Point& out) override {
        if (!this->isAttached()) loadItem(nullptr);
        return ProxiedPane<View>::computePreferredSize(out);
    }
    void applyStyle(const MvUi::Style& style) override {
        ProxiedPane<View>::applyStyle(style);
        MvUi::Brush* b = nullptr;
        selectedBackground = style.getBackground(b, 1) ? b : nullptr;
    }
    void drawBackgroundRect(MvUi::DrawContext& context, const MvUi::Rect& update) override {
        if (rowSelected && selectedBackground)
            selectedBackground->draw(context, this->viewRect, 0, MvUi::Point(), 1.0f);
        else
            ProxiedPane<View>::drawBackgroundRect(context, update);
    }

    Editor& editor;
    bool rowSelected = false;
    MvLib::SharedRef<MvUi::Brush> selectedBackground;
};

// A light row of one sub-item.
template <typename T, typename Data, typename View, typename Pane>
class SubItemView : public ProxyView<Data>, public ParentAs<Pane, View>, public ItemBase<T> {
  public:
    SubItemView(Editor& editor, T* item, Data* pane)
        : ProxyView<Data>(pane),
          editor(editor),
          item(item),
          selected(item && ItemTraits<T>::isCurrent(ItemTraits<T>::selection(editor), item)) {}

    void* shownItem() const override { return item; }
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override {
        auto& sel = ItemTraits<T>::selection(editor);
        sel.select(ItemTraits<T>::indexOf(sel, item), true);
        return ProxyView<Data>::onMouseDown(where, buttons);
    }
    bool redrawIfShows(const T* it) {
        if (it != item) return false;
        this->invalidate();
        return true;
    }

    Editor& editor;
    T* item;
    bool selected;
};

}  // namespace ZV::Ui
