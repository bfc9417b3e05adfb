#include "cv/edit/templates.hpp"

#include <gtest/gtest.h>

#include "cv/edit/extensions.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "template_fixtures.hpp"

namespace cv::edit::templates {
namespace {

using test::curve;
using test::make_library;
using test::straight;
using test::system_file;
using test::template_library;
using test::turnout;

json::Value parse(std::string_view text) {
    auto v = json::parse(text);
    if (!v.ok())
        throw std::runtime_error(v.error());
    return std::move(*v);
}

TEST(TemplateTables, CurvesMergeNearDuplicatesAndSkipSpecialParts) {
    tracklib::PartEntry feeder = curve("f1", 600, 15);
    feeder.description = "Curve with feeder";
    auto lib = make_library({system_file(
        "t", "T", {curve("c1", 360, 30), curve("c2", 360.3, 30.02), feeder, straight("s", 100), curve("c3", 360, 15)})});
    auto list = curves(lib, "T");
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
    EXPECT_NEAR(t[1].angle_deg, 30, 1e-9);

    auto lib = make_library({system_file("t", "T",
                                         {straight("a", 64.3), straight("b", 188.3), straight("c", 188.33),
                                          straight("d", 100, "Straight, discontinued"), test::buffer("lit", "Light buffer"),
                                          test::buffer("old", "Buffer", "discontinued"), test::buffer("ok", "Buffer")})});
    auto s = straights(lib, "T");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].part_no, "b");
    EXPECT_EQ(s[1].part_no, "d"); // "discontinued" in the description is no flag; only the note counts
    EXPECT_EQ(s[2].part_no, "a");
    EXPECT_EQ(buffer_part(lib, "T"), "ok");
    EXPECT_EQ(buffer_part(lib, "none"), std::nullopt);
}

TEST(TemplateTables, FillStraights) {
    std::vector<StraightInfo> s{{"a", 188.3}, {"b", 171.7}, {"c", 64.3}};
    auto two = fill_straights(s, 360, 1);
    ASSERT_TRUE(two);
    std::vector<std::string> ab{"a", "b"}; // reached first by 171.7 + 188.3; the last piece comes first
    EXPECT_EQ(*two, ab);
    EXPECT_EQ(fill_straights(s, 0.05, 0.1), std::vector<std::string>{});
    EXPECT_EQ(fill_straights(s, -5, 1), std::nullopt);
    EXPECT_EQ(fill_straights(s, 10, 1), std::nullopt);
    // 3 × 64.3 = 192.9 is nearer 192 than 188.3 + ... but one piece beats three.
    auto one = fill_straights(s, 192, 4);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, std::vector<std::string>{"a"});
    EXPECT_EQ(fill_straights(s, 1e12, 1), std::nullopt);
}

TEST(TemplateParams, LenientValues) {
    json::Value p = parse(R"({"radius":"437.5","tracks":2.6,"sidings":1.0,"right":1,"n":-1,"u":3,"t":"x","f":false})");
    EXPECT_EQ(template_values::number(p, "radius"), std::nullopt);
    EXPECT_EQ(template_values::rounded(p, "tracks"), 3.0);
    EXPECT_EQ(template_values::uint(p, "sidings"), std::nullopt);
    EXPECT_EQ(template_values::uint(p, "n"), std::nullopt);
    EXPECT_EQ(template_values::uint(p, "u"), 3u);
    EXPECT_EQ(template_values::number(p, "n"), -1.0);
    EXPECT_EQ(template_values::flag(p, "right"), std::nullopt);
    EXPECT_EQ(template_values::flag(p, "f"), false);
    EXPECT_EQ(template_values::text(p, "t"), "x");
    EXPECT_EQ(template_values::number(json::Value(), "radius"), std::nullopt);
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
              R"({"key":"system","label":"Track system","kind":"choice","default":"Test","choices":["Test"]})");
    EXPECT_EQ(json::to_string(helix[4].to_json(), false),
              R"({"key":"total_rise","label":"Total rise","kind":"number","default":null,"unit":"mm"})");
    EXPECT_EQ(json::to_string(helix[6].to_json(), false),
              R"({"key":"right","label":"Clockwise","kind":"bool","default":true})");

    auto unknown = helix_params(template_library(), "Nope");
    ASSERT_EQ(unknown.size(), 7u);
    EXPECT_TRUE(unknown[1].choices.empty());
    EXPECT_TRUE(unknown[1].default_value.is_null());

    auto oval = oval_params(template_library(), "Test");
    ASSERT_EQ(oval.size(), 6u);
    EXPECT_EQ(json::to_string(oval[5].to_json(), false),
              R"({"key":"sidings","label":"Sidings","kind":"integer","default":0,"choices":[0,1,2]})");
}

} // namespace
} // namespace cv::edit::templates
