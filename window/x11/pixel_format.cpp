#include "window/x11/pixel_format.h"

#include <bit>
#include <cstdio>
#include <string>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/failure.h"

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

#if defined(__x86_64__)
namespace {

// One channel of eight words: its byte alone in the low half of each 32-bit lane, scaled
// there with 16-bit multiplies ((x + 1) × 257 >> 16 is x / 255 below 65535), then shifted
// into place.
__attribute__((target("avx2"))) __m256i scale8(__m256i words, __m256i pick, __m256i part,
                                               __m256i whole, __m128i shift) {
    const __m256i c = _mm256_shuffle_epi8(words, pick);
    const __m256i x = _mm256_add_epi32(_mm256_mullo_epi16(c, part), _mm256_set1_epi32(128));
    const __m256i q = _mm256_mulhi_epu16(x, _mm256_set1_epi32(257));
    return _mm256_sll_epi32(_mm256_add_epi32(_mm256_mullo_epi16(c, whole), q), shift);
}

// The pick for _mm256_shuffle_epi8 that puts byte k of each word alone in its lane: byte k of
// word j of a 16-byte half is byte 4j + k, and 0x80 zeroes the rest of the lane.
__attribute__((target("avx2"))) __m256i pick_byte(std::uint32_t k) {
    const auto lane = [k](std::uint32_t j) { return static_cast<int>(0x80808000u | (4 * j + k)); };
    return _mm256_setr_epi32(lane(0), lane(1), lane(2), lane(3), lane(0), lane(1), lane(2),
                             lane(3));
}

__attribute__((target("avx2"))) __m256i lanes_of(std::uint32_t v) {
    return _mm256_set1_epi32(static_cast<int>(v));
}

// Eight words a step. Most of a picture is runs of one colour, so a step whose eight words
// all equal the last word converted stores that word's pixel again without arithmetic.
__attribute__((target("avx2"))) void convert_words_avx2(const PixelFormat& f,
                                                        const std::uint32_t* from,
                                                        std::uint32_t* to, std::size_t count) {
    const __m256i pick_red = pick_byte(2), pick_green = pick_byte(1), pick_blue = pick_byte(0);
    const __m256i red_part = lanes_of(f.red.part), red_whole = lanes_of(f.red.whole);
    const __m256i green_part = lanes_of(f.green.part), green_whole = lanes_of(f.green.whole);
    const __m256i blue_part = lanes_of(f.blue.part), blue_whole = lanes_of(f.blue.whole);
    const __m128i red_shift = _mm_cvtsi32_si128(static_cast<int>(f.red.shift));
    const __m128i green_shift = _mm_cvtsi32_si128(static_cast<int>(f.green.shift));
    const __m128i blue_shift = _mm_cvtsi32_si128(static_cast<int>(f.blue.shift));
    const __m256i last = _mm256_set1_epi32(7);

    std::size_t i = 0;
    __m256i run_word = lanes_of(count ? ~from[0] : 0); // matches no first step
    __m256i run_pixel = _mm256_setzero_si256();
    for (; i + 8 <= count; i += 8) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        auto* out = reinterpret_cast<__m256i*>(to + i);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(words, run_word)) == -1) {
            _mm256_storeu_si256(out, run_pixel);
            continue;
        }
        const __m256i pixels = _mm256_or_si256(
            _mm256_or_si256(scale8(words, pick_red, red_part, red_whole, red_shift),
                            scale8(words, pick_green, green_part, green_whole, green_shift)),
            scale8(words, pick_blue, blue_part, blue_whole, blue_shift));
        _mm256_storeu_si256(out, pixels);
        run_word = _mm256_permutevar8x32_epi32(words, last);
        run_pixel = _mm256_permutevar8x32_epi32(pixels, last);
    }
    for (; i < count; ++i) to[i] = convert_word(f, from[i]);
}

} // namespace
#endif

bool has_avx2_loop() {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void convert_words(const PixelFormat& format, const std::uint32_t* from, std::uint32_t* to,
                   std::size_t count, ConversionLoop loop) {
    // With AVX2 the conversion costs little more than the plain copy it replaces.
    if (loop == ConversionLoop::fastest)
        loop = has_avx2_loop() ? ConversionLoop::avx2 : ConversionLoop::word_by_word;
    if (loop == ConversionLoop::avx2) {
#if defined(__x86_64__)
        if (has_avx2_loop()) return convert_words_avx2(format, from, to, count);
#endif
        throw Failure("the processor has no AVX2 for the pixel conversion");
    }
    for (std::size_t i = 0; i < count; ++i) to[i] = convert_word(format, from[i]);
}
