/*
 * Checks small helpers of the track layout editor against values worked out by hand: sorting
 * parts, swapping block sides, picking bridge kits, plane geometry, turntable positions, and
 * placing pieces and track. Each test builds its own inputs, so no state passes from one test to
 * another. Most helpers are called once per expectation and return a value. The block swap instead
 * changes the layout it is given, so the checks after it depend on the order of the calls.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "cv/edit/blocks.hpp"
#include "ops/bridge_kits.hpp"
#include "ops/frame_geometry.hpp"
#include "lists.hpp"
#include "ops/part_preference.hpp"
#include "ops/piece_placement.hpp"
#include "ops/ring_positions.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv {
namespace {

TEST(SmallOps, PartPreference) {
    std::vector<tracklib::PartEntry> parts(3);
    parts[0].part_no = "P";
    parts[1].part_no = "Q";
    parts[1].description = "Straight, Light rail";
    parts[2].part_no = "R";
    parts[2].note = "Discontinued 2019";
    // Q ends up behind R, so the light rail part must have the greater key. P and R may tie, since
    // a stable sort keeps P first either way.
    std::stable_sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) {
        return edit::preference_key(a) < edit::preference_key(b);
    });
    EXPECT_EQ(parts[0].part_no + parts[1].part_no + parts[2].part_no, "PRQ");
}

TEST(SmallOps, SwapBlockSidesAndSameItems) {
    Layout l;
    Block b;
    b.id = "B1";
    b.sections = {"s1", "s2"};
    b.side_a = Approach{"x", {"s1"}, {"s2"}, std::nullopt};
    b.side_b = Approach{"y", {"s2"}, {}, 40};
    l.blocks.push_back(b);
    // The sections are reversed and the contents of the sides trade places, but the side's name is
    // set afresh: the new side_a carries y's entry and its 40 under the name "A", not "y".
    edit::blocks::swap_block_sides(l, "B1");
    EXPECT_EQ(l.blocks[0].sections, (std::vector<std::string>{"s2", "s1"}));
    EXPECT_EQ(l.blocks[0].side_a, (Approach{"A", {"s2"}, {}, 40}));
    // A second swap restores the sections and the contents, yet not the name "x", which the first
    // swap replaced.
    edit::blocks::swap_block_sides(l, "B1");
    EXPECT_EQ(l.blocks[0].sections, b.sections);
    EXPECT_EQ(l.blocks[0].side_a, (Approach{"A", {"s1"}, {"s2"}, std::nullopt}));
    // An unknown block id must be ignored without a crash.
    edit::blocks::swap_block_sides(l, "nope");

    using V = std::vector<std::string>;
    // Both lists have three items and the same distinct values, so only comparing how often each
    // occurs tells them apart.
    EXPECT_FALSE(edit::lists::same_items(V{"x", "x", "y"}, V{"x", "y", "y"}));
    EXPECT_TRUE(edit::lists::same_items(V{"x", "y"}, V{"y", "x"}));
    EXPECT_TRUE(edit::lists::same_items(V{}, V{}));
    EXPECT_FALSE(edit::lists::same_items(V{"x"}, V{}));
}

TEST(SmallOps, BridgeKits) {
    tracklib::KitFile f;
    f.maker = "Faller";
    for (const char *cat : {"bridge", "Bridge", "ramps", "ramp", "house"}) {
        tracklib::Kit k;
        k.category = cat;
        f.kits.push_back(k);
    }
    // The category must match exactly: "Bridge" and "ramps" are passed over, leaving kits 0 and 3.
    // The entries point into f.kits, so f must outlive them and its kits must not be added to
    // meanwhile.
    auto entries = edit::bridges::bridge_kit_entries({&f});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].second, &f.kits[0]);
    EXPECT_EQ(entries[1].second, &f.kits[3]);
    EXPECT_EQ(entries[1].first, "Faller");
    EXPECT_EQ(edit::bridges::as_bridge_kit(nullptr), nullptr);
    EXPECT_EQ(edit::bridges::ramp_label(std::nullopt), "ramp pieces");
    EXPECT_EQ(edit::bridges::ramp_label(KitRef{"Noch", "21320"}), "Noch 21320");
}

TEST(SmallOps, FrameGeometry) {
    using edit::frames::Segment;
    auto ys = [](const std::vector<Segment> &s, double x) {
        std::vector<double> out;
        for (const auto &c : edit::frames::vertical_crossings(s, x))
            out.push_back(c.y);
        return out;
    };
    Segment diag{{0, 0}, {10, 10}};
    // A segment's end counts as a crossing, while x = 10.5 lies past it and gives none.
    EXPECT_EQ(ys({diag}, 10), std::vector<double>{10});
    EXPECT_TRUE(ys({diag}, 10.5).empty());
    // A vertical segment lying on the line has no single crossing height and is left out.
    EXPECT_TRUE(ys({Segment{{5, 0}, {5, 8}}}, 5).empty());
    // The shared joint at x = 3 is reported once for each segment, hence 5 twice.
    EXPECT_EQ(ys({Segment{{0, 2}, {3, 5}}, Segment{{3, 5}, {6, 0}}}, 3), (std::vector<double>{5, 5}));
    EXPECT_EQ(edit::frames::cuts_inside({1, 2, 3}, 1, 3), std::vector<double>{2});
    // The bounds may come in either order, and cuts equal to a bound are dropped.
    EXPECT_EQ(edit::frames::cuts_inside({1, 2, 3}, 3, 1), std::vector<double>{2});
    // Cuts within 0.0000005 of a bound count as lying on it, so rounding noise leaves no sliver.
    EXPECT_TRUE(edit::frames::cuts_inside({1.0000005, 2.9999995}, 1, 3).empty());

    Layout l;
    EXPECT_TRUE(edit::print::track_lines(l).empty());
    test::add_straight(l, "e", "a", "b", {0, 0}, {100, 0});
    EXPECT_EQ(edit::print::track_lines(l), (std::vector<std::vector<Vec2>>{{{0, 0}, {100, 0}}}));

    // Segments against the box [0, 10] x [0, 10].
    struct Case {
        Vec2 a, b;
        bool meets;
    };
    // The second and third cases have bounding boxes that overlap the box, so only the line itself
    // decides: the second passes x = 0 at y = 1, the third at y = -2.
    for (const Case &c : {Case{{-5, 5}, {15, 5}, true},    // through, both ends outside
                          Case{{-5, -4}, {4, 5}, true},    // across a corner
                          Case{{-5, 3}, {3, -5}, false},   // beside the corner
                          Case{{10, 10}, {20, 20}, true},  // an end on the corner
                          Case{{11, 0}, {11, 10}, false},  // parallel, outside
                          Case{{3, 3}, {3, 3}, true},      // a point inside
                          Case{{-1, 20}, {11, 20}, false}}) // above
        EXPECT_EQ(edit::print::segment_meets_box(c.a, c.b, 0, 0, 10, 10), c.meets)
            << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y;
}

TEST(SmallOps, TurntableRingIndex) {
    auto at = [](double deg) { return edit::turntable::RingEnd{dir(deg) * 100, true}; };
    edit::turntable::Ring r{{0, 0}, 0};
    // Four positions lie 90 degrees apart, so 44 rounds to 0 and 46 to 1. The ends at {1, 1} and
    // {1, -1} sit exactly halfway and round away from zero: 0.5 to 1, and -0.5 to -1, which wraps
    // to 3.
    EXPECT_EQ(edit::turntable::ring_index({at(0), at(90), at(180), at(270), at(44), at(46), at(-46),
                                           edit::turntable::RingEnd{{1, 1}, true},
                                           edit::turntable::RingEnd{{1, -1}, true}},
                                          r, 4),
              (std::vector<unsigned>{0, 1, 2, 3, 0, 1, 3, 1, 3}));
    // Angles are taken relative to the ring's own, so 90 on a ring turned by 90 is position 0.
    EXPECT_EQ(edit::turntable::ring_index({at(90)}, edit::turntable::Ring{{0, 0}, 90}, 4),
              std::vector<unsigned>{0});
    // Two ends give one index, as the end marked false is left out. With no positions at all the
    // index is 0.
    EXPECT_EQ(edit::turntable::ring_index({at(90), edit::turntable::RingEnd{{1, 1}, false}}, r, 0),
              std::vector<unsigned>{0});
}

TEST(SmallOps, ChainTurnsAndRings) {
    // A turn of 0.005 counts as straight and is dropped.
    EXPECT_EQ(edit::connect::chain_turns({0, 1, 2}, {15, 0.005, -15}),
              (std::vector<double>{15, -15}));
    EXPECT_EQ(edit::connect::chain_turns({0, 1}, {15, 7.5}), (std::vector<double>{15, 7.5}));

    EXPECT_EQ(
        edit::modules::free_spot_ring(1, {0, 0}, 1),
        (std::vector<Vec2>{{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}));
    // Only the border of the 5 by 5 square is returned, 25 - 9 = 16 spots, ordered by x and then
    // y.
    auto two = edit::modules::free_spot_ring(2, {0, 0}, 1);
    ASSERT_EQ(two.size(), 16u);
    EXPECT_EQ(two.front(), (Vec2{-2, -2}));
    EXPECT_EQ(two.back(), (Vec2{2, 2}));
    EXPECT_EQ(edit::modules::free_spot_ring(0, {3, 4}, 1), (std::vector<Vec2>{{3, 4}}));
    EXPECT_TRUE(edit::modules::free_spot_ring(-1, {0, 0}, 1).empty());
    // The step scales the offsets: 1000 - 3 * 100 = 700 and 500 - 3 * 100 = 200.
    EXPECT_EQ(edit::modules::free_spot_ring(3, {1000, 500}, 100).front(), (Vec2{700, 200}));
}

} // namespace
} // namespace cv

namespace cv {
namespace {

TEST(PiecePlacement, RecordsAndContinuation) {
    AddedPiece p = edit::added_piece_at_end("p1", "Open", "2200", EdgeEnd{"e", End::B}, 1);
    EXPECT_EQ(p.at, (EdgeEnd{"e", End::B}));
    EXPECT_FALSE(p.pose);
    EXPECT_TRUE(p.values.empty());
    Edge e = edit::edge_from_geometry("t.0", "a", "b", Straight{{0, 0}, {30, 40}}, PieceRef{});
    // The length comes from the geometry, a 30-40-50 triangle.
    EXPECT_EQ(e.length_mm, 50);
    EXPECT_EQ(e.height_a, 0);

    Layout l;
    test::add_straight(l, "s", "n1", "n2", {0, 0}, {188, 0});
    l.track_ends = {TrackEnd{"n1", false}, TrackEnd{"n2", false}};
    auto c = edit::combos::continuation_end(l, {"s"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->end, (EdgeEnd{"s", End::B}));
    EXPECT_NEAR(c->pose.x, 188, 1e-9);
    EXPECT_FALSE(edit::combos::continuation_end(l, {}));

    Layout two;
    test::add_straight(two, "u", "a1", "a2", {-5, 0}, {190, 30});
    test::add_straight(two, "v", "b1", "b2", {-5, 0}, {200, 0});
    two.track_ends = {TrackEnd{"a1", false}, TrackEnd{"a2", false}, TrackEnd{"b1", false}, TrackEnd{"b2", false}};
    // Track v reaches farther in x, 200 against 190, but u ends at y = 30 and is chosen.
    c = edit::combos::continuation_end(two, {"u", "v"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->end.edge, "u") << "the largest |y| wins";
}

} // namespace
} // namespace cv
