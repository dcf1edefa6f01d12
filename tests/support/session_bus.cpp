#include "tests/support/session_bus.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "tests/support/wait.h"

using namespace std::chrono_literals;

SessionBus start_session_bus(const std::string& runtime_dir) {
    SessionBus bus;
    bus.daemon =
        start_process({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"},
                      {"XDG_RUNTIME_DIR=" + runtime_dir});
    const bool up = wait_until("the session bus's address", 10s, [&] {
        bus.address = read_file(bus.daemon.out_path);
        return bus.address.ends_with('\n') || wait_process(bus.daemon, 0ms).has_value();
    });
    if (!up || !bus.address.ends_with('\n')) {
        const std::string why = read_file(bus.daemon.err_path);
        end_process(bus.daemon, 5s);
        throw std::runtime_error("the session bus did not start: " + why);
    }
    bus.address.pop_back();
    return bus;
}

void wait_for_compositor_socket(ChildProcess& compositor, const std::string& name,
                                const std::string& socket) {
    bool ended = false;
    const bool listening = wait_until(
        name + "'s socket", 30s,
        [&] {
            ended = wait_process(compositor, 0ms).has_value();
            return ended || std::filesystem::exists(socket);
        },
        10ms);
    if (!listening || ended)
        throw std::runtime_error(name + " did not start" + (ended ? " (it ended)" : "") + ": " +
                                 read_file(compositor.err_path));
}
