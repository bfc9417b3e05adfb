/*
 * Checks changing and listing vehicles from JSON arguments, against one small trains file built
 * afresh for each test or case. `set_vehicles` either refuses with an exact message and leaves the
 * file as it was, or reports what it picked and what it changed. `vehicles_query` answers in plain
 * JSON, which also carries its errors.
 */
#include "cv/edit/vehicles.hpp"

#include <gtest/gtest.h>

#include "cv/edit/session.hpp"
#include "cv/json/parse.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

using test::args;

// One loco and two cars, with only c1 undetected; a vehicle without a `LocoSpec` counts as a car.
TrainsFile sample() {
    TrainsFile t;
    auto add = [&](std::string id, std::string name, bool loco, bool detected) {
        Vehicle v;
        v.id = std::move(id);
        v.name = std::move(name);
        v.detected = detected;
        v.length_over_buffers_mm = 100;
        if (loco)
            v.kind = LocoSpec{};
        t.vehicles.push_back(std::move(v));
    };
    add("L1", "BR 218", true, true);
    add("c1", "Güterwagen", false, false);
    add("c2", "Kesselwagen", false, true);
    // No vehicle has the id ghost, so picking by T1 gives 2 vehicles, not 3. c1 is in both
    // consists.
    t.consists.push_back(Consist{"T1", "", {{"L1"}, {"c1"}, {"ghost"}}, std::nullopt});
    t.consists.push_back(Consist{"T2", "", {{"c1"}}, std::nullopt});
    return t;
}

TEST(SetVehicles, Errors) {
    // A length given as text counts as no length, which leaves nothing to set. One unknown id
    // refuses the whole change, so the known c1 stays undetected too.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"detected": true})", "say which vehicles: ids, kind (car, loco or all), consist or name_contains"},
        {R"({"kind": "ALL", "detected": true})", "kind ALL: car, loco or all"},
        {R"({"kind": "all", "length_mm": 9.5})", "length_mm: 10 to 2000"},
        {R"({"kind": "all", "length_mm": 2000.5})", "length_mm: 10 to 2000"},
        {R"({"kind": "all", "length_mm": "50"})", "nothing to set: detected and/or length_mm"},
        {R"({"ids": ["c1", "x", "y"], "detected": true})", "no vehicle x, y"},
        {R"({"consist": "T9", "detected": true})", "no consist T9"},
    };
    for (auto [in, text] : cases) {
        TrainsFile t = sample();
        auto r = set_vehicles(t, args(in));
        ASSERT_FALSE(r.ok()) << in;
        EXPECT_EQ(r.error(), text) << in;
        EXPECT_EQ(t, sample()) << in;
    }
}

TEST(SetVehicles, PicksAndCountsChanges) {
    struct Case {
        const char *in;
        const char *reply;
    };
    // `changed` counts only vehicles whose value differs: setting all three detected changes c1
    // alone. An empty id list picks none rather than all. Filters narrow each other, and names
    // match in any letter case, ü included.
    const Case cases[] = {
        {R"({"kind": "all", "detected": true})", R"({"changed": 1, "changed_ids": ["c1"], "picked": 3})"},
        {R"({"ids": [], "detected": true})", R"({"changed": 0, "changed_ids": [], "picked": 0})"},
        {R"({"kind": "car", "length_mm": 10})", R"({"changed": 2, "changed_ids": ["c1", "c2"], "picked": 2})"},
        {R"({"kind": "all", "length_mm": 2000})", R"({"changed": 3, "changed_ids": ["L1", "c1", "c2"], "picked": 3})"},
        {R"({"name_contains": "WAGEN", "kind": "car", "detected": false})", R"({"changed": 1, "changed_ids": ["c2"], "picked": 2})"},
        {R"({"name_contains": "güter", "detected": true})", R"({"changed": 1, "changed_ids": ["c1"], "picked": 1})"},
        {R"({"consist": "T1", "detected": true})", R"({"changed": 1, "changed_ids": ["c1"], "picked": 2})"},
    };
    for (auto c : cases) {
        TrainsFile t = sample();
        auto r = set_vehicles(t, args(c.in));
        ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
        // Compared as parsed values, so spacing in the expected text does not matter.
        EXPECT_EQ(reply_json(*r), args(c.reply)) << c.in;
    }
}

TEST(VehiclesQuery, ListsWithConsistsAndFilters) {
    TrainsFile t = sample();
    // A null argument means no filter.
    auto all = vehicles_query(t, json::Value(nullptr));
    EXPECT_EQ(all.find("count")->as_uint(), 3u);
    EXPECT_EQ(all.find("detected")->as_uint(), 2u);
    const char *c1 = R"({"consists": ["T1", "T2"], "detected": false, "id": "c1", "kind": "car",
        "length_mm": 100.0, "name": "Güterwagen"})";
    // Vehicles keep the file's order, so c1 comes second, after L1.
    EXPECT_EQ(all.find("vehicles")->as_array()[1], args(c1));
    // Unlike a change, the query takes any kind as "all".
    EXPECT_EQ(vehicles_query(t, args(R"({"kind": "ALL"})")).find("count")->as_uint(), 3u);
    EXPECT_EQ(vehicles_query(t, args(R"({"kind": "loco"})")).find("count")->as_uint(), 1u);
    // The query has no separate failure result: the error is a field of the reply.
    EXPECT_EQ(vehicles_query(t, args(R"({"consist": "T9"})")),
              args(R"({"error": "no consist T9"})"));
}

} // namespace
} // namespace cv::edit
