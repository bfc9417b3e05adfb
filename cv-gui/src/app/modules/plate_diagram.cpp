/*
 * Computes the drawing of an end plate as plain data, with heights and positions in plate
 * millimetres and one scale to points. The overload by name looks the profile up and hands it to
 * the other, which does the work.
 */
#include "app/modules/plate_diagram.hpp"

#include "cv/edit/plate_profiles.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"

namespace cv::gui::modules {

PlateDiagram plate_diagram_layout(std::string_view profile, double width_points) {
    return plate_diagram_layout(profile.empty() ? nullptr : edit::modules::profile_by_name(profile),
                                width_points);
}

PlateDiagram plate_diagram_layout(const edit::modules::PlateProfile *p, double width_points) {
    PlateDiagram d;
    // The width must be positive because the scale divides by it.
    d.standard = p != nullptr && p->width_mm > 0;
    d.width_mm = d.standard ? p->width_mm : 500;
    d.scale = width_points / d.width_mm;
    // At 500 points for a 500 mm plate the scale is 1 and the height 176.
    d.height = 16 + 160 * d.scale;
    if (!d.standard) {
        d.top = {{0, 0}, {0, 95}, {500, 95}, {500, 0}};
        d.tracks = {250};
        d.bed_mm = 95;
        d.caption = i18n::tr("wiz-module-own");
        return d;
    }
    d.bed_mm = p->bed_top_mm;
    // Fewer than two points make no line, so a flat one at bed height is drawn.
    if (p->top.size() < 2) {
        d.top = {{0, d.bed_mm}, {d.width_mm, d.bed_mm}};
    } else {
        for (const auto &[x, z] : p->top)
            d.top.push_back({x, z});
    }
    // Profiles measure tracks from the plate's middle: 0 on a 500 mm plate becomes 250.
    for (double t : p->tracks)
        d.tracks.push_back(t + d.width_mm / 2);
    d.caption = p->name + " \u00b7 " + i18n::fmt_decimal(d.width_mm, 0) + " mm";
    return d;
}

} // namespace cv::gui::modules
