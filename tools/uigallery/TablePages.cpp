/*
 * Builds the gallery's pages of tables, list boxes and combo boxes and holds the fixed texts they
 * show. The controls get their texts from models, by row and column or by item number. Each table
 * has a Files model of its own, while the list boxes and combo boxes all read the one Names object
 * behind programs(). States such as a selection, a typed text or a hover are set on a control
 * before it is placed.
 */
#include "tools/uigallery/TablePages.h"

#include <memory>

#include "mvui/controls/ComboBox.h"
#include "mvui/tables/DataTable.h"
#include "mvui/tables/ListBox.h"

namespace Gallery {

using namespace MvUi;

namespace {

// Hands out references to its own strings, so titles_ and rows_ must not change while a table may
// still use one. Every row needs three cells, because numColumns answers 3 and getCellText indexes
// without a check: row 1, column 1 is "88 KB".
class Files final : public TextTableModel {
  public:
    Files() {
        cellMargins = Point(3, 1);
        textColor = Color(200, 200, 200, 255);
        headerTextColor = Color(230, 230, 230, 255);
        headerColor = Color(58, 58, 64, 255);
        selectedTextColor = Color(0xdd, 0xdd, 0xdd, 255);
        selectionColor = Color(100, 100, 100, 255);
    }
    int numRows(DataTable&) override { return int(rows_.size()); }
    int numColumns(DataTable&) override { return 3; }
    const std::u16string& getCellText(int row, int column, DataTable&) override {
        return rows_[std::size_t(row)][std::size_t(column)];
    }
    const std::u16string& getHeaderText(int column, DataTable&) override {
        return titles_[std::size_t(column)];
    }

  private:
    std::vector<std::u16string> titles_{u"Name", u"Size", u"Kind"};
    std::vector<std::vector<std::u16string>> rows_{
        {u"Kick 01", u"124 KB", u"Wave"},     {u"Snare tight", u"88 KB", u"Wave"},
        {u"Hat open", u"61 KB", u"Wave"},     {u"Pad warm", u"2.4 MB", u"Sound"},
        {u"Bass round", u"410 KB", u"Sound"}, {u"Lead saw", u"18 KB", u"Sound"},
        {u"Brass", u"1.1 MB", u"Sound"},
    };
};

// One list of items serves two kinds of control. The bases are separate types and the overloads
// differ only in the control passed in, so both pairs have to give the same answers.
class Names : public ListModel<ListBox>, public ListModel<ComboBox> {
  public:
    explicit Names(std::vector<std::u16string> items) : items_(std::move(items)) {}
    int numItems(ListBox&) override { return int(items_.size()); }
    const std::u16string& getItemText(int i, ListBox&) override { return items_[std::size_t(i)]; }
    int numItems(ComboBox&) override { return int(items_.size()); }
    const std::u16string& getItemText(int i, ComboBox&) override { return items_[std::size_t(i)]; }

  private:
    std::vector<std::u16string> items_;
};

// Made at the first call and kept until the program exits, which lets the combo boxes work with a
// plain pointer to it.
Names& programs() {
    static Names names({u"Grand piano", u"Strings", u"Warm pad", u"Round bass", u"Saw lead", u"Choir"});
    return names;
}

}  // namespace

void tables(Board& b) {
    const uint32_t grid = DataTable::kHeader | DataTable::kHorizontalLines | DataTable::kVerticalLines |
                          DataTable::kHeaderSeparators | DataTable::kOutline;
    auto table = MvLib::makeRef<DataTable>(std::make_shared<Files>(), nullptr, grid);
    table->select(1, 0);
    b.place(10, 10, u"header, grid, selection", table.get(), 230, 166);
    // Shows the same seven rows as the first table in a height of 106 instead of 166, so that it
    // has something to scroll.
    auto multi = MvLib::makeRef<DataTable>(std::make_shared<Files>(), nullptr,
                                           DataTable::kHeader | DataTable::kMultipleSelection);
    multi->select(0, 0);
    multi->select(2, 2);
    multi->select(5, 1);
    b.place(250, 10, u"several selected, scrolling", multi.get(), 230, 106);
}

void lists(Board& b) {
    // The deleter does nothing because the object behind the pointer is static: when the last
    // shared_ptr goes, nothing may be deleted.
    std::shared_ptr<ListModel<ListBox>> shared(&programs(), [](ListModel<ListBox>*) {});
    auto list = MvLib::makeRef<ListBox>(shared, nullptr, 10);
    list->select(2, 0);
    b.place(10, 10, u"one selected", list.get(), 130, 100);
    auto several = MvLib::makeRef<ListBox>(shared, nullptr, 0);
    several->select(0, 0);
    several->select(1, 2);
    several->select(4, 1);
    b.place(150, 10, u"several", several.get(), 150, 100);
}

void combos(Board& b) {
    auto closed = MvLib::makeRef<ComboBox>(&programs(), nullptr, 1, 12, 0);
    closed->setValue(2);
    b.place(10, 10, u"closed", closed.get(), 130, 20);
    auto numbered = MvLib::makeRef<ComboBox>(&programs(), nullptr, 2, 12, 0);
    numbered->digits = 2;
    numbered->first = 1;
    numbered->setValue(0);
    b.place(150, 10, u"numbered", numbered.get(), 130, 20);
    auto typed = MvLib::makeRef<ComboBox>(&programs(), nullptr, 3, 12, 0);
    typed->setTypedText(u"My sound");
    b.place(10, 50, u"typed", typed.get(), 130, 20);
    auto off = MvLib::makeRef<ComboBox>(&programs(), nullptr, 4, 12, 0);
    off->setValue(1);
    off->setTypedText(u"disabled");
    off->setEnabled(false);
    b.place(150, 50, u"disabled", off.get(), 130, 20);
    auto hover = MvLib::makeRef<ComboBox>(&programs(), nullptr, 5, 12, 0);
    hover->setValue(3);
    // Written straight into the control, so the picture needs no pointer resting on it.
    hover->buttonState = 1;
    b.place(290, 10, u"hovered", hover.get(), 130, 20);
}

}  // namespace Gallery
