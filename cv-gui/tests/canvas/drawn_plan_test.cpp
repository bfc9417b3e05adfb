/*
 * Checks how a layout becomes the drawn plan: the sampled path of an edge, the picking of pieces
 * and nodes near a point, the mapping between plan and screen, and the tables that a refresh
 * derives. The path and mapping tests build small geometries by hand and compare exact numbers.
 * The plan tests refresh a DrawnPlan from a layout, and its filters or turnout rails are then
 * worked out in a separate call that relies on that refresh. Two long sequences edit one layout
 * step by step and compare the plan kept through every edit with one built from nothing. In both,
 * StampedPaths remembers the path of each stamp from the first step to the last.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/mapping.hpp"
#include "app/canvas/view/node_pick.hpp"
#include "app_fixture.hpp"
#include "plan_app.hpp"
#include "plan_fixture.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui {
namespace {

using namespace test::plans;

// NaN stands in the tests for a coordinate, a length position, a slice bound and a pick radius. As
// it compares false with everything, each of these needs a defined outcome.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The length is passed apart from the geometry, so that a test can let the nominal length differ
// from the drawn one. The end nodes stay unset, as a path is built here from geometry and length
// alone.
Edge with_geometry(Geometry g, double length_mm) {
    Edge e;
    e.id = "e";
    e.geometry = std::move(g);
    e.length_mm = length_mm;
    return e;
}

// Lengths along a path are nominal millimetres, not chord lengths: the last entry is the edge's
// length_mm, and point_at takes positions on that scale.
TEST(PiecePath, SamplesAndNominalLengths) {
    // A straight's two points carry the nominal length whatever its chord.
    auto s = PiecePath::from_edge(with_geometry(Straight{{0, 0}, {100, 0}}, 94.2));
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.lengths, (std::vector<double>{0, 94.2}));
    EXPECT_EQ(s.total, 94.2);

    // 565.49 mm of arc: ceil(/4) = 142 segments; a tiny arc still two.
    auto a = PiecePath::from_edge(with_geometry(Arc{{0, 360}, 360, 0, 90}, 565.49));
    EXPECT_EQ(a.points.size(), 143u);
    // The last length has to land on the nominal value and not on the sum of 142 chords, which
    // would come out a little short.
    EXPECT_DOUBLE_EQ(a.lengths.back(), 565.49);
    // 0.63 / 4 rounds up to one segment, so the minimum of two applies, which makes three points.
    EXPECT_EQ(PiecePath::from_edge(with_geometry(Arc{{0, 360}, 360, 0, 0.1}, 0.63)).points.size(),
              3u);

    // A polyline of 180 mm of chords stands for 200 mm.
    auto p = PiecePath::from_edge(with_geometry(Polyline{{{0, 0}, {90, 0}, {180, 0}}}, 200));
    // Each 90 mm chord is scaled by 200 / 180 and so counts as 100 mm.
    EXPECT_EQ(p.lengths, (std::vector<double>{0, 100, 200}));
    EXPECT_EQ(p.point_at(200), (Vec2{180, 0}));
    // Position 50 is half of the first segment's nominal 100 mm, hence half of its 90 mm chord: x
    // = 45.
    EXPECT_EQ(p.point_at(50), (Vec2{45, 0}));
    // Positions outside 0 to 200 are held at the nearer end, and NaN falls back to the start.
    EXPECT_EQ(p.point_at(-5), (Vec2{0, 0}));
    EXPECT_EQ(p.point_at(205), (Vec2{180, 0}));
    EXPECT_EQ(p.point_at(kNaN), (Vec2{0, 0}));
}

// Here the chords add up to the nominal 400 mm, so a position along the path is simply its x.
TEST(PiecePath, SlicesInEitherOrder) {
    auto p =
        PiecePath::from_edge(with_geometry(Polyline{{{0, 0}, {100, 0}, {200, 0}, {400, 0}}}, 400));
    EXPECT_EQ(p.slice(300, 100), p.slice(100, 300));
    // The two bounds are interpolated and the path's own vertices between them are kept, here the
    // one at 200. The result runs from the lower bound to the higher one even when they are given
    // the other way round.
    EXPECT_EQ(p.slice(300, 100), (std::vector<Vec2>{{100, 0}, {200, 0}, {300, 0}}));
    EXPECT_EQ(p.slice(0, p.total), p.points);
    // Bounds past the ends are cut to 0 and 400, which gives back all the points.
    EXPECT_EQ(p.slice(-50, 1e9), p.points);
    // A NaN bound gives way to the other one.
    EXPECT_EQ(p.slice(kNaN, 150), (std::vector<Vec2>{{150, 0}, {150, 0}}));
    // A slice of no length still has two points, which coincide, so a caller that expects a line
    // gets one.
    EXPECT_EQ(p.slice(50, 50).size(), 2u);
}

// The distance is measured in the plan, while the place along the path is given on the nominal
// scale.
TEST(PiecePath, DistanceAlongTheNominalLength) {
    auto p = PiecePath::from_edge(with_geometry(Straight{{0, 0}, {100, 0}}, 200));
    auto d = p.distance_to({25, 10});
    EXPECT_DOUBLE_EQ(d.distance, 10);
    // The foot of the perpendicular lies at 25 of the 100 mm chord; with a nominal length of 200
    // that is 50 along.
    EXPECT_DOUBLE_EQ(d.along, 50);
    // The point lies before the start, so the distance is the one to the end point (0, 0): a
    // 30-40-50 triangle.
    EXPECT_DOUBLE_EQ(p.distance_to({-30, 40}).distance, 50);

    // A path of one point has no segment to measure against. It is infinitely far from everything,
    // even from its own point, and therefore cannot be picked.
    PiecePath one{{{5, 5}}, {0}, 0};
    EXPECT_EQ(one.distance_to({5, 5}).distance, kInf);
    PiecePath none;
    EXPECT_EQ(none.distance_to({0, 0}).distance, kInf);
    // A path without points answers with a default point and an empty slice.
    EXPECT_EQ(none.point_at(3), (Vec2{}));
    EXPECT_TRUE(none.slice(0, 1).empty());
}

// Seen from (50, 0) the paths lie at 10, 10, 2, infinity and 6 mm, in the order of the list. The
// cases below follow from these distances.
TEST(PiecePath, NearestPieceRules) {
    std::vector<PiecePath> paths{
        PiecePath::from_edge(with_geometry(Straight{{0, 10}, {100, 10}}, 100)),
        PiecePath::from_edge(with_geometry(Straight{{0, -10}, {100, -10}}, 100)),
        PiecePath::from_edge(with_geometry(Straight{{0, 2}, {100, 2}}, 100)),
        PiecePath{{{50, 0}}, {0}, 0}, // one point: never picked
        PiecePath::from_edge(with_geometry(Straight{{0, 6}, {100, 6}}, 100)),
    };
    // An empty flag list lets every path be picked, and a path past the end of a shorter list is
    // pickable as well. The expected values are indices into paths, with nullopt for no hit.
    struct Case {
        std::vector<std::uint8_t> pickable;
        double radius;
        std::optional<std::size_t> nearest, first;
    } cases[] = {
        {{}, 20, 2, 0},
        {{1, 1, 0}, 20, 4, 0},       // 2 not pickable; 4 lies beyond the list
        {{0, 1, 0, 1, 0}, 20, 1, 1}, // only 1 left
        {{1, 1, 0, 1, 0}, 10, 0, 0}, // equal distances: the lower index
        {{}, 1.9, std::nullopt, std::nullopt},
        {{}, kNaN, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // nearest_piece looks for the smallest distance, first_piece_within for the lowest index
        // inside the radius. In the first case they differ: path 2 is nearest at 2 mm, but path 0
        // at 10 mm already lies within 20. The radius is inclusive, as the case with radius 10
        // shows.
        auto n = view::nearest_piece(paths, c.pickable, {50, 0}, c.radius);
        auto f = view::first_piece_within(paths, c.pickable, {50, 0}, c.radius);
        EXPECT_EQ(n ? std::optional(n->index) : std::nullopt, c.nearest) << c.radius;
        EXPECT_EQ(f ? std::optional(f->index) : std::nullopt, c.first) << c.radius;
    }
    // Without flags the hit is path 2. Its nominal length equals its chord, so the place along it
    // is the x of the point.
    auto hit = view::nearest_piece(paths, {}, {50, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->distance, 2);
    EXPECT_DOUBLE_EQ(hit->along, 50);
}

// The paths' boxes only spare the measuring: with them every pick is the
// one without them, on the plan's paths, on an arc, on a path with NaN
// points, at the radius's edge and past it.
TEST(PiecePath, PicksWithTheBoundsAreThoseWithout) {
    Layout l = pieces_layout();
    add_node(l, "a0", {0, 100});
    add_node(l, "a1", {100, 200});
    // The straight only supplies the ends and the source; its geometry and length are replaced
    // below.
    Edge arc = straight("a", "a0", "a1", {0, 100}, {100, 200}, 3);
    // Starting at 180 degrees and sweeping -90, the arc runs from (0, 100) to (100, 200), the
    // places of a0 and a1. A quarter of a circle of radius 100 is 50 pi long.
    arc.geometry = Arc{{100, 100}, 100, 180, -90};
    arc.length_mm = 50 * std::numbers::pi;
    l.edges.push_back(arc);
    // The end's NaN coordinate reaches the path's points, so the box of this path must neither
    // hide a hit nor add one.
    Edge nan = straight("x", "n5", "a1", {300, 200}, {kNaN, 200}, 4);
    l.edges.push_back(nan);
    DrawnPlan d;
    d.refresh(l, 1);
    // The boxes are matched to the paths by index, so there has to be one for each path.
    ASSERT_EQ(d.pick_bounds().size(), d.paths.size());
    // One flag for each of the seven paths, five of the pieces plan plus the two added here; only
    // path 1 is barred.
    const std::vector<std::uint8_t> pickable{1, 0, 1, 1, 1, 1, 1};
    int hits = 0;
    // The grid's coordinates are multiples of 7.5, which a double holds exactly. They pass through
    // 0 and 300, so points fall right on the track, and others lie exactly 7.5 or 15 mm from it,
    // where a box test that excludes its edge would lose a hit.
    for (double x = -30; x <= 330; x += 7.5)
        for (double y = -30; y <= 230; y += 7.5)
            for (double r : {0.0, 2.5, 7.5, 15.0, 40.0, kInf, kNaN})
                for (const auto &flags : {std::vector<std::uint8_t>{}, pickable}) {
                    const Vec2 p{x, y};
                    const auto first = view::first_piece_within(d.paths, flags, p, r);
                    EXPECT_EQ(view::first_piece_within(d.paths, flags, p, r, d.pick_bounds()), first)
                        << x << ", " << y << " r " << r;
                    EXPECT_EQ(view::nearest_piece(d.paths, flags, p, r, d.pick_bounds()),
                              view::nearest_piece(d.paths, flags, p, r))
                        << x << ", " << y << " r " << r;
                    // Two empty results are equal as well, so the hits are counted to show that
                    // the comparison covered real picks.
                    hits += first.has_value();
                }
    EXPECT_GT(hits, 100);
    // Exactly at the radius: a point 10 mm off the first straight.
    EXPECT_TRUE(view::first_piece_within(d.paths, {}, {50, 10}, 10, d.pick_bounds()));
}

TEST(ScreenMapping, PlanToScreenAndBack) {
    // A plan point's offset from the first member is scaled by the second and added to the third.
    // For x that is 100 + (15 - 10) * 2 = 110, for y 50 + (10 - 20) * 2 = 30; y is not turned
    // over.
    view::Mapping m{{10, 20}, 2.0f, {100, 50}};
    EXPECT_EQ(view::to_screen(m, {15, 10}), (view::ScreenPoint{110, 30}));
    EXPECT_EQ(view::to_plan(m, {110, 30}), (Vec2{15, 10}));
    // Far from (0, 0) the difference keeps its fraction.
    view::Mapping far{{1e9, -1e9}, 1.0f, {0, 0}};
    // Near 1e9 neighbouring floats are 64 apart, so the subtraction has to happen in double before
    // the result is narrowed. Narrowing first would lose the 0.25 and the 0.5.
    EXPECT_EQ(view::to_screen(far, {1e9 + 0.25, -1e9 + 0.5}), (view::ScreenPoint{0.25f, 0.5f}));
}

// A refresh is skipped when its key is unchanged. The key covers more than the revision number: a
// new sum of lengths or a new layout name also forces a rebuild.
TEST(DrawnPlan, RebuildsOnlyOnANewKey) {
    Layout l = pieces_layout();
    DrawnPlan d;
    d.refresh(l, 1);
    d.refresh(l, 1);
    EXPECT_EQ(d.rebuilds, 1u);
    EXPECT_EQ(d.paths.size(), 5u);
    l.edges[0].length_mm += 1; // same revision, new length sum
    d.refresh(l, 1);
    EXPECT_EQ(d.rebuilds, 2u);
    // The rebuilt path has the new length, 100 + 1, so the second rebuild did not hand back the
    // old path.
    EXPECT_EQ(d.paths[0].total, 101);
    d.refresh(l, 2);
    // The revision stays at 2 here. The fourth rebuild counted below comes from the name alone,
    // the third from the new revision.
    l.name = "renamed";
    d.refresh(l, 2);
    EXPECT_EQ(d.rebuilds, 4u);

    // Without edges every call rebuilds; the extent is the default square.
    Layout empty;
    DrawnPlan e;
    e.refresh(empty, 0);
    e.refresh(empty, 0);
    EXPECT_EQ(e.rebuilds, 2u);
    EXPECT_EQ(e.extent_min, (Vec2{0, 0}));
    EXPECT_EQ(e.extent_max, (Vec2{1000, 1000}));
}

// Everything a rebuild derives, field by field, so that a difference names
// the field. The turnouts' rails are built in both first.
void expect_same_drawn(DrawnPlan a, DrawnPlan b, const Layout &l, const std::string &edit) {
    SCOPED_TRACE(edit);
    // Both plans are copies, so building the rails here leaves the caller's kept plan as it was,
    // and the next refresh starts from what a refresh alone produced.
    a.build_turnouts(l);
    b.build_turnouts(l);
    EXPECT_EQ(a.paths, b.paths);
    EXPECT_EQ(a.path_bounds, b.path_bounds);
    EXPECT_EQ(a.path_edges, b.path_edges);
    // Comparing with the layout itself shows that the edges the plan keeps are the current ones,
    // which the comparison of the two plans would not show if both were behind.
    EXPECT_EQ(a.path_edges, l.edges);
    EXPECT_EQ(a.path_group, b.path_group);
    EXPECT_EQ(a.joints, b.joints);
    EXPECT_EQ(a.tunnel_stretches, b.tunnel_stretches);
    EXPECT_EQ(a.turnout_marks, b.turnout_marks);
    EXPECT_EQ(a.turnout_piece, b.turnout_piece);
    EXPECT_EQ(a.turnout_rails, b.turnout_rails);
    EXPECT_EQ(a.turnout_leg_edges, b.turnout_leg_edges);
    EXPECT_EQ(a.turnout_sleepers, b.turnout_sleepers);
    EXPECT_EQ(a.edge_in_turnout, b.edge_in_turnout);
    EXPECT_EQ(a.extent_min, b.extent_min);
    EXPECT_EQ(a.extent_max, b.extent_max);
    EXPECT_EQ(a.edge_level_id, b.edge_level_id);
    EXPECT_EQ(a.level_count, b.level_count);
    EXPECT_EQ(a.node_index, b.node_index);
    EXPECT_EQ(a.first_end, b.first_end);
    EXPECT_EQ(a.gauge_mm, b.gauge_mm);
    // The tables the next rebuild follows.
    EXPECT_EQ(a.edge_nodes_, b.edge_nodes_);
    EXPECT_EQ(a.edge_index_, b.edge_index_);
    EXPECT_EQ(a.end_at_, b.end_at_);
    EXPECT_EQ(a.node_ends_, b.node_ends_);
    EXPECT_EQ(a.joint_at_, b.joint_at_);
    // Only the ids and places of the indexed nodes are compared; a difference in another node
    // field does not fail the check.
    auto id_and_place = [](const std::vector<Node> &nodes) {
        std::vector<std::pair<std::string, Vec3>> out;
        for (const Node &n : nodes)
            out.emplace_back(n.id, n.pos);
        return out;
    };
    EXPECT_EQ(id_and_place(a.indexed_nodes_), id_and_place(b.indexed_nodes_));
}

// The kept track layer takes a path of the same stamp for the same points:
// a stamp seen before always comes with the path it came with, and no two
// paths of a plan share one.
class StampedPaths {
  public:
    // Called once after every refresh, with the same object throughout, since each call adds to
    // the memory of the stamps seen.
    void expect_sound(const DrawnPlan &d, const std::string &edit) {
        SCOPED_TRACE(edit);
        ASSERT_EQ(d.path_stamps.size(), d.paths.size());
        // Holds the stamps of this one call; a failed insert means that two paths of the plan
        // share a stamp.
        std::set<std::uint64_t> now;
        for (std::size_t i = 0; i < d.paths.size(); ++i) {
            const std::uint64_t stamp = d.path_stamp(i);
            // Zero is ruled out as the stamp of a path.
            EXPECT_NE(stamp, 0u) << i;
            EXPECT_TRUE(now.insert(stamp).second) << i;
            // try_emplace stores the path only when the stamp is new. Otherwise it returns the
            // entry from the earlier call, and the path must still equal that one.
            auto [seen, fresh] = paths_.try_emplace(stamp, d.paths[i]);
            if (!fresh) {
                EXPECT_EQ(seen->second, d.paths[i]) << "edge " << i;
            }
        }
    }

  private:
    // Entries are never removed, so a stamp given out again many steps later, after its first path
    // is gone, is caught too.
    std::map<std::uint64_t, PiecePath> paths_;
};

// The pieces plan with a tunnel, the turnout beside it and a library piece.
Layout mixed_plan() {
    Layout l = pieces_layout();
    l.edges[2].tunnel = true;
    Layout t = turnout_layout();
    // Prefixing the ids keeps the turnout's nodes apart from the n0 to n5 of the pieces plan, and
    // the shift by 500 keeps the two tracks from touching.
    for (Node &n : t.nodes) {
        n.id = "w" + n.id;
        n.pos.y -= 500;
    }
    // The edges have to follow the renamed and shifted nodes. Their own ids stay, because the
    // turnout's legs refer to them.
    for (Edge &e : t.edges) {
        e.a = "w" + e.a;
        e.b = "w" + e.b;
        if (auto *s = std::get_if<Straight>(&e.geometry)) {
            s->from.y -= 500;
            s->to.y -= 500;
        } else if (auto *a = std::get_if<Arc>(&e.geometry)) {
            a->centre.y -= 500;
        }
    }
    // The turnout names its node by id, so it needs the prefixed name as well.
    t.turnouts[0].node = "wn0";
    l.nodes.insert(l.nodes.end(), t.nodes.begin(), t.nodes.end());
    // Appending leaves the pieces plan's edges at indices 0 to 4, which the steps of the tests
    // address directly.
    l.edges.insert(l.edges.end(), t.edges.begin(), t.edges.end());
    l.turnouts = t.turnouts;
    return l;
}

// The mixed plan between two chains of 150 edges each: long enough that
// its lists lie in many of the undo steps' chunks.
Layout long_mixed_plan() {
    Layout l = mixed_plan();
    for (const char *side : {"front", "back"}) {
        Layout c = test::chain(150);
        // The chains lie 2000 mm to either side, clear of the mixed plan, whose turnout sits
        // around -500.
        const double y = side[0] == 'f' ? 2000 : -2000;
        for (Node &n : c.nodes) {
            n.id = std::string(side) + n.id;
            n.pos.y += y;
        }
        for (Edge &e : c.edges) {
            e.id = std::string(side) + e.id;
            e.a = std::string(side) + e.a;
            e.b = std::string(side) + e.b;
            // The two shifts differ by 300, twice the number of edges in a chain, to keep the
            // source indices of one chain from running into the other's.
            e.source.index += side[0] == 'f' ? 100 : 400;
            // std::get throws for another geometry, so this relies on a chain consisting of
            // straights only.
            std::get<Straight>(e.geometry).from.y += y;
            std::get<Straight>(e.geometry).to.y += y;
        }
        const bool front = side[0] == 'f';
        // The front chain goes before the mixed plan in both lists. This moves the mixed plan's
        // edges away from the start, and an edit to them changes the middle of a long list.
        l.nodes.insert(front ? l.nodes.begin() : l.nodes.end(), c.nodes.begin(), c.nodes.end());
        l.edges.insert(front ? l.edges.begin() : l.edges.end(), c.edges.begin(), c.edges.end());
    }
    return l;
}

// The parameter picks the plan: false for the mixed plan alone, true for the one between the
// chains.
class DrawnPlanEdits : public test::PlanAppTest, public ::testing::WithParamInterface<bool> {};

// After each edit the kept drawn plan, refreshed as the canvas does (with
// the session's layout, whose shared chunks tell the edges the edit left),
// equals one built from nothing: a path kept for an unchanged edge is
// never stale. On the mixed plan alone and between two long chains.
TEST_P(DrawnPlanEdits, RefreshAfterAnEditEqualsAFreshBuild) {
    App &a = with(GetParam() ? long_mixed_plan() : mixed_plan());
    auto move = [](std::vector<std::string> edges, double dx, double dy) {
        edit::Move m;
        m.edges = std::move(edges);
        m.dx = dx;
        m.dy = dy;
        m.strand = false;
        return edit::EditCommand(m);
    };
    auto remove = [](std::string id) {
        edit::Delete d;
        d.edges = {std::move(id)};
        return edit::EditCommand(d);
    };
    edit::AddPiece add;
    add.system = std::string(kDefaultSystem);
    add.part_no = "24188";
    add.pose = Pose{{-400, 300}, 30};
    // Turns any result into the text that a step returns, so that commands, undo and redo can
    // share one signature.
    auto said = [](const auto &r) { return r.ok() ? std::string() : r.error(); };
    // Edits the layout directly through the session, for changes made without a command, and then
    // calls layout_changed itself. It takes a plain function pointer, so the lambdas passed to it
    // must not capture anything. Such a change can be undone like a command, as the step that
    // undoes the repeated id shows.
    auto change = [&a](void (*edit)(Layout &)) {
        const bool ok = a.session
                            .change("Change", edit::Guard::exempt,
                                    [edit](Layout &x) -> Status {
                                        edit(x);
                                        return {};
                                    })
                            .ok();
        a.layout_changed();
        return ok ? std::string() : std::string("not changed");
    };
    struct Step {
        std::string name;
        std::function<std::string()> run; // the error; empty on success
    };
    edit::Unjoin cut;
    cut.edges = {"t1"};
    // Puts the A end of t1 back on the B end of s2, the joint that the unjoin before it opens.
    const edit::Join join{{"s2", End::B}, {"t1", End::A}};
    // The order matters: each step starts from the layout the one before left, and undo and redo
    // act on the history built up so far. A step moved or left out changes what the later ones
    // undo. The ids of the first and last edge are read when their step runs, so they name
    // different edges in the short and the long plan.
    const std::vector<Step> steps = {
        {"unjoin a piece", [&] { return said(a.apply(edit::EditCommand(cut))); }},
        {"join it again", [&] { return said(a.apply(edit::EditCommand(join))); }},
        {"move one piece", [&] { return said(a.apply(move({"t1"}, 5, 2))); }},
        {"undo the move", [&] { return said(a.undo()); }},
        {"redo the move", [&] { return said(a.redo()); }},
        {"move the turnout", [&] { return said(a.apply(move({"w.1", "w.2"}, 0, 40))); }},
        {"delete an edge in the middle", [&] { return said(a.apply(remove("s2"))); }},
        {"add a library piece", [&] { return said(a.apply(edit::EditCommand(add))); }},
        {"delete the turnout's leg", [&] { return said(a.apply(remove("w.2"))); }},
        {"undo the delete", [&] { return said(a.undo()); }},
        {"undo the add", [&] { return said(a.undo()); }},
        {"undo the first delete", [&] { return said(a.undo()); }},
        {"redo it", [&] { return said(a.redo()); }},
        {"delete the first edge", [&] { return said(a.apply(remove(a.layout().edges.front().id))); }},
        {"delete the last edge", [&] { return said(a.apply(remove(a.layout().edges.back().id))); }},
        {"undo the last delete", [&] { return said(a.undo()); }},
        {"undo the first", [&] { return said(a.undo()); }},
        {"reshape a flex", [&] {
             // Only the drawn end moves; length_mm and the node stay as they were. A path kept
             // because the edge's id and length match would be stale here.
             return change([](Layout &x) {
                 for (Edge &e : x.edges)
                     if (e.id == "f2")
                         std::get<Straight>(e.geometry).to.x += 12;
             });
         }},
        {"delete a flex piece", [&] { return said(a.apply(remove("f2"))); }},
        {"undo the flex's delete", [&] { return said(a.undo()); }},
        {"delete the turnout's piece", [&] {
             edit::Delete d;
             d.edges = {"w.1", "w.2"};
             return said(a.apply(edit::EditCommand(d)));
         }},
        {"undo the turnout's delete", [&] { return said(a.undo()); }},
        {"delete several apart at once", [&] {
             // The two edges are not neighbours, so the paths between them move up by one place
             // and those behind them by two.
             edit::Delete d;
             d.edges = {"s1", "f1"};
             return said(a.apply(edit::EditCommand(d)));
         }},
        {"undo the several", [&] { return said(a.undo()); }},
        {"redo the several", [&] { return said(a.redo()); }},
        {"undo them again", [&] { return said(a.undo()); }},
        // The index of edge ids is followed only while every id is once.
        {"repeat an id", [&] {
             // After this two edges are called s2, and a lookup by id can no longer tell them
             // apart. The next steps delete and undo in that state.
             return change([](Layout &x) {
                 for (Edge &e : x.edges)
                     if (e.id == "f2")
                         e.id = "s2";
             });
         }},
        {"delete past the repeated id", [&] { return said(a.apply(remove("w.2"))); }},
        {"undo the delete past it", [&] { return said(a.undo()); }},
        {"undo the repeat", [&] { return said(a.undo()); }},
        {"delete after the ids are once again", [&] { return said(a.apply(remove("t1"))); }},
        {"undo that", [&] { return said(a.undo()); }},
        // The tunnel stretches follow a delete while there are no portals
        // (a portal's reach the edges at its node): f2 put in a tunnel from
        // where it meets the open f1.
        {"a portal into a tunnel", [&] {
             return change([](Layout &x) {
                 Portal p;
                 p.shift_mm = -20;
                 for (Edge &e : x.edges)
                     if (e.id == "f2") {
                         e.tunnel = true;
                         p.node = e.a;
                     }
                 // The terrain is optional and has to exist before a portal can be added. emplace
                 // also replaces a terrain that is already there.
                 x.terrain.emplace();
                 x.terrain->portals.push_back(p);
             });
         }},
        {"delete away from the portal", [&] { return said(a.apply(remove("t1"))); }},
        {"undo it", [&] { return said(a.undo()); }},
        {"delete the open flex at the portal (the tunnel's cut goes)",
         [&] { return said(a.apply(remove("f1"))); }},
        {"and undo it", [&] { return said(a.undo()); }},
        {"the portal gone", [&] { return change([](Layout &x) { x.terrain.reset(); }); }},
        {"delete the tunnel piece after it", [&] { return said(a.apply(remove("t1"))); }},
        {"undo the tunnel's delete", [&] { return said(a.undo()); }},
    };
    // The third argument is a function, so the shared layout is fetched only when refresh asks for
    // it. The fresh plan below is built without it and has nothing kept to start from.
    auto refresh = [&](DrawnPlan &d) {
        d.refresh(a.layout(), a.layout_revision, [&a] { return edit::shared_layout(a.session); });
    };
    refresh(a.drawn);
    // Read after the opening refresh, so the count at the end covers the steps alone.
    const std::uint64_t first = a.drawn.rebuilds;
    StampedPaths stamps;
    stamps.expect_sound(a.drawn, "opened");
    for (const Step &s : steps) {
        const std::string error = s.run();
        // A step that failed would leave the wrong layout for all the later ones, so the test
        // stops here.
        ASSERT_EQ(error, "") << s.name;
        refresh(a.drawn);
        // New in every round, so it cannot take over anything from an earlier layout.
        DrawnPlan fresh;
        fresh.refresh(a.layout(), a.layout_revision);
        expect_same_drawn(a.drawn, fresh, a.layout(), s.name);
        stamps.expect_sound(a.drawn, s.name);
    }
    // Every step has to cause exactly one rebuild; a refresh skipped by an unchanged key would
    // show up here.
    EXPECT_EQ(a.drawn.rebuilds, first + steps.size());
}

// Bool() runs the fixture with false and with true, and the names tell the runs apart in the
// test's output.
INSTANTIATE_TEST_SUITE_P(Plans, DrawnPlanEdits, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Long" : "Short"; });

// Edges taken out, put in and reordered straight in the lists, as no
// command does: the kept paths move within their lists when the rest keep
// their order, and are found by id otherwise; a repeated id keeps only its
// first edge's path. Changes of shapes and places alone keep the pieces and
// mark anew only the joints and tunnels they reach; anything more builds
// them all. Each step starts from the kept plan of the one before.
TEST(DrawnPlan, KeptPathsFollowEdgesThatCameWentOrMoved) {
    // Stays untouched, so that steps can return to the start or take single edges and nodes back
    // from it.
    const Layout base = mixed_plan();
    // Works on a copy and shifts only the drawn straight. The edge's nodes stay where they are,
    // and an edge that is not a straight makes std::get throw.
    auto moved = [](Edge e, double dy) {
        auto &s = std::get<Straight>(e.geometry);
        s.from.y += dy;
        s.to.y += dy;
        return e;
    };
    // The id must exist in the layout, because the search result is dereferenced as it is. With a
    // repeated id the first node is returned.
    auto node = [](Layout &l, std::string_view id) -> Node & {
        return *std::find_if(l.nodes.begin(), l.nodes.end(),
                             [&](const Node &n) { return n.id == id; });
    };
    // Edge 2 is t1, in a tunnel, from n2 to n3, where other pieces join it.
    auto move_t1 = [&](Layout &l, double dy) {
        // Moves the edge together with the nodes n2 and n3, so the neighbours' ends no longer meet
        // those nodes. It goes by index and by name, and therefore needs edge 2 and both ids to be
        // in place.
        l.edges[2] = moved(l.edges[2], dy);
        node(l, "n2").pos.y += dy;
        node(l, "n3").pos.y += dy;
    };
    // Each edit changes the layout the previous step left, and the indices in the steps are those
    // of that moment.
    struct Step {
        std::string name;
        std::function<void(Layout &)> edit;
    } steps[] = {
        {"move a tunnel piece with its nodes", [&](Layout &l) { move_t1(l, 12); }},
        {"stretch it", [](Layout &l) { l.edges[2].length_mm += 5; }},
        {"move a joint's node alone", [&](Layout &l) { node(l, "n4").pos.x += 9; }},
        {"move the turnout's node", [&](Layout &l) { node(l, "wn0").pos.x -= 4; }},
        {"a portal at the tunnel's end",
         [](Layout &l) {
             // n3 is where the tunnel piece t1 ends and the open flex begins, so the portal
             // affects the tunnel stretch there.
             Portal p;
             p.node = "n3";
             p.shift_mm = 20;
             l.terrain.emplace();
             l.terrain->portals.push_back(p);
         }},
        {"move the piece beside the portal", [&](Layout &l) { move_t1(l, -3); }},
        {"the portal gone", [](Layout &l) { l.terrain.reset(); }},
        {"an edge's layer changed", [](Layout &l) { l.edges[1].layer = "upper"; }},
        {"an edge's piece changed", [](Layout &l) { l.edges[1].source.index = 9; }},
        {"a node renamed with its edges",
         [](Layout &l) {
             // Geometry and places do not change, only the name by which two edges and their node
             // find each other.
             l.nodes[2].id = "m2";
             l.edges[1].b = "m2";
             l.edges[2].a = "m2";
         }},
        {"back to the start", [&](Layout &l) { l = base; }},
        // Every edge in place, the nodes changed: the tables are followed.
        {"a piece moved off its neighbours onto nodes of its own",
         [&](Layout &l) {
             // The straight is shifted by 30, and the new nodes stand at its shifted ends, (200,
             // 30) and (300, 30).
             l.edges[2] = moved(l.edges[2], 30);
             l.edges[2].a = "x2";
             l.edges[2].b = "x3";
             l.nodes.push_back(Node{.id = "x2", .pos = {200, 30, 0}});
             l.nodes.push_back(Node{.id = "x3", .pos = {300, 30, 0}});
         }},
        {"moved again", [&](Layout &l) { move_t1(l, 5); }},
        {"back onto them, its own nodes gone",
         [&](Layout &l) {
             // Cutting the list to its old size drops x2 and x3, which were appended last. n2 and
             // n3 keep the 5 mm of the step before, so they now lie beside the ends of the edge.
             l.edges[2] = base.edges[2];
             l.nodes.resize(base.nodes.size());
         }},
        {"a joint's node gone from the middle, its edges kept",
         [](Layout &l) { l.nodes.erase(l.nodes.begin() + 4); }},
        {"the node back at the end", [&](Layout &l) { l.nodes.push_back(base.nodes[4]); }},
        {"a node of a repeated id at the end", [](Layout &l) { l.nodes.push_back(Node{.id = "n1", .pos = {5, 5, 0}}); }},
        {"a node put in front", [](Layout &l) { l.nodes.insert(l.nodes.begin(), Node{.id = "z", .pos = {-50, 0, 0}}); }},
        {"an edge renamed in place", [](Layout &l) { l.edges[3].id = "f9"; }},
        {"an edge onto a node added, another one's end renamed",
         [](Layout &l) {
             // y1 stands at (100, 0), where the edge ended before, so the end has a new name at
             // the same place. Edge 4 is put on n3 by name alone, while its geometry still starts
             // elsewhere.
             l.edges[0].b = "y1";
             l.edges[4].a = "n3";
             l.nodes.push_back(Node{.id = "y1", .pos = {100, 0, 0}});
         }},
        {"back to the start", [&](Layout &l) { l = base; }},
        {"remove the second edge", [](Layout &l) { l.edges.erase(l.edges.begin() + 1); }},
        {"put it back in front", [&](Layout &l) { l.edges.insert(l.edges.begin(), base.edges[1]); }},
        {"remove two apart",
         [](Layout &l) {
             // The higher index goes first; erasing the front edge first would shift the other one
             // to index 2.
             l.edges.erase(l.edges.begin() + 3);
             l.edges.erase(l.edges.begin());
         }},
        {"add one in the middle and one at the end",
         [&](Layout &l) {
             // The list starts with base edge 0 at this point, so inserting that edge again at
             // index 2 makes its id appear twice.
             l.edges.insert(l.edges.begin() + 2, base.edges[0]);
             l.edges.push_back(base.edges[3]);
         }},
        {"remove one and move another", [&](Layout &l) {
             // Removes the first of the two edges with the same id; the one left is at index 1 and
             // is moved, so its path has to be built anew.
             l.edges.erase(l.edges.begin());
             l.edges[1] = moved(l.edges[1], 7);
         }},
        {"swap two", [](Layout &l) { std::swap(l.edges[0], l.edges[2]); }},
        {"repeat an id in front", [](Layout &l) { l.edges.insert(l.edges.begin(), l.edges[1]); }},
        {"a repeated id moved", [&](Layout &l) { l.edges[0] = moved(l.edges[0], -3); }},
        {"a piece split by another's edge",
         [](Layout &l) {
             // Taken out before pop_back removes the original. With the last edge now at index 1,
             // all edges between the two places move back by one.
             Edge e = l.edges.back();
             l.edges.pop_back();
             l.edges.insert(l.edges.begin() + 1, std::move(e));
         }},
        {"nine new edges in front, the old ones after them",
         [&](Layout &l) {
             // Each edge goes in at the front, so q8 ends up first and q0 last of the nine. They
             // are copies of base edge 1 with new ids, 40 to 360 mm away from it, and carry its
             // source and end nodes.
             for (int k = 0; k < 9; ++k) {
                 Edge e = moved(base.edges[1], 40.0 * (k + 1));
                 e.id = "q" + std::to_string(k);
                 l.edges.insert(l.edges.begin(), std::move(e));
             }
         }},
        {"and gone again, one old edge moved", [&](Layout &l) {
             l = base;
             l.edges[3] = moved(l.edges[3], 2);
         }},
        {"remove all but one", [](Layout &l) { l.edges.resize(1); }},
        {"back to the start", [&](Layout &l) { l = base; }},
    };
    Layout l = base;
    DrawnPlan kept;
    kept.refresh(l, 0);
    StampedPaths stamps;
    stamps.expect_sound(kept, "the start");
    std::uint64_t revision = 0;
    for (const Step &s : steps) {
        s.edit(l);
        // The revision grows with every step, so each refresh rebuilds whatever else the key
        // holds. Unlike the canvas's refresh it gets no shared layout, so the unchanged edges have
        // to be found by comparing.
        kept.refresh(l, ++revision);
        DrawnPlan fresh;
        fresh.refresh(l, revision);
        expect_same_drawn(kept, fresh, l, s.name);
        stamps.expect_sound(kept, s.name);
    }
}

// The two coordinates count separately: the first point still gives x = -50 and the second y =
// 400, while each one's NaN is ignored. The other bounds come from the track.
TEST(DrawnPlan, ExtentSkipsNaN) {
    Layout l = pieces_layout();
    Drawing dr;
    dr.points = {{-50, kNaN}, {kNaN, 400}};
    l.drawings.push_back(dr);
    DrawnPlan d;
    d.refresh(l, 0);
    EXPECT_EQ(d.extent_min, (Vec2{-50, 0}));
    EXPECT_EQ(d.extent_max, (Vec2{300, 400}));
}

TEST(DrawnPlan, JointsWhereDifferentPiecesMeet) {
    Layout l = pieces_layout();
    DrawnPlan d;
    d.refresh(l, 0);
    std::set<std::string> marked;
    for (const JointMark &j : d.joints)
        marked.insert(j.node);
    // n1 inside piece 1, n0 and n5 open ends: no marks.
    EXPECT_EQ(marked, (std::set<std::string>{"n2", "n3", "n4"}));
    for (const JointMark &j : d.joints)
        if (j.node == "n4") {
            // The mark sits at the node's place, the corner where the track has already turned
            // from x to y.
            EXPECT_EQ(j.pos, (Vec2{300, 100}));
            EXPECT_NEAR(j.dir.y, 1, 1e-12); // along the first edge there, f1
        }
    // The path groups follow the pieces; flex is a piece per edge.
    EXPECT_EQ(d.path_group, (std::vector<std::size_t>{0, 0, 2, 3, 4}));
    // The last two arguments bound the range of indices searched. An end of 99 past the five paths
    // is harmless, and starting at 1 leaves out path 0.
    EXPECT_EQ(d.paths_in_group(0, 0, 99), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(d.paths_in_group(0, 1, 5), (std::vector<std::size_t>{1}));
    // Both ends of each path are listed, so the inner point (100, 0), where the two paths meet,
    // appears twice.
    EXPECT_EQ(d.piece_path_ends(l, "", 1),
              (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 0}, {200, 0}}));

    // A missing node gets no mark.
    EXPECT_FALSE(view::joint_mark("gone", {{0, true}}, d.paths, l));
    // joint_mark gives n1 a mark, though the refresh made none there. Leaving out nodes inside a
    // piece is thus decided before this function is called.
    auto m = view::joint_mark("n1", {{0, false}}, d.paths, l);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->dir.x, 1, 1e-12);
}

TEST(DrawnPlan, TurnoutMarksPiecesAndRails) {
    Layout l = turnout_layout();
    DrawnPlan d;
    d.refresh(l, 0);
    ASSERT_EQ(d.turnout_marks.size(), 1u);
    // A turnout that is alone on its piece is marked halfway along the path of its first edge,
    // measured on the nominal length.
    EXPECT_EQ(d.turnout_marks[0], d.paths[0].point_at(d.paths[0].total / 2));
    EXPECT_EQ(d.turnout_piece, (std::vector<std::size_t>{0}));
    // Its rails are built when first asked for.
    EXPECT_TRUE(d.turnout_drawn_whole(0));
    // The turnout already counts as drawn whole after the refresh, before any rails exist, so the
    // two must not be taken for the same thing.
    EXPECT_FALSE(d.turnout_rails[0]);
    d.build_turnouts(l);
    ASSERT_TRUE(d.turnout_rails[0]);
    EXPECT_TRUE(d.turnout_drawn_whole(0));
    EXPECT_FALSE(d.turnout_rails[0]->empty());
    EXPECT_TRUE(std::any_of(d.turnout_rails[0]->begin(), d.turnout_rails[0]->end(),
                            [](const TurnoutRail &r) { return r.moves && r.other; }));
    // The leg edges are indices in the order of the turnout's legs.
    EXPECT_EQ(d.turnout_leg_edges[0], (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(d.edge_in_turnout, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_FALSE(d.turnout_sleepers[0].empty());

    // A second turnout on the same piece: one mark, the lower index, no rails.
    Layout two = l;
    // A copy on the same two edges with its legs listed the other way round, so a result that
    // depended on the order of the legs would differ between the two.
    Turnout t2 = l.turnouts[0];
    t2.id = "w2";
    t2.legs = {{"curve", {"w.2", End::B}}, {"straight", {"w.1", End::B}}};
    two.turnouts.push_back(t2);
    DrawnPlan d2;
    d2.refresh(two, 0);
    // With two turnouts on the piece, both marks move to the mean of the four path ends.
    Vec2 mean = (d2.paths[0].points.front() + d2.paths[0].points.back() +
                 d2.paths[1].points.front() + d2.paths[1].points.back()) *
                0.25;
    EXPECT_EQ(d2.turnout_marks, (std::vector<Vec2>{mean, mean}));
    EXPECT_EQ(d2.turnout_piece, (std::vector<std::size_t>{0, 0}));
    // The argument is an edge's index, not that of a turnout: edge 1 belongs to the piece that
    // both turnouts share.
    EXPECT_EQ(d2.piece_turnouts(1), (std::vector<std::size_t>{0, 1}));
    d2.build_turnouts(two);
    EXPECT_FALSE(d2.turnout_rails[0] || d2.turnout_rails[1]);
    EXPECT_FALSE(d2.turnout_drawn_whole(0) || d2.turnout_drawn_whole(1));
    // An edge is flagged only when a turnout's rails are drawn in its place, and here neither
    // turnout has any.
    EXPECT_EQ(d2.edge_in_turnout, (std::vector<std::uint8_t>{0, 0}));

    // A leg on a missing edge: no rails; a missing first leg: mark at the node.
    Layout gone = l;
    // Two separate cases in one layout: turnout 0 loses its second leg, turnout 1 its first.
    gone.turnouts[0].legs[1].end.edge = "nothing";
    gone.turnouts.push_back(l.turnouts[0]);
    gone.turnouts[1].legs[0].end.edge = "nothing";
    // A place of its own for the node, so the mark expected at (5, 6) cannot come from a point on
    // a path.
    gone.nodes[0].pos = {5, 6, 0};
    DrawnPlan d3;
    d3.refresh(gone, 0);
    d3.build_turnouts(gone);
    EXPECT_FALSE(d3.turnout_rails[0]);
    EXPECT_TRUE(d3.turnout_leg_edges[0].empty());
    EXPECT_TRUE(d3.turnout_sleepers[0].empty());
    EXPECT_EQ(d3.edge_in_turnout, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(d3.turnout_marks[1], (Vec2{5, 6}));
    // The only leg left is on edge 1, and the value is the lowest index among the edges found.
    // With both legs it was 0.
    EXPECT_EQ(d3.turnout_piece[1], 1u);
    // An index past the edges gives an empty list.
    EXPECT_EQ(d.piece_turnouts(9), (std::vector<std::size_t>{}));
}

// On guide edges the mark goes to the centre of the turnout's circle, not halfway along the path.
// The centre's x is half of 188.3, that is 94.15.
TEST(DrawnPlan, GuideTurnoutMarkAtItsCircle) {
    Layout l = turnout_layout();
    for (Edge &e : l.edges)
        e.guide = true;
    DrawnPlan d;
    d.refresh(l, 0);
    auto c = view::turnout_circle(l, l.turnouts[0]);
    ASSERT_TRUE(c);
    EXPECT_EQ(d.turnout_marks[0], c->centre);
    EXPECT_NEAR(c->centre.x, 188.3 / 2, 1e-9);
    // Without legs there is nothing to lay a circle through, so the result is empty.
    l.turnouts[0].legs.clear();
    EXPECT_FALSE(view::turnout_circle(l, l.turnouts[0]));
}

TEST(DrawnPlan, FiltersByLayerTunnelAndHeight) {
    Layout l = pieces_layout();
    l.edges[2].tunnel = true;
    l.edges[1].height_a = 50;
    l.edges[1].height_b = 60;
    DrawnPlan d;
    d.refresh(l, 0);
    // With no filter set and no layer restricting anything the lists stay empty. Empty means that
    // everything is visible and pickable, not that nothing is.
    d.refresh_filters(l, {});
    EXPECT_TRUE(d.visible.empty());
    EXPECT_TRUE(d.pickable.empty());
    EXPECT_TRUE(d.hidden_nodes.empty());

    d.refresh_filters(l, {std::nullopt, true});
    EXPECT_EQ(d.visible, (std::vector<std::uint8_t>{0, 0, 1, 0, 0}));
    // A node is hidden only if no visible edge touches it. n2 and n3 stay, as the tunnel piece
    // ends there, though their other neighbours are hidden.
    EXPECT_EQ(d.hidden_nodes, (std::set<std::string>{"n0", "n1", "n4", "n5"}));

    // Edge 1 climbs from 50 to 60 and so reaches into the band from 55 to 70. Overlapping is
    // enough; its lower end lies outside.
    d.refresh_filters(l, {std::pair{55.0, 70.0}, false});
    EXPECT_EQ(d.visible, (std::vector<std::uint8_t>{0, 1, 0, 0, 0}));

    l.edges[3].layer = "yard";
    l.edges[4].layer = "yard";
    l.layers.push_back({"yard", "", false, true});
    // The filters read the layout passed in, so the new layer takes effect without another refresh
    // of the plan itself.
    d.refresh_filters(l, {});
    EXPECT_EQ(d.visible, (std::vector<std::uint8_t>{1, 1, 1, 1, 1}));
    // Track on the locked layer is still drawn but cannot be picked, so the two lists differ in
    // the last two edges.
    EXPECT_EQ(d.pickable, (std::vector<std::uint8_t>{1, 1, 1, 0, 0}));
    // n3 also touches the locked edge 3, but it stays pickable through edge 2, which is not
    // locked.
    EXPECT_EQ(d.unpickable_nodes, (std::set<std::string>{"n4", "n5"}));
    EXPECT_TRUE(d.hidden_nodes.empty());
}

TEST(DrawnPlan, FitAndSnapPoints) {
    Layout l = pieces_layout();
    DrawnPlan d;
    d.refresh(l, 0);
    // Reads the visible flags at the time of the call, so the test can set them by hand between
    // calls.
    const auto track_box = [&] {
        view::PlanBox box;
        add_visible_track(d, l, box);
        return std::tuple{box.empty, box.min.x, box.min.y, box.max.x, box.max.y};
    };
    EXPECT_EQ(track_box(), std::tuple(false, 0.0, 0.0, 300.0, 200.0));
    // Hiding the last two edges takes away the part that runs up to y = 200 and leaves the
    // straight row at y = 0.
    d.visible = {1, 1, 1, 0, 0};
    EXPECT_EQ(track_box(), std::tuple(false, 0.0, 0.0, 300.0, 0.0));
    d.visible = {0, 0, 0, 1}; // edges past the flag list count as visible
    EXPECT_EQ(track_box(), std::tuple(false, 300.0, 0.0, 300.0, 200.0));
    // With every edge hidden the box stays empty, and its corners must not be used.
    d.visible = {0, 0, 0, 0, 0};
    EXPECT_TRUE(std::get<0>(track_box()));

    l.boards.push_back(Board::rectangle("a", 10, 10));
    l.boards.push_back(Board::rectangle("b", 20, 20));
    l.boards[1].layer = "off";
    l.layers.push_back({"off", "", true, false});
    // The range of indices may reach past the two boards. The second board adds no points, because
    // its layer is hidden.
    EXPECT_EQ(visible_board_points(l, 0, 99), l.boards[0].outline);
    EXPECT_TRUE(visible_board_points(l, 1, 2).empty());

    std::vector<ShapeEntry> shapes{{ShapeKind::Board, 0, {{0, 0}}},
                                   {ShapeKind::Drawing, 0, {{1, 1}, {2, 2}}}};
    // ShapeKind::None matches no entry, so all three points are returned.
    EXPECT_EQ(shape_points_except(shapes, ShapeKind::None, 0).size(), 3u);
    // Kind and index must both match for an entry to be left out: the drawing has index 0 too, yet
    // its points stay.
    EXPECT_EQ(shape_points_except(shapes, ShapeKind::Board, 0),
              (std::vector<Vec2>{{1, 1}, {2, 2}}));
}

class NodePick : public test::AppTest {};

TEST_F(NodePick, SkipsNodesOfLockedTrackAndFarOnes) {
    App &a = start({"--no-start"});
    Layout l = pieces_layout();
    l.edges[3].layer = "yard";
    l.edges[4].layer = "yard";
    l.layers.push_back({"yard", "", false, true});
    a.replace_layout(l, std::nullopt);
    // The refresh comes first and the filters second, since the pick below depends on the nodes
    // that refresh_filters found unpickable for this layout.
    a.drawn.refresh(a.layout(), a.layout_revision);
    a.drawn.refresh_filters(a.layout(), a.view_filters);
    std::vector<std::string> all{"n0", "gone", "n4", "n5", "n3", "n2"};
    // n4 and n5 are nearest at 50 mm but are left out. The id that names no node is passed over,
    // and n3 at 150 mm beats n2 at about 180.
    auto hit = nearest_node(a, {300, 150}, 500, std::span<const std::string>(all));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node, "n3"); // n4 and n5 lie only on locked track
    // n3 is 1 mm away, which a radius of 0 does not reach. The next call shows that the same
    // radius does accept a node exactly at the point.
    EXPECT_FALSE(nearest_node(a, {300, 1}, 0, std::vector<std::string>(all)));
    auto exact = nearest_node(a, {200, 0}, 0, std::vector<std::string>(all));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->node, "n2");
    // Of equally near candidates the first.
    auto tie = nearest_node(a, {150, 0}, 60, std::vector<std::string>{"n2", "n1"});
    ASSERT_TRUE(tie);
    // Both nodes are 50 mm from (150, 0), and n2 wins because it comes first in the candidates,
    // not by its place in the layout.
    EXPECT_EQ(tie->node, "n2");
}

} // namespace
} // namespace cv::gui
