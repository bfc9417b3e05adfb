/*
 * Builds small layouts in code, runs the plan checks over them and compares the issues that come
 * back by key, severity, object, message and place. A test either goes through run_checks on the
 * registered set, when sorting, ignoring or the interplay of checks matters, or calls one function
 * of grade_check directly. Results of run_checks are mixed, so of_check narrows them to one group
 * and leaves their order alone, which is what lets tests index into the result. The helpers
 * crossing, ramp and electrified_curve return a new layout at each call, so a test may edit its
 * copy freely. Some tests keep one Extensions object over several runs while the layout changes,
 * and the catenary test compares such a kept object with a new one.
 */
#include "cv/edit/extensions.hpp"

#include <numbers>

#include <gtest/gtest.h>

#include "cv/edit/grade_check.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::add_straight;
using test::library;

// Copies the matching issues in the order they came in. Tests such as open[1].object == "n2" rely
// on that, since the position then still reflects the sorting done by run_checks.
std::vector<Issue> of_check(const std::vector<Issue> &all, std::string_view group) {
    std::vector<Issue> out;
    for (const Issue &i : all)
        if (i.check == group)
            out.push_back(i);
    return out;
}

TEST(Checks, RegistryOrder) {
    edit::Extensions x = edit::Extensions::make();
    std::vector<std::string> ids;
    for (const auto &c : x.checks)
        ids.emplace_back(c->id());
    // Compares the whole list, so adding, removing or moving a check means changing this line too.
    // The title below is read by index: position 3 counts from zero and is "clearance".
    EXPECT_EQ(ids, (std::vector<std::string>{"graph", "open_ends", "grade", "clearance", "radius",
                                             "car", "rules", "joints", "modules", "boards", "buildings",
                                             "terrain", "reach", "cable_car", "catenary"}));
    EXPECT_EQ(x.checks[3]->title(), "Clearance and track over track");
    EXPECT_EQ(x.generator_by_id("Oval"), nullptr);
}

TEST(Checks, EmptyLayoutHasNoIssues) {
    test::TempConfig cfg;
    // A default Layout has nothing added to it, so each check has to cope with empty lists and
    // unset options without reporting them.
    EXPECT_TRUE(edit::Extensions::make().run_checks(Layout{}, library()).empty());
}

TEST(Checks, OpenEndsReplaceTheGraphsOpenTrackEnds) {
    test::TempConfig cfg;
    Layout l;
    add_straight(l, "e", "n1", "n2", {0, 0}, {100, 50});
    l.track_ends = {TrackEnd{"n1", false}, TrackEnd{"n2", false}};
    std::vector<Issue> all = edit::Extensions::make().run_checks(l, library());
    // Goes over the issues of every group, not only "graph": the graph's own wording for an open
    // end must not show up beside the "open_ends" entry for the same node.
    for (const Issue &i : all)
        EXPECT_FALSE(i.message.starts_with("open track end")) << i.message;
    std::vector<Issue> open = of_check(all, "open_ends");
    ASSERT_EQ(open.size(), 2u);
    // The second entry is n2 because issues of equal severity are ordered by object. Its place is
    // the node's position, with z at 0 as no height was set.
    EXPECT_EQ(open[1].object, "n2");
    EXPECT_EQ(open[1].key, "issue-open-end");
    EXPECT_EQ(open[1].at, (Vec3{100, 50, 0}));
}

TEST(Checks, GraphFindingsGetMappingGroupAndPlace) {
    test::TempConfig cfg;
    Layout l;
    add_straight(l, "e", "n1", "missing", {0, 0}, {100, 0});
    // Takes away the node that add_straight appended last, "missing", while the edge still names
    // it. This gives a dangling reference without building the edge by hand.
    l.nodes.pop_back();
    l.track_ends = {TrackEnd{"n1", true}};
    std::vector<Issue> graph = of_check(edit::Extensions::make().run_checks(l, library()), "graph");
    ASSERT_FALSE(graph.empty());
    const Issue &i = graph.front();
    EXPECT_EQ(i.object, "e");
    EXPECT_EQ(i.message, "references missing node missing");
    ASSERT_TRUE(i.at);
    // The issue is about the edge, so its place is the middle of the track: (0 + 100) / 2 = 50. It
    // is found even though one end node is gone. An unknown id gives no position at all, as the
    // last line shows.
    EXPECT_EQ(i.at->x, 50);
    EXPECT_EQ(edit::checks::object_position(l, "nowhere"), std::nullopt);
}

TEST(Checks, IgnoredAndSorted) {
    test::TempConfig cfg;
    Layout l;
    // The nodes are created as b, then a, and the track ends are listed the same way. Insertion
    // order is thus the reverse of the sorted order, and a missing sort would be noticed.
    add_straight(l, "e", "b", "a", {0, 0}, {100, 0});
    l.track_ends = {TrackEnd{"b", false}, TrackEnd{"a", false}};
    l.nodes.push_back(Node{"z", {}}); // a lone node: a warning or worse of the graph check
    std::vector<Issue> all = edit::Extensions::make().run_checks(l, library());
    ASSERT_GE(all.size(), 3u);
    // Checks neighbours only, which is enough for a sorted list: severity falls or stays, and
    // within one severity the object ids rise or stay. Starting at 1 keeps all[i - 1] in range.
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_GE(all[i - 1].severity, all[i].severity);
        if (all[i - 1].severity == all[i].severity) {
            EXPECT_LE(all[i - 1].object, all[i].object);
        }
    }
    std::vector<Issue> open = of_check(all, "open_ends");
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].object, "a") << "sorted by object, not by check order";

    // An entry hides an issue only if both object and message fit. "a" with "open end" matches and
    // disappears; "b" is given with an extra exclamation mark, so its issue stays. The third
    // field, filled for one and empty for the other, is a note and not part of the match.
    l.settings.ignored_issues = {IgnoredIssue{"a", "open end", "known"}, IgnoredIssue{"b", "open end!", ""}};
    open = of_check(edit::Extensions::make().run_checks(l, library()), "open_ends");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].object, "b");
}

// Two tracks crossing, the upper `dz` mm above the lower.
Layout crossing(double dz) {
    Layout l;
    add_straight(l, "low", "n1", "n2", {0, 0}, {1000, 0});
    Edge &up = add_straight(l, "up", "n3", "n4", {500, -500}, {500, 500});
    up.height_a = up.height_b = dz;
    // Heights are kept on the edge ends and on the nodes, and both must agree. Indices 2 and 3 are
    // n3 and n4, because add_straight appends two nodes per track and "low" came first.
    l.nodes[2].pos.z = l.nodes[3].pos.z = dz;
    return l;
}

TEST(Checks, ClearanceUnderCrossingTrack) {
    test::TempConfig cfg;
    Layout l = crossing(100);
    Construction k;
    k.crossing_deck_mm = 10;
    l.settings.construction = k;
    std::vector<Issue> c = edit::grade_check::clearance_issues(l, library());
    ASSERT_EQ(c.size(), 1u);
    // Of the 100 mm between the tracks, the 10 mm deck and a further 11 mm are taken off: 100 - 10
    // - 11 = 79, just under the minimum of 80.
    EXPECT_EQ(c[0].message, "clearance 79 mm to the track below (minimum 80 mm)");
    EXPECT_EQ(c[0].severity, Severity::contradiction);
    EXPECT_EQ(c[0].object, "up");
    EXPECT_EQ(c[0].at, (Vec3{500, 0, 100}));

    // A 5 mm deck leaves 100 - 5 - 11 = 84 mm, so the clearance itself now passes. The support may
    // still use no more than 100 - 80 - 11 = 9 mm, and a 12 mm roadbed exceeds that, which is
    // worth a hint rather than a contradiction.
    k.crossing_deck_mm = 5;
    k.roadbed_thickness_mm = 12;
    l.settings.construction = k;
    c = edit::grade_check::clearance_issues(l, library());
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].message, "over the track below the support may be at most 9 mm thick (the roadbed is 12 mm)");
    EXPECT_EQ(c[0].severity, Severity::hint);

    EXPECT_TRUE(edit::grade_check::track_crossings(crossing(0), library()).empty())
        << "a level diamond";
    Layout joined = crossing(100);
    // Only the node name changes; the lines still cross on the plan. Sharing n1 is therefore what
    // makes plan_crossings leave the pair out, as tracks joined at a node are not one passing over
    // the other.
    joined.edges[1].a = "n1";
    EXPECT_TRUE(edit::grade_check::plan_crossings(joined).empty());
}

// A TT plan checked by the NEM set: the set decides the clearance, and its
// NEM 102 minimum (41 mm) is the only one the list holds; the plan's own
// limit (58 mm at 1:120) gives way, where the set finds the crossing too low
// and where it does not. Under the plan's own rules that limit stands.
TEST(Checks, OneClearanceMinimumUnderARuleSet) {
    test::TempConfig cfg;
    // Runs the full set, because which check gives way to which is only visible when "rules" and
    // "clearance" run together. Each row is the check's id and the message up to the dash; if
    // there is no dash, find returns npos and substr keeps the whole message.
    const auto rows = [](double dz, std::optional<std::string> set) {
        Layout l = crossing(dz);
        l.settings.scale = 120;
        l.settings.rule_set = std::move(set);
        std::vector<std::string> out;
        for (const Issue &i : edit::Extensions::make().run_checks(l, library()))
            if (i.message.find("to the track below") != std::string::npos)
                out.push_back(i.check + ": " + i.message.substr(0, i.message.find(" — ")));
        return out;
    };
    using Rows = std::vector<std::string>;
    // In these rows 15 mm are taken off the height: 40 gives 25 and 70 gives 55. 25 is below 41,
    // so the set reports it. 55 lies between 41 and 58, so it passes under "nem" but fails the
    // plan's own limit, which applies with no set and equally with "home".
    EXPECT_EQ(rows(40, "nem"), (Rows{"rules: clearance 25 mm to the track below (least 41 mm)"}));
    EXPECT_EQ(rows(70, "nem"), Rows{});
    EXPECT_EQ(rows(70, std::nullopt), (Rows{"clearance: clearance 55 mm to the track below (minimum 58 mm)"}));
    EXPECT_EQ(rows(70, "home"), (Rows{"clearance: clearance 55 mm to the track below (minimum 58 mm)"}));
}

// A straight is one segment: a track crossing it in the last cell it
// enters is found as one crossing in the first.
TEST(Checks, ACrossingInAStraightsLastCellIsFound) {
    // The lower track runs from x = 188.3 to 376.6. 50 misses it, 280 crosses well inside, and 370
    // crosses within the last 7 mm. Both tracks keep the height add_straight gives them, so
    // plan_crossings counts level pairs too; it is track_crossings that leaves those out.
    for (double x : {50.0, 280.0, 370.0}) {
        Layout l;
        add_straight(l, "low", "n1", "n2", {188.3, 1000.5}, {376.6, 1000.5});
        add_straight(l, "up", "n3", "n4", {x, 800}, {x, 1200});
        const bool over = x > 188.3;
        EXPECT_EQ(edit::grade_check::plan_crossings(l).size(), over ? 1u : 0u) << x;
    }
}

TEST(Checks, ARoadBridgeLowOverTheRailsIsAClearanceError) {
    // A board with the track along y = 0 and a road crossing it on a
    // bridge at the ground's height: the deck lies below the rails' tops.
    Layout l;
    l.boards.push_back(Board::rectangle("b", 1000, 600));
    add_straight(l, "low", "n1", "n2", {0, 300}, {1000, 300});
    Road road;
    road.points = {{500, 20}, {500, 200}, {500, 400}, {500, 580}};
    road.width_mm = 40;
    // Names the road's segment by index: 1 is the stretch from point 1 at y = 200 to point 2 at y
    // = 400, which spans the track at y = 300.
    road.bridges = {1};
    l.terrain.emplace();
    l.terrain->roads.push_back(road);
    std::vector<Issue> c = edit::grade_check::clearance_issues(l, library());
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].key, "issue-clearance-road");
    // The issue is filed under the track, not the road. Its place is exact along y, where the
    // rails lie, but may be off in x by up to the road's width of 40 mm.
    EXPECT_EQ(c[0].object, "low");
    EXPECT_EQ(c[0].severity, Severity::contradiction);
    EXPECT_TRUE(c[0].message.starts_with("road bridge ")) << c[0].message;
    EXPECT_TRUE(c[0].message.ends_with(" mm above the rails (minimum 80 mm)")) << c[0].message;
    ASSERT_TRUE(c[0].at);
    EXPECT_NEAR(c[0].at->x, 500, 40);
    EXPECT_NEAR(c[0].at->y, 300, 0.5);

    // Raised well above the rails the bridge leaves room; a road without a
    // bridge is not looked at.
    l.terrain->roads[0].heights = {std::nullopt, 150, 150, std::nullopt};
    EXPECT_TRUE(edit::grade_check::clearance_issues(l, library()).empty());
    // Dropping the raised heights first restores the low road that failed above, so the empty
    // result that follows is due to the missing bridge alone.
    l.terrain->roads[0].heights.clear();
    l.terrain->roads[0].bridges.clear();
    EXPECT_TRUE(edit::grade_check::clearance_issues(l, library()).empty());
}

TEST(Checks, TwiceCrossingPairKeepsTheLeastClearance) {
    Layout l;
    add_straight(l, "low", "n1", "n2", {0, 0}, {1000, 0});
    // The arc starts upwards at (100, -300) and turns right around (500, -300), so it crosses y =
    // 0 at about x = 235 and x = 765. Falling evenly from 200 to 60, it is about 162 mm high at
    // the first crossing and 98 mm at the second. A limit of 130 tells the two apart, and the
    // single entry must be the second.
    Edge &up = test::add_arc(l, "up", "n3", "n4", {100, -300}, 90, 400, -180);
    up.height_a = 200;
    up.height_b = 60;
    auto c = edit::grade_check::plan_crossings(l);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_LT(std::abs(c[0].dz_mm), 130) << "the crossing nearer the low end of the ramp";
}

} // namespace
} // namespace cv

namespace cv {
namespace {

// One straight run of 1000 mm climbing `rise` mm.
Layout ramp(double rise) {
    Layout l;
    Edge &e = add_straight(l, "e", "n1", "n2", {0, 0}, {1000, 0});
    // Over 1000 mm, a rise in millimetres is ten times the grade in percent: 32 stands for 3.2 %.
    // Only end b is lifted, together with its node n2.
    e.height_b = rise;
    l.nodes[1].pos.z = rise;
    return l;
}

TEST(GradeCheck, VerticalRadiiTighterThanTheLimit) {
    // Level, up 4 mm over the middle 188 mm, level again: the curves at n2
    // and n3 are tighter than 2.5 m; a straight climb has none.
    auto kinked = [](bool guide) {
        Layout l = test::profile_run({0, 0, 4, 4});
        for (Edge &e : l.edges)
            e.guide = guide;
        return l;
    };
    std::vector<Issue> found = of_check(edit::grade_check::grade_issues(kinked(false)), "grade");
    // The grade check reports under several keys, so the count of two below has to be taken over
    // the vertical radius issues alone.
    std::erase_if(found, [](const Issue &i) { return i.key != "issue-vertical-radius"; });
    ASSERT_EQ(found.size(), 2u);
    for (const Issue &i : found) {
        EXPECT_EQ(i.severity, Severity::warning);
        EXPECT_TRUE(i.message.starts_with("vertical radius ")) << i.message;
        EXPECT_TRUE(i.message.ends_with(" m, minimum 2.5 m (a long coach's couplers lift)")) << i.message;
        ASSERT_TRUE(i.at) << i.object;
        // The temporary layout lives until the end of this full expression, so the node found in
        // it can be read here. Keeping that node for a later statement could outlive the layout.
        EXPECT_EQ(*i.at, node_by_id(kinked(false), i.object)->pos);
    }
    EXPECT_EQ(found[0].object, "n2");
    EXPECT_EQ(found[1].object, "n3");
    EXPECT_TRUE(edit::grade_check::grade_issues(kinked(true)).empty()) << "guide lines are no track";
    for (const Issue &i : edit::grade_check::grade_issues(ramp(20)))
        EXPECT_NE(i.key, "issue-vertical-radius") << "a straight climb";
}

TEST(GradeCheck, RunsAndTurnouts) {
    // The limit itself is still allowed: 25 mm is 2.5 %, and only a steeper grade is reported. At
    // 4.1 % there is again one issue, the contradiction, and not a warning beside it.
    EXPECT_TRUE(edit::grade_check::grade_issues(ramp(25)).empty()) << "exactly the warning limit";
    std::vector<Issue> warn = edit::grade_check::grade_issues(ramp(32));
    ASSERT_EQ(warn.size(), 1u);
    EXPECT_EQ(warn[0].severity, Severity::warning);
    EXPECT_EQ(warn[0].object, "e");
    EXPECT_TRUE(warn[0].message.starts_with("grade 3.2 % (above the warning limit 2.5 %) on ")) << warn[0].message;
    std::vector<Issue> max = edit::grade_check::grade_issues(ramp(41));
    ASSERT_EQ(max.size(), 1u);
    EXPECT_EQ(max[0].severity, Severity::contradiction);
    EXPECT_EQ(max[0].key, "issue-grade-max");
    Layout guide = ramp(60);
    guide.edges[0].guide = true;
    EXPECT_TRUE(edit::grade_check::grade_issues(guide).empty());

    struct Case {
        double rise;
        std::optional<double> allowance;
        std::optional<Severity> severity;
    };
    // An empty severity means no issue is expected. Without an allowance the turnout should be
    // level, yet 0.04 % passes and 0.06 % warns. With 1.0 % allowed, 1.04 % passes and 1.2 % is a
    // contradiction. So a small excess is tolerated in both cases, and exceeding a stated
    // allowance weighs more.
    for (Case c : {Case{0.4, std::nullopt, std::nullopt}, Case{0.6, std::nullopt, Severity::warning},
                   Case{10.4, 1.0, std::nullopt}, Case{12, 1.0, Severity::contradiction}}) {
        Layout l = ramp(c.rise);
        Turnout t;
        t.id = "t1";
        // No such node exists in the ramp. The grade has to come from the edge named in the leg,
        // so the issue still appears, only without a place.
        t.node = "gone";
        t.part_no = "W";
        t.grade_allowance_pct = c.allowance;
        t.legs = {Leg{"straight", EdgeEnd{"e", End::A}}};
        l.turnouts.push_back(t);
        std::vector<Issue> found = of_check(edit::grade_check::grade_issues(l), "grade");
        std::erase_if(found, [](const Issue &i) { return i.object != "t1"; });
        if (!c.severity) {
            EXPECT_TRUE(found.empty()) << c.rise;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.rise;
        EXPECT_EQ(found[0].severity, *c.severity);
        EXPECT_FALSE(found[0].at) << "the turnout's node is missing";
    }
}

} // namespace
} // namespace cv

namespace cv {
namespace {

TEST(CableCarCheck, TrackBelowTheRope) {
    test::TempConfig cfg;
    Layout l;
    CableCar car;
    car.id = "cc1";
    car.stations = {CableStation{{0, 0}, std::nullopt}, CableStation{{1000, 0}, std::nullopt}};
    car.masts = 0;
    l.cable_cars.push_back(car);
    edit::Extensions x = edit::Extensions::make();
    EXPECT_TRUE(of_check(x.run_checks(l, library()), "cable_car").empty()) << "nothing below the rope";
    // The track crosses under the rope halfway between the stations at x = 0 and x = 1000, with no
    // mast in between, hence the expected place near x = 500.
    add_straight(l, "t", "n1", "n2", {500, -200}, {500, 200});
    std::vector<Issue> room = of_check(x.run_checks(l, library()), "cable_car");
    ASSERT_EQ(room.size(), 1u);
    EXPECT_EQ(room[0].object, "cc1");
    EXPECT_EQ(room[0].key, "issue-cable-room");
    EXPECT_TRUE(room[0].message.starts_with("the cable car's cabins need ")) << room[0].message;
    ASSERT_TRUE(room[0].at);
    EXPECT_NEAR(room[0].at->x, 500, 31);

    // A tall tree of the terrain stands in the way just as the track does.
    l.edges.clear();
    l.nodes.clear();
    l.terrain.emplace();
    l.terrain->trees.push_back(Tree{{250, 0}, TreeKind::spruce, 2000});
    room = of_check(x.run_checks(l, library()), "cable_car");
    ASSERT_FALSE(room.empty());
    ASSERT_TRUE(room[0].at);
    // The tolerance is 320 + 31 = 351 mm. It is much wider than for the track because a tree of
    // 2000 mm blocks the rope over a stretch and not just at its trunk.
    EXPECT_NEAR(room[0].at->x, 250, 0.32 * 2000 * 0.5 + 31);
}

Board rect_board(std::string name, double x0, double y0, double x1, double y1, double z = 0) {
    Board b;
    b.name = std::move(name);
    // The corners go round the rectangle in order, starting at (x0, y0), and the outline is closed
    // implicitly: the first point is not repeated.
    b.outline = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    b.z_mm = z;
    return b;
}

// Two boards drawn over each other at one height: a warning with the area
// they share and its middle; boards side by side, or one above the other,
// share nothing.
TEST(BoardsCheck, BoardsOverlappingAtOneHeightAreMentioned) {
    Layout l;
    l.boards = {rect_board("", 0, 0, 1200, 600), rect_board("Yard", 1000, 300, 2000, 900)};
    const edit::Extensions x = edit::Extensions::make();
    std::vector<Issue> found = of_check(x.run_checks(l, library()), "boards");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].object, "board-2");
    EXPECT_EQ(found[0].severity, Severity::warning);
    EXPECT_EQ(found[0].key, "issue-boards-overlap");
    // The shared area runs from x = 1000 to 1200 and y = 300 to 600: 200 x 300 = 60000 mm², or
    // 0.06 m², with its middle at (1100, 450). A board without a name is called by its number
    // counted from 1. The object id uses the number even for a named board, so Yard is "board-2".
    EXPECT_EQ(found[0].message,
              "boards 1 and Yard overlap by 0.06 m² at the same height: where both lie, 1 is "
              "the board, and each is still framed and cut whole");
    ASSERT_TRUE(found[0].at);
    EXPECT_NEAR(found[0].at->x, 1100, 5);
    EXPECT_NEAR(found[0].at->y, 450, 5);

    // An L whose notch holds the other board: their boxes overlap, the boards not.
    Board ell;
    ell.outline = {{0, 0}, {1000, 0}, {1000, 300}, {400, 300}, {400, 800}, {0, 800}};
    struct Case {
        Board a, b;
        std::size_t found;
        const char *why;
    };
    // The small overlaps fix what counts. A strip of 5 x 600 mm and a corner of 20 x 20 mm are
    // reported, while a corner of 5 x 5 mm is let go, so boards drawn slightly inexactly at a
    // corner raise nothing.
    const Case cases[] = {
        {rect_board("", 0, 0, 1000, 600), rect_board("", 1000, 0, 2000, 600), 0, "side by side"},
        {rect_board("", 0, 0, 1000, 600), rect_board("", 500, 0, 1500, 600, 120), 0,
         "a shelf above"},
        {ell, rect_board("", 400, 300, 1000, 800), 0, "in the L's notch"},
        {rect_board("", 0, 0, 1000, 600), rect_board("", 995, 0, 2000, 600), 1, "a strip of 5 mm"},
        {rect_board("", 0, 0, 1000, 600), rect_board("", 1500, 900, 2500, 1500), 0, "apart on both axes"},
        {rect_board("", 0, 0, 1000, 600), rect_board("", 995, 595, 2000, 1500), 0, "corners over 5 mm x 5 mm"},
        {rect_board("", 0, 0, 1000, 600), rect_board("", 980, 580, 2000, 1500), 1, "corners over 2 cm x 2 cm"},
    };
    for (const Case &c : cases) {
        l.boards = {c.a, c.b};
        EXPECT_EQ(of_check(x.run_checks(l, library()), "boards").size(), c.found) << c.why;
    }
}

// Sommerfeldt's wires need a radius of at least 300 mm: every span of the
// 250 mm curve lacks one.
Layout electrified_curve() {
    Layout l;
    // Starts at the origin along x and turns left through 180 degrees, ending at (0, 500), where
    // the straight begins at the shared node n2.
    test::add_arc(l, "c", "n1", "n2", {0, 0}, 0, 250, 180);
    add_straight(l, "s", "n2", "n3", {0, 500}, {-1000, 500});
    for (Edge &e : l.edges)
        e.catenary = true;
    l.settings.catenary = CatenarySettings{};
    l.settings.catenary->system = "sommerfeldt";
    return l;
}

TEST(Checks, CatenaryAnswersFollowEachChangeToWhatThePlanIsMadeFrom) {
    test::TempConfig cfg;
    const Layout base = electrified_curve();
    // Kept for all the runs on purpose. An answer it remembered from an earlier layout would show
    // up below as a difference from a newly made set.
    const edit::Extensions kept = edit::Extensions::make();
    const std::vector<Issue> before = of_check(kept.run_checks(base, library()), "catenary");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front().key, "issue-catenary-no-wire");

    struct Case {
        const char *edit;
        void (*apply)(Layout &);
    };
    const Case cases[] = {
        {"a wider curve",
         [](Layout &l) {
             // Moving the centre to (0, 400) along with the radius keeps the start at the origin.
             // The length is stored apart from the geometry and has to be set as well: half a
             // circle of radius 400 is about 1257 mm.
             auto &a = std::get<Arc>(l.edges[0].geometry);
             a.radius = 400;
             a.centre = {0, 400};
             l.edges[0].length_mm = 400 * std::numbers::pi;
         }},
        {"no catenary over the curve", [](Layout &l) { l.edges[0].catenary = false; }},
        {"another system", [](Layout &l) { l.settings.catenary->system = "maerklin"; }},
        {"shorter spans", [](Layout &l) { l.settings.catenary->span_mm = 100; }},
        {"a mast pinned on the curve", [](Layout &l) { l.mast_pins.push_back(MastPin{"c", 100, std::nullopt}); }},
        {"a turnout where curve and straight meet",
         [](Layout &l) {
             Turnout t;
             t.id = "t1";
             t.node = "n2";
             l.turnouts.push_back(t);
         }},
    };
    for (const Case &c : cases) {
        Layout edited = base;
        c.apply(edited);
        const std::vector<Issue> fresh = of_check(edit::Extensions::make().run_checks(edited, library()), "catenary");
        // Guards the case itself: if the edit did not change the answer, the next comparison would
        // hold even for a stale one.
        EXPECT_NE(fresh, before) << c.edit << " leaves the answer as it was: the case shows nothing";
        EXPECT_EQ(of_check(kept.run_checks(edited, library()), "catenary"), fresh) << c.edit;
        // Returning to the base plan catches an answer still held from the edited one, and starts
        // the next case from the same state.
        EXPECT_EQ(of_check(kept.run_checks(base, library()), "catenary"), before) << "back from " << c.edit;
    }
}

} // namespace
} // namespace cv
