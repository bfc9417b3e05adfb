/*
 * Exercises the track templates from the bottom up: the part tables and straight fillers, the
 * parameter descriptions and their lenient reading, the ChainBuilder that lays pieces end to end,
 * and the oval and helix generators. The generator tests send an ApplyTemplate or UpdateTemplate
 * command through apply_command, so reading, fitting, laying and warnings are covered together.
 * Labels, errors and many warnings are compared word for word, so rewording one breaks a test.
 * Pieces are numbered p1, p2 and so on in the order laid, and several tests find an edge by that
 * number.
 */
#include "ops/templates.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "ops/connect.hpp"
#include "ops/oval_sides.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/join.hpp"
#include "connect_fixtures.hpp"
#include "template_fixtures.hpp"

namespace cv::edit::templates {
namespace {

using test::curve;
using test::make_library;
using test::straight;
using test::system_file;
using test::template_library;
using test::turnout;

// Throws on malformed JSON, so a slip in a test's own text fails that test there instead of
// passing a null value on to the code under test.
json::Value parse(std::string_view text) {
    auto v = json::parse(text);
    if (!v.ok())
        throw std::runtime_error(v.error());
    return std::move(*v);
}

TEST(TemplateTables, CurvesMergeNearDuplicatesAndSkipSpecialParts) {
    // Its radius of 600 mm matches no other curve, so nothing but the description can keep it out
    // of the table.
    tracklib::PartEntry feeder = curve("f1", 600, 15);
    feeder.description = "Curve with feeder";
    auto lib = make_library({system_file(
        "t", "T", {curve("c1", 360, 30), curve("c2", 360.3, 30.02), feeder, straight("s", 100), curve("c3", 360, 15)})});
    auto list = curves(lib, "T");
    // c2 differs from c1 by 0.3 mm and 0.02° and is merged into it, the first one giving its
    // number and exact values. c3 shares the radius but has half the angle, so it stays an entry
    // of its own.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (CurveInfo{"c1", 360, 30}));
    EXPECT_EQ(list[1].part_no, "c3");
    EXPECT_TRUE(curves(lib, "nope").empty());
}

TEST(TemplateTables, TurnoutsStraightsAndBuffer) {
    auto t = turnouts(template_library(), "Test");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].part_no, "wr");
    EXPECT_TRUE(t[0].right);
    EXPECT_NEAR(t[0].angle_deg, 30, 1e-9);
    EXPECT_DOUBLE_EQ(t[0].straight_mm, 188.3);
    EXPECT_DOUBLE_EQ(t[0].radius_mm, 437.5);
    EXPECT_FALSE(t[1].right);
    // The fixture draws the left turnout with a sweep of −30°; the table gives the size of the
    // angle and leaves the side to the right flag.
    EXPECT_NEAR(t[1].angle_deg, 30, 1e-9);

    auto lib = make_library({system_file("t", "T",
                                         {straight("a", 64.3), straight("b", 188.3), straight("c", 188.33),
                                          straight("d", 100, "Straight, discontinued"), test::buffer("lit", "Light buffer"),
                                          test::buffer("old", "Buffer", "discontinued"), test::buffer("ok", "Buffer")})});
    auto s = straights(lib, "T");
    // 188.33 merges into 188.3, which leaves three lengths, listed from the longest down: 188.3,
    // 100, 64.3.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].part_no, "b");
    EXPECT_EQ(s[1].part_no, "d"); // "discontinued" in the description is no flag; only the note counts
    EXPECT_EQ(s[2].part_no, "a");
    // The first buffer is passed over for its description and the second for its note, so the
    // third is taken.
    EXPECT_EQ(buffer_part(lib, "T"), "ok");
    EXPECT_EQ(buffer_part(lib, "none"), std::nullopt);
}

TEST(TemplateTables, FillStraights) {
    std::vector<StraightInfo> s{{"a", 188.3}, {"b", 171.7}, {"c", 64.3}};
    auto two = fill_straights(s, 360, 1);
    ASSERT_TRUE(two);
    std::vector<std::string> ab{"a", "b"}; // reached first by 171.7 + 188.3; the last piece comes first
    EXPECT_EQ(*two, ab);
    // A length within the tolerance needs no piece and gives an empty list. That is a success,
    // unlike nullopt, which means that no combination fits.
    EXPECT_EQ(fill_straights(s, 0.05, 0.1), std::vector<std::string>{});
    EXPECT_EQ(fill_straights(s, -5, 1), std::nullopt);
    // The shortest piece is 64.3 mm, so 10 mm can neither be filled nor be left empty within 1 mm.
    EXPECT_EQ(fill_straights(s, 10, 1), std::nullopt);
    // 3 × 64.3 = 192.9 is nearer 192 than 188.3 + ... but one piece beats three.
    auto one = fill_straights(s, 192, 4);
    ASSERT_TRUE(one);
    // 188.3 misses 192 by 3.7 mm, which the tolerance of 4 still allows.
    EXPECT_EQ(*one, std::vector<std::string>{"a"});
    EXPECT_EQ(fill_straights(s, 1e12, 1), std::nullopt); // beyond the table's 200 m
}

// Both sides of an oval come out as long as each other (and the loop track
// as long as the room between its legs), not merely within the tolerance.
TEST(TemplateTables, EqualSides) {
    const std::vector<StraightInfo> s{{"a", 188.3}, {"b", 171.7}, {"c", 64.3}};
    auto sum = [&](const std::vector<std::string> &parts) {
        double mm = 0;
        // The result of find_if is dereferenced without a check, which holds as long as
        // equal_sides returns part numbers taken from s.
        for (const std::string &p : parts)
            mm += std::find_if(s.begin(), s.end(), [&](const StraightInfo &x) { return x.part_no == p; })->length_mm;
        return mm;
    };
    struct Case {
        SideNeeds needs;
    };
    // The fixed lengths are what turnouts already take up on the two sides. 1405 mm is what a 2440
    // mm board leaves between the R437.5 curves: 2440 − 120 − 875 − 40. In the first case a length
    // of 7 × 188.3 = 1318.1 mm would meet the checks, with five more straights on the first side
    // and seven on the second.
    const Case cases[] = {
        {{2 * 188.3, 0, std::nullopt, 1405, 0.3}},
        {{188.3 + 171.7, 188.3, 188.3 + 171.7 + 64.3, 1405, 0.3}},
        {{2 * 188.3, 188.3, 2 * 188.3 + 171.7, 3000, 0.3}},
    };
    for (const Case &c : cases) {
        auto found = equal_sides(s, c.needs);
        ASSERT_TRUE(found) << c.needs.longest_mm;
        // The reported length includes the fixed part, so the pieces alone do not add up to it.
        const double first = c.needs.first_fixed_mm + sum(found->first);
        EXPECT_NEAR(first, found->length_mm, 1e-9);
        EXPECT_NEAR(c.needs.second_fixed_mm + sum(found->second), first, 0.3);
        EXPECT_LE(first, c.needs.longest_mm + 0.3);
        EXPECT_GE(first, c.needs.longest_mm - 250); // the board filled, never two turnouts alone
        if (c.needs.loop_short_mm) {
            ASSERT_TRUE(found->loop);
            // The loop track is shorter than the side by loop_short_mm, and its straights have to
            // fill just that remainder.
            EXPECT_NEAR(sum(*found->loop), first - *c.needs.loop_short_mm, 0.3);
        }
    }
    // 400 mm of fixed track already exceeds the longest side of 300 mm. With no straights at all
    // there is nothing to build a side from, even where nothing is fixed.
    EXPECT_FALSE(equal_sides(s, {400, 0, std::nullopt, 300, 0.3}));
    EXPECT_FALSE(equal_sides({}, {0, 0, std::nullopt, 300, 0.3}));
}

TEST(TemplateParams, LenientValues) {
    // The types matter here: a number in quotes, a fraction, a whole number written with a point,
    // a 1 where a flag belongs and a negative number.
    json::Value p = parse(R"({"radius":"437.5","tracks":2.6,"sidings":1.0,"right":1,"n":-1,"u":3,"t":"x","f":false})");
    EXPECT_EQ(template_values::number(p, "radius"), std::nullopt);
    EXPECT_EQ(template_values::rounded(p, "tracks"), 3.0);
    // 1.0 is read as a floating-point value, and uint takes integers alone, so it is refused
    // although it is whole. rounded, by contrast, takes 2.6 as 3.
    EXPECT_EQ(template_values::uint(p, "sidings"), std::nullopt);
    EXPECT_EQ(template_values::uint(p, "n"), std::nullopt);
    EXPECT_EQ(template_values::uint(p, "u"), 3u);
    EXPECT_EQ(template_values::number(p, "n"), -1.0);
    EXPECT_EQ(template_values::flag(p, "right"), std::nullopt);
    EXPECT_EQ(template_values::flag(p, "f"), false);
    EXPECT_EQ(template_values::text(p, "t"), "x");
    EXPECT_EQ(template_values::number(json::Value(), "radius"), std::nullopt);
    // The parameter wins, then the system passed in, then a built-in name. p has no "system"
    // member, so this call falls through to the last.
    EXPECT_EQ(system_param(p, std::nullopt), "Maerklin H0 C");
    EXPECT_EQ(system_param(p, "Test"), "Test");
    EXPECT_EQ(system_param(parse(R"({"system":"A"})"), "Test"), "A");
}

TEST(TemplateParams, DescriptionsAndJson) {
    auto helix = helix_params(template_library(), "Test");
    ASSERT_EQ(helix.size(), 7u);
    EXPECT_EQ(helix[1].key, "radius");
    EXPECT_EQ(helix[1].default_value, json::Value(437.5));
    EXPECT_EQ(helix[1].choices.size(), 3u);
    EXPECT_EQ(json::to_string(helix[0].to_json(), false),
              R"({"choices":["Test"],"default":"Test","key":"system","kind":"choice","label":"Track system"})");
    EXPECT_EQ(json::to_string(helix[4].to_json(), false),
              R"({"default":null,"key":"total_rise","kind":"number","label":"Total rise","unit":"mm"})");
    EXPECT_EQ(json::to_string(helix[6].to_json(), false),
              R"({"default":true,"key":"right","kind":"bool","label":"Clockwise"})");

    // On a plan, the values the helix takes there when none are given.
    Layout plan;
    // 515 is the widest of the three radii. 80 + 11 + 12 + 1 = 104 mm a turn over 2π × 515 mm is a
    // grade of 3.2 %, within the 4.0 % limit.
    auto here = helix_params(plan, template_library(), "Test");
    EXPECT_EQ(here[1].default_value, json::Value(515.0));
    EXPECT_EQ(here[3].default_value, json::Value(80.0 + 11 + 12 + 1));
    // Where the board holds only curves too tight for the grade, the widest
    // of them is offered (it is laid with a warning of its grade); where it
    // holds none, none.
    plan.boards.push_back(Board::rectangle("Board", 900, 900));
    // R437.5 is 875 mm across, or 915 mm with its 40 mm bed, so 900 mm leaves R360. Its grade
    // would be 104 / 2262 = 4.6 %, over the limit, and yet it is offered.
    EXPECT_EQ(helix_params(plan, template_library(), "Test")[1].default_value, json::Value(360.0));
    plan.boards[0] = Board::rectangle("Board", 700, 700);
    EXPECT_TRUE(helix_params(plan, template_library(), "Test")[1].default_value.is_null());

    // An unknown system still gets all seven descriptions, so a form can be shown; just the radius
    // has no choices and no default.
    auto unknown = helix_params(template_library(), "Nope");
    ASSERT_EQ(unknown.size(), 7u);
    EXPECT_TRUE(unknown[1].choices.empty());
    EXPECT_TRUE(unknown[1].default_value.is_null());

    auto oval = oval_params(template_library(), "Test");
    ASSERT_EQ(oval.size(), 6u);
    // Integer parameters carry integer limits and print as 2, while the number parameters below
    // print as 2.0 and 20.0. Swapping the value types would change the text a client receives.
    EXPECT_EQ(
        json::to_string(oval[5].to_json(), false),
        R"({"choices":[0,1,2],"default":0,"key":"sidings","kind":"integer","label":"Sidings","max":2,"min":0})");
    EXPECT_EQ(
        json::to_string(helix[2].to_json(), false),
        R"({"default":2.0,"key":"turns","kind":"number","label":"Turns","max":20.0,"min":0.25})");
}

// A client's parameters are read by their description: what is not read
// as it came is named, with what was taken instead.
TEST(TemplateParams, ReadByTheirDescription) {
    struct Case {
        const char *generator;
        const char *params;
        const char *values;
        std::vector<std::string> warnings;
    };
    // The values hold what was read, rounded or clamped. A parameter that falls back to its
    // default is left out of them, as is a null one, which also draws no warning. Rounding comes
    // before clamping: tracks 9.6 becomes 10 and then 3, with one warning for either step. The
    // warnings follow the order of the parameter names, not that of the descriptions, so sidings
    // comes before system although system is described first.
    const Case cases[] = {
        {"oval",
         R"({"passing_loop":"true","sidings":"2","colour":"red"})",
         "{}",
         {"colour is not a parameter of oval: ignored",
          R"(passing_loop was "true", not true or false: the default false was used)",
          R"(sidings was "2", not a number: the default 0 was used)"}},
        {"oval",
         R"({"sidings":7,"width":90000,"radius":null,"system":5})",
         R"({"sidings":2,"width":50000.0})",
         {"sidings 7 is more than 2: 2 was used",
          R"(system was 5, not a string: the default "Test" was used)",
          "width 90000 is more than 50000: 50000 was used"}},
        {"oval",
         R"({"sidings":1.5,"passing_loop":true})",
         R"({"passing_loop":true,"sidings":2})",
         {"sidings 1.5 is not a whole number: 2 was used"}},
        {"oval",
         R"({"sidings":-1,"radius":"515"})",
         R"({"sidings":0})",
         {R"(radius was "515", not a number: taken as not given)",
          "sidings -1 is less than 0: 0 was used"}},
        {"helix",
         R"({"turns":"3","tracks":9,"right":false})",
         R"({"right":false,"tracks":3})",
         {R"(tracks 9 is more than 3: 3 was used)",
          R"(turns was "3", not a number: the default 2 was used)"}},
        {"helix",
         R"({"tracks":9.6})",
         R"({"tracks":3})",
         {"tracks 9.6 is not a whole number: 10 was used", "tracks 10 is more than 3: 3 was used"}},
        {"helix",
         R"({"turns":0.1,"tracks":2})",
         R"({"tracks":2,"turns":0.25})",
         {"turns 0.1 is less than 0.25: 0.25 was used"}},
    };
    for (const Case &c : cases) {
        // The descriptions have to be those of the named generator: they supply the kinds, limits
        // and defaults, while the name itself appears in the warning about unknown parameters.
        const auto described = std::string_view(c.generator) == "oval"
                                   ? oval_params(template_library(), "Test")
                                   : helix_params(template_library(), "Test");
        ReadTemplateParams r = read_template_params(c.generator, described, parse(c.params));
        EXPECT_EQ(json::to_string(r.values, false), c.values) << c.params;
        EXPECT_EQ(warning_texts(r.warnings), c.warnings) << c.params;
        for (const EditWarning &w : r.warnings)
            EXPECT_TRUE(w.key.starts_with("warn-template-param-")) << w.key;
    }
}

TEST(TemplateParams, JsonMembersInKeyOrder) {
    struct Case {
        TemplateParam p;
        const char *json;
    };
    const json::Value obj = parse(R"({"b":[1,{"c":null}],"a":"x"})");
    // Empty choices are left out, and so is a unit of nullopt, but an empty unit string is
    // written. Objects inside a default or a choice have their members sorted too, at whatever
    // depth: obj is parsed with b before a and comes out with a first.
    const Case cases[] = {
        {{"gap", "Gap", "choice", json::Value(5.0), {json::Value(5.0), json::Value("wide")}, "mm"},
         R"({"choices":[5.0,"wide"],"default":5.0,"key":"gap","kind":"choice","label":"Gap","unit":"mm"})"},
        {{"n", "Count", "integer", json::Value(nullptr), {}, ""},
         R"({"default":null,"key":"n","kind":"integer","label":"Count","unit":""})"},
        {{"shape", "Shape", "choice", obj, {obj, json::Value(false)}, std::nullopt},
         R"({"choices":[{"a":"x","b":[1,{"c":null}]},false],"default":{"a":"x","b":[1,{"c":null}]},)"
         R"("key":"shape","kind":"choice","label":"Shape"})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(json::to_string(c.p.to_json(), false), c.json);
}

TEST(TemplateGenerators, RegistryOrderAndLookup) {
    const Extensions ext = Extensions::make();
    // The order of the generators is fixed, and ids are matched with their case. generator_by_id
    // returns a pointer to the object that ext owns, so it must not outlive ext.
    ASSERT_EQ(ext.generators.size(), 2u);
    EXPECT_EQ(ext.generators[0]->id(), "oval");
    EXPECT_EQ(ext.generators[0]->title(), "Oval that fits");
    EXPECT_FALSE(ext.generators[0]->editable());
    EXPECT_EQ(ext.generators[1]->title(), "Helix");
    EXPECT_TRUE(ext.generators[1]->editable());
    EXPECT_EQ(ext.generator_by_id("Helix"), nullptr);
    EXPECT_EQ(ext.generator_by_id("helix"), ext.generators[1].get());
}

TEST(ChainBuilder, LaysFreeThenAtTheEndLeft) {
    Layout l;
    // With no end set, the first piece lies free at 100, 50 with heading 90 and height 7. From
    // then on end decides where the next piece goes, and the start values no longer matter.
    ChainBuilder b{l, template_library(), "Test", {}, {}, std::nullopt, {100, 50}, 90, 7};
    auto first = b.append("s188", 0);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first, "p1");
    const Edge *e = edge_by_id(l, "p1");
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->pose_at(0).pos.x, 100, 1e-9);
    EXPECT_NEAR(e->pose_at(0).pos.y, 50, 1e-9);
    EXPECT_NEAR(e->height_a, 7, 1e-9);
    ASSERT_TRUE(b.end);
    EXPECT_EQ(*b.end, (EdgeEnd{"p1", End::B}));

    // A turnout goes on along its straight road; its diverging leg stays open.
    auto second = b.append("wr", 0);
    ASSERT_TRUE(second.ok()) << second.error();
    ASSERT_TRUE(b.end);
    EXPECT_EQ(b.end->edge, "p2.straight");
    auto leg = b.leg_end("p2", "diverging");
    ASSERT_TRUE(leg);
    EXPECT_EQ(leg->edge, "p2.diverging");
    EXPECT_EQ(b.leg_end("p2", "nope"), std::nullopt);
    // A turnout is one piece but two edges, so changed gets three entries here and pieces two.
    // Templates record the pieces, the outcome of a command the edges.
    std::vector<std::string> changed{"p1", "p2.straight", "p2.diverging"};
    EXPECT_EQ(b.changed, changed);
    EXPECT_EQ(b.pieces, (std::vector<std::string>{"p1", "p2"}));

    // The same unknown part is reported in two ways: b has an end to attach to, while the free
    // builder below has none.
    EXPECT_EQ(b.append("nope", 0).error(), "nope is not a placeable part of Test");
    ChainBuilder free{l, template_library(), "Test", {}, {}, std::nullopt, {}, 0, 0};
    EXPECT_EQ(free.append("nope", 0).error(), "no part nope");
    // An end naming an edge that is not in the layout is an error; the builder does not fall back
    // to laying the piece free.
    b.end = EdgeEnd{"gone", End::A};
    EXPECT_EQ(b.append("s188", 0).error(), "end vanished");
}

TEST(ChainBuilder, CurvesTurnTheWayAsked) {
    for (bool right : {true, false}) {
        Layout l;
        ChainBuilder b{l, template_library(), "Test", {}, {}, std::nullopt, {0, 0}, 0, 0};
        ASSERT_TRUE(b.append_curve("r1", right).ok());
        ASSERT_TRUE(b.end);
        auto p = end_pose(l, *b.end);
        ASSERT_TRUE(p);
        // The fixture's curve turns toward increasing heading from its point 0, so +30 is a right
        // turn. A rigid curve turns left when it is entered from its other end, which gives −30.
        EXPECT_NEAR(connect::normalise_deg(p->heading), right ? 30 : -30, 1e-6) << right;
    }
}

// Applies the command to l in place, so successive calls on one layout build on each other. The
// extensions are made once and shared by the calls.
Result<EditOutcome> run(Layout &l, EditCommand c) {
    static const Extensions ext = Extensions::make();
    return apply_command(l, template_library(), ext, c);
}

TEST(HelixTemplate, DefaultsThroughTheCommand) {
    Layout l;
    auto r = run(l, ApplyTemplate{"helix", parse(R"({"system":"Test"})"), std::nullopt, std::nullopt});
    ASSERT_TRUE(r.ok()) << r.error();
    // The largest curve that fits the 2440 × 1220 mm the templates assume
    // without a board, rising the clearance, the track and its roadbed a turn.
    EXPECT_EQ(r->label, "Helix R515, 2 turns, 3.2 %");
    EXPECT_EQ(r->key, "ed-helix");
    ASSERT_EQ(r->args.size(), 4u);
    EXPECT_EQ(r->args[1], (std::pair<std::string, IssueArg>{"turns", IssueNum{2, 1}}));
    // Two turns of twelve 30° curves each.
    EXPECT_EQ(r->changed.size(), 24u);
    EXPECT_EQ(l.edges.size(), 24u);
    double lo_x = 1e9, hi_x = -1e9, lo_y = 1e9, hi_y = -1e9, top = 0;
    for (const Edge &e : l.edges) {
        // The far end of a piece is the start of the next, so the start and the middle of each
        // edge sample the circle every 15° without reading the ends as well.
        for (double d : {0.0, e.length_mm / 2}) {
            Vec2 p = e.pose_at(d).pos;
            EXPECT_NEAR(Vec2::distance(p, {1220, 610}), 515, 1e-6);
            lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x), lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
        }
        top = std::max({top, e.height_a, e.height_b});
    }
    EXPECT_NEAR(top, 2 * (80 + 11 + 12 + 1), 1e-6);
    EXPECT_NEAR((lo_x + hi_x) / 2, 1220, 1e-6);
    EXPECT_NEAR((lo_y + hi_y) / 2, 610, 1e-6);
    ASSERT_EQ(l.templates.size(), 1u);
    EXPECT_EQ(l.templates[0].id, "tpl1");
    EXPECT_EQ(l.templates[0].pieces.size(), 24u);

    // An update takes the old pieces away and lays new ones under the same template id. The inner
    // track is now R437.5, since R515 would have no wider curve outside it, and the grade becomes
    // 104 / 2749 = 3.8 %.
    auto u = run(l, UpdateTemplate{"tpl1", parse(R"({"system":"Test","turns":1,"tracks":2})")});
    ASSERT_TRUE(u.ok()) << u.error();
    // Two tracks: the outer one has to fit as well.
    EXPECT_EQ(u->label, "Change Helix R438, 2 tracks, 1 turns, 3.8 %");
    ASSERT_EQ(l.templates.size(), 1u);
    EXPECT_EQ(l.templates[0].id, "tpl1");
    EXPECT_EQ(l.edges.size(), 24u); // 12 on R437.5 and 12 on R515
    // Helix pieces are plain curves with one edge each, so piece ids and edge ids agree here; with
    // turnouts they would not.
    EXPECT_EQ(l.templates[0].pieces, u->changed);
}

// Each piece climbs its share, from the start at z 0, whichever way the
// catalogue's curve lies along the chain.
TEST(HelixTemplate, EveryPieceClimbsItsShareOnTheCatalogue) {
    Layout l;
    const Extensions ext = Extensions::make();
    auto r = apply_command(l, tracklib::Library::global(), ext,
                           ApplyTemplate{"helix", parse(R"({"radius":360,"turns":1,"rise_per_turn":80})"),
                                         std::nullopt, std::nullopt});
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(l.edges.size(), 12u);
    double low = 1e9, high = -1e9;
    for (const Edge &e : l.edges) {
        // An edge may run from b to a along the chain, so the rise is compared by its size: 80 /
        // 12, about 6.67 mm a piece.
        EXPECT_NEAR(std::abs(e.height_b - e.height_a), 80.0 / 12, 1e-9) << e.id;
        low = std::min({low, e.height_a, e.height_b});
        high = std::max({high, e.height_a, e.height_b});
    }
    EXPECT_NEAR(low, 0, 1e-9);
    EXPECT_NEAR(high, 80, 1e-9);
}

TEST(HelixTemplate, ParametersAndWarnings) {
    struct Case {
        const char *params;
        std::size_t edges;
        const char *label;
    };
    // Turns are clamped to 0.25 to 20, and pieces are counted in steps of 30°: 0.25 turns are 3
    // pieces, 1.3 turns are 15.6 and so 16, and 20 turns are 240. The label keeps the 1.3 that was
    // asked for. Grades divide the rise of a turn by its length: 50 / 3236 = 1.5 %, and a total
    // rise of 100 mm over one turn gives 3.1 %. Zero tracks become 1, and 2.6 become 3, for 36
    // pieces.
    const Case cases[] = {
        {R"({"system":"Test","turns":0.1})", 3, "Helix R515, 0.25 turns, 3.2 %"},
        {R"({"system":"Test","turns":1.3,"rise_per_turn":50})", 16, "Helix R515, 1.3 turns, 1.5 %"},
        {R"({"system":"Test","turns":1,"total_rise":100,"rise_per_turn":999})", 12, "Helix R515, 1 turns, 3.1 %"},
        {R"({"system":"Test","turns":1,"tracks":0})", 12, "Helix R515, 1 turns, 3.2 %"},
        {R"({"system":"Test","turns":1,"radius":360,"tracks":2.6})", 36, "Helix R360, 3 tracks, 1 turns, 4.6 %"},
        {R"({"system":"Test","turns":1000})", 240, "Helix R515, 20 turns, 3.2 %"},
    };
    for (const Case &c : cases) {
        Layout l;
        auto r = run(l, ApplyTemplate{"helix", parse(c.params), std::nullopt, std::nullopt});
        ASSERT_TRUE(r.ok()) << c.params << ": " << r.error();
        EXPECT_EQ(l.edges.size(), c.edges) << c.params;
        EXPECT_EQ(r->label, c.label) << c.params;
    }
    Layout l;
    auto both = run(
        l, ApplyTemplate{
               "helix", parse(R"({"system":"Test","turns":1,"total_rise":100,"rise_per_turn":99})"),
               std::nullopt, std::nullopt});
    ASSERT_TRUE(both.ok()) << both.error();
    EXPECT_EQ(warning_texts(both->warnings).at(0),
              "rise_per_turn is not read when total_rise is given: ignored");
    l = Layout{};
    // 200 / 2749 is 7.3 %. A radius that was asked for is laid with a warning; when the template
    // has to pick the radius itself, the same rise is an error.
    auto steep = run(l, ApplyTemplate{"helix", parse(R"({"system":"Test","radius":437.5,"turns":1,"rise_per_turn":200})"), std::nullopt,
                                      std::nullopt});
    ASSERT_TRUE(steep.ok()) << steep.error();
    EXPECT_EQ(warning_texts(steep->warnings), std::vector<std::string>{"grade 7.3 % above the maximum 4.0 %"});
    // Turns 20 mm apart are far below the 104 mm that the default rise gives them, and a helix of
    // a single turn is checked as well.
    auto low = run(l, ApplyTemplate{"helix", parse(R"({"system":"Test","turns":1,"rise_per_turn":20})"), std::nullopt,
                                    std::nullopt});
    ASSERT_TRUE(low.ok());
    // l still holds the steep helix, but it has no board, so no warning of a move joins the one
    // about clearance.
    ASSERT_EQ(low->warnings.size(), 1u);
    EXPECT_TRUE(low->warnings[0].text.starts_with("clearance between turns ")) << low->warnings[0].text;
}

TEST(HelixTemplate, Failures) {
    // R515 is the widest curve in the system, so a second track has nothing outside it. The empty
    // parameters name no system and fall to the built-in default, which this library does not
    // hold. For the last case, 200 mm a turn within 4 % would take a radius of about 796 mm.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"system":"Test","radius":400})", "no curve of radius 400 in Test"},
        {R"({"system":"Test","radius":515,"tracks":2})", "Test has no radius 46–115 mm outside R515 for a track beside it"},
        {R"({})", "Maerklin H0 C has no curved track for a helix"},
        {R"({"system":"Test","rise_per_turn":200})",
         "no Test curve that fits the board is wide enough for a helix rising 200 mm a turn within 4.0 %: the "
         "widest, R515, climbs 6.18 %"},
    };
    for (const auto &c : cases) {
        Layout l;
        auto r = run(l, ApplyTemplate{"helix", parse(c.first), std::nullopt, std::nullopt});
        ASSERT_FALSE(r.ok()) << c.first;
        EXPECT_EQ(r.error(), c.second);
    }
    Layout small;
    // A fit takes more than the track itself: R360 with its 40 mm bed is 760 mm across, and a
    // board 800 mm deep is still refused.
    small.boards.push_back(Board::rectangle("Board", 1100, 800));
    EXPECT_EQ(run(small, ApplyTemplate{"helix", parse(R"({"system":"Test"})"), std::nullopt, std::nullopt}).error(),
              "no Test curve fits a helix on a board 1100 × 800 mm");
    EXPECT_EQ(
        run(small, ApplyTemplate{"helix", parse(R"({"system":"Test","tracks":2})"), std::nullopt, std::nullopt}).error(),
        "no Test curve fits a helix of 2 tracks on a board 1100 × 800 mm");
    Layout l;
    EXPECT_EQ(run(l, ApplyTemplate{"Helix", json::Value(), std::nullopt, std::nullopt}).error(), "no template Helix");
    EXPECT_EQ(run(l, UpdateTemplate{"tpl9", json::Value()}).error(), "no template tpl9");
    // This record is made by hand so that the template is found but its generator is not, which
    // has to give an error other than that for an unknown template id.
    l.templates.push_back({"tpl2", "gone", json::Value(), std::nullopt, std::nullopt, {}});
    EXPECT_EQ(run(l, UpdateTemplate{"tpl2", json::Value()}).error(), "no generator gone");
    EXPECT_EQ(run(l, ApplyTemplate{"helix", parse(R"({"system":"Test"})"), EdgeEnd{"x", End::A}, std::nullopt}).error(),
              "end vanished");
}

TEST(HelixTemplate, AtAnOpenEnd) {
    Layout l;
    // A single straight at height 40 provides the open end at x 188.3, heading along +x.
    ChainBuilder b{l, template_library(), "Test", {}, {}, std::nullopt, {0, 0}, 0, 40};
    ASSERT_TRUE(b.append("s188", 0).ok());
    auto r = run(l, ApplyTemplate{"helix", parse(R"({"system":"Test","turns":1,"tracks":2})"), EdgeEnd{"p1", End::B},
                                  std::nullopt});
    ASSERT_TRUE(r.ok()) << r.error();
    // Only the first track attaches; the second starts free beside it at the same height.
    const Edge *first = edge_by_id(l, "p2");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->a, "p1:n1");
    EXPECT_NEAR(first->height_a, 40, 1e-9);
    // The straight is p1 and the first track's twelve curves are p2 to p13, so the second track
    // begins with p14.
    const Edge *outer = edge_by_id(l, "p14");
    ASSERT_TRUE(outer);
    EXPECT_NEAR(outer->pose_at(0).pos.x, 188.3, 1e-6);
    // The helix turns right, toward +y, so the outer track starts on the other side, 515 − 437.5 =
    // 77.5 mm away.
    EXPECT_NEAR(outer->pose_at(0).pos.y, -(515 - 437.5), 1e-6);
    EXPECT_NEAR(outer->height_a, 40, 1e-9);
}

// Curves R360 and R437.5 of 30°, bed 40; turnouts of 188.3 mm diverging on R437.5 by 30°.
const tracklib::Library &oval_library() {
    // Beside the full system stand ones that lack something on purpose. "Right" has no left
    // turnout. "Odd" has curves of 24.3°, and 180 / 24.3 is no whole number. The turnouts of
    // "NoCounter" diverge on R600, for which it has no curve, and "OwnFlex" is the same with a
    // flex part added.
    static const tracklib::Library lib = make_library(
        {system_file("oval", "Oval",
                     {straight("s188", 188.3), straight("s171", 171.7), straight("s64", 64.3), curve("r1", 360, 30),
                      curve("r2", 437.5, 30), turnout("wr", 188.3, 437.5, 30, true),
                      turnout("wl", 188.3, 437.5, 30, false), test::buffer("b1", "Buffer stop")}),
         system_file("right", "Right", {straight("s188", 188.3), curve("r2", 437.5, 30), turnout("wr", 188.3, 437.5, 30, true)}),
         system_file("bare", "Bare", {straight("s300", 300), curve("r2", 437.5, 30)}),
         system_file("odd", "Odd", {straight("s188", 188.3), curve("c24", 437.5, 24.3)}),
         system_file("flex", "NoCounter",
                     {straight("s188", 188.3), straight("s64", 64.3), curve("r2", 437.5, 30),
                      turnout("wr", 188.3, 600, 30, true), turnout("wl", 188.3, 600, 30, false)}),
         system_file("ownflex", "OwnFlex",
                     {straight("s188", 188.3), straight("s64", 64.3), curve("r2", 437.5, 30),
                      turnout("wr", 188.3, 600, 30, true), turnout("wl", 188.3, 600, 30, false),
                      test::flex_part("f900", 900)})});
    return lib;
}

// at attaches the oval to an open end and pose places it freely; with neither, the template finds
// its own place.
Result<EditOutcome> run_oval(Layout &l, std::string_view params, std::optional<EdgeEnd> at = std::nullopt,
                             std::optional<Pose> pose = std::nullopt) {
    static const Extensions ext = Extensions::make();
    return apply_command(l, oval_library(), ext, ApplyTemplate{"oval", parse(params), at, pose});
}

TEST(OvalTemplate, LargestThatFitsAndCloses) {
    Layout l;
    auto r = run_oval(l, R"({"system":"Oval"})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Oval R438");
    EXPECT_EQ(r->key, "ed-oval");
    // n = floor((2440 - 120 - 875 - 40) / 188.3) = 7 straights a side, 6 curves a half circle.
    EXPECT_EQ(r->changed.size(), 26u);
    EXPECT_TRUE(open_end_nodes(l).empty());
    EXPECT_TRUE(l.templates.empty()); // the oval is ordinary track once laid
    double lo = 1e9, hi = -1e9;
    // Looking at the nodes is enough here: the straights join the half circles at the full height
    // of the oval, so its extremes in y fall on nodes.
    for (const Node &n : l.nodes)
        lo = std::min(lo, n.pos.y), hi = std::max(hi, n.pos.y);
    EXPECT_NEAR((lo + hi) / 2, 610, 1e-6);
    EXPECT_NEAR(hi - lo, 875, 1e-6);
}

TEST(OvalTemplate, ParametersAndPlaces) {
    Layout l;
    auto narrow = run_oval(l, R"({"system":"Oval","width":1000})");
    // 1000 − 120 − 875 − 40 leaves −35 mm between the curves, so the count is held at 0 and not
    // taken below it.
    ASSERT_TRUE(narrow.ok()) << narrow.error();
    EXPECT_EQ(narrow->changed.size(), 14u); // n = 0, still one straight a side
    Layout p;
    // The pose places the middle of the oval, not its first piece: turned by 45°, the track still
    // lies evenly about y 0.
    auto at_pose = run_oval(p, R"({"system":"Oval","radius":360,"width":1000})", std::nullopt, Pose{{0, 0}, 45});
    ASSERT_TRUE(at_pose.ok()) << at_pose.error();
    EXPECT_EQ(at_pose->label, "Oval R360");
    double lo = 1e9, hi = -1e9;
    for (const Node &n : p.nodes)
        lo = std::min(lo, n.pos.y), hi = std::max(hi, n.pos.y);
    EXPECT_NEAR((lo + hi) / 2, 0, 1e-6);

    Layout a;
    ChainBuilder b{a, oval_library(), "Oval", {}, {}, std::nullopt, {0, 0}, 0, 0};
    ASSERT_TRUE(b.append("s64", 0).ok());
    auto attached = run_oval(a, R"({"system":"Oval"})", EdgeEnd{"p1", End::B});
    ASSERT_TRUE(attached.ok()) << attached.error();
    // Sharing the node p1:n1 is what joins the two; lying at the same spot would not be enough.
    EXPECT_EQ(edge_by_id(a, "p2")->a, "p1:n1");
    EXPECT_EQ(open_end_nodes(a).size(), 2u); // not closed: the start of p1 and the oval's last end
}

TEST(OvalTemplate, LoopAndSidings) {
    Layout l;
    auto r = run_oval(l, R"({"system":"Oval","passing_loop":true,"sidings":3})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Oval R438 with passing loop and 2 siding(s)");
    EXPECT_EQ(r->key, "ed-oval-loop-sidings");
    EXPECT_EQ(warning_texts(r->warnings),
              std::vector<std::string>{"sidings 3 is more than 2: 2 was used"});
    EXPECT_EQ(r->args[1], (std::pair<std::string, IssueArg>{"sidings", IssueNum{2, 0}}));
    // Two turnouts belong to the passing loop and one to each of the two sidings.
    EXPECT_EQ(std::count_if(l.turnouts.begin(), l.turnouts.end(), [](const Turnout &) { return true; }), 4);
    // Each siding ends in a buffer stop; the loop itself is closed.
    EXPECT_EQ(std::count_if(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.source.part_no == "b1"; }), 2);
    // Below the least a whole number is taken at it, and a fraction at its
    // nearest whole number; each is named.
    Layout m;
    auto none = run_oval(m, R"({"system":"Oval","sidings":-1})");
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_EQ(none->key, "ed-oval");
    EXPECT_EQ(warning_texts(none->warnings),
              std::vector<std::string>{"sidings -1 is less than 0: 0 was used"});
    Layout half;
    auto rounded = run_oval(half, R"({"system":"Oval","sidings":1.5})");
    ASSERT_TRUE(rounded.ok()) << rounded.error();
    EXPECT_EQ(rounded->key, "ed-oval-sidings");
    EXPECT_EQ(warning_texts(rounded->warnings).at(0),
              "sidings 1.5 is not a whole number: 2 was used");
    Layout f;
    // Both gaps are reported, first the missing counter curve and then the missing flex part. The
    // flex is still laid, with an empty part number.
    auto flex_loop = run_oval(f, R"({"system":"NoCounter","passing_loop":true,"sidings":1})");
    ASSERT_TRUE(flex_loop.ok()) << flex_loop.error();
    // The system has no flex of its own: the loop's flex is untyped, and
    // the answer says so.
    EXPECT_EQ(warning_texts(flex_loop->warnings),
              (std::vector<std::string>{"the passing loop is flex (no counter curve for this turnout in the system)",
                                        "NoCounter has no flex track of its own: the flex laid is of no system and "
                                        "no part number, and the parts list cannot name it"}));
    ASSERT_EQ(f.plan_edits.flex.size(), 1u);
    EXPECT_EQ(f.plan_edits.flex[0].part_no, "");
    // With flex of its own the loop is laid with it, cut at its longest piece.
    Layout own;
    auto own_loop = run_oval(own, R"({"system":"OwnFlex","passing_loop":true})");
    ASSERT_TRUE(own_loop.ok()) << own_loop.error();
    EXPECT_EQ(warning_texts(own_loop->warnings),
              std::vector<std::string>{"the passing loop is flex (no counter curve for this turnout in the system)"});
    ASSERT_EQ(own.plan_edits.flex.size(), 1u);
    EXPECT_EQ(own.plan_edits.flex[0].part_no, "f900");
    EXPECT_EQ(own.plan_edits.flex[0].max_len_mm, 900);
    Layout s;
    // A siding can do with right-hand turnouts alone, while the passing loop needs both hands and
    // fails on this system.
    auto right_only = run_oval(s, R"({"system":"Right","sidings":1})");
    ASSERT_TRUE(right_only.ok()) << right_only.error();
    EXPECT_EQ(right_only->label, "Oval R438 and 1 siding(s)");
}

TEST(OvalTemplate, FullSystemsFromTheCatalogue) {
    static const Extensions ext = Extensions::make();
    // Run on the real catalogue, with the plain oval and with all extras. No warning at all is
    // accepted, and each one that appears is added as a failure with its text.
    for (const char *params : {R"({})", R"({"passing_loop":true,"sidings":2})"}) {
        Layout l;
        auto r = apply_command(l, tracklib::Library::global(), ext,
                               ApplyTemplate{"oval", parse(params), std::nullopt, std::nullopt});
        ASSERT_TRUE(r.ok()) << params << ": " << r.error();
        EXPECT_TRUE(r->label.starts_with("Oval R")) << r->label;
        for (const std::string &w : warning_texts(r->warnings))
            ADD_FAILURE() << params << ": " << w;
    }
}

TEST(OvalTemplate, Failures) {
    // The texts carry the numbers of the fit. R360 is the smallest curve and takes 760 mm with its
    // bed before any margin, too much for a depth of 800. In the loop message, 377 is two turnouts
    // of 188.3 mm, and 875 is two legs that each run 2 × 437.5 × sin 30° = 437.5 mm along the side
    // with their counter curve.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"system":"Nope"})", "no track system Nope"},
        {R"({"system":"Oval","radius":100})", "no curve of radius 100 in Oval"},
        {R"({"system":"Oval","height":800})", "no Oval curve fits a board 800 mm deep"},
        {R"({"system":"Odd"})", "no Odd curve fits a board 1220 mm deep"},
        {R"({"system":"Bare"})", "no straight track in the system"},
        {R"({"system":"Oval","passing_loop":true,"width":1000})",
         "the board is too small for a passing loop: 0 mm between the curves, and it needs 1063 mm (the turnouts 377 mm, "
         "the loop's legs with their counter curves 875 mm, and straights that make both sides equally long within "
         "0.3 mm)"},
        {R"({"system":"Right","passing_loop":true})", "Right has no left-hand turnout for a passing loop"},
    };
    for (const auto &c : cases) {
        Layout l;
        auto r = run_oval(l, c.first);
        ASSERT_FALSE(r.ok()) << c.first;
        EXPECT_EQ(r.error(), c.second) << c.first;
    }
    Layout l;
    // Naming the radius skips the choice of a curve that fits, so the 24.3° curves are laid and
    // the failure shows only when the ends do not meet.
    auto odd = run_oval(l, R"({"system":"Odd","radius":437.5})");
    ASSERT_FALSE(odd.ok());
    EXPECT_TRUE(odd.error().starts_with("the oval does not close: ")) << odd.error();
}

// Keys stay the same whatever numbers a warning's text carries, so tests can tell kinds of warning
// apart by them.
std::vector<std::string> warning_keys(const EditOutcome &r) {
    std::vector<std::string> out;
    for (const EditWarning &w : r.warnings)
        out.push_back(w.key);
    return out;
}

// The box round the centre lines of the edges laid.
std::pair<Vec2, Vec2> laid_box(const Layout &l, const std::vector<std::string> &edges) {
    // Starts inside out so that the first point sets both corners. With no edge found, the box
    // comes back inverted.
    Vec2 lo{1e18, 1e18}, hi{-1e18, -1e18};
    for (const std::string &id : edges)
        if (const Edge *e = edge_by_id(l, id))
            for (double k = 0; k <= 8; ++k) {
                // Nine points along each edge, both ends included, because an arc can reach
                // further out between its ends than at them.
                const Vec2 p = e->pose_at(e->length_mm * k / 8).pos;
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
    return {lo, hi};
}

// A template laid where track already lies goes to the nearest free spot
// of the board and says where; where the board has none it stays and lies
// over the track, as before.
TEST(Templates, LaidOnTrackTheyGoToAFreeSpotOfTheBoard) {
    Layout l;
    l.boards.push_back(Board::rectangle("Board", 4000, 2000));
    auto first = run_oval(l, R"({"system":"Oval","radius":360,"width":1400,"height":900})");
    ASSERT_TRUE(first.ok()) << first.error();
    // The message is evaluated only when the check fails, which is when the list has an entry, so
    // front() is not called on an empty one.
    EXPECT_TRUE(first->warnings.empty()) << warning_texts(first->warnings).front();
    auto second = run_oval(l, R"({"system":"Oval","radius":360,"width":1400,"height":900})");
    ASSERT_TRUE(second.ok()) << second.error();
    ASSERT_EQ(warning_keys(*second), std::vector<std::string>{"warn-template-moved"});
    const auto [a_lo, a_hi] = laid_box(l, first->changed);
    const auto [b_lo, b_hi] = laid_box(l, second->changed);
    // Two boxes are apart as soon as they are apart on one axis, so one of the four comparisons is
    // enough.
    EXPECT_TRUE(b_lo.x > a_hi.x || b_hi.x < a_lo.x || b_lo.y > a_hi.y || b_hi.y < a_lo.y)
        << "the second oval lies on the first";
    EXPECT_TRUE(b_lo.x > 0 && b_lo.y > 0 && b_hi.x < 4000 && b_hi.y < 2000) << "off the board";

    auto helix = run(l, ApplyTemplate{"helix", parse(R"({"system":"Test","radius":360,"turns":1})"), std::nullopt,
                                      std::nullopt});
    ASSERT_TRUE(helix.ok()) << helix.error();
    ASSERT_FALSE(helix->warnings.empty());
    EXPECT_EQ(helix->warnings.front().key, "warn-template-moved");

    // A board the first oval fills leaves no spot.
    Layout full;
    // Without a width or height the oval takes its size from the board, which leaves no room for a
    // second one. The second is then laid over the first, and the warning of a move has to stay
    // away, since nothing was moved.
    full.boards.push_back(Board::rectangle("Board", 1600, 1000));
    ASSERT_TRUE(run_oval(full, R"({"system":"Oval","radius":360})").ok());
    auto again = run_oval(full, R"({"system":"Oval","radius":360})");
    ASSERT_TRUE(again.ok()) << again.error();
    for (const std::string &k : warning_keys(*again))
        EXPECT_NE(k, "warn-template-moved");
}

// Laid at a given radius or an open end, a template whose track reaches
// past every board says how far and where.
TEST(Templates, TrackBeyondTheBoardsIsNamed) {
    Layout l;
    l.boards.push_back(Board::rectangle("Board", 1000, 600));
    // The radius is given so that the oval is laid at all; left to choose, the template would look
    // for a curve that fits the board.
    auto r = run_oval(l, R"({"system":"Oval","radius":437.5,"width":1200})");
    ASSERT_TRUE(r.ok()) << r.error();
    const auto off = std::find_if(r->warnings.begin(), r->warnings.end(),
                                  [](const EditWarning &w) { return w.key == "warn-template-off-board"; });
    ASSERT_NE(off, r->warnings.end()) << ::testing::PrintToString(warning_texts(r->warnings));
    // The curves' far sides lie 437.5 mm from centres 300 mm from the
    // board's long sides.
    EXPECT_TRUE(off->text.starts_with("the track reaches ")) << off->text;
    ASSERT_FALSE(off->args.empty());
    EXPECT_EQ(off->args[0].first, "mm");
    // 437.5 − 300 = 137.5 mm beyond the long sides. At the short sides the oval reaches out less:
    // it is 875 + 188.3 mm long, about 32 mm over at either end, so the larger distance is the one
    // named.
    EXPECT_NEAR(std::get<IssueNum>(off->args[0].second).value, 137.5, 1.0) << off->text;

    Layout helix;
    // A circle of R515 centred on this board passes each side by 515 − 450 = 65 mm.
    helix.boards.push_back(Board::rectangle("Board", 900, 900));
    auto h = run(helix, ApplyTemplate{"helix", parse(R"({"system":"Test","radius":515,"turns":1})"), std::nullopt,
                                      std::nullopt});
    ASSERT_TRUE(h.ok()) << h.error();
    const std::vector<std::string> keys = warning_keys(*h);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "warn-template-off-board"), keys.end());
}

} // namespace
} // namespace cv::edit::templates
