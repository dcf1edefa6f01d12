#include "render/canvas_text.h"

#include <ft2build.h> // first: it sets up the FreeType headers

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <freetype/freetype.h>
#include <freetype/ftadvanc.h>
#include <freetype/ftoutln.h>
#include <vector>

#include "base/failure.h"
#include "render/canvas_internal.h"
#include "render/fonts_internal.h"

namespace {

// A position in 1/64 pixel, canvas axes (y down).
struct Pen64 {
    std::int64_t x, y;
};

struct PlacedGlyph {
    FT_UInt index;
    Pen64 pen;
};

// A pen coordinate in canvas units, in 1/64 of the canvas's pixels.
std::int64_t to_64ths(float units, Scale scale) {
    if (!std::isfinite(units)) throw Failure("the text pen is not at a finite position");
    // Exact at scale 1; otherwise one rounding, as the canvas's device scale makes.
    const double pixels = static_cast<double>(units) * scale.numerator / scale.denominator;
    // Far enough out that no glyph reaches back onto the canvas, and clear of overflow.
    const double clamped = std::clamp(pixels, -0x1p40, 0x1p40);
    return static_cast<std::int64_t>(std::nearbyint(clamped * 64.0));
}

// The next character of UTF-8 text; advances `at`. Overlong forms and surrogates are refused.
char32_t next_character(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        throw Failure("the text is not UTF-8");
    }
    if (text.size() - at < length) throw Failure("the text is not UTF-8");
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) throw Failure("the text is not UTF-8");
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        throw Failure("the text is not UTF-8");
    at += length;
    return c;
}

std::string describe_character(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
}

// Each character's glyph and the pen it sits at; the pen moves on by the glyph's advance.
std::vector<PlacedGlyph> glyph_run(const FontFace& font, std::string_view text, Pen64 pen) {
    std::vector<PlacedGlyph> run;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = next_character(text, at);
        const FT_UInt index = FT_Get_Char_Index(font.face.get(), c);
        if (index == 0)
            throw Failure("font file " + font.file + " has no glyph for " + describe_character(c));
        if (!run.empty()) {
            FT_Fixed advance = 0; // 16.16 pixels
            if (FT_Get_Advance(font.face.get(), run.back().index, FT_LOAD_NO_HINTING, &advance) !=
                0)
                throw Failure("cannot read a glyph advance in font file " + font.file);
            pen.x += advance >> 10;
        }
        run.push_back({index, pen});
    }
    return run;
}

std::uint32_t div255(std::uint32_t v) {
    return (v + 128 + ((v + 128) >> 8)) >> 8;
}

// Source-over of an opaque premultiplied word at `coverage` / 255.
std::uint32_t blend(std::uint32_t source, std::uint32_t destination, std::uint32_t coverage) {
    const std::uint32_t rest = 255 - coverage;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t s = source >> shift & 0xFF;
        const std::uint32_t d = destination >> shift & 0xFF;
        out |= div255(s * coverage + d * rest) << shift;
    }
    return out;
}

// The bitmap's top-left pixel lands at canvas column `left`, row `top`.
void composite(Canvas& canvas, const FT_Bitmap& bitmap, std::int64_t left, std::int64_t top,
               std::uint32_t word) {
    const std::int64_t width = canvas_width(canvas);
    const std::int64_t height = canvas_height(canvas);
    const std::int64_t first_column = std::max<std::int64_t>(left, 0);
    const std::int64_t end_column = std::min<std::int64_t>(left + bitmap.width, width);
    const std::int64_t first_row = std::max<std::int64_t>(top, 0);
    const std::int64_t end_row = std::min<std::int64_t>(top + bitmap.rows, height);
    if (first_column >= end_column || first_row >= end_row) return; // wholly outside

    const std::span<std::uint32_t> pixels = canvas_pixels_mut(canvas);
    const std::int64_t pitch = bitmap.pitch;
    for (std::int64_t y = first_row; y < end_row; ++y) {
        const std::int64_t row = y - top;
        // A negative pitch stores the rows bottom first.
        const unsigned char* coverage =
            bitmap.buffer + (pitch >= 0 ? row * pitch : (bitmap.rows - 1 - row) * -pitch);
        std::uint32_t* line = pixels.data() + y * width;
        for (std::int64_t x = first_column; x < end_column; ++x) {
            const std::uint32_t a = coverage[x - left];
            if (a == 255)
                line[x] = word;
            else if (a != 0)
                line[x] = blend(word, line[x], a);
        }
    }
}

void draw_glyph(Canvas& canvas, FontFace& font, const PlacedGlyph& glyph, std::uint32_t word) {
    FT_Face face = font.face.get();
    // Built only for a report, so drawing allocates nothing.
    const auto what = [&] {
        return "glyph " + std::to_string(glyph.index) + " of font file " + font.file;
    };
    if (FT_Load_Glyph(face, glyph.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        throw Failure("cannot load " + what());
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) throw Failure("no outline for " + what());

    // The whole pixels place the bitmap; the fraction moves the outline. FreeType's y grows
    // upwards, so a pen lower on the canvas moves the outline down.
    const std::int64_t column = glyph.pen.x >> 6;
    const std::int64_t baseline = glyph.pen.y >> 6;
    FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(glyph.pen.x & 63),
                         -static_cast<FT_Pos>(glyph.pen.y & 63));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) throw Failure("cannot render " + what());
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || slot->bitmap.num_grays != 256)
        throw Failure("no grayscale coverage for " + what());
    composite(canvas, slot->bitmap, column + slot->bitmap_left, baseline - slot->bitmap_top, word);
}

} // namespace

void draw_text(Canvas& canvas, FontFace& font, float pixels_per_em, std::string_view text,
               Point pen, Rgba colour) {
    // The glyph is rendered at the canvas's own pixels, its size and pen scaled alike, so
    // that it is as sharp as the paths around it. Points at 72 dpi are pixels.
    const Scale scale = canvas_scale(canvas);
    const double em = static_cast<double>(pixels_per_em) * 64.0 * scale.numerator;
    const auto size = static_cast<FT_F26Dot6>(std::lround(em / scale.denominator));
    if (FT_Set_Char_Size(font.face.get(), 0, size, 72, 72) != 0)
        throw Failure("cannot set the size of font file " + font.file);
    const std::vector<PlacedGlyph> run =
        glyph_run(font, text, {to_64ths(pen.x, scale), to_64ths(pen.y, scale)});
    const std::uint32_t word = pixel_word(colour);
    for (const PlacedGlyph& glyph : run) draw_glyph(canvas, font, glyph, word);
}
