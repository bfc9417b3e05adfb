// The real edit session behind the server: history actions, vehicle changes
// and plan queries of an editor client reach it and answer as it does.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cv/json/parse.hpp"
#include "cv/protocol/server_msg.hpp"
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

// A harness whose server edits a real session: the two-piece plan and one vehicle, c1. The server
// owns the session host.
struct WithSession : Harness {
    SessionHost *host = nullptr;
    WithSession() : Harness(std::make_shared<EditServices>(tracklib::Library::global())) {
        server->frame_interval = std::chrono::hours(1);
        // The session gets no layout path, which is why a save is answered with "no file" below.
        // The path given with the trains is that of the trains file only.
        edit::EditSession s(tracklib::Library::global(), two_pieces());
        TrainsFile t;
        t.vehicles.resize(1);
        t.vehicles[0].id = "c1";
        s.set_trains(std::move(t), "/nonexistent/yard.cv-trains.json");
        auto h = std::make_unique<SessionHost>(std::move(s));
        // Taken before the move, which leaves `h` empty. The pointer is good as long as the server
        // keeps this session.
        host = h.get();
        server->session = std::move(h);
    }
};

TEST(SessionHost, HistoryVehiclesAndQueries) {
    WithSession h;
    MemoryClient &ed = h.hello("editor");
    // Four requests go out before a single poll, so the replies also show that they are answered
    // in the order sent. Action names are matched with their case: "Undo" is unknown, while "undo"
    // is known but has nothing to take back.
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
    // Marking c1 as detected changed the trains file's data, and the session remembers that it is
    // not saved yet.
    EXPECT_TRUE(h.host->session().trains_dirty());

    ed.send(R"({"type":"Query","what":"pieces","args":{"limit":1}})"
            "\n");
    h.poll();
    Lines got = Harness::lines(ed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(R"("pieces":[{"edge":"e1")"), std::string::npos) << got[0];
    // With a limit of 1 the second piece must be missing from the list, not merely come later.
    EXPECT_EQ(got[0].find(R"("edge":"e2")"), std::string::npos) << got[0];
}

TEST(SessionHost, EditsAreDecodedAndApplied) {
    WithSession h;
    MemoryClient &ed = h.hello("editor");
    // Two ways to fail: the first command cannot be decoded at all, the second is well formed but
    // names a block that this plan does not have. Both are answered under their own request_id.
    ed.send(R"({"type":"Edit","command":{"op":"no_such_op"},"request_id":1})"
            "\n"
            R"({"type":"Edit","command":{"op":"rename_block","id":"B9","name":"x"},"request_id":2})"
            "\n");
    h.poll();
    Lines got = Harness::lines(ed);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find(R"("ok":false,"message":"not an edit command: )"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find(R"("request_id":2,"ok":false)"), std::string::npos) << got[1];
    // A refused edit must not leave a step behind, or the next undo would appear to do nothing.
    EXPECT_EQ(h.host->session().undo_steps(), 0u);
}

// An editor's reply lists every open end of the plan, each entry kept with
// its text from one reply to the next. Each line reads byte for byte as the
// one a session that keeps nothing writes for the same step, over edits,
// undo and redo; and what a step moves shows in the next line.
TEST(SessionHost, ReplyLinesReadAsOnesWrittenAfresh) {
    // Starts from an empty plan instead of WithSession's, so the pieces added below are p1 to p6
    // in order.
    Harness h(std::make_shared<EditServices>(tracklib::Library::global()));
    h.server->frame_interval = std::chrono::hours(1);
    h.server->session = std::make_unique<SessionHost>(edit::EditSession(tracklib::Library::global(), Layout{}));
    // The second session drops its store of kept texts and so writes each reply from nothing. It
    // gets the same steps as the server's session and serves as the yardstick.
    edit::Extensions fresh_ext = edit::Extensions::make();
    fresh_ext.kept.reset();
    edit::EditSession fresh(tracklib::Library::global(), Layout{}, std::nullopt, std::move(fresh_ext));
    MemoryClient &ed = h.hello("editor");

    std::vector<std::string> steps;
    // Six separate pieces, 300 mm from one start to the next; p3 starts at x = 600. The doubled
    // braces are fmt's way to write a single one.
    for (int i = 0; i < 6; ++i)
        steps.push_back(fmt::format(
            R"({{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{{"pos":{{"x":{},"y":0}},"heading":0}}}})",
            300 * i));
    // These are steps 7 to 19. They change position, angle, height and the set of pieces, since
    // each of these can alter the list of open ends. The last redo follows one that already
    // brought everything back, so it covers a refused step.
    for (const char *s : {
             R"({"op":"move","edges":["p3"],"dx":1,"dy":0,"strand":false})",
             R"({"op":"move","edges":["p3"],"dx":-1,"dy":0.05,"strand":false})",
             R"({"op":"rotate","edges":["p4"],"deg":33,"strand":false})",
             R"({"op":"set_heights","nodes":[["p5:n1",12.34]]})",
             R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{"edge":"p2","end":"B"}})",
             R"({"op":"delete","edges":["p6"]})",
             "undo", "undo", "redo",
             R"({"op":"move","edges":["p1"],"dx":40,"dy":0,"strand":false})",
             "undo", "redo", "redo",
         })
        steps.emplace_back(s);

    // x of p3's end A as each step's reply lists it.
    std::vector<std::optional<double>> p3_x(steps.size() + 1);
    // Ids count from 1, so p3_x has one place more than there are steps, and p3_x[6] belongs to
    // the last of the six added pieces.
    u64 id = 0;
    for (const std::string &step : steps) {
        ++id;
        // Commands are JSON objects; a bare word is a history action.
        const bool history = !step.starts_with("{");
        ed.send(history ? fmt::format(R"({{"type":"History","action":"{}","request_id":{}}})", step, id) + "\n"
                        : fmt::format(R"({{"type":"Edit","command":{},"request_id":{}}})", step, id) + "\n");
        h.poll();
        // The editor is told of the changed plan too.
        Lines got;
        for (std::string &line : Harness::lines(ed))
            if (line.starts_with(R"({"type":"EditResult")"))
                got.push_back(std::move(line));
        ASSERT_EQ(got.size(), 1u) << step;

        protocol::msg::EditResult want;
        want.request_id = id;
        if (history) {
            // The step is applied here as well, refused or not, so that both sessions hold the
            // same plan when the next one comes.
            auto r = fresh.history(step);
            want.ok = r.ok();
            if (r.ok())
                want.result = edit::reply_json(fresh, *r);
            else
                want.message = r.error();
        } else {
            auto command = json::parse(step);
            ASSERT_TRUE(command.ok()) << step;
            auto r = fresh.apply_json(*command);
            ASSERT_TRUE(r.ok()) << step << ": " << r.error();
            want.ok = true;
            want.result = edit::reply_json(fresh, *r);
        }
        // to_line ends the line with a newline, which the lines read from the client no longer
        // have.
        std::string line = protocol::ServerMsg(std::move(want)).to_line();
        line.pop_back();
        EXPECT_EQ(got[0], line) << step;

        auto reply = json::parse(got[0]);
        ASSERT_TRUE(reply.ok());
        // A refused step has no result and so no state to read; its place in p3_x stays empty.
        const json::Value *state = reply->find("result") ? reply->find("result")->find("state") : nullptr;
        if (!state)
            continue;
        for (const json::Value &e : state->find("open_ends")->as_array())
            if (e.find("edge")->as_string() == "p3" && e.find("end")->as_string() == "A")
                p3_x[id] = e.find("x")->to_double();
    }
    // Moved 1 mm along x and back.
    ASSERT_TRUE(p3_x[6] && p3_x[7] && p3_x[8]);
    // Had p3's entry been kept unchanged after step 7, this difference would be 0 instead of 1.
    // Step 8 also shifts y by 0.05, which x must not show.
    EXPECT_DOUBLE_EQ(*p3_x[7], *p3_x[6] + 1);
    EXPECT_DOUBLE_EQ(*p3_x[8], *p3_x[6]);
}

TEST(SessionHost, FolderOfTheLayoutFile) {
    // A plan without a file has no folder, which is not the same as the current one.
    SessionHost never{edit::EditSession(tracklib::Library::global(), Layout{})};
    EXPECT_EQ(never.folder(), std::nullopt);
    SessionHost saved{edit::EditSession(tracklib::Library::global(), Layout{}, std::filesystem::path("/plans/yard.cv-layout.json"))};
    EXPECT_EQ(saved.folder(), "/plans");
    // A bare file name has an empty parent path; the folder is then given as "." so that it can be
    // used as a path.
    SessionHost here{edit::EditSession(tracklib::Library::global(), Layout{}, std::filesystem::path("yard.cv-layout.json"))};
    EXPECT_EQ(here.folder(), ".");
}

TEST(EditServices, PlanQueriesWithoutASession) {
    EditServices s(tracklib::Library::global());
    auto r = s.plan_query("open_ends", json::Value(nullptr), two_pieces(), TrainsFile{});
    ASSERT_NE(r.find("open_ends"), nullptr);
    // The two outer ends n0 and n2 are open, while the joint n1 between the pieces is not.
    EXPECT_EQ(r.find("open_ends")->as_array().size(), 2u);
    // Names are matched with their case here too. An unknown one is answered with an "error" field
    // in the data.
    auto bad = s.plan_query("Plan", json::Value(nullptr), two_pieces(), TrainsFile{});
    ASSERT_NE(bad.find("error"), nullptr);
}

} // namespace
} // namespace cv::server
