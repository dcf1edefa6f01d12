// Painting only what shows: which shapes a later opaque shape hides, and frames painted with
// the hidden shapes left out equal frames painted in full, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "paint/chevrons.h"
#include "paint/cover.h"
#include "paint/scene.h"
#include "paint/star_chevron.h"
#include "paint/walker.h"
#include "tests/support/pixels.h"

namespace {

// The same outline wound the other way round (one subpath, closed or not).
Path reversed(const Path& path) {
    const bool closed = !path.ops.empty() && path.ops.back().verb == PathVerb::close;
    const std::size_t count = path.ops.size() - (closed ? 1 : 0);
    Path back;
    if (count == 0) return back;
    path_move_to(back, path.ops[count - 1].to);
    // Each piece runs from the end of the one before it to its own end.
    for (std::size_t i = count - 1; i > 0; --i) {
        if (path.ops[i].verb == PathVerb::quad)
            path_quad_to(back, path.ops[i].control, path.ops[i - 1].to);
        else
            path_line_to(back, path.ops[i - 1].to);
    }
    if (closed) path_close(back);
    return back;
}

struct Hiding {
    std::string name;
    Path cover, shape;
    bool hidden;
};
class Hides : public testing::TestWithParam<Hiding> {};

TEST_P(Hides, OnlyWhenEveryPixelTheShapeTouchesIsWhollyCovered) {
    EXPECT_EQ(hides(GetParam().cover, GetParam().shape), GetParam().hidden);
}

// A cover is the same area whichever way round its outline runs.
TEST_P(Hides, WhicheverWayTheCoverIsWound) {
    const Path other_way = reversed(GetParam().cover);
    ASSERT_NE(other_way.ops, GetParam().cover.ops);
    EXPECT_EQ(hides(other_way, GetParam().shape), GetParam().hidden);
}

// How far inside a cover's edge every point of a hidden shape lies: a pixel's reach, and a
// sixteenth of a pixel for the rasteriser's rounding. A hair is far less than either.
constexpr float margin = 1.0625f;
constexpr float hair = 1.0f / 4096;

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
        Hiding{"Curved", circle_path(900, 300), rectangle_path(899, 539, 2, 2), false},
        // The margin, from each edge of the square (100, 100)-(500, 500): a shape exactly the
        // margin inside is hidden, a hair less is not.
        Hiding{"LeftEdgeAtTheMargin", rectangle_path(100, 100, 400, 400),
               rectangle_path(100 + margin, 200, 50, 50), true},
        Hiding{"LeftEdgeAHairWithinTheMargin", rectangle_path(100, 100, 400, 400),
               rectangle_path(100 + margin - hair, 200, 50, 50), false},
        Hiding{"RightEdgeAtTheMargin", rectangle_path(100, 100, 400, 400),
               rectangle_path(450 - margin, 200, 50, 50), true},
        Hiding{"RightEdgeAHairWithinTheMargin", rectangle_path(100, 100, 400, 400),
               rectangle_path(450 - margin + hair, 200, 50, 50), false},
        Hiding{"TopEdgeAtTheMargin", rectangle_path(100, 100, 400, 400),
               rectangle_path(200, 100 + margin, 50, 50), true},
        Hiding{"TopEdgeAHairWithinTheMargin", rectangle_path(100, 100, 400, 400),
               rectangle_path(200, 100 + margin - hair, 50, 50), false},
        Hiding{"BottomEdgeAtTheMargin", rectangle_path(100, 100, 400, 400),
               rectangle_path(200, 450 - margin, 50, 50), true},
        Hiding{"BottomEdgeAHairWithinTheMargin", rectangle_path(100, 100, 400, 400),
               rectangle_path(200, 450 - margin + hair, 50, 50), false},
        // Across a slanted edge the margin holds in both directions: the corner nearest the
        // star chevron's upper edge x = 640 + y (left edge 100) lies 2 margins from it in x.
        Hiding{"SlantedEdgeAtTheMargin", chevron_path(100, 540),
               rectangle_path(690, 60 + 2 * margin, 10, 10), true},
        Hiding{"SlantedEdgeAHairWithinTheMargin", chevron_path(100, 540),
               rectangle_path(690, 60 + 2 * margin - hair, 10, 10), false},
        Hiding{"LowerSlantedEdgeAtTheMargin", chevron_path(100, 540),
               rectangle_path(690, 1010 - 2 * margin, 10, 10), true},
        Hiding{"LowerSlantedEdgeAHairWithinTheMargin", chevron_path(100, 540),
               rectangle_path(690, 1010 - 2 * margin + hair, 10, 10), false}),
    [](const auto& info) { return info.param.name; });

// On a larger canvas the margin is the same in pixels, so less in canvas units: a shape that
// far inside, a hair more or less, is hidden or not.
struct ScaledMargin {
    std::string name;
    Scale scale;
};
class HidesAtAScale : public testing::TestWithParam<ScaledMargin> {};

TEST_P(HidesAtAScale, TheMarginIsInThePixelsOfTheCanvas) {
    const Scale s = GetParam().scale;
    const double k = scale_factor(s);
    const auto units = [&](float pixels) { return static_cast<float>(pixels / k); };
    const Path square = rectangle_path(100, 100, 400, 400);
    for (const float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side < 0 ? "hidden" : "not hidden");
        // A hair in pixels, either side of the margin.
        const float inside = units(margin - side * hair);
        EXPECT_EQ(hides(square, rectangle_path(100 + inside, 200, 50, 50), s), side < 0);
        EXPECT_EQ(hides(square, rectangle_path(450 - inside, 200, 50, 50), s), side < 0);
        EXPECT_EQ(hides(square, rectangle_path(200, 100 + inside, 50, 50), s), side < 0);
        EXPECT_EQ(hides(square, rectangle_path(200, 450 - inside, 50, 50), s), side < 0);
        EXPECT_EQ(hides(chevron_path(100, 540), rectangle_path(690, 60 + 2 * inside, 10, 10), s),
                  side < 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, HidesAtAScale,
                         testing::Values(ScaledMargin{"Two", {2, 1}},
                                         ScaledMargin{"EightThirds", {8, 3}},
                                         ScaledMargin{"Four", {4, 1}}),
                         [](const auto& info) { return info.param.name; });

// Which of the progress flag's shapes the star chevron at x hides, as a string of 0 and 1.
std::string hidden_under(float x, Scale scale = {}) {
    std::string mask;
    for (const Shape& shape : progress_flag_shapes())
        mask += hides(star_chevron_outline(x), shape.path, scale) ? '1' : '0';
    return mask;
}

TEST(StarChevronCover, HidesTheSixChevronsAndTheRingOnceAtRest) {
    // Six rainbow stripes, six chevrons, the purple and the yellow disc.
    EXPECT_EQ(hidden_under(0.0f), "00000011111111");
    EXPECT_EQ(hidden_under(-900.0f), "00000000000000") << "only its point shows";
}

// The progress flag under the star chevron, with no chevron painted over it: the shapes the
// chevron would hide are not there at all, the others are, each as painted on its own.
TEST(StarChevronCover, HiddenShapesAreLeftOut) {
    for (const float x : {0.0f, -250.0f, -400.0f, -700.0f}) {
        SCOPED_TRACE(testing::Message() << "chevron at " << x);
        CanvasPtr under = blank_canvas(white), visible = blank_canvas(white),
                  whole = blank_canvas(white);
        paint_progress_flag_under(*under, x);
        paint_progress_flag(*whole);
        for (const Shape& shape : progress_flag_shapes())
            if (!hides(star_chevron_outline(x), shape.path))
                fill_solid(*visible, shape.path, shape.colour);
        ASSERT_NE(hidden_under(x).find('1'), std::string::npos);
        ASSERT_FALSE(std::ranges::equal(canvas_pixels(*visible), canvas_pixels(*whole)))
            << "the hidden shapes would show";
        const auto a = canvas_pixels(*under), b = canvas_pixels(*visible);
        const auto [at, _] = std::mismatch(a.begin(), a.end(), b.begin());
        ASSERT_EQ(at, a.end()) << "pixel " << (at - a.begin()) % 1800 << ", "
                               << (at - a.begin()) / 1800 << " is " << hex_word(*at)
                               << " with the visible shapes alone " << hex_word(b[at - a.begin()]);
    }
    // At rest the ring's yellow middle lies under the chevron: the flag's stripe shows there.
    CanvasPtr under = blank_canvas(white);
    paint_progress_flag_under(*under, 0.0f);
    // The rainbow's six stripes come first among the flag's shapes.
    const std::vector<Shape> shapes = progress_flag_shapes();
    CanvasPtr rainbow = blank_canvas(white);
    for (std::size_t i = 0; i < 6; ++i) fill_solid(*rainbow, shapes[i].path, shapes[i].colour);
    for (const int y : {300, 540, 780})
        EXPECT_EQ(pixel_at(*under, 200, y), pixel_at(*rainbow, 200, y)) << "at (200, " << y << ")";
}

TEST(StarChevronCover, TheSameWhicheverWayTheChevronIsWound) {
    for (float x = -900.0f; x <= 0.0f; x += 25.0f) {
        std::string mask;
        for (const Shape& shape : progress_flag_shapes())
            mask += hides(reversed(star_chevron_outline(x)), shape.path) ? '1' : '0';
        EXPECT_EQ(mask, hidden_under(x)) << "chevron at " << x;
    }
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

// Every `step` ms through the star entry and two pose cycles of the walker ring, and at each
// millisecond where the star chevron starts to hide another shape at that scale and the one
// before it, when that shape's edge is closest to the chevron's.
std::vector<int> times_to_compare(Scale scale, int step) {
    std::set<int> times;
    for (int ms = 18025; ms <= 22800; ms += step) times.insert(ms);
    for (int ms = 18001; ms <= 19800; ++ms)
        if (hidden_under(std::min(scroll_at(ms) - 9900.0f, 0.0f), scale) !=
            hidden_under(std::min(scroll_at(ms - 1) - 9900.0f, 0.0f), scale))
            times.insert({ms - 1, ms});
    return {times.begin(), times.end()};
}

// At scale 1 every 25 ms; the larger canvases every 100 ms, as they take longer to paint.
struct ScaledTimes {
    std::string name;
    Scale scale;
    int step;
};
class PaintOnlyWhatShows : public testing::TestWithParam<ScaledTimes> {};

TEST_P(PaintOnlyWhatShows, FramesEqualFramesPaintedInFull) {
    const Scale scale = GetParam().scale;
    const std::vector<int> times = times_to_compare(scale, GetParam().step);
    ASSERT_GT(times.size(), 4800u / GetParam().step + 10)
        << "the hidden shapes change as the chevron slides in";
    CanvasPtr skipped = create_canvas(1800, 1080, scale), full = create_canvas(1800, 1080, scale);
    const int width = canvas_width(*full);
    for (const int ms : times) {
        paint_picture(*skipped, static_cast<float>(ms));
        clear_canvas(*full, white);
        paint_without_skipping(*full, static_cast<float>(ms));
        const auto a = canvas_pixels(*skipped), b = canvas_pixels(*full);
        const auto [at, _] = std::mismatch(a.begin(), a.end(), b.begin());
        ASSERT_EQ(at, a.end()) << "at " << ms << " ms, pixel " << (at - a.begin()) % width << ", "
                               << (at - a.begin()) / width << " is " << hex_word(*at)
                               << " painted in full " << hex_word(b[at - a.begin()]);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PaintOnlyWhatShows,
                         testing::Values(ScaledTimes{"One", {1, 1}, 25},
                                         ScaledTimes{"Two", {2, 1}, 100},
                                         ScaledTimes{"EightThirds", {8, 3}, 100}),
                         [](const auto& info) { return info.param.name; });

} // namespace
