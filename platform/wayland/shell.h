#pragma once
// The window shell on Wayland, one of the two that platform/window.cpp chooses between: the
// same operations as platform/window.h, in a namespace of its own.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/window.h"

namespace wayland {

struct WindowShell; // the compositor connection, surface, role, buffers and keyboard
struct WindowShellDeleter {
    void operator()(WindowShell* shell) const noexcept;
};
using WindowShellPtr = std::unique_ptr<WindowShell, WindowShellDeleter>;

// Connects to the compositor WAYLAND_DISPLAY or WAYLAND_SOCKET names; throws Failure when it
// cannot, when the compositor lacks wl_compositor, wl_shm with XRGB8888 or xdg_wm_base, or
// the window cannot be made.
WindowShellPtr open_window(const char* title, unsigned long width, unsigned long height);
WindowSize window_size(const WindowShell& shell);
std::int32_t window_scale(const WindowShell& shell);
bool is_key_held(const WindowShell& shell, unsigned long keysym);
void show_pixels(WindowShell& shell, std::span<const std::uint32_t> pixels, std::size_t width,
                 std::size_t height);

unsigned long window_xid(const WindowShell& shell);
bool close_requested(const WindowShell& shell);
double last_pacing_point(const WindowShell& shell);
void set_update_limit(WindowShell& shell, double seconds);
void sync_window(WindowShell& shell);

} // namespace wayland
