#pragma once
// The small key store that stands in for the system registry. A key path
// such as "Software\Vendor\Product" (either separator; a leading "Software"
// is dropped) names the text file <root>/Vendor/Product.keys, whose lines are
// "name=value" in UTF-8 (names compared without regard to ASCII case, "#"
// starts a comment line; "@" names the key's default value, asked for with
// an empty name). The user's root is $XDG_CONFIG_HOME; the machine's,
// read only, is the first folder of $XDG_CONFIG_DIRS (else /etc/xdg). The
// user's value wins.
#include <optional>
#include <string>

namespace Sys::Os {

// The value, the user's over the machine's; nothing when neither has it or
// the key path is not a plain relative path.
std::optional<std::string> readKey(const std::string& keyPath, const std::string& name);
// The same look-up under one root folder.
std::optional<std::string> readKeyUnder(const std::string& root, const std::string& keyPath,
                                        const std::string& name);
// The file that holds a key under root, or empty when the key path is not
// plain (empty, "." or ".." segments).
std::string keyFile(const std::string& root, const std::string& keyPath);

// Stores the value under root: the line of that name is replaced (or one
// is added), every other line is kept, and the new file is written beside
// the old one and moved over it, so a failed write never leaves half a file.
// Missing folders are made. False when the key path is not plain, the name
// or the value would not read back the same (line ends, "=" in the name,
// blanks at either end), or the file could not be written.
bool writeKeyUnder(const std::string& root, const std::string& keyPath, const std::string& name,
                   const std::string& value);
// The same in the user's part; the machine's part is never written.
bool writeKey(const std::string& keyPath, const std::string& name, const std::string& value);

}  // namespace Sys::Os
