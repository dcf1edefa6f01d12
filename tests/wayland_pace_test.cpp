// The compositor sets the pace on Wayland: nothing is committed before the frame callback of
// the previous commit, a key event still ends that wait, a window that gets no callbacks
// (hidden or minimized) rests without spinning until Escape or the compositor's loss ends
// it, and callbacks that come at once still leave 4 ms between presentations.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_cpu.h"
#include "tests/support/tiny_compositor_launcher.h"
#include "tests/support/wait.h"
#include "window/window.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t white = 0xFFFFFFFF, black = 0xFF000000;

std::vector<std::string> environment_of(const TinyCompositor& compositor) {
    return {"XDG_RUNTIME_DIR=" + compositor.runtime_dir(), "WAYLAND_DISPLAY=" + compositor.socket(),
            "WAYLAND_SOCKET", "DISPLAY"};
}

// The test's own process is left as it was, but for its XDG_RUNTIME_DIR.
AppWindowPtr open_on(const TinyCompositor& compositor) {
    change_environment(compositor.client_environment());
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    change_environment({"WAYLAND_DISPLAY"});
    return window;
}

int pictures_in(const std::vector<RecordedCommit>& commits) {
    return static_cast<int>(
        std::ranges::count_if(commits, [](const auto& c) { return c.buffer.has_value(); }));
}

// Runs `call`, which the compositor's frame callback may be all that ends; should it not
// return within 10 s, the compositor sends the callbacks it holds, so that the test ends
// rather than hang. True when `call` returned on its own.
template <typename Call> bool returns_by_itself(TinyCompositor& compositor, Call&& call) {
    std::atomic<bool> rescued = false;
    {
        const std::jthread watchdog([&](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            if (stopped.wait_for(lock, stop, 10s, [] { return false; }) || stop.stop_requested())
                return;
            rescued = true;
            try {
                compositor.command("send frames");
            } catch (const std::exception&) {
                // A compositor that cannot be told fails the test when it ends.
            }
        });
        call();
    }
    return !rescued;
}

// However many times the program presents while the callback is held back, one picture was
// committed; each key event ends the wait with nothing shown.
TEST(WaylandGoAhead, NothingIsCommittedBeforeTheFrameCallbackAndAKeyEndsTheWait) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    compositor.command("seat");
    AppWindowPtr window = open_on(compositor);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    set_update_limit(*window, 0.0);
    compositor.command("hold frames");
    const std::size_t role_commits = compositor.commits().size(); // the surface's first state
    std::vector<std::uint32_t> picture(1800 * 1080, white);
    show_pixels(*window, picture, 1800, 1080);

    for (int i = 0; i < 6; ++i) {
        compositor.command(i % 2 == 0 ? "key 30 down" : "key 30 up"); // A
        picture[static_cast<std::size_t>(i)] = black;
        ASSERT_TRUE(returns_by_itself(compositor, [&] {
            show_pixels(*window, picture, 1800, 1080);
        })) << "a key event did not end the wait for the frame callback";
    }
    sync_window(*window);
    const std::vector<RecordedCommit> commits = compositor.commits();
    EXPECT_EQ(commits.size(), role_commits + 1) << "committed before the frame callback";
    EXPECT_EQ(pictures_in(commits), 1);

    // The go-ahead lets the next picture through.
    compositor.command("send frames");
    show_pixels(*window, picture, 1800, 1080);
    sync_window(*window);
    EXPECT_EQ(pictures_in(compositor.commits()), 2);
    close_window(std::move(window));
}

// With the callback held back, as for a hidden window, the program blocks: its CPU time
// stands still and nothing more is committed. Escape and the compositor's loss still end it
// at once.
struct RestCase {
    const char* name;
    bool escape; // ended by Escape; else by the compositor's loss
};
void PrintTo(const RestCase& c, std::ostream* out) {
    *out << c.name;
}

class WaylandAtRest : public testing::TestWithParam<RestCase> {};

TEST_P(WaylandAtRest, BlocksWithoutSpinningAndStillEnds) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    compositor.command("seat");
    compositor.command("hold frames");
    ChildProcess program = start_process({TESSALINE_BINARY}, environment_of(compositor));
    ASSERT_TRUE(wait_until("a picture", 10s, [&] {
        return compositor.pictures() >= 1 || wait_process(program, 0ms).has_value();
    })) << read_file(program.err_path);
    ASSERT_FALSE(wait_process(program, 0ms).has_value()) << read_file(program.err_path);

    // Once the picture after it is painted, the program waits; over the next two seconds (a
    // measure, not a deadline) a spinning program would spend much of them.
    ASSERT_TRUE(
        wait_until("the program to sleep", 10s, [&] { return process_state(program.pid) == 'S'; }));
    const double cpu_before = process_cpu_seconds(program.pid);
    std::this_thread::sleep_for(2s);
    const double cpu_spent = process_cpu_seconds(program.pid) - cpu_before;
    EXPECT_LT(cpu_spent, 0.25) << "CPU seconds spent while waiting for the frame callback";
    EXPECT_EQ(pictures_in(compositor.commits()), 1) << "committed before the frame callback";
    EXPECT_EQ(std::ranges::count_if(compositor.commits(), [](const auto& c) { return c.frame; }), 1)
        << "committed before the frame callback";

    if (GetParam().escape)
        compositor.command("key 1 down"); // Escape
    else
        compositor.kill();
    const auto status = wait_process(program, 5s);
    ASSERT_TRUE(status.has_value()) << "still running 5 s later";
    if (GetParam().escape) {
        EXPECT_TRUE(ended_silently(status, program));
    } else {
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(read_file(program.err_path),
                  "tessaline: lost the connection to the Wayland compositor\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, WaylandAtRest,
                         testing::Values(RestCase{"Escape", true},
                                         RestCase{"LostCompositor", false}),
                         [](const testing::TestParamInfo<RestCase>& info) {
                             return info.param.name;
                         });

// Callbacks that come at once do not push presentations closer than the 4 ms limit.
TEST(WaylandPacing, PresentationsStayFourMillisecondsApartWhenCallbacksComeAtOnce) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    AppWindowPtr window = open_on(compositor);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    std::vector<std::uint32_t> picture(1800 * 1080, white);
    constexpr int presentations = 40;
    std::vector<double> points;
    for (int i = 0; i < presentations; ++i) {
        picture[static_cast<std::size_t>(i)] = black;
        show_pixels(*window, picture, 1800, 1080);
        points.push_back(last_pacing_point(*window));
    }
    sync_window(*window);
    EXPECT_EQ(pictures_in(compositor.commits()), presentations) << "not every picture committed";
    double closest = 1.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        closest = std::min(closest, points[i] - points[i - 1]);
    EXPECT_GE(closest, 0.004 - 1e-9) << "seconds between the two closest presentations";
    close_window(std::move(window));
}

} // namespace
