/*
 * Shows warnings and errors in a box without an owner frame; the overloads that take an exception
 * put its text after the caller's and hand the result to the plain ones, so the two kinds differ
 * only in their title.
 */
#include "zelvic/ui/dialogs/Messages.h"

#include "mvlib/Text.h"
#include "mvui/dialogs/MessageBox.h"

namespace ZV::Ui {

namespace {

void show(const char16_t* title, const std::u16string& text) {
    MvUi::messageBox(nullptr, title, text, {u"Ok"}, MvUi::kMessageInformation);
}

}  // namespace

std::u16string withException(const std::exception& e, const std::u16string& text) {
    const std::u16string what = MvLib::fromUtf8(e.what());
    return text.empty() ? what : text + u". " + what;
}

void showWarningBox(const std::u16string& text) {
    show(u"Warning", text);
}

void showErrorBox(const std::u16string& text) {
    show(u"Error", text);
}

void showWarningBox(const std::exception& e, const std::u16string& text) {
    showWarningBox(withException(e, text));
}

void showErrorBox(const std::exception& e, const std::u16string& text) {
    showErrorBox(withException(e, text));
}

}  // namespace ZV::Ui
