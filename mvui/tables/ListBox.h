#pragma once
// A list of text items: a one-column table over a simple list model, and
// the list model interface that the combo box shares.
#include "mvui/tables/DataTable.h"

namespace MvUi {

// The widget W that shows the list is passed last to every operation.
// Not reference counted; the widget does not own it unless it is given a
// shared pointer.
template <typename W>
class ListModel {
  public:
    virtual int numItems(W& widget) = 0;
    // The reference stays valid while the items do not change.
    virtual const std::u16string& getItemText(int index, W& widget) = 0;
    virtual int onItemMouseDown(const Point&, const ButtonState&, int, W&) { return 3; }
    virtual int onItemMouseMoved(const Point&, const ButtonState&, int, W&) { return 1; }
    virtual int onItemMouseUp(const Point&, const ButtonState&, int, W&) { return 1; }
    virtual int onItemDrop(DragContainer*, const Point&, int, W&) { return 0; }
    virtual int onItemDragEnter(DragContainer* data, const Point& p, int index, W& widget) {
        return onItemDragMove(data, p, index, widget);
    }
    virtual int onItemDragMove(DragContainer*, const Point&, int, W&) { return 0; }
    virtual void onItemDragLeave(DragContainer*, const Point&, int, W&) {}
    virtual const char16_t* getTooltip(int, W&) { return nullptr; }
    virtual void attached(W&) {}
    virtual void removed(W&) {}
    virtual void setItemText(int, const std::u16string&, W&) {}
    virtual void prepareEditor(int, TextEdit&, W&) {}
    virtual int onKeyDown(const KeyCode&, W&) { return -1; }

  protected:
    ~ListModel() = default;
};

class ListBox : public DataTable {
  public:
    // Presents the list model as the table's model.
    class ListDataBrowser : public TableModel {
      public:
        ListDataBrowser(std::shared_ptr<ListModel<ListBox>> model, int widthInChars);
        virtual ~ListDataBrowser() = default;
        int numRows(DataTable& table) override;
        int numColumns(DataTable&) override { return 1; }
        bool getColumnWidthRange(int column, double& minimum, double& maximum, DataTable& table) override;
        void setColumnWidth(int, const double& width, DataTable&) override { columnWidth = width; }
        double getColumnWidth(int, DataTable&) override { return columnWidth; }
        double getRowHeight(DataTable& table) override;
        void drawHeaderCell(DrawContext&, const Rect&, int, int, DataTable&) override {}
        void drawCell(DrawContext& context, const Rect& cell, int row, int column, int state,
                      DataTable& table) override;
        int onCellMouseDown(const Point& p, const ButtonState& buttons, int row, int column,
                            DataTable& table) override;
        int onCellMouseMoved(const Point& p, const ButtonState& buttons, int row, int column,
                             DataTable& table) override;
        int onCellMouseUp(const Point& p, const ButtonState& buttons, int row, int column,
                          DataTable& table) override;
        void setCellText(int row, int column, const std::u16string& text, DataTable& table) override;
        void prepareEditor(int row, int column, TextEdit& editor, DataTable& table) override;
        int onKeyDown(const KeyCode& key, DataTable& table) override;
        const char16_t* getTooltip(int row, int column, DataTable& table) override;
        int onCellDrop(DragContainer* data, const Point& p, int row, int column, DataTable& table) override;
        int onCellDragEnter(DragContainer* data, const Point& p, int row, int column,
                            DataTable& table) override;
        int onCellDragMove(DragContainer* data, const Point& p, int row, int column,
                           DataTable& table) override;
        void onCellDragLeave(DragContainer* data, const Point& p, int row, int column,
                             DataTable& table) override;

        std::shared_ptr<ListModel<ListBox>> listModel;
        int widthInChars;
        // Before the table stores a width: not above any minimum.
        double columnWidth = -1.0;
        int dropRow = -1;

      private:
        void moveMarker(int row, DataTable& table);
    };

    ListBox(std::shared_ptr<ListModel<ListBox>> model, std::shared_ptr<SelectionModel> selection,
            int widthInChars);
    // The caller keeps both alive as long as the list box.
    ListBox(ListModel<ListBox>* model, SelectionModel* selection, int widthInChars);
    ~ListBox() override;

    void applyStyle(const Style& style) override;
    void editItem(int index, const char16_t* text) { editCell(index, 0, text ? text : u""); }
    ListDataBrowser& browser() { return static_cast<ListDataBrowser&>(*model); }

    MvLib::SharedRef<Font> font = &kDefaultFont;
    Color textColor = Color(0, 0, 0, 255);
    Color selectedTextColor = Color(255, 255, 255, 255);
    Color selectionColor = Color(0, 0, 0, 255);
    int textAlignment = 0;
};

}  // namespace MvUi
