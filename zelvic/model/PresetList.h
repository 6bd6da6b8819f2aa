#pragma once
// The presets of one kind found in a folder of the data folder: one file per
// preset, listed by extension, loaded once and then kept in step with the
// files by the editor's add, overwrite and delete.
#include <string>
#include <string_view>
#include <vector>

#include "mvplug/wave/SoundItem.h"

namespace ZV {

template <typename T>
class PresetList {
  public:
    using Value = typename T::Value;

    // folder = base + "presets" + subfolder; extension with its dot. Rescans.
    PresetList(std::u16string_view base, std::u16string_view subfolder, std::u16string_view extension);

    // Appends one preset per file whose name ends exactly in the extension.
    // A file that cannot be read is dropped with a warning box naming it.
    void rescan();
    // Saves a new preset named name; when saving throws, nothing is added.
    T& add(const std::u16string& name, const Value& value);

    auto begin() { return presets.begin(); }
    auto end() { return presets.end(); }
    auto begin() const { return presets.begin(); }
    auto end() const { return presets.end(); }
    std::size_t size() const { return presets.size(); }
    T& operator[](std::size_t i) { return presets[i]; }
    const T& operator[](std::size_t i) const { return presets[i]; }

    std::vector<T> presets;
    std::u16string folder;
    std::u16string extension;
};

class ModulationPreset;
class AutoMapPreset;
using ModulationPresetList = PresetList<ModulationPreset>;
using AutoMapPresetList = PresetList<AutoMapPreset>;

// Whether a file name is one the list takes: the whole name matches
// ".*" followed by the extension (no line break before it, as "." matches none).
bool isPresetFileName(std::u16string_view name, std::u16string_view extension);

// Names the item and makes its file name follow; the extension stays, so the
// next scan finds the file again.
void renamePreset(MvPlug::SoundItem& item, const std::u16string& name);

}  // namespace ZV
