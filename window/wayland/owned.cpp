#include "window/wayland/owned.h"

#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

void WaylandRelease::operator()(wl_buffer* p) const noexcept {
    wl_buffer_destroy(p);
}
void WaylandRelease::operator()(wl_callback* p) const noexcept {
    wl_callback_destroy(p);
}
void WaylandRelease::operator()(wl_compositor* p) const noexcept {
    wl_compositor_destroy(p);
}
void WaylandRelease::operator()(wl_display* p) const noexcept {
    wl_display_disconnect(p);
}
void WaylandRelease::operator()(wl_event_queue* p) const noexcept {
    wl_event_queue_destroy(p);
}
void WaylandRelease::operator()(wl_keyboard* p) const noexcept {
    // The release request exists from version 3; before it the proxy goes alone.
    if (wl_keyboard_get_version(p) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(p);
    else
        wl_keyboard_destroy(p);
}
void WaylandRelease::operator()(wl_output* p) const noexcept {
    if (wl_output_get_version(p) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(p);
    else
        wl_output_destroy(p);
}
void WaylandRelease::operator()(wl_registry* p) const noexcept {
    wl_registry_destroy(p);
}
void WaylandRelease::operator()(wl_seat* p) const noexcept {
    if (wl_seat_get_version(p) >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(p);
    else
        wl_seat_destroy(p);
}
void WaylandRelease::operator()(wl_shm* p) const noexcept {
    wl_shm_destroy(p);
}
void WaylandRelease::operator()(wl_shm_pool* p) const noexcept {
    wl_shm_pool_destroy(p);
}
void WaylandRelease::operator()(wl_surface* p) const noexcept {
    wl_surface_destroy(p);
}
void WaylandRelease::operator()(xdg_surface* p) const noexcept {
    xdg_surface_destroy(p);
}
void WaylandRelease::operator()(xdg_toplevel* p) const noexcept {
    xdg_toplevel_destroy(p);
}
void WaylandRelease::operator()(xdg_wm_base* p) const noexcept {
    xdg_wm_base_destroy(p);
}
void WaylandRelease::operator()(zxdg_decoration_manager_v1* p) const noexcept {
    zxdg_decoration_manager_v1_destroy(p);
}
void WaylandRelease::operator()(zxdg_toplevel_decoration_v1* p) const noexcept {
    zxdg_toplevel_decoration_v1_destroy(p);
}
void WaylandRelease::operator()(wp_viewporter* p) const noexcept {
    wp_viewporter_destroy(p);
}
void WaylandRelease::operator()(wp_viewport* p) const noexcept {
    wp_viewport_destroy(p);
}
void WaylandRelease::operator()(wp_fractional_scale_manager_v1* p) const noexcept {
    wp_fractional_scale_manager_v1_destroy(p);
}
void WaylandRelease::operator()(wp_fractional_scale_v1* p) const noexcept {
    wp_fractional_scale_v1_destroy(p);
}
void WaylandRelease::operator()(xkb_context* p) const noexcept {
    xkb_context_unref(p);
}
void WaylandRelease::operator()(xkb_keymap* p) const noexcept {
    xkb_keymap_unref(p);
}
void WaylandRelease::operator()(xkb_state* p) const noexcept {
    xkb_state_unref(p);
}
void WaylandRelease::operator()(libdecor* p) const noexcept {
    libdecor_unref(p);
}
void WaylandRelease::operator()(libdecor_frame* p) const noexcept {
    libdecor_frame_unref(p);
}

Mapping& Mapping::operator=(Mapping&& other) noexcept {
    std::swap(address, other.address);
    std::swap(size, other.size);
    return *this;
}
Mapping::~Mapping() {
    if (address) munmap(address, size);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
}
FileDescriptor::~FileDescriptor() {
    if (fd >= 0) close(fd);
}
