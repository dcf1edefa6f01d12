#pragma once
// What the X11 shell's parts share: the connection, the window, its image and presentation,
// and what the window's events and properties say of it. Only window/x11/ includes it.
#include <X11/Xlib.h>
#include <array>
#include <memory>
#include <variant>
#include <vector>

#include "window/key_table.h"
#include "window/window.h"
#include "window/x11/pixel_format.h"
#include "window/x11/present.h"
#include "window/x11/shared_image.h"
#include "window/x11/shell_seams.h"
#include "window/x11/window_image.h"

namespace x11 {

struct DisplayCloser {
    void operator()(Display* d) const noexcept { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Every atom the shell names, interned together in one round trip.
enum AtomName : std::size_t {
    wm_protocols,
    wm_delete_window,
    utf8_string,
    net_wm_name,
    net_wm_icon_name,
    net_wm_icon,
    net_wm_pid,
    wm_state,
    net_wm_state,
    net_wm_state_hidden,
    atom_count
};
inline constexpr std::array<const char*, atom_count> atom_names{
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "UTF8_STRING", "_NET_WM_NAME",  "_NET_WM_ICON_NAME",
    "_NET_WM_ICON", "_NET_WM_PID",      "WM_STATE",    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"};

// The window's image: in a segment shared with the server, or in Xlib's own memory, whose
// words go through the connection.
using WindowImage = std::variant<SharedImagePtr, ImagePtr>;

struct Shell {
    DisplayPtr display;
    ::Window window = 0;
    Colormap colormap = 0; // a DirectColor visual's identity ramp; 0 for TrueColor
    Visual* visual = nullptr;
    int depth = 0;
    PixelFormat format{};
    std::array<Atom, atom_count> atoms{};
    Pixmap icon_pixmap = 0; // named in WM_HINTS, so it lives as long as the window
    std::vector<Cursor> cursors;
    WindowImage image;
    PresentTargetPtr present; // none: pictures are put into the window itself
    bool put_pending = false; // the server has not yet said it finished reading the segment
    int completion_type = 0;  // that event's type, once a segment has been attached
    WindowSize size{};
    Keys keys;
    bool* close_request = nullptr; // the window's, which outlives the shell
    // What the window's events and properties say of whether it can be seen.
    bool mapped = true; // asked for at opening; the window manager may still hold it back
    bool iconic = false;
    bool hidden = false;
    bool obscured = false;
    bool destroyed = false; // by another client: the next request on it fails, and says so

    ~Shell() {
        if (!display) return;
        present.reset();
        for (Cursor c : cursors)
            if (c) XFreeCursor(display.get(), c);
        image = ImagePtr{};
        if (icon_pixmap) XFreePixmap(display.get(), icon_pixmap);
        if (window) XDestroyWindow(display.get(), window);
        if (colormap) XFreeColormap(display.get(), colormap);
    }
};

// Read when a window's image is made; only tests and benchmarks change them.
extern SharedMemoryUse shared_memory_use;
extern PresentUse present_use;

} // namespace x11
