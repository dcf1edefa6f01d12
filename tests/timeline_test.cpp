// The scene timeline's quantities: pose, scroll, walker height, phase, and the guard.
#include <gtest/gtest.h>

#include "app/scene_timeline.h"
#include "paint/scene.h"

namespace {

struct PoseCase {
    float elapsed_ms;
    std::uint8_t pose;
};
class PoseTest : public testing::TestWithParam<PoseCase> {};

TEST_P(PoseTest, CyclesEvery600ms) {
    EXPECT_EQ(pose_at(GetParam().elapsed_ms), GetParam().pose);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, PoseTest,
                         testing::Values(PoseCase{0, 0}, PoseCase{239, 0}, PoseCase{240, 1},
                                         PoseCase{479, 1}, PoseCase{480, 2}, PoseCase{599, 2},
                                         PoseCase{600, 0}, PoseCase{21841, 1}));

TEST(PoseStep, SaturatesAtTheLargest32BitValue) {
    // elapsed / 6 of 2^32 or more saturates to 4294967295, which is 95 modulo 100.
    EXPECT_EQ(pose_step_at(6.0f * 4294967296.0f), 95u);
    EXPECT_EQ(pose_step_at(3.0e38f), 95u);
    EXPECT_EQ(pose_at(3.0e38f), 2);
    // Below the saturation point the quotient truncates normally: 2^31 is 48 modulo 100.
    EXPECT_EQ(pose_step_at(12884901888.0f), 48u);
}

struct HeightCase {
    float scroll;
    float walker_y;
};
class WalkerHeightTest : public testing::TestWithParam<HeightCase> {};

TEST_P(WalkerHeightTest, StepsUpTwice) {
    EXPECT_EQ(walker_y_at(GetParam().scroll), GetParam().walker_y);
}

INSTANTIATE_TEST_SUITE_P(Bounds, WalkerHeightTest,
                         testing::Values(HeightCase{0.5f, 690}, HeightCase{2699.5f, 690},
                                         HeightCase{2700, 618}, HeightCase{4499.5f, 618},
                                         HeightCase{4500, 510}, HeightCase{20000, 510}));

struct PhaseCase {
    float elapsed_ms;
    Phase phase;
};
class PhaseTest : public testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseTest, BoundsBelongToTheEarlierPhase) {
    EXPECT_EQ(phase_at(scroll_at(GetParam().elapsed_ms)), GetParam().phase);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, PhaseTest,
    testing::Values(PhaseCase{1, Phase::procession}, PhaseCase{14400, Phase::procession},
                    PhaseCase{14401, Phase::six_chevron_entry},
                    PhaseCase{18000, Phase::six_chevron_entry}, PhaseCase{18001, Phase::star_entry},
                    PhaseCase{21600, Phase::star_entry}, PhaseCase{21601, Phase::walker_ring},
                    PhaseCase{1e9f, Phase::walker_ring}));

TEST(Scroll, IsHalfTheElapsedMilliseconds) {
    EXPECT_EQ(scroll_at(14400), 7200.0f);
    EXPECT_EQ(scroll_at(14401), 7200.5f);
    EXPECT_EQ(scroll_at(1), 0.5f);
}

struct ElapsedCase {
    WallInstant start;
    WallInstant now;
    float elapsed_ms;
};
class ElapsedTest : public testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTest, CountsWholeMilliseconds) {
    const auto elapsed = elapsed_ms_between(GetParam().start, GetParam().now);
    ASSERT_TRUE(elapsed.has_value());
    EXPECT_EQ(*elapsed, GetParam().elapsed_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, ElapsedTest,
    testing::Values(ElapsedCase{{100, 0}, {100, 999'999}, 0},     // under a millisecond
                    ElapsedCase{{100, 0}, {100, 1'000'000}, 1},   //
                    ElapsedCase{{100, 999'999'999}, {101, 0}, 0}, // borrow across seconds
                    ElapsedCase{{100, 500'000'000}, {105, 499'999'999}, 4999},
                    // 16777217000 ms rounds to the nearest 32-bit float.
                    ElapsedCase{{0, 0}, {16'777'217, 0}, 16'777'217'024.0f},
                    // Huge spans neither overflow nor wrap.
                    ElapsedCase{{INT64_MIN / 2, 0}, {INT64_MAX / 2, 0}, 0x1p66f * 125.0f}));

TEST(Elapsed, NothingWhenTheClockReadsEarlierThanTheStart) {
    EXPECT_FALSE(elapsed_ms_between({100, 5}, {100, 4}).has_value());
    EXPECT_FALSE(elapsed_ms_between({100, 0}, {99, 999'999'999}).has_value());
}

class PaintFrame : public testing::Test {
  protected:
    CanvasPtr canvas = create_canvas(1800, 1080);
    SceneTimeline timeline{{1000, 0}, 0.0f};
};

TEST_F(PaintFrame, PaintsNothingInTheFirstMillisecond) {
    EXPECT_FALSE(paint_frame_at(timeline, *canvas, WallInstant{1000, 999'999}));
    EXPECT_EQ(timeline.scroll, 0.0f);
    EXPECT_TRUE(paint_frame_at(timeline, *canvas, WallInstant{1000, 1'000'000}));
    EXPECT_EQ(timeline.scroll, 0.5f);
}

TEST_F(PaintFrame, ClockEarlierThanStartOrUnreadablePaintsNothing) {
    EXPECT_TRUE(paint_frame_at(timeline, *canvas, WallInstant{1001, 0}));
    EXPECT_FALSE(paint_frame_at(timeline, *canvas, WallInstant{999, 0}));
    EXPECT_FALSE(paint_frame_at(timeline, *canvas, std::nullopt));
    EXPECT_EQ(timeline.scroll, 500.0f);
}

TEST_F(PaintFrame, ClockSetBackPausesUntilElapsedPassesTheLastScroll) {
    ASSERT_TRUE(paint_frame_at(timeline, *canvas, WallInstant{1010, 0})); // scroll 5000
    // Stepped back by less than half the elapsed time: the earlier picture shows.
    EXPECT_TRUE(paint_frame_at(timeline, *canvas, WallInstant{1006, 0}));
    EXPECT_EQ(timeline.scroll, 3000.0f);
    // Stepped back further: elapsed 2000 does not exceed scroll 3000, nothing is painted.
    EXPECT_FALSE(paint_frame_at(timeline, *canvas, WallInstant{1002, 0}));
    EXPECT_FALSE(paint_frame_at(timeline, *canvas, WallInstant{1003, 0}));
    EXPECT_EQ(timeline.scroll, 3000.0f);
    EXPECT_TRUE(paint_frame_at(timeline, *canvas, WallInstant{1003, 1'000'000}));
}

TEST(Timeline, StartsFromTheRealTimeClock) {
    const auto before = read_realtime();
    const SceneTimeline timeline = start_scene_timeline();
    ASSERT_TRUE(before.has_value());
    EXPECT_GE(timeline.start.seconds, before->seconds);
    EXPECT_EQ(timeline.scroll, 0.0f);
}

} // namespace
