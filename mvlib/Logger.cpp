/*
 * Keeps a process-wide list of log channels and turns finished statements into records for their
 * sinks. A Line compares its level with the threshold once, when it is made; endLine, called
 * directly or by the destructor, passes the text to emit, which does no threshold check of its
 * own. The list and each channel's sinks are guarded by separate mutexes.
 */
#include "mvlib/Logger.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "mvlib/Library.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"

namespace MvLib {

namespace {
// Indexed by Level, so the order must follow the enum.
const std::u16string kLevelNames[6] = {u"NONE", u"ERROR", u"WARN", u"INFO", u"DEBUG", u"TRACE"};

// Each Logger constructor calls this before it finishes, so the list is destroyed after any static
// logger, whose destructor still needs it.
std::vector<Logger*>& list() {
    static std::vector<Logger*> l;
    return l;
}
std::mutex& listMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

Logger::Logger(std::u16string_view name, bool lockRegistry) : name_(name) {
    registry(this, true, lockRegistry);
    threshold_ = INFO;
    sinks_.push_back(&Logger::debugOutputSink);
}

Logger::~Logger() {
    registry(this, false, true);
}

void Logger::registry(Logger* channel, bool add, bool lock) {
    if (lock) {
        std::lock_guard<std::mutex> g(listMutex());
        // The mutex is not recursive, so the inner call must not lock again.
        registry(channel, add, false);
        return;
    }
    auto& l = list();
    if (add) {
        l.push_back(channel);
    } else if (auto it = std::find(l.begin(), l.end(), channel); it != l.end()) {
        l.erase(it);
    }
}

std::vector<const Logger*> Logger::channels() {
    std::lock_guard<std::mutex> g(listMutex());
    return std::vector<const Logger*>(list().begin(), list().end());
}

void Logger::addSink(Sink sink) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    sinks_.push_back(std::move(sink));
}

std::size_t Logger::sinkCount() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return sinks_.size();
}

const std::u16string& Logger::levelName(Level level) {
    if (level < NONE || level > TRACE) throw std::invalid_argument("level : " + std::to_string(level));
    return kLevelNames[level];
}

// The record refers to the caller's text, so a sink that keeps it beyond the call must copy. A
// level out of range throws before any sink runs. The recursive lock lets a sink log to the same
// channel from the same thread.
void Logger::emit(Level level, const std::u16string& text) {
    const Record r{*this, level, text, levelName(level)};
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (const Sink& s : sinks_) s(r);
}

void Logger::debugOutputSink(const Record& r) {
    std::u16string line = u"[" + r.logger.name() + u"] " + kLevelNames[r.level] + u" " + r.text;
    const std::string out = toUtf8(line);
    const char* p = out.data();
    std::size_t n = out.size();
    while (n > 0) {
        const ssize_t k = ::write(2, p, n);
        if (k <= 0) break;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

Logger::Line::~Line() {
    if (ended_) return;
    try {
        endLine();
    } catch (...) {
    }
}

void Logger::Line::endLine() {
    if (ended_) return;
    // Set before emitting, so that after a sink throws the destructor does not send the statement
    // again.
    ended_ = true;
    if (!enabled_) return;
    text_.push_back(u'\n');
    channel_->emit(level_, text_);
}

Logger::Line& Logger::Line::operator<<(std::string_view s) {
    if (enabled_) appendUtf8(text_, s);
    return *this;
}

Logger::Line& Logger::Line::number(long long v) {
    if (enabled_) {
        // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot
        // run out of room and its error code is not checked.
        char b[24];
        auto r = std::to_chars(b, b + sizeof b, v);
        text_.append(b, r.ptr);
    }
    return *this;
}

Logger::Line& Logger::Line::unumber(unsigned long long v) {
    if (enabled_) {
        char b[24];
        auto r = std::to_chars(b, b + sizeof b, v);
        text_.append(b, r.ptr);
    }
    return *this;
}

Logger::Line& Logger::Line::operator<<(double v) {
    if (enabled_) {
        char b[64];
        // Six significant digits: 1234567.0 becomes 1.23457e+06.
        auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 6);
        text_.append(b, r.ptr);
    }
    return *this;
}

Logger::Line& Logger::Line::operator<<(const void* p) {
    if (enabled_) text_ += format(u"%p", p);
    return *this;
}

Logger& theGlobalLogger() {
    static Logger g(std::u16string(FS::stemOf(thisModulePath())), true);
    return g;
}

// Creates the logger while this file's globals are set up, unless an earlier call already did.
Logger& globalLogger = theGlobalLogger();

}  // namespace MvLib
