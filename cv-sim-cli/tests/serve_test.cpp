// `cv-sim serve` as a real process on loopback ports, and its start as a
// function.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "cv/base/read_file.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/mesh/glb.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/queries.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/earlier_files.hpp"
#include "cv/testing/geometry_parts.hpp"
#include "cv/testing/line_socket.hpp"
#include "cv/testing/other_account.hpp"
#include "cv/testing/sculpted_plan.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/kits.hpp"
#include "process.hpp"
#include "program/cli.hpp"
#include "program/files.hpp"
#include "program/serve.hpp"

namespace cv::program::test {
namespace {

// The groups are the plan's name, the number of trains, the port and the time factor. The line
// break is part of the pattern, so a line that is still being written is not taken: a factor of
// 1000 could otherwise be read as 1. A plan's name must have no blanks to match.
const std::regex kStartLine(R"(simulating (\S+) \((\d+) trains\) on 127\.0\.0\.1:(\d+), time factor (\S+)\n)");

// A client socket reading lines. `receive_buffer` (bytes) makes a client
// that reads slowly fill up quickly.
class Client : public cv::test::LineSocket {
public:
    // Ports are read from the start line as int and narrowed here to the 16 bits a port has.
    explicit Client(int port, const std::string &host = "127.0.0.1", int receive_buffer = 0)
        : LineSocket(static_cast<std::uint16_t>(port), host, receive_buffer) {}
    // The next line, empty at the end of the stream or after `wait`.
    std::string line() { return LineSocket::line(wait).value_or(""); }
    // The next line that starts with `prefix`, skipping others; `skipped`
    // counts those that start with `counted`.
    std::string line_starting(std::string_view prefix, std::string_view counted = {}, int *skipped = nullptr) {
        // The wait applies to each line and not to the whole search, so other traffic can keep
        // this loop going for longer than that. The end of the stream and a time-out both return
        // an empty string, which callers have to check. The counter is only added to, so it must
        // start at a value the caller set.
        for (;;) {
            std::string l = line();
            if (l.empty() || l.starts_with(prefix))
                return l;
            if (skipped && !counted.empty() && l.starts_with(counted))
                ++*skipped;
        }
    }
    // Whether the server closed the connection (read to its end).
    bool closed() { return at_eof(std::chrono::seconds(10)); }
    // Long enough for a busy machine; a picture of the whole plan takes more.
    std::chrono::seconds wait{10};
};

// The four groups of kStartLine, kept as text. Callers turn the port into a number themselves.
struct Started {
    std::string plan, trains, port, factor;
};

// Waits for the start line and returns what it says, or nothing when the process ends first or
// about 20 s pass (1000 rounds of 20 ms). Most tests here begin with it, because they pass port 0
// and learn the real port only from this line.
std::optional<Started> started(Process &p) {
    for (int i = 0; i < 1000; ++i) {
        std::smatch m;
        std::string e = p.err();
        // The error output so far is searched afresh in each round, since other log lines may come
        // first. The matches point into e, so they are copied into the strings of Started before e
        // goes out of scope.
        if (std::regex_search(e, m, kStartLine))
            return Started{m[1], m[2], m[3], m[4]};
        // This call is both the pause between two looks and the check that the process still
        // lives, so a server that fails to start is noticed at once.
        if (!p.running_after(20))
            return std::nullopt;
    }
    return std::nullopt;
}

TEST(ServeCommand, ViewerMeetsTheDemoWithPowerOff) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    EXPECT_EQ(s->plan, "loop_with_siding");
    EXPECT_EQ(s->trains, "1");
    EXPECT_EQ(s->factor, "1");

    Client c(std::stoi(s->port));
    ASSERT_TRUE(c.ok());
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
           "\n");
    // The greeting has a fixed order: Welcome, then Power, then SensorSnapshot. hello_editor reads
    // exactly these three lines and depends on it.
    EXPECT_EQ(c.line(), R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"loop_with_siding"})");
    EXPECT_EQ(c.line(), R"({"type":"Power","on":false,"reason":"connect"})");
    EXPECT_EQ(c.line().rfind(R"({"type":"SensorSnapshot",)", 0), 0u);

    // The port is taken now.
    Ran second = run({"serve", "--demo", "--port", s->port}, dir.path());
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("Error: binding 127.0.0.1:" + s->port + "\n\nCaused by:\n    "), std::string::npos)
        << second.err;
    // The failed second start must not have disturbed the server that holds the port.
    EXPECT_TRUE(serve.running_after(0));
}

TEST(ServeCommand, GeometryIsTheLayoutDocument) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    ASSERT_TRUE(c.ok());
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
           "\n");
    // The query is sent without waiting for the greeting, so the greeting's lines, and possibly
    // frames, come before the answer.
    c.send(R"({"type":"Query","what":"geometry"})"
           "\n");
    std::string answer;
    // Up to 20 lines are read, and the loop ends with the first one that is a geometry answer. If
    // none is, answer stays empty and the check below stops the test.
    for (int i = 0; i < 20 && answer.empty(); ++i)
        if (std::string l = c.line(); l.rfind(R"({"type":"QueryResult","what":"geometry")", 0) == 0)
            answer = l;
    ASSERT_FALSE(answer.empty());
    // A sample of the document is looked for rather than its full text: the ballast, the plan's
    // name, a buffer stop's id, the sleepers, the unit and the scale. The test therefore holds
    // when other parts of the document change.
    for (const char *part : {R"("data":{"ballast":{)", R"("name":"loop_with_siding")",
                             R"("id":"buffer n5")", R"("sleeper_mm":30.0)", R"("unit":"mm")",
                             R"("scale":87.0)"})
        EXPECT_NE(answer.find(part), std::string::npos) << part << " in " << answer.substr(0, 400);
    EXPECT_EQ(answer.find("not built"), std::string::npos);
}

// A club plan with scenery, whose view document is more than a reply may
// hold: a viewer gets it in parts, each answer within the limit, and puts
// together the very document the plan's simulator makes.
TEST(ServeCommand, AViewerGetsAClubPlansGeometryInParts) {
    TempDir dir;
    // The six copies with scenery are there for their size. The document has to exceed what one
    // reply may hold, or the server would answer in one piece and no parts would be asked for.
    Layout club = cv::test::club_plan({.copies = 6, .scenery = true});
    club.name = "club"; // the start line's pattern takes a name without blanks
    const fs::path plan = dir / "club.cv-layout.json";
    ASSERT_TRUE(save_layout(plan, club).ok());
    Process serve({"serve", "--layout", plan.filename().string(), "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    c.wait = std::chrono::seconds(300); // the ground and its mesh
    c.send(R"({"type":"Hello","client":"tablet","version":1,"role":"viewer"})"
           "\n");
    // Asks one query and returns its data, or an error as a Result, so that whole_geometry below
    // can be given the same function for the further pages. Other lines that arrive in between are
    // skipped.
    auto ask = [&](const std::string &query) -> Result<json::Value> {
        c.send(query + "\n");
        const std::string l = c.line_starting(R"({"type":"QueryResult","what":"geometry")");
        if (l.empty())
            return fail("no answer");
        // The line is read without its line break, which also counts toward the limit, hence the
        // added one.
        if (l.size() + 1 > server::kMaxQueuedOut)
            return fail(fmt::format("a line of {} bytes", l.size()));
        // The parsed document lives only until the end of this statement, so the data is copied
        // into the result and not referred to.
        return *json::parse(l)->find("data");
    };
    // The first answer does not hold the document itself but names its parts, which are then asked
    // for page by page.
    auto first = ask(R"({"type":"Query","what":"geometry"})");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->find("parts")) << json::to_string(*first, false).substr(0, 300);
    // The callback turns a part, the position reached and the total into a query on the same
    // connection. The pages thus come one after the other, each through the size check in ask.
    auto whole =
        cv::test::whole_geometry(*first, [&](const std::string &part, std::uint64_t since, std::uint64_t of) {
            return ask(cv::test::geometry_page_query(part, since, of));
        });
    ASSERT_TRUE(whole.ok()) << whole.error();

    auto layout = load_layout_file(plan);
    ASSERT_TRUE(layout.ok()) << layout.error();
    // The expected document is built in this process from the same file the server reads, so no
    // copy of it has to be kept up to date here. A plan that could not be simulated would fail at
    // this point.
    auto built = server::CoreSimBuilder{}.build(std::move(*layout), sim::SimConfig{});
    ASSERT_TRUE(built.ok()) << built.error();
    const std::string want = json::to_string((*built)->geometry(), false);
    // This guards the point of the test: if the document ever became small enough for one reply,
    // the comparison below would no longer say anything about parts.
    EXPECT_GT(want.size(), server::kMaxQueuedOut);
    // Both are compared as compact text, so the order of keys and the form of numbers have to
    // agree as well as the values.
    EXPECT_EQ(json::to_string(*whole, false), want);
}

// The "model" query of a viewer: placeholder prisms made on the spot, a
// kit's own model from the catalogue.
TEST(ServeCommand, ModelsOfPlaceholdersAndKits) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    ASSERT_TRUE(c.ok());
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
           "\n");
    // Sends the arguments as they are, so they must be valid JSON, and returns the whole answer
    // line. After 20 lines without a model answer it returns an empty string, which matches none
    // of the texts expected below.
    auto ask = [&c](const std::string &args) {
        c.send(R"({"type":"Query","what":"model","args":)" + args + "}\n");
        for (int i = 0; i < 20; ++i)
            if (std::string l = c.line(); l.rfind(R"({"type":"QueryResult","what":"model")", 0) == 0)
                return l;
        return std::string();
    };
    // Makes the text a server should send for a mesh: the GLB bytes in the placeholder grey,
    // written as base64 because a line of JSON cannot carry raw bytes.
    auto glb_of = [](const mesh::Mesh &m) {
        return server::base64(*mesh::glb::write_glb(m, mesh::glb::kPlaceholderGrey));
    };

    // The expected box is made here by the same mesh code, so the few checks that follow pin its
    // content: the GLB signature, the grey, and the counts of a box. Without them a fault shared
    // by both sides would pass the comparison.
    const std::string box = *mesh::glb::write_glb(mesh::Mesh::prism(40, 20, 10, false), mesh::glb::kPlaceholderGrey);
    ASSERT_EQ(box.substr(0, 4), "glTF");
    EXPECT_NE(box.find(R"("baseColorFactor":[0.62,0.64,0.68,1.0])"), std::string::npos);
    EXPECT_NE(box.find(R"("count":48,)"), std::string::npos);
    EXPECT_NE(box.find(R"("byteLength":1152})"), std::string::npos);
    // The whole line is compared. Besides the model it repeats maker and part number, so a client
    // can tell which of its queries is answered.
    EXPECT_EQ(ask(R"({"maker":"placeholder","part_no":"box 40x20x10"})"),
              R"({"type":"QueryResult","what":"model","data":{"glb":")" + server::base64(box) +
                  R"(","maker":"placeholder","part_no":"box 40x20x10"}})");

    const mesh::Mesh round = mesh::Mesh::prism(40, 40, 120, true);
    const std::string round_answer = ask(R"({"maker":"placeholder","part_no":"round 40x40x120"})");
    EXPECT_NE(round_answer.find(R"("glb":")" + glb_of(round) + "\""), std::string::npos);
    // 576 corners are 192 triangles of three, as triangles share no corners in the file.
    EXPECT_EQ(3 * round.triangles.size(), 576u); // positions, one per corner
    // A height of 0 is no size for a prism. The answer is still a QueryResult for the same part,
    // with an error in place of the model.
    EXPECT_EQ(ask(R"({"maker":"placeholder","part_no":"box 10x20x0"})"),
              R"({"type":"QueryResult","what":"model","data":{"error":"not a placeholder's size",)"
              R"("maker":"placeholder","part_no":"box 10x20x0"}})");

    // The catalogue files the model as db/signal-hp-1, while the query names the maker DB and the
    // part number signal-hp-1. The loop finds the bytes by the catalogue's name and the query must
    // lead to the same ones.
    std::string_view embedded;
    for (const tracklib::BuiltinModel &m : tracklib::builtin_kit_data().models)
        if (m.name == "db/signal-hp-1")
            embedded = m.glb;
    ASSERT_FALSE(embedded.empty());
    const std::string signal = ask(R"({"maker":"DB","part_no":"signal-hp-1"})");
    auto answer = json::parse(signal);
    ASSERT_TRUE(answer.ok()) << signal.substr(0, 300);
    // A reference into answer, which must stay alive for the checks below.
    const json::Value &data = *answer->find("data");
    EXPECT_EQ(data.find("glb")->as_string(), server::base64(embedded));
    EXPECT_EQ(data.find("animation")->as_array().size(), 1u);
    EXPECT_EQ(data.find("lamps")->as_array().size(), 2u);
    // A signal's model comes with what moves on it: the one animation turns the node anim_arm1 to
    // 0 degrees at Hp0 and to 45 at Hp1.
    EXPECT_EQ(json::to_string(data.find("animation")->as_array()[0], false),
              R"({"angles":{"Hp0":0.0,"Hp1":45.0},"axis":"face","node":"anim_arm1"})");
    EXPECT_EQ(ask(R"({"maker":"DB","part_no":"no-such-kit"})"),
              R"({"type":"QueryResult","what":"model","data":{"error":"no model for that kit",)"
              R"("maker":"DB","part_no":"no-such-kit"}})");
}

// An own kit's model too large for an answer is refused by its size,
// before any of it is read: a 10 GB file answers at once.
TEST(ServeCommand, AModelTooLargeForAnAnswerIsRefused) {
    // The kit has to be in this configuration folder before the server starts, as the server looks
    // it up there. The object is declared ahead of the process so that the folder outlives it.
    cv::test::TempConfig config;
    const fs::path kits = config.dir() / "kits";
    fs::create_directories(kits / "own");
    std::ofstream(kits / "own-h0.json")
        << R"({"maker":"Own","scale":"H0","kits":[{"part_no":"big","name":"Big","size_mm":[10,20,30],)"
           R"("footprint":[[-5,-10],[5,-10],[5,10]],"model":"own/big.glb"}]})";
    std::ofstream(kits / "own" / "big.glb").close();
    // Only the length is set and nothing is written, so on a file system with sparse files this
    // takes next to no space or time. The wide type is needed because 10 << 30 does not fit in an
    // int. The answer below names the same size as 10240.0 MB, that is 10 times 1024.
    fs::resize_file(kits / "own" / "big.glb", std::uintmax_t{10} << 30);
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
           "\n");
    c.send(R"({"type":"Query","what":"model","args":{"maker":"Own","part_no":"big"}})"
           "\n");
    // The model is refused in the answer to the query, and the connection stays in use. The wait
    // of 10 s for a line also bounds the time: reading 10 GB first would hardly fit in it.
    EXPECT_EQ(c.line_starting(R"({"type":"QueryResult","what":"model")"),
              R"({"type":"QueryResult","what":"model","data":{"error":"the kit's model is 10240.0 MB, more than )"
              R"(the 11.2 MB a model answer can carry","maker":"Own","part_no":"big"}})");
}

TEST(ServeCommand, StartOptions) {
    TempDir dir;
    {
        // Each block starts a server of its own and ends it with the block, so the three sets of
        // options do not meet.
        Process serve({"serve", "--demo", "--power-on", "--port", "0"}, dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        Client c(std::stoi(s->port));
        c.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
               "\n");
        // This is the Welcome. The power state is the second line of the greeting, and here it is
        // on because of --power-on.
        c.line();
        EXPECT_EQ(c.line(), R"({"type":"Power","on":true,"reason":"connect"})");
    }
    {
        // --trains is not read with --demo; a factor above 1000 is 1000.
        Process serve({"serve", "--demo", "--trains", "missing.json", "--time-factor", "5000", "--port", "0"},
                      dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        // The factor is cut to the limit and the server starts, with a note in the log instead of
        // an error. That it starts at all also shows that the missing trains file was not opened.
        EXPECT_EQ(s->factor, "1000");
        EXPECT_NE(serve.err().find("above 1000"), std::string::npos);
    }
    {
        // The demo files served as files: the same plan with one train.
        ASSERT_EQ(run({"demo", "d"}, dir.path()).status, 0);
        Process serve({"serve", "--layout", "d/demo.cv-layout.json", "--trains", "d/demo.cv-trains.json", "--port",
                       "0", "--time-factor", "0"},
                      dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        EXPECT_EQ(s->plan, "loop_with_siding");
        EXPECT_EQ(s->trains, "1");
        // A factor of 0 is a valid setting and is kept as given.
        EXPECT_EQ(s->factor, "0");
    }
}

TEST(ServeCommand, LayoutErrorsAreLoggedOnce) {
    TempDir dir;
    Layout l = sim::demo::layout();
    // Taking the address from the first section gives one finding with a known text. It is an
    // error of the plan, yet the server has to start with it.
    l.sections[0].address.reset();
    ASSERT_TRUE(save_layout(dir / "l.cv-layout.json", l).ok());
    Process serve({"serve", "--layout", "l.cv-layout.json", "--port", "0"}, dir.path());
    ASSERT_TRUE(started(serve)) << serve.err();
    const std::string err = serve.err();
    const std::string issue = "error: s0: section without address";
    const std::size_t at = err.find(issue);
    ASSERT_NE(at, std::string::npos) << err;
    // The second search begins one character after the first find, so it succeeds only when the
    // text is logged again.
    EXPECT_EQ(err.find(issue, at + 1), std::string::npos);
    // This searches backwards from the finding: the word "warning" has to stand before it in the
    // log, although the finding's own text begins with "error".
    EXPECT_NE(err.rfind("warning", at), std::string::npos);
}

TEST(ServeCommand, StartErrors) {
    TempDir dir;
    // What the file holds does not matter. It exists, and with --demo it would not be read, so a
    // later save would replace a plan the user never saw. The start is refused for that reason.
    std::ofstream(dir / "mine.cv-layout.json") << "{}";
    // An array that is never closed, so the reading fails in the JSON parser and the cause begins
    // with "json:".
    std::ofstream(dir / "bad.cv-trains.json") << "[";
    Ran demo_over_file = run({"serve", "--demo", "--edit", "--layout", "mine.cv-layout.json", "--port", "0"}, dir.path());
    EXPECT_EQ(demo_over_file.status, 1);
    EXPECT_EQ(demo_over_file.err,
              "Error: mine.cv-layout.json exists and --demo does not read it; save would replace it with the demo "
              "plan (leave out --layout or name a new file)\n");
    // The layout has to be a good one here, so that the trains file is what stops the start.
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    Ran bad_trains =
        run({"serve", "--layout", "demo.cv-layout.json", "--trains", "bad.cv-trains.json", "--port", "0"}, dir.path());
    EXPECT_EQ(bad_trains.status, 1);
    EXPECT_NE(bad_trains.err.find("Error: reading bad.cv-trains.json\n\nCaused by:\n    json: "), std::string::npos)
        << bad_trains.err;
    // The error names the address as typed together with the port, so a mistyped --bind can be
    // recognised.
    Ran bad_bind = run({"serve", "--demo", "--bind", "not an address", "--port", "0"}, dir.path());
    EXPECT_EQ(bad_bind.status, 1);
    EXPECT_NE(bad_bind.err.find("Error: binding not an address:0"), std::string::npos) << bad_bind.err;
}

// Greets as an editor and returns the Welcome line. It also reads the rest of the greeting, so the
// next line a test reads comes after it. A connection greeted this way may edit and save.
std::string hello_editor(Client &c) {
    c.send(R"({"type":"Hello","client":"mcp","version":1,"role":"editor"})"
           "\n");
    std::string first = c.line();
    c.line(); // Power
    c.line(); // SensorSnapshot
    return first;
}

// The next EditResult line of the client.
std::string edit_result(Client &c) {
    // Frames and other messages are skipped, 50 lines at most. A result is recognised by its type
    // and not by its request id, so a test has to read the result of one request before it goes on
    // to the next, or it would take the wrong one.
    for (int i = 0; i < 50; ++i) {
        std::string l = c.line();
        if (l.find(R"("type":"EditResult")") != std::string::npos || l.empty())
            return l;
    }
    return {};
}

// The "data" of the answer to a query, null when there is none.
json::Value query_data(Client &c, const std::string &what, const std::string &args) {
    // The arguments are put into the line as they are, so a caller without any passes "{}". The
    // answer's name is part of the prefix looked for, which skips answers to other queries.
    c.send(R"({"type":"Query","what":")" + what + R"(","args":)" + args + "}\n");
    std::string l = c.line_starting(R"({"type":"QueryResult","what":")" + what + "\"");
    auto v = json::parse(l);
    EXPECT_TRUE(v.ok()) << l;
    // The value is copied out because v ends with this function. A line that does not parse, an
    // empty one included, has already failed the check above; callers then get a null value, which
    // their own checks for an object or array refuse.
    return v.ok() && v->find("data") ? *v->find("data") : json::Value();
}

TEST(ServeCommand, EditorsSaveThePlanAndTheTrains) {
    TempDir dir;
    {
        // The demo plan goes to a new file named with --layout.
        Process serve({"serve", "--demo", "--edit", "--layout", "new.cv-layout.json", "--port", "0"}, dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        Client c(std::stoi(s->port));
        hello_editor(c);
        // This piece comes without the pose that the successful add_piece commands in this file
        // carry. The refusal must leave the session usable, which the save that follows shows.
        c.send(R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188"},"request_id":1})"
               "\n");
        std::string refused = edit_result(c);
        EXPECT_NE(refused.find(R"("request_id":1,"ok":false)"), std::string::npos) << refused;
        c.send(R"({"type":"History","action":"save","request_id":2})"
               "\n");
        std::string saved = edit_result(c);
        EXPECT_NE(saved.find(R"("request_id":2,"ok":true)"), std::string::npos) << saved;
        // With --demo the file named by --layout is not read but is where a save goes. It did not
        // exist before this save, so loading it proves that the save wrote it.
        auto l = load_layout(dir / "new.cv-layout.json");
        ASSERT_TRUE(l.ok()) << l.error();
        EXPECT_EQ(l->name, "loop_with_siding");
    }
    {
        // The session holds the trains the simulator runs, with their file.
        ASSERT_EQ(run({"demo", "d"}, dir.path()).status, 0);
        Process serve({"serve", "--edit", "--layout", "d/demo.cv-layout.json", "--trains", "d/demo.cv-trains.json",
                       "--port", "0"},
                      dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        Client c(std::stoi(s->port));
        hello_editor(c);
        // A change to a vehicle belongs to the trains file and not to the layout, so the save that
        // follows has two files to write and reports the second as trains_saved.
        c.send(R"({"type":"Edit","command":{"op":"set_vehicles","ids":["C2"],"detected":true},"request_id":3})"
               "\n");
        std::string changed = edit_result(c);
        EXPECT_NE(changed.find(R"("ok":true)"), std::string::npos) << changed;
        c.send(R"({"type":"History","action":"save","request_id":4})"
               "\n");
        std::string saved = edit_result(c);
        EXPECT_NE(saved.find("trains_saved"), std::string::npos) << saved;
        auto t = load_trains(dir / "d/demo.cv-trains.json");
        ASSERT_TRUE(t.ok());
        // Reading the file back shows that the change to C2 reached the disk and not only the
        // session.
        EXPECT_TRUE(t->vehicles[2].detected);
    }
    {
        // Demo trains have no file: their changes are not saved.
        Process serve({"serve", "--demo", "--edit", "--layout", "other.cv-layout.json", "--port", "0"}, dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        Client c(std::stoi(s->port));
        hello_editor(c);
        c.send(R"({"type":"Edit","command":{"op":"set_vehicles","ids":["C2"],"detected":true},"request_id":5})"
               "\n");
        EXPECT_NE(edit_result(c).find(R"("ok":true)"), std::string::npos);
        c.send(R"({"type":"History","action":"save","request_id":6})"
               "\n");
        std::string saved = edit_result(c);
        // The save does what it can: the layout is written and the reply says that the vehicle
        // changes were not. The user is told and no change is dropped in silence.
        EXPECT_NE(saved.find("no file for the trains: the vehicle changes are not saved"), std::string::npos) << saved;
        EXPECT_TRUE(fs::exists(dir / "other.cv-layout.json"));

        // When the layout itself cannot be written, that is the answer: a
        // folder stands where the file was, which no permission overrides.
        fs::remove(dir / "other.cv-layout.json");
        // The file was removed first, since no folder can be made in the place of a file. Both
        // levels are made at once, and the inner one keeps the folder from being empty, so a plain
        // removal of it would fail as well.
        fs::create_directories(dir / "other.cv-layout.json" / "kept");
        c.send(R"({"type":"Edit","command":{"op":"set_vehicles","ids":["C2"],"detected":false},"request_id":7})"
               "\n");
        EXPECT_NE(edit_result(c).find(R"("ok":true)"), std::string::npos);
        c.send(R"({"type":"History","action":"save","request_id":8})"
               "\n");
        saved = edit_result(c);
        // The note on the trains belongs to a save that wrote the layout. Here it would hide the
        // real error, so it must be absent.
        EXPECT_EQ(saved.find("no file for the trains"), std::string::npos) << saved;
        EXPECT_NE(saved.find("other.cv-layout.json: Is a directory"), std::string::npos) << saved;
    }
}

// A save over a file that another program wrote since the server read it
// is refused, naming the file, and leaves that version; before that, and
// again for a file the server wrote itself, the save writes.
TEST(ServeCommand, ASaveOverAnotherProgramsVersionIsRefused) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "d"}, dir.path()).status, 0);
    Process serve({"serve", "--edit", "--layout", "d/demo.cv-layout.json", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    hello_editor(c);
    // This save makes the file on disk the server's own version. The refusal further down can then
    // only come from what the test writes in between, and not from the server's own write.
    c.send(R"({"type":"History","action":"save","request_id":1})"
           "\n");
    EXPECT_NE(edit_result(c).find(R"("request_id":1,"ok":true)"), std::string::npos);
    // The test plays the other program: it writes a valid plan to the same path, with another name
    // to tell the versions apart.
    Layout theirs = sim::demo::layout();
    theirs.name = "theirs";
    ASSERT_TRUE(save_layout(dir / "d/demo.cv-layout.json", theirs).ok());
    c.send(R"({"type":"History","action":"save","request_id":2})"
           "\n");
    const std::string refused = edit_result(c);
    EXPECT_NE(refused.find("d/demo.cv-layout.json was changed by another program since this server read it: the "
                           "save is refused and the file keeps that version"),
              std::string::npos)
        << refused;
    // The name shows whose version is on disk. A refusal that came after the file had been
    // replaced would leave the server's plan, "loop_with_siding", here.
    auto l = load_layout(dir / "d/demo.cv-layout.json");
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(l->name, "theirs");
}

// A controller's place query: a consist whose loco runs in the placed
// train is refused with both named, and the train on the track stays one.
TEST(ServeCommand, AVehicleOnTheTrackIsPlacedInNoSecondTrain) {
    TempDir dir;
    TrainsFile trains = sim::demo::trains();
    // The new consist is made of L3 alone, the loco that F1 also holds. Both stand in the trains
    // file, and F1 is the one placed at the start.
    trains.consists.push_back(sim::consist_from_vehicles("solo", {"L3"}));
    ASSERT_TRUE(save_layout(dir / "p.cv-layout.json", sim::demo::layout()).ok());
    ASSERT_TRUE(save_trains(dir / "p.cv-trains.json", trains).ok());
    Process serve(
        {"serve", "--layout", "p.cv-layout.json", "--trains", "p.cv-trains.json", "--port", "0"},
        dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    ASSERT_TRUE(c.ok());
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"controller"})"
           "\n");
    const json::Value refused =
        query_data(c, "place", R"({"train":"solo","block":"B3","facing":"B4"})");
    EXPECT_EQ(
        json::to_string(refused, false),
        R"({"error":"L3 already runs in train F1: a vehicle is on the track in one train at a time"})");
    // Placing F1 itself again is allowed and moves it, even though its vehicles are on the track
    // already. The rule is about a vehicle in two trains, not about a train placed twice.
    const json::Value moved =
        query_data(c, "place", R"({"train":"F1","block":"B3","facing":"B4"})");
    ASSERT_TRUE(moved.is_object() && moved.find("train")) << json::to_string(moved, false);
    const json::Value placements = query_data(c, "placements", "{}");
    ASSERT_TRUE(placements.is_array()) << json::to_string(placements, false);
    // Had the refused consist been placed, or had the move added F1 a second time, there would be
    // two entries.
    ASSERT_EQ(placements.as_array().size(), 1u) << json::to_string(placements, false);
    EXPECT_EQ(placements.as_array()[0].find("consist")->as_string(), "F1");
}

// What an editor client is told after an edit and an undo lists the
// problems of the problems query, the locos sharing an address among them.
TEST(ServeCommand, EditRepliesListTheTrainsFilesFindings) {
    TempDir dir;
    // The demo's loco and a twin of it on its address, in no train.
    TrainsFile trains = sim::demo::trains();
    const auto loco =
        std::find_if(trains.vehicles.begin(), trains.vehicles.end(),
                     [](const Vehicle &v) { return std::holds_alternative<LocoSpec>(v.kind); });
    // The iterator is used on the next lines, so the test must stop when no loco was found.
    ASSERT_NE(loco, trains.vehicles.end());
    // The id and the twin are copied before push_back, which may move the vector's elements and
    // leave the iterator loco invalid.
    const std::string first = loco->id;
    Vehicle twin = *loco;
    twin.id = "twin";
    trains.vehicles.push_back(twin);
    ASSERT_TRUE(save_layout(dir / "p.cv-layout.json", sim::demo::layout()).ok());
    ASSERT_TRUE(save_trains(dir / "p.cv-trains.json", trains).ok());
    Process serve({"serve", "--edit", "--layout", "p.cv-layout.json", "--trains",
                   "p.cv-trains.json", "--port", "0"},
                  dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    hello_editor(c);
    // The list is copied out of the answer, which is a temporary that ends with this statement. A
    // reference would point to freed memory.
    const json::Value listed = *query_data(c, "problems", "{}").find("problems");
    // The finding of the shared address is filed under the check "trains" and the id of the first
    // loco with that address, not under the twin's.
    const auto shared =
        std::find_if(listed.as_array().begin(), listed.as_array().end(), [&](const json::Value &p) {
            return p.find("check")->as_string() == "trains" &&
                   p.find("object")->as_string() == first;
        });
    ASSERT_NE(shared, listed.as_array().end()) << json::to_string(listed, false);
    // The edit and its undo go through the same checks, as both change the plan and answer with
    // its new state. The undo takes back the piece that the first request adds.
    for (
        const char *request :
        {R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188",)"
         R"("pose":{"pos":{"x":0,"y":-900},"heading":0}},"request_id":1})",
         R"({"type":"History","action":"undo","request_id":2})"}) {
        c.send(std::string(request) + "\n");
        const std::string line = edit_result(c);
        auto answer = json::parse(line);
        ASSERT_TRUE(answer.ok() && answer->find("ok")->as_bool()) << line;
        // The whole lists are compared. The new piece must therefore add no problem of its own,
        // and the reply may not leave out the findings that come from the trains file.
        EXPECT_EQ(*answer->find("result")->find("state")->find("problems"), listed) << line;
    }
}

// An editor's save writes a large sculpted grid many heights a line; the
// file reads back as the plan was.
TEST(ServeCommand, ALargeGridIsSavedPackedAndReadsBack) {
    TempDir dir;
    // The plan is kept in memory to be compared with the file at the end. It has 1024 × 1024
    // heights, which is 1,048,576 numbers.
    const Layout l = cv::test::sculpted_plan(1024, 1024);
    ASSERT_TRUE(save_layout_file(dir / "hills.cv-layout.json", l).ok());
    Process serve({"serve", "--edit", "--layout", "hills.cv-layout.json", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    hello_editor(c);
    // One edge is deleted so that the plan saved differs from the one loaded, and the file read
    // back can be told from the one the test wrote.
    c.send(R"({"type":"Edit","command":{"op":"delete","edges":["e2"]},"request_id":1})"
           "\n");
    EXPECT_NE(edit_result(c).find(R"("ok":true)"), std::string::npos);
    c.send(R"({"type":"History","action":"save","request_id":2})"
           "\n");
    std::string saved = edit_result(c);
    EXPECT_NE(saved.find(R"("request_id":2,"ok":true)"), std::string::npos) << saved;
    // The content would read back the same in either form, so the size is what shows that the
    // heights are packed.
    EXPECT_LT(fs::file_size(dir / "hills.cv-layout.json"), cv::test::packed_file_bound(1024 * 1024));
    auto back = load_layout(dir / "hills.cv-layout.json");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->terrain, l.terrain);
    // The plan came with two edges, so fewer than two shows that the file is the one saved after
    // the deletion.
    EXPECT_LT(back->edges.size(), 2u);
}

// A damaged file's name of 17 MB: the start line, the Welcome and the
// state answer carry a few hundred characters of it, none too large to send.
TEST(ServeCommand, AHugeNameIsCutInAnswers) {
    TempDir dir;
    Layout l = cv::test::sculpted_plan(2, 2);
    // 17 MiB are more than the 16 MiB a reply may hold, so no answer could carry the name in full.
    l.name = std::string(std::size_t{17} << 20, 'n');
    ASSERT_TRUE(save_layout_file(dir / "huge.cv-layout.json", l).ok());
    Process serve({"serve", "--layout", "huge.cv-layout.json", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err().substr(0, 500);
    // The name is cut to its first 300 characters, and one ellipsis character is added to show the
    // cut. The start line, the Welcome and the state answer are all held to this same text, so the
    // three places have to cut alike.
    const std::string cut = std::string(300, 'n') + "\u2026";
    EXPECT_EQ(s->plan, cut);
    Client c(std::stoi(s->port));
    c.send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})"
           "\n");
    EXPECT_EQ(c.line(), R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":")" + cut +
                            R"("})");
    c.send(R"({"type":"Query","what":"state"})"
           "\n");
    // Here any query answer is taken, as this client has asked only one question.
    const std::string state = c.line_starting(R"({"type":"QueryResult")");
    EXPECT_NE(state.find(R"("layout":")" + cut + "\""), std::string::npos) << state.substr(0, 300);
}

// A plan whose every edit reply lists more than a reply may hold: 8,600
// loose straights with ids of a kilobyte, 17,200 open ends. A move is made,
// answered ok with the plan's lists left out and the reason given, and the
// next save holds it: never "failed" for an edit that stands.
TEST(ServeCommand, AnEditWhoseReplyIsTooLargeIsAnsweredOkAndSaved) {
    TempDir dir;
    Layout l = cv::test::sculpted_plan(2, 2);
    cv::test::add_loose_straights(l, 8600, {0, 1000}, 150, 50, 100);
    // The length of the ids makes the reply large: 17,200 open ends that name ids of more than
    // 1000 bytes come to over 17 million bytes, against the 16,777,216 a reply may hold.
    const std::string stem(1000, 'w');
    // The first two edges are the sculpted plan's own and keep their ids. The loose straights
    // follow from index 2 on.
    for (std::size_t i = 2; i < l.edges.size(); ++i)
        l.edges[i].id = stem + l.edges[i].id;
    ASSERT_TRUE(save_layout_file(dir / "wide.cv-layout.json", l).ok());
    Process serve({"serve", "--edit", "--layout", "wide.cv-layout.json", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err().substr(0, 500);
    Client c(std::stoi(s->port));
    c.wait = std::chrono::seconds(60);
    hello_editor(c);
    c.send(R"({"type":"Edit","command":{"op":"move","edges":[")" + stem + R"(L7.1"],"dx":10,"dy":0},"request_id":1})"
           "\n");
    const std::string reply = edit_result(c);
    // The reply itself has to respect the limit with the explanation it carries.
    EXPECT_LE(reply.size(), std::size_t{16} << 20);
    // The outcome and the list of changed ids come first and are kept, so the client still learns
    // that the edit was made and to what.
    EXPECT_TRUE(reply.starts_with(R"({"type":"EditResult","request_id":1,"ok":true,"result":{"changed":[")" + stem +
                                  R"(L7.1"],)"))
        << reply.substr(0, 300);
    // The list is left empty and not left out, so a client that reads it finds the field. The
    // reason for the empty list is given in the message checked next.
    EXPECT_NE(reply.find(R"("open_ends":[],)"), std::string::npos) << reply.substr(0, 300);
    EXPECT_NE(reply.find("bytes was more than the 16777216 a reply may hold: its lists open_ends"), std::string::npos)
        << reply.substr(reply.size() > 600 ? reply.size() - 600 : 0);
    c.send(R"({"type":"History","action":"save","request_id":2})"
           "\n");
    EXPECT_NE(edit_result(c).find(R"("request_id":2,"ok":true)"), std::string::npos);
    auto back = load_layout(dir / "wide.cv-layout.json");
    ASSERT_TRUE(back.ok()) << back.error();
    const Edge *moved = edge_by_id(*back, stem + "L7.1");
    ASSERT_TRUE(moved);
    // The straights stand 150 mm apart, so number 7 began at 7 × 150 = 1050 mm. The move adds 10,
    // which puts its start at 1060 in the saved file.
    EXPECT_NEAR(std::get<Straight>(moved->geometry).from.x, 7 * 150.0 + 10, 1e-6);
}

// A plan an earlier version wrote with an id past the bound a new one has
// (the demo's node n0 of 1,025 bytes) is served with it: an edit of its
// track and a save go and keep it, while an edit that would make such an id
// anew is refused and leaves the plan as it was.
TEST(ServeCommand, APlanWithALongIdAnEarlierVersionWroteIsServed) {
    TempDir dir;
    const fs::path plan = cv::test::copy_earlier_plan("long-id", dir.path());
    Process serve({"serve", "--edit", "--layout", plan.filename().string(), "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err().substr(0, 400);
    Client c(std::stoi(s->port));
    hello_editor(c);
    // As long as the old id, 1025 bytes, but made of another letter, so it is a new id that is one
    // byte past the limit of 1024.
    const std::string over(cv::test::kLongNodeId.size(), 'b');
    c.send(R"({"type":"Edit","command":{"op":"rename_block","id":"B0","name":")" + over + R"("},"request_id":1})"
           "\n");
    const std::string refused = edit_result(c);
    EXPECT_NE(refused.find(R"("ok":false)"), std::string::npos) << refused.substr(0, 300);
    EXPECT_NE(refused.find(": an id has at most 1024 bytes, this one 1025"), std::string::npos)
        << refused.substr(0, 300);
    // The edge e0 starts at the node with the long id, so this edit touches it. The check applies
    // to ids that an edit makes and not to those the plan already has.
    c.send(R"({"type":"Edit","command":{"op":"move","edges":["e0"],"dx":10,"dy":0},"request_id":2})"
           "\n");
    const std::string moved = edit_result(c);
    EXPECT_NE(moved.find(R"("request_id":2,"ok":true)"), std::string::npos) << moved.substr(0, 300);
    c.send(R"({"type":"History","action":"save","request_id":3})"
           "\n");
    EXPECT_NE(edit_result(c).find(R"("request_id":3,"ok":true)"), std::string::npos);
    auto back = load_layout(plan);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_TRUE(node_by_id(*back, cv::test::kLongNodeId));
    // The node and the edge's reference to it must keep the same long id. If one of them were cut,
    // the edge would point to a node that is not there.
    EXPECT_EQ(edge_by_id(*back, "e0")->a, cv::test::kLongNodeId);
    // The block still has its old id, so the refused rename left nothing behind in the file.
    EXPECT_EQ(back->blocks[0].id, "B0");
}

// An earlier editor's trains file whose train X holds L3, which F1 holds
// too: the server starts with F1 on the track and X left off, both named in
// its warning, and placing X anew is refused as before.
TEST(ServeCommand, ATrainSharingAVehicleWithAnEarlierOneIsLeftOff) {
    TempDir dir;
    cv::test::copy_earlier_plan("shared-vehicle", dir.path());
    Process serve({"serve", "--layout", "shared-vehicle.cv-layout.json", "--trains", "shared-vehicle.cv-trains.json",
                   "--port", "0"},
                  dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    // The count is of the trains placed on the track, not of those in the file, which holds X as
    // well.
    EXPECT_EQ(s->trains, "1");
    EXPECT_NE(serve.err().find(
                  "train X not placed: L3 already runs in train F1: a vehicle is on the track in one train at a time"),
              std::string::npos)
        << serve.err();
    Client c(std::stoi(s->port));
    ASSERT_TRUE(c.ok());
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"controller"})"
           "\n");
    const json::Value placements = query_data(c, "placements", "{}");
    ASSERT_TRUE(placements.is_array() && placements.as_array().size() == 1) << json::to_string(placements, false);
    EXPECT_EQ(placements.as_array()[0].find("consist")->as_string(), "F1");
    // The same rule applies to the place query, and its text is the one the warning gives after
    // "train X not placed:".
    EXPECT_EQ(json::to_string(query_data(c, "place", R"({"train":"X","block":"B3","facing":"B4"})"), false),
              R"({"error":"L3 already runs in train F1: a vehicle is on the track in one train at a time"})");
}

// A client run by another user account of this computer: it watches, and
// neither edits the plan nor saves it, unless the server is started with
// --other-accounts. Made only where this test may change its user (root).
TEST(ServeCommand, AnotherAccountsClientOnlyWatches) {
    // Changing to another user takes root. Without it the test is skipped and not passed, so the
    // report shows that nothing was checked.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a client of another account needs root to be made here";
    TempDir dir;
    // The shell run as the other account has to enter this folder and create answers.txt in it,
    // which the rights of a private folder would not allow.
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path plan = dir / "mine.cv-layout.json";
    ASSERT_TRUE(save_layout_file(plan, cv::test::sculpted_plan(2, 2)).ok());
    const std::string before = cv::read_file(plan).value();
    // The round that must leave the file unchanged has to come first. The second round deletes e2
    // and saves, after which the file no longer equals the text kept in before.
    for (const bool opened : {false, true}) {
        std::vector<std::string> words{"serve", "--edit", "--layout", "mine.cv-layout.json", "--port", "0"};
        if (opened)
            words.push_back("--other-accounts");
        Process serve(words, dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        // The user's own viewer: what the other account selects is not shown there.
        Client mine(std::stoi(s->port));
        mine.send(R"({"type":"Hello","client":"mine","version":1,"role":"viewer"})"
                  "\n");
        // The greeting is read to its end before the other client starts, so this viewer is sure
        // to be connected when the selection is made. Otherwise a missing Selection line would
        // prove nothing.
        ASSERT_NE(mine.line_starting(R"({"type":"SensorSnapshot")"), "");
        const fs::path out = dir / "answers.txt";
        // The script needs bash, whose /dev/tcp path opens a connection as file descriptor 3.
        // printf repeats its format for each argument, so the four messages go out as four lines.
        // The server keeps the connection open, so cat would not end by itself and timeout stops
        // it after 3 s.
        const std::string script =
            "exec 3<>/dev/tcp/127.0.0.1/" + s->port +
            "\nprintf '%s\\n' '{\"type\":\"Hello\",\"client\":\"other\",\"version\":1,\"role\":\"editor\"}' "
            "'{\"type\":\"Select\",\"ids\":[\"e2\"]}' "
            "'{\"type\":\"Edit\",\"command\":{\"op\":\"delete\",\"edges\":[\"e2\"]},\"request_id\":1}' "
            "'{\"type\":\"History\",\"action\":\"save\",\"request_id\":2}' >&3\n"
            "timeout 3 cat <&3 > " +
            out.string() + "\n";
        const int status = cv::test::run_as_other_account(script);
        // A normal end is all that is asked for: timeout returns a status other than 0 when it has
        // to stop cat, which is the usual case here.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        auto read = cv::read_file(out);
        // If the shell got no connection there may be no file to read. The text is then empty and
        // the checks below report it.
        const std::string answers = read.ok() ? *read : std::string();
        // With a wait of 1 s for a line, the loop below comes back to look at its deadline of 2 s.
        // With the usual 10 s a quiet connection would hold it far longer.
        mine.wait = std::chrono::seconds(1);
        std::string shown;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
             shown.empty() && std::chrono::steady_clock::now() < until;) {
            const std::string l = mine.line();
            if (l.starts_with(R"({"type":"Selection")"))
                shown = l;
        }
        if (!opened) {
            // Each refusal names the account, not another computer, and the switch.
            for (const char *doing : {"editing", "selecting"})
                EXPECT_NE(answers.find(std::string(doing) +
                                       " is only possible for the user account that runs the server, unless it "
                                       "allows other accounts (--other-accounts)"),
                          std::string::npos)
                    << doing << ": " << answers.substr(0, 800);
            EXPECT_EQ(answers.find("clients on this computer"), std::string::npos) << answers.substr(0, 800);
            // In the closed round the loop ran for its full time without a Selection line, so the
            // refused selection reached no other client.
            EXPECT_EQ(shown, "");
            EXPECT_EQ(cv::read_file(plan).value(), before);
        } else {
            EXPECT_NE(answers.find(R"("request_id":2,"ok":true)"), std::string::npos) << answers.substr(0, 400);
            // The selection is shown with the name the other client gave in its Hello, which tells
            // it from one of the user's own.
            EXPECT_NE(shown.find(R"("from":"other")"), std::string::npos) << shown;
            EXPECT_NE(cv::read_file(plan).value(), before);
        }
    }
}

TEST(ServeCommand, EditsWithNumbersOutOfBoundsAreRefused) {
    TempDir dir;
    Process serve({"serve", "--demo", "--edit", "--layout", "plan.cv-layout.json", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    hello_editor(c);
    // Each pair is a command and the message it must get. The values are valid JSON numbers, so
    // the parser takes them and the command's own limits must refuse them. Lengths are bounded by
    // 10,000,000 mm, angles by 1,000,000 degrees and the port by what 32 bits hold;
    // 18446744073709551615 is the largest value of 64 bits.
    const std::pair<std::string, std::string> refused[] = {
        {R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":1e308,"y":0},"heading":0}})",
         "add_piece: pose.pos.x 1e+308 mm is not within ±10000000 mm"},
        {R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":0,"y":0},"heading":1e308}})",
         "add_piece: pose.heading 1e+308° is not within ±1000000°"},
        {R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":0,"y":0},"heading":0},"z":1e308})",
         "add_piece: z 1e+308 mm is not within ±10000000 mm"},
        {R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":0,"y":0},"heading":0},"port":18446744073709551615})",
         "add_piece: port 18446744073709551615 is not within 0 to 4294967295"},
        {R"({"op":"move","edges":["e0"],"dx":1e308,"dy":0})", "move: dx 1e+308 mm is not within ±10000000 mm"},
        {R"({"op":"rotate","edges":["e0"],"deg":1e308})", "rotate: deg 1e+308° is not within ±1000000°"},
    };
    // The ids run from 11 on, so none of them is the 2 of the save below.
    std::uint64_t id = 10;
    for (const auto &[command, message] : refused) {
        c.send(R"({"type":"Edit","command":)" + command + R"(,"request_id":)" + std::to_string(++id) + "}\n");
        std::string reply = edit_result(c);
        // The id, the refusal and the message are looked for as one text, which ties the message
        // to the command it belongs to. The closing quote makes sure that nothing follows the
        // message.
        EXPECT_NE(reply.find(R"("request_id":)" + std::to_string(id) + R"(,"ok":false,"message":")" + message + "\""),
                  std::string::npos)
            << reply;
    }
    // Nothing was changed: the plan saves as it came, and the simulator
    // still runs it.
    c.send(R"({"type":"History","action":"save","request_id":2})"
           "\n");
    // A refused edit must not block the session: saving still works.
    EXPECT_NE(edit_result(c).find(R"("request_id":2,"ok":true)"), std::string::npos);
    auto l = load_layout(dir / "plan.cv-layout.json");
    ASSERT_TRUE(l.ok()) << l.error();
    // The demo plan has six edges. The add_piece commands would have raised that number, and they
    // would be listed as added.
    EXPECT_EQ(l->edges.size(), 6u);
    EXPECT_TRUE(l->plan_edits.added.empty());
    // Had one of the numbers reached the plan, building the simulator from it would have left this
    // text in the log.
    EXPECT_EQ(serve.err().find("cannot be simulated"), std::string::npos) << serve.err();
}

// The geometry a viewer asks for again after an edit shows the edited
// track: what the documents keep of the track belongs to one plan.
TEST(ServeCommand, GeometryAfterAnEditShowsTheMovedTrack) {
    TempDir dir;
    Process serve({"serve", "--demo", "--edit", "--layout", "plan.cv-layout.json", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    hello_editor(c);
    auto geometry = [&] { return query_data(c, "geometry", "{}"); };
    // The x of every point of the edges, the turnouts' legs and the
    // sections, in document order.
    auto track_xs = [](const json::Value &g) {
        std::vector<double> xs;
        // Takes a pointer because find returns null for a missing key. Such a list, or one that is
        // not an array, adds no points.
        auto points = [&](const json::Value *list) {
            if (list && list->is_array())
                for (const json::Value &p : list->as_array())
                    xs.push_back(p.as_array()[0].as_double());
        };
        for (const json::Value &e : g.find("edges")->as_array())
            points(e.find("points"));
        for (const json::Value &t : g.find("turnouts")->as_array()) {
            xs.push_back(t.find("pos")->as_array()[0].as_double());
            for (const json::Value &leg : t.find("legs")->as_array())
                points(leg.find("points"));
        }
        // A section's part is itself a list of points, so its address is passed on, where edges
        // and legs have their list under a key.
        for (const json::Value &sec : g.find("sections")->as_array())
            for (const json::Value &part : sec.find("parts")->as_array())
                points(&part);
        return xs;
    };
    const json::Value before = geometry();
    ASSERT_TRUE(before.is_object());
    // Asking twice before the edit makes sure that what the server keeps from the first answer is
    // in place and used. Points kept beyond the edit would then show up in the comparison at the
    // end.
    ASSERT_EQ(json::to_text(geometry()), json::to_text(before));
    const std::vector<double> xs = track_xs(before);
    // Without turnouts and sections the comparison would cover the edges alone, and kept points of
    // the other two could go unnoticed.
    ASSERT_FALSE(before.find("turnouts")->as_array().empty());
    ASSERT_FALSE(before.find("sections")->as_array().empty());

    // The command names e0 alone, but every point is expected 100 mm further along x below: the
    // move takes the track joined to it along.
    c.send(R"({"type":"Edit","command":{"op":"move","edges":["e0"],"dx":100,"dy":0},"request_id":1})"
           "\n");
    const std::string moved = edit_result(c);
    ASSERT_NE(moved.find(R"("request_id":1,"ok":true)"), std::string::npos) << moved;
    const std::vector<double> after = track_xs(geometry());
    // The lists are compared index by index, so they must be equally long. A shorter one would be
    // read past its end.
    ASSERT_EQ(after.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(after[i], xs[i] + 100, 0.11) << "point " << i;
}

// Each edit builds the simulator anew; the new one holds what the
// controller told the one before: its power, throttle and turnout, and the
// power off of serve's start until the controller switches it on.
TEST(ServeCommand, AnEditsNewSimulatorKeepsWhatTheControllerToldTheOneBefore) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "d"}, dir.path()).status, 0);
    Process serve({"serve", "--edit", "--layout", "d/demo.cv-layout.json", "--trains", "d/demo.cv-trains.json",
                   "--port", "0"},
                  dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client editor(std::stoi(s->port));
    hello_editor(editor);
    Client controller(std::stoi(s->port));
    controller.send(R"({"type":"Hello","client":"ctl","version":1,"role":"controller"})"
                    "\n");
    ASSERT_NE(controller.line_starting(R"({"type":"Welcome")"), "");
    // Counts the pieces laid so far and so gives each a place of its own: the first at x = 3000,
    // the next at 3300. No piece lands on the one before it.
    int lay = 0;
    // An edit, and the state the controller sees once the simulator is new.
    auto after_an_edit = [&] {
        // The controller's commands are in before the edit: its query's
        // answer comes after them.
        (void)query_data(controller, "layout", "{}");
        editor.send(R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188",)"
                    R"("pose":{"pos":{"x":)" +
                    std::to_string(3000 + 300 * lay++) + R"(,"y":2000},"heading":0}}})"
                    "\n");
        EXPECT_NE(edit_result(editor).find(R"("ok":true)"), std::string::npos);
        // A new simulator greets the connected clients again. Waiting for this Welcome makes sure
        // that the state asked for next comes from the new simulator and not from the one it
        // replaces.
        EXPECT_NE(controller.line_starting(R"({"type":"Welcome")"), "");
        return query_data(controller, "state", "{}");
    };
    const json::Value first = after_an_edit();
    ASSERT_TRUE(first.is_object());
    // No command has been given yet, so the power must still be off as at the start. An edit alone
    // may not switch it on.
    EXPECT_FALSE(first.find("power")->as_bool());

    // The three commands go out together, one to a line. The next call of after_an_edit sends a
    // query behind them and waits for its answer, which keeps the edit from overtaking them.
    controller.send(R"({"type":"Power","on":true})"
                    "\n"
                    R"({"type":"LocoSpeed","address":3,"percent":40,"forward":true})"
                    "\n"
                    R"({"type":"SetTurnout","id":"t1","position":"turnout"})"
                    "\n");
    json::Value now = after_an_edit();
    ASSERT_TRUE(now.is_object());
    EXPECT_TRUE(now.find("power")->as_bool());
    // The throttle is carried over with the value sent, 40 percent, for the demo's one train.
    EXPECT_EQ(now.find("trains")->as_array().at(0).find("throttle")->find("percent")->as_double(), 40);
    // The turnout set again takes its switching time.
    for (int i = 0; i < 50 && now.find("turnouts")->as_array().at(0).find("position")->as_string() != "turnout";
         ++i) {
        // The state is asked for again every 50 ms, 50 times at most. The loop may also end on
        // that count, so the position is checked once more after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = query_data(controller, "state", "{}");
    }
    EXPECT_EQ(now.find("turnouts")->as_array().at(0).find("position")->as_string(), "turnout");
}

// The width and height of the PNG whose base64 `b` starts with: the first
// 24 bytes hold the signature and the header chunk.
std::pair<std::uint32_t, std::uint32_t> png_size_of_base64(std::string_view b) {
    // A character's position in this string is its value in base64, from 0 to 63.
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    // 32 characters are 8 groups of 4, and each group gives 3 bytes, which makes the 24 bytes
    // needed. Decoding stops there, however large the picture is.
    for (std::size_t i = 0; i + 4 <= std::min<std::size_t>(b.size(), 32); i += 4) {
        std::uint32_t v = 0;
        // Four characters of 6 bits each are put together to 24 bits, with the first one highest.
        for (std::size_t k = 0; k < 4; ++k)
            v = (v << 6) | static_cast<std::uint32_t>(kAlphabet.find(b[i + k]));
        // The 24 bits are taken apart into three bytes, high byte first. Each cast keeps the low 8
        // bits of what was shifted.
        bytes += {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    }
    // Text that is too short or lacks the PNG signature gives 0 × 0, which the caller's check of
    // the height catches.
    if (bytes.size() < 24 || bytes.rfind("\x89PNG\r\n\x1a\n", 0) != 0)
        return {0, 0};
    auto word = [&bytes](std::size_t at) {
        std::uint32_t v = 0;
        // PNG numbers have their high byte first. The cast to unsigned char is needed where char
        // is signed: a byte from 0x80 up would otherwise set all the higher bits.
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    // The signature takes 8 bytes, the header chunk's length and type 4 each. The width therefore
    // starts at byte 16 and the height at byte 20.
    return {word(16), word(20)};
}

TEST(ServeCommand, RendersThePlanForAnEditor) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    Process serve({"serve", "--edit", "--layout", "demo.cv-layout.json", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    c.wait = std::chrono::seconds(90); // three pictures under the sanitizers
    hello_editor(c);
    std::uint32_t widths[3] = {};
    // The first two differ only in scale and must differ in width. The third asks for more than is
    // given, and leaves out the part numbers.
    const char *asks[] = {R"({"px_per_mm":1})", R"({"px_per_mm":4})", R"({"px_per_mm":10,"part_numbers":false})"};
    for (int i = 0; i < 3; ++i) {
        c.send(std::string(R"({"type":"Query","what":"render","args":)") + asks[i] + "}\n");
        const std::string reply = c.line_starting(R"({"type":"QueryResult")");
        auto v = json::parse(reply);
        ASSERT_TRUE(v.ok()) << reply;
        const json::Value *data = v->find("data");
        ASSERT_TRUE(data && data->find("png_base64")) << reply.substr(0, 300);
        const auto [w, h] = png_size_of_base64(data->find("png_base64")->as_string());
        EXPECT_GT(h, 0u);
        widths[i] = w;
    }
    // 10 px per mm is drawn at 4.
    EXPECT_GT(widths[1], 2 * widths[0]);
    // Equal widths at 4 and at 10 px per mm show the limit, and also that leaving out the part
    // numbers does not change the size.
    EXPECT_EQ(widths[2], widths[1]);
}

// The system ends a name at a NUL, so this report name passes the checks
// for a ".html" file in the layout's folder and would replace the layout.
TEST(ServeCommand, AReportNameWithANulLeavesThePlanAsItWas) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    // Both files are kept as text before the server starts, to be compared byte for byte at the
    // end.
    const std::string layout = slurp(dir / "demo.cv-layout.json");
    const std::string trains = slurp(dir / "demo.cv-trains.json");
    Process serve({"serve", "--edit", "--layout", "demo.cv-layout.json", "--trains", "demo.cv-trains.json", "--port",
                   "0"},
                  dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    hello_editor(c);
    // Both of the server's files are tried, since either name could stand in front of the NUL.
    for (const char *name : {"demo.cv-layout.json", "demo.cv-trains.json"}) {
        c.send(fmt::format(R"({{"type":"Query","what":"rules","args":{{"html":"{}\u0000.html","replace":true}}}})"
                           "\n",
                           name));
        std::string reply;
        for (int i = 0; i < 50; ++i) {
            reply = c.line(); // empty after 10 s without a line
            if (reply.empty() || reply.find(R"("type":"QueryResult")") != std::string::npos)
                break;
        }
        // The reply shows the character as readable text. Its message holds a backslash, which
        // JSON writes as two, and a real NUL would be written with one.
        EXPECT_NE(reply.find(fmt::format(
                      R"("what":"rules","data":{{"error":"{}\\u0000.html: a file name cannot hold the control )"
                      R"(character U+0000"}})",
                      name)),
                  std::string::npos)
            << reply;
    }
    EXPECT_EQ(slurp(dir / "demo.cv-layout.json"), layout);
    EXPECT_EQ(slurp(dir / "demo.cv-trains.json"), trains);
}

// The design-rule answer judges the car system's guide for the trucks of
// the trains file the server was started with.
TEST(ServeCommand, RulesJudgeTheGuideForTheTrainsFilesTrucks) {
    cv::test::TempConfig cfg;
    TempDir dir;
    Layout l;
    l.name = "Cars";
    // The bend has a radius of 300 mm over 90 degrees. add_arc returns a reference to the new
    // edge, through which it is made a guide for the car system and not a track.
    cv::test::add_arc(l, "bend", "a", "b", {0, 0}, 0, 300, 90).guide = true;
    TrainsFile t;
    RoadVehicle crane;
    crane.id = "crane";
    crane.name = "Crane truck";
    // The truck follows no bend tighter than 350 mm, so the guide's 300 mm must be found too
    // tight. Both numbers and the truck's name come back in the message below, which shows that
    // the trains file was used.
    crane.min_radius_mm = 350;
    Link body;
    body.length_mm = 120;
    body.width_mm = 35;
    body.height_mm = 40;
    body.wheelbase_mm = 70;
    crane.links.push_back(body);
    t.road_vehicles.push_back(crane);
    ASSERT_TRUE(save_layout(dir / "cars.cv-layout.json", l).ok());
    ASSERT_TRUE(save_trains(dir / "cars.cv-trains.json", t).ok());
    Process serve({"serve", "--edit", "--layout", "cars.cv-layout.json", "--trains", "cars.cv-trains.json", "--port",
                   "0"},
                  dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    hello_editor(c);
    c.send(R"({"type":"Query","what":"rules","args":{}})"
           "\n");
    std::string reply;
    // The answer is awaited through at most 50 lines. An empty reply ends the loop too and fails
    // the checks that follow.
    for (int i = 0; i < 50; ++i) {
        reply = c.line();
        if (reply.empty() || reply.find(R"("type":"QueryResult")") != std::string::npos)
            break;
    }
    EXPECT_NE(reply.find(R"("scope":"car system")"), std::string::npos) << reply;
    // The raw string has the delimiter x because the text itself holds a closing parenthesis
    // followed by a quote, which would end a plain raw string.
    EXPECT_NE(reply.find(R"x("message":"guide radius 300 mm, tighter than the Crane truck follows (350 mm)")x"),
              std::string::npos)
        << reply;
    EXPECT_NE(reply.find(R"("key":"drc-car-radius-truck")"), std::string::npos) << reply;
}

// What a client got until the answer to its query: the errors, the answer
// (empty when none came within 30 s).
struct Answered {
    // The errors stand in the order they arrived, which is the order of the requests they refuse.
    // Tests compare the whole list.
    std::vector<std::string> errors;
    std::string answer;
};
Answered errors_until_answer(Client &c) {
    Answered a;
    // The limit of 30 s applies while other lines keep coming. On a quiet connection the client's
    // own wait for a line ends the loop earlier, with an empty answer. Since a connection's
    // messages are answered in order, a query sent last marks the end of the errors before it.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until;) {
        std::string l = c.line();
        if (l.empty() || l.starts_with(R"({"type":"QueryResult")")) {
            a.answer = l;
            return a;
        }
        if (l.starts_with(R"({"type":"Error")"))
            a.errors.push_back(l);
    }
    return a;
}

// The text is put in as it is, so quotes inside it must already be escaped for JSON, as a caller
// below does with the role "editor".
std::string error_line(const std::string &text) { return R"({"type":"Error","message":")" + text + "\"}"; }

// Another computer for the server: a network namespace made by the test,
// joined to this one by a veth pair. A server started inside it sees
// clients from here at an address that is not its own loopback.
class OtherComputer {
public:
    OtherComputer() {
        // Without root nothing is made: the name stays empty, which tells the destructor that
        // there is nothing to remove, and ok() stays false.
        if (::geteuid() != 0)
            return;
        const int pid = ::getpid();
        name_ = "cv-test-" + std::to_string(pid);
        // The process id in the names keeps test runs at the same time apart. It is cut to six
        // digits because Linux allows an interface name only 15 characters.
        here_if_ = "cvh" + std::to_string(pid % 1000000);
        there_if_ = "cvn" + std::to_string(pid % 1000000);
        const int net = pid % 12800;
        const std::string prefix = "10." + std::to_string(200 + net / 256) + "." + std::to_string(net % 256) + ".";
        here_ = prefix + "1";
        there_ = prefix + "2";
        // The order matters and the chain stops at the first failure. The namespace must exist
        // before an interface can be moved into it, and the moved end gets its address only
        // afterwards, since a move clears it. The loopback of a new namespace is down and is
        // brought up last.
        ok_ = ip("netns add " + name_) && ip("link add " + here_if_ + " type veth peer name " + there_if_) &&
              ip("link set " + there_if_ + " netns " + name_) && ip("addr add " + here_ + "/24 dev " + here_if_) &&
              ip("link set " + here_if_ + " up") && ip("-n " + name_ + " addr add " + there_ + "/24 dev " + there_if_) &&
              ip("-n " + name_ + " link set " + there_if_ + " up") && ip("-n " + name_ + " link set lo up");
    }
    ~OtherComputer() {
        // The test is for the name and not for ok_, because a chain that failed halfway may have
        // left a namespace or an interface behind.
        if (name_.empty())
            return;
        // Removing one end of a veth pair removes the other with it. Commands that fail because
        // there is nothing to remove are ignored.
        ip("link del " + here_if_);
        ip("netns del " + name_);
    }
    bool ok() const { return ok_; }
    const std::string &name() const { return name_; }
    const std::string &there() const { return there_; } // the server's address
    const std::string &here() const { return here_; }   // the clients'

private:
    // The output is dropped, so a failure shows only in the result: true for an exit status of 0.
    static bool ip(const std::string &args) { return std::system(("ip " + args + " >/dev/null 2>&1").c_str()) == 0; }
    std::string name_, here_if_, there_if_, here_, there_;
    bool ok_ = false;
};

TEST(ServeCommand, ClientsOnOtherComputersWatchUnlessServeLetsThemDrive) {
    OtherComputer lan;
    // The whole test is skipped when any step of the setup failed, for instance in a container
    // without the rights for it.
    if (!lan.ok())
        GTEST_SKIP() << "no network namespace can be made here (it takes root and the ip program)";
    const std::string drive =
        "only clients on this computer may drive (cv-sim serve --lan-controllers lets others drive)";
    const std::string edit = "only clients on this computer may edit (--lan-controllers lets others drive, not edit)";
    const std::string select =
        "only clients on this computer may select (cv-sim serve --lan-controllers lets others drive and select)";
    struct Case {
        bool allowed;
        std::vector<std::string> orvinta, tablet; // the errors each gets
        std::vector<std::string> state;           // parts of the state answer
    };
    // In the first case the controller is told that it is taken as a viewer and is then refused
    // its Power, and the tablet gets one refusal for each of its four requests. In the second the
    // time factor and the selection go through, and Edit and History are refused because of the
    // tablet's role. The state must agree: power off and factor 1, then power on and factor 50.
    const Case cases[] = {
        {false,
         {error_line("controlling is only possible from this computer unless the server allows it; connected as "
                     "a viewer"),
          error_line(drive)},
         {error_line(drive), error_line(edit), error_line(edit), error_line(select)},
         {R"("power":false)", R"("time_factor":1.0)", R"("name":"orvinta","peer":")" + lan.here()}},
        {true,
         {},
         {error_line(R"(Edit is for editors (Hello with role \"editor\"))"), error_line("History is for editors")},
         {R"("power":true)", R"("time_factor":50.0)", R"("role":"controller")"}},
    };
    TempDir dir;
    for (const Case &k : cases) {
        // The server listens on its address on the link and not on its loopback, which clients
        // from outside the namespace could not reach.
        std::vector<std::string> args{"serve", "--demo", "--bind", lan.there(), "--port", "0"};
        if (k.allowed)
            args.push_back("--lan-controllers");
        Process serve(args, dir.path(), lan.name());
        auto port = serve.wait_for_err(std::regex(R"(simulating \S+ \(\d+ trains\) on [0-9.]+:(\d+))"));
        ASSERT_TRUE(port) << serve.err();

        Client orvinta(std::stoi(*port), lan.there());
        ASSERT_TRUE(orvinta.ok());
        // The query at the end is there for its answer: when it has come, the errors for the lines
        // before it have come too.
        orvinta.send(R"({"type":"Hello","client":"orvinta","version":1,"role":"controller"})"
                     "\n"
                     R"({"type":"Power","on":true})"
                     "\n"
                     R"({"type":"Query","what":"layout"})"
                     "\n");
        Answered o = errors_until_answer(orvinta);
        EXPECT_EQ(o.errors, k.orvinta) << "allowed " << k.allowed;

        Client tablet(std::stoi(*port), lan.there());
        // The first client is still connected at this point, so the state answer lists it with its
        // role and its address.
        tablet.send(R"({"type":"Hello","client":"tablet","version":1,"role":"viewer"})"
                    "\n"
                    R"({"type":"SimControl","action":{"action":"time_factor","factor":50}})"
                    "\n"
                    R"({"type":"Edit","command":{"op":"add_piece"}})"
                    "\n"
                    R"({"type":"History","action":"undo"})"
                    "\n"
                    R"({"type":"Select","ids":["t1"]})"
                    "\n"
                    R"({"type":"Query","what":"state"})"
                    "\n");
        Answered t = errors_until_answer(tablet);
        EXPECT_EQ(t.errors, k.tablet) << "allowed " << k.allowed;
        for (const std::string &part : k.state)
            EXPECT_NE(t.answer.find(part), std::string::npos) << part << " in " << t.answer.substr(0, 300);
    }
}

TEST(ServeCommand, SilentConnectionsLeaveRoomForClients) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    const int port = std::stoi(s->port);
    // The clients are kept in the vector so that their connections stay open. As pointers they
    // also stay in place when the vector grows.
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 64; ++i)
        silent.push_back(std::make_unique<Client>(port));
    // The oldest are told why and closed as more come.
    EXPECT_EQ(silent[0]->line(),
              error_line("send Hello first: at most 16 connections may wait for their Hello"));
    EXPECT_TRUE(silent[0]->closed());

    // A client that does send its Hello is served although the silent connections still held are
    // as many as the limit allows. It names no role, which a Hello may leave out.
    Client orvinta(port);
    ASSERT_TRUE(orvinta.ok());
    orvinta.send(R"({"type":"Hello","client":"orvinta","version":1})"
                 "\n");
    EXPECT_EQ(orvinta.line(),
              R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"loop_with_siding"})");
}

TEST(ServeCommand, NoClientGetsAnotherDropped) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    const int port = std::stoi(s->port);

    // Names of 4 MiB would make every state answer too large to send.
    std::vector<std::unique_ptr<Client>> named;
    for (int i = 0; i < 5; ++i) {
        named.push_back(std::make_unique<Client>(port));
        // The name is 64 bytes shorter than the longest line, which leaves room for the rest of
        // the message. The line itself is thus accepted, and the name's own limit of 256 bytes has
        // to refuse it: 4,194,304 − 64 = 4,194,240.
        named.back()->send(R"({"type":"Hello","version":1,"client":")" + std::string(server::kMaxLineBytes - 64, 'n') +
                           "\"}\n");
    }
    for (auto &c : named)
        EXPECT_EQ(c->line(), error_line("a client name has at most 256 bytes, this one 4194240"));

    // The small receive buffer makes the server's data for this client pile up on the server's
    // side soon after the client stops reading.
    Client slow(port, "127.0.0.1", 4096);
    slow.send(R"({"type":"Hello","client":"slow","version":1,"role":"viewer"})"
              "\n");
    // The greeting is read to its end so that the client is fully admitted. After this it reads
    // nothing until the last check.
    ASSERT_FALSE(slow.line_starting(R"({"type":"SensorSnapshot")").empty());
    // Six selections of 4 MiB while the slow viewer reads nothing.
    Client sel(port);
    sel.send(R"({"type":"Hello","client":"sel","version":1,"role":"viewer"})"
             "\n");
    std::string ids;
    // 1000 ids of 4000 letters, with their quotes and the commas between them, come to 4,002,999
    // bytes. That is just below the longest line allowed, so each selection is accepted whole.
    for (int i = 0; i < 1000; ++i)
        ids += (i ? ",\"" : "\"") + std::string(4000, 'a' + i % 26) + "\"";
    // The six together are about 24 million bytes, more than the 16 MiB that may wait for one
    // client. Sending them all on to the slow viewer would get it dropped.
    for (int i = 0; i < 6; ++i)
        sel.send(R"({"type":"Select","ids":[)" + ids + "]}\n");
    // Asked twice: a client that is dropped goes after the poll that made
    // its queue too long.
    sel.send(R"({"type":"Query","what":"layout"})"
             "\n");
    ASSERT_TRUE(errors_until_answer(sel).errors.empty());
    sel.send(R"({"type":"Query","what":"state"})"
             "\n");
    Answered a = errors_until_answer(sel);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(a.errors.empty()) << a.errors.front();
    EXPECT_TRUE(a.answer.starts_with(R"({"type":"QueryResult","what":"state")")) << a.answer.substr(0, 200);
    // The slow viewer must still be listed as a client in the second answer, when a drop would
    // have taken effect.
    EXPECT_NE(a.answer.find(R"({"name":"slow","peer":")"), std::string::npos) << a.answer.substr(0, 2000);
    // The letter n is what the refused names were made of, so none of them found its way into the
    // state.
    EXPECT_EQ(a.answer.find("nnnn"), std::string::npos);
    // Now the slow viewer reads again, through whatever was waiting for it, and has to reach a
    // frame. It is still served and not only listed.
    EXPECT_FALSE(slow.line_starting(R"({"type":"Frame")").empty());
}

// The simulated time in a state answer, ms.
long long time_ms(const std::string &state) {
    // Returns -1 when the text holds no time, as an empty answer does.
    std::smatch m;
    return std::regex_search(state, m, std::regex(R"("time_ms":(\d+))")) ? std::stoll(m[1]) : -1;
}

TEST(ServeCommand, AClientThatStopsReadingIsDroppedWithItsWork) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    const int port = std::stoi(s->port);

    // It reads nothing: the answers to its first questions fill what the
    // sockets hold (short of its 16 MiB), so its writer runs into the
    // write time-out while its long steps are still queued.
    Client flood(port, "127.0.0.1", 4096);
    // The client asks first for answers that fill the connection and then for long work.
    // Everything goes out in one send, so the steps are with the server before the writing to this
    // client stalls.
    std::string questions = R"({"type":"Hello","client":"flood","version":1,"role":"viewer"})"
                            "\n";
    for (int i = 0; i < 150; ++i)
        questions += R"({"type":"Query","what":"geometry"})"
                     "\n";
    for (int i = 0; i < 300; ++i)
        questions += R"({"type":"SimControl","action":{"action":"step","ticks":360000}})"
                     "\n";
    // The send must succeed as a whole, or the long steps might never reach the server and the
    // test would pass without them.
    ASSERT_TRUE(flood.send(questions));

    Client watcher(port);
    watcher.send(R"({"type":"Hello","client":"watcher","version":1,"role":"viewer"})"
                 "\n");
    std::string state;
    // The state is asked for every 250 ms, up to 240 times, until the first client is no longer
    // listed. The watcher must get an answer in each round, so the test also fails when the
    // stalled client holds up the others.
    for (int i = 0; i < 240; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        watcher.send(R"({"type":"Query","what":"state"})"
                     "\n");
        state = errors_until_answer(watcher).answer;
        ASSERT_NE(state.find(R"("name":"watcher")"), std::string::npos) << state.substr(0, 300);
        if (state.find(R"("name":"flood")") == std::string::npos)
            break;
    }
    EXPECT_EQ(state.find(R"("name":"flood")"), std::string::npos);
    // The log has to name the client with its address and the reason, so that a drop for another
    // cause does not pass.
    EXPECT_TRUE(std::regex_search(serve.err(), std::regex(R"(flood \(127\.0\.0\.1:\d+\) dropped: it read nothing for 5 s)")))
        << serve.err();
    // Its steps still queued are not run: at most the one under way ends.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    watcher.send(R"({"type":"Query","what":"state"})"
                 "\n");
    // The first time comes from the last state of the loop, when the client was just gone. The
    // second is taken after a further second, in which steps still queued would have run.
    const long long before = time_ms(state), after = time_ms(errors_until_answer(watcher).answer);
    // One step of 360,000 ticks at 10 ms each is 3,600,000 ms, and 60,000 ms are added for the
    // ordinary running meanwhile. A second step would go past this bound.
    EXPECT_LT(after - before, 360000 * 10 + 60000) << before << " then " << after;
}

TEST(ServeCommand, ANewcomerIsServedAheadOfTheOthersBacklog) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    const int port = std::stoi(s->port);
    // Connects, says Hello and reads to the end of the greeting, so a client returned from here is
    // fully admitted and later lines are not part of its greeting.
    auto greeted = [&](const std::string &name, const std::string &role) {
        auto c = std::make_unique<Client>(port);
        c->send(R"({"type":"Hello","client":")" + name + R"(","version":1,"role":")" + role + "\"}\n");
        EXPECT_FALSE(c->line_starting(R"({"type":"SensorSnapshot")").empty()) << name;
        return c;
    };
    auto stepper = greeted("stepper", "viewer");
    // 62 busy clients, the stepper and the late viewer make 64 connections.
    std::vector<std::unique_ptr<Client>> busy;
    for (int i = 0; i < 62; ++i)
        busy.push_back(greeted("busy", "controller"));
    auto late = greeted("late", "viewer");

    // A long step holds the server while the others' selections pile up,
    // each of them a line the late viewer receives once it is handled.
    // The late question follows at once, while the step still runs (an
    // optimised build ends it in a fraction of a second): on loopback the
    // selections are in the server's sockets when their sends return.
    stepper->send(R"({"type":"SimControl","action":{"action":"step","ticks":360000}})"
                  "\n");
    // The text is made ready beforehand, so each busy client needs a single send and the
    // selections are out while the step still runs.
    std::string selects;
    for (int i = 0; i < 300; ++i)
        selects += R"({"type":"Select","ids":["t1"]})"
                   "\n";
    for (auto &c : busy)
        c->send(selects);
    late->send(R"({"type":"Query","what":"layout"})"
               "\n");
    int before = 0;
    // Each Selection line counted here stands for one message of another client that was handled
    // ahead of the question. The question was sent last, so a server that worked strictly in order
    // of arrival would show the whole backlog first.
    std::string answer = late->line_starting(R"({"type":"QueryResult")", R"({"type":"Selection")", &before);
    ASSERT_FALSE(answer.empty());
    // At most a poll's turns of each other connection went first, not the
    // whole backlog of 62 × 256 messages.
    EXPECT_LE(before, 62 * static_cast<int>(server::kTurnsPerPoll + 1));
}

TEST(ServeStart, ServerTakesTheOptions) {
    const char *argv[] = {"cv-sim", "serve", "--demo", "--port", "0", "--lan-controllers", "--time-factor", "0"};
    // The number is the count of words in argv, the program's name included, and has to be changed
    // together with the list.
    Parsed p = parse_command_line(8, argv);
    ASSERT_TRUE(p.cli);
    // The server is made inside the test, without a process of its own, so its settings can be
    // read directly as members.
    auto srv = start_serving(std::get<cmd::Serve>(*p.cli));
    ASSERT_TRUE(srv.ok()) << srv.error();
    EXPECT_TRUE((*srv)->allow_lan_controllers);
    EXPECT_EQ((*srv)->time_factor, 0.0);
    // Without --power-on the simulator starts with its power off.
    EXPECT_FALSE((*srv)->sim->power_map().begin()->second);

    const char *plain[] = {"cv-sim", "serve", "--demo", "--port", "0"};
    Parsed q = parse_command_line(5, plain);
    // The first server is still alive here. Port 0 gives the second a port of its own, so the two
    // do not clash.
    auto local = start_serving(std::get<cmd::Serve>(*q.cli));
    ASSERT_TRUE(local.ok()) << local.error();
    EXPECT_FALSE((*local)->allow_lan_controllers);
}

// A board whose ground a frame profile holds 100 mm up: one frame, F1.
TEST(ServeCommand, EditorAsksForTheSubstructureAndItsTemplates) {
    TempDir dir;
    Layout l;
    l.name = "Framed";
    l.boards.push_back(Board::rectangle("b", 1000, 600));
    l.boards[0].free_edge = true;
    Profile p;
    // The profile runs across the 1000 mm board at half its depth and begins and ends 50 mm
    // outside it. Its length is therefore 1100 mm, which is why the heights are given at 0 and at
    // 1100 along it. Both are 100 mm, so the ground is held level.
    p.points = {{-50, 300}, {1050, 300}};
    p.heights = {{0, 100}, {1100, 100}};
    p.frame = true;
    p.name = "across";
    // The layout has no terrain until emplace makes one and returns a reference to it.
    l.terrain.emplace().profiles.push_back(p);
    ASSERT_TRUE(save_layout(dir / "framed.cv-layout.json", l).ok());
    Process serve({"serve", "--edit", "--layout", "framed.cv-layout.json", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    hello_editor(c);
    auto ask = [&](const std::string &what, const std::string &args) { return query_data(c, what, args); };
    // One query both answers with the parts list and writes the two templates into the layout's
    // folder, under the names given.
    json::Value sub = ask("substructure", R"({"pdf":"cut.pdf","svg":"cut.svg"})");
    ASSERT_TRUE(sub.is_object()) << json::to_text(sub);
    // There is no track on this board, so no roadbed is cut, and the list holds the frame alone.
    EXPECT_EQ(sub.find("roadbed_pieces")->as_uint(), 0u);
    ASSERT_EQ(sub.find("cut_list")->as_array().size(), 1u);
    EXPECT_EQ(sub.find("cut_list")->as_array()[0].find("id")->as_string(), "F1");
    EXPECT_EQ(sub.find("pdf")->as_string(), "cut.pdf");
    EXPECT_EQ(sub.find("svg")->as_string(), "cut.svg");
    EXPECT_TRUE(fs::exists(dir / "cut.pdf"));
    // The drawing groups the frame under the id it has in the cut list, so the two can be matched.
    EXPECT_NE(slurp(dir / "cut.svg").find("<g id=\"F1\">"), std::string::npos);

    // This name leads out of the layout's folder. The query must answer with an error and write
    // nothing, which is checked at the place the path points to.
    json::Value out = ask("substructure", R"({"pdf":"../x.pdf"})");
    EXPECT_TRUE(out.find("error")) << json::to_text(out);
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.pdf"));

    // The geometry a viewer draws has the frame too, under the same id F1 as the cut list and the
    // template.
    json::Value g = ask("geometry", "{}");
    ASSERT_TRUE(g.find("frames")) << json::to_text(g).substr(0, 300);
    EXPECT_EQ(g.find("frames")->as_array()[0].find("id")->as_string(), "F1");
}

} // namespace
} // namespace cv::program::test
