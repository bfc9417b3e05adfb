#include "cv/edit/substructure.hpp"

#include <algorithm>
#include <cmath>

namespace cv::edit {

namespace {

// Even-odd rule over the closed outline.
bool holds(const std::vector<Vec2> &outline, Vec2 p) {
    bool in = false;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        Vec2 a = outline[i], b = outline[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

double board_top(const Layout &l, Vec2 p) {
    for (const Board &b : l.boards)
        if (b.outline.size() > 2 && holds(b.outline, p))
            return b.z_mm;
    return 0;
}

// Samples per edge: enough for the longest plan at 50 mm steps, and a bound
// for a length read from a file.
constexpr double kMaxSamples = 100000;

} // namespace

bool edge_above_boards(const Layout &l, const Edge &e) {
    if (e.bridge)
        return false;
    auto raised_at = [&](double d) {
        return e.height_at(d) - board_top(l, e.pose_at(d).pos) > 0.5;
    };
    double len = std::isfinite(e.length_mm) ? std::max(e.length_mm, 0.0) : 0.0;
    double n = std::clamp(std::ceil(len / 50.0), 1.0, kMaxSamples);
    auto count = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count; ++i)
        if (raised_at(static_cast<double>(i) * len / n))
            return true;
    return raised_at(len) || e.max_slope() > 0.0001;
}

} // namespace cv::edit
