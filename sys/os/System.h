#pragma once
// Environment, special folders, process and clock.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Sys::Os {

// The value of an environment variable; nothing when it is unset.
std::optional<std::string> getEnv(const std::string& name);

// $HOME, else the password database's home folder, else "/".
std::string homeFolder();
// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share.
std::string userDataFolder();
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
std::string userConfigFolder();
// The machine's read-only configuration folder: the first of
// $XDG_CONFIG_DIRS, else /etc/xdg.
std::string machineConfigFolder();
// The temporary folder, ending in "/": $TMPDIR when it is an absolute path, else /tmp/.
std::string tempFolder();

std::uint32_t processId();
// Seconds since 1970-01-01 UTC.
std::int64_t unixTime();
// Nanoseconds since 1970-01-01 UTC.
std::int64_t unixTimeNs();
// A steady clock in nanoseconds (for intervals only).
std::int64_t steadyNs();

// False when some of the size bytes from address cannot be read (memory a
// host handed over that is not all there); the bytes are only copied.
bool isReadable(const void* address, std::size_t size);

}  // namespace Sys::Os
