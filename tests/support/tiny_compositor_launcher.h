#pragma once
// The tests' own tiny Wayland compositor (tests/helpers/tiny_compositor.cpp) in a child process,
// with a runtime directory of its own; ended by its process id when the object goes, failing the
// test if the compositor found a client that does not answer its pings.
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

// One commit as the compositor recorded it.
struct RecordedBox {
    int x, y, width, height;
    bool operator==(const RecordedBox&) const = default;
};
inline void PrintTo(const RecordedBox& box, std::ostream* out) {
    *out << box.width << "x" << box.height << " at " << box.x << "," << box.y;
}
struct RecordedCommit {
    std::optional<RecordedBox> buffer; // the attached buffer's size (at 0, 0); none without
    int scale = 1;                     // the surface's buffer scale
    std::vector<RecordedBox> damage;   // since the previous commit, in buffer pixels
    bool frame = false;                // a frame callback was asked for
    double time = 0;                   // monotonic seconds at which it arrived
};

class TinyCompositor {
  public:
    // Starts `binary` listening on `socket` in a fresh runtime directory, in `mode` (serve,
    // hold or error) with `options` (tests/helpers/tiny_compositor.cpp lists them), and waits until
    // it listens. Throws, with what it printed, when it does not.
    TinyCompositor(const std::string& binary, const std::string& mode,
                   const std::string& socket = "wayland-test",
                   const std::vector<std::string>& options = {});
    ~TinyCompositor();
    TinyCompositor(const TinyCompositor&) = delete;
    TinyCompositor& operator=(const TinyCompositor&) = delete;

    const std::string& runtime_dir() const { return runtime_dir_; }
    const std::string& socket() const { return socket_; }
    // What a client of this compositor changes in its environment (for `change_environment`
    // or `start_process`): the runtime directory and socket named, WAYLAND_SOCKET unset.
    std::vector<std::string> client_environment() const {
        return {"XDG_RUNTIME_DIR=" + runtime_dir_, "WAYLAND_DISPLAY=" + socket_, "WAYLAND_SOCKET"};
    }
    // How many pictures clients have committed so far.
    int pictures() const;
    // Ends the compositor now, as if it crashed.
    void kill();

    // Has the compositor carry out a command (see tests/helpers/tiny_compositor.cpp: "hold frames",
    // "send frames", "release previous", "seat", "key CODE down|up", "output SCALE", "close"),
    // and waits until it has. Throws when it does not within seconds.
    void command(const std::string& line);
    // Every commit so far, in order.
    std::vector<RecordedCommit> commits() const;
    // The compositor's record so far, line by line (tests/helpers/tiny_compositor.cpp lists
    // its lines), and the lines of it that begin with `start`.
    std::vector<std::string> record() const;
    std::vector<std::string> recorded(const std::string& start) const;
    // The versions globals were bound at so far, in order, by interface.
    std::map<std::string, std::vector<int>> bound_versions() const;

  private:
    TempDir dir_;
    std::string runtime_dir_;
    std::string socket_;
    ChildProcess process_;
    int control_ = -1; // the writing end of the compositor's command FIFO
    int commands_ = 0; // carried out so far
};
