/*
 * Checks how a piece of imported track is turned into a flex that can be shaped, how a fixed
 * radius is checked before a flex is laid, and how points are sampled along a line. The adoption
 * tests start from a small layout of a plain piece e1 followed by the piece e2. Adopting e2 takes
 * its edge out, records a flex in plan_edits and lays new edges under the flex's id; sections,
 * gaps and track ends that named the old piece must follow. Most tests call the functions directly
 * on the layout, while the test through the frame sends the command and also checks the outcome it
 * reports.
 */
#include "ops/flex.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "checks/guide_sample.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/track.hpp"
#include "connect_fixtures.hpp"

namespace cv::edit::flex {
namespace {

// 470 mm flexible track of the built-in library.
constexpr const char *kFlexPart = "85134";

const tracklib::Library &lib() { return tracklib::Library::global(); }

// The reference returned leads into l.edges, so adding another edge may leave it dangling; finish
// with it before the next call. The nodes a and b are just named here, and a test that needs them
// adds them itself.
Edge &add_edge(Layout &l, std::string id, std::string a, std::string b, Geometry g,
               std::string part, std::size_t index) {
    Edge &e = l.edges.emplace_back(cv::test::edge(std::move(id), std::move(a), std::move(b), std::move(g)));
    e.source.part_no = std::move(part);
    e.source.index = index;
    return e;
}

// e1 (a plain piece, 100 mm from the origin along +x), then e2, imported
// flex of the given shape from e1's end; a buffer stop at e2's far end,
// which lies 5 mm high.
Layout imported(Geometry g2) {
    Layout l;
    l.nodes.push_back({"n0", {0, 0, 0}});
    l.nodes.push_back({"n1", {100, 0, 0}});
    add_edge(l, "e1", "n0", "n1", Straight{{0, 0}, {100, 0}}, "x", 1);
    Edge &e2 = add_edge(l, "e2", "n1", "n2", std::move(g2), kFlexPart, 2);
    // The far node is computed from the geometry, so node and edge agree for a straight, an arc or
    // a polyline alike.
    const Vec2 end = pose_at(e2.geometry, length(e2.geometry)).pos;
    l.nodes.push_back({"n2", {end.x, end.y, 5}});
    l.track_ends = {{"n0", false}, {"n2", true}};
    return l;
}

Result<EditOutcome> run(Layout &l, const EditCommand &c) {
    return test::apply_on_copy(l, lib(), c);
}

// Null when no flex has this id; the pointer holds until the list of flexes changes.
const FlexEdit *edit_of(const Layout &l, std::string_view id) {
    for (const FlexEdit &f : l.plan_edits.flex)
        if (f.id == id)
            return &f;
    return nullptr;
}

TEST(AdoptFlex, StraightPieceTakesOnePieceWithThirdHandlesAndKeepsWhatHungOnIt) {
    Layout l = imported(Straight{{100, 0}, {400, 0}});
    l.edges[1].tunnel = true;
    l.edges[1].layer = "hidden";
    Section sec;
    sec.id = "s1";
    // The old edge is 300 mm long, so the section covers its middle third and the gap below sits
    // at its middle.
    sec.intervals = {{"e2", 100, 200}};
    l.sections.push_back(sec);
    l.gaps.push_back(Gap{"g1", "e2", 150, Rail::left});

    auto id = adopt_flex(l, lib(), "e2");
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(*id, "flex1");
    const FlexEdit *f = edit_of(l, "flex1");
    ASSERT_NE(f, nullptr);
    // e1 touches the start of e2 with its end B, so the flex attaches there. Nothing follows at
    // the far node, which therefore becomes a free end.
    EXPECT_EQ(f->from, (EdgeEnd{"e1", End::B}));
    EXPECT_FALSE(f->free_start);
    EXPECT_FALSE(f->to);
    ASSERT_TRUE(f->free_end);
    EXPECT_EQ(*f->free_end, (FreeEnd{400, 0, 0}));
    EXPECT_TRUE(f->pins.empty());
    // A third of the old length: 300 / 3 = 100 mm at both ends.
    EXPECT_DOUBLE_EQ(*f->handle_from_mm, 100);
    EXPECT_DOUBLE_EQ(*f->handle_to_mm, 100);
    EXPECT_EQ(f->max_len_mm, 470.0);
    EXPECT_EQ(f->part_no, kFlexPart);
    EXPECT_FALSE(f->auto_handles);

    EXPECT_EQ(edge_by_id(l, "e2"), nullptr);
    const Edge *e = edge_by_id(l, "flex1");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->tunnel);
    EXPECT_EQ(e->layer, "hidden");

    // The buffer stop moved to the flex's free end, at the old height.
    EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"n0", false}, {"flex1:end", true}}));
    EXPECT_DOUBLE_EQ(node_by_id(l, "flex1:end")->pos.z, 5);

    // Positions on the old edge scale with the new edge's length.
    const double ratio = length(e->geometry) / 300;
    ASSERT_EQ(l.sections.size(), 1u);
    EXPECT_EQ(l.sections[0].intervals[0].edge, "flex1");
    // Were the new edge 303 mm long, the ratio would be 1.01 and the interval would run from 101
    // to 202 mm, still the middle third.
    EXPECT_DOUBLE_EQ(l.sections[0].intervals[0].from_mm, 100 * ratio);
    EXPECT_DOUBLE_EQ(l.sections[0].intervals[0].to_mm, 200 * ratio);
    ASSERT_EQ(l.gaps.size(), 1u);
    EXPECT_EQ(l.gaps[0].edge, "flex1");
    EXPECT_DOUBLE_EQ(l.gaps[0].offset_mm, 150 * ratio);
}

TEST(AdoptFlex, CurveBetweenTrackFollowsTheOldCentreLine) {
    // R500, 40°, attached at both ends: the flex goes from e1 to e3. The
    // same curve drawn as a polyline through a point every degree.
    const Arc arc{{100, 500}, 500, 0, 40};
    // Both ends are included, which gives 41 points about 8.7 mm apart on an arc of about 349 mm.
    std::vector<Vec2> drawn;
    for (int deg = 0; deg <= 40; ++deg)
        drawn.push_back(pose_at(arc, length(arc) * deg / 40).pos);
    for (const Geometry &g : {Geometry(arc), Geometry(Polyline{drawn})}) {
        Layout l = imported(g);
        // Brings the joint down from the 5 mm that imported() gives it, level with the far node of
        // e3 added below.
        l.nodes[2].pos.z = 0;
        const Pose end = pose_at(arc, length(arc));
        // e3 goes on along the heading in which the arc ends, so the join has no kink.
        const Vec2 beyond = end.pos + dir(end.heading) * 100;
        add_edge(l, "e3", "n2", "n3", Straight{end.pos, beyond}, "x", 3);
        l.nodes.push_back({"n3", {beyond.x, beyond.y, 0}});
        // n2 is now a joint between e2 and e3, so the ends of the track are n0 and n3.
        l.track_ends = {{"n0", false}, {"n3", false}};

        auto id = adopt_flex(l, lib(), "e2");
        ASSERT_TRUE(id.ok()) << id.error();
        const FlexEdit *f = edit_of(l, *id);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->from, (EdgeEnd{"e1", End::B}));
        EXPECT_EQ(f->to, (EdgeEnd{"e3", End::A}));
        EXPECT_FALSE(f->free_start);
        EXPECT_FALSE(f->free_end);
        // 349 mm of track is within one 470 mm piece.
        EXPECT_EQ(f->max_len_mm, 470.0);
        for (const std::string &eid : flex_edges(l, *id)) {
            // std::get throws if an edge holds another shape, so this also requires the flex to be
            // laid as polylines.
            const auto &pts = std::get<Polyline>(edge_by_id(l, eid)->geometry).points;
            for (const Vec2 &p : pts)
                EXPECT_NEAR(Vec2::distance(p, {100, 500}), 500, kAdoptFitMm + 0.05);
        }
        EXPECT_EQ(l.track_ends, (std::vector<TrackEnd>{{"n0", false}, {"n3", false}}));
    }
}

TEST(AdoptFlex, MaximumPieceLengthOnlyWhenThePieceIsNotLonger) {
    // The part is 470 mm long. A piece 0.3 mm longer still counts as one piece, one 0.5 mm longer
    // does not, so the tolerance lies between the two.
    for (auto [len, kept] : {std::pair{470.3, true}, std::pair{470.5, false}}) {
        Layout l = imported(Straight{{100, 0}, {100 + len, 0}});
        auto id = adopt_flex(l, lib(), "e2");
        ASSERT_TRUE(id.ok()) << id.error();
        EXPECT_EQ(edit_of(l, *id)->max_len_mm.has_value(), kept) << len;
    }
}

TEST(AdoptFlex, WhichEdgesMayBeAdopted) {
    Layout l = imported(Straight{{100, 0}, {400, 0}});
    EXPECT_TRUE(can_adopt(l, lib(), "e2"));
    EXPECT_FALSE(can_adopt(l, lib(), "e1")); // a straight of no flex part
    EXPECT_FALSE(can_adopt(l, lib(), "missing"));
    // e1 keeps its part number, which is no flex part; the changed shape alone makes it adoptable.
    l.edges[0].geometry = Polyline{{{0, 0}, {50, 1}, {100, 0}}};
    EXPECT_TRUE(can_adopt(l, lib(), "e1")); // a drawn curve
    // e2 was adoptable at the top of this test. Being named by a turnout's leg is enough to rule
    // it out.
    Turnout t;
    t.id = "t1";
    t.node = "n1";
    t.legs = {{"a", {"e2", End::A}}};
    l.turnouts.push_back(t);
    EXPECT_FALSE(can_adopt(l, lib(), "e2"));
}

TEST(AdoptFlex, ThroughTheFrame) {
    Layout l = imported(Straight{{100, 0}, {400, 0}});
    l.track_ends = {{"n0", false}}; // nothing marked at e2's far end
    const Layout before = l;
    auto r = run(l, EditCommand(AdoptFlex{"e1"}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "e1 is not flex from an imported plan");
    EXPECT_EQ(l, before);

    r = run(l, EditCommand(AdoptFlex{"e2"}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Make flex shapeable");
    EXPECT_EQ(r->key, "ed-adopt-flex");
    // The list names the new edge; e2, which is gone, is not in it.
    EXPECT_EQ(r->changed, (std::vector<std::string>{"flex1"}));
    // The flex's free end is open, though the old piece's end was not marked.
    EXPECT_EQ(open_end_at(l, "flex1:end"), (EdgeEnd{"flex1", End::B}));
}

TEST(CheckedShape, FixedRadiusIsChecked) {
    Layout l = imported(Straight{{100, 0}, {400, 0}});
    FlexEdit e;
    e.id = "flex1";
    e.free_start = FreeEnd{0, 500, 0};
    e.free_end = FreeEnd{300, 500, 0};
    // The radius is bad as well, but the missing end is reported first.
    e.radius_mm = 0;
    const Layout before = l;
    auto r = checked_shape(l, e);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "a radius needs an end to go to");

    // With both ends attached to track, the check gets as far as the radius value.
    e.free_start.reset();
    e.from = {"e2", End::B};
    e.free_end.reset();
    e.to = EdgeEnd{"e1", End::A};
    // Not-a-number and infinity need care: the first makes any comparison with 0 false, so a plain
    // test for radius <= 0 would let it pass, and the second is indeed more than 0 yet must be
    // refused too.
    for (auto [radius, text] : {std::pair{0.0, "radius 0 mm: it must be more than 0"},
                                std::pair{-2.5, "radius -2.5 mm: it must be more than 0"},
                                std::pair{std::numeric_limits<double>::quiet_NaN(),
                                          "radius nan mm: it must be more than 0"},
                                std::pair{std::numeric_limits<double>::infinity(),
                                          "radius inf mm: it must be more than 0"}}) {
        e.radius_mm = radius;
        r = checked_shape(l, e);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), text);
    }
    EXPECT_EQ(l, before);

    // Without a radius the flex is laid as it is.
    e.radius_mm.reset();
    e.to.reset();
    e.free_start = FreeEnd{0, 500, 0};
    e.free_end = FreeEnd{300, 500, 0};
    ASSERT_TRUE(checked_shape(l, e).ok());
    EXPECT_EQ(flex_edges(l, "flex1"), (std::vector<std::string>{"flex1"}));
}

TEST(ResamplePoint, EqualStepsAlongSegments) {
    // The arguments are the points, the running length at each point, the total, the number of
    // steps and the step wanted. Four steps over 100 mm give five points 25 mm apart, with heading
    // 90 along +y.
    const std::vector<Vec2> two{{0, 0}, {0, 100}};
    const std::vector<double> cum2{0, 100};
    for (std::size_t i = 0; i <= 4; ++i) {
        PinPose p = resample_point(two, cum2, 100, 4, i);
        EXPECT_DOUBLE_EQ(p.x, 0);
        EXPECT_DOUBLE_EQ(p.y, 25.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(p.heading, 90);
    }
    // A zero-length segment is passed over without dividing by zero.
    const std::vector<Vec2> dup{{0, 0}, {0, 0}, {10, 0}};
    const std::vector<double> cum3{0, 0, 10};
    // At the very start the point falls on the doubled point, where no direction is defined, so
    // the heading is just required to be finite.
    PinPose p = resample_point(dup, cum3, 10, 2, 0);
    EXPECT_DOUBLE_EQ(p.x, 0);
    EXPECT_TRUE(std::isfinite(p.heading));
    p = resample_point(dup, cum3, 10, 2, 1);
    EXPECT_DOUBLE_EQ(p.x, 5);
    EXPECT_DOUBLE_EQ(p.heading, 0);
}

TEST(GuideSample, RadiusFromTheTurnOverTwentyMillimetres) {
    Layout l;
    Edge &s = add_edge(l, "s", "a", "b", Straight{{0, 0}, {200, 0}}, "x", 1);
    s.height_a = 10;
    s.height_b = 30;
    // Sample 2 of 4 on 200 mm lies at 100 mm, halfway, so the height is halfway between 10 and 30.
    // A straight does not turn, which gives an infinite radius.
    car_check::GuideSample g = car_check::guide_sample(s, 200, 4, 2);
    EXPECT_DOUBLE_EQ(g.x, 100);
    EXPECT_DOUBLE_EQ(g.s, 100);
    EXPECT_DOUBLE_EQ(g.z, 20);
    EXPECT_TRUE(std::isinf(g.radius_mm));

    // Adding this edge may move the list, so s from above is not used past this point.
    const Edge &arc = add_edge(l, "c", "c0", "c1", Arc{{0, 500}, 500, 0, 90}, "x", 2);
    const double total = arc.length_mm;
    // The start, the middle and the end of the arc. Where the window is cut, the turn must be
    // divided into the length really covered: setting the full 20 mm against the turn of 10 mm
    // would give 1000 instead of 500.
    for (std::size_t i : {0u, 5u, 10u}) {
        g = car_check::guide_sample(arc, total, 10, i);
        EXPECT_NEAR(g.radius_mm, 500, 1e-6) << i; // the window is cut at both ends
        EXPECT_NEAR(Vec2::distance({g.x, g.y}, {0, 500}), 500, 1e-9);
    }
}

} // namespace
} // namespace cv::edit::flex
