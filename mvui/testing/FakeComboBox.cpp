/*
 * Stands in for the native control of a combo box and plays user actions back into it. Choices go
 * through selectNotify, edits end through endEdit, and each text change runs through changed,
 * which commits at once when the box is live. The box is held by plain pointer that detach clears,
 * so each action checks it first. The scoped installer swaps the factory and puts the former one
 * back.
 */
#include "mvui/testing/FakeComboBox.h"

#include "mvui/view/Frame.h"
#include "mvui/view/KeyCode.h"

namespace MvUiTest {

FakeComboBox::FakeComboBox(ComboBox& combo) : combo_(&combo), text_(combo.getText()) {
    const int n = combo.model ? combo.model->numItems(combo) : 0;
    for (int i = 0; i < n; ++i) entries.push_back(combo.numberTitle(combo.model->getItemText(i, combo), i));
    selected = combo.selectedIndex;
}

FakeComboBox::~FakeComboBox() = default;

void FakeComboBox::setText(const std::u16string& text) {
    ++textSets;
    text_ = text;
}

void FakeComboBox::changed() {
    if (combo_ && combo_->liveUpdate) combo_->commitText(*this);
}

void FakeComboBox::choose(int index) {
    listOpen_ = false;
    selected = index;
    if (!combo_) return;
    // Keeps the box alive through selectNotify, which may end in a detach. That is why combo_ is
    // tested again afterwards.
    MvLib::SharedRef<ComboBox> keep(combo_);
    text_ = index >= 0 && std::size_t(index) < entries.size() ? entries[std::size_t(index)] : u"";
    combo_->selectNotify(index);
    // With digits set, the box's own text replaces the list entry, before changed can commit it.
    if (combo_ && combo_->digits >= 1) text_ = combo_->getText();
    changed();
}

void FakeComboBox::cancel() {
    listOpen_ = false;
    if (combo_) combo_->endEdit(false);
}

void FakeComboBox::type(std::u16string_view chars) {
    for (char16_t ch : chars) {
        if (text_.size() >= 255) break;
        if (combo_ && combo_->charFilter && !combo_->charFilter(ch)) continue;
        text_.push_back(ch);
        changed();
    }
}

void FakeComboBox::replaceAll(const std::u16string& text) {
    text_ = text.substr(0, 255);
    changed();
}

void FakeComboBox::pressReturn() {
    // With the list open, Return takes the highlighted entry and does not end the edit.
    if (listOpen_) {
        choose(selected);
        return;
    }
    if (combo_) combo_->endEdit(true);
}

void FakeComboBox::pressEscape() {
    if (combo_) combo_->endEdit(false);
}

int FakeComboBox::pressTab(bool shift) {
    if (!combo_ || !combo_->getFrame()) return -1;
    MvLib::SharedRef<Frame> frame(combo_->getFrame());
    return frame->onKeyDown(KeyCode{0, kVKeyTab, uint8_t(shift ? 1 : 0)});
}

void FakeComboBox::paintFace(DrawContext& context) {
    if (!combo_) return;
    const uint32_t style = combo_->styleFlags;
    const uint8_t state = combo_->buttonState;
    if (!(style & ParamDisplay::kComboBit)) combo_->styleFlags |= ParamDisplay::kNoText;
    // Style and button state are altered for this one draw and put back after it, so painting
    // leaves the box unchanged.
    combo_->buttonState = listOpen_ ? 2 : 1;
    combo_->draw(context);
    combo_->styleFlags = style;
    combo_->buttonState = state;
}

ScopedFakeComboBoxes::ScopedFakeComboBoxes() {
    previous_ = PlatformComboBox::setFactory([this](ComboBox& combo) {
        auto fake = MvLib::makeRef<FakeComboBox>(combo);
        made.push_back(fake);
        return MvLib::SharedRef<PlatformComboBox>(fake.get());
    });
}

ScopedFakeComboBoxes::~ScopedFakeComboBoxes() {
    PlatformComboBox::setFactory(std::move(previous_));
}

}  // namespace MvUiTest
