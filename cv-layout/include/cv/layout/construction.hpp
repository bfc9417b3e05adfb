#pragma once
// Benchwork construction values: roadbed, risers, terrain frames and the
// sheets they are cut from. A default-constructed record holds the
// "stationary" values with an empty `preset`, which is how a record read
// from a file fills the keys it lacks.

#include <utility>
#include <optional>
#include <string>
#include <string_view>

namespace cv {

struct Construction {
    std::string preset; // the preset the values started from; empty for own values
    std::string roadbed_material = "Plywood";
    double roadbed_thickness_mm = 12;
    double roadbed_margin_mm = 15; // beyond the track bed, each side
    double roadbed_max_length_mm = 1250;
    double crossing_deck_mm = 4; // thinnest support where track passes over track
    double riser_interval_mm = 350;
    std::string riser_material = "Pine";
    double riser_section_mm = 40;
    double riser_min_mm = 5;
    bool metal_profiles = false;
    std::string frame_material = "Plywood";
    double frame_thickness_mm = 10;
    double frame_interval_mm = 500;
    double shell_thickness_mm = 8;
    // Length and width; written as a two-number array.
    std::pair<double, double> sheet_mm{2500, 1250};
    bool operator==(const Construction &) const = default;

    // "stationary", "portable" or "metal", compared byte for byte.
    static std::optional<Construction> preset_named(std::string_view name);
    // The "stationary" preset, used by layouts without construction settings.
    static Construction standard();
};

} // namespace cv
