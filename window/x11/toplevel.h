#pragma once
// The window and what window managers and desktops read of it: its size, title, class,
// process and host, icons, hints and protocols; the cursors; and the properties they write
// back, which say whether it can be seen.
#include <span>

#include "window/x11/shell_state.h"

namespace x11 {

// A top-level window of the client size, centred where the screen allows, black until the
// first picture, asking for keys, buttons and structure changes.
void create_window(Shell& shell, unsigned long width, unsigned long height);
// What every window manager reads: the title, the fixed size and the class.
void set_name_and_size_hints(Shell& shell, const char* title, unsigned long width,
                             unsigned long height);
// What desktops read besides: the process and host, the title as UTF-8, and the icons.
void set_desktop_properties(Shell& shell, const char* title, std::span<const WindowIcon> icons);
// The icon of the hints' size as a pixmap of the window's depth, where there is one.
void create_icon_pixmap(Shell& shell, std::span<const WindowIcon> icons);
void set_wm_hints(Shell& shell);
void set_protocols(Shell& shell);
void load_cursors(Shell& shell);
void map_window(Shell& shell);

// The window manager's close request: a WM_PROTOCOLS message naming WM_DELETE_WINDOW.
bool is_close_request(const Shell& shell, const XClientMessageEvent& message);
// The window manager's state for the window (iconic in WM_STATE), and the desktop's (hidden
// in _NET_WM_STATE), read again after either changes.
void read_wm_state(Shell& shell);
void read_net_wm_state(Shell& shell);

} // namespace x11
