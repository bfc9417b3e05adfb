#pragma once
// File form of the benchwork construction settings. Every key is written;
// a key absent on reading takes the "stationary" value, except `preset`,
// which stays empty (the name is only stored, never looked up).

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/construction.hpp"

namespace cv::json {

template <> struct Record<Construction> {
    using C = Construction;
    static constexpr std::string_view name = "Construction";
    static constexpr auto fields = std::make_tuple(
        opt("preset", &C::preset), opt("roadbed_material", &C::roadbed_material),
        opt("roadbed_thickness_mm", &C::roadbed_thickness_mm),
        opt("roadbed_margin_mm", &C::roadbed_margin_mm),
        opt("roadbed_max_length_mm", &C::roadbed_max_length_mm),
        opt("crossing_deck_mm", &C::crossing_deck_mm),
        opt("riser_interval_mm", &C::riser_interval_mm), opt("riser_material", &C::riser_material),
        opt("riser_section_mm", &C::riser_section_mm), opt("riser_min_mm", &C::riser_min_mm),
        opt("metal_profiles", &C::metal_profiles), opt("frame_material", &C::frame_material),
        opt("frame_thickness_mm", &C::frame_thickness_mm),
        opt("frame_interval_mm", &C::frame_interval_mm),
        opt("shell_thickness_mm", &C::shell_thickness_mm), opt("sheet_mm", &C::sheet_mm));
};

} // namespace cv::json
