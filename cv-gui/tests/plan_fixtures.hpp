#pragma once
// Small plans for the editor's tests, on the shared track builders.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/flex.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui::test {

using cv::test::edge;
using cv::test::node;

// A flex "flex1" from a free start at (0, 0) along x to a free end at
// (length, 0).
inline Layout free_flex(double length, std::vector<FlexPin> pins = {}) {
    Layout l;
    FlexEdit f;
    f.id = "flex1";
    f.free_start = FreeEnd{0, 0, 0};
    f.free_end = FreeEnd{length, 0, 0};
    f.pins = std::move(pins);
    l.nodes.push_back(Node{f.start_node_id(), Vec3{0, 0, 0}});
    EXPECT_TRUE(add_flex(l, f).ok());
    return l;
}

// n straight pieces e1 … en of 100 mm along x from n0 to nn, open at both
// ends; `gap_after` mm between the pieces instead of a shared node (0: joined).
inline Layout chain(std::size_t n, double gap_after = 0) {
    Layout l;
    l.name = "chain";
    double x = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        Node a{"n" + std::to_string(i - 1) + (gap_after > 0 && i > 1 ? "b" : ""), Vec3{x, 0, 0}};
        if (gap_after == 0 && i > 1)
            a.id = "n" + std::to_string(i - 1);
        else
            l.nodes.push_back(a);
        Node b{"n" + std::to_string(i), Vec3{x + 100, 0, 0}};
        l.nodes.push_back(b);
        l.edges.push_back(cv::test::straight("e" + std::to_string(i), a, b, i));
        x += 100 + gap_after;
    }
    tidy_nodes(l);
    return l;
}

// A straight edge with its two nodes ("<id>.a", "<id>.b") added to the layout.
inline Edge &add_straight(Layout &l, const std::string &id, Vec2 from, Vec2 to) {
    l.nodes.push_back(node(id + ".a", from.x, from.y));
    l.nodes.push_back(node(id + ".b", to.x, to.y));
    l.edges.push_back(edge(id, id + ".a", id + ".b", Straight{from, to}));
    return l.edges.back();
}

// e1 (0,0)–(100,0) as `chain(1)` and e2 (600,0)–(700,0): e1's end B and
// e2's end A face each other across 500 mm.
// A 1000 mm guide of the car system along x under the built-in profile
// (like poles 30 mm apart, unlike 20, separate sequences 50, magnets 12 mm
// beside the guide).
inline Layout guide_plan() {
    Layout l;
    add_straight(l, "g", {0, 0}, {1000, 0}).guide = true;
    l.settings.car_profile = "viessmann";
    return l;
}

inline Layout facing_ends() {
    Layout l = chain(1);
    add_straight(l, "e2", {600, 0}, {700, 0});
    tidy_nodes(l);
    return l;
}

// chain(3) climbing: n0–n3 and the pieces' ends at 0, 10, 20, 30 mm (10 %).
inline Layout climb() {
    Layout l = chain(3);
    for (Node &n : l.nodes)
        n.pos.z = 10.0 * (n.id.back() - '0');
    for (Edge &e : l.edges) {
        e.height_a = node_by_id(l, e.a)->pos.z;
        e.height_b = node_by_id(l, e.b)->pos.z;
    }
    return l;
}

// A Märklin H0 C 74861 turntable, tp1 of piece p1, about `centre`, with
// ring tracks at `tracks` (none: the part's own stops), as the edit command
// lays it.
inline Layout turntable_74861(Vec2 centre,
                              std::optional<std::vector<std::uint64_t>> tracks = std::nullopt) {
    Layout l;
    edit::PlaceTurntable t;
    t.system = "Maerklin H0 C";
    t.part_no = "74861";
    t.centre = centre;
    t.tracks = std::move(tracks);
    const auto placed = edit::apply_command(l, tracklib::Library::global(), edit::Extensions{},
                                            edit::EditCommand(std::move(t)));
    EXPECT_TRUE(placed.ok()) << placed.error();
    return l;
}

// Loco L (address 3, 100 mm) as train L, wholly on `bridge` of `l`, its
// front 50 mm past the middle.
inline TrainsFile loco_on_bridge(const Layout &l, const std::string &bridge) {
    TrainsFile t;
    t.vehicles = {sim::loco_vehicle("L", 3, 100)};
    t.consists = {sim::consist_from_vehicles("L", {"L"})};
    const Edge *e = edge_by_id(l, bridge);
    EXPECT_NE(e, nullptr) << bridge;
    t.placements = {Placement{"L", TrackPos{bridge, e ? e->length_mm / 2 + 50 : 0, Dir::AtoB}, {}}};
    return t;
}

} // namespace cv::gui::test
