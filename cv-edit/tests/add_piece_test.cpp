/*
 * Places library pieces into a layout, either free at a pose or hung on an open track end, and
 * checks what that leaves behind. Small builders make the request, add_piece carries it out, and
 * the tests read back edges, nodes, turnouts, open ends and the stored plan edits. A refused piece
 * has to leave the layout equal to what it was, while the fit functions compute the same kind of
 * placement without touching a layout. The later tests settle which strings count as piece ids and
 * how the next unused number is found.
 */
#include "ops/add_piece.hpp"

#include <gtest/gtest.h>

#include "cv/testing/parts.hpp"
#include "cv/testing/piece_library.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

using cv::test::piece_library;

// Builds a request with a pose and no end to attach to. The counterpart below sets the end and
// leaves the pose empty, and add_piece refuses a request that has neither.
AddedPiece free_piece(std::string id, std::string part, Pose pose, std::size_t port = 0) {
    AddedPiece p;
    p.id = std::move(id);
    p.system = "Test";
    p.part_no = std::move(part);
    p.pose = pose;
    p.port = port;
    return p;
}

AddedPiece piece_at(std::string id, std::string part, EdgeEnd at, std::size_t port = 0) {
    AddedPiece p;
    p.id = std::move(id);
    p.system = "Test";
    p.part_no = std::move(part);
    p.at = std::move(at);
    p.port = port;
    return p;
}

// A straight "e" of 100 mm from (0, 0) to (100, 0), open at both ends.
Layout open_straight() {
    Layout l;
    cv::test::add_straight(l, "e", "u", "v", {0, 0}, {100, 0});
    l.edges[0].layer = "yard";
    // The plan name "old" and the layer "yard" are marks: a piece attached to this edge has to
    // take both over, which the attachment test checks.
    l.edges[0].source = PieceRef{7, "24188", std::nullopt, "old"};
    l.track_ends = {{"u", false}, {"v", false}};
    return l;
}

// A missing node is recorded as a test failure and the origin is returned, so the caller runs on
// instead of dereferencing null.
Vec2 node_xy(const Layout &l, std::string_view node) {
    const Node *n = node_by_id(l, node);
    EXPECT_NE(n, nullptr) << node;
    return n ? n->pos.xy() : Vec2{};
}

void expect_point(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
}

TEST(AddPiece, FreeStraightAtPose) {
    Layout l;
    auto made = add_piece::add_piece(l, piece_library(), free_piece("p12", "S188", {{0, 0}, 0}));
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(*made, std::vector<std::string>{"p12"});
    ASSERT_EQ(l.edges.size(), 1u);
    const Edge &e = l.edges[0];
    EXPECT_EQ(e.a, "p12:n0");
    EXPECT_EQ(e.b, "p12:n1");
    // The index is the number in the id added to kAddedPieceIndexBase: p12 gives 1000000 + 12 =
    // 1000012.
    EXPECT_EQ(e.source, (PieceRef{1000012, "S188", std::nullopt, ""}));
    EXPECT_DOUBLE_EQ(e.length_mm, 188);
    EXPECT_FALSE(e.guide);
    expect_point(node_xy(l, "p12:n1"), {188, 0});
    EXPECT_EQ(node_by_id(l, "p12:n1")->pos.z, 0) << "no z: height 0";
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"p12:n0", false}, {"p12:n1", false}}));
    ASSERT_EQ(l.plan_edits.added.size(), 1u);
    EXPECT_EQ(l.plan_edits.added[0].id, "p12");

    // The same id again after its track went: one entry, the new one.
    l.edges.clear();
    // Only the edges were cleared. The nodes p12:n0 and p12:n1 and the earlier plan edit are still
    // there, and none of them may block the id.
    AddedPiece again = free_piece("p12", "C30", {{0, 0}, 90});
    ASSERT_TRUE(add_piece::add_piece(l, piece_library(), again).ok());
    EXPECT_EQ(l.plan_edits.added, std::vector<AddedPiece>{again});
}

TEST(AddPiece, AttachedRunsOnWithEitherPort) {
    struct Case {
        std::string part;
        std::size_t port;
        Vec2 far; // the other end of the piece
        std::string far_node;
    };
    // Sideways offset of a 30 degree arc of radius 360 mm: 360 * (1 - cos 30°) = 48.23. Its
    // forward reach is 360 * sin 30° = 180, so from the open end at x = 100 the far end lies at x
    // = 280.
    const double dy = 48.2308546376021;
    for (const Case &c : std::vector<Case>{
             {"S188", 0, {288, 0}, "p1:n1"},
             {"S188", 1, {288, 0}, "p1:n0"},
             {"S188", 5, {288, 0}, "p1:n0"}, // port 5 of two is port 1
             {"C30", 0, {280, dy}, "p1:n1"},
             {"C30", 1, {280, -dy}, "p1:n0"}, // by the other end it turns the other way
         }) {
        Layout l = open_straight();
        // The port picks which end of the piece meets e.B, and it wraps round the number of ports:
        // 5 % 2 = 1. With port 1 at the joint, the far end is the piece's node n0, so its name
        // changes with the port while a straight still ends at 100 + 188 = 288.
        auto made =
            add_piece::add_piece(l, piece_library(), piece_at("p1", c.part, {"e", End::B}, c.port));
        ASSERT_TRUE(made.ok()) << made.error();
        const Edge *e = edge_by_id(l, "p1");
        ASSERT_NE(e, nullptr);
        expect_point(node_xy(l, c.far_node), c.far);
        EXPECT_TRUE(e->a == "v" || e->b == "v") << "the open end's node is used";
        // The nodes are u, v and the far end. A fourth would mean that the piece had brought its
        // own node to the joint instead of sharing v.
        EXPECT_EQ(l.nodes.size(), 3u) << c.part << " port " << c.port;
        EXPECT_EQ(e->layer, "yard");
        EXPECT_EQ(e->source.plan, "old");
        // The used end v leaves the list and the far end joins it. The vectors are compared in
        // order, so the new end has to stand before u.
        EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{c.far_node, false}, {"u", false}}));
        EXPECT_NEAR(length(e->geometry), e->length_mm, 1e-9);
    }
}

TEST(AddPiece, TurnoutByItsToeTakesTheOpenEnd) {
    Layout l = open_straight();
    auto made = add_piece::add_piece(l, piece_library(), piece_at("p1", "W15", {"e", End::B}));
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(*made, (std::vector<std::string>{"p1.straight", "p1.diverging"}));
    // The toe would have been node n0 of the piece, but the open node v takes its place, so no
    // node of that name may be left.
    EXPECT_EQ(node_by_id(l, "p1:n0"), nullptr);
    ASSERT_EQ(l.turnouts.size(), 1u);
    const Turnout &t = l.turnouts[0];
    EXPECT_EQ(t.id, "tp1");
    EXPECT_EQ(t.node, "v");
    // The toe names the neighbour's edge end, not an end of the turnout's own legs. Each leg
    // starts with its end A at the toe node.
    EXPECT_EQ(t.toe, (EdgeEnd{"e", End::B}));
    ASSERT_EQ(t.legs.size(), 2u);
    EXPECT_EQ(t.legs[1].end, (EdgeEnd{"p1.diverging", End::A}));
    EXPECT_EQ(edge_by_id(l, "p1.diverging")->source.leg, "diverging");
    EXPECT_EQ(l.track_ends,
              (std::vector<TrackEnd>{{"p1:n1", false}, {"p1:n2", false}, {"u", false}}));
}

TEST(AddPiece, PieceAtAFreeTurnoutToeBecomesItsToe) {
    Layout l;
    ASSERT_TRUE(
        add_piece::add_piece(l, piece_library(), free_piece("p1", "W15", {{0, 0}, 0})).ok());
    // With no other track at the toe there is nothing for it to name, so it stays empty until a
    // piece is attached there.
    ASSERT_FALSE(l.turnouts[0].toe);
    auto made =
        add_piece::add_piece(l, piece_library(), piece_at("p2", "S188", {"p1.straight", End::A}));
    ASSERT_TRUE(made.ok()) << made.error();
    // p2 hangs on by port 0, which is its end A, and that end becomes the toe. The piece runs away
    // from the turnout, so its far end lies at x = -188.
    EXPECT_EQ(l.turnouts[0].toe, (EdgeEnd{"p2", End::A}));
    expect_point(node_xy(l, "p2:n1"), {-188, 0});
}

TEST(AddPiece, BufferStopAndGuideTrack) {
    Layout l;
    ASSERT_TRUE(
        add_piece::add_piece(l, piece_library(), free_piece("p1", "B50", {{0, 0}, 0})).ok());
    // The flag is true at the end the buffer stop closes. Such an end stays in the list but does
    // not count as open.
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"p1:n0", false}, {"p1:n1", true}}));

    AddedPiece g = free_piece("p2", "G100", {{0, 50}, 0});
    // The part is looked up under the system as well as its number, and the edge's guide mark
    // follows from the part found. The height and layer given here must reach the edge and its
    // nodes.
    g.system = "Guide";
    g.z = 12;
    g.layer = "cars";
    ASSERT_TRUE(add_piece::add_piece(l, piece_library(), g).ok());
    const Edge *e = edge_by_id(l, "p2");
    EXPECT_TRUE(e->guide);
    EXPECT_EQ(e->layer, "cars");
    EXPECT_EQ(e->height_a, 12);
    EXPECT_EQ(node_by_id(l, "p2:n1")->pos.z, 12);
}

TEST(AddPiece, RefusalsLeaveTheLayoutAlone) {
    Layout base = open_straight();
    // An edge of one leg is enough to take the number: p3.straight makes p3 unavailable although
    // no edge is called p3 itself.
    cv::test::add_straight(base, "p3.straight", "x", "y", {0, 100}, {10, 100});
    // End w is listed but closed, and w2 is not listed at all. Both ends of s must therefore be
    // refused with the same message.
    base.track_ends.push_back({"w", true});
    cv::test::add_straight(base, "s", "w", "w2", {0, 200}, {10, 200});
    struct Case {
        AddedPiece piece;
        std::string message;
    };
    AddedPiece neither = free_piece("p1", "S188", {});
    neither.pose.reset();
    AddedPiece bad_value = free_piece("p1", "VC", {});
    bad_value.values = {{"angle", 120}};
    // The form of the id is checked before whether it is taken: "e" is the id of an existing edge,
    // yet the message is about the form. The angle of 120 is refused because it lies above the
    // upper bound of 90.
    for (const Case &c : std::vector<Case>{
             {free_piece("p", "S188", {}), "added piece id must be p<n>"},
             {free_piece("p+", "S188", {}), "added piece id must be p<n>"},
             {free_piece("q3", "S188", {}), "added piece id must be p<n>"},
             {free_piece("p3", "S188", {}), "piece id p3 is taken"},
             {free_piece("e", "S188", {}), "added piece id must be p<n>"},
             {neither, "a piece needs an end to attach to or a pose"},
             {piece_at("p1", "S188", {"nope", End::B}),
              "no end nope.B (no such edge, or that end is not open)"},
             {piece_at("p1", "S188", {"s", End::A}), "s.A is not an open end; s has no open end"},
             {piece_at("p1", "S188", {"s", End::B}), "s.B is not an open end; s has no open end"},
             {free_piece("p1", "X1", {}), "X1 is not a placeable part of Test"},
             {free_piece("p1", "F900", {}), "F900 is not a placeable part of Test"},
             {free_piece("p1", "D10", {}), "part has no connection points"},
             {bad_value, "angle must lie between 5\u00B0 and 90\u00B0"},
         }) {
        Layout l = base;
        auto r = add_piece::add_piece(l, piece_library(), c.piece);
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_EQ(r.error(), c.message);
        // The whole layout is compared, so a refusal that had already added a node, an open end or
        // a plan edit would show up here.
        EXPECT_EQ(l, base) << c.message;
    }
}

TEST(AddPiece, FitWithoutChangingTheLayout) {
    const Layout l = open_straight();
    auto fit = add_piece::fit_part_at_end(l, piece_library(), "Test", "W15", {"e", End::B}, 4);
    ASSERT_TRUE(fit.ok()) << fit.error();
    // Three connection points make port 4 wrap to 4 % 3 = 1. That point lands on e.B at (100, 0),
    // and point 0 lies 200 mm further on.
    EXPECT_EQ(fit->attach, 1u) << "port 4 of three";
    EXPECT_EQ(fit->connection_points, (std::vector<std::size_t>{0, 1, 2}));
    expect_point(fit->points[1], {100, 0});
    expect_point(fit->points[0], {300, 0});
    EXPECT_EQ(add_piece::fit_part_at_end(l, piece_library(), "Test", "W15", {"e", End::A}, 0)
                  ->points[0]
                  .x,
              0);
    EXPECT_EQ(
        add_piece::fit_part_at_end(l, piece_library(), "Test", "W15", {"x", End::A}, 0).error(),
        "no end x.A (no such edge, or that end is not open)");
    auto curve =
        add_piece::fit_part(piece_library(), "Test", "VC", {{"angle", 90}}, {{0, 0}, 0}, 5, 0);
    ASSERT_TRUE(curve.ok()) << curve.error();
    // A quarter circle of radius 360 mm that starts at the origin along +x ends 360 mm ahead and
    // 360 mm to the side.
    expect_point(curve->points[1], {360, 360});
    EXPECT_EQ(curve->z, 5);
    EXPECT_FALSE(add_piece::library_piece(piece_library(), "Test", "F900"));
    // The part number alone does not find a piece: S188 exists under Test but not under Guide.
    EXPECT_FALSE(add_piece::library_piece(piece_library(), "Guide", "S188"));
    EXPECT_TRUE(add_piece::library_piece(piece_library(), "Test", "TT"));
}

TEST(PieceIds, OnlyCanonicalNumbers) {
    EXPECT_EQ(*add_piece::piece_number("p7"), 7u);
    EXPECT_EQ(*add_piece::piece_number("p0"), 0u);
    // The largest number that can still have the index base added without wrapping round. One more
    // must be refused, as the next string checks.
    std::string largest =
        "p" + std::to_string(std::numeric_limits<std::size_t>::max() - kAddedPieceIndexBase);
    EXPECT_TRUE(add_piece::piece_number(largest).ok());
    std::string over =
        "p" + std::to_string(std::numeric_limits<std::size_t>::max() - kAddedPieceIndexBase + 1);
    // A leading zero or sign is refused because p07 and p7 would otherwise be two ids for one
    // number. The c_str() call gives the braced list a single element type, which the range-for
    // needs.
    for (std::string bad :
         {"p", "p+", "q3", "p07", "p+7", "p-1", "p 1", "P1", "p1x", over.c_str()}) {
        auto r = add_piece::piece_number(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error(), "added piece id must be p<n>");
    }
}

TEST(PieceIds, NextPieceId) {
    Layout l;
    EXPECT_EQ(next_piece_id(l), "p1");
    // A number counts as taken if a node, an edge or a stored plan edit uses it. The steps up to
    // p4 add one of each kind, with edges both with and without a leg suffix.
    l.nodes.push_back({"p1:n0", {}});
    EXPECT_EQ(next_piece_id(l), "p2");
    cv::test::add_straight(l, "p2.straight", "x", "y", {0, 0}, {1, 0});
    cv::test::add_straight(l, "p3", "u", "v", {0, 0}, {1, 0});
    AddedPiece a;
    a.id = "p4";
    l.plan_edits.added.push_back(a);
    // Near misses take nothing.
    l.nodes.push_back({"p5", {}});
    // The edge id p55.a and the node names p51 and p5x:n0 all start with p5 but do not belong to
    // piece 5.
    cv::test::add_straight(l, "p55.a", "p51", "p5x:n0", {0, 0}, {1, 0});
    for (const char *near : {"p05:n0", "p:n0", "p0:n0", "p99999999999999999999999999:n0"})
        l.nodes.push_back({near, {}});
    EXPECT_EQ(next_piece_id(l), "p5");
    // Past every number taken.
    for (int i = 5; i <= 12; ++i)
        l.nodes.push_back({"p" + std::to_string(i) + ":n1", {}});
    // The result is the smallest gap, not the highest number plus one, since p55.a is still in the
    // layout. Going from 9 to 10 also shows that numbers are compared, not strings.
    EXPECT_EQ(next_piece_id(l), "p13");
}

TEST(FreeIds, SmallestUnusedNumber) {
    struct Rec {
        std::string id;
    };
    EXPECT_EQ(next_free_id("tpl", std::vector<Rec>{}), "tpl1");
    // The gap at 2 is filled before going past 3. In the next line tpl01 does not occupy number 1,
    // because ids have to match exactly.
    EXPECT_EQ(next_free_id("tpl", std::vector<Rec>{{"tpl1"}, {"tpl3"}}), "tpl2");
    EXPECT_EQ(next_free_id("tpl", std::vector<Rec>{{"tpl01"}}), "tpl1");
}

} // namespace
} // namespace cv::edit
