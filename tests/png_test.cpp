// PNG files decode to the same pixels as the files Cairo's own writer made of the same canvas,
// and frames stay 8-bit RGB.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "export/png.h"
#include "tests/support/png_reader.h"
#include "tests/support/scene.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Cairo's writer, on a copy of the canvas's words.
void write_png_with_cairo(const Canvas& canvas, const std::string& path) {
    const int width = canvas_width(canvas), height = canvas_height(canvas);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    ASSERT_EQ(cairo_image_surface_get_stride(surface), width * 4);
    const auto pixels = canvas_pixels(canvas);
    std::copy(pixels.begin(), pixels.end(),
              reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface)));
    cairo_surface_mark_dirty(surface);
    EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

class PngFiles : public testing::Test {
  protected:
    // Both writers' files of the canvas decode to the same words.
    void expect_as_cairo_writes(const Canvas& canvas) {
        const fs::path ours = dir / "ours.png", cairos = dir / "cairo.png";
        write_png(canvas, ours.string());
        write_png_with_cairo(canvas, cairos.string());
        const CanvasPtr got = read_png(ours.string()), want = read_png(cairos.string());
        ASSERT_EQ(canvas_width(*got), canvas_width(*want));
        ASSERT_EQ(canvas_height(*got), canvas_height(*want));
        const auto g = canvas_pixels(*got), w = canvas_pixels(*want);
        const auto [at, _] = std::mismatch(w.begin(), w.end(), g.begin());
        EXPECT_EQ(at, w.end()) << "first difference at pixel " << (at - w.begin());
    }

    // The colour type byte of the file's header: 2 for RGB, 6 for RGBA.
    int colour_type(const fs::path& png) const {
        std::ifstream in(png, std::ios::binary);
        in.seekg(25);
        return in.get();
    }

    TempDir temp{"tessaline-png-test"};
    const fs::path dir = temp.path();
};

TEST_F(PngFiles, FramesDecodeAsCairosFilesAndStayRgb) {
    for (const float elapsed_ms : {1.0f, 5000.0f, 16000.0f, 19800.0f, 25000.0f}) {
        const CanvasPtr canvas = scene_at(elapsed_ms);
        expect_as_cairo_writes(*canvas);
        EXPECT_EQ(colour_type(dir / "ours.png"), 2) << elapsed_ms << " ms";
    }
}

// Every alpha with colour values from 0 to alpha: what any translucent canvas can hold.
TEST_F(PngFiles, TranslucentPixelsDecodeAsCairosFiles) {
    CanvasPtr canvas = create_canvas(256, 256);
    const auto pixels = canvas_pixels_mut(*canvas);
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha)
        for (std::uint32_t x = 0; x < 256; ++x) {
            const std::uint32_t c = x * alpha / 255;
            const std::uint32_t other = (255 - x) * alpha / 255;
            pixels[alpha * 256 + x] = alpha << 24 | c << 16 | other << 8 | (c + other) / 2;
        }
    expect_as_cairo_writes(*canvas);
    EXPECT_EQ(colour_type(dir / "ours.png"), 6);
}

} // namespace
