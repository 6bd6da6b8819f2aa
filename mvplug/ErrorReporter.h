#pragma once
// Turns an exception caught at an entry from the host into one report: a
// log line, then the host's handler (given through MvPSetExceptionHandler)
// or else the plug-in's message dialog. No failure escapes into the host.
#include <exception>
#include <string>

namespace MvPlug {

// Receives title and text of every reported exception. Wide text crosses
// this interface as NUL-terminated UTF-16.
using ExceptionHandler = void (*)(const char16_t* title, const char16_t* text);

// Process-wide, shared by all instances; null restores the dialog.
void setExceptionHandler(ExceptionHandler handler);
ExceptionHandler exceptionHandler();

// The message, then one "\n - " line per nested exception, outermost first.
std::u16string describeException(const std::exception& e);

// Reports the exception being handled; call only inside a handler.
// On the audio thread the report is logged and queued (rate-limited) for
// the user-interface thread instead of being shown.
void reportError(const std::u16string& title, const std::u16string& prefix);
// reportError with the title "Warning" and no prefix.
void reportCurrentException();

// Marks the current thread as the audio thread for a scope (a process
// callback, processEvents).
class AudioThreadScope {
  public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;
    static bool active();

  private:
    bool previous_;
};

// On the user-interface thread: hands queued audio-thread reports to the
// handler or the dialog. Returns how many were delivered.
int deliverQueuedReports();
// Reports from the audio thread that were only logged (rate limit or full queue).
int droppedReports();
// Empties the queue and forgets when the last report was queued, so that a
// test's first report is not taken for part of an earlier burst.
void resetReportQueue();

}  // namespace MvPlug
