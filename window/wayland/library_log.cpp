#include "window/wayland/library_log.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <wayland-client.h>

#include "base/one_line.h"

namespace {

// Written by the log handler, read by the abort handler, on the one thread that talks to
// the compositor; a signal handler may only write what is already there.
char line[512] = "";

void keep_line(const char* format, std::va_list args) {
    char text[sizeof line];
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(line, sizeof line, "tessaline: %s\n", one_line(text).c_str());
}

// An abort after a line of libwayland's: that line, and the status every failure ends with.
// Any other abort takes its usual course.
void library_aborted(int) {
    const std::size_t length = std::strlen(line);
    if (length == 0) {
        std::signal(SIGABRT, SIG_DFL);
        std::raise(SIGABRT);
        return;
    }
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
    _exit(1);
}

} // namespace

void keep_library_log() {
    wl_log_set_handler_client(keep_line);
    struct sigaction action {};
    action.sa_handler = library_aborted;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
}

void forget_library_line() {
    line[0] = '\0';
}
