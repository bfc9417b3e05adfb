#pragma once
// Small lookups that turn the layout's id-based records into the
// index-based form the simulator works with, and the overlap test of two
// vehicle outlines. Pure functions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/cars.hpp"
#include "cv/layout/index.hpp"
#include "cv/sim/path.hpp"

namespace cv::sim {

// The stretches of a section's intervals, in order; unknown edges left out.
std::vector<EdgeInterval> indexed_intervals(std::span<const Interval> intervals,
                                            const LayoutIndex &index);
// The stretches of every section of every group, in order, nothing merged.
std::vector<EdgeInterval>
sections_indexed_intervals(std::span<const std::vector<std::size_t>> groups, const Layout &layout,
                           const LayoutIndex &index);

// Whether a port answers an accessory command from `interface`: same address,
// and the port names no interface, the command has none, or both name the same.
bool port_answers(const Port &port, std::uint16_t address,
                  const std::optional<std::string> &interface);

struct TurnoutPort {
    std::size_t turnout = 0;
    std::size_t port = 0;
    bool operator==(const TurnoutPort &) const = default;
};
// Every turnout port that answers, in turnout and port order.
std::vector<TurnoutPort> turnout_ports_on_address(std::span<const Turnout> turnouts,
                                                  std::uint16_t address,
                                                  const std::optional<std::string> &interface);

struct MagnetPole {
    std::size_t magnet = 0;
    Pole letter = Pole::N;
    std::optional<Vec2> point; // none when the magnet's edge does not exist
    bool operator==(const MagnetPole &) const = default;
};
// Every pole of every magnet in layout order, poles without a point kept.
std::vector<MagnetPole> magnet_pole_points(const Layout &layout);

using Quad = std::array<Vec2, 4>;
// Whether one of the axes separates the two outlines; outlines that merely
// touch count as apart, and no axes separate nothing.
bool separating_axis_exists(const Quad &a, const Quad &b, std::span<const Vec2> axes);

} // namespace cv::sim
