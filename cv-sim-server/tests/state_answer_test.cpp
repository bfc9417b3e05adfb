// The "state" answer, whose line is sent again while nothing it shows has
// changed: after every step a client's answer reads byte for byte as one
// made afresh, and a step that changes what it shows changes the line.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cv/protocol/server_msg.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/edit_host.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/line_socket.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::server {
namespace {

// The demo plan with its train placed, behind a server with an edit
// session of the same plan, and an editor client on this computer.
struct EditedDemo {
    std::unique_ptr<SimServer> server;
    std::vector<std::unique_ptr<MemoryClient>> clients;
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);

    EditedDemo() {
        const tracklib::Library &lib = tracklib::Library::global();
        auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
        EXPECT_TRUE(s.ok());
        s->set_trains(sim::demo::trains());
        EXPECT_FALSE(s->place(s->trains_file.placements[0]));
        server = std::make_unique<SimServer>(std::make_unique<CoreSim>(std::move(*s)),
                                             std::make_shared<CoreSimBuilder>(),
                                             std::make_shared<EditServices>(lib));
        server->frame_interval = std::chrono::hours(1);
        edit::EditSession session(lib, sim::demo::layout());
        session.set_trains(sim::demo::trains(), "/nonexistent/demo.cv-trains.json");
        server->session = std::make_unique<SessionHost>(std::move(session));
        hello("editor");
    }
    MemoryClient &hello(const std::string &role) {
        clients.push_back(std::make_unique<MemoryClient>(
            server->inbox_sender, server->next_client_id->fetch_add(1), *PeerAddr::parse("127.0.0.1:50000")));
        send(R"({"type":"Hello","client":"c)" + std::to_string(clients.size()) + R"(","version":1,"role":")" +
                 role + R"("})",
             *clients.back());
        return *clients.back();
    }
    // Every line the client got for `line`.
    std::vector<std::string> send(const std::string &line, MemoryClient &c) {
        c.send(line + "\n");
        do
            server->poll(now);
        while (server->has_pending());
        std::vector<std::string> got;
        while (auto l = c.next_line())
            got.push_back(*l);
        return got;
    }
    std::string state_line() {
        for (const std::string &l : send(R"({"type":"Query","what":"state"})", *clients.front()))
            if (l.starts_with(R"({"type":"QueryResult")"))
                return l;
        return "";
    }
    // As a client reads it: without its newline.
    std::string fresh_line() const {
        std::string l =
            protocol::ServerMsg(protocol::msg::QueryResult{"state", server->query("state", std::nullopt, std::nullopt)})
                .to_line();
        l.pop_back();
        return l;
    }
    sim::Sim &core() { return dynamic_cast<CoreSim &>(*server->sim).core(); }
};

TEST(StateAnswer, EachStepAnswersAsMadeAfresh) {
    struct Step {
        const char *name;
        std::function<void(EditedDemo &)> step;
        bool changes; // what the answer shows
    };
    const std::vector<Step> steps{
        {"asked again at rest", [](EditedDemo &) {}, false},
        {"a selection", [](EditedDemo &d) { d.send(R"({"type":"Select","ids":["e1"]})", *d.clients.front()); }, false},
        {"an edit", [](EditedDemo &d) {
             d.send(R"({"type":"Edit","command":{"op":"rename_block","id":"B1","name":"Yard"},"request_id":1})",
                    *d.clients.front());
         }, true},
        {"undo", [](EditedDemo &d) { d.send(R"({"type":"History","action":"undo","request_id":2})", *d.clients.front()); }, true},
        {"a turnout set by a client", [](EditedDemo &d) {
             d.send(R"({"type":"SetTurnout","id":"t1","position":"turnout"})", *d.clients.front());
         }, true},
        {"a tick", [](EditedDemo &d) { (void)d.server->step(); }, true},
        // As the editor's window clicks a turnout: past the server.
        {"the simulator changed in place", [](EditedDemo &d) {
             d.core().command(sim::cmd::SetTurnout{"t1", "straight"}, std::nullopt);
         }, true},
        {"another client", [](EditedDemo &d) { d.hello("viewer"); }, true},
        {"a time factor", [](EditedDemo &d) { (void)d.server->set_time_factor(2); }, true},
    };
    EditedDemo d;
    std::string before = d.state_line();
    ASSERT_EQ(before, d.fresh_line());
    for (const Step &s : steps) {
        s.step(d);
        const std::string line = d.state_line();
        EXPECT_EQ(line, d.fresh_line()) << s.name;
        EXPECT_EQ(line != before, s.changes) << s.name;
        before = line;
    }
}

// The server's members laid out with the simulator's report give the tree
// and the line that putting them into a copy of the report gives, in every
// state of a running train and for members that replace the report's own.
TEST(StateAnswer, MembersLaidOutWithTheReportAsPutIntoACopy) {
    EditedDemo d;
    using json::Member;
    auto server_members = [&] { return d.server->state_members(); };
    const std::vector<std::pair<const char *, std::function<json::Object()>>> member_sets{
        {"none", [] { return json::Object{}; }},
        {"the server's", server_members},
        {"some of the report's own keys", [] {
             return json::Object{{json::Key("layout"), json::Value("Other")},
                                 {json::Key("time_ms"), json::Value(-0.0)},
                                 {json::Key("trains"), json::Value(json::Array{})}};
         }},
        {"a key twice, an object out of order", [] {
             return json::Object{{json::Key("running"), json::Value(true)},
                                 {json::Key("zz"), json::Value(json::Object{{json::Key("b"), json::Value(1)},
                                                                            {json::Key("a"), json::Value(2)}})},
                                 {json::Key("running"), json::Value(false)}};
         }},
    };
    const std::vector<std::pair<const char *, std::function<void()>>> states{
        {"at rest", [] {}},
        {"the train set going", [&] { d.server->command(sim::cmd::LocoSpeed{3, 80, true, std::nullopt}); }},
        {"ten ticks", [&] {
             for (int i = 0; i < 10; ++i)
                 (void)d.server->step();
         }},
        {"a viewer, a turnout and the power off", [&] {
             d.hello("viewer");
             d.server->command(sim::cmd::SetTurnout{"t1", "turnout"});
             d.server->command(sim::cmd::Power{false});
         }},
    };
    for (const auto &[state, step] : states) {
        step();
        const Simulator &sim = *d.server->sim;
        for (const auto &[name, members] : member_sets) {
            const json::Value laid = sim.state_json_with(members());
            const json::Value copied = sim.Simulator::state_json_with(members());
            EXPECT_EQ(laid, copied) << state << ", " << name;
            EXPECT_EQ(protocol::ServerMsg(protocol::msg::QueryResult{"state", laid}).to_line(),
                      protocol::ServerMsg(protocol::msg::QueryResult{"state", copied}).to_line())
                << state << ", " << name;
        }
    }
}

// Two viewers over loopback sockets asking for the state while the train
// runs and the state changes in every way it can: each answer reads as one
// made afresh; the second viewer's answer of a step, and any answer while
// nothing changed, is the line made for the first.
TEST(StateAnswer, TwoViewersOverSocketsGetFreshAnswersAndShareOneLineAtRest) {
    using namespace std::chrono_literals;
    auto demo = [] {
        auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
        EXPECT_TRUE(s.ok());
        s->set_trains(sim::demo::trains());
        EXPECT_FALSE(s->place(s->trains_file.placements[0]));
        return std::make_unique<CoreSim>(std::move(*s));
    };
    SimServer server(demo());
    server.frame_interval = std::chrono::hours(1);
    auto at = server.listen("127.0.0.1:0");
    ASSERT_TRUE(at.ok()) << at.error();
    std::vector<std::unique_ptr<cv::test::LineSocket>> viewers;
    for (int i = 0; i < 2; ++i) {
        viewers.push_back(std::make_unique<cv::test::LineSocket>(at->port));
        ASSERT_TRUE(viewers.back()->ok());
        viewers.back()->send(R"({"type":"Hello","client":"v)" + std::to_string(i) +
                             R"(","version":1,"role":"viewer"})"
                             "\n");
    }
    // The server polled at one time point ticks only when a step does.
    const Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    // The QueryResult `v` gets for its next "state" query.
    auto ask = [&](cv::test::LineSocket &v) -> std::string {
        v.send(R"({"type":"Query","what":"state"})"
               "\n");
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            server.poll(now);
            while (auto l = v.line(2ms))
                if (l->starts_with(R"({"type":"QueryResult")"))
                    return *l;
        }
        return "";
    };
    auto fresh = [&] {
        std::string l =
            protocol::ServerMsg(protocol::msg::QueryResult{"state", server.query("state", std::nullopt, std::nullopt)})
                .to_line();
        l.pop_back();
        return l;
    };
    // Both viewers in and welcomed: the clients list stays as it is.
    for (auto &v : viewers)
        ASSERT_FALSE(ask(*v).empty());

    struct Step {
        const char *name;
        std::function<void()> step;
        std::size_t first_from_kept = 0; // the step's first answer sent as made before it
    };
    auto core = [&]() -> sim::Sim & { return dynamic_cast<CoreSim &>(*server.sim).core(); };
    const std::vector<Step> steps{
        {"the train set going", [&] { server.command(sim::cmd::LocoSpeed{3, 80, true, std::nullopt}); }},
        {"a tick", [&] { (void)server.step(); }},
        {"ten ticks", [&] {
             for (int i = 0; i < 10; ++i)
                 (void)server.step();
         }},
        {"a turnout set", [&] { server.command(sim::cmd::SetTurnout{"t1", "turnout"}); }},
        // As the editor's window clicks a turnout: past the server.
        {"the simulator changed in place", [&] { core().command(sim::cmd::SetTurnout{"t1", "straight"}, std::nullopt); }},
        {"the train placed anew", [&] { ASSERT_TRUE(server.sim->place_in_block("F1", "B1", "a", 600).ok()); }},
        {"the train pushed", [&] { (void)server.sim->push(std::nullopt); }},
        {"the power off", [&] { server.command(sim::cmd::Power{false}); }},
        {"the simulator replaced", [&] { server.sim = demo(); }},
        // As the editor puts in place a plan read off the frame: its line
        // made where it was built, with the members as they are.
        {"a simulator put in place with its line", [&] {
             std::unique_ptr<CoreSim> next = demo();
             SimServer::KeptState made = SimServer::state_of(*next, server.state_members());
             (void)server.replace_sim(std::move(next));
             server.take_state(std::move(made));
         },
         1},
        // Its line made, then the simulator changed before it was put in place.
        {"a line of the simulator before its change", [&] {
             std::unique_ptr<CoreSim> next = demo();
             SimServer::KeptState made = SimServer::state_of(*next, server.state_members());
             next->core().command(sim::cmd::SetTurnout{"t1", "turnout"}, std::nullopt);
             (void)server.replace_sim(std::move(next));
             server.take_state(std::move(made));
         }},
        // Its line made with other members (the simulation held meanwhile).
        {"a line with the members before", [&] {
             std::unique_ptr<CoreSim> next = demo();
             SimServer::KeptState made = SimServer::state_of(*next, server.state_members());
             server.running = !server.running;
             (void)server.replace_sim(std::move(next));
             server.take_state(std::move(made));
         }},
    };
    for (const Step &s : steps) {
        s.step();
        const std::size_t before = server.states_from_kept();
        const std::string first = ask(*viewers[0]);
        EXPECT_EQ(first, fresh()) << s.name;
        const std::size_t kept = server.states_from_kept();
        EXPECT_EQ(kept - before, s.first_from_kept) << s.name;
        EXPECT_EQ(ask(*viewers[1]), first) << s.name;
        EXPECT_EQ(ask(*viewers[0]), first) << s.name;
        EXPECT_EQ(server.states_from_kept() - kept, 2u) << s.name;
    }
}

} // namespace
} // namespace cv::server
