// A cable car over a hill: the geometry answer, the simulator's cabins and
// the design check lay its rope over the same ground.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cv/edit/extensions.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/cable_car.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/testing/parts.hpp"

namespace cv::server {
namespace {

// Stations 1800 mm apart on a board, a hill 150 mm high under the middle,
// where the one mast stands.
Layout hill() {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 2000, 600));
    l.terrain.emplace().points = {HeightPoint{1000, 300, 150}};
    CableCar car;
    car.id = "cc";
    car.stations[0].pos = {100, 300};
    car.stations[1].pos = {1900, 300};
    l.cable_cars.push_back(car);
    return l;
}

json::Value geometry(SimServer &server) {
    MemoryClient client(server.inbox_sender, server.next_client_id->fetch_add(1),
                        *PeerAddr::parse("127.0.0.1:50000"));
    client.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
                "\n"
                R"({"type":"Query","what":"geometry","args":{}})"
                "\n");
    server.poll(Clock::time_point() + std::chrono::hours(1));
    while (auto line = client.next_line()) {
        auto v = json::parse(*line);
        const json::Value *type = v.ok() ? v->find("type") : nullptr;
        if (type && type->is_string() && type->as_string() == "QueryResult")
            return *v->find("data");
    }
    ADD_FAILURE() << "no answer";
    return {};
}

double z_of(const json::Value &point) { return point.as_array()[2].to_double(); }

TEST(CableRope, OverTheGroundInTheViewTheCabinsAndTheCheck) {
    const Layout l = hill();
    const std::optional<HeightField> field = ground_heights(l);
    ASSERT_TRUE(field);
    const double top = field->height_at({1000, 300}).value();
    const double foot = field->height_at({100, 300}).value();
    ASSERT_GT(top, 100) << "the hill";

    auto made = sim::Sim::create(l, sim::SimConfig{});
    ASSERT_TRUE(made.ok());
    const RopeLine rope = made->cable_cars.at(0).rope;
    ASSERT_EQ(rope.mast_feet.size(), 1u);
    EXPECT_DOUBLE_EQ(rope.mast_feet[0].z, top);
    EXPECT_DOUBLE_EQ(rope.points[1].z, top + 60) << "60 mm above the hilltop";
    EXPECT_DOUBLE_EQ(rope.first_z, foot);
    // The cabins hang from that rope: at rest at the stations, 45 mm below it.
    const std::vector<sim::FrameCable> frame = made->frame_cable_cars();
    ASSERT_EQ(frame.size(), 1u);
    ASSERT_EQ(frame[0].cabins.size(), 2u);
    EXPECT_NEAR(frame[0].cabins[0][2], foot + 90 - 45, 0.1);

    SimServer server(std::make_unique<CoreSim>(std::move(*made)));
    const json::Value g = geometry(server);
    const json::Value *cars = g.find("cable_cars");
    ASSERT_TRUE(cars && cars->is_array() && cars->as_array().size() == 1u);
    const json::Value &car = cars->as_array()[0];
    EXPECT_NEAR(z_of(car.find("masts")->as_array().at(0)), top, 0.1);
    EXPECT_NEAR(z_of(car.find("holds")->as_array().at(1)), top + 60, 0.1);
    EXPECT_NEAR(z_of(car.find("floors")->as_array().at(0)), foot, 0.1);

    // Nothing but the ground below: the check's places are those of the
    // simulator's rope over it.
    const CableGround ground(l);
    const std::vector<CableConflict> want = cable_clearance_conflicts(l, rope, ground.sampler());
    ASSERT_FALSE(want.empty()) << "the rope rests only 60 mm above the hill";
    std::vector<Issue> found;
    for (Issue &i : edit::Extensions::make().run_checks(l, cv::test::library()))
        if (i.check == "cable_car")
            found.push_back(std::move(i));
    ASSERT_EQ(found.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(found[i].at, (Vec3{want[i].pos.x, want[i].pos.y, 0}));
        EXPECT_EQ(found[i].args.at(0).second, IssueArg(IssueNum{want[i].missing_mm, 0}));
    }
}

} // namespace
} // namespace cv::server
