// A long tool call in the real program: ping is answered meanwhile, a
// cancellation ends the call without an answer, and progress is reported.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "mcp_calls.hpp"
#include "scripted_server.hpp"

#include <memory>
#include <thread>
#include <vector>

namespace cv::mcp {
namespace {

using namespace std::chrono_literals;
using test::Reply;

// A simulation that runs and never logs an event.
test::ScriptedServer quiet_sim() {
    return test::ScriptedServer([](int, const std::string &line) {
        if (line.find("\"what\":\"state\"") != std::string::npos)
            return Reply{{R"({"type":"QueryResult","what":"state","data":{"running":true,"event_count":4}})"}};
        if (line.find("\"what\":\"log\"") != std::string::npos)
            return Reply{{R"({"type":"QueryResult","what":"log","data":{"total":4,"events":[]}})"}};
        return Reply{};
    });
}

TEST(LongCall, PingIsAnsweredAndCancelEndsTheWaitWithoutAnswer) {
    auto sim = quiet_sim();
    test::McpProcess p({"--sim", sim.address()});
    p.send(test::call_line(1, "sim_wait", R"({"timeout_s":60})"));
    std::this_thread::sleep_for(300ms);
    p.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    EXPECT_EQ(p.line(5s), R"({"id":2,"jsonrpc":"2.0","result":{}})");
    // A call waiting behind the running one can be cancelled too; one of
    // an unknown request changes nothing.
    p.send(test::call_line(5, "sim_state"));
    p.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})");
    p.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":9}})");
    p.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1,"reason":"user"}})");
    p.send(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
    // The next line is the ping's: the cancelled calls have no answer.
    EXPECT_EQ(p.line(5s), R"({"id":3,"jsonrpc":"2.0","result":{}})");
    p.close_input();
    EXPECT_EQ(p.rest(), "");
    EXPECT_EQ(p.wait(), 0);
}

// Sent all at once: the pings before the call are answered first, the
// one behind it while it runs, and a ping behind a request that waits for
// the call is answered after that request.
TEST(LongCall, AnswersNeverOvertakeRequestsThatCameFirst) {
    auto sim = quiet_sim();
    test::McpProcess p({"--sim", sim.address()});
    auto ping = [](int id) { return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"ping"}})", id); };
    p.send_raw(ping(1) + "\n" + ping(2) + "\n" + test::call_line(3, "sim_wait", R"({"timeout_s":60})") + "\n" +
               ping(4) + "\n" + R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})" + "\n" + ping(6) + "\n");
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        auto l = p.line(5s);
        ASSERT_TRUE(l) << "answers so far: " << ids.size();
        ids.push_back(l->substr(0, l->find(',')));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{R"({"id":1)", R"({"id":2)", R"({"id":4)"}));
    p.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})");
    auto list = p.line(10s);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->starts_with(R"({"id":5,)")) << list->substr(0, 40);
    EXPECT_EQ(p.line(5s), R"({"id":6,"jsonrpc":"2.0","result":{}})");
    p.close_input();
    EXPECT_EQ(p.wait(), 0);
}

// 2^64 and 2^64 + 1 are one and the same double: ids are told apart by
// their digits, in cancelling as in answering.
TEST(LongCall, CallsWithIdsBeyondSixtyFourBitsAreCancelledOneByOne) {
    auto sim = quiet_sim();
    test::McpProcess p({"--sim", sim.address()});
    p.send(test::call_line(1, "sim_wait", R"({"timeout_s":60})"));
    std::this_thread::sleep_for(300ms);
    p.send(R"({"jsonrpc":"2.0","id":18446744073709551616,"method":"tools/call","params":{"name":"sim_state"}})");
    p.send(R"({"jsonrpc":"2.0","id":18446744073709551617,"method":"tools/call","params":{"name":"sim_state"}})");
    p.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":18446744073709551617}})");
    p.send(R"({"jsonrpc":"2.0","id":1e3,"method":"ping"})");
    EXPECT_EQ(p.line(5s), R"({"id":1e3,"jsonrpc":"2.0","result":{}})");
    p.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
    auto answer = p.line(10s);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with(R"({"id":18446744073709551616,"jsonrpc":"2.0","result":)")) << *answer;
    EXPECT_FALSE(test::tool_answer(*answer).is_error) << *answer;
    p.close_input();
    EXPECT_EQ(p.rest(), "");
    EXPECT_EQ(p.wait(), 0);
}

// Behind a running call the waiting input is bounded: the requests past a
// few MB are refused at once as "busy", ping is still answered, and those
// that waited are served once the call ends.
TEST(LongCall, InputWaitingBehindACallIsBounded) {
    auto sim = quiet_sim();
    test::McpProcess p({"--sim", sim.address()});
    p.send(test::call_line(1, "sim_wait", R"({"timeout_s":60})"));
    std::this_thread::sleep_for(300ms);
    const std::string filler(std::size_t{1} << 20, 'x');
    for (int id = 10; id < 15; ++id)
        p.send(test::call_line(id, "sim_state", R"({"pad":")" + filler + R"("})"));
    for (int id : {13, 14})
        EXPECT_EQ(p.line(10s),
                  fmt::format(R"({{"error":{{"code":-32000,"message":"busy"}},"id":{},"jsonrpc":"2.0"}})", id));
    p.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    EXPECT_EQ(p.line(5s), R"({"id":2,"jsonrpc":"2.0","result":{}})");
    p.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
    for (int id : {10, 11, 12}) {
        auto answer = p.line(10s);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->starts_with(fmt::format(R"({{"id":{},"jsonrpc":"2.0","result":)", id))) << *answer;
    }
    p.close_input();
    EXPECT_EQ(p.rest(), "");
    EXPECT_EQ(p.wait(), 0);
}

// A string token, and an integer one beyond 64 bits in its own digits; the
// two programs wait side by side.
TEST(LongCall, SimWaitReportsProgressToAToken) {
    auto sim = quiet_sim();
    const std::string tokens[] = {R"("w1")", "18446744073709551616"};
    std::vector<std::unique_ptr<test::McpProcess>> programs;
    for (const std::string &token : tokens) {
        programs.push_back(std::make_unique<test::McpProcess>(std::vector<std::string>{"--sim", sim.address()}));
        programs.back()->send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"sim_wait",)"
                              R"("arguments":{"timeout_s":6},"_meta":{"progressToken":)" +
                              token + "}}}");
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
        test::McpProcess &p = *programs[i];
        auto progress = p.line(10s);
        ASSERT_TRUE(progress);
        EXPECT_NE(progress->find(R"("progressToken":)" + tokens[i] + ","), std::string::npos) << *progress;
        auto v = json::parse(*progress);
        ASSERT_TRUE(v.ok()) << *progress;
        EXPECT_EQ(v->find("method")->as_string(), "notifications/progress");
        EXPECT_EQ(v->find("id"), nullptr);
        const json::Value &params = *v->find("params");
        EXPECT_GE(params.find("progress")->to_double(), 5.0);
        EXPECT_EQ(params.find("total")->to_double(), 6.0);
        auto done = p.line(10s);
        ASSERT_TRUE(done);
        auto a = test::tool_answer(*done);
        EXPECT_FALSE(a.is_error) << a.text;
        EXPECT_EQ(a.value.find("reason")->as_string(), "timeout");
    }
}

} // namespace
} // namespace cv::mcp
