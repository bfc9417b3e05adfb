// The ground height field: the grid and cell over the boards, the pins of
// board edges, water, contours, track, roads, squares and portals, the fill
// between them, the fitting to the track and roads pressed into it.

#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/ground_cache.hpp"

#include <cmath>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/forest.hpp"
#include "cv/layout/terrain/ground_mesh.hpp"
#include "cv/layout/terrain/poles.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/grid_kernels.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

// Lengths in these tests scale with k = 87 / scale, so at the default of 87 the millimetre values
// stand as written.
Layout board_layout(double w, double d, double scale = 87) {
    Layout l;
    l.boards.push_back(Board::rectangle("b", w, d));
    l.settings.scale = scale;
    return l;
}

// A straight open edge from `a` to `b` at rail height z.
void add_track(Layout &l, const std::string &id, Vec2 a, Vec2 b, double z) {
    // The end nodes are named after the edge, "ta" and "tb" for "t". Tests that join pieces or add
    // a tunnel rely on these names.
    l.nodes.push_back(test::node(id + "a", a.x, a.y, z));
    l.nodes.push_back(test::node(id + "b", b.x, b.y, z));
    Edge e = test::straight(id, id + "a", id + "b", a, b);
    // The height is set on the edge as well as on its nodes, because the ground follows the edge's
    // own heights; changing a node's z alone does not lead to a new ground.
    e.height_a = e.height_b = z;
    l.edges.push_back(e);
}

// A flat field of `z` over w × d mm at `cell`, origin (0, 0).
HeightField flat_field(double w, double d, double cell, double z) {
    HeightField f;
    f.cell_mm = cell;
    // One more node than cells, since both ends carry a node: 400 mm at 5 mm gives 81. The cast
    // cuts off a remainder, so w and d should be multiples of the cell.
    f.nx = static_cast<std::size_t>(w / cell) + 1;
    f.ny = static_cast<std::size_t>(d / cell) + 1;
    f.heights.assign(f.nx * f.ny, z);
    return f;
}

// Column i and row j, with no range check; the position in millimetres is i and j times the cell.
double at(const HeightField &f, std::size_t i, std::size_t j) {
    return f.heights[i + j * f.nx];
}

TEST(GroundHeights, NoBoardsNoGround) {
    Layout l;
    EXPECT_FALSE(ground_heights(l));
    Board b;
    // Each point has at least one coordinate that is not finite, so no point is left to take the
    // grid's extent from.
    b.outline = {{NAN, 0}, {1, NAN}, {INFINITY, 2}};
    l.boards.push_back(b);
    EXPECT_FALSE(ground_heights(l)) << "no finite outline point";
}

TEST(GroundHeights, PlainBoardGrid) {
    Layout l = board_layout(1000, 500);
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cell_mm, 10);
    // 1000 / 10 + 1 = 101 columns, and 500 / 10 + 1 = 51 rows.
    EXPECT_EQ(f->nx, 101u);
    EXPECT_EQ(f->ny, 51u);
    EXPECT_EQ(f->origin, (Vec2{0, 0}));
    EXPECT_EQ(at(*f, 50, 25), 0);
    EXPECT_EQ(at(*f, 0, 0), 0);
    EXPECT_TRUE(std::isnan(at(*f, 100, 25))) << "the right side lies outside by the even-odd rule";
    EXPECT_TRUE(std::isnan(at(*f, 50, 50)));
    ASSERT_EQ(f->sculpt_weights.size(), f->heights.size());
    EXPECT_EQ(f->sculpt_weights[0], 0) << "a pinned border node";
    // The middle of the board, 250 mm from the nearest side, takes a sculpt in full.
    EXPECT_EQ(f->sculpt_weights[50 + 25 * 101], 1);
}

TEST(GroundHeights, CellSize) {
    // `cell` is the wish stored in the terrain; left empty, the default of 10·k applies, 5.4375 mm
    // at 1:160. On the 40 × 20 m board 10 mm would give about 8 million nodes, so the cell grows
    // to about 28.3 mm, which brings the count near one million.
    struct Case {
        std::optional<double> cell;
        double scale, w, d, want;
    } cases[] = {
        {2.0, 87, 1000, 500, 5},           // raised to the minimum
        {50.0, 87, 1000, 500, 10},         // lowered by the 10·k cap
        {{}, 160, 1000, 500, 10 * 87.0 / 160},
        {{}, 87, 40000, 20000, std::sqrt(40001.0 * 20001.0 / 1e6)},
        {{}, 0.5, 100, 100, 870}, // the scale raised to 1: k = 87, the cap 10·k
    };
    for (const Case &c : cases) {
        Layout l = board_layout(c.w, c.d, c.scale);
        // Cases without a wish keep a layout with no terrain record at all, so the defaults are
        // reached that way too.
        if (c.cell)
            l.terrain.emplace().cell_mm = c.cell;
        auto f = unsculpted_ground(l);
        ASSERT_TRUE(f);
        EXPECT_NEAR(f->cell_mm, c.want, 1e-9) << c.scale << " " << c.w;
    }
}

TEST(GroundHeights, GridPastTheLimitGetsCoarserCell) {
    // 4101 × 4101 nodes at 10 mm pass the limit; at 20 mm, 2051 × 2051 fit.
    // No board: the grid is laid but holds no ground, which keeps this cheap.
    Layout l;
    // The numbers are the extent, from (0, 0) to (41000, 41000), and the wanted cell. At 10 mm
    // that is about 16.8 million nodes, at 20 mm about 4.2 million.
    auto f = terrain::build_ground(l, terrain::prepare_terrain(l), 0, 0, 41000, 41000, 10);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cell_mm, 20);
    EXPECT_EQ(f->nx, 2051u);
    // A cell of zero or an endless extent has no node count, so the answer is no ground.
    EXPECT_FALSE(terrain::build_ground(l, terrain::prepare_terrain(l), 0, 0, 1, 1, 0));
    EXPECT_FALSE(terrain::build_ground(l, terrain::prepare_terrain(l), 0, 0, INFINITY, 1, 10));
}

// The kept ground is that of the layout asked for: the same one while the
// layout stays equal, built anew after a track edit, none without boards.
TEST(GroundCache, KeptWhileTheLayoutStaysEqual) {
    Layout l = board_layout(600, 300);
    l.terrain.emplace();
    add_track(l, "t", {100, 150}, {500, 150}, 40);
    // Heights off the boards are NaN: equal here when both are.
    auto same = [](const HeightField &a, const HeightField &b) {
        // Sizes come first, so the loop below can index both fields with one n.
        if (a.nx != b.nx || a.ny != b.ny || a.heights.size() != b.heights.size())
            return false;
        for (std::size_t n = 0; n < a.heights.size(); ++n)
            if (!(a.heights[n] == b.heights[n] ||
                  (std::isnan(a.heights[n]) && std::isnan(b.heights[n]))))
                return false;
        return true;
    };
    // The cache is const and still fills itself, so holders of a const reference can ask it for
    // ground.
    const GroundCache cache;
    auto g = cache.ground(l);
    ASSERT_TRUE(g);
    EXPECT_TRUE(same(g->field, *ground_heights(l)));
    EXPECT_EQ(g->mesh(), GroundMesh::build(l, g->field));
    // This compares pointers, not contents: the copy must be answered with the very object built
    // before.
    EXPECT_EQ(cache.ground(Layout(l)), g) << "an equal copy finds it kept";

    // Edge and nodes are raised together to keep the plan consistent; the edge's heights are what
    // lift the ground.
    l.edges[0].height_a = l.edges[0].height_b = 70;
    l.nodes[0].pos.z = l.nodes[1].pos.z = 70;
    auto raised = cache.ground(l);
    ASSERT_TRUE(raised);
    // `g` shares ownership of the first ground, so it can still be read after the cache has built
    // the next one.
    EXPECT_FALSE(same(raised->field, g->field)) << "the track is higher";
    EXPECT_TRUE(same(raised->field, *ground_heights(l)));

    l.boards.clear();
    EXPECT_FALSE(cache.ground(l)) << "no boards, no ground";
}

// Heights off the boards are NaN: equal here when both are.
bool same_field(const HeightField &a, const HeightField &b) {
    // Stricter than the `same` above: origin, cell and sculpt weights must match as well. The
    // weights are compared directly.
    if (a.nx != b.nx || a.ny != b.ny || a.heights.size() != b.heights.size() ||
        a.origin != b.origin || a.cell_mm != b.cell_mm || a.sculpt_weights != b.sculpt_weights)
        return false;
    for (std::size_t n = 0; n < a.heights.size(); ++n)
        if (!(a.heights[n] == b.heights[n] || (std::isnan(a.heights[n]) && std::isnan(b.heights[n]))))
            return false;
    return true;
}

// A small plan with some of everything the ground reads: track out of a
// tunnel and onto a bridge, a road, a pond, a wall, a hill, a forest and a
// pole line; and things it does not read (a section, a turnout).
Layout scenery_layout() {
    Layout l = board_layout(800, 400);
    add_track(l, "t", {50, 200}, {250, 200}, 20);
    add_track(l, "u", {250, 200}, {450, 200}, 20);
    add_track(l, "v", {450, 200}, {650, 200}, 20);
    // add_track gives each piece end nodes of its own. Sharing the id "ta" joins t to u, and "ub"
    // joins u to v, so the run goes from tunnel through open track to bridge. The shared id "ta"
    // is also what makes a portal there.
    l.edges[0].b = l.edges[1].a = "ta";
    l.edges[1].b = l.edges[2].a = "ub";
    l.edges[0].tunnel = true;
    l.edges[2].bridge = true;
    Terrain &t = l.terrain.emplace();
    t.contours.push_back(Contour{{{500, 50}, {700, 50}, {700, 150}, {500, 150}}, {}, 60, false});
    t.waters.push_back(Water{{{100, 300}, {200, 300}, {200, 380}, {100, 380}}, {}, -5, {}, {}});
    Wall w;
    w.points = {{300, 50}, {450, 50}};
    w.high_mm = 40;
    t.walls.push_back(w);
    Road r;
    r.points = {{300, 350}, {750, 350}};
    r.width_mm = 40;
    t.roads.push_back(r);
    Forest f;
    f.outline = {{500, 250}, {780, 250}, {780, 390}, {500, 390}};
    // The outline is 280 × 140 mm, about 0.039 m², so 200 trees per m² come to roughly eight. The
    // tests need a list that is not empty.
    f.per_m2 = 200;
    f.mix = {{TreeKind::spruce, 1}};
    f.min_mm = 30;
    f.max_mm = 60;
    t.forests.push_back(f);
    // The pole line names u and v by edge id, which is one of the ways an edge comes to be kept in
    // the ground part.
    t.pole_lines.push_back(PoleLine{{{"u", true}, {"v", true}}, 60, false});
    Section sec;
    sec.id = "s1";
    l.sections.push_back(sec);
    return l;
}

// Compares a kept ground with one built from the plan without the cache. The ASSERT leaves just
// this helper when it fails, so a calling test goes on to its next case.
void expect_fresh(const Layout &l, const Ground &g, const std::string &what) {
    const std::optional<HeightField> fresh = ground_heights(l);
    ASSERT_TRUE(fresh) << what;
    EXPECT_TRUE(same_field(g.field, *fresh)) << what;
    EXPECT_EQ(g.mesh(), GroundMesh::build(l, *fresh)) << what;
}

// The ground of the cut-down plan is the ground of the whole plan, and
// what stands on it too: the cut keeps everything the ground reads.
TEST(GroundPart, GivesTheGroundOfTheWholePlan) {
    const Layout l = scenery_layout();
    const Layout part = ground_part(l);
    // The part drops the nodes, so heights and joints have to come from the edges themselves:
    // their own end heights, and the node ids they share.
    EXPECT_TRUE(part.sections.empty() && part.nodes.empty());
    EXPECT_TRUE(same_ground_part(part, l));
    // Each is built from its own layout, and every comparison below pairs the whole plan with its
    // own field and the part with the cut one.
    const std::optional<HeightField> whole = ground_heights(l), cut = ground_heights(part);
    ASSERT_TRUE(whole && cut);
    EXPECT_TRUE(same_field(*whole, *cut));
    EXPECT_EQ(GroundMesh::build(l, *whole), GroundMesh::build(part, *cut));
    EXPECT_EQ(unsculpted_ground(l)->heights.size(), unsculpted_ground(part)->heights.size());
    // Checked before the comparison, since two empty lists would be equal and prove nothing.
    EXPECT_FALSE(forest_trees(l, &*whole).empty());
    EXPECT_EQ(forest_trees(l, &*whole), forest_trees(part, &*cut));
    EXPECT_FALSE(pole_positions(l, &*whole).empty());
    EXPECT_EQ(pole_positions(l, &*whole), pole_positions(part, &*cut));
    // The one portal is at "ta", where the tunnel t meets the open u; it is found although the
    // part has no nodes.
    EXPECT_EQ(tunnel_portals(l).size(), 1u);
    EXPECT_EQ(tunnel_portals(l), tunnel_portals(part));
}

// The scenery plan with, off its board, a forest, a road running out to it
// and a loose piece "x" far from all of them.
Layout scenery_with_far_track() {
    Layout l = scenery_layout();
    Forest f;
    // This forest starts 1700 mm past the board's side at x = 800. It still matters, because track
    // running through it clears trees.
    f.outline = {{2500, 0}, {2800, 0}, {2800, 300}, {2500, 300}};
    f.per_m2 = 200;
    f.mix = {{TreeKind::pine, 1}};
    f.min_mm = 30;
    f.max_mm = 60;
    l.terrain->forests.push_back(f);
    Road r;
    r.points = {{600, 380}, {1400, 380}};
    r.width_mm = 40;
    l.terrain->roads.push_back(r);
    // x goes in last, so the edits below can reach it as `edges.back()`.
    add_track(l, "x", {4000, 3000}, {4200, 3000}, 0);
    return l;
}

// Sets geometry and length together so that they agree. End nodes and heights stay as they were,
// so a case changes the edge's place and nothing else.
void move_edge(Edge &e, Vec2 from, Vec2 to) {
    e.geometry = Straight{from, to};
    e.length_mm = Vec2::distance(from, to);
}

// Track far from everything the ground reads is left out of the ground
// part, so that editing it keeps the part; track an edit brings within the
// ground's reach, by place, tunnel, node or name, is held again. Either way
// the ground, mesh, trees and poles of the part are those of the whole plan.
TEST(GroundPart, LeavesOutTrackTheGroundCannotReach) {
    const Layout base = scenery_with_far_track();
    const Layout before = ground_part(base);
    // A single edge fewer: t, u and v stay, being on the board.
    ASSERT_EQ(before.edges.size(), base.edges.size() - 1) << "x is left out";
    struct Case {
        const char *what;
        std::function<void(Layout &)> edit;
        bool keeps; // the part made before the edit still stands
    };
    // `keeps` is true where x stays out of reach. The false cases bring it in one at a time: by
    // place, by the tunnel flag, by a shared node, by name, or by widening the reach itself.
    const std::vector<Case> cases{
        {"x moved on, far off",
         [](Layout &l) {
             move_edge(l.edges.back(), {5000, 3500}, {5200, 3600});
         },
         true},
        {"x raised", [](Layout &l) { l.edges.back().height_a = l.edges.back().height_b = 80; },
         true},
        {"a second far piece joined to x",
         [](Layout &l) {
             // Once y is added it is the last edge and x the one before it. Giving y's start the
             // id of x's end joins the two, and both are still left out: hanging on to far track
             // does not bring an edge in.
             add_track(l, "y", {4200, 3000}, {4400, 3000}, 0);
             l.edges.back().a = l.edges[l.edges.size() - 2].b;
         },
         true},
        {"x onto the board",
         [](Layout &l) {
             // Straight over the 800 × 400 board, so its corridor falls on grid nodes.
             move_edge(l.edges.back(), {100, 100}, {300, 100});
         },
         false},
        {"x through the forest off the board",
         [](Layout &l) {
             // Runs along y = 150 in the middle of the far forest, which spans x from 2500 to
             // 2800.
             move_edge(l.edges.back(), {2550, 150}, {2750, 150});
         },
         false},
        {"x across the road off the board",
         [](Layout &l) {
             // Crosses the far road at right angles: the road lies at y = 380 and x runs from y =
             // 300 to 460.
             move_edge(l.edges.back(), {1200, 300}, {1200, 460});
         },
         false},
        {"x beside the board, within the roadbed's reach",
         [](Layout &l) {
             // The near end is 20 mm off the board's side at x = 800. The track itself misses the
             // board, but its roadbed of 25 mm to either side does not.
             move_edge(l.edges.back(), {820, 100}, {1000, 100});
         },
         false},
        {"x in a tunnel far off", [](Layout &l) { l.edges.back().tunnel = true; }, false},
        {"x at the tunnel's node", [](Layout &l) { l.edges.back().a = "ta"; }, false},
        {"x named by a pole line",
         [](Layout &l) {
             // x has not moved; being named in a run is enough to hold it.
             l.terrain->pole_lines[0].run.push_back({"x", true});
         },
         false},
        {"a roadbed wide enough to reach x", [](Layout &l) { l.terrain->roadbed_half_mm = 2000; },
         false},
    };
    for (const Case &c : cases) {
        // A fresh copy of the base for each case, so no edit builds on the one before.
        Layout l = base;
        c.edit(l);
        // `before` was cut from the unedited plan. The comparison asks whether it can still stand
        // for the edited one, which is what decides if a kept ground may be used again.
        EXPECT_EQ(same_ground_part(before, l), c.keeps) << c.what;
        const Layout part = ground_part(l);
        EXPECT_TRUE(same_ground_part(part, l)) << c.what;
        // Fewer edges in the part means x was left out, which must go hand in hand with the old
        // part still standing.
        EXPECT_EQ(part.edges.size() < l.edges.size(), c.keeps) << c.what;
        const std::optional<HeightField> whole = ground_heights(l), cut = ground_heights(part);
        ASSERT_TRUE(whole && cut) << c.what;
        EXPECT_TRUE(same_field(*whole, *cut)) << c.what;
        EXPECT_EQ(GroundMesh::build(l, *whole), GroundMesh::build(part, *cut)) << c.what;
        EXPECT_EQ(forest_trees(l, &*whole), forest_trees(part, &*cut)) << c.what;
        // Trees are also compared without a height field, so that the outcome rests on the plan's
        // own records alone.
        EXPECT_EQ(forest_trees(l, nullptr), forest_trees(part, nullptr)) << c.what;
        EXPECT_EQ(pole_positions(l, &*whole), pole_positions(part, &*cut)) << c.what;
    }
    // Two of the edits change what is built: a part that left x out there
    // would fail above.
    Layout in_forest = base;
    move_edge(in_forest.edges.back(), {2550, 150}, {2750, 150});
    EXPECT_NE(forest_trees(in_forest, nullptr), forest_trees(base, nullptr))
        << "the track clears trees";
    Layout on_board = base;
    move_edge(on_board.edges.back(), {100, 100}, {300, 100});
    // x comes with rail height 0, the same as the bare board; at 30 mm the pinned corridor stands
    // out clearly.
    on_board.edges.back().height_a = on_board.edges.back().height_b = 30;
    EXPECT_FALSE(same_field(*ground_heights(on_board), *ground_heights(base)))
        << "the track pins ground";
}

// A part cut into edges made ahead is the part cut afresh, whether the
// plan grew past the room (curves among the new pieces, which the room's
// straights must not colour), shrank below it or left track out.
TEST(GroundPart, CutIntoRoomMadeAheadIsTheFreshCut) {
    const Layout base = scenery_with_far_track();
    // Three edges: the base has t, u, v and x, and x is left out.
    const std::size_t before = ground_part(base).edges.size();
    Layout grown = base;
    for (int i = 0; i < 6; ++i) {
        // The rows run from y = 150 to 350 in steps of 40, inside the 400 mm deep board, so each
        // of the new pieces is kept.
        const double y = 150 + 40.0 * i;
        add_track(grown, "g" + std::to_string(i), {100, y}, {300, y}, 10);
        // A value that add_track leaves alone, so the comparison also notices a field that is not
        // copied.
        grown.edges.back().slope_a = 0.01;
    }
    // An arc and a polyline join the straights, so that slots which held one kind of geometry must
    // take another. The bridge flag below does the same for the flags.
    grown.edges.push_back(test::arc("ga", "g0b", "g1b", {300, 150}, 0, 200, 30));
    grown.edges.push_back(test::edge("gp", "g2b", "g3b", Polyline{{{300, 230}, {340, 250}, {360, 270}}}));
    grown.edges.back().bridge = true;
    Layout shrunk = base;
    // Each erase moves the rest down before i grows by two. With t, u, v and x, i = 1 removes u
    // and i = 3 is then past the three that remain, so u alone goes.
    for (std::size_t i = 1; i < shrunk.edges.size(); i += 2)
        shrunk.edges.erase(shrunk.edges.begin() + static_cast<std::ptrdiff_t>(i));
    // Six straights, one arc and one polyline make the eight.
    ASSERT_EQ(ground_part(grown).edges.size(), before + 8);
    ASSERT_LT(ground_part(shrunk).edges.size(), before);
    for (const auto &[what, l] : {std::pair{"as it was", &base}, {"grown", &grown}, {"shrunk", &shrunk}}) {
        const Layout fresh = ground_part(*l);
        // Room for none, for too few, for just what the base needs (3), and for 19, more than the
        // 11 edges of the grown part. Spare room must not show up as extra edges.
        for (const std::size_t room : {std::size_t{0}, std::size_t{1}, before, before + 16}) {
            const Layout cut = ground_part(*l, GroundPartRoom(room));
            // Full layout equality, which would also notice leftovers that same_ground_part might
            // pass over.
            EXPECT_EQ(cut, fresh) << what << ", room for " << room;
            EXPECT_TRUE(same_ground_part(cut, *l)) << what << ", room for " << room;
        }
    }
}

// Each edit in turn: the kept ground is built again exactly when the edit
// touched what the ground reads, and is always the ground of the plan.
TEST(GroundCache, BuildsAgainOnlyForEditsTheGroundReads) {
    Layout l = scenery_layout();
    // Kept untouched for the last case, which sets the plan back to it.
    const Layout first = l;
    const GroundCache cache;
    ASSERT_TRUE(cache.ground(l));
    ASSERT_EQ(cache.builds(), 1u);
    struct Case {
        const char *what;
        std::function<void(Layout &)> edit;
        bool touches;
    };
    // The edits pile up in the one layout `l`, so each is measured against the plan the previous
    // case left. The order matters: the undo at the end has edits to take back, and it costs a
    // build, since the first ground is no longer the one kept.
    const std::vector<Case> cases{
        {"a section added", [](Layout &x) { x.sections.push_back(x.sections[0]); }, false},
        {"the plan renamed", [](Layout &x) { x.name = "club"; }, false},
        {"an edge's layer and catenary",
         [](Layout &x) {
             // Layer and catenary belong to the edge but not to the ground, so changing them must
             // cost no build.
             x.edges[1].layer = "l2";
             x.edges[1].catenary = true;
         },
         false},
        {"a node's height alone", [](Layout &x) { x.nodes[0].pos.z = 99; }, false},
        {"track raised", [](Layout &x) { x.edges[1].height_a = x.edges[1].height_b = 35; }, true},
        {"track moved",
         [](Layout &x) {
             // The helper is used for its geometry alone; u moves 10 mm sideways and keeps its ids
             // and heights.
             x.edges[1].geometry = test::straight("u", "ta", "ub", {250, 210}, {450, 210}).geometry;
         },
         true},
        {"a board raised", [](Layout &x) { x.boards[0].z_mm = 5; }, true},
        {"a contour added",
         [](Layout &x) { x.terrain->contours.push_back(Contour{{{60, 60}, {120, 60}, {90, 120}}, {}, 30, false}); },
         true},
        {"a bridge flag", [](Layout &x) { x.edges[1].bridge = true; }, true},
        {"the scale", [](Layout &x) { x.settings.scale = 160; }, true},
        {"undo to the first plan", [&](Layout &x) { x = first; }, true},
    };
    for (const Case &c : cases) {
        // Counting from here gives this case's builds alone: exactly one if the edit touches the
        // ground, otherwise none.
        const std::size_t before = cache.builds();
        c.edit(l);
        const std::shared_ptr<const Ground> g = cache.ground(l);
        ASSERT_TRUE(g) << c.what;
        EXPECT_EQ(cache.builds() - before, c.touches ? 1u : 0u) << c.what;
        // Done for the untouched cases too: a kept ground must still equal a fresh build of the
        // edited plan.
        expect_fresh(l, *g, c.what);
    }
}

// Threads asking for the same ground share one build.
TEST(GroundCache, AskersOfTheSameGroundShareOneBuild) {
    const Layout l = scenery_layout();
    const GroundCache cache;
    // Sized before the threads start, so each writes its own element and the vector never moves
    // under them.
    std::vector<std::shared_ptr<const Ground>> got(4);
    std::vector<std::thread> threads;
    // `i` is captured by value, because the loop goes on changing it while the threads run.
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = cache.ground(l); });
    // Joining first makes the results safe to read here without a lock.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(cache.builds(), 1u);
    // Pointer equality again: each asker holds the same object, not an equal one.
    for (const auto &g : got)
        EXPECT_EQ(g, got[0]);
}

// The mesh is made when first asked for, once for threads asking at once,
// and is the whole build's; a ground kept after the cache moved on to
// another plan still makes it from its own part.
TEST(GroundCache, MeshMadeOnceWhenFirstAsked) {
    Layout l = scenery_layout();
    const GroundCache cache;
    const std::shared_ptr<const Ground> g = cache.ground(l);
    ASSERT_TRUE(g);
    // The second plan is asked for before the first ground's mesh has been made, so the cache has
    // already turned to another layout by the time `g` needs its own.
    Layout raised = l;
    raised.edges[1].height_a = raised.edges[1].height_b = 40;
    ASSERT_TRUE(cache.ground(raised));
    ASSERT_EQ(cache.builds(), 2u);

    // Pointers to the result of `mesh()`, so equal addresses show that the threads were handed one
    // stored mesh and not copies.
    std::vector<const std::optional<GroundMesh> *> got(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = &g->mesh(); });
    for (std::thread &t : threads)
        t.join();
    for (const auto *m : got)
        EXPECT_EQ(m, got[0]);
    // Checked before the dereference on the next line, as `mesh()` holds an optional.
    ASSERT_TRUE(g->mesh());
    EXPECT_FALSE(g->mesh()->triangles.empty());
    // Compared with the mesh of `l`, the plan `g` was made from; one built from `raised` would
    // have the track at 40.
    EXPECT_EQ(g->mesh(), GroundMesh::build(l, g->field));
}

TEST(GroundHeights, SculptIsWeighted) {
    Layout l = board_layout(400, 400);
    l.terrain.emplace();
    auto plain = ground_heights(l);
    // 41 nodes at 10 mm span 0 to 400, the whole board.
    auto s = Sculpt::create({0, 0}, 10, 41, 41);
    // Stored in tenths of a millimetre, so 50 stands for 5 mm.
    s->tenths.assign(41 * 41, 50); // 5 mm everywhere
    l.terrain->sculpt = s;
    auto f = ground_heights(l);
    ASSERT_TRUE(f && plain);
    for (std::size_t n = 0; n < f->heights.size(); ++n) {
        // Off the board both must be NaN. The difference below would be NaN there and fail, so
        // these nodes are settled first.
        if (std::isnan(plain->heights[n])) {
            EXPECT_TRUE(std::isnan(f->heights[n]));
            continue;
        }
        // The sculpt adds its 5 mm times the node's weight: nothing at a pin, 2.5 mm at half
        // weight, the full 5 mm far away.
        EXPECT_NEAR(f->heights[n] - plain->heights[n], 5.0 * f->sculpt_weights[n], 1e-5);
    }
    EXPECT_NEAR(at(*f, 20, 20), 5, 1e-9) << "far from every pin";
    EXPECT_NEAR(at(*f, 0, 20), 0, 1e-9) << "a pinned edge takes none";
    // Column 2 is 20 mm from the left side, and the weight reaches one at max(40, 20) = 40 mm,
    // hence 20 / 40.
    EXPECT_FLOAT_EQ(f->sculpt_weights[2 + 20 * 41], 0.5f) << "half of max(40·k, 2·cell) from the edge";
}

TEST(GroundHeights, FillJoinsEdgeHeights) {
    // Corner heights 0, 40, 40, 0: the edges run from 0 at x = 0 to 40 at
    // x = 400 along the long sides; the relaxed fill between is a plane, the
    // skin a smooth rise.
    for (bool skin : {false, true}) {
        Layout l = board_layout(400, 200);
        // One height per outline corner, in outline order: 0 at the two corners with x = 0 and 40
        // at those with x = 400.
        l.boards[0].edge_z_mm = {0.0, 40.0, 40.0, 0.0};
        l.terrain.emplace().skin = skin;
        auto f = ground_heights(l);
        ASSERT_TRUE(f);
        for (std::size_t i = 5; i < 35; i += 5) {
            if (!skin) {
                // The plane rises 40 mm over 400, so column i, at x = 10·i, should stand at i mm.
                // Row 10 is the middle line, 100 mm from both long sides.
                EXPECT_NEAR(at(*f, i, 10), i, 0.5) << "column " << i;
            }
            // Five columns on, the plane gains 5 mm; asking for more than 2 leaves the skin room
            // for a gentler slope in places.
            EXPECT_GT(at(*f, i + 5, 10), at(*f, i, 10) + 2) << "skin " << skin << " column " << i;
        }
        // Both fills meet at half height in the middle, because the pinned edges are symmetric
        // about it.
        EXPECT_NEAR(at(*f, 20, 10), 20, 0.5) << "skin " << skin;
    }
}

TEST(GroundHeights, FreeEdgeKeepsBoardHeight) {
    Layout l = board_layout(300, 200);
    l.boards[0].z_mm = 12;
    // With a free edge the border is not pinned, so nothing pulls the ground away from the board's
    // own height and the value is compared exactly.
    l.boards[0].free_edge = true;
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    for (std::size_t n = 0; n < f->heights.size(); ++n) {
        if (!std::isnan(f->heights[n])) {
            EXPECT_EQ(f->heights[n], 12);
        }
    }
}

TEST(GroundHeights, WaterContoursAndPoints) {
    Layout l = board_layout(600, 400);
    // The free edge keeps the border from pinning heights, so the pond and the height point shape
    // the ground between them.
    l.boards[0].free_edge = true;
    Terrain &t = l.terrain.emplace();
    Water w;
    w.outline = {{100, 100}, {250, 100}, {250, 300}, {100, 300}};
    w.level_mm = -5;
    t.waters.push_back(w);
    t.points.push_back({450, 200, 30});
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    // Node (17, 20) is at (170, 200), 70 mm inside the pond's nearest side; node (10, 20) below
    // lies right on the outline at x = 100.
    EXPECT_DOUBLE_EQ(at(*f, 17, 20), -13) << "the bed 8 mm below the level at 1:87";
    EXPECT_DOUBLE_EQ(at(*f, 10, 20), -5) << "the shore at the level";
    EXPECT_DOUBLE_EQ(at(*f, 45, 20), 30);
    // At x = 350, midway between the shore at 250 and the height point at 450, so the fill has to
    // lie strictly between −5 and 30.
    double between = at(*f, 35, 20);
    EXPECT_GT(between, -5);
    EXPECT_LT(between, 30);
}

TEST(GroundHeights, TrackCorridorAndPointOnTrack) {
    Layout l = board_layout(600, 400);
    add_track(l, "t", {0, 200}, {600, 200}, 20);
    // The point asks for 90 mm right on the centre line, against a rail height of 20.
    l.terrain.emplace().points.push_back({300, 200, 90});
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(at(*f, 30, 20), 20) << "a height point on the track keeps the track";
    EXPECT_DOUBLE_EQ(at(*f, 30, 22), 20) << "within the roadbed";
    // Row 26 is 60 mm out, 35 past the 25 mm roadbed. At a slope of 1.5 the ground may stand at
    // most 20 + 52.5 = 72.5 there, however high the point next to it wants to be.
    EXPECT_LE(at(*f, 30, 26), 20 + 1.5 * 35 + 1e-9);
}

TEST(GroundHeights, SquareOverTrackAndRoadWidthZero) {
    Layout l = board_layout(600, 400);
    l.boards[0].free_edge = true;
    add_track(l, "t", {0, 200}, {600, 200}, 0);
    Terrain &t = l.terrain.emplace();
    Square s;
    s.outline = {{100, 100}, {300, 100}, {300, 300}, {100, 300}};
    s.level_mm = 20;
    t.squares.push_back(s);
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(at(*f, 20, 20), 0) << "the corridor keeps the rail height";
    // Node (20, 12) is 80 mm from the track. The slope there would allow 1.5 · 55 = 82.5 mm, so
    // the square's 20 mm stays uncut.
    EXPECT_DOUBLE_EQ(at(*f, 20, 12), 20);
}

TEST(GroundHeights, RoadsPressedIn) {
    Layout l = board_layout(800, 400);
    l.boards[0].free_edge = true;
    Terrain &t = l.terrain.emplace();
    Road r;
    r.points = {{0, 200}, {800, 200}};
    r.width_mm = 30;
    // One height for each road point; both the same, so the road is level along its length.
    r.heights = {15.0, 15.0};
    t.roads.push_back(r);
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    EXPECT_NEAR(at(*f, 40, 20), 15, 1e-9);
    // 10 mm from the centre line, inside the half width of 15, so it takes the road's height like
    // the centre.
    EXPECT_NEAR(at(*f, 40, 21), 15, 1e-9);
}

TEST(GroundHeights, WallSplitsTheFill) {
    // A wall across the board; its top side held at 60, its foot at 0.
    Layout l = board_layout(400, 400);
    l.boards[0].free_edge = true;
    Terrain &t = l.terrain.emplace();
    Wall w;
    // The wall runs 10 mm past the board on both ends, so the fill finds no way round it from one
    // side to the other.
    w.points = {{-10, 200}, {410, 200}}; // top side: y < 200
    w.high_mm = 60;
    w.low_mm = 0;
    t.walls.push_back(w);
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(at(*f, 20, 19), 60);
    EXPECT_DOUBLE_EQ(at(*f, 20, 21), 0);
    // Rows 5 and 35 lie 150 mm from the wall, where a fill leaking across would show as heights
    // between 0 and 60.
    EXPECT_NEAR(at(*f, 20, 5), 60, 1) << "the fill stays on its side";
    EXPECT_NEAR(at(*f, 20, 35), 0, 1);
}

TEST(GroundHeights, SculptNeverBuriesTheTrackOrTheRoads) {
    Layout l = board_layout(600, 400);
    add_track(l, "t", {0, 200}, {600, 200}, 10);
    Terrain &t = l.terrain.emplace();
    Road r;
    r.points = {{300, 0}, {300, 150}};
    r.width_mm = 30;
    r.heights = {12.0, 12.0};
    t.roads.push_back(r);
    auto s = Sculpt::create({0, 0}, 10, 61, 41);
    // 300 tenths are 30 mm, well above both the track at 10 and the road at 12, so either would be
    // buried if the sculpt had the last word.
    s->tenths.assign(61 * 41, 300); // 30 mm everywhere
    t.sculpt = s;
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(at(*f, 10, 20), 10) << "the bed at rail height again";
    EXPECT_DOUBLE_EQ(at(*f, 30, 5), 12) << "the road pressed in again";
    // Node (50, 5) is 150 mm from the track and 200 mm from the road, out of reach of both.
    EXPECT_GT(at(*f, 50, 5), 20) << "the free ground keeps the sculpt";

    // A finished field lifted by 5 mm stands for one changed by hand; refit_ground works in place
    // and must bring track and road back to their own heights.
    HeightField edited = *f;
    for (double &h : edited.heights)
        if (!std::isnan(h))
            h += 5;
    refit_ground(l, edited);
    EXPECT_DOUBLE_EQ(at(edited, 10, 20), 10);
    EXPECT_DOUBLE_EQ(at(edited, 30, 5), 12);
}

TEST(GroundHeights, ProfileModeHoldsTrackBetweenEnvelopes) {
    Layout l = board_layout(600, 400);
    l.boards[0].free_edge = true; // the profile's ends keep their own heights
    add_track(l, "t", {0, 200}, {600, 200}, 10);
    Profile p;
    p.points = {{300, 0}, {300, 400}};
    // Each pair is a distance along the profile and a height: 80 mm at both ends and 0 at 200,
    // which is where the track crosses.
    p.heights = {{0, 80}, {200, 0}, {400, 80}};
    l.terrain.emplace().profiles.push_back(p);
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    for (std::size_t i = 5; i < 60; i += 10) {
        EXPECT_NEAR(at(*f, i, 20), 10, 1e-9) << "the corridor at column " << i;
        // Rows 12 and 28 are 80 mm to either side of the track.
        for (std::size_t j : {12u, 28u}) {
            // The slope begins where the 25 mm roadbed ends: 1.5 · 55 = 82.5 mm, so the ground
            // here must stay between −72.5 and 92.5.
            double slope = 1.5 * (80.0 - 25.0);
            EXPECT_LE(at(*f, i, j), 10 + slope + 1e-6) << i << ", " << j;
            EXPECT_GE(at(*f, i, j), 10 - slope - 1e-6) << i << ", " << j;
        }
    }
    // 50 mm along the profile its own height is 80 − 80 · 50 / 200 = 60, far above the track's 10.
    EXPECT_GT(at(*f, 30, 5), 30) << "the profile rises away from the valley";
}

TEST(GroundHeights, PortalFaceRoadBridgeAndFlatContour) {
    Layout l = board_layout(600, 300);
    add_track(l, "open", {0, 150}, {200, 150}, 0);
    l.nodes.push_back(test::node("far", 600, 150));
    // The tunnel starts at "openb", the node where the open track ends; sharing that id is what
    // puts a portal at x = 200.
    Edge tun = test::straight("tun", "openb", "far", {200, 150}, {600, 150});
    tun.tunnel = true;
    l.edges.push_back(tun);
    auto f = ground_heights(l);
    ASSERT_TRUE(f);
    // Node 21 is 10 mm past the face. 111 is the 91 mm over a tunnel at track height 0 (11 + 80)
    // plus 20.
    EXPECT_NEAR(at(*f, 21, 15), 111, 1e-9) << "just behind the face: 20 mm over the portal's top";
    EXPECT_EQ(at(*f, 16, 15), 0) << "the approach at track height";
    // The 1e300 is an extreme length in the portal's record: it must not turn into an infinite or
    // NaN height on the board.
    l.terrain.emplace().portals.push_back(Portal{"openb", 0, {}, {}, {}, 1e300, {}});
    auto cliff = ground_heights(l);
    ASSERT_TRUE(cliff) << "a cliff far past the boards stays bounded";
    EXPECT_TRUE(std::isfinite(at(*cliff, 21, 15)));

    Layout r = board_layout(600, 400);
    r.boards[0].free_edge = true;
    Terrain &t = r.terrain.emplace();
    Road road;
    road.points = {{0, 200}, {600, 200}};
    road.width_mm = 40;
    road.heights = {4.0, 4.0};
    // Names the road's first stretch, the one between points 0 and 1, as a bridge, so the ground
    // goes below it instead of up to it.
    road.bridges = {0};
    t.roads.push_back(road);
    Contour c;
    // The last point repeats the first, which is what closes the contour. Node (25, 9) at (250,
    // 90) lies inside the triangle, whose slanted side is at y = 125 there.
    c.points = {{100, 50}, {300, 50}, {300, 150}, {100, 50}};
    c.height_mm = 25;
    c.flat = true;
    t.contours.push_back(c);
    auto g = ground_heights(r);
    ASSERT_TRUE(g);
    EXPECT_DOUBLE_EQ(at(*g, 30, 20), -2) << "6 mm below a deck 4 mm up";
    EXPECT_DOUBLE_EQ(at(*g, 25, 9), 25) << "inside the closed flat contour";
    // Taking off the repeated point leaves an open line along two sides, and the node between them
    // is filled like other ground.
    r.terrain->contours[0].points.pop_back();
    g = ground_heights(r);
    EXPECT_LT(at(*g, 25, 9), 24.9) << "not closed: only its line is pinned";
}

TEST(GroundHeights, EveryTerrainRecordOnOneBoard) {
    // Every kind of terrain record at once (a frame profile, the skin, a
    // sculpt, stepped water, roads with bridges, portals): a ground with a
    // mesh, heights only where there is board.
    auto l = load_layout_file(std::string(CV_SAMPLES_DIR) + "/every_record.cv-layout.json");
    ASSERT_TRUE(l.ok()) << l.error();
    Board b = Board::rectangle("all", 1200, 1300);
    // Moves the board so that it spans −200 to 1000 by −200 to 1100, giving the records room on
    // the negative side as well.
    for (Vec2 &p : b.outline)
        p = p - Vec2{200, 200};
    l->boards.push_back(b);
    auto f = ground_heights(*l);
    ASSERT_TRUE(f);
    std::size_t finite = 0;
    for (double h : f->heights)
        finite += std::isfinite(h) ? 1 : 0;
    // More than half the nodes must carry a height; a field that was mostly NaN would pass the
    // checks before this one.
    EXPECT_GT(finite, f->heights.size() / 2);
    auto mesh = GroundMesh::build(*l, *f);
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->triangles.empty());
}

TEST(FitGround, EmbankmentCuttingAndUnusableFields) {
    Layout l;
    l.settings.scale = 87;
    add_track(l, "t", {0, 100}, {400, 100}, 30);
    HeightField f = flat_field(400, 200, 5, 0);
    // Changes the field in place and needs no board: the nodes to fit come from the field itself.
    fit_ground_to_track(l, f);
    EXPECT_DOUBLE_EQ(at(f, 40, 20 + 5), 30) << "within 25 mm of the centre line";
    // Row 20 is the centre line at y = 100. Seven rows out is 35 mm, 10 past the roadbed, so the
    // bank stands at 30 − 15 = 15; at 45 mm it would reach 30 − 30 = 0, the ground itself.
    EXPECT_NEAR(at(f, 40, 20 + 7), 15, 1e-9) << "35 mm out: 1.5 × 10 mm below the bed";
    EXPECT_DOUBLE_EQ(at(f, 40, 20 + 9), 0) << "45 mm out the ground stays";

    HeightField hill = flat_field(400, 200, 5, 70);
    fit_ground_to_track(l, hill);
    EXPECT_NEAR(at(hill, 40, 20 + 7), 30 + 15, 1e-9) << "a cutting with the same slope";

    HeightField broken = flat_field(400, 200, 5, 0);
    // No cell size means no positions. The field must come back unchanged, which plain equality
    // can show because it holds no NaN.
    broken.cell_mm = 0;
    HeightField before = broken;
    fit_ground_to_track(l, broken);
    EXPECT_EQ(broken, before);
    broken = flat_field(400, 200, 5, 0);
    broken.heights.pop_back();
    before = broken;
    fit_ground_to_track(l, broken);
    EXPECT_EQ(broken, before);
}

TEST(FitGround, AWallHidesTheTrack) {
    Layout l;
    l.settings.scale = 87;
    add_track(l, "t", {0, 100}, {400, 100}, 0);
    HeightField open = flat_field(400, 300, 5, 100);
    fit_ground_to_track(l, open);
    // The same field and track without a wall first: 1.5 · 35 = 52.5 mm, the value the wall has to
    // change.
    EXPECT_NEAR(at(open, 40, 32), 1.5 * (60 - 25), 1e-9) << "a cutting 60 mm out";
    Wall w;
    w.points = {{100, 150}, {300, 150}};
    l.terrain.emplace().walls.push_back(w);
    HeightField hidden = flat_field(400, 300, 5, 100);
    fit_ground_to_track(l, hidden);
    // Node (40, 32) is 10 mm behind the wall's middle. The way round an end is far longer than the
    // direct 60 mm, so the slope allows more height than 52.5.
    EXPECT_GT(at(hidden, 40, 32), 70) << "behind the wall the slope comes round its ends";
    EXPECT_NEAR(at(hidden, 40, 28), 1.5 * (40 - 25), 1e-9) << "in front of it as before";
}

TEST(FitGround, BridgesTunnelsAndPortals) {
    Layout l;
    l.settings.scale = 87;
    add_track(l, "b", {0, 50}, {400, 50}, 2);
    l.edges.back().bridge = true;
    add_track(l, "hi", {0, 150}, {400, 150}, 10);
    l.edges.back().bridge = true;
    HeightField f = flat_field(400, 300, 5, 0);
    fit_ground_to_track(l, f);
    // 2 − 4 = −2, so ground at 0 would touch the deck and is lowered. The other bridge, at 10,
    // leaves 6 mm above the ground and changes nothing.
    EXPECT_DOUBLE_EQ(at(f, 40, 10), -2) << "4 mm deck below a bridge 2 mm up";
    EXPECT_DOUBLE_EQ(at(f, 40, 30), 0) << "10 mm up the ground stays";

    Layout t;
    t.settings.scale = 87;
    add_track(t, "open", {0, 150}, {200, 150}, 0);
    t.nodes.push_back(test::node("openb2", 600, 150));
    // Starting at "openb" ties the tunnel to the open track, so x = 200 becomes its portal.
    Edge tun = test::straight("tun", "openb", "openb2", {200, 150}, {600, 150});
    tun.tunnel = true;
    t.edges.push_back(tun);
    HeightField g = flat_field(600, 300, 5, 0);
    fit_ground_to_track(t, g);
    // Column 100 is x = 500, well inside the tunnel, right over its centre line.
    EXPECT_DOUBLE_EQ(at(g, 100, 30), 91) << "track + 11 + 80 over the tunnel";
    EXPECT_LT(at(g, 100, 30 + 20), 91) << "falling away beside it";
    // Column 38 is x = 190, 10 mm before the face; the cover over the tunnel must not spill onto
    // the open track.
    EXPECT_LE(at(g, 38, 30), 0) << "the approach stays at the portal's height";
}

TEST(LevelRoads, RoadBandTrackAndSquares) {
    Layout l;
    l.settings.scale = 87;
    Terrain &t = l.terrain.emplace();
    Road r;
    r.points = {{0, 100}, {400, 100}};
    r.width_mm = 30;
    r.heights = {20.0, 20.0};
    t.roads.push_back(r);
    HeightField f = flat_field(400, 200, 10, 0);
    // Node (5, 5) has no height, and levelling must leave it without one.
    f.heights[5 + 5 * f.nx] = NAN;
    level_roads_and_squares(l, f);
    EXPECT_DOUBLE_EQ(at(f, 20, 12), 20) << "20 mm from the centre, within 15 + 10";
    EXPECT_DOUBLE_EQ(at(f, 20, 13), 0) << "30 mm out";
    EXPECT_TRUE(std::isnan(at(f, 5, 5)));

    // The track crosses the road at (200, 100) at height 0.
    add_track(l, "x", {200, 0}, {200, 200}, 0);
    Square s;
    // The square begins at y = 150, outside the road's band, which ends 25 mm from its centre at y
    // = 125, so the two do not compete.
    s.outline = {{250, 150}, {390, 150}, {390, 195}, {250, 195}};
    s.level_mm = 8;
    l.terrain->squares.push_back(s);
    l.terrain->roads[0].heights = {40.0, 40.0}; // 30 mm or more over the track: no crossing
    HeightField g = flat_field(400, 200, 10, 50);
    level_roads_and_squares(l, g);
    // 40 − 7 = 33 where road and roadbed overlap. Column 30 is 100 mm away from the track, and
    // there the road keeps its full 40.
    EXPECT_DOUBLE_EQ(at(g, 20, 10), 33) << "over the roadbed: 7 mm below the road";
    EXPECT_DOUBLE_EQ(at(g, 30, 10), 40);
    EXPECT_DOUBLE_EQ(at(g, 30, 17), 8);

    HeightField bad = flat_field(400, 200, 10, 0);
    bad.heights.pop_back();
    HeightField before = bad;
    level_roads_and_squares(l, bad);
    EXPECT_EQ(bad, before);
}

TEST(GridKernels, SearchesAndDensify) {
    grid::Frame g{{0, 0}, 10, 11, 11};
    std::vector<double> v(g.size(), 0.0);
    EXPECT_EQ(grid::nodes_within(g, v, 20, 30, 0), (std::vector<std::size_t>{2 + 3 * 11}));
    // A radius of zero still finds one node, the nearest: x = 23 goes to column 2, and with row 3
    // that is index 2 + 3 · 11.
    EXPECT_EQ(grid::nodes_within(g, v, 23, 30, 0), (std::vector<std::size_t>{2 + 3 * 11}));
    EXPECT_TRUE(grid::nodes_within(g, v, 500, 30, 20).empty());
    EXPECT_TRUE(grid::nodes_within(g, v, NAN, 30, 20).empty());
    // The search with radius zero does not move on to a neighbour when its nearest node is NaN; it
    // comes back empty.
    v[2 + 3 * 11] = NAN;
    EXPECT_TRUE(grid::nodes_within(g, v, 20, 30, 0).empty()) << "a node without a number";
    std::vector<std::uint8_t> mask(g.size(), 1);
    // The node and its four neighbours at 10 mm; the diagonal ones are about 14.1 mm away. This
    // search goes by the mask, so the NaN left in `v` does not matter.
    EXPECT_EQ(grid::marked_nodes_within(g, mask, 20, 30, 10).size(), 5u);

    grid::Frame h{{0, 0}, 20, 11, 11};
    auto d = grid::densify_half_cell(h, {{0, 0}, {100, 0}});
    // Half of the 20 mm cell is 10 mm, so 100 mm gives ten steps and eleven points with both ends.
    ASSERT_EQ(d.size(), 11u);
    EXPECT_EQ(d[1], (Vec2{10, 0}));
    EXPECT_EQ(d.back(), (Vec2{100, 0}));

    std::vector<grid::FeatureSegment> segs;
    grid::push_ring_segments(h, {{0, 0}, {20, 0}, {20, 20}}, 5, segs);
    // Three points give three segments, as the ring closes itself. The ends are in cells and not
    // millimetres: (20, 20) at a 20 mm cell becomes (1, 1).
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[2].a, (Vec2{1, 1}));
    EXPECT_EQ(segs[2].b, (Vec2{0, 0}));
}

TEST(GridKernels, SkinOperatorIsSymmetric) {
    // A 3 × 3 grid, all nodes neighbours by rows and columns; the centre
    // and one edge free.
    std::size_t n = 9;
    // nb[k] holds up to four neighbours and deg[k] says how many of them count: corner 0 has nodes
    // 1 and 3, the centre 4 has 3, 5, 1 and 7.
    std::vector<std::array<std::size_t, 4>> nb(n);
    std::vector<std::uint8_t> deg(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t i = k % 3, j = k / 3;
        if (i > 0)
            nb[k][deg[k]++] = k - 1;
        if (i < 2)
            nb[k][deg[k]++] = k + 1;
        if (j > 0)
            nb[k][deg[k]++] = k - 3;
        if (j < 2)
            nb[k][deg[k]++] = k + 3;
    }
    std::vector<std::uint8_t> free(n, 0);
    free[4] = free[1] = 1;
    std::vector<double> x(n, 0.0), y(n, 0.0);
    // Each vector has a single 1, so applying the operator reads off one column of its matrix.
    // ax[1] is then entry (1, 4) and ay[4] entry (4, 1), which must be equal for a symmetric
    // operator.
    x[4] = 1, y[1] = 1;
    auto ax = grid::skin_operator(x, nb, deg, free, 0.3);
    auto ay = grid::skin_operator(y, nb, deg, free, 0.3);
    EXPECT_NEAR(ax[1], ay[4], 1e-12);
    EXPECT_EQ(ax[0], 0) << "not free";
    std::vector<double> c(n, 7.0);
    for (double v : grid::skin_operator(c, nb, deg, free, 0.3))
        EXPECT_NEAR(v, 0, 1e-12) << "a constant has no bending and no stretch";
}

} // namespace
} // namespace cv
