// Which skin the editor loads, where its files are looked for, the fallback
// to the built-in one, and the list of skins the settings offer.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include <dirent.h>

#include "mvlib/FileInfo.h"
#include "mvlib/InputData.h"
#include "mvlib/Text.h"
#include "mvui/skin/Skin.h"
#include "mvui/skin/SkinStyle.h"
#include "mvui/skin/Style.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/dialogs/Messages.h"

namespace ZV::Ui {

namespace {

// A name the skin setting may hold in place of a path: loadSkin tests for it, and scanSkins lists
// it first.
const char16_t kBuiltInSkin[] = u"default.skin";
// Folders below a scanned root; deeper trees are not skin collections.
constexpr int kScanDepth = 8;

std::string utf8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

std::u16string utf16(const std::string& s) {
    return MvLib::fromUtf8(s);
}

bool isRegularFile(const std::string& path) {
    // stat follows links, so a link to a regular file counts as one. A path that is missing or
    // cannot be reached gives false.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits at semicolons and drops empty parts, so "a;;b;" gives a and b. A null value, which getenv
// returns for an unset variable, gives an empty list.
std::vector<std::u16string> splitList(const char* value) {
    std::vector<std::u16string> out;
    if (!value) return out;
    std::string s(value);
    std::size_t start = 0;
    while (start <= s.size()) {
        // Without a further semicolon find returns npos, which min turns into the text's length.
        // The next start is then one past it and ends the loop.
        const std::size_t end = std::min(s.find(';', start), s.size());
        if (end > start) out.push_back(utf16(s.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

std::u16string join(const std::u16string& folder, std::u16string_view name) {
    if (folder.empty()) return std::u16string(name);
    return folder.back() == u'/' ? folder + std::u16string(name) : folder + u"/" + std::u16string(name);
}

// A name without a slash lies in ".", and "/a.skin" keeps the root "/" instead of becoming empty.
std::u16string folderOf(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string(u".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool endsWithSkin(const std::string& name) {
    if (name.size() < 5) return false;
    std::string tail = name.substr(name.size() - 5);
    // tolower is undefined for negative values, and bytes of UTF-8 names can be negative as plain
    // char.
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".skin";
}

}  // namespace

// The order is the search order: the chosen skin's own folder goes to the front, the folders from
// the environment follow, and one "default" subfolder is added at the end. A folder already in the
// list keeps its place.
std::vector<std::u16string> PluginUi::skinSearchList() const {
    std::vector<std::u16string> list = splitList(std::getenv("MVUI_RESOURCES_PATHS"));
    const std::u16string& setting = sampler->settings().skin;
    if (isRegularFile(utf8(setting))) {
        const std::u16string folder = folderOf(setting);
        if (std::find(list.begin(), list.end(), folder) == list.end()) list.insert(list.begin(), folder);
    }
    // Walks a copy, because push_back may move the elements of the list. The first folder that has
    // a "default" subfolder ends the search.
    for (const std::u16string& folder : std::vector<std::u16string>(list)) {
        const std::u16string d = join(folder, u"default");
        if (isFolder(utf8(d))) {
            if (std::find(list.begin(), list.end(), d) == list.end()) list.push_back(d);
            break;
        }
    }
    return list;
}

void PluginUi::loadSkin(MvUi::View* view, bool reload) {
    if (!view) return;
    // Before the editor has a frame, a frame is the one kind of view accepted.
    if (!frame() && !dynamic_cast<MvUi::Frame*>(view)) return;
    if (!skin_ || reload) {
        // A skin's brushes and fonts are the back end's: a dialog frame may
        // be styled before the editor's window first opens.
        needUi();
        // Set once the embedded resource is the last thing left to try. A skin file that fails
        // leads to one more round with the resource, and a failure there ends the loop, so there
        // are at most two rounds.
        bool fallback = false;
        for (;;) {
            if (frame()) frame()->setCursor(MvUi::kCursorWait);
            try {
                const std::vector<std::u16string> search = skinSearchList();
                std::u16string& setting = sampler->settings().skin;
                MvLib::SharedRef<MvUi::Skin> next;
                if (setting == kBuiltInSkin) {
                    if (!fallback && isRegularFile("skins/default.skin")) {
                        next = MvLib::SharedRef<MvUi::Skin>::adopt(
                            new MvUi::Skin(MvLib::FS::FileInfo(u"skins/default.skin"), search));
                    } else {
                        // Set before the resource is read, so that an exception from it ends the
                        // loop instead of trying the same data again.
                        fallback = true;
                        MvLib::ResourceInputData in(MvLib::ResourceName(u"DEFAULT.SKIN"));
                        next = MvLib::SharedRef<MvUi::Skin>::adopt(new MvUi::Skin(in, search));
                    }
                } else {
                    // A FIFO or a device is no skin file: reading it could block.
                    if (!isRegularFile(utf8(setting)))
                        throw std::runtime_error("Could not open file " + utf8(setting));
                    next = MvLib::SharedRef<MvUi::Skin>::adopt(
                        new MvUi::Skin(MvLib::FS::FileInfo(setting), search));
                }
                // Reached only when the skin was built without an exception, so a failed reload
                // leaves the previous skin in place.
                skin_ = next;
                if (frame()) frame()->setCursor(MvUi::kCursorDefault);
                break;
            } catch (const std::exception& e) {
                if (frame()) frame()->setCursor(MvUi::kCursorDefault);
                showWarningBox(e, u"Could not load skin");
                // Replaces the failing path in the settings, so that the next round, and a later
                // load, starts with the built-in skin.
                sampler->settings().skin = kBuiltInSkin;
                if (fallback) break;
                fallback = true;
            }
        }
    }
    // Null if the first load failed in both rounds. After a failed reload the earlier skin is
    // applied.
    if (!skin_) return;
    skin_->apply(view);
    std::unique_ptr<MvUi::Skin::TopLevelStyleImpl> help(skin_->getStyle(nullptr, "help"));
    if (help) {
        MvUi::Brush* b = nullptr;
        // The background and the font are taken over if the style supplies them; otherwise the
        // earlier ones stay.
        if (help->getBackground(b, 0) && b) helpBackground = b;
        help->getFontColor(helpTextColor, 0);
        MvUi::Font* f = nullptr;
        if (help->getFont(f, 0) && f) helpFont = f;
    }
    std::unique_ptr<MvUi::Skin::TopLevelStyleImpl> icon(skin_->getStyle("helpicon", nullptr));
    if (icon) {
        MvUi::Brush* b = nullptr;
        if (icon->getBackground(b, 0) && b) helpIcon = b;
    }
}

void PluginUi::reloadSkin() {
    if (!frame()) return;
    loadSkin(frame(), true);
    // The size is asked for after the load so that it can follow the new skin. If none is given,
    // the window keeps its size.
    int w = 0, h = 0;
    if (getInitialSize(w, h)) resize({double(w), double(h)});
}

// Rebuilds the list from nothing, with the built-in skin first. The folders are walked with an
// explicit stack of path and depth, so the last root added is scanned first and the names are not
// sorted.
void PluginUi::scanSkins() {
    skinNames.clear();
    skinNames.push_back(kBuiltInSkin);
    std::vector<std::pair<std::u16string, int>> work;
    const std::u16string& install = sampler->installFolder();
    if (!install.empty() && isFolder(utf8(install))) work.emplace_back(join(install, u"skins"), 0);
    work.emplace_back(join(sampler->dataFolder(), u"skins"), 0);
    for (const std::u16string& f : splitList(std::getenv("MVUI_SKINS_PATHS"))) work.emplace_back(f, 0);
    // A folder reached twice (a link back up, a bind mount) is listed once.
    std::set<std::pair<dev_t, ino_t>> seen;
    while (!work.empty()) {
        const auto [folder, depth] = work.back();
        work.pop_back();
        const std::string path = utf8(folder);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (!seen.insert({st.st_dev, st.st_ino}).second) continue;
        DIR* dir = ::opendir(path.c_str());
        if (!dir) continue;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = path + "/" + name;
            struct stat es {};
            // stat looks through links, so linked folders and files are found too, and a dangling
            // link fails here and is skipped.
            if (::stat(full.c_str(), &es) != 0) continue;
            if (S_ISDIR(es.st_mode)) {
                // Roots have depth 0, so folders down to depth 8 are read and those below are not
                // queued.
                if (depth < kScanDepth) work.emplace_back(join(folder, utf16(name)), depth + 1);
            } else if (S_ISREG(es.st_mode) && endsWithSkin(name)) {
                skinNames.push_back(join(folder, utf16(name)));
            }
        }
        ::closedir(dir);
    }
}

}  // namespace ZV::Ui
