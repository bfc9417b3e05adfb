/*
 * Builds a building's corner list around its own origin, then turns it and moves it onto the plan.
 * The drawn-as-kit test and the outline share one catalogue lookup, by maker and part number.
 */
#include "app/buildings.hpp"

#include <cmath>

#include "cv/tracklib/kits.hpp"

namespace cv::gui::buildings_ui {

namespace {

const tracklib::Kit *kit_of(const Building &b) {
    return tracklib::KitCatalogue::global().find_kit(b.maker, b.part_no);
}

std::vector<Vec2> box(double length, double width) {
    const double x = length / 2, y = width / 2;
    return {{-x, -y}, {x, -y}, {x, y}, {-x, y}};
}

} // namespace

bool has_kit(const Building &b) {
    return !b.placeholder && kit_of(b) != nullptr;
}

std::vector<Vec2> footprint(const Building &b) {
    std::vector<Vec2> local;
    if (b.placeholder) {
        local = box(b.placeholder->length_mm, b.placeholder->width_mm);
    } else if (const tracklib::Kit *kit = kit_of(b)) {
        for (const auto &[x, y] : kit->footprint)
            local.push_back(Vec2{x, y});
    }
    // An unknown kit leaves the list empty, and fewer than three points enclose no area.
    if (local.size() < 3)
        local = box(kStandInLengthMm, kStandInWidthMm);
    const double c = std::cos(deg_to_rad(b.heading)), s = std::sin(deg_to_rad(b.heading));
    // Turned about the origin before `pos` is added: at heading 90, (100, 60) becomes (-60, 100).
    for (Vec2 &q : local)
        q = b.pos + Vec2{q.x * c - q.y * s, q.x * s + q.y * c};
    return local;
}

} // namespace cv::gui::buildings_ui
