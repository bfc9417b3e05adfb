#pragma once
// NEM clearance and track-spacing values (NEM 102, 103, 104, 112) for any
// scale ratio, taken from the nearest NEM standard-gauge scale and scaled by
// its ratio to the exact one. Lengths are model millimetres at the ratio
// asked for; x is the ratio (87 for H0). Pure functions, none fails.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace cv::nem {

struct NemScale {
    std::string_view name;
    double ratio = 0;
    double gauge_mm = 0;
    std::size_t index = 0; // Z 0 … II 7
};

struct Nearest {
    NemScale scale;
    double factor = 1; // scale ratio / x: turns table values into mm at x
};

// The scale with the smallest |ln(ratio / x)|, the earlier on a tie; a
// ratio that is not positive and finite counts as 87.
Nearest nearest_scale(double x);
// The nearest scale's designation, nominal ratio and standard gauge (at the
// nominal ratio) with the factor; the same as `nearest_scale`.
Nearest scale_for(double x);
bool is_nem_scale(double x);
// (radius, value) of one column of the NEM 112 curve-spacing and the NEM 103
// widening tables, radii at the nominal ratio, ascending; rows without a
// value left out. Column 3 × scale index + wagon group (A 0, B 1, C 2);
// empty for a column past 23.
std::vector<std::pair<double, double>> spacing_points(std::size_t column);
std::vector<std::pair<double, double>> widening_points(std::size_t column);
// (open line, in stations), NEM 112.
std::pair<double, double> track_spacing(double x);
// NEM 112 in curves; `group` is the wagon group letter (B, C, else A).
double curve_track_spacing(double x, double radius_mm, char32_t group);
// HL4 of NEM 102.
double clearance_height(double x);
// HL1 of NEM 102: objects below it may stand closer.
double low_zone_height(double x);
// (height, width) of NEM 104 for a narrow gauge; none for standard gauge.
std::optional<std::pair<double, double>> narrow_gauge(double x, double gauge_mm);
std::optional<double> narrow_clearance_height(double x, double gauge_mm);
double lineside_half_width(double x, double gauge_mm, bool low);
// NEM 103 widening in curves (0 on straight track).
double curve_widening(double x, double gauge_mm, double radius_mm, char32_t group);

} // namespace cv::nem
