/*
 * Writes two independent logs. podoLog() formats a line and podoDebugTrace() appends it to the
 * file named by podoLogSetFile(), opening the file anew for that line, and passes it to the debug
 * output as well. logMessage() writes to a file that openLogFile() keeps open until
 * closeLogFile(), and uses the debug output only while no such file is open. Each log formats into
 * a shared buffer, so its lock is held from formatting to writing.
 */
#include "podo/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "podo/Str.h"
#include "podo/SyncCritical.h"
#include "sys/os/File.h"

namespace {

constexpr std::size_t kLineBytes = 1024;

struct LogState {
    podoSyncCritical lock{kPodoSpinCount};
    char file[kLineBytes] = {};
    char line[kLineBytes] = {};
};

LogState& state() {
    static LogState s;
    return s;
}

// Indexed by the level; podoLog() checks for 0 to 4 first, and that range must follow the length
// of this table.
const char* const kPrefixes[] = {"? ", "- ", "(warning) ", "[ERROR] ", "[!!!FATAL!!!] "};

// The file is held open for one line only, so it can be moved aside between lines and the next
// line starts a new one. Seeking to the current size is what makes the write an append.
bool appendToFile(const char* path, const char* text, std::size_t n) {
    Sys::Os::Fd fd = Sys::Os::open(path, Sys::Os::Access::Write, Sys::Os::Create::IfMissing);
    std::uint64_t size = 0;
    if (!fd || !Sys::Os::fileSize(fd.get(), size) || !Sys::Os::seek(fd.get(), size)) return false;
    return Sys::Os::writeAll(fd.get(), text, n);
}

void localStamp(char* out, std::size_t n) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    std::snprintf(out, n, "[%04d/%02d/%02d %02d:%02d:%02d] ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace

void podoDebugOutput(const char* text) {
    const char* on = std::getenv("QUORVIN_DEBUG_OUTPUT");
    if (!text || !on || std::strcmp(on, "1") != 0) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void podoLogSetFile(const char* path) {
    LogState& s = state();
    podoSyncCriticalFunc guard(&s.lock);
    const std::size_t n = path ? podoUtf8Cut(path, sizeof s.file - 1) : 0;
    std::memcpy(s.file, path ? path : "", n);
    s.file[n] = 0;
}

void podoLogClose() {
    podoLogSetFile(nullptr);
}

// podoLog() calls this with the guard still held, so the lock must admit the same thread twice.
// line may be s.line itself.
void podoDebugTrace(bool toFile, const char* line) {
    LogState& s = state();
    podoSyncCriticalFunc guard(&s.lock);
    if (!line) return;
    if (toFile && s.file[0])
        appendToFile(s.file, line, std::strlen(line));  // a failure loses the file line only
    podoDebugOutput(line);
}

void podoLog(int level, bool toFile, const char* format, ...) {
    LogState& s = state();
    podoSyncCriticalFunc guard(&s.lock);
    if (level < 0 || level > 4 || !format || !format[0]) return;
    std::size_t at = 0;
    // The stamp is added only when a file is set and wanted, but the debug output then shows it
    // too.
    if (s.file[0] && toFile) {
        localStamp(s.line, sizeof s.line);
        at = std::strlen(s.line);
    }
    const std::size_t prefix = std::strlen(kPrefixes[level]);
    std::memcpy(s.line + at, kPrefixes[level], prefix);
    at += prefix;
    // The message, cut so that it and the line end fit the buffer.
    char message[kLineBytes];
    va_list args;
    va_start(args, format);
    podoVFormatC(message, sizeof message, format, args);
    va_end(args);
    // Two bytes are kept for the line end and the terminator. With the 22-byte stamp and the 8
    // bytes of "[ERROR] ", at is 30 and the message gets 992 bytes.
    const std::size_t room = sizeof s.line - 2 - at;
    const std::size_t n = podoUtf8Cut(message, room);
    std::memcpy(s.line + at, message, n);
    at += n;
    s.line[at++] = '\n';
    s.line[at] = 0;
    podoDebugTrace(toFile, s.line);
}

// ---- The synthesizer's log ---------------------------------------------------

namespace {

// The host's, the editor's and the restore's threads all log: one line at a
// time, under the log's own lock.
struct SynthLog {
    // Recursive because openLogFile() calls logMessage() while it holds the lock.
    std::recursive_mutex lock;
    Sys::Os::Fd file;
    char message[4096] = {};
};

SynthLog& synthLog() {
    static SynthLog s;
    return s;
}

// Takes no lock itself: the caller must hold it, so that the pieces of one line stay together.
void synthWrite(const char* text) {
    SynthLog& s = synthLog();
    if (s.file)
        Sys::Os::writeAll(s.file.get(), text, std::strlen(text));
    else
        podoDebugOutput(text);
}

}  // namespace

bool openLogFile(const char* name, bool enabled, const char* folder) {
    SynthLog& s = synthLog();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    s.file.reset();
    if (enabled) {
        char path[1024];
        // The folder is joined as it stands and must bring its own trailing separator.
        std::snprintf(path, sizeof path, "%s%s.log", folder ? folder : "", name ? name : "");
        Sys::Os::Fd fd = Sys::Os::open(path, Sys::Os::Access::Write, Sys::Os::Create::IfMissing);
        std::uint64_t size = 0;
        if (fd && Sys::Os::fileSize(fd.get(), size) && Sys::Os::seek(fd.get(), size))
            s.file = std::move(fd);
        else
            podoDebugOutput("Log file open error.");
    }
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The heading is written whether or not the file opened; without a file it goes to the debug
    // output.
    logMessage(6, "===========================================================");
    logMessage(6, " %d.%d.%d - %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
               t.tm_min, t.tm_sec);
    logMessage(6, "-----------------------------------------------------------");
    return static_cast<bool>(s.file);
}

void logMessage(int level, const char* format, ...) {
    SynthLog& s = synthLog();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // Emptied first, so that a null format gives an empty message and not the previous one.
    s.message[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        podoVFormatC(s.message, sizeof s.message, format, args);
        va_end(args);
    }
    // Level 6 is written without a mark, which the headings use. A level outside 3 to 6 leaves
    // just the line end.
    switch (level) {
        case 3:
            synthWrite("(i) ");
            break;
        case 4:
            synthWrite("[warning] ");
            break;
        case 5:
            synthWrite("<ERROR> ");
            break;
        default:
            break;
    }
    // Written as plain text, never used as a format again.
    if (level >= 3 && level <= 6) synthWrite(s.message);
    synthWrite("\n");
}

void closeLogFile() {
    // Has to come before the reset below, while the file can still take the closing rule.
    logMessage(6, "===========================================================");
    SynthLog& s = synthLog();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (s.file) {
        synthWrite("\n\n");
        s.file.reset();
    }
}
