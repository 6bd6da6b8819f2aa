#pragma once
// Command-line manners shared by vsthost and zvtool: usage errors (status 2)
// that name the option and the value, numbers read whole, help and version,
// progress on a terminal.
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace vsthost {

// A fault of the command line: the tools print it with their usage hint and
// end with status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole text as a number, else UsageError "bad value for OPTION: TEXT".
double number(const std::string& text, const std::string& option);
int integer(const std::string& text, const std::string& option);
// A sample rate: a whole number of hertz from lowest to highest, else
// UsageError "bad value for OPTION: TEXT (a whole number of hertz from ...)".
double sampleRate(const std::string& text, const std::string& option, int lowest, int highest);

// The descriptor of the process's real standard output: vsthost moves
// stdout aside so that plug-ins that print cannot spoil its output.
int& standardOutput();

// The longest render the tools make: a day of audio. Longer lengths are a
// slip of the command line, not a wish (a 1e12 s tail would fill the disk).
constexpr double kMaxRenderSeconds = 86400;

// A temporary file that SIGINT, SIGTERM, SIGHUP or SIGPIPE remove before the
// process ends as the signal says: a stopped render leaves no debris. Made
// before the file, and named through namer() while the file is made, so that
// no moment passes where the file exists unwatched; it should outlive the
// file's owner.
// A write past the file-size limit (ulimit -f) then fails with "File too
// large", which the tool tells, removing its temporary, where the signal
// would end it at once and leave the temporary behind.
void ignoreFileSizeSignal();

class RemovedOnSignal {
  public:
    RemovedOnSignal();  // watches nothing yet
    explicit RemovedOnSignal(const std::string& path);
    ~RemovedOnSignal();  // forgets the path (the file is the owner's again)
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    // The path a signal removes from now on; "" removes nothing.
    void watch(const std::string& path);
    // watch() as Sys::Os::FileReplacement's naming.
    std::function<void(const std::string&)> namer() {
        return [this](const std::string& path) { watch(path); };
    }

  private:
    int slot_ = -1;
};

// The name warnings begin with ("vsthost", "zvtool render").
const char*& toolName();

bool isHelp(const std::string& arg);
bool isVersion(const std::string& arg);
// "NAME VERSION" and a line break.
std::string versionLine(const char* name);

// "\rrendering 12.0 s of 95.3 s (13 %)" on stderr, at most ten times a
// second, only when stderr is a terminal and the render is longer than a few
// seconds; nothing at all otherwise.
class Progress {
  public:
    explicit Progress(double totalSeconds);
    ~Progress();
    void update(double seconds);
    void done();

  private:
    double total_;
    bool shown_ = false, active_;
    double lastWall_ = -1;
};

}  // namespace vsthost
