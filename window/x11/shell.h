#pragma once
// The window shell on Xlib, one of the two that window/window.cpp chooses between: the
// operations of window/window.h, in a namespace of its own.
#include <cstdint>
#include <span>

#include "base/opaque.h"
#include "window/pacing.h"
#include "window/window.h"

namespace x11 {

struct Shell; // the X connection, window and image
using ShellPtr = OpaquePtr<Shell>;

// Connects to the default display; throws Failure when it cannot, or the window cannot be
// made. The window manager's close request sets `close_request`, which must outlive the shell.
ShellPtr open_window(const char* title, unsigned long width, unsigned long height,
                     std::span<const WindowIcon> icons, bool& close_request);
WindowSize window_size(const Shell& shell);
bool is_key_held(const Shell& shell, unsigned long keysym);
// `pixels` holds exactly width times height words. The X11 window is of scale 1: a picture
// of another size, whatever its scale, is stretched to the window.
void show_pixels(Shell& shell, Pacing& pacing, std::span<const std::uint32_t> pixels,
                 std::size_t width, std::size_t height, Scale scale);

unsigned long window_xid(const Shell& shell);
void sync_window(Shell& shell);
bool presents_through_shared_memory(const Shell& shell);
bool presents_at_refresh(const Shell& shell);

} // namespace x11

template <> void DeleteOpaque<x11::Shell>::operator()(x11::Shell* shell) const noexcept;
