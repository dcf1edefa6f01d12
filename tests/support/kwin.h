#pragma once
// A private KWin session for tests: KWin's virtual (headless) backend on one output of
// 1920x1200 logical pixels at any scale, with a session bus of its own, in a runtime
// directory of its own. KWin and the bus are this process's own children, ended by their
// process ids when the session object goes (and with this process, should it die).
#include <string>
#include <vector>

#include "render/canvas.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

class KwinSession {
  public:
    // Starts the bus, then KWin at `scale` (such as "1.5"), and waits for KWin's socket.
    // Throws, with what they printed, when either does not start.
    explicit KwinSession(const std::string& scale);
    ~KwinSession();
    KwinSession(const KwinSession&) = delete;
    KwinSession& operator=(const KwinSession&) = delete;

    // The environment changes (for start_process) that make a Wayland client of the session.
    std::vector<std::string> client_environment() const;
    // Holds a key (a Linux input event code, such as 1 for Escape) down through KWin's fake
    // input until the returned helper is ended; waits until KWin has taken the press.
    ChildProcess hold_key(int code) const;

    // KWin's picture of its active window at the output's resolution, without decoration,
    // through its screenshot interface (tests/kwin_screenshot.cpp): as many whole rows as
    // KWin sent (KWin 5.27 leaves out the last few hundred bytes). Throws when it sends
    // nothing or a picture of another format.
    CanvasPtr screenshot_of_active_window() const;

  private:
    void end();

    TempDir dir_{"tessaline-kwin"};
    std::string runtime_dir_;
    ChildProcess bus_;
    std::string bus_address_;
    ChildProcess compositor_;
};
