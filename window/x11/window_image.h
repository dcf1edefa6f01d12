#pragma once
// The window's image: the pixel block that each presentation fills from the canvas and puts
// into the window. Seen only by the window shell and its tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "window/x11/pixel_format.h"

struct ImageDestroyer {
    void operator()(XImage* image) const noexcept { XDestroyImage(image); } // frees the data too
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

// This program's byte order, as Xlib names byte orders.
constexpr int native_byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// Marks an image laid out for the server as holding 32-bit words in this program's byte
// order, so that Xlib swaps their bytes when it sends them to a server of the other order.
// False when Xlib refuses the layout.
bool hold_native_words(XImage& image);

// An image of the given size in the visual in Xlib's own memory (a zeroed pixel block whose
// words go through the connection), holding native words. Nothing when it cannot be made.
ImagePtr create_plain_image(Display* display, Visual* visual, int depth, unsigned long width,
                            unsigned long height);

// Fills the image from the canvas's words: stretched to the image's size (nearest pixel) and
// converted to the visual's format; at equal sizes in the usual format, one plain copy.
void fill_window_image(XImage& image, const PixelFormat& format,
                       std::span<const std::uint32_t> pixels, std::size_t width,
                       std::size_t height);
