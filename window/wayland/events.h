#pragma once
// Waiting for the compositor's events and handing them to their listeners, on the display's
// default queue and on `later`, a queue of events that go after those of the same read. A
// lost connection or a protocol error ends the wait with a Failure.
struct wl_display;
struct wl_event_queue;

// Sends what is queued, waits up to `timeout_ms` (-1: for ever, 0: not at all) for events,
// reads them and dispatches every event read: the default queue's, then `later`'s.
void dispatch_events(wl_display* display, int timeout_ms, wl_event_queue* later = nullptr);

// Sends what is queued and dispatches until the compositor has handled it all.
void round_trip(wl_display* display, wl_event_queue* later = nullptr);

// Throws the Failure that says why the connection broke: the interface a protocol error
// names, or the lost connection.
[[noreturn]] void connection_broke(wl_display* display);
