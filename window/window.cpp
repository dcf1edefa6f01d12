// The window the program talks to: the X11 shell or the Wayland shell, chosen when the window
// opens and held side by side in a variant; each operation goes to the one chosen. What both
// shells share is kept here once: the pacing, the close request and the picture's size check.
#include "window/window.h"

#include <cstdlib>
#include <string>
#include <variant>

#include "base/failure.h"
#include "window/pacing.h"
#include "window/wayland/shell.h"
#include "window/x11/shell.h"
#include "window/x11/shell_seams.h"

struct AppWindow {
    Pacing pacing;
    bool close_request = false; // set by the shell's events; the program never reads it
    std::variant<wayland::ShellPtr, x11::ShellPtr> shell;
};

template <> void DeleteOpaque<AppWindow>::operator()(AppWindow* window) const noexcept {
    delete window;
}

namespace {

template <typename W, typename F> decltype(auto) with_shell(W& window, F&& f) {
    return std::visit([&](auto& chosen) -> decltype(auto) { return f(*chosen); }, window.shell);
}

// True when the variable is set and not empty.
bool names_something(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

AppWindowPtr open_window(const char* title, unsigned long width, unsigned long height,
                         std::span<const WindowIcon> icons) {
    AppWindowPtr window(new AppWindow);
    // A Wayland compositor that is named, and offers what the shell needs, is used; any other
    // session gets the X11 shell, through Xwayland where there is one.
    std::string wayland_failure = "WAYLAND_DISPLAY is not set";
    if (names_something("WAYLAND_DISPLAY") || names_something("WAYLAND_SOCKET")) {
        try {
            window->shell = wayland::open_window(title, width, height, window->close_request);
            return window;
        } catch (const Failure& failure) {
            wayland_failure = failure.what();
        }
    }
    try {
        window->shell = x11::open_window(title, width, height, icons, window->close_request);
        return window;
    } catch (const Failure& failure) {
        throw Failure(std::string(failure.what()) + ", and " + wayland_failure);
    }
}

WindowSize window_size(const AppWindow& window) {
    return with_shell(window, [](const auto& s) { return window_size(s); });
}

Scale window_scale(const AppWindow& window) {
    // The X11 shell paints one pixel per window pixel.
    if (const auto* chosen = std::get_if<wayland::ShellPtr>(&window.shell))
        return window_scale(**chosen);
    return {};
}

bool is_key_held(const AppWindow& window, unsigned long keysym) {
    return with_shell(window, [&](const auto& s) { return is_key_held(s, keysym); });
}

void show_pixels(AppWindow& window, std::span<const std::uint32_t> pixels, std::size_t width,
                 std::size_t height, Scale scale) {
    if (pixels.size() < width * height) throw Failure("too few pixels for the picture");
    const auto picture = pixels.first(width * height);
    with_shell(window,
               [&](auto& s) { show_pixels(s, window.pacing, picture, width, height, scale); });
}

void close_window(AppWindowPtr window) {
    window.reset();
}

unsigned long window_xid(const AppWindow& window) {
    return with_shell(window, [](const auto& s) { return window_xid(s); });
}
bool close_requested(const AppWindow& window) {
    return window.close_request;
}
double last_pacing_point(const AppWindow& window) {
    return window.pacing.point;
}
void set_update_limit(AppWindow& window, double seconds) {
    window.pacing.limit = seconds;
}
void sync_window(AppWindow& window) {
    with_shell(window, [](auto& s) { sync_window(s); });
}
bool presents_through_shared_memory(const AppWindow& window) {
    const auto* x11_shell = std::get_if<x11::ShellPtr>(&window.shell);
    return x11_shell && x11::presents_through_shared_memory(**x11_shell);
}
bool presents_at_refresh(const AppWindow& window) {
    const auto* x11_shell = std::get_if<x11::ShellPtr>(&window.shell);
    return x11_shell && x11::presents_at_refresh(**x11_shell);
}
