// A compositor that answers but lacks what the window needs gives way to the X11 shell:
// without xdg_wm_base, without wl_shm, with a wl_shm that lists no XRGB8888, or with a
// wl_compositor older than version 4 (no damage in buffer pixels). And a seat announced only
// after the window opened still gives the window its keyboard.
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_compositor_launcher.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "window/window.h"

namespace {

using namespace std::chrono_literals;

struct LackingCase {
    const char* name;
    const char* option;       // the tiny compositor's
    const char* wayland_says; // the Wayland attempt, in the line naming both
};

class LackingCompositor : public testing::TestWithParam<LackingCase> {};

TEST_P(LackingCompositor, GivesWayToX11) {
    const LackingCase& c = GetParam();
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test", {c.option});
    const std::vector<std::string> wayland{"XDG_RUNTIME_DIR=" + compositor.runtime_dir(),
                                           "WAYLAND_DISPLAY=" + compositor.socket(),
                                           "WAYLAND_SOCKET"};
    {
        // With an X server, the window is an X11 one.
        XvfbServer server;
        change_environment(wayland);
        AppWindowPtr window = open_window("Tessaline", 1800, 1080);
        EXPECT_NE(window_xid(*window), 0u) << "the Wayland shell was taken";
        const std::vector<std::uint32_t> white(1800 * 1080, 0xFFFFFFFF);
        show_pixels(*window, white, 1800, 1080);
        sync_window(*window);
        close_window(std::move(window));
    }
    EXPECT_EQ(compositor.pictures(), 0) << "a picture reached the lacking compositor";

    // Without one, the program's one line says what the compositor lacked.
    std::vector<std::string> env = wayland;
    env.push_back(std::string("DISPLAY=") + unreachable_display);
    ChildProcess program = start_process({TESSALINE_BINARY}, env);
    const auto status = wait_process(program, 10s);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 1);
    const std::string err = read_file(program.err_path);
    EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
    EXPECT_TRUE(err.starts_with("tessaline: cannot open display")) << err;
    EXPECT_NE(err.find(std::string(", and ") + c.wayland_says + "\n"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Lacks, LackingCompositor,
    testing::Values(LackingCase{"NoXdgWmBase", "leave-out=xdg_wm_base",
                                "the Wayland compositor offers no xdg_wm_base"},
                    LackingCase{"NoShm", "leave-out=wl_shm",
                                "the Wayland compositor offers no wl_shm"},
                    LackingCase{"NoXrgb8888", "leave-out=xrgb8888",
                                "the Wayland compositor's wl_shm offers no XRGB8888"},
                    LackingCase{"CompositorVersion3", "compositor-version=3",
                                "the Wayland compositor's wl_compositor is older than version 4"}),
    [](const testing::TestParamInfo<LackingCase>& info) { return info.param.name; });

// The seat comes after the window's first picture, in a read of its own: its listener is
// there from its binding on, so the window asks for its keyboard.
TEST(LateSeat, TheWindowStillTakesItsKeyboard) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test", {"late-seat"});
    ChildProcess program =
        start_process({TESSALINE_BINARY},
                      {"XDG_RUNTIME_DIR=" + compositor.runtime_dir(),
                       "WAYLAND_DISPLAY=" + compositor.socket(), "WAYLAND_SOCKET", "DISPLAY"});
    const auto took_keyboard = [&] {
        return !compositor.recorded("keyboard").empty() || wait_process(program, 0ms).has_value();
    };
    EXPECT_TRUE(wait_until("the window to take the late seat's keyboard", 10s, took_keyboard));
    EXPECT_FALSE(compositor.recorded("keyboard").empty())
        << "the program printed: " << read_file(program.err_path);
    EXPECT_GE(compositor.pictures(), 1);
}

} // namespace
