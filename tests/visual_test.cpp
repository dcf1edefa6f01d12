// The picture on displays of other visuals than the usual 8 bits a channel: 10-bit TrueColor
// (depth 30) and DirectColor show the same colours as the usual display, each pixel of the
// window read back through the server's own colour map.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/scene.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"
#include "window/window.h"

namespace {

// The window's pixels as the server holds them, and how its default visual reads them.
struct Screenshot {
    std::vector<unsigned long> pixels; // 1800 × 1080, row by row
    unsigned long red_mask = 0, green_mask = 0, blue_mask = 0;
    int visual_class = -1;
};

// The canvas at `elapsed_ms` (a phase without the emblem), presented once in a window on a
// fresh Xvfb started with `arguments`, and read back.
Screenshot screenshot(const std::vector<std::string>& arguments, float elapsed_ms,
                      CanvasPtr& canvas) {
    XvfbServer server(arguments.front(), {arguments.begin() + 1, arguments.end()});
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    canvas = scene_at(elapsed_ms);
    show_pixels(*window, canvas_pixels(*canvas), 1800, 1080);
    sync_window(*window);

    XClient client;
    Display* d = client.display();
    Screenshot shot;
    const Visual* visual = DefaultVisual(d, DefaultScreen(d));
    shot.red_mask = visual->red_mask;
    shot.green_mask = visual->green_mask;
    shot.blue_mask = visual->blue_mask;
    shot.visual_class = visual->c_class;
    shot.pixels = client.pixels(window_xid(*window), 0, 0, 1800, 1080);
    return shot;
}

// How many pixels differ by more than `tolerance` in some channel from the canvas's colour.
std::size_t pixels_off(const Screenshot& shot, const Canvas& canvas, int tolerance) {
    const auto words = canvas_pixels(canvas);
    std::size_t off = 0;
    for (std::size_t i = 0; i < shot.pixels.size(); ++i) {
        const unsigned long p = shot.pixels[i];
        const int want[3] = {static_cast<int>(words[i] >> 16 & 0xFF),
                             static_cast<int>(words[i] >> 8 & 0xFF),
                             static_cast<int>(words[i] & 0xFF)};
        const int got[3] = {channel_8bit(p, shot.red_mask), channel_8bit(p, shot.green_mask),
                            channel_8bit(p, shot.blue_mask)};
        for (int c = 0; c < 3; ++c) off += std::abs(got[c] - want[c]) > tolerance ? 1 : 0;
    }
    return off;
}

constexpr float star_entry_ms = 19800; // the most colours: rainbow, chevrons, ring, stars

TEST(Visuals, TenBitsAChannelShowTheColoursOfTheUsualDisplay) {
    CanvasPtr canvas;
    const Screenshot usual = screenshot({"1920x1200x24"}, star_entry_ms, canvas);
    const Screenshot deep = screenshot({"1920x1200x30"}, star_entry_ms, canvas);
    ASSERT_EQ(deep.red_mask, 0x3FF00000u) << "not a 10-bit display";
    ASSERT_EQ(usual.pixels.size(), 1800u * 1080);
    ASSERT_EQ(deep.pixels.size(), usual.pixels.size());
    std::size_t off = 0;
    for (std::size_t i = 0; i < usual.pixels.size(); ++i)
        for (const auto& [deep_mask, usual_mask] : {std::pair{deep.red_mask, usual.red_mask},
                                                    {deep.green_mask, usual.green_mask},
                                                    {deep.blue_mask, usual.blue_mask}})
            off += std::abs(channel_8bit(deep.pixels[i], deep_mask) -
                            channel_8bit(usual.pixels[i], usual_mask)) > 1;
    EXPECT_EQ(off, 0u) << "channels more than 1 apart from the depth-24 picture";
    EXPECT_EQ(pixels_off(deep, *canvas, 1), 0u);
}

// On a DirectColor display the pixels are those of a TrueColor display of the same depth,
// and the window's colour map gives each its colour (the default map holds little but black
// and white).
struct DirectCase {
    const char* depth;
    int tolerance; // per 8-bit channel
};
class DirectColour : public testing::TestWithParam<DirectCase> {};

TEST_P(DirectColour, ShowsTheTrueColourPixelsAndColours) {
    const std::string screen = std::string("1920x1200x") + GetParam().depth;
    CanvasPtr canvas;
    const Screenshot true_colour = screenshot({screen}, star_entry_ms, canvas);
    XvfbServer server(screen, {"-cc", "5"});
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    show_pixels(*window, canvas_pixels(*canvas), 1800, 1080);
    sync_window(*window);
    XClient client;
    Display* d = client.display();
    const Visual* visual = DefaultVisual(d, DefaultScreen(d));
    ASSERT_EQ(visual->c_class, DirectColor);
    const std::vector<unsigned long> shown = client.pixels(window_xid(*window), 0, 0, 1800, 1080);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.size(), true_colour.pixels.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) differ += shown[i] != true_colour.pixels[i];
    EXPECT_EQ(differ, 0u) << "pixels unlike those on TrueColor";
    std::vector<XColor> samples;
    std::vector<std::uint32_t> words;
    for (std::size_t y = 0; y < 1080; y += 89)
        for (std::size_t x = 0; x < 1800; x += 97) {
            samples.push_back({shown[y * 1800 + x], 0, 0, 0, 0, 0});
            words.push_back(canvas_pixels(*canvas)[y * 1800 + x]);
        }
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(d, window_xid(*window), &attributes));
    XQueryColors(d, attributes.colormap, samples.data(), static_cast<int>(samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int tolerance = GetParam().tolerance;
        EXPECT_NEAR(samples[i].red >> 8, words[i] >> 16 & 0xFF, tolerance) << std::hex << words[i];
        EXPECT_NEAR(samples[i].green >> 8, words[i] >> 8 & 0xFF, tolerance) << std::hex << words[i];
        EXPECT_NEAR(samples[i].blue >> 8, words[i] & 0xFF, tolerance) << std::hex << words[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, DirectColour,
                         testing::Values(DirectCase{"24", 0}, DirectCase{"30", 1}),
                         [](const auto& info) { return std::string("Depth") + info.param.depth; });

} // namespace
