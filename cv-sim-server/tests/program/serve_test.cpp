// `cv-sim serve` as a real process on loopback ports, and its start as a
// function.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/mesh/glb.hpp"
#include "cv/server/queries.hpp"
#include "cv/tracklib/kits.hpp"
#include "process.hpp"
#include "program/cli.hpp"
#include "cv/sim/fixtures.hpp"
#include "program/files.hpp"
#include "program/serve.hpp"

namespace cv::program::test {
namespace {

const std::regex kStartLine(R"(simulating (\S+) \((\d+) trains\) on 127\.0\.0\.1:(\d+), time factor (\S+)\n)");

// A client socket reading lines.
class Client {
public:
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool ok() const { return ok_; }
    void send(const std::string &s) { (void)!::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
    std::string line() {
        for (int i = 0; i < 100; ++i) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1)
                continue;
            char b[8192];
            ssize_t n = ::recv(fd_, b, sizeof b, 0);
            if (n <= 0)
                break;
            buf_.append(b, static_cast<std::size_t>(n));
        }
        return {};
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::string buf_;
};

struct Started {
    std::string plan, trains, port, factor;
};

std::optional<Started> started(Process &p) {
    for (int i = 0; i < 1000; ++i) {
        std::smatch m;
        std::string e = p.err();
        if (std::regex_search(e, m, kStartLine))
            return Started{m[1], m[2], m[3], m[4]};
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
    EXPECT_EQ(c.line(), R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"loop_with_siding"})");
    EXPECT_EQ(c.line(), R"({"type":"Power","on":false,"reason":"connect"})");
    EXPECT_EQ(c.line().rfind(R"({"type":"SensorSnapshot",)", 0), 0u);

    // The port is taken now.
    Ran second = run({"serve", "--demo", "--port", s->port}, dir.path());
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("Error: binding 127.0.0.1:" + s->port + "\n\nCaused by:\n    "), std::string::npos)
        << second.err;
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
    c.send(R"({"type":"Query","what":"geometry"})"
           "\n");
    std::string answer;
    for (int i = 0; i < 20 && answer.empty(); ++i)
        if (std::string l = c.line(); l.rfind(R"({"type":"QueryResult","what":"geometry")", 0) == 0)
            answer = l;
    ASSERT_FALSE(answer.empty());
    for (const char *part : {R"("data":{"ballast":{)", R"("name":"loop_with_siding")",
                             R"("id":"buffer n5")", R"("sleeper_mm":30.0)", R"("unit":"mm")",
                             R"("scale":87.0)"})
        EXPECT_NE(answer.find(part), std::string::npos) << part << " in " << answer.substr(0, 400);
    EXPECT_EQ(answer.find("not built"), std::string::npos);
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
    auto ask = [&c](const std::string &args) {
        c.send(R"({"type":"Query","what":"model","args":)" + args + "}\n");
        for (int i = 0; i < 20; ++i)
            if (std::string l = c.line(); l.rfind(R"({"type":"QueryResult","what":"model")", 0) == 0)
                return l;
        return std::string();
    };
    auto glb_of = [](const mesh::Mesh &m) {
        return server::base64(*mesh::glb::write_glb(m, mesh::glb::kPlaceholderGrey));
    };

    const std::string box = *mesh::glb::write_glb(mesh::Mesh::prism(40, 20, 10, false), mesh::glb::kPlaceholderGrey);
    ASSERT_EQ(box.substr(0, 4), "glTF");
    EXPECT_NE(box.find(R"("baseColorFactor":[0.62,0.64,0.68,1.0])"), std::string::npos);
    EXPECT_NE(box.find(R"("count":48,)"), std::string::npos);
    EXPECT_NE(box.find(R"("byteLength":1152})"), std::string::npos);
    EXPECT_EQ(ask(R"({"maker":"placeholder","part_no":"box 40x20x10"})"),
              R"({"type":"QueryResult","what":"model","data":{"glb":")" + server::base64(box) +
                  R"(","maker":"placeholder","part_no":"box 40x20x10"}})");

    const mesh::Mesh round = mesh::Mesh::prism(40, 40, 120, true);
    const std::string round_answer = ask(R"({"maker":"placeholder","part_no":"round 40x40x120"})");
    EXPECT_NE(round_answer.find(R"("glb":")" + glb_of(round) + "\""), std::string::npos);
    EXPECT_EQ(3 * round.triangles.size(), 576u); // positions, one per corner
    EXPECT_EQ(ask(R"({"maker":"placeholder","part_no":"box 10x20x0"})"),
              R"({"type":"QueryResult","what":"model","data":{"error":"not a placeholder's size",)"
              R"("maker":"placeholder","part_no":"box 10x20x0"}})");

    std::string_view embedded;
    for (const tracklib::BuiltinModel &m : tracklib::builtin_kit_data().models)
        if (m.name == "db/signal-hp-1")
            embedded = m.glb;
    ASSERT_FALSE(embedded.empty());
    const std::string signal = ask(R"({"maker":"DB","part_no":"signal-hp-1"})");
    auto answer = json::parse(signal);
    ASSERT_TRUE(answer.ok()) << signal.substr(0, 300);
    const json::Value &data = *answer->find("data");
    EXPECT_EQ(data.find("glb")->as_string(), server::base64(embedded));
    EXPECT_EQ(data.find("animation")->as_array().size(), 1u);
    EXPECT_EQ(data.find("lamps")->as_array().size(), 2u);
    EXPECT_EQ(json::to_string(data.find("animation")->as_array()[0], false),
              R"({"angles":{"Hp0":0.0,"Hp1":45.0},"axis":"face","node":"anim_arm1"})");
    EXPECT_EQ(ask(R"({"maker":"DB","part_no":"no-such-kit"})"),
              R"({"type":"QueryResult","what":"model","data":{"error":"no model for that kit",)"
              R"("maker":"DB","part_no":"no-such-kit"}})");
}

TEST(ServeCommand, StartOptions) {
    TempDir dir;
    {
        Process serve({"serve", "--demo", "--power-on", "--port", "0"}, dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        Client c(std::stoi(s->port));
        c.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
               "\n");
        c.line();
        EXPECT_EQ(c.line(), R"({"type":"Power","on":true,"reason":"connect"})");
    }
    {
        // --trains is not read with --demo; a factor above 1000 is 1000.
        Process serve({"serve", "--demo", "--trains", "missing.json", "--time-factor", "5000", "--port", "0"},
                      dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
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
        EXPECT_EQ(s->factor, "0");
    }
}

TEST(ServeCommand, LayoutErrorsAreLoggedOnce) {
    TempDir dir;
    Layout l = sim::demo::layout();
    l.sections[0].address.reset();
    ASSERT_TRUE(save_layout(dir / "l.cv-layout.json", l).ok());
    Process serve({"serve", "--layout", "l.cv-layout.json", "--port", "0"}, dir.path());
    ASSERT_TRUE(started(serve)) << serve.err();
    const std::string err = serve.err();
    const std::string issue = "error: s0: section without address";
    const std::size_t at = err.find(issue);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(issue, at + 1), std::string::npos);
    EXPECT_NE(err.rfind("warning", at), std::string::npos);
}

TEST(ServeCommand, StartErrors) {
    TempDir dir;
    std::ofstream(dir / "mine.cv-layout.json") << "{}";
    std::ofstream(dir / "bad.cv-trains.json") << "[";
    Ran demo_over_file = run({"serve", "--demo", "--edit", "--layout", "mine.cv-layout.json", "--port", "0"}, dir.path());
    EXPECT_EQ(demo_over_file.status, 1);
    EXPECT_EQ(demo_over_file.err,
              "Error: mine.cv-layout.json exists and --demo does not read it; save would replace it with the demo "
              "plan (leave out --layout or name a new file)\n");
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    Ran bad_trains =
        run({"serve", "--layout", "demo.cv-layout.json", "--trains", "bad.cv-trains.json", "--port", "0"}, dir.path());
    EXPECT_EQ(bad_trains.status, 1);
    EXPECT_NE(bad_trains.err.find("Error: reading bad.cv-trains.json\n\nCaused by:\n    json: "), std::string::npos)
        << bad_trains.err;
    Ran bad_bind = run({"serve", "--demo", "--bind", "not an address", "--port", "0"}, dir.path());
    EXPECT_EQ(bad_bind.status, 1);
    EXPECT_NE(bad_bind.err.find("Error: binding not an address:0"), std::string::npos) << bad_bind.err;
}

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
    for (int i = 0; i < 50; ++i) {
        std::string l = c.line();
        if (l.find(R"("type":"EditResult")") != std::string::npos || l.empty())
            return l;
    }
    return {};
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
        c.send(R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188"},"request_id":1})"
               "\n");
        std::string refused = edit_result(c);
        EXPECT_NE(refused.find(R"("request_id":1,"ok":false)"), std::string::npos) << refused;
        c.send(R"({"type":"History","action":"save","request_id":2})"
               "\n");
        std::string saved = edit_result(c);
        EXPECT_NE(saved.find(R"("request_id":2,"ok":true)"), std::string::npos) << saved;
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
        EXPECT_NE(saved.find("no file for the trains: the vehicle changes are not saved"), std::string::npos) << saved;
        EXPECT_TRUE(fs::exists(dir / "other.cv-layout.json"));
    }
}

TEST(ServeStart, ServerTakesTheOptions) {
    const char *argv[] = {"cv-sim", "serve", "--demo", "--port", "0", "--lan-controllers", "--time-factor", "0"};
    Parsed p = parse_command_line(8, argv);
    ASSERT_TRUE(p.cli);
    auto srv = start_serving(std::get<cmd::Serve>(*p.cli));
    ASSERT_TRUE(srv.ok()) << srv.error();
    EXPECT_TRUE((*srv)->allow_lan_controllers);
    EXPECT_EQ((*srv)->time_factor, 0.0);
    EXPECT_FALSE((*srv)->sim->power_map().begin()->second);

    const char *plain[] = {"cv-sim", "serve", "--demo", "--port", "0"};
    Parsed q = parse_command_line(5, plain);
    auto local = start_serving(std::get<cmd::Serve>(*q.cli));
    ASSERT_TRUE(local.ok()) << local.error();
    EXPECT_FALSE((*local)->allow_lan_controllers);
}

} // namespace
} // namespace cv::program::test
