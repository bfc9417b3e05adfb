#pragma once
// Which of a system's curves a helix can take on the plan's first board
// (2440 × 1220 mm without one): the helix template's default radius and the
// editor's helix window read it, so that both offer the same curves.

#include <optional>
#include <string_view>
#include <vector>

namespace cv {
struct Layout;
namespace tracklib {
class Library;
}
} // namespace cv

namespace cv::edit {

struct HelixCurve {
    double radius_mm = 0; // of the innermost track
    double grade_pct = 0; // the climb of the innermost track at the rise asked
};

struct HelixFit {
    bool has_curves = false;          // the system has plain curves at all
    std::vector<HelixCurve> fitting;  // the curves whose helix fits the board, narrowest first
    std::optional<double> radius_mm;  // the widest of them within the plan's maximum grade
    double max_grade_pct = 0;
    double board_width_mm = 0, board_depth_mm = 0;

    // The widest curve that fits the board; none when none does.
    const HelixCurve *widest() const { return fitting.empty() ? nullptr : &fitting.back(); }
    // The radius a helix takes when none is given: the widest within the
    // grade, else the widest that fits (it then climbs too steeply).
    std::optional<double> offered_mm() const {
        if (radius_mm)
            return radius_mm;
        if (const HelixCurve *w = widest())
            return w->radius_mm;
        return std::nullopt;
    }
};

// The helix of `tracks` tracks (the outer ones on the radii the template
// lays them on), `turns` turns rising `rise_per_turn` mm a turn, with 60 mm
// to spare between its bed and each side of the board.
HelixFit helix_fit(const Layout &l, const tracklib::Library &lib, std::string_view system, double turns,
                   double rise_per_turn, int tracks);

} // namespace cv::edit
