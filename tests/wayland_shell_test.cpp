// The native Wayland window in real compositors. Under sway's headless backend: the window
// is sway's own kind (xdg_shell) with its title and app id, floats at 1800x1080, shows
// exactly tessaline-frame's pictures, ends when Escape is held, ignores the close request,
// stops with one line when the compositor dies, and gives way to the X11 shell when the
// Wayland socket is missing. Under weston's headless backend, which draws no decorations:
// libdecor's frame around the picture.
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/frame_loop.h"
#include "tests/support/frame_tool.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "tests/support/sway.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/weston.h"

namespace {

using namespace std::chrono_literals;

// The desktop entry's id, which docks match to the installed icon.
const std::string app_id = "org.example.tessaline";

// tessaline-frame's picture at `elapsed_ms`, of `size` ("WxH") pixels.
CanvasPtr frame_tool_picture(long elapsed_ms, const std::string& size = "1800x1080") {
    TempDir folder("tessaline-wayland-frame");
    const std::string png = (folder.path() / "frame.png").string();
    const Outcome tool = run_tool({"--size", size, std::to_string(elapsed_ms), png}, {}, 30s);
    if (tool.status != 0) {
        ADD_FAILURE() << "tessaline-frame failed: " << tool.err;
        return blank_canvas(black);
    }
    return read_png(png);
}

// Where two pictures of one size differ: the count and the first such pixel.
testing::AssertionResult same_pixels(const Canvas& shown, const Canvas& expected) {
    const auto a = canvas_pixels(shown);
    const auto b = canvas_pixels(expected);
    if (a.size() != b.size()) return testing::AssertionFailure() << "the sizes differ";
    std::size_t unlike = 0, first = 0;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) ++unlike, first = i;
    if (unlike == 0) return testing::AssertionSuccess();
    const std::size_t width = static_cast<std::size_t>(canvas_width(shown));
    return testing::AssertionFailure()
           << unlike << " pixels differ, the first at (" << first % width << ", " << first / width
           << "): " << hex_word(a[first]) << " shown, " << hex_word(b[first]) << " expected";
}

class SwayShell : public testing::Test {
  protected:
    SwaySession session;

    // The program's window, once sway has it (10 s at most).
    testing::AssertionResult program_window(const ChildProcess& program, SwayWindow& window) {
        const auto found = session.wait_for_window("Tessaline", 10s);
        if (!found)
            return testing::AssertionFailure() << "no window titled Tessaline in sway's tree; "
                                                  "the program printed: "
                                               << read_file(program.err_path);
        window = *found;
        return testing::AssertionSuccess();
    }

    // Waits until the window's top row has changed `count` times (20 s at most). Early in
    // the animation the procession moves every other millisecond, so each picture changes it.
    // sway may still be placing the window, each step waiting for the program's answer: each
    // row is read where the tree has the window now, and the count starts again when it moves.
    testing::AssertionResult shows_new_pictures(SwayWindow& window, int count) {
        CanvasPtr last;
        int seen = 0;
        return wait_until(
            std::to_string(count) + " new pictures", 20s,
            [&] {
                const auto now_at = session.window_titled("Tessaline");
                if (!now_at) return false;
                if (now_at->x != window.x || now_at->y != window.y) last.reset(), seen = 0;
                window = *now_at;
                CanvasPtr now = session.screenshot(window.x, window.y, window.width, 1);
                if (last && !same_pixels(*now, *last)) ++seen;
                last = std::move(now);
                return seen >= count;
            },
            1ms);
    }
};

// The window of the shell opened here, and the frames of chosen instants in every phase
// (the procession with its glyph, the six chevrons, the star entry, the walkers' ring).
TEST_F(SwayShell, TheWindowIsNativeAndFloatsAtItsSizeShowingTheFramesOfItsTimes) {
    session.enter();
    AppWindowPtr shell = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas;
    SceneTimeline timeline = start_scene_timeline();
    // sway places a new window in steps, each waiting for the client's answer: the loop runs
    // (and answers) until two readings of the tree in a row agree.
    std::optional<SwayWindow> window, before;
    ASSERT_TRUE(present_until("sway to place the window", *shell, canvas, timeline, [&] {
        before = std::move(window);
        window = session.window_titled("Tessaline");
        return window && window == before;
    }));
    EXPECT_EQ(window->shell, "xdg_shell");
    EXPECT_EQ(window->app_id, app_id);
    EXPECT_EQ(window->pid, getpid());
    EXPECT_TRUE(window->floating) << "a fixed-size window floats in a tiling compositor";
    EXPECT_EQ(window->width, 1800);
    EXPECT_EQ(window->height, 1080);
    ASSERT_GE(window->x, 0);
    ASSERT_GE(window->y, 0);

    for (const long ms : {5000L, 16000L, 20000L, 23000L}) {
        SCOPED_TRACE("at " + std::to_string(ms) + " ms");
        ASSERT_TRUE(present_frame_at(*shell, canvas, timeline, ms));
        const CanvasPtr shown = session.screenshot(window->x, window->y, 1800, 1080);
        EXPECT_TRUE(same_pixels(*shown, *frame_tool_picture(ms)));
    }
}

// How the window comes to be on scale 1 only: moved to another output (the surface leaves
// the first and enters the second), or its output's scale changed (a new scale, then done).
struct ToScale1 {
    const char* name;
    bool move;
};

class SwayScaled : public testing::TestWithParam<ToScale1> {};

// The window on an output of scale 2 is painted at twice its size, and handed over at buffer
// scale 2: sway shows tessaline-frame's 3600x2160 picture in the window's 1800x1080 logical
// pixels. On scale 1 only, it is painted at 1800x1080 again.
TEST_P(SwayScaled, TheWindowIsPaintedAtTheScaleOfItsOutput) {
    SwaySession session({.scale = 2});
    session.enter();
    AppWindowPtr shell = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas;
    SceneTimeline timeline = start_scene_timeline();
    // The output's scale is known once the surface has entered it, after its first picture.
    std::optional<SwayWindow> window, before;
    const auto placed_at_scale = [&](int scale) {
        return [&, scale] {
            before = std::move(window);
            window = session.window_titled("Tessaline");
            return window && window == before && canvas_scale(*canvas).numerator == scale;
        };
    };
    ASSERT_TRUE(present_until("the window placed and painted at scale 2", *shell, canvas, timeline,
                              placed_at_scale(2)));
    EXPECT_EQ(window_scale(*shell), (Scale{2, 1}));
    EXPECT_EQ(window->width, 1800) << "the window's logical size changed";
    EXPECT_EQ(window->height, 1080);
    for (const long ms : {5000L, 20000L}) {
        SCOPED_TRACE("at " + std::to_string(ms) + " ms, scale 2");
        ASSERT_TRUE(present_frame_at(*shell, canvas, timeline, ms));
        EXPECT_EQ(canvas_width(*canvas), 3600);
        const CanvasPtr shown = session.screenshot(window->x, window->y, 1800, 1080, 2);
        EXPECT_TRUE(same_pixels(*shown, *frame_tool_picture(ms, "3600x2160")));
    }

    const bool move = GetParam().move;
    if (move) {
        session.add_output();
        session.message(
            {"[app_id=\"" + app_id + "\"]", "move", "container", "to", "output", "HEADLESS-2"});
    } else {
        session.message({"output", "HEADLESS-1", "scale", "1"});
    }
    window.reset();
    ASSERT_TRUE(present_until("the window painted at scale 1", *shell, canvas, timeline,
                              placed_at_scale(1)));
    if (move) {
        ASSERT_GE(window->x, 1920) << "the window is not on HEADLESS-2";
    }
    EXPECT_EQ(window->width, 1800);
    EXPECT_EQ(window->height, 1080);
    SCOPED_TRACE("at 16000 ms, scale 1");
    ASSERT_TRUE(present_frame_at(*shell, canvas, timeline, 16000));
    EXPECT_EQ(canvas_width(*canvas), 1800);
    const CanvasPtr shown = session.screenshot(window->x, window->y, 1800, 1080, 1);
    EXPECT_TRUE(same_pixels(*shown, *frame_tool_picture(16000)));
}

INSTANTIATE_TEST_SUITE_P(Ways, SwayScaled,
                         testing::Values(ToScale1{"MovedToAScale1Output", true},
                                         ToScale1{"ItsOutputSetToScale1", false}),
                         [](const testing::TestParamInfo<ToScale1>& info) {
                             return info.param.name;
                         });

// The program itself, ended by Escape: held once its window shows pictures (key events),
// or already held when its window first gets the keyboard (the keys down at enter).
class SwayProgram : public SwayShell, public testing::WithParamInterface<bool> {};

TEST_P(SwayProgram, HoldingEscapeEndsItWithStatus0AndNoOutput) {
    const bool held_before = GetParam();
    ChildProcess escape;
    if (held_before) escape = session.hold_key("Escape");
    ChildProcess program = start_process({TESSALINE_BINARY}, session.client_environment());
    if (!held_before) {
        SwayWindow window;
        ASSERT_TRUE(program_window(program, window));
        EXPECT_EQ(window.shell, "xdg_shell");
        EXPECT_EQ(window.app_id, app_id);
        EXPECT_EQ(window.pid, program.pid);
        ASSERT_TRUE(shows_new_pictures(window, 2)) << read_file(program.err_path);
        escape = session.hold_key("Escape");
    }
    const auto status = wait_process(program, 10s);
    kill_process(escape);
    EXPECT_TRUE(ended_silently(status, program)) << "after Escape was held";
}

INSTANTIATE_TEST_SUITE_P(Escape, SwayProgram, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "HeldBeforeTheWindowOpens" : "PressedWhileItRuns";
                         });

// The close request (what sway sends when the user closes a window) changes nothing: the
// window stays, twenty new pictures come after it, and only Escape ends it.
TEST_F(SwayShell, TheCloseRequestIsIgnored) {
    ChildProcess program = start_process({TESSALINE_BINARY}, session.client_environment());
    SwayWindow window;
    ASSERT_TRUE(program_window(program, window));
    ASSERT_TRUE(shows_new_pictures(window, 2)) << read_file(program.err_path);

    session.request_close(app_id);
    // sway has sent the request once it answers the next message; pictures then keep coming.
    session.message({"-t", "get_version"});
    ASSERT_TRUE(shows_new_pictures(window, 20)) << read_file(program.err_path);
    ASSERT_FALSE(wait_process(program, 0ms).has_value())
        << "it ended after the close request: " << read_file(program.err_path);
    EXPECT_TRUE(session.window_titled("Tessaline")) << "the window is gone";

    ChildProcess escape = session.hold_key("Escape");
    const auto status = wait_process(program, 10s);
    kill_process(escape);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(program.err_path), "");
}

// The compositor gone: one line, status 1, within a second.
TEST_F(SwayShell, LosingTheCompositorStopsTheProgramWithOneLine) {
    ChildProcess program = start_process({TESSALINE_BINARY}, session.client_environment());
    SwayWindow window;
    ASSERT_TRUE(program_window(program, window));
    ASSERT_TRUE(shows_new_pictures(window, 2)) << read_file(program.err_path);

    session.kill_compositor();
    const auto status = wait_process(program, 1s);
    ASSERT_TRUE(status.has_value()) << "still running a second after the compositor died";
    EXPECT_EQ(*status, 1);
    const std::string err = read_file(program.err_path);
    EXPECT_TRUE(err.starts_with("tessaline: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
    EXPECT_EQ(read_file(program.out_path), "");
}

// WAYLAND_DISPLAY naming a socket that is not there, with an X server at DISPLAY (sway's
// Xwayland): the program runs as an X11 client.
TEST(SwayWithXwayland, AMissingWaylandSocketLeavesTheX11Shell) {
    SwaySession session({.xwayland = true});
    std::vector<std::string> environment = session.client_environment();
    environment.push_back("WAYLAND_DISPLAY=tessaline-no-such-socket");
    ChildProcess program = start_process({TESSALINE_BINARY}, environment);
    const auto window = session.wait_for_window("Tessaline", 10s);
    ASSERT_TRUE(window) << "no window titled Tessaline in sway's tree; the program printed: "
                        << read_file(program.err_path);
    EXPECT_EQ(window->shell, "xwayland");
    EXPECT_EQ(window->width, 1800);
    EXPECT_EQ(window->height, 1080);
    EXPECT_FALSE(wait_process(program, 300ms).has_value()) << read_file(program.err_path);
    kill_process(program);
    EXPECT_EQ(read_file(program.err_path), "");
}

// weston draws no decorations of its own: the frame is libdecor's, its title bar above the
// picture, and inside it exactly the frame of its time.
TEST(WestonNative, LibdecorFramesThePicture) {
    WestonSession session(WestonClients::native);
    change_environment(session.client_environment());
    AppWindowPtr shell = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas;
    SceneTimeline timeline = start_scene_timeline();
    ASSERT_TRUE(present_frame_at(*shell, canvas, timeline, 20000));
    // Another picture, so that the first has surely reached the output.
    ASSERT_TRUE(present_frame_at(*shell, canvas, timeline, 20001));
    TempDir folder("tessaline-weston-shot");
    const CanvasPtr output = read_png(session.screenshot(folder.path().string()));
    const CanvasPtr expected = frame_tool_picture(20001);
    ASSERT_EQ(canvas_width(*output), 1920);
    ASSERT_EQ(canvas_height(*output), 1200);

    // Where the picture lies on the output: the one offset at which every pixel matches.
    const auto out = canvas_pixels(*output);
    const auto want = canvas_pixels(*expected);
    const auto matches_at = [&](int x, int y, int step) {
        for (int row = 0; row < 1080; row += step)
            for (int column = 0; column < 1800; column += step)
                if (out[static_cast<std::size_t>(y + row) * 1920 + x + column] !=
                    want[static_cast<std::size_t>(row) * 1800 + column])
                    return false;
        return true;
    };
    int found_x = -1, found_y = -1;
    for (int y = 0; y <= 120 && found_x < 0; ++y)
        for (int x = 0; x <= 120 && found_x < 0; ++x)
            if (matches_at(x, y, 97) && matches_at(x, y, 1)) found_x = x, found_y = y;
    ASSERT_GE(found_x, 0) << "the frame of 20001 ms is nowhere on the output";

    // The title bar: a band of rows above the picture, as wide as it, of one colour at its
    // left end and right above the picture, with the title's letters in its middle.
    ASSERT_GE(found_y, 20) << "no room for a title bar above the picture";
    const auto at = [&](int x, int y) { return out[static_cast<std::size_t>(y) * 1920 + x]; };
    const int bar = found_y - 12;
    const std::uint32_t bar_colour = at(found_x + 4, bar);
    EXPECT_EQ(at(found_x + 30, bar), bar_colour);
    EXPECT_EQ(at(found_x + 4, found_y - 1), bar_colour);
    EXPECT_EQ(at(found_x + 1000, found_y - 1), bar_colour);
    int letters = 0, elsewhere = 0;
    for (int x = found_x; x < found_x + 1600; ++x) {
        const bool middle = x >= found_x + 700 && x < found_x + 1100;
        (middle ? letters : elsewhere) += at(x, bar) != bar_colour;
    }
    EXPECT_GT(letters, 0) << "no title in the middle of the bar";
    EXPECT_EQ(elsewhere, 0) << "the band above the picture is no title bar";
}

} // namespace
