#include "window/wayland/toplevel.h"

#include <cstdio>
#include <cstdlib>
#include <libdecor.h>
#include <memory>
#include <wayland-client.h>

#include "base/failure.h"
#include "base/one_line.h"
#include "window/wayland/events.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The desktop entry's id, so that docks and task switchers find the icon.
constexpr const char* app_id = TESSALINE_APP_ID;

// The close request is received, and changes nothing.
void note_close_request(Toplevel& t) {
    *t.close_request = true;
}

// The surface stays at its fixed size whatever the configure suggests; it is acknowledged
// once the dispatch that brought it is over, with any that came after it.
void desktop_surface_configure(void* data, xdg_surface*, std::uint32_t serial) {
    auto& t = *static_cast<Toplevel*>(data);
    t.unacknowledged = serial;
    t.configured = true;
}
const xdg_surface_listener desktop_surface_listener{.configure = desktop_surface_configure};

void toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void toplevel_close(void* data, xdg_toplevel*) {
    note_close_request(*static_cast<Toplevel*>(data));
}
void toplevel_configure_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevel_wm_capabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevel_listener{
    .configure = toplevel_configure,
    .close = toplevel_close,
    .configure_bounds = toplevel_configure_bounds,
    .wm_capabilities = toplevel_wm_capabilities,
};

void decoration_configure(void*, zxdg_toplevel_decoration_v1*, std::uint32_t) {}
const zxdg_toplevel_decoration_v1_listener decoration_listener{.configure = decoration_configure};

void decorated_by_compositor(Toplevel& t, const Globals& globals, const char* title) {
    t.desktop_surface.reset(xdg_wm_base_get_xdg_surface(globals.wm_base.get(), t.surface));
    xdg_surface_add_listener(t.desktop_surface.get(), &desktop_surface_listener, &t);
    t.toplevel.reset(xdg_surface_get_toplevel(t.desktop_surface.get()));
    xdg_toplevel_add_listener(t.toplevel.get(), &toplevel_listener, &t);
    xdg_toplevel_set_title(t.toplevel.get(), title);
    xdg_toplevel_set_app_id(t.toplevel.get(), app_id);
    // Minimum and maximum alike: tiling compositors float the window.
    xdg_toplevel_set_min_size(t.toplevel.get(), t.width, t.height);
    xdg_toplevel_set_max_size(t.toplevel.get(), t.width, t.height);
    t.decoration.reset(zxdg_decoration_manager_v1_get_toplevel_decoration(globals.decorations.get(),
                                                                          t.toplevel.get()));
    zxdg_toplevel_decoration_v1_add_listener(t.decoration.get(), &decoration_listener, nullptr);
    zxdg_toplevel_decoration_v1_set_mode(t.decoration.get(),
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    wl_surface_commit(t.surface);
}

// libdecor reports its errors without saying for which context; there is only ours.
void decor_error(libdecor*, libdecor_error, const char* message) {
    std::fprintf(stderr, "tessaline: window decorations: %s\n",
                 one_line(message ? message : "").c_str());
    std::_Exit(1);
}

// True when another of the window's events was read and waits on its queue. xdg_toplevel's
// events are its configure, which comes before the xdg_surface configure that acknowledges
// this one with it, and close, which this window ignores: a configure followed by a close
// alone waits for the next configure to be acknowledged.
bool configure_waits(const Toplevel& t) {
    if (wl_display_prepare_read_queue(t.display, t.configures.get()) != 0) return true;
    wl_display_cancel_read(t.display);
    return false;
}

void frame_configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    auto& t = *static_cast<Toplevel*>(data);
    if (!t.configured) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(libdecor_frame_get_xdg_surface(frame)),
                           t.configures.get());
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(libdecor_frame_get_xdg_toplevel(frame)),
                           t.configures.get());
    }
    // libdecor acknowledges a configure only by committing it, which redraws the title bar
    // whenever the state changes (activated or not): of a run, only the last is committed.
    if (configure_waits(t)) return;
    // The content stays at its fixed size whatever the configuration suggests.
    const std::unique_ptr<libdecor_state, void (*)(libdecor_state*)> state(
        libdecor_state_new(t.width, t.height), libdecor_state_free);
    libdecor_frame_commit(frame, state.get(), configuration);
    t.configured = true;
}
void frame_close(libdecor_frame*, void* data) {
    note_close_request(*static_cast<Toplevel*>(data));
}
void frame_commit(libdecor_frame*, void* data) {
    wl_surface_commit(static_cast<Toplevel*>(data)->surface);
}
void frame_dismiss_popup(libdecor_frame*, const char*, void*) {}

// libdecor's tables end in reserved slots, which stay empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
libdecor_interface decor_interface{.error = decor_error};
libdecor_frame_interface frame_interface{
    .configure = frame_configure,
    .close = frame_close,
    .commit = frame_commit,
    .dismiss_popup = frame_dismiss_popup,
};
#pragma GCC diagnostic pop

void decorated_by_libdecor(Toplevel& t, wl_display* display, const char* title) {
    t.display = display;
    t.configures.reset(wl_display_create_queue(display));
    if (!t.configures) throw Failure("cannot make an event queue for the window");
    t.decor.reset(libdecor_new(display, &decor_interface));
    if (!t.decor) throw Failure("cannot start libdecor for the window's decorations");
    t.frame.reset(libdecor_decorate(t.decor.get(), t.surface, &frame_interface, &t));
    if (!t.frame) throw Failure("cannot decorate the window");
    libdecor_frame_set_title(t.frame.get(), title);
    libdecor_frame_set_app_id(t.frame.get(), app_id);
    libdecor_frame_set_min_content_size(t.frame.get(), t.width, t.height);
    libdecor_frame_set_max_content_size(t.frame.get(), t.width, t.height);
    libdecor_frame_unset_capabilities(
        t.frame.get(),
        static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
    libdecor_frame_map(t.frame.get());
}

} // namespace

void create_toplevel(Toplevel& toplevel, wl_display* display, const Globals& globals,
                     wl_surface* surface, const char* title, int width, int height,
                     bool& close_request) {
    toplevel.surface = surface;
    toplevel.close_request = &close_request;
    toplevel.width = width;
    toplevel.height = height;
    if (globals.decorations)
        decorated_by_compositor(toplevel, globals, title);
    else
        decorated_by_libdecor(toplevel, display, title);
}

void acknowledge_configure(Toplevel& toplevel) {
    if (!toplevel.unacknowledged) return; // libdecor's configures leave none
    xdg_surface_ack_configure(toplevel.desktop_surface.get(), *toplevel.unacknowledged);
    toplevel.unacknowledged.reset();
}
