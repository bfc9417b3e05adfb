/*
 * Builds construction settings from a preset name by starting with the default member values and
 * overwriting only what differs.
 */
#include "cv/layout/construction.hpp"

namespace cv {

std::optional<Construction> Construction::preset_named(std::string_view name) {
    Construction c; // the stationary values
    if (name == "stationary") {
    } else if (name == "portable") {
        c.roadbed_thickness_mm = 8;
        c.roadbed_margin_mm = 10;
        c.roadbed_max_length_mm = 1000;
        c.riser_interval_mm = 250;
        c.riser_section_mm = 25;
        c.frame_material = "Poplar plywood";
        c.frame_thickness_mm = 8;
        c.frame_interval_mm = 400;
        c.shell_thickness_mm = 5;
    } else if (name == "metal") {
        c.roadbed_thickness_mm = 10;
        c.riser_interval_mm = 400;
        c.riser_material = "Aluminium profile";
        c.riser_section_mm = 20;
        c.metal_profiles = true;
        c.frame_interval_mm = 600;
    } else {
        // An unknown name gives no value rather than the defaults; the match is exact, including
        // case.
        return std::nullopt;
    }
    c.preset = std::string(name);
    return c;
}

// The dereference relies on preset_named accepting "stationary", so that branch must stay although
// its body is empty.
Construction Construction::standard() {
    return *preset_named("stationary");
}

} // namespace cv
