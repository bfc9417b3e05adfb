// The geometry answer within the reply limit: a document that fits goes
// out whole as it always did; one that does not comes without its largest
// lists, which a viewer asks for a page at a time and puts back together
// into the very document, each answer within the limit.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/geometry_answer.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/geometry_parts.hpp"

namespace cv::server {
namespace {

// The demo's track on a board with a hill: a ground and its mesh, turnouts,
// sections and blocks, and a frame profile.
Layout hilly_demo() {
    Layout l = sim::demo::layout();
    Board b = Board::rectangle("hill", 1600, 1200);
    for (Vec2 &p : b.outline) {
        p.x -= 300;
        p.y -= 300;
    }
    l.boards.push_back(b);
    auto &t = l.terrain.emplace();
    t.points = {HeightPoint{500, 300, 80}, HeightPoint{900, 100, 40}};
    Profile p;
    p.points = {{-250, -250}, {1250, -250}};
    p.heights = {{0, 30}, {1500, 30}};
    p.frame = true;
    p.name = "across";
    t.profiles.push_back(p);
    return l;
}

std::unique_ptr<Simulator> simulator(Layout l) {
    auto built = CoreSimBuilder{}.build(std::move(l), sim::SimConfig{});
    EXPECT_TRUE(built.ok()) << built.error();
    return std::move(*built);
}

std::string whole_line(const Simulator &s) {
    return protocol::ServerMsg(protocol::msg::QueryResult{"geometry", s.geometry()}).to_line();
}

json::Value data_of(const std::string &line) {
    auto v = json::parse(line);
    EXPECT_TRUE(v.ok()) << line.substr(0, 300);
    return v.ok() ? *v->find("data") : json::Value();
}

TEST(GeometryAnswer, ADocumentThatFitsGoesWholeAsBefore) {
    const std::unique_ptr<Simulator> s = simulator(hilly_demo());
    const std::string line = geometry_line(*s, {}, kMaxQueuedOut);
    EXPECT_EQ(line, whole_line(*s));
    const json::Value data = data_of(line);
    ASSERT_TRUE(data.find("terrain") && data.find("terrain")->find("mesh"))
        << "the plan has a mesh";
    EXPECT_TRUE(data.find("frames"));
    EXPECT_FALSE(data.find("parts"));
}

// Under limits of a half and a fifth of the whole line, every answer
// keeps within the limit, the mesh's lists are parts first, and the pages
// of every part put the document back together.
TEST(GeometryAnswer, ADocumentTooLargeComesInPartsThatMakeItWhole) {
    const std::unique_ptr<Simulator> s = simulator(hilly_demo());
    const std::string whole = whole_line(*s);
    const json::Value want = data_of(whole);
    for (const std::size_t share : {2, 5}) {
        SCOPED_TRACE(share);
        const std::size_t limit = whole.size() / share;
        const std::string first = geometry_line(*s, {}, limit);
        ASSERT_LE(first.size(), limit);
        const json::Value data = data_of(first);
        const json::Value *parts = data.find("parts");
        ASSERT_TRUE(parts && parts->is_array()) << first.substr(0, 300);
        std::vector<std::string> named;
        for (const json::Value &p : parts->as_array())
            named.emplace_back(p.find("part")->as_string());
        EXPECT_NE(std::find(named.begin(), named.end(), "terrain.mesh.points"), named.end());
        EXPECT_NE(std::find(named.begin(), named.end(), "terrain.mesh.triangles"), named.end());
        EXPECT_TRUE(std::is_sorted(named.begin(), named.end()));
        EXPECT_FALSE(data.find("terrain")->find("mesh"));

        std::size_t pages = 0;
        auto put_together = cv::test::whole_geometry(
            data,
            [&](const std::string &part, std::uint64_t since) -> Result<json::Value> {
                const std::string line = geometry_line(*s, {part, since, std::nullopt}, limit);
                if (line.size() > limit)
                    return fail(fmt::format("{} bytes", line.size()));
                return data_of(line);
            },
            &pages);
        ASSERT_TRUE(put_together.ok()) << put_together.error();
        EXPECT_EQ(json::to_string(*put_together, false), json::to_string(want, false));
        if (share == 5) {
            EXPECT_GT(pages, named.size()) << "some part takes more than one page";
        }
    }
}

// A page's line is the one `ServerMsg::to_line` writes of its data; its
// edges and the asks that name nothing.
TEST(GeometryAnswer, PagesOfAPart) {
    const std::unique_ptr<Simulator> s = simulator(hilly_demo());
    const json::Value doc = data_of(whole_line(*s));
    const std::size_t edges = doc.find("edges")->as_array().size();
    const std::size_t points = doc.find("terrain")->find("mesh")->find("points")->as_array().size();
    ASSERT_GE(edges, 3u);
    struct Case {
        std::string what;
        GeometryAsk ask;
        std::string want; // the data, or the start of its error
    };
    auto items = [&](const char *list, std::size_t from, std::size_t to) {
        const json::Value *v = doc.find(list);
        json::Array a(v->as_array().begin() + static_cast<std::ptrdiff_t>(from),
                      v->as_array().begin() + static_cast<std::ptrdiff_t>(to));
        return json::to_string(json::Value(std::move(a)), false);
    };
    const std::vector<Case> cases{
        {"a whole list",
         {"edges", 0, std::nullopt},
         R"({"from":0,"items":)" + items("edges", 0, edges) + R"(,"part":"edges","total":)" +
             std::to_string(edges) + "}"},
        {"one item, with the next page's start",
         {"edges", 1, 1},
         R"({"from":1,"items":)" + items("edges", 1, 2) + R"(,"next":2,"part":"edges","total":)" +
             std::to_string(edges) + "}"},
        {"no items asked for",
         {"edges", 0, 0},
         R"({"from":0,"items":[],"next":0,"part":"edges","total":)" + std::to_string(edges) + "}"},
        {"past the end",
         {"edges", 1000000, std::nullopt},
         R"({"from":)" + std::to_string(edges) + R"(,"items":[],"part":"edges","total":)" +
             std::to_string(edges) + "}"},
        {"the mesh's last point",
         {"terrain.mesh.points", points - 1, std::nullopt},
         R"({"from":)" + std::to_string(points - 1) + R"(,"items":[)" +
             json::to_string(
                 doc.find("terrain")->find("mesh")->find("points")->as_array()[points - 1], false) +
             R"(],"part":"terrain.mesh.points","total":)" + std::to_string(points) + "}"},
        {"a list of an object",
         {"terrain.z", 0, 3},
         R"({"from":0,"items":)" +
             json::to_string(
                 json::Value(json::Array(doc.find("terrain")->find("z")->as_array().begin(),
                                         doc.find("terrain")->find("z")->as_array().begin() + 3)),
                 false) +
             R"(,"next":3,"part":"terrain.z","total":)" +
             std::to_string(doc.find("terrain")->find("z")->as_array().size()) + "}"},
        {"no such list",
         {"trains", 0, std::nullopt},
         R"({"error":"the geometry has no list trains)"},
        {"not a list", {"name", 0, std::nullopt}, R"({"error":"the geometry has no list name)"},
        {"too deep",
         {"ballast.colours.granite", 0, std::nullopt},
         R"({"error":"the geometry has no list ballast.colours.granite)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = geometry_line(*s, c.ask, kMaxQueuedOut);
        const json::Value data = data_of(line);
        EXPECT_EQ(line,
                  protocol::ServerMsg(protocol::msg::QueryResult{"geometry", data}).to_line());
        EXPECT_TRUE(json::to_string(data, false).starts_with(c.want))
            << json::to_string(data, false).substr(0, 400);
    }

    // A plan without ground has no mesh to ask for.
    const std::unique_ptr<Simulator> flat = simulator(sim::demo::layout());
    EXPECT_TRUE(
        data_of(geometry_line(*flat, {"terrain.mesh.points", 0, std::nullopt}, kMaxQueuedOut))
            .find("error"));
    // An item that alone is larger than a reply may hold.
    const json::Value big = data_of(geometry_line(*s, {"turnouts", 0, std::nullopt}, 1100));
    ASSERT_TRUE(big.find("error"));
    EXPECT_TRUE(big.find("error")->as_string().starts_with("item 0 of the geometry's turnouts is "))
        << big.find("error")->as_string();
}

// The server's own route: a viewer's query with its part, since and limit,
// and a part that is not a name.
TEST(GeometryAnswer, AViewersQueriesOfParts) {
    SimServer server(simulator(hilly_demo()));
    server.frame_interval = std::chrono::hours(1);
    MemoryClient viewer(server.inbox_sender, server.next_client_id->fetch_add(1),
                        *PeerAddr::parse("10.0.0.5:50000"));
    const auto now = Clock::time_point() + std::chrono::hours(1);
    viewer.send(R"({"type":"Hello","client":"tablet","version":1,"role":"viewer"})"
                "\n");
    auto ask = [&](const std::string &query) {
        viewer.send(query + "\n");
        server.poll(now);
        while (auto line = viewer.next_line())
            if (line->starts_with(R"({"type":"QueryResult")"))
                return data_of(*line);
        ADD_FAILURE() << "no answer to " << query;
        return json::Value();
    };
    const std::string edges =
        json::to_string(ask(R"({"type":"Query","what":"geometry","args":{"part":"edges"},)"
                            R"("since":1,"limit":1})"),
                        false);
    EXPECT_TRUE(edges.starts_with(R"({"from":1,"items":[{)")) << edges.substr(0, 200);
    EXPECT_NE(edges.find(R"(],"next":2,"part":"edges")"), std::string::npos)
        << edges.substr(0, 200);
    EXPECT_EQ(
        json::to_string(ask(R"({"type":"Query","what":"geometry","args":{"part":7}})"), false),
        R"({"error":"part must be the name of one of the geometry's lists, as \"turnouts\" or )"
        R"(\"terrain.mesh.points\""})");
    EXPECT_TRUE(ask(R"({"type":"Query","what":"geometry"})").find("terrain")->find("mesh"));
}

} // namespace
} // namespace cv::server
