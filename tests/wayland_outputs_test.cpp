// The buffer scale from the outputs: the highest scale among the outputs the surface is on,
// 1 while it is on none; leaving an output, or the output going away, lowers it. The shell
// shows a picture of any whole scale of the window, and refuses other sizes.
#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/refusals.h"
#include "tests/support/tiny_compositor_launcher.h"
#include "tests/support/wait.h"
#include "window/wayland/outputs.h"
#include "window/window.h"

namespace {

using namespace std::chrono_literals;

struct OnOutput {
    std::int32_t scale;
    bool entered;
};

// Outputs with no proxy behind them: the rule reads only their scale and whether entered.
Outputs outputs_of(std::initializer_list<OnOutput> list) {
    Outputs outputs;
    std::uint32_t name = 1;
    for (const OnOutput& each : list) {
        auto output = std::make_unique<Output>();
        output->name = name++;
        output->scale = each.scale;
        output->entered = each.entered;
        outputs.push_back(std::move(output));
    }
    return outputs;
}

struct ScaleCase {
    const char* what;
    std::initializer_list<OnOutput> outputs;
    std::int32_t scale;
};

TEST(BufferScale, IsTheHighestScaleOfTheEnteredOutputs) {
    const ScaleCase cases[] = {
        {"no outputs", {}, 1},
        {"on none of them", {{2, false}, {3, false}}, 1},
        {"on a scale-1 output beside a scale-3 one", {{1, true}, {3, false}}, 1},
        {"on one scale-2 output", {{2, true}}, 2},
        {"across scales 1 and 2", {{1, true}, {2, true}}, 2},
        {"across scales 3 and 2", {{3, true}, {2, true}, {4, false}}, 3},
        // A compositor's nonsense is held between 1 and 4.
        {"on a scale-0 output", {{0, true}}, 1},
        {"on a negative scale", {{-3, true}}, 1},
        {"on a scale-17 output", {{17, true}, {2, true}}, 4},
        {"on a scale-2^30 output", {{1 << 30, true}}, 4},
        {"on the largest scale", {{0x7FFFFFFF, true}}, 4},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(highest_scale(outputs_of(c.outputs)), c.scale) << c.what;
}

TEST(BufferScale, LeavingOrLosingTheHighestOutputLowersIt) {
    Outputs outputs = outputs_of({{1, true}, {2, true}, {3, false}});
    ASSERT_EQ(highest_scale(outputs), 2);
    outputs[1]->entered = false; // what the surface's leave does
    EXPECT_EQ(highest_scale(outputs), 1);
    outputs[1]->entered = true;
    remove_output(outputs, outputs[1]->name); // the registry withdrew it
    EXPECT_EQ(outputs.size(), 2u);
    EXPECT_EQ(highest_scale(outputs), 1);
    remove_output(outputs, 99); // not an output: nothing
    EXPECT_EQ(outputs.size(), 2u);
    remove_output(outputs, outputs[0]->name);
    EXPECT_EQ(highest_scale(outputs), 1) << "on no output at all";
}

// On a compositor without outputs the scale is 1; a picture painted at scale 2 is still
// shown, at buffer scale 2, as the scale it says it was painted at. A picture that is not
// the window's size at its own whole scale is refused in one line.
TEST(WaylandPictureScale, WholeScalesAreShownAndOtherSizesRefused) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    change_environment(compositor.client_environment());
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    EXPECT_EQ(window_scale(*window), (Scale{1, 1}));

    const std::vector<std::uint32_t> white(3600 * 2160, 0xFFFFFFFF);
    show_pixels(*window, white, 3600, 2160, Scale{2, 1});
    sync_window(*window);
    EXPECT_EQ(compositor.pictures(), 1);
    EXPECT_EQ(compositor.commits().back().scale, 2);

    expect_refused(
        *window, white,
        {{2700, 1620,
          "a picture of 2700x1620 at scale 1/1 is not the window's 1800x1080 at a "
          "whole scale"},
         {3600, 1080,
          "a picture of 3600x1080 at scale 1/1 is not the window's 1800x1080 at a "
          "whole scale"},
         {900, 540,
          "a picture of 900x540 at scale 1/1 is not the window's 1800x1080 at a whole "
          "scale"},
         {0, 0, "a picture of 0x0 at scale 1/1 is not the window's 1800x1080 at a whole scale"},
         // The scale the picture says it was painted at decides, not its size.
         {3600, 2160,
          "a picture of 3600x2160 at scale 1/1 is not the window's 1800x1080 at a "
          "whole scale"},
         {1800, 1080,
          "a picture of 1800x1080 at scale 2/1 is not the window's 1800x1080 at a "
          "whole scale",
          Scale{2, 1}},
         // Without a viewport, no fractional scale can be shown.
         {2700, 1620,
          "a picture of 2700x1620 at scale 180/120 is not the window's 1800x1080 at "
          "a whole scale",
          Scale{180, 120}}});
    sync_window(*window);
    EXPECT_EQ(compositor.pictures(), 1) << "a picture of no whole scale reached the compositor";
    close_window(std::move(window));
}

// An output announced after start-up at a higher scale: the window, moved to it, paints at
// that scale. A scale-1 output is there from the start, so that only an output bound when
// announced later can raise the scale.
class LaterOutput : public testing::TestWithParam<int> {};

TEST_P(LaterOutput, TheWindowMovedToItPaintsAtItsScale) {
    const int scale = GetParam();
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    compositor.command("output 1");
    ChildProcess program =
        start_process({TESSALINE_BINARY},
                      {"XDG_RUNTIME_DIR=" + compositor.runtime_dir(),
                       "WAYLAND_DISPLAY=" + compositor.socket(), "WAYLAND_SOCKET", "DISPLAY"});
    const auto painted_at = [&](int s) {
        return std::ranges::any_of(compositor.commits(), [&](const RecordedCommit& c) {
            return c.buffer && c.buffer->width == 1800 * s && c.buffer->height == 1080 * s &&
                   c.scale == s;
        });
    };
    ASSERT_TRUE(wait_until("a picture at scale 1", 10s, [&] {
        return painted_at(1) || wait_process(program, 0ms).has_value();
    })) << read_file(program.err_path);

    compositor.command("output " + std::to_string(scale));
    EXPECT_TRUE(wait_until("a picture at scale " + std::to_string(scale), 10s, [&] {
        return painted_at(scale) || wait_process(program, 0ms).has_value();
    })) << read_file(program.err_path);
    EXPECT_FALSE(wait_process(program, 0ms).has_value()) << read_file(program.err_path);
}

INSTANTIATE_TEST_SUITE_P(Scales, LaterOutput, testing::Values(2, 3),
                         [](const auto& info) { return "Scale" + std::to_string(info.param); });

} // namespace
