#pragma once
// Where the maker's message boxes and file dialogs go. An editor installs a
// presenter that shows them on screen; tests install one that answers from a
// script. Without one (no editor open, a host's scanner, a headless host) and
// always on the audio thread, nothing is shown: a message is logged and kept
// (the last 8, in fixed storage) for the next presenter, a question takes its
// safe answer (Cancel, No) and a file dialog chooses nothing.
#include <cstdint>
#include <string>
#include <vector>

class podoWnd;

// Message box types and answers (the values of the original platform).
enum : uint32_t {
    kPodoMbOk = 0x0,
    kPodoMbOkCancel = 0x1,
    kPodoMbAbortRetryIgnore = 0x2,
    kPodoMbYesNoCancel = 0x3,
    kPodoMbYesNo = 0x4,
    kPodoMbRetryCancel = 0x5,
    kPodoMbButtonMask = 0xF,
    kPodoMbIconError = 0x10,
    kPodoMbIconQuestion = 0x20,
    kPodoMbIconWarning = 0x30,
    kPodoMbIconInformation = 0x40,
    kPodoMbTaskModal = 0x2000,
    kPodoMbTopmost = 0x40000,
};

enum : int32_t {
    kPodoIdOk = 1,
    kPodoIdCancel = 2,
    kPodoIdAbort = 3,
    kPodoIdRetry = 4,
    kPodoIdIgnore = 5,
    kPodoIdYes = 6,
    kPodoIdNo = 7,
};

struct podoFileFilter {
    std::string name;     // "Tambrel Bank (*.fxb)"
    std::string pattern;  // "*.fxb"
};

struct podoFileDialogRequest {
    bool save = false;
    std::string title;
    std::vector<podoFileFilter> filters;
    std::string fileName;          // initial name
    std::string folder;            // initial folder
    std::string defaultExtension;  // saving: added by the dialog
    bool overwritePrompt = false;
    podoWnd* owner = nullptr;
};

enum class podoDialogAnswer { Chosen, Cancelled, InvalidFileName };

class podoPresenter {
  public:
    virtual ~podoPresenter() = default;
    // Answers the button pressed (kPodoId...).
    virtual int32_t messageBox(podoWnd* owner, const char* title, const char* text, uint32_t type) = 0;
    virtual podoDialogAnswer fileDialog(const podoFileDialogRequest& request, std::string& chosen) = 0;
};

// The presenter in force (null: none). Not owned.
void podoSetPresenter(podoPresenter* presenter);
podoPresenter* podoGetPresenter();

// A message kept while nothing could show it.
struct podoPendingMessage {
    char title[128];
    char text[1024];
    uint32_t type;
};
constexpr int kPodoPendingMessages = 8;
// Copies the kept messages, oldest first, and answers how many there are.
int podoPendingMessagesCopy(podoPendingMessage* out, int max);
// Shows the kept messages through the presenter and forgets them; answers
// how many were shown (0 without a presenter).
int podoShowPendingMessages();
void podoClearPendingMessages();

// Marks the calling thread as the audio thread for the scope's life.
class podoAudioThreadScope {
  public:
    podoAudioThreadScope();
    ~podoAudioThreadScope();
    podoAudioThreadScope(const podoAudioThreadScope&) = delete;
    podoAudioThreadScope& operator=(const podoAudioThreadScope&) = delete;

  private:
    bool previous_;
};
bool podoOnAudioThread();
