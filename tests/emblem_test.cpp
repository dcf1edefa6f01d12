// What the emblem paints: a yellow "π" whose coverage sits at its pen, to 1/64 pixel,
// blended over what lay there and clipped to the canvas. The font is a fixture copy of
// DejaVu Sans; FreeType's own outline box says where the ink must fall.
#include <ft2build.h> // first: it sets up the FreeType headers

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <freetype/freetype.h>
#include <freetype/ftoutln.h>
#include <gtest/gtest.h>
#include <memory>

#include "base/failure.h"
#include "paint/emblem.h"
#include "render/canvas_text.h"
#include "render/fonts.h"
#include "tests/support/font_fixture.h"
#include "tests/support/pixels.h"
#include "tests/support/test_name.h"

namespace {

constexpr Rgba blue{0x00, 0x00, 0xFF, 255};
constexpr Rgba yellow{0xFF, 0xFF, 0x00, 255};
constexpr std::uint32_t blue_word = 0xFF0000FF;
constexpr const char* pi = "\xCF\x80";

struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive pixels
    bool empty() const { return right < 0; }
};

// The pixels that are no longer the blue background.
InkBox ink_box(const Canvas& canvas) {
    InkBox box;
    const auto pixels = canvas_pixels(canvas);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1800; ++x)
            if (pixels[static_cast<std::size_t>(y * 1800 + x)] != blue_word) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// The outline box of "π" at 240 pixels per em, unhinted, in pixels with y up.
struct OutlineBox {
    double x_min, y_min, x_max, y_max, advance;
};

OutlineBox pi_outline(const std::string& file) {
    FT_Library library = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> own_library(library,
                                                                             FT_Done_FreeType);
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> own_face(face, FT_Done_Face);
    EXPECT_EQ(FT_Set_Char_Size(face, 0, 240 * 64, 72, 72), 0);
    EXPECT_EQ(FT_Load_Char(face, 0x3C0, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_BBox box{};
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    return {box.xMin / 64.0, box.yMin / 64.0, box.xMax / 64.0, box.yMax / 64.0,
            face->glyph->linearHoriAdvance / 65536.0};
}

class EmblemTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        fixture = std::make_unique<FontFixture>("Tessaline Emblem",
                                                std::vector<std::string>{"file=sans.ttf"});
        fixture->use_in_this_process();
        outline = pi_outline(fixture->font_path("sans.ttf"));
    }
    static void TearDownTestSuite() { fixture.reset(); }

    static CanvasPtr blue_canvas() { return blank_canvas(blue); }
    static CanvasPtr emblem_at(float scroll) {
        CanvasPtr canvas = blue_canvas();
        draw_emblem_glyph(*canvas, scroll);
        return canvas;
    }
    static CanvasPtr text_at(std::string_view text, Point pen) {
        CanvasPtr canvas = blue_canvas();
        FontFacePtr face = open_best_face("sans-serif");
        draw_text(*canvas, *face, 240.0f, text, pen, yellow);
        close_face(std::move(face));
        return canvas;
    }

    static inline std::unique_ptr<FontFixture> fixture;
    static inline OutlineBox outline{};
};

class EmblemOriginTest : public EmblemTest, public testing::WithParamInterface<float> {};

TEST_P(EmblemOriginTest, InkLiesWhereTheOutlineBoxPutsItAtThePen) {
    const float scroll = GetParam();
    const double pen_x = scroll + 810.0, baseline = 600.0;
    const InkBox box = ink_box(*emblem_at(scroll));
    ASSERT_FALSE(box.empty());
    // Canvas y grows downwards: the outline's top is the baseline minus its y maximum. The ink
    // fills the pixels the outline box touches, short of an edge pixel whose coverage rounds
    // to nothing, and never reaches beyond them.
    const double left = std::floor(pen_x + outline.x_min);
    const double right = std::ceil(pen_x + outline.x_max) - 1;
    const double top = std::floor(baseline - outline.y_max);
    const double bottom = std::ceil(baseline - outline.y_min) - 1;
    EXPECT_GE(box.left, left);
    EXPECT_LE(box.left, left + 1);
    EXPECT_LE(box.right, right);
    EXPECT_GE(box.right, right - 1);
    EXPECT_GE(box.top, top);
    EXPECT_LE(box.top, top + 1);
    EXPECT_LE(box.bottom, bottom);
    EXPECT_GE(box.bottom, bottom - 1);
}

// 0.5 becomes "0p5", -3 "m3".
std::string number_name(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    std::string name;
    for (const char* c = text; *c; ++c) name += *c == '.' ? 'p' : *c == '-' ? 'm' : *c;
    return name;
}

std::string scroll_name(const testing::TestParamInfo<float>& info) {
    return "Scroll" + number_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Scrolls, EmblemOriginTest, testing::Values(0.0f, 0.5f, 333.25f),
                         scroll_name);

TEST_F(EmblemTest, CoverageBlendsYellowOverWhatLayThere) {
    const CanvasPtr canvas = emblem_at(0.0f);
    int solid = 0, partial = 0;
    for (const std::uint32_t word : canvas_pixels(*canvas)) {
        if (word == blue_word) continue;
        const std::uint32_t a = word >> 24, r = word >> 16 & 0xFF, g = word >> 8 & 0xFF,
                            b = word & 0xFF;
        // Source-over of yellow at coverage c on blue: (c, c, 255 - c), opaque.
        ASSERT_EQ(a, 255u);
        ASSERT_EQ(r, g);
        ASSERT_NEAR(static_cast<double>(r + b), 255.0, 1.0);
        (word == 0xFFFFFF00 ? solid : partial) += 1;
    }
    EXPECT_GT(solid, 1000);  // the strokes are solid yellow inside
    EXPECT_GT(partial, 100); // and antialiased at their edges
}

// The coverage-weighted mean position of the ink; red is the coverage on blue.
Point ink_centre(const Canvas& canvas) {
    double sum = 0.0, x = 0.0, y = 0.0;
    const auto pixels = canvas_pixels(canvas);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const double coverage = pixels[i] >> 16 & 0xFF;
        sum += coverage;
        x += coverage * static_cast<double>(i % 1800);
        y += coverage * static_cast<double>(i / 1800);
    }
    return {static_cast<float>(x / sum), static_cast<float>(y / sum)};
}

bool same_picture_moved(const Canvas& a, const Canvas& b, int dx, int dy) {
    const auto pa = canvas_pixels(a);
    const auto pb = canvas_pixels(b);
    for (int y = std::max(0, -dy); y < std::min(1080, 1080 - dy); ++y)
        for (int x = std::max(0, -dx); x < std::min(1800, 1800 - dx); ++x)
            if (pa[static_cast<std::size_t>(y * 1800 + x)] !=
                pb[static_cast<std::size_t>((y + dy) * 1800 + x + dx)])
                return false;
    return true;
}

TEST_F(EmblemTest, HalfPixelScrollIsRenderedNotSnapped) {
    const CanvasPtr whole = emblem_at(0.0f);
    const CanvasPtr half = emblem_at(0.5f);
    // Neither the same picture nor the same picture one pixel to the right.
    EXPECT_FALSE(same_picture_moved(*whole, *half, 0, 0));
    EXPECT_FALSE(same_picture_moved(*whole, *half, 1, 0));
    EXPECT_NEAR(ink_centre(*half).x - ink_centre(*whole).x, 0.5, 0.02);
}

struct Fraction {
    float x, y;
};
void PrintTo(const Fraction& f, std::ostream* os) {
    *os << "pen moved by " << f.x << ", " << f.y;
}
class FractionalPenTest : public EmblemTest, public testing::WithParamInterface<Fraction> {};

TEST_P(FractionalPenTest, InkMovesByTheFraction) {
    const Fraction shift = GetParam();
    const CanvasPtr whole = text_at(pi, {810.0f, 600.0f});
    const CanvasPtr moved = text_at(pi, {810.0f + shift.x, 600.0f + shift.y});
    const Point a = ink_centre(*whole);
    const Point b = ink_centre(*moved);
    EXPECT_NEAR(b.x - a.x, shift.x, 0.02);
    EXPECT_NEAR(b.y - a.y, shift.y, 0.02);
    for (const int dx : {0, 1})
        for (const int dy : {0, 1}) EXPECT_FALSE(same_picture_moved(*whole, *moved, dx, dy));
}

// Canvas y grows downwards: a pen half a pixel lower puts the ink half a pixel lower.
INSTANTIATE_TEST_SUITE_P(Fractions, FractionalPenTest,
                         testing::Values(Fraction{0.5f, 0.0f}, Fraction{0.0f, 0.5f},
                                         Fraction{0.25f, 0.75f}, Fraction{0.984375f, 0.015625f}),
                         [](const testing::TestParamInfo<Fraction>& info) {
                             return "X" + number_name(info.param.x) + "Y" +
                                    number_name(info.param.y);
                         });

class EmblemOffCanvasTest : public EmblemTest, public testing::WithParamInterface<float> {};

TEST_P(EmblemOffCanvasTest, PenRightOfTheCanvasChangesNothing) {
    ASSERT_GE(outline.x_min, 0.0); // the glyph reaches no further left than its origin
    CanvasPtr canvas = blue_canvas();
    ASSERT_NO_THROW(draw_emblem_glyph(*canvas, GetParam()));
    EXPECT_TRUE(ink_box(*canvas).empty());
}

// 990 puts the pen on the right edge; 7200 is the last scroll the scene asks for.
INSTANTIATE_TEST_SUITE_P(Scrolls, EmblemOffCanvasTest, testing::Values(990.0f, 7200.0f),
                         scroll_name);

struct Shift {
    int dx, dy;
};
void PrintTo(const Shift& shift, std::ostream* os) {
    *os << "moved by " << shift.dx << ", " << shift.dy;
}
class TextClipTest : public EmblemTest, public testing::WithParamInterface<Shift> {};

TEST_P(TextClipTest, GlyphAcrossAnEdgeIsTheUnclippedGlyphCut) {
    const auto [dx, dy] = GetParam();
    const CanvasPtr reference = text_at(pi, {810.0f, 600.0f});
    const CanvasPtr moved =
        text_at(pi, {810.0f + static_cast<float>(dx), 600.0f + static_cast<float>(dy)});
    ASSERT_FALSE(ink_box(*moved).empty());
    const auto want = canvas_pixels(*reference);
    const auto got = canvas_pixels(*moved);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1800; ++x) {
            const int rx = x - dx, ry = y - dy;
            const bool inside = rx >= 0 && rx < 1800 && ry >= 0 && ry < 1080;
            const std::uint32_t expected =
                inside ? want[static_cast<std::size_t>(ry * 1800 + rx)] : blue_word;
            ASSERT_EQ(got[static_cast<std::size_t>(y * 1800 + x)], expected)
                << "at " << x << ", " << y;
        }
}

std::string edge_name(const testing::TestParamInfo<Shift>& info) {
    const auto [dx, dy] = info.param;
    return dx < 0 ? "Left" : dx > 0 ? "Right" : dy < 0 ? "Top" : "Bottom";
}

// Pens that put the glyph across the left, right, top and bottom edges.
INSTANTIATE_TEST_SUITE_P(Edges, TextClipTest,
                         testing::Values(Shift{-880, 0}, Shift{930, 0}, Shift{0, -550},
                                         Shift{0, 500}),
                         edge_name);

TEST_F(EmblemTest, SecondCharacterFollowsOneAdvanceOn) {
    const InkBox one = ink_box(*text_at(pi, {400.0f, 600.0f}));
    const InkBox two = ink_box(*text_at("\xCF\x80\xCF\x80", {400.0f, 600.0f}));
    EXPECT_EQ(two.left, one.left);
    EXPECT_EQ(two.top, one.top);
    EXPECT_NEAR(two.right, one.right + outline.advance, 1.0);
}

class BadTextTest : public EmblemTest, public testing::WithParamInterface<const char*> {};

TEST_P(BadTextTest, TextThatIsNotUtf8Fails) {
    CanvasPtr canvas = blue_canvas();
    FontFacePtr face = open_best_face("sans-serif");
    EXPECT_THROW(draw_text(*canvas, *face, 240.0f, GetParam(), {810.0f, 600.0f}, yellow), Failure);
}

INSTANTIATE_TEST_SUITE_P(Sequences, BadTextTest,
                         testing::Values("\xCF",             // cut short
                                         "\x80",             // a continuation byte first
                                         "\xC1\x80",         // overlong
                                         "\xED\xA0\x80",     // a surrogate
                                         "\xF4\x90\x80\x80", // beyond U+10FFFF
                                         "\xCF\x80\xFF"),    // a good character, then a bad
                         [](const testing::TestParamInfo<const char*>& info) {
                             return "Sequence" + std::to_string(info.index);
                         });

} // namespace
