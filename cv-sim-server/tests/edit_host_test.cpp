// The real edit session behind the server: history actions, vehicle changes
// and plan queries of an editor client reach it and answer as it does.

#include <gtest/gtest.h>

#include "cv/json/parse.hpp"
#include "cv/server/edit_host.hpp"
#include "cv/testing/track.hpp"
#include "harness.hpp"

namespace cv::server {
namespace {

using test::Harness;
using Lines = std::vector<std::string>;

// Two straights e1, e2 of 100 mm from n0 to n2, pieces of no part.
Layout two_pieces() {
    Layout l = cv::test::chain(2);
    l.name = "yard";
    for (Edge &e : l.edges)
        e.source.part_no.clear();
    return l;
}

struct WithSession : Harness {
    SessionHost *host = nullptr;
    WithSession() : Harness(std::make_shared<EditServices>(tracklib::Library::global())) {
        server->frame_interval = std::chrono::hours(1);
        edit::EditSession s(tracklib::Library::global(), two_pieces());
        TrainsFile t;
        t.vehicles.resize(1);
        t.vehicles[0].id = "c1";
        s.set_trains(std::move(t), "/nonexistent/yard.cv-trains.json");
        auto h = std::make_unique<SessionHost>(std::move(s));
        host = h.get();
        server->session = std::move(h);
    }
};

TEST(SessionHost, HistoryVehiclesAndQueries) {
    WithSession h;
    MemoryClient &ed = h.hello("editor");
    ed.send(R"({"type":"History","action":"Undo","request_id":1})"
            "\n"
            R"({"type":"History","action":"undo","request_id":2})"
            "\n"
            R"({"type":"History","action":"save","request_id":3})"
            "\n"
            R"({"type":"Edit","command":{"op":"set_vehicles","ids":["c1"],"detected":true},"request_id":4})"
            "\n");
    h.poll();
    EXPECT_EQ(Harness::lines(ed),
              (Lines{R"({"type":"EditResult","request_id":1,"ok":false,"message":"unknown history action \"Undo\""})",
                     R"({"type":"EditResult","request_id":2,"ok":false,"message":"nothing to undo"})",
                     R"({"type":"EditResult","request_id":3,"ok":false,"message":"no file: the layout was never saved"})",
                     R"({"type":"EditResult","request_id":4,"ok":true,"result":{"changed":1,"changed_ids":["c1"],"picked":1}})"}));
    EXPECT_TRUE(h.host->session().trains_dirty());

    ed.send(R"({"type":"Query","what":"pieces","args":{"limit":1}})"
            "\n");
    h.poll();
    Lines got = Harness::lines(ed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(R"("pieces":[{"edge":"e1")"), std::string::npos) << got[0];
    EXPECT_EQ(got[0].find(R"("edge":"e2")"), std::string::npos) << got[0];
}

TEST(SessionHost, EditsAreDecodedAndApplied) {
    WithSession h;
    MemoryClient &ed = h.hello("editor");
    ed.send(R"({"type":"Edit","command":{"op":"no_such_op"},"request_id":1})"
            "\n"
            R"({"type":"Edit","command":{"op":"rename_block","id":"B9","name":"x"},"request_id":2})"
            "\n");
    h.poll();
    Lines got = Harness::lines(ed);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find(R"("ok":false,"message":"not an edit command: )"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find(R"("request_id":2,"ok":false)"), std::string::npos) << got[1];
    EXPECT_EQ(h.host->session().undo_steps(), 0u);
}

TEST(SessionHost, FolderOfTheLayoutFile) {
    SessionHost never{edit::EditSession(tracklib::Library::global(), Layout{})};
    EXPECT_EQ(never.folder(), std::nullopt);
    SessionHost saved{edit::EditSession(tracklib::Library::global(), Layout{}, std::filesystem::path("/plans/yard.cv-layout.json"))};
    EXPECT_EQ(saved.folder(), "/plans");
    SessionHost here{edit::EditSession(tracklib::Library::global(), Layout{}, std::filesystem::path("yard.cv-layout.json"))};
    EXPECT_EQ(here.folder(), ".");
}

TEST(EditServices, PlanQueriesWithoutASession) {
    EditServices s(tracklib::Library::global());
    auto r = s.plan_query("open_ends", json::Value(nullptr), two_pieces(), TrainsFile{});
    ASSERT_NE(r.find("open_ends"), nullptr);
    EXPECT_EQ(r.find("open_ends")->as_array().size(), 2u);
    auto bad = s.plan_query("Plan", json::Value(nullptr), two_pieces(), TrainsFile{});
    ASSERT_NE(bad.find("error"), nullptr);
}

} // namespace
} // namespace cv::server
