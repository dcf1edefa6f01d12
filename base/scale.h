#pragma once
// A scale: how many pixels one unit of the picture spans each way, as a whole-number
// fraction, so that a scale such as 8/3 is exact. The window says which scale its pictures
// are best painted at (an output's whole scale, or a compositor's preferred one in 120ths),
// and the canvas is painted at it.
#include <cstdint>

struct Scale {
    std::int32_t numerator = 1;
    std::int32_t denominator = 1;
    friend bool operator==(const Scale&, const Scale&) = default;
};

// Pixels per unit as one number, for measuring in pixels.
inline double scale_factor(Scale scale) {
    return static_cast<double>(scale.numerator) / scale.denominator;
}
