#pragma once
// A private Wayland session for tests: weston's headless compositor with Xwayland, in a
// runtime directory of its own, ended by its process id when the session object goes.
#include <string>

#include "tests/support/process.h"

class WestonSession {
  public:
    // Starts the compositor and waits until it says which X display Xwayland listens on;
    // sets DISPLAY for this process. Throws, with the compositor's log, when it cannot.
    WestonSession();
    ~WestonSession(); // ends the compositor, which ends Xwayland, and removes its directory
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    const std::string& display() const { return display_; }

  private:
    void end();

    std::string runtime_dir_;
    ChildProcess compositor_;
    std::string display_;
};
