// Decoding is Cairo's own PNG reader, a second opinion beside the program's encoder.
#include "tests/support/png_reader.h"

#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <memory>

#include "base/failure.h"

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};

} // namespace

CanvasPtr read_png(const std::string& path) {
    const std::unique_ptr<cairo_surface_t, SurfaceDeleter> image(
        cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        throw Failure("cannot read " + path + ": " +
                      cairo_status_to_string(cairo_surface_status(image.get())));
    const cairo_format_t format = cairo_image_surface_get_format(image.get());
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        throw Failure("cannot read " + path + ": an unexpected pixel format");
    // RGB24 leaves the top byte undefined: such a picture is opaque.
    const std::uint32_t alpha = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;

    const int width = cairo_image_surface_get_width(image.get());
    const int height = cairo_image_surface_get_height(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    const unsigned char* data = cairo_image_surface_get_data(image.get());
    CanvasPtr canvas = create_canvas(width, height);
    const auto to = canvas_pixels_mut(*canvas);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t{y} * stride);
        std::transform(row, row + width, to.begin() + std::ptrdiff_t{y} * width,
                       [alpha](std::uint32_t word) { return word | alpha; });
    }
    return canvas;
}
