// What a controller told the simulator holds for the simulator that
// replaces it: the demo's simulator behind the server, replaced by a fresh
// one of the same plan as the editor and `serve --edit` replace theirs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"

namespace cv::server {
namespace {

std::unique_ptr<Simulator> demo_sim() {
    auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
    EXPECT_TRUE(s.ok());
    s->set_trains(sim::demo::trains());
    EXPECT_FALSE(s->place(s->trains_file.placements[0]));
    return std::make_unique<CoreSim>(std::move(*s));
}

struct Demo {
    std::unique_ptr<SimServer> server = std::make_unique<SimServer>(demo_sim());
    MemoryClient controller{server->inbox_sender, server->next_client_id->fetch_add(1),
                            *PeerAddr::parse("127.0.0.1:50000")};
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);

    Demo() {
        server->frame_interval = std::chrono::hours(1);
        send(R"({"type":"Hello","client":"ctl","version":1,"role":"controller"})");
    }
    // Lines the controller sends, handled and with the sim paused, so that
    // only the commands move anything.
    void send(const std::string &line) {
        server->running = false;
        controller.send(line + "\n");
        server->poll(now);
        while (controller.next_line()) {
        }
    }
    // The simulator's "state" answer.
    json::Value state() { return answer(R"({"type":"Query","what":"state"})"); }
    // The data of the answer to the query `line`.
    json::Value answer(const std::string &line) {
        controller.send(line + "\n");
        server->poll(now);
        while (auto l = controller.next_line()) {
            auto v = json::parse(*l);
            if (v.ok() && v->find("type")->as_string() == "QueryResult")
                return *v->find("data");
        }
        ADD_FAILURE() << "no answer to " << line;
        return json::Value();
    }
    // The demo train's throttle percent and direction, its function 0, the
    // turnout's position once a turnout set has moved, and power.
    std::string summary() {
        for (int i = 0; i < 40; ++i)
            server->sim->tick();
        const json::Value s = state();
        const json::Value &train = s.find("trains")->as_array().at(0);
        const json::Value &throttle = *train.find("throttle");
        const json::Value *f0 = train.find("functions")->find("0");
        return std::to_string(static_cast<int>(throttle.find("percent")->as_double())) +
               (throttle.find("forward")->as_bool() ? " forward" : " back") +
               (f0 && f0->as_bool() ? " F0" : "") + " t1 " +
               std::string(s.find("turnouts")->as_array().at(0).find("position")->as_string()) +
               (s.find("power")->as_bool() ? " on" : " off");
    }
};

TEST(GivenCommands, AReplacementIsToldWhatTheControllerToldTheSimulatorBefore) {
    struct Case {
        std::string what;
        std::vector<std::string> lines;
        bool host_stops = false; // the host's own throttle sets 0 after them
        std::string after;
    };
    const std::string speed = R"({"type":"LocoSpeed","address":3,"percent":40,"forward":false})";
    const std::vector<Case> cases{
        {"nothing told", {}, false, "0 forward t1 straight on"},
        {"throttle, function and turnout",
         {speed, R"({"type":"LocoFunction","address":3,"f":0,"on":true})",
          R"({"type":"SetTurnout","id":"t1","position":"turnout"})"},
         false,
         "40 back F0 t1 turnout on"},
        {"the latest throttle and accessory output, and power off after them",
         {speed, R"({"type":"LocoSpeed","address":3,"percent":25,"forward":true})",
          R"({"type":"Accessory","address":10,"position":"Green"})",
          R"({"type":"Accessory","address":10,"position":"Red"})",
          R"({"type":"Power","on":false})"},
         false,
         "25 forward t1 turnout off"},
        {"an emergency stop",
         {speed, R"({"type":"EmergencyStop"})"},
         false,
         "0 back t1 straight on"},
        {"a turnout turned down while the power was off",
         {R"({"type":"Power","on":false})",
          R"({"type":"SetTurnout","id":"t1","position":"turnout"})",
          R"({"type":"Power","on":true})"},
         false,
         "0 forward t1 straight on"},
        {"the host's throttle after the client's", {speed}, true, "0 forward t1 straight on"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Demo d;
        for (const std::string &line : c.lines)
            d.send(line);
        if (c.host_stops)
            d.server->command(sim::cmd::LocoSpeed{3, 0, true, std::nullopt});
        EXPECT_EQ(d.summary(), c.after) << "before the replacement";
        (void)d.server->replace_sim(demo_sim());
        EXPECT_EQ(d.summary(), c.after);
        // And the one after, too: the commands stay given.
        (void)d.server->replace_sim(demo_sim());
        EXPECT_EQ(d.summary(), c.after);
    }
}

// A replacement's first events are the commands given again: like its
// start-up's, they are never sent, and the clients hear Welcome and the
// sensors as before.
TEST(GivenCommands, TheCommandsGivenAgainAreNotSent) {
    Demo d;
    d.send(R"({"type":"Power","on":false})");
    (void)d.server->replace_sim(demo_sim());
    std::vector<std::string> lines;
    while (auto l = d.controller.next_line())
        lines.push_back(l->substr(0, l->find(',')));
    d.server->poll(d.now);
    while (auto l = d.controller.next_line())
        lines.push_back(l->substr(0, l->find(',')));
    EXPECT_EQ(lines,
              (std::vector<std::string>{R"({"type":"Welcome")", R"({"type":"SensorSnapshot")"}));
}

// A simulator of the demo's track without trains: a plan with no locomotive.
std::unique_ptr<Simulator> trainless_sim() {
    auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
    EXPECT_TRUE(s.ok());
    return std::make_unique<CoreSim>(std::move(*s));
}

// Only what the plan has a locomotive or turnout for is kept, and only for
// the plan: a rebuild of a plan without them lets them go, and another
// plan put in its place is told nothing.
TEST(GivenCommands, KeptOnlyForThePlansLocomotivesAndTurnoutsAndOnlyForThePlan) {
    struct Case {
        std::string what;
        std::vector<std::string> lines;
        std::size_t kept;
    };
    const std::vector<Case> cases{
        {"the plan's loco and turnout",
         {R"({"type":"LocoSpeed","address":3,"percent":40,"forward":true})",
          R"({"type":"LocoFunction","address":3,"f":2,"on":true})",
          R"({"type":"SetTurnout","id":"t1","position":"turnout"})"},
         3},
        {"a loco and a turnout the plan has not",
         {R"({"type":"LocoSpeed","address":99,"percent":40,"forward":true})",
          R"({"type":"LocoFunction","address":99,"f":2,"on":true,"loco":"ov-99"})",
          R"({"type":"SetTurnout","id":"t99","position":"turnout"})"},
         0},
        {"Orvinta's id of a loco the plan has not, on the plan's address",
         {R"({"type":"LocoSpeed","address":3,"percent":40,"forward":true,"loco":"ov-7"})"},
         1},
        {"power and an accessory output reach the whole plan",
         {R"({"type":"Power","on":false})",
          R"({"type":"Accessory","address":10,"position":"Green"})"},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Demo d;
        for (const std::string &line : c.lines)
            d.send(line);
        EXPECT_EQ(d.server->given().kept().size(), c.kept);
    }

    Demo d;
    d.send(R"({"type":"LocoSpeed","address":3,"percent":40,"forward":true})");
    (void)d.server->replace_sim(trainless_sim());
    EXPECT_TRUE(d.server->given().kept().empty())
        << "a rebuild without the loco lets its throttle go";
    (void)d.server->replace_sim(demo_sim());
    EXPECT_EQ(d.summary(), "0 forward t1 straight on");

    d.send(R"({"type":"LocoSpeed","address":3,"percent":40,"forward":false})");
    d.server->forget_given();
    (void)d.server->replace_sim(demo_sim());
    EXPECT_EQ(d.summary(), "0 forward t1 straight on") << "another plan is told nothing";
}

// While the plan is still to come, the simulator standing in has no
// locomotive: what a controller tells it is kept, and the plan that comes
// is told what it has a locomotive or turnout for.
TEST(GivenCommands, ThePlanStillToComeIsToldWhatItHas) {
    Demo d;
    (void)d.server->replace_sim(trainless_sim());
    d.server->plan_to_come = true;
    d.send(R"({"type":"LocoSpeed","address":3,"percent":40,"forward":false})");
    d.send(R"({"type":"LocoSpeed","address":99,"percent":40,"forward":false})");
    EXPECT_EQ(d.server->given().kept().size(), 2u);
    (void)d.server->replace_sim(demo_sim());
    d.server->plan_to_come = false;
    EXPECT_EQ(d.server->given().kept().size(), 1u);
    EXPECT_EQ(d.summary(), "40 back t1 straight on");
}

// Throttles with ever new ids megabytes long, which the plan's locomotive
// on their address answers: they take each other's place as the commands
// for that one locomotive, the last one kept without the id, so the list
// stays small; ids longer than its bound are not kept at all.
TEST(GivenCommands, LongIdsKeepTheListWithinItsBytes) {
    Demo d;
    d.send(R"({"type":"SetTurnout","id":"t1","position":"turnout"})");
    for (int i = 0; i < 40; ++i)
        d.send(R"({"type":"LocoSpeed","address":3,"percent":50,"forward":true,"loco":")" +
               std::to_string(i) + std::string(std::size_t{3} << 20, 'x') + R"("})");
    d.send(R"({"type":"LocoSpeed","address":3,"percent":30,"forward":false,"loco":")" +
           std::string(std::size_t{1} << 18, 'y') + R"("})");
    EXPECT_LE(d.server->given().bytes(), 1024u);
    ASSERT_EQ(d.server->given().kept().size(), 2u);
    EXPECT_EQ(d.server->given().kept()[1].command,
              sim::Command(sim::cmd::LocoSpeed{3, 30, false, std::string()}));
    (void)d.server->replace_sim(demo_sim());
    EXPECT_EQ(d.summary(), "30 back t1 turnout on");

    // Without a plan to hold them to, the bound alone keeps the list.
    d.server->plan_to_come = true;
    for (int i = 0; i < 10; ++i)
        d.send(R"({"type":"LocoSpeed","address":3,"percent":50,"forward":true,"loco":")" +
               std::to_string(i) + std::string(std::size_t{1} << 18, 'x') + R"("})");
    EXPECT_LE(d.server->given().bytes(), kMaxGivenBytes);
    d.send(R"({"type":"Power","on":true,"interface":")" + std::string(std::size_t{3} << 20, 'z') +
           R"("})");
    EXPECT_LE(d.server->given().bytes(), kMaxGivenBytes);
    d.server->forget_given();
    EXPECT_EQ(d.server->given().bytes(), 0u);
}

// While the editor still reads the plan it was started with, its stand-in
// holds none of the plan's trains: placing or pushing one is answered with
// what to do, not with a train the plan has said to be unknown.
TEST(GivenCommands, WhileThePlanIsReadTrainsAreNeitherPlacedNorPushed) {
    Demo d;
    (void)d.server->replace_sim(trainless_sim());
    d.server->plan_to_come = true;
    const std::string waits = std::string(R"({"error":")") +
                              std::string(SimServer::kPlanToComeRefusal) + "\"}";
    for (const char *q : {R"({"type":"Query","what":"place","args":{"train":"F1","block":"B3","facing":"B4"}})",
                          R"({"type":"Query","what":"push","args":{"train":"F1"}})"})
        EXPECT_EQ(json::to_string(d.answer(q), false), waits) << q;
    (void)d.server->replace_sim(demo_sim());
    d.server->plan_to_come = false;
    const json::Value placed =
        d.answer(R"({"type":"Query","what":"place","args":{"train":"F1","block":"B3","facing":"B4"}})");
    EXPECT_EQ(placed.find("error"), nullptr) << json::to_string(placed, false);
}

} // namespace
} // namespace cv::server
