// Test driver: paints the emblem, or the whole scene, once on a fresh canvas and reports a
// Failure as the program does, in one line with exit status 1. Nothing is printed on success.
//
//   emblem_driver glyph SCROLL [PNG]      draw_emblem_glyph over blue
//   emblem_driver scene ELAPSED_MS [PNG]  paint_picture
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "export/png.h"
#include "paint/emblem.h"
#include "paint/scene.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: emblem_driver glyph SCROLL [PNG] | scene ELAPSED_MS [PNG]\n", stderr);
        return 2;
    }
    try {
        const std::string mode = argv[1];
        const float value = std::strtof(argv[2], nullptr);
        CanvasPtr canvas = create_canvas(1800, 1080);
        if (mode == "glyph") {
            clear_canvas(*canvas, Rgba{0x00, 0x00, 0xFF, 255});
            draw_emblem_glyph(*canvas, value);
        } else {
            paint_picture(*canvas, value);
        }
        if (argc > 3) write_png(*canvas, argv[3]);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "emblem_driver: %s\n", failure.what());
    }
    return 1;
}
