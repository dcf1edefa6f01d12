#pragma once
// The middle of a few runs' figures, which a run disturbed by the rest of the machine does
// not move.
#include <algorithm>
#include <cstddef>
#include <vector>

inline double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
