#pragma once
// What the item-view kit needs to know of each item type, and the
// scrolling frame around an item pane.
#include "mvui/panes/ScrollPane.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/panes/ItemView.h"

namespace ZV::Ui {

// Groups of the current program.
template <>
struct ItemTraits<Group> {
    using Selection = GroupSelection;
    using Ref = MvLib::SharedRef<Group>;
    static constexpr Edit listKind = Edit::GroupList;
    static const char* typeName() { return "ZV::Group"; }
    static Selection& selection(Editor& e) { return e.groups; }
    static bool isSelected(const Selection& s, const Group* g) { return g && s.isSelected(g); }
    static bool isCurrent(const Selection& s, const Group* g) { return g && s.currentElement() == g; }
    static int indexOf(const Selection& s, const Group* g) { return indexIn(*s.container, g); }
    static int indexIn(const Program::Groups& list, const Group* g) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == g) return int(i);
        return -1;
    }
    // The placeholder program's list while no program is selected.
    static Program::Groups& container(Editor& e) {
        return (e.currentProgram ? *e.currentProgram : Program::none()).groups();
    }
    static Ref duplicate(const Group& g, Editor& e) {
        return duplicateGroup(g, e.currentProgram ? *e.currentProgram : Program::none());
    }
    static void deleteSelected(Editor& e) { e.deleteGroups(); }
    static void touchOwner(Editor& e) {
        if (e.currentProgram) e.currentProgram->touch();
    }
};

// Splits of the current group; one at a time is selected.
template <>
struct ItemTraits<Split> {
    using Selection = SplitSelection;
    static constexpr Edit listKind = Edit::SplitList;
    static const char* typeName() { return "ZV::Split"; }
    static Selection& selection(Editor& e) { return e.splits; }
    static bool isSelected(const Selection& s, const Split* p) { return p && s.isSelected(*p); }
    static bool isCurrent(const Selection& s, const Split* p) { return p && s.currentElement() == p; }
    static int indexOf(const Selection& s, const Split* p) {
        return p && p >= s.container->data() && p < s.container->data() + s.container->size()
                   ? int(p - s.container->data())
                   : -1;
    }
    static void deleteSelected(Editor& e) { e.deleteSplit(); }
};

namespace KeyboardMapper {
class GroupControlPaneData;
class SplitViewData;
// The shared control panes of the group list: a member of the group pane;
// split rows find the split pane through the editor.
struct GroupListContext : ListContext<GroupControlPaneData, SplitViewData> {
    static constexpr const char* kTypeName = "ZV::Ui::KeyboardMapper::GroupListContext";
    // Defined with the mapper's shared panes, which it needs whole.
    explicit GroupListContext(Editor& editor);
    ~GroupListContext() override;
};
}  // namespace KeyboardMapper

// The scrolling frame of an item pane. It keeps the navigation keys from
// scrolling the list when no row took them.
class ItemList : public MvUi::ScrollPane {
  public:
    template <typename Pane>
    explicit ItemList(const MvLib::SharedRef<Pane>& content) : ItemList(content.get(), content.get()) {}
    ~ItemList() override;

    int onKeyDown(const MvUi::KeyCode& key) override;

  private:
    template <typename Pane>
    ItemList(MvUi::View* view, Pane* pane) : MvUi::ScrollPane(view, kVerticalBar | kDragAutoscroll) {
        init();
        pane->rebuild();
    }
    void init();
};

}  // namespace ZV::Ui
