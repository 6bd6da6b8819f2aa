#pragma once
// Helpers that let outside tools write fixtures and judge results: sox,
// /usr/bin/python3 with numpy, and a scratch folder per test.
#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace MvTest {

struct RunResult {
    int status = -1;  // exit status, or -1 when the program could not run
    std::string out;  // stdout
    std::string err;  // stderr
};

// Runs a program with arguments (no shell involved); optional stdin text.
RunResult run(const std::vector<std::string>& argv, const std::string& input = {});

// Runs a Python script text under /usr/bin/python3 (the build with numpy),
// with scripts/ on its path (smf: MIDI files).
RunResult python(const std::string& script, const std::vector<std::string>& args = {});

// sox with the given arguments; fails the test when sox fails.
void sox(const std::vector<std::string>& args);

// Frequency of the strongest FFT bin (numpy, Hann window), interpolated
// between bins; fails the test when Python fails.
double peakFrequency(const std::vector<float>& samples, double rate);

// A fresh empty folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The message of what f throws, or "(no error)".
template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

std::vector<unsigned char> readFile(const std::filesystem::path& p);
// The file's bytes as text; empty when it cannot be read (logs of a child run).
std::string slurp(const std::filesystem::path& p);
// Pixels that differ by more than 10 % between two pictures (ImageMagick's
// count), or -1 when the comparison could not be made.
int differingPixels(const std::filesystem::path& a, const std::filesystem::path& b);
void writeFile(const std::filesystem::path& p, const std::string& bytes);
void writeFile(const std::filesystem::path& p, const std::vector<unsigned char>& bytes);

// Folder of the build tree (from MV_BINARY_DIR in the environment or at compile time).
std::filesystem::path binaryDir();

// How many of the pages that the size bytes from address touch are mapped
// into this process now (the page map's present bit).
std::size_t presentPages(const void* address, std::size_t size);

}  // namespace MvTest
