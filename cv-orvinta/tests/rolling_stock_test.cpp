// Orvinta's locomotives, cars and trains brought into the trains file.

#include <gtest/gtest.h>

#include <string>

#include "cv/json/parse.hpp"
#include "cv/orvinta/rolling_stock.hpp"
#include "cv/sim/fixtures.hpp"

namespace cv::ov {
namespace {

// Checks how Orvinta's stock is matched to vehicles in the trains file and then brought in. A
// match decides whether an entry updates a vehicle or adds one, and the uuid stored in ov_id makes
// later matches certain. Trains come last, since their members are looked up among vehicles
// already there.
OvRegistry stock_registry(std::string_view s) {
    auto v = json::parse(s);
    EXPECT_TRUE(v.ok()) << s;
    return OvRegistry::from_json(v.ok() ? *v : json::Value());
}

// The result is an index into t.vehicles. A and B share address 3, so the address alone can't
// decide between them.
TEST(RollingStock, WhichVehicleStandsForALoco) {
    TrainsFile t;
    t.vehicles = {sim::loco_vehicle("A", 3, 200), sim::loco_vehicle("B", 3, 200), sim::loco_vehicle("C", 4, 200)};
    t.vehicles[1].name = "Big Boy";
    // C is linked to U9 although the addresses differ, 4 here and 8 in the registry. The link
    // outweighs the address both ways: it finds C for U9 and keeps C from U4.
    std::get<LocoSpec>(t.vehicles[2].kind).ov_id = "U9";
    const OvRegistry r = stock_registry(R"({"locomotives":[{"uuid":"U1","name":"Big Boy","address":3},
        {"uuid":"U2","name":"other","address":3},{"uuid":"U9","name":"x","address":8},{"uuid":"U4","address":4}]})");
    EXPECT_EQ(vehicle_for_ov_loco(t, r, r.locomotives[0]), std::optional<std::size_t>(1)); // by name at the address
    EXPECT_FALSE(vehicle_for_ov_loco(t, r, r.locomotives[1]));                             // address shared, no name
    EXPECT_EQ(vehicle_for_ov_loco(t, r, r.locomotives[2]), std::optional<std::size_t>(2)); // by uuid
    EXPECT_FALSE(vehicle_for_ov_loco(t, r, r.locomotives[3])); // C at 4 is another loco's
}

TEST(RollingStock, UpdateFromCalibrationAndFunctions) {
    Vehicle v = sim::loco_vehicle("L", 3, 200);
    const OvRegistry r = stock_registry(R"({"locomotives":[{"uuid":"U","address":3,"length_mm":180,
        "profile":{"calibration":{"forward":[{"internal":50,"kmh":40},{"internal":0,"kmh":9},{"internal":25,"kmh":20},
                                             {"internal":50,"kmh":99}]}},
        "functions":[{"number":2,"label":"Sound horn"},{"number":4,"label":"Telex coupler"}]}]})");
    // The four points shrink to two: the one at 0 and the second one at 50 are dropped, and the
    // rest are sorted. The last point gives 40 / 50 = 0.8 km/h per percent, so 80 km/h at 100.
    EXPECT_TRUE(update_from_ov_loco(v, r.locomotives[0]));
    EXPECT_EQ(v.length_over_buffers_mm, 180);
    const LocoSpec &s = std::get<LocoSpec>(v.kind);
    // 80 km/h extrapolated to 100 %, at 1:87.
    EXPECT_NEAR(s.v_max_mm_s, 80 * 1000 / 3.6 / 87, 1e-9);
    ASSERT_EQ(s.curve.size(), 3u);
    // Speeds are stored as a share of the top speed: 20 / 80 = 0.25, then 40 / 80 = 0.5. The end
    // point at 100 is added.
    EXPECT_EQ(s.curve[0], (CurvePoint{25, 0.25}));
    EXPECT_EQ(s.curve[1], (CurvePoint{50, 0.5}));
    EXPECT_EQ(s.curve[2], (CurvePoint{100, 1.0}));
    EXPECT_FALSE(update_from_ov_loco(v, r.locomotives[0])); // nothing changes a second time
}

TEST(RollingStock, AddUpdateAndTrains) {
    TrainsFile t = sim::demo::trains(); // L3 (address 3), cars C1, C2, consist F1
    const OvRegistry r = stock_registry(R"({
      "locomotives":[{"uuid":"U3","name":"L3","address":3},{"uuid":"U7","name":"L3","address":7}],
      "cars":[{"uuid":"K1","name":"C1","length_mm":160,"effective_detected":true},{"uuid":"K9","name":"New car"}],
      "trains":[{"uuid":"T","name":"Express","vehicles":[{"vehicle":{"Loco":"U3"}},{"vehicle":{"Car":"K1"}},
                                                          {"vehicle":{"Car":"K8"}}]}]})");
    // U3 matches the L3 already there and is only linked to it. U7 has the same name but address
    // 7, so it becomes a new vehicle.
    EXPECT_EQ(add_ov_locos(t, r), 1u);
    EXPECT_EQ(add_ov_cars(t, r), 1u);
    const Vehicle &added = t.vehicles[3];
    EXPECT_EQ(added.id, "L3'"); // the id is made unique
    EXPECT_EQ(std::get<LocoSpec>(added.kind).ov_id, std::optional<std::string>("U7"));
    EXPECT_EQ(std::get<LocoSpec>(t.vehicles[0].kind).ov_id, std::optional<std::string>("U3"));
    // Only C1 changes, taking its length of 160 from K1.
    EXPECT_EQ(update_cars_from_registry(t, r), 1u);
    EXPECT_EQ(t.vehicles[1].length_over_buffers_mm, 160);

    TrainSync sync = sync_ov_trains(t, r);
    EXPECT_EQ(sync.added, 1u);
    // K8 is in neither file. The train is added all the same, and the missing member is named by
    // its place counted from 1.
    EXPECT_EQ(sync.not_found, std::vector<std::string>{"Express: vehicle 3"});
    // The train is recognised on a second run and not added twice.
    EXPECT_EQ(sync_ov_trains(t, r).added, 0u);
}

} // namespace
} // namespace cv::ov
