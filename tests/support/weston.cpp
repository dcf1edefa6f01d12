#include "tests/support/weston.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

WestonSession::WestonSession() {
    std::string dir = "/tmp/tessaline-weston-XXXXXX";
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    runtime_dir_ = dir; // mkdtemp makes it 0700, as a runtime directory must be
    // Xwayland and weston's helpers outlive weston by a moment; as their subreaper this
    // process can collect them rather than leave them to init.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::string log = runtime_dir_ + "/weston.log";
    compositor_ = start_process({"/usr/bin/weston", "--backend=headless-backend.so", "--xwayland",
                                 "--width=1920", "--height=1200", "--idle-time=0",
                                 "--socket=tessaline-test", "--log=" + log},
                                {"XDG_RUNTIME_DIR=" + runtime_dir_, "WAYLAND_DISPLAY", "DISPLAY"});

    const std::string listening = "xserver listening on display :";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        text = read_file(log);
        const std::size_t at = text.find(listening);
        const std::size_t digits = at + listening.size();
        if (at != std::string::npos && digits < text.size() && std::isdigit(text[digits])) {
            // The colon that ends the phrase, and the display number after it.
            const std::size_t end = text.find_first_not_of("0123456789", digits);
            display_.assign(text, digits - 1, end - digits + 1);
            setenv("DISPLAY", display_.c_str(), 1);
            return;
        }
        if (wait_process(compositor_, 0ms)) break; // it gave up
        std::this_thread::sleep_for(20ms);
    }
    const std::string errors = read_file(compositor_.err_path);
    end();
    throw std::runtime_error("weston with Xwayland did not start: " + text + errors);
}

WestonSession::~WestonSession() {
    end();
}

void WestonSession::end() {
    if (compositor_.pid > 0) {
        kill(compositor_.pid, SIGTERM);
        if (!wait_process(compositor_, 5s)) kill_process(compositor_);
    }
    // Collect Xwayland and the helpers that weston ended, now orphans of this process.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
        if (reaped < 0 && errno == ECHILD) break;
        if (reaped == 0) std::this_thread::sleep_for(10ms);
    }
    std::error_code ignored;
    if (!runtime_dir_.empty()) std::filesystem::remove_all(runtime_dir_, ignored);
    runtime_dir_.clear();
}
