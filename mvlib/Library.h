#pragma once
// Run-time libraries, the plug-in's own module, and queries of the system
// and the environment.
#include <cstdint>
#include <string>
#include <string_view>

namespace MvLib {

using ModuleHandle = void*;

// One loaded library, freed with the holder. Only absolute paths load, so a
// library is never picked up from a folder nobody named.
class Library {
  public:
    // Throws std::invalid_argument "Could not load library : " + path.
    explicit Library(std::u16string_view path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    ModuleHandle handle() const { return handle_; }
    // Throws std::invalid_argument "Could not find procedure : " + name.
    static void* getProc(ModuleHandle module, const char* name);
    void* getProc(const char* name) const { return getProc(handle_, name); }

  private:
    ModuleHandle handle_;
};

// The deleter of shared module handles.
void freeLibrary(ModuleHandle module);

// The loaded object that holds this library (the plug-in file); asked once.
// Throws std::runtime_error "Could not resolve HMODULE".
ModuleHandle thisModule();
std::u16string thisModulePath();
std::u16string thisModuleFolder();

// Sets out to the variable's value; out is unchanged when it is unset.
void getEnv(std::u16string& out, std::u16string_view name);
std::u16string getEnvString(std::u16string_view name);

// Four-character code: the first character in the top byte, low 8 bits each.
std::uint32_t fourCC(std::u16string_view text);
std::uint32_t fourCC(std::string_view text);

namespace OS {
struct SystemVersion {
    std::uint32_t major = 0, minor = 0, build = 0;
    std::u16string name;  // the kernel's name and release
};
// Read once.
const SystemVersion& versionInfo();
// This system always has the newer facilities; "ForceXP" (read once) set to
// "1" or "true" in any case turns them off.
bool isVistaOrLater();
bool isTrueText(std::u16string_view text);
std::uint32_t processId();
std::size_t allocationGranularity();
}  // namespace OS

}  // namespace MvLib
