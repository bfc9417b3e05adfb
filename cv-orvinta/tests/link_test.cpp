// The editor's side of the Orvinta link against a controller on a loopback
// socket that speaks as Orvinta does: Hello, its registries, answers to the
// bus requests, refusals, late and foreign answers. The link runs on a
// manual clock; the server listens on 127.0.0.1:0.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/orvinta/link.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/lib.hpp"
#include "cv/testing/line_socket.hpp"

namespace cv::ov {
namespace {

using namespace std::chrono_literals;
using json::Value;

// Orvinta as a socket: lines out, lines in.
class Peer {
public:
    explicit Peer(std::uint16_t port) : socket_(port) {}
    bool ok() const { return socket_.ok(); }
    void send(const std::string &line) { socket_.send_line(line); }
    // Topic and payload are pasted into the line as they are, so the payload must be valid JSON
    // text and the topic must need no escaping.
    void answer(const std::string &topic, const std::string &payload) {
        send(R"({"type":"BusResponse","topic":")" + topic + R"(","payload":)" + payload + "}");
    }
    // The bus requests that have arrived (topic, payload), without waiting.
    std::vector<std::pair<std::string, Value>> take_requests() {
        std::vector<std::pair<std::string, Value>> out;
        // A wait of 0 ms takes the lines that are already in and ends at the first gap. Callers
        // that need a certain number go through Rig::requests, which keeps polling.
        while (std::optional<std::string> line = socket_.line(0ms)) {
            auto v = json::parse(*line);
            if (!v.ok())
                continue;
            // Other messages to a controller are skipped. A BusRequest must have a string topic
            // and a payload, as both are read without a further check.
            const Value *type = v->find("type");
            if (!type || !type->is_string() || std::string_view(type->as_string()) != "BusRequest")
                continue;
            out.emplace_back(std::string(v->find("topic")->as_string()), *v->find("payload"));
        }
        return out;
    }

private:
    cv::test::LineSocket socket_;
};

std::string line_of(const Value &v) { return json::to_string(v, false); }

// Gives an empty string if the id is missing or is not a string.
std::string request_id(const Value &payload) {
    const Value *id = payload.find("request_id");
    return id && id->is_string() ? std::string(id->as_string()) : std::string();
}

// The items a registry request creates, in either of its two forms.
std::size_t item_count(const Value &payload) {
    // In the flat form "action" is a string and the items stand beside it; in the nested form it
    // is an object with the items under AddMany. An update has no items in either form and counts
    // 0.
    const Value *items = payload.find("items");
    if (const Value *action = payload.find("action"); action && action->is_object())
        if (const Value *add = action->find("AddMany"))
            items = add->find("items");
    return items && items->is_array() ? items->as_array().size() : 0;
}

// The demo loop with a signal and an accessory output added, and its trains.
Layout plan() {
    // With a signal and an output in the plan, the first stage has a request for each of its six
    // kinds of object.
    Layout l = sim::demo::layout();
    Signal s;
    s.id = "sig1";
    s.edge = "e2";
    s.offset_mm = 100;
    s.kind = SignalKind::main;
    s.ports = {Port{20, std::nullopt}};
    l.signals.push_back(s);
    Output o;
    o.id = "out1";
    o.name = "Lamp";
    o.port = Port{30, std::nullopt};
    o.on = PortColor::green;
    l.outputs.push_back(o);
    return l;
}

struct Rig {
    std::unique_ptr<server::SimServer> server;
    std::optional<Peer> peer;
    std::uint16_t port = 0;
    Link link;
    Layout layout = plan();
    TrainsFile trains = sim::demo::trains();
    // The link's manual clock: tests pass it on, or a later time, to bring on a timeout without
    // waiting. The server is polled with the real clock.
    server::Clock::time_point now{};

    Rig() {
        // The simulator runs the plain demo loop; the plan with the signal and the output is what
        // the link sends.
        auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
        EXPECT_TRUE(s.ok()) << s.error();
        server = std::make_unique<server::SimServer>(std::make_unique<server::CoreSim>(std::move(*s)));
        // An hour between frames is far longer than any of these tests runs.
        server->frame_interval = std::chrono::hours(1);
        server->forward_to_host = true; // the editor takes the bus answers
        // Port 0 lets the system pick a free port, so parallel runs do not collide; the peer
        // connects to the one reported back.
        auto at = server->listen("127.0.0.1:0");
        EXPECT_TRUE(at.ok()) << at.error();
        port = at.ok() ? at->port : 0;
        peer.emplace(port);
        EXPECT_TRUE(peer->ok());
        peer->send(R"({"type":"Hello","client":"orvinta","version":1,"role":"controller"})");
        // Without a central whose system is "corvane" in this registry, start_send would refuse.
        peer->send(R"({"type":"Registry","kind":"interfaces","items":[{"uuid":"C","system":"corvane"}]})");
        // The lines from the peer are read when the server is polled, so the link has to wait
        // until a registry is in before it takes them over.
        EXPECT_TRUE(poll_until([&] { return server->registry_revision > 0; }));
        auto taken = link.take_registries(*server, layout, std::nullopt);
        EXPECT_TRUE(taken.has_value());
    }
    bool poll_until(const std::function<bool()> &done, std::chrono::milliseconds wait = 5000ms) {
        // The deadline is in real time, since bytes have to cross a socket. Running out gives
        // false rather than a failure; the caller's own expectations then show what is missing.
        auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            server->poll(server::Clock::now());
            if (done())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // The requests the peer has received once `n` of them are in.
    std::vector<std::pair<std::string, Value>> requests(std::size_t n) {
        std::vector<std::pair<std::string, Value>> got;
        poll_until([&] {
            // Requests may come in over several polls, so they are gathered. After a timeout the
            // caller gets what there is.
            for (auto &r : peer->take_requests())
                got.push_back(std::move(r));
            return got.size() >= n;
        });
        return got;
    }
    // Polls until `n` answers are queued for the link, then gives them to it.
    AnswersTaken answers(std::size_t n) {
        // Waits for the whole group, so that one take_answers call handles it and its counts can
        // be checked exactly.
        poll_until([&] { return server->bus_responses.size() >= n; });
        return link.take_answers(*server, layout, trains, now);
    }
};

// Answers every creation with as many uuids as it had items ("<rid>-<i>",
// the first sensor "U"), every update with Ok.
void answer_all(Peer &peer, const std::vector<std::pair<std::string, Value>> &requests) {
    for (const auto &[topic, payload] : requests) {
        const std::string rid = request_id(payload);
        std::string results;
        for (std::size_t i = 0; i < item_count(payload); ++i) {
            // The other uuids tell the request and the position they came from: the first switch
            // gets "cv-send-switches-0", which the tests look for in the plan.
            std::string uuid = rid == "cv-send-sensors" && i == 0 ? "U" : rid + "-" + std::to_string(i);
            results += (i ? "," : "") + std::string(R"({"Ok":{"uuid":")") + uuid + R"("}})";
        }
        // An update has no items, so its Ok holds an empty list of results. The answer goes back
        // under the request's own topic; the link finds its request by the id.
        peer.answer(topic, R"({"request_id":")" + rid + R"(","result":{"Ok":{"results":[)" + results + "]}}}");
    }
}

std::vector<std::string> topics(const std::vector<std::pair<std::string, Value>> &requests) {
    std::vector<std::string> out;
    for (const auto &r : requests)
        out.push_back(r.first);
    return out;
}

TEST(Link, WholeSendWithDrawing) {
    Rig rig;
    auto started = rig.link.start_send(*rig.server, rig.layout, rig.trains, true, rig.now);
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_FALSE(started->reached_none);

    // These six go out together, before any answer, as none of them needs an id that another one
    // brings.
    auto objects = rig.requests(6);
    ASSERT_EQ(topics(objects),
              (std::vector<std::string>{"sensor.registry.request", "switch.registry.request", "signal.registry.request",
                                        "output.registry.request", "locomotive.registry.request",
                                        "car.registry.request"}));
    EXPECT_TRUE(objects[4].second.find("action")->find("AddMany")) << line_of(objects[4].second);
    answer_all(*rig.peer, objects);
    AnswersTaken taken = rig.answers(6);
    EXPECT_EQ(taken.handled, 6u);
    // The locomotive and the cars have their ids now, and these are kept in the trains, not in the
    // layout.
    EXPECT_TRUE(taken.trains_changed);
    // The sixth answer completes the stage and sends the next requests, so the send goes on.
    EXPECT_FALSE(taken.ended);
    EXPECT_EQ(rig.layout.sections[0].ov_id, std::optional<std::string>("U"));
    EXPECT_EQ(rig.layout.turnouts[0].ov_id, std::optional<std::string>("cv-send-switches-0"));
    EXPECT_EQ(rig.layout.signals[0].ov_id, std::optional<std::string>("cv-send-signals-0"));
    EXPECT_EQ(rig.layout.outputs[0].ov_id, std::optional<std::string>("cv-send-outputs-0"));
    EXPECT_EQ(std::get<LocoSpec>(rig.trains.vehicles[0].kind).ov_id,
              std::optional<std::string>("cv-send-locos-0"));

    // Blocks and trains, then the trackplan pair.
    auto blocks = rig.requests(2);
    ASSERT_EQ(topics(blocks), (std::vector<std::string>{"block.registry.request", "train.registry.request"}));
    EXPECT_EQ(item_count(blocks[0].second), rig.layout.blocks.size());
    answer_all(*rig.peer, blocks);
    taken = rig.answers(2);
    EXPECT_EQ(rig.layout.blocks[0].ov_id, std::optional<std::string>("cv-send-blocks-0"));

    // Two requests go out, but the settings are not waited for: the answer to cv-send-plan alone
    // moves the send on to the routes.
    auto drawing = rig.requests(2);
    ASSERT_EQ(topics(drawing), (std::vector<std::string>{"trackplan.settings.set", "trackplan.registry.request"}));
    EXPECT_EQ(request_id(drawing[1].second), "cv-send-plan");
    rig.peer->answer("trackplan.registry.response",
                     R"({"request_id":"cv-send-plan","result":{"Ok":{"placement_ids":["a","b","c"]}}})");
    taken = rig.answers(1);
    EXPECT_EQ(rig.link.dispatch->log.back(), "drawing: 3 placements on panel \"Corvane\"");

    auto routes = rig.requests(1);
    ASSERT_EQ(topics(routes), (std::vector<std::string>{"route_generator.generate"}));
    EXPECT_EQ(line_of(routes[0].second), R"({"request_id":"cv-send-routes"})");
    // A routes answer comes under its own topic and has its counts beside the request id, not
    // inside a result.
    rig.peer->answer("route_generator.generated", R"({"added":4,"kept":2,"request_id":"cv-send-routes"})");
    taken = rig.answers(1);
    ASSERT_TRUE(taken.ended);
    EXPECT_FALSE(taken.ended->refused);
    const Value &result = taken.ended->result;
    EXPECT_EQ(line_of(*result.find("refused_some")), "false");
    EXPECT_EQ(line_of(*result.find("sent")), "true");
    // The result holds the log of the whole send, from the first creation to the routes.
    json::ArrayView log = result.find("log")->as_array();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::string_view(log[log.size() - 1].as_string()), "routes: 4 made, 2 kept");
    EXPECT_EQ(std::string_view(log[0].as_string()), "sensor: 6 to create");
    // The dispatch itself stays after the end so that its log can be read; sending() tells whether
    // it is still running.
    EXPECT_FALSE(rig.link.sending());
}

TEST(Link, WithoutDrawingTheSendEndsAfterTheTrains) {
    Rig rig;
    ASSERT_TRUE(rig.link.start_send(*rig.server, rig.layout, rig.trains, false, rig.now).ok());
    answer_all(*rig.peer, rig.requests(6));
    rig.answers(6);
    answer_all(*rig.peer, rig.requests(2));
    // No drawing was asked for, so the second stage is the last, and its two answers end the send.
    AnswersTaken taken = rig.answers(2);
    ASSERT_TRUE(taken.ended);
    EXPECT_FALSE(taken.ended->refused);
    EXPECT_TRUE(rig.peer->take_requests().empty());
}

TEST(Link, RefusedRequestEndsTheSend) {
    Rig rig;
    ASSERT_TRUE(rig.link.start_send(*rig.server, rig.layout, rig.trains, false, rig.now).ok());
    // Waits until the six requests are out, so that the refusal answers one that has been sent.
    rig.requests(6);
    rig.peer->answer("signal.registry.response", R"({"request_id":"cv-send-signals","result":{"Err":{"message":"M"}}})");
    AnswersTaken taken = rig.answers(1);
    // Five other requests are still unanswered; the refusal of a whole one does not wait for them.
    ASSERT_TRUE(taken.ended);
    EXPECT_TRUE(taken.ended->refused);
    EXPECT_EQ(rig.link.dispatch->log.back(), "cv-send-signals: refused: M");
    EXPECT_EQ(line_of(*taken.ended->result.find("refused_some")), "true");
}

TEST(Link, RefusalsBeforeAnySend) {
    Rig rig;
    // A plan without blocks is refused before anything is sent, which leaves the link free for the
    // start below.
    Layout no_blocks = rig.layout;
    no_blocks.blocks.clear();
    auto r = rig.link.start_send(*rig.server, no_blocks, rig.trains, false, rig.now);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "the plan has no blocks yet");

    ASSERT_TRUE(rig.link.start_send(*rig.server, rig.layout, rig.trains, false, rig.now).ok());
    // Both sends would use the same request ids, so a second one has to wait for the end of the
    // first.
    r = rig.link.start_send(*rig.server, rig.layout, rig.trains, false, rig.now);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "a send to the Dispatcher is under way");

    // This link has taken no registries, so it knows of no central although a controller is
    // connected to the server.
    Link alone;
    r = alone.start_send(*rig.server, rig.layout, rig.trains, false, rig.now);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Orvinta has no Corvane Simulator central (connect it first)");
    rig.peer.reset();
    // The server notices the closed socket when it is polled; until then it still counts the peer
    // as a client.
    rig.poll_until([&] { return rig.server->clients.empty(); });
    // The send started above never ended, and would be given as the reason for the refusal instead
    // of the lost connection. The registry stays, so the central is still known.
    rig.link.dispatch.reset();
    r = rig.link.start_send(*rig.server, rig.layout, rig.trains, false, rig.now);
    ASSERT_FALSE(r.ok());
    // Where to connect it: the address the simulator listens on.
    EXPECT_EQ(
        r.error(),
        "Orvinta is not connected: in Orvinta, add a Corvane Simulator central at 127.0.0.1:" +
            std::to_string(rig.port));
}

TEST(Link, SilentDispatcherEndsTheSendAfterAMinute) {
    Rig rig;
    ASSERT_TRUE(rig.link.start_send(*rig.server, rig.layout, rig.trains, false, rig.now).ok());
    rig.requests(6);
    // The limit is inclusive: 59 s after the start the send goes on, at exactly 60 s it ends.
    EXPECT_FALSE(rig.link.take_answers(*rig.server, rig.layout, rig.trains, rig.now + 59s).ended);
    AnswersTaken taken = rig.link.take_answers(*rig.server, rig.layout, rig.trains, rig.now + 60s);
    ASSERT_TRUE(taken.ended);
    EXPECT_TRUE(taken.ended->refused);
    // The unanswered requests are listed in alphabetical order, not in the order they were sent.
    EXPECT_EQ(rig.link.dispatch->log.back(),
              "no answer from the Dispatcher for 60 s: cv-send-cars, cv-send-locos, cv-send-outputs, "
              "cv-send-sensors, cv-send-signals, cv-send-switches");
}

TEST(Link, ForeignAndStaleAnswersAreNotTheSendsOwn) {
    Rig rig;
    ASSERT_TRUE(rig.link.start_send(*rig.server, rig.layout, rig.trains, false, rig.now).ok());
    rig.requests(6);

    // None of the six has been answered, so the link still has an answer to each of them to expect
    // after the send has ended.
    rig.link.take_answers(*rig.server, rig.layout, rig.trains, rig.now + 61s); // the first send times out
    ASSERT_FALSE(rig.link.sending());

    // A new send; the old one's answer to cv-send-sensors arrives late.
    ASSERT_TRUE(rig.link.start_send(*rig.server, rig.layout, rig.trains, false, rig.now + 62s).ok());
    rig.requests(6);
    // The id is the same in both sends and cannot tell them apart, so the order does: the first
    // answer to cv-send-sensors settles the old request, the second the new one.
    rig.peer->answer("sensor.registry.response",
                     R"({"request_id":"cv-send-sensors","result":{"Ok":{"results":[{"Ok":{"uuid":"OLD"}}]}}})");
    rig.peer->answer("sensor.registry.response",
                     R"({"request_id":"cv-send-sensors","result":{"Ok":{"results":[{"Ok":{"uuid":"NEW"}}]}}})");
    AnswersTaken taken = rig.answers(2);
    // The old send's answer is taken off the queue without being handled, so OLD never reaches the
    // plan.
    EXPECT_EQ(taken.handled, 1u);
    EXPECT_EQ(rig.layout.sections[0].ov_id, std::optional<std::string>("NEW"));
}

TEST(Link, AnswersFromAControllerTheSendDidNotReachAreDropped) {
    Rig rig;
    ASSERT_TRUE(rig.link.start_send(*rig.server, rig.layout, rig.trains, false, rig.now).ok());
    rig.requests(6);
    // This controller connects after the requests went out, so it cannot have received them. Its
    // answer has a request id the send is waiting for, and is still dropped because of where it
    // comes from.
    Peer late(rig.port);
    late.send(R"({"type":"Hello","client":"late","version":1,"role":"controller"})");
    late.answer("sensor.registry.response",
                R"({"request_id":"cv-send-sensors","result":{"Ok":{"results":[{"Ok":{"uuid":"X"}}]}}})");
    AnswersTaken taken = rig.answers(1);
    EXPECT_EQ(taken.handled, 0u);
    EXPECT_FALSE(rig.layout.sections[0].ov_id);
}

TEST(Link, SnapshotFollowsTheLayout) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("cv-ov-link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Link link;
    // The link holds the registries twice, as JSON and parsed; the test sets both, as no server is
    // there to fill them.
    link.registries = *json::parse(R"({"sensors":[{"uuid":"S","name":"x"}]})");
    link.registry = OvRegistry::from_json(link.registries);
    // The snapshot goes beside the layout under the same stem: a.cv-layout.json gives
    // a.cv-ov.json.
    ASSERT_TRUE(link.layout_saved(dir / "a.cv-layout.json").ok());
    EXPECT_TRUE(std::filesystem::exists(dir / "a.cv-ov.json"));

    // B has no snapshot beside it: A's registries are not kept for B.
    link.layout_opened(plan(), dir / "b.cv-layout.json");
    EXPECT_TRUE(link.registry.sensors.empty());
    // With no registries held, saving succeeds and writes no snapshot, so A's sensors cannot turn
    // up beside B.
    ASSERT_TRUE(link.layout_saved(dir / "b.cv-layout.json").ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "b.cv-ov.json"));

    // The link dropped A's registries when B was opened, so the sensor found here comes from the
    // file.
    link.layout_opened(plan(), dir / "a.cv-layout.json");
    ASSERT_EQ(link.registry.sensors.size(), 1u);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace cv::ov
