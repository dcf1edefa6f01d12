#include "render/canvas.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cwchar>
#include <limits>
#include <optional>
#include <vector>

#include "base/failure.h"
#include "render/canvas_internal.h"

template <> void DeleteOpaque<Canvas>::operator()(Canvas* canvas) const noexcept {
    delete canvas;
}

namespace {

// `units` canvas units in pixels, when that is a whole number that fits.
std::optional<std::int32_t> whole_pixels(std::int32_t units, Scale scale) {
    const std::int64_t scaled = std::int64_t{units} * scale.numerator;
    if (scaled % scale.denominator != 0) return std::nullopt;
    const std::int64_t pixels = scaled / scale.denominator;
    if (pixels > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(pixels);
}

} // namespace

CanvasPtr create_canvas(std::int32_t units_wide, std::int32_t units_high, Scale scale) {
    if (units_wide <= 0 || units_high <= 0 || scale.numerator <= 0 || scale.denominator <= 0)
        throw Failure("cannot create a canvas of that size");
    const auto pixels_wide = whole_pixels(units_wide, scale);
    const auto pixels_high = whole_pixels(units_high, scale);
    if (!pixels_wide || !pixels_high)
        throw Failure("a canvas at that scale would not be whole pixels");
    const std::int32_t width = *pixels_wide, height = *pixels_high;
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw Failure("out of memory creating the canvas");
    // Rows must be exactly `width` words so the pixels can be handed on as one block.
    if (cairo_image_surface_get_stride(surface.get()) != width * 4)
        throw Failure("canvas rows are not packed");
    CairoPtr cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw Failure("out of memory creating the canvas");
    cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_DEFAULT);
    // Units become pixels here alone; at scale 1 the transform stays the identity.
    if (scale.numerator != scale.denominator)
        cairo_scale(cr.get(), scale_factor(scale), scale_factor(scale));
    return CanvasPtr(new Canvas{width, height, scale, std::move(surface), std::move(cr)});
}

std::int32_t canvas_width(const Canvas& canvas) {
    return canvas.width;
}
std::int32_t canvas_height(const Canvas& canvas) {
    return canvas.height;
}
Scale canvas_scale(const Canvas& canvas) {
    return canvas.scale;
}

// Cairo's order for writing an image surface's pixels directly: flush, write, mark dirty.
// The marking waits for the next drawing, which is after the caller's writes.
std::span<std::uint32_t> canvas_pixels_mut(Canvas& canvas) {
    cairo_surface_flush(canvas.surface.get());
    canvas.written_directly = true;
    auto* data =
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(canvas.surface.get()));
    return {data, static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height)};
}

cairo_t* drawing_context(Canvas& canvas) {
    if (canvas.written_directly) {
        cairo_surface_mark_dirty(canvas.surface.get());
        canvas.written_directly = false;
    }
    return canvas.cr.get();
}

std::span<const std::uint32_t> canvas_pixels(const Canvas& canvas) {
    cairo_surface_flush(canvas.surface.get());
    const auto* data =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(canvas.surface.get()));
    return {data, static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height)};
}

std::uint32_t pixel_word(Rgba c) {
    // Premultiplied 0xAARRGGBB; every colour the painters use is opaque.
    auto premul = [&](std::uint8_t v) -> std::uint32_t { return (v * c.a + 127) / 255; };
    return std::uint32_t{c.a} << 24 | premul(c.r) << 16 | premul(c.g) << 8 | premul(c.b);
}

static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "wmemset must store 32-bit words");

void fill_words(std::uint32_t* first, std::size_t count, std::uint32_t word) {
    // The C library picks the widest vector stores the processor has at run time; a loop of
    // our own is built for the baseline instruction set and takes about twice as long.
    std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(word), count);
}

void clear_canvas(Canvas& canvas, Rgba colour) {
    auto pixels = canvas_pixels_mut(canvas);
    fill_words(pixels.data(), pixels.size(), pixel_word(colour));
}

namespace {

// One source row or column's part in a pixel of the shrunk copy.
struct Share {
    std::size_t index;
    double weight; // the fraction of the copy's pixel that it covers
};

// For each of `to` cells laid over `from` cells, the cells under it and how much of it each
// covers.
std::vector<std::vector<Share>> shares(std::size_t from, std::size_t to) {
    std::vector<std::vector<Share>> result(to);
    const double step = static_cast<double>(from) / static_cast<double>(to);
    for (std::size_t i = 0; i < to; ++i) {
        const double begin = static_cast<double>(i) * step;
        const double end = begin + step;
        for (auto s = static_cast<std::size_t>(begin); s < from && static_cast<double>(s) < end;
             ++s) {
            const double covered = std::min(end, static_cast<double>(s) + 1.0) -
                                   std::max(begin, static_cast<double>(s));
            if (covered > 0) result[i].push_back({s, covered / step});
        }
    }
    return result;
}

// Each pixel of `small` is the mean of the factor_x × factor_y block it covers, in integers:
// exact, halves rounding up. Pictures shrunk by a whole factor take this path alone.
void average_blocks(const Canvas& canvas, Canvas& small, std::size_t factor_x,
                    std::size_t factor_y) {
    const auto from = canvas_pixels(canvas);
    const auto to = canvas_pixels_mut(small);
    const auto from_width = static_cast<std::size_t>(canvas.width);
    const auto width = static_cast<std::size_t>(small.width);
    const auto height = static_cast<std::size_t>(small.height);
    // 64 bits hold the sums of any block a canvas can have.
    const std::uint64_t area = factor_x * factor_y;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            std::uint64_t sums[4] = {};
            for (std::size_t dy = 0; dy < factor_y; ++dy)
                for (std::size_t dx = 0; dx < factor_x; ++dx) {
                    const std::uint32_t word =
                        from[(y * factor_y + dy) * from_width + x * factor_x + dx];
                    for (int c = 0; c < 4; ++c) sums[c] += word >> (8 * c) & 0xFF;
                }
            std::uint32_t word = 0;
            for (int c = 0; c < 4; ++c)
                word |= static_cast<std::uint32_t>((sums[c] + area / 2) / area) << (8 * c);
            to[y * width + x] = word;
        }
    }
}

// Any smaller size: rows and columns partly covered count in proportion.
void average_areas(const Canvas& canvas, Canvas& small) {
    const auto columns =
        shares(static_cast<std::size_t>(canvas.width), static_cast<std::size_t>(small.width));
    const auto rows =
        shares(static_cast<std::size_t>(canvas.height), static_cast<std::size_t>(small.height));
    const auto from = canvas_pixels(canvas);
    const auto to = canvas_pixels_mut(small);
    const auto from_width = static_cast<std::size_t>(canvas.width);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < columns.size(); ++x) {
            double sums[4] = {};
            for (const Share& row : rows[y])
                for (const Share& column : columns[x]) {
                    const std::uint32_t word = from[row.index * from_width + column.index];
                    for (int c = 0; c < 4; ++c)
                        sums[c] += (word >> (8 * c) & 0xFF) * row.weight * column.weight;
                }
            std::uint32_t word = 0;
            for (int c = 0; c < 4; ++c)
                word |= static_cast<std::uint32_t>(std::min(std::lround(sums[c]), 255L)) << (8 * c);
            to[y * columns.size() + x] = word;
        }
}

} // namespace

void shrink_canvas_into(const Canvas& canvas, Canvas& small) {
    if (small.width > canvas.width || small.height > canvas.height)
        throw Failure("a shrunk canvas cannot be larger than the canvas");
    // Premultiplied words, so averaging each byte is exact blending.
    if (canvas.width % small.width == 0 && canvas.height % small.height == 0)
        average_blocks(canvas, small, static_cast<std::size_t>(canvas.width / small.width),
                       static_cast<std::size_t>(canvas.height / small.height));
    else
        average_areas(canvas, small);
}

CanvasPtr shrink_canvas(const Canvas& canvas, std::int32_t width, std::int32_t height) {
    CanvasPtr small = create_canvas(width, height);
    shrink_canvas_into(canvas, *small);
    return small;
}

bool canvas_is_opaque(const Canvas& canvas) {
    const auto pixels = canvas_pixels(canvas);
    return std::all_of(pixels.begin(), pixels.end(),
                       [](std::uint32_t word) { return word >> 24 == 0xFF; });
}
