// The simulator client against a scripted server on loopback.
#include "sim.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "cv/json/parse.hpp"
#include "json_util.hpp"
#include "scripted_server.hpp"

#include <fmt/format.h>
#include <thread>

namespace cv::mcp {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::ScriptedServer;

// Short limits: the waits are the behaviour under test, not their length.
Limits quick() {
    // Several tests let these waits run out in full. The 300 ms of query, edit and history also
    // appears further down, as the lower bound in AQueryWithoutAnswerTimesOut and as 0.3 in the
    // busy texts, so a change here has to be made there too.
    Limits l;
    l.query = 300ms;
    l.long_query = 600ms;
    l.edit = 300ms;
    l.history = 300ms;
    l.dispatcher = 300ms;
    l.control = 100ms;
    l.probe = 200ms;
    return l;
}

// A line that is not JSON becomes a default-made value, so the handlers can look up members
// without checking the parse first.
json::Value parsed(const std::string &line) {
    auto v = json::parse(line);
    return v.ok() ? *v : json::Value();
}

// A missing or non-string "type" gives "", which equals none of the names the handlers compare
// with.
std::string type_of(const std::string &line) {
    json::Value v = parsed(line);
    json::Value t = member_or_null(v, "type");
    return t.is_string() ? t.as_string() : "";
}

// Compared as a whole string, so the order of the keys and the lack of spaces count as much as the
// values.
const std::string kHello = R"({"type":"Hello","client":"cv-mcp","version":1,"role":"editor"})";

TEST(SimClient, GreetsThenSendsTheQueryAndSkipsOtherAnswers) {
    // The handler gets the connection's number and one line; an empty Reply sends nothing. Hello
    // stays unanswered here, so the client must send its query without waiting for a Welcome.
    ScriptedServer srv([](int, const std::string &line) {
        if (type_of(line) != "Query")
            return Reply{};
        // Four lines must be passed over before the fifth is taken: the greeting, a result for
        // "log" instead of "state", a frame, and an Error, which does not end a query. The fifth
        // ends in a carriage return that must not spoil its parsing.
        return Reply{{R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"x"})",
                      R"({"type":"QueryResult","what":"log","data":1})",
                      R"({"type":"Frame","sim_time_ms":1,"running":true,"time_factor":1,"power":true,"trains":[],"turnouts":[],"occupied":[]})",
                      R"({"type":"Error","message":"not for a query"})",
                      "{\"type\":\"QueryResult\",\"what\":\"state\",\"data\":{\"b\":1,\"a\":2}}\r"}};
    });
    SimClient c(srv.address(), quick());
    auto r = c.query("state", std::nullopt, std::nullopt, json::Value());
    ASSERT_TRUE(r.ok()) << r.error();
    // The server sent "b" before "a"; the compact text has the keys sorted, so expected texts are
    // written in sorted order.
    EXPECT_EQ(compact(*r), R"({"a":2,"b":1})");
    auto got = srv.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(0, kHello));
    // The two absent options and the null arguments must leave no key behind in the line.
    EXPECT_EQ(got[1], std::make_pair(0, std::string(R"({"type":"Query","what":"state"})")));
}

TEST(SimClient, AQueryWithoutAnswerTimesOut) {
    ScriptedServer srv([](int, const std::string &) { return Reply{}; });
    SimClient c(srv.address(), quick());
    auto t0 = std::chrono::steady_clock::now();
    auto r = c.query("state", std::nullopt, std::nullopt, json::Value());
    ASSERT_FALSE(r.ok());
    // This server never greeted the client, so the error is the plain timeout and not one of the
    // busy texts.
    EXPECT_EQ(r.error(), kQueryTimeout);
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
    // These are the default limits, which the other checks in this test do not touch because they
    // run with quick().
    EXPECT_EQ(Limits{}.query, 5s);
    EXPECT_EQ(Limits{}.long_query, 60s);
}

TEST(SimClient, AQueryIsSentAgainOnceOnANewConnection) {
    // The first connection closes on its first query; the second answers.
    ScriptedServer srv([](int conn, const std::string &line) {
        if (type_of(line) != "Query")
            return Reply{};
        // Connections count from 0. The second field of Reply closes the connection, here with no
        // line sent before it.
        if (conn == 0)
            return Reply{{}, true};
        return Reply{{R"({"type":"QueryResult","what":"state","data":7})"}};
    });
    SimClient c(srv.address(), quick());
    auto r = c.query("state", std::nullopt, std::nullopt, json::Value());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(compact(*r), "7");
    auto got = srv.received();
    // Hello and Query on connection 0, then both again on connection 1: a new connection is
    // greeted before the query is repeated.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2], std::make_pair(1, kHello));
    // The repeated query must be the same text, byte for byte; its connection differs, so only the
    // second halves are compared.
    EXPECT_EQ(got[3].second, got[1].second);
}

TEST(SimClient, ALinkLostTwiceFailsAQuery) {
    ScriptedServer srv([](int, const std::string &line) { return Reply{{}, type_of(line) == "Query"}; });
    SimClient c(srv.address(), quick());
    auto r = c.query("state", std::nullopt, std::nullopt, json::Value());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kLost);
    // The first attempt and one repeat; a third connection would mean that the client keeps
    // trying.
    EXPECT_EQ(srv.connections(), 2);
}

TEST(SimClient, AnEditIsSentOnceWhenTheLinkIsLost) {
    ScriptedServer srv([](int, const std::string &line) { return Reply{{}, type_of(line) == "Edit"}; });
    SimClient c(srv.address(), quick());
    auto r = c.edit(obj({{"op", "delete"}}), false);
    ASSERT_FALSE(r.ok());
    // Unlike a query, an edit may have changed the plan before the link broke, so it is not
    // repeated and the error leaves open whether it was done.
    EXPECT_EQ(r.error(), kLostMaybeDone);
    // This call makes the client talk to the server again, so an edit held back for resending
    // would show up in the received lines. It fails because the handler has no answer for
    // "History".
    auto h = c.history("undo");
    ASSERT_FALSE(h.ok());
    int edits = 0;
    for (const auto &[conn, line] : srv.received())
        edits += type_of(line) == "Edit";
    EXPECT_EQ(edits, 1);
}

TEST(SimClient, AConnectionClosedBetweenRequestsIsOpenedAgainForAnEdit) {
    ScriptedServer srv([](int conn, const std::string &line) {
        // The answer is sent and then the connection closed, so the query succeeds and the client
        // is left holding a dead link.
        if (type_of(line) == "Query" && conn == 0)
            return Reply{{R"({"type":"QueryResult","what":"state","data":1})"}, true};
        if (type_of(line) == "Edit") {
            // The client chooses the id, so the handler has to read it from the line and give the
            // same one back.
            auto id = member_or_null(parsed(line), "request_id").as_uint();
            return Reply{{fmt::format(R"({{"type":"EditResult","request_id":{},"ok":true,"result":"done"}})", id)}};
        }
        return Reply{};
    });
    SimClient c(srv.address(), quick());
    ASSERT_TRUE(c.query("state", std::nullopt, std::nullopt, json::Value()).ok());
    // Gives the close time to reach the client before the edit. An edit written to a link that
    // breaks afterwards would end as in the test above, with kLostMaybeDone.
    std::this_thread::sleep_for(50ms);
    auto r = c.edit(obj({{"op", "x"}}), true);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(compact(*r), "\"done\"");
}

TEST(SimClient, AnEditWaitsForItsOwnIdAndEndsAtAnError) {
    // The handler writes this through its reference capture, so it is declared before the server
    // and outlives it.
    std::uint64_t seen = 0;
    ScriptedServer srv([&](int, const std::string &line) {
        json::Value v = parsed(line);
        if (type_of(line) == "Edit") {
            seen = member_or_null(v, "request_id").as_uint();
            // Results without an id or with a foreign one (for id 1, that is 101) must be skipped.
            // Both say ok, so taking either would make the edit succeed; only the third, with the
            // edit's own id, carries the refusal.
            return Reply{{R"({"type":"EditResult","ok":true,"result":"no id"})",
                          fmt::format(R"({{"type":"EditResult","request_id":{},"ok":true,"result":"other"}})", seen + 100),
                          fmt::format(R"({{"type":"EditResult","request_id":{},"ok":false,"message":"t3 is locked"}})", seen)}};
        }
        // An Error has no request id, yet it ends the waiting step, whereas a query skips it.
        if (type_of(line) == "History")
            return Reply{{R"({"type":"Error","message":"History is for editors"})"}};
        return Reply{};
    });
    SimClient c(srv.address(), quick());
    auto r = c.edit(obj({{"op", "x"}}), false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "t3 is locked");
    auto h = c.history("undo");
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error(), "History is for editors");
    // Ids come from one counter: the history step took the next one.
    auto lines = srv.received();
    EXPECT_EQ(member_or_null(parsed(lines.back().second), "request_id").as_uint(), seen + 1);
    EXPECT_EQ(lines[1].second.find(R"("propose":false,"request_id":)"), lines[1].second.find("\"propose\""));
}

// A server that could not send an edit's reply for its size did the edit:
// it is told as done, with the server's words, so that it is not sent again.
TEST(SimClient, AnEditWhoseReplyWasTooLargeIsToldAsDone) {
    const std::string too_large = "reply too large: 25166045 bytes, the limit is 16777216";
    ScriptedServer srv([&](int, const std::string &line) {
        if (type_of(line) == "Edit" || type_of(line) == "History")
            return Reply{{R"({"type":"Error","message":")" + too_large + "\"}"}};
        return Reply{};
    });
    SimClient c(srv.address(), quick());
    // A braced list is evaluated from left to right, so the edit is finished before the history
    // step starts. The same Error must count as success for both, unlike the "History is for
    // editors" one above.
    for (auto r : {c.edit(obj({{"op", "move"}}), false), c.history("undo")}) {
        ASSERT_TRUE(r.ok()) << r.error();
        json::Value warnings = member_or_null(*r, "warnings");
        ASSERT_TRUE(warnings.is_array() && warnings.as_array().size() == 1u);
        EXPECT_EQ(warnings.as_array()[0].as_string(),
                  "this was carried out, but the server could not send its report (" + too_large +
                      R"(): ask for "open_ends" or "problems" to see the plan as it stands)");
    }
}

TEST(SimClient, TimeOutsOfEditsAndControls) {
    ScriptedServer srv([](int, const std::string &line) {
        if (line.find("\"pause\"") != std::string::npos)
            return Reply{{R"({"type":"Error","message":"SimControl is for viewers"})"}};
        return Reply{};
    });
    SimClient c(srv.address(), quick());
    auto e = c.edit(obj({{"op", "x"}}), false);
    ASSERT_FALSE(e.ok());
    // A timed-out edit carries the extra warning that it may still apply; the history step below
    // gets the bare timeout.
    EXPECT_EQ(e.error(), std::string(kEditorTimeout) + std::string(kEditMayApply));
    auto h = c.history("redo");
    EXPECT_EQ(h.error(), kEditorTimeout);
    // Silence is success for a control: it waits its 100 ms for an Error and takes none as
    // consent. The Pause below fails because its Error arrives in that time.
    EXPECT_TRUE(c.control(protocol::act::Play{}).ok());
    auto p = c.control(protocol::act::Pause{});
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error(), "SimControl is for viewers");
}

// A server that greeted the client and is silent on a request says by its
// answer to a "state" query whether it still takes requests.
TEST(SimClient, ASilentEditorThatGreetedIsToldBusy) {
    constexpr const char *kWelcome =
        R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"x"})";
    // The number is the wait in seconds, 300 ms giving 0.3. This text is expected when the "state"
    // query is answered, the next one when that stays silent too.
    const std::string working = fmt::format(fmt::runtime(kBusyWithRequest), 0.3);
    const std::string held = fmt::format(fmt::runtime(kBusyHeld), 0.3);
    struct Case {
        bool answers_state;
        std::function<Result<json::Value>(SimClient &)> ask;
        std::string error;
    };
    const std::vector<Case> cases{
        {true, [](SimClient &c) { return c.query("render", std::nullopt, std::nullopt, json::Value()); }, working},
        {false, [](SimClient &c) { return c.query("render", std::nullopt, std::nullopt, json::Value()); }, held},
        {false, [](SimClient &c) { return c.query("state", std::nullopt, std::nullopt, json::Value()); }, held},
        {true, [](SimClient &c) { return c.edit(obj({{"op", "x"}}), false); }, working + std::string(kEditMayApply)},
        {false, [](SimClient &c) { return c.history("undo"); }, held},
    };
    // Each case has a server and a client of its own, so no greeting or open link carries over
    // from the case before.
    for (const Case &k : cases) {
        bool greeted = false;
        ScriptedServer srv([&](int, const std::string &line) {
            Reply r;
            // exchange returns the old value, so the Welcome goes out with the first line received
            // and not again.
            if (!std::exchange(greeted, true))
                r.lines.push_back(kWelcome);
            // The whole line is matched, so the client's check must be a plain "state" query
            // without options. The "render" query and the edit never match and stay unanswered.
            if (k.answers_state && line == R"({"type":"Query","what":"state"})")
                r.lines.push_back(R"({"type":"QueryResult","what":"state","data":{}})");
            return r;
        });
        // The first request has the greeting come; the second is the case.
        SimClient c(srv.address(), quick());
        (void)c.control(protocol::act::Play{});
        auto r = k.ask(c);
        ASSERT_FALSE(r.ok()) << k.error;
        EXPECT_EQ(r.error(), k.error);
        // The busy texts must be recognised with any number in them and also with the edit warning
        // appended.
        EXPECT_TRUE(says_busy(r.error()));
    }
    EXPECT_FALSE(says_busy(kQueryTimeout));
    EXPECT_EQ(fmt::format(fmt::runtime(kBusyHeld), 5.0),
              "the editor is busy: it has taken no request for 5 s (a dialog or a long task is holding "
              "it): try again when it answers.");
}

TEST(SimClient, NoServerMeansCannotReachEachTime) {
    // Relies on nothing listening on port 1 of the loopback address.
    std::string addr = "127.0.0.1:1";
    SimClient c(addr, quick());
    // The second round shows that a failed connection leaves the client able to try again and
    // report the same way.
    for (int i = 0; i < 2; ++i) {
        auto r = c.query("state", std::nullopt, std::nullopt, json::Value());
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().starts_with("cannot reach the simulator at 127.0.0.1:1: ")) << r.error();
    }
}

TEST(SimClient, ALineOverTheLimitIsDroppedAndTheNextOneRead) {
    // The filler alone is 10 bytes over the limit, before the JSON around it is counted.
    const std::string big(kMaxLineBytes + 10, 'x');
    ScriptedServer srv([&](int, const std::string &line) {
        if (type_of(line) != "Query")
            return Reply{};
        // The long line is a proper answer to this query, so reading it would return the filler.
        // Getting 2 shows that it was dropped up to its line end and that reading went on at the
        // right place.
        return Reply{{R"({"type":"QueryResult","what":"state","data":")" + big + "\"}",
                      R"({"type":"QueryResult","what":"state","data":2})"}};
    });
    SimClient c(srv.address()); // 64 MiB take a while to pass

    auto r = c.query("state", std::nullopt, std::nullopt, json::Value());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(compact(*r), "2");
}

} // namespace
} // namespace cv::mcp
