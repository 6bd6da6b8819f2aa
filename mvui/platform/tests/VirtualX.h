#pragma once
// What the toolkit's tests on a virtual X server share: the server itself,
// shell commands, pumping until something holds and screenshots.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <cairo.h>

#include "sys/win/Win.h"
// Last: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace MvUiTest {

// Runs a shell command; its standard output, and the exit code in code.
inline std::string run(const std::string& cmd, int* code = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int st = pclose(p);
    if (code) *code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// A virtual X server of this test's own for the in-process cases.
class XServer {
  public:
    XServer() {
        // Numbers of our own, well away from the low ones that other servers
        // on the machine take; the next one when taken.
        for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt)
            start(600 + (getpid() % 300) * 10 + attempt);
        if (name_.empty()) return;
        const char* old = std::getenv("DISPLAY");
        hadDisplay_ = old != nullptr;
        if (old) oldDisplay_ = old;
        setenv("DISPLAY", name_.c_str(), 1);
    }
    void start(int number) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The server ends with this process however it ends, and keeps
            // none of its output pipes open.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]), display = ":" + std::to_string(number);
            // No reset when the last client leaves: a client connecting meanwhile would be refused.
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                   "-screen", "0", "800x600x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = {};
        std::size_t got = 0;
        while (got < sizeof buf - 1) {
            const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
            if (n <= 0) break;
            got += std::size_t(n);
            if (buf[got - 1] == '\n') break;
        }
        close(fds[0]);
        if (got == 0) {  // taken: the server gave up
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return;
        }
        name_ = ":" + std::string(buf, got - 1);
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (hadDisplay_)
            setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    bool ok() const { return !name_.empty(); }

  private:
    pid_t pid_ = -1;
    std::string name_, oldDisplay_;
    bool hadDisplay_ = false;
};

// Pumps until cond holds, two seconds at most.
inline bool pumpUntil(const std::function<bool()>& cond) {
    for (int i = 0; i < 200; ++i) {
        Sys::Win::Platform::get().pump();
        if (cond()) return true;
        usleep(10000);
    }
    return false;
}

// The root window's pixels as a PNG, for a person to look at.
inline void screenshot(Display* d, const std::string& path) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint32_t p = uint32_t(XGetPixel(img, x, y)) & 0xffffffu;
            std::memcpy(data + y * stride + 4 * x, &p, 4);
        }
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    XDestroyImage(img);
}
}  // namespace MvUiTest
