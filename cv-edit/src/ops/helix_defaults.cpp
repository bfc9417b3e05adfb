#include "ops/templates.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "cv/edit/helix_fit.hpp"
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
    const HelixFit fit = helix_fit(l, lib, system, turns, rise_per_turn, tracks);
    if (!fit.has_curves)
        return fail(fmt::format("{} has no curved track for a helix", system));
    if (fit.radius_mm)
        return *fit.radius_mm;
    const HelixCurve *widest = fit.widest();
    if (!widest)
        return fail(fmt::format("no {} curve fits a helix{} on a board {:.0f} × {:.0f} mm", system,
                                tracks > 1 ? fmt::format(" of {} tracks", tracks) : std::string(), fit.board_width_mm,
                                fit.board_depth_mm));
    return fail(fmt::format("no {} curve that fits the board is wide enough for a helix rising {:.0f} mm a turn "
                            "within {:.1f} %: the widest, R{:.0f}, climbs {:.2f} %",
                            system, rise_per_turn, fit.max_grade_pct, widest->radius_mm, widest->grade_pct));
}

} // namespace cv::edit::templates

namespace cv::edit {

HelixFit helix_fit(const Layout &l, const tracklib::Library &lib, std::string_view system, double turns,
                   double rise_per_turn, int tracks) {
    using namespace templates;
    HelixFit fit;
    const std::vector<CurveInfo> list = curves(lib, system);
    fit.has_curves = !list.empty();
    const tracklib::SystemFile *sys = lib.system(system);
    const double bed = sys ? sys->bed_mm : 0;
    const Box box = board_box(l);
    fit.board_width_mm = box.width;
    fit.board_depth_mm = box.depth;
    const double room = std::min(box.width, box.depth);
    fit.max_grade_pct = l.settings.limits().max_grade_pct;
    const double spacing = nem::track_spacing(l.settings.limits().scale).first;
    for (const CurveInfo &c : list) {
        const std::optional<double> outer = outermost(list, c.radius_mm, tracks, spacing);
        if (!outer || !(2 * *outer + bed + 2 * kBoardMarginMm <= room))
            continue;
        const double g = grade_pct(c, turns, rise_per_turn);
        if (std::none_of(fit.fitting.begin(), fit.fitting.end(),
                         [&](const HelixCurve &h) { return h.radius_mm == c.radius_mm; }))
            fit.fitting.push_back({c.radius_mm, g});
        if (g <= fit.max_grade_pct + 1e-9 && (!fit.radius_mm || c.radius_mm > *fit.radius_mm))
            fit.radius_mm = c.radius_mm;
    }
    std::stable_sort(fit.fitting.begin(), fit.fitting.end(),
                     [](const HelixCurve &a, const HelixCurve &b) { return a.radius_mm < b.radius_mm; });
    return fit;
}

} // namespace cv::edit
