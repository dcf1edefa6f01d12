// The program on a Wayland compositor that goes away or refuses what it is sent: one line,
// status 1, at once.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/tiny_compositor_launcher.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;

ChildProcess start_on(const TinyCompositor& compositor) {
    return start_process({TESSALINE_BINARY},
                         {"XDG_RUNTIME_DIR=" + compositor.runtime_dir(),
                          "WAYLAND_DISPLAY=" + compositor.socket(), "WAYLAND_SOCKET", "DISPLAY"});
}

// serve: the program is between pictures, or pacing; hold: it waits for a frame callback that
// never comes.
class LostCompositor : public testing::TestWithParam<const char*> {};

TEST_P(LostCompositor, StopsWithinASecondWithOneLine) {
    TinyCompositor compositor(TINY_COMPOSITOR, GetParam());
    ChildProcess program = start_on(compositor);
    ASSERT_TRUE(wait_until("a picture", 10s, [&] {
        return compositor.pictures() >= 1 || wait_process(program, 0ms).has_value();
    })) << read_file(program.err_path);
    ASSERT_FALSE(wait_process(program, 100ms).has_value()) << read_file(program.err_path);

    compositor.kill();
    const auto status = wait_process(program, 1s);
    ASSERT_TRUE(status.has_value()) << "still running a second after the compositor went";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(read_file(program.err_path),
              "tessaline: lost the connection to the Wayland compositor\n");
    EXPECT_EQ(read_file(program.out_path), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, LostCompositor, testing::Values("serve", "hold"));

TEST(WaylandProtocolError, StopsWithOneLineNamingTheInterface) {
    TinyCompositor compositor(TINY_COMPOSITOR, "error");
    ChildProcess program = start_on(compositor);
    const auto status = wait_process(program, 10s);
    ASSERT_TRUE(status.has_value()) << "still running after the protocol error";
    EXPECT_EQ(*status, 1);
    const std::string err = read_file(program.err_path);
    EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
    EXPECT_TRUE(err.starts_with("tessaline: ")) << err;
    EXPECT_NE(err.find("wl_surface"), std::string::npos) << err;
}

} // namespace
