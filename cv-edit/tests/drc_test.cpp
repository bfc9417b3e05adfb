/*
 * Builds small layouts in memory and checks what the design-rule code reports for them, down to
 * the exact message, key and limit. Two ways in are used: eval hands one rule straight to
 * evaluate_rule over the edges a RuleScope flags, while check and rules_check_issues first choose
 * a rule set and wagon group and then run a whole set. Results of check gather in a GroupResult,
 * which the later tests also fill by hand to pin down its JSON and HTML forms. Most limits are
 * tested with a value just inside and one just outside, so a changed tolerance shows up as a
 * failing pair. Tests share no layout; each one builds its own.
 */
#include "cv/edit/drc.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "cv/layout/trains.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit::drc {
namespace {

using test::add_arc;
using test::add_straight;
using test::library;

// The flags go by edge index, so the scope has to be made after the last edge is added. A layout
// with two edges gives {true, true}.
RuleScope all_edges(const Layout &l) { return RuleScope{"layout", std::vector<bool>(l.edges.size(), true)}; }

// Runs one rule without choosing a set, so a test sees that rule's findings alone. The scope is
// rebuilt on each call, which lets a test change the layout between two calls.
std::vector<Violation> eval(const Layout &l, const Rule &r, char32_t group = U'A', const TrainsFile *t = nullptr) {
    return evaluate_rule(l, library(), r, group, 16.5, all_edges(l), t).violations;
}

// With nullopt for the set, the choice falls to the layout itself, which names none here and ends
// up with "home". Tests that go through check or rules_check_issues hold a TempConfig for their
// whole body; those that call evaluate_rule directly do without.
TEST(DrcRun, BareLayoutRunsTheLayoutsOwnSet) {
    test::TempConfig cfg;
    Layout l;
    l.name = "Bare";
    GroupResult g = check(l, library(), std::nullopt, nullptr);
    EXPECT_EQ(g.set_id, "home");
    EXPECT_EQ(g.wagon_group, U'A');
    EXPECT_EQ(g.group_from, "default");
    // An assertion rather than an expectation, because results[1] is read below and must exist.
    ASSERT_EQ(g.results.size(), 7u);
    for (const RuleResult &r : g.results)
        EXPECT_EQ(r.scope, "layout");
    EXPECT_TRUE(g.passed());
    EXPECT_EQ(g.results[1].limit, "4.0 %");
    // Check mode on the layout's own set runs nothing.
    EXPECT_TRUE(rules_check_issues(l, library()).empty());
}

// Walks through the places the group can come from: the rule set, the longest-vehicle data in a
// trains file, the layout's settings, and the default when none of them says anything.
TEST(DrcRun, WagonGroupSources) {
    test::TempConfig cfg;
    Layout l;
    // The letter is given in lower case and comes back as a capital, so later comparisons need
    // only one form. The set has no rules because only the choice of group matters here.
    RuleSet set{.id = "x", .name = "X", .wagon_group = U'b', .rules = {}};
    GroupResult g = check(l, library(), set, nullptr);
    EXPECT_EQ(g.wagon_group, U'B');
    EXPECT_EQ(g.group_from, "set");

    struct Case {
        double scale, length;
        char32_t group;
    };
    // Model length times scale gives the real length that decides: 230 × 87 is 20.01 m and still
    // A, 231 × 87 is 20.10 m and B; 278 × 87 is 24.19 m and still B, 279 × 87 is 24.27 m and C.
    // The last case, 150 × 160 = 24.0 m, shows that the layout's own scale is used and not a fixed
    // 87.
    for (Case c : {Case{87, 230, U'A'}, Case{87, 231, U'B'}, Case{87, 278, U'B'}, Case{87, 279, U'C'},
                   Case{160, 150, U'B'}}) {
        Layout ls;
        ls.settings.scale = c.scale;
        TrainsFile t;
        t.vehicles.push_back(Vehicle{});
        t.vehicles.back().length_over_buffers_mm = c.length;
        GroupResult r = check(ls, library(), std::nullopt, &t);
        EXPECT_EQ(r.wagon_group, c.group) << c.scale << " " << c.length;
        EXPECT_EQ(r.group_from, "trains");
    }
    // A trains file without vehicles gives no length to judge, so the source must read "default"
    // and not "trains".
    TrainsFile empty;
    EXPECT_EQ(check(l, library(), std::nullopt, &empty).group_from, "default");
    l.settings.wagon_group = U'c';
    EXPECT_EQ(check(l, library(), std::nullopt, &empty).wagon_group, U'C');
}

// The pair lies too close for both tracks, yet only one finding is expected, on the first edge,
// with the second named in the message. At 46.4 mm the printed least of 46 mm is met.
TEST(DrcSpacing, ParallelTracks) {
    test::TempConfig cfg;
    for (double gap : {40.0, 46.4}) {
        Layout l;
        add_straight(l, "e1", "n1", "n2", {0, 0}, {1000, 0});
        add_straight(l, "e2", "n3", "n4", {0, gap}, {1000, gap});
        GroupResult g = check(l, library(), rule_set_by_id(l, "nem"), nullptr);
        std::vector<Violation> found;
        // The set holds other rules too, and their results come in the same list, so the spacing
        // result is picked out by kind and not by position.
        for (const RuleResult &r : g.results)
            if (r.rule.kind == RuleKind::track_spacing)
                found = r.violations;
        if (gap == 40.0) {
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].message, "40 mm to the track beside it (e2), least 46 mm");
            EXPECT_EQ(found[0].object, "e1");
            EXPECT_EQ(found[0].key, "drc-spacing");
        } else {
            EXPECT_TRUE(found.empty());
        }
    }
}

// Three reasons for two tracks 40 or 50 mm apart to raise no finding, then the stricter station
// distance.
TEST(DrcSpacing, SamePieceJoinedLevelsAndStations) {
    Rule r{.kind = RuleKind::track_spacing, .value = 46, .station = 52};
    Layout piece;
    // The ids share the part before the dot, so both edges count as one piece of track and are not
    // measured against each other, though 40 mm is below the 46 mm limit.
    add_straight(piece, "t1.0", "n1", "n2", {0, 0}, {500, 0});
    add_straight(piece, "t1.1", "n3", "n4", {0, 40}, {500, 40});
    EXPECT_TRUE(eval(piece, r).empty());

    Layout levels;
    add_straight(levels, "e1", "n1", "n2", {0, 0}, {500, 0});
    add_straight(levels, "e2", "n3", "n4", {0, 40}, {500, 40});
    // Both ends of e2 are lifted, so the whole edge runs 30 mm above e1 and is no longer a track
    // beside it.
    levels.edges[1].height_a = levels.edges[1].height_b = 30;
    EXPECT_TRUE(eval(levels, r).empty());

    Layout station;
    add_straight(station, "e1", "n1", "n2", {0, 0}, {500, 0});
    add_straight(station, "e2", "n3", "n4", {0, 50}, {500, 50});
    EXPECT_TRUE(eval(station, r).empty());
    // One station edge in the pair is enough: 50 mm meets the general 46 mm but not the 52 mm for
    // stations, so the same geometry now fails.
    station.edges[1].track_class = TrackClass::station;
    auto v = eval(station, r);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].limit, 52);
}

// The edges are joined through the shared node id n1, where a straight meets a 500 mm arc
// directly. The rule's value of 990 is the radius below which this matters, and the finding goes
// to the curve, not to the straight.
TEST(DrcCurvature, TransitionCurve) {
    Layout l;
    add_straight(l, "s", "n0", "n1", {-500, 0}, {0, 0});
    add_arc(l, "c", "n1", "n2", {0, 0}, 0, 500, 30);
    Rule r{.kind = RuleKind::transition_curves, .value = 990};
    auto v = eval(l, r);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].message, "a 500 mm curve joins a straight with no transition curve");
    EXPECT_EQ(v[0].object, "c");
    // A turnout leg is never judged.
    l.turnouts.push_back(Turnout{});
    // The leg refers to the edge by its id, which is all it takes to exempt the curve from the
    // rule.
    l.turnouts.back().legs.push_back(Leg{"x", EdgeEnd{"c", End::A}});
    EXPECT_TRUE(eval(l, r).empty());
}

TEST(DrcCurvature, MinRadiusOncePerPieceWithTolerance) {
    Rule r{.kind = RuleKind::min_radius, .value = 400};
    Layout l;
    // Both edges belong to piece p1. The finding names the first of them at 300 mm, even though
    // the second is tighter at 200 mm; they lie 1000 mm apart, so it is the id and not the
    // position that groups them.
    add_arc(l, "p1.0", "a", "b", {0, 0}, 0, 300, 10);
    add_arc(l, "p1.1", "c", "d", {0, 1000}, 0, 200, 10);
    // These two fix the tolerance: 399.6 mm passes a limit of 400 mm, and 399.4 mm does not.
    add_arc(l, "q", "e", "f", {0, 2000}, 0, 399.6, 10);
    add_arc(l, "w", "g", "h", {0, 3000}, 0, 399.4, 10);
    auto v = eval(l, r);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].object, "p1.0");
    EXPECT_EQ(v[0].message, "radius 300 mm, less than 400 mm (main)");
    EXPECT_EQ(v[1].object, "w");
    // Tram track is left to rules that name it.
    l.edges[0].track_class = TrackClass::tram;
    // With p1.0 now out of the rule's reach, the piece is still judged by its other edge, so the
    // finding moves to p1.1 instead of vanishing.
    EXPECT_EQ(eval(l, r)[0].object, "p1.1");
}

TEST(DrcCurvature, ReverseCurves) {
    Rule r{.kind = RuleKind::straight_between_reverse_curves, .value = 100};
    // Builds a left curve and a right curve of equal radius with the given length of straight
    // between them. For zero no straight edge is made at all, and the curves meet at n1, which
    // tests the direct join and not an edge of no length.
    auto plan = [](double straight) {
        Layout l;
        Edge &c1 = add_arc(l, "c1", "n0", "n1", {0, 0}, 0, 500, 20);
        // The end pose is copied out before anything else is added: c1 refers into the layout's
        // edge vector, and the next push_back may move the edges and leave the reference dangling.
        Pose end = c1.pose_at(c1.length_mm);
        Vec2 p = end.pos;
        if (straight > 0) {
            Vec2 q = p + dir(end.heading) * straight;
            add_straight(l, "s", "n1", "n2", p, q);
            p = q;
            add_arc(l, "c2", "n2", "n3", p, end.heading, 500, -20);
        } else {
            add_arc(l, "c2", "n1", "n3", p, end.heading, 500, -20);
        }
        return l;
    };
    auto direct = eval(plan(0), r);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].value, 0);
    EXPECT_EQ(direct[0].message, "0 mm straight between opposite curves (least 100 mm)");
    EXPECT_EQ(eval(plan(60), r).size(), 1u);
    EXPECT_TRUE(eval(plan(120), r).empty());

    // Two curves that bend the same way may follow each other directly, so only a change of
    // direction calls for a straight.
    Layout same;
    Edge &c1 = add_arc(same, "c1", "n0", "n1", {0, 0}, 0, 500, 20);
    Pose end = c1.pose_at(c1.length_mm);
    add_arc(same, "c2", "n1", "n2", end.pos, end.heading, 500, 20);
    EXPECT_TRUE(eval(same, r).empty());
}

TEST(DrcTurnouts, LevelAndOpenEnds) {
    Layout l;
    Edge &e = add_straight(l, "e", "n1", "n2", {0, 0}, {1000, 0});
    // The printed grade is rounded: 0.6 mm over 1000 mm is 0.06 % and shows as 0.1 %. With 0.4 mm,
    // or 0.04 %, the turnout counts as level, so the limit lies between the two.
    e.height_b = 0.6; // 0.06 %
    Turnout t;
    t.id = "t1";
    t.node = "n1";
    t.part_no = "W1";
    t.legs.push_back(Leg{"a", EdgeEnd{"e", End::A}});
    l.turnouts.push_back(t);
    Rule level{.kind = RuleKind::turnouts_level};
    auto v = eval(l, level);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].message, "turnout W1 on a 0.1 % grade");
    l.edges[0].height_b = 0.4;
    EXPECT_TRUE(eval(l, level).empty());

    Layout ends;
    add_straight(ends, "e", "n1", "n2", {0, 0}, {100, 0});
    test::add_node(ends, "lone", 5, 5);
    // Only the ends whose flag is false are reported, so n2 drops out and two of three remain, in
    // the order of this list. The node "lone" belongs to no edge and is here for the scope check
    // below.
    ends.track_ends = {TrackEnd{"n1", false}, TrackEnd{"n2", true}, TrackEnd{"lone", false}};
    auto open = eval(ends, Rule{.kind = RuleKind::open_ends});
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].message, "open end");
    EXPECT_EQ(open[0].object, "n1");
    // Outside the scope only the end that no edge uses is left.
    RuleScope none{"layout", {false}};
    auto outside = evaluate_rule(ends, library(), Rule{.kind = RuleKind::open_ends}, U'A', 16.5, none, nullptr);
    ASSERT_EQ(outside.violations.size(), 1u);
    EXPECT_EQ(outside.violations[0].object, "lone");
}

// A finding of severity note leaves the group passed, while a warning fails it, so the same
// GroupResult is checked before and after the warning is added.
TEST(DrcResults, CountsPassedAndJson) {
    GroupResult g;
    g.layout = "L";
    RuleResult note;
    note.rule.severity = RuleSeverity::note;
    note.violations.push_back(Violation{"e", std::nullopt, 1, 2, "m"});
    g.results.push_back(note);
    EXPECT_TRUE(g.passed());
    RuleResult warn;
    warn.rule.severity = RuleSeverity::warning;
    warn.scope = "car system";
    // The first violation has no key and the second has one. In the JSON the key and args fields
    // appear only for the second; the first object closes right after its message. An IssueNum is
    // written as its value and its number of decimals.
    warn.violations.push_back(Violation{"e", Vec3{1, 2, 3}, 1, 2, "m"}.with_key("k", {{"r", IssueNum{2.5, 1}}}));
    g.results.push_back(warn);
    EXPECT_FALSE(g.passed());
    EXPECT_EQ(g.count(RuleSeverity::warning), 1u);
    std::string j = g.to_json(false);
    EXPECT_TRUE(j.starts_with(R"({"layout":"L","set_id":"","set_name":"","wagon_group":"A","group_from":"","results":)"))
        << j;
    EXPECT_NE(j.find(R"("violations":[{"object":"e","at":null,"value":1.0,"limit":2.0,"message":"m"}])"),
              std::string::npos)
        << j;
    EXPECT_NE(j.find(R"("key":"k","args":[["r",{"Num":[2.5,1]}]])"), std::string::npos) << j;
}

// The layout name carries every character that matters in HTML text: &, < and > must come out
// escaped, while the quote stays as it is, since the name stands in text and not in an attribute.
TEST(DrcReport, Page) {
    GroupResult g;
    g.layout = "A&B<C>\"";
    g.set_name = "Set";
    g.group_from = "default";
    std::string empty = report_html(g, "");
    EXPECT_NE(empty.find("<title>A&amp;B&lt;C&gt;\" \u2014 Set</title>"), std::string::npos);
    EXPECT_NE(empty.find("<b>A&amp;B&lt;C&gt;\"</b> meets <b>Set</b>.<br><small>Wagon group A (default) \u00b7 "
                         "</small></p>"),
              std::string::npos)
        << empty;
    EXPECT_TRUE(empty.ends_with("</tr></table></body></html>\n"));

    // One passed and one failed result cover both row forms. The scope name is shown in brackets
    // only when it is not "layout", and it is escaped like the title.
    RuleResult ok;
    ok.rule.kind = RuleKind::min_radius;
    ok.rule.classes = {TrackClass::main, TrackClass::branch};
    ok.scope = "layout";
    ok.limit = "360 mm";
    RuleResult bad;
    bad.rule.kind = RuleKind::clearance;
    bad.rule.severity = RuleSeverity::error;
    bad.scope = "Bf <Nord>";
    // The position is rounded to whole millimetres for the page, 1234.6 to 1235 and 20.4 to 20,
    // and the height of 9 is left out.
    bad.violations.push_back(Violation{"e1", Vec3{1234.6, 20.4, 9}, 0, 0, "too low"});
    g.results = {ok, bad};
    std::string page = report_html(g, "");
    EXPECT_NE(page.find(" does not meet "), std::string::npos);
    EXPECT_NE(page.find("<tr><td>Smallest radius <small>(main, branch)</small></td><td>360 mm</td><td></td>"
                        "<td class=\"ok\">passed</td></tr><tr><td>Clearance above track <small>[Bf &lt;Nord&gt;]"
                        "</small></td><td></td><td></td><td class=\"bad\">1 errors</td></tr><tr><td></td>"
                        "<td colspan=\"3\">too low <small>(e1)</small> <small>at 1235, 20</small></td></tr>"),
              std::string::npos)
        << page;
}

} // namespace
} // namespace cv::edit::drc

namespace cv::edit::drc {
namespace {

// A distance equal to the limit passes: the signal at 30 mm meets a least of 30 and fails one of
// 31.
TEST(DrcLineside, SignalsAndPlaceholders) {
    Layout l;
    test::add_straight(l, "e", "n1", "n2", {0, 0}, {1000, 0});
    Signal s;
    s.id = "s1";
    s.edge = "e";
    s.offset_mm = 500;
    l.signals.push_back(s);
    // The signal stands 30 mm beside the track at 1:87.
    Rule room{.kind = RuleKind::lineside_clearance, .value = 30};
    EXPECT_TRUE(eval(l, room).empty());
    room.value = 31;
    auto v = eval(l, room);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].message, "signal s1 30 mm from the track centre (least 31 mm)");
    EXPECT_EQ(v[0].key, "drc-lineside");

    Layout shed;
    test::add_straight(shed, "e", "n1", "n2", {0, 0}, {1000, 0});
    Building b;
    // The shed is 40 mm wide and stands 10 mm from the track line, so it reaches across the line
    // and its distance is reported as 0, not as a negative number.
    b.pos = {500, 10};
    Placeholder p;
    p.name = "shed";
    p.length_mm = 100;
    p.width_mm = 40;
    p.height_mm = 60;
    b.placeholder = p;
    shed.buildings.push_back(b);
    // This rule has no value of its own; for_scale(87) supplies the measures before it is
    // evaluated.
    Rule nem{.kind = RuleKind::lineside_clearance, .nem = true};
    auto over = eval(shed, nem.for_scale(87));
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].value, 0) << "overlapping the track";
    shed.buildings[0].z = 200; // its base above the clearance height
    EXPECT_TRUE(eval(shed, nem.for_scale(87)).empty());
    RuleScope none{"layout", {false}};
    EXPECT_TRUE(evaluate_rule(shed, library(), nem, U'A', 16.5, none, nullptr).violations.empty());
}

} // namespace
} // namespace cv::edit::drc

namespace cv::edit::drc {
namespace {

TEST(DrcRuns, MaxGradeWithTolerance) {
    Rule r{.kind = RuleKind::max_grade, .value = 3};
    // On 1000 mm of track these rises are 3.04 % and 3.06 %. The first is let through against a
    // limit of 3 %, the second is reported and printed as 3.1 %.
    for (double rise : {30.4, 30.6}) {
        Layout l;
        Edge &e = test::add_straight(l, "e", "n1", "n2", {0, 0}, {1000, 0});
        e.height_b = rise;
        auto v = eval(l, r);
        if (rise < 30.5) {
            EXPECT_TRUE(v.empty());
            continue;
        }
        ASSERT_EQ(v.size(), 1u);
        EXPECT_TRUE(v[0].message.starts_with("grade 3.1 % on ")) << v[0].message;
        EXPECT_TRUE(v[0].message.ends_with(" (limit 3.0 %)")) << v[0].message;
    }
}

TEST(DrcRuns, VerticalRadiusAtAKink) {
    // n2 raised 40 mm between two 188 mm straights: a 21 % kink up and down.
    // The fitted curve bends by about 221 mm at n2 and 472 mm at n1 and n3.
    const Layout kink = test::profile_run({0, 40, 0});
    struct Case {
        double limit;
        std::vector<std::string> objects;
    };
    // The three limits lie above, between and below the two radii: 2500 catches all three nodes,
    // 400 only n2 with its 221 mm, and 200 none.
    for (const Case &c : {Case{2500, {"n1", "n2", "n3"}}, Case{400, {"n2"}}, Case{200, {}}}) {
        Rule r{.kind = RuleKind::min_vertical_radius, .value = c.limit};
        std::vector<std::string> objects;
        for (const Violation &v : eval(kink, r))
            objects.push_back(v.object);
        std::sort(objects.begin(), objects.end()); // the run may start at either end
        EXPECT_EQ(objects, c.objects) << c.limit;
    }
    auto v = eval(kink, Rule{.kind = RuleKind::min_vertical_radius, .value = 2500});
    // Looked up by node id because the order of the findings depends on the end the run starts
    // from.
    auto at_kink = std::find_if(v.begin(), v.end(), [](const Violation &x) { return x.object == "n2"; });
    ASSERT_NE(at_kink, v.end());
    EXPECT_NEAR(at_kink->value, 220.9, 0.1);
    EXPECT_EQ(at_kink->limit, 2500);
    EXPECT_EQ(at_kink->at, (Vec3{188, 0, 40}));
    EXPECT_EQ(at_kink->message, "vertical radius 0.2 m (least 2.5 m)");
    EXPECT_EQ(at_kink->key, "drc-vradius");
    // Value and limit stay in millimetres, while the message arguments are in metres. They keep
    // the full value, about 0.2209, and leave the rounding to the one decimal given with it.
    EXPECT_EQ(at_kink->args, (IssueArgs{{"r", IssueNum{at_kink->value / 1000, 1}}, {"min", IssueNum{2.5, 1}}}));

    // A steady grade does not bend; a run outside the scope is not judged.
    EXPECT_TRUE(eval(test::profile_run({0, 20, 40}), Rule{.kind = RuleKind::min_vertical_radius, .value = 2500})
                    .empty());
    RuleScope none{"layout", {false, false}};
    EXPECT_TRUE(evaluate_rule(kink, library(), Rule{.kind = RuleKind::min_vertical_radius, .value = 2500}, U'A',
                              16.5, none, nullptr)
                    .violations.empty());
}

TEST(DrcRun, RulesThatMeasureNothingSaySoInsteadOfPassing) {
    test::TempConfig cfg;
    Layout l;
    test::add_straight(l, "e", "n1", "n2", {0, 0}, {1000, 0});
    Module m;
    m.id = "m";
    m.name = "Bf";
    // The module names its own rule set, so its results follow those of the set passed to check
    // and do not take their rules from it.
    m.rule_set = "nem";
    l.modules.push_back(m);
    RuleSet set{.id = "x",
                .name = "X",
                .rules = {Rule{.kind = RuleKind::min_radius, .value = 360}, Rule{.kind = RuleKind::end_plates},
                          Rule{.kind = RuleKind::car_grade, .value = 8}, Rule{.kind = RuleKind::unknown}}};
    GroupResult g = check(l, library(), set, nullptr);
    // More than four results proves that the module added some; otherwise the loop over its
    // results would run zero times and pass without testing anything.
    ASSERT_GT(g.results.size(), 4u);
    EXPECT_EQ(g.results[0].not_checked, "") << "measured";
    EXPECT_EQ(g.results[1].not_checked, "") << "end plates are measured";
    EXPECT_EQ(g.results[2].not_checked, "") << "measured: the layout has no guide";
    EXPECT_EQ(g.results[3].not_checked, "not checked: a rule kind this build does not know");
    // A module without boards holds no pieces; its rules measure that scope.
    for (std::size_t i = 4; i < g.results.size(); ++i) {
        EXPECT_EQ(g.results[i].scope, "Bf");
        EXPECT_TRUE(g.results[i].not_checked.empty()) << i;
    }
    EXPECT_TRUE(g.passed()) << "nothing measured fails nothing";
    // Each result knows its rule's place in its own set: the module's
    // results count from 0 again, in the nem set's order.
    const RuleSet nem = rule_set_by_id(l, "nem");
    for (std::size_t i = 0; i < g.results.size(); ++i) {
        const RuleResult &r = g.results[i];
        // The first four results belong to set x, the rest to the module: result 6, for example,
        // must carry index 2 of the nem set.
        const std::size_t want = i < 4 ? i : i - 4;
        EXPECT_EQ(r.rule_index, want) << i;
        if (i >= 4) {
            ASSERT_LT(r.rule_index, nem.rules.size());
            EXPECT_EQ(r.rule.kind, nem.rules[r.rule_index].kind) << i;
        }
    }

    std::string j = g.to_json(false);
    EXPECT_NE(j.find(R"("violations":[],"not_checked":"not checked: a rule kind this build does not know"})"),
              std::string::npos)
        << j;
    // A measured result ends right after its violations, so the not_checked field is written only
    // when there is a reason to give.
    EXPECT_NE(j.find(R"("limit":"360 mm","violations":[]})"), std::string::npos) << j;
    std::string page = report_html(g, "");
    EXPECT_NE(page.find("<td class=\"note\">not checked: a rule kind this build does not know</td></tr>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td class=\"ok\">passed</td>"), std::string::npos) << "the measured rule";
}

} // namespace
} // namespace cv::edit::drc

namespace cv::edit::drc {
namespace {

// Naming a set other than the layout's own is what makes this check run; on a layout without one
// it returns nothing. The straights lie 1000 mm away from the curve, so the only spacing finding
// is between the two of them, at 40 mm.
TEST(DrcRun, RulesCheckTurnsErrorViolationsIntoIssues) {
    test::TempConfig cfg;
    Layout l;
    l.settings.rule_set = "nem";
    test::add_arc(l, "c", "n1", "n2", {0, 0}, 0, 300, 30); // below NEM's 355 mm for group A
    test::add_straight(l, "s1", "m1", "m2", {0, 1000}, {1000, 1000});
    test::add_straight(l, "s2", "m3", "m4", {0, 1040}, {1000, 1040}); // a spacing warning: no issue
    std::vector<Issue> issues = rules_check_issues(l, library());
    ASSERT_EQ(issues.size(), 1u);
    const Issue &i = issues[0];
    EXPECT_EQ(i.object, "c");
    EXPECT_EQ(i.check, "rules");
    EXPECT_EQ(i.severity, Severity::contradiction);
    EXPECT_EQ(i.key, "drc-radius");
    EXPECT_TRUE(i.message.starts_with("radius 300 mm, less than 355 mm (main) — NEM 111")) << i.message;
    ASSERT_FALSE(i.args.empty());
    // The source of the rule is added behind the finding's own arguments, matching its place at
    // the end of the message.
    EXPECT_EQ(i.args.back().first, "source");
}

} // namespace
} // namespace cv::edit::drc

namespace cv::edit::drc {
namespace {

// Covers the filter that decides whether a rule looks at an edge: the edge must be in the map, its
// flag must be set, and its class must suit the rule.
TEST(RuleCoverage, CheckedEdgesOfTheRulesClassesOnly) {
    Layout l;
    const std::optional<TrackClass> classes[] = {std::nullopt,       TrackClass::main,   TrackClass::branch,
                                                 TrackClass::station, TrackClass::siding, TrackClass::hidden,
                                                 TrackClass::tram};
    for (std::size_t i = 0; i < std::size(classes); ++i) {
        Edge e;
        e.id = "e" + std::to_string(i);
        e.track_class = classes[i];
        l.edges.push_back(e);
    }
    // The keys are views into the ids held by the layout's edges, so the map is filled only once
    // the edge vector is complete. Adding an edge later could move the strings and leave the views
    // dangling.
    std::unordered_map<std::string_view, std::size_t> checked;
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        checked[l.edges[i].id] = i;
    const std::vector<bool> all(l.edges.size(), true);
    Rule any;
    Rule tram;
    tram.classes = {TrackClass::tram};
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        // The edge without a class compares unequal to tram, so the rule with no classes listed
        // must cover it, just like the main or siding edges.
        const bool is_tram = classes[i] == TrackClass::tram;
        EXPECT_EQ(rule_applies_to_edge(checked, all, l, any, l.edges[i]), !is_tram) << i;
        EXPECT_EQ(rule_applies_to_edge(checked, all, l, tram, l.edges[i]), is_tram) << i;
    }
    // Not among the checked edges, not flagged, or no map at all: never.
    Edge stranger;
    stranger.id = "x";
    EXPECT_FALSE(rule_applies_to_edge(checked, all, l, any, stranger));
    std::vector<bool> some = all;
    // The flag is found through the index stored in the map, so clearing position 1 shuts out edge
    // e1 alone.
    some[1] = false;
    EXPECT_FALSE(rule_applies_to_edge(checked, some, l, any, l.edges[1]));
    EXPECT_FALSE(rule_applies_to_edge({}, all, l, any, l.edges[1]));
    // The class is the layout's edge's, found by id.
    Edge copy = l.edges[6];
    copy.track_class = TrackClass::main;
    EXPECT_FALSE(rule_applies_to_edge(checked, all, l, any, copy));
}

} // namespace
} // namespace cv::edit::drc
