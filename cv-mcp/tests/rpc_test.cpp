// The JSON-RPC loop of the real program: lines in, lines out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "cv/json/parse.hpp"
#include "json_util.hpp"
#include "cv/testing/mcp_process.hpp"
#include "rpc.hpp"
#include "scripted_server.hpp"
#include "tools.hpp"

namespace cv::mcp {
namespace {

using test::McpProcess;

// Closing the input tells the program that no more lines will come, so `rest()` can read its
// output through to the end. This therefore comes after the last send of a test. `getline` cuts at
// the line feed only, so a carriage return in an answer would stay in the string and fail the
// comparison.
std::vector<std::string> all_lines(McpProcess &p) {
    p.close_input();
    std::vector<std::string> out;
    std::istringstream in(p.rest());
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// An address on a port nobody listens on, so that a test meets a refused connection and not a
// simulator that happens to run on the default address.
std::string no_sim() { return fmt::format("127.0.0.1:{}", test::unused_port()); }

TEST(McpLoop, AnswersNotificationsAndErrorsLineByLine) {
    McpProcess p({"--sim", no_sim()});
    // Each pair is a line sent and the exact answer line, with an empty second string where no
    // answer may come. A notification is recognised by its missing id: the same method gets
    // silence without one and error -32601 with id 2. An id of null still counts as an id and is
    // answered. Where the line does not parse or is not an object, the error carries id null, even
    // if an id can be read in the text, as with 5 and 6.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":"a\"b","method":"ping"})", R"({"id":"a\"b","jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
        {R"({"jsonrpc":"2.0","id":2,"method":"notifications/initialized"})",
         R"({"error":{"code":-32601,"message":"method not found: notifications/initialized"},"id":2,"jsonrpc":"2.0"})"},
        {"", ""},
        {"   \t ", ""},
        {R"({"id":3,"method":"ping"} {"id":4,"method":"ping"})",
         R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":5,"method":"pi)", R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"},
        {R"([{"jsonrpc":"2.0","id":6,"method":"ping"}])",
         R"({"error":{"code":-32600,"message":"invalid request: batches are not supported"},"id":null,"jsonrpc":"2.0"})"},
        {"[]", R"({"error":{"code":-32600,"message":"invalid request: batches are not supported"},"id":null,"jsonrpc":"2.0"})"},
        {"42", R"({"error":{"code":-32600,"message":"invalid request: not an object"},"id":null,"jsonrpc":"2.0"})"},
        {R"("ping")", R"({"error":{"code":-32600,"message":"invalid request: not an object"},"id":null,"jsonrpc":"2.0"})"},
        {"null", R"({"error":{"code":-32600,"message":"invalid request: not an object"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":7,"method":"x"})",
         R"({"error":{"code":-32601,"message":"method not found: x"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":8})", R"({"error":{"code":-32601,"message":"method not found: "},"id":8,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":9,"method":"PING"})",
         R"({"error":{"code":-32601,"message":"method not found: PING"},"id":9,"jsonrpc":"2.0"})"},
        {"{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"ping\"}\r", R"({"id":10,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":11,"method":"tools/call"})",
         R"({"id":11,"jsonrpc":"2.0","result":{"content":[{"text":"unknown tool ","type":"text"}],"isError":true}})"},
        {R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"Overview"}})",
         R"({"id":12,"jsonrpc":"2.0","result":{"content":[{"text":"unknown tool Overview","type":"text"}],"isError":true}})"},
        {R"({"jsonrpc":"2.0","id":13,"method":"tools/call","params":{"name":"mapping_propose","arguments":{}}})",
         R"j({"id":13,"jsonrpc":"2.0","result":{"content":[{"text":"layout is required (a string)","type":"text"}],"isError":true}})j"},
    };
    std::vector<std::string> want;
    for (const auto &[in, out] : cases) {
        // All the lines go out before any answer is read, and the answers are compared as one
        // list. A stray answer to a notification or a blank line would shift the ones after it, so
        // the silent cases are checked too, along with the order.
        p.send(in);
        if (!out.empty())
            want.push_back(out);
    }
    EXPECT_EQ(all_lines(p), want);
    EXPECT_EQ(p.wait(), 0);
}

// JSON-RPC ids are strings, numbers or null; a number comes back in the
// client's own digits, whatever its size or form.
TEST(McpLoop, IdsAreEchoedAsSentAndOtherIdsAreInvalid) {
    McpProcess p({"--sim", no_sim()});
    const std::string invalid =
        R"({"error":{"code":-32600,"message":"invalid request: id must be a string, a number or null"},"id":null,"jsonrpc":"2.0"})";
    // The first string is put into the request as it stands, the second is the id expected back,
    // and an empty second one stands for the `invalid` answer. The numbers are picked to change if
    // they pass through a number type: 9007199254740993 is 2^53 + 1, which a double cannot hold,
    // 18446744073709551616 is 2^64, and -9223372036854775809 is one below the smallest signed
    // 64-bit value. 1E+3, 2.50 and -0 would lose their spelling. Blanks around the id are not part
    // of it, so " 12 " gives 12.
    const std::pair<std::string, std::string> cases[] = {
        {"9007199254740993", "9007199254740993"},
        {"-1", "-1"},
        {"1e3", "1e3"},
        {"1E+3", "1E+3"},
        {"2.50", "2.50"},
        {"-0", "-0"},
        {"18446744073709551616", "18446744073709551616"},
        {"-9223372036854775809", "-9223372036854775809"},
        {" 12 ", "12"},
        {R"("x")", R"("x")"},
        {"null", "null"},
        {R"({"n":1})", ""},
        {"[1]", ""},
        {"true", ""},
    };
    std::vector<std::string> want;
    for (const auto &[id, echoed] : cases) {
        p.send(fmt::format(R"({{"jsonrpc":"2.0","method":"ping","id":{}}})", id));
        // Doubled braces are literal ones in a fmt string and the single pair takes the id, so 1e3
        // gives {"id":1e3,"jsonrpc":"2.0","result":{}}.
        want.push_back(echoed.empty() ? invalid : fmt::format(R"({{"id":{},"jsonrpc":"2.0","result":{{}}}})", echoed));
    }
    // Through a tool call and an unknown method, with a carriage return
    // before the line feed.
    p.send_raw("{\"id\":18446744073709551617,\"method\":\"tools/call\"}\r\n");
    // A tool call without params has an empty tool name, hence the text that ends in a blank. It
    // fails inside a result with `isError`, not as a JSON-RPC error, so the id has to survive on
    // this path as well as on the error path below.
    want.push_back(
        R"({"id":18446744073709551617,"jsonrpc":"2.0","result":{"content":[{"text":"unknown tool ","type":"text"}],"isError":true}})");
    p.send_raw("{\"id\":1e3,\"method\":\"x\"}\r\n");
    want.push_back(R"({"error":{"code":-32601,"message":"method not found: x"},"id":1e3,"jsonrpc":"2.0"})");
    EXPECT_EQ(all_lines(p), want);
}

// A ping padded with blanks to `bytes`, then `end`.
std::string padded_ping(int id, std::size_t bytes, const char *end) {
    // `bytes` counts the ping and its blanks but not `end`. It must be at least the length of the
    // ping, since `resize` would otherwise cut the JSON short.
    std::string s = fmt::format(R"({{"id":{},"method":"ping"}})", id);
    s.resize(bytes, ' ');
    return s + end;
}

// The line ending does not count towards the limit: the first ping fills it exactly and is
// answered, although its carriage return makes one byte more before the line feed. One blank more
// is refused. Each long line gives a single error with id null, and the answer to id 4 shows that
// the remainder of a long line is dropped up to its line feed and not read as further requests.
TEST(McpLoop, ALineOverTheLimitIsAParseErrorAndTheNextLineIsServed) {
    McpProcess p({"--sim", no_sim()});
    const std::string over =
        fmt::format(R"({{"error":{{"code":-32700,"message":"parse error: line over the limit of {} bytes"}},"id":null,"jsonrpc":"2.0"}})",
                    kMaxRequestLineBytes);
    p.send_raw(padded_ping(1, kMaxRequestLineBytes, "\r\n"));
    p.send_raw(padded_ping(2, kMaxRequestLineBytes + 1, "\n"));
    // 17u << 20 is 17825792 bytes, a line far longer than the one just over the limit, which must
    // still give only one error.
    p.send_raw(padded_ping(3, 17u << 20, "\r\n"));
    p.send(R"({"id":4,"method":"ping"})");
    EXPECT_EQ(all_lines(p), (std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":{}})", over, over,
                                                      R"({"id":4,"jsonrpc":"2.0","result":{}})"}));
    EXPECT_EQ(p.wait(), 0);
}

TEST(McpLoop, InitializeEchoesAStringVersionAndGivesTheGuide) {
    McpProcess p;
    p.send(R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{}}})");
    p.send(R"({"id":2,"method":"initialize","params":{"protocolVersion":7}})");
    p.send(R"({"id":3,"method":"initialize"})");
    auto lines = all_lines(p);
    ASSERT_EQ(lines.size(), 3u);
    // The version asked for comes back when it is a string. A number, or no params at all, gets
    // the server's own 2025-06-18.
    const char *versions[] = {"2024-11-05", "2025-06-18", "2025-06-18"};
    for (int i = 0; i < 3; ++i) {
        auto v = json::parse(lines[i]);
        ASSERT_TRUE(v.ok());
        const json::Value &r = *v->find("result");
        EXPECT_EQ(r.find("protocolVersion")->as_string(), versions[i]);
        EXPECT_EQ(compact(*r.find("capabilities")), R"({"tools":{}})");
        EXPECT_EQ(compact(*r.find("serverInfo")), R"({"name":"corvane","version":"0.2.0"})");
        EXPECT_EQ(r.find("instructions")->as_string(), std::string(kIntro) + std::string(kGuide));
    }
    // Keys sorted: capabilities, instructions, protocolVersion, serverInfo.
    EXPECT_LT(lines[0].find("\"capabilities\""), lines[0].find("\"instructions\""));
    // The parsed value no longer shows how the keys were laid out, so their order is looked up in
    // the raw line.
    EXPECT_LT(lines[0].find("\"protocolVersion\""), lines[0].find("\"serverInfo\""));
    // The intro has to end with an empty line because the guide, which opens with a heading, is
    // appended to it directly. The checks on the guide's first and last words would fail if the
    // embedded text were cut at either end.
    EXPECT_TRUE(kIntro.ends_with(".\n\n"));
    EXPECT_TRUE(kGuide.starts_with("# Editing a layout with the Corvane MCP server\n\n"));
    EXPECT_TRUE(kGuide.ends_with("→ [] (no grades)\n```\n"));
    EXPECT_EQ(kGuide.find('\r'), std::string_view::npos) << "plain line ends";
}

// The guide is long and the same every time: the first overview gives it,
// later ones name where it is, and guide: true gives it again.
TEST(McpLoop, OverviewGivesTheGuideOnceAndOnRequest) {
    McpProcess p({"--sim", no_sim()});
    p.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"overview"}})");
    p.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"overview","arguments":{}}})");
    p.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"overview","arguments":{"guide":true}}})");
    // `guide: false` after the guide was given acts like leaving the argument out. The four calls
    // thus expect the guide, the short note, the guide and the note, and they must go to one
    // process, since what was given is remembered per session.
    p.send(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"overview","arguments":{"guide":false}}})");
    auto lines = all_lines(p);
    ASSERT_EQ(lines.size(), 4u);
    std::vector<std::string> guides;
    for (const std::string &l : lines) {
        auto v = json::parse(l);
        ASSERT_TRUE(v.ok()) << l;
        // The overview's answer is a JSON document carried as a string within the JSON-RPC answer,
        // so it takes a second parse to reach its fields.
        auto body = json::parse(v->find("result")->find("content")->as_array()[0].find("text")->as_string());
        ASSERT_TRUE(body.ok()) << l;
        guides.push_back(body->find("guide")->as_string());
    }
    EXPECT_EQ(guides, (std::vector<std::string>{std::string(kGuide), std::string(kGuideGiven),
                                                std::string(kGuide), std::string(kGuideGiven)}));
    // The comparison above uses the constant itself and would pass with any wording, so the
    // sentence is spelled out here once.
    EXPECT_EQ(kGuideGiven, "given with the first overview of this session; overview {guide: true} gives it again");
}

// Read in binary, so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, which makes the comparison fail.
std::string golden(const char *name) {
    std::ifstream f(std::filesystem::path(CV_TEST_DATA) / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(McpLoop, ToolsListIsTheFortyEntriesOfTheGoldenFile) {
    McpProcess p;
    p.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    // The cursor is ignored and the whole list comes at once. Both requests use id 1 so that the
    // two answer lines can be compared whole.
    p.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"x"}})");
    auto lines = all_lines(p);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    auto v = json::parse(lines[0]);
    ASSERT_TRUE(v.ok());
    const json::Value &tools = *v->find("result")->find("tools");
    // The count and the names at positions 0, 9, 10 and 39 fix the order of the list and give a
    // clearer failure than the comparison of the full text below.
    ASSERT_EQ(tools.as_array().size(), 40u);
    EXPECT_EQ(tools.as_array()[0].find("name")->as_string(), "overview");
    EXPECT_EQ(tools.as_array()[9].find("name")->as_string(), "mapping_propose");
    EXPECT_EQ(tools.as_array()[10].find("name")->as_string(), "plan_summary");
    EXPECT_EQ(tools.as_array()[39].find("name")->as_string(), "open_layout");
    // The golden file holds the pretty-printed `tools` array alone, without the JSON-RPC envelope,
    // and ends with a line feed. Any change to a tool's name, description or schema needs the file
    // changed with it.
    EXPECT_EQ(pretty(tools) + "\n", golden("tools_list.json"));
    // No schema has an empty `required`; the tools without arguments have
    // an empty `properties`.
    int with_required = 0;
    for (const json::Value &t : tools.as_array()) {
        // A description reads on its own: it cites no numbered section.
        EXPECT_EQ(t.find("description")->as_string().find("§"), std::string::npos)
            << t.find("name")->as_string();
        const json::Value &s = *t.find("inputSchema");
        ASSERT_TRUE(s.find("properties") && s.find("properties")->is_object());
        if (const json::Value *r = s.find("required")) {
            EXPECT_FALSE(r->as_array().empty());
            ++with_required;
        }
    }
    // 17 of the 40 tools have required arguments; the schemas of the other 23 leave the key out.
    // The sum changes when a tool gains its first required argument or loses its last.
    EXPECT_EQ(with_required, 3 + 14);
}

TEST(McpLoop, WithoutASimulatorTheToolsSaySoAndOverviewStillAnswers) {
    std::string sim = no_sim();
    McpProcess p({"--sim", sim});
    p.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"sim_state","arguments":{}}})");
    p.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"overview"}})");
    p.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"plan_summary"}})");
    auto lines = all_lines(p);
    ASSERT_EQ(lines.size(), 3u);
    auto state = json::parse(lines[0]);
    const json::Value &r0 = *state->find("result");
    EXPECT_TRUE(r0.find("isError")->as_bool());
    // Only the start is compared, because the reason after the colon comes from the failed
    // connection.
    EXPECT_TRUE(r0.find("content")->as_array()[0].find("text")->as_string().starts_with(
        "cannot reach the simulator at " + sim + ": "));

    auto ov = json::parse(lines[1]);
    const json::Value &r1 = *ov->find("result");
    // A successful result has no `isError` key at all, rather than one set to false.
    EXPECT_EQ(r1.find("isError"), nullptr);
    auto body = json::parse(r1.find("content")->as_array()[0].find("text")->as_string());
    ASSERT_TRUE(body.ok());
    // An unreachable simulator is reported inside the overview and does not fail it. The full
    // guide is there because this is the session's first overview; the `sim_state` call before it
    // does not count as one. Parts that need the simulator are absent, not null.
    EXPECT_EQ(body->find("simulator")->find("address")->as_string(), sim);
    EXPECT_TRUE(body->find("simulator")->find("error")->as_string().starts_with("cannot reach"));
    EXPECT_EQ(body->find("guide")->as_string(), kGuide);
    EXPECT_EQ(body->find("recent_observer_events"), nullptr);
    EXPECT_EQ(body->find("plan"), nullptr);

    auto plan = json::parse(lines[2]);
    EXPECT_TRUE(plan->find("result")->find("content")->as_array()[0].find("text")->as_string().ends_with(
        " (no editor running: open a layout file with open_layout or new_layout to edit it directly)"));
}

TEST(McpLoop, ALineThatIsNotUtf8IsAParseErrorAndTheNextIsAnswered) {
    McpProcess p;
    p.send(R"({"id":1,"method":"ping"})");
    p.send_raw("{\"id\":2,\"method\":\"\xff\"}\n");
    p.send_raw("\xc3\x28\n");
    p.send(R"({"id":3,"method":"ping"})");
    const std::string parse_error =
        R"({"error":{"code":-32700,"message":"parse error: the line is not UTF-8"},"id":null,"jsonrpc":"2.0"})";
    EXPECT_EQ(all_lines(p), (std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":{}})", parse_error,
                                                      parse_error, R"({"id":3,"jsonrpc":"2.0","result":{}})"}));
    EXPECT_EQ(p.wait(), 0);
}

TEST(McpLoop, ALastLineWithoutLineFeedIsAnswered) {
    McpProcess p;
    // Sent without a line feed, the request is ended by the closing of the input in `all_lines`.
    p.send_raw(R"({"id":1,"method":"ping"})");
    EXPECT_EQ(all_lines(p), std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":{}})"});
}

TEST(McpStart, HelpNamesTheThreeModesAndTheDefaultAddress) {
    McpProcess p({"--help"});
    EXPECT_EQ(p.wait(), 0);
    const std::string out = p.rest();
    EXPECT_TRUE(out.starts_with("MCP server for Corvane: the running editor, cv-sim serve or a layout file\n"))
        << out;
    for (const char *text : {"Simulator address (cv-gui or cv-sim serve)", "simulator ", "running editor ",
                             "layout file ", "127.0.0.1:7250", "--propose"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    EXPECT_EQ(p.stderr_text(), "");
    for (const char *flag : {"--version", "-V"}) {
        McpProcess v({flag});
        EXPECT_EQ(v.wait(), 0);
        EXPECT_EQ(v.rest(), "cv-mcp 0.2.0\n");
    }
}

// Status 2, the message and the usage, as cv-sim, cv-gui and
// cv-model-read answer a command line they cannot take.
TEST(McpStart, ABadCommandLinePrintsTheErrorAndTheUsage) {
    // The second string is the start of the error text. Where a flag lacks its value only the
    // flag's name is fixed, and the message after it is left open.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--nope"}, "error: The following argument was not expected: --nope\n"},
        {{"plan.cv-layout.json"}, "error: The following argument was not expected: plan.cv-layout.json\n"},
        {{"--sim"}, "error: --sim: "},
        {{"--layout"}, "error: --layout: "},
    };
    for (const auto &[args, starts] : cases) {
        McpProcess p(args);
        EXPECT_EQ(p.wait(), 2) << args[0];
        const std::string err = p.stderr_text();
        EXPECT_TRUE(err.starts_with(starts)) << err;
        EXPECT_TRUE(err.ends_with("\n\nUsage: cv-mcp [OPTIONS]\n\nFor more information try --help\n")) << err;
        // Standard output carries the protocol's answers, so the error and usage must go to
        // standard error alone.
        EXPECT_EQ(p.rest(), "") << args[0];
    }
}

TEST(McpStart, ALayoutFileThatDoesNotReadEndsTheProgramWithStatusOne) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / fmt::format("cv-mcp-start-{}", ::getpid());
    std::filesystem::create_directories(dir);
    auto path = dir / "broken.cv-layout.json";
    // The stream is a temporary that is closed at the end of this statement, so the text is in the
    // file before the program starts.
    std::ofstream(path) << "{ not json";
    McpProcess p({"--layout", path.string()});
    EXPECT_EQ(p.wait(), 1);
    EXPECT_TRUE(p.stderr_text().starts_with("cannot open " + path.string() + ": json: ")) ;
    EXPECT_EQ(p.rest(), "");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace cv::mcp

namespace cv::mcp {
namespace {

TEST(McpLoop, AResultWithAPngIsOneImageItem) {
    // Lines other than the render query are recorded but get no answer. The server is declared
    // before the process, so it is still there when the process is ended.
    test::ScriptedServer editor([](int, const std::string &line) {
        if (line.find("\"what\":\"render\"") == std::string::npos)
            return test::Reply{};
        return test::Reply{{R"({"type":"QueryResult","what":"render","data":{"png_base64":"iVBORw0K","width_px":4}})"}};
    });
    McpProcess p({"--sim", editor.address()});
    p.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"render_plan","arguments":{"px_per_mm":1}}})");
    // The image becomes the only content item, and `width_px` from the editor's data does not
    // appear. Reading this answer first also makes sure that the query has been recorded by the
    // time `received()` is called.
    EXPECT_EQ(p.line(), R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"data":"iVBORw0K","mimeType":"image/png","type":"image"}]}})");
    auto sent = editor.received();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second, R"({"type":"Query","what":"render","args":{"px_per_mm":1}})");
}

TEST(McpGuard, AThrowingToolBecomesItsOwnErrorAndTheNextCallStillRuns) {
    // An exception with an empty message: there is nothing to put after "failed: ", so the general
    // "internal error" is given, as for a thrown value such as 42 that is no `std::exception`.
    // With a message, the error names the tool, as in "sim_state failed: bad frame".
    struct Silent : std::exception {
        const char *what() const noexcept override { return ""; }
    };
    auto thrown = guarded_call("sim_state", []() -> Result<json::Value> { throw std::runtime_error("bad frame"); });
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(thrown.error(), "sim_state failed: bad frame");
    auto silent = guarded_call("check", []() -> Result<json::Value> { throw Silent(); });
    EXPECT_EQ(silent.error(), "internal error");
    auto other = guarded_call("check", []() -> Result<json::Value> { throw 42; });
    EXPECT_EQ(other.error(), "internal error");
    auto fine = guarded_call("ping", [] { return Result<json::Value>(json::Value(1)); });
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(*fine, json::Value(1));
}

} // namespace
} // namespace cv::mcp
