#pragma once
// A private GNOME session for tests: mutter headless on one virtual monitor, with a session
// bus, PipeWire and WirePlumber of its own (its screen casts), in a runtime directory of its
// own. All are this process's children, ended by their process ids when the session object
// goes (and with this process, should it die). Keys, the pointer and pictures of the monitor
// go through mutter's remote desktop and screen cast interfaces (tests/mutter_remote.cpp).
#include <string>
#include <vector>

#include "render/canvas.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

class MutterSession {
  public:
    // Starts the bus, PipeWire, WirePlumber, then mutter on a monitor of `width` x `height`
    // pixels at `scale` (one the monitor supports: 1, 2, 3 or 4, or with `fractional`, which
    // turns on mutter's experimental scale-monitor-framebuffer, 1.25, 1.5 and others), and
    // opens a remote session. Throws, with what they printed, when one does not start.
    MutterSession(int width, int height, double scale = 1, bool fractional = false);
    ~MutterSession();
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    // The environment changes (for start_process) that make a Wayland client of the session.
    std::vector<std::string> client_environment() const;

    // The monitor at another scale; the remote session, which mutter ends with the change,
    // is opened again.
    void set_scale(double scale);

    // Returns once mutter has taken the press or release of an X keysym (0xff1b: Escape).
    void key(unsigned keysym, bool down);
    // The pointer to a point of the monitor, in pixels; a Linux button code (272: the left).
    void move_pointer(double x, double y);
    void button(int code, bool down);

    // The monitor's picture, as mutter casts it through PipeWire.
    CanvasPtr screenshot() const;

    // Ends mutter at once (SIGKILL), as a crash would.
    void kill_compositor();

  private:
    void open_remote();
    void command(const std::string& line);
    void end();

    TempDir dir_{"tessaline-mutter"};
    std::string runtime_dir_;
    std::string control_; // the remote helper's command FIFO
    int control_fd_ = -1;
    int commands_ = 0;
    ChildProcess bus_;
    std::string bus_address_;
    ChildProcess pipewire_;
    ChildProcess wireplumber_;
    ChildProcess compositor_;
    ChildProcess remote_;
    std::string node_; // the screen cast's PipeWire node
    int width_, height_;
};
