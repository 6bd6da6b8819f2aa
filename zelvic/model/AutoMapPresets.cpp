/*
 * Stores the options of the auto-mapper in an INI file and reads them back. The item's path names
 * the file for saving, loading and deleting alike, so whatever changes the path must do so before
 * the file is used. Options are plain inherited fields that callers may change; the file follows
 * only on save().
 */
#include "zelvic/model/AutoMapPresets.h"

#include <algorithm>

#include "mvlib/Path.h"
#include "mvlib/Settings.h"
#include "mvlib/Text.h"
#include "sys/os/File.h"
#include "zelvic/model/PresetList.h"

namespace ZV {

namespace {
constexpr std::u16string_view kSection = u"Global";
}  // namespace

AutoMapPreset::AutoMapPreset(const std::u16string& path, const AutoMapOptions& options)
    : AutoMapOptions(options), MvPlug::SoundItem(path, 0, 0) {}

AutoMapPreset::AutoMapPreset(const AutoMapPreset& o) = default;

AutoMapPreset::~AutoMapPreset() = default;

void AutoMapPreset::save() {
    MvLib::Settings store;
    store.open(path());
    for (std::size_t i = 0; i < tokenRoles.size(); ++i)
        store.setString(kSection, MvLib::Settings::indexedKey(u"Token", int(i)),
                        MvLib::format(u"%d", int(tokenRoles[i])));
    // load() reads exactly this many Token keys, so the count must match the list just written.
    store.setString(kSection, u"Tokens", MvLib::format(u"%d", int(tokenRoles.size())));
    store.setString(kSection, u"UseWaveRoot", useWaveRoot ? u"1" : u"0");
    store.setString(kSection, u"MergeGroups", mergeGroups ? u"1" : u"0");
}

void AutoMapPreset::load() {
    MvLib::Settings store;
    store.open(path());
    useWaveRoot = store.getInt(kSection, u"UseWaveRoot", useWaveRoot) != 0;
    mergeGroups = store.getInt(kSection, u"MergeGroups", mergeGroups) != 0;
    // A count of 5000 becomes 1024 and -3 becomes 0, which keeps the reserve below within bounds.
    const int count = std::clamp(store.getInt(kSection, u"Tokens", 0), 0, MaxTokens);
    std::vector<std::uint8_t> roles;
    roles.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        roles.push_back(std::uint8_t(store.getInt(kSection, MvLib::Settings::indexedKey(u"Token", i), 0)));
    tokenRoles = std::move(roles);
}

void AutoMapPreset::deleteFile() {
    if (path().empty()) return;
    if (const auto native = MvLib::FS::toNative(path())) Sys::Os::removeFile(*native);
}

void AutoMapPreset::assign(const std::u16string& newName, const AutoMapOptions& options) {
    // Must come before save(), which writes to the current path.
    renamePreset(*this, newName);
    AutoMapOptions::operator=(options);
    save();
}

}  // namespace ZV
