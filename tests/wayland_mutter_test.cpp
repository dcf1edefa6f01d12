// The native Wayland window under mutter, GNOME's compositor, headless: mutter draws no
// decorations, so the title bar and its buttons are libdecor's. The window's title, app id
// and frame, its pictures in mutter's own screen cast (tessaline-frame's, pixel for pixel,
// at scales 1 and 2 and after a change of scale), Escape held ending it,
// libdecor's close button changing nothing, its minimize button leaving the program at
// rest, and the compositor's loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_loop.h"
#include "bench/process_cpu.h"
#include "tests/support/frame_tool.h"
#include "tests/support/mutter.h"
#include "tests/support/pixels.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "tests/support/wait.h"
#include "tests/support/wayland_log.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned keysym_escape = 0xff1b;
constexpr int button_left = 272; // Linux's BTN_LEFT

// libdecor's title bar, 24 pixels a scale tall, over the content's whole width; its colour
// is the focused window's or the others'.
constexpr std::uint32_t title_focused = 0x080706;
constexpr std::uint32_t title_unfocused = 0x303030;
constexpr int title_height = 24;

struct Point {
    int x, y;
};

// The content's top left on the monitor: under the first row that holds a run of exactly
// `width` pixels of the title bar's colour.
std::optional<Point> content_origin(const Canvas& shot, int width, int scale) {
    const auto pixels = canvas_pixels(shot);
    const int columns = canvas_width(shot);
    for (int y = 0; y < canvas_height(shot); ++y) {
        const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * columns;
        for (int x = 0; x < columns;) {
            const std::uint32_t colour = row[x] & 0xFFFFFF;
            int end = x + 1;
            while (end < columns && (row[end] & 0xFFFFFF) == colour) ++end;
            if (end - x == width && (colour == title_focused || colour == title_unfocused))
                return Point{x, y + title_height * scale};
            x = end;
        }
    }
    return std::nullopt;
}

// The part of the monitor at `origin` against the expected picture, pixel for pixel.
testing::AssertionResult shows(const Canvas& shot, Point origin, const Canvas& expected) {
    const int width = canvas_width(expected), height = canvas_height(expected);
    if (origin.x + width > canvas_width(shot) || origin.y + height > canvas_height(shot))
        return testing::AssertionFailure() << "the window runs off the monitor";
    const auto a = canvas_pixels(shot);
    const auto b = canvas_pixels(expected);
    std::size_t unlike = 0;
    std::optional<Point> first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t shown =
                a[static_cast<std::size_t>(origin.y + y) * canvas_width(shot) + origin.x + x];
            const std::uint32_t wanted = b[static_cast<std::size_t>(y) * width + x];
            if (((shown ^ wanted) & 0xFFFFFF) == 0) continue;
            if (!first) first = Point{x, y};
            ++unlike;
        }
    if (unlike == 0) return testing::AssertionSuccess();
    const std::uint32_t shown =
        a[static_cast<std::size_t>(origin.y + first->y) * canvas_width(shot) + origin.x + first->x];
    return testing::AssertionFailure()
           << unlike << " pixels differ, the first at (" << first->x << ", " << first->y
           << "): " << hex_word(shown) << " shown, "
           << hex_word(b[static_cast<std::size_t>(first->y) * width + first->x]) << " expected";
}

// Waits until mutter's cast shows `expected` as the window's content (mutter composites a
// commit at its next frame), and says what it showed last when it never does.
testing::AssertionResult cast_shows(const MutterSession& session, const Canvas& expected,
                                    int scale) {
    testing::AssertionResult last = testing::AssertionFailure() << "no picture";
    const bool seen = wait_until("mutter to show the picture", 10s, [&] {
        const CanvasPtr shot = session.screenshot();
        const std::optional<Point> origin = content_origin(*shot, 1800 * scale, scale);
        if (!origin) {
            last = testing::AssertionFailure() << "no title bar of libdecor's on the monitor";
            return false;
        }
        last = shows(*shot, *origin, expected);
        return static_cast<bool>(last);
    });
    return seen ? testing::AssertionSuccess() : last;
}

int count_of(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Commits of the window's own surface (wl_surface@3, the first the program makes), each a
// picture or a frame callback asked for.
int window_commits(const ChildProcess& program) {
    return count_of(read_file(program.err_path), "-> wl_surface@3.commit()");
}

// Lines of standard error that are not libwayland's log of the connection.
std::string own_lines(const ChildProcess& program) {
    std::istringstream text(read_file(program.err_path));
    std::string own;
    for (std::string line; std::getline(text, line);)
        if (!line.starts_with("[")) own += line + "\n";
    return own;
}

// Whether the program has ended, now or when it was last waited for.
bool has_ended(ChildProcess& program) {
    return program.pid < 0 || wait_process(program, 0ms).has_value();
}

ChildProcess start_program_in(const MutterSession& session) {
    std::vector<std::string> environment = session.client_environment();
    environment.emplace_back("WAYLAND_DEBUG=1");
    return start_process({TESSALINE_BINARY}, environment);
}

testing::AssertionResult shows_pictures(ChildProcess& program, int more) {
    const int before = window_commits(program);
    const testing::AssertionResult shown = wait_until(
        "pictures", 20s,
        [&] { return window_commits(program) >= before + more || has_ended(program); }, 20ms);
    if (!shown) return shown;
    if (has_ended(program))
        return testing::AssertionFailure() << "it ended: " << own_lines(program);
    return testing::AssertionSuccess();
}

TEST(MutterWindow, IsANativeToplevelInLibdecorsFrameAndEndsOnEscapeHeld) {
    MutterSession session(1920, 1200);
    ChildProcess program = start_program_in(session);
    ASSERT_TRUE(shows_pictures(program, 3));

    const std::string log = read_file(program.err_path);
    EXPECT_NE(log.find("xdg_toplevel@"), std::string::npos);
    EXPECT_NE(log.find(".set_title(\"Tessaline\")"), std::string::npos);
    EXPECT_NE(log.find(".set_app_id(\"org.example.tessaline\")"), std::string::npos);
    EXPECT_EQ(log.find("zxdg_decoration_manager_v1@"), std::string::npos)
        << "mutter offers no server-side decorations";
    // libdecor's shadow and title bar, each a subsurface of the window.
    EXPECT_EQ(count_of(log, ".get_subsurface("), 2);
    EXPECT_NE(log.find("create_buffer(new id wl_buffer@"), std::string::npos);
    EXPECT_NE(log.find(", 0, 1800, 1080, 7200, "), std::string::npos) << "no 1800x1080 buffer";
    EXPECT_TRUE(wait_until("libdecor's title bar on the monitor", 10s, [&] {
        return content_origin(*session.screenshot(), 1800, 1).has_value();
    }));

    // A window mutter gives the keyboard to is pinged; one that does not answer, it offers
    // to end as not responding.
    for (const Ping& ping : pings_in(read_file(program.err_path)))
        EXPECT_TRUE(ping.answered) << "ping " << ping.serial << " unanswered";

    session.key(keysym_escape, true);
    const auto status = wait_process(program, 10s);
    session.key(keysym_escape, false);
    ASSERT_TRUE(status.has_value()) << "still running after Escape was held";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(read_file(program.out_path), "");
    EXPECT_EQ(own_lines(program), "");
}

// The window opened in this process under `session`, with the frame loop's canvas and
// timeline for it.
struct WindowInSession {
    AppWindowPtr window;
    CanvasPtr canvas;
    SceneTimeline timeline;
};
WindowInSession open_in(const MutterSession& session) {
    change_environment(session.client_environment());
    WindowInSession in{open_window("Tessaline", 1800, 1080), nullptr, start_scene_timeline()};
    change_environment({"WAYLAND_DISPLAY"});
    return in;
}

// The window's pictures in mutter's cast of the monitor, at each phase: the frame tool's at
// that instant, at the monitor's scale.
struct ScreenshotCase {
    const char* name;
    int width, height; // the monitor's pixels, twice the window's and more at scale 2
    int scale;
};

void PrintTo(const ScreenshotCase& c, std::ostream* out) {
    *out << c.name;
}

class MutterScreenshot : public testing::TestWithParam<ScreenshotCase> {};

TEST_P(MutterScreenshot, TheWindowIsTheFrameToolsPictureAtTheMonitorsScale) {
    const ScreenshotCase& c = GetParam();
    MutterSession session(c.width, c.height, c.scale);
    auto [window, canvas, timeline] = open_in(session);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    ASSERT_TRUE(
        present_until("the window painted at the monitor's scale", *window, canvas, timeline, [&] {
            return canvas_scale(*canvas) == Scale{c.scale, 1};
        }));
    const std::string size = std::to_string(1800 * c.scale) + "x" + std::to_string(1080 * c.scale);
    // One instant in each phase: the procession, the chevrons', the star's entry, the ring.
    for (const long ms : {5000L, 16000L, 20000L, 24000L}) {
        SCOPED_TRACE("at " + std::to_string(ms) + " ms");
        ASSERT_TRUE(present_frame_at(*window, canvas, timeline, ms));
        EXPECT_TRUE(cast_shows(session, *frame_tool_picture_of_size(ms, size), c.scale));
    }
    close_window(std::move(window));
}

INSTANTIATE_TEST_SUITE_P(Scales, MutterScreenshot,
                         testing::Values(ScreenshotCase{"At1", 1920, 1200, 1},
                                         ScreenshotCase{"At2", 3840, 2400, 2}),
                         [](const testing::TestParamInfo<ScreenshotCase>& info) {
                             return info.param.name;
                         });

// The monitor's scale changed under the window, from 1 to 2 and back: each picture after a
// change is painted at the new scale.
TEST(MutterScaleChange, RepaintsAtEachNewScale) {
    MutterSession session(3840, 2400);
    auto [window, canvas, timeline] = open_in(session);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    int current = 1;
    for (const int scale : {1, 2, 1}) {
        SCOPED_TRACE("at scale " + std::to_string(scale));
        if (scale != current) session.set_scale(scale);
        current = scale;
        ASSERT_TRUE(
            present_until("the window painted at the new scale", *window, canvas, timeline, [&] {
                return canvas_scale(*canvas) == Scale{scale, 1};
            }));
        const long ms = 5000L + scale * 1000L;
        ASSERT_TRUE(present_frame_at(*window, canvas, timeline, ms));
        const std::string size = std::to_string(1800 * scale) + "x" + std::to_string(1080 * scale);
        EXPECT_TRUE(cast_shows(session, *frame_tool_picture_of_size(ms, size), scale));
    }
    close_window(std::move(window));
}

// The last buffer scale the program set on its window's surface, and whether it made a
// buffer of `size` ("3600, 2160") for it.
struct LastScale {
    int buffer_scale = 0;
    bool made = false;
};
LastScale last_scale(const std::string& log, const std::string& size) {
    LastScale last;
    const std::string scale = "-> wl_surface@3.set_buffer_scale(";
    const std::size_t at = log.rfind(scale);
    if (at != std::string::npos) last.buffer_scale = std::atoi(log.c_str() + at + scale.size());
    last.made = log.find(", 0, " + size + ", ") != std::string::npos;
    return last;
}

// At 150 % with mutter's framebuffers scaled, mutter 43 says scale 2 and shrinks what it is
// given: the window paints at 2, the best there is without fractional-scale-v1.
TEST(MutterFractional, At150ThePicturesArePaintedAtScale2) {
    MutterSession session(2880, 1800, 1.5, true);
    ChildProcess program = start_program_in(session);
    ASSERT_TRUE(wait_until(
        "a 3600x2160 picture at buffer scale 2", 20s,
        [&] {
            const LastScale last = last_scale(read_file(program.err_path), "3600, 2160");
            return (last.made && last.buffer_scale == 2) || has_ended(program);
        },
        20ms));
    ASSERT_FALSE(has_ended(program)) << own_lines(program);
    ASSERT_TRUE(shows_pictures(program, 3));
    EXPECT_EQ(last_scale(read_file(program.err_path), "3600, 2160").buffer_scale, 2);
}

// libdecor's buttons, at the title bar's right end, each 32 pixels wide: close, maximize
// (shown, though the window cannot be), minimize.
Point button_centre(Point origin, int from_right) {
    return {origin.x + 1800 - 32 * from_right + 16, origin.y - title_height / 2};
}

// libdecor's frame finds the part under the pointer as it moves, not as it enters. The
// pointer then leaves the title bar, which it lights up where it hovers.
void click(MutterSession& session, Point at) {
    session.move_pointer(at.x - 1, at.y);
    session.move_pointer(at.x, at.y);
    session.button(button_left, true);
    session.button(button_left, false);
    session.move_pointer(0, 0);
}

Point window_origin(const MutterSession& session) {
    std::optional<Point> origin;
    EXPECT_TRUE(wait_until("libdecor's title bar on the monitor", 10s, [&] {
        origin = content_origin(*session.screenshot(), 1800, 1);
        return origin.has_value();
    }));
    return origin.value_or(Point{0, 0});
}

// libdecor answers its close button itself, unseen in the protocol's log: the press and
// release reach it there, and the program goes on.
TEST(MutterDecorations, TheProgramGoesOnAfterTheCloseButton) {
    MutterSession session(1920, 1200);
    ChildProcess program = start_program_in(session);
    ASSERT_TRUE(shows_pictures(program, 3));
    click(session, button_centre(window_origin(session), 1));
    ASSERT_TRUE(wait_until("the click read", 10s, [&] {
        return read_file(program.err_path).find(", 272, 0)") != std::string::npos;
    }));
    EXPECT_TRUE(shows_pictures(program, 5)) << "the close button ended it";
}

// The close button reaches the window as a close request, which changes nothing: the window
// stays, and its next picture is shown.
TEST(MutterDecorations, TheCloseButtonChangesNothing) {
    MutterSession session(1920, 1200);
    auto [window, canvas, timeline] = open_in(session);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    std::optional<Point> origin;
    ASSERT_TRUE(
        present_until("libdecor's title bar on the monitor", *window, canvas, timeline, [&] {
            origin = content_origin(*session.screenshot(), 1800, 1);
            return origin.has_value();
        }));
    click(session, button_centre(*origin, 1));
    ASSERT_TRUE(present_until("the close request", *window, canvas, timeline,
                              [&] { return close_requested(*window); }));
    constexpr long later_ms = 30000; // after any instant presented so far
    ASSERT_TRUE(present_frame_at(*window, canvas, timeline, later_ms));
    EXPECT_TRUE(cast_shows(session, *frame_tool_picture_of_size(later_ms, "1800x1080"), 1));
    close_window(std::move(window));
}

// Whether the window's last frame callback is still unanswered, so that nothing more can be
// shown until it comes.
bool waits_for_frame_callback(const std::string& log) {
    const std::string frame = "-> wl_surface@3.frame(new id ";
    const std::size_t at = log.rfind(frame);
    if (at == std::string::npos) return false;
    const std::size_t from = at + frame.size();
    const std::string callback = log.substr(from, log.find(')', from) - from);
    return log.find("] " + callback + ".done(", at) == std::string::npos;
}

// Minimized, the window leaves its outputs and gets no more frame callbacks: the program
// commits nothing and sleeps. (Nor has it the keyboard, so Escape would go elsewhere.)
TEST(MutterDecorations, TheMinimizeButtonLeavesItAtRest) {
    MutterSession session(1920, 1200);
    ChildProcess program = start_program_in(session);
    ASSERT_TRUE(shows_pictures(program, 3));
    click(session, button_centre(window_origin(session), 3));
    ASSERT_TRUE(wait_until("the window hidden and the program waiting", 10s, [&] {
        const std::string log = read_file(program.err_path);
        const std::size_t minimized = log.find(".set_minimized()");
        return minimized != std::string::npos &&
               log.find("] wl_surface@3.leave(", minimized) != std::string::npos &&
               waits_for_frame_callback(log) && process_state(program.pid) == 'S';
    }));
    // Over the next two seconds, a measure that ends early should anything be committed,
    // nothing is committed and next to no time spent.
    const int commits = window_commits(program);
    const double cpu_before = process_cpu_seconds(program.pid);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until(
        "two seconds at rest", 10s,
        [&] {
            return window_commits(program) != commits ||
                   std::chrono::steady_clock::now() - start >= 2s;
        },
        50ms));
    EXPECT_LE(process_cpu_seconds(program.pid) - cpu_before, 0.04) << "CPU seconds in 2 s";
    EXPECT_EQ(window_commits(program), commits) << "committed while minimized";
}

// mutter killed while the window is shown: one line, status 1, at once.
TEST(MutterLost, EndsWithOneLine) {
    MutterSession session(1920, 1200);
    ChildProcess program = start_process({TESSALINE_BINARY}, session.client_environment());
    ASSERT_TRUE(wait_until("the window shown", 20s, [&] {
        return content_origin(*session.screenshot(), 1800, 1).has_value() || has_ended(program);
    }));
    ASSERT_FALSE(has_ended(program))
        << "it ended before mutter was killed: " << read_file(program.err_path);
    session.kill_compositor();
    const auto status = wait_process(program, 10s);
    ASSERT_TRUE(status.has_value()) << "still running after mutter was killed";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(read_file(program.err_path),
              "tessaline: lost the connection to the Wayland compositor\n");
    EXPECT_EQ(read_file(program.out_path), "");
}

} // namespace
