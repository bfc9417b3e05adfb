/*
 * Flattens layout data into plain lists and answers two small geometry and addressing questions.
 * The list builders keep input order and tag turnout ports and magnet poles with indices into the
 * caller's containers, so those results hold only while the containers keep their order. Nothing
 * here keeps state between calls.
 */
#include "cv/sim/lookups.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/base/check.hpp"

namespace cv::sim {

// Intervals that to_edge_interval cannot place are dropped, so the result may be shorter than the
// input and positions need not correspond.
std::vector<EdgeInterval> indexed_intervals(std::span<const Interval> intervals,
                                            const LayoutIndex &index) {
    std::vector<EdgeInterval> out;
    out.reserve(intervals.size());
    for (const Interval &iv : intervals)
        if (auto e = to_edge_interval(iv, index))
            out.push_back(*e);
    return out;
}

std::vector<EdgeInterval>
sections_indexed_intervals(std::span<const std::vector<std::size_t>> groups, const Layout &layout,
                           const LayoutIndex &index) {
    std::vector<EdgeInterval> out;
    // Group boundaries are lost, and a section listed twice contributes its intervals twice.
    for (const auto &group : groups)
        for (std::size_t s : group) {
            CV_CHECK(s < layout.sections.size(), "section index outside the layout");
            auto part = indexed_intervals(layout.sections[s].intervals, index);
            out.insert(out.end(), part.begin(), part.end());
        }
    return out;
}

bool port_answers(const Port &port, std::uint16_t address,
                  const std::optional<std::string> &interface) {
    // A missing interface on either side matches any; only two named, different interfaces rule
    // the port out.
    return port.address == address &&
           (!port.interface || !interface || *port.interface == *interface);
}

std::vector<TurnoutPort> turnout_ports_on_address(std::span<const Turnout> turnouts,
                                                  std::uint16_t address,
                                                  const std::optional<std::string> &interface) {
    std::vector<TurnoutPort> out;
    for (std::size_t t = 0; t < turnouts.size(); ++t)
        for (std::size_t p = 0; p < turnouts[t].ports.size(); ++p)
            if (port_answers(turnouts[t].ports[p], address, interface))
                out.push_back({t, p});
    return out;
}

std::vector<MagnetPole> magnet_pole_points(const Layout &layout) {
    std::vector<MagnetPole> out;
    for (std::size_t m = 0; m < layout.magnets.size(); ++m)
        for (const auto &[pole, point] : cv::magnet_pole_points(layout, layout.magnets[m]))
            out.push_back({m, pole, point});
    return out;
}

bool separating_axis_exists(const Quad &a, const Quad &b, std::span<const Vec2> axes) {
    auto extent = [](const Quad &q, Vec2 axis) {
        double lo = std::numeric_limits<double>::max(), hi = -std::numeric_limits<double>::max();
        for (Vec2 p : q) {
            double v = p.dot(axis);
            // NaN projections are skipped; if all are, lo stays above hi and the test below
            // reports a gap.
            if (std::isnan(v))
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return std::pair{lo, hi};
    };
    for (Vec2 axis : axes) {
        auto [alo, ahi] = extent(a, axis);
        auto [blo, bhi] = extent(b, axis);
        // Touching counts as apart: extents 0..2 and 2..5 give 2 >= 2. Axes need no unit length
        // but must not be zero, since 0 >= 0 would pass.
        if (alo >= bhi || blo >= ahi)
            return true;
    }
    return false;
}

} // namespace cv::sim
