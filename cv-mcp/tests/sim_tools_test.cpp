// The simulator tools against a scripted server.
#include <gtest/gtest.h>

#include "fake_editor.hpp"

namespace cv::mcp {
namespace {

using test::FakeEditor;

// The blocks cover the ways a status can arrive: under "status", under "state" (B5), under both
// with different values (B6), or not at all (B3). The train's "extra" is a key that the overview
// must not copy.
const char *kState = R"({"layout":"demo","time_ms":100,"running":true,"time_factor":1.0,"power":true,
  "clients":1,"pause_on_observer":{"enabled":false,"kinds":[]},"paused_by":null,"event_count":3,
  "trains":[{"id":"ICE","address":3,"speed_mm_s":10.5,"motion":"forward","throttle":40,"blocks":["B1"],"front":"e1","extra":1}],
  "blocks":[{"id":"B1","status":"occupied","trains_inside":["ICE"]},{"id":"B2","status":"free"},{"id":"B3"},
            {"id":"B4","status":"undetected_train","trains_inside":[]},
            {"id":"B5","state":"free"},{"id":"B6","state":"occupied","status":"free","trains_inside":["ICE"]}],
  "turnouts":[],"active_sensors":[5]})";

TEST(SimTools, SimStatePicksThePartAskedFor) {
    FakeEditor f;
    // The server's data for a "state" query. It has neither cars nor turnouts, so the cases below
    // show what a missing part gives.
    f.answers["state"] = R"({"trains":[1],"active_sensors":[5]})";
    // Missing cars give an empty list, but missing turnouts give null. "sensors" reads the key
    // "active_sensors". A part that is not a string, or arguments that are not an object, count as
    // no part named and give the whole state.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"part":"cars"})", "[]"},
        {R"({"part":"turnouts"})", "null"},
        {R"({"part":"trains"})", "[1]"},
        {R"({"part":"sensors"})", "[5]"},
        {R"({"part":"all"})", R"({"active_sensors":[5],"trains":[1]})"},
        {R"({"part":3})", R"({"active_sensors":[5],"trains":[1]})"},
        {"[]", R"({"active_sensors":[5],"trains":[1]})"},
    };
    for (const auto &[args, want] : cases) {
        auto r = f.call("sim_state", args);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(compact(*r), want) << args;
    }
    // A part it does not know names the ones it does.
    EXPECT_EQ(f.call("sim_state", R"({"part":"signals"})").error(),
              R"(part must be one of "all", "trains", "blocks", "turnouts", "sensors", "cars"; "signals" is none of them)");
}

TEST(SimTools, OverviewCopiesTrainsAndTheBlocksThatAreNotFree) {
    FakeEditor f;
    f.answers["state"] = kState;
    // The plain Sensor event must be filtered out; of the two, only the Collision is expected in
    // the overview.
    f.answers["log"] = R"({"total":3,"from":0,"events":[{"kind":"Sensor"},{"kind":"Collision","t_ms":5}]})";
    auto r = f.call("overview");
    ASSERT_TRUE(r.ok()) << r.error();
    // An assertion and not an expectation, since the next line dereferences the pointer.
    ASSERT_NE(r->find("simulator"), nullptr) << compact(*r);
    const json::Value &sim = *r->find("simulator");
    EXPECT_EQ(compact(*sim.find("trains")),
              R"([{"address":3,"blocks":["B1"],"front":"e1","id":"ICE","motion":"forward","speed_mm_s":10.5,"throttle":40}])");
    // B2 and B5 are free and left out. B6 says "free" under "status" but "occupied" under "state",
    // and "state" wins. B3 has neither, so it is listed with nulls: an unknown status does not
    // count as free. "trains_inside" becomes "trains".
    EXPECT_EQ(compact(*sim.find("blocks_not_free")),
              R"([{"id":"B1","status":"occupied","trains":["ICE"]},{"id":"B3","status":null,"trains":null},)"
              R"({"id":"B4","status":"undetected_train","trains":[]},{"id":"B6","status":"occupied","trains":["ICE"]}])");
    EXPECT_EQ(sim.find("address")->as_string(), f.sim.address());
    EXPECT_EQ(compact(*r->find("recent_observer_events")), R"([{"kind":"Collision","t_ms":5}])");
    // The plan summary needs the editor's plan query, which this server
    // does not answer: the key is left out.
    EXPECT_EQ(r->find("plan"), nullptr);
    EXPECT_EQ(r->find("guide")->as_string(), kGuide);

    f.answers["state"] = R"({"layout":"x"})";
    auto bare = f.call("overview");
    // Without trains in the state the key stays, as null, so it can be told from an empty list.
    EXPECT_TRUE(bare->find("simulator")->find("trains")->is_null());
}

TEST(SimTools, SimControlActionsAndTheirMessages) {
    FakeEditor f;
    f.answers["state"] = kState;
    // Left the tool's arguments, right the action as sent. Zero ticks is the smallest step
    // allowed, the factor 2 goes out as 2.0, "enabled" defaults to true, and the 3 among the kinds
    // is dropped because it is not a string.
    const std::pair<const char *, const char *> sent[] = {
        {R"({"action":"step","ticks":0})", R"({"action":"step","ticks":0})"},
        {R"({"action":"time_factor","factor":2})", R"({"action":"time_factor","factor":2.0})"},
        {R"({"action":"pause_on_observer"})", R"({"action":"pause_on_observer","enabled":true,"kinds":[]})"},
        {R"({"action":"pause_on_observer","enabled":false,"kinds":["Short",3]})",
         R"({"action":"pause_on_observer","enabled":false,"kinds":["Short"]})"},
        {R"({"action":"play"})", R"({"action":"play"})"},
    };
    for (const auto &[args, action] : sent) {
        auto r = f.call("sim_control", args);
        ASSERT_TRUE(r.ok()) << r.error();
        // The server is shared by all rounds, so the latest line is the one this call sent.
        EXPECT_EQ(f.sent_lines("SimControl").back(), fmt::format(R"({{"type":"SimControl","action":{}}})", action));
        // The result is read from the server's state and not worked out from the request: the
        // factor still shows 1.0 after 2 was sent, because the scripted state does not change.
        EXPECT_EQ(compact(*r),
                  R"({"pause_on_observer":{"enabled":false,"kinds":[]},"paused_by":null,"running":true,"time_factor":1.0,"time_ms":100})");
    }
    // Compared again after the refusals; an equal count shows that none of them reached the
    // server.
    std::size_t before = f.sent_lines("SimControl").size();
    // What it cannot read it refuses, naming the argument and what it takes.
    const std::pair<const char *, const char *> refused[] = {
        {R"({"action":"step","ticks":-5})",
         "ticks was -5, not a whole number of 0 or more: the simulation did not step"},
        {R"({"action":"step","ticks":2.5})",
         "ticks was 2.5, not a whole number of 0 or more: the simulation did not step"},
        {R"({"action":"time_factor","factor":"2"})", "factor is required (factor was a string, not a number)"},
        {R"({"action":"Play"})",
         R"(action must be one of "pause", "play", "step", "time_factor", "pause_on_observer"; "Play" is none of them)"},
        {"{}",
         R"(action is required (one of "pause", "play", "step", "time_factor", "pause_on_observer"))"},
        {R"({"action":"pause_on_observer","kinds":["Colision"]})",
         "no event is of the kind Colision; the kinds: Command, Sensor, TurnoutMoved, AccessoryState, Power, "
         "Placed, Ignored, Uncoupled, Coupled, Collision, RunThrough, Overrun, TwoTrainsInBlock, "
         "UndetectedInBlock, TurnoutMovedUnderTrain, Stalled, Short, TableMoved, TableMovedUnderTrain, "
         "ContactLost, ContactRegained, CarTrigger, CarLostGuide"},
    };
    // Action names are matched with their letter case, so "Play" is refused. An unknown kind given
    // as a string is refused by name, while the non-string 3 above was just dropped.
    for (const auto &[args, error] : refused)
        EXPECT_EQ(f.call("sim_control", args).error(), error) << args;
    EXPECT_EQ(f.sent_lines("SimControl").size(), before);
}

TEST(SimTools, RefusalsOfPlaceTestModeAndPush) {
    FakeEditor f;
    // An "error" that is a string makes the tool call fail with that text.
    f.answers["place"] = R"({"error":"train, block and facing are required"})";
    // Here "error" is an object beside other data, so it is not taken for a failure and the whole
    // answer is passed on as the result.
    f.answers["push"] = R"({"error":{"code":1},"pushed":[]})";
    f.answers["test_mode"] = R"({"enabled":true})";
    // What the schema requires is refused here; what the server refuses, there.
    EXPECT_EQ(f.call("sim_place_train", R"({"train":"ICE"})").error(),
              "block (a string) and facing (a string) are required");
    // Nothing was sent, so the message above came from the tool's own check of the arguments.
    EXPECT_TRUE(f.sent_lines("Query").empty());
    // All three arguments are present this time, so the call reaches the server and its words come
    // back unchanged.
    EXPECT_EQ(f.call("sim_place_train", R"({"train":"ICE","block":"B9","facing":"A"})").error(),
              "train, block and facing are required");
    // The arguments travel under "args" with sorted keys: "train" was given first and is sent
    // last.
    EXPECT_EQ(
        f.sent_lines("Query").back(),
        R"({"type":"Query","what":"place","args":{"block":"B9","facing":"A","train":"ICE"}})");
    EXPECT_EQ(compact(*f.call("sim_push_train")), R"({"error":{"code":1},"pushed":[]})");
    EXPECT_EQ(compact(*f.call("sim_test_mode", R"({"enabled":true})")), R"({"enabled":true})");
}

// The total of 120 is larger than the seven events listed, so a total counted from the list would
// be noticed. The Command keeps its address one level down, inside "command".
const char *kLog = R"({"total":120,"from":0,"events":[
  {"kind":"Sensor","address":3},{"kind":"Command","command":{"type":"LocoSpeed","address":3}},
  {"kind":"Collision"},{"kind":"ContactLost"},{"kind":"Sensor","address":4},{"kind":"CarLostGuide"},
  {"kind":"Short"}]})";

TEST(SimTools, SimEventsFiltersAndPages) {
    FakeEditor f;
    f.answers["log"] = kLog;
    struct Case {
        const char *args;
        const char *query;
        const char *kinds; // the kinds of the events returned, in order
    };
    // Without a filter or "since", the limit sent is "last", 60 by default. With either, 5000
    // events are fetched and cut afterwards. "last" alone keeps the newest two, but with "since"
    // the first two from there, so that a reader can page forward. Address 3 also finds the one
    // inside the Command. Filters combine: a Sensor is no observer event, so asking for both gives
    // nothing.
    const Case cases[] = {
        {"{}", R"({"type":"Query","what":"log","limit":60})", "Sensor Command Collision ContactLost Sensor CarLostGuide Short"},
        {R"({"last":2})", R"({"type":"Query","what":"log","limit":2})", "CarLostGuide Short"},
        {R"({"since":100,"last":2})", R"({"type":"Query","what":"log","since":100,"limit":5000})", "Sensor Command"},
        {R"({"observer_only":true})", R"({"type":"Query","what":"log","limit":5000})", "Collision CarLostGuide Short"},
        {R"({"kinds":["Sensor"],"observer_only":true})", R"({"type":"Query","what":"log","limit":5000})", ""},
        {R"({"address":3})", R"({"type":"Query","what":"log","limit":5000})", "Sensor Command"},
        {R"({"last":0})", R"({"type":"Query","what":"log","limit":0})", ""},
    };
    for (const auto &c : cases) {
        auto r = f.call("sim_events", c.args);
        ASSERT_TRUE(r.ok()) << r.error();
        // The scripted server sends all seven events whatever the limit, so the shorter lists
        // below show that the tool does its own cutting.
        EXPECT_EQ(f.sent_lines("Query").back(), c.query) << c.args;
        std::string kinds;
        for (const json::Value &e : r->find("events")->as_array())
            kinds += (kinds.empty() ? "" : " ") + e.find("kind")->as_string();
        EXPECT_EQ(kinds, c.kinds) << c.args;
        // "returned" counts what is left after filtering and cutting, while the total is the
        // server's own number.
        EXPECT_EQ(r->find("returned")->as_uint(), r->find("events")->as_array().size());
        EXPECT_EQ(r->find("total_events")->as_uint(), 120u);
    }
}

// The simulator holds only its latest events; how many it let go comes
// through, and nothing is said while it let none go.
TEST(SimTools, SimEventsSaysHowManyEventsWereLetGo) {
    FakeEditor f;
    // Events 0 to 899 are gone, so asking from 0 can only bring those from 900 on.
    f.answers["log"] = R"({"total":1000,"from":900,"dropped":900,"events":[{"kind":"Sensor","index":900}]})";
    auto r = f.call("sim_events", R"({"since":0})");
    ASSERT_TRUE(r.ok()) << r.error();
    // "dropped" is passed on, but "from" is not.
    EXPECT_EQ(compact(*r), R"({"dropped":900,"events":[{"index":900,"kind":"Sensor"}],"returned":1,"total_events":1000})");
    f.answers["log"] = kLog;
    auto all = f.call("sim_events");
    ASSERT_TRUE(all.ok()) << all.error();
    // The key is left out altogether, not set to 0, when the log does not have it.
    EXPECT_EQ(all->find("dropped"), nullptr);
}

TEST(SimTools, SimWaitOnAPausedSimulationAnswersAtOnce) {
    FakeEditor f;
    f.answers["state"] = R"({"running":false,"time_ms":5,"event_count":2})";
    auto r = f.call("sim_wait");
    ASSERT_TRUE(r.ok()) << r.error();
    // The two pause keys are missing from the scripted state and appear as null in the result.
    EXPECT_EQ(compact(*r), R"({"matched":false,"reason":"the simulation is paused; call sim_control play first",)"
                           R"("simulation":{"pause_on_observer":null,"paused_by":null,"running":false,"time_ms":5}})");
    // The one query is for the state; a paused simulation makes no events, so the log is not
    // asked.
    EXPECT_TRUE(f.sent_lines("Query").size() == 1);
}

TEST(SimTools, SimWaitLooksFromTheEventCountOnAndTimesOut) {
    FakeEditor f;
    // The event count is the starting point of the wait: with 7 events so far, the log is asked
    // from 7 on, and older events cannot match.
    f.answers["state"] = R"({"running":true,"time_ms":5,"event_count":7})";
    f.answers["log"] = R"({"total":7,"events":[{"kind":"Sensor"}]})";
    // A timeout of 0 still looks at the log once. The Sensor event it finds is not a match by
    // default, so the wait ends with "timeout".
    auto r = f.call("sim_wait", R"({"timeout_s":0})");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->find("reason")->as_string(), "timeout");
    EXPECT_FALSE(r->find("matched")->as_bool());
    // Query 0 was for the state, query 1 is the first look at the log.
    EXPECT_EQ(f.sent_lines("Query")[1], R"({"type":"Query","what":"log","since":7,"limit":5000})");

    // The Collision ends the wait at the first look. The Sensor beside it is left out of the
    // events reported.
    f.answers["log"] = R"({"total":8,"events":[{"kind":"Sensor"},{"kind":"Collision"}]})";
    auto hit = f.call("sim_wait");
    ASSERT_TRUE(hit.ok()) << hit.error();
    EXPECT_TRUE(hit->find("matched")->as_bool());
    EXPECT_EQ(compact(*hit->find("events")), R"([{"kind":"Collision"}])");
    // A reason is given only when nothing matched.
    EXPECT_EQ(hit->find("reason"), nullptr);
}

} // namespace
} // namespace cv::mcp
