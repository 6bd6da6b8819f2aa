/*
 * Rethrows the exception being handled to learn its type, turns it and its nested causes into one
 * text, logs that and then chooses the way out by thread. An ordinary thread goes straight to
 * show(); a thread inside an AudioThreadScope copies the text into a small fixed queue.
 * deliverQueuedReports() later empties that queue through the same show(), so both ways end at the
 * same handler or dialog.
 */
#include "mvplug/ErrorReporter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>

#include "mvlib/Logger.h"
#include "mvlib/Text.h"
#include "mvui/dialogs/MessageBox.h"

namespace MvPlug {

namespace {

// Atomic because the handler may be replaced on one thread while another is reporting.
std::atomic<ExceptionHandler> s_handler{nullptr};
thread_local bool t_audioThread = false;

// Queued reports from the audio thread: fixed storage, so queueing needs no
// allocation beyond what the exception itself made.
constexpr int kQueueSize = 8;
constexpr std::size_t kTextUnits = 512;
constexpr auto kMinInterval = std::chrono::seconds(1);

struct QueuedReport {
    std::array<char16_t, 64> title{};
    std::array<char16_t, kTextUnits> text{};
};

// The mutex guards all fields but dropped, which is atomic because it is also counted when the
// mutex could not be had.
struct ReportQueue {
    std::mutex mutex;
    std::array<QueuedReport, kQueueSize> entries;
    int count = 0;
    std::chrono::steady_clock::time_point lastQueued{};
    bool anyQueued = false;
    std::atomic<int> dropped{0};
};

ReportQueue& queue() {
    static ReportQueue q;
    return q;
}

template <std::size_t N>
void copyCut(std::array<char16_t, N>& dst, const std::u16string& src) {
    // One unit is kept for the NUL, so a text holds at most 511 units and a title 63.
    const std::size_t n = std::min(src.size(), N - 1);
    std::copy(src.begin(), src.begin() + std::ptrdiff_t(n), dst.begin());
    dst[n] = 0;
}

void show(const std::u16string& title, const std::u16string& message) {
    // Loaded once into a local, so a handler reset to null in the meantime cannot be called as
    // null.
    if (ExceptionHandler h = s_handler.load()) {
        h(title.c_str(), message.c_str());
        return;
    }
    // Without a screen the dialog would only repeat the log line on standard
    // error: the report has been made.
    if (!MvUi::hasMessagePresenter()) return;
    MvUi::messageBox(nullptr, title, message, {u"Ok"}, MvUi::kMessageWarning);
}

// Never waits on the audio thread: a busy queue counts as full.
void enqueue(const std::u16string& title, const std::u16string& message) {
    ReportQueue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex, std::try_to_lock);
    const auto now = std::chrono::steady_clock::now();
    // The lock test comes first, as the other fields may only be read with the mutex held. A
    // refused report leaves lastQueued alone: with one failure every 100 ms, about one per second
    // is queued and the rest only counted.
    if (!lock.owns_lock() || q.count == kQueueSize || (q.anyQueued && now - q.lastQueued < kMinInterval)) {
        q.dropped.fetch_add(1);
        return;
    }
    QueuedReport& e = q.entries[std::size_t(q.count++)];
    copyCut(e.title, title);
    copyCut(e.text, message);
    q.lastQueued = now;
    q.anyQueued = true;
}

// Recurses through describeException(), so A caused by B caused by C gives "A", then "\n - B",
// then "\n - C". An inner object that is no std::exception ends the chain.
void describeNested(const std::exception& e, std::u16string& out) {
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        out += u"\n - ";
        out += describeException(inner);
    } catch (...) {
        out += u"\n - Unknown exception";
    }
}

}  // namespace

void setExceptionHandler(ExceptionHandler handler) {
    s_handler.store(handler);
}
ExceptionHandler exceptionHandler() {
    return s_handler.load();
}

std::u16string describeException(const std::exception& e) {
    std::u16string out = MvLib::fromUtf8(e.what());
    describeNested(e, out);
    return out;
}

void reportError(const std::u16string& title, const std::u16string& prefix) {
    std::u16string text;
    try {
        // Without an exception being handled this would call std::terminate.
        throw;
    } catch (const std::exception& e) {
        text = describeException(e);
    } catch (...) {
        text = u"Unknown exception";
    }
    {
        auto line = MvLib::logWarn();
        line << u"Exception : " << text;
        line.endLine();
    }
    // The prefix is for the user's message only; the log line above goes without it.
    const std::u16string message = prefix + text;
    if (t_audioThread)
        enqueue(title, message);
    else
        show(title, message);
}

void reportCurrentException() {
    reportError(u"Warning", u"");
}

// The old value is kept so that leaving a nested scope does not unmark the outer one.
AudioThreadScope::AudioThreadScope() : previous_(t_audioThread) {
    t_audioThread = true;
}
AudioThreadScope::~AudioThreadScope() {
    t_audioThread = previous_;
}
bool AudioThreadScope::active() {
    return t_audioThread;
}

int deliverQueuedReports() {
    if (t_audioThread) return 0;
    std::array<QueuedReport, kQueueSize> pending;
    int n = 0;
    {
        ReportQueue& q = queue();
        // The entries are copied out and shown after the lock is released. A dialog can stay open
        // for long, and the audio thread's reports would be dropped for as long as the mutex was
        // held.
        std::lock_guard<std::mutex> lock(q.mutex);
        n = q.count;
        for (int i = 0; i < n; ++i) pending[std::size_t(i)] = q.entries[std::size_t(i)];
        q.count = 0;
    }
    for (int i = 0; i < n; ++i)
        show(pending[std::size_t(i)].title.data(), pending[std::size_t(i)].text.data());
    return n;
}

int droppedReports() {
    return queue().dropped.load();
}

// The count of dropped reports is kept.
void resetReportQueue() {
    ReportQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.count = 0;
    q.anyQueued = false;
}

}  // namespace MvPlug
