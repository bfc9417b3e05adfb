// The simulator library's Sim behind the server, asked as clients ask it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"

namespace cv::server {
namespace {

struct DemoServer {
    std::unique_ptr<SimServer> server;
    std::unique_ptr<MemoryClient> client;
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);

    DemoServer() {
        auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
        EXPECT_TRUE(s.ok());
        s->set_trains(sim::demo::trains());
        EXPECT_FALSE(s->place(s->trains_file.placements[0]));
        server = std::make_unique<SimServer>(std::make_unique<CoreSim>(std::move(*s)));
        server->frame_interval = std::chrono::hours(1);
        client = std::make_unique<MemoryClient>(server->inbox_sender,
                                                server->next_client_id->fetch_add(1),
                                                *PeerAddr::parse("127.0.0.1:50000"));
        ask(R"({"type":"Hello","client":"t","version":1,"role":"controller"})");
    }
    // The first answer to a query, or the last line.
    std::string ask(const std::string &line) {
        client->send(line + "\n");
        server->poll(now);
        std::vector<std::string> got;
        while (auto l = client->next_line())
            got.push_back(*l);
        for (const std::string &l : got)
            if (l.rfind(R"({"type":"QueryResult")", 0) == 0)
                return l;
        return got.empty() ? "" : got.back();
    }
    std::string data(const std::string &what, const std::string &args = "{}") {
        std::string a = ask(R"({"type":"Query","what":")" + what + R"(","args":)" + args + "}");
        const std::string head = R"({"type":"QueryResult","what":")" + what + R"(","data":)";
        EXPECT_EQ(a.rfind(head, 0), 0u) << a;
        return a.substr(head.size(), a.size() - head.size() - 1);
    }
};

TEST(CoreSimQueries, TestModeChecksItsSettings) {
    DemoServer d;
    EXPECT_NE(d.data("test_mode", R"({"bounce_ms":40.0})").find(R"({"error":"invalid type)"),
              std::string::npos);
    EXPECT_EQ(
        d.data("test_mode", R"({"speed_variation_pct":50.5})"),
        R"({"error":"times and distances must not be negative; speed_variation_pct is 0 to 50"})");
    EXPECT_EQ(d.data("test_mode", R"({"zz":1,"aa":2})"),
              R"({"error":"unknown test-mode setting aa"})");
    EXPECT_EQ(d.data("test_mode", R"({"enabled":true,"bounce_ms":20})"),
              R"({"bounce_ms":20,"dropout_every_s":120.0,"dropout_ms":300,"enabled":true,)"
              R"("speed_variation_pct":5.0,"stuck_every_m":50.0,"unstick_after_s":0.0})");
}

TEST(CoreSimQueries, StateLayoutPushAndGradeRuns) {
    DemoServer d;
    const std::string state = d.data("state");
    EXPECT_NE(state.find(R"("layout":"loop_with_siding")"), std::string::npos) << state;
    EXPECT_NE(state.find(R"("trains":[{"address":3,)"), std::string::npos);
    const std::string layout = d.data("layout");
    EXPECT_NE(
        layout.find(R"("consists":[{"address":3,"id":"F1","length_mm":500.0,"placed":true}])"),
        std::string::npos)
        << layout;
    EXPECT_EQ(d.data("push", R"({"train":"X"})"), R"({"error":"no train X"})");
    EXPECT_EQ(d.data("push"), R"({"pushed":[]})");
    EXPECT_EQ(d.data("longest_train"), R"({"runs":[]})");
}

} // namespace
} // namespace cv::server
