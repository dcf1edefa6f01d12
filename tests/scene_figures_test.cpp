// Whole frames of the scene: the star-ring chevron entering and standing with stars or
// walkers, and the lone walker in front at its height. The probes avoid what the flags
// beneath paint, so they hold whatever those flags look like.
#include <gtest/gtest.h>

#include <array>

#include "paint/chevrons.h"
#include "paint/star_chevron.h"
#include "tests/support/scene.h"

namespace {

constexpr std::uint32_t chevron_blue_word = word_of({0x00, 0x33, 0x99, 255});
constexpr std::uint32_t figure_yellow_word = word_of({0xFF, 0xCC, 0x00, 255});
constexpr std::uint32_t lone_blue_word = word_of({0x14, 0x00, 0xF0, 255});

// What lies beneath the star chevron and the lone walker in the last two phases.
CanvasPtr background() {
    CanvasPtr canvas = blank_canvas(white);
    paint_progress_flag(*canvas);
    return canvas;
}

struct RingCase {
    float elapsed_ms;
    float chevron_x;
    bool walkers;
    bool left_leg_straight, right_leg_straight; // of the ring walkers, by this frame's pose
};
class SceneRingTest : public testing::TestWithParam<RingCase> {};

TEST_P(SceneRingTest, StarChevronStandsWhereTheTimeSays) {
    const RingCase c = GetParam();
    const CanvasPtr canvas = scene_at(c.elapsed_ms);
    const CanvasPtr beneath = background();
    // The chevron's body and, 10 pixels in from it, its tip on the centre line; beyond
    // the tip only the background shows.
    EXPECT_EQ(pixel_at(*canvas, 5, 540), chevron_blue_word);
    const int tip = static_cast<int>(c.chevron_x + 1080);
    EXPECT_EQ(pixel_at(*canvas, tip - 10, 540), chevron_blue_word);
    EXPECT_EQ(pixel_at(*canvas, tip + 10, 540), pixel_at(*beneath, tip + 10, 540));
    EXPECT_EQ(pixel_at(*canvas, tip + 10, 700), pixel_at(*beneath, tip + 10, 700));
    if (c.chevron_x < 0) return; // the ring is still left of the canvas

    for (const Point p : ring_positions(c.chevron_x)) {
        SCOPED_TRACE(testing::Message() << "figure at (" << p.x << ", " << p.y << ")");
        const int cx = static_cast<int>(p.x), cy = static_cast<int>(p.y);
        if (!c.walkers) {
            EXPECT_EQ(pixel_at(*canvas, cx, cy), figure_yellow_word);
            EXPECT_EQ(pixel_at(*canvas, cx, cy + 20), figure_yellow_word);
            continue;
        }
        // No star: blue inside the walker's triangle and between its legs.
        EXPECT_EQ(pixel_at(*canvas, cx, cy - 10), chevron_blue_word);
        EXPECT_EQ(pixel_at(*canvas, cx, cy + 20), chevron_blue_word);
        EXPECT_EQ(pixel_at(*canvas, cx, cy), figure_yellow_word); // the triangle's base
        const int foot_row = static_cast<int>(p.y + 28);
        EXPECT_EQ(pixel_at(*canvas, static_cast<int>(p.x - 7.5f), foot_row),
                  c.left_leg_straight ? figure_yellow_word : chevron_blue_word);
        EXPECT_EQ(pixel_at(*canvas, static_cast<int>(p.x + 7.5f), foot_row),
                  c.right_leg_straight ? figure_yellow_word : chevron_blue_word);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StarEntryAndWalkerRing, SceneRingTest,
    testing::Values(
        // Stars: scroll 9000.5 enters at -899.5; from 9900 on the chevron stands at 0.
        RingCase{18001, -899.5f, false, true, true}, RingCase{19800, 0, false, true, true},
        RingCase{21600, 0, false, true, true},
        // Walkers from scroll 10800.5 on, in this frame's pose: 0, 1, then 2.
        RingCase{21601, 0, true, false, true}, RingCase{21841, 0, true, true, false},
        RingCase{22081, 0, true, true, true}));

struct LoneCase {
    float elapsed_ms;
    float walker_y;
    bool left_leg_straight, right_leg_straight;
};
class SceneLoneWalkerTest : public testing::TestWithParam<LoneCase> {};

TEST_P(SceneLoneWalkerTest, StandsInFrontAtItsHeight) {
    const LoneCase c = GetParam();
    const CanvasPtr canvas = scene_at(c.elapsed_ms);
    const int y = static_cast<int>(c.walker_y);
    // The base's centre row and, below it, each leg's top.
    EXPECT_EQ(pixel_at(*canvas, 1125, y), lone_blue_word);
    EXPECT_EQ(pixel_at(*canvas, 1117, y + 2), lone_blue_word);
    EXPECT_EQ(pixel_at(*canvas, 1132, y + 2), lone_blue_word);
    // Straight feet end at y + 30, bent ones higher up.
    const std::array<std::pair<int, bool>, 2> legs{
        {{1117, c.left_leg_straight}, {1132, c.right_leg_straight}}};
    for (const auto& [column, straight] : legs) {
        SCOPED_TRACE(testing::Message() << "leg at column " << column);
        if (straight)
            EXPECT_EQ(pixel_at(*canvas, column, y + 29), lone_blue_word);
        else
            EXPECT_NE(pixel_at(*canvas, column, y + 29), lone_blue_word);
        EXPECT_NE(pixel_at(*canvas, column, y + 30), lone_blue_word);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, SceneLoneWalkerTest,
                         testing::Values(
                             // The procession: scroll 2500 at 690, 2700 at 618, 4620 at 510.
                             LoneCase{5000, 690, false, true}, LoneCase{5400, 618, false, true},
                             LoneCase{9240, 510, true, false},
                             // The six-chevron entry, the star entry and the walker ring.
                             LoneCase{16000, 510, true, false}, LoneCase{18001, 510, false, true},
                             LoneCase{21600, 510, false, true}, LoneCase{21841, 510, true, false},
                             LoneCase{22081, 510, true, true}));

TEST(SceneLoneWalker, FeetInTheWalkerRingShowTheBackgroundBelow) {
    // At 21841 ms the left leg is straight down to 540; below it lies the flag beneath.
    const CanvasPtr canvas = scene_at(21841);
    const CanvasPtr beneath = background();
    EXPECT_EQ(pixel_at(*canvas, 1117, 539), lone_blue_word);
    EXPECT_EQ(pixel_at(*canvas, 1117, 540), pixel_at(*beneath, 1117, 540));
    EXPECT_EQ(pixel_at(*canvas, 1117, 541), pixel_at(*beneath, 1117, 541));
    // Inside the triangle the background shows as well.
    EXPECT_EQ(pixel_at(*canvas, 1125, 500), pixel_at(*beneath, 1125, 500));
}

} // namespace
