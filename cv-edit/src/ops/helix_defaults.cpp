#include "ops/templates.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "cv/layout/nem.hpp"

namespace cv::edit::templates {

namespace {

// Room kept free between the helix's track bed and the board's edge, each
// side, as the oval keeps it.
constexpr double kBoardMarginMm = 60;

struct Box {
    double width = 2440, depth = 1220;
};

// The first board's box, else the plan the templates assume without one.
Box board_box(const Layout &l) {
    Box b;
    if (!l.boards.empty())
        if (auto r = l.boards.front().bounds()) {
            b.width = r->max.x - r->min.x;
            b.depth = r->max.y - r->min.y;
        }
    return b;
}

// Half-way counts round away from zero, as the helix lays its pieces.
double grade_pct(const CurveInfo &c, double turns, double rise_per_turn) {
    const double pieces = std::max(std::round(360 * turns / c.sweep_deg), 1.0);
    return rise_per_turn * turns * 100 / (pieces * c.sweep_deg * std::numbers::pi / 180 * c.radius_mm);
}

// The radius of the outermost of `tracks` tracks from `inner` outwards, each
// on the nearest radius of the list 1 to 2.5 track spacings outside the
// one before, as the helix lays them; none when the list runs out.
std::optional<double> outermost(const std::vector<CurveInfo> &list, double inner, int tracks, double spacing) {
    double r = inner;
    for (int i = 1; i < tracks; ++i) {
        std::optional<double> next;
        for (const CurveInfo &c : list) {
            const double d = c.radius_mm - r;
            if (d >= spacing - 0.5 && d <= 2.5 * spacing && (!next || c.radius_mm < *next))
                next = c.radius_mm;
        }
        if (!next)
            return std::nullopt;
        r = *next;
    }
    return r;
}

} // namespace

double helix_rise_per_turn(const Layout &l, const tracklib::Library &lib, std::string_view system) {
    const double needed = l.settings.limits().clearance_mm + lib.height_mm(system) +
                          l.settings.effective_construction().roadbed_thickness_mm;
    // A millimetre over: the clearance is measured between points of the
    // climbing track, which lie a little off one above the other.
    return std::ceil(needed - 1e-9) + 1;
}

Result<double> helix_radius(const Layout &l, const tracklib::Library &lib, std::string_view system,
                            double turns, double rise_per_turn, int tracks) {
    const std::vector<CurveInfo> list = curves(lib, system);
    if (list.empty())
        return fail(fmt::format("{} has no curved track for a helix", system));
    const tracklib::SystemFile *sys = lib.system(system);
    const double bed = sys ? sys->bed_mm : 0;
    const Box box = board_box(l);
    const double room = std::min(box.width, box.depth);
    const double max_grade = l.settings.limits().max_grade_pct;
    const double spacing = nem::track_spacing(l.settings.limits().scale).first;
    const CurveInfo *fits = nullptr, *best = nullptr;
    for (const CurveInfo &c : list) {
        const std::optional<double> outer = outermost(list, c.radius_mm, tracks, spacing);
        if (!outer || !(2 * *outer + bed + 2 * kBoardMarginMm <= room))
            continue;
        if (!fits || c.radius_mm > fits->radius_mm)
            fits = &c;
        if (grade_pct(c, turns, rise_per_turn) <= max_grade + 1e-9 && (!best || c.radius_mm > best->radius_mm))
            best = &c;
    }
    if (best)
        return best->radius_mm;
    if (!fits)
        return fail(fmt::format("no {} curve fits a helix{} on a board {:.0f} × {:.0f} mm", system,
                                tracks > 1 ? fmt::format(" of {} tracks", tracks) : std::string(), box.width,
                                box.depth));
    return fail(fmt::format("no {} curve that fits the board is wide enough for a helix rising {:.0f} mm a turn "
                            "within {:.1f} %: the widest, R{:.0f}, climbs {:.2f} %",
                            system, rise_per_turn, max_grade, fits->radius_mm,
                            grade_pct(*fits, turns, rise_per_turn)));
}

} // namespace cv::edit::templates
