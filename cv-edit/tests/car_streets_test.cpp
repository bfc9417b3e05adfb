/*
 * Checks how a street is derived from the guides of a layout: its width, centre line, heights and
 * whether it closes. `street_along_guide` starts from one edge and covers the run of guide it
 * belongs to, while `next_guide_end` makes the single step from one edge to the next, through a
 * plain node or a turnout. Edges are named by their index in the layout, so the order in which a
 * test adds them matters.
 */
#include "cv/edit/car_streets.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cv/testing/track.hpp"

namespace cv::edit::car_streets {
namespace {

using test::add_arc;
using test::add_straight;

Edge &guide(Edge &e) {
    e.guide = true;
    return e;
}

// One guide along x from 0 to `length`, at the layout's scale.
Layout lone(double length, double scale = 87) {
    Layout l;
    l.settings.scale = scale;
    guide(add_straight(l, "g", "a", "b", {0, 0}, {length, 0}));
    return l;
}

// An empty result, not an error, is the answer for an edge that is no guide, an index past the
// end, and a run too short to give a direction.
TEST(StreetAlongGuide, NoneWithoutARunOfGuide) {
    Layout l = lone(1000);
    add_straight(l, "rail", "c", "d", {0, 500}, {1000, 500});
    EXPECT_FALSE(street_along_guide(l, 1)) << "no guide";
    EXPECT_FALSE(street_along_guide(l, 2)) << "no such edge";
    EXPECT_FALSE(street_along_guide(lone(0), 0)) << "one sample";
    EXPECT_FALSE(street_along_guide(lone(0.4), 0)) << "samples within 0.5 mm";
}

TEST(StreetAlongGuide, WidthAndCentreFromTheScaleAndTheGuideBeside) {
    struct Case {
        double scale;
        double beside; // y of a second guide, 0 for none
        bool opposite; // it runs the other way
        double width, centre_y;
    };
    // The width alone is 44 mm at 1:87 and scales with the ratio: 44 × 87 / 160 = 23.925. A guide
    // beside adds its distance and moves the centre half way to it, so 60 mm gives 104 and y = 30.
    // At 1:87 a guide at 20 mm is too near and one at 100 mm too far to count.
    const Case cases[] = {
        {87, 0, false, 44, 0},   {160, 0, false, 23.925, 0},   {87, 60, false, 104, 30},
        {87, 60, true, 104, 30}, {87, -40, true, 84, -20},     {87, 100, false, 44, 0},
        {87, 20, false, 44, 0},  {160, 40, false, 63.925, 20},
    };
    for (const Case &c : cases) {
        Layout l = lone(1000, c.scale);
        if (c.beside != 0) {
            // Swapping the ends reverses the second guide's direction, which must not change the
            // street.
            Vec2 from{0, c.beside}, to{1000, c.beside};
            if (c.opposite)
                std::swap(from, to);
            guide(add_straight(l, "o", "c", "d", from, to));
        }
        auto r = street_along_guide(l, 0);
        ASSERT_TRUE(r) << c.scale << " " << c.beside;
        EXPECT_NEAR(r->width_mm, c.width, 1e-9) << c.scale << " " << c.beside;
        EXPECT_EQ(r->surface, RoadSurface::asphalt);
        EXPECT_FALSE(r->closed);
        EXPECT_TRUE(r->bridges.empty());
        EXPECT_FALSE(r->barrier_address);
        ASSERT_EQ(r->points.size(), 18u); // 1000 / 60 rounds to 17 steps
        EXPECT_EQ(r->handles.size(), r->points.size());
        EXPECT_EQ(r->heights.size(), r->points.size());
        for (const Vec2 &p : r->points)
            EXPECT_NEAR(p.y, c.centre_y, 1e-9);
        EXPECT_NEAR(r->points.back().x, 1000, 1e-9);
    }

    // A guide beside too small a share of the run is ignored: of 201
    // samples, 5 × c ≥ 4 × 51 needs 41.
    Layout l = lone(1000);
    // Samples are 5 mm apart, so 200 mm of guide covers 41 of them and 5 × 41 = 205 reaches 204.
    // With 195 mm it is 40 samples and 200, which falls short, and the street keeps its single
    // width.
    guide(add_straight(l, "o", "c", "d", {0, 60}, {200, 60}));
    EXPECT_NEAR(street_along_guide(l, 0)->width_mm, 104, 1e-9) << "41 samples";
    Layout k = lone(1000);
    guide(add_straight(k, "o", "c", "d", {0, 60}, {195, 60}));
    EXPECT_NEAR(street_along_guide(k, 0)->width_mm, 44, 1e-9);
}

TEST(StreetAlongGuide, OpenAndClosedRunsAndHeights) {
    Layout l = lone(100);
    l.edges[0].height_a = 10;
    l.edges[0].height_b = 20;
    auto r = street_along_guide(l, 0);
    ASSERT_TRUE(r);
    // 100 / 60 rounds to 2 steps, so there are three points 50 mm apart. Heights follow the edge's
    // slope: 15 is half way from 10 to 20.
    ASSERT_EQ(r->points.size(), 3u);
    EXPECT_NEAR(r->points[1].x, 50, 1e-9);
    EXPECT_NEAR(r->points[2].x, 100, 1e-9);
    ASSERT_EQ(r->heights.size(), 3u);
    EXPECT_NEAR(*r->heights[1], 15, 1e-9);
    EXPECT_NEAR(*r->heights[2], 20, 1e-9);

    // A circle of four quarters, started from the third: closed, no point
    // at the full length.
    auto circle = [](double radius) {
        Layout c;
        // The quarters turn left around the origin, and the modulo gives the last one the first
        // one's start node, which closes the ring.
        for (int q = 0; q < 4; ++q) {
            const std::string a = "n" + std::to_string(q), b = "n" + std::to_string((q + 1) % 4);
            const double h = 90.0 * q;
            const Vec2 from{radius * std::sin(h * std::numbers::pi / 180),
                            -radius * std::cos(h * std::numbers::pi / 180)};
            c.edges.push_back(test::arc("q" + std::to_string(q), a, b, from, h, radius, 90));
            guide(c.edges.back());
        }
        return c;
    };
    r = street_along_guide(circle(100), 2);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->closed);
    // 628 / 60 rounds to 10 steps. An open run would have 11 points; a closed one leaves out the
    // last, which would repeat the first.
    EXPECT_EQ(r->points.size(), 10u); // 628 mm in steps of about 60
    EXPECT_EQ(r->handles.size(), 10u);
    EXPECT_GT(Vec2::distance(r->points.front(), r->points.back()), 50)
        << "the last point is not the first again";
    // About 63 mm around makes a single step, and a closed run then keeps one point, too few for a
    // street.
    EXPECT_FALSE(street_along_guide(circle(10), 0)) << "one point";
}

TEST(NextGuideEnd, PlainNodesKeepTheDirectionWhenThereIsAChoice) {
    Layout l;
    guide(add_straight(l, "in", "a", "p", {0, 0}, {100, 0}));
    Edge steep = test::straight("steep", "p", "x", {100, 0}, {200, 50});   // 26.6°
    Edge slight = test::straight("slight", "p", "y", {100, 0}, {200, 10}); // 5.7°
    Edge back = test::straight("back", "z", "p", {200, -10}, {100, 0});    // enters at b
    for (Edge *e : {&steep, &slight, &back})
        l.edges.push_back(guide(*e));
    // A `GuideEnd` holds the edge's index and whether it is entered at its b end. `slight` and
    // `back` both bend by 5.7°, and the earlier edge wins.
    EXPECT_EQ(next_guide_end(l, 0, true), (GuideEnd{2, false}));
    l.edges[2].guide = false;
    EXPECT_EQ(next_guide_end(l, 0, true), (GuideEnd{3, true}));
    l.edges[3].guide = false;
    EXPECT_EQ(next_guide_end(l, 0, true), (GuideEnd{1, false}))
        << "the only one, whatever its angle";
    l.edges[2].guide = true;
    // Now 21.8° against the 26.6° of `steep`. With two to choose from the 20° limit applies, so
    // the run ends, although `steep` was accepted when it was alone.
    l.edges[2].geometry = Straight{{100, 0}, {200, -40}};
    EXPECT_FALSE(next_guide_end(l, 0, true)) << "none within 20°";
    EXPECT_FALSE(next_guide_end(l, 0, false)) << "an open end";
    EXPECT_FALSE(next_guide_end(l, 9, true));
}

TEST(NextGuideEnd, TurnoutsPassAlongTheirMainLeg) {
    Layout l;
    guide(add_straight(l, "toe", "a", "t", {0, 0}, {100, 0}));
    // The side leg comes before the main one both among the edges and among the legs, so taking
    // the first would fail the test.
    add_arc(l, "side", "t", "s", {100, 0}, 0, 300, 15); // no guide: turnouts find any edge
    guide(add_straight(l, "main", "t", "m", {100, 0}, {200, 0}));
    l.turnouts.push_back(test::turnout("w", "t", EdgeEnd{"toe", End::B},
                                       {EdgeEnd{"side", End::A}, EdgeEnd{"main", End::A}}));
    EXPECT_EQ(next_guide_end(l, 0, true), (GuideEnd{2, false}));
    // The passage works both ways between toe and main leg, but a run arriving from the side leg
    // stops at the turnout.
    EXPECT_EQ(next_guide_end(l, 2, false), (GuideEnd{0, true}));
    EXPECT_FALSE(next_guide_end(l, 1, false)) << "from the side leg";

    auto dev = leg_deviation(l, 0, l.turnouts[0].legs[0]);
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->first.name, "leg0");
    EXPECT_NEAR(dev->second, 7.5, 1e-9); // the chord of a 15° arc
    EXPECT_FALSE(leg_deviation(l, 0, Leg{"x", EdgeEnd{"nope", End::A}}));

    // Started on the main leg, yet the points begin at the far end of the toe edge: the run is
    // first followed back to its beginning, then laid out forwards.
    auto r = street_along_guide(l, 2);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->points.front().x, 0, 1e-9) << "walked back through the toe";
    EXPECT_NEAR(r->points.back().x, 200, 1e-9);

    l.turnouts[0].toe.reset();
    EXPECT_FALSE(next_guide_end(l, 0, true)) << "a turnout without toe ends the run";
}

} // namespace
} // namespace cv::edit::car_streets
