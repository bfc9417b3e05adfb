// The geometry answer carries the construction frames as solids.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cv/json/parse.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"

namespace cv::server {
namespace {

// A board 1000 × 600 whose ground a frame profile holds 100 mm up.
Layout framed_board() {
    Layout l = sim::demo::layout();
    Board b = Board::rectangle("framed", 1000, 600);
    for (Vec2 &p : b.outline)
        p.y -= 2000;
    b.free_edge = true;
    l.boards.push_back(b);
    Profile p;
    p.points = {{-50, -1700}, {1050, -1700}};
    p.heights = {{0, 100}, {1100, 100}};
    p.frame = true;
    p.name = "across";
    if (!l.terrain)
        l.terrain.emplace();
    l.terrain->profiles.push_back(p);
    return l;
}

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
    ASSERT_EQ(triangles.size() % 3, 0u);
    for (const json::Value &i : triangles)
        EXPECT_LT(i.as_uint(), points.size());
    // Both faces 5 mm either side of the line: half the "stationary" 10 mm.
    for (const json::Value &p : points) {
        EXPECT_NEAR(std::abs(p.find("y")->to_double() + 1700), 5, 1e-6);
        EXPECT_GE(p.find("z")->to_double(), -1e-9);
    }
}

} // namespace
} // namespace cv::server
