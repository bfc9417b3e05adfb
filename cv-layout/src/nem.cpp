/*
 * Turns a model ratio x (the 87 in 1:87) and, where needed, a gauge, radius or wagon group into
 * track dimensions in millimetres. A standard-gauge query picks the table row nearest to x, reads
 * its value and multiplies by factor = row ratio / x, so ratios between the table scales get
 * proportional sizes. Curve queries also divide the radius by factor before reading a column,
 * because the columns are listed at the row's own ratio. A gauge clearly below the scale's own
 * leads to the narrow-gauge table or, for widening, to a formula. The tables are constant and no
 * call leaves state behind, so order does not matter.
 */
#include "cv/layout/nem.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace cv::nem {

namespace {

// One scale with its straight-track dimensions, in millimetres at that scale's own ratio. A value
// must be multiplied by Nearest's factor before it is used for another ratio.
struct ScaleRow {
    NemScale scale;
    double spacing_open, spacing_station, hl4, hl1, bl1, bl3;
};

// The last number inside the inner braces is the row's own position, and it must stay so: lookups
// index this array with it, kNarrow refers to it, and the curve tables hold three columns per
// position. H0 is 3, so its columns are 9, 10 and 11. Inserting a row in the middle shifts all of
// these.
constexpr ScaleRow kScales[] = {
    {{"Z", 220, 6.5, 0}, 19, 21, 23, 4.5, 20, 18},
    {{"N", 160, 9, 1}, 25, 28, 31, 6, 27, 25},
    {{"TT", 120, 12, 2}, 34, 38, 41, 8, 36, 32},
    {{"H0", 87, 16.5, 3}, 46, 52, 57, 11, 48, 42},
    {{"S", 64, 22.5, 4}, 63, 71, 77, 15, 66, 57},
    {{"0", 45, 32, 5}, 89, 103, 109, 22, 94, 82},
    {{"I", 32, 45, 6}, 125, 141, 153, 30, 130, 114},
    {{"II", 22.5, 64, 7}, 178, 200, 218, 43, 184, 156},
};

// NEM 104, at each scale's own ratio.
struct NarrowRow {
    // Position in kScales, not a ratio.
    std::size_t scale;
    char cls;
    double gauge, height, width;
};

// Rows may stand in any order as far as finding a scale goes, but when two gauges are equally
// near, narrow_gauge keeps the earlier row.
constexpr NarrowRow kNarrow[] = {
    {0, 'm', 4.5, 19, 16},  {1, 'm', 6.5, 26, 22},   {2, 'm', 9, 34, 28},    {3, 'm', 12, 48, 38},
    {4, 'm', 16.5, 64, 52}, {5, 'm', 22.5, 90, 74},  {6, 'm', 32, 126, 104}, {7, 'm', 45, 178, 146},
    {1, 'e', 4.5, 24, 20},  {2, 'e', 6.5, 32, 26},   {3, 'e', 9, 46, 36},    {4, 'e', 12, 60, 50},
    {5, 'e', 16.5, 86, 70}, {6, 'e', 22.5, 120, 98}, {7, 'e', 32, 170, 138},
};

// Negative because a widening of 0 is a real entry. Cells are compared with it exactly, so an
// empty cell must hold this very value.
constexpr double kNone = -1;
constexpr std::size_t kRows = 27;
// Row radii in millimetres, shared by both curve tables. They must rise strictly: column_lookup
// stops at the first one that is large enough and divides by the difference of two neighbours.
constexpr double kRadii[kRows] = {140,  175,  200,  225,  250,  275,  300,  325,  350,
                                  400,  450,  500,  550,  600,  700,  800,  900,  1000,
                                  1200, 1400, 1600, 1800, 2000, 2500, 3000, 3500, 4000};
// NEM 112 in curves; columns Z A/B/C, N A/B/C, ... II A/B/C. 0: no value (the
// radius is too small for that scale and group).
constexpr double kCurveSpacing[kRows][24] = {
    {22, 25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},             // 140
    {21, 23, 25, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},           // 175
    {20, 22, 24, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},           // 200
    {19, 21, 23, 29, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          // 225
    {19, 20, 22, 28, 31, 33, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},        // 250
    {19, 20, 21, 27, 30, 32, 39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},        // 275
    {19, 19, 21, 27, 29, 31, 38, 42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       // 300
    {19, 19, 20, 26, 28, 30, 37, 41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       // 325
    {19, 19, 20, 26, 28, 29, 36, 40, 43, 55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},     // 350
    {19, 19, 19, 25, 27, 28, 35, 38, 41, 53, 59, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    // 400
    {19, 19, 19, 25, 26, 27, 34, 37, 40, 51, 57, 61, 76, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 450
    {19, 19, 19, 25, 25, 26, 34, 36, 38, 50, 55, 59, 74, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 500
    {19, 19, 19, 25, 25, 26, 34, 35, 37, 49, 53, 57, 72, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // 550
    {19, 19, 19, 25,  25, 26, 34, 34, 36, 48, 52, 55,
     70, 78, 84, 116, 0,  0,  0,  0,  0,  0,  0,  0}, // 600
    {19, 19, 19, 25,  25, 25, 34, 34, 35, 46, 50, 52,
     67, 74, 80, 110, 0,  0,  0,  0,  0,  0,  0,  0}, // 700
    {19, 19, 19, 25,  25,  25, 34, 34, 34, 46, 48, 50,
     65, 71, 76, 106, 119, 0,  0,  0,  0,  0,  0,  0}, // 800
    {19, 19, 19, 25,  25,  25,  34,  34, 34, 46, 47, 48,
     64, 68, 73, 103, 114, 123, 154, 0,  0,  0,  0,  0}, // 900
    {19, 19, 19, 25,  25,  25,  34,  34,  34, 46, 46, 47,
     63, 66, 70, 100, 110, 118, 149, 166, 0,  0,  0,  0}, // 1000
    {19, 19, 19, 25, 25,  25,  34,  34,  34,  46,  46, 46,
     63, 64, 67, 96, 104, 111, 142, 155, 169, 218, 0,  0}, // 1200
    {19, 19, 19, 25, 25, 25,  34,  34,  34,  46,  46, 46,
     63, 63, 64, 93, 99, 105, 136, 147, 159, 208, 0,  0}, // 1400
    {19, 19, 19, 25, 25, 25,  34,  34,  34,  46,  46,  46,
     63, 63, 63, 91, 96, 101, 132, 141, 151, 201, 225, 0}, // 1600
    {19, 19, 19, 25, 25, 25, 34,  34,  34,  46,  46,  46,
     63, 63, 63, 89, 93, 98, 129, 137, 145, 195, 216, 234}, // 1800
    {19, 19, 19, 25, 25, 25, 34,  34,  34,  46,  46,  46,
     63, 63, 63, 89, 91, 95, 126, 133, 140, 190, 208, 224}, // 2000
    {19, 19, 19, 25, 25, 25, 34,  34,  34,  46,  46,  46,
     63, 63, 63, 89, 89, 90, 125, 126, 132, 181, 195, 207}, // 2500
    {19, 19, 19, 25, 25, 25, 34,  34,  34,  46,  46,  46,
     63, 63, 63, 89, 89, 89, 125, 125, 126, 178, 185, 195}, // 3000
    {19, 19, 19, 25, 25, 25, 34,  34,  34,  46,  46,  46,
     63, 63, 63, 89, 89, 89, 125, 125, 125, 178, 178, 187}, // 3500
    {19, 19, 19, 25, 25, 25, 34,  34,  34,  46,  46,  46,
     63, 63, 63, 89, 89, 89, 125, 125, 125, 178, 178, 181}, // 4000
};
// NEM 103 widening in curves, same columns. kNone: no value; 0 is a value.
constexpr double kWidening[kRows][24] = {
    {3,     4,     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 140
    {2,     3,     5,     4,     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 175
    {2,     3,     4,     4,     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 200
    {2,     2,     4,     3,     5,     kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 225
    {1,     2,     3,     3,     5,     6,     6,     kNone, kNone, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 250
    {1,     2,     3,     3,     4,     6,     5,     kNone, kNone, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 275
    {1,     2,     3,     2,     4,     5,     5,     7,     kNone, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 300
    {1,     1,     2,     2,     3,     5,     4,     6,     kNone, kNone, kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 325
    {1,     1,     2,     2,     3,     4,     4,     6,     8,     8,     kNone, kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 350
    {0,     1,     2,     1,     2,     4,     3,     5,     7,     7,     11,    kNone,
     kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 400
    {0,  1,     1,     1,     2,     3,     3,     4,     6,     6,     9,     12,
     12, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 450
    {0,  0,     1,     1,     1,     3,     2,     4,     5,     5,     8,     11,
     10, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 500
    {0, 0,  1,     0,     1,     2,     2,     3,     4,     4,     7,     10,
     9, 14, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 550
    {0, 0,  1,  0,  1,     2,     1,     3,     4,     4,     6,     9,
     8, 13, 17, 19, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 600
    {0, 0,  0,  0,  0,     2,     1,     2,     3,     3,     5,     7,
     7, 11, 15, 16, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 700
    {0, 0, 0,  0,  0,  1,     0,     2,     3,     3,     4,     6,
     6, 9, 13, 14, 22, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, // 800
    {0, 0, 0,  0,  0,  1,  0,  1,     2,     2,     3,     5,
     5, 8, 11, 12, 19, 25, 23, kNone, kNone, kNone, kNone, kNone}, // 900
    {0, 0, 0, 0,  0,  0,  0,  1,  2,     2,     3,     4,
     4, 7, 9, 10, 17, 22, 20, 31, kNone, kNone, kNone, kNone},                              // 1000
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 3, 5, 7, 8, 14, 18, 16, 25, 34, 37, kNone, kNone}, // 1200
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 6, 7, 11, 15, 13, 21, 28, 31, kNone, kNone}, // 1400
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 2, 3, 5, 6, 9, 13, 11, 18, 24, 26, 41, kNone},     // 1600
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 4, 5, 8, 11, 9, 15, 21, 23, 36, 47},         // 1800
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4, 7, 9, 7, 13, 18, 20, 32, 42},          // 2000
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 5, 7, 5, 10, 13, 15, 24, 32},          // 2500
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 5, 3, 7, 10, 11, 19, 26},           // 3000
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 4, 2, 5, 8, 9, 16, 21},             // 3500
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 1, 4, 6, 6, 13, 18},             // 4000
};

// Guards the logarithm and the divisions by x: NaN, infinity, zero and negative ratios are all
// refused.
bool valid_ratio(double x) {
    return std::isfinite(x) && x > 0;
}

// Offset of a wagon group within a scale's three columns. Any character other than B or C, in
// either case, counts as group A.
std::size_t group_index(char32_t g) {
    if (g == U'B' || g == U'b')
        return 1;
    if (g == U'C' || g == U'c')
        return 2;
    return 0;
}

// Full-size vehicle length of a wagon group in metres (narrow gauge).
double group_length_m(char32_t g) {
    switch (group_index(g)) {
    case 1:
        return 17.2;
    case 2:
        return 19.5;
    default:
        return 14.0;
    }
}

// Pairs each filled cell of a column with its radius, in rising order of radius. `none` is the
// table's own mark for an empty cell, and a column past the last gives an empty list instead of
// reading outside the table.
std::vector<std::pair<double, double>> column_points(const double (&table)[kRows][24],
                                                     std::size_t col, double none) {
    std::vector<std::pair<double, double>> out;
    if (col >= 24)
        return out;
    // Empty cells are dropped, so the list starts at the smallest radius that has a value. For H0
    // group C (column 11) the first spacing point is 450 with 61.
    for (std::size_t i = 0; i < kRows; ++i)
        if (table[i][col] != none)
            out.emplace_back(kRadii[i], table[i][col]);
    return out;
}

// A column read at `radius` (at the table's own ratio): the first value up
// to the smallest listed radius, linear between rows, the last value beyond
// the largest (an infinite or NaN radius too); none for an empty column.
std::optional<double> column_lookup(const std::vector<std::pair<double, double>> &pts,
                                    double radius) {
    for (std::size_t i = 0; i < pts.size(); ++i) {
        auto [r1, y1] = pts[i];
        // Written as a negated >= so that a NaN radius, which fails every comparison, skips all
        // points and ends at the last value.
        if (!(r1 >= radius))
            continue;
        if (i == 0)
            return y1;
        auto [r0, y0] = pts[i - 1];
        // For H0 group A spacing at radius 475, the neighbours are 450 with 51 and 500 with 50,
        // which gives 51 + 25 * (-1) / 50 = 50.5.
        return y0 + (radius - r0) * (y1 - y0) / (r1 - r0);
    }
    // Must come before back(), which is undefined on an empty vector.
    if (pts.empty())
        return std::nullopt;
    return pts.back().second;
}

bool is_narrow(const Nearest &n, double gauge_mm) {
    return gauge_mm < 0.9 * n.scale.gauge_mm * n.factor;
}

} // namespace

// Distance is measured between logarithms, so being off by a given proportion counts the same in
// both directions. For x = 103, TT (120) is 0.153 away and H0 (87) is 0.169, so TT wins although
// 87 is nearer by plain difference; the factor is 120 / 103, about 1.165.
Nearest nearest_scale(double x) {
    // An unusable ratio is treated as 87, which yields H0 with factor 1.
    if (!valid_ratio(x))
        x = 87;
    const ScaleRow *best = &kScales[0];
    double best_d = std::abs(std::log(best->scale.ratio / x));
    for (const ScaleRow &row : kScales) {
        double d = std::abs(std::log(row.scale.ratio / x));
        if (d < best_d) {
            best = &row;
            best_d = d;
        }
    }
    return {best->scale, best->scale.ratio / x};
}

Nearest scale_for(double x) {
    return nearest_scale(x);
}

// `column` is 3 times the scale index plus the group index. Radii and values are at the table's
// own ratio, so a caller must apply the factor itself.
std::vector<std::pair<double, double>> spacing_points(std::size_t column) {
    return column_points(kCurveSpacing, column, 0.0);
}

// Numbered and scaled like spacing_points, but zeros stay in the list as real values.
std::vector<std::pair<double, double>> widening_points(std::size_t column) {
    return column_points(kWidening, column, kNone);
}

// An unusable ratio answers true, since it is replaced by 87. The tolerance is relative, which
// absorbs rounding in x.
bool is_nem_scale(double x) {
    if (!valid_ratio(x))
        x = 87;
    return std::abs(nearest_scale(x).scale.ratio / x - 1.0) < 1e-6;
}

// Open-line spacing first, station spacing second. For x = 100 the row is H0 with factor 0.87, so
// 46 and 52 become 40.02 and 45.24.
std::pair<double, double> track_spacing(double x) {
    Nearest n = nearest_scale(x);
    const ScaleRow &row = kScales[n.scale.index];
    return {row.spacing_open * n.factor, row.spacing_station * n.factor};
}

// A radius below the column's first point gets that point's value, so no error tells the caller
// that the curve is too tight: H0 group C at 300 mm reads 61, the entry for 450.
double curve_track_spacing(double x, double radius_mm, char32_t group) {
    Nearest n = nearest_scale(x);
    const ScaleRow &row = kScales[n.scale.index];
    // Straight track (an infinite radius) and a NaN read the last row; a
    // radius of 0 or less the tightest.
    auto v =
        column_lookup(spacing_points(n.scale.index * 3 + group_index(group)), radius_mm / n.factor);
    if (!v)
        return n.factor * row.spacing_open;
    // Straight-track spacing is the lower bound, so a curve can't bring the tracks closer together
    // than a straight does.
    return n.factor * std::max(*v, row.spacing_open);
}

double clearance_height(double x) {
    Nearest n = nearest_scale(x);
    return kScales[n.scale.index].hl4 * n.factor;
}

double low_zone_height(double x) {
    Nearest n = nearest_scale(x);
    return kScales[n.scale.index].hl1 * n.factor;
}

// Height and width for a narrow gauge, or nothing when the gauge counts as standard for the scale.
// Only the rows of the nearest scale compete, and the closest gauge wins. In H0 at 87, a gauge of
// 10 is 2 from the 12 row and 1 from the 9 row, giving 46 and 36.
std::optional<std::pair<double, double>> narrow_gauge(double x, double gauge_mm) {
    Nearest n = nearest_scale(x);
    if (!is_narrow(n, gauge_mm))
        return std::nullopt;
    const NarrowRow *best = nullptr;
    double best_d = 0;
    for (const NarrowRow &row : kNarrow) {
        if (row.scale != n.scale.index)
            continue;
        // The row's gauge is scaled to x first, because gauge_mm is the actual size on the layout.
        double d = std::abs(row.gauge * n.factor - gauge_mm);
        if (!best || d < best_d) {
            best = &row;
            best_d = d;
        }
    }
    if (!best)
        return std::nullopt; // Z has no narrow-gauge row of class e, but always one of m
    return std::pair{best->height * n.factor, best->width * n.factor};
}

// An empty result means the gauge is not narrow, not that the lookup failed.
std::optional<double> narrow_clearance_height(double x, double gauge_mm) {
    if (auto ng = narrow_gauge(x, gauge_mm))
        return ng->first;
    return std::nullopt;
}

// The tables hold full widths, hence the halving. In H0 at 87 this gives 24, or 21 when `low`; a
// narrow gauge of 12 gives 19, and `low` has no effect there.
double lineside_half_width(double x, double gauge_mm, bool low) {
    if (auto ng = narrow_gauge(x, gauge_mm))
        return ng->second / 2.0;
    Nearest n = nearest_scale(x);
    const ScaleRow &row = kScales[n.scale.index];
    return (low ? row.bl3 : row.bl1) * n.factor / 2.0;
}

double curve_widening(double x, double gauge_mm, double radius_mm, char32_t group) {
    // Straight track needs no widening. A zero, negative or NaN radius also ends here, whereas
    // curve_track_spacing still reads its table for those.
    if (!(std::isfinite(radius_mm) && radius_mm > 0))
        return 0;
    // Repeated here because nearest_scale corrects only its own copy, and the narrow-gauge branch
    // divides by x directly.
    if (!valid_ratio(x))
        x = 87;
    Nearest n = nearest_scale(x);
    if (is_narrow(n, gauge_mm)) {
        // Half the vehicle length at model size; the result is the height of the arc over a chord
        // of the full length. Group A at 87 gives e = 80.46 mm, and at radius 300 the widening is
        // 300 - sqrt(90000 - 6473.8), about 10.99.
        double e = group_length_m(group) * 1000.0 / x / 2.0;
        // A vehicle as long as the circle's diameter or longer would make the root's argument zero
        // or negative. The radius is what the formula reaches at e = radius, so the result has no
        // jump.
        if (radius_mm <= e)
            return radius_mm;
        return radius_mm - std::sqrt(radius_mm * radius_mm - e * e);
    }
    // H0 group A at radius 375 lies midway between 350 with 8 and 400 with 7, giving 7.5.
    auto w = column_lookup(widening_points(n.scale.index * 3 + group_index(group)),
                           radius_mm / n.factor);
    return w ? *w * n.factor : 0.0;
}

} // namespace cv::nem
