#pragma once
// Floating point to integer conversions that are never undefined behaviour:
// NaN gives 0, values beyond the target's range give its limit, the rest are
// truncated towards zero.

#include <cmath>
#include <concepts>
#include <limits>

namespace cv {

template <std::integral T>
constexpr T saturate_cast(double v) {
    if (std::isnan(v))
        return 0;
    // The limits as doubles: max() may round up (2^63-1 -> 2^63), so compare with >=.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (v <= lo)
        return std::numeric_limits<T>::min();
    if (v >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// Rounds to nearest (halves away from zero) before saturating.
template <std::integral T>
constexpr T saturate_round(double v) {
    return saturate_cast<T>(std::round(v));
}

} // namespace cv
