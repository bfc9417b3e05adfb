#pragma once
// A server over a scripted simulator with in-memory clients and a clock
// the test moves.

#include <memory>
#include <string>
#include <vector>

#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "fake_sim.hpp"

namespace cv::server::test {

struct Harness {
    FakeSim *sim; // owned by the server
    std::unique_ptr<SimServer> server;
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    std::vector<std::unique_ptr<MemoryClient>> clients;

    explicit Harness(std::shared_ptr<const Services> services = nullptr) {
        auto s = std::make_unique<FakeSim>();
        sim = s.get();
        server = std::make_unique<SimServer>(std::move(s), std::make_shared<FakeBuilder>(), std::move(services));
    }

    MemoryClient &connect(const std::string &addr = "127.0.0.1:50000") {
        u64 id = server->next_client_id->fetch_add(1);
        clients.push_back(std::make_unique<MemoryClient>(server->inbox_sender, id, *PeerAddr::parse(addr)));
        return *clients.back();
    }
    // Handles what is queued without advancing the clock.
    void poll(int ms = 0) {
        now += std::chrono::milliseconds(ms);
        server->poll(now);
    }
    // Polls until every message taken in has had its turn.
    void drain() {
        do
            poll();
        while (server->has_pending());
    }
    static std::vector<std::string> lines(MemoryClient &c) {
        std::vector<std::string> out;
        while (auto l = c.next_line())
            out.push_back(*l);
        return out;
    }
    MemoryClient &hello(const std::string &role, const std::string &addr = "127.0.0.1:50000",
                        const std::string &name = "x") {
        MemoryClient &c = connect(addr);
        c.send(R"({"type":"Hello","client":")" + name + R"(","version":1,"role":")" + role + "\"}\n");
        poll();
        lines(c);
        return c;
    }
    std::string last_log() const {
        return server->log_entries.empty() ? "" : server->log_entries.back().text;
    }
};

} // namespace cv::server::test
