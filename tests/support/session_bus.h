#pragma once
// What a desktop compositor's session needs around it in a test: a session bus of its own
// (dbus-daemon), for compositors that take their settings and offer their interfaces there,
// started here rather than by dbus-run-session, which would leave the compositor and the bus
// running once it ended; and the wait for the compositor's socket.
#include <string>

#include "tests/support/process.h"

struct SessionBus {
    ChildProcess daemon; // ended by its process id with the object
    std::string address; // for DBUS_SESSION_BUS_ADDRESS
};

// Starts the bus with its socket in `runtime_dir` and waits for its address. Throws, with
// what it printed, when it does not start.
SessionBus start_session_bus(const std::string& runtime_dir);

// Waits (30 s at most) until the compositor `name` has made its Wayland socket `socket`.
// Throws, with what it printed, when it ends first or does not make it.
void wait_for_compositor_socket(ChildProcess& compositor, const std::string& name,
                                const std::string& socket);
