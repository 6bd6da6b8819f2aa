/*
 * Chooses the path of a wave's peak file from the mode, the peaks folder and whether the caller
 * means to write. Whether a place can be written is found by opening the file there, so asking for
 * a path can leave an empty file behind. Whatever rules out the folder leads back to the path
 * beside the wave.
 */
#include "zelvic/engine/PeaksContext.h"

#include "mvlib/File.h"
#include "mvlib/Path.h"
#include "mvlib/SHA1.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"

namespace ZV {

namespace {

// Opening for writing creates the file (and its folders) when missing and
// keeps what it holds; false when that is not allowed.
bool canWrite(const std::u16string& path) {
    try {
        MvLib::FS::File::open(MvLib::FS::FileInfo(path, 0, 0), 1);
        return true;
    } catch (...) {
        return false;
    }
}

std::uint64_t writeTime(const std::u16string& path) {
    std::uint64_t time = 0, size = 0;
    // A failed stat gives 0, so a missing file never counts as newer than another.
    return MvLib::FS::stat(path, time, size) ? time : 0;
}

std::u16string fromFolder(const std::u16string& beside, std::u16string_view wavePath, bool writing,
                          std::u16string_view folder) {
    if (folder.empty() || !MvLib::FS::isFolder(folder)) return beside;
    const std::u16string key = MvLib::fromUtf8(peakKey(wavePath));
    // The key's first two digits name the subfolder: a key starting "3f" goes to 3f/3f….reapeaks,
    // which spreads the files over at most 256 subfolders.
    const std::u16string sub = MvLib::FS::joinPath(folder, key.substr(0, 2));
    const std::u16string file = MvLib::FS::joinPath(sub, key + u".reapeaks");
    // For reading, the file beside wins only when strictly newer; with both missing, 0 > 0 fails
    // and the folder's path is taken.
    if (!writing && writeTime(beside) > writeTime(file)) return beside;
    try {
        if (!MvLib::FS::isFolder(sub)) MvLib::FS::createDirectories(sub);
        MvLib::FS::File::open(MvLib::FS::FileInfo(file, 0, 0), 1);
        return file;
    } catch (...) {
        return beside;
    }
}

}  // namespace

std::string peakKey(std::u16string_view wavePath) {
    std::string bytes = MvLib::toUtf8(wavePath);
    // Bytes of multi-byte UTF-8 characters lie above 'Z', so they pass unchanged.
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    MvLib::SHA1 sha;
    sha.processBytes(bytes.data(), bytes.size());
    return sha.hexDigest();
}

std::u16string placePeakFile(std::u16string_view wavePath, bool writing, std::int32_t mode,
                             std::u16string_view folder) {
    const std::u16string beside = std::u16string(wavePath) + u".reapeaks";
    switch (mode) {
        case Settings::PeaksIfProtected:
            // A read skips this probe and lets fromFolder compare the two files' times.
            if (writing && canWrite(beside)) return beside;
            return fromFolder(beside, wavePath, writing, folder);
        case Settings::PeaksAlways:
            return fromFolder(beside, wavePath, writing, folder);
        default:
            return beside;
    }
}

std::u16string Zelvic::ZVPeaksContext::peakFilePath(const MvPlug::Wave& wave, int writing) {
    const Settings& s = plugin_->settings();
    return placePeakFile(wave.path(), writing != 0, s.peaksInFolder, s.peaksFolder);
}

std::shared_ptr<Zelvic::ZVPeaksContext> Zelvic::makePeaksContext(Zelvic& plugin) {
    return std::make_shared<ZVPeaksContext>(plugin);
}

}  // namespace ZV
