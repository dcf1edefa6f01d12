#pragma once
// What the compositor offers, bound at the lower of the version offered and the one the
// shell needs.
#include <cstdint>

struct wl_seat_listener;

#include "window/wayland/outputs.h"
#include "window/wayland/owned.h"

struct Globals {
    Owned<wl_registry> registry;
    Owned<wl_compositor> compositor;
    Owned<wl_shm> shm;
    Owned<xdg_wm_base> wm_base;
    Owned<wl_seat> seat;                           // none on a compositor without input
    Owned<zxdg_decoration_manager_v1> decorations; // none where decorations are the client's
    Owned<wp_viewporter> viewporter;               // none on an older compositor
    Owned<wp_fractional_scale_manager_v1> fractional_scales; // likewise
    std::uint32_t compositor_version = 0; // the version wl_compositor is bound at
    bool shm_xrgb8888 = false;            // wl_shm lists the format
    // The shell's listener for the seat, attached when the seat is bound, whenever that is.
    const wl_seat_listener* seat_listener = nullptr;
    void* seat_data = nullptr;
    Outputs outputs; // every output, also those added later
};

// Binds the globals (one round trip; a seat and outputs also when announced later, outputs
// withdrawn), each listened to from the dispatch that binds it: wl_shm's formats,
// xdg_wm_base's pings, the seat's capabilities (`seat_listener`), the outputs' scales. A
// second round trip brings those events. Throws Failure when wl_compositor (version 4, for
// damage in buffer pixels), wl_shm, XRGB8888 or xdg_wm_base is missing. `globals` must stay
// where it is while listeners run, since they write into it.
void bind_globals(wl_display* display, Globals& globals);
