#pragma once
// Modal message boxes that need no editor window: the load paths, presets
// and the skin loader use them.
#include <exception>
#include <string>

namespace ZV::Ui {

void showWarningBox(const std::u16string& text);
void showErrorBox(const std::u16string& text);
// The text, ". " and the exception's text; only the latter when text is empty.
void showWarningBox(const std::exception& e, const std::u16string& text);
void showErrorBox(const std::exception& e, const std::u16string& text);
std::u16string withException(const std::exception& e, const std::u16string& text);

}  // namespace ZV::Ui
