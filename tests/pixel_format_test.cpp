// How canvas words become pixels of the display's visual: as they are on the usual visual,
// each channel scaled to its mask on any other, and refused where no picture can be shown.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "base/failure.h"
#include "window/x11/pixel_format.h"

namespace {

// A channel of `bits` bits: round(c × (2^bits − 1) / 255), as exact arithmetic gives it.
std::uint32_t scaled(std::uint32_t c, int bits) {
    return static_cast<std::uint32_t>(std::lround(c * ((1 << bits) - 1) / 255.0));
}

VisualDescription true_colour(unsigned long r, unsigned long g, unsigned long b, int depth) {
    return {VisualClass::true_color, depth, r, g, b};
}

struct Conversion {
    const char* name;
    VisualDescription visual;
    std::uint32_t word;
    std::uint32_t pixel;
};
class PixelFormatConversion : public testing::TestWithParam<Conversion> {};

TEST_P(PixelFormatConversion, GivesThePixelOfTheSameColour) {
    const PixelFormat format = pixel_format_for(GetParam().visual);
    EXPECT_EQ(convert_word(format, GetParam().word), GetParam().pixel);
}

INSTANTIATE_TEST_SUITE_P(
    Visuals, PixelFormatConversion,
    testing::Values(
        Conversion{"Usual", true_colour(0xFF0000, 0xFF00, 0xFF, 24), 0xFF74D7EE, 0x74D7EE},
        Conversion{"RedAndBlueSwapped", true_colour(0xFF, 0xFF00, 0xFF0000, 24), 0xFF74D7EE,
                   0xEED774},
        // 0x74 = 116 → 465, 0xD7 = 215 → 863, 0xEE = 238 → 955.
        Conversion{"TenBits", true_colour(0x3FF00000, 0xFFC00, 0x3FF, 30), 0xFF74D7EE,
                   465u << 20 | 863u << 10 | 955u},
        Conversion{"TenBitsWhite", true_colour(0x3FF00000, 0xFFC00, 0x3FF, 30), 0xFFFFFFFF,
                   0x3FFFFFFF},
        Conversion{"TenBitsBlack", true_colour(0x3FF00000, 0xFFC00, 0x3FF, 30), 0xFF000000, 0},
        // 6 bits a channel: 0x74 → 29, 0xD7 → 53, 0xEE → 59.
        Conversion{"SixBits", true_colour(0x3F000, 0xFC0, 0x3F, 18), 0xFF74D7EE,
                   29u << 12 | 53u << 6 | 59u},
        // 5-6-5: 0x33 → 6 of 31, 0x99 → 38 of 63, 0xFF → 31.
        Conversion{"FiveSixFive", true_colour(0xF800, 0x7E0, 0x1F, 16), 0xFF3399FF,
                   6u << 11 | 38u << 5 | 31u},
        // DirectColor with the usual masks shows through its identity ramp.
        Conversion{"DirectColour",
                   VisualDescription{VisualClass::direct_color, 24, 0xFF0000, 0xFF00, 0xFF},
                   0xFF003399, 0x003399}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PixelFormat, OnlyTheUsualMasksCopyWordsAsTheyAre) {
    EXPECT_TRUE(pixel_format_for(true_colour(0xFF0000, 0xFF00, 0xFF, 24)).usual);
    EXPECT_TRUE(pixel_format_for({VisualClass::direct_color, 24, 0xFF0000, 0xFF00, 0xFF}).usual);
    EXPECT_FALSE(pixel_format_for(true_colour(0xFF, 0xFF00, 0xFF0000, 24)).usual);
    EXPECT_FALSE(pixel_format_for(true_colour(0x3FF00000, 0xFFC00, 0x3FF, 30)).usual);
}

// Every channel value at every width from 1 to 16 bits rounds to nearest, 255 to all ones.
TEST(PixelFormat, EveryWidthRoundsToNearest) {
    for (int bits = 1; bits <= 16; ++bits) {
        const unsigned long mask = ((1ul << bits) - 1) << 8;
        const PixelFormat format = pixel_format_for(true_colour(0xFF000000, mask, 0xFF, 32));
        for (std::uint32_t c = 0; c < 256; ++c)
            ASSERT_EQ(convert_word(format, c << 8) >> 8 & ((1u << bits) - 1), scaled(c, bits))
                << c << " in " << bits << " bits";
    }
}

// The bulk conversion: each of its loops gives what the one-word conversion gives, for visuals
// whose channels differ in width and place, whatever the words, the length and the alignment,
// and in place. The AVX2 loop runs where the processor has AVX2; the word-by-word loop runs
// everywhere, and is what a processor without AVX2 shows.
struct BulkFormat {
    const char* name;
    VisualDescription visual;
};
const BulkFormat bulk_formats[] = {
    {"TenBits", true_colour(0x3FF00000, 0xFFC00, 0x3FF, 30)},
    {"EightBitsBlueHigh", true_colour(0xFF, 0xFF00, 0xFF0000, 24)},
    {"SixBits", true_colour(0x3F000, 0xFC0, 0x3F, 18)},
    {"FiveSixFive", true_colour(0xF800, 0x7E0, 0x1F, 16)},
    // The widest channel there is, at the top and at the bottom of the pixel.
    {"SixteenBitRed", true_colour(0xFFFF0000, 0xFF00, 0xFF, 32)},
    {"SixteenBitBlue", true_colour(0xFF000000, 0xFF0000, 0xFFFF, 32)},
};

// Enough words for the longest length below from the furthest start.
constexpr std::size_t bulk_length = 1037;

struct BulkWords {
    const char* name;
    std::vector<std::uint32_t> (*make)();
};
const BulkWords bulk_words[] = {
    // Every value of every channel, each channel in an order of its own.
    {"EveryChannelValue",
     [] {
         std::vector<std::uint32_t> words(bulk_length);
         for (std::uint32_t i = 0; i < words.size(); ++i)
             words[i] = 0xFF000000u | (i & 0xFF) << 16 | ((i * 3 + 85) & 0xFF) << 8 |
                        ((i * 5 + 170) & 0xFF);
         return words;
     }},
    // The top byte is not a colour: whatever it holds changes no pixel.
    {"AnyTopByte",
     [] {
         std::vector<std::uint32_t> words(bulk_length);
         for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = i * 2654435761u;
         return words;
     }},
    // Runs of one colour, 1 to 40 words long, many of them starting within a step of eight.
    {"RunsOfOneColour",
     [] {
         std::vector<std::uint32_t> words(bulk_length);
         for (std::uint32_t i = 0; i < words.size(); ++i)
             words[i] = i % 97 == 5 ? 0xFF000000u | (i * 2654435761u >> 8)
                                    : 0xFF000000u | (i / 40 % 3) * 0x3399CC;
         return words;
     }},
    // One long run in which every third step of eight has one word of another colour, in a
    // different lane each time: a step is the run again only when all eight words are.
    {"OneWordOffInALongRun",
     [] {
         std::vector<std::uint32_t> words(bulk_length, 0xFF3399FFu);
         for (std::size_t step = 2; step * 8 < words.size(); step += 3)
             words[step * 8 + step / 3 % 8] = 0xFFFFCC00u;
         return words;
     }},
};

struct BulkLoop {
    const char* name;
    ConversionLoop loop;
};
const BulkLoop bulk_loops[] = {{"Fastest", ConversionLoop::fastest},
                               {"WordByWord", ConversionLoop::word_by_word},
                               {"Avx2", ConversionLoop::avx2}};

void PrintTo(const BulkFormat& kind, std::ostream* out) {
    *out << kind.name;
}
void PrintTo(const BulkWords& input, std::ostream* out) {
    *out << input.name;
}
void PrintTo(const BulkLoop& loop, std::ostream* out) {
    *out << loop.name;
}

class BulkConversion : public testing::TestWithParam<std::tuple<BulkFormat, BulkWords, BulkLoop>> {
};

TEST_P(BulkConversion, GivesTheOneWordConversionOfEachWord) {
    const auto& [kind, input, loop] = GetParam();
    if (loop.loop == ConversionLoop::avx2 && !has_avx2_loop())
        GTEST_SKIP() << "this processor has no AVX2, so the AVX2 loop cannot run here";
    const PixelFormat format = pixel_format_for(kind.visual);
    const std::vector<std::uint32_t> words = input.make();
    // Lengths short of a step, a step, either side of it and many steps with a tail; words
    // after the last are left alone.
    constexpr std::uint32_t untouched = 0x5A5A5A5Au;
    for (const std::size_t start : {0, 1, 3})
        for (const std::size_t count : {0, 1, 7, 8, 9, 15, 17, 1000, 1034}) {
            std::vector<std::uint32_t> out(count + 8, untouched);
            convert_words(format, words.data() + start, out.data(), count, loop.loop);
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(out[i], convert_word(format, words[start + i]))
                    << "word " << i << " of " << count << " from " << start;
            for (std::size_t i = count; i < out.size(); ++i)
                ASSERT_EQ(out[i], untouched) << "word " << i << " after " << count;
        }
    std::vector<std::uint32_t> in_place(words);
    convert_words(format, in_place.data(), in_place.data(), in_place.size(), loop.loop);
    for (std::size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(in_place[i], convert_word(format, words[i])) << "word " << i << " in place";
}

std::string
bulk_case_name(const testing::TestParamInfo<std::tuple<BulkFormat, BulkWords, BulkLoop>>& info) {
    const auto& [kind, input, loop] = info.param;
    return std::string(kind.name) + "_" + input.name + "_" + loop.name;
}

INSTANTIATE_TEST_SUITE_P(FormatsWordsAndLoops, BulkConversion,
                         testing::Combine(testing::ValuesIn(bulk_formats),
                                          testing::ValuesIn(bulk_words),
                                          testing::ValuesIn(bulk_loops)),
                         bulk_case_name);

struct Refusal {
    const char* name;
    VisualDescription visual;
    std::string report;
};
class PixelFormatRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(PixelFormatRefusal, NamesWhatTheDisplayOffers) {
    try {
        pixel_format_for(GetParam().visual);
        FAIL() << "accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), GetParam().report);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Visuals, PixelFormatRefusal,
    testing::Values(
        Refusal{"PseudoColour",
                {VisualClass::pseudo_color, 24, 0, 0, 0},
                "the display's default visual is PseudoColor at depth 24; the picture needs "
                "TrueColor or DirectColor"},
        Refusal{"StaticGray",
                {VisualClass::static_gray, 24, 0xFF0000, 0xFF00, 0xFF},
                "the display's default visual is StaticGray at depth 24; the picture needs "
                "TrueColor or DirectColor"},
        Refusal{"GapInAMask", true_colour(0xFF0000, 0xF0F0, 0xFF, 24),
                "the display's default visual is TrueColor at depth 24 with masks 0xFF0000, "
                "0xF0F0, 0xFF; the picture needs each to be one run of at most 16 bits"},
        Refusal{"OverlappingMasks", true_colour(0xFFFF00, 0xFF00, 0xFF, 24),
                "the display's default visual is TrueColor at depth 24 with masks 0xFFFF00, "
                "0xFF00, 0xFF; the picture needs each to be one run of at most 16 bits"},
        Refusal{"NoBlue", true_colour(0xFF0000, 0xFF00, 0, 24),
                "the display's default visual is TrueColor at depth 24 with masks 0xFF0000, "
                "0xFF00, 0x0; the picture needs each to be one run of at most 16 bits"},
        Refusal{"ChannelOf17Bits", true_colour(0xFFFF8000, 0x7F00, 0xFF, 32),
                "the display's default visual is TrueColor at depth 32 with masks 0xFFFF8000, "
                "0x7F00, 0xFF; the picture needs each to be one run of at most 16 bits"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
