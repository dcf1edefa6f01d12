#pragma once
// What lies behind the canvas adapter; seen only by the renderer's own files.
#include <cairo.h>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/canvas.h"

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* cr) const noexcept { cairo_destroy(cr); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

struct Canvas {
    std::int32_t width;
    std::int32_t height;
    Scale scale;
    CairoSurfacePtr surface;
    CairoPtr cr;
    // Pixels were written directly since Cairo last drew: Cairo must hear of it (mark the
    // surface dirty) after the writes and before it draws again.
    bool written_directly = false;
};

// The Cairo context to draw with, once Cairo has been told of any direct writes.
cairo_t* drawing_context(Canvas& canvas);

// The premultiplied pixel word of a colour.
std::uint32_t pixel_word(Rgba colour);

// Stores `count` copies of `word` from `first` on: one straight fill.
void fill_words(std::uint32_t* first, std::size_t count, std::uint32_t word);
