#pragma once
// How the window's visual shows the canvas's words (0xAARRGGBB, 8 bits a channel): on the
// usual TrueColor visual exactly as they are; on any other TrueColor or DirectColor visual
// with each channel scaled to its mask's width and moved to its mask's place.
#include <cstddef>
#include <cstdint>

// The X visual classes, numbered as the X protocol numbers them.
enum class VisualClass : int {
    static_gray,
    gray_scale,
    static_color,
    pseudo_color,
    true_color,
    direct_color
};

// The default visual as the X server describes it.
struct VisualDescription {
    VisualClass visual_class;
    int depth;
    unsigned long red_mask, green_mask, blue_mask;
};

// An 8-bit channel value c becomes round(c × (2^bits − 1) / 255) shifted left by `shift`. It
// is computed as c × whole + (c × part + 127) / 255, where every step stays below 65535.
struct ChannelScale {
    std::uint32_t whole;
    std::uint32_t part;
    std::uint32_t shift;
};

struct PixelFormat {
    bool usual; // masks 0xFF0000, 0xFF00, 0xFF: the pixels are the words themselves
    ChannelScale red, green, blue;
};

// Throws Failure, naming what the display offers, when the visual cannot show the canvas:
// a class other than TrueColor and DirectColor, or a mask that is not one run of at most 16
// bits within a 32-bit pixel, apart from the others.
PixelFormat pixel_format_for(const VisualDescription& visual);

// The pixel that shows the canvas word.
std::uint32_t convert_word(const PixelFormat& format, std::uint32_t word);

// The loops that convert words in bulk: the fastest this processor runs (the AVX2 loop where
// it has AVX2), or one named, so that each loop can be checked on any machine that runs it.
enum class ConversionLoop : std::uint8_t { fastest, word_by_word, avx2 };

// Whether this processor runs the AVX2 loop.
bool has_avx2_loop();

// Converts `count` words from `from` into `to`; the two may be the same. Throws Failure when
// asked for the AVX2 loop on a processor without it.
void convert_words(const PixelFormat& format, const std::uint32_t* from, std::uint32_t* to,
                   std::size_t count, ConversionLoop loop = ConversionLoop::fastest);
