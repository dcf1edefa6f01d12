// The window shell the program talks to: the X11 shell or the Wayland shell, chosen when the
// window opens and held side by side in a variant; each operation goes to the one chosen.
#include "platform/window.h"

#include <cstdlib>
#include <string>
#include <variant>

#include "platform/failure.h"
#include "platform/wayland/shell.h"
#include "platform/x11/shell.h"
#include "platform/x11/shell_seams.h"

struct WindowShell {
    std::variant<wayland::WindowShellPtr, x11::WindowShellPtr> shell;
};

void WindowShellDeleter::operator()(WindowShell* shell) const noexcept {
    delete shell;
}

namespace {

// Calls `f` with the chosen shell.
template <typename Shell, typename F> decltype(auto) with_shell(Shell& shell, F&& f) {
    return std::visit([&](auto& chosen) -> decltype(auto) { return f(*chosen); }, shell.shell);
}

// True when the variable is set and not empty.
bool names_something(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

WindowShellPtr open_window(const char* title, unsigned long width, unsigned long height,
                           std::span<const WindowIcon> icons) {
    // A Wayland compositor that is named, and offers what the shell needs, is used; any other
    // session gets the X11 shell, through Xwayland where there is one.
    std::string wayland_failure = "WAYLAND_DISPLAY is not set";
    if (names_something("WAYLAND_DISPLAY") || names_something("WAYLAND_SOCKET")) {
        try {
            return WindowShellPtr(new WindowShell{wayland::open_window(title, width, height)});
        } catch (const Failure& failure) {
            wayland_failure = failure.what();
        }
    }
    try {
        return WindowShellPtr(new WindowShell{x11::open_window(title, width, height, icons)});
    } catch (const Failure& failure) {
        throw Failure(std::string(failure.what()) + ", and " + wayland_failure);
    }
}

WindowSize window_size(const WindowShell& shell) {
    return with_shell(shell, [](const auto& s) { return window_size(s); });
}

std::int32_t window_scale(const WindowShell& shell) {
    // The X11 shell paints one pixel per window pixel.
    if (const auto* chosen = std::get_if<wayland::WindowShellPtr>(&shell.shell))
        return window_scale(**chosen);
    return 1;
}

bool is_key_held(const WindowShell& shell, unsigned long keysym) {
    return with_shell(shell, [&](const auto& s) { return is_key_held(s, keysym); });
}

void show_pixels(WindowShell& shell, std::span<const std::uint32_t> pixels, std::size_t width,
                 std::size_t height) {
    with_shell(shell, [&](auto& s) { show_pixels(s, pixels, width, height); });
}

void close_window(WindowShellPtr shell) {
    shell.reset();
}

unsigned long window_xid(const WindowShell& shell) {
    return with_shell(shell, [](const auto& s) { return window_xid(s); });
}
bool close_requested(const WindowShell& shell) {
    return with_shell(shell, [](const auto& s) { return close_requested(s); });
}
double last_pacing_point(const WindowShell& shell) {
    return with_shell(shell, [](const auto& s) { return last_pacing_point(s); });
}
void set_update_limit(WindowShell& shell, double seconds) {
    with_shell(shell, [&](auto& s) { set_update_limit(s, seconds); });
}
void sync_window(WindowShell& shell) {
    with_shell(shell, [](auto& s) { sync_window(s); });
}
bool presents_through_shared_memory(const WindowShell& shell) {
    const auto* x11_shell = std::get_if<x11::WindowShellPtr>(&shell.shell);
    return x11_shell && x11::presents_through_shared_memory(**x11_shell);
}
