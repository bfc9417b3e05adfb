// Laying Orvinta's blocks and sensors onto an agreed stretch of real track.

#include <gtest/gtest.h>

#include <string>

#include "cv/layout/layout.hpp"
#include "cv/orvinta/placing.hpp"

namespace cv::ov {
namespace {

// One 1000 mm edge "e" from t1 to t2 (or a buffer stop), its sections given.
Layout straight_stretch(std::vector<Section> sections = {}) {
    Layout l;
    // The length is kept apart from the geometry; one test below shortens length_mm alone and
    // expects positions to follow it.
    Edge e;
    e.id = "e";
    e.a = "N1";
    e.b = "N2";
    e.length_mm = 1000;
    e.geometry = Straight{{0, 0}, {1000, 0}};
    l.edges = {e};
    // An id and a node are enough: the match is handed over ready-made, so no track is walked, and
    // the ids serve to name the stretch in messages.
    Turnout t1, t2;
    t1.id = "t1";
    t1.node = "N1";
    t2.id = "t2";
    t2.node = "N2";
    l.turnouts = {t1, t2};
    l.sections = std::move(sections);
    return l;
}

Section section(std::string id, double from, double to) {
    Section s;
    s.id = std::move(id);
    s.intervals = {Interval{"e", from, to}};
    return s;
}

// One drawn run of ten cells carrying `at`, matched to the edge.
struct Fixture {
    Schematic plan;
    PlanMatch match;
};

// Builds by hand the match that match_plan would otherwise supply. Ten cells over 1000 mm make a
// cell 100 mm wide, so the middle of cell 1 lies at 150 mm, or 0.15 of the way. Run and edge are
// both walked forwards, so stretch and edge positions agree.
Fixture drawn_on_stretch(std::vector<RunAttachment> at, bool to_buffer = false) {
    Fixture f;
    f.plan.runs = {SchematicRun{RunEnd{RunEnd::Open{}}, RunEnd{RunEnd::Open{}}, std::move(at), 10}};
    AgreedStretch st;
    st.turnout = 0;
    st.track_end = to_buffer ? TrackReach{TrackReach::BufferStop{"N2"}}
                             : TrackReach{TrackReach::Turnout{1, TurnoutEntry::toe()}};
    st.runs = {{0, true}};
    st.edges = {{"e", false}};
    st.length_mm = 1000;
    f.match.stretches = {st};
    return f;
}

// `first` and `last` are both included: cells 0 to 2 are three cells.
RunAttachment block_at(std::string ref, std::size_t first, std::size_t last) {
    return {std::move(ref), first, last, AttachmentKind::Block, AttachmentSide::Unknown};
}
RunAttachment sensor_at(std::string ref, std::size_t cell) {
    return {std::move(ref), cell, cell, AttachmentKind::Sensor, AttachmentSide::Unknown};
}

OvBlock ov_block(std::string uuid, std::optional<double> mm) {
    OvBlock b;
    b.uuid = uuid;
    // Name and uuid differ so that the tests can tell which is used: messages carry the name,
    // results such as sensor_blocks the uuid.
    b.name = "name-" + uuid;
    b.length_mm = mm;
    return b;
}

TEST(PlaceBlocks, LengthsAndGapsAlongTheStretch) {
    struct Case {
        std::string_view what;
        std::optional<double> a, b;
        bool to_buffer;
        std::vector<std::pair<double, double>> spans;
        std::string over_length;
    };
    // The drawing gives the order and the lengths give the size. In the first case 1000 − 300 −
    // 200 leaves 500 mm for three equal gaps of 166.7, so A covers 166.7 to 466.7. At a buffer
    // stop the last gap goes, leaving two of 250. Two blocks of 600 shrink by 1000/1200 to 500
    // each.
    const Case cases[] = {
        {"gaps before, between and after",
         300,
         200,
         false,
         {{500.0 / 3, 1400.0 / 3}, {1900.0 / 3, 2500.0 / 3}},
         ""},
        {"the last block ends at the buffer stop", 300, 200, true, {{250, 550}, {800, 1000}}, ""},
        {"one without a length takes the rest",
         300,
         std::nullopt,
         false,
         {{0, 300}, {300, 1000}},
         ""},
        {"too long: scaled",
         600,
         600,
         false,
         {{0, 500}, {500, 1000}},
         "name-A, name-B: 200 mm more than the 1000 mm between t1 and t2"},
        {"too long with one unknown: shared alike",
         1200,
         std::nullopt,
         true,
         {{0, 500}, {500, 1000}},
         "name-A, name-B: 200 mm more than the 1000 mm between t1 and the buffer stop"},
    };
    const Layout l = straight_stretch();
    for (const Case &c : cases) {
        // The cells stay the same in all cases, so the differences come from the lengths and the
        // stretch's end. C is known but not drawn, which must put it into `undrawn` by name.
        Fixture f = drawn_on_stretch({block_at("A", 0, 2), block_at("B", 5, 6)}, c.to_buffer);
        BlockPlan p = place_blocks(f.plan, l, f.match,
                                   {ov_block("A", c.a), ov_block("B", c.b), ov_block("C", 5)});
        ASSERT_EQ(p.placed.size(), 2u) << c.what;
        for (std::size_t k = 0; k < 2; ++k) {
            ASSERT_EQ(p.placed[k].spans.size(), 1u);
            // The thirds in the first case have no exact double, hence the tolerance.
            EXPECT_NEAR(p.placed[k].spans[0].from_mm, c.spans[k].first, 1e-9) << c.what;
            EXPECT_NEAR(p.placed[k].spans[0].to_mm, c.spans[k].second, 1e-9) << c.what;
            ASSERT_EQ(p.placed[k].intervals.size(), 1u);
            EXPECT_NEAR(p.placed[k].intervals[0].from_mm, c.spans[k].first, 1e-9);
        }
        EXPECT_EQ(p.over_length, c.over_length.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.over_length})
            << c.what;
        EXPECT_EQ(p.undrawn, std::vector<std::string>{"name-C"});
    }
}

// A's two neighbouring pieces count as one, but A returns after B, so the order along the track is
// A, B, A. Three times 100 mm on 400 leaves 100 mm for four gaps of 25, and A's two spans add up
// to 200 mm.
TEST(PlaceBlocks, ComingBackSplitsAndReversedEdgesCountFromTheirEnd) {
    Layout l = straight_stretch();
    l.edges[0].length_mm = 400;
    Fixture f = drawn_on_stretch(
        {block_at("A", 0, 0), block_at("A", 1, 1), block_at("B", 2, 2), block_at("A", 3, 3)});
    // The walk starts at the edge's far end, so positions are turned round: 25 to 125 of the walk
    // becomes 400 − 125 = 275 to 400 − 25 = 375.
    f.match.stretches[0].edges = {{"e", true}};
    f.match.stretches[0].length_mm = 400;
    OvBlock a = ov_block("A", 100);
    a.approaches["x"] = {OvApproach{"S", "enter"}};
    OvBlock b = ov_block("B", 100);
    // S is named by approaches of both blocks. It is expected to stay with A, the first in the
    // list, and T goes to B.
    b.approaches["y"] = {OvApproach{"S", "in"}, OvApproach{"T", "in"}};
    BlockPlan p = place_blocks(f.plan, l, f.match, {a, b});
    ASSERT_EQ(p.placed.size(), 2u);
    EXPECT_EQ(p.split, std::vector<std::string>{"name-A lies on more than one stretch"});
    EXPECT_EQ(p.placed[0].spans.size(), 2u);
    EXPECT_EQ(p.placed[0].length_mm, 200);
    // 25 mm gaps: A covers [25, 125] of the walk, which is (275, 375) on the edge.
    EXPECT_EQ(p.placed[0].intervals[0], (Interval{"e", 275, 375}));
    EXPECT_EQ(p.sensor_blocks, (std::map<std::string, std::string>{{"S", "A"}, {"T", "B"}}));
}

TEST(PlaceSensors, PairsInOrderWithTheSections) {
    // Drawn at 0.15, 0.45, 0.75; sections' middles 0.9, 0.25, 0.45.
    const Layout l = straight_stretch(
        {section("s9", 850, 950), section("s2", 200, 300), section("s4", 400, 500)});
    // Y touches two cells but is one sensor. That leaves three sensors for three sections, so they
    // pair in order along the track, whatever order the sections are stored in, and the result is
    // not marked as guessed.
    Fixture f = drawn_on_stretch(
        {sensor_at("X", 1), sensor_at("Y", 4), sensor_at("Y", 5), sensor_at("Z", 7)});
    SensorPlan p = place_sensors(f.plan, l, f.match, {}, {}, {});
    EXPECT_EQ(p.assignments, (std::vector<SectionAssignment>{
                                 {"X", "s2", false}, {"Y", "s4", false}, {"Z", "s9", false}}));

    // Two sensors, all three sections: ordered, least squares, guessed.
    Fixture two = drawn_on_stretch({sensor_at("X", 1), sensor_at("Z", 8)});
    p = place_sensors(two.plan, l, two.match, {}, {}, {});
    EXPECT_EQ(p.assignments,
              (std::vector<SectionAssignment>{{"X", "s2", true}, {"Z", "s9", true}}));
}

TEST(PlaceSensors, RegistryDecidesWhatIsTakenAndWhatIsUndrawn) {
    const Layout l = straight_stretch({section("s1", 0, 500)});
    Fixture f = drawn_on_stretch({sensor_at("X", 1), sensor_at("Q", 2)});
    f.match.stretches.push_back(f.match.stretches[0]); // the same sensors again: taken once
    // Q is drawn and registered but has no fourth value, so it is passed over. Were it counted,
    // two sensors would face one section and X's match would be marked as guessed. W has the value
    // but is not drawn, so it is listed as undrawn.
    OvSensor x{"X", "Xname", std::nullopt, 7}, q{"Q", "Qname", std::nullopt, std::nullopt},
        w{"W", "Wname", std::nullopt, 9};
    SensorPlan p = place_sensors(f.plan, l, f.match, {x, q, w}, {}, {});
    EXPECT_EQ(p.assignments, (std::vector<SectionAssignment>{{"X", "s1", false}}));
    EXPECT_EQ(p.undrawn, std::vector<std::string>{"Wname"});

    // One section given to two sensors over two stretches.
    Fixture g = drawn_on_stretch({sensor_at("X", 1)});
    // Both stretches cover the same edge but carry different runs, so each pairs its own sensor
    // with s1 and the clash shows once they are compared. V is not in the registry: it is still
    // taken, and named by its uuid.
    g.match.stretches.push_back(g.match.stretches[0]);
    g.plan.runs.push_back(SchematicRun{{}, {}, {sensor_at("V", 1)}, 10});
    g.match.stretches[1].runs = {{1, true}};
    p = place_sensors(g.plan, l, g.match, {x}, {}, {});
    EXPECT_EQ(p.problems, std::vector<std::string>{"section s1 gets Xname and V"});
}

TEST(PlaceSensors, NewSectionsShareTheBlockAndFindWindowsOutside) {
    const Layout l = straight_stretch();
    // There are no sections to pair with, so each sensor gets a new one. B's 600 mm leave two gaps
    // of 200, putting it at 200 to 800; S1 and S2 halve that into 300 mm each, with their points
    // in the middle at 350 and 650. S0 lies outside at 50 mm and gets 50 mm to either side.
    Fixture f = drawn_on_stretch(
        {sensor_at("S0", 0), block_at("B", 2, 7), sensor_at("S1", 4), sensor_at("S2", 6)});
    OvBlock b = ov_block("B", 600);
    b.approaches["k"] = {OvApproach{"S1", "enter"}, OvApproach{"S2", "in"}};
    // The blocks must be placed first: B's position along the stretch comes from this plan and
    // bounds the sections of S1 and S2.
    const BlockPlan bp = place_blocks(f.plan, l, f.match, {b});
    SensorPlan p = place_sensors(f.plan, l, f.match, {}, {b}, bp);
    ASSERT_EQ(p.new_sections.size(), 3u);
    EXPECT_EQ(p.new_sections[0],
              (NewSection{"S0", {"e", 0}, {"e", 100}, {"e", 50}, std::nullopt, 100}));
    EXPECT_EQ(p.new_sections[1], (NewSection{"S1", {"e", 200}, {"e", 500}, {"e", 350}, "B", 300}));
    EXPECT_EQ(p.new_sections[2].at, (EdgeOffset{"e", 650}));
    EXPECT_EQ(p.new_sections[2].length_mm, 300);
}

TEST(PlaceSensors, LeftoverCutsBackTheSectionItComesBefore) {
    struct Case {
        std::string_view what;
        Section sec;
        NewPointSensor point;
        std::vector<std::string> problems;
    };
    const std::string short_text =
        "Yname: comes before s1 but it is too short to cut back: place it by hand";
    // The second interval is on an edge that is not part of the stretch, so s1 cannot be cut back
    // from here alone.
    Section beyond = section("s1", 100, 700);
    beyond.intervals.push_back(Interval{"far", 0, 10});
    // Y's point goes 20 mm inside the start of s1, at 120. With room, 100 to 140 is cut off around
    // it and s1 begins at 140. When cutting is not possible the point is still proposed, but
    // without a cut and with a problem that asks for placing by hand.
    const Case cases[] = {
        {"room to cut",
         section("s1", 100, 700),
         NewPointSensor{"Y", {"e", 120}, SectionCut{"s1", {Interval{"e", 100, 140}}, {"e", 140}}},
         {}},
        {"too short",
         section("s1", 100, 170),
         NewPointSensor{"Y", {"e", 120}, std::nullopt},
         {short_text}},
        {"runs on beyond",
         beyond,
         NewPointSensor{"Y", {"e", 120}, std::nullopt},
         {"Yname: comes before s1 but it runs on beyond this stretch: place it by hand"}},
    };
    for (const Case &c : cases) {
        const Layout l = straight_stretch({c.sec});
        // Y (enter) is drawn at 0.05, before X (in) at 0.15; X gets the section.
        Fixture f = drawn_on_stretch({sensor_at("Y", 0), sensor_at("X", 1)});
        OvBlock b = ov_block("B", std::nullopt);
        b.approaches["k"] = {OvApproach{"Y", "enter"}, OvApproach{"X", "in"}};
        const OvSensor y{"Y", "Yname", std::nullopt, 3};
        SensorPlan p = place_sensors(f.plan, l, f.match, {y}, {b}, {});
        // Two sensors face one section, so the match is marked as guessed. X is also the nearer:
        // s1's middle is at 0.4 in the first case, against 0.15 for X and 0.05 for Y.
        EXPECT_EQ(p.assignments, (std::vector<SectionAssignment>{{"X", "s1", true}})) << c.what;
        EXPECT_EQ(p.new_points, std::vector<NewPointSensor>{c.point}) << c.what;
        EXPECT_EQ(p.problems, c.problems) << c.what;
        EXPECT_EQ(p.notes,
                  std::vector<std::string>{"between t1 and t2: 2 sensors in Orvinta, 1 sections on "
                                           "the track: 1 point sensor(s) proposed"})
            << c.what;
    }
}

TEST(PlaceSensors, PairingTablesAreBounded) {
    // 4097 × 4097 cells passes 16 M.
    std::vector<Section> sections;
    std::vector<RunAttachment> at;
    // The ids must differ, or the repeats would collapse into one sensor. Positions do not matter,
    // as the count alone decides: 4096 of each need 4097 × 4097 = 16,785,409 cells with the extra
    // row and column.
    for (std::size_t i = 0; i < 4096; ++i) {
        sections.push_back(section("s" + std::to_string(i), 0, 1));
        at.push_back(sensor_at("S" + std::to_string(i), 0));
    }
    const Layout l = straight_stretch(std::move(sections));
    Fixture f = drawn_on_stretch(std::move(at));
    SensorPlan p = place_sensors(f.plan, l, f.match, {}, {}, {});
    // The stretch is refused as a whole; no partial pairing is left behind.
    EXPECT_TRUE(p.assignments.empty());
    EXPECT_EQ(p.problems, std::vector<std::string>{
                              "between t1 and t2: 4096 sensors and 4096 sections are too many to "
                              "pair here; assign them by hand"});
}

TEST(PlaceSensors, AssignInOrderPrefersTheLaterOnTies) {
    // Both choices are 0.1 away, and the later index wins. The result holds, for each position in
    // the first list, an index into the second.
    EXPECT_EQ(assign_in_order({0.5}, {0.4, 0.6}), std::vector<std::size_t>{1});
    // 0.1 to 0.0 and 0.2 to 0.15 cost 0.01 + 0.0025. Giving 0.15 to the first value would force
    // the second up to 0.9, since the order must be kept and no target used twice.
    EXPECT_EQ(assign_in_order({0.1, 0.2}, {0.0, 0.15, 0.9}), (std::vector<std::size_t>{0, 1}));
}

} // namespace
} // namespace cv::ov
