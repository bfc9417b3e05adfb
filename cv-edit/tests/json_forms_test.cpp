#include "cv/edit/construction_value.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cv/edit/drc.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/edit/parts.hpp"
#include "cv/edit/rules.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

namespace cv::edit {
namespace {

TEST(ConstructionValue, KeysInOrderAndOmissions) {
    Construction c = Construction::standard();
    c.preset.clear();
    c.metal_profiles = false;
    EXPECT_EQ(
        json::to_string(construction_value(c), false),
        R"({"crossing_deck_mm":4.0,"frame_interval_mm":500.0,"frame_material":"Plywood",)"
        R"("frame_thickness_mm":10.0,"riser_interval_mm":350.0,"riser_material":"Pine",)"
        R"("riser_min_mm":5.0,"riser_section_mm":40.0,"roadbed_margin_mm":15.0,)"
        R"("roadbed_material":"Plywood","roadbed_max_length_mm":1250.0,)"
        R"("roadbed_thickness_mm":12.0,"sheet_mm":[2500.0,1250.0],"shell_thickness_mm":8.0})");

    c.preset = "metal";
    c.metal_profiles = true;
    c.riser_min_mm = std::numeric_limits<double>::infinity();
    const json::Value v = construction_value(c);
    ASSERT_TRUE(v.is_object());
    const auto &o = v.as_object();
    for (std::size_t i = 1; i < o.size(); ++i)
        EXPECT_LT(o[i - 1].key.view(), o[i].key.view());
    EXPECT_EQ(*v.find("preset"), json::Value("metal"));
    EXPECT_EQ(*v.find("metal_profiles"), json::Value(true));
    EXPECT_TRUE(v.find("riser_min_mm")->is_null());
}

// An answer's value of a record's JSON text: its members in key order.
std::string value_text(const std::string &text) {
    auto v = json::parse(text);
    if (!v.ok())
        return "unparsed: " + v.error();
    return json::to_string(*v, false);
}

using drc::Rule;
using drc::RuleKind;
using drc::RuleSet;
using drc::RuleSeverity;

TEST(JsonForms, RuleSetsAndRules) {
    RuleSet bare{.id = "mine", .name = "Mine", .rules = {Rule{.kind = RuleKind::car_grade}}};
    EXPECT_EQ(bare.to_json(), "{\n"
                              "  \"format_version\": 1,\n"
                              "  \"id\": \"mine\",\n"
                              "  \"name\": \"Mine\",\n"
                              "  \"rules\": [\n"
                              "    {\n"
                              "      \"kind\": \"car_grade\",\n"
                              "      \"severity\": \"warning\"\n"
                              "    }\n"
                              "  ]\n"
                              "}");
    EXPECT_EQ(bare.export_text(), bare.to_json() + "\n");
    const RuleSet empty{.id = "e", .name = "E"};
    EXPECT_EQ(
        empty.to_json(),
        "{\n  \"format_version\": 1,\n  \"id\": \"e\",\n  \"name\": \"E\",\n  \"rules\": []\n}");

    struct Case {
        RuleSet set;
        const char *value;
    };
    const Case cases[] = {
        {RuleSet{.id = "g", .name = "G", .description = "club", .wagon_group = U'B', .rules = {}},
         R"({"description":"club","format_version":1,"id":"g","name":"G","rules":[],"wagon_group":"B"})"},
        {RuleSet{.id = "p",
                 .name = "P",
                 .rules = {Rule{.kind = RuleKind::min_radius,
                                .severity = RuleSeverity::error,
                                .per_group = std::array<double, 3>{360, 420, 500}}}},
         R"({"format_version":1,"id":"p","name":"P","rules":[{"kind":"min_radius","per_group":[360.0,420.0,500.0],)"
         R"("severity":"error"}]})"},
        {RuleSet{.id = "f",
                 .name = "F",
                 .rules = {Rule{.kind = RuleKind::track_spacing,
                                .severity = RuleSeverity::note,
                                .source = "NEM 112",
                                .classes = {TrackClass::station, TrackClass::tram},
                                .value = 1.5,
                                .in_gauges = true,
                                .station = 2.5,
                                .curves_nem112 = true,
                                .narrow = 1.25,
                                .nem = true}}},
         R"({"format_version":1,"id":"f","name":"F","rules":[{"classes":["station","tram"],"curves_nem112":true,)"
         R"("in_gauges":true,"kind":"track_spacing","narrow":1.25,"nem":true,"severity":"note","source":"NEM 112",)"
         R"("station":2.5,"value":1.5}]})"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(value_text(c.set.to_json()), c.value);
        auto back = RuleSet::from_json(c.set.to_json());
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(*back, c.set);
    }

    // Reading: unknown kinds and keys pass, an unknown severity does not.
    auto read = [](const char *rule) {
        return RuleSet::from_json(std::string(R"({"id":"r","name":"R","rules":[)") + rule + "]}");
    };
    auto car = read(R"({"kind":"car_grade","severity":"error","colour":"red"})");
    ASSERT_TRUE(car.ok()) << car.error();
    EXPECT_EQ(car->rules[0].kind, RuleKind::car_grade);
    auto later = read(R"({"kind":"hovercraft_skirt","severity":"note"})");
    ASSERT_TRUE(later.ok()) << later.error();
    EXPECT_EQ(later->rules[0].kind, RuleKind::unknown);
    EXPECT_FALSE(read(R"({"kind":"car_grade","severity":"fatal"})").ok());
}

TEST(JsonForms, CheckResults) {
    using drc::Violation;
    drc::GroupResult g;
    g.layout = "L";
    g.set_id = "s";
    g.set_name = "S";
    g.group_from = "default";
    drc::RuleResult r;
    r.rule = Rule{.kind = RuleKind::car_radius};
    r.scope = "car system";
    r.limit = "550 mm";
    Violation bare;
    bare.object = "e1";
    bare.value = 1.5;
    bare.limit = 2;
    bare.message = "bare";
    r.violations.push_back(bare);
    r.violations.push_back(
        Violation{.object = "e2",
                  .at = Vec3{1, 2, 3},
                  .value = std::numeric_limits<double>::infinity(),
                  .limit = 550,
                  .message = "keyed",
                  .key = "drc-car-radius-truck",
                  .args = {{"r", IssueNum{355.4, 0}}, {"truck", IssueText{""}}}});
    g.results.push_back(r);
    EXPECT_EQ(
        value_text(g.to_json()),
        R"({"group_from":"default","layout":"L","results":[{"limit":"550 mm",)"
        R"("rule":{"kind":"car_radius","severity":"warning"},"scope":"car system","violations":[)"
        R"({"at":null,"limit":2.0,"message":"bare","object":"e1","value":1.5},)"
        R"({"args":[["r",{"Num":[355.4,0]}],["truck",{"Text":""}]],"at":{"x":1.0,"y":2.0,"z":3.0},)"
        R"("key":"drc-car-radius-truck","limit":550.0,"message":"keyed","object":"e2","value":null}]}],)"
        R"("set_id":"s","set_name":"S","wagon_group":"A"})");
}

TEST(JsonForms, PartsAndInventories) {
    struct Case {
        std::string text;
        const char *value;
    };
    const Case cases[] = {
        {PartsRow{.system = "H0", .part_no = "24188", .name = "Straight", .count = 3}.to_json(),
         R"({"count":3,"name":"Straight","owned":0,"part_no":"24188","system":"H0"})"},
        {PartsRow{.system = "H0",
                  .part_no = "flex",
                  .name = "Flex",
                  .count = 2,
                  .flex_mm = 812.5,
                  .owned = 1,
                  .price = 4.25,
                  .closure = true}
             .to_json(true),
         R"({"closure":true,"count":2,"flex_mm":812.5,"name":"Flex","owned":1,"part_no":"flex","price":4.25,)"
         R"("system":"H0"})"},
        {PartsDifference{.part_no = "24188", .name = "Straight", .plan = 3, .reference = 5}
             .to_json(),
         R"({"name":"Straight","part_no":"24188","plan":3,"reference":5})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(value_text(c.text), c.value);

    Inventory inv;
    inv.items.push_back(InventoryItem{.system = "H0", .part_no = "24188", .owned = 4});
    EXPECT_EQ(inv.to_json(), "{\n"
                             "  \"format_version\": 1,\n"
                             "  \"items\": [\n"
                             "    {\n"
                             "      \"system\": \"H0\",\n"
                             "      \"part_no\": \"24188\",\n"
                             "      \"owned\": 4\n"
                             "    }\n"
                             "  ]\n"
                             "}\n");
    inv.name = "Mine";
    inv.currency = "EUR";
    inv.items[0].price = 2.5;
    auto back = Inventory::from_json(inv.to_json());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->items, inv.items);
    EXPECT_EQ(back->name, "Mine");
    EXPECT_EQ(back->currency, "EUR");
}

} // namespace
} // namespace cv::edit
