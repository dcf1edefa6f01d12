#include "platform/pixel_format.h"

#include <bit>
#include <cstdio>
#include <string>

#include "platform/failure.h"

namespace {

const char* class_name(VisualClass c) {
    switch (c) {
    case VisualClass::static_gray:
        return "StaticGray";
    case VisualClass::gray_scale:
        return "GrayScale";
    case VisualClass::static_color:
        return "StaticColor";
    case VisualClass::pseudo_color:
        return "PseudoColor";
    case VisualClass::true_color:
        return "TrueColor";
    case VisualClass::direct_color:
        return "DirectColor";
    }
    return "unknown";
}

std::string hex(unsigned long mask) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lX", mask);
    return text;
}

// One run of 1 to 16 bits within a 32-bit pixel.
bool is_channel_mask(unsigned long mask) {
    if (mask == 0 || mask > 0xFFFFFFFFul) return false;
    const unsigned long run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0 && std::popcount(run) <= 16;
}

ChannelScale scale_for(unsigned long mask) {
    const auto shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    const auto bits = static_cast<std::uint32_t>(std::popcount(mask));
    // c × (2^bits − 1) = c × 255 × 2^(bits − 8) + c × (2^(bits − 8) − 1) for wider channels.
    if (bits > 8) {
        const std::uint32_t whole = 1u << (bits - 8);
        return {whole, whole - 1, shift};
    }
    return {0, (1u << bits) - 1, shift};
}

std::uint32_t scale(std::uint32_t c, const ChannelScale& s) {
    const std::uint32_t x = c * s.part + 127;
    // x / 255, exact for x below 65535.
    return (c * s.whole + ((x + 1 + (x >> 8)) >> 8)) << s.shift;
}

} // namespace

PixelFormat pixel_format_for(const VisualDescription& visual) {
    const std::string offered = std::string("the display's default visual is ") +
                                class_name(visual.visual_class) + " at depth " +
                                std::to_string(visual.depth);
    if (visual.visual_class != VisualClass::true_color &&
        visual.visual_class != VisualClass::direct_color)
        throw Failure(offered + "; the picture needs TrueColor or DirectColor");
    const unsigned long r = visual.red_mask, g = visual.green_mask, b = visual.blue_mask;
    if (!is_channel_mask(r) || !is_channel_mask(g) || !is_channel_mask(b) || (r & g) != 0 ||
        (r & b) != 0 || (g & b) != 0)
        throw Failure(offered + " with masks " + hex(r) + ", " + hex(g) + ", " + hex(b) +
                      "; the picture needs each to be one run of at most 16 bits");
    return {r == 0xFF0000 && g == 0xFF00 && b == 0xFF, scale_for(r), scale_for(g), scale_for(b)};
}

std::uint32_t convert_word(const PixelFormat& format, std::uint32_t word) {
    return scale(word >> 16 & 0xFF, format.red) | scale(word >> 8 & 0xFF, format.green) |
           scale(word & 0xFF, format.blue);
}

// Built twice, so that processors with AVX2 take eight words a step: the conversion then
// costs little more than the copy it replaces.
__attribute__((target_clones("avx2", "default"))) void convert_words(const PixelFormat& format,
                                                                     const std::uint32_t* from,
                                                                     std::uint32_t* to,
                                                                     std::size_t count) {
    const PixelFormat f = format; // a local copy: the stores below cannot change it
    for (std::size_t i = 0; i < count; ++i) to[i] = convert_word(f, from[i]);
}
