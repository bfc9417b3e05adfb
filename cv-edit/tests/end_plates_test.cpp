// The "modules" check of end plates, and the design rule that takes it over.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "cv/edit/drc.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/temp_config.hpp"
#include "module_fixtures.hpp"
#include "cv/edit/modules.hpp"

namespace cv::edit::modules {
namespace {

using test::module_board;
using test::module_record;
using test::one_module;
using test::plate;

// Keeps the order and any repeats, so comparing the keys also checks how many issues there are and
// in which order they come.
std::vector<std::string> keys_of(const std::vector<Issue> &issues) {
    std::vector<std::string> out;
    for (const Issue &i : issues)
        out.push_back(i.key);
    return out;
}

// m1 (standard a) on 0…1300 and m2 (standard b) on 1300…2600 facing at x = 1300,
// each with a straight across.
Layout facing(std::string a, std::string b) {
    Layout l = one_module(std::move(a));
    l.boards.push_back(module_board("m2", 1300, -250, 2600, 250));
    l.modules.push_back(module_record("m2", std::move(b), "Yard"));
    // The edge is filled in through this reference before anything else is added to the layout,
    // since growing the edges could invalidate it.
    Edge &t = test::add_straight(l, "t2.1", "c", "d", {1300, 0}, {2600, 0});
    t.source.part_no = "24130";
    t.source.index = 2;
    // b and c lie at the same place, x = 1300, but stay separate nodes with open ends: the modules
    // meet through their plates, not through joined track.
    l.track_ends = {{"a", false}, {"b", false}, {"c", false}, {"d", false}};
    // The two plates cover the same line in opposite directions. Walking from a plate's first
    // point to its second, the outside of its module is on the right: +x for m1 and -x for m2.
    l.modules[0].plates = {plate("A", {1300, -250}, {1300, 250})};
    l.modules[1].plates = {plate("B", {1300, 250}, {1300, -250})};
    return l;
}

TEST(EndPlateCheck, FacingPlates) {
    // Both modules have a plate in the mismatch, yet one issue comes out, placed on m1 at the
    // middle of the plate.
    std::vector<Issue> found = end_plate_check(facing("H0-B96", "H0-E96"), test::library());
    ASSERT_EQ(keys_of(found), (std::vector<std::string>{"issue-plate-landscape"}));
    const Issue &i = found[0];
    EXPECT_EQ(i.severity, Severity::warning);
    EXPECT_EQ(i.object, "m1");
    EXPECT_EQ(i.check, "modules");
    EXPECT_EQ(i.at, (Vec3{1300, 0, 0}));
    EXPECT_EQ(i.message, "end plates A of Bf (H0-B96) and B of Yard (H0-E96) do not fit");
    EXPECT_EQ(i.args, (IssueArgs{{"a", IssueText{"Bf A"}},
                                 {"pa", IssueText{"H0-B96"}},
                                 {"b", IssueText{"Yard B"}},
                                 {"pb", IssueText{"H0-E96"}}}));

    EXPECT_TRUE(end_plate_check(facing("FREMO H0-B96", "H0-B96"), test::library()).empty()) << "one profile";
    // A name the library does not know is reported as such, and no fit is judged from it.
    EXPECT_EQ(keys_of(end_plate_check(facing("H0-B96", "nothing known"), test::library())),
              (std::vector<std::string>{"issue-plate-profile"}));

    // Sides are seen from each module, so across the joint left has to meet right; left against
    // left does not fit.
    Layout sides = facing("H0-B96", "H0-B96");
    sides.modules[0].plates[0].side = PlateSide::left;
    sides.modules[1].plates[0].side = PlateSide::left;
    EXPECT_EQ(keys_of(end_plate_check(sides, test::library())), (std::vector<std::string>{"issue-plate-side"}));
    sides.modules[1].plates[0].side = PlateSide::right;
    EXPECT_TRUE(end_plate_check(sides, test::library()).empty());

    Layout heights = facing("H0-B96", "H0-B96");
    heights.modules[0].rail_height_mm = 1300;
    heights.modules[1].rail_height_mm = 1302;
    found = end_plate_check(heights, test::library());
    // m1 reports the pair; m2 is also off its profile.
    ASSERT_EQ(keys_of(found), (std::vector<std::string>{"issue-plate-height", "issue-plate-rail-height"}));
    EXPECT_EQ(found[0].severity, Severity::contradiction);
    EXPECT_EQ(found[1].object, "m2");

    // 2 mm apart the plates are no longer joined: both are open.
    Layout apart = facing("H0-B96", "H0-B96");
    apart.modules[1].plates[0] = plate("B", {1302, 250}, {1302, -250});
    const auto open = keys_of(end_plate_check(apart, test::library()));
    // Only the open plates are counted, one for each module, so other findings on this layout
    // would not upset the test.
    EXPECT_EQ(std::count(open.begin(), open.end(), "issue-plate-open"), 2);
}

TEST(EndPlateCheck, TrackAtAPlate) {
    // The plate at x; the track ends at 1300, heading 0.
    struct Case {
        double x;
        std::vector<std::string> keys;
        double mm;
    } cases[] = {
        {1300.5, {}, 0},
        {1300.6, {"issue-plate-end-short"}, 0.6},
        {1286, {"issue-plate-end-past"}, 14},
    };
    for (const Case &c : cases) {
        Layout l = one_module();
        l.modules[0].plates = {plate("A", {c.x, -250}, {c.x, 250})};
        std::vector<Issue> found = end_plate_check(l, test::library());
        EXPECT_EQ(keys_of(found), c.keys) << c.x;
        if (!found.empty()) {
            EXPECT_EQ(found[0].object, "t1.1");
            // The distance is read as the last argument, so the check must keep "mm" at the end of
            // its list.
            const auto &[name, arg] = found[0].args.back();
            EXPECT_EQ(name, "mm");
            // Compared with a margin because 1300.6 - 1300 is not exactly 0.6 in binary.
            EXPECT_NEAR(std::get<IssueNum>(arg).value, c.mm, 1e-9);
            EXPECT_EQ(std::get<IssueNum>(arg).decimals, 1u);
        }
    }
    Layout one = one_module();
    // Takes the plates the module would be given by itself, instead of ones written by hand.
    one.modules[0].plates = find_plates(one, "m1");
    EXPECT_TRUE(end_plate_check(one, test::library()).empty()) << "a lone module has no open plate";

    // Width: 2 mm off is in, 2.1 mm is not.
    for (auto [half, keys] : {std::pair{251.0, std::vector<std::string>{}},
                              std::pair{251.05, std::vector<std::string>{"issue-plate-width"}}}) {
        Layout l = one_module();
        l.modules[0].plates = {plate("A", {1300, -half}, {1300, half})};
        EXPECT_EQ(keys_of(end_plate_check(l, test::library())), keys) << half;
    }

    // Square: the plate turned by 0.9° and by 1.1° about the track end.
    for (auto [deg, keys] : {std::pair{0.9, std::vector<std::string>{}},
                             std::pair{1.1, std::vector<std::string>{"issue-plate-square"}}}) {
        Layout l = one_module();
        // The half length stays 250 at any angle, so the width and the middle remain right and
        // squareness is the only thing tested. At 1.1° the ends shift by about 4.8 mm along x.
        const double s = 250 * std::sin(deg * M_PI / 180), c = 250 * std::cos(deg * M_PI / 180);
        l.modules[0].plates = {plate("A", {1300 + s, -c}, {1300 - s, c})};
        EXPECT_EQ(keys_of(end_plate_check(l, test::library())), keys) << deg;
    }

    // Two tracks on a single-track profile, the second 100 mm off its place.
    Layout two = one_module();
    two.modules[0].plates = {plate("A", {1300, -250}, {1300, 250})};
    // This track crosses the plate at y = 100, so it is both one track too many and out of place.
    // It ends 100 mm beyond the plate, and no issue about a track end is expected for it.
    test::add_straight(two, "t3", "e", "f", {1000, 100}, {1400, 100}).source.index = 3;
    EXPECT_EQ(keys_of(end_plate_check(two, test::library())),
              (std::vector<std::string>{"issue-plate-tracks", "issue-plate-track-pos"}));
}

TEST(EndPlateCheck, TurnoutAcrossAJointAndTheDesignRule) {
    Layout l = one_module();
    // Both boards carry the id m1, so the line at x = 650 lies inside one module. The plate there
    // is marked as a joint by its last flag, and t1.1, which belongs to the turnout, runs across
    // it from 0 to 1300.
    l.boards = {module_board("m1", 0, -250, 650, 250), module_board("m1", 650, -250, 1300, 250)};
    l.modules[0].plates = {plate("J1", {650, -250}, {650, 250}, "", true)};
    l.turnouts.push_back(test::turnout("w1", "a", std::nullopt, {EdgeEnd{"t1.1", End::A}}));
    std::vector<Issue> found = end_plate_check(l, test::library());
    ASSERT_EQ(keys_of(found), (std::vector<std::string>{"issue-joint-turnout"}));
    EXPECT_EQ(found[0].object, "t1.1");

    // The rule kind keeps warnings and errors only.
    Layout f = facing("H0-B96", "H0-B96");
    // With its partner gone, the plate of m1 faces nothing and is open. That is reported only as a
    // note, so the rule has no violation to show.
    f.modules[1].plates.clear();
    // The scope holds one flag for each edge. It is used again below for another layout, which
    // works because facing() makes the same number of edges each time.
    drc::RuleScope all{"layout", std::vector<bool>(f.edges.size(), true)};
    EXPECT_TRUE(drc::evaluate_rule(f, test::library(), drc::Rule{.kind = drc::RuleKind::end_plates}, U'A', 16.5,
                                   all, nullptr)
                    .violations.empty())
        << "open plates are notes";
    EXPECT_EQ(drc::evaluate_rule(facing("H0-B96", "H0-E96"), test::library(),
                                 drc::Rule{.kind = drc::RuleKind::end_plates}, U'A', 16.5, all, nullptr)
                  .violations.size(),
              1u);

    // The check list runs it as "modules".
    const Extensions ext = Extensions::make();
    bool listed = false;
    // Looks only for this one key, since the list also holds what the other checks find.
    for (const Issue &i : ext.run_checks(facing("H0-B96", "H0-E96"), test::library()))
        listed = listed || i.key == "issue-plate-landscape";
    EXPECT_TRUE(listed);
}

TEST(ModuleScopes, AModuleWithItsOwnRulesHoldsItsPieces) {
    // Declared first so that the temporary configuration is in place while the rule sets are
    // looked up, and lasts to the end of the test.
    test::TempConfig cfg;
    Layout l = one_module();
    l.modules[0].rule_set = "nem";
    // Lies at x = 3000, well off the module's board, so its ends c and d fall to the rules of the
    // plan.
    test::add_straight(l, "x", "c", "d", {3000, 0}, {3100, 0}).source.index = 9;
    l.track_ends.push_back({"c", false});
    l.track_ends.push_back({"d", false});
    // This set is for the plan only. The module is checked by its own set "nem", so the ends a and
    // b appear under the module's name and not a second time under "layout".
    const drc::RuleSet set{.id = "x", .name = "X", .rules = {drc::Rule{.kind = drc::RuleKind::open_ends}}};
    const drc::GroupResult g = drc::check(l, test::library(), set, nullptr);
    std::map<std::string, std::set<std::string>> ends; // scope -> nodes reported
    for (const drc::RuleResult &r : g.results)
        if (r.rule.kind == drc::RuleKind::open_ends)
            for (const drc::Violation &v : r.violations)
                ends[r.scope].insert(v.object);
    // A scope with no findings reads as an empty set here, so a missing scope shows up as a failed
    // comparison.
    EXPECT_EQ(ends["layout"], (std::set<std::string>{"c", "d"}));
    EXPECT_EQ(ends["Bf"], (std::set<std::string>{"a", "b"}));
}

// Plates that do not fit, with the FREMO set on the plan and on a module:
// the finding is listed once, under the module that owns it, and the
// problems hold it once, as the check "modules" finds it.
TEST(ModuleScopes, AMismatchIsListedOnceWhateverSetsTheModulesHave) {
    test::TempConfig cfg;
    struct Case {
        std::optional<std::string> first, second; // the modules' own sets
        std::string scope;                        // where the finding is listed
    };
    // The pair is reported on m1, so only the first module's set decides the scope. In the last
    // row m2 has a set of its own and the finding still stays under "layout".
    const Case cases[] = {
        {std::nullopt, std::nullopt, "layout"},
        {"fremo-h0", std::nullopt, "Bf"},
        {"fremo-h0", "fremo-h0", "Bf"},
        {std::nullopt, "fremo-h0", "layout"},
    };
    const Extensions ext = Extensions::make();
    for (const Case &c : cases) {
        Layout l = facing("H0-B96", "H0-E96");
        // No set is passed to the check below, so this setting supplies the rules for the plan.
        l.settings.rule_set = "fremo-h0";
        l.modules[0].rule_set = c.first;
        l.modules[1].rule_set = c.second;
        std::vector<std::string> listed;
        for (const drc::RuleResult &r :
             drc::check(l, test::library(), std::nullopt, nullptr).results)
            if (r.rule.kind == drc::RuleKind::end_plates)
                for (const drc::Violation &v : r.violations)
                    listed.push_back(r.scope + ": " + v.key);
        EXPECT_EQ(listed, (std::vector<std::string>{c.scope + ": issue-plate-landscape"}))
            << c.scope;
        // Counted instead of just looked for, because a finding reached both through a rule set
        // and through the check "modules" could otherwise be listed twice unnoticed.
        std::size_t problems = 0;
        for (const Issue &i : ext.run_checks(l, test::library()))
            problems += i.key == "issue-plate-landscape" ? 1 : 0;
        EXPECT_EQ(problems, 1u) << c.scope;
    }
}

} // namespace
} // namespace cv::edit::modules
