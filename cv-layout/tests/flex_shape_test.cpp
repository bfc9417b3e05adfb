/*
 * Exercises the geometry that turns two end poses and a flex edit into a curve, mostly without a
 * layout. The fixed-radius tests expect either a list of points or an exact error text; the
 * free-curve tests look at the cubic pieces and handles behind the points; the rest cover polyline
 * helpers, exact pieces and measured lengths. Lengths are in mm and headings in degrees. The
 * heading of either end pose points into the gap, so an end straight ahead of a start with heading
 * 0 has heading 180.
 */
#include "cv/layout/flex_shape.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"

namespace cv {
namespace {

EndPose pose(double x, double y, double heading, double z = 0) {
    return {x, y, heading, z};
}

// Gives the smallest distance between neighbouring points, so a lower bound on the result holds
// for every pair. With fewer than two points the loop does not run and the result stays infinite.
double max_step_gap(const std::vector<Vec2> &pts) {
    double worst = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < pts.size(); ++i)
        worst = std::min(worst, Vec2::distance(pts[i - 1], pts[i]));
    return worst;
}

TEST(FixedRadius, InLineEndsGiveAStraight) {
    // An offset of 0.01 mm over 1000 mm still counts as in line. The two points must be the given
    // ends themselves, so the last one keeps the 0.01 instead of being flattened onto the axis.
    auto r = flex_shape::fixed_radius(pose(0, 0, 0), pose(1000, 0.01, 180), 500, std::nullopt);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(r->back(), (Vec2{1000, 0.01}));
}

TEST(FixedRadius, ParallelEndsMakeAnSOrFail) {
    // Each half of the S shifts the track by 50 mm: 500 · (1 - cos t) = 50 gives cos t = 0.9 and
    // sin t = 0.436. The two arcs need 2 · 500 · 0.436 = 436 mm of length, which fits into 2000.
    auto s = flex_shape::fixed_radius(pose(0, 0, 0), pose(2000, 100, 180), 500, std::nullopt);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->front(), (Vec2{0, 0}));
    EXPECT_EQ(s->back(), (Vec2{2000, 100}));
    EXPECT_NEAR(geom::min_radius(*s), 500, 1);

    // Two arcs of radius 20 that turn by up to 90° shift the track by at most 2 · 20 = 40 mm,
    // however long the gap is.
    auto narrow = flex_shape::fixed_radius(pose(0, 0, 0), pose(2000, 100, 180), 20, std::nullopt);
    ASSERT_FALSE(narrow);
    EXPECT_EQ(narrow.error(), "an S of radius 20 cannot shift the track by 100 mm");
    auto behind = flex_shape::fixed_radius(pose(0, 0, 0), pose(-10, 0, 180), 500, std::nullopt);
    ASSERT_FALSE(behind);
    EXPECT_EQ(behind.error(), "the end lies behind the start");
    // The same S as above needs 436 mm of length and has only 300 here, so the radius is what the
    // error blames.
    auto short_s = flex_shape::fixed_radius(pose(0, 0, 0), pose(300, 100, 180), 500, std::nullopt);
    ASSERT_FALSE(short_s);
    EXPECT_EQ(short_s.error(), "radius 500 too large for an S over 300 mm");
}

TEST(FixedRadius, EasedTurnFallsBackToPlainArcOnlyWhenEasementUnset) {
    // A 90° left turn whose tangents are 510 mm long: a plain arc of 500 fits
    // (it needs 500), an eased one (Le = min(0.2 · 785.4, 150) = 150) does not.
    EndPose s = pose(0, 0, 0), e = pose(510, 510, 270);
    // An unset easement lets the curve drop the easement when it does not fit, while an explicit
    // true, as below, must fail instead of quietly giving a plain arc.
    auto plain = flex_shape::fixed_radius(s, e, 500, std::nullopt);
    ASSERT_TRUE(plain) << plain.error();
    // Centre of the plain arc: 10 mm of straight, then the circle about (10, 500).
    const Vec2 mid = (*plain)[plain->size() / 2];
    EXPECT_NEAR(Vec2::distance(mid, {10, 500}), 500, 0.05);
    auto eased = flex_shape::fixed_radius(s, e, 500, true);
    ASSERT_FALSE(eased);
    EXPECT_EQ(eased.error(), "radius 500 too large for this gap");

    // With room, the eased curve fits and still ends on E.
    auto roomy = flex_shape::fixed_radius(pose(0, 0, 0), pose(2000, 2000, 270), 500, true);
    // The exact comparison matters: a curve that is summed up step by step drifts a little, and
    // any rest would show as a gap at the joint.
    ASSERT_TRUE(roomy) << roomy.error();
    EXPECT_EQ(roomy->back(), (Vec2{2000, 2000}));
    EXPECT_NEAR(geom::min_radius(*roomy), 500, 2);

    // The tangents cross at (-100, 0), behind the start, so no single arc can touch both, whatever
    // its radius.
    auto back = flex_shape::fixed_radius(pose(0, 0, 0), pose(-100, 1000, 270), 500, false);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), "the ends do not allow one curve here (try free flex)");
    // Radii that are not positive numbers are refused, not integrated.
    EXPECT_FALSE(flex_shape::fixed_radius(s, e, 0, false));
    // NaN compares false with every number, so a check written only as radius <= 0 would let it
    // through.
    EXPECT_FALSE(flex_shape::fixed_radius(s, e, std::nan(""), false));
}

// Builds an end for which the curve begins right at the start. The plain 90° arc ends at (500,
// 500), so u and v, its tangent lengths, are both 500. The end (500, 700) therefore leaves 0 mm of
// straight before the arc and 200 mm after it. If the empty straight were still added, its two
// equal points would give a step of length 0.
TEST(FixedRadius, ZeroLengthLeadStraightLeavesNoRepeatedPoint) {
    auto c = flex_shape::eased_arc(500, 90, 0);
    const Pose last = c.back();
    double u = last.pos.y / std::sin(deg_to_rad(last.heading));
    double v = last.pos.x - u * std::cos(deg_to_rad(last.heading));
    auto r = flex_shape::fixed_radius(pose(0, 0, 0), pose(v, u + 200, 270), 500, false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_GE(max_step_gap(*r), 1e-9);
}

TEST(EasedArc, EndsWithTheExactTurnAndStaysBounded) {
    // Left, right and nearly half turns: the sign of the angle must survive, and the heading must
    // be met to 1e-9 although the curve is built from small steps.
    for (double theta : {90.0, -45.0, 179.0}) {
        auto c = flex_shape::eased_arc(500, theta, 150);
        EXPECT_NEAR(c.back().heading, theta, 1e-9);
        EXPECT_LE(c.size(), 20001u);
    }
    // A quarter turn of radius 1e9 is about 1.57e9 mm long. The number of points is capped at
    // 20001, so the step grows with the curve instead of the list.
    EXPECT_EQ(flex_shape::eased_arc(1e9, 90, 0).size(), 20001u);
}

TEST(FreeCurve, HandleLengthsFollowTheEdit) {
    FlexEdit edit;
    EndPose s = pose(0, 0, 0), e = pose(300, 0, 180);
    // Without pins there is one cubic piece, and each unset handle is a third of its chord: 300 /
    // 3 = 100.
    auto one = flex_shape::segments(s, e, edit);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(Vec2::distance(one[0].p0, one[0].p1), 100, 1e-9);
    EXPECT_NEAR(Vec2::distance(one[0].p2, one[0].p3), 100, 1e-9);

    edit.pins.push_back({150, 0, 0, std::nullopt, std::nullopt});
    // The start handle replaces only the first handle of the first piece. The pin halves the chord
    // to 150, so the handles left unset become 50.
    edit.handle_from_mm = 20;
    auto two = flex_shape::segments(s, e, edit);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(Vec2::distance(two[0].p0, two[0].p1), 20, 1e-9);
    EXPECT_NEAR(Vec2::distance(two[0].p2, two[0].p3), 50, 1e-9);
    EXPECT_NEAR(Vec2::distance(two[1].p2, two[1].p3), 50, 1e-9);
    // The other way round: with the start handle unset again its length returns to 50, and the end
    // handle changes only the last piece.
    edit.handle_from_mm.reset();
    edit.handle_to_mm = 30;
    two = flex_shape::segments(s, e, edit);
    EXPECT_NEAR(Vec2::distance(two[0].p0, two[0].p1), 50, 1e-9);
    EXPECT_NEAR(Vec2::distance(two[1].p2, two[1].p3), 30, 1e-9);
}

TEST(FreeCurve, BestCurveOnlyWithoutEndHandles) {
    // A quarter turn: the best handles beat a third of the chord.
    EndPose s = pose(0, 0, 0), e = pose(500, 500, 270);
    FlexEdit edit;
    edit.auto_handles = true;
    auto best = flex_shape::segments(s, e, edit);
    double chord = std::hypot(500, 500);
    // The chord is 707.1 mm and a third of it 235.7. Without this check the comparison below would
    // also hold for a search that merely returned the third.
    EXPECT_GT(std::abs(Vec2::distance(best[0].p0, best[0].p1) - chord / 3), 1);
    auto [h1, h2] = flex_shape::best_handles({{0, 0}, 0}, {{500, 500}, 270});
    EXPECT_GE(flex_shape::segment_min_radius({{0, 0}, 0}, {{500, 500}, 270}, h1, h2),
              flex_shape::segment_min_radius({{0, 0}, 0}, {{500, 500}, 270}, chord / 3, chord / 3));

    // One handle set by hand switches the search off for the other end too, although auto_handles
    // is still true: the start handle falls back to a third of the chord.
    edit.handle_to_mm = chord / 3;
    auto plain = flex_shape::segments(s, e, edit);
    EXPECT_NEAR(Vec2::distance(plain[0].p0, plain[0].p1), chord / 3, 1e-9);
}

TEST(FreeCurve, ThousandsOfPinsAreRefused) {
    FlexEdit edit;
    edit.id = "flex1";
    // The pins lie 20 m apart and the end one step past the last, so the points are evenly spaced
    // and only the size of the edit is at issue.
    for (int i = 1; i <= 100; ++i)
        edit.pins.push_back({i * 20000.0, 0, 0, std::nullopt, std::nullopt});
    auto r = flex_shape::shape(pose(0, 0, 0), pose(101 * 20000.0, 0, 180), edit);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("flex flex1 has 100 pins"), std::string::npos) << r.error();
    // Keeps the first ten pins and brings the end back to one step past them. The limit lies
    // somewhere between these two sizes; the test does not fix where.
    edit.pins.resize(10);
    EXPECT_TRUE(flex_shape::shape(pose(0, 0, 0), pose(11 * 20000.0, 0, 180), edit));
}

TEST(Geom, MinRadiusAndOffsets) {
    // Two points, or points in one line, have no curvature, so the radius is infinite and not 0 or
    // an error.
    EXPECT_TRUE(std::isinf(geom::min_radius({{0, 0}, {1, 0}})));
    EXPECT_TRUE(std::isinf(geom::min_radius({{0, 0}, {1, 0}, {2, 0}})));
    // For a cubic piece a straight is reported as the finite value 1e12 instead, so callers cannot
    // test it with isinf.
    EXPECT_EQ(flex_shape::segment_min_radius({{0, 0}, 0}, {{100, 0}, 180}, 30, 30), 1e12);

    // A positive offset goes to the left of the direction of travel. At the corner both shifted
    // lines, y = 1 and x = 9, must meet, which gives (9, 1).
    auto corner = geom::offset_polyline({{0, 0}, {10, 0}, {10, 10}}, 1);
    EXPECT_NEAR(corner[1].x, 9, 1e-12);
    EXPECT_NEAR(corner[1].y, 1, 1e-12);
    // At a full reversal the two shifted lines are parallel and never meet, so the point takes the
    // normal of the piece before it: (10, 0) moves to (10, 1).
    auto hairpin = geom::offset_polyline({{0, 0}, {10, 0}, {0, 0}}, 1);
    EXPECT_EQ(hairpin[1], (Vec2{10, 1}));
    EXPECT_EQ(geom::offset_polyline({{3, 4}}, 1)[0], (Vec2{3, 4}));

    auto x = geom::segment_intersection({0, 0}, {10, 0}, {5, -5}, {5, 5});
    ASSERT_TRUE(x);
    // The first value is the position along the first segment as a fraction: the crossing at x = 5
    // on a length of 10 gives 0.5.
    EXPECT_DOUBLE_EQ(x->first, 0.5);
    EXPECT_FALSE(geom::segment_intersection({0, 0}, {10, 0}, {0, 1}, {10, 1}));
    // The lines cross at 1.5 times the first segment, beyond its end, which does not count.
    EXPECT_FALSE(geom::segment_intersection({0, 0}, {10, 0}, {15, -5}, {15, 5}));
    EXPECT_NEAR(geom::arc_end_pose({{0, 0}, 0}, {500, 500}).heading, 90, 1e-9);
}

TEST(ExactCurve, PiecesOfAtMost45Degrees) {
    // 100° / 45° = 2.2 is rounded up to 3 equal pieces, so there are two pins, the first at 33.3°.
    // Exactly 45° still makes one piece and no pin.
    auto c100 = flex_shape::exact_curve({{0, 0}, 0}, ExactCurve{500, 100});
    ASSERT_EQ(c100.pins.size(), 2u);
    EXPECT_NEAR(c100.pins[0].heading, 100.0 / 3, 1e-9);
    EXPECT_TRUE(flex_shape::exact_curve({{0, 0}, 0}, ExactCurve{500, 45}).pins.empty());

    auto q = flex_shape::exact_curve({{0, 0}, 0}, ExactCurve{500, -90});
    EXPECT_NEAR(q.end.pos.x, 500, 1e-9);
    EXPECT_NEAR(q.end.pos.y, -500, 1e-9);
    // This end heading is the direction of travel after a right turn, not the reversed heading
    // that an end pose carries.
    EXPECT_NEAR(q.end.heading, -90, 1e-9);
    auto st = flex_shape::exact_curve({{0, 0}, 90}, ExactStraight{300});
    EXPECT_NEAR(st.end.pos.y, 300, 1e-9);
    EXPECT_DOUBLE_EQ(st.handle_from_mm, 100);
}

TEST(Measure, PiecesFollowMaxLength) {
    Layout l;
    FlexEdit edit;
    edit.id = "flex1";
    edit.free_start = FreeEnd{0, 0, 0};
    struct Case {
        double len, max_len;
        unsigned pieces;
    };
    // 2000 / 900 = 2.2 gives 3 pieces. An excess of 0.4 mm over the maximum is tolerated and
    // leaves one piece, and a maximum of 0 means no limit, not endless cutting.
    for (Case c : {Case{2000, 900, 3}, Case{900.4, 900, 1}, Case{2000, 0, 1}}) {
        edit.free_end = FreeEnd{c.len, 0, 0};
        edit.max_len_mm = c.max_len;
        auto m = flex_shape::measure(l, edit);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->length_mm, c.len, 1e-6);
        EXPECT_EQ(m->pieces, c.pieces) << c.len << " / " << c.max_len;
        EXPECT_TRUE(std::isinf(m->min_radius_mm));
    }
    edit.free_end.reset();
    EXPECT_FALSE(flex_shape::measure(l, edit));
}

} // namespace
} // namespace cv
