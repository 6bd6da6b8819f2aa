#pragma once
// Opens a web link in the user's browser.
#include <optional>
#include <string>
#include <vector>

namespace Sys::Os {

// The argument vector that opens url, or nothing: only http and https
// links are opened, and none with white space or control characters in
// them. Texts of messages carry file names and exception texts, which must
// never start a program.
std::optional<std::vector<std::string>> linkCommand(const std::string& url);

// Runs xdg-open on url (UTF-8) without a shell; false when the link is
// refused or the opener failed.
bool openLink(const std::string& url);

}  // namespace Sys::Os
