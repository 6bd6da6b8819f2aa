/*
 * Provides the pictures shown for programs and the menu that picks them. A choice ends as a
 * reference string handed to the editor: "#" and a name for a built-in picture, a path for a file.
 * When a picture is wanted, the reference is turned into a bitmap; a file's bitmap is attached to
 * the program's icon record, and a weak cache lets programs with the same reference share one
 * record. Failures are queued and shown at idle time, so drawing is never interrupted by a
 * message.
 */
#include "zelvic/ui/panes/slots/ProgramIcons.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "mvlib/InputData.h"
#include "mvlib/Text.h"
#include "mvui/dialogs/FileSelector.h"
#include "mvui/view/Frame.h"
#include "sys/gfx/Image.h"
#include "zelvic/model/FileResolver.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/slots/SlotRow.h"

namespace ZV::Ui {

const char kIconsKey[] = "ZV::icons";

const std::array<const char16_t*, 33> kBuiltInIcons = {
    u"alto-saxophone", u"audio-wave",      u"audio-wave2",  u"bass-clef",      u"bass-drum",   u"bell-lyre",
    u"boombox",        u"bugle",           u"clarnet",      u"cornet",         u"cymbals",     u"dj",
    u"french-horn",    u"guitar",          u"harp",         u"herald-trumpet", u"loudspeaker", u"microphone",
    u"music",          u"music-conductor", u"music-record", u"piano",          u"piccolo",     u"pipe-organ",
    u"saxophone",      u"side-drum",       u"treble-clef",  u"trombone",       u"trumpet",     u"tuba",
    u"violin",         u"volume-up",       u"xylophone",
};

namespace {

// Counts attempts, not successes, over all menus: it goes up before the file is touched.
std::size_t reads = 0;

// The path wins over the name. The same string serves as cache key, as input to the path lookup
// and as the name in error messages.
std::u16string keyOf(const Icon& icon) {
    return icon.path().empty() ? icon.name : icon.path();
}

}  // namespace

// Null when nothing is attached yet or when the attachment is of another type.
LoadedIcon* loadedIcon(const Icon& icon) {
    return dynamic_cast<LoadedIcon*>(icon.attached.get());
}

std::size_t SlotEditor::IconMenu::fileReads() {
    return reads;
}

// Returns a reference, so the handler can be replaced from outside. An empty function is allowed
// and drops the messages.
std::function<void(PluginUi&, const std::u16string&)>& SlotEditor::IconMenu::reporter() {
    static std::function<void(PluginUi&, const std::u16string&)> r =
        [](PluginUi& ui, const std::u16string& text) { ui.showWarning(text); };
    return r;
}

SlotEditor::IconMenu::IconMenu(PluginUi& ui)
    : ui_(ui), menu_(MvLib::makeRef<MvUi::OptionMenu>(nullptr, 0, 0)) {
    menu_->columnLength = 12;
    menu_->addEntry(u"<Browse...>", -1);
    int tag = 0;
    for (const char16_t* name : kBuiltInIcons) {
        try {
            // The picture is created before the entry. If it can't be loaded, no entry is added,
            // while the tag still advances and so keeps matching the position in the table.
            auto picture = MvLib::SharedRef<MvUi::Bitmap>::adopt(
                new MvUi::Bitmap(MvLib::ResourceName(std::u16string(name) + u".png")));
            MvUi::MenuItem* entry = menu_->addItem(
                MvLib::SharedRef<MvUi::MenuItem>::adopt(new MvUi::MenuItem(name, nullptr, tag, picture.get()))
                    .get());
            (void)entry;
            std::u16string key(u"#");  // appended: GCC 12 at -O3 takes u"#" + string for an overlap
            key += name;
            builtIn_[key] = picture;
        } catch (const std::exception& e) {
            report(MvLib::fromUtf8(e.what()));
        }
        ++tag;
    }
}

SlotEditor::IconMenu::~IconMenu() {
    if (idleAdded_) remove();
    // The pictures of files go with the menu; the records stay with their programs.
    for (auto& [key, weak] : cache_)
        if (auto icon = weak.lock()) icon->attached = nullptr;
}

MvUi::Bitmap* SlotEditor::IconMenu::builtIn(const std::u16string& reference) const {
    const auto it = builtIn_.find(reference);
    return it == builtIn_.end() ? nullptr : it->second.get();
}

void SlotEditor::IconMenu::popup(MvUi::View* view, const MvUi::Point& where, Program* program) {
    if (!view || !program || !view->getFrame()) return;
    MvUi::Point p;
    view->localToFrame(p, where);
    // Forgets the entry of an earlier popup, so that it can't be taken for a new choice.
    menu_->clearCurrent();
    if (!menu_->popup(view->getFrame(), p)) return;
    const MvUi::MenuItem* chosen = menu_->getCurrentEntry();
    if (!chosen) return;
    choose(menu_->getFlatIndex(chosen), program);
}

void SlotEditor::IconMenu::choose(int index, Program* program) {
    const MvUi::MenuItem* entry = menu_->getEntryAt(index);
    if (!entry || !program) return;
    // Having a picture is what marks a built-in entry; <Browse...> has none and goes on to the
    // file dialog. The entry "piano" becomes "#piano".
    if (entry->icon) {
        ui_.assignIcon(program, u"#" + entry->title);
        return;
    }
    static const MvUi::FileSelector::Filter filters[] = {
        {u"PNG Image", u"png\0", nullptr},
        {u"JPG Image", u"jpg\0", nullptr},
        {u"BMP Image", u"bmp\0", nullptr},
    };
    MvUi::FileSelector dialog(MvUi::FileSelector::kOpen);
    dialog.title = u"Choose program icon";
    for (const auto& f : filters) dialog.addFilter(&f);
    if (dialog.run(ui_.frame(), nullptr) && !dialog.results.empty())
        ui_.assignIcon(program, dialog.results.back());
}

// A record with an attachment, even a failed one, skips straight to the end. Otherwise built-in
// pictures are tried, then the cache. If two programs name the same file, the first reads it and
// the second has its icon replaced by the first one's record. Without a usable bitmap the result
// is the built-in "#music".
MvUi::Bitmap* SlotEditor::IconMenu::imageFor(Program* program) {
    std::shared_ptr<Icon> record = program ? program->icon : nullptr;
    if (record && !record->attached) {
        const std::u16string key = keyOf(*record);
        if (record->path().empty() && record->isBuiltIn())
            if (MvUi::Bitmap* b = builtIn(key)) return b;
        std::weak_ptr<Icon>& slot = cache_[key];
        std::shared_ptr<Icon> shared = slot.lock();
        if (shared && shared != record && loadedIcon(*shared) && loadedIcon(*shared)->bitmap) {
            program->icon = shared;
            record = shared;
        } else {
            slot = record;
            auto loaded = MvLib::makeRef<LoadedIcon>();
            try {
                loaded->bitmap = readFile(*program, *record);
            } catch (const std::exception& e) {
                // The reference stays in the program, so a save keeps it;
                // the failed mark keeps the next draws from trying again.
                loaded->failed = true;
                report(MvLib::fromUtf8(e.what()));
            }
            record->attached = loaded;
        }
    }
    if (record)
        if (LoadedIcon* l = loadedIcon(*record); l && l->bitmap) return l->bitmap.get();
    return builtIn(u"#music");
}

MvLib::SharedRef<MvUi::Bitmap> SlotEditor::IconMenu::readFile(Program& program, const Icon& icon) {
    std::vector<std::u16string> folders = ui_.engine().settings().placePaths();
    const ResolvedFile file = resolveFilePath(program.path(), keyOf(icon), folders, locateNothing);
    const std::string path = MvLib::toUtf8(file.path);
    const std::string shown = MvLib::toUtf8(keyOf(icon));
    ++reads;
    std::error_code ec;
    // The error code form doesn't throw, so a missing file gets the message below. The size is
    // checked before a buffer of that size is allocated.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw std::runtime_error("Could not load icon " + shown + ": the file cannot be read");
    if (size > kMaxFileBytes)
        throw std::runtime_error("Could not load icon " + shown + ": the file is larger than 32 MB");
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        throw std::runtime_error("Could not load icon " + shown + ": the file cannot be read");
    // The dimensions are checked before the bitmap is built from the data, because a small file
    // can unpack into a huge picture.
    const Sys::Gfx::ImageInfo info = Sys::Gfx::imageInfo(Sys::Gfx::Bytes(bytes.data(), bytes.size()), shown);
    if (info.width > kMaxSide || info.height > kMaxSide)
        throw std::runtime_error("Could not load icon " + shown + ": the picture is larger than 4096 x 4096");
    MvLib::InputData data(file.path, bytes.data(), std::uint32_t(bytes.size()));
    return MvLib::SharedRef<MvUi::Bitmap>::adopt(new MvUi::Bitmap(data));
}

void SlotEditor::IconMenu::purge() {
    for (auto it = cache_.begin(); it != cache_.end();)
        it = it->second.expired() ? cache_.erase(it) : std::next(it);
}

void SlotEditor::IconMenu::report(const std::u16string& text) {
    pending_.push_back(text);
    if (!idleAdded_) {
        add();
        idleAdded_ = true;
    }
}

// The texts are taken out and the idle call is removed before anything is shown. A report made
// while a message is up then starts a new queue and doesn't alter the list being walked.
void SlotEditor::IconMenu::onIdle() {
    std::vector<std::u16string> texts;
    texts.swap(pending_);
    if (idleAdded_) {
        remove();
        idleAdded_ = false;
    }
    for (const auto& t : texts)
        if (auto& r = reporter()) r(ui_, t);
}

}  // namespace ZV::Ui
