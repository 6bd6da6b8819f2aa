/*
 * Works out where each file of a save goes, how the referring document names it, and whether it
 * must or may be written. A child job copies its parent's settings, then either keeps the item's
 * current file or gets a new path below the parent's base. Target path and base length belong
 * together, since reference() cuts the path at that length. The jobs of one tree share one table
 * of saved items. A parent must outlive its children, which hold a plain pointer to it.
 * needsWrite() can create folders and mayWrite() can change the target, so a reference is final
 * only after both.
 */
#include "zelvic/docs/SaveContext.h"

#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/wave/SoundItem.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/docs/Icon.h"
#include "zelvic/model/Bank.h"

namespace ZV {

namespace {

// For comparison only: a backslash equals "/", and a to z equal their capitals. Other letters,
// accented ones included, must match exactly.
char16_t folded(char16_t c) {
    if (c == u'\\') return u'/';
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    return c;
}

bool samePrefix(std::u16string_view a, std::u16string_view b, std::size_t n) {
    if (a.size() < n || b.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (folded(a[i]) != folded(b[i])) return false;
    return true;
}

// The extension after the last "." of the file name, without the dot.
std::u16string_view extensionOfName(std::u16string_view path) {
    const std::u16string_view name = MvLib::FS::fileNameOf(path);
    const std::size_t dot = name.rfind(u'.');
    return dot == name.npos ? std::u16string_view() : name.substr(dot + 1);
}

// Takes the extension with or without its dot, so ".wav" matches "Kick.WAV". The lengths are
// compared too, because samePrefix() alone would let "wav" pass for "wave".
bool sameExtension(std::u16string_view path, std::u16string_view extension) {
    if (!extension.empty() && extension[0] == u'.') extension.remove_prefix(1);
    const std::u16string_view e = extensionOfName(path);
    return e.size() == extension.size() && samePrefix(e, extension, e.size());
}

// Cleans the part of a path after its base in place.
void sanitizeFrom(std::u16string& path, std::size_t base) {
    // Works through pointers into the string, so the length cannot change and the base length
    // stays valid.
    MvLib::FS::sanitizePath(path.data() + base, path.data() + path.size());
}

}  // namespace

std::u16string containedName(std::u16string_view name) {
    // A drive prefix ("C:") would leave the document's folder.
    if (name.size() >= 2 && name[1] == u':') name.remove_prefix(2);
    std::u16string out;
    std::size_t i = 0;
    // The bound includes name.size(), where substr() still yields an empty part, so an empty name
    // or a closing separator needs no special case. Dot parts are dropped, not resolved:
    // "C:/Kits/../Kick" becomes "Kits/Kick".
    while (i <= name.size()) {
        std::size_t j = i;
        while (j < name.size() && !MvLib::FS::isSeparator(name[j])) ++j;
        const std::u16string_view part = name.substr(i, j - i);
        if (!part.empty() && part != u"." && part != u"..") {
            if (!out.empty()) out += u'/';
            out += part;
        }
        i = j + 1;
    }
    return out;
}

SaveContext::SaveContext(Bank& bank, const MvLib::FS::PathList& places, std::u16string_view target,
                         SaveFilter& filter, bool usePlaces, bool copyContent, int sampleFolder)
    : places_(places),
      filter_(&filter),
      bank_(&bank),
      saved_(std::make_shared<SavedTable>()),
      usePlaces_(usePlaces),
      copyContent_(copyContent),
      sampleFolder_(sampleFolder) {
    std::u16string path(target);
    MvLib::FS::sanitizePath(path);
    // For "Music/Kit.zvprog" the slash is at 5 and the base length is 6, so the root's reference
    // is "Kit.zvprog".
    const std::size_t slash = path.rfind(u'/');
    baseLength_ = slash == path.npos ? 0 : slash + 1;
    target_ = MvLib::FS::FileInfo(path, 0, 0);
    target_.path = path;
}

// The target stays empty until resolvePath() fills it. saved_ is the parent's own table, not a
// copy of it.
SaveContext::SaveContext(SaveContext& parent)
    : places_(parent.places_),
      filter_(parent.filter_),
      bank_(parent.bank_),
      parent_(&parent),
      baseLength_(parent.baseLength_),
      saved_(parent.saved_),
      usePlaces_(parent.usePlaces_),
      copyContent_(parent.copyContent_),
      sampleFolder_(parent.sampleFolder_) {}

SaveContext& SaveContext::root() {
    SaveContext* j = this;
    while (j->parent_) j = j->parent_;
    return *j;
}

void SaveContext::setTarget(std::u16string path, std::size_t baseLength) {
    target_.path = std::move(path);
    baseLength_ = baseLength;
}

std::u16string SaveContext::sampleSubFolder() {
    switch (sampleFolder_) {
        case SamplesFolder:
            return u"Samples/";
        case NamedSamplesFolder:
            // The name comes from the root's target, so waves of nested items share one folder:
            // saving "Kit.zvprog" gives "Kit_Samples/".
            return std::u16string(MvLib::FS::stemOf(root().target())) + u"_Samples/";
        default:
            return {};
    }
}

void SaveContext::resolvePath(std::u16string_view name, std::u16string_view currentPath,
                              std::u16string_view extension, std::u16string_view subFolder,
                              bool matchExtension) {
    const SaveContext& parent = *parent_;
    // The current file is kept only if it still exists, no full copy is wanted and, for item kinds
    // with a fixed format, its extension fits.
    const bool reuse = !copyContent_ && !currentPath.empty() && MvLib::FS::isFile(currentPath) &&
                       (!matchExtension || sameExtension(currentPath, extension));
    std::u16string path;
    if (reuse) {
        path.assign(currentPath);
        if (parent.baseLength_ != 0 && samePrefix(path, parent.target_.path, parent.baseLength_))
            baseLength_ = parent.baseLength_;
        else if (usePlaces_)
            baseLength_ = places_.prefixLength(path, path.size());
        else
            baseLength_ = 0;
    } else {
        // With parent target "Music/Kit.zvprog", subfolder "Samples/", name "Kick" and extension
        // ".wav", the path becomes "Music/Samples/Kick.wav" and the reference "Samples/Kick.wav".
        baseLength_ = parent.baseLength_;
        path = parent.target_.path.substr(0, baseLength_);
        path += subFolder;
        // Names become file names below the document's folder, never above it.
        std::u16string file = containedName(name);
        if (file.empty()) file.push_back(u'_');  // not assigned: GCC 12 at -O3 sees an overlap
        path += file;
        path += extension;
    }
    sanitizeFrom(path, baseLength_);
    target_.path = std::move(path);
}

// Passes false for the extension test, so an existing wave file of another format is kept instead
// of being written again as ".wav".
SaveContext SaveContext::forWave(SaveContext& parent, const MvPlug::Wave& wave) {
    SaveContext j(parent);
    j.resolvePath(wave.name, wave.path(), u".wav", j.sampleSubFolder(), false);
    return j;
}

SaveContext SaveContext::forProgram(SaveContext& parent, const Program& p) {
    SaveContext j(parent);
    j.resolvePath(p.name, p.path(), u".zvprog", u"", true);
    return j;
}

SaveContext SaveContext::forPerformance(SaveContext& parent, const Performance& p) {
    SaveContext j(parent);
    j.resolvePath(p.name, p.path(), u".zvperf", u"", true);
    return j;
}

SaveContext SaveContext::forWaveMatrix(SaveContext& parent, const WaveMatrix& m) {
    SaveContext j(parent);
    j.resolvePath(m.name, m.path(), u".zvmatrix", u"", true);
    return j;
}

SaveContext SaveContext::forBank(SaveContext& parent, const Bank& b) {
    SaveContext j(parent);
    j.resolvePath(b.name, b.path(), u".zvbank", u"", true);
    return j;
}

SaveContext SaveContext::forIcon(SaveContext& parent, const Icon& icon) {
    SaveContext j(parent);
    // Name and extension both come from the icon's own path, so a copied icon keeps its file type.
    std::u16string ext = u".";
    ext += extensionOfName(icon.path());
    j.resolvePath(MvLib::FS::stemOf(icon.path()), icon.path(), ext, u"", true);
    return j;
}

SaveContext SaveContext::forItem(SaveContext& parent, std::u16string_view name,
                                 std::u16string_view currentPath, std::u16string_view extension,
                                 std::u16string_view subFolder) {
    SaveContext j(parent);
    j.resolvePath(name, currentPath, extension, subFolder, false);
    return j;
}

bool SaveContext::needsWrite(const MvPlug::SoundItem& item) {
    // The root is written even when nothing changed, while an unmodified child with an existing
    // file is skipped unless content is copied.
    if (MvLib::FS::isFile(target_.path)) return isRoot() || item.isModified() || copyContent_;
    if (!target_.path.empty()) {
        const std::u16string_view folder = MvLib::FS::parentOf(target_.path);
        if (folder.size() < target_.path.size()) MvLib::FS::createDirectories(folder);
    }
    return true;
}

bool SaveContext::mayWrite(const MvPlug::SoundItem& item) {
    if (isRoot() || target_.path.empty() || !MvLib::FS::isFile(target_.path)) return true;
    bool newer = false;
    // The item's own file may be replaced without asking unless it is newer than the time recorded
    // in the item. An existing file under another path goes to the filter as Exists.
    if (target_.path == item.path()) {
        std::uint64_t time = 0, size = 0;
        MvLib::FS::stat(target_.path, time, size);
        if (time <= item.fileInfo.time) return true;
        newer = true;
    }
    std::u16string replacement;
    if (!filter_->mayOverwrite(target_.path, replacement,
                               newer ? SaveFilter::ChangedOnDisk : SaveFilter::Exists))
        return false;
    // A base of 0 makes the reference the whole replacement path, as it may lie outside the
    // document's folder.
    if (!replacement.empty()) setTarget(replacement, 0);
    return true;
}

}  // namespace ZV
