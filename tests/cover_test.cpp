// Painting only what shows: which shapes a later opaque shape hides, and frames painted with
// the hidden shapes left out equal frames painted in full, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/scene_timeline.h"
#include "paint/chevrons.h"
#include "paint/cover.h"
#include "paint/star_chevron.h"
#include "paint/walker.h"
#include "tests/support/pixels.h"

namespace {

struct Hiding {
    std::string name;
    Path cover, shape;
    bool hidden;
};
class Hides : public testing::TestWithParam<Hiding> {};

TEST_P(Hides, OnlyWhenEveryPixelTheShapeTouchesIsWhollyCovered) {
    EXPECT_EQ(hides(GetParam().cover, GetParam().shape), GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Hides,
    testing::Values(
        Hiding{"WellInside", rectangle_path(100, 100, 400, 400), rectangle_path(102, 102, 396, 396),
               true},
        // Pixels along the cover's edge are only partly covered, and would blend the shape.
        Hiding{"WithinAPixelOfTheEdge", rectangle_path(100, 100, 400, 400),
               rectangle_path(100.5f, 102, 300, 300), false},
        Hiding{"Outside", rectangle_path(100, 100, 400, 400), rectangle_path(600, 600, 10, 10),
               false},
        // Beyond an edge that lies off the canvas nothing shows.
        Hiding{"PartlyOffTheCanvasBeyondTheCoversEdge", rectangle_path(-50, -50, 550, 550),
               rectangle_path(-40, -40, 100, 100), true},
        Hiding{"PartlyOffTheCanvasAcrossACoverEdgeOnIt", rectangle_path(10, 10, 550, 550),
               rectangle_path(-40, 40, 100, 100), false},
        // A curve bulges towards its control point; the hull of its points bounds it.
        Hiding{"DiscWithRoom", rectangle_path(240, 480, 120, 120), circle_path(300, 50), true},
        Hiding{"DiscCrossingTheEdge", rectangle_path(260, 480, 120, 120), circle_path(300, 50),
               false},
        // Only a convex polygon is understood; anything else hides nothing.
        Hiding{"NotConvex", star_path(900, 540), rectangle_path(899, 539, 2, 2), false},
        Hiding{"Curved", circle_path(900, 300), rectangle_path(899, 539, 2, 2), false}),
    [](const auto& info) { return info.param.name; });

// Which of the progress flag's shapes the star chevron at x hides, as a string of 0 and 1.
std::string hidden_under(float x) {
    std::string mask;
    for (const Shape& shape : progress_flag_shapes())
        mask += hides(star_chevron_outline(x), shape.path) ? '1' : '0';
    return mask;
}

TEST(StarChevronCover, HidesTheSixChevronsAndTheRingOnceAtRest) {
    // Six rainbow stripes, six chevrons, the purple and the yellow disc.
    EXPECT_EQ(hidden_under(0.0f), "00000011111111");
    EXPECT_EQ(hidden_under(-900.0f), "00000000000000") << "only its point shows";
}

// The picture of phases 3 and 4 with every shape painted, back to front.
void paint_without_skipping(Canvas& canvas, float elapsed_ms) {
    const float scroll = scroll_at(elapsed_ms);
    const std::uint8_t pose = pose_at(elapsed_ms);
    paint_progress_flag(canvas);
    if (phase_at(scroll) == Phase::star_entry)
        paint_star_chevron_with_stars(canvas, std::min(scroll - 9900.0f, 0.0f));
    else
        paint_star_chevron_with_walkers(canvas, pose, 0.0f, 30.0f);
    paint_walker(canvas, pose, {0x14, 0x00, 0xF0, 255}, 1125.0f, walker_y_at(scroll), 30.0f);
}

// Every 25 ms through the star entry and two pose cycles of the walker ring, and at each
// millisecond where the star chevron starts to hide another shape and the one before it,
// when that shape's edge is closest to the chevron's.
std::vector<int> times_to_compare() {
    std::set<int> times;
    for (int ms = 18025; ms <= 22800; ms += 25) times.insert(ms);
    for (int ms = 18001; ms <= 19800; ++ms)
        if (hidden_under(std::min(scroll_at(ms) - 9900.0f, 0.0f)) !=
            hidden_under(std::min(scroll_at(ms - 1) - 9900.0f, 0.0f)))
            times.insert({ms - 1, ms});
    return {times.begin(), times.end()};
}

TEST(PaintOnlyWhatShows, FramesEqualFramesPaintedInFull) {
    const std::vector<int> times = times_to_compare();
    ASSERT_GT(times.size(), 200u) << "the hidden shapes change as the chevron slides in";
    CanvasPtr skipped = create_canvas(1800, 1080), full = create_canvas(1800, 1080);
    for (const int ms : times) {
        clear_canvas(*skipped, white);
        paint_scene(*skipped, static_cast<float>(ms));
        clear_canvas(*full, white);
        paint_without_skipping(*full, static_cast<float>(ms));
        const auto a = canvas_pixels(*skipped), b = canvas_pixels(*full);
        const auto [at, _] = std::mismatch(a.begin(), a.end(), b.begin());
        ASSERT_EQ(at, a.end()) << "at " << ms << " ms, pixel " << (at - a.begin()) % 1800 << ", "
                               << (at - a.begin()) / 1800 << " is " << hex_word(*at)
                               << " painted in full " << hex_word(b[at - a.begin()]);
    }
}

} // namespace
