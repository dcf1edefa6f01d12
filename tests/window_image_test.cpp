// The window's image holds words in this program's byte order, whatever order the server
// uses: marked so, Xlib reads back (and sends) each word as the pixel it stands for.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <array>
#include <cstring>
#include <string>

#include "window/x11/window_image.h"

namespace {

// An image over `data` laid out as XCreateImage lays one out for a server of `server_order`.
XImage image_over(std::uint32_t* data, int width, int height, int server_order, int depth) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(data);
    image.byte_order = server_order;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = server_order;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bytes_per_line = width * 4;
    image.bits_per_pixel = 32;
    XInitImage(&image);
    return image;
}

struct ByteOrderCase {
    const char* name;
    int server_order; // LSBFirst or MSBFirst, as XCreateImage lays an image out for the server
    int depth;
    unsigned long red, green, blue;
    std::uint32_t word;  // a canvas word
    std::uint32_t pixel; // the pixel Xlib must read from the image
};
class WindowImageByteOrder : public testing::TestWithParam<ByteOrderCase> {};

TEST_P(WindowImageByteOrder, XlibReadsEachWordAsThePixelItStandsFor) {
    const ByteOrderCase& c = GetParam();
    std::array<std::uint32_t, 2> data{};
    XImage image = image_over(data.data(), 2, 1, c.server_order, c.depth);
    ASSERT_TRUE(hold_native_words(image));
    EXPECT_EQ(image.bits_per_pixel, 32);
    EXPECT_EQ(image.byte_order, image.bitmap_bit_order);
    const VisualDescription visual{VisualClass::true_color, c.depth, c.red, c.green, c.blue};
    const std::array<std::uint32_t, 2> words{c.word, 0xFF000000u};
    fill_window_image(image, pixel_format_for(visual), words, 2, 1);
    EXPECT_EQ(XGetPixel(&image, 0, 0), c.pixel);
    EXPECT_EQ(XGetPixel(&image, 1, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, WindowImageByteOrder,
    testing::Values(ByteOrderCase{"LeastSignificantFirst", LSBFirst, 24, 0xFF0000, 0xFF00, 0xFF,
                                  0xFF003399, 0x003399},
                    ByteOrderCase{"MostSignificantFirst", MSBFirst, 24, 0xFF0000, 0xFF00, 0xFF,
                                  0xFF003399, 0x003399},
                    ByteOrderCase{"MostSignificantFirstTenBits", MSBFirst, 30, 0x3FF00000, 0xFFC00,
                                  0x3FF, 0xFFFFFFFF, 0x3FFFFFFF},
                    ByteOrderCase{"LeastSignificantFirstSwapped", LSBFirst, 24, 0xFF, 0xFF00,
                                  0xFF0000, 0xFF003399, 0x993300}),
    [](const auto& info) { return std::string(info.param.name); });

// Stretched and converted alike: each pixel of a half-size image is the converted word of
// the canvas pixel it samples.
TEST(WindowImage, StretchesAndConvertsTogether) {
    std::array<std::uint32_t, 16> canvas{};
    for (std::size_t i = 0; i < canvas.size(); ++i)
        canvas[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x111111);
    std::array<std::uint32_t, 4> data{};
    XImage image = image_over(data.data(), 2, 2, LSBFirst, 30);
    ASSERT_TRUE(hold_native_words(image));
    const PixelFormat format =
        pixel_format_for({VisualClass::true_color, 30, 0x3FF00000, 0xFFC00, 0x3FF});
    fill_window_image(image, format, canvas, 4, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(XGetPixel(&image, x, y), convert_word(format, canvas[y * 2 * 4 + x * 2]))
                << x << "," << y;
}

} // namespace
