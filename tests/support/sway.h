#pragma once
// A private sway session for tests: sway's headless backend on one output of 1920x1200
// logical pixels (its physical pixels that many times its scale), in a
// runtime directory of its own, run as an unprivileged user (sway refuses root), with a
// virtual keyboard held for its whole life and, when asked, Xwayland. Everything it starts
// is ended by its process id when the session object goes.
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "render/canvas.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

struct SwayOptions {
    int scale = 1;         // HEADLESS-1's scale
    bool xwayland = false; // Xwayland started with the compositor, open to this process's user
};

// A window as sway's tree describes it. x, y, width and height are those of the window's
// own content on the output, without sway's border or title, in the output's logical
// pixels (its physical pixels divided by its scale).
struct SwayWindow {
    std::string app_id; // empty for X11 windows
    std::string name;   // the title
    std::string shell;  // "xdg_shell" or "xwayland"
    long pid = -1;
    bool floating = false;
    int x = 0, y = 0, width = 0, height = 0;

    bool operator==(const SwayWindow&) const = default;
};

class SwaySession {
  public:
    // Starts the compositor and waits until its sockets are there (and Xwayland answers).
    // Throws, with sway's log, when it cannot.
    explicit SwaySession(SwayOptions options = {});
    ~SwaySession(); // ends the key holder, the compositor and Xwayland, then the directory goes
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    const std::string& runtime_dir() const { return runtime_dir_; }
    const std::string& wayland_display() const { return wayland_display_; } // "wayland-1"
    const std::string& x_display() const { return x_display_; } // ":N", empty without Xwayland
    pid_t compositor_pid() const { return compositor_.pid; }
    pid_t xwayland_pid() const { return xwayland_pid_; } // -1 without Xwayland

    // The environment changes (for start_process) that make a client of this session:
    // its runtime directory and Wayland socket, and DISPLAY set to Xwayland or unset.
    std::vector<std::string> client_environment() const;
    // The same, set in this process (for shells opened by the test itself).
    void enter() const;

    // swaymsg's standard output; throws when swaymsg fails.
    std::string message(const std::vector<std::string>& args) const;
    // Every window in the tree, tiled and floating.
    std::vector<SwayWindow> windows() const;
    // The first window with this title in the tree now, if any.
    std::optional<SwayWindow> window_titled(const std::string& title) const;
    // The first window with this title, once there and settled: sway places a new window
    // in steps, so its facts count once two readings in a row agree (nothing after the
    // timeout).
    std::optional<SwayWindow> wait_for_window(const std::string& title,
                                              std::chrono::milliseconds timeout) const;
    // The physical pixels of an output of scale `scale` (0: HEADLESS-1's) in this rectangle of
    // logical pixels (so the canvas is scale times as wide and high), read through grim, as
    // opaque canvas words. Throws when grim fails.
    CanvasPtr screenshot(int x, int y, int width, int height, int scale = 0) const;
    // A second headless output, HEADLESS-2, of 1920x1200 pixels at scale 1, to the right of
    // HEADLESS-1. Throws when sway cannot make it.
    void add_output() const;
    // The whole output as a PNG file (to look at).
    void screenshot_png(const std::string& path) const;
    // Holds a key (an XKB key name, "Escape") on a virtual keyboard until the returned
    // process is ended.
    ChildProcess hold_key(const std::string& key) const;
    // The close request sway sends when the user closes a window: swaymsg's kill.
    void request_close(const std::string& app_id) const;
    // Ends the compositor at once (SIGKILL), as a crash would.
    void kill_compositor();

  private:
    void end();

    TempDir dir_; // the runtime directory, removed after everything in the session has ended
    std::string runtime_dir_;
    ChildProcess compositor_;
    ChildProcess keyboard_; // a virtual keyboard, so that the seat has one
    std::string wayland_display_;
    std::string ipc_socket_;
    std::string x_display_;
    pid_t xwayland_pid_ = -1;
    int scale_ = 1;
};
