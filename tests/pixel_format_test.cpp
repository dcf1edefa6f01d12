// How canvas words become pixels of the display's visual: as they are on the usual visual,
// each channel scaled to its mask on any other, and refused where no picture can be shown.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/pixel_format.h"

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

// The bulk conversion gives what the word-by-word one gives, whatever the length and
// alignment, for words of all kinds and for runs of one colour, and also in place.
TEST(PixelFormat, BulkConversionMatchesWordByWord) {
    const PixelFormat format = pixel_format_for(true_colour(0x3FF00000, 0xFFC00, 0x3FF, 30));
    std::vector<std::uint32_t> mixed(1037), runs(1037);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        mixed[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        // Runs of 1 to 40 words, a few of them starting mid-step.
        runs[i] = i % 97 == 5 ? mixed[i] : 0xFF000000u | static_cast<std::uint32_t>(i / 40 % 3);
    }
    for (const std::vector<std::uint32_t>& words : {mixed, runs}) {
        for (const std::size_t start : {0, 1, 3})
            for (const std::size_t count : {0, 1, 7, 8, 9, 1000}) {
                std::vector<std::uint32_t> out(count);
                convert_words(format, words.data() + start, out.data(), count);
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(out[i], convert_word(format, words[start + i])) << start << "+" << i;
            }
        std::vector<std::uint32_t> in_place(words);
        convert_words(format, in_place.data(), in_place.data(), in_place.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(in_place[i], convert_word(format, words[i])) << i;
    }
}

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
