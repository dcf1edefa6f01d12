#pragma once
// The window shell on Xlib, one of the two that platform/window.cpp chooses between: the
// same operations as platform/window.h, in a namespace of its own.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/window.h"

namespace x11 {

struct WindowShell; // the X connection, window and image
struct WindowShellDeleter {
    void operator()(WindowShell* shell) const noexcept;
};
using WindowShellPtr = std::unique_ptr<WindowShell, WindowShellDeleter>;

// Connects to the default display; throws Failure when it cannot, or the window cannot be
// made.
WindowShellPtr open_window(const char* title, unsigned long width, unsigned long height,
                           std::span<const WindowIcon> icons);
WindowSize window_size(const WindowShell& shell);
bool is_key_held(const WindowShell& shell, unsigned long keysym);
void show_pixels(WindowShell& shell, std::span<const std::uint32_t> pixels, std::size_t width,
                 std::size_t height);

unsigned long window_xid(const WindowShell& shell);
bool close_requested(const WindowShell& shell);
double last_pacing_point(const WindowShell& shell);
void set_update_limit(WindowShell& shell, double seconds);
void sync_window(WindowShell& shell);
bool presents_through_shared_memory(const WindowShell& shell);

} // namespace x11
