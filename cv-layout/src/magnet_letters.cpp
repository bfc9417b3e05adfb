/*
 * Turns flags into letters, nonzero to S and zero to N: 1, 0, 2 gives SNS.
 */
#include "cv/layout/magnet_letters.hpp"

namespace cv {

std::string magnet_pole_letters(std::span<const std::uint8_t> south_flags) {
    std::string out;
    out.reserve(south_flags.size());
    for (std::uint8_t f : south_flags)
        out.push_back(f != 0 ? 'S' : 'N');
    return out;
}

} // namespace cv
