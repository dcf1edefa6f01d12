#pragma once
// The window shell: one top-level window that shows a buffer of 32-bit pixel words, paces
// its updates to one every 4 ms, and keeps the keyboard state from its events. A native
// Wayland window when a Wayland compositor can be reached, an X11 window otherwise; the
// callers do not know which.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/pacing.h"

struct WindowShell; // the chosen shell: its connection, window and pictures
struct WindowShellDeleter {
    void operator()(WindowShell* shell) const noexcept;
};
using WindowShellPtr = std::unique_ptr<WindowShell, WindowShellDeleter>;

struct WindowSize {
    unsigned long width;
    unsigned long height;
};

constexpr unsigned long keysym_escape = 0xFF1B;

// A square picture that window managers and docks may show for the window: size x size
// opaque 0xAARRGGBB words, row by row from the top.
struct WindowIcon {
    unsigned long size;
    std::span<const std::uint32_t> pixels;
};

// Connects to the Wayland compositor that WAYLAND_DISPLAY (or WAYLAND_SOCKET) names, or else
// to the default X display, and shows a fixed-size, decorated window of the given client
// size (on X11 centred where the screen allows, with the icons, if any, for window
// managers). Throws Failure, naming both attempts, when neither can be opened.
WindowShellPtr open_window(const char* title, unsigned long width, unsigned long height,
                           std::span<const WindowIcon> icons = {});

// The window's client size: the requested one right after opening.
WindowSize window_size(const WindowShell& shell);

// The whole number of pixels per window pixel, each way, that pictures are best painted at:
// on Wayland the highest scale of the outputs the window is on (1 while it is on none), so
// it changes when the window moves to another output; always 1 on X11.
std::int32_t window_scale(const WindowShell& shell);

// True while the key table records the key (an X keysym) as pressed.
bool is_key_held(const WindowShell& shell, unsigned long keysym);

// Waits out the rest of the 4 ms update limit (on Wayland also the compositor's frame
// callback for the previous picture), copies the pixels into the window (on X11 stretched
// to its size, nearest pixel; on Wayland a picture of s times the window's size both ways is
// shown at buffer scale s), then handles the events queued at that moment. Throws Failure
// when the pixels are too few, the window's image cannot be rebuilt, or a Wayland picture
// is no whole scale of the window.
void show_pixels(WindowShell& shell, std::span<const std::uint32_t> pixels, std::size_t width,
                 std::size_t height);

// Releases the pictures, the window and the connection.
void close_window(WindowShellPtr shell);

// Seen by tests and tools only; the program itself never reads them.
// The X window's id; 0 for a Wayland window.
unsigned long window_xid(const WindowShell& shell);
bool close_requested(const WindowShell& shell);
// The monotonic seconds at which the last presentation's pacing ended.
double last_pacing_point(const WindowShell& shell);
// Replaces the 4 ms update limit, so that long runs of the frame loop need not wait it out.
void set_update_limit(WindowShell& shell, double seconds);
// Waits until the X server or the compositor has handled everything sent so far.
void sync_window(WindowShell& shell);
