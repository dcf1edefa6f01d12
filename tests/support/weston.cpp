#include "tests/support/weston.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/wait.h"

using namespace std::chrono_literals;

namespace {
constexpr const char* socket_name = "tessaline-test";
}

WestonSession::WestonSession(WestonClients clients) {
    std::string dir = "/tmp/tessaline-weston-XXXXXX";
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    runtime_dir_ = dir; // mkdtemp makes it 0700, as a runtime directory must be
    // Xwayland and weston's helpers outlive weston by a moment; as their subreaper this
    // process can collect them rather than leave them to init.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (clients == WestonClients::xwayland)
        start_with_xwayland();
    else
        start_native();
}

void WestonSession::start_native() {
    const std::string log = runtime_dir_ + "/weston.log";
    const std::string socket = runtime_dir_ + "/" + socket_name;
    // Windows appear at once and in full colour, with no panel over them, so that what the
    // screenshooter shows is the client's picture.
    const std::string config = runtime_dir_ + "/weston.ini";
    std::ofstream(config) << "[shell]\nanimation=none\nstartup-animation=none\n"
                             "close-animation=none\npanel-position=none\n";
    compositor_ = start_process({"/usr/bin/weston", "--backend=headless-backend.so", "--use-pixman",
                                 "--debug", "--width=1920", "--height=1200", "--idle-time=0",
                                 "--config=" + config, std::string("--socket=") + socket_name,
                                 "--log=" + log},
                                {"XDG_RUNTIME_DIR=" + runtime_dir_, "WAYLAND_DISPLAY", "DISPLAY"});
    bool gave_up = false;
    const testing::AssertionResult listening = wait_until(
        "weston's socket", 20s,
        [&] {
            gave_up = wait_process(compositor_, 0ms).has_value();
            return gave_up || std::filesystem::exists(socket);
        },
        10ms);
    if (listening && !gave_up) return;
    const std::string why = gave_up ? std::string("weston ended") : listening.message();
    const std::string text = read_file(log) + read_file(compositor_.err_path);
    end();
    throw std::runtime_error("weston did not start (" + why + "): " + text);
}

std::vector<std::string> WestonSession::client_environment() const {
    return {"XDG_RUNTIME_DIR=" + runtime_dir_, std::string("WAYLAND_DISPLAY=") + socket_name,
            "WAYLAND_SOCKET", "DISPLAY"};
}

std::string WestonSession::screenshot(const std::string& folder) const {
    // weston-screenshooter writes wayland-screenshot-<time>.png in its current folder.
    run_to_end({"/bin/sh", "-c", "cd \"$1\" && exec /usr/bin/weston-screenshooter", "sh", folder},
               client_environment(), 20s);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.starts_with("wayland-screenshot") && name.ends_with(".png")) return entry.path();
    }
    throw std::runtime_error("weston-screenshooter wrote no picture into " + folder);
}

void WestonSession::start_with_xwayland() {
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
