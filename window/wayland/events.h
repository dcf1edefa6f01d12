#pragma once
// Waiting for the compositor's events and handing them to their listeners, on the display's
// default queue. A lost connection or a protocol error ends the wait with a Failure.
struct wl_display;

// Sends what is queued, waits up to `timeout_ms` (-1: for ever, 0: not at all) for events,
// reads them and dispatches every event read.
void dispatch_events(wl_display* display, int timeout_ms);

// Sends what is queued and dispatches until the compositor has handled it all.
void round_trip(wl_display* display);

// Throws the Failure that says why the connection broke: the interface a protocol error
// names, or the lost connection.
[[noreturn]] void connection_broke(wl_display* display);
