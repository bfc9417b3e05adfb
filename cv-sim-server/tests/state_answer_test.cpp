// The "state" answer, whose line is sent again while nothing it shows has
// changed: after every step a client's answer reads byte for byte as one
// made afresh, and a step that changes what it shows changes the line.

#include <gtest/gtest.h>

#include <functional>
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

} // namespace
} // namespace cv::server
