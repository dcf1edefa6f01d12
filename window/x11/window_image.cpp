/*
 * Makes images whose pixels can be written as native 32-bit words, and fills them from the canvas.
 * The fill checks no layout itself, so an image must first pass hold_native_words, which
 * create_plain_image calls before handing one out.
 */
#include "window/x11/window_image.h"

#include <cstdlib>
#include <cstring>

bool hold_native_words(XImage& image) {
    image.byte_order = native_byte_order;
    image.bitmap_bit_order = native_byte_order;
    // Xlib picks its pixel access for the new order.
    return XInitImage(&image) != 0 && image.bits_per_pixel == 32;
}

ImagePtr create_plain_image(Display* display, Visual* visual, int depth, unsigned long width,
                            unsigned long height) {
    const std::size_t bytes = width * height * 4;
    // A zero-byte calloc may return null, which would pass for failure, so at least one byte is
    // asked for.
    char* data = static_cast<char*>(std::calloc(bytes ? bytes : 1, 1));
    if (!data) return nullptr;
    ImagePtr image(XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                                static_cast<int>(width * 4)));
    if (!image) {
        // No image owns the block yet; later failures leave it to ImagePtr.
        std::free(data);
        return nullptr;
    }
    if (!hold_native_words(*image)) return nullptr;
    return image;
}

void fill_window_image(XImage& image, const PixelFormat& format,
                       std::span<const std::uint32_t> pixels, std::size_t width,
                       std::size_t height) {
    const auto dst_w = static_cast<std::size_t>(image.width);
    const auto dst_h = static_cast<std::size_t>(image.height);
    const auto pitch = static_cast<std::size_t>(image.bytes_per_line);
    auto* first = reinterpret_cast<std::uint32_t*>(image.data);
    // Padded rows would shift a single run of words, so the pitch must match too.
    if (dst_w == width && dst_h == height && pitch == width * 4) {
        if (format.usual)
            std::memcpy(first, pixels.data(), width * height * 4);
        else
            convert_words(format, pixels.data(), first, width * height);
        return;
    }
    for (std::size_t y = 0; y < dst_h; ++y) {
        // As y stays below dst_h, the source row stays below height: 2 rows stretched to 4 read
        // rows 0, 0, 1, 1.
        const std::uint32_t* src = pixels.data() + (y * height / dst_h) * width;
        auto* dst = reinterpret_cast<std::uint32_t*>(image.data + y * pitch);
        for (std::size_t x = 0; x < dst_w; ++x) dst[x] = src[x * width / dst_w];
        // Converts in place, since the canvas is read-only.
        if (!format.usual) convert_words(format, dst, dst, dst_w);
    }
}
