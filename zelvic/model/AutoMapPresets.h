#pragma once
// The auto-mapper's options, and a named set of them kept as one INI file.
#include <cstdint>
#include <string>
#include <vector>

#include "mvplug/wave/SoundItem.h"

namespace ZV {

// What the token auto-mapper reads from a sample name: one role code per
// token, from the left, and two switches.
struct AutoMapOptions {
    std::vector<std::uint8_t> tokenRoles;
    bool useWaveRoot = true;
    bool mergeGroups = true;

    bool operator==(const AutoMapOptions&) const = default;
};

class AutoMapPreset : public AutoMapOptions, public MvPlug::SoundItem {
  public:
    using Value = AutoMapOptions;

    // The item's path is the file; its name the file's stem.
    explicit AutoMapPreset(const std::u16string& path, const AutoMapOptions& options = AutoMapOptions());
    AutoMapPreset(const AutoMapPreset& o);
    AutoMapPreset& operator=(const AutoMapPreset& o) = default;
    ~AutoMapPreset() override;

    // Store errors pass to the caller. Keys of a longer earlier list stay in
    // the file; the count decides how many are read.
    void save();
    // Absent switches keep their current values; the roles are replaced.
    void load();
    void deleteFile();
    // Renames the item and its file name (the extension stays), copies the
    // options and saves.
    void assign(const std::u16string& name, const AutoMapOptions& options);

    // A damaged count cannot make a scan read keys without end; names have
    // far fewer tokens.
    static constexpr int MaxTokens = 1024;
};

}  // namespace ZV
