/*
 * Settings for a fresh plan in one track system, built around the tightest arc that system's plain
 * track can be laid with. The arc search runs over the system and the systems it is based on, and
 * its result feeds the minimum radius of the settings. That radius is written only when the
 * tightest arc falls below the limit the settings already carry.
 */
#include "cv/edit/new_plan.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "cv/tracklib/library.hpp"

namespace cv::edit {

std::optional<double> smallest_curve_mm(const tracklib::Library &lib, std::string_view system) {
    std::optional<double> smallest;
    const tracklib::SystemFile *file = lib.system(system);
    // Along `based_on`, as the palette offers a system's inherited parts.
    for (std::size_t step = 0; file && step < tracklib::Library::kMaxChain; ++step) {
        for (const tracklib::PartEntry &e : file->parts) {
            const auto found = lib.find_part(file->system, e.part_no);
            if (!found || !found->def)
                continue;
            const tracklib::PartDef &def = *found->def;
            // Parts with several roads don't count, so a tight branch of a turnout can't pull the
            // limit down.
            if (def.kind != tracklib::PartKind::Track || def.roads.size() != 1 || def.roads[0].segs.empty())
                continue;
            for (const tracklib::Seg &s : def.roads[0].segs)
                if (const auto *arc = std::get_if<tracklib::SegArc>(&s);
                    arc && arc->radius > 0 && std::isfinite(arc->radius))
                    smallest = std::min(smallest.value_or(arc->radius), arc->radius);
        }
        if (!file->based_on)
            break;
        // Stays null when no system has the `based_on` id, which ends the loop; `kMaxChain` ends
        // it when systems name each other in a circle.
        const tracklib::SystemFile *base = nullptr;
        for (const tracklib::SystemFile &s : lib.systems())
            if (s.id == *file->based_on) {
                base = &s;
                break;
            }
        file = base;
    }
    return smallest;
}

LayoutSettings new_plan_settings(const tracklib::Library &lib, std::string_view system,
                                 std::optional<double> scale) {
    LayoutSettings s;
    s.systems = {std::string(system)};
    s.scale = scale;
    // With a limit of 360 mm, an arc of 295 mm lowers it to 295, while one of 400 mm leaves it
    // alone.
    if (const std::optional<double> curve = smallest_curve_mm(lib, system);
        curve && *curve < s.limits().min_radius_mm)
        s.min_radius_mm = *curve;
    return s;
}

} // namespace cv::edit
