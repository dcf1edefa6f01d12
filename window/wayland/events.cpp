#include "window/wayland/events.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <string>
#include <wayland-client.h>

#include "base/failure.h"
#include "window/wayland/library_log.h"
#include "window/wayland/owned.h"

void connection_broke(wl_display* display) {
    if (wl_display_get_error(display) == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        throw Failure("the Wayland compositor reported protocol error " + std::to_string(code) +
                      " on " + (interface ? interface->name : "an unknown interface") + " " +
                      std::to_string(id));
    }
    throw Failure("lost the connection to the Wayland compositor");
}

namespace {

// Sends the queued requests, or as many as the socket takes now; true when some are left.
bool flush(wl_display* display) {
    if (wl_display_flush(display) >= 0) return false;
    if (errno == EAGAIN) return true;
    connection_broke(display);
}

void dispatch_pending(wl_display* display, wl_event_queue* later) {
    if (wl_display_dispatch_pending(display) < 0) connection_broke(display);
    if (later && wl_display_dispatch_queue_pending(display, later) < 0) connection_broke(display);
}

} // namespace

void dispatch_events(wl_display* display, int timeout_ms, wl_event_queue* later) {
    // Events already read but not yet dispatched go first, those a round trip left on
    // `later` too; reading waits until none are left.
    do dispatch_pending(display, later);
    while (wl_display_prepare_read(display) != 0);
    const bool unsent = flush(display);
    pollfd watch{wl_display_get_fd(display), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)),
                 0};
    timespec wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    const int ready = ppoll(&watch, 1, timeout_ms < 0 ? nullptr : &wait, nullptr);
    if (ready > 0 && (watch.revents & (POLLIN | POLLHUP | POLLERR))) {
        if (wl_display_read_events(display) < 0) connection_broke(display);
    } else {
        wl_display_cancel_read(display);
        if (ready < 0 && errno != EINTR) connection_broke(display);
    }
    dispatch_pending(display, later);
    if (ready > 0 && (watch.revents & POLLOUT)) flush(display);
    forget_library_line();
}

namespace {

void sync_callback_done(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener sync_callback_listener{.done = sync_callback_done};

} // namespace

void round_trip(wl_display* display, wl_event_queue* later) {
    bool done = false;
    const Owned<wl_callback> callback(wl_display_sync(display));
    if (!callback) connection_broke(display);
    wl_callback_add_listener(callback.get(), &sync_callback_listener, &done);
    while (!done) dispatch_events(display, -1, later);
}
