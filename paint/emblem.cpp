#include "paint/emblem.h"

#include "render/canvas_text.h"
#include "render/fonts.h"

void draw_emblem_glyph(Canvas& canvas, float scroll) {
    // Found afresh on every call: nothing about the font outlives the frame.
    FontFacePtr face = open_best_face("sans-serif");
    draw_text(canvas, *face, 240.0f, "\xCF\x80", Point{scroll + 810.0f, 600.0f},
              Rgba{0xFF, 0xFF, 0x00, 255});
    close_face(std::move(face));
}
