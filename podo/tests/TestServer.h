/*
 * Forks a Python child that runs the web server and learns its port from the first line the child
 * prints. The constructor blocks until that line or end of file comes, so the address methods can
 * be used as soon as the object exists. The destructor stops and reaps the child. The server gets
 * the temporary folder as its argument, and the same folder holds the log that requests() parses.
 */
#pragma once
// The Python web server of tests/data/http_server.py on 127.0.0.1, started
// for one test and stopped with it; requests() reads back what it received.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"

namespace PodoTest {

class TestServer {
  public:
    TestServer() {
        // Requests to 127.0.0.1 must never go through a proxy.
        for (const char* v :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            ::unsetenv(v);
        int out[2];
        // On failure pid_ stays -1 and port_ 0, so the destructor signals nothing.
        if (::pipe(out) != 0) return;
        const std::string script = std::string(MV_TEST_DATA) + "/http_server.py";
        const std::string folder = dir.path().string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its own write end by now; otherwise a child that exits without
        // printing would leave this read waiting for ever. An empty line gives port 0.
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~TestServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return "http://" + base() + path; }
    const MvTest::TempDir& folder() const { return dir; }

    // One text block per request, in arrival order, without its END line.
    std::vector<std::string> requests() const {
        std::ifstream in(dir / "requests.log");
        std::vector<std::string> blocks;
        std::string line, block;
        while (std::getline(in, line)) {
            if (line == "END") {
                blocks.push_back(block);
                block.clear();
            } else {
                // Lines after the last END belong to an unfinished request and are left out.
                block += line + "\n";
            }
        }
        return blocks;
    }

  private:
    MvTest::TempDir dir;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace PodoTest
