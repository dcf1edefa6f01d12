#include "window/wayland/globals.h"

#include <algorithm>
#include <cstring>
#include <wayland-client.h>

#include "base/failure.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "window/wayland/events.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The version of each interface whose requests and events the shell uses: damage_buffer
// came with wl_compositor 4, wl_seat's release with 5; nothing later than xdg_wm_base 1.
constexpr std::uint32_t compositor_version = 4;
constexpr std::uint32_t shm_version = 1;
constexpr std::uint32_t wm_base_version = 1;
constexpr std::uint32_t seat_version = 5;
constexpr std::uint32_t decoration_version = 1;
constexpr std::uint32_t viewporter_version = 1;
constexpr std::uint32_t fractional_scale_version = 1;

void shm_format(void* data, wl_shm*, std::uint32_t format) {
    if (format == WL_SHM_FORMAT_XRGB8888) static_cast<Globals*>(data)->shm_xrgb8888 = true;
}

const wl_shm_listener shm_listener{.format = shm_format};

void wm_base_ping(void*, xdg_wm_base* wm_base, std::uint32_t serial) {
    xdg_wm_base_pong(wm_base, serial);
}

const xdg_wm_base_listener wm_base_listener{.ping = wm_base_ping};

// True when this one is bound: the first one offered, unless the connection broke (which the
// next dispatch reports).
template <typename T>
bool bind(Owned<T>& held, wl_registry* registry, std::uint32_t name, const wl_interface& interface,
          std::uint32_t offered, std::uint32_t needed) {
    if (held) return false;
    held.reset(
        static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, needed))));
    return held != nullptr;
}

void registry_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto& g = *static_cast<Globals*>(data);
    const auto is = [&](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    // Each listener is attached here, in the dispatch that binds its object: events the
    // object sends at once (formats, capabilities, pings) are not to be missed, however the
    // compositor's announcements are split between reads.
    if (is(wl_compositor_interface)) {
        if (bind(g.compositor, registry, name, wl_compositor_interface, version,
                 compositor_version))
            g.compositor_version = std::min(version, compositor_version);
    } else if (is(wl_shm_interface)) {
        if (bind(g.shm, registry, name, wl_shm_interface, version, shm_version))
            wl_shm_add_listener(g.shm.get(), &shm_listener, &g);
    } else if (is(xdg_wm_base_interface)) {
        if (bind(g.wm_base, registry, name, xdg_wm_base_interface, version, wm_base_version))
            xdg_wm_base_add_listener(g.wm_base.get(), &wm_base_listener, nullptr);
    } else if (is(wl_seat_interface)) {
        if (bind(g.seat, registry, name, wl_seat_interface, version, seat_version) &&
            g.seat_listener)
            wl_seat_add_listener(g.seat.get(), g.seat_listener, g.seat_data);
    } else if (is(wp_viewporter_interface))
        bind(g.viewporter, registry, name, wp_viewporter_interface, version, viewporter_version);
    else if (is(wp_fractional_scale_manager_v1_interface))
        bind(g.fractional_scales, registry, name, wp_fractional_scale_manager_v1_interface, version,
             fractional_scale_version);
    else if (is(zxdg_decoration_manager_v1_interface))
        bind(g.decorations, registry, name, zxdg_decoration_manager_v1_interface, version,
             decoration_version);
    else if (is(wl_output_interface))
        add_output(g.outputs, registry, name, version);
}

void registry_global_remove(void* data, wl_registry*, std::uint32_t name) {
    // An output that goes away no longer counts towards the scale; a seat that goes away
    // changes nothing the shell relies on.
    remove_output(static_cast<Globals*>(data)->outputs, name);
}

const wl_registry_listener registry_listener{
    .global = registry_global,
    .global_remove = registry_global_remove,
};

} // namespace

void bind_globals(wl_display* display, Globals& globals) {
    globals.registry.reset(wl_display_get_registry(display));
    if (!globals.registry) connection_broke(display);
    wl_registry_add_listener(globals.registry.get(), &registry_listener, &globals);
    round_trip(display);
    if (!globals.compositor) throw Failure("the Wayland compositor offers no wl_compositor");
    // Damage in buffer pixels came with version 4; without it the pictures' damage would be
    // a protocol error once the window is open.
    if (globals.compositor_version < compositor_version)
        throw Failure("the Wayland compositor's wl_compositor is older than version 4");
    if (!globals.shm) throw Failure("the Wayland compositor offers no wl_shm");
    if (!globals.wm_base) throw Failure("the Wayland compositor offers no xdg_wm_base");
    // The objects just bound tell what they are only now: wl_shm its formats, the seat
    // whether it has a keyboard, the outputs their scales.
    round_trip(display);
    if (!globals.shm_xrgb8888) throw Failure("the Wayland compositor's wl_shm offers no XRGB8888");
}
