/*
 * Checks how a turntable part becomes a ring of track in a layout. The first test reads measures
 * from the part alone; the next ones place it in an empty layout and look at the bridges, ring
 * tracks, nodes, table and track ends written there, then place it again by the table's id. Those
 * commands run through `apply_command`, while the refusals call `turntable::place_ring` directly.
 * In an empty layout the first placement becomes piece p1 with table tp1, and the later steps
 * address it by those ids.
 */
#include "ops/turntable.hpp"

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/layout/check.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/piece_library.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

using cv::test::piece_library;

// Refers to the definition the library holds, so a test that varies the part must copy it first.
const tracklib::PartDef &turntable_part() {
    return *piece_library().find_part("Test", "TT")->def;
}

// With an empty `id` a new table is placed; with the id of a present one, that table is placed
// again. An absent `tracks` leaves the choice of stops to the part, while a list names them.
PlaceTurntable table_at(std::optional<std::vector<std::uint64_t>> tracks, std::string id = "") {
    PlaceTurntable p;
    p.id = std::move(id);
    p.system = "Test";
    p.part_no = "TT";
    p.centre = {1000, 500};
    p.heading = 90;
    p.z = 4;
    p.tracks = std::move(tracks);
    p.layer = "shed";
    return p;
}

// Changes `l` itself; a refusal comes back as the result's error.
Result<EditOutcome> place(Layout &l, PlaceTurntable p) {
    static const Extensions ext;
    return apply_command(l, piece_library(), ext, EditCommand(std::move(p)));
}

TEST(Turntable, RingOfThePart) {
    auto ring = turntable::ring_geometry(turntable_part());
    ASSERT_TRUE(ring);
    EXPECT_DOUBLE_EQ(ring->outer, 146.5);
    EXPECT_DOUBLE_EQ(ring->inner, 89.5);
    EXPECT_DOUBLE_EQ(ring->bridge_width, 58);
    EXPECT_DOUBLE_EQ(ring->heading, 180);
    EXPECT_EQ(ring->centre, (Vec2{0, 0}));
    // With 48 stops a step is 7.5 degrees, so these lie 0, 180 and 270 degrees round from stop 0.
    EXPECT_EQ(turntable::ring_stops(turntable_part(), *ring, 48),
              (std::vector<std::size_t>{0, 24, 36}));

    // One road and no extent leave nothing to measure the pit or the bridge by, so the fallbacks
    // show: an inner radius of 0.93 * 146.5 = 136.245 and a width of 50.
    tracklib::PartDef bare = turntable_part();
    bare.roads.resize(1);
    bare.extent.clear();
    auto plain = turntable::ring_geometry(bare);
    ASSERT_TRUE(plain);
    EXPECT_NEAR(plain->inner, 0.93 * 146.5, 1e-9) << "no stall road";
    EXPECT_DOUBLE_EQ(plain->bridge_width, 50) << "no extent";
    // The width follows the extent's span in y but is held to a range: 10 is raised to 20 and 200
    // lowered to 120.
    for (auto [span, width] : std::vector<std::pair<double, double>>{{10, 20}, {200, 120}}) {
        bare.extent = {{0, 0}, {1, span}, {2, 0}};
        EXPECT_DOUBLE_EQ(turntable::ring_geometry(bare)->bridge_width, width) << span;
    }
    // Roads and extent are still there; the kind alone rules the ring out.
    bare.kind = tracklib::PartKind::Track;
    EXPECT_FALSE(turntable::ring_geometry(bare));
    EXPECT_EQ(turntable::ring_track_id("p3", 7), "p3.ring7");
}

TEST(Turntable, PlacedWithItsStopsAndTable) {
    Layout l;
    auto out = place(l, table_at(std::vector<std::uint64_t>{0, 24, 50, 24}));
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Place turntable TT");
    EXPECT_EQ(out->key, "ed-turntable");
    ASSERT_EQ(out->changed.size(), 50u) << "48 bridges, stops 0 and 24; 50 dropped, 24 once";
    EXPECT_EQ(out->changed[0], "p1.bridge0");
    EXPECT_EQ(out->changed[48], "p1.ring0");
    EXPECT_EQ(out->changed[49], "p1.ring24");

    const Edge *bridge = edge_by_id(l, "p1.bridge30");
    ASSERT_NE(bridge, nullptr);
    // A bridge runs from its own stop to the one half a ring on: (30 + 24) mod 48 = 6. Its length
    // is the pit's diameter, 2 * 89.5 = 179.
    EXPECT_EQ(bridge->a, "p1:p30");
    EXPECT_EQ(bridge->b, "p1:p6");
    EXPECT_EQ(bridge->source, (PieceRef{1000001, "TT", "bridge30", ""}));
    EXPECT_EQ(bridge->layer, "shed");
    EXPECT_EQ(bridge->height_b, 4);
    EXPECT_NEAR(bridge->length_mm, 179, 1e-9);
    // Stop 0 lies in the direction of the heading, on the pit circle.
    const Node *p0 = node_by_id(l, "p1:p0");
    EXPECT_NEAR(p0->pos.x, 1000, 1e-9);
    EXPECT_NEAR(p0->pos.y, 589.5, 1e-9);
    EXPECT_EQ(p0->pos.z, 4);
    const Node *o24 = node_by_id(l, "p1:o24");
    // Stop 24 is 180 degrees past the heading of 90, so its outer node lies straight below the
    // centre.
    EXPECT_NEAR(o24->pos.y, 500 - 146.5, 1e-9);

    ASSERT_EQ(l.tables.size(), 1u);
    const Table &t = l.tables[0];
    EXPECT_EQ(t.id, "tp1");
    EXPECT_EQ(t.kind, TableKind::turn);
    ASSERT_EQ(t.positions.size(), 48u);
    EXPECT_EQ(t.positions[0].name, "1");
    EXPECT_EQ(t.positions[47].name, "48");
    // That is 442.5 degrees: angles go on rising from stop to stop past 360.
    EXPECT_EQ(t.positions[47].angle_deg, 90 + 7.5 * 47) << "not reduced";
    EXPECT_EQ(t.default_position, "1");
    ASSERT_EQ(t.outline.size(), 64u);
    // The outline follows the inner radius and starts on the +x side, not at the heading: 1000 +
    // 89.5.
    EXPECT_NEAR(t.outline[0].x, 1089.5, 1e-9);
    EXPECT_EQ(t.bridge_width_mm, 58);
    EXPECT_EQ(t.centre, (Vec2{1000, 500}));
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"p1:o0", false}, {"p1:o24", false}}));

    // Without `tracks`, the stops of the part's own connection points.
    Layout own;
    auto mine = place(own, table_at(std::nullopt));
    ASSERT_TRUE(mine.ok()) << mine.error();
    // The 48 bridges come first in `changed`, so the rest is the ring tracks alone.
    EXPECT_EQ(std::vector<std::string>(mine->changed.begin() + 48, mine->changed.end()),
              (std::vector<std::string>{"p1.ring0", "p1.ring24", "p1.ring36"}));
}

TEST(Turntable, PlacedAgain) {
    Layout l;
    ASSERT_TRUE(place(l, table_at(std::vector<std::uint64_t>{5, 10})).ok());
    // Set after placing, so that the second placing can be seen to keep both.
    l.tables[0].speed = 3;
    l.tables[0].default_position = "12";
    // A later piece, and track hung on the ring at stops 5 and 10.
    AddPiece s;
    s.system = "Test";
    s.part_no = "S188";
    // End B of a ring track is its outer end. This straight becomes p2 and the one at stop 10
    // becomes p3.
    s.at = EdgeEnd{"p1.ring5", End::B};
    ASSERT_TRUE(apply_command(l, piece_library(), Extensions{}, EditCommand(s)).ok());
    s.at = EdgeEnd{"p1.ring10", End::B};
    ASSERT_TRUE(apply_command(l, piece_library(), Extensions{}, EditCommand(s)).ok());
    ASSERT_TRUE(edge_by_id(l, "p3"));

    const Layout before = l;
    auto held = place(l, table_at(std::vector<std::uint64_t>{10}, "tp1"));
    ASSERT_FALSE(held.ok());
    // Stops are named as the table's positions are, from 1, so index 5 is stop 6. Stop 10 is in
    // the new list and does not stand in the way.
    EXPECT_EQ(held.error(), "track is attached at stop 6");
    EXPECT_EQ(l, before);

    // With p2 gone nothing hangs on stop 5, and the same command, now with a new centre, can drop
    // it.
    std::erase_if(l.edges, [](const Edge &e) { return e.id == "p2"; });
    PlaceTurntable moved = table_at(std::vector<std::uint64_t>{10}, "tp1");
    moved.centre = {1000, 600};
    auto again = place(l, moved);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_FALSE(edge_by_id(l, "p1.ring5"));
    EXPECT_FALSE(node_by_id(l, "p1:o5"));
    ASSERT_EQ(l.tables.size(), 1u);
    EXPECT_EQ(l.tables[0].speed, 3);
    EXPECT_EQ(l.tables[0].default_position, "12");
    EXPECT_EQ(edge_by_id(l, "p1.bridge0")->source.index, 1000001u)
        << "its own piece's index, not the next free";
    // The kept stop's outer node still carries p3: moved with the ring, no track end.
    const Node *o10 = node_by_id(l, "p1:o10");
    ASSERT_NE(o10, nullptr);
    EXPECT_EQ(edge_by_id(l, "p3")->a, "p1:o10");
    // Stop 10 points to 90 + 10 * 7.5 = 165 degrees, measured from the new centre.
    EXPECT_NEAR(o10->pos.y, 600 + 146.5 * std::sin(deg_to_rad(165)), 1e-9);
    EXPECT_FALSE(std::any_of(l.track_ends.begin(), l.track_ends.end(),
                             [](const TrackEnd &te) { return te.node == "p1:o10"; }));
}

// Track joined to a ring track by a join ends at its own node (the ring
// track's outer node merged into it): placed again with a stop more, the
// ring track of the kept stop still ends there.
TEST(Turntable, PlacedAgainKeepsTheJointsOfTheStopsThatStay) {
    Layout l;
    ASSERT_TRUE(place(l, table_at(std::vector<std::uint64_t>{0})).ok());
    AddPiece s;
    s.system = "Test";
    s.part_no = "S188";
    s.at = EdgeEnd{"p1.ring0", End::B};
    ASSERT_TRUE(apply_command(l, piece_library(), Extensions{}, EditCommand(s)).ok());
    // Edges name their nodes by id, so the node and the edge ends are renamed together; otherwise
    // the edges would end at a node that is gone.
    for (Node &n : l.nodes)
        if (n.id == "p1:o0")
            n.id = "p2:end";
    for (Edge &e : l.edges)
        for (std::string *end : {&e.a, &e.b})
            if (*end == "p1:o0")
                *end = "p2:end";

    auto again = place(l, table_at(std::vector<std::uint64_t>{0, 12}, "tp1"));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(edge_by_id(l, "p1.ring0")->b, "p2:end");
    // Bringing the old outer node back would part the ring track from the straight.
    EXPECT_FALSE(node_by_id(l, "p1:o0"));
    std::vector<std::string> ends;
    for (const TrackEnd &te : l.track_ends)
        ends.push_back(te.node);
    EXPECT_EQ(ends, (std::vector<std::string>{"p1:o12", "p2:n1"}))
        << "the new stop and the straight's far end";
    // Lesser findings may remain; only contradictions fail the test.
    for (const Issue &i : check::check_layout(l))
        EXPECT_NE(i.severity, Severity::contradiction) << i.object << ": " << i.message;
}

TEST(Turntable, Refusals) {
    Layout base;
    // A table that exists but has no positions, for the third case below.
    base.tables.push_back(Table{});
    base.tables[0].id = "t9";
    // `{}` makes `tracks` absent, not an empty list.
    PlaceTurntable missing = table_at({});
    missing.part_no = "X";
    PlaceTurntable straight = table_at({});
    straight.part_no = "S188";
    for (auto [cmd, message] : std::vector<std::pair<PlaceTurntable, std::string>>{
             {missing, "no part X in Test"},
             {straight, "S188 is not a turntable"},
             {table_at({}, "t9"), "table t9 has no positions"},
         }) {
        Layout l = base;
        auto out = turntable::place_ring(l, piece_library(), cmd);
        ASSERT_FALSE(out.ok()) << message;
        EXPECT_EQ(out.error(), message);
        EXPECT_EQ(l, base);
    }
}

} // namespace
} // namespace cv::edit
