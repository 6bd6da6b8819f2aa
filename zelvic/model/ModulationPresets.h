#pragma once
// A named copy of a group's 16 modulation slots, kept as one INI file.
#include <array>
#include <string>

#include "mvplug/wave/SoundItem.h"
#include "zelvic/model/GroupParams.h"

namespace ZV {

class ModulationPreset : public MvPlug::SoundItem {
  public:
    using Slots = std::array<ModulationSlot, GroupSoundParams::SlotCount>;
    using Value = Slots;

    // The item's path is the file; its name the file's stem.
    explicit ModulationPreset(const std::u16string& path);
    ModulationPreset(const std::u16string& path, const Slots& slots);
    ModulationPreset(const ModulationPreset& o);
    ModulationPreset& operator=(const ModulationPreset& o) = default;
    ~ModulationPreset() override;

    // Store errors pass to the caller.
    void save();
    // std::invalid_argument "Illegal value" for an unknown or missing source
    // or destination name; every slot read is enabled.
    void load();
    // A file that cannot be deleted is left.
    void deleteFile();
    // Copies the slots, renames the item and its file name (the extension
    // stays) and saves.
    void assign(const std::u16string& name, const Slots& slots);

    Slots slots;
};

}  // namespace ZV
