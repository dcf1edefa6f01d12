#pragma once
// What the compositor offers, bound at the lower of the version offered and the one the
// shell needs.
#include <cstdint>

#include "window/wayland/outputs.h"
#include "window/wayland/owned.h"

struct Globals {
    Owned<wl_registry> registry;
    Owned<wl_compositor> compositor;
    Owned<wl_shm> shm;
    Owned<xdg_wm_base> wm_base;
    Owned<wl_seat> seat;                           // none on a compositor without input
    Owned<zxdg_decoration_manager_v1> decorations; // none where decorations are the client's
    bool shm_xrgb8888 = false;                     // wl_shm lists the format
    Outputs outputs;                               // every output, also those added later
};

// Binds the globals (one round trip; outputs also when announced or withdrawn later) and listens to
// wl_shm's formats and xdg_wm_base's pings, which the next round trip brings. Throws Failure when
// wl_compositor, wl_shm or xdg_wm_base is missing. `globals` must stay where it is while listeners
// run, since they write into it.
void bind_globals(wl_display* display, Globals& globals);
