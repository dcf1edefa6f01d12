#include "tests/support/xvfb.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

#include "tests/support/wait.h"

using namespace std::chrono_literals;

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& launcher) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    process_.pid = fork();
    if (process_.pid < 0) throw std::runtime_error("fork failed");
    if (process_.pid == 0) {
        end_with_parent(parent);
        // The write end must survive exec; Xvfb reports its display number on it.
        const int out = dup(fds[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        const std::string fd = std::to_string(out);
        // A launcher that execs the server keeps this process id for it.
        std::vector<const char*> argv;
        for (const std::string& a : launcher) argv.push_back(a.c_str());
        argv.insert(argv.end(), {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                                 "-nolisten", "tcp", "-noreset"});
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        execvp(argv.front(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    // The display number and a newline; the pipe closes early when Xvfb fails.
    std::string number;
    bool closed = false;
    const testing::AssertionResult said = wait_until(
        "Xvfb to say its display", 20s,
        [&] {
            pollfd pfd{fds[0], POLLIN, 0};
            char c = 0;
            if (poll(&pfd, 1, 10) <= 0) return false;
            if (read(fds[0], &c, 1) != 1) return closed = true;
            if (c == '\n') return true;
            number += c;
            return false;
        },
        0ms);
    close(fds[0]);
    if (!said || closed || number.empty()) {
        stop();
        std::string how = launcher.empty() ? "" : " under";
        for (const std::string& a : launcher) how += " " + a;
        throw std::runtime_error(closed ? "Xvfb did not start" + how + " (is it installed?)"
                                        : "Xvfb did not start: " + std::string(said.message()));
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

void XvfbServer::stop() {
    end_process(process_, 5s);
}

XvfbServer::~XvfbServer() {
    stop();
}
