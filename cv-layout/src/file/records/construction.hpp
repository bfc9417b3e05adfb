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
    using S = Construction;
    static constexpr std::string_view name = "Construction";
    static constexpr std::tuple fields{
        opt("preset", &S::preset),
        opt("roadbed_material", &S::roadbed_material),
        opt("roadbed_thickness_mm", &S::roadbed_thickness_mm),
        opt("roadbed_margin_mm", &S::roadbed_margin_mm),
        opt("roadbed_max_length_mm", &S::roadbed_max_length_mm),
        opt("crossing_deck_mm", &S::crossing_deck_mm),
        opt("riser_interval_mm", &S::riser_interval_mm),
        opt("riser_material", &S::riser_material),
        opt("riser_section_mm", &S::riser_section_mm),
        opt("riser_min_mm", &S::riser_min_mm),
        opt("metal_profiles", &S::metal_profiles),
        opt("frame_material", &S::frame_material),
        opt("frame_thickness_mm", &S::frame_thickness_mm),
        opt("frame_interval_mm", &S::frame_interval_mm),
        opt("shell_thickness_mm", &S::shell_thickness_mm),
        opt("sheet_mm", &S::sheet_mm),
    };
};

} // namespace cv::json
