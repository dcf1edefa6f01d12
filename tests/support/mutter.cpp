/*
 * Runs a headless mutter with its own bus, PipeWire and WirePlumber, and drives it through a
 * helper process that holds a remote session. Input calls become text lines written to a FIFO, and
 * each waits until the helper has printed one more "ok". The helper's first output names the
 * PipeWire node that screenshot() records a single frame from. Changing the scale replaces the
 * helper, and with it the node and the count of acknowledged commands, while the FIFO stays open
 * for the whole session.
 */
#include "tests/support/mutter.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "tests/support/session_bus.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* mutter_socket = "tessaline-mutter";

// Counts complete lines equal to `line`. A match must start the text or follow a newline, and must
// end in one: for "ok", the text "ok\nnok\nok" gives 1, since "nok" only ends in it and the last
// line is still unfinished.
int count_lines(const std::string& text, const std::string& line) {
    int count = 0;
    for (std::size_t at = 0; (at = text.find(line + "\n", at)) != std::string::npos; ++at)
        if (at == 0 || text[at - 1] == '\n') ++count;
    return count;
}

} // namespace

MutterSession::MutterSession(int width, int height, double scale, bool fractional)
    : runtime_dir_((dir_.path() / "run").string()), control_((dir_.path() / "control").string()),
      width_(width), height_(height) {
    std::filesystem::create_directory(runtime_dir_);
    // create_directory's permissions depend on the umask; a runtime directory must be open to its
    // owner alone.
    chmod(runtime_dir_.c_str(), 0700);
    if (mkfifo(control_.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the remote helper's command FIFO");
    // Opened here for reading and writing, so that it never blocks; the helper reads it.
    control_fd_ = open(control_.c_str(), O_RDWR | O_CLOEXEC);
    if (control_fd_ < 0) throw std::runtime_error("cannot open the remote helper's FIFO");

    // From here on a failure has to call end() itself, as the destructor does not run after a
    // throwing constructor. Some children have not been started by then, so end_process must
    // accept one that never ran.
    try {
        SessionBus bus = start_session_bus(runtime_dir_);
        bus_ = std::move(bus.daemon);
        bus_address_ = bus.address;
    } catch (...) {
        end();
        throw;
    }

    // mutter's settings are a key file of the session's own, read without a settings daemon.
    const std::filesystem::path config = dir_.path() / "config";
    std::filesystem::create_directories(config / "glib-2.0" / "settings");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before mutter starts and reads it. "@as []" is an empty list with its type spelled out,
    // which a bare [] would lack.
    std::ofstream(config / "glib-2.0" / "settings" / "keyfile")
        << "[org/gnome/mutter]\nexperimental-features="
        << (fractional ? "['scale-monitor-framebuffer']" : "@as []") << "\n";
    // A screen cast is a PipeWire stream, which starts only once WirePlumber manages the
    // graph.
    const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime_dir_,
                                               "XDG_CONFIG_HOME=" + config.string(),
                                               "GSETTINGS_BACKEND=keyfile",
                                               "DBUS_SESSION_BUS_ADDRESS=" + bus_address_,
                                               "WAYLAND_DISPLAY",
                                               "WAYLAND_SOCKET",
                                               "DISPLAY"};
    pipewire_ = start_process({"/usr/bin/pipewire"}, environment);
    const bool pipewire_up = wait_until("PipeWire's socket", 10s, [&] {
        return std::filesystem::exists(runtime_dir_ + "/pipewire-0") ||
               wait_process(pipewire_, 0ms).has_value();
    });
    // The wait also ends when PipeWire exits, so only the socket itself proves that it is up.
    if (!pipewire_up || !std::filesystem::exists(runtime_dir_ + "/pipewire-0")) {
        const std::string why = read_file(pipewire_.err_path);
        end();
        throw std::runtime_error("PipeWire did not start: " + why);
    }
    wireplumber_ = start_process({"/usr/bin/wireplumber"}, environment);

    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> command{"/usr/bin/mutter",   "--wayland",  "--headless",
                                     "--virtual-monitor", size,         "--no-x11",
                                     "--wayland-display", mutter_socket};
    compositor_ = start_process(command, environment);
    try {
        wait_for_compositor_socket(compositor_, "mutter", runtime_dir_ + "/" + mutter_socket);
        // The scale is set before the remote session opens, the same order that set_scale() keeps.
        if (scale != 1)
            run_to_end({MUTTER_REMOTE, "--scale", std::to_string(scale)}, client_environment());
        open_remote();
    } catch (...) {
        end();
        throw;
    }
}

MutterSession::~MutterSession() {
    end();
}

// Ends the children in the reverse of their starting order, so that each goes before those it
// depends on. The descriptor is reset to -1 so that a repeated call cannot close a number that has
// since been given to another file.
void MutterSession::end() {
    end_process(remote_, 5s);
    end_process(compositor_, 5s);
    end_process(wireplumber_, 5s);
    end_process(pipewire_, 5s);
    end_process(bus_, 5s);
    if (control_fd_ >= 0) close(control_fd_);
    control_fd_ = -1;
}

std::vector<std::string> MutterSession::client_environment() const {
    return {"XDG_RUNTIME_DIR=" + runtime_dir_, std::string("WAYLAND_DISPLAY=") + mutter_socket,
            "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "WAYLAND_SOCKET", "DISPLAY"};
}

void MutterSession::open_remote() {
    end_process(remote_, 5s);
    // The new helper's output holds no "ok" yet, so the count that command() compares with starts
    // again at 0.
    commands_ = 0;
    remote_ = start_process({MUTTER_REMOTE, control_}, client_environment());
    const bool ready = wait_until("mutter's remote session", 20s, [&] {
        return read_file(remote_.out_path).starts_with("node ") ||
               wait_process(remote_, 0ms).has_value();
    });
    const std::string said = read_file(remote_.out_path);
    if (!ready || !said.starts_with("node "))
        throw std::runtime_error("mutter's remote session did not open: " +
                                 read_file(remote_.err_path));
    // Takes what lies between "node " and the newline: in "node 42\n" the newline is at 7, so 7 -
    // 5 = 2 characters from position 5 give "42".
    node_ = said.substr(5, said.find('\n') - 5);
}

void MutterSession::set_scale(double scale) {
    end_process(remote_, 5s);
    run_to_end({MUTTER_REMOTE, "--scale", std::to_string(scale)}, client_environment());
    open_remote();
}

// Sends one line and returns only when the helper has acknowledged it, so commands take effect in
// the order of the calls. After two acknowledged commands, a third raises commands_ to 3 and waits
// for three "ok" lines.
void MutterSession::command(const std::string& line) {
    const std::string text = line + "\n";
    // This descriptor is also a reader of the FIFO, so the write can succeed even with the helper
    // gone; only the "ok" shows that the line was taken.
    if (write(control_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot send the remote helper \"" + line + "\"");
    ++commands_;
    const bool done = wait_until("mutter to take " + line, 10s, [&] {
        return count_lines(read_file(remote_.out_path), "ok") >= commands_ ||
               wait_process(remote_, 0ms).has_value();
    });
    // Counted again because the wait also ends when the helper exits, possibly without having
    // answered.
    if (!done || count_lines(read_file(remote_.out_path), "ok") < commands_)
        throw std::runtime_error("mutter did not take \"" + line +
                                 "\": " + read_file(remote_.err_path));
}

namespace {

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

} // namespace

// The keysym goes in hexadecimal without a prefix: key(0xff1b, true) sends "key ff1b 1". Press and
// release are separate commands, so a full keystroke takes two calls.
void MutterSession::key(unsigned keysym, bool down) {
    command("key " + hex(keysym) + (down ? " 1" : " 0"));
}

void MutterSession::move_pointer(double x, double y) {
    command("move " + std::to_string(x) + " " + std::to_string(y));
}

// Unlike a keysym, the code is sent in decimal: button(272, true) sends "button 272 1".
void MutterSession::button(int code, bool down) {
    command("button " + std::to_string(code) + (down ? " 1" : " 0"));
}

// Records from node_, so it needs the remote session that open_remote() last opened.
CanvasPtr MutterSession::screenshot() const {
    const std::string raw = (dir_.path() / "screenshot.raw").string();
    // keepalive-time: mutter casts a frame only when the monitor changes; the source sends
    // the last one again meanwhile.
    run_to_end({"/usr/bin/gst-launch-1.0", "-q", "pipewiresrc", "path=" + node_,
                "keepalive-time=100", "num-buffers=1", "!", "videoconvert", "!",
                "video/x-raw,format=BGRx", "!", "filesink", "location=" + raw},
               client_environment(), 20s);
    const std::string pixels = read_file(raw);
    const std::size_t words = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    // The size must match exactly, as the single copy below assumes rows without padding. A
    // monitor of 1920 x 1200 gives 2304000 words, or 9216000 bytes; width_ and height_ stay those
    // given to the constructor, whatever the scale.
    if (pixels.size() != words * 4)
        throw std::runtime_error("mutter's picture holds " + std::to_string(pixels.size()) +
                                 " bytes, not " + std::to_string(words * 4));
    CanvasPtr canvas = create_canvas(width_, height_);
    // BGRx in memory: the native 0xXXRRGGBB words of the canvas.
    std::memcpy(canvas_pixels_mut(*canvas).data(), pixels.data(), pixels.size());
    return canvas;
}

// Kills mutter alone, leaving the bus and PipeWire running; end() still goes over compositor_
// again later.
void MutterSession::kill_compositor() {
    kill_process(compositor_);
}
