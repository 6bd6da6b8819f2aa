/*
 * Builds the tabbed setup panel and connects its controls to the settings and the running engine.
 * Controls on the settings page read their value again at each draw and write through
 * storeSetting, after which an effect may run and an event goes out. The tables keep one control
 * per column kind and lend it to whichever cell is being drawn or pressed; the active row tells
 * valueChanged which entry to edit. The MIDI, automation and output pages edit the engine's live
 * state, and their load and save buttons copy between that state and the settings. MIDI learn
 * crosses threads through atomics and is picked up at idle.
 */
#include "zelvic/ui/panes/setup/SetupView.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mvlib/Text.h"
#include "mvlib/Version.h"
#include "mvplug/params/NoteNames.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/panes/ScrollPane.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/Adopt.h"
#include "zelvic/ui/core/NoteTexts.h"
#include "zelvic/ui/dialogs/SaveFilter.h"
#include "zelvic/ui/panes/head/UsageLabel.h"
#include "zelvic/ui/panes/sample/SampleEditor.h"
#include "zelvic/ui/panes/setup/PlacesEdits.h"
#include "zelvic/ui/panes/setup/SettingsCatalogue.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using MvUi::Rect;

// Sent as the index of a setting event when the places list changes. It must stay different from
// the indices of the settings rows, since listeners tell changes apart by it.
constexpr std::uint8_t kPlacesChanged = 53;
constexpr const char16_t* kResizeWarning =
    u"Host does not appear to support dynamic resizing of window.Close and re-open the UI to affect the new "
    u"settings.";

// The caller owns the reference it gets. The pages made with this are handed to addTab and then
// released.
MvUi::ViewPane* stackPane() {
    return new MvUi::ViewPane(MvUi::StackLayout::create(9, Point(5, 5), 5));
}
MvUi::ViewPane* flowRow() {
    return new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5));
}

// A fixed gap in a row.
class Gap : public MvUi::View {
  public:
    explicit Gap(double size) : size_(size) {}
    Point& getPreferredSize(Point& out) override { return out = Point(size_, size_); }

  private:
    double size_;
};

using PushButton = MvUi::_TxtOverlay<MvUi::_Kick<MvUi::_BitmapButton>>;

// The tag is all a listener has to tell its buttons apart, so it must be unique per listener, not
// per panel. Two buttons may share a tag when they mean the same action, as the reload buttons on
// two pages do.
void addButton(MvUi::ViewContainer* row, MvUi::ControlListener* listener, int tag, const char16_t* text,
               const char* id, const char16_t* tooltip) {
    auto* b = adopt(row, new PushButton(listener, tag, text));
    b->setId(id);
    b->setTooltip(tooltip);
}

// False means that the size could not be read or that the resize was refused. A settings change
// then warns the user, while a skin change ignores the answer.
bool resizeToEditor(PluginUi& ui) {
    int w = 0, h = 0;
    if (!ui.getSize(w, h)) return false;
    return ui.resize({double(w), double(h)});
}

// What a change does besides being stored; P is the pane the control lies in.
void runEffect(PluginUi& ui, int index, MvUi::View* pane) {
    const SettingRow* row = settingRow(index);
    if (!row) return;
    switch (row->effect) {
        case SettingEffect::ResizeEditor:
            if (!resizeToEditor(ui)) ui.showWarning(kResizeWarning);
            break;
        case SettingEffect::Tooltips:
            // The control's own frame is preferred, and the editor's frame serves when there is no
            // parent pane. The new value is read from the settings, which is why it has to be
            // stored before this runs.
            if (MvUi::Frame* f = pane ? pane->getFrame() : ui.frame())
                f->enableTooltips(ui.engine().settings().enableTooltips);
            break;
        case SettingEffect::KnobMode:
            ui.applyKnobSetting();
            break;
        case SettingEffect::RedrawPage:
            // The note fields take their text from a formatter, so a changed octave offset or
            // number display shows only when they are drawn again. Invalidating one level above
            // the pane covers the whole page and not just the control that was clicked.
            if (pane && pane->getParent())
                pane->getParent()->invalidate();
            else if (pane)
                pane->invalidate();
            break;
        // The skin and folder rows end here as well, but their views write the settings themselves
        // and do not come through writeSetting.
        default:
            break;
    }
}

// Stores a control's value in its setting; a changed one runs its effect and
// is announced with its index.
void writeSetting(PluginUi& ui, MvUi::Control& control, int index) {
    // An unchanged value stops here, so setting a control to what is already stored runs no effect
    // and sends no event.
    if (!storeSetting(ui.engine().settings(), index, control.getValue())) return;
    MvUi::View* pane = control.getParent();
    runEffect(ui, index, pane);
    // The event carries the index in one byte, so setting indices must stay below 256. It goes out
    // last, when listeners can rely on both the stored value and its effect.
    ui.notify(Event{SettingChangedKind, std::uint8_t(index), nullptr});
}

// A control bound to one setting: shows the setting's value whenever it draws
// and writes what the user sets.
template <class Base>
class BoundSetting : public Base, public MvUi::ControlListener {
  public:
    // The control is its own listener, with tag 0. The remaining arguments go on to the base
    // control's constructor after those two.
    template <class... Args>
    BoundSetting(PluginUi& ui, int index, Args&&... args)
        : Base(this, 0, std::forward<Args>(args)...), ui(ui), index(index) {}
    void draw(MvUi::DrawContext& context) override {
        // Reading at each draw means that a reload of the settings needs nothing more than a
        // repaint to show. An index without a numeric value leaves the control as it is.
        if (auto v = settingValue(ui.engine().settings(), index)) this->setValue(*v);
        Base::draw(context);
    }
    void valueChanged(MvUi::Control* c) override { writeSetting(ui, *c, index); }

    PluginUi& ui;
    const int index;
};

using CheckView = BoundSetting<MvUi::_Toggle<MvUi::_BitmapButton>>;
using MenuView = BoundSetting<MvUi::OptionMenu>;
using NumberView = BoundSetting<MvUi::SlidingTextEdit>;

// The skin files found, the current one chosen; a pick loads it at once.
class SkinMenu : public MvUi::OptionMenu, public MvUi::ControlListener {
  public:
    explicit SkinMenu(PluginUi& ui) : OptionMenu(this, 0, 0, kCheckCurrent), ui(ui) { fill(); }
    // The list is read again before the menu opens, so skin files added since the panel was made
    // can be picked.
    void beginEdit(MvUi::Control*) override { fill(); }
    void valueChanged(MvUi::Control*) override {
        const int i = getIntValue();
        // Guards the lookup against −1, which fill sets as the current entry when the chosen skin
        // is not in the list.
        if (i < 0 || std::size_t(i) >= ui.skinNames.size()) return;
        // The setting is written before the skin is loaded, and the window is resized after it,
        // when a new skin may have brought another size.
        ui.engine().settings().skin = ui.skinNames[std::size_t(i)];
        if (MvUi::Frame* f = getFrame()) ui.loadSkin(f, true);
        resizeToEditor(ui);
    }
    void fill() {
        ui.scanSkins();
        removeAll();
        // Stays −1 when the stored skin is not among the files found, so no entry is shown as
        // chosen.
        int current = -1;
        const std::u16string& chosen = ui.engine().settings().skin;
        for (std::size_t i = 0; i < ui.skinNames.size(); ++i) {
            const std::u16string& path = ui.skinNames[i];
            // Shows the file name without its folders, whichever separator the path uses: for
            // skins/dark.xml the cut is at 5 and the entry reads dark.xml. The full path stays in
            // skinNames at the same position, which is why entries must be added in that order.
            const std::size_t cut = path.find_last_of(u"/\\");
            addEntry(cut == std::u16string::npos ? path : path.substr(cut + 1));
            if (path == chosen) current = int(i);
        }
        setCurrentIndex(current);
    }
    PluginUi& ui;
};

// A typed folder with a browse button beside it.
class PeaksFolderView : public MvUi::ViewPane, public MvUi::ControlListener {
  public:
    explicit PeaksFolderView(PluginUi& ui) : ViewPane(MvUi::FlowLayout::create(9, Point(0, 0), 5)), ui(ui) {
        edit = adopt(this, new MvUi::TextEdit(this, 1, ui.engine().settings().peaksFolder, 30, 0));
        auto* browse = adopt(this, new MvUi::_Kick<MvUi::_BitmapButton>(this, 2));
        browse->setId("peaksfolder-browse");
    }
    void drawRect(MvUi::DrawContext& context, const Rect& update) override {
        const std::u16string& s = ui.engine().settings().peaksFolder;
        // Follows changes made elsewhere, such as a reload, but leaves the field alone while the
        // user is typing in it. Without the second test a repaint would wipe out the unfinished
        // text.
        if (edit->getText() != s && !edit->isEditing()) edit->setText(s);
        ViewPane::drawRect(context, update);
    }
    void valueChanged(MvUi::Control* c) override {
        // Tag 1 is the text field and tag 2 the browse button. The button counts only with a value
        // other than 0, so its return to rest opens no second dialog. The path is stored directly
        // and no event is sent.
        if (c->tag == 1) {
            ui.engine().settings().peaksFolder = edit->getText();
        } else if (c->tag == 2 && c->getValue() != 0) {
            FileDialogRequest r;
            r.owner = ui.frame();
            r.mode = FileDialogRequest::Folder;
            r.folder = ui.engine().settings().peaksFolder;
            // A cancelled dialog leaves the stored folder alone. After a choice only a repaint is
            // asked for, because drawRect copies the setting into the text field.
            if (auto chosen = runFileDialog(r)) {
                ui.engine().settings().peaksFolder = *chosen;
                invalidate();
            }
        }
    }
    PluginUi& ui;
    MvUi::TextEdit* edit = nullptr;
};

// The new view is returned for the caller to adopt. Rows differ in who reads and writes the value:
// check, menu and number views go through BoundSetting, while the skin and folder views handle
// their own text setting.
MvUi::View* makeSettingView(PluginUi& ui, const SettingRow& row, const MvPlug::Uix::UixContext& notes) {
    switch (row.view) {
        case ZV::Ui::SettingView::Check: {
            auto* c = new CheckView(ui, row.index);
            c->setStyleClass("checkbox");
            return c;
        }
        case ZV::Ui::SettingView::Menu: {
            auto* m = new MenuView(ui, row.index, 0, MvUi::OptionMenu::kCheckCurrent);
            for (const char16_t* t : row.choices) m->addEntry(t);
            // Makes the control's range match the entry positions: three choices give a maximum of
            // 2. The test for an empty list avoids subtracting 1 from an unsigned 0.
            m->max = double(row.choices.size() ? row.choices.size() - 1 : 0);
            return m;
        }
        case ZV::Ui::SettingView::Number:
        case ZV::Ui::SettingView::KeyNumber: {
            auto* e = new NumberView(ui, row.index, u"", 6);
            e->min = row.minimum;
            e->max = row.maximum;
            e->increment = row.increment;
            e->defaultValue = row.reset;
            if (row.view == ZV::Ui::SettingView::KeyNumber) {
                e->valueFormatter = MvPlug::NoteText::formatter(notes);
                e->valueParser = MvPlug::NoteText::parser(notes);
            } else {
                // Only the index is captured, by value, so the two functions hold no reference to
                // the row.
                const int index = row.index;
                e->valueFormatter = [index](double v, std::u16string& t) {
                    return formatSettingNumber(index, v, t);
                };
                e->valueParser = [index](const std::u16string& t, double& v) {
                    return parseSettingNumber(index, t, v);
                };
            }
            return e;
        }
        case ZV::Ui::SettingView::SkinMenu:
            return new SkinMenu(ui);
        case ZV::Ui::SettingView::FolderPath:
            return new PeaksFolderView(ui);
    }
    // Reached only for a value outside the enumeration, as the cases above return for each of its
    // members.
    return nullptr;
}

// The MIDI page's two controls edit what the engine uses now, not the
// settings' copies; their events still carry the settings' indices.
template <class Base>
class LiveSetting : public Base, public MvUi::ControlListener {
  public:
    // Like BoundSetting, the control listens to itself with tag 0. Index 32 selects the program
    // change mode, and any other index is treated as the bank select switch, so only 32 and 33
    // should be passed.
    template <class... Args>
    LiveSetting(PluginUi& ui, int index, Args&&... args)
        : Base(this, 0, std::forward<Args>(args)...), ui(ui), index(index) {}
    void draw(MvUi::DrawContext& context) override {
        Zelvic& z = ui.engine();
        // Read from the engine at each draw, so a mode put in place by the load button appears
        // after a repaint.
        this->setValue(index == 32 ? double(int(z.programChangeMode)) : double(z.useBankSelect));
        Base::draw(context);
    }
    void valueChanged(MvUi::Control* c) override {
        Zelvic& z = ui.engine();
        const int v = int(std::trunc(c->getValue()));
        bool changed;
        // The old value is compared before it is overwritten, because preparing the performances
        // and sending the event are meant for real changes only.
        if (index == 32) {
            changed = int(z.programChangeMode) != v;
            z.programChangeMode = ProgChangeMode(v);
        } else {
            changed = z.useBankSelect != (v != 0);
            z.useBankSelect = v != 0;
        }
        // What a program change can reach now is made ready for it.
        if (changed) z.preparePerformances();
        if (changed) ui.notify(Event{SettingChangedKind, std::uint8_t(index), nullptr});
    }
    PluginUi& ui;
    const int index;
};
using LiveMenu = LiveSetting<MvUi::OptionMenu>;
using LiveCheck = LiveSetting<MvUi::_Toggle<MvUi::_BitmapButton>>;

// The MIDI page: turns what the audio thread learnt into a redraw at idle.
class LearnPage : public MvUi::ViewPane {
  public:
    explicit LearnPage(SetupView::XCtrlModel& model)
        : ViewPane(MvUi::StackLayout::create(9, Point(5, 5), 5)), model(model) {
        // Without this request onIdle would not be called, and a controller learnt from MIDI would
        // stay unseen until something else redrew the table.
        setWantsIdle(true);
    }
    void onIdle() override { model.idle(); }
    SetupView::XCtrlModel& model;
};

}  // namespace

// ---- The table template -------------------------------------------------------

template <int N>
void SetupView::SettingModel<N>::prepareEditor(int, int, MvUi::TextEdit& edit, MvUi::DataTable&) {
    // The style class is set before the skin is applied, so that the skin can match the cell
    // editor by that class.
    edit.setStyleClass("settings");
    editor.loadSkin(&edit, false);
}

template <int N>
void SetupView::SettingModel<N>::applyStyle(const MvUi::Style& style) {
    // These are kept because the cells are drawn by hand: the style is at hand only during this
    // call. The header colour comes from the frame colour of the part named label, and keeps its
    // former value if the style has no such part.
    font = style.font(&MvUi::kDefaultFont);
    cellColor = style.fontColor(MvUi::Color(0, 0, 255, 255), 0);
    style.withPartStyle(
        [&](const MvUi::Style& label) { headerColor = label.frameColor(MvUi::Color(255, 255, 255, 255), 0); },
        "label", nullptr, nullptr);
}

// The member templates are defined in this source file, so each column count in use needs its
// instantiation here. A table with another number of columns needs a line of its own.
template class SetupView::SettingModel<5>;
template class SetupView::SettingModel<4>;
template class SetupView::SettingModel<2>;

// ---- Places -------------------------------------------------------------------

SetupView::PlacesModel::PlacesModel(PluginUi& editor)
    : SettingModel<5>(editor),
      moveButton(MvLib::makeRef<MvUi::RockerSwitch>(this, kMove, MvUi::RockerSwitch::kHorizontal)),
      deleteButton(MvLib::makeRef<MvUi::_Kick<MvUi::_BitmapButton>>(this, kDelete)),
      browseButton(MvLib::makeRef<MvUi::_Kick<MvUi::_BitmapButton>>(this, kBrowse)) {
    moveButton->setId("places-updown");
    deleteButton->setId("places-erase");
    browseButton->setId("places-browse");
    columns = {{{u"", u""},
                {u"", u"Delete entry"},
                {u"Path", u"File path to search for items / create relative references to"},
                {u"Name", u"Shorthand display name for this path"},
                {u"Browse", u"Browse file system for path"}}};
}

SetupView::PlacesModel::~PlacesModel() = default;

ZV::Settings& SetupView::PlacesModel::settings() {
    return editor.engine().settings();
}

// Null marks a text column, or a column outside the table. Drawing, sizing and mouse handling rely
// on that to choose between the button and the text path.
MvUi::Control* SetupView::PlacesModel::buttonAt(int column) const {
    switch (column) {
        case 0:
            return moveButton.get();
        case 1:
            return deleteButton.get();
        case 4:
            return browseButton.get();
        default:
            return nullptr;
    }
}

int SetupView::PlacesModel::numRows(MvUi::DataTable&) {
    return int(settings().places.size());
}

// One height serves the whole table: the tallest of the text with 3 units of room and the two
// buttons. With a font size of 12 and buttons 18 high the rows are 18 high; with buttons 14 high
// they are 15.
double SetupView::PlacesModel::getRowHeight(MvUi::DataTable&) {
    Point d, b;
    deleteButton->getPreferredSize(d);
    browseButton->getPreferredSize(b);
    return std::max({font->size + 3, d.y, b.y});
}

bool SetupView::PlacesModel::getColumnWidthRange(int column, double& minimum, double& maximum,
                                                 MvUi::DataTable&) {
    // Equal limits fix the width of a button column. It fits the wider of the title with 8 units
    // of room and the button, rounded up: a title 33.4 wide gives 41.4 and so 42, if the button is
    // narrower.
    if (MvUi::Control* b = buttonAt(column)) {
        const char16_t* title = columns[std::size_t(column)].title;
        Point p;
        b->getPreferredSize(p);
        const double w = std::ceil(std::max(font->getStringSize(title, true).x + 8, p.x));
        minimum = maximum = w;
    } else if (column == 2) {
        minimum = 100;
        maximum = 1200;
    } else {
        minimum = 50;
        maximum = 150;
    }
    return true;
}

void SetupView::PlacesModel::drawRowBackground(MvUi::DrawContext& context, const Rect& rect, int, int state,
                                               MvUi::DataTable& t) {
    // Only rows in state 2 get an outline; the others are left without a background of their own.
    if (state != 2) return;
    context.setFrameColor(t.gridColor);
    context.setLineWidth(1);
    context.drawRect(rect, MvUi::kDrawStroked);
}

// Centres the button in the cell. One button serves all rows, so it has to be placed again before
// it is drawn or given a mouse event. Rounding keeps it on whole coordinates: a button 18 wide in
// a cell from 0 to 51 starts at 16.5, rounded to 17.
void SetupView::PlacesModel::placeButton(MvUi::Control& button, const Rect& cell) {
    Point p;
    button.getPreferredSize(p);
    const double x = std::round((cell.left + cell.right - p.x) / 2),
                 y = std::round((cell.top + cell.bottom - p.y) / 2);
    button.setViewSize(Rect(x, y, x + p.x, y + p.y), false);
}

void SetupView::PlacesModel::drawCell(MvUi::DrawContext& context, const Rect& cell, int row, int column, int,
                                      MvUi::DataTable&) {
    context.setFont(font.get());
    context.setFontColor(cellColor);
    if (MvUi::Control* b = buttonAt(column)) {
        placeButton(*b, cell);
        // Only the cell under the mouse press shows the pressed state, which is kept in lastValue
        // because drawing other rows overwrites the shared button's value. At rest the move rocker
        // is at 0, between its two directions, and the other buttons are at their minimum.
        b->value = row == activeRow && column == activeColumn ? lastValue : (column == 0 ? 0.0 : b->min);
        b->draw(context);
        return;
    }
    const auto& places = settings().places;
    // The row is checked against the list at the time of drawing, since the list can shrink
    // between a deletion and the table's reload.
    if (row < 0 || std::size_t(row) >= places.size() || (column != 2 && column != 3)) return;
    const auto& place = places[std::size_t(row)];
    MvUi::ConcatClip clip(context, cell);
    context.drawString(column == 2 ? place.first : place.second, cell, MvUi::kLeftText, true);
}

int SetupView::PlacesModel::pressActive(const Point& p, const MvUi::ButtonState& buttons, bool up) {
    if (!activeButton || !table) return MvUi::kMouseNotHandled;
    MvUi::Control& b = *activeButton;
    // Painting may have moved the shared button to another row since the press, so it goes back to
    // the pressed cell before it sees the event.
    placeButton(b, table->getCellRect(activeRow, activeColumn));
    const int answer = up ? b.onMouseUp(p, buttons) : b.onMouseMoved(p, buttons);
    lastValue = b.value;
    // The row is saved because a release clears activeRow, and the pressed cell still has to be
    // redrawn at rest afterwards.
    const int row = activeRow;
    if (up) {
        activeButton = nullptr;
        activeRow = activeColumn = -1;
        lastValue = 0;
    }
    table->invalidRow(row);
    return answer;
}

int SetupView::PlacesModel::onCellMouseDown(const Point& p, const MvUi::ButtonState& buttons, int row,
                                            int column, MvUi::DataTable& t) {
    if (MvUi::Control* b = buttonAt(column)) {
        // The active cell is recorded before the button gets the event, so that a redraw caused by
        // the press already finds the right cell.
        activeButton = b;
        activeRow = row;
        activeColumn = column;
        placeButton(*b, t.getCellRect(row, column));
        // Every other cell shows the button at rest: so does this one, drawn or not.
        b->value = b->lastDrawnValue = column == 0 ? 0.0 : b->min;
        const int answer = b->onMouseDown(p, buttons);
        lastValue = b->value;
        t.invalidRow(row);
        return answer;
    }
    const auto& places = settings().places;
    // Modifier keys are masked out, and the rest must be exactly the left button with a double
    // click. A double click with the right button, or with two buttons held, therefore does not
    // open the editor.
    const bool plainDouble =
        (buttons & (MvUi::kLButton | MvUi::kMButton | MvUi::kRButton | MvUi::kDoubleClick)) ==
        (MvUi::kLButton | MvUi::kDoubleClick);
    if ((column == 2 || column == 3) && plainDouble && row >= 0 && std::size_t(row) < places.size()) {
        const auto& place = places[std::size_t(row)];
        t.editCell(row, column, column == 2 ? place.first : place.second);
        return MvUi::kMouseHandled;
    }
    return MvUi::kMouseNotHandled;
}

int SetupView::PlacesModel::onCellMouseMoved(const Point& p, const MvUi::ButtonState& buttons, int, int,
                                             MvUi::DataTable&) {
    // The cell under the pointer is ignored. A drag belongs to the button that was pressed, even
    // when the pointer has moved on to another row.
    return pressActive(p, buttons, false);
}

int SetupView::PlacesModel::onCellMouseUp(const Point& p, const MvUi::ButtonState& buttons, int, int,
                                          MvUi::DataTable&) {
    return pressActive(p, buttons, true);
}

void SetupView::PlacesModel::setCellText(int row, int column, const std::u16string& text,
                                         MvUi::DataTable& t) {
    auto& places = settings().places;
    // The row comes from an edit that was opened earlier, so it is checked again before the list
    // is touched.
    if (row < 0 || std::size_t(row) >= places.size()) return;
    // The path may bring up a question when it names no existing folder; a refusal leaves the old
    // path in place. The name is stored without a question.
    if (column == 2)
        setPlacePath(places, row, text, [this](const std::u16string& title, const std::u16string& message) {
            return editor.confirm(title, message, nullptr);
        });
    else if (column == 3)
        setPlaceName(places, row, text);
    t.invalidRow(row);
    placesChanged();
}

// The buttons are lent to cells and not adopted as child views, so the style has to be passed on
// to them by hand.
void SetupView::PlacesModel::applyStyle(const MvUi::Style& style) {
    SettingModel<5>::applyStyle(style);
    for (MvUi::Control* b :
         {static_cast<MvUi::Control*>(moveButton.get()), static_cast<MvUi::Control*>(deleteButton.get()),
          static_cast<MvUi::Control*>(browseButton.get())})
        style.applyTo(b);
}

void SetupView::PlacesModel::placesChanged() {
    editor.notify(Event{SettingChangedKind, kPlacesChanged, nullptr});
}

void SetupView::PlacesModel::valueChanged(MvUi::Control* control) {
    const double value = control->getValue();
    // A button going back to rest reports 0, which is no command.
    if (value == 0) return;
    auto& places = settings().places;
    const int current = table ? table->currentRow : -1;
    FileDialogRequest r;
    r.owner = editor.frame();
    r.mode = FileDialogRequest::Folder;
    switch (control->tag) {
        case kMove: {
            // movePlace answers the target row whether or not it swapped, so a copy of the list is
            // compared to find out if there is anything to announce. Pressing up on the first row
            // selects nothing new and sends no event.
            const auto before = places;
            const int target = movePlace(places, current, int(value));
            if (table) {
                table->select(target, 0);
                table->invalidRow(current);
                table->invalidRow(target);
            }
            if (places != before) placesChanged();
            break;
        }
        case kDelete:
            if (deletePlace(places, current)) {
                if (table) table->reload();
                placesChanged();
            }
            break;
        case kBrowse: {
            if (current < 0 || std::size_t(current) >= places.size()) break;
            // The dialog starts in the folder the row has now. Cancelling changes nothing, and
            // browsePlace checks the row once more after the dialog has closed.
            r.folder = places[std::size_t(current)].first;
            const auto chosen = runFileDialog(r);
            if (chosen && browsePlace(places, current, *chosen)) {
                if (table) table->reload();
                placesChanged();
            }
            break;
        }
        case kAdd:
            // Adding needs no current row, so this works on an empty list too.
            if (const auto chosen = runFileDialog(r)) {
                addPlace(places, *chosen);
                if (table) table->reload();
                placesChanged();
            }
            break;
        default:
            break;
    }
}

// ---- External controllers -------------------------------------------------------

namespace {

// The offset columns of the controller and automation tables: one hidden
// sliding edit, painted into each cell and handed that cell's events.
void drawOffset(MvUi::SlidingTextEdit& e, double value, MvUi::DrawContext& context, const Rect& cell) {
    e.setValue(value);
    e.setViewSize(cell, false);
    e.draw(context);
}

int pressOffset(MvUi::SlidingTextEdit& e, double value, const Point& p, const MvUi::ButtonState& buttons,
                int row, int column, MvUi::DataTable& t) {
    // The edit still holds the value of the row it last served, so this row's value is loaded
    // before a drag or a text edit starts from it.
    e.setValue(value);
    // A double click opens a text editor on the cell, whose result comes back through setCellText.
    // A single press goes to the sliding edit, and the drag follows through the model's move and
    // release handlers.
    if (buttons & MvUi::kDoubleClick) {
        t.editCell(row, column, e.formatValue());
        return MvUi::kMouseHandled;
    }
    e.setViewSize(t.getCellRect(row, column), false);
    return e.onMouseDown(p, buttons);
}

// Typed text through the edit's own reading; refused text keeps the value.
void typeOffset(MvUi::SlidingTextEdit& e, double value, const std::u16string& text) {
    // Loading the row's own value first means that a refused text leaves that value in the edit,
    // and the caller's valueChanged then writes back what was already there.
    e.setValue(value);
    double v = 0;
    if (e.valueParser && e.valueParser(text, v)) e.setValue(v);
}

// A signed whole number from the start of the text, held to 0..127.
bool parseOffset(const std::u16string& text, double& out) {
    double v = 0;
    // The parser refuses what lies outside −128 to 127 instead of clamping it: 200 and −200 keep
    // the old value, while −5 is accepted and becomes 0.
    if (!MvUi::TextEdit::parseInt(text, v) || v < -128 || v > 127) return false;
    out = v < 0 ? 0 : v;
    return true;
}

}  // namespace

SetupView::XCtrlModel::XCtrlModel(PluginUi& editor)
    : SettingModel<4>(editor),
      offsetEdit(MvLib::makeRef<MvUi::SlidingTextEdit>(this, 2, u"", 0)),
      controllerMenu(MvLib::makeRef<MvUi::OptionMenu>(this, 1, 0, MvUi::OptionMenu::kCheckCurrent)) {
    columns = {{{u"External Control", u"External control - assignable MIDI modulation source"},
                {u"Midi CC", u"Midi Continuous controller"},
                {u"Offset",
                 u"MIDI CC offset\\n - sets the pivot point around which the MIDI CC is\\n   converted to a "
                 u"modulation source. Setting this to\\n   63 will make the controller bipolar"},
                {u"Midi Learn", u"Listen for MIDI CC number"}}};
    offsetEdit->setId("xctrl-offset");
    offsetEdit->min = 0;
    offsetEdit->max = 127;
    offsetEdit->increment = 1;
    offsetEdit->defaultValue = 0;
    offsetEdit->fineDivisor = 0.1f;
    offsetEdit->valueFormatter = MvUi::TextEdit::formatInt;
    offsetEdit->valueParser = parseOffset;
    // The edit is hidden because it has no place of its own: drawOffset paints it into each cell.
    offsetEdit->setVisible(false);
    controllerMenu->setId("xctrl-names");
    // Entries are added in controller order, so an entry's position is its MIDI controller number
    // and the menu's value can be stored directly.
    for (const char16_t* name : Midi::CtrlNames) controllerMenu->addEntry(name);
    controllerMenu->columnLength = 32;
}

SetupView::XCtrlModel::~XCtrlModel() {
    // The engine holds a plain pointer to this model while it learns, so the pointer must be taken
    // back before the model goes.
    if (registered_) engine().removeMidiListener(this);
}

ZV::Zelvic& SetupView::XCtrlModel::engine() {
    return editor.engine();
}

std::uint8_t SetupView::XCtrlModel::controller(int row) const {
    auto& c = editor.engine().externalControllers[std::size_t(row)].ctrl;
    // While a row is learning, midiEvent can write this byte from another thread. The atomic
    // access rules out a data race, and relaxed order is enough because the byte stands alone.
    return std::atomic_ref<std::uint8_t>(c).load(std::memory_order_relaxed);
}

bool SetupView::XCtrlModel::getColumnWidthRange(int column, double& minimum, double& maximum,
                                                MvUi::DataTable&) {
    static constexpr double ranges[4][2] = {{50, 200}, {50, 200}, {40, 40}, {50, 50}};
    if (column < 0 || column > 3) return false;
    minimum = ranges[column][0];
    maximum = ranges[column][1];
    return true;
}

void SetupView::XCtrlModel::drawCell(MvUi::DrawContext& context, const Rect& cell, int row, int column, int,
                                     MvUi::DataTable&) {
    if (row < 0 || row >= 16) return;
    context.setFont(font.get());
    context.setFontColor(column == 0 ? headerColor : cellColor);
    switch (column) {
        case 0:
            context.drawString(MvLib::format(u"External Controller %02d", row + 1), cell, MvUi::kLeftText,
                               true);
            break;
        case 1:
            // The mask keeps the lookup within 0 to 127 even if the stored byte has its top bit
            // set.
            context.drawString(Midi::CtrlNames[controller(row) & 0x7F], cell, MvUi::kLeftText, true);
            break;
        case 2:
            drawOffset(*offsetEdit, engine().externalControllers[std::size_t(row)].offset, context, cell);
            break;
        case 3:
            // The listening row is read from the same atomic that midiEvent uses, so at most one
            // row shows as listening.
            context.drawString(row == learningRow() ? u"[Listening]" : u"<Learn>", cell, MvUi::kLeftText,
                               true);
            break;
        default:
            break;
    }
}

int SetupView::XCtrlModel::onCellMouseDown(const Point& p, const MvUi::ButtonState& buttons, int row,
                                           int column, MvUi::DataTable& t) {
    activeRow = row;
    if (row < 0 || row >= 16) {
        activeRow = -1;
        return MvUi::kMouseNotHandled;
    }
    switch (column) {
        case 1: {
            controllerMenu->setCurrentEntry(controllerMenu->getEntryAt(controller(row)));
            // The menu opens in the frame, so the cell's position is needed in frame coordinates
            // and not in those of the table.
            const Rect r = t.getCellRectInFrame(row, 1);
            controllerMenu->popup(t.getFrame(), Point(r.left, r.top));
            t.invalidRow(row);
            // The row has to stay set while the menu is up, because valueChanged stores the choice
            // under activeRow and ignores it when that is out of range.
            activeRow = -1;
            return MvUi::kMouseNotHandled;
        }
        case 2:
            return pressOffset(*offsetEdit, engine().externalControllers[std::size_t(row)].offset, p, buttons,
                               row, 2, t);
        case 3:
            // Clicking the row that is already listening stops the learning; clicking another one
            // moves it there.
            setLearning(row == learningRow() ? -1 : row);
            activeRow = -1;
            return MvUi::kMouseNotHandled;
        default:
            activeRow = -1;
            return MvUi::kMouseNotHandled;
    }
}

int SetupView::XCtrlModel::onCellMouseMoved(const Point& p, const MvUi::ButtonState& buttons, int row,
                                            int column, MvUi::DataTable&) {
    if (column != 2 || row != activeRow || row < 0) return MvUi::kMouseNotHandled;
    // Redrawing other rows leaves their values in the shared edit. Loading this row's offset again
    // lets the drag go on from the right number.
    offsetEdit->setValue(engine().externalControllers[std::size_t(row)].offset);
    return offsetEdit->onMouseMoved(p, buttons);
}

int SetupView::XCtrlModel::onCellMouseUp(const Point& p, const MvUi::ButtonState& buttons, int row,
                                         int column, MvUi::DataTable&) {
    if (column != 2 || row != activeRow || row < 0) return MvUi::kMouseNotHandled;
    activeRow = -1;
    return offsetEdit->onMouseUp(p, buttons);
}

void SetupView::XCtrlModel::setCellText(int row, int column, const std::u16string& text, MvUi::DataTable&) {
    // Only the offset can be typed; controllers are picked from the menu or learnt.
    if (column != 2 || row < 0 || row >= 16) return;
    activeRow = row;
    typeOffset(*offsetEdit, engine().externalControllers[std::size_t(row)].offset, text);
    // typeOffset only changes the edit, so the handler is called directly to store the result. It
    // finds the entry through activeRow, which is set for just these two calls.
    valueChanged(offsetEdit.get());
    activeRow = -1;
}

void SetupView::XCtrlModel::removed(MvUi::DataTable& t) {
    // Learning ends when the table goes away, as there would be no cell left to show it or to stop
    // it from.
    setLearning(-1);
    SettingModel<4>::removed(t);
}

void SetupView::XCtrlModel::applyStyle(const MvUi::Style& style) {
    SettingModel<4>::applyStyle(style);
    style.applyTo(offsetEdit.get());
    style.applyTo(controllerMenu.get());
}

void SetupView::XCtrlModel::valueChanged(MvUi::Control* control) {
    if (activeRow < 0 || activeRow >= 16) return;
    auto& entry = engine().externalControllers[std::size_t(activeRow)];
    // The tag tells the menu from the offset edit. The controller number is masked to 7 bits and
    // stored atomically, since the MIDI side reads and writes the same byte.
    if (control->tag == 1)
        std::atomic_ref<std::uint8_t>(entry.ctrl)
            .store(std::uint8_t(int(control->getValue()) & 0x7F), std::memory_order_relaxed);
    else if (control->tag == 2)
        entry.offset = std::int32_t(control->getValue());
    if (table) table->invalidRow(activeRow);
}

void SetupView::XCtrlModel::setLearning(int row) {
    // Both the old and the new row are redrawn. Moving from row 3 to row 5 turns row 3 back to
    // Learn and row 5 to Listening.
    const int was = learningRow();
    if (table && was >= 0) table->invalidRow(was);
    // Stored before the listener is added, so that the first event to arrive already finds its
    // row.
    learning_.store(row, std::memory_order_relaxed);
    // Registered at most once, and never called after it is removed.
    if (registered_) engine().removeMidiListener(this);
    registered_ = row >= 0;
    if (registered_) engine().addMidiListener(this);
    if (table && row >= 0) table->invalidRow(row);
}

void SetupView::XCtrlModel::midiEvent(ZV::Zelvic& plugin, const MvPlug::MidiEvent& event, bool) {
    const int row = learning_.load(std::memory_order_relaxed);
    // The upper four bits of the status give the kind of message and the lower four the channel,
    // so 0xB3 is a control change like 0xB0. Controllers are learnt from any channel, and other
    // messages are ignored.
    if (row < 0 || row >= 16 || (event.status & 0xF0) != 0xB0) return;
    std::atomic_ref<std::uint8_t> ctrl(plugin.externalControllers[std::size_t(row)].ctrl);
    // A moving knob sends the same controller number many times. Only a new number is stored and
    // flagged, which saves needless redraws.
    if (ctrl.load(std::memory_order_relaxed) == event.data1) return;
    ctrl.store(event.data1, std::memory_order_relaxed);
    // The release here pairs with the acquire in idle, so a thread that sees the flag also sees
    // the controller number written before it. The table is not touched from here; that is left to
    // the user-interface thread.
    learnt_.store(true, std::memory_order_release);
}

void SetupView::XCtrlModel::idle() {
    // Reads and clears the flag in one step, so a number learnt during the redraw raises it again
    // and is not lost.
    if (!learnt_.exchange(false, std::memory_order_acquire)) return;
    const int row = learningRow();
    // No row is listening if learning was stopped in the meantime, but setLearning has then
    // already asked for that row to be redrawn.
    if (table && row >= 0) table->invalidRow(row);
}

// ---- Assignable automation ------------------------------------------------------

namespace {

bool formatUnit(double v, std::u16string& out) {
    char text[32];
    // Writes up to six significant digits without trailing zeros, so 0.5 reads 0.5 and 1 reads 1.
    // The result is plain ASCII and can be widened character by character.
    std::snprintf(text, sizeof text, "%g", v);
    out.assign(text, text + std::strlen(text));
    return true;
}

bool parseUnit(const std::u16string& text, double& out) {
    double v = 0;
    // NaN is refused explicitly, because it compares false with both limits and would pass through
    // the clamp below. Numbers outside the range are accepted and clamped: 1.7 becomes 1 and −0.2
    // becomes 0.
    if (!MvUi::TextEdit::parseDecimal(text, v) || std::isnan(v)) return false;
    out = v < 0 ? 0 : v > 1 ? 1 : v;
    return true;
}

}  // namespace

SetupView::AutoParamModel::AutoParamModel(PluginUi& editor)
    : SettingModel<2>(editor), offsetEdit(MvLib::makeRef<MvUi::SlidingTextEdit>(this, 1, u"", 0)) {
    columns = {{{u"AssignableAutomation Parameter", u"AssignableAutomation parameter"},
                {u"Offset",
                 u"Parameter value offset\\n - sets the pivot point around which the parameter is\\n   "
                 u"converted to a "
                 u"modulation source. Setting this to\\n   0.5 will make the parameter bipolar"}}};
    offsetEdit->setId("auto-param-offset");
    offsetEdit->min = 0;
    offsetEdit->max = 1;
    offsetEdit->defaultValue = 0;
    offsetEdit->valueFormatter = formatUnit;
    offsetEdit->valueParser = parseUnit;
    offsetEdit->setVisible(false);
}

SetupView::AutoParamModel::~AutoParamModel() = default;

float SetupView::AutoParamModel::offset(int row) const {
    // The audio thread uses the same floats, hence the atomic read that matches the store in
    // valueChanged.
    return std::atomic_ref<float>(editor.engine().automationOffsets[std::size_t(row)])
        .load(std::memory_order_relaxed);
}

bool SetupView::AutoParamModel::getColumnWidthRange(int column, double& minimum, double& maximum,
                                                    MvUi::DataTable&) {
    if (column == 0) {
        minimum = 50;
        maximum = 200;
    } else if (column == 1) {
        minimum = maximum = 40;
    } else {
        return false;
    }
    return true;
}

void SetupView::AutoParamModel::drawCell(MvUi::DrawContext& context, const Rect& cell, int row, int column,
                                         int, MvUi::DataTable&) {
    if (row < 0 || row >= 128) return;
    context.setFont(font.get());
    if (column == 0) {
        context.setFontColor(headerColor);
        // Parameters are counted from 0, so row 0 reads Param 00, unlike the external controllers,
        // which are counted from 1.
        context.drawString(MvLib::format(u"Param %02d", row), cell, MvUi::kLeftText, true);
    } else if (column == 1) {
        context.setFontColor(cellColor);
        drawOffset(*offsetEdit, offset(row), context, cell);
    }
}

int SetupView::AutoParamModel::onCellMouseDown(const Point& p, const MvUi::ButtonState& buttons, int row,
                                               int column, MvUi::DataTable& t) {
    // Set before the edit gets the press, so that a change it reports is stored under this row. A
    // click outside the offset column clears it again.
    activeRow = row;
    if (column != 1 || row < 0 || row >= 128) {
        activeRow = -1;
        return MvUi::kMouseNotHandled;
    }
    return pressOffset(*offsetEdit, offset(row), p, buttons, row, 1, t);
}

int SetupView::AutoParamModel::onCellMouseMoved(const Point& p, const MvUi::ButtonState& buttons, int row,
                                                int column, MvUi::DataTable&) {
    if (column != 1 || row != activeRow || row < 0) return MvUi::kMouseNotHandled;
    offsetEdit->setValue(offset(row));
    return offsetEdit->onMouseMoved(p, buttons);
}

int SetupView::AutoParamModel::onCellMouseUp(const Point& p, const MvUi::ButtonState& buttons, int row,
                                             int column, MvUi::DataTable&) {
    if (column != 1 || row != activeRow || row < 0) return MvUi::kMouseNotHandled;
    activeRow = -1;
    return offsetEdit->onMouseUp(p, buttons);
}

void SetupView::AutoParamModel::setCellText(int row, int column, const std::u16string& text,
                                            MvUi::DataTable&) {
    if (column != 1 || row < 0 || row >= 128) return;
    // As in the controller table, the row is set only while the typed value is read and stored.
    activeRow = row;
    typeOffset(*offsetEdit, offset(row), text);
    valueChanged(offsetEdit.get());
    activeRow = -1;
}

void SetupView::AutoParamModel::applyStyle(const MvUi::Style& style) {
    SettingModel<2>::applyStyle(style);
    style.applyTo(offsetEdit.get());
}

void SetupView::AutoParamModel::valueChanged(MvUi::Control* control) {
    // Without an active row a change has no entry to go to and is dropped.
    if (activeRow < 0 || activeRow >= 128 || control->tag != 1) return;
    // The audio thread reads the offsets: each is written whole.
    std::atomic_ref<float>(editor.engine().automationOffsets[std::size_t(activeRow)])
        .store(float(control->getValue()), std::memory_order_relaxed);
    if (table) table->invalidRow(activeRow);
}

// ---- Outputs ----------------------------------------------------------------------

SetupView::OutputView::OutputView(PluginUi& ui)
    : ViewPane(new MvUi::GridBagLayout(2, 13, Point(5, 5)), 3), editor(ui) {
    grid_ = static_cast<MvUi::GridBagLayout*>(getLayout());
    setId("outputs");
    adopt(this, new MvUi::TextLabel(u"Output", 0, 0));
    adopt(this, new MvUi::TextLabel(u"Mono/Stereo", 0, 0));
    // The default configuration only shapes the rows.
    const OutputBusTable shape;
    for (int i = 0; i < int(OutputBusTable::Count); ++i) {
        const OutputBus& d = shape[std::size_t(i)];
        auto* label = adopt(this, new MvUi::TextLabel(d.name, 0, 0));
        label->setStyleClass("name");
        // The output number goes into the upper part of the tag and the kind of child into the
        // lower: output 6 has its label at 1536 and its switch at 1537.
        label->tag = i * 256;
        // From output 4 on, one switch on the even row serves two neighbours, such as 4 and 5. The
        // odd one gets no switch.
        const bool pairSwitch = i >= 4 && (d.channels == 1 || d.first > 7) && i % 2 == 0;
        if (i < 4 || pairSwitch) {
            auto* s = adopt(this, new MvUi::_Toggle<MvUi::_BitmapButton>(this, i * 256 + 1));
            s->setStyleClass("output-stereo-switch");
            if (i >= 4) s->setTooltip(u"Toggle mono pair / stereo output");
        }
        // Grid row 0 holds the headings, so output i lies in row i + 1 and the switch of a pair
        // covers that row and the next.
        if (pairSwitch) grid_->setExtent(1, i + 1, 1, 2);
    }
    subscription_ = ui.listen([this](const Event& e) {
        if (e.kind == OutputsChangedKind) refresh();
    });
    refresh();
}

SetupView::OutputView::~OutputView() = default;

MvUi::TextLabel* SetupView::OutputView::nameLabel(int output) const {
    // The two heading labels come first among the children and are left out by identity, so that
    // neither can be taken for output 0, whose tag is 0.
    for (const auto& c : children)
        if (c->tag == output * 256 && dynamic_cast<MvUi::TextLabel*>(c.get()) && c != children[0] &&
            c != children[1])
            return static_cast<MvUi::TextLabel*>(c.get());
    return nullptr;
}

MvUi::Control* SetupView::OutputView::switchOf(int output) const {
    for (const auto& c : children)
        if (c->tag == output * 256 + 1) return dynamic_cast<MvUi::Control*>(c.get());
    return nullptr;
}

void SetupView::OutputView::refresh() {
    const OutputBusTable& live = editor.engine().outputs;
    for (int i = 0; i < int(OutputBusTable::Count); ++i) {
        const OutputBus& d = live[std::size_t(i)];
        MvUi::TextLabel* label = nameLabel(i);
        if (!label) continue;
        label->setText(d.name);
        // In a stereo pair the output with the odd first channel is the second half. With first
        // channels 8 and 9, the label for 8 stays and covers both rows, and the one for 9 is
        // hidden.
        const bool partner = d.channels == 2 && d.first > 7 && (d.first & 1) != 0;
        label->setVisible(!partner);
        if (d.first > 7 && d.channels == 2) {
            if ((d.first & 1) == 0) grid_->setExtent(0, i + 1, 1, 2);
        } else if (d.first > 7 || d.channels == 1) {
            // Takes back the double height after a pair has been split into mono outputs.
            grid_->setExtent(0, i + 1, 1, 1);
        }
        if (MvUi::Control* s = switchOf(i)) {
            s->setValue(d.channels == 2 ? 1 : 0);
            // The switches of the first four outputs only show the state; valueChanged would not
            // act on them either.
            s->setMouseEnabled(i >= 4);
        }
    }
    // Extents and visibility may have changed, so the positions have to be worked out again before
    // the repaint.
    layoutValid = false;
    invalidate();
}

void SetupView::OutputView::valueChanged(MvUi::Control* control) {
    // Undoes the tag numbering: 1537 gives output 6 and kind 1.
    const int i = control->tag / 256, kind = control->tag % 16;
    Zelvic& z = editor.engine();
    {
        // Only the descriptors change under the lock: the panes and the host
        // hear of it after it is released.
        Zelvic::Lock lock(z);
        // Both halves of the pair get the same channel count, since refresh decides for each
        // output separately whether to merge or hide it. A bus whose first channel is 7 or lower
        // stays as it is.
        if (kind == 1 && i > 3)
            for (int d : {i, i + 1}) {
                if (d >= int(OutputBusTable::Count)) continue;
                OutputBus& bus = z.outputs[std::size_t(d)];
                if (bus.first <= 7) continue;
                bus.channels = control->getValue() != 0 ? 2 : 1;
                // The name is made anew after the channel count has changed, and refresh then
                // copies it into the label.
                bus.makeName();
            }
    }
    // This view listens for the same event, so its own labels and switches are brought up to date
    // through it as well.
    editor.notify(Event{OutputsChangedKind, 0, nullptr});
    z.publishOutputBuses();
    invalidate();
}

// ---- About --------------------------------------------------------------------

SetupView::AboutView::AboutView(PluginUi& editor) : editor(editor), font(&MvUi::kDefaultFont) {
    setStyleClass("setup-panel");
    setId("about");
}

SetupView::AboutView::~AboutView() = default;

// The text is put together at each call, so the last line tells whether a REX handler is present
// now. The empty entries only leave vertical space.
std::array<std::u16string, 15> SetupView::AboutView::lines() const {
    const MvLib::VersionInfo& v = MvLib::theVersionInfo();
    return {u"Zelvic Software Sampler " + v.versionText,
            u"https://zelvic.example/",
            u"Zelvic is free of charge for any use; see the notice that came with it.",
            v.buildTime,
            u"",
            u" ",
            u"",
            u"",
            u"",
            u"Zelvic is built with MvPlug, a cross platform toolkit for audio plug-ins.",
            u"On Linux it draws with its own toolkit over cairo and Pango, reads XML with Xerces-C and "
            u"decodes FLAC, Vorbis and Ogg with libFLAC, libvorbis and libogg.",
            u"Some of its algorithms come from public collections of DSP code.",
            u"The MvUi interface toolkit is a derivative of VSTGUI.",
            u"Zelvic is not affiliated with any other firm.",
            editor.engine().hasRexHandler() ? u"REX Library loaded" : u"REX Library not loaded"};
}

void SetupView::AboutView::applyStyle(const MvUi::Style& style) {
    View::applyStyle(style);
    font = style.font(&MvUi::kDefaultFont);
    textColor = style.fontColor(MvUi::Color(0, 0, 0, 255), 0);
    margins = style.margins(Point(0, 0));
}

void SetupView::AboutView::draw(MvUi::DrawContext& context) {
    if (background) background->draw(context, viewRect, 0, Point(0, 0), 1.0f);
    // Each line is 6 units higher than the font size. At size 12 the lines are 18 apart, so the
    // third starts 36 below the first.
    Rect line(viewRect.left + margins.x, viewRect.top + margins.y, viewRect.right - margins.x,
              viewRect.top + margins.y + font->size + 6);
    context.setFontColor(textColor);
    context.setFont(font.get());
    for (const std::u16string& text : lines()) {
        if (!text.empty()) context.drawString(text, line, MvUi::kLeftText, true);
        // Empty texts are not drawn but still move the position down, which keeps the gaps.
        line.offset(Point(0, font->size + 6));
    }
}

// ---- The panel ----------------------------------------------------------------

SetupView::SetupView(PluginUi& ui)
    : TabbedPane(kHeaderLeft),
      editor(ui),
      places_(std::make_shared<PlacesModel>(ui)),
      xctrl_(std::make_shared<XCtrlModel>(ui)),
      autoParams_(std::make_shared<AutoParamModel>(ui)) {
    setId("setup");
    // Settings: a label and its control per row, two columns.
    noteTexts_ = std::make_unique<SamplerNoteTexts>(ui.engine());
    auto* grid = new MvUi::ViewPane(new MvUi::GridBagLayout(2, int(SettingsPageRows.size()), Point(5, 5)));
    // A label and its view are added as a pair for each row, in table order, to fill the two grid
    // columns.
    for (const SettingRow& row : SettingsPageRows) {
        adopt(grid, new MvUi::TextLabel(row.label, 0, 0));
        adopt(grid, makeSettingView(ui, row, *noteTexts_));
    }
    auto* scroll = new MvUi::ScrollPane(grid, MvUi::ScrollPane::kVerticalBar);
    // The scroll pane has taken the grid, so the reference from its creation is given up here. The
    // pages below are released in the same way once addTab has them.
    grid->release();
    auto* settingsPage = stackPane();
    adopt(settingsPage, scroll);
    auto* settingsRow = adopt(settingsPage, flowRow());
    addButton(settingsRow, this, 0, u"Reload settings", "settings-reload",
              u"Reload settings from ini file. Discards any changes made");
    addButton(settingsRow, this, 1, u"Save settings", "settings-save",
              u"Save settings to ini file. Overwrites any existing data");
    settingsPage->setStyleClass("setup-panel");
    addTab(settingsPage, u"Settings");
    settingsPage->release();

    // Places.
    auto* placesPage = stackPane();
    // The table shares ownership of its model with this panel, which needs the model itself for
    // styling and for the add button.
    placesTable_ =
        adopt(placesPage, new MvUi::DataTable(std::static_pointer_cast<MvUi::TableModel>(places_),
                                              std::make_shared<MvUi::SingleSelectionModel>(), 0x1880000));
    auto* placesRow = adopt(placesPage, flowRow());
    // This button reports to the places model and not to the panel, so it opens the folder dialog
    // without the overwrite question that the panel's buttons ask.
    addButton(placesRow, places_.get(), PlacesModel::kAdd, u"Add path", "places-add",
              u"Add a new path to places");
    addButton(placesRow, this, 0, u"Reload settings", "settings-load",
              u"Reload settings from ini file. Discards any changes made");
    addButton(placesRow, this, 1, u"Save settings", "settings-save",
              u"Save settings to ini file. Overwrites any existing data");
    placesPage->setStyleClass("setup-panel");
    addTab(placesPage, u"Places");
    placesPage->release();

    // MIDI / External Controls.
    auto* midiPage = new LearnPage(*xctrl_);
    xctrlTable_ =
        adopt(midiPage, new MvUi::DataTable(std::static_pointer_cast<MvUi::TableModel>(xctrl_),
                                            std::make_shared<MvUi::SingleSelectionModel>(), 0x1880000));
    auto* midiGrid = adopt(midiPage, new MvUi::ViewPane(new MvUi::GridBagLayout(2, 2, Point(5, 5))));
    adopt(midiGrid, new MvUi::TextLabel(MidiPageRows[0].label, 0, 0));
    // Built here and not with makeSettingView, because a view from there would edit the stored
    // default instead of the mode the engine is using.
    auto* modeMenu = adopt(midiGrid, new LiveMenu(ui, 32, 0, MvUi::OptionMenu::kCheckCurrent));
    for (const char16_t* t : MidiPageRows[0].choices) modeMenu->addEntry(t);
    adopt(midiGrid, new MvUi::TextLabel(MidiPageRows[1].label, 0, 0));
    adopt(midiGrid, new LiveCheck(ui, 33))->setStyleClass("checkbox");
    auto* midiRow = adopt(midiPage, flowRow());
    addButton(midiRow, this, 2, u"Load defaults", "xcontrol-load", u"Reset controllers to settings defaults");
    addButton(midiRow, this, 3, u"Save defaults", "xcontrol-save", u"Save controllers as settings defaults");
    midiPage->setStyleClass("setup-panel");
    addTab(midiPage, u"MIDI / External Controls");
    midiPage->release();

    // AssignableAutomation.
    auto* autoPage = stackPane();
    autoParamTable_ =
        adopt(autoPage, new MvUi::DataTable(std::static_pointer_cast<MvUi::TableModel>(autoParams_),
                                            std::make_shared<MvUi::SingleSelectionModel>(), 0x1880000));
    auto* autoRow = adopt(autoPage, flowRow());
    addButton(autoRow, this, 4, u"Load defaults", "automation-load",
              u"Reset automation parameters to settings defaults");
    addButton(autoRow, this, 5, u"Save defaults", "automation-save",
              u"Save automation parameters as settings defaults");
    autoPage->setStyleClass("setup-panel");
    addTab(autoPage, u"AssignableAutomation");
    autoPage->release();

    // Outputs.
    auto* outputsPage = stackPane();
    outputView_ = adopt(outputsPage, new OutputView(ui));
    auto* outputsRow = adopt(outputsPage, flowRow());
    addButton(outputsRow, this, 6, u"Load defaults", "outputs-load",
              u"Reload settings from ini file. Discards any changes made");
    addButton(outputsRow, this, 7, u"Save defaults", "outputs-save",
              u"Save settings to ini file. Overwrites any existing data");
    outputsPage->setStyleClass("setup-panel");
    addTab(outputsPage, u"Outputs");
    outputsPage->release();

    auto* about = new AboutView(ui);
    addTab(about, u"About");
    about->release();

    // The memory figures behind the tab buttons.
    adopt(getHeader(), new Gap(2));
    auto* figures = adopt(getHeader(), new MvUi::ViewPane(new MvUi::GridBagLayout(2, 3, Point(5, 5))));
    // The sources read the figures through this pointer when asked, not once at construction, so
    // the usage object must live as long as the labels.
    Usage* usage = &ui.usage;
    const std::pair<const char16_t*, UsageLabel::Source> rows[] = {
        {u"Waves", [usage] { return usage->waves; }},
        {u"Programs", [usage] { return usage->programs; }},
        {u"Unused", [usage] { return usage->unused(); }},
    };
    for (const auto& [label, source] : rows) {
        adopt(figures, new MvUi::TextLabel(label, 0, 0));
        adopt(figures, new UsageLabel(0, u"", source));
    }
    // Comes last, when the pages and the header are complete.
    selectTab(0);
}

SetupView::~SetupView() = default;

void SetupView::applyStyle(const MvUi::Style& style) {
    TabbedPane::applyStyle(style);
    // The models are not child views, so the style does not reach them through the base class and
    // is handed on here.
    places_->applyStyle(style);
    xctrl_->applyStyle(style);
    autoParams_->applyStyle(style);
}

void SetupView::valueChanged(MvUi::Control* control) {
    // A button's return to rest reports 0 and must not ask the question a second time.
    if (control->getValue() == 0) return;
    // The cast holds only because the controls that report to this panel are made by addButton.
    // Registering another kind of control with this listener would break it.
    const std::u16string text = static_cast<PushButton*>(control)->text;
    const std::u16string question = MvLib::format(u"%s? This will overwrite existing data.", text);
    if (!editor.confirm(text, question, nullptr)) return;
    Zelvic& z = editor.engine();
    ZV::Settings& s = z.settings();
    // Tags 0 and 1 concern the settings as a whole. After that they come in pairs, an even tag
    // copying the defaults into the engine and the next odd one copying the engine's state into
    // the defaults.
    switch (control->tag) {
        case 0:
            s.loadSettings();
            break;
        case 1:
            s.saveSettings();
            break;
        case 2:
            z.programChangeMode = ProgChangeMode(s.programChangeMode);
            z.externalControllers = s.externalControllers;
            // Has to follow the new program change mode, since the mode decides what a program
            // change can reach.
            z.preparePerformances();
            z.touchEditor();
            break;
        case 3:
            s.programChangeMode = std::int32_t(z.programChangeMode);
            // The defaults change in memory only; writing them out takes the separate save button
            // for the settings.
            s.externalControllers = z.externalControllers;
            break;
        case 4:
            z.automationOffsets = s.automationOffsets;
            z.touchEditor();
            break;
        case 5:
            s.automationOffsets = z.automationOffsets;
            break;
        case 6: {
            {
                // The lock covers just the copy. It is released at the closing brace, before the
                // listeners and the host are told, in the same order as in OutputView.
                Zelvic::Lock lock(z);
                z.outputs = s.outputs;
            }
            z.touchEditor();
            editor.notify(Event{OutputsChangedKind, 0, nullptr});
            // The host's buses follow the routing that was put in place.
            z.publishOutputBuses();
            break;
        }
        case 7:
            s.outputs = z.outputs;
            editor.notify(Event{OutputsChangedKind, 0, nullptr});
            break;
        default:
            break;
    }
    // Controls that read their value while drawing need only this to show what was loaded.
    invalidate();
}

}  // namespace ZV::Ui
