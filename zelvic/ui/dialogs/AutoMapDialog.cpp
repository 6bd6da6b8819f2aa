/*
 * Asks the user which role each token of a wave name plays, then maps waves to keys by the answer.
 * The modal window writes each change straight into the options of its AutoMapDialog, a copy of
 * the editor's, and the two entry functions at the end take that copy over only when the dialog
 * was confirmed. One of them maps what the editor has selected; the other maps a fresh drop and
 * replaces what the drop had made. Presets are named sets of the same options, each with its own
 * file, managed from a combo box in the window.
 */
#include "zelvic/ui/dialogs/AutoMapDialog.h"

#include <algorithm>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/view/Layout.h"
#include "sys/os/File.h"
#include "zelvic/docs/AutoMapper.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/ValueEdits.h"
#include "zelvic/ui/dialogs/Messages.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;

bool taken(const AutoMapPresetList& list, const std::u16string& name) {
    return std::any_of(list.begin(), list.end(), [&](const AutoMapPreset& p) { return p.name == name; });
}

// Writes the options into the preset under its (new) name; a rename removes
// the old file once the new one is written.
void storePreset(AutoMapPreset& preset, const std::u16string& name, const AutoMapOptions& options) {
    // Copied before assign, which can give the preset a new path; the comparison needs the earlier
    // one.
    const std::u16string oldFile = preset.fileInfo.path;
    preset.assign(name, options);
    // An empty path means there was no file to remove. An equal path means the name was kept, and
    // removing it would delete the file just written.
    if (!oldFile.empty() && oldFile != preset.fileInfo.path)
        if (const auto native = MvLib::FS::toNative(oldFile)) Sys::Os::removeFile(*native);
}

}  // namespace

// A free base is returned unchanged. Otherwise numbers are tried from 1: with New preset and New
// preset (1) taken the result is New preset (2). If splitNumberedName finds a stem, the count goes
// onto that stem, so numbers do not pile up.
std::u16string uniquePresetName(const std::u16string& base, const AutoMapPresetList& presets) {
    std::u16string stem;
    if (!splitNumberedName(base, stem)) stem = base;
    std::u16string candidate = base;
    for (unsigned n = 1; taken(presets, candidate); ++n)
        candidate = stem + u" (" + MvLib::format(u"%u", n) + u")";
    return candidate;
}

// Built on the first call and then kept by the editor, so later dialogs work on the same list.
AutoMapPresetList& autoMapPresets(PluginUi& editor) {
    if (!editor.autoMapPresetList)
        editor.autoMapPresetList =
            std::make_shared<AutoMapPresetList>(editor.engine().dataFolder(), u"keymap", u".automap");
    return *editor.autoMapPresetList;
}

// ---- The value object ------------------------------------------------------------------

AutoMapDialog::AutoMapDialog(PluginUi& editor, AutoMapOptions o) : options(std::move(o)), editor_(&editor) {}

// The controls write into options while the window is open, so after a false return options can
// hold changes the user cancelled. Callers must copy them only after true.
bool AutoMapDialog::run(const std::u16string& waveName) {
    const std::vector<std::u16string> tokens = AutoMapper::tokens(waveName);
    // Roles past this name's tokens stay for longer names.
    if (options.tokenRoles.size() < tokens.size())
        options.tokenRoles.resize(tokens.size(), AutoMapper::Ignore);
    // The roles have to be grown first: the window fills one box for each role, and valueChanged
    // drops a choice whose index lies past the end of the roles.
    auto dialog = MvLib::SharedRef<Impl>::adopt(new Impl(*editor_, options, waveName, tokens));
    return dialog->runModal();
}

// ---- The window ----------------------------------------------------------------------

AutoMapDialog::Impl::Impl(PluginUi& editor, AutoMapOptions& options, const std::u16string& waveName,
                          const std::vector<std::u16string>& tokens)
    : ModalDialogFrame(MvUi::StackLayout::create(9, Point(5, 5), 5)),
      editor_(&editor),
      options_(&options),
      list_(autoMapPresets(editor)) {
    setId("auto-map-dialog");
    adoptView(this, new MvUi::TextLabel(u"Mapping structure will be based on the tokens in the file:"));
    adoptView(this, new MvUi::TextLabel(waveName));
    // A name without tokens still needs one column for the heading. Four tokens give four columns
    // and three rows: heading, tokens, role boxes.
    const int columns = std::max<int>(1, int(tokens.size()));
    auto* gridLayout = new MvUi::GridBagLayout(columns, tokens.empty() ? 1 : 3, Point(5, 5));
    gridLayout->spacing = 5;
    auto* grid = adoptView(this, new MvUi::ViewPane(gridLayout, 3));
    gridLayout->setExtent(0, 0, columns, 1);
    adoptView(grid, new MvUi::TextLabel(u"All tokens found in wave name (from left to right)"));
    // A name without tokens shows the heading alone.
    for (const std::u16string& t : tokens) adoptView(grid, new MvUi::TextLabel(t));
    // Added after all the labels, so that the boxes form the third row, each under its token. The
    // tag carries the token's index, which valueChanged gets back by subtracting kTagFirstRole.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        auto* box = adoptView(grid, new MvUi::ComboBox(this, this, kTagFirstRole + int(i), 0, 0));
        // Chosen from the list only.
        box->charFilter = [](char16_t) { return false; };
    }
    adoptView(this, new MvUi::CheckBox(this, kTagWaveRoot, u"Use wave root when available"));
    adoptView(this, new MvUi::CheckBox(this, kTagMerge, u"Merge groups to splits when possible"));
    auto* row = adoptView(this, new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5), 3));
    adoptView(row, new MvUi::TextKickButton(this, kTagOk, u"Ok"));
    adoptView(row, new MvUi::TextKickButton(this, kTagCancel, u"Cancel"));
    adoptView(row, new FixedSpacer(0, 6, true));
    auto* remove = adoptView(row, new MvUi::KickButton(this, kTagDeletePreset));
    remove->setId("auto-map-preset-delete");
    remove->setTooltip(u"Delete the selected preset");
    auto* create = adoptView(row, new MvUi::KickButton(this, kTagCreatePreset));
    create->setId("auto-map-preset-create");
    create->setTooltip(u"Create a preset from these settings");
    presets_ = adoptView(row, new MvUi::ComboBox(this, this, kTagPresets, 8, 0));
    presets_->setId("auto-map-presets");
    presets_->setTooltip(u"Presets: choose one, or type a name and press Return to store these settings");
    // A preset's name also names its file, so characters a file name cannot hold are kept out
    // while typing.
    presets_->charFilter = [](char16_t c) { return MvLib::FS::isValidNameChar(c); };
    // Accepting a text writes a preset file, so merely leaving the field must not do it.
    presets_->acceptOnFocusLoss = false;
    // Return on an unaltered name has to count as well: that is how the current settings are
    // stored into the preset already shown.
    presets_->commitUnchanged = true;

    presets_->selectNone();
    // Shows the first preset whose settings equal the current ones. The cast limits the comparison
    // to the options, leaving out name and file.
    for (std::size_t i = 0; i < list_.size(); ++i)
        if (static_cast<const AutoMapOptions&>(list_[i]) == options) {
            presets_->setSelectedIndex(int(i));
            break;
        }
    // Finds the controls by tag, so it has to come after all of them have been added.
    updateControls();
    editor.setFrameProperty(this);
    editor.loadSkin(this, false);
}

AutoMapDialog::Impl::~Impl() = default;

bool AutoMapDialog::Impl::runModal() {
    return ModalDialogFrame::runModal(*editor_, "Auto mapping options",
                                      MvUi::kWindowCaption | MvUi::kWindowSystemMenu);
}

void AutoMapDialog::Impl::updateControls() {
    for (std::size_t i = 0; i < options_->tokenRoles.size(); ++i) {
        MvUi::Control* box = control(kTagFirstRole + int(i));
        // Roles can outnumber the boxes, as those kept from a longer name stay in the list: with
        // five roles and three tokens the loop stops at the fourth.
        if (!box) break;
        box->setValue(options_->tokenRoles[i]);
    }
    if (MvUi::Control* c = control(kTagMerge)) c->setValue(options_->mergeGroups ? 1 : 0);
    if (MvUi::Control* c = control(kTagWaveRoot)) c->setValue(options_->useWaveRoot ? 1 : 0);
    invalidate();
}

// The buttons act on the value 1 alone, so their change back to another value does not run the
// action again.
void AutoMapDialog::Impl::valueChanged(MvUi::Control* c) {
    if (!c) return;
    const double v = c->getValue();
    switch (c->tag) {
        case kTagWaveRoot:
            options_->useWaveRoot = v != 0;
            return;
        case kTagMerge:
            options_->mergeGroups = v != 0;
            return;
        case kTagOk:
            if (v == 1) end(1);
            return;
        case kTagCancel:
            if (v == 1) end(2);
            return;
        case kTagDeletePreset:
            if (v == 1) deletePreset();
            return;
        case kTagCreatePreset:
            if (v == 1) createPreset();
            return;
        case kTagPresets:
            loadPreset();
            return;
        default:
            // The role tags must stay above all the other tags, since everything from
            // kTagFirstRole up is taken as a token index.
            if (c->tag >= kTagFirstRole) {
                const std::size_t i = std::size_t(c->tag - kTagFirstRole);
                if (i < options_->tokenRoles.size())
                    options_->tokenRoles[i] = std::uint8_t(std::clamp(int(v), 0, 7));
            }
            return;
    }
}

// Copies the options part only. Later changes in the window stay in that copy until they are
// stored under a preset's name.
void AutoMapDialog::Impl::loadPreset() {
    const int i = presets_->selectedIndex;
    // An index the list no longer has loads nothing.
    if (i < 0 || std::size_t(i) >= list_.size()) return;
    *options_ = static_cast<const AutoMapOptions&>(list_[std::size_t(i)]);
    updateControls();
}

void AutoMapDialog::Impl::createPreset() {
    try {
        const std::u16string name = uniquePresetName(u"New preset", list_);
        list_.add(name, *options_);
        // Relies on add placing the new preset at the end of the list. If add throws, the
        // selection stays as it was.
        presets_->setSelectedIndex(int(list_.size()) - 1);
        presets_->invalidate();
    } catch (const std::exception&) {
        showErrorBox(u"Could not create preset");
    }
}

void AutoMapDialog::Impl::deletePreset() {
    const int i = presets_->selectedIndex;
    if (i < 0 || std::size_t(i) >= list_.size()) return;
    const AutoMapPreset& preset = list_[std::size_t(i)];
    if (!editor_->confirm(u"Delete preset?",
                          u"Really delete preset \"" + preset.name + u"\"? (This cannot be undone)", nullptr))
        return;
    // The file goes first, because the list entry is what knows its path.
    list_[std::size_t(i)].deleteFile();
    // The reference named preset must not be used from here on. The next entry moves into index i
    // and becomes the selected one; after deleting the last of three, min(2, 1) selects index 1.
    list_.presets.erase(list_.presets.begin() + i);
    // The box stays inside the list.
    if (list_.size() == 0)
        presets_->selectNone();
    else
        presets_->setSelectedIndex(std::min(i, int(list_.size()) - 1));
    presets_->invalidate();
}

// One source serves two kinds of box: the preset box lists the presets, and the role boxes share
// the fixed role names.
int AutoMapDialog::Impl::numItems(MvUi::ComboBox& box) {
    return box.tag == kTagPresets ? int(list_.size()) : int(std::size(AutoMapper::roleNames));
}

// Returns a reference, so the fallback text and the role names are static and outlive the call. A
// preset's name is returned straight from the list and lasts only until the list changes.
const std::u16string& AutoMapDialog::Impl::getItemText(int index, MvUi::ComboBox& box) {
    static const std::u16string empty;
    if (box.tag == kTagPresets)
        return index >= 0 && std::size_t(index) < list_.size() ? list_[std::size_t(index)].name : empty;
    static const std::vector<std::u16string> roles(std::begin(AutoMapper::roleNames),
                                                   std::end(AutoMapper::roleNames));
    return index >= 0 && std::size_t(index) < roles.size() ? roles[std::size_t(index)] : empty;
}

// With Bass selected and Lead typed, Bass is renamed to Lead and takes the current settings if no
// Lead exists. If one exists, Lead takes the settings and Bass stays as it is. Typing the selected
// name stores in place, and a new name with nothing selected adds a preset.
void AutoMapDialog::Impl::setItemText(int index, const std::u16string& text, MvUi::ComboBox& box) {
    if (box.tag != kTagPresets) return;
    std::u16string name = text;
    // Works on the copy and can alter it, so it must run before the search below compares names. A
    // name it rejects stores nothing.
    if (!cleanFileItemName(name)) return;
    try {
        auto sameName =
            std::find_if(list_.begin(), list_.end(), [&](const AutoMapPreset& p) { return p.name == name; });
        const bool selected = index >= 0 && std::size_t(index) < list_.size();
        if (selected && (sameName == list_.end() || &*sameName == &list_[std::size_t(index)])) {
            storePreset(list_[std::size_t(index)], name, *options_);
        } else if (sameName != list_.end()) {
            // Two entries must never share one file: the one of that name takes the settings.
            storePreset(*sameName, name, *options_);
            presets_->setSelectedIndex(int(sameName - list_.begin()));
        } else {
            list_.add(name, *options_);
            presets_->setSelectedIndex(int(list_.size()) - 1);
        }
    } catch (const std::exception& e) {
        showErrorBox(e, u"Could not store preset");
    }
    presets_->invalidate();
}

bool autoMapDroppedWaves(PluginUi& editor) {
    // On the name of what the current split plays, wave or wave matrix.
    if (editor.splits.empty() || editor.groups.empty()) return false;
    const Group* group = editor.groups.currentElement();
    // The current index can be negative or past the end of this group's splits, so it is checked
    // before use.
    if (!group || editor.splits.current < 0 || std::size_t(editor.splits.current) >= group->splits().size())
        return false;
    const Split& split = group->splits()[std::size_t(editor.splits.current)];
    if (!split.hasSound()) return false;
    AutoMapDialog dialog(editor, editor.autoMapOptions);
    if (!dialog.run(split.source().name)) return false;
    // Remembered only after confirmation; the next dialog then starts from these settings.
    editor.autoMapOptions = dialog.options;
    editor.autoMap(editor.autoMapOptions);
    return true;
}

bool autoMapDrop(PluginUi& editor, const KeyboardMapper::DroppedSplits& drop) {
    Program* program = editor.currentProgram;
    if (!program || program == &Program::none() || drop.made.empty()) return false;
    AutoMapDialog dialog(editor, editor.autoMapOptions);
    if (!dialog.run(drop.name)) return false;
    editor.autoMapOptions = dialog.options;
    AutoMapper::Options options;
    // Fills the inherited part from the dialog; the octave offset is not among the dialog's
    // settings and comes from the engine.
    static_cast<AutoMapOptions&>(options) = editor.autoMapOptions;
    options.octaveOffset = editor.engine().settings().octaveOffset;
    // Mapped before anything changes: a name the mapper refuses leaves the drop as it was.
    const AutoMapper::Groups result = AutoMapper::map(options, drop.made);

    // Opened after the dialog and the mapping, so a cancelled or refused drop never starts a
    // change. It stays open until the new selection is set.
    Editor::ChangeScope scope(editor, Edit::GroupList);
    auto& groups = program->groups();
    // Makes room before the lock is taken, so that adding the results under it does not allocate:
    // six groups and three results reserve nine.
    groups.reserve(groups.size() + result.size());
    // The receiver's old splits are copied here; the lock only swaps them in.
    Group::Splits before = drop.splitsBefore;
    {
        // Held in its own block. The receiver's replaced splits end up in before, which lives
        // outside it, so they are destroyed only after the engine is free again.
        Zelvic::Lock lock(editor.engine());
        // The groups the drop had added give way to the mapped ones; one that is no longer in the
        // program is skipped.
        if (drop.madeInProgram)
            for (const auto& g : drop.made) {
                const auto at = std::find(groups.begin(), groups.end(), g);
                if (at != groups.end()) groups.erase(at);
            }
        // A receiver that took the drop gets back its earlier splits, range and fade, since the
        // dropped waves now live in the mapped groups.
        if (Group* g = drop.receiver.get()) {
            std::swap(g->splits(), before);
            g->range = drop.rangeBefore;
            g->fade = drop.fadeBefore;
            g->noteChange();
        }
        for (const auto& g : result) groups.push_back(g);
    }
    // Plain pointers are enough here because the program now holds the groups. They become the new
    // selection.
    std::vector<Group*> items;
    for (const auto& g : result) items.push_back(g.get());
    editor.groups.assign(items.begin(), items.end());
    return true;
}

}  // namespace ZV::Ui
