#pragma once
// Readings of libwayland's own log of a client's connection (WAYLAND_DEBUG=1 on its standard
// error).
#include <string>
#include <vector>

// The compositor's pings to xdg_wm_base, each with whether a pong of its serial follows it.
struct Ping {
    std::string serial;
    bool answered;
};
inline std::vector<Ping> pings_in(const std::string& log) {
    std::vector<Ping> pings;
    const std::string ping = ".ping(";
    for (std::size_t at = log.find(ping); at != std::string::npos; at = log.find(ping, at + 1)) {
        const std::size_t line = log.rfind('\n', at) + 1; // npos + 1: the first line
        if (log.substr(line, at - line).find("xdg_wm_base@") == std::string::npos) continue;
        const std::size_t end = log.find(')', at);
        const std::string serial = log.substr(at + ping.size(), end - at - ping.size());
        pings.push_back({serial, log.find(".pong(" + serial + ")", end) != std::string::npos});
    }
    return pings;
}
