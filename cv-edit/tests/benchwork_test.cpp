/*
 * Checks what substructure::compute makes of raised track: roadbed pieces, the risers under them
 * and how pieces refer to one another. These tests build a small Layout by hand and compare the
 * result with numbers that follow from its geometry. The cut list tests skip compute and fill a
 * Substructure directly, so they pin only how rows are worded, rounded and written as CSV. The
 * last test covers the labels of paper sizes.
 */
#include "cv/edit/paper.hpp"
#include "ops/substructure.hpp"

#include <gtest/gtest.h>

#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

const tracklib::Library &lib() { return tracklib::Library::global(); }

// Both ends get the same height, so the track is level and the risers under it come out equally
// long.
Layout raised_straight(double length, double height) {
    Layout l;
    Edge &e = test::add_straight(l, "e", "a", "b", {100, 100}, {100 + length, 100});
    e.height_a = e.height_b = height;
    l.boards.push_back(Board::rectangle("base", length + 200, 400));
    return l;
}

TEST(Substructure, StraightAboveItsBoard) {
    Substructure s = substructure::compute(raised_straight(3000, 100), lib());
    ASSERT_EQ(s.roadbed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const RoadbedPiece &p = s.roadbed[i];
        EXPECT_EQ(p.name, "R" + std::to_string(i + 1));
        EXPECT_NEAR(p.length_mm, 1000, 1e-9);
        EXPECT_NEAR(p.centre.front().x, 100 + 1000.0 * static_cast<double>(i), 1e-6);
        EXPECT_NEAR(p.extent_mm[0], 1000, 1e-6);
        EXPECT_NEAR(p.extent_mm[1], 40 + 2 * 15, 1e-6); // bed of an unknown system, margins of "stationary"
        // next chains the pieces along a run: R1 names R2, R2 names R3 and the last has none. with
        // stays empty because no other run meets this one.
        EXPECT_EQ(p.next, i < 2 ? std::optional<std::string>("R" + std::to_string(i + 2)) : std::nullopt);
        EXPECT_TRUE(p.with.empty());
    }
    // Ten risers make nine equal spaces of 333.3 mm, with one at each end of the run. Each is 88
    // mm long: the track height of 100 less the 12 mm of the roadbed.
    ASSERT_EQ(s.risers.size(), 10u);
    for (std::size_t i = 0; i < s.risers.size(); ++i) {
        const Riser &r = s.risers[i];
        EXPECT_EQ(r.name, "S" + std::to_string(i + 1));
        EXPECT_NEAR(r.pos.x, 100 + 1000.0 / 3 * static_cast<double>(i), 1e-6);
        EXPECT_NEAR(r.length_mm, 88, 1e-9);
        EXPECT_EQ(r.base_mm, 0);
    }
    // S4 stands at x = 1100, right on the joint of R1 and R2, and counts to the piece that begins
    // there. S10 at the far end has no following piece and stays with R3.
    EXPECT_EQ(s.risers[2].piece, "R1");
    EXPECT_EQ(s.risers[3].piece, "R2");
    EXPECT_EQ(s.risers[9].piece, "R3");
    EXPECT_TRUE(s.frames.empty());
}

TEST(Substructure, NothingRaisedOrTooShort) {
    EXPECT_EQ(substructure::compute(raised_straight(3000, 0), lib()), Substructure{});
    EXPECT_EQ(substructure::compute(raised_straight(0.5, 100), lib()), Substructure{});
    EXPECT_EQ(substructure::compute(Layout{}, lib()), Substructure{});
}

TEST(Substructure, SettingsBelowTheirFloors) {
    Layout l = raised_straight(1000, 100);
    Construction c;
    // Both values are too small, and compute works with 100 and 50 instead of failing. 1000 mm
    // then gives 1000 / 100 = 10 pieces and 1000 / 50 + 1 = 21 risers, as both ends get one.
    c.roadbed_max_length_mm = 20;
    c.riser_interval_mm = 10;
    l.settings.construction = c;
    Substructure s = substructure::compute(l, lib());
    EXPECT_EQ(s.roadbed.size(), 10u);  // pieces of 100 mm
    EXPECT_EQ(s.risers.size(), 21u);   // every 50 mm
}

TEST(Substructure, RingIsOneRunWhoseEndsMeet) {
    Layout l;
    const Vec2 corners[] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    const char *nodes[] = {"n0", "n1", "n2", "n3"};
    for (int i = 0; i < 4; ++i) {
        Edge &e = test::add_straight(l, "e" + std::to_string(i), nodes[i], nodes[(i + 1) % 4], corners[i],
                                     corners[(i + 1) % 4]);
        e.height_a = e.height_b = 100;
    }
    // Twelve spaces of 333.3 mm have 13 stations, but the last falls on the first at n0, which
    // leaves 12 risers.
    Substructure s = substructure::compute(l, lib());
    ASSERT_EQ(s.roadbed.size(), 4u); // 4000 mm in pieces of at most 1250
    EXPECT_NEAR(s.roadbed[0].centre.front().x, 0, 1e-9);
    // with lists the pieces that touch at the end of a run. The ring begins and ends at n0, so R1
    // and R4 name each other, while R2 lies inside the run.
    EXPECT_EQ(s.roadbed[0].with, std::vector<std::string>{"R4"});
    EXPECT_EQ(s.roadbed[3].with, std::vector<std::string>{"R1"});
    EXPECT_TRUE(s.roadbed[1].with.empty());
    // Where the ring closes the two stations give one riser; off any board it stands on 0.
    EXPECT_EQ(s.risers.size(), 12u);
    EXPECT_EQ(s.risers[0].base_mm, 0);
    EXPECT_NEAR(s.risers[0].length_mm, 88, 1e-9);
}

TEST(Substructure, RunsMeetingAtABranchListEachOther) {
    Layout l;
    test::add_straight(l, "a", "w", "x", {0, 0}, {500, 0});
    test::add_straight(l, "b", "x", "y", {500, 0}, {1000, 0});
    test::add_straight(l, "c", "x", "z", {500, 0}, {1000, 300});
    for (Edge &e : l.edges)
        e.height_a = e.height_b = 100;
    Substructure s = substructure::compute(l, lib());
    ASSERT_EQ(s.roadbed.size(), 3u);
    // Runs start at the branch node x (a's end b first), then b, then c.
    std::vector<std::string> r1{"R2", "R3"}, r2{"R1", "R3"}, r3{"R1", "R2"};
    EXPECT_EQ(s.roadbed[0].with, r1);
    EXPECT_EQ(s.roadbed[1].with, r2);
    EXPECT_EQ(s.roadbed[2].with, r3);
    // Three runs end at x, and only the first riser made there stands.
    auto at_x = std::count_if(s.risers.begin(), s.risers.end(),
                              [](const Riser &r) { return Vec2::distance(r.pos, {500, 0}) < 1; });
    EXPECT_EQ(at_x, 1);
}

TEST(Substructure, SelfLoopAloneYieldsNothing) {
    Layout l;
    test::add_node(l, "n", 0, 0);
    Edge e;
    e.id = "loop";
    e.a = e.b = "n";
    // A full circle about (0, 300) that starts at -90 degrees, which is the point (0, 0) of node
    // n. Its length is 2π × 300, about 1885 mm.
    e.geometry = Arc{{0, 300}, 300, -90, 360};
    e.length_mm = 600 * std::numbers::pi;
    e.height_a = e.height_b = 100;
    l.edges.push_back(e);
    EXPECT_EQ(substructure::compute(l, lib()), Substructure{});

    // With another raised edge at its node it is a run of its own.
    Edge &tail = test::add_straight(l, "tail", "n", "m", {0, 0}, {-500, 0});
    tail.height_a = tail.height_b = 100;
    Substructure s = substructure::compute(l, lib());
    EXPECT_EQ(s.roadbed.size(), 3u); // the tail, then the loop's 1885 mm in two pieces
}

TEST(Substructure, GradeKinkAtAJointAddsAStation) {
    Layout l;
    test::add_straight(l, "a", "p", "q", {0, 0}, {600, 0});
    test::add_straight(l, "b", "q", "r", {600, 0}, {1200, 0});
    l.edges[0].height_a = 100;
    // Edge a climbs from 100 to 130 and b runs level at 130, so the heights agree at q. The riser
    // there is 130 - 12 = 118 mm long.
    l.edges[0].height_b = l.edges[1].height_a = l.edges[1].height_b = 130;
    Construction c;
    c.riser_interval_mm = 1000;
    c.roadbed_max_length_mm = 2000;
    l.settings.construction = c;
    Substructure s = substructure::compute(l, lib());
    ASSERT_EQ(s.roadbed.size(), 1u);
    ASSERT_EQ(s.risers.size(), 3u);
    EXPECT_NEAR(s.risers[1].pos.x, 600, 1e-6);
    EXPECT_NEAR(s.risers[1].length_mm, 118, 1e-6);
}

TEST(CutList, RowsAndCsv) {
    Layout l;
    Construction c;
    c.metal_profiles = true;
    l.settings.construction = c;
    Substructure s;
    RoadbedPiece p;
    p.name = "R1";
    p.extent_mm = {1000.4, 55.6};
    p.z_from_mm = 40;
    p.z_to_mm = 65.2;
    p.with = {"R2", "R7"};
    s.roadbed.push_back(p);
    s.risers.push_back({"S1", "R4", {0, 0}, 0, 88.4, 0});
    s.frames.push_back({"F1", "", 2, {0, 0}, {600.2, 120}});
    s.frames.push_back({"F2", "hidden station", 2, {0, 0}, {10, 10}});
    // A frame's note joins its own text and the number of cut-outs with a semicolon and leaves out
    // what is missing: F1 has no text, F3 no cut-outs.
    s.frames.push_back({"F3", "plain", 0, {0, 0}, {10, 10}});
    auto rows = substructure::cut_list(l, s);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (CutListRow{"roadbed", "R1", "Plywood", "1000 × 56 × 12", "40 → 65 mm; with R2, R7"}));
    EXPECT_EQ(rows[1], (CutListRow{"riser", "S1", "Pine", "40 × 40 × 88", "profile under R4"}));
    EXPECT_EQ(rows[2], (CutListRow{"frame", "F1", "Plywood", "600 × 120 × 10", "2 cut-out(s)"}));
    EXPECT_EQ(rows[3].note, "hidden station; 2 cut-out(s)");
    EXPECT_EQ(rows[4].note, "plain");
    // The note's own "; with" would split the row: it is quoted; its commas alone would not be.
    EXPECT_EQ(substructure::cut_list_csv({rows[0], rows[1]}),
              "kind;id;material;size_mm;note\nroadbed;R1;Plywood;1000 × 56 × 12;\"40 → 65 mm; with R2, R7\"\n"
              "riser;S1;Pine;40 × 40 × 88;profile under R4\n");
    EXPECT_EQ(substructure::cut_list_csv(substructure::cut_list(l, Substructure{})), "kind;id;material;size_mm;note\n");
}

// A cell is quoted if it holds the separator, a quote or a line break character, and quotes inside
// it are doubled. Commas and blanks alone leave it bare.
TEST(CutList, CsvCells) {
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"a, b c", "a, b c"},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(csv::cell(c.first), c.second) << c.first;
}

TEST(Paper, Labels) {
    EXPECT_EQ(Paper{}.label(), "A4");
    EXPECT_EQ(Paper{Paper::Size::Letter}.label(), "Letter");
    EXPECT_EQ(Paper{Paper::Size::A0}.height_mm(), 1189);
    EXPECT_EQ(Paper::sheet(632.4, 448.6).label(), "632 × 449 mm");
}

} // namespace
} // namespace cv::edit
