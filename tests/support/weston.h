#pragma once
// A private Wayland session for tests: weston's headless compositor, with Xwayland for X11
// clients or alone for Wayland ones, in a runtime directory of its own, ended by its process
// id when the session object goes.
#include <string>
#include <vector>

#include "tests/support/process.h"

// Which clients the session serves: X11 ones through Xwayland, or Wayland ones directly
// (pixman rendering, and the screenshooter allowed).
enum class WestonClients { xwayland, native };

class WestonSession {
  public:
    // Starts the compositor. With Xwayland, waits until it says which X display Xwayland
    // listens on and sets DISPLAY for this process; natively, waits for its socket. Throws,
    // with the compositor's log, when it cannot.
    explicit WestonSession(WestonClients clients = WestonClients::xwayland);
    ~WestonSession(); // ends the compositor, which ends Xwayland, and removes its directory
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    const std::string& display() const { return display_; }
    pid_t pid() const { return compositor_.pid; }
    // The environment changes (for start_process) that make a Wayland client of the session.
    std::vector<std::string> client_environment() const;
    // The output as a PNG file written by weston-screenshooter into `folder` (a native
    // session only); its path. Throws when no picture comes.
    std::string screenshot(const std::string& folder) const;

  private:
    void start_with_xwayland();
    void start_native();
    void end();

    std::string runtime_dir_;
    ChildProcess compositor_;
    std::string display_;
};
