/*
 * Keeps a folder of preset files and the list read from it in step. Construction scans the folder,
 * loading each file with a fitting name, and add() writes a new file before listing it. The preset
 * type supplies load() and save(); the list supplies the folder and extension.
 */
#include "zelvic/model/PresetList.h"

#include <new>
#include <stdexcept>

#include "mvlib/DirIterator.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvui/dialogs/MessageBox.h"
#include "zelvic/model/AutoMapPresets.h"
#include "zelvic/model/ModulationPresets.h"

namespace ZV {

namespace {
bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}
}  // namespace

bool isPresetFileName(std::u16string_view name, std::u16string_view extension) {
    // The comparison is case-sensitive, and a name made of the extension alone passes.
    if (name.size() < extension.size() || name.substr(name.size() - extension.size()) != extension)
        return false;
    for (char16_t c : name.substr(0, name.size() - extension.size()))
        if (isLineBreak(c)) return false;
    return true;
}

void renamePreset(MvPlug::SoundItem& item, const std::u16string& name) {
    const std::u16string_view old = item.path();
    // A dot counts only after the last separator: "/a.b/kit" has no extension.
    const std::size_t sep = old.find_last_of(u"/\\"), dot = old.rfind(u'.');
    // Copied into a string of its own, because old is a view of the path that is replaced below.
    const std::u16string extension(dot != old.npos && (sep == old.npos || dot > sep) ? old.substr(dot) : u"");
    item.name = name;
    item.syncPathToName();
    item.fileInfo = MvLib::FS::FileInfo(item.path() + extension, item.fileInfo.time, item.fileInfo.size);
}

template <typename T>
PresetList<T>::PresetList(std::u16string_view base, std::u16string_view subfolder, std::u16string_view ext)
    : folder(MvLib::FS::joinPath(MvLib::FS::joinPath(base, u"presets"), subfolder)), extension(ext) {
    rescan();
}

template <typename T>
void PresetList<T>::rescan() {
    // Found presets are appended to those already listed, so a second scan adds the same files
    // again.
    for (MvLib::FS::DirIterator it(folder); !it.ended(); ++it) {
        const std::u16string& name = it.entry().name;
        if (!isPresetFileName(name, extension)) continue;
        const std::u16string path = MvLib::FS::joinPath(folder, name);
        // A preset is listed only after load() returns, so a file that fails is reported and left
        // out while the scan goes on.
        try {
            T preset(path);
            preset.load();
            presets.push_back(preset);
        } catch (const std::bad_alloc&) {
            throw;  // the scan cannot go on; nothing is wrong with the file
        } catch (const std::exception& e) {
            // The user learns why, not only which file.
            MvUi::messageBox(nullptr, u"Warning", u"Could not read " + path + u": " + MvLib::fromUtf8(e.what()),
                             {u"Ok"}, MvUi::kMessageWarning);
        }
    }
}

template <typename T>
T& PresetList<T>::add(const std::u16string& name, const Value& value) {
    T preset(MvLib::FS::joinPath(folder, name + extension), value);
    // Saving comes first, so that a failed write throws before the list has changed.
    preset.save();
    presets.push_back(preset);
    return presets.back();
}

// The member definitions are visible only in this source file, so each preset type used elsewhere
// needs its instantiation here to link.
template class PresetList<ModulationPreset>;
template class PresetList<AutoMapPreset>;

}  // namespace ZV
