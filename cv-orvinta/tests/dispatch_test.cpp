// The pieces of a send: the request builders, the numbers sent for locos
// and ramps, and Orvinta's answers read into the plan.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/orvinta/dispatch.hpp"
#include "cv/sim/fixtures.hpp"

namespace cv::ov {
namespace {

using json::Value;

Value value_of(std::string_view s) {
    auto v = json::parse(s);
    EXPECT_TRUE(v.ok()) << s;
    return v.ok() ? *v : Value();
}

// Written without indentation. The expected strings list keys in sorted order, whatever order they
// were built in: {"b":1,"a":2} comes out with a first.
std::string compact(const Value &v) { return json::to_string(v, false); }

TEST(Requests, AddManyAndUpdateForms) {
    Dispatch d;
    std::vector<BusRequest> out;
    // The lists of plan ids run parallel to the items: the ids at position i are those that get
    // the uuid answered for item i.
    d.request_add_many(out, "sensor", "cv-send-sensors", {{"s1"}, {"s2"}}, {value_of(R"({"b":1,"a":2})"), value_of("{}")});
    d.request_add_many(out, "locomotive", "cv-send-locos", {{"L"}}, {value_of("{}")});
    // An empty list makes no request, no log line and no pending entry; otherwise the stage would
    // wait for an answer to nothing.
    d.request_add_many(out, "car", "cv-send-cars", {}, {});
    d.request_updates(out, "signal", {{"sig", value_of(R"({"uuid":"u","pack_id":"generic","action":"x"})")}});
    d.request_updates(out, "locomotive", {{"L", value_of(R"({"uuid":"l"})")}});
    d.request_updates(out, "car", {{"c1", value_of("{}")}, {"c2", value_of("{}")}, {"c3", value_of("{}")}});
    d.request_updates(out, "car", {});

    // Two creations, one signal update, one locomotive update and three car updates make 7; the
    // two empty lists add none.
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0].topic, "sensor.registry.request");
    EXPECT_EQ(compact(out[0].payload),
              R"({"action":"AddMany","items":[{"a":2,"b":1},{}],"request_id":"cv-send-sensors"})");
    // Locomotive requests nest the action as an object around the items, where a sensor request
    // has the action as a string beside them. The updates below differ in the same way.
    EXPECT_EQ(compact(out[1].payload), R"({"action":{"AddMany":{"items":[{}]}},"request_id":"cv-send-locos"})");
    // The item came with its own "action":"x"; the request's "Update" takes its place, while
    // pack_id and uuid pass through.
    EXPECT_EQ(compact(out[2].payload),
              R"({"action":"Update","pack_id":"generic","request_id":"cv-update-signal-0","uuid":"u"})");
    EXPECT_EQ(compact(out[3].payload), R"({"action":{"Update":{"uuid":"l"}},"request_id":"cv-update-locomotive-0"})");
    // Each update is a request of its own, and the number in its id is its position in the list
    // given.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[4 + i].topic, "car.registry.request");
        EXPECT_EQ(compact(*out[4 + i].payload.find("request_id")), "\"cv-update-car-" + std::to_string(i) + "\"");
    }
    EXPECT_EQ(d.log, (std::vector<std::string>{"sensor: 2 to create", "locomotive: 1 to create", "signal: 1 to update",
                                               "locomotive: 1 to update", "car: 3 to update"}));
    // Pending creations keep the plan ids by item, pending updates the kind and the plan id, so an
    // answer can be traced back from its request id alone.
    EXPECT_EQ(d.pending.at("cv-send-sensors"), (std::vector<std::vector<std::string>>{{"s1"}, {"s2"}}));
    EXPECT_EQ(d.pending_updates.at("cv-update-car-2"), (std::pair<std::string, std::string>{"car", "c3"}));
    EXPECT_FALSE(d.pending.count("cv-send-cars"));
}

TEST(Requests, RampEntry) {
    struct Case {
        double run, limit;
        const char *want;
    };
    // The first three cases fit 60 mm held back from the run. 500 leaves 440: 300 for the ramp,
    // and 140 to cover before it starts. 300 leaves 240, under the limit, so the ramp starts at
    // once and there is no pre_at. 40 leaves nothing. A run that is not finite gives 0, and the
    // last case clamps both numbers to 4294967295.
    const Case cases[] = {
        {500, 300, R"({"pre_at":{"after_mm":140,"sensor":"E"},"ramp_mm":300})"},
        {300, 300, R"({"ramp_mm":240})"},
        {40, 300, R"({"ramp_mm":0})"},
        {std::numeric_limits<double>::quiet_NaN(), 300, R"({"ramp_mm":0})"},
        {std::numeric_limits<double>::infinity(), 300, R"({"ramp_mm":0})"},
        {1e12, 1e11, R"({"pre_at":{"after_mm":4294967295,"sensor":"E"},"ramp_mm":4294967295})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compact(ramp_entry("E", c.run, c.limit)), c.want) << c.run << " " << c.limit;
}

TEST(Requests, UuidsAreVersion4AndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string u = new_uuid_v4();
        ASSERT_EQ(u.size(), 36u) << u;
        EXPECT_EQ(u[14], '4') << u;
        // The variant's two top bits are 1 and 0, which leaves 8, 9, a or b for this digit.
        EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
        for (std::size_t k : {8u, 13u, 18u, 23u})
            EXPECT_EQ(u[k], '-') << u;
        // A repeated uuid would leave the set smaller than 64.
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 64u);
}

// Random bytes held back in the parent must not reach a forked child: the
// two would hand out the same uuids.
TEST(Requests, AForkedProcessMakesUuidsOfItsOwn) {
    (void)new_uuid_v4(); // the parent holds bytes for the uuids to come
    // Made before the fork so that both processes hold it; the child sends its uuid to the parent
    // this way.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child leaves by _exit: returning would have it run the remaining tests as a second copy,
    // and a plain exit could write out the parent's buffered output again. A short write becomes
    // exit code 1.
    if (child == 0) {
        const std::string u = new_uuid_v4();
        const bool written = ::write(fds[1], u.data(), u.size()) == static_cast<ssize_t>(u.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    std::string theirs(36, '\0');
    std::size_t got = 0;
    // A read may give less than was asked for, so it goes on until 36 bytes are in. With the
    // parent's own write end closed, a child that ends early gives 0 here instead of a read that
    // waits forever.
    while (got < theirs.size()) {
        const ssize_t n = ::read(fds[0], theirs.data() + got, theirs.size() - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    // Reaps the child, and makes sure that it wrote a whole uuid before the two are compared.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, 36u);
    // This is the parent's first uuid since the fork, as theirs was the child's first: bytes
    // shared across the fork would make the two equal.
    EXPECT_NE(theirs, new_uuid_v4());
}

TEST(Numbers, LocoProfileAndRampLimit) {
    LocoSpec spec;
    spec.v_max_mm_s = 200;
    spec.brake_mm_s2 = 100;
    const Value p = dispatch::loco_profile(spec);
    const Value *forward = p.find("calibration")->find("forward");
    ASSERT_EQ(forward->as_array().size(), 10u);
    // 200 mm/s is 0.72 km/h, and the expected numbers fit a factor of 87: 62.64, sent as 62.6 at
    // internal 100. A tenth of it, 6.264, is sent as 6.3 at internal 10.
    EXPECT_EQ(compact(forward->as_array()[0]), R"({"internal":10,"kmh":6.3})");
    EXPECT_EQ(compact(forward->as_array()[9]), R"({"internal":100,"kmh":62.6})");
    EXPECT_EQ(compact(*p.find("brake_compensation_mm")), R"({"forward":2,"reverse":2})");

    // A top speed that is not a number goes out as 0.
    spec.v_max_mm_s = std::numeric_limits<double>::quiet_NaN();
    const Value bad = dispatch::loco_profile(spec);
    EXPECT_EQ(compact(bad.find("calibration")->find("forward")->as_array()[0]), R"({"internal":10,"kmh":0.0})");
    EXPECT_EQ(compact(*bad.find("brake_compensation_mm")), R"({"forward":0,"reverse":0})");

    TrainsFile none;
    // Without a locomotive to reckon from, the limit is a fixed 400.
    EXPECT_EQ(ramp_limit(none), 400);
    TrainsFile one;
    one.vehicles.push_back(sim::loco_vehicle("L", 3, 200));
    // A reference into the vehicle, so the two values set below reach `one`; std::get would throw
    // if the vehicle were not a locomotive.
    auto &s = std::get<LocoSpec>(one.vehicles[0].kind);
    s.v_max_mm_s = 500;
    s.brake_mm_s2 = 100;
    EXPECT_NEAR(ramp_limit(one), 945, 1e-9);
}

// A dispatch waiting in the objects stage for two sensors and three car updates.
struct Waiting {
    Layout layout = sim::demo::layout();
    TrainsFile trains = sim::demo::trains();
    OvRegistry registry;
    Dispatch d;
    std::vector<BusRequest> out;
    Waiting() {
        d.central_id = "C";
        // The second item stands for two plan ids, so one uuid answered for it must go to both s2
        // and s3.
        d.request_add_many(out, "sensor", "cv-send-sensors", {{"s1"}, {"s2", "s3"}}, {value_of("{}"), value_of("{}")});
        // C1 comes twice and still makes two requests, so the stage waits for cv-update-car-0 to 2
        // besides the sensors.
        d.request_updates(out, "car", {{"C1", value_of("{}")}, {"C2", value_of("{}")}, {"C1", value_of("{}")}});
    }
    // Hands an answer straight to the dispatch, without a socket. Layout and trains are changed in
    // place, so answers add up from call to call; what comes back are the requests of the next
    // stage, if this answer started it.
    std::vector<BusRequest> answer(std::string_view topic, std::string_view payload) {
        return dispatch::on_bus_response(d, layout, trains, registry, topic, value_of(payload));
    }
};

TEST(Answers, CreationsRefusalsAndUpdates) {
    Waiting w;
    EXPECT_TRUE(w.d.awaits(value_of(R"({"request_id":"cv-send-sensors"})")));
    // A request id that is not a string matches nothing.
    EXPECT_FALSE(w.d.awaits(value_of(R"({"request_id":7})")));
    EXPECT_TRUE(w.answer("x", R"({"request_id":"cv-send-other"})").empty());

    // Results are matched to items by position: the first refuses s1, the second gives V to s2 and
    // s3, and the third has no item and is passed over.
    EXPECT_TRUE(w.answer("x", R"({"request_id":"cv-send-sensors","result":{"Ok":{"results":[
        {"Err":{"message":"M"}},{"Ok":{"uuid":"V"}},{"Ok":{"uuid":"extra"}}]}}})")
                    .empty());
    EXPECT_FALSE(w.layout.sections[1].ov_id);
    EXPECT_EQ(w.layout.sections[2].ov_id, std::optional<std::string>("V"));
    EXPECT_EQ(w.layout.sections[3].ov_id, std::optional<std::string>("V"));
    // One refused item marks the send but does not end it. The stage stays, as three updates are
    // still open.
    EXPECT_TRUE(w.d.refused);
    EXPECT_EQ(w.d.stage, Stage::objects);

    // An update answer without a result counts as done, which is why the log below has 2 updated
    // and 1 refused.
    w.answer("x", R"({"request_id":"cv-update-car-0"})");
    w.answer("x", R"({"request_id":"cv-update-car-1","result":{"Err":{"message":"no"}}})");
    // The last answer of the stage starts the blocks and trains.
    std::vector<BusRequest> next = w.answer("x", R"({"request_id":"cv-update-car-2","result":{"Ok":null}})");
    // The count of updates is logged once, after the last of them. The blocks are sent although s1
    // was refused; train F1 is left out because its locomotive and cars have no Orvinta id in the
    // plan.
    EXPECT_EQ(w.d.log, (std::vector<std::string>{"sensor: 2 to create", "car: 3 to update", "s1: M", "sensors: 1 made",
                                                 "C2: update refused: no", "car: 2 updated, 1 refused",
                                                 "block: 6 to create",
                                                 "train F1: not created, the Dispatcher lacks L3, C1, C2"}));
    EXPECT_EQ(w.d.stage, Stage::blocks_and_trains);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.front().topic, "block.registry.request");
}

TEST(Answers, WholeRefusalEndsButLateAnswersAreStillStored) {
    Waiting w;
    w.answer("x", R"({"request_id":"cv-update-car-0","result":{"Err":{"message":"M"}}})");
    EXPECT_EQ(w.d.stage, Stage::objects); // an update refusal does not end the send
    w.answer("x", R"({"request_id":"cv-update-car-1"})");
    w.answer("x", R"({"request_id":"cv-update-car-2"})");
    EXPECT_TRUE(w.d.refused); // but it is not a clean one
    Waiting v;
    // Added so that one whole request can be refused while the sensors and cars are still open.
    v.d.request_add_many(v.out, "signal", "cv-send-signals", {{"sig"}}, {value_of("{}")});
    // Here Err stands in place of the whole result, not inside the list of results, and that ends
    // the send at once.
    EXPECT_TRUE(v.answer("x", R"({"request_id":"cv-send-signals","result":{"Err":{"message":"M"}}})").empty());
    EXPECT_EQ(v.d.log.back(), "cv-send-signals: refused: M");
    EXPECT_EQ(v.d.stage, Stage::finished);
    v.answer("x", R"({"request_id":"cv-update-car-0"})");
    v.answer("x", R"({"request_id":"cv-update-car-1"})");
    // The send is over, but Orvinta has made the sensor, so its uuid is still stored. One result
    // for two items leaves the second without an id.
    EXPECT_TRUE(
        v.answer("x", R"({"request_id":"cv-send-sensors","result":{"Ok":{"results":[{"Ok":{"uuid":"U"}}]}}})")
            .empty());
    // This empties what was pending, which in a running send would start the next stage; a
    // finished one stays finished.
    v.answer("x", R"({"request_id":"cv-update-car-2"})");
    EXPECT_EQ(v.layout.sections[1].ov_id, std::optional<std::string>("U"));
    EXPECT_EQ(v.d.stage, Stage::finished);
}

TEST(Answers, DrawingAndRoutes) {
    Waiting w;
    // Goes straight to the drawing stage. The sensors and cars from the constructor have to go, or
    // the stage would still be waiting for them.
    w.d.pending.clear();
    w.d.pending_updates.clear();
    w.d.stage = Stage::drawing;
    // There are no plan ids to store for the drawing; the entry is there so that the answer is
    // awaited.
    w.d.pending["cv-send-plan"] = {};
    std::vector<BusRequest> next =
        w.answer("t", R"({"request_id":"cv-send-plan","result":{"Ok":{"placement_ids":["a","b","c"]}}})");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].topic, "route_generator.generate");
    EXPECT_EQ(compact(next[0].payload), R"({"request_id":"cv-send-routes"})");
    EXPECT_EQ(w.d.stage, Stage::routes);
    // The routes answer counts only with its own topic.
    EXPECT_TRUE(w.answer("route_generator.generated", R"({"request_id":"cv-send-other","added":4})").empty());
    // The routes answer has its counts at the top level, without a result around them. A problem
    // without block or message is still logged, with both left blank.
    w.answer("route_generator.generated", R"({"request_id":"cv-send-routes","added":4,"kept":2,
        "problems":[{"block":"b3","message":"M"},{}]})");
    EXPECT_EQ(w.d.stage, Stage::finished);
    // The constructor has logged lines of its own, so the end of the log is compared.
    const std::vector<std::string> tail(w.d.log.end() - 4, w.d.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"drawing: 3 placements on panel \"Corvane\"", "routes: 4 made, 2 kept",
                                              "route problem b3: M", "route problem : "}));

    Waiting odd;
    odd.d.pending["cv-send-routes"] = {};
    // Neither -1 nor 2.5 is a whole count from 0 up, so each is taken as 0.
    odd.answer("route_generator.generated", R"({"request_id":"cv-send-routes","added":-1,"kept":2.5})");
    EXPECT_EQ(odd.d.log.back(), "routes: 0 made, 0 kept");
}

TEST(Send, RefusalsAndWhatIsAlreadyThere) {
    Layout l = sim::demo::layout();
    TrainsFile t = sim::demo::trains();
    // The central is known by its system "corvane", and the locomotive matches the demo's by
    // address 3. The JSON goes in both as it stands and as the parsed registry.
    const Value regs = value_of(R"({"interfaces":[{"uuid":"C","system":"corvane"}],
        "panels":[{"id":"P","name":"Corvane"}],
        "sensors":[{"uuid":"K","name":"s0"}],
        "locomotives":[{"uuid":"LOCO","name":"L3","address":3}]})");
    OvRegistry r = OvRegistry::from_json(regs);
    l.sections[0].ov_id = "K";

    auto no_central = dispatch::send(l, t, OvRegistry{}, value_of("{}"), false);
    ASSERT_FALSE(no_central.ok());
    EXPECT_EQ(no_central.error(), "Orvinta has no Corvane Simulator central (connect it first)");
    // The panel stands in the way only of a drawing: the same call without one succeeds below.
    auto panel = dispatch::send(l, t, r, regs, true);
    ASSERT_FALSE(panel.ok());
    EXPECT_EQ(panel.error(), "Orvinta has a panel \"Corvane\" already: delete it there to draw it again");
    // Adopting the locomotive writes to the trains, so it has to come after the checks that can
    // refuse.
    EXPECT_FALSE(std::get<LocoSpec>(t.vehicles[0].kind).ov_id); // a refusal changes nothing

    auto ok = dispatch::send(l, t, r, regs, false);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->dispatch.panel_id, "P");
    // The loco Orvinta has at the same address is adopted and updated, not created.
    EXPECT_EQ(std::get<LocoSpec>(t.vehicles[0].kind).ov_id, std::optional<std::string>("LOCO"));
    // Five of the demo's six sensors are left to create.
    EXPECT_EQ(ok->dispatch.pending.at("cv-send-sensors").size(), 5u); // s0 is Orvinta's already
    EXPECT_FALSE(ok->dispatch.pending.count("cv-send-locos"));
    // With its adopted uuid the locomotive counts as Orvinta's own, so it goes out as an update.
    EXPECT_TRUE(ok->dispatch.pending.count("cv-update-locomotive-0"));
}

} // namespace
} // namespace cv::ov
