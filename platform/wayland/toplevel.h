#pragma once
// The window's role: an xdg_toplevel of fixed size with its title and app id, decorated by
// the compositor where it offers xdg-decoration, otherwise by libdecor's frame.
#include <string>

#include "platform/wayland/globals.h"

struct Toplevel {
    // Decorated by the compositor: our own xdg objects.
    Owned<xdg_surface> surface;
    Owned<xdg_toplevel> toplevel;
    Owned<zxdg_toplevel_decoration_v1> decoration;
    // Decorated by libdecor, which holds the xdg objects itself.
    Owned<libdecor> decor;
    Owned<libdecor_frame> frame;
    wl_surface* content = nullptr; // the surface whose role this is (not owned)
    int width = 0;                 // the content's fixed size
    int height = 0;
    bool configured = false; // the first configure has come and been acknowledged
    bool close_request = false;
};

// Gives `content` its role and waits for the first configure. `toplevel` must stay where it
// is while listeners run. Throws Failure when the connection breaks meanwhile.
void create_toplevel(Toplevel& toplevel, wl_display* display, const Globals& globals,
                     wl_surface* content, const char* title, int width, int height);
