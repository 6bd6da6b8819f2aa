#pragma once
// Rows of model items and the panes that hold them: one row per item,
// following the editor's selection of the item type, with clicks, keys,
// drags that reorder or copy the selected items, and rows that unfold into
// a pane of sub-item rows. What differs between item types is in
// ItemTraits (ItemLists.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "mvui/skin/Style.h"
#include "mvui/view/DragData.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {

template <typename T>
struct ItemTraits;

extern const char kMsgBeginDrag[];  // "BeginDrag"

// The shared panes of one list, made with the list: one for the rows'
// headers, one for the sub-item rows. Registered with the editor under the
// record's type name, so sub-item rows made anywhere find their pane.
template <typename HeaderData, typename SubData>
struct ListContext : ContextRecord {
    ListContext(Editor& editor, const char* typeName)
        : ContextRecord(editor, typeName),
          header(MvLib::makeRef<HeaderData>(editor)),
          sub(MvLib::makeRef<SubData>(editor)) {}
    // Leaves the map before the panes go.
    ~ListContext() override { editor.contexts.remove(*this); }

    // For tree walks (skin styling) that must reach the panes while no row
    // hosts them; stops when f answers true.
    bool forEachPane(const std::function<bool(MvUi::View*)>& f) const {
        return f(header.get()) || f(sub.get());
    }

    MvLib::SharedRef<HeaderData> header;
    MvLib::SharedRef<SubData> sub;
};

// Called with the engine mutex held, right after a drop swapped in the new
// list; lets tests see the lock. Null in the product.
extern void (*dropSwapObserver)(Editor& editor);

template <typename T>
struct ItemBase {
    using Item = T;
};

template <typename P, typename C>
struct ParentAs {
    P* parentAs() const { return dynamic_cast<P*>(static_cast<const C*>(this)->getParent()); }
};

// The item of a header view is the item of the row it sits in.
template <typename T, typename C>
struct ItemFromParent {
    T* parentItem() const {
        auto* row = static_cast<const C*>(this)->getParent();
        if (auto* r = dynamic_cast<ItemBase<T>*>(row)) return static_cast<T*>(itemOf(r));
        return nullptr;
    }

  private:
    template <typename R>
    static void* itemOf(R* r) {
        return r ? r->shownItem() : nullptr;
    }
};

// 0 none, 1 an insertion line, anything else a frame around the row.
template <typename V>
class DropFocus {
  public:
    uint8_t dropFocus() const { return dropFocus_; }
    void setDropFocus(uint8_t state) {
        if (state == dropFocus_) return;
        dropFocus_ = state;
        static_cast<V*>(this)->setDirty(true);
    }
    // In the space of the row's viewRect.
    void drawDropFocus(MvUi::DrawContext& context) {
        if (!dropFocus_) return;
        V& v = *static_cast<V*>(this);
        const MvUi::Rect& r = v.viewRect;
        MvUi::Frame* frame = v.getFrame();
        context.setLineWidth(frame && frame->focusWidth > 0 ? frame->focusWidth : 1.0);
        context.setFrameColor(frame ? frame->focusColor : MvUi::Color(255, 255, 255, 255));
        if (dropFocus_ == 1) {
            bool upper = false;
            if (frame && frame->platform()) {
                MvUi::Point p = frame->platform()->cursorPosition(), q = p;
                if (v.getParent()) v.getParent()->frameToLocal(q, p);
                upper = q.y < (r.top + r.bottom) / 2;
            }
            const double y = upper ? r.top + 1 : r.bottom - 2;
            context.moveTo(MvUi::Point(r.left + 1, y));
            context.lineTo(MvUi::Point(r.right - 1, y));
        } else {
            context.drawRect(MvUi::Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1),
                             MvUi::kDrawStroked);
        }
    }

  private:
    uint8_t dropFocus_ = 0;
};

// The row of one top-level item.
template <typename T>
class ItemView : public MvUi::ViewPane, public ItemBase<T>, public DropFocus<ItemView<T>> {
  public:
    using Traits = ItemTraits<T>;
    enum : uint8_t { kSelected = 1, kClickPending = 2 };

    // A null item makes the placeholder row a pane measures when empty.
    ItemView(Editor& editor, T* item)
        : MvUi::ViewPane(MvUi::StackLayout::create(9, MvUi::Point(5, 5), 5), 1), editor(editor), item(item) {
        setStyleType("item-view");
        setFocusable(true);
        if (!item) return;
        auto& sel = Traits::selection(editor);
        if (Traits::isSelected(sel, item)) rowFlags = kSelected;
        selectionSub_ = sel.listen([this](typename Traits::Selection& s) { onSelectionChanged(s); });
    }

    void* shownItem() const { return item; }
    bool isSelectedRow() const { return rowFlags & kSelected; }
    bool clickPending() const { return rowFlags & kClickPending; }

    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override {
        const auto b = buttons & MvUi::kButtonsMask;
        if ((b != MvUi::kLButton && b != MvUi::kRButton) || !item) return 1;
        const bool was = rowFlags & kSelected;
        setPending(was);
        if (was)
            applyClick(0, false);
        else
            applyClick(buttons, true);
        const int r = MvUi::ViewPane::onMouseDown(where, buttons);
        if (r >= 2) setPending(false);
        return clickPending() ? 2 : r;
    }
    int onMouseMoved(const MvUi::Point& where, const MvUi::ButtonState& buttons) override {
        setPending(false);
        return MvUi::ViewPane::onMouseMoved(where, buttons);
    }
    int onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) override {
        if (clickPending()) applyClick(buttons, true);
        setPending(false);
        return MvUi::ViewPane::onMouseUp(where, buttons);
    }
    void takeFocus() override {}

    void applyStyle(const MvUi::Style& style) override {
        MvUi::ViewPane::applyStyle(style);
        MvUi::Brush* b = nullptr;
        selectedBackground = style.getBackground(b, 1) ? b : nullptr;
    }
    void drawBackgroundRect(MvUi::DrawContext& context, const MvUi::Rect& update) override {
        if ((rowFlags & kSelected) && selectedBackground)
            selectedBackground->draw(context, viewRect, 0, MvUi::Point(), 1.0f);
        else
            MvUi::ViewPane::drawBackgroundRect(context, update);
        this->drawDropFocus(context);
    }

    // The drag is an item drag of this editor and this item type, and it
    // would not land on one of the dragged items.
    bool acceptsDrop(MvUi::DragContainer* data) const {
        const MvUi::InternalDrag* rec = MvUi::internalDrag(data);
        return rec && rec->kind == MvUi::InternalDrag::kItems && rec->editor == &editor && rec->typeName &&
               std::strcmp(rec->typeName, Traits::typeName()) == 0 && item && !(rowFlags & kSelected);
    }
    int onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) override {
        const int r = MvUi::ViewPane::onDragEnter(data, where);
        return r ? r : ownDragMove(data);
    }
    int onDragMove(MvUi::DragContainer* data, const MvUi::Point& where) override {
        const int r = MvUi::ViewPane::onDragMove(data, where);
        return r ? r : ownDragMove(data);
    }
    void onDragLeave(MvUi::DragContainer* data, const MvUi::Point& where) override {
        MvUi::ViewPane::onDragLeave(data, where);
        if (this->dropFocus()) setDirty(true);
        this->setDropFocus(0);
    }
    int onDrop(MvUi::DragContainer* data, const MvUi::Point& where) override {
        const int r = MvUi::ViewPane::onDrop(data, where);
        if (this->dropFocus()) {
            this->setDropFocus(0);
            invalidate();
        }
        if (r || !acceptsDrop(data)) return r;
        return dropSelected(where);
    }

    // Shift extends to the row's item, Control toggles it, else it is
    // selected (exclusively when asked).
    void applyClick(MvUi::ButtonState modifiers, bool exclusive) {
        auto& sel = Traits::selection(editor);
        const int i = Traits::indexOf(sel, item);
        if (modifiers & MvUi::kShift)
            sel.extendTo(i);
        else if (modifiers & MvUi::kControl)
            sel.toggle(i);
        else
            sel.select(i, exclusive);
    }

    void onSelectionChanged(typename Traits::Selection& sel) {
        const bool now = Traits::isSelected(sel, item);
        if (now == bool(rowFlags & kSelected)) return;
        rowFlags = uint8_t(now ? rowFlags | kSelected : rowFlags & ~kSelected);
        if (now && Traits::isCurrent(sel, item)) showView();
        invalidate();
    }

    Editor& editor;
    T* item;
    uint8_t rowFlags = 0;
    MvLib::SharedRef<MvUi::Brush> selectedBackground;

  private:
    void setPending(bool on) {
        rowFlags = uint8_t(on ? rowFlags | kClickPending : rowFlags & ~kClickPending);
    }
    bool altHeld() const { return frame && (frame->getButtonState() & MvUi::kAlt); }
    int ownDragMove(MvUi::DragContainer* data) {
        if (!acceptsDrop(data)) return 0;
        setDirty(true);
        this->setDropFocus(1);
        return altHeld() ? 1 : 2;
    }

    // The selected items move (or, with Alt, their copies go) before the
    // row's item, or after it when the point is in the row's lower half. The
    // new list is made aside and swapped in under the engine mutex, which
    // the audio thread takes to read it.
    int dropSelected(const MvUi::Point& where) {
        const bool copy = altHeld();
        auto& sel = Traits::selection(editor);
        auto dragged = sel.selected();
        Editor::ChangeScope scope(editor, Traits::listKind);
        auto& list = Traits::container(editor);
        if (copy)
            for (auto& d : dragged) d = Traits::duplicate(*d, editor);
        std::remove_reference_t<decltype(list)> next(list);
        if (!copy) {
            std::vector<unsigned> doomed(sel.indices.begin(), sel.indices.end());
            for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
                if (*it < next.size()) next.erase(next.begin() + std::ptrdiff_t(*it));
        }
        std::size_t at = std::size_t(Traits::indexIn(next, item));
        if (viewRect.bottom - where.y < where.y - viewRect.top) ++at;
        at = std::min(at, next.size());
        next.insert(next.begin() + std::ptrdiff_t(at), dragged.begin(), dragged.end());
        {
            MvPlug::AudioPlugin::Lock lock(editor.engine());
            list.swap(next);
            if (dropSwapObserver) dropSwapObserver(editor);
        }
        // The old list goes here, with the mutex free.
        next.clear();
        sel.indices.clear();
        sel.current = -1;
        for (auto& d : dragged) sel.setIndex(Traits::indexIn(list, d.get()), false);
        sel.notify();
        setDirty(true);
        Traits::touchOwner(editor);
        return copy ? 1 : 2;
    }

    typename Traits::Selection::Subscription selectionSub_;
};

// A row that unfolds: its first child is the header, the second, while
// expanded, a pane of the item's sub-items.
template <typename T, typename SubPane>
class ParentItemView : public ItemView<T> {
  public:
    using SubTraits = typename SubPane::Traits;

    ParentItemView(Editor& editor, T* item) : ItemView<T>(editor, item) {
        if (item)
            subSub_ = SubTraits::selection(editor).listen(
                [this](typename SubTraits::Selection& s) { onSubSelectionChanged(s); });
    }

    bool isExpanded() const { return this->children.size() > 1; }
    SubPane* subPane() const {
        return isExpanded() ? dynamic_cast<SubPane*>(this->children.back().get()) : nullptr;
    }
    void setExpanded(bool on) {
        if (on == isExpanded()) return;
        if (on)
            this->addView(MvLib::makeRef<SubPane>(this->editor, this).get());
        else
            this->removeView(this->children.back().get());
        this->recomputeSize(false);
    }

    int onKeyDown(const MvUi::KeyCode& key) override {
        switch (key.virtualKey) {
            case MvUi::kVKeyRight:
                setExpanded(true);
                return 1;
            case MvUi::kVKeyLeft:
                setExpanded(false);
                if (this->frame) this->frame->setFocusView(this);
                return 1;
            case MvUi::kVKeyEnd:
            case MvUi::kVKeyDown: {
                SubPane* sp = subPane();
                if (!sp || sp->children.size() < 2) return -1;
                MvUi::View* focus = this->frame ? this->frame->getFocusView() : nullptr;
                if (focus == sp || focus == sp->children.back().get()) return -1;
                if (this->frame && sp->isAttached()) this->frame->setFocusView(sp);
                return sp->onKeyDown(key) == 1 ? 1 : -1;
            }
            default:
                return -1;
        }
    }

    // Background and focus cover the header only.
    MvUi::Rect& getViewSize(MvUi::Rect& out) override {
        out = this->viewRect;
        if (SubPane* sp = subPane()) out.bottom = this->viewRect.top + sp->viewRect.top;
        return out;
    }

    void onSubSelectionChanged(typename SubTraits::Selection& s) {
        SubPane* sp = subPane();
        if (!this->isAttached() || !sp) return;
        auto& sel = ItemView<T>::Traits::selection(this->editor);
        if (sel.empty() || !ItemView<T>::Traits::isCurrent(sel, this->item))
            sp->setDirty(true);
        else
            sp->showSelected(s);
    }

  private:
    typename SubTraits::Selection::Subscription subSub_;
};

// The rows of a list, in item order.
template <typename T, typename Row>
class _ItemPaneBase : public MvUi::ViewPane {
  public:
    using Traits = ItemTraits<T>;

    _ItemPaneBase(Editor& editor, int expand)
        : MvUi::ViewPane(MvUi::StackLayout::create(9, MvUi::Point(5, 5), 5), expand), editor(editor) {
        setStyleType("item-pane");
    }

    virtual void rebuild() = 0;

    void attached(MvUi::ViewContainer* parent) override {
        MvUi::ViewPane::attached(parent);
        if (needsRebuild) {
            needsRebuild = false;
            rebuild();
        }
    }
    void takeFocus() override {}

    Row* row(std::size_t i) const {
        return i < children.size() ? static_cast<Row*>(children[i].get()) : nullptr;
    }
    bool focusInside() const {
        MvUi::View* f = frame ? frame->getFocusView() : nullptr;
        return f && (f == this || const_cast<_ItemPaneBase*>(this)->isChild(f));
    }

    // 0 while the first row has no height.
    int rowsPerPage() {
        if (children.empty()) return 0;
        const double h = children.front()->viewRect.getHeight();
        if (!(h > 0)) return 0;
        MvUi::Rect visible;
        if (parent)
            parent->getVisibleRect(visible, viewRect);
        else if (frame)
            frame->getVisibleRect(visible, viewRect);
        return int(visible.getHeight() / h);
    }

    int onKeyDown(const MvUi::KeyCode& key) override {
        auto& sel = Traits::selection(editor);
        const int count = int(sel.size());
        if (count == 0 || key.virtualKey > MvUi::kVKeyDelete) return -1;
        if (key.virtualKey == 0 && (key.character == 'A' || key.character == 'a') &&
            key.modifiers == MvUi::kControl) {
            if (!sel.selectAll()) sel.notify();
            return 1;
        }
        if (key.virtualKey == MvUi::kVKeyDelete) {
            Traits::deleteSelected(editor);
            return 1;
        }
        int step;
        bool zeroRefused = true;
        switch (key.virtualKey) {
            case MvUi::kVKeyEnd:
                step = count;
                break;
            case MvUi::kVKeyHome:
                step = -count;
                break;
            case MvUi::kVKeyUp:
                step = -1, zeroRefused = false;
                break;
            case MvUi::kVKeyDown:
                step = 1, zeroRefused = false;
                break;
            case MvUi::kVKeyPageUp:
                step = -rowsPerPage();
                break;
            case MvUi::kVKeyPageDown:
                step = rowsPerPage();
                break;
            default:
                return -1;
        }
        if ((step == 0 && zeroRefused) || sel.empty()) return -1;
        const int current = sel.current < 0 ? 0 : int(sel.current);
        const int target = std::clamp(current + step, 0, count - 1);
        bool changed;
        if (key.modifiers & MvUi::kShift) {
            changed = sel.extendTo(target) && current != target;
        } else if (key.modifiers & MvUi::kControl) {
            changed = sel.toggle(target);
        } else {
            if (target == current) return -1;
            changed = sel.select(target, true);
        }
        if (changed && sel.isSelectedIndex(target) && focusInside())
            if (Row* r = row(std::size_t(target))) frame->setFocusView(r);
        return changed ? 1 : -1;
    }

    using MvUi::ViewPane::onWheel;
    bool onWheel(const MvUi::Point& where, const int& axis, double distance,
                 const MvUi::ButtonState& buttons) override {
        return !Traits::selection(editor).empty() && MvUi::ViewPane::onWheel(where, axis, distance, buttons);
    }
    bool onWheel(const MvUi::Point& where, double distance, const MvUi::ButtonState& buttons) override {
        return !Traits::selection(editor).empty() && MvUi::ViewPane::onWheel(where, distance, buttons);
    }

    MvUi::Point& computePreferredSize(MvUi::Point& out) override {
        MvUi::ViewPane::computePreferredSize(out);
        if (children.empty()) {
            auto placeholder = MvLib::makeRef<Row>(editor, nullptr);
            MvUi::Point p;
            placeholder->getPreferredSize(p);
            out.x = std::max(out.x, p.x);
        }
        return out;
    }

    Editor& editor;
    bool needsRebuild = true;

  protected:
    // Styles rebuilt rows with the editor's skin while one is loaded.
    void applySkin();
    void redraw() {
        setDirty(false);
        passInvalid(viewRect);
    }
};

// A pane of top-level items: the container of the editor's selection.
template <typename T, typename Row>
class ItemPane : public _ItemPaneBase<T, Row> {
  public:
    using Base = _ItemPaneBase<T, Row>;
    explicit ItemPane(Editor& editor) : Base(editor, 3) {}

    void rebuild() override { syncRows(*Base::Traits::selection(this->editor).container); }

    // Rows of items that stay are reused with their state.
    template <typename Range>
    void syncRows(Range& items) {
        if (!this->isAttached()) {
            this->needsRebuild = true;
            this->removeAll();
            return;
        }
        const bool hadFocus = this->focusInside();
        std::vector<MvLib::SharedRef<MvUi::View>> held = this->children;
        this->removeAll();
        for (auto& ref : items) {
            T* it = ref.get();
            auto found = std::find_if(held.begin(), held.end(), [it](const MvLib::SharedRef<MvUi::View>& v) {
                return v && static_cast<Row*>(v.get())->item == it;
            });
            if (found != held.end()) {
                this->addView(found->get());
                found->reset();
            } else {
                this->addView(MvLib::makeRef<Row>(this->editor, it).get());
            }
        }
        this->recomputeSize(false);
        this->applySkin();
        if (hadFocus && this->frame) this->frame->setFocusView(this);
        this->redraw();
    }
};

// An item pane whose selected rows can be dragged, and which keeps the
// expanded rows in the saved view state.
template <typename T, typename Row>
class DragSourceItemPane : public ItemPane<T, Row> {
  public:
    using ItemPane<T, Row>::ItemPane;

    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override {
        drag_ = nullptr;
        const int r = ItemPane<T, Row>::onMouseDown(where, buttons);
        if ((buttons & ~(MvUi::kLButton | MvUi::kAlt)) || !(buttons & MvUi::kLButton)) return r;
        if ((r < 2 && this->getChildAt(where)) || focusOnRow()) {
            this->editor.startDragTimer(this);
            return 2;
        }
        return r;
    }

    int notify(MvUi::Notified* sender, const char* message) override {
        if (message != kMsgBeginDrag) return ItemPane<T, Row>::notify(sender, message);
        if (!this->isAttached()) return 1;
        // The record stays registered until the next press, so that the
        // drop of this drag still finds it.
        drag_ = MvLib::makeRef<MvUi::DropSource>(
            MvUi::InternalDrag{MvUi::InternalDrag::kItems, ItemTraits<T>::typeName(), &this->editor});
        this->doDrag(drag_.get(), MvUi::Point(0, 0), 0);
        return 1;
    }

    void saveState(MvUi::ViewState& state) override {
        if constexpr (requires(Row & v) { v.isExpanded(); }) {
            std::vector<int> open;
            for (std::size_t i = 0; i < this->children.size(); ++i)
                if (this->row(i)->isExpanded()) open.push_back(int(i));
            int* out = state.allocate(this->tag, int(open.size()));
            std::copy(open.begin(), open.end(), out);
        }
    }
    void restoreState(const MvUi::ViewState& state) override {
        if constexpr (requires(Row & v) { v.setExpanded(true); }) {
            const int *first, *end;
            if (!state.find(this->tag, first, end)) return;
            for (; first != end; ++first)
                if (*first >= 0 && std::size_t(*first) < this->children.size())
                    this->row(std::size_t(*first))->setExpanded(true);
        }
    }

    MvUi::DropSource* lastDrag() const { return drag_.get(); }

  private:
    bool focusOnRow() const {
        MvUi::View* f = this->frame ? this->frame->getFocusView() : nullptr;
        return f && this->isDirectChild(f);
    }
    MvLib::SharedRef<MvUi::DropSource> drag_;
};

// The rows of the sub-items of one row's item, always made anew: the
// sub-items live by value in their parent.
template <typename Row>
class SubItemPane : public _ItemPaneBase<typename Row::Item, Row> {
  public:
    using Base = _ItemPaneBase<typename Row::Item, Row>;
    explicit SubItemPane(Editor& editor) : Base(editor, 1) {}

    template <typename Elements>
    void rebuildRows(Editor& editor, Elements& elements) {
        if (!this->isAttached()) {
            this->removeAll();
            this->needsRebuild = true;
            return;
        }
        const bool hadFocus = this->focusInside();
        this->removeAll();
        // Every row of the list shares the one pane of the list's record.
        auto* pane = editor.contexts.template get<typename Row::Context>(editor).sub.get();
        for (auto& element : elements) this->addView(MvLib::makeRef<Row>(editor, &element, pane).get());
        this->applySkin();
        if (hadFocus && this->frame) this->frame->setFocusView(this);
    }

    void redrawItem(const typename Row::Item* item) {
        for (auto& c : this->children)
            if (static_cast<Row*>(c.get())->item == item) {
                c->invalidate();
                return;
            }
    }
    template <typename Sel>
    void showSelected(Sel& selection) {
        if (!selection.empty() && selection.current >= 0 &&
            std::size_t(selection.current) < this->children.size())
            this->children[std::size_t(selection.current)]->showView();
        this->setDirty(true);
    }
};

void applyEditorSkin(Editor& editor, MvUi::View* view);

template <typename T, typename Row>
void _ItemPaneBase<T, Row>::applySkin() {
    applyEditorSkin(editor, this);
}

}  // namespace ZV::Ui
