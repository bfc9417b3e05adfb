/*
 * Checks small helpers of the plan editor on hand-built data: fitting an end plate to its profile
 * width, trying a new piece at an oval's open end, and picking turnouts, roads, ports and
 * neighbouring edges. The fit_piece tests start from straight_builder() and pass in a fake adder
 * whose two headings the test chooses, with a counter for the attempts. The other tests call one
 * helper directly and compare plain values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cv/edit/modules.hpp"
#include "ops/oval.hpp"
#include "ops/piece_values.hpp"
#include "cv/layout/file/layout_file.hpp"

namespace cv::edit {
namespace {

// The 600 mm line has its middle at 300, so a 500 mm profile gives 300 ± 250, from 50 to 550. A
// profile the lookup does not know keeps the drawn points. Two equal points give no direction to
// widen along, yet the result must stay finite and at the point.
TEST(WizardPlate, BuiltInProfileSetsTheWidthAboutTheMiddle) {
    auto lookup = [](std::string_view name) -> std::optional<double> {
        if (name == "FREMO H0e")
            return 500.0;
        return std::nullopt;
    };
    EndPlate fitted = modules::wizard_plate("A", {0, 0}, {600, 0}, "FREMO H0e", lookup);
    EXPECT_EQ(fitted, (EndPlate{"A", {50, 0}, {550, 0}, "FREMO H0e", false, std::nullopt}));
    EndPlate kept = modules::wizard_plate("B", {0, 0}, {0, 600}, "own", lookup);
    EXPECT_EQ(kept, (EndPlate{"B", {0, 0}, {0, 600}, "own", false, std::nullopt}));
    EndPlate point = modules::wizard_plate("A", {7, 7}, {7, 7}, "FREMO H0e", lookup);
    EXPECT_NEAR(point.a.x, 7, 1e-6);
    EXPECT_NEAR(point.b.x, 7, 1e-6);
    EXPECT_NEAR(point.a.y, 7, 1e-6);
    EXPECT_NEAR(point.b.y, 7, 1e-6);
}

// A straight of 100 mm from n0 to n1 along +x; the open end is its end B.
oval::Builder straight_builder() {
    oval::Builder b;
    b.layout.nodes = {{"n0", {0, 0, 0}}, {"n1", {100, 0, 0}}};
    Edge e;
    e.id = "e0";
    e.a = "n0";
    e.b = "n1";
    e.geometry = Straight{{0, 0}, {100, 0}};
    e.length_mm = 100;
    e.source = PieceRef{kAddedPieceIndexBase + 0, "G1", std::nullopt, ""};
    b.layout.edges.push_back(e);
    b.layout.track_ends = {{"n0", false}, {"n1", false}};
    b.open = EdgeEnd{"e0", End::B};
    return b;
}

// Lays a 100 mm straight at the open end heading `turned` when asked to
// turn, else `plain` (degrees), as the oval's piece adder would.
oval::AddNextPiece adder(double turned, double plain, int *calls) {
    // The counter's pointer is copied into the closure, so the caller's int must outlive the
    // adder.
    return [=](oval::Builder &b, std::string_view part_no, bool turn) -> Result<std::string> {
        ++*calls;
        const std::size_t n = b.layout.edges.size();
        const double h = (turn ? turned : plain) * M_PI / 180;
        // Taken as a copy, since the push_back below may move the nodes and leave a reference
        // dangling. Index 1 is n1, so an attempt has to start from the builder as
        // straight_builder() made it.
        const Node from = b.layout.nodes[1];
        Vec2 to{from.pos.x + 100 * std::cos(h), from.pos.y + 100 * std::sin(h)};
        b.layout.nodes.push_back({"n" + std::to_string(n + 1), {to.x, to.y, 0}});
        Edge e;
        e.id = "e" + std::to_string(n);
        e.a = "n1";
        e.b = b.layout.nodes.back().id;
        e.geometry = Straight{{from.pos.x, from.pos.y}, to};
        e.length_mm = 100;
        e.source = PieceRef{kAddedPieceIndexBase + n, std::string(part_no), std::nullopt, ""};
        b.layout.edges.push_back(e);
        b.placed.push_back(e.id);
        b.placed_set.insert(e.id);
        b.open = EdgeEnd{e.id, End::B};
        return e.id;
    };
}

// Turned, the piece heads 30°, near neither allowed heading; plain, it heads 359.7°, which is only
// 0.3° from 0° across the wrap. Two calls but one added edge show that the failed attempt was
// undone.
TEST(OvalFitPiece, KeepsTheSecondAttemptWhenOnlyItFits) {
    oval::Builder b = straight_builder();
    int calls = 0;
    const double headings[] = {0.0, 180.0};
    auto kept = oval::fit_piece(b, "G1", headings, adder(30, 359.7, &calls));
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_TRUE(*kept);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(b.layout.edges.size(), 2u);
    EXPECT_EQ(b.placed, std::vector<std::string>{b.layout.edges[1].id});
    EXPECT_EQ(b.open, (EdgeEnd{b.layout.edges[1].id, End::B}));
}

// Here plain misses 180° by 0.6°, which is too much, while 0.3° passes above. No fit is an ok
// result holding false, not an error.
TEST(OvalFitPiece, NoFitLeavesTheBuilderAsItWas) {
    oval::Builder b = straight_builder();
    const oval::Builder before = b;
    int calls = 0;
    const double headings[] = {180.0};
    auto kept = oval::fit_piece(b, "G1", headings, adder(30, 179.4, &calls));
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_FALSE(*kept);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(layout_to_json(b.layout), layout_to_json(before.layout));
    EXPECT_EQ(b.placed, before.placed);
    EXPECT_EQ(b.placed_set, before.placed_set);
    EXPECT_EQ(b.open, before.open);
}

TEST(OvalHelpers, NearestRightTurnout) {
    const std::vector<oval::TurnoutCandidate> c = {
        {"L", 230, 500, false, 24, },
        {"R1", 230, 500, true, 22.5},
        {"R2", 230, 500, true, 24.3},
        {"R3", 100, 500, true, 30},
    };
    // R1 and R2 both match 230, so the last number decides. L matches too, but its flag is false
    // and it is passed over, even when it is the only candidate.
    EXPECT_EQ(oval::nearest_turnout(c, 230)->part_no, "R2");
    EXPECT_EQ(oval::nearest_turnout(c, 120)->part_no, "R3");
    EXPECT_FALSE(oval::nearest_turnout(std::span(c).first(1), 230));
}

TEST(OvalHelpers, RoadsAndPorts) {
    // The name is matched by case: "Straight" does not count.
    std::vector<tracklib::Road> roads(2);
    roads[0].name = "Straight";
    roads[1].name = "straight";
    roads[1].b = 3;
    EXPECT_EQ(oval::straight_road(roads)->b, 3u);
    EXPECT_FALSE(oval::straight_road(std::span(roads).first(1)));

    std::vector<tracklib::PointDef> pts(4);
    pts[0].connect = true;
    pts[2].connect = true;
    pts[3].connect = true;
    // The rank counts the connecting points before this one: 0 and 2 come before 3. A point that
    // does not connect, or an index past the end, has no rank.
    EXPECT_EQ(oval::port_rank(pts, 3), 2u);
    EXPECT_EQ(oval::port_rank(pts, 0), 0u);
    EXPECT_FALSE(oval::port_rank(pts, 1));
    EXPECT_FALSE(oval::port_rank(pts, 9));
    EXPECT_EQ(oval::not_closed("too small"), "the oval does not close: too small");
}

TEST(PieceValues, OtherEdgesAtNode) {
    std::vector<Edge> edges(3);
    edges[0].id = "p1a";
    edges[0].a = "n1";
    edges[0].b = "n2";
    edges[1].id = "x";
    edges[1].a = "n3";
    edges[1].b = "n2";
    edges[2].id = "p1b";
    edges[2].a = "n2";
    edges[2].b = "n4";
    const std::set<std::string> piece{"p1a", "p1b"};
    // All three edges touch n2, through either end; the two of the piece itself are left out.
    EXPECT_EQ(piece_values::other_edges_at_node(edges, piece, "n2"), std::vector<std::string>{"x"});
    EXPECT_TRUE(piece_values::other_edges_at_node(edges, piece, "n1").empty());
}

} // namespace
} // namespace cv::edit
