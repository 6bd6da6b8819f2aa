#include "podo/Dialogs.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "podo/File.h"
#include "podo/Log.h"
#include "sys/os/Spawn.h"

// ---- Presenter and kept messages ------------------------------------------------

namespace {

std::atomic<podoPresenter*> g_presenter{nullptr};
thread_local bool t_audioThread = false;

struct Pending {
    std::mutex lock;
    podoPendingMessage items[kPodoPendingMessages];
    int first = 0;
    int count = 0;
};

Pending& pending() {
    static Pending p;
    return p;
}

void copyCut(char* dst, std::size_t room, const char* src) {
    const std::size_t n = podoUtf8Cut(src ? src : "", room - 1);
    std::memcpy(dst, src ? src : "", n);
    dst[n] = 0;
}

void keep(const char* title, const char* text, uint32_t type) {
    Pending& p = pending();
    // The audio thread never waits: a busy store loses the message.
    std::unique_lock<std::mutex> guard(p.lock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    const int slot = (p.first + p.count) % kPodoPendingMessages;
    if (p.count == kPodoPendingMessages)
        p.first = (p.first + 1) % kPodoPendingMessages;
    else
        ++p.count;
    podoPendingMessage& m = p.items[slot];
    copyCut(m.title, sizeof m.title, title);
    copyCut(m.text, sizeof m.text, text);
    m.type = type;
}

int32_t safeAnswer(uint32_t type) {
    switch (type & kPodoMbButtonMask) {
        case kPodoMbOk:
            return kPodoIdOk;
        case kPodoMbAbortRetryIgnore:
            return kPodoIdAbort;
        case kPodoMbYesNo:
            return kPodoIdNo;
        default:
            return kPodoIdCancel;
    }
}

// Shows text through the presenter, or keeps it and answers safely.
int32_t present(podoWnd* owner, const char* title, const char* text, uint32_t type, bool logged) {
    podoPresenter* p = g_presenter.load();
    if (p && !t_audioThread)
        return p->messageBox(owner, title, text, type | kPodoMbTopmost | kPodoMbTaskModal);
    if (!logged && !t_audioThread) podoLog(1, true, "%s: %s", title ? title : "", text);
    keep(title, text, type);
    return safeAnswer(type);
}

}  // namespace

void podoSetPresenter(podoPresenter* presenter) {
    g_presenter.store(presenter);
}

podoPresenter* podoGetPresenter() {
    return g_presenter.load();
}

int podoPendingMessagesCopy(podoPendingMessage* out, int max) {
    Pending& p = pending();
    std::lock_guard<std::mutex> guard(p.lock);
    for (int i = 0; out && i < p.count && i < max; ++i)
        out[i] = p.items[(p.first + i) % kPodoPendingMessages];
    return p.count;
}

int podoShowPendingMessages() {
    podoPresenter* presenter = g_presenter.load();
    if (!presenter || t_audioThread) return 0;
    podoPendingMessage items[kPodoPendingMessages];
    int n;
    {
        Pending& p = pending();
        std::lock_guard<std::mutex> guard(p.lock);
        n = p.count;
        for (int i = 0; i < n; ++i) items[i] = p.items[(p.first + i) % kPodoPendingMessages];
        p.count = 0;
        p.first = 0;
    }
    for (int i = 0; i < n; ++i)
        presenter->messageBox(nullptr, items[i].title, items[i].text,
                              items[i].type | kPodoMbTopmost | kPodoMbTaskModal);
    return n;
}

void podoClearPendingMessages() {
    Pending& p = pending();
    std::lock_guard<std::mutex> guard(p.lock);
    p.count = 0;
    p.first = 0;
}

podoAudioThreadScope::podoAudioThreadScope() : previous_(t_audioThread) {
    t_audioThread = true;
}

podoAudioThreadScope::~podoAudioThreadScope() {
    t_audioThread = previous_;
}

bool podoOnAudioThread() {
    return t_audioThread;
}

// ---- Message boxes --------------------------------------------------------------

namespace {

void joinTexts(char* out, std::size_t size, const char* a, const char* b) {
    if (a && b)
        podoFormatC(out, size, "%s\n\n%s", a, b);
    else
        podoFormatC(out, size, "%s", a ? a : b ? b : "");
}

}  // namespace

int32_t showMessageBox(podoStr* first, podoStr* second, podoStr* title, podoWnd* owner, uint32_t type) {
    char text[1024];
    joinTexts(text, sizeof text, first ? first->c_str() : nullptr, second ? second->c_str() : nullptr);
    return present(owner, title ? title->c_str() : nullptr, text, type, false);
}

void showFileError(podoStr* file, podoStr* error, podoStr* title) {
    const char* f = file ? file->c_str() : nullptr;
    const char* e = error ? error->c_str() : nullptr;
    if (!t_audioThread) {
        if (f && e)
            podoLog(3, true, "%s - %s", f, e);
        else if (f || e)
            podoLog(3, true, "%s", f ? f : e);
    }
    char text[1024];
    joinTexts(text, sizeof text, f, e);
    present(nullptr, title ? title->c_str() : nullptr, text, kPodoMbOk | kPodoMbIconError, true);
}

int32_t showMessage(podoWnd* owner, const char* title, const char* first, const char* second, uint32_t type) {
    char text[1024];
    joinTexts(text, sizeof text, first, second);
    return present(owner, title, text, type, false);
}

// ---- File dialogs ----------------------------------------------------------------

namespace {

std::string cut(const char* s, std::size_t bytes) {
    return std::string(s ? s : "", podoUtf8Cut(s ? s : "", bytes));
}

podoFileDialogRequest makeRequest(const char* verb, const char* kind, const char* prefix, const char* ext,
                                  bool save) {
    char title[1024], name[1024], pattern[1024];
    if (prefix) {
        podoFormatC(title, sizeof title, "%s %s %s", verb, prefix, kind);
        podoFormatC(name, sizeof name, "%s %s (*%s)", prefix, kind, ext);
    } else {
        podoFormatC(title, sizeof title, "%s %s", verb, kind);
        podoFormatC(name, sizeof name, "%s (*%s)", kind, ext);
    }
    podoFormatC(pattern, sizeof pattern, "*%s", ext);
    podoFileDialogRequest r;
    r.save = save;
    r.title = title;
    r.filters = {{name, pattern}, {"Any Type (*.*)", "*.*"}};
    r.overwritePrompt = save;
    return r;
}

// Runs the dialog; saving retries once with an empty name when the initial
// name was not acceptable.
bool run(podoFileDialogRequest& r, std::string& chosen) {
    podoPresenter* p = g_presenter.load();
    if (!p || t_audioThread) {
        if (!t_audioThread) podoLog(1, false, "%s: no dialog without an editor", r.title.c_str());
        return false;
    }
    podoDialogAnswer a = p->fileDialog(r, chosen);
    if (a == podoDialogAnswer::InvalidFileName && r.save) {
        r.fileName.clear();
        a = p->fileDialog(r, chosen);
    }
    return a == podoDialogAnswer::Chosen && !chosen.empty();
}

}  // namespace

bool podoFileDialog(podoStr& kind, podoStr* prefix, podoStr& extension, bool save, podoStr& path,
                    podoStr& folder, podoWnd* owner) {
    const std::string ext = cut(extension.c_str(), 259);
    podoFileDialogRequest r = makeRequest(save ? "Export" : "Import", kind.c_str(),
                                          prefix ? prefix->c_str() : nullptr, ext.c_str(), save);
    r.fileName = cut(path.c_str(), 259);
    r.folder = cut(folder.c_str(), 259);
    if (save) r.defaultExtension = ext;
    r.owner = owner;
    std::string chosen;
    if (!run(r, chosen)) return false;
    path.set(chosen.c_str());
    if (save) path.addExtension(extension);
    return true;
}

bool showFileDialog(bool save, char* fileName, int size, const char* folder, const char* extension,
                    const char* kind, const char* prefix, podoWnd* owner) {
    if (!fileName || size <= 0 || !extension || !kind) return false;
    podoFileDialogRequest r = makeRequest(save ? "Save" : "Load", kind, prefix, extension, save);
    r.fileName = cut(fileName, static_cast<std::size_t>(size - 1));
    r.folder = cut(folder, 259);
    if (save) r.defaultExtension = extension;
    r.owner = owner;
    std::string chosen;
    if (!run(r, chosen)) return false;
    const std::size_t n = podoUtf8Cut(chosen.c_str(), static_cast<std::size_t>(size - 1));
    std::memcpy(fileName, chosen.data(), n);
    fileName[n] = 0;
    return true;
}

// ---- Opening documents and links ------------------------------------------------

namespace {

bool startsWith(const char* s, const char* head, bool noCase) {
    for (; *head; ++s, ++head) {
        char a = *s, b = *head;
        if (noCase) {
            a = a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a;
            b = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
        }
        if (!a || a != b) return false;
    }
    return true;
}

bool openWithDesktop(const std::string& what) {
    if (what.empty()) return false;
    // The opener must never take a name for one of its options.
    const std::string arg = what[0] == '-' ? "./" + what : what;
    return Sys::Os::runAndWait({"xdg-open", arg}) == 0;
}

}  // namespace

bool podoShellOpen(podoStr& target) {
    const char* t = target.c_str();
    if (startsWith(t, "http://", true)) return openWithDesktop(t);
    podoStr drive, folder, name, ext;
    target.splitPath(&drive, &folder, &name, &ext);
    podoStr file;
    file.makePath(&drive, &folder, &name, &ext);
    return openWithDesktop(podoOsPath(file.c_str()));
}

bool openUrl(const char* target) {
    if (!target) return false;
    if (startsWith(target, "http://", false) || startsWith(target, "mailto:", false))
        return openWithDesktop(target);
    char folder[260], file[260];
    if (!getFolderPart(target, folder, sizeof folder) || !getFileNamePart(target, file, sizeof file))
        return false;
    return openWithDesktop(podoOsPath((std::string(folder) + file).c_str()));
}
