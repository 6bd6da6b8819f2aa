#pragma once
// The small key store that stands in for the system registry. A key path
// such as "Software\Vendor\Product" (either separator; a leading "Software"
// is dropped) names the text file <root>/Vendor/Product.keys, whose lines are
// "name=value" in UTF-8 (names compared without regard to ASCII case, "#"
// starts a comment line; "@" names the key's default value, asked for with
// an empty name). The user's root is $XDG_CONFIG_HOME; the machine's,
// read only, is /etc/xdg. The user's value wins.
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

}  // namespace Sys::Os
