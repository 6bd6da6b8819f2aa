/*
 * Starts outside programs and handles scratch files, so that tests can make fixtures and judge
 * results with other tools. run is the base: python, sox and differingPixels build an argument
 * list, pass it on and read the RunResult, while peakFrequency goes through python with its
 * samples written to a TempDir. The file readers differ on failure: readFile throws, slurp gives
 * an empty string.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace MvTest {

// argv must not be empty, as its first entry names the program, looked up on PATH. The status
// stays -1 if a pipe or the start fails.
RunResult run(const std::vector<std::string>& argv, const std::string& input) {
    RunResult r;
    int inP[2], outP[2], errP[2];
    // Close-on-exec keeps the pipe ends out of the child, apart from the three copies dup2 makes.
    // A child holding inP[1] itself would never see its input end.
    if (pipe2(inP, O_CLOEXEC) || pipe2(outP, O_CLOEXEC) || pipe2(errP, O_CLOEXEC)) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inP[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outP[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errP[1], 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The child has its own copies now. Were outP[1] or errP[1] still open here, read would never
    // report end of file and the loop below would not finish.
    close(inP[0]);
    close(outP[1]);
    close(errP[1]);
    if (rc != 0) {
        close(inP[1]);
        close(outP[0]);
        close(errP[0]);
        r.err = "could not start " + argv[0];
        return r;
    }
    std::size_t written = 0;
    // With nothing to send, closing at once gives the child end of file; poll skips the -1 left
    // behind.
    if (input.empty()) close(inP[1]), inP[1] = -1;
    std::array<pollfd, 3> fds{};
    bool outOpen = true, errOpen = true;
    char buf[65536];
    // Ends when both outputs have closed and the input is sent or refused. A finished pipe goes to
    // poll as -1, which it ignores.
    while (outOpen || errOpen || inP[1] >= 0) {
        int n = 0;
        fds[n++] = {outOpen ? outP[0] : -1, POLLIN, 0};
        fds[n++] = {errOpen ? errP[0] : -1, POLLIN, 0};
        fds[n++] = {inP[1], POLLOUT, 0};
        if (poll(fds.data(), n, -1) < 0) break;
        if (fds[0].revents) {
            ssize_t k = read(outP[0], buf, sizeof buf);
            if (k > 0)
                r.out.append(buf, k);
            else
                outOpen = false;
        }
        if (fds[1].revents) {
            ssize_t k = read(errP[0], buf, sizeof buf);
            if (k > 0)
                r.err.append(buf, k);
            else
                errOpen = false;
        }
        if (inP[1] >= 0 && fds[2].revents) {
            ssize_t k = write(inP[1], input.data() + written, input.size() - written);
            if (k > 0) written += k;
            if (k <= 0 || written == input.size()) close(inP[1]), inP[1] = -1;
        }
    }
    close(outP[0]);
    close(errP[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // Death by a signal is given as a shell would: signal 9 becomes 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

RunResult python(const std::string& script, const std::vector<std::string>& args) {
    // The scripts folder first, for the modules the scripts and tests share.
    std::string path = "PYTHONPATH=" MV_SOURCE_DIR "/scripts";
    if (const char* own = std::getenv("PYTHONPATH"); own && *own) path += std::string(":") + own;
    std::vector<std::string> argv{"/usr/bin/env", path, "/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

void sox(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"sox"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv);
    ASSERT_EQ(r.status, 0) << "sox failed: " << r.err;
}

double peakFrequency(const std::vector<float>& samples, double rate) {
    TempDir d;
    std::ostringstream s;
    s.precision(9);
    for (float x : samples) s << x << ' ';
    writeFile(d / "x.txt", s.str());
    // The script skips bin 0, the constant part, and lays a parabola through the logs of the
    // strongest bin and its neighbours; p is the offset of its top in bins. With 4800 samples at
    // 48000 a bin is 10 Hz wide, so k = 44 and p = 0.2 give 442 Hz.
    const RunResult r = python(
        "import sys, numpy as np\n"
        "x = np.loadtxt(sys.argv[1])\n"
        "x = x * np.hanning(len(x))\n"
        "m = np.abs(np.fft.rfft(x))\n"
        "k = int(np.argmax(m[1:])) + 1\n"
        "a, b, c = np.log(m[k-1]+1e-30), np.log(m[k]+1e-30), np.log(m[k+1]+1e-30)\n"
        "p = 0.5 * (a - c) / (a - 2*b + c)\n"
        "print((k + p) * float(sys.argv[2]) / len(x))\n",
        {(d / "x.txt").string(), std::to_string(rate)});
    EXPECT_EQ(r.status, 0) << r.err;
    return std::atof(r.out.c_str());
}

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("mvtest-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        // create_directory returns false for a folder that exists already; another random name is
        // then tried.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<unsigned char> readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

int differingPixels(const std::filesystem::path& a, const std::filesystem::path& b) {
    const RunResult r = run({"compare", "-metric", "AE", "-fuzz", "10%", a, b, "null:"});
    // compare writes the count to stderr and exits with 0 or 1 for a comparison made, more for an
    // error.
    return r.err.empty() || r.status > 1 ? -1 : std::atoi(r.err.c_str());
}

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::size_t presentPages(const void* address, std::size_t size) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << "no page map";
    std::size_t n = 0;
    // Runs from the page of the first byte to that of the last: with 4096-byte pages, 200 bytes
    // from 4000 give p = 0 and 1, as (4200 + 4095) / 4096 is 2.
    for (std::uintptr_t p = at / page; fd >= 0 && p < (at + size + page - 1) / page; ++p) {
        std::uint64_t entry = 0;
        EXPECT_EQ(::pread(fd, &entry, sizeof entry, off_t(p * sizeof entry)), ssize_t(sizeof entry));
        n += entry >> 63;
    }
    if (fd >= 0) ::close(fd);
    return n;
}

std::filesystem::path binaryDir() {
    // The environment wins over the compiled-in folder; with neither, the current folder serves.
    if (const char* e = std::getenv("MV_BINARY_DIR")) return e;
#ifdef MV_BINARY_DIR
    return MV_BINARY_DIR;
#else
    return std::filesystem::current_path();
#endif
}

}  // namespace MvTest
