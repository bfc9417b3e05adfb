// The geometry answer carries the construction frames as solids, and the
// cable cars' ropes as the simulator and the design check lay them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cv/edit/extensions.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/cable_car.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/parts.hpp"

namespace cv::server {
namespace {

// A board 1000 × 600 whose ground a frame profile holds 100 mm up.
Layout framed_board() {
    // Starts from the demo layout, so the frame has to show up beside that plan's own boards and
    // track.
    Layout l = sim::demo::layout();
    Board b = Board::rectangle("framed", 1000, 600);
    // Moves the whole outline 2000 mm in y. The 600 mm depth then runs from -2000 to -1400, and
    // the profile's line at y = -1700 crosses the middle.
    for (Vec2 &p : b.outline)
        p.y -= 2000;
    b.free_edge = true;
    l.boards.push_back(b);
    Profile p;
    // The line overshoots the board by 50 mm at both ends, which makes it 1100 mm long. The second
    // height sits at that distance, and as both heights are 100 the profile is level throughout.
    p.points = {{-50, -1700}, {1050, -1700}};
    p.heights = {{0, 100}, {1100, 100}};
    p.frame = true;
    p.name = "across";
    // Terrain is optional in a layout; emplacing only when it is absent keeps what the demo may
    // already have.
    if (!l.terrain)
        l.terrain.emplace();
    l.terrain->profiles.push_back(p);
    return l;
}

// Asks for the geometry as a real client would: Hello and Query are queued together, one poll
// handles both, and the replies are read until the QueryResult. Without an answer it records a
// failure and returns a default value, so a caller checks the result before reading members from
// it.
json::Value geometry(Layout l) {
    auto s = sim::Sim::create(std::move(l), sim::SimConfig{});
    EXPECT_TRUE(s.ok());
    SimServer server(std::make_unique<CoreSim>(std::move(*s)));
    MemoryClient client(server.inbox_sender, server.next_client_id->fetch_add(1),
                        *PeerAddr::parse("127.0.0.1:50000"));
    auto now = Clock::time_point() + std::chrono::hours(1);
    client.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
                "\n"
                R"({"type":"Query","what":"geometry","args":{}})"
                "\n");
    server.poll(now);
    while (auto line = client.next_line()) {
        // The data is copied out on return, because the parsed line it points into ends with this
        // loop pass.
        auto v = json::parse(*line);
        const json::Value *type = v.ok() ? v->find("type") : nullptr;
        if (type && type->is_string() && type->as_string() == "QueryResult")
            return *v->find("data");
    }
    ADD_FAILURE() << "no answer";
    return {};
}

TEST(GeometryQuery, FramesAsSolids) {
    const json::Value plain = geometry(sim::demo::layout());
    ASSERT_TRUE(plain.is_object());
    EXPECT_FALSE(plain.find("frames")) << "no frame profile, no member";

    const json::Value g = geometry(framed_board());
    ASSERT_TRUE(g.is_object());
    const json::Value *frames = g.find("frames");
    ASSERT_TRUE(frames && frames->is_array());
    ASSERT_EQ(frames->as_array().size(), 1u);
    const json::Value &f = frames->as_array()[0];
    EXPECT_EQ(f.find("id")->as_string(), "F1");
    const auto points = f.find("points")->as_array();
    const auto triangles = f.find("triangles")->as_array();
    ASSERT_FALSE(points.empty());
    // Three consecutive indices make one triangle, and each index must name an entry of the
    // points.
    ASSERT_EQ(triangles.size() % 3, 0u);
    for (const json::Value &i : triangles)
        EXPECT_LT(i.as_uint(), points.size());
    // Both faces 5 mm either side of the line: half the "stationary" 10 mm.
    for (const json::Value &p : points) {
        // Adding 1700 gives the distance from the profile's line, so faces at y = -1705 and y =
        // -1695 both come out as 5.
        EXPECT_NEAR(std::abs(p.find("y")->to_double() + 1700), 5, 1e-6);
        EXPECT_GE(p.find("z")->to_double(), -1e-9);
    }
}

// Stations 1800 mm apart on a board, a hill 150 mm high under the middle,
// where the one mast stands.
Layout hill() {
    Layout l;
    l.boards.push_back(Board::rectangle("b", 2000, 600));
    // One height point shapes the whole ground, so the test reads heights from the computed field
    // instead of assuming 150 or 0 anywhere.
    l.terrain.emplace().points = {HeightPoint{1000, 300, 150}};
    CableCar car;
    car.id = "cc";
    car.stations[0].pos = {100, 300};
    car.stations[1].pos = {1900, 300};
    l.cable_cars.push_back(car);
    return l;
}

// Cable car points are arrays in the order x, y, z, unlike the frames' points, which have named
// members.
double z_of(const json::Value &point) {
    return point.as_array()[2].to_double();
}

// Holds four results against each other: the ground field, the simulator's rope, the geometry
// answer and the design check's issues.
TEST(GeometryQuery, CableCarRopesOverTheGround) {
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
    // Point 1 is the rope at the mast, between the two stations.
    EXPECT_DOUBLE_EQ(rope.points[1].z, top + 60) << "60 mm above the hilltop";
    EXPECT_DOUBLE_EQ(rope.first_z, foot);
    // The cabins hang from that rope: at rest at the stations, 45 mm below it.
    const std::vector<sim::FrameCable> frame = made->frame_cable_cars();
    ASSERT_EQ(frame.size(), 1u);
    ASSERT_EQ(frame[0].cabins.size(), 2u);
    // The rope is 90 mm above the ground at the station and the cabin 45 mm below the rope, so the
    // cabin ends 45 mm above the foot.
    EXPECT_NEAR(frame[0].cabins[0][2], foot + 90 - 45, 0.1);

    const json::Value g = geometry(l);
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
    // The run covers every registered check, so only the cable car's issues are kept for the
    // comparison.
    for (Issue &i : edit::Extensions::make().run_checks(l, cv::test::library()))
        if (i.check == "cable_car")
            found.push_back(std::move(i));
    // Equal counts are asserted first, since the loop indexes both lists in step and so also fixes
    // their order.
    ASSERT_EQ(found.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(found[i].at, (Vec3{want[i].pos.x, want[i].pos.y, 0}));
        EXPECT_EQ(found[i].args.at(0).second, IssueArg(IssueNum{want[i].missing_mm, 0}));
    }
}

} // namespace
} // namespace cv::server
