#pragma once
// Named log channels. A statement gathers its pieces in a buffer of its own
// (so statements of several threads never mix) and, when it ends, hands one
// record to each of the channel's sinks, in order, under the channel's lock.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace MvLib {

class Logger {
  public:
    using Level = std::int32_t;
    enum : Level { NONE = 0, ERROR = 1, WARN = 2, INFO = 3, DEBUG = 4, TRACE = 5 };

    struct Record {
        const Logger& logger;
        Level level;
        const std::u16string& text;  // ends in U+000A for statements made with Line
        std::u16string levelName;
    };
    using Sink = std::function<void(const Record&)>;

    // Threshold INFO, one sink (debugOutputSink), listed in the process-wide list.
    explicit Logger(std::u16string_view name, bool lockRegistry = true);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void addSink(Sink sink);
    static const std::u16string& levelName(Level level);
    // Hands text to every sink. Exceptions of a sink reach the caller and skip
    // the sinks after it.
    void emit(Level level, const std::u16string& text);
    // "[" name "] " LEVEL " " text, written to standard error in one piece.
    static void debugOutputSink(const Record& record);

    Level threshold() const { return threshold_; }
    void setThreshold(Level level) { threshold_ = level; }
    const std::u16string& name() const { return name_; }
    std::size_t sinkCount() const;

    // The process-wide list: add appends (twice is listed twice), remove takes
    // out the first equal entry.
    static void registry(Logger* channel, bool add, bool lock);
    static std::vector<const Logger*> channels();

    // One statement. Pieces are written only when the channel's threshold
    // admits the level; endLine adds a line feed and emits.
    class Line {
      public:
        Line(Logger& channel, Level level)
            : channel_(&channel), level_(level), enabled_(channel.threshold_ >= level) {}
        ~Line();  // ends the statement when endLine was not called (a sink's exception is dropped there)
        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;

        bool enabled() const { return enabled_; }
        void endLine();

        Line& operator<<(std::u16string_view s) {
            if (enabled_) text_.append(s);
            return *this;
        }
        Line& operator<<(const std::u16string& s) { return *this << std::u16string_view(s); }
        Line& operator<<(const char16_t* s) { return *this << std::u16string_view(s ? s : u"(null)"); }
        Line& operator<<(char16_t c) {
            if (enabled_) text_.push_back(c);
            return *this;
        }
        // Narrow text is UTF-8.
        Line& operator<<(std::string_view s);
        Line& operator<<(const std::string& s) { return *this << std::string_view(s); }
        Line& operator<<(const char* s) { return *this << std::string_view(s ? s : "(null)"); }
        Line& operator<<(char c) { return *this << std::string_view(&c, 1); }
        Line& operator<<(int v) { return number(static_cast<long long>(v)); }
        Line& operator<<(long v) { return number(static_cast<long long>(v)); }
        Line& operator<<(long long v) { return number(v); }
        Line& operator<<(unsigned v) { return unumber(v); }
        Line& operator<<(unsigned long v) { return unumber(v); }
        Line& operator<<(unsigned long long v) { return unumber(v); }
        Line& operator<<(double v);  // as %g
        Line& operator<<(float v) { return *this << static_cast<double>(v); }
        Line& operator<<(bool v) { return *this << (v ? 1 : 0); }
        Line& operator<<(const void* p);

      private:
        Line& number(long long v);
        Line& unumber(unsigned long long v);

        Logger* channel_;
        Level level_;
        bool enabled_;
        bool ended_ = false;
        std::u16string text_;
    };

  private:
    Level threshold_ = NONE;
    std::u16string name_;
    std::vector<Sink> sinks_;
    mutable std::recursive_mutex lock_;  // sinks and emission
};

// The plug-in's channel, named after the stem of the plug-in file. During
// static initialisation elsewhere, use theGlobalLogger().
Logger& theGlobalLogger();
extern Logger& globalLogger;

// The program's statement forms.
inline Logger::Line logWarn() {
    return Logger::Line(theGlobalLogger(), Logger::WARN);
}
inline Logger::Line logDebug() {
    return Logger::Line(theGlobalLogger(), Logger::DEBUG);
}
inline Logger::Line logAt(Logger::Level level) {
    return Logger::Line(theGlobalLogger(), level);
}

}  // namespace MvLib
