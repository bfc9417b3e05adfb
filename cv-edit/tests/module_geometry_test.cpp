// Module membership, end-plate geometry, plate finding and module moves.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "cv/layout/terrain/terrain.hpp"
#include "module_fixtures.hpp"
#include "cv/edit/modules.hpp"
#include "ops/transform.hpp"

namespace cv::edit::modules {
namespace {

using test::module_board;
using test::module_record;
using test::one_module;

TEST(ModuleMembers, PiecesAreWholeAndObjectsLieWithinAMillimetre) {
    Layout l = one_module();
    // A second edge of piece t1 lies off the board but comes with its piece;
    // t2 has its middle off the board.
    test::add_straight(l, "t1.2", "b", "c", {1300, 0}, {2000, 0}).source.index = 1;
    // t2 runs from x = 1200 to 2000, so its middle is at 1600. Starting on the board is not enough
    // to belong to it.
    test::add_straight(l, "t2", "c", "d", {1200, 100}, {2000, 100}).source.index = 2;
    EXPECT_EQ(module_pieces(l, "m1"), (std::set<std::string>{"t1.1", "t1.2"}));
    EXPECT_TRUE(module_pieces(l, "nope").empty());

    l.terrain = Terrain{};
    l.terrain->trees.resize(2);
    l.terrain->trees[0].pos = {1300.5, 0};
    l.terrain->trees[1].pos = {1302, 0};
    // A wall belongs to the module when all its points do. Here the second point lies 2 mm past
    // the side at x = 1300, beyond the 1 mm allowed, so the whole wall is left out.
    l.terrain->walls.emplace_back().points = {{10, 0}, {1302, 0}};
    l.terrain->contours = {Contour{}};
    l.buildings = {test::building("h", {100, 100})};
    const ModuleObjects o = objects_of_module(l, "m1");
    EXPECT_EQ(o.of(ObjectKind::trees), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(o.of(ObjectKind::walls).empty()) << "one point 2 mm outside";
    EXPECT_TRUE(o.of(ObjectKind::contours).empty()) << "no points";
    EXPECT_EQ(o.of(ObjectKind::buildings), (std::vector<std::size_t>{0}));
    EXPECT_EQ(objects_of_module(l, "nope").total(), 0u);
}

// The grid walk visits exactly the points the point test passes, over the
// outlines' whole box, for shapes where a row's stretch and its crossings
// are easy to get wrong.
TEST(ModuleMembers, GridPointsOnOutlinesAreThoseThePointTestPasses) {
    using Outlines = std::vector<std::vector<Vec2>>;
    const double nan = std::nan("");
    // Turns an outline counter-clockwise about the origin, so that its sides cut across the grid's
    // rows and columns instead of running along them.
    auto turned = [](std::vector<Vec2> o, double deg) {
        const double c = std::cos(deg * M_PI / 180), s = std::sin(deg * M_PI / 180);
        for (Vec2 &p : o)
            p = {p.x * c - p.y * s, p.x * s + p.y * c};
        return o;
    };
    // The shapes aim at the limits of the point test. With sides at 1 and 499, for example, the
    // grid points at 0 and 500 lie exactly 1 mm outside, right on the tolerance. The L leaves a
    // gap within a row, the bow tie crosses itself, and the degenerate outlines have sides of no
    // length.
    const struct {
        const char *what;
        Outlines outlines;
    } cases[] = {
        {"a board on the grid's points", {{{0, 0}, {500, 0}, {500, 250}, {0, 250}}}},
        {"a long board turned across the grid", {turned({{0, 0}, {4000, 0}, {4000, 120}, {0, 120}}, 15)}},
        {"edges 1 mm off the points", {{{1, 1}, {499, 1}, {499, 249}, {1, 249}}}},
        {"an L (two stretches in some rows)", {{{0, 0}, {600, 0}, {600, 100}, {100, 100}, {100, 400}, {0, 400}}}},
        {"a bow tie (even-odd)", {{{0, 0}, {400, 300}, {400, 0}, {0, 300}}}},
        {"two overlapping boards and one apart",
         {{{0, 0}, {300, 0}, {300, 300}, {0, 300}},
          {{200, 100}, {600, 100}, {600, 200}, {200, 200}},
          {{900, 900}, {1000, 900}, {1000, 1000}}}},
        {"a point and a doubled corner", {{{333, 333}}, {{0, 0}, {0, 0}, {250, 0}, {250, 250}}}},
        {"an empty outline beside one", {{}, turned({{0, 0}, {300, 0}, {300, 40}}, -30)}},
        {"a point that is not a number", {{{0, 0}, {300, nan}, {300, 300}, {0, 300}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Box box = *outline_bounds(c.outlines);
        // The grid covers -1000 … 4000 both ways, 200 steps of 25 mm. The outlines and their
        // margin lie well inside it, so the indices worked out below neither go negative nor pass
        // the last point.
        auto g = *Sculpt::create({-1000, -1000}, 25, 201, 201);
        // The points from the one below the box's edge less 1 mm to the one
        // above its edge plus 1 mm.
        auto from = [&](double lo, double o) { return static_cast<std::size_t>(std::floor((lo - 1 - o) / 25)); };
        auto to = [&](double hi, double o) { return static_cast<std::size_t>(std::ceil((hi + 1 - o) / 25)); };
        // want is filled by asking the point test about each grid point in range, got by the
        // faster walk. Comparing the sets shows both missed and surplus points.
        std::set<std::pair<std::size_t, std::size_t>> want, got;
        for (std::size_t j = from(box.min.y, g.origin.y); j <= to(box.max.y, g.origin.y); ++j)
            for (std::size_t i = from(box.min.x, g.origin.x); i <= to(box.max.x, g.origin.x); ++i)
                if (on_outlines(c.outlines, {g.origin.x + static_cast<double>(i) * g.cell_mm,
                                             g.origin.y + static_cast<double>(j) * g.cell_mm}))
                    want.insert({i, j});
        each_point_on(g, box, c.outlines, [&](std::size_t i, std::size_t j, Vec2 p) {
            EXPECT_EQ(p.x, g.origin.x + static_cast<double>(i) * g.cell_mm);
            EXPECT_EQ(p.y, g.origin.y + static_cast<double>(j) * g.cell_mm);
            // A set would hide a repeated visit, so the insertion itself is checked. Callers that
            // change a height at each point would otherwise apply the change twice.
            EXPECT_TRUE(got.insert({i, j}).second) << "visited twice: " << i << ", " << j;
        });
        // Without this, a case in which neither way finds a point would pass and prove nothing.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(got, want);
    }
}

TEST(ModulePlates, PlateGeometry) {
    // On the edge (0,0)-(100,0): both ends near its line, the middle near the edge itself.
    EXPECT_TRUE(plate_lies_on_edge(test::plate("A", {-500, 1.9}, {600, -1.9}), {0, 0}, {100, 0}));
    EXPECT_FALSE(plate_lies_on_edge(test::plate("A", {40, 2.1}, {60, 2.1}), {0, 0}, {100, 0}));

    Module m = module_record("m", "H0-B96");
    m.plates = {test::plate("J", {0, 0}, {0, 1}, "", true)};
    // The function returns a changed copy and leaves m as it was. It marks the plates as the
    // module's own even when the named plate is a joint and nothing is removed.
    Module w = without_plate(m, "J");
    EXPECT_EQ(w.plates, m.plates) << "joint plates stay";
    EXPECT_TRUE(w.own_plates);

    // H0-B96 is 500 mm wide: clicked near the start, at the middle, on a short edge.
    struct Case {
        // b is the far end of an edge that starts at (0, 0), at is the click, and pa and pb are
        // the expected ends of the plate. A plate centred on the click at 50 would span -200 …
        // 300, so it is pushed back onto the edge as 0 … 500. At 600 it fits as 350 … 850. An edge
        // of 300 mm is shorter than the plate, which then takes all of it.
        Vec2 b, at, pa, pb;
    } cases[] = {{{1200, 0}, {50, 0}, {0, 0}, {500, 0}},
                 {{1200, 0}, {600, 0}, {350, 0}, {850, 0}},
                 {{300, 0}, {10, 0}, {0, 0}, {300, 0}}};
    for (const Case &c : cases) {
        Module made = with_plate_at(m, {0, 0}, c.b, c.at);
        // The joint J stays in the list and the new plate goes after it.
        ASSERT_EQ(made.plates.size(), 2u);
        EXPECT_EQ(made.plates.back().name, "A");
        EXPECT_NEAR(made.plates.back().a.x, c.pa.x, 1e-9);
        EXPECT_NEAR(made.plates.back().b.x, c.pb.x, 1e-9);
    }
    // The index counts from 0 and the letters run on like spreadsheet columns: 25 is Z, 26 is AA,
    // 51 is AZ and 52 is BA. There is no zero digit, so this is not plain base 26.
    EXPECT_EQ(plate_letter(26), "AA");
    EXPECT_EQ(plate_letter(27), "AB");
    EXPECT_EQ(plate_letter(52), "BA");
}

TEST(ModulePlates, TrackPointsAndTheNearestPlate) {
    Layout l = one_module("H0-2B00");
    // The plate is 546 mm long with its middle at y = 0. This standard puts two tracks there, 23
    // mm to either side of the middle, and their heading of 0 points out of the module.
    l.modules[0].plates = {test::plate("A", {1300, -273}, {1300, 273})};
    const std::vector<PlatePoint> pts = plate_track_points(l);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].at, (Vec2{1300, -23}));
    EXPECT_EQ(pts[1].at, (Vec2{1300, 23}));
    EXPECT_DOUBLE_EQ(pts[0].heading_deg, 0);

    // A free plate whose nearest point is exactly as near as a track point: the track point wins.
    l.boards.push_back(module_board("m2", 2000, -250, 2600, 250));
    l.modules.push_back(module_record("m2"));
    l.modules[1].plates = {test::plate("B", {1350, -100}, {1350, 100})};
    // From (1325, -23) it is 25 mm to the track point (1300, -23) on A and 25 mm to (1350, -23) on
    // B. With a reach of 20 mm neither is found.
    auto near = plate_near(l, {1325, -23}, 30);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->plate, "A");
    EXPECT_FALSE(plate_near(l, {1325, -23}, 20));
    // m2 has no standard and so no track points; its plate can be hit anywhere along its length,
    // and the result is the nearest point on it, here (1350, 0) at 1 mm.
    near = plate_near(l, {1349, 0}, 30);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->plate, "B");
    EXPECT_EQ(near->at, (Vec2{1350, 0}));
}

TEST(ModulePlates, FindPlatesOnTheSidesTheTrackCrosses) {
    Layout l = one_module();
    std::vector<EndPlate> p = find_plates(l, "m1");
    ASSERT_EQ(p.size(), 2u);
    // Plates follow the board's outline, which runs bottom, right, top, left. The track crosses
    // the right side first in that order, so it gets A and the left side B. Each plate starts
    // where its side starts, which is why B begins at the top corner (0, 250).
    EXPECT_EQ(p[0].name, "A");
    EXPECT_EQ(p[0].a, (Vec2{1300, -250}));
    EXPECT_EQ(p[1].name, "B");
    EXPECT_EQ(p[1].a, (Vec2{0, 250}));

    // Names stay; a new plate takes the first free letter.
    l.modules[0].plates = {test::plate("A", {1300, -250}, {1300, 250}), test::plate("C", {100, -250}, {600, -250})};
    p = find_plates(l, "m1");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].name, "C") << "kept on the bottom side";
    EXPECT_EQ(p[1].name, "A");
    EXPECT_EQ(p[2].name, "B");

    // A second board beside the first: one joint over the shared side,
    // keeping the old joint's profile.
    l.boards.push_back(module_board("m1", 1300, -250, 2600, 250));
    l.modules[0].plates = {test::plate("J7", {1300, -250}, {1300, 250}, "own", true)};
    p = find_plates(l, "m1");
    const auto joints = std::count_if(p.begin(), p.end(), [](const EndPlate &e) { return e.joint; });
    EXPECT_EQ(joints, 1);
    EXPECT_EQ(p.back().name, "J1");
    EXPECT_EQ(p.back().profile, "own");

    // With own plates only the plates on outer edges stay, and nothing is added.
    l.modules[0].own_plates = true;
    // X lies on the shared side, which is no longer an outer edge, so it goes. Y lies on the left
    // side and stays although it runs the other way from that side. Joints are still worked out.
    l.modules[0].plates = {test::plate("X", {1300, -250}, {1300, 250}), test::plate("Y", {0, -250}, {0, 250})};
    p = find_plates(l, "m1");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].name, "Y");
    EXPECT_TRUE(p[1].joint);

    // Without a standard or profiled plates every outer edge gets a plate.
    Layout bare = one_module("");
    // With nothing to say which sides count, the track is not asked, and all four sides of the
    // board get a plate.
    EXPECT_EQ(find_plates(bare, "m1").size(), 4u);
}

TEST(ModulePlates, TrackEndNearASide) {
    // A track end counts as reaching a side up to 15 mm short of it: 1300 - 1285 = 15 still does,
    // 15.1 does not. The left side, where the track starts, gives the one plate that remains.
    for (auto [x, plates] : {std::pair{1285.0, 2u}, std::pair{1284.9, 1u}}) {
        Layout l = one_module();
        // The edge's geometry and its end node both hold the position, so they are changed
        // together.
        l.edges[0].geometry = Straight{{0, 0}, {x, 0}};
        l.nodes[1].pos.x = x;
        EXPECT_EQ(find_plates(l, "m1").size(), plates) << x;
    }
}

TEST(ModuleMoves, OuterEdgesOfTwoBoards) {
    Layout l;
    l.boards = {module_board("m", 0, 0, 100, 50), module_board("m", 100, 0, 200, 50)};
    // The extra corner splits the bottom side into pieces of 0.9 and 99.1 mm.
    l.boards[0].outline.insert(l.boards[0].outline.begin() + 1, Vec2{0.9, 0});
    std::vector<OuterEdge> e = outer_edges(l, {0, 1});
    // The boards have 5 + 4 = 9 sides. The shared side counts once for each board and both are
    // dropped, as is the 0.9 mm piece, which leaves 6.
    EXPECT_EQ(e.size(), 6u);
    EXPECT_DOUBLE_EQ(e[0].heading_deg, -90) << "bottom side";
    EXPECT_DOUBLE_EQ(e[1].heading_deg, 90) << "top side, the 0.9 mm edge skipped";
}

TEST(ModuleMoves, EverythingOnTheModuleMovesAsOneBody) {
    Layout l = one_module();
    l.modules[0].plates = {test::plate("A", {1300, -250}, {1300, 250})};
    // Track beyond the board, joined at node b.
    test::add_node(l, "c", 2000, 0);
    l.edges.push_back(test::straight("t9", "b", "c", {1300, 0}, {2000, 0}));
    // Node b now joins two edges, so it is no longer an open end and has no entry here.
    l.track_ends = {{"a", false}, {"c", false}};
    l.buildings = {test::building("h1", {100, 0}, 170), test::building("h2", {200, 0}, -170),
                   test::building("h3", {5000, 0})};
    l.drawings = {test::drawing_of({{10, 10}, {20, 20}})};

    // The same transform moves the layout and gives the expected positions, so the checks hold for
    // points away from the origin without working out the rotation by hand.
    const Transform turn = module_transform(0, 0, 20, {0, 0});
    Layout moved = l;
    // m1 is named twice on purpose: a second pass would turn everything by 40 degrees instead of
    // 20.
    ASSERT_TRUE(move_modules(moved, {"m1", "m1"}, turn).ok());
    const Vec2 far = turn.point({1300, 0});
    EXPECT_NEAR(moved.boards[0].outline[1].x, turn.point({1300, -250}).x, 1e-9) << "moved once";
    EXPECT_NEAR(moved.modules[0].plates[0].a.y, turn.point({1300, -250}).y, 1e-9);
    // Building headings are kept above -180 and up to 180: 170 + 20 = 190 becomes -170, and -170 +
    // 20 is -150.
    EXPECT_DOUBLE_EQ(moved.buildings[0].heading, -170);
    EXPECT_DOUBLE_EQ(moved.buildings[1].heading, -150);
    EXPECT_EQ(moved.buildings[2].pos, (Vec2{5000, 0}));
    EXPECT_EQ(moved.drawings[0].points[0], turn.point({10, 10}));
    const Edge *t1 = nullptr, *t9 = nullptr;
    for (const Edge &e : moved.edges)
        (e.id == "t1.1" ? t1 : t9) = &e;
    ASSERT_TRUE(t1 && t9);
    // Both edges met at node b. If they still shared it, the node would have one position for two
    // ends that are now apart.
    EXPECT_NE(t1->b, t9->a) << "cut loose from the track that stays";
    EXPECT_NEAR(std::get<Straight>(t1->geometry).to.x, far.x, 1e-9);
    EXPECT_EQ(std::get<Straight>(t9->geometry).from, (Vec2{1300, 0}));

    Layout half = l;
    half.buildings = {test::building("h", {0, 0}, -170)};
    ASSERT_TRUE(move_module(half, "m1", module_transform(0, 0, -10, {0, 0})).ok());
    // -170 - 10 = -180 is written as 180, so a direction has one spelling.
    EXPECT_DOUBLE_EQ(half.buildings[0].heading, 180);
}

TEST(ModuleMoves, APieceOnTwoMovedModulesMovesOnce) {
    Layout l = one_module();
    l.boards.push_back(module_board("m2", 1300, -250, 2600, 250));
    l.modules.push_back(module_record("m2"));
    // Piece t1 reaches onto m2 with its second edge.
    test::add_node(l, "c", 2000, 0);
    l.edges.push_back(test::straight("t1.2", "b", "c", {1300, 0}, {2000, 0}));
    // With the same source the two edges are one piece. It reaches both modules and is found for
    // each, so moving the modules one by one would shift it by 200 mm.
    l.edges.back().source = l.edges[0].source;
    ASSERT_TRUE(move_modules(l, {"m1", "m2"}, module_transform(100, 0, 0, {0, 0})).ok());
    EXPECT_EQ(std::get<Straight>(l.edges[0].geometry).from, (Vec2{100, 0}));
    EXPECT_EQ(std::get<Straight>(l.edges[1].geometry).to, (Vec2{2100, 0}));
}

TEST(ModuleMoves, SculptedGroundGoesAlong) {
    Layout l;
    l.boards = {module_board("m", 0, 0, 100, 100)};
    l.modules = {module_record("m")};
    l.terrain = Terrain{};
    Sculpt s = *Sculpt::create({0, 0}, 50, 7, 3); // 0 … 300 × 0 … 100
    for (std::int32_t &v : s.tenths)
        v = 5;
    l.terrain->sculpt = s;
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 3; ++i)
            l.terrain->sculpt->tenths[i + j * 7] = 25; // 2.5 mm under the board
    ASSERT_TRUE(move_module(l, "m", module_transform(400, 0, 0, {0, 0})).ok());
    const Sculpt &g = *l.terrain->sculpt;
    // The board now ends at x = 500, which takes 500 / 50 + 1 = 11 points. The row length changes
    // from 7 to 11, so the old heights must be moved to new indices, and the indices below use 11.
    EXPECT_EQ(g.nx, 11u) << "grown to cover 400 … 500";
    EXPECT_EQ(g.tenths[0], 0) << "where the module stood";
    EXPECT_EQ(g.tenths[4], 5) << "outside both places";
    // Index 8 in row 1 is the point (400, 50), the left side of the board in its new place. Index
    // 7 below is x = 350, which neither the old grid nor the module covers.
    EXPECT_EQ(g.tenths[8 + 1 * 11], 25) << "carried along";
    EXPECT_EQ(g.tenths[7 + 0 * 11], 0) << "a new cell outside the module";

    // A move so far that the grid would pass its limit fails and changes nothing.
    const Layout before = l;
    // At 50 mm per cell, 1e9 mm means 2e7 cells along each axis. The limit has to be checked
    // before boards or track are moved, or the layout would be left half changed.
    Status far = move_module(l, "m", module_transform(1e9, 1e9, 0, {0, 0}));
    ASSERT_FALSE(far.ok());
    EXPECT_EQ(far.error(), "moving module m would grow the sculpted ground past 16777216 cells");
    EXPECT_EQ(l, before);

    // Millimetres become whole tenths: 0.05 mm is half a tenth and rounds away from zero on both
    // sides. NaN gives 0, and a height too large for 32 bits stops at the largest value instead of
    // overflowing.
    EXPECT_EQ(height_tenths(0.05), 1);
    EXPECT_EQ(height_tenths(-0.05), -1);
    EXPECT_EQ(height_tenths(std::nan("")), 0);
    EXPECT_EQ(height_tenths(1e300), 2147483647);
}

} // namespace
} // namespace cv::edit::modules
