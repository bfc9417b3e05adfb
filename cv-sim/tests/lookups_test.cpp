/*
 * Checks the lookup helpers on small hand-made inputs, comparing whole result vectors, so the
 * order of entries and any repeats count as much as their values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "cv/sim/lookups.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

TEST(Lookups, IntervalsByEdgePosition) {
    Layout l = demo::layout();
    auto index = LayoutIndex::build(l).value();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Ends may come reversed: 300, 100 becomes 100 to 300. An unknown edge drops out, and a NaN
    // end takes the other end's value, leaving a zero-length interval.
    std::vector<Interval> ivs{{"e2", 300, 100}, {"gone", 0, 5}, {"e3", nan, 40}, {"e4", 60, nan}};
    EXPECT_EQ(indexed_intervals(ivs, index),
              (std::vector<EdgeInterval>{{2, 100, 300}, {3, 40, 40}, {4, 60, 60}}));
    // Edge 3 is in both groups and comes out twice: results follow the groups without merging.
    std::vector<std::vector<std::size_t>> groups{{1, 3}, {3}};
    EXPECT_EQ(sections_indexed_intervals(groups, l, index),
              (std::vector<EdgeInterval>{{1, 0, 1000}, {3, 0, 2000}, {3, 0, 2000}}));
}

TEST(Lookups, TurnoutPortsAndInterfaces) {
    std::vector<Turnout> turnouts(2);
    turnouts[0].ports = {Port{12, "A"}, Port{12, std::nullopt}, Port{13, std::nullopt}};
    turnouts[1].ports = {Port{12, "a"}};
    // A port with no interface matches any requested one, so "B" still finds port 1.
    EXPECT_EQ(turnout_ports_on_address(turnouts, 12, "B"), (std::vector<TurnoutPort>{{0, 1}}));
    // Interface names are case-sensitive: turnout 1's "a" is not found.
    EXPECT_EQ(turnout_ports_on_address(turnouts, 12, "A"),
              (std::vector<TurnoutPort>{{0, 0}, {0, 1}}));
    EXPECT_EQ(turnout_ports_on_address(turnouts, 12, std::nullopt),
              (std::vector<TurnoutPort>{{0, 0}, {0, 1}, {1, 0}}));
    EXPECT_TRUE(turnout_ports_on_address(turnouts, 14, std::nullopt).empty());
}

TEST(Lookups, MagnetPolesWithoutAnEdgeKeepTheirEntries) {
    Layout l = demo::layout();
    Magnet m;
    m.id = "m";
    m.edge = "gone";
    m.code = "NS";
    l.magnets.push_back(m);
    // An unresolved edge empties only the position; both poles stay, in code order.
    EXPECT_EQ(magnet_pole_points(l),
              (std::vector<MagnetPole>{{0, Pole::N, std::nullopt}, {0, Pole::S, std::nullopt}}));
}

TEST(Lookups, SeparatingAxes) {
    const Quad unit{Vec2{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Quad beside{Vec2{1, 0}, {2, 0}, {2, 1}, {1, 1}};
    const Quad overlapping{Vec2{0.9, 0.9}, {2, 0.9}, {2, 2}, {0.9, 2}};
    const std::vector<Vec2> axes{{1, 0}, {0, 1}};
    EXPECT_TRUE(separating_axis_exists(unit, beside, axes)) << "sharing an edge counts as apart";
    EXPECT_FALSE(separating_axis_exists(unit, overlapping, axes));
    EXPECT_FALSE(separating_axis_exists(unit, beside, {})) << "no axes separate nothing";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Quad damaged{Vec2{nan, 0}, {3, 0}, {4, 1}, {3, 1}};
    // The remaining corners span x from 3 to 4, clear of the unit square's 0 to 1; on y the two
    // overlap.
    EXPECT_TRUE(separating_axis_exists(unit, damaged, axes))
        << "a corner that is no number is passed over";
}

} // namespace
} // namespace cv::sim
