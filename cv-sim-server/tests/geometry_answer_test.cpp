// The geometry answer within the reply limit: a document that fits goes
// out whole as it always did; one that does not comes without its largest
// lists, kept for it, which a viewer asks for a page at a time and puts
// back together into the very document, each answer within the limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
#include "cv/testing/track.hpp"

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

const auto kNow = std::chrono::steady_clock::time_point() + std::chrono::hours(1);

TEST(GeometryAnswer, ADocumentThatFitsGoesWholeAsBefore) {
    const std::unique_ptr<Simulator> s = simulator(hilly_demo());
    GeometryParts parts;
    const GeometryParts::Answer a = parts.answer(s.get(), {}, kNow, kMaxQueuedOut);
    EXPECT_EQ(a.line, whole_line(*s));
    EXPECT_FALSE(a.parts_of);
    EXPECT_EQ(parts.kept(), 0u);
    const json::Value data = data_of(a.line);
    ASSERT_TRUE(data.find("terrain") && data.find("terrain")->find("mesh")) << "the plan has a mesh";
    EXPECT_TRUE(data.find("frames"));
    EXPECT_FALSE(data.find("parts"));
}

// Under limits of a half and a fifth of the whole line, every answer
// keeps within the limit, the mesh's lists are parts first, and the pages
// of every part put the document back together: the document as it was
// asked for, whatever the plan became meanwhile (the pages read no
// simulator).
TEST(GeometryAnswer, ADocumentTooLargeComesInPartsThatMakeItWhole) {
    const std::unique_ptr<Simulator> s = simulator(hilly_demo());
    const std::string whole = whole_line(*s);
    const json::Value want = data_of(whole);
    GeometryParts parts;
    for (const std::size_t share : {2, 5}) {
        SCOPED_TRACE(share);
        const std::size_t limit = whole.size() / share;
        const GeometryParts::Answer first = parts.answer(s.get(), {}, kNow, limit);
        ASSERT_LE(first.line.size(), limit);
        const json::Value data = data_of(first.line);
        // The set's number as the answer carries it for its maker, and as
        // the line gives it to the viewer.
        ASSERT_TRUE(first.parts_of);
        ASSERT_TRUE(data.find("parts_of"));
        EXPECT_EQ(*first.parts_of, data.find("parts_of")->as_uint());
        const json::Value *named = data.find("parts");
        ASSERT_TRUE(named && named->is_array()) << first.line.substr(0, 300);
        std::vector<std::string> names;
        for (const json::Value &p : named->as_array())
            names.emplace_back(p.find("part")->as_string());
        EXPECT_NE(std::find(names.begin(), names.end(), "terrain.mesh.points"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "terrain.mesh.triangles"), names.end());
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        EXPECT_FALSE(data.find("terrain")->find("mesh"));

        std::size_t pages = 0;
        auto put_together = cv::test::whole_geometry(
            data,
            [&](const std::string &part, std::uint64_t since, std::uint64_t of) -> Result<json::Value> {
                const std::string line = parts.answer(nullptr, {part, since, std::nullopt, of}, kNow, limit).line;
                if (line.size() > limit)
                    return fail(fmt::format("{} bytes", line.size()));
                return data_of(line);
            },
            &pages);
        ASSERT_TRUE(put_together.ok()) << put_together.error();
        EXPECT_EQ(json::to_string(*put_together, false), json::to_string(want, false));
        if (share == 5) {
            EXPECT_GT(pages, names.size()) << "some part takes more than one page";
        }
    }
    EXPECT_EQ(parts.kept(), 2u) << "each document answered in parts keeps its own";
}

// Past the bound of sets kept, the least used goes: parts whose pages a
// viewer still asks for (or that wait their turn, `keep`) outlast sets
// made after them.
TEST(GeometryAnswer, PartsInUseOutlastNewerOnes) {
    const std::unique_ptr<Simulator> s = simulator(hilly_demo());
    const std::size_t limit = whole_line(*s).size() / 2;
    GeometryParts parts;
    std::vector<std::uint64_t> ids;
    auto page_of = [&](std::uint64_t id, std::chrono::milliseconds at) {
        return data_of(parts.answer(nullptr, {"terrain.mesh.triangles", 0, 1, id}, kNow + at, limit).line);
    };
    for (std::size_t i = 0; i < GeometryParts::kMaxKept; ++i) {
        const auto at = std::chrono::milliseconds(1000 * i);
        ids.push_back(data_of(parts.answer(s.get(), {}, kNow + at, limit).line).find("parts_of")->as_uint());
        if (i == 4)
            (void)page_of(ids[0], at + std::chrono::milliseconds(500)); // the first viewer pages on
    }
    parts.keep(ids[1], kNow + std::chrono::seconds(20)); // its page waits
    (void)parts.answer(s.get(), {}, kNow + std::chrono::seconds(21), limit);
    (void)parts.answer(s.get(), {}, kNow + std::chrono::seconds(22), limit);
    EXPECT_EQ(parts.kept(), GeometryParts::kMaxKept);
    const auto late = std::chrono::milliseconds(23000);
    EXPECT_TRUE(page_of(ids[0], late).find("items")) << "paged after the fifth was made";
    EXPECT_TRUE(page_of(ids[1], late).find("items")) << "its page waits";
    EXPECT_TRUE(page_of(ids[2], late).find("error")) << "the least used";
    EXPECT_TRUE(page_of(ids[3], late).find("error"));
    EXPECT_TRUE(page_of(ids[4], late).find("items"));
}

// A page's line is the one `ServerMsg::to_line` writes of its data; its
// edges, the asks that name nothing kept, and parts let go after a while.
TEST(GeometryAnswer, PagesOfAPart) {
    Layout plan = hilly_demo();
    plan.terrain->profiles.clear(); // its frame alone is a tenth of the document
    // Track enough that its edges are among the largest lists.
    for (int i = 0; i < 200; ++i)
        cv::test::add_straight(plan, fmt::format("x{}", i), fmt::format("x{}a", i), fmt::format("x{}b", i),
                               {5000.0 + 10 * i, 0}, {5000.0 + 10 * i, 300});
    const std::unique_ptr<Simulator> s = simulator(std::move(plan));
    const std::string whole = whole_line(*s);
    const json::Value doc = data_of(whole);
    GeometryParts parts;
    // The largest limit under which a list of at least three records goes apart.
    json::Value first;
    std::string list;
    for (std::size_t share = 2; share < 64 && list.empty(); share *= 2) {
        first = data_of(parts.answer(s.get(), {}, kNow, whole.size() / share).line);
        ASSERT_TRUE(first.find("parts")) << json::to_string(first, false).substr(0, 300);
        for (const json::Value &p : first.find("parts")->as_array())
            if (!p.find("part")->as_string().starts_with("terrain.") && p.find("count")->as_uint() >= 3)
                list = std::string(p.find("part")->as_string());
    }
    ASSERT_FALSE(list.empty()) << json::to_string(*first.find("parts"), false);
    const std::uint64_t of = first.find("parts_of")->as_uint();
    const json::Value &items = *(list.find('.') == std::string::npos
                                     ? doc.find(list)
                                     : doc.find(list.substr(0, list.find('.')))->find(list.substr(list.find('.') + 1)));
    const std::size_t total = items.as_array().size();
    const json::Value &points = *doc.find("terrain")->find("mesh")->find("points");
    const std::size_t n_points = points.as_array().size();
    auto slice = [&](std::size_t from, std::size_t to) {
        return json::to_string(json::Value(json::Array(items.as_array().begin() + static_cast<std::ptrdiff_t>(from),
                                                       items.as_array().begin() + static_cast<std::ptrdiff_t>(to))),
                               false);
    };
    const std::string tail = fmt::format(R"("part":"{}","parts_of":{},"total":{}}})", list, of, total);
    struct Case {
        std::string what;
        GeometryAsk ask;
        std::string want; // the data, or the start of its error
    };
    const std::vector<Case> cases{
        {"a whole list", {list, 0, std::nullopt, of}, R"({"from":0,"items":)" + slice(0, total) + "," + tail},
        {"one item, with the next page's start", {list, 1, 1, of},
         R"({"from":1,"items":)" + slice(1, 2) + R"(,"next":2,)" + tail},
        {"no items asked for", {list, 0, 0, of}, R"({"from":0,"items":[],"next":0,)" + tail},
        {"past the end", {list, 1000000, std::nullopt, of},
         fmt::format(R"({{"from":{},"items":[],)", total) + tail},
        {"the parts kept last", {list, 0, 1, std::nullopt}, R"({"from":0,"items":)" + slice(0, 1) + R"(,"next":1,)" + tail},
        {"the mesh's last point", {"terrain.mesh.points", n_points - 1, std::nullopt, of},
         fmt::format(R"({{"from":{},"items":[{}],"part":"terrain.mesh.points","parts_of":{},"total":{}}})", n_points - 1,
                     json::to_string(points.as_array()[n_points - 1], false), of, n_points)},
        {"no such part", {"trains", 0, std::nullopt, of},
         fmt::format(R"({{"error":"the parts of geometry {} have no list trains: they are )", of)},
        {"parts not kept", {list, 0, std::nullopt, of + 7},
         fmt::format(R"({{"error":"the parts of geometry {} are no longer kept: ask for the geometry again"}})", of + 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = parts.answer(nullptr, c.ask, kNow, kMaxQueuedOut).line;
        const json::Value data = data_of(line);
        EXPECT_EQ(line, protocol::ServerMsg(protocol::msg::QueryResult{"geometry", data}).to_line());
        EXPECT_TRUE(json::to_string(data, false).starts_with(c.want)) << json::to_string(data, false).substr(0, 400);
    }

    // An item that alone is larger than a reply may hold.
    const json::Value big = data_of(parts.answer(nullptr, {list, 0, std::nullopt, of}, kNow, 1100).line);
    ASSERT_TRUE(big.find("error"));
    EXPECT_TRUE(big.find("error")->as_string().starts_with("item 0 of the geometry's " + list + " is "))
        << big.find("error")->as_string();
    // Parts no page was asked of for a while are let go.
    EXPECT_TRUE(data_of(parts.answer(nullptr, {list, 0, std::nullopt, of}, kNow + GeometryParts::kKeptFor, kMaxQueuedOut).line)
                    .find("items"));
    EXPECT_EQ(json::to_string(data_of(parts.answer(nullptr, {list, 0, std::nullopt, std::nullopt},
                                                   kNow + 2 * GeometryParts::kKeptFor + std::chrono::seconds(1),
                                                   kMaxQueuedOut)
                                          .line),
                              false),
              R"({"error":"no geometry's parts are kept: ask for the geometry first"})");
    EXPECT_EQ(parts.kept(), 0u);
}

// The server's own route: a viewer's queries of the document and of a
// part, and the asks that name no part or parts.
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
                return json::to_string(data_of(*line), false);
        ADD_FAILURE() << "no answer to " << query;
        return std::string();
    };
    EXPECT_NE(ask(R"({"type":"Query","what":"geometry"})").find(R"("mesh":{"points":[)"), std::string::npos);
    EXPECT_EQ(ask(R"({"type":"Query","what":"geometry","args":{"part":"edges"},"since":1,"limit":1})"),
              R"({"error":"no geometry's parts are kept: ask for the geometry first"})");
    EXPECT_EQ(ask(R"({"type":"Query","what":"geometry","args":{"part":7}})"),
              R"({"error":"part must be the name of one of the geometry's lists, as \"turnouts\" or )"
              R"(\"terrain.mesh.points\""})");
    EXPECT_EQ(ask(R"({"type":"Query","what":"geometry","args":{"part":"edges","parts_of":"3"}})"),
              R"({"error":"parts_of must be the number the geometry's answer gave its parts"})");
}

} // namespace
} // namespace cv::server
