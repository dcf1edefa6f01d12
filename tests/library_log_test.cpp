// libwayland's log: its lines kept off standard error, and its last one the program's only
// line when an abort follows it; an abort of another cause, or one after a dispatch that
// outlived the line, takes its usual course.
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <wayland-client.h>

#include "tests/support/tiny_compositor_launcher.h"
#include "window/wayland/events.h"
#include "window/wayland/library_log.h"

namespace {

// A line of libwayland's own: with no runtime directory there is no compositor to find.
void have_libwayland_log_a_line() {
    unsetenv("WAYLAND_SOCKET");
    unsetenv("XDG_RUNTIME_DIR");
    if (wl_display* none = wl_display_connect("wayland-test")) wl_display_disconnect(none);
}

TEST(LibraryLogDeathTest, AnAbortAfterALineLeavesThatLineAndStatus1) {
    EXPECT_EXIT(
        {
            keep_library_log();
            have_libwayland_log_a_line();
            std::raise(SIGABRT);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "^tessaline: .*XDG_RUNTIME_DIR.*\n$");
}

TEST(LibraryLogDeathTest, AnAbortOfAnotherCauseKillsAsUsual) {
    EXPECT_EXIT(
        {
            keep_library_log();
            std::raise(SIGABRT);
            std::exit(0);
        },
        testing::KilledBySignal(SIGABRT), "");
}

TEST(LibraryLogDeathTest, ALineADispatchOutlivedIsForgotten) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    const std::string socket = compositor.runtime_dir() + "/" + compositor.socket();
    EXPECT_EXIT(
        {
            keep_library_log();
            have_libwayland_log_a_line();
            wl_display* display = wl_display_connect(socket.c_str());
            if (!display) std::exit(2);
            dispatch_events(display, 0);
            std::raise(SIGABRT);
            std::exit(0);
        },
        testing::KilledBySignal(SIGABRT), "");
}

} // namespace
