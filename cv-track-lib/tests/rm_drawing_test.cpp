// Library drawings into part definitions: the kinds, the frame and point
// numbering, branches split off straights, junctions, outlines and the
// snapping tolerances.

#include <gtest/gtest.h>

#include <string>

#include "cv/testing/rm_writer.hpp"
#include "cv/tracklib/part_check.hpp"
#include "cv/tracklib/rm_drawing.hpp"

using namespace cv;
using namespace cv::tracklib;
using namespace cv::tracklib::rmlib;
using namespace cv::tracklib::rmlib::test;

namespace {

// The German property holds only "x", so a kind found by keyword in these tests must come from the
// name#en entry. Without a name the part has no properties at all.
RmPart part_of(std::vector<RmElement> elements, std::string name = "") {
    RmPart p;
    if (!name.empty())
        p.properties = {{"name#de", "x"}, {"name#en", name}};
    p.elements = std::move(elements);
    return p;
}

// A drawing that fails is recorded as a failure and replaced by an empty PartDef, so the test runs
// on. Callers that index points or roads should therefore assert the kind or the size first.
PartDef def_of(const RmPart &p) {
    auto d = part_from_drawing(p);
    EXPECT_TRUE(d.ok()) << d.error();
    return d.ok() ? *d : PartDef{};
}

// Headings are in degrees, counter-clockwise from +x: 30 on a 100 mm straight leads to (86.6, 50).
Pose at(double x, double y, double h) {
    return Pose{{x, y}, h};
}

} // namespace

TEST(RmDrawing, Kinds) {
    // Two straights crossing at 30° through (100, 0) without touching.
    const std::vector<RmElement> cross{
        straight_element(at(0, 0, 0), 200),
        straight_element(Pose{Vec2{100, 0} - 100 * dir(30), 30}, 200)};
    // Three rails meeting at an inner point in three directions.
    std::vector<RmElement> star;
    // Each rail starts 100 mm out and runs back to the origin, where its end is not marked as
    // connecting. No two directions lie opposite: the closest pair, 220° and 0°, is still 40°
    // short of a straight line, so no rail continues another.
    for (double h : {0.0, 100.0, 220.0})
        star.push_back(straight_element(Pose{100 * dir(h), h + 180}, 100, true, false));
    // Four 200 mm tracks share the midpoint (100, 0) and are turned in steps of 45°. Entries 0 and
    // 2 alone cross at 90°, which one of the cases below uses.
    std::vector<RmElement> table;
    for (int k = 0; k < 4; ++k)
        table.push_back(straight_element(Pose{Vec2{100, 0} - 100 * dir(45.0 * k), 45.0 * k}, 200));
    struct Case {
        std::string what;
        RmPart part;
        PartKind kind;
        std::size_t roads;
    };
    // The table cases show that keyword and track count work together: four tracks without a
    // keyword are Other, and two tracks stay a Crossing in spite of the name. When both keywords
    // occur, the transfer table wins.
    const Case cases[] = {
        {"straight", part_of({straight_element(at(10, 5, 30), 100)}), PartKind::Track, 1},
        {"buffer", part_of({straight_element(at(0, 0, 0), 50, true, false)}), PartKind::Buffer, 1},
        {"loose rail", part_of({straight_element(at(0, 0, 0), 50, false, false)}), PartKind::Other,
         1},
        {"turnout",
         part_of({straight_element(at(0, 0, 0), 188.3), arc_element(at(0, 0, 0), 437.5, 24.3)}),
         PartKind::Turnout, 2},
        {"crossing", part_of(cross), PartKind::Crossing, 2},
        {"three rails meeting", part_of(star), PartKind::Other, 3},
        {"turntable", part_of(table, "Drehscheibe mit 4 Gleisen"), PartKind::Turntable, 4},
        {"two tracks named as a turntable", part_of({table[0], table[2]}, "Turntable"),
         PartKind::Crossing, 2},
        {"both keywords", part_of(table, "Turntable or transfer table"), PartKind::TransferTable,
         4},
        {"no keyword", part_of(table), PartKind::Other, 4},
    };
    for (const Case &c : cases) {
        PartDef d = def_of(c.part);
        EXPECT_EQ(d.kind, c.kind) << c.what;
        EXPECT_EQ(d.roads.size(), c.roads) << c.what;
        // Both table kinds number their roads from 1, so the last of four is road4, and they carry
        // no positions.
        if (d.kind == PartKind::Turntable || d.kind == PartKind::TransferTable) {
            EXPECT_EQ(d.roads.back().name, "road4");
            EXPECT_TRUE(d.positions.empty());
        }
    }
}

// A lone straight is moved to the origin but not turned. Point headings face out of the part, so
// the start has 30 + 180 = 210, written as -150, while the far end keeps 30.
TEST(RmDrawing, StraightKeepsItsRotation) {
    PartDef d = def_of(part_of({straight_element(at(10, 5, 30), 100)}));
    ASSERT_EQ(d.points.size(), 2u);
    EXPECT_EQ(d.points[0], (PointDef{0, 0, -150, true}));
    // 100·cos 30° is 86.60254 and is expected with four decimals; 100·sin 30° is 50.
    EXPECT_EQ(d.points[1], (PointDef{86.6025, 50, 30, true}));
    ASSERT_EQ(d.roads.size(), 1u);
    EXPECT_EQ(d.roads[0].name, "track");
    EXPECT_EQ(d.roads[0].segs, (std::vector<Seg>{SegStraight{100}}));
    EXPECT_FALSE(d.roads[0].start_heading);
    // check_part returns an empty optional when it has no complaint. The streamed dereference is
    // evaluated only when the expectation fails, and then there is a message to read.
    EXPECT_FALSE(check_part(d)) << *check_part(d);
}

TEST(RmDrawing, TurnoutIsTurnedOntoItsEntry) {
    // Drawn running up the plan from (40, 60): the definition runs along +x.
    PartDef d = def_of(part_of(
        {arc_element(at(40, 60, 90), 437.5, 24.3), straight_element(at(40, 60, 90), 188.3)}));
    ASSERT_EQ(d.kind, PartKind::Turnout);
    ASSERT_EQ(d.points.size(), 3u);
    // The common end becomes point 0 at the origin. Its heading is 180 because it faces out of the
    // part, against the direction of travel.
    EXPECT_EQ(d.points[0], (PointDef{0, 0, 180, true}));
    EXPECT_EQ(d.points[2], (PointDef{188.3, 0, 0, true}));
    // The arc's end follows from its radius and angle: 437.5·sin 24.3° = 180.04 along and 437.5·(1
    // - cos 24.3°) = 38.76 to the side.
    EXPECT_NEAR(d.points[1].x, 180.0375, 0.0002);
    EXPECT_NEAR(d.points[1].y, 38.7611, 0.0002);
    EXPECT_EQ(d.points[1].heading, 24.3);
    // Roads keep the order in which they were drawn. The arc comes first here, so it is road 0 and
    // its end is point 1.
    EXPECT_EQ(d.roads[0].name, "diverging");
    EXPECT_EQ(d.roads[1].name, "straight");
    for (const Road &r : d.roads)
        EXPECT_EQ(r.a, 0u);
    // The straight position comes first although its road was drawn second; the numbers in braces
    // are indices into roads, so they must follow the drawing order.
    EXPECT_EQ(d.positions, (std::vector<PositionDef>{{"straight", {1}}, {"turnout", {0}}}));
    EXPECT_FALSE(check_part(d)) << *check_part(d);
}

TEST(RmDrawing, BranchStartingAlongAStraightSplitsIt) {
    // The curve starts 30 mm along the straight, not at its end.
    const std::vector<RmElement> drawn{straight_element(at(0, 0, 0), 200),
                                       arc_element(at(30, 0.4, 0), 500, 15, false, true)};
    auto g = track_graph(part_of(drawn));
    ASSERT_TRUE(g.ok());
    const TrackGraph &graph = std::get<TrackGraph>(*g);
    ASSERT_EQ(graph.roads.size(), 3u);
    // The straight is cut at x = 30. The first half keeps index 0, the curve keeps 1 and the 170
    // mm rest is appended as 2; the pair records which two roads belong together.
    EXPECT_EQ(graph.split_pairs, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}}));
    EXPECT_EQ(graph.roads[1].a.pos, (Vec2{30, 0})); // moved onto the foot point

    PartDef d = def_of(part_of(drawn));
    ASSERT_EQ(d.kind, PartKind::Turnout);
    ASSERT_EQ(d.roads.size(), 2u);
    // This road runs from the common entry to the curve's end, so it needs the first half of the
    // straight as well as the arc.
    EXPECT_EQ(d.roads[0].segs.size(), 2u); // the common 30 mm, then the curve
    EXPECT_EQ(d.roads[1].segs, (std::vector<Seg>{SegStraight{200}})); // the halves rejoined
    EXPECT_FALSE(check_part(d)) << *check_part(d);

    // With its foot 1 mm from the straight's end the curve is not
    // attached: the part does not resolve.
    const std::vector<RmElement> edge{straight_element(at(0, 0, 0), 200),
                                      arc_element(at(199, 0, 0), 500, 15, false, true)};
    EXPECT_EQ(def_of(part_of(edge)).kind, PartKind::Other);
    // Nor is a loose curve whose far end does not connect either.
    const std::vector<RmElement> loose{straight_element(at(0, 0, 0), 200),
                                       arc_element(at(30, 0, 0), 500, 15, false, false)};
    // The curve's start lies exactly on the straight here, so only its two unconnected ends can be
    // what prevents the split.
    auto lg = track_graph(part_of(loose));
    EXPECT_TRUE(std::get<TrackGraph>(*lg).split_pairs.empty());
}

// A 20 mm stub leads to a junction where a straight and a right-hand curve begin. Each road of the
// definition runs from the entry to one exit, so both contain the stub.
TEST(RmDrawing, CommonPieceRepeatedInEachRoad) {
    const std::vector<RmElement> drawn{straight_element(at(0, 0, 0), 20, true, false),
                                       straight_element(at(20, 0, 0), 150, false, true),
                                       arc_element(at(20, 0, 0), 400, -20, false, true)};
    PartDef d = def_of(part_of(drawn));
    ASSERT_EQ(d.kind, PartKind::Turnout);
    ASSERT_EQ(d.roads.size(), 2u);
    EXPECT_EQ(d.roads[0].segs, (std::vector<Seg>{SegStraight{20}, SegStraight{150}}));
    EXPECT_EQ(d.roads[1].segs, (std::vector<Seg>{SegStraight{20}, SegArc{400, -20}}));
    // With a table keyword junctions stay apart.
    EXPECT_EQ(def_of(part_of(drawn, "Transfer table")).roads.size(), 3u);
}

TEST(RmDrawing, EndsMeetCloserThanTheJoiningDistance) {
    // The two gaps enclose the joining limit: at 0.049 mm the straights form one chain, at 0.05 mm
    // they remain two.
    for (auto [gap, roads] : {std::pair{0.049, std::size_t{1}}, std::pair{0.05, std::size_t{2}}}) {
        auto g = track_graph(part_of({straight_element(at(0, 0, 0), 100, true, false),
                                      straight_element(at(100 + gap, 0, 0), 100, false, true)}));
        EXPECT_EQ(std::get<TrackGraph>(*g).chains.size(), roads) << gap;
    }
    // A closed ring: one chain that starts and ends at the same cluster.
    std::vector<RmElement> ring;
    // Each quarter arc starts on the circle around (0, -300) with the tangent as its heading and
    // ends where the next begins. For k = 0 it runs from (300, -300) to (0, 0), where k = 1 starts
    // with heading 180. No end is marked as connecting, so nothing in the ring offers itself as
    // the chain's start.
    for (int k = 0; k < 4; ++k)
        ring.push_back(arc_element(Pose{Vec2{0, -300} + 300 * dir(90.0 * k), 90.0 * k + 90}, 300,
                                   90, false, false));
    auto rg = track_graph(part_of(ring));
    const TrackGraph &graph = std::get<TrackGraph>(*rg);
    ASSERT_EQ(graph.chains.size(), 1u);
    EXPECT_EQ(graph.chains[0].start, graph.chains[0].end);
}

TEST(RmDrawing, CurvesPulledOntoStraightEnds) {
    // 1.5 mm off: pulled only by the wider tolerance of a turned curve that connects.
    for (auto [heading, pulled] : {std::pair{0.0, false}, std::pair{10.0, true}}) {
        const Pose straight_end = at(100, 0, heading);
        const Vec2 off = straight_end.pos + Vec2{0, 1.5};
        // The start of the straight is calculated back from its end, so that it ends at (100, 0)
        // for either heading. At 10° it starts near (1.52, -17.36).
        auto g =
            track_graph(part_of({straight_element(at(100 - 100 * std::cos(heading * kDegToRad),
                                                     -100 * std::sin(heading * kDegToRad), heading),
                                                  100, true, false),
                                 arc_element(Pose{off, heading}, 300, 10, false, true)}));
        const Vec2 a = std::get<TrackGraph>(*g).roads[1].a.pos;
        // One expectation covers both outcomes: a pulled curve starts on the straight's end to
        // within a millionth of a millimetre, any other keeps a clear distance.
        EXPECT_EQ(Vec2::distance(a, straight_end.pos) < 0.000001, pulled) << heading;
    }
}

TEST(RmDrawing, NamesFlexAndEmptyDrawings) {
    RmPart p = part_of({});
    // The only English entry has another key, so the German name has to be used; the result is in
    // lower case.
    p.properties = {{"name#de", "Flexgleis"}, {"x#en", "Flex track"}};
    EXPECT_EQ(part_name(p), "flex track");
    p.properties = {{"name#de", "Drehscheibe Ä"}};
    // Lower case must also reach letters beyond ASCII, here the umlaut.
    EXPECT_EQ(part_name(p), "drehscheibe ä");
    p.properties.clear();
    EXPECT_EQ(part_name(p), "");

    // The flex element is recognised by its flag and not by its shape; it is built from an outline
    // and has no straight or arc.
    RmElement flex = outline_element({{0, 0}, {10, 0}});
    flex.flex = true;
    flex.track_width = 16.5;
    RmElement other = straight_element(at(0, 0, 0), 100);
    other.flex_length = 880;
    // The element's own length comes first and is rounded, 1000.00004 giving 1000. When it is 0,
    // the length stored at the other element, 880, is used instead.
    for (auto [own, want] : {std::pair{1000.00004, 1000.0}, std::pair{0.0, 880.0}}) {
        flex.flex_length = own;
        PartDef d = def_of(part_of({other, flex}));
        EXPECT_EQ(d.kind, PartKind::Flex);
        EXPECT_EQ(d.max_len_mm, want);
        EXPECT_TRUE(d.points.empty() && d.roads.empty());
    }
    other.flex_length = 0;
    // With no length anywhere the part is still accepted as valid, with a maximum of 0.
    EXPECT_EQ(def_of(part_of({flex, other})).max_len_mm, 0.0);

    RmElement decoration = straight_element(at(0, 0, 0), 100);
    // A track width of 0 turns the straight into mere decoration. Together with a bare outline
    // nothing is left to drive on, which is an error and not an empty definition.
    decoration.track_width = 0;
    auto none = part_from_drawing(part_of({decoration, outline_element({{0, 0}, {5, 5}})}));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "no track segments");
}

TEST(RmDrawing, Outline) {
    // The rail starts at (10, 10) and the outlines below use the same corner, so the two offsets
    // cancel and the expected extents equal the outline's own numbers.
    const RmElement rail = straight_element(at(10, 10, 0), 100);
    struct Case {
        std::vector<RmElement> outline;
        std::vector<std::array<double, 2>> extent;
    };
    // The extent is a convex hull: points inside it or along an edge are dropped, and points on
    // one line leave just the two outer ones. It starts at the lower left and runs
    // counter-clockwise. The rail alone contributes nothing, hence the empty first case.
    const Case cases[] = {
        {{}, {}},
        {{outline_element({{5, 0}, {0, 0}}, {10, 10})}, {{{0, 0}}, {{5, 0}}}},
        {{outline_element({{0, 0}, {1, 1}, {3, 3}, {2, 2}}, {10, 10})}, {{{0, 0}}, {{3, 3}}}},
        // A square with a point inside and one on an edge; the corner of
        // the element is added, the entry point taken away.
        {{outline_element(
             {{0, -20}, {100, -20}, {100, 20}, {0, 20}, {50, 0}, {50, 20}, {0, -20.0000000001}},
             {10, 10})},
         {{{0, -20}}, {{100, -20}}, {{100, 20}}, {{0, 20}}}},
        // Values that round to -0 are written as 0.
        {{outline_element({{-0.00001, 0}, {3, -0.00004}}, {10, 10})}, {{{0, 0}}, {{3, 0}}}},
    };
    for (const Case &c : cases) {
        std::vector<RmElement> e{rail};
        e.insert(e.end(), c.outline.begin(), c.outline.end());
        PartDef d = def_of(part_of(e));
        EXPECT_EQ(d.extent, c.extent);
        // The comparison above cannot see a negative zero, because -0 equals 0; the sign bit has
        // to be tested separately.
        for (const auto &p : d.extent)
            for (double v : p)
                EXPECT_FALSE(v == 0 && std::signbit(v)); // never -0
    }
}

TEST(RmDrawing, StartHeadingOnlyWhenTheRoadLeavesOtherwise) {
    // The curve of a turnout leaves its entry 0.04° or 3° off the straight.
    for (auto [off, kept] : {std::pair{0.04, false}, std::pair{3.0, true}}) {
        // The curve's chord is about 104 mm, so 0.04° shifts its end by some 0.07 mm and the
        // heading is dropped. At 3° the road would visibly leave the point in the wrong direction
        // without it.
        PartDef d = def_of(
            part_of({straight_element(at(0, 0, 0), 100), arc_element(at(0, 0, off), 300, 20)}));
        ASSERT_EQ(d.kind, PartKind::Turnout) << off;
        EXPECT_FALSE(d.roads[0].start_heading);
        EXPECT_EQ(d.roads[1].start_heading.has_value(), kept) << off;
        if (kept) {
            EXPECT_EQ(*d.roads[1].start_heading, 3.0);
        }
    }
}
