#include "tests/support/weston.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/wait.h"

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
    std::string text;
    bool gave_up = false;
    const testing::AssertionResult said = wait_until(
        "weston to start Xwayland", 20s,
        [&] {
            text = read_file(log);
            const std::size_t at = text.find(listening);
            const std::size_t digits = at + listening.size();
            if (at != std::string::npos && digits < text.size() && std::isdigit(text[digits])) {
                // The colon that ends the phrase, and the display number after it.
                const std::size_t end = text.find_first_not_of("0123456789", digits);
                display_.assign(text, digits - 1, end - digits + 1);
                return true;
            }
            gave_up = wait_process(compositor_, 0ms).has_value();
            return gave_up;
        },
        20ms);
    if (said && !gave_up) {
        setenv("DISPLAY", display_.c_str(), 1);
        return;
    }
    const std::string why = gave_up ? std::string("weston ended") : said.message();
    const std::string errors = read_file(compositor_.err_path);
    end();
    throw std::runtime_error("weston with Xwayland did not start (" + why + "): " + text + errors);
}

WestonSession::~WestonSession() {
    end();
}

void WestonSession::end() {
    end_process(compositor_, 5s);
    // Collect Xwayland and the helpers that weston ended, now orphans of this process.
    (void)wait_until(
        "weston's helpers to end", 2s,
        [] {
            pid_t reaped = 0;
            while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {
            }
            return reaped < 0 && errno == ECHILD;
        },
        10ms);
    std::error_code ignored;
    if (!runtime_dir_.empty()) std::filesystem::remove_all(runtime_dir_, ignored);
    runtime_dir_.clear();
}
