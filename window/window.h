#pragma once
// The window: one top-level window that shows a buffer of 32-bit pixel words, paces its
// updates to one every 4 ms, and keeps the keyboard state from its events. It chooses its
// shell when it opens: a native Wayland window when a Wayland compositor can be reached, an
// X11 window otherwise; the callers do not know which.
#include <cstdint>
#include <span>

#include "base/opaque.h"
#include "window/window_scale.h"

struct AppWindow; // the chosen shell, its pacing and what its events left
template <> void DeleteOpaque<AppWindow>::operator()(AppWindow* window) const noexcept;
using AppWindowPtr = OpaquePtr<AppWindow>;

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
AppWindowPtr open_window(const char* title, unsigned long width, unsigned long height,
                         std::span<const WindowIcon> icons = {});

// The window's client size: the requested one right after opening.
WindowSize window_size(const AppWindow& window);

// The pixels per window pixel, each way, that pictures are best painted at, from 1 to 4: on
// Wayland the compositor's preferred scale in 120ths where it offers fractional scales and
// viewports, else the highest scale of the outputs the window is on (1 while it is on none),
// so it changes when the window moves to another output; always 1 on X11.
Scale window_scale(const AppWindow& window);

// True while the key table records the key (an X keysym) as pressed.
bool is_key_held(const AppWindow& window, unsigned long keysym);

// Waits out the rest of the 4 ms update limit (on Wayland also the compositor's frame
// callback for the previous picture), copies the pixels into the window (on X11 stretched
// to its size, nearest pixel; on Wayland a picture of s times the window's size both ways is
// shown at buffer scale s, or, with fractional scales, one of the window's shape at any size
// is shown through a viewport of the window's size), then handles the events queued at that
// moment. On X11 through Present it returns once the server reports the picture shown, at
// the display's refresh.
// On Wayland a key event that arrives while it waits for the frame callback ends the call
// at once, with nothing shown and no pacing: the caller sees the key before it paints again.
// On X11 it waits while the window cannot be seen (unmapped, iconic, hidden, fully covered),
// and a key event then, or the window seen again, ends the call the same way.
// `scale` is the one the picture was painted at, as the canvas says: a Wayland window shows
// it at that scale, so that a picture painted before the scale changed is still shown whole.
// Throws Failure when the pixels are too few, the window's image cannot be rebuilt, or a
// Wayland picture is of no size the window can show at its scale.
void show_pixels(AppWindow& window, std::span<const std::uint32_t> pixels, std::size_t width,
                 std::size_t height, Scale scale = {});

// Releases the pictures, the window and the connection.
void close_window(AppWindowPtr window);

// Seen by tests and tools only; the program itself never reads them.
// The X window's id; 0 for a Wayland window.
unsigned long window_xid(const AppWindow& window);
// Whether the window manager has asked the window to close (received, and changes nothing).
bool close_requested(const AppWindow& window);
// The monotonic seconds at which the last presentation's pacing ended.
double last_pacing_point(const AppWindow& window);
// Replaces the 4 ms update limit, so that long runs of the frame loop need not wait it out.
void set_update_limit(AppWindow& window, double seconds);
// Waits until the X server or the compositor has handled everything sent so far.
void sync_window(AppWindow& window);
