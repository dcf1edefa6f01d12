#pragma once
// The window shell on Wayland, one of the two that window/window.cpp chooses between: the
// operations of window/window.h, in a namespace of its own.
#include <cstdint>
#include <span>

#include "base/opaque.h"
#include "window/pacing.h"
#include "window/window.h"
#include "window/window_scale.h"

namespace wayland {

struct Shell; // the compositor connection, surface, role, buffers and keyboard
using ShellPtr = OpaquePtr<Shell>;

// Connects to the compositor WAYLAND_DISPLAY or WAYLAND_SOCKET names; throws Failure when it
// cannot, when the compositor lacks wl_compositor (version 4), wl_shm with XRGB8888 or
// xdg_wm_base, or the window cannot be made. The compositor's close request sets `close_request`,
// which must outlive the shell.
ShellPtr open_window(const char* title, unsigned long width, unsigned long height,
                     bool& close_request);
WindowSize window_size(const Shell& shell);
Scale window_scale(const Shell& shell);
bool is_key_held(const Shell& shell, unsigned long keysym);
// `pixels` holds exactly width times height words, painted at `scale`: with a viewport, a
// picture of the window's shape at any size; without, the window's size at a whole scale,
// shown at that buffer scale. Returns without showing anything when a key event ends the wait
// for the compositor's go-ahead.
void show_pixels(Shell& shell, Pacing& pacing, std::span<const std::uint32_t> pixels,
                 std::size_t width, std::size_t height, Scale scale);

unsigned long window_xid(const Shell& shell);
void sync_window(Shell& shell);

} // namespace wayland

template <> void DeleteOpaque<wayland::Shell>::operator()(wayland::Shell* shell) const noexcept;
