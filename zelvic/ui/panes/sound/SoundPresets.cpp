// The modulation presets of the sound controls panel: the presets box and
// its buttons, typed names, and the mark of a table edited since it was
// recalled.
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvui/controls/Button.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/ModulationPresets.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/dialogs/Messages.h"
#include "zelvic/ui/panes/sound/SoundControls.h"

namespace ZV::Ui {

namespace {

// The name before its last " (digits)", or the whole name.
std::u16string stemOf(const std::u16string& name) {
    // The scan runs from the last closing bracket back to earlier ones, so text behind a numbered
    // bracket goes as well: "Lead (3) copy" gives "Lead". Stopping at close == 0 keeps close - 1
    // from wrapping.
    for (std::size_t close = name.rfind(u')'); close != std::u16string::npos && close > 0;
         close = name.rfind(u')', close - 1)) {
        std::size_t open = close;
        while (open > 0 && name[open - 1] >= u'0' && name[open - 1] <= u'9') --open;
        // Here open stands on the first digit. Brackets with no digits, as in "c ()", with no
        // blank, as in "d(2)", or with nothing before the blank are passed over, so a non-empty
        // name never gives an empty stem.
        if (open == close || open < 3 || name[open - 1] != u'(' || name[open - 2] != u' ') continue;
        return name.substr(0, open - 2);
    }
    return name;
}

bool taken(const ModulationPresetList& presets, const std::u16string& name) {
    for (const auto& p : presets)
        if (p.name == name) return true;
    return false;
}

// Preset names become file names: no separators or reserved characters,
// and never a name the file system reads as a folder.
bool acceptableName(const std::u16string& s) {
    if (s.empty() || s == u"." || s == u"..") return false;
    for (char16_t c : s)
        if (!MvLib::FS::isValidNameChar(c)) return false;
    return true;
}

// Renames and saves the preset; the file under the old name goes once the
// new one is written, so the old name does not come back at the next scan.
void storeInto(ModulationPreset& preset, const std::u16string& name, const ModulationPreset::Slots& slots) {
    // Copied before assign, because the path follows the name and the old one cannot be asked for
    // afterwards. If assign throws, the delete below is not reached and the old file stays.
    const std::u16string oldPath(preset.path());
    preset.assign(name, slots);
    // With an unchanged name both paths are the same, and deleting would remove what was just
    // stored.
    if (std::u16string(preset.path()) != oldPath) {
        ModulationPreset old(oldPath);
        old.deleteFile();
    }
}

}  // namespace

std::u16string SoundControls::uniqueName(const std::u16string& base, const ModulationPresetList& presets) {
    std::u16string name = base;
    // The stem is cut from the last candidate, which takes off the number just tried: with "New
    // preset" and "New preset (1)" taken, the result is "New preset (2)". Counting starts at 1
    // whatever number the base carries, so a taken "a (7)" becomes "a (1)". A base that is free
    // comes back unchanged.
    for (unsigned n = 1; taken(presets, name); ++n) {
        name = stemOf(name) + u" (";
        for (char c : std::to_string(n)) name += char16_t(c);
        name += u')';
    }
    return name;
}

ModulationPresetList& SoundControls::presets() {
    return ui_.engine().modulationPresets();
}

int SoundControls::numItems(MvUi::ComboBox&) {
    return int(presets().size());
}

const std::u16string& SoundControls::getItemText(int index, MvUi::ComboBox&) {
    // The function returns a reference, so the text for an index outside the list, such as -1, has
    // to outlive the call.
    static const std::u16string none;
    auto& list = presets();
    return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)].name : none;
}

void SoundControls::setItemText(int index, const std::u16string& text, MvUi::ComboBox& box) {
    const Group* g = ui_.groups.empty() ? nullptr : ui_.groups.currentElement();
    if (!g || !acceptableName(text)) return;
    auto& list = presets();
    try {
        int named = -1;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == text) named = int(i);
        // The preset at index takes the table if the typed name is free or already its own. With
        // Bass at 0 and Pad at 1, typing "Bass" over Pad goes to the next branch: Bass receives
        // the table, the box moves to 0 and Pad keeps its name and file.
        if (index >= 0 && std::size_t(index) < list.size() && (named < 0 || named == index)) {
            storeInto(list[std::size_t(index)], text, g->modulation);
        } else if (named >= 0) {
            // Another preset has the name: store into it rather than making
            // two entries on one file.
            storeInto(list[std::size_t(named)], text, g->modulation);
            box.setSelectedIndex(named);
        } else {
            list.add(text, g->modulation);
            box.setSelectedIndex(int(list.size()) - 1);
        }
    } catch (const std::exception& e) {
        showErrorBox(e, u"Could not create modulation preset");
    }
    box.invalidate();
}

int SoundControls::notify(MvUi::Notified* sender, const char* message) {
    // The message is compared by address, so the sender has to pass this very constant; a
    // different string with the same characters would not match.
    if (message == MvUi::kMsgNewFocusView && presetBox_ && sender == presetBox_) {
        const std::u16string text = presetBox_->getText();
        if (!text.empty() && text[0] == u'*') presetBox_->setTypedText(text.substr(1));
    }
    return ScrollPane::notify(sender, message);
}

void SoundControls::markPresetEdited() {
    if (!presetBox_ || presetBox_->getValue() == -1) return;
    const std::u16string text = presetBox_->getText();
    // A text that already starts with the star is left alone, so repeated edits do not pile up
    // stars.
    if (text.empty() || text[0] == u'*') return;
    presetBox_->setTypedText(u"*" + text);
    presetBox_->invalidate();
}

void SoundControls::presetAction(int tag, double v) {
    Group* current = ui_.groups.currentElement();
    if (!current) return;
    auto& list = presets();
    switch (tag) {
        case kPresets: {
            const int i = int(v);
            if (i < 0 || std::size_t(i) >= list.size()) return;
            for (const auto& g : ui_.groups.selected()) {
                g->assignModulationSlots(list[std::size_t(i)].slots);
                g->touch();
            }
            updateFromModel(false);
            return;
        }
        case kPresetCreate: {
            // A button reports 1 when pressed and 0 when released; without this test one press
            // would act twice.
            if (v == 0) return;
            try {
                list.add(uniqueName(u"New preset", list), current->modulation);
                // Reached only if add did not throw, so after a failed save the box keeps its
                // selection.
                presetBox_->setSelectedIndex(int(list.size()) - 1);
            } catch (const std::exception& e) {
                showErrorBox(e, u"Could not create modulation preset");
            }
            presetBox_->invalidate();
            return;
        }
        case kPresetDelete: {
            if (v == 0) return;
            const int i = int(presetBox_->getValue());
            if (i < 0 || std::size_t(i) >= list.size()) return;
            const std::u16string text =
                u"Really delete preset \"" + list[std::size_t(i)].name + u"\"? (This cannot be undone)";
            if (!ui_.confirm(u"Delete preset?", text, nullptr)) return;
            // The entry knows its path, so the file has to go before the entry is erased.
            list[std::size_t(i)].deleteFile();
            list.presets.erase(list.presets.begin() + i);
            // After the erase, index i names the preset that followed, and the selection can stay.
            // Only when the last entry went does it move back by one, or to nothing once the list
            // is empty.
            if (list.size() == 0)
                presetBox_->selectNone();
            else if (std::size_t(i) >= list.size())
                presetBox_->setSelectedIndex(int(list.size()) - 1);
            presetBox_->invalidate();
            return;
        }
        case kPresetApply: {
            if (v == 0) return;
            for (const auto& g : ui_.groups.selected()) {
                // The current group is the source. Its table stays as it is, so unlike a recall
                // this needs no updateFromModel.
                if (g.get() == current) continue;
                g->assignModulationSlots(current->modulation);
                g->touch();
            }
            return;
        }
    }
}

}  // namespace ZV::Ui
