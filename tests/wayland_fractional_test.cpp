// The window at a compositor's preferred fractional scale, on the tests' tiny compositor,
// which reads back each attached buffer: a picture of round(1800 n/120) x round(1080 n/120)
// pixels at buffer scale 1 with a viewport of 1800x1080, pixel for pixel tessaline-frame's
// picture of that size; a new preferred scale repaints at it; nonsense scales are held
// between 1 and 4; a picture of another shape is refused; a refused viewport or fractional
// scale stops the program with one line naming it.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "tests/support/frame_tool.h"
#include "tests/support/process.h"
#include "tests/support/refusals.h"
#include "tests/support/scene.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_compositor_launcher.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

// A tiny compositor that prefers `scale` (its option, such as "150" or "150,210") and records
// each picture's line and the last picture's pixels in a folder of the test's own; this
// process talks to it.
struct FractionalCompositor {
    TempDir folder{"tessaline-fractional"};
    std::string dump = (folder.path() / "last.raw").string();
    TinyCompositor compositor;

    explicit FractionalCompositor(const std::string& scale)
        : compositor(TINY_COMPOSITOR, "serve", "wayland-test",
                     {"fractional=" + scale, "dump=" + dump}) {
        change_environment({"XDG_RUNTIME_DIR=" + compositor.runtime_dir(),
                            "WAYLAND_DISPLAY=" + compositor.socket(), "WAYLAND_SOCKET", "DISPLAY"});
    }

    // The last picture's line: "picture WxH scale S viewport WxH".
    std::string last_picture() const {
        const std::vector<std::string> pictures = compositor.recorded("picture ");
        return pictures.empty() ? "" : pictures.back();
    }
};

std::string picture_line(std::int64_t width, std::int64_t height) {
    return "picture " + std::to_string(width) + "x" + std::to_string(height) +
           " scale 1 viewport 1800x1080";
}

// The attached buffer's pixels against the picture, word by word (the top byte, which the
// compositor does not show, aside).
testing::AssertionResult buffer_shows(const std::string& dump, const Canvas& expected) {
    const auto want = canvas_pixels(expected);
    std::vector<std::uint32_t> got(want.size());
    std::ifstream in(dump, std::ios::binary);
    in.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(got.size() * 4));
    if (in.gcount() != static_cast<std::streamsize>(got.size() * 4) || in.peek() != EOF)
        return testing::AssertionFailure() << "the buffer is not of the picture's size";
    std::size_t unlike = 0, first = 0;
    for (std::size_t i = got.size(); i-- > 0;)
        if (((got[i] ^ want[i]) & 0xFFFFFF) != 0) ++unlike, first = i;
    if (unlike == 0) return testing::AssertionSuccess();
    const auto width = static_cast<std::size_t>(canvas_width(expected));
    return testing::AssertionFailure() << unlike << " pixels differ, the first at ("
                                       << first % width << ", " << first / width << ")";
}

struct FractionalCase {
    const char* name;
    std::int32_t preferred; // in 120ths
    long elapsed_ms;        // a frame of a phase of its own
};

class FractionalScale : public testing::TestWithParam<FractionalCase> {};

TEST_P(FractionalScale, ThePictureIsTheFrameToolsAtThatSizeThroughAViewport) {
    const FractionalCase& c = GetParam();
    FractionalCompositor compositor(std::to_string(c.preferred));
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    CanvasPtr canvas;
    SceneTimeline timeline = start_scene_timeline();
    ASSERT_TRUE(
        present_until("the window painted at the preferred scale", *window, canvas, timeline, [&] {
            return canvas_scale(*canvas) == Scale{c.preferred, 120};
        }));

    ASSERT_TRUE(present_frame_at(*window, canvas, timeline, c.elapsed_ms));
    const std::int64_t width = 15 * c.preferred, height = 9 * c.preferred;
    EXPECT_EQ(compositor.last_picture(), picture_line(width, height));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    EXPECT_TRUE(buffer_shows(compositor.dump, *frame_tool_picture_of_size(c.elapsed_ms, size)));
    close_window(std::move(window));
}

INSTANTIATE_TEST_SUITE_P(Scales, FractionalScale,
                         testing::Values(FractionalCase{"At125", 150, 5000},
                                         FractionalCase{"At150", 180, 20000},
                                         FractionalCase{"At175", 210, 16000}),
                         [](const testing::TestParamInfo<FractionalCase>& info) {
                             return info.param.name;
                         });

// Moved to another output, or its scale changed: the compositor prefers another scale, and
// the pictures that follow are painted at it.
TEST(FractionalScaleChange, RepaintsAtTheNewScale) {
    FractionalCompositor compositor("150,210");
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    CanvasPtr canvas;
    SceneTimeline timeline = start_scene_timeline();
    ASSERT_TRUE(present_until("a picture at 1.25", *window, canvas, timeline, [&] {
        return compositor.last_picture() == picture_line(2250, 1350);
    }));
    ASSERT_TRUE(present_until("a picture at 1.75", *window, canvas, timeline, [&] {
        return compositor.last_picture() == picture_line(3150, 1890);
    }));
    EXPECT_EQ(window_scale(*window), (Scale{210, 120}));
    close_window(std::move(window));
}

struct HeldCase {
    const char* preferred;
    Scale held;
    std::int64_t width, height;
};

// Through the viewport a picture of the window's shape is shown at any size, and one of
// another shape, or of none, is refused with the window's shape named.
TEST(FractionalShape, AnySizeOfTheWindowsShapeIsShownAndOthersRefused) {
    FractionalCompositor compositor("150");
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    const std::vector<std::uint32_t> white(2700 * 1620, 0xFFFFFFFF);
    show_pixels(*window, white, 2700, 1620);
    sync_window(*window);
    EXPECT_EQ(compositor.last_picture(), picture_line(2700, 1620));

    expect_refused(*window, white,
                   {{2700, 1600, "a picture of 2700x1600 is not of the window's shape 1800x1080"},
                    {1080, 1800, "a picture of 1080x1800 is not of the window's shape 1800x1080"},
                    {0, 0, "a picture of 0x0 is not of the window's shape 1800x1080"}});
    sync_window(*window);
    EXPECT_EQ(compositor.compositor.pictures(), 1) << "a picture of another shape was sent";
    close_window(std::move(window));
}

// Below 1 the compositor shrinks a picture painted at 1; above 4 the picture is painted at
// 4, however large the preference, with no overflow on the way.
TEST(FractionalScaleHeld, NonsenseScalesArePaintedBetween1And4) {
    for (const HeldCase& c :
         {HeldCase{"0", {120, 120}, 1800, 1080}, HeldCase{"60", {120, 120}, 1800, 1080},
          HeldCase{"481", {480, 120}, 7200, 4320},
          HeldCase{"4294967295", {480, 120}, 7200, 4320}}) {
        SCOPED_TRACE(std::string("preferred ") + c.preferred + "/120");
        FractionalCompositor compositor(c.preferred);
        AppWindowPtr window = open_window("Tessaline", 1800, 1080);
        ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
        CanvasPtr canvas;
        SceneTimeline timeline = start_scene_timeline();
        ASSERT_TRUE(present_next_frame(*window, canvas, timeline));
        EXPECT_EQ(window_scale(*window), c.held);
        EXPECT_EQ(compositor.last_picture(), picture_line(c.width, c.height));
        close_window(std::move(window));
    }
}

// The compositor answers the making of the object with a protocol error: the Wayland
// window cannot open, and with no X server either the program stops with one line that
// names the object's interface.
TEST(FractionalScaleRefused, StopsWithOneLineNamingTheInterface) {
    for (const std::string refused : {"wp_viewport", "wp_fractional_scale_v1"}) {
        SCOPED_TRACE(refused);
        TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test",
                                  {"fractional=180", "refuse=" + refused});
        ChildProcess program = start_process(
            {TESSALINE_BINARY}, {"XDG_RUNTIME_DIR=" + compositor.runtime_dir(),
                                 "WAYLAND_DISPLAY=" + compositor.socket(), "WAYLAND_SOCKET",
                                 std::string("DISPLAY=") + unreachable_display});
        const auto status = wait_process(program, 10s);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_EQ(*status, 1);
        const std::string err = read_file(program.err_path);
        EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
        EXPECT_NE(err.find("protocol error 0 on " + refused + " "), std::string::npos) << err;
        EXPECT_EQ(compositor.pictures(), 0);
    }
}

} // namespace
