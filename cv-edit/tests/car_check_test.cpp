/*
 * Pins down what the car system's checks report for road vehicle guides: grade, curve radius, and
 * room for two trucks to pass. Small layouts are built edge by edge, marked with `guide`, and
 * given to one violation function along with trucks made by `truck`. The later tests take the same
 * findings through `drc::evaluate_rule`, `drc::guide_min_radius` and the registered check, where
 * the layout's car profile, a trains file and a rule set in the config decide which trucks and
 * limits count. Many expectations are exact texts and keys, so rewording a message breaks them.
 */
#include "checks/car_check.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/cars.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::car_check {
namespace {

using drc::Violation;
using test::add_arc;
using test::add_straight;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Hands back the edge it was given, so it can wrap `add_straight` or `add_arc` in one expression.
// Edges not passed through it stay plain track, which the tests use as decoys.
Edge &guide(Edge &e) {
    e.guide = true;
    return e;
}

// One link only, with a wheelbase of 60 % of its length: the default 100 mm gives 60 mm. The id is
// copied from `name` before the move empties it.
RoadVehicle truck(std::string name, double min_radius, double width = 40, double length = 100,
                  double height = 30) {
    RoadVehicle t;
    t.id = name;
    t.name = std::move(name);
    t.min_radius_mm = min_radius;
    Link k;
    k.length_mm = length;
    k.width_mm = width;
    k.height_mm = height;
    k.wheelbase_mm = 0.6 * length;
    t.links.push_back(k);
    return t;
}

// NaN for a missing argument makes the caller's comparison fail, since NaN equals nothing and is
// near nothing. An argument that holds something other than a number throws from `std::get`.
double num_arg(const Violation &v, std::string_view name) {
    for (const auto &[n, a] : v.args)
        if (n == name)
            return std::get<IssueNum>(a).value;
    return kNaN;
}

TEST(GuideSamples, StepsBoundedAndRadiusSigned) {
    struct Case {
        double length;
        std::size_t steps;
    };
    // One step per started 5 mm: 5 gives 1, 5.1 gives 2, 1000 gives 200. Zero, negative and NaN
    // lengths still give one step, and the count stops at 100000, reached at 500000 mm, so an
    // infinite length stays bounded too.
    for (Case c : {Case{0, 1}, Case{-20, 1}, Case{kNaN, 1}, Case{5, 1}, Case{5.1, 2},
                   Case{1000, 200}, Case{500000, 100000}, Case{1e12, 100000}, Case{kInf, 100000}})
        EXPECT_EQ(guide_steps(c.length), c.steps) << c.length;

    Layout l;
    add_arc(l, "left", "a", "b", {0, 0}, 0, 500, 30);
    add_arc(l, "right", "c", "d", {0, 0}, 0, 500, -30);
    Edge &zero = add_straight(l, "zero", "e", "f", {0, 0}, {0, 0});
    // The sign tells the side: a left turn has a positive radius, a right turn a negative one.
    // Code that compares tightness has to take the absolute value.
    for (const GuideSample &g : guide_samples(l.edges[0]))
        EXPECT_NEAR(g.radius_mm, 500, 1e-6) << g.s;
    for (const GuideSample &g : guide_samples(l.edges[1]))
        EXPECT_NEAR(g.radius_mm, -500, 1e-6) << g.s;
    // One step still means two samples, here both at s = 0. With no length there is no curvature
    // to measure, so the radius is positive infinity, which no minimum radius can exceed.
    auto z = guide_samples(zero);
    ASSERT_EQ(z.size(), 2u);
    for (const GuideSample &g : z) {
        EXPECT_EQ(g.s, 0);
        EXPECT_TRUE(std::isinf(g.radius_mm) && g.radius_mm > 0);
    }

    // A guide claiming a huge length is sampled at the bounded count.
    Edge huge = test::straight("h", "a", "b", {0, 0}, {1000, 0});
    huge.length_mm = 1e12;
    EXPECT_EQ(guide_samples(huge).size(), kMaxGuideSteps + 1);
}

// Every rule would have something to find if these edges were guides: the R50 curve is about 79 mm
// long and climbs 50 mm, it is far tighter than 400 mm, and the straight starts 10 mm from it.
TEST(CarRules, NothingWithoutGuide) {
    Layout l;
    add_arc(l, "c", "a", "b", {0, 0}, 0, 50, 90).height_b = 50;
    add_straight(l, "s", "c", "d", {0, 10}, {500, 10});
    const std::vector<RoadVehicle> trucks{truck("T", 400)};
    EXPECT_TRUE(grade_violations(l, 1).empty());
    EXPECT_TRUE(radius_violations(l, trucks, std::nullopt).empty());
    EXPECT_TRUE(passing_violations(l, trucks, 0).empty());
    EXPECT_TRUE(CarCheck().run(l, test::library()).empty());
}

TEST(CarRules, GradeAboveTheLimitAndItsTolerance) {
    struct Case {
        double rise, limit;
        const char *message; // empty: no violation
    };
    // Over the 1000 mm edge a rise of 80.5 mm is 8.05 %, just within the tolerance, and 81 mm is
    // 8.1 %. A limit that is not finite switches the rule off, minus infinity included, although
    // any grade exceeds that.
    const Case cases[] = {
        {80.5, 8, ""}, // exactly limit + 0.05 %
        {81, 8, "guide grade 8.1 % (limit 8.0 %)"},
        {81, kNaN, ""},
        {81, kInf, ""},
        {81, -kInf, ""},
    };
    for (const Case &c : cases) {
        Layout l;
        Edge &e = guide(add_straight(l, "g", "a", "b", {0, 0}, {1000, 0}));
        // Set before the next edge is added, because growing the edge list may move the edges and
        // leave `e` dangling.
        e.height_b = c.rise;
        // Climbs 50 % but is no guide, so the single violation expected below also shows that
        // plain track is skipped.
        add_straight(l, "plain", "c", "d", {0, 50}, {1000, 50}).height_b = 500;
        auto v = grade_violations(l, c.limit);
        if (*c.message == 0) {
            EXPECT_TRUE(v.empty()) << c.rise << " " << c.limit;
            continue;
        }
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].object, "g");
        EXPECT_EQ(v[0].message, c.message);
        EXPECT_EQ(v[0].key, "drc-car-grade");
        // The position reported is the middle of the edge: 40.5 mm up for a rise of 81 mm.
        EXPECT_NEAR(v[0].at->z, c.rise / 2, 1e-9);
        EXPECT_NEAR(num_arg(v[0], "g"), 8.1, 1e-9);
        EXPECT_EQ(num_arg(v[0], "max"), 8);
    }
}

TEST(CarRules, RadiusAgainstTheValueOrTheWidestTurningTruck) {
    Layout l;
    // A straight guide has an infinite radius and must not be reported; the R100 rail below is
    // tighter than any truck allows but is no guide. Only the right-hand curve is left, whose
    // signed radius of -500 is reported as 500.
    guide(add_straight(l, "s", "a", "b", {0, -100}, {1000, -100}));
    guide(add_arc(l, "c", "c0", "c1", {0, 0}, 0, 500, -60));
    add_arc(l, "rail", "r0", "r1", {0, 500}, 0, 100, 90);

    const std::vector<RoadVehicle> trucks{truck("Small", 400), truck("Big", 550),
                                          truck("Also big", 550), truck("Bare", 600)};
    std::vector<RoadVehicle> two{trucks[0], trucks[1]};
    // Without a value of its own the rule takes the largest minimum radius among the trucks: 550
    // from Big, not 400 from Small. Small could follow the curve, but the guide has to suit them
    // all.
    auto v = radius_violations(l, two, std::nullopt);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].object, "c");
    EXPECT_NEAR(v[0].value, 500, 1e-6);
    EXPECT_EQ(v[0].limit, 550);
    EXPECT_EQ(v[0].message, "guide radius 500 mm, tighter than the Big follows (550 mm)");
    EXPECT_EQ(v[0].key, "drc-car-radius-truck");
    ASSERT_EQ(v[0].args.size(), 3u);
    EXPECT_EQ(v[0].args[0].first, "r");
    EXPECT_EQ(v[0].args[1], (std::pair<std::string, IssueArg>{"truck", IssueText{"Big"}}));
    EXPECT_EQ(v[0].args[2].first, "min");

    // Of equals the last counts; a truck without links still sets the limit.
    std::vector<RoadVehicle> equal{trucks[1], trucks[2]};
    EXPECT_EQ(radius_violations(l, equal, std::nullopt)[0].args[1].second,
              IssueArg{IssueText{"Also big"}});
    RoadVehicle bare = trucks[3];
    bare.links.clear();
    EXPECT_EQ(radius_violations(l, std::vector<RoadVehicle>{bare}, std::nullopt)[0].limit, 600);

    // The rule's own value, within half a millimetre, names no truck.
    EXPECT_TRUE(radius_violations(l, trucks, 500.4).empty());
    v = radius_violations(l, trucks, 500.6);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].message, "guide radius 500 mm, less than 501 mm");
    EXPECT_EQ(v[0].key, "drc-car-radius");
    // The truck argument keeps its place with an empty text, so the argument order is the same for
    // both keys.
    EXPECT_EQ(v[0].args[1].second, IssueArg{IssueText{""}});

    // A value that is not finite counts as none; neither value nor truck finds nothing.
    EXPECT_EQ(radius_violations(l, two, kNaN).size(), 1u);
    EXPECT_TRUE(radius_violations(l, {}, std::nullopt).empty());
}

// Two unjoined straight strips `gap` mm apart along x, each `length` long.
Layout parallel(double gap, double length = 1000, double dz = 0) {
    Layout l;
    guide(add_straight(l, "g1", "a1", "b1", {0, 0}, {length, 0}));
    // `dz` lifts both ends of the second strip alone, so it stays level and the height between the
    // strips is the same all along.
    Edge &e = guide(add_straight(l, "g2", "a2", "b2", {0, gap}, {length, gap}));
    e.height_a = e.height_b = dz;
    return l;
}

TEST(CarRules, PassingOnParallelStrips) {
    const std::vector<RoadVehicle> trucks{truck("T", 80, 40, 100, 30)};
    auto v = passing_violations(parallel(35), trucks, 0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].object, "g1") << "on the earlier edge";
    EXPECT_NEAR(v[0].value, 35, 1e-9);
    // On straight strips each truck takes half its width, so two 40 mm trucks need 20 + 20 = 40 mm
    // between the strips, plus the margin.
    EXPECT_NEAR(v[0].limit, 40, 1e-9);
    EXPECT_EQ(v[0].key, "drc-car-passing");
    EXPECT_EQ(v[0].message,
              "two trucks cannot pass here: strips 35 mm apart, 40 mm needed (one waits)");
    EXPECT_NEAR(num_arg(v[0], "d"), 35, 1e-9);
    EXPECT_NEAR(num_arg(v[0], "need"), 40, 1e-9);

    EXPECT_TRUE(passing_violations(parallel(41), trucks, 0).empty());
    // The trucks are 30 mm high: at 31 mm one passes over the other, at 29 mm they still meet.
    EXPECT_TRUE(passing_violations(parallel(35, 1000, 31), trucks, 0).empty())
        << "one strip over the other";
    EXPECT_EQ(passing_violations(parallel(35, 1000, 29), trucks, 0).size(), 1u);
    EXPECT_TRUE(passing_violations(parallel(35), {}, 0).empty());
    RoadVehicle bare = trucks[0];
    bare.links.clear();
    // Unlike the radius rule, this one needs the links, as the width comes from them. A truck
    // without links finds nothing even at 5 mm with a margin of 30.
    EXPECT_TRUE(passing_violations(parallel(5), std::vector<RoadVehicle>{bare}, 30).empty());

    // A margin widens the need beyond twice the widest share: the partner is
    // still found.
    v = passing_violations(parallel(60), trucks, 30);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0].limit, 70, 1e-9);
    // The strips are 41 mm apart, just clear without a margin. An infinite margin taken at its
    // word would flag them, so margins that are not finite must not widen the need.
    for (double bad : {-10.0, kNaN, kInf})
        EXPECT_TRUE(passing_violations(parallel(41), trucks, bad).empty()) << bad;
}

TEST(CarRules, PassingRunsSplitAtAGapAndTakeTheWorstSample) {
    Layout l;
    guide(add_straight(l, "long", "a", "b", {0, 0}, {2000, 0}));
    guide(add_straight(l, "near", "c", "d", {0, 35}, {500, 35}));
    guide(add_straight(l, "nearer", "e", "f", {1000, 30}, {1500, 30}));
    const std::vector<RoadVehicle> trucks{truck("T", 80, 40, 100, 30)};
    // Between the two short strips `long` has no partner within 40 mm, which ends one run and
    // starts another. The second run reports its least distance: x = 985 is already within need,
    // at about 33.5 mm from the start of `nearer`, but x = 1000 is closer with 30 mm.
    auto v = passing_violations(l, trucks, 0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].object, "long");
    EXPECT_EQ(v[1].object, "long");
    EXPECT_NEAR(v[0].value, 35, 1e-9);
    EXPECT_NEAR(v[1].value, 30, 1e-9);
    EXPECT_NEAR(v[0].at->x, 0, 1e-9) << "the first of equal shortfalls";
    EXPECT_NEAR(v[1].at->x, 1000, 1e-9);

    // A nearer point inside a run wins it.
    Layout k = parallel(35);
    // 10 mm from g1 but 45 mm from g2, so only g1 comes closer. The run along g1 is not split by
    // the change of partner; its worst sample alone is reported.
    guide(add_straight(k, "pinch", "p", "q", {600, -10}, {610, -10}));
    v = passing_violations(k, trucks, 0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].object, "g1");
    EXPECT_NEAR(v[0].value, 10, 1e-9);
    EXPECT_NEAR(v[0].at->x, 600, 1e-9);
}

TEST(CarRules, PassingIgnoresTheSameStripWithinReach) {
    const std::vector<RoadVehicle> trucks{truck("T", 80, 40, 100, 30)}; // reach 300
    // One edge out and back 30 mm apart: conflicts only beyond 300 mm along it.
    auto hairpin = [](double leg) {
        Layout l;
        test::add_node(l, "a", 0, 0);
        test::add_node(l, "b", 0, 30);
        // The whole path is two legs plus 30 mm: 230 mm for a leg of 100, so no two points are
        // more than the reach apart, and 2030 mm for a leg of 1000, where the far parts of the
        // legs conflict.
        l.edges.push_back(
            test::edge("u", "a", "b", Polyline{{{0, 0}, {leg, 0}, {leg, 30}, {0, 30}}}));
        guide(l.edges.back());
        return l;
    };
    EXPECT_TRUE(passing_violations(hairpin(100), trucks, 0).empty());
    auto v = passing_violations(hairpin(1000), trucks, 0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0].value, 30, 1e-9);

    // Two short edges meeting at a node: joined along the guide within reach,
    // unless the node is unknown.
    auto vee = [](std::string joint) {
        Layout l;
        guide(add_straight(l, "e1", "n1", "n2", {0, 0}, {100, 0}));
        test::add_node(l, "n3", 0, 30);
        // Only the node's name varies; the strip starts at (100, 0) either way. Joined at n2, the
        // two edges measure about 204 mm together, inside the reach of 300. With an unknown node
        // there is no path between them, and they count as separate strips.
        l.edges.push_back(test::straight("e2", joint, "n3", {100, 0}, {0, 30}));
        guide(l.edges.back());
        return l;
    };
    EXPECT_TRUE(passing_violations(vee("n2"), trucks, 0).empty());
    EXPECT_FALSE(passing_violations(vee("lost"), trucks, 0).empty());
}

TEST(CarRules, DesignRunTakesTheTrainsFilesTrucks) {
    Layout l;
    guide(add_arc(l, "c", "a", "b", {0, 0}, 0, 300, 90));
    TrainsFile t;
    t.road_vehicles.push_back(truck("Crane truck", 350));
    drc::RuleScope scope{"car system", {true}};
    const drc::Rule rule{.kind = drc::RuleKind::car_radius, .severity = drc::RuleSeverity::warning};
    // The rule has no value, so the trucks decide. The file's 350 mm exceeds the curve's 300 mm,
    // while the catalogue's trucks follow it.
    auto r = drc::evaluate_rule(l, test::library(), rule, U'A', 16.5, scope, &t);
    EXPECT_TRUE(r.not_checked.empty());
    ASSERT_EQ(r.violations.size(), 1u);
    EXPECT_EQ(r.violations[0].message,
              "guide radius 300 mm, tighter than the Crane truck follows (350 mm)");
    // Without road vehicles in the file the catalogue's trucks count (80 mm).
    EXPECT_TRUE(drc::evaluate_rule(l, test::library(), rule, U'A', 16.5, scope, nullptr)
                    .violations.empty());

    const auto &catalogue = tracklib::CarCatalogue::global().vehicles;
    EXPECT_EQ(trucks_for(l, nullptr).size(), catalogue.size());
    // The profile selects among the catalogue's trucks, and an unknown one selects none. Road
    // vehicles in a trains file are taken whatever the profile says.
    l.settings.car_profile = "nobody";
    EXPECT_TRUE(trucks_for(l, nullptr).empty());
    EXPECT_EQ(trucks_for(l, &t).size(), 1u);
}

// A guide curve laid with the inspector's exact shape is saved as the
// points of its curve: measured at its radius, so that the catalogue's
// trucks (80 mm) take R80 to R95 and find R75 too tight.
TEST(CarRules, AGuideSavedAsItsCurvesPointsIsMeasuredAtItsRadius) {
    for (double r : {75.0, 80.0, 85.0, 90.0, 95.0, 300.0}) {
        Layout l;
        const ExactFlex laid = flex_shape::exact_curve(Pose{{0, 0}, 0}, ExactCurve{r, 90});
        AddFlex f;
        f.id = "flex1";
        f.free_start = FreeEnd{0, 0, 0};
        f.free_end = FreeEnd{laid.end.pos.x, laid.end.pos.y, laid.end.heading};
        f.handle_from_mm = laid.handle_from_mm;
        f.handle_to_mm = laid.handle_to_mm;
        f.pins = laid.pins;
        f.part_no = "tape";
        auto made = apply_command(l, tracklib::Library::global(), Extensions{}, EditCommand(f));
        ASSERT_TRUE(made.ok()) << made.error();
        double least = kInf;
        // The asserts keep the test honest: with an arc in place of a polyline, the radius would
        // no longer be measured from points, which is what is tested here. Nothing in the test
        // marks the edges as guides, so the command must do it.
        for (const Edge &e : l.edges) {
            ASSERT_TRUE(e.guide);
            ASSERT_TRUE(std::holds_alternative<Polyline>(e.geometry));
            for (const GuideSample &g : guide_samples(e))
                least = std::min(least, std::abs(g.radius_mm));
        }
        EXPECT_NEAR(least, r, 0.01 * r);
        EXPECT_EQ(
            radius_violations(l, std::vector<RoadVehicle>{truck("T", 80)}, std::nullopt).size(),
            r < 80 ? 1u : 0u)
            << r;
        EXPECT_EQ(drc::guide_min_radius(l, nullptr), 80) << "the catalogue's trucks";
    }
}

// The guide's least radius for the inspector is the limit the rule checks:
// the trains file's trucks, the catalogue's, or the set's own value.
TEST(CarRules, TheGuidesLeastRadiusIsTheRulesLimit) {
    test::TempConfig cfg;
    Layout l;
    TrainsFile t;
    t.road_vehicles.push_back(truck("Crane truck", 350));
    EXPECT_EQ(drc::guide_min_radius(l, &t), 350);
    l.settings.car_profile = "nobody";
    EXPECT_EQ(drc::guide_min_radius(l, nullptr), std::nullopt) << "no truck, no value";
    // A set in the config takes effect at the next call, with no reload. Its value of 120 wins
    // over the 350 mm truck.
    cfg.write("rules/car-system.cv-rules.json",
              R"({"format_version": 1, "id": "car-system", "name": "Own cars", "rules": [)"
              R"({"kind": "car_radius", "severity": "error", "source": "club", "value": 120}]})");
    EXPECT_EQ(drc::guide_min_radius(l, &t), 120);
    // Overwrites the set above. A user's set replaces the default rules as a whole, so leaving out
    // `car_radius` means no limit, even with a truck in the file.
    cfg.write("rules/car-system.cv-rules.json",
              R"({"format_version": 1, "id": "car-system", "name": "Own cars", "rules": [)"
              R"({"kind": "car_grade", "severity": "error", "source": "club"}]})");
    EXPECT_EQ(drc::guide_min_radius(l, &t), std::nullopt)
        << "a set without the rule holds no radius";
}

TEST(CarCheck, IssuesCarryTheRuleSeverityAndSource) {
    test::TempConfig cfg;
    Layout l;
    guide(add_arc(l, "tight", "a", "b", {0, 0}, 0, 60, 90));
    // A pinch: two strips 20 mm apart, the catalogue's widest truck 35 mm.
    guide(add_straight(l, "p1", "c", "d", {1000, 0}, {2000, 0}));
    guide(add_straight(l, "p2", "e", "f", {1000, 20}, {2000, 20}));

    const Extensions ext = Extensions::make();
    // The check is found by its position, so registering another one ahead of it shifts the index;
    // the id and title are compared first to show that.
    EXPECT_EQ(ext.checks[5]->id(), "car");
    EXPECT_EQ(ext.checks[5]->title(), "Car system");
    auto issues = ext.checks[5]->run(l, test::library());
    ASSERT_EQ(issues.size(), 2u);
    const Issue &radius = issues[0];
    EXPECT_EQ(radius.check, "car");
    EXPECT_EQ(radius.object, "tight");
    EXPECT_EQ(radius.severity, Severity::warning);
    EXPECT_EQ(radius.key, "drc-car-radius-truck");
    // The violation's own three arguments with the rule's source appended last. The source also
    // ends the message, after a dash.
    ASSERT_EQ(radius.args.size(), 4u);
    EXPECT_EQ(radius.args[0].first, "r");
    EXPECT_EQ(radius.args[1].first, "truck");
    EXPECT_EQ(radius.args[2].first, "min");
    EXPECT_EQ(radius.args[3].first, "source");
    const std::string source = std::get<IssueText>(radius.args[3].second).text;
    EXPECT_FALSE(source.empty());
    EXPECT_EQ(radius.message, "guide radius 60 mm, tighter than the " +
                                  std::get<IssueText>(radius.args[1].second).text +
                                  " follows (80 mm) — " + source);
    EXPECT_EQ(issues[1].key, "drc-car-passing");
    EXPECT_EQ(issues[1].object, "p1");
    EXPECT_EQ(issues[1].severity, Severity::hint);

    // The user's own car-system set decides the rules and their levels.
    cfg.write("rules/car-system.cv-rules.json",
              R"({"format_version": 1, "id": "car-system", "name": "Own cars", "rules": [)"
              R"({"kind": "car_radius", "severity": "error", "source": "club"}]})");
    issues = ext.checks[5]->run(l, test::library());
    // The pinch is still in the layout, but the set has no passing rule, so only the radius is
    // reported. The set's "error" becomes `Severity::contradiction`, where the default rule gave a
    // warning.
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, Severity::contradiction);
    EXPECT_EQ(issues[0].args.back(),
              (std::pair<std::string, IssueArg>{"source", IssueText{"club"}}));
}

} // namespace
} // namespace cv::edit::car_check
