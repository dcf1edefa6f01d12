#include "tests/support/kwin.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

#include "tests/support/session_bus.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kwin_socket = "tessaline-kwin";

// The installed binary carries a file capability, which a container refuses to exec; a
// plain copy runs. Its platform plugin checks the program's name, so the copy keeps it.
std::string runnable_kwin(const std::filesystem::path& folder) {
    const std::filesystem::path copy = folder / "bin" / "kwin_wayland";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file("/usr/bin/kwin_wayland", copy);
    return copy.string();
}

} // namespace

KwinSession::KwinSession(const std::string& scale) : runtime_dir_((dir_.path() / "run").string()) {
    std::filesystem::create_directory(runtime_dir_);
    chmod(runtime_dir_.c_str(), 0700);

    SessionBus bus = start_session_bus(runtime_dir_);
    bus_ = std::move(bus.daemon);
    bus_address_ = bus.address;

    // KWin offers its fake input and screenshots only to clients it trusts, or to all
    // without its checks.
    compositor_ = start_process(
        {runnable_kwin(dir_.path()), "--virtual", "--width", "1920", "--height", "1200", "--scale",
         scale, "--socket", kwin_socket},
        {"XDG_RUNTIME_DIR=" + runtime_dir_, "DBUS_SESSION_BUS_ADDRESS=" + bus_address_,
         "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
         "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"});
    try {
        wait_for_compositor_socket(compositor_, "KWin", runtime_dir_ + "/" + kwin_socket);
    } catch (...) {
        end();
        throw;
    }
}

KwinSession::~KwinSession() {
    end();
}

void KwinSession::end() {
    end_process(compositor_, 5s);
    end_process(bus_, 5s);
}

std::vector<std::string> KwinSession::client_environment() const {
    return {"XDG_RUNTIME_DIR=" + runtime_dir_, std::string("WAYLAND_DISPLAY=") + kwin_socket,
            "DBUS_SESSION_BUS_ADDRESS=" + bus_address_, "WAYLAND_SOCKET", "DISPLAY"};
}

ChildProcess KwinSession::hold_key(int code) const {
    ChildProcess helper = start_process({KWIN_KEY, std::to_string(code)}, client_environment());
    const bool pressed = wait_until("KWin to take the key press", 10s, [&] {
        return read_file(helper.out_path) == "pressed\n" || wait_process(helper, 0ms).has_value();
    });
    if (!pressed || read_file(helper.out_path) != "pressed\n")
        throw std::runtime_error("the key could not be pressed: " + read_file(helper.err_path));
    return helper;
}

CanvasPtr KwinSession::screenshot_of_active_window() const {
    const std::string raw = (dir_.path() / "screenshot.raw").string();
    std::istringstream said(run_to_end({KWIN_SCREENSHOT, raw}, client_environment(), 20s));
    std::uint32_t width = 0, height = 0, stride = 0, format = 0;
    said >> width >> height >> stride >> format;
    constexpr std::uint32_t argb32 = 5; // QImage::Format_ARGB32: native 0xAARRGGBB words
    if (format != argb32 || width == 0 || stride < width * 4)
        throw std::runtime_error("KWin's screenshot is of format " + std::to_string(format) + ", " +
                                 std::to_string(width) + " wide");
    const std::string pixels = read_file(raw);
    const std::uint32_t rows = std::min<std::uint32_t>(height, pixels.size() / stride);
    if (rows == 0) throw std::runtime_error("KWin's screenshot holds no whole row");
    CanvasPtr canvas =
        create_canvas(static_cast<std::int32_t>(width), static_cast<std::int32_t>(rows));
    auto words = canvas_pixels_mut(*canvas);
    for (std::uint32_t y = 0; y < rows; ++y)
        std::memcpy(words.data() + std::size_t{y} * width, pixels.data() + std::size_t{y} * stride,
                    std::size_t{width} * 4);
    return canvas;
}
