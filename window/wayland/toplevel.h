#pragma once
// The window's role: an xdg_toplevel of fixed size with its title and app id, decorated by
// the compositor where it offers xdg-decoration, otherwise by libdecor's frame.
#include <cstdint>
#include <optional>
#include <string>

#include "window/wayland/globals.h"

struct Toplevel {
    wl_surface* surface = nullptr; // the surface whose role this is (not owned)
    // Decorated by the compositor: our own xdg objects.
    Owned<xdg_surface> desktop_surface;
    Owned<xdg_toplevel> toplevel;
    Owned<zxdg_toplevel_decoration_v1> decoration;
    // Decorated by libdecor, which holds the xdg objects itself. From the first configure
    // on, their events go to a queue of their own, dispatched after the others of each read
    // (keys first), so that a configure can see whether another is waiting behind it.
    wl_display* display = nullptr;
    Owned<wl_event_queue> configures;
    Owned<libdecor> decor;
    Owned<libdecor_frame> frame;
    int width = 0; // the surface's fixed size
    int height = 0;
    bool configured = false;                     // the first configure has come
    std::optional<std::uint32_t> unacknowledged; // the last configure's serial, until acknowledged
    bool* close_request = nullptr; // set by the close request, and outlives the toplevel
};

// Gives `surface` its role; the first configure comes with later events, and nothing may be
// shown before it. `toplevel` must stay where it is while listeners run.
void create_toplevel(Toplevel& toplevel, wl_display* display, const Globals& globals,
                     wl_surface* surface, const char* title, int width, int height,
                     bool& close_request);

// Acknowledges the last configure the compositor sent, if it is not yet: every configure
// that came before it is acknowledged with it, so a run of them costs one request. Called
// after each dispatch. (libdecor acknowledges its own configures as they come.)
void acknowledge_configure(Toplevel& toplevel);
