/*
 * Runs the file browser: its Impl is the model behind the file table and the boxes, and the pane
 * builds the controls around it. Mouse, keys and boxes end in activate(), goUp() or navigate(),
 * which change the folder and the current file system and then call refresh(). refresh() lists the
 * place, resets the selection and brings the controls into line. An empty folder means the top
 * level, a list of places and drives. The model can outlive the pane, so the pane clears the
 * model's pointers to its controls when it goes.
 */
#include "zelvic/ui/panes/browser/FileBrowser.h"

#include <cstdio>
#include <stdexcept>

#include "mvlib/Drives.h"
#include "mvlib/FS.h"
#include "mvlib/Text.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/panes/browser/FileBrowserModel.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using MvUi::Rect;
using Entry = FileBrowser::Entry;

const char16_t kAddPlaceTip[] =
    u"Add directory to 'places'\\n - paths where Zelvic searches for files \\n   and waves.";
const char16_t kIsPlaceTip[] =
    u"This directory is included in 'places'\\n - paths where Zelvic searches for files \\n   and waves.";
constexpr std::uint8_t kPlacesEdited = 53;

// Restores a flag on the way out, thrown or not.
struct FlagScope {
    // The old value is kept and put back, not simply cleared, so scopes can nest: restoreState()
    // holds the flag while navigate() runs, and the refresh() calls inside leave it set.
    FlagScope(bool& flag, bool value) : flag(flag), was(flag) { flag = value; }
    ~FlagScope() { flag = was; }
    bool& flag;
    bool was;
};

bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    // An empty prefix matches every text, which is why navigate() tests for an empty alias first.
    if (prefix.size() > text.size()) return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

std::size_t lastSeparator(std::u16string_view path) {
    // Both kinds of slash count, so "/a\b" gives 2. Without one the result is npos, which callers
    // must test before they cut the path.
    const std::size_t at = path.find_last_of(u"/\\");
    return at;
}

bool isSoundFont(const std::u16string& name) {
    // Judged by the name alone; the file is opened later, when SF2FileSystem is built.
    return FileTypes::soundFont2.matches(name.c_str());
}

auto& places(PluginUi& editor) {
    // A reference to the live settings list: valueChanged() edits the places through it.
    return editor.engine().settings().places;
}

}  // namespace

// ---- The model ----------------------------------------------------------------

FileBrowser::Impl::Impl(PluginUi& owner) {
    State::editor = &owner;
    os = MvLib::SharedRef<FileSystem>::adopt(new OSFileSystem(*this));
    current = os;
    font = &MvUi::kDefaultFont;
    timer = MvLib::makeRef<MvUi::GUITimer>(this, kMarqueePeriod);
    // This subscription must stay the first in the list. The pane adds its own behind it, and
    // ~FileBrowser() cuts the list back to one.
    selectionSubscriptions.push_back(selection.listen([this](EntrySelection&) { updateMarquee(); }));
    events = owner.listen([this](const Event& e) {
        if (e.kind == SettingChangedKind && e.flag == kPlacesEdited) buildTopLevel();
    });
    buildTopLevel();
}

FileBrowser::Impl::~Impl() {
    // The timer was given this object to notify, so it must not tick once the object is gone.
    timer->stop();
}

void FileBrowser::Impl::buildTopLevel() {
    topLevel.clear();
    // An entry shows the alias when there is one, so its name need not be a path; navigate() turns
    // it back into one. The list on screen is a copy, and a change here shows at the next
    // refresh() at the top level.
    for (const auto& [path, alias] : places(editor()))
        topLevel.push_back({0, Entry::kFolderSize, alias.empty() ? path : alias});
    for (const MvLib::FS::Drive& d : MvLib::FS::listDrives())
        topLevel.push_back({0, Entry::kFolderSize, d.text.empty() ? d.root : d.text});
}

bool FileBrowser::Impl::getColumnWidthRange(int column, double& minimum, double& maximum, MvUi::DataTable&) {
    if (column == 0) {
        // Widths follow the font: at size 12 the name column may be 216 to 2160 wide and the size
        // column 48 to 96.
        minimum = font->size * 18;
        maximum = minimum * 10;
        return true;
    }
    if (column == 1) {
        minimum = font->size * 4;
        maximum = minimum * 2;
        return true;
    }
    return false;
}

void FileBrowser::Impl::drawRowBackground(MvUi::DrawContext& context, const Rect& r, int row, int,
                                          MvUi::DataTable& table) {
    if (!table.isRowSelected(row)) return;
    context.setFillColor(selectedBackground);
    context.drawRect(r, MvUi::kDrawFilled);
}

std::u16string FileBrowser::Impl::sizeText(const Entry& entry) {
    if (entry.isFolder()) return {};
    char buffer[48];
    // 1023 gives "1023", 1536 gives "1.5K" and 1048576 gives "1.0M". Rounding comes after the unit
    // is chosen, so 1048575 shows as "1024.0K".
    if (entry.size < 1024)
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(entry.size));
    else if (entry.size < 1048576)
        std::snprintf(buffer, sizeof buffer, "%.1fK", double(entry.size) / 1024);
    else
        std::snprintf(buffer, sizeof buffer, "%.1fM", double(entry.size) / 1048576);
    return MvLib::fromUtf8(buffer);
}

void FileBrowser::Impl::drawCell(MvUi::DrawContext& context, const Rect& cell, int row, int column, int state,
                                 MvUi::DataTable& table) {
    // A row can be asked for that the current list no longer has, so the index is checked before
    // entries is read.
    if (row < 0 || std::size_t(row) >= entries.size()) return;
    const Entry& e = entries[std::size_t(row)];
    const bool selected = state == 2 || table.isRowSelected(row);
    context.setFontColor(e.isFolder() ? (selected ? selectedFolderColor : folderColor)
                                      : (selected ? selectedFileColor : fileColor));
    context.setFont(font.get());
    MvUi::ConcatClip clip(context, cell);
    if (column == 0) {
        Rect r = cell;
        r.left += 3;
        r.right -= 3;
        const std::u16string_view name = e.name;
        const int n = int(name.size());
        if (row == marqueeRow && n > 0) {
            // One round takes two passes over the name. In the first it slides out to the left, in
            // the second it comes in from the right. For "drums", n is 5: step 2 draws "ums" at
            // the left, step 7 draws "dr" at the right, and step 10 starts again at 0. The wrap is
            // done here because the timer merely counts up.
            if (marqueeStep >= 2 * n) marqueeStep = 0;
            if (marqueeStep < n)
                context.drawString(name.substr(std::size_t(marqueeStep)), r, MvUi::kLeftText, true);
            else
                context.drawString(name.substr(0, std::size_t(marqueeStep - n)), r, MvUi::kRightText, true);
        } else {
            context.drawString(name, r, MvUi::kLeftText, true);
        }
    } else if (column == 1 && !e.isFolder()) {
        context.drawString(sizeText(e), cell, MvUi::kRightText, true);
    }
}

const char16_t* FileBrowser::Impl::getTooltip(int row, int column, MvUi::DataTable&) {
    // Only the row whose name is too wide for its cell has a tooltip. The pointer leads into
    // entries, so it is good until the list changes.
    if (column != 0 || row != marqueeRow || row < 0 || std::size_t(row) >= entries.size()) return nullptr;
    return entries[std::size_t(row)].name.c_str();
}

int FileBrowser::Impl::onCellMouseDown(const Point&, const MvUi::ButtonState& buttons, int row, int,
                                       MvUi::DataTable& list) {
    if (row < 0 || std::size_t(row) >= entries.size()) return 3;
    if (buttons & MvUi::kDoubleClick) {
        // A copy, because activate() can refresh the list and so replace the entry a reference
        // would point to. The Return key does the same.
        const Entry e = entries[std::size_t(row)];
        // The release must not select the row under the pointer in a new listing.
        if (list.contentView) list.contentView->deferredSelect = false;
        activate(e);
        return 1;
    }
    const std::uint32_t other = buttons & ~std::uint32_t(MvUi::kLButton | MvUi::kRButton | MvUi::kAlt);
    // Folders are not dragged by holding the button, and neither is a press without the left
    // button or with one of the masked bits; such a press gets the plain result.
    if (entries[std::size_t(row)].isFolder() || !(buttons & MvUi::kLButton) || (other & 0x4F)) return 3;
    // The pane hears the hold and hands it on.
    if (pane) editor().startDragTimer(pane);
    return 3;
}

void FileBrowser::Impl::attached(MvUi::DataTable& t) {
    // The table is set before refresh(), which updates the table, drive box and place toggle only
    // when there is one.
    table = &t;
    refresh();
}

void FileBrowser::Impl::removed(MvUi::DataTable& t) {
    if (table == &t) table = nullptr;
    timer->stop();
}

int FileBrowser::Impl::onKeyDown(const MvUi::KeyCode& key, MvUi::DataTable& t) {
    if ((key.character == u'a' || key.character == u'A') && key.modifiers == 8) {
        // Folders stand at the front of a listing, so skipping them leaves the files. With two
        // folders and three files, positions 2, 3 and 4 are selected and 2 becomes current.
        // Without files the selection ends up empty.
        std::size_t first = 0;
        while (first < entries.size() && entries[first].isFolder()) ++first;
        selection.indices.clear();
        for (std::size_t i = first; i < entries.size(); ++i) selection.indices.insert(unsigned(i));
        if (first < entries.size()) selection.current = int(first);
        selection.notify();
        t.contentView->invalidate();
        return 1;
    }
    if (key.virtualKey == MvUi::kVKeyBack && key.character == 0) {
        // At the top level there is nowhere to go, but the key still counts as handled.
        if (!isTopLevel()) goUp();
        return 1;
    }
    if (key.virtualKey == MvUi::kVKeyReturn && key.character == 0) {
        const int row = t.currentRow;
        // The current row must also be selected, so Return does nothing on a row that merely has
        // the focus.
        if (row >= 0 && std::size_t(row) < entries.size() && t.isRowSelected(row)) {
            const Entry e = entries[std::size_t(row)];
            activate(e);
        }
        return 1;
    }
    return -1;
}

int FileBrowser::Impl::numItems(MvUi::ComboBox& box) {
    if (box.tag == kTagDrive) return int(topLevel.size());
    if (box.tag == kTagFileType) return int(fileTypeLabels().size());
    return 0;
}

const std::u16string& FileBrowser::Impl::getItemText(int index, MvUi::ComboBox& box) {
    // Returned by reference for a bad index or an unknown tag, so it has to outlive the call.
    static const std::u16string none;
    if (index < 0) return none;
    if (box.tag == kTagDrive && std::size_t(index) < topLevel.size())
        return topLevel[std::size_t(index)].name;
    if (box.tag == kTagFileType && std::size_t(index) < fileTypeLabels().size())
        return fileTypeLabels()[std::size_t(index)];
    return none;
}

void FileBrowser::Impl::setItemText(int, const std::u16string& text, MvUi::ComboBox&) {
    // Kept in a member because refresh() sets the drive box's text anew while navigate() still
    // needs the requested path for its warning.
    itemText_ = text;
    navigate(itemText_);
}

void FileBrowser::Impl::valueChanged(MvUi::Control* control) {
    if (!control) return;
    const int value = int(control->value);
    switch (control->tag) {
        case kTagDirUp:
            // The button also reports its release with value zero; going up on that too would
            // climb two levels for one click.
            if (value != 0) goUp();
            break;
        case kTagDrive:
            if (auto* box = dynamic_cast<MvUi::ComboBox*>(control)) {
                const std::u16string text = box->getText();
                navigate(text);
            }
            break;
        case kTagPlace: {
            auto& list = places(editor());
            if (value != 0) {
                list.emplace_back(folder, std::u16string());
            } else {
                // The first entry with exactly this path goes. The loop must end right after the
                // erase, which invalidates the iterator.
                for (auto it = list.begin(); it != list.end(); ++it)
                    if (it->first == folder) {
                        list.erase(it);
                        break;
                    }
            }
            break;
        }
        case kTagFileType:
            // Choosing the filter already in use lists nothing anew, so the selection stays.
            if (value != State::filter && value >= 0 && value < int(fileTypeLabels().size())) {
                State::filter = value;
                refresh();
            }
            break;
        default:
            break;
    }
}

int FileBrowser::Impl::notify(MvUi::Notified* sender, const char* message) {
    if (message == kMsgBeginDrag) {
        if (!table) return 0;
        // The current file system decides what a drag carries: paths from a folder, a loader from
        // a SoundFont. With no source there is no drag, yet the message counts as handled.
        if (MvLib::SharedRef<MvUi::DropSource> source = current->createDropSource())
            table->doDrag(source.get(), Point(), 0);
        return 1;
    }
    if (sender == timer.get()) {
        if (marqueeRow >= 0 && table) {
            ++marqueeStep;
            table->invalidRow(marqueeRow);
        } else {
            timer->stop();
        }
        return 1;
    }
    return 0;
}

// ---- Browsing -----------------------------------------------------------------

int FileBrowser::Impl::findEntry(const std::u16string& name) const {
    // Names must match exactly, case included, and the first match wins. A missing name throws
    // instead of giving -1, so callers can use the result as an index at once.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return int(i);
    std::string narrow;
    for (char16_t c : name) narrow += char(c);
    throw std::invalid_argument("No such file or directory: " + narrow);
}

void FileBrowser::Impl::selectEntry(int index) {
    selection.select(index, true);
    if (table) {
        // The table keeps a current row of its own, which has to follow the selection before the
        // row is scrolled into view.
        table->currentRow = selection.current;
        if (selection.current >= 0) table->scrollToRow(selection.current);
        table->contentView->invalidate();
    }
}

void FileBrowser::Impl::refresh() {
    // The flag is set for the whole relisting, so those who hear of the selection meanwhile can
    // tell it from a user's click.
    FlagScope scope(refreshing, true);
    // The old positions mean nothing in the new list.
    selection.indices.clear();
    selection.current = -1;
    if (isTopLevel())
        entries = topLevel;
    else
        current->list();
    // The table must know the new rows before one of them is selected and scrolled to.
    if (table) table->reload();
    // The first entry is selected as a fallback before selectName is tried. An empty list has
    // nothing to select, so the listeners are told of the cleared selection directly.
    if (!entries.empty())
        selectEntry(0);
    else
        selection.notify();
    if (!selectName.empty()) try {
            selectEntry(findEntry(selectName));
        } catch (const std::exception&) {
            // Gone since: the first entry stays selected.
        }
    if (table) {
        if (driveBox) {
            // No entry, and the path as its text: choosing an entry clears the text.
            driveBox->selectNone();
            driveBox->setTypedText(folder);
            driveBox->invalidate();
        }
        if (placeToggle) {
            bool isPlace = false;
            // The path must equal a place exactly. At the top level the folder is empty and cannot
            // be made a place, so the toggle is disabled there.
            for (const auto& p : places(editor())) isPlace |= p.first == folder;
            placeToggle->setValue(isPlace ? 1.0 : 0.0);
            placeToggle->setEnabled(!folder.empty());
            placeToggle->setTooltip(isPlace ? kIsPlaceTip : kAddPlaceTip);
            placeToggle->invalidate();
        }
    }
}

void FileBrowser::Impl::activate(const Entry& entry) {
    // Names at the top level are aliases, paths or drive texts, not parts of the current folder,
    // so they have to go through navigate().
    if (isTopLevel() && entry.name != u"..") {
        navigate(entry.name);
        return;
    }
    try {
        if (entry.name == u"..") {
            goUp();
        } else if (entry.isFolder() && current->enter(entry)) {
            selectName.clear();
            refresh();
        } else if (isSoundFont(entry.name)) {
            // Built before folder or current changes: the constructor still needs the old folder
            // to find the file, and if reading it throws, the browser stays where it was.
            auto font = MvLib::SharedRef<FileSystem>::adopt(new SF2FileSystem(*current, entry));
            MvLib::FS::appendPath(folder, entry.name);
            selectName.clear();
            current = font;
            refresh();
        } else {
            current->open(entry);
        }
    } catch (...) {
        // Errors from entering, reading or loading end here as a report, so they do not pass
        // through the table's event handlers.
        editor().engine().reportException();
    }
}

void FileBrowser::Impl::goUp() {
    if (isTopLevel()) return;
    const std::size_t at = lastSeparator(folder);
    if (at == std::u16string::npos || folder == u"/") {
        // A root goes to the places and drives, where it is selected.
        selectName = folder;
        folder.clear();
        current = os;
    } else {
        // A SoundFont's sample level answers true and stays current one level up; its preset level
        // answers false and hands over to its parent. From "/s/x.sf2/<samples>" one step leads to
        // "/s/x.sf2" and the next to "/s", with x.sf2 selected.
        if (!current->leave() && current->parent) current = current->parent;
        selectName = folder.substr(at + 1);
        // The slash of the root is kept: "/a/b" becomes "/a", and "/a" becomes "/" rather than an
        // empty path, which would mean the top level.
        folder.resize(at == 0 ? 1 : at);
    }
    refresh();
}

void FileBrowser::Impl::navigate(const std::u16string& requested) {
    std::u16string path = requested;
    // A text that is no absolute path may be a name from the top level. Places are tried before
    // drives, and a match replaces the whole text with the real path.
    if (!path.empty() && MvLib::FS::isRelative(path)) {
        bool found = false;
        for (const auto& [placePath, alias] : places(editor()))
            if (!alias.empty() && startsWithNoCase(path, alias) && !MvLib::FS::isRelative(placePath)) {
                path = placePath;
                found = true;
                break;
            }
        if (!found)
            for (const MvLib::FS::Drive& d : MvLib::FS::listDrives())
                if (!d.text.empty() && d.text == path) {
                    path = d.root;
                    break;
                }
    }
    // The walk below starts from a real folder, so a SoundFont that was open is left here and
    // entered again if the path leads into it.
    current = os;
    if (path.empty() || MvLib::FS::isFolder(path) || MvLib::FS::isDriveRoot(path)) {
        selectName.clear();
        folder = path;
        refresh();
        return;
    }
    // Only a path that names something is a shortcut: one that leads into a
    // SoundFont names nothing and keeps its own folders.
    std::u16string resolved;
    if (MvLib::FS::isFile(path) && MvLib::FS::resolveShortcut(path, resolved)) path = resolved;
    std::vector<std::u16string> names;
    // Names are cut off the end until a real folder is left. "/s/kit.sf2/<samples>" leaves "/s",
    // with "<samples>" and then "kit.sf2" in names, so the walk has to run through them backwards.
    while (!path.empty() && !MvLib::FS::isFolder(path) && !MvLib::FS::isDriveRoot(path)) {
        const std::size_t at = lastSeparator(path);
        if (at == std::u16string::npos) {
            names.push_back(path);
            path.clear();
            break;
        }
        names.push_back(path.substr(at + 1));
        path.resize(at == 0 ? 1 : at);
    }
    selectName.clear();
    folder = path;
    try {
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            // findEntry() searches the listing, so each level must be listed before the next name
            // is looked up. After "kit.sf2" this lists the presets, where "<samples>" is found.
            refresh();
            const Entry e = entries[std::size_t(findEntry(*it))];
            if (isTopLevel()) throw std::invalid_argument("No such directory");
            // Entering a folder or a SoundFont: anything else ends the walk.
            if (e.isFolder() && current->enter(e)) continue;
            if (!isSoundFont(e.name)) throw std::invalid_argument("Not a folder");
            auto font = MvLib::SharedRef<FileSystem>::adopt(new SF2FileSystem(*current, e));
            MvLib::FS::appendPath(folder, e.name);
            current = font;
        }
        refresh();
    } catch (...) {
        // The browser stays at the deepest place the walk reached. For "/s/a.wav" that is "/s":
        // a.wav is neither folder nor SoundFont, so the folder is listed again and the warning
        // shown.
        refresh();
        editor().showWarning(u"No such directory. " + requested);
    }
}

void FileBrowser::Impl::updateMarquee() {
    const bool focused = table && table->isAttached() && table->hasFocus();
    if (!selection.empty() && focused && selection.current >= 0 &&
        std::size_t(selection.current) < entries.size()) {
        const double width = font->getStringWidth(entries[std::size_t(selection.current)].name, true);
        // The 6 is the margin of 3 that drawCell() leaves on either side of the name. A name that
        // fits does not scroll.
        if (width > table->getCellRect(selection.current, 0).getWidth() - 6) {
            marqueeRow = selection.current;
            marqueeStep = 0;
            timer->start();
            return;
        }
    }
    const int was = marqueeRow;
    marqueeRow = -1;
    timer->stop();
    if (table) {
        // The row that was scrolling may have stopped in the middle of its name, so it is drawn
        // once more from the start.
        if (was >= 0) table->invalidRow(was);
        if (table->currentRow >= 0) table->invalidRow(table->currentRow);
    }
}

// ---- The pane -------------------------------------------------------------------

FileBrowser::FileBrowser(PluginUi& owner)
    : EditorPane(&owner, kControlCount, MvUi::StackLayout::create(9, Point(5, 5), 5), 2),
      impl_(std::make_shared<Impl>(owner)) {
    setId("filebrowser");
    tag = kViewTag;
    setSavesState(true);
    Impl& m = *impl_;

    auto* top = new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5), 1);
    top->setStyleClass("control-panel");
    auto* place = new MvUi::_Toggle<MvUi::_BitmapButton>(&m, kTagPlace);
    place->setId("favorite");
    place->setTooltip(kAddPlaceTip);
    top->addView(place);
    // A new view starts with one reference, owned here. The container takes its own in addView(),
    // so this one is given up; the other controls are handed over the same way.
    place->release();
    auto* drive = new MvUi::ComboBox(&m, &m, kTagDrive, 10, 0);
    drive->setId("drive");
    drive->setTooltip(u"Drives / Places");
    top->addView(drive);
    drive->release();
    auto* up = new MvUi::_Kick<MvUi::_BitmapButton>(&m, kTagDirUp);
    up->setId("dirup");
    up->setTooltip(u"Goto parent directory");
    top->addView(up);
    up->release();
    addView(top);
    top->release();

    // Both pointers share ownership of the whole Impl while pointing at a part of it. The table
    // thus keeps the model alive, along with the entries and selection those parts refer to.
    std::shared_ptr<MvUi::TableModel> tableModel(impl_, static_cast<MvUi::TableModel*>(&m));
    std::shared_ptr<MvUi::SelectionModel> selectionModel(impl_, m.selectionModel.get());
    auto* list = new MvUi::DataTable(tableModel, selectionModel, 0xC00000);
    list->setId("filelist");
    addView(list);
    list->release();

    auto* bottom = new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5), 1);
    bottom->setStyleClass("control-panel");
    auto* types = new MvUi::ComboBox(&m, &m, kTagFileType, 12, 0x8000);
    types->setId("filetypes");
    types->setTooltip(u"File type filter");
    bottom->addView(types);
    types->release();
    player_ = new WavePlayer(impl_);
    player_->setTooltip(u"Play wave file");
    bottom->addView(player_);
    player_->release();
    autoPlay_ = new AutoPlay(owner.engine().settings().autoplayWavesInBrowser);
    autoPlay_->setTooltip(u"Auto play wave files when clicked");
    bottom->addView(autoPlay_);
    autoPlay_->release();
    preview_ = new Preview(impl_);
    preview_->setTooltip(
        u"Preview load selected files - when active, selecting a loadable file will temporarily import the "
        u"sound data into the last selected split, matrix cell or program slot");
    bottom->addView(preview_);
    preview_->release();
    addView(bottom);
    bottom->release();

    add<MvUi::Control>(up);
    add<MvUi::Control>(drive);
    add<MvUi::Control>(place);
    add<MvUi::Control>(types);
    // Plain pointers without ownership, for refresh() and the drag timer; the destructor sets them
    // back to null.
    m.driveBox = drive;
    m.typeBox = types;
    m.placeToggle = place;
    m.pane = this;

    // The value equals the filter State starts with, so the box gets its label and valueChanged()
    // sees no change to list for.
    types->setValueAndNotify(1);
    // The lambda holds a bare pointer to the button, so the subscription must end before the
    // button does.
    m.selectionSubscriptions.push_back(
        m.selection.listen([p = player_](State::EntrySelection&) { p->onSelect(); }));
    m.selectionSubscriptions.push_back(
        m.selection.listen([p = preview_](State::EntrySelection&) { p->onSelect(); }));
}

FileBrowser::~FileBrowser() {
    // The buttons' subscriptions go before the buttons.
    impl_->selectionSubscriptions.resize(1);
    impl_->driveBox = impl_->typeBox = nullptr;
    impl_->placeToggle = nullptr;
    impl_->pane = nullptr;
}

void FileBrowser::applyStyle(const MvUi::Style& style) {
    EditorPane::applyStyle(style);
    Impl& m = *impl_;
    // Each colour passes its present value as the fallback, so a style that does not define one
    // leaves it unchanged.
    m.font = style.font(&MvUi::kDefaultFont);
    m.fileColor = style.fontColor(m.fileColor, 0);
    m.selectedFileColor = style.fontColor(m.selectedFileColor, 1);
    if (MvUi::Brush* b = style.background(nullptr, 1)) (void)b;
    MvUi::Color selected = m.selectedBackground;
    if (style.getFrameColor(selected, 1)) m.selectedBackground = selected;
    style.withPartStyle(
        [&](const MvUi::Style& folder) {
            m.folderColor = folder.fontColor(m.folderColor, 0);
            m.selectedFolderColor = folder.fontColor(m.selectedFolderColor, 1);
        },
        nullptr, nullptr, "folder");
    // Column widths are derived from the font, so the table has to measure again.
    if (m.table) m.table->reload();
}

void FileBrowser::saveState(MvUi::ViewState& state) {
    const Impl& m = *impl_;
    const std::u16string& path = m.folder;
    // Two ints of header, then two characters to an int, rounded up: a path of 5 characters takes
    // 3 + 2 = 5 ints.
    const int count = int((path.size() + 1) / 2 + 2);
    int* out = state.allocate(kViewTag, count);
    out[0] = m.selection.current;
    out[1] = int(path.size());
    for (std::size_t i = 0; i < path.size(); i += 2) {
        const std::uint32_t low = path[i];
        const std::uint32_t high = i + 1 < path.size() ? path[i + 1] : 0;
        // The earlier character goes into the low half, so "ab" becomes 0x00620061. The last int
        // of an odd path has a zero high half.
        out[2 + i / 2] = int(low | high << 16);
    }
}

void FileBrowser::restoreState(const MvUi::ViewState& state) {
    const int* first = nullptr;
    const int* end = nullptr;
    if (!state.find(kViewTag, first, end) || end - first < 2) return;
    const int length = first[1];
    // The stored length is not trusted: the path ends with the entry's ints.
    if (length < 0 || (std::int64_t(length) + 1) / 2 > end - first - 2) return;
    std::u16string path;
    for (int i = 0; i < length; ++i) {
        const std::uint32_t word = std::uint32_t(first[2 + i / 2]);
        const char16_t c = char16_t(i % 2 ? word >> 16 : word & 0xFFFF);
        if (i % 2 && c == 0) continue;
        path += c;
    }
    Impl& m = *impl_;
    // Held across the whole walk, so the selections made while restoring are marked like those of
    // a refresh.
    FlagScope scope(m.refreshing, true);
    m.navigate(path);
}

int FileBrowser::notify(MvUi::Notified* sender, const char* message) {
    if (message == kMsgBeginDrag) return impl_->notify(sender, message);
    // The marquee runs only while the table has the focus, so it is checked again on either focus
    // message, which then still goes on to the base class.
    if (message == MvUi::kMsgOldFocusView || message == MvUi::kMsgNewFocusView) impl_->updateMarquee();
    return EditorPane::notify(sender, message);
}

}  // namespace ZV::Ui
