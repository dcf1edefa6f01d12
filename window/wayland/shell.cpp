// The window shell on Wayland: connect and bind, give the surface its role, then paced
// presentation into shared-memory buffers, one commit per frame callback, with the key
// table kept from wl_keyboard's events.
#include "window/wayland/shell.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <wayland-client.h>

#include "base/failure.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "window/wayland/buffers.h"
#include "window/wayland/events.h"
#include "window/wayland/globals.h"
#include "window/wayland/keyboard.h"
#include "window/wayland/library_log.h"
#include "window/wayland/shell_seams.h"
#include "window/wayland/toplevel.h"

namespace wayland {

// Declared in the order of their making, so that each goes before what it was made from,
// and the connection last.
struct Shell {
    Owned<wl_display> display;
    Globals globals;
    Owned<wl_surface> surface;
    // Where the compositor offers both, pictures are painted at its preferred scale and shown
    // at buffer scale 1 through a viewport of the window's size; elsewhere at the outputs'
    // whole scale.
    Owned<wp_viewport> viewport;
    Owned<wp_fractional_scale_v1> fractional_scale;
    std::uint32_t preferred_scale = 0; // in 120ths; 0 until the compositor says
    Toplevel toplevel;
    Owned<wl_keyboard> keyboard_device;
    Keyboard keyboard;
    BufferPool pool;
    const ShmBuffer* on_screen = nullptr; // the buffer last committed, one of the pool's
    Owned<wl_callback> frame_callback;    // held from a commit until the compositor's go-ahead
    WindowSize size{};
    std::string listener_failure; // what a listener could not do, thrown after dispatching
};

} // namespace wayland

template <> void DeleteOpaque<wayland::Shell>::operator()(wayland::Shell* shell) const noexcept {
    delete shell;
}

namespace wayland {

namespace {

FractionalScaleUse fractional_scale_use = FractionalScaleUse::when_offered;

// After every dispatch: throws what a listener met, since listeners cannot throw themselves,
// and acknowledges the configures that came.
void settle(Shell& shell) {
    if (!shell.listener_failure.empty()) throw Failure(shell.listener_failure);
    acknowledge_configure(shell.toplevel);
}

void dispatch(Shell& shell, int timeout_ms) {
    dispatch_events(shell.display.get(), timeout_ms, shell.toplevel.configures.get());
    settle(shell);
}

// Dispatches until `ready` holds; false when a key event came first, which ends the wait so
// that the loop sees the key (Escape) before it paints again.
template <typename Ready> bool wait_for(Shell& shell, Ready ready) {
    while (!ready()) {
        dispatch(shell, -1);
        if (shell.keyboard.keys.changed) return false;
    }
    return true;
}

void keyboard_keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                     std::uint32_t size) {
    auto& shell = *static_cast<Shell*>(data);
    const FileDescriptor held(fd);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) return;
    try {
        load_keymap(shell.keyboard, read_keymap(fd, size));
    } catch (const Failure& failure) {
        shell.listener_failure = failure.what();
    }
}

std::span<const std::uint32_t> keys_of(const wl_array* keys) {
    return {static_cast<const std::uint32_t*>(keys->data), keys->size / sizeof(std::uint32_t)};
}

void keyboard_enter(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array* keys) {
    keyboard_entered(static_cast<Shell*>(data)->keyboard, keys_of(keys));
}
void keyboard_leave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
    keyboard_left(static_cast<Shell*>(data)->keyboard);
}
void keyboard_key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                  std::uint32_t state) {
    key_changed(static_cast<Shell*>(data)->keyboard, key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
}
void keyboard_modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                        std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    modifiers_changed(static_cast<Shell*>(data)->keyboard, depressed, latched, locked, group);
}
void keyboard_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener keyboard_listener{
    .keymap = keyboard_keymap,
    .enter = keyboard_enter,
    .leave = keyboard_leave,
    .key = keyboard_key,
    .modifiers = keyboard_modifiers,
    .repeat_info = keyboard_repeat_info,
};

// The seat's keyboard comes and goes with its capabilities; pointer and touch are not asked
// for.
void seat_capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto& shell = *static_cast<Shell*>(data);
    const bool has_keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (has_keyboard && !shell.keyboard_device) {
        shell.keyboard_device.reset(wl_seat_get_keyboard(seat));
        wl_keyboard_add_listener(shell.keyboard_device.get(), &keyboard_listener, &shell);
    } else if (!has_keyboard && shell.keyboard_device) {
        shell.keyboard_device.reset();
        keyboard_left(shell.keyboard);
    }
}
void seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener{.capabilities = seat_capabilities, .name = seat_name};

void frame_callback_done(void* data, wl_callback*, std::uint32_t) {
    static_cast<Shell*>(data)->frame_callback.reset();
}
const wl_callback_listener frame_callback_listener{.done = frame_callback_done};

// Which outputs the surface is on sets the scale its pictures are painted at.
void surface_enter(void* data, wl_surface*, wl_output* output) {
    surface_on_output(static_cast<Shell*>(data)->globals.outputs, output, true);
}
void surface_leave(void* data, wl_surface*, wl_output* output) {
    surface_on_output(static_cast<Shell*>(data)->globals.outputs, output, false);
}
const wl_surface_listener surface_listener{.enter = surface_enter, .leave = surface_leave};

void fractional_scale_preferred_scale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    static_cast<Shell*>(data)->preferred_scale = scale;
}
const wp_fractional_scale_v1_listener fractional_scale_listener{
    .preferred_scale = fractional_scale_preferred_scale,
};

// Pictures of the window's shape at any size, which the viewport shows at the window's size.
void check_shape(const WindowSize& window, std::size_t width, std::size_t height) {
    if (width == 0 || width * window.height != height * window.width)
        throw Failure("a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                      " is not of the window's shape " + std::to_string(window.width) + "x" +
                      std::to_string(window.height));
}

// The surface gets a viewport of the window's size and a fractional scale, where the
// compositor offers both.
void scale_fractionally(Shell& shell, unsigned long width, unsigned long height) {
    const Globals& globals = shell.globals;
    if (!globals.viewporter || !globals.fractional_scales ||
        fractional_scale_use == FractionalScaleUse::never)
        return;
    wl_surface* surface = shell.surface.get();
    shell.viewport.reset(wp_viewporter_get_viewport(globals.viewporter.get(), surface));
    shell.fractional_scale.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
        globals.fractional_scales.get(), surface));
    if (!shell.viewport || !shell.fractional_scale) connection_broke(shell.display.get());
    wp_fractional_scale_v1_add_listener(shell.fractional_scale.get(), &fractional_scale_listener,
                                        &shell);
    wp_viewport_set_destination(shell.viewport.get(), static_cast<std::int32_t>(width),
                                static_cast<std::int32_t>(height));
}

// The buffer scale of a picture painted at `scale` without a viewport: that whole scale, when
// the picture is the window's size at it.
std::int32_t buffer_scale_of(const WindowSize& window, std::size_t width, std::size_t height,
                             Scale scale) {
    const auto whole = static_cast<std::size_t>(scale.numerator);
    if (scale.denominator != 1 || scale.numerator < 1 || width != whole * window.width ||
        height != whole * window.height)
        throw Failure("a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                      " at scale " + std::to_string(scale.numerator) + "/" +
                      std::to_string(scale.denominator) + " is not the window's " +
                      std::to_string(window.width) + "x" + std::to_string(window.height) +
                      " at a whole scale");
    return scale.numerator;
}

std::string compositor_name() {
    const char* socket = std::getenv("WAYLAND_SOCKET");
    if (socket && *socket) return "WAYLAND_SOCKET " + std::string(socket);
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return '"' + std::string(display ? display : "") + '"';
}

} // namespace

ShellPtr open_window(const char* title, unsigned long width, unsigned long height,
                     bool& close_request) {
    ShellPtr shell(new Shell);
    keep_library_log();
    shell->display.reset(wl_display_connect(nullptr));
    if (!shell->display)
        throw Failure("cannot connect to the Wayland compositor " + compositor_name());
    wl_display* display = shell->display.get();
    shell->globals.seat_listener = &seat_listener;
    shell->globals.seat_data = shell.get();
    bind_globals(display, shell->globals);

    shell->surface.reset(wl_compositor_create_surface(shell->globals.compositor.get()));
    if (!shell->surface) connection_broke(display);
    wl_surface_add_listener(shell->surface.get(), &surface_listener, shell.get());
    scale_fractionally(*shell, width, height);
    create_toplevel(shell->toplevel, display, shell->globals, shell->surface.get(), title,
                    static_cast<int>(width), static_cast<int>(height), close_request);
    // The compositor's first answers (the configure, the preferred scale) come before the
    // first picture is painted; a compositor that never configures leaves the first
    // presentation waiting, where Escape is heard.
    round_trip(display, shell->toplevel.configures.get());
    settle(*shell);
    shell->size = {width, height};
    return shell;
}

WindowSize window_size(const Shell& shell) {
    return shell.size;
}

Scale window_scale(const Shell& shell) {
    // Until the compositor prefers a scale, pictures are painted at 1.
    if (shell.fractional_scale)
        return clamped_scale(shell.preferred_scale ? shell.preferred_scale : 120, 120);
    return {highest_scale(shell.globals.outputs), 1};
}

bool is_key_held(const Shell& shell, unsigned long keysym) {
    return key_held(shell.keyboard.keys, keysym);
}

void show_pixels(Shell& shell, Pacing& pacing, std::span<const std::uint32_t> pixels,
                 std::size_t width, std::size_t height, Scale picture_scale) {
    std::int32_t scale = 1;
    if (shell.viewport)
        check_shape(shell.size, width, height);
    else
        scale = buffer_scale_of(shell.size, width, height, picture_scale);
    // No commit before the first configure, nor before the compositor has taken the previous
    // one: the output's refresh sets the pace, and a hidden window, which gets no go-ahead,
    // costs nothing. A key event ends the wait: the call returns with nothing shown and no
    // pacing, so that the loop sees Escape at once; the picture it then paints is a later one.
    shell.keyboard.keys.changed = false;
    if (!wait_for(shell, [&] { return shell.toplevel.configured && !shell.frame_callback; }))
        return;

    // Only what changed since the picture on screen is damaged, so that the compositor
    // redraws little when little moves (in the last phase only the figures' poses change).
    // The picture on screen is the last committed buffer, which is not written until the
    // compositor releases it; it is read before the new picture is copied, as the free
    // buffer may be that one. A picture of another size (a new scale) is damaged whole, and
    // the buffer on screen, of the old size, may go from the pool now.
    const std::size_t words = width * height;
    std::optional<PixelBox> damage = PixelBox{0, 0, width, height};
    if (shell.on_screen && shell.on_screen->width == width && shell.on_screen->height == height)
        damage =
            changed_box({static_cast<const std::uint32_t*>(shell.on_screen->pixels.address), words},
                        pixels, width, height);
    else
        shell.on_screen = nullptr;
    // A compositor that keeps every buffer gets no more than the pool's bound: the picture
    // waits for a release as it waits for the go-ahead, and a key ends that wait the same way.
    // A picture equal to the one on screen needs no buffer.
    ShmBuffer* buffer = nullptr;
    if (damage && !wait_for(shell, [&] {
            buffer = free_buffer(shell.pool, shell.globals.shm.get(), width, height);
            return buffer != nullptr;
        }))
        return;
    pace(pacing);

    wl_surface* surface = shell.surface.get();
    // A picture equal to the one on screen is not copied: the commit keeps the buffer, and
    // only asks for the next frame callback.
    if (buffer) {
        // The picture's own size and scale: a picture painted before the scale changed is
        // still shown whole, at the scale it was painted for.
        fill_buffer(*buffer, pixels);
        shell.on_screen = buffer;
        wl_surface_attach(surface, buffer->buffer.get(), 0, 0);
        wl_surface_set_buffer_scale(surface, scale);
        wl_surface_damage_buffer(
            surface, static_cast<std::int32_t>(damage->x), static_cast<std::int32_t>(damage->y),
            static_cast<std::int32_t>(damage->width), static_cast<std::int32_t>(damage->height));
    }
    shell.frame_callback.reset(wl_surface_frame(surface));
    if (!shell.frame_callback) connection_broke(shell.display.get());
    wl_callback_add_listener(shell.frame_callback.get(), &frame_callback_listener, &shell);
    wl_surface_commit(surface);
    dispatch(shell, 0); // sends the picture, and handles the events that arrived meanwhile
}

unsigned long window_xid(const Shell&) {
    return 0;
}
void sync_window(Shell& shell) {
    round_trip(shell.display.get(), shell.toplevel.configures.get());
    settle(shell);
}

} // namespace wayland

void set_fractional_scale_use(FractionalScaleUse use) {
    wayland::fractional_scale_use = use;
}
