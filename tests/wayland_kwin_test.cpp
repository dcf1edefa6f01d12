// The native Wayland window under KWin (Plasma's compositor), on its virtual backend at the
// fractional scales laptops use: the window's title and app id, pictures painted at the
// output's scale (buffers of round(1800 s) x round(1080 s) pixels at buffer scale 1, shown
// through a viewport of 1800x1080), and Escape ending it. What the program asks of KWin, and
// its answer to each of KWin's pings, are read from libwayland's own log of the connection
// (WAYLAND_DEBUG). And KWin's own picture of the window at 1.5, through its screenshot
// interface: tessaline-frame's at 2700x1620.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "tests/support/frame_tool.h"
#include "tests/support/kwin.h"
#include "tests/support/pixels.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "tests/support/wait.h"
#include "tests/support/wayland_log.h"

namespace {

using namespace std::chrono_literals;

constexpr int key_escape = 1; // Linux's KEY_ESC

struct KwinCase {
    const char* name;
    const char* scale;       // KWin's output scale
    std::uint32_t preferred; // what KWin prefers for the window, in 120ths
    int width, height;       // the pictures' buffers
};

// The sizes of the buffers the program made after the last preferred scale it was told,
// and the buffer scales it set meanwhile.
struct AfterScale {
    std::vector<std::string> buffers;
    std::vector<std::string> buffer_scales;
};

AfterScale after_last_preferred_scale(const std::string& log) {
    AfterScale after;
    const std::size_t from = log.rfind(".preferred_scale(");
    if (from == std::string::npos) return after;
    const std::string rest = log.substr(from);
    // (std::regex trips a false uninitialized warning of g++ 12 in the sanitized build.)
    const std::string buffer = "create_buffer(new id wl_buffer@";
    for (std::size_t at = rest.find(buffer); at != std::string::npos;
         at = rest.find(buffer, at + 1)) {
        int width = 0, height = 0;
        if (std::sscanf(rest.c_str() + at + buffer.size(), "%*u, 0, %d, %d, ", &width, &height) ==
            2)
            after.buffers.push_back(std::to_string(width) + "x" + std::to_string(height));
    }
    const std::string scale = ".set_buffer_scale(";
    for (std::size_t at = rest.find(scale); at != std::string::npos;
         at = rest.find(scale, at + 1)) {
        int value = 0;
        if (std::sscanf(rest.c_str() + at + scale.size(), "%d)", &value) == 1)
            after.buffer_scales.push_back(std::to_string(value));
    }
    return after;
}

class KwinNative : public testing::TestWithParam<KwinCase> {};

TEST_P(KwinNative, PaintsAtTheOutputsScaleThroughAViewportAndEndsOnEscape) {
    const KwinCase& c = GetParam();
    KwinSession session(c.scale);
    std::vector<std::string> env = session.client_environment();
    env.push_back("WAYLAND_DEBUG=1");
    ChildProcess program = start_process({TESSALINE_BINARY}, env);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);

    // Two pictures of that size shown: two commits after the second buffer's attach is a
    // sure sign KWin took the first of them.
    const auto shown = [&] {
        const AfterScale after = after_last_preferred_scale(read_file(program.err_path));
        return after.buffers.size() >= 2 || wait_process(program, 0ms).has_value();
    };
    ASSERT_TRUE(wait_until("two buffers at the preferred scale", 30s, shown, 20ms));
    ASSERT_FALSE(wait_process(program, 0ms).has_value()) << read_file(program.err_path);

    const std::string log = read_file(program.err_path);
    EXPECT_NE(log.find(".set_title(\"Tessaline\")"), std::string::npos);
    EXPECT_NE(log.find(".set_app_id(\"org.example.tessaline\")"), std::string::npos);
    EXPECT_NE(log.find(".preferred_scale(" + std::to_string(c.preferred) + ")"), std::string::npos);
    EXPECT_NE(log.find("wp_viewport@"), std::string::npos);
    EXPECT_NE(log.find(".set_destination(1800, 1080)"), std::string::npos);
    const AfterScale after = after_last_preferred_scale(log);
    for (const std::string& each : after.buffers) EXPECT_EQ(each, size);
    for (const std::string& each : after.buffer_scales) EXPECT_EQ(each, "1");
    // KWin pings a window it gives the keyboard to; one that does not answer, it offers to end
    // as not responding.
    EXPECT_TRUE(wait_until(
        "KWin's pings answered", 30s,
        [&] {
            const std::vector<Ping> pings = pings_in(read_file(program.err_path));
            return !pings.empty() && std::ranges::all_of(pings, &Ping::answered);
        },
        20ms));

    ChildProcess escape = session.hold_key(key_escape);
    const auto status = wait_process(program, 10s);
    ASSERT_TRUE(status.has_value()) << "still running after Escape was held";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(read_file(program.out_path), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, KwinNative,
                         testing::Values(KwinCase{"At125", "1.25", 150, 2250, 1350},
                                         KwinCase{"At150", "1.5", 180, 2700, 1620},
                                         KwinCase{"At175", "1.75", 210, 3150, 1890}),
                         [](const testing::TestParamInfo<KwinCase>& info) {
                             return info.param.name;
                         });

// The rows KWin sent against the same rows of the expected picture.
testing::AssertionResult rows_match(const Canvas& shown, const Canvas& expected) {
    if (canvas_width(shown) != canvas_width(expected) ||
        canvas_height(shown) > canvas_height(expected))
        return testing::AssertionFailure()
               << "KWin's picture is " << canvas_width(shown) << "x" << canvas_height(shown)
               << ", the frame tool's " << canvas_width(expected) << "x" << canvas_height(expected);
    const auto a = canvas_pixels(shown);
    const auto b = canvas_pixels(expected);
    std::size_t unlike = 0, first = 0;
    for (std::size_t i = a.size(); i-- > 0;)
        if (((a[i] ^ b[i]) & 0xFFFFFF) != 0) ++unlike, first = i;
    if (unlike == 0) return testing::AssertionSuccess();
    const auto width = static_cast<std::size_t>(canvas_width(shown));
    return testing::AssertionFailure()
           << unlike << " pixels differ, the first at (" << first % width << ", " << first / width
           << "): " << hex_word(a[first]) << " shown, " << hex_word(b[first]) << " expected";
}

TEST(KwinScreenshot, TheWindowAt150IsTheFrameToolsPictureAt2700x1620) {
    KwinSession session("1.5");
    change_environment(session.client_environment());
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    CanvasPtr canvas;
    SceneTimeline timeline = start_scene_timeline();
    ASSERT_TRUE(present_until("the window painted at 1.5", *window, canvas, timeline, [&] {
        return canvas_scale(*canvas) == Scale{180, 120};
    }));
    for (const long ms : {5000L, 16000L}) {
        SCOPED_TRACE("at " + std::to_string(ms) + " ms");
        ASSERT_TRUE(present_frame_at(*window, canvas, timeline, ms));
        const CanvasPtr shown = session.screenshot_of_active_window();
        EXPECT_GE(canvas_height(*shown), 1619) << "KWin sent too little";
        EXPECT_TRUE(rows_match(*shown, *frame_tool_picture_of_size(ms, "2700x1620")));
    }
    close_window(std::move(window));
}

} // namespace
