/*
 * Plays user input into a text edit in place of the native window. Typed text is filtered and cut
 * to the request's length, and a live edit commits after each change. After detach the actions no
 * longer reach the edit.
 */
#include "mvui/testing/FakeTextEdit.h"

#include "mvui/view/Frame.h"
#include "mvui/view/KeyCode.h"

namespace MvUiTest {

FakeTextEdit::FakeTextEdit(TextEdit& edit, const Request& r) : request(r), edit_(&edit), text_(r.text) {}

FakeTextEdit::~FakeTextEdit() = default;

void FakeTextEdit::setText(const std::u16string& text) {
    ++textSets;
    text_ = text;
}

void FakeTextEdit::changed() {
    if (edit_ && edit_->liveUpdate) edit_->commitText(*this);
}

void FakeTextEdit::type(std::u16string_view chars) {
    for (char16_t ch : chars) {
        if (text_.size() >= std::size_t(request.maxLength)) break;
        // A refused character is skipped and the rest still typed; a full text ends the loop
        // instead.
        if (edit_ && edit_->charFilter && !edit_->charFilter(ch)) continue;
        text_.push_back(ch);
        changed();
    }
}

void FakeTextEdit::replaceAll(const std::u16string& text) {
    text_ = text.substr(0, std::size_t(request.maxLength));
    changed();
}

void FakeTextEdit::pressReturn() {
    if (edit_) edit_->endEdit(true);
}

void FakeTextEdit::pressEscape() {
    if (edit_) edit_->endEdit(false);
}

void FakeTextEdit::loseFocus() {
    // The edit itself decides whether losing the focus keeps or drops the text.
    if (edit_) edit_->endEdit(edit_->acceptOnFocusLoss);
}

int FakeTextEdit::pressTab(bool shift) {
    if (!edit_ || !edit_->getFrame()) return -1;
    // Holds the frame during the key event, as moving the focus can detach this edit.
    MvLib::SharedRef<Frame> frame(edit_->getFrame());
    return frame->onKeyDown(KeyCode{0, kVKeyTab, uint8_t(shift ? 1 : 0)});
}

ScopedFakeTextEdits::ScopedFakeTextEdits() {
    previous_ = PlatformTextEdit::setFactory([this](TextEdit& edit, const PlatformTextEdit::Request& r) {
        auto fake = MvLib::makeRef<FakeTextEdit>(edit, r);
        made.push_back(fake);
        return MvLib::SharedRef<PlatformTextEdit>(fake.get());
    });
}

ScopedFakeTextEdits::~ScopedFakeTextEdits() {
    PlatformTextEdit::setFactory(std::move(previous_));
}

}  // namespace MvUiTest
