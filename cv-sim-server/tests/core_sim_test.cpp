// The simulator library's Sim behind the server, asked as clients ask it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/apply.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/json/codec.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/layout_view.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::server {
namespace {

// Puts a server over the demo layout with one connected controller and turns a query into the text
// of its answer. Each call sends, polls once and reads everything back, so a test has no waiting
// to do.
struct DemoServer {
    std::unique_ptr<SimServer> server;
    std::unique_ptr<MemoryClient> client;
    // The clock stands still: every ask polls at this same moment, so no answer depends on how
    // long the test takes.
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);

    DemoServer() {
        auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
        EXPECT_TRUE(s.ok());
        s->set_trains(sim::demo::trains());
        // The placement is read from the simulator's own trains file, so set_trains has to come
        // first.
        EXPECT_FALSE(s->place(s->trains_file.placements[0]));
        server = std::make_unique<SimServer>(std::make_unique<CoreSim>(std::move(*s)));
        server->frame_interval = std::chrono::hours(1);
        client = std::make_unique<MemoryClient>(server->inbox_sender,
                                                server->next_client_id->fetch_add(1),
                                                *PeerAddr::parse("127.0.0.1:50000"));
        // The greeting goes through ask as well, which reads away its replies before the first
        // query.
        ask(R"({"type":"Hello","client":"t","version":1,"role":"controller"})");
    }
    // The first answer to a query, or the last line.
    std::string ask(const std::string &line) {
        client->send(line + "\n");
        server->poll(now);
        std::vector<std::string> got;
        // Read to the end even when the answer comes early; a line left behind would turn up in
        // the next ask.
        while (auto l = client->next_line())
            got.push_back(*l);
        for (const std::string &l : got)
            if (l.rfind(R"({"type":"QueryResult")", 0) == 0)
                return l;
        return got.empty() ? "" : got.back();
    }
    std::string data(const std::string &what, const std::string &args = "{}") {
        std::string a = ask(R"({"type":"Query","what":")" + what + R"(","args":)" + args + "}");
        // The answer is this head, the data and one closing brace. For push,
        // {"type":"QueryResult","what":"push","data":{"pushed":[]}} is cut down to {"pushed":[]}.
        const std::string head = R"({"type":"QueryResult","what":")" + what + R"(","data":)";
        EXPECT_EQ(a.rfind(head, 0), 0u) << a;
        return a.substr(head.size(), a.size() - head.size() - 1);
    }
};

TEST(CoreSimQueries, TestModeChecksItsSettings) {
    DemoServer d;
    // 40.0 is a whole number but written as a float, and that alone gets it refused; the plain 20
    // further down is taken.
    EXPECT_NE(d.data("test_mode", R"({"bounce_ms":40.0})").find(R"({"error":"invalid type)"),
              std::string::npos);
    EXPECT_EQ(
        d.data("test_mode", R"({"speed_variation_pct":50.5})"),
        R"({"error":"times and distances must not be negative; speed_variation_pct is 0 to 50"})");
    // zz stands first in the text, yet aa is named: of several unknown settings the alphabetically
    // first is reported.
    EXPECT_EQ(d.data("test_mode", R"({"zz":1,"aa":2})"),
              R"({"error":"unknown test-mode setting aa"})");
    // The answer lists every setting, not just the two sent. speed_variation_pct still reads 5.0,
    // so the refused 50.5 above left nothing behind.
    EXPECT_EQ(d.data("test_mode", R"({"enabled":true,"bounce_ms":20})"),
              R"({"bounce_ms":20,"dropout_every_s":120.0,"dropout_ms":300,"enabled":true,)"
              R"("speed_variation_pct":5.0,"stuck_every_m":50.0,"unstick_after_s":0.0})");
}

TEST(CoreSimQueries, StateLayoutPushAndGradeRuns) {
    DemoServer d;
    const std::string state = d.data("state");
    EXPECT_NE(state.find(R"("layout":"loop_with_siding")"), std::string::npos) << state;
    EXPECT_NE(state.find(R"("trains":[{"address":3,)"), std::string::npos);
    const std::string layout = d.data("layout");
    EXPECT_NE(
        layout.find(R"("consists":[{"address":3,"id":"F1","length_mm":500.0,"placed":true}])"),
        std::string::npos)
        << layout;
    // An unknown train is an error, while no train at all is a valid question with an empty list
    // as its answer.
    EXPECT_EQ(d.data("push", R"({"train":"X"})"), R"({"error":"no train X"})");
    EXPECT_EQ(d.data("push"), R"({"pushed":[]})");
    EXPECT_EQ(d.data("longest_train"), R"({"runs":[]})");
}

} // namespace
} // namespace cv::server

namespace cv::server {
namespace {

// An edge end no other edge meets, for a piece laid there.
std::optional<EdgeEnd> open_end(const Layout &l) {
    // Counts how many edge ends name each node. Edges n0-n1 and n1-n2 give n0 1, n1 2 and n2 1, so
    // the result is end A of the first edge. An edge closed on itself counts its node twice and is
    // not open.
    std::map<std::string, int> meeting;
    for (const Edge &e : l.edges) {
        ++meeting[e.a];
        ++meeting[e.b];
    }
    // This needs the finished counts, hence a second pass. The first match in plan order wins,
    // which keeps the choice the same from run to run.
    for (const Edge &e : l.edges)
        for (End end : {End::A, End::B})
            if (meeting[end == End::A ? e.a : e.b] == 1)
                return EdgeEnd{e.id, end};
    return std::nullopt;
}

// The simulator the server builds after an edit, from the one before, reads
// the plan as a fresh one does: its blocks, fouling areas, turnout groups,
// lookups by edge, report and first view document, over a table of edits
// of a club plan.
TEST(CoreSimBuilder, AfterEachEditOfAClubPlanAsAFreshBuild) {
    // `start` stays untouched, since the undo steps copy it back. The middle piece is remembered
    // by id because deletions shift the indices.
    const Layout start = cv::test::club_plan({.copies = 2, .scenery = false});
    const std::string middle = start.edges[start.edges.size() / 2].id;
    // A failed ASSERT in a lambda leaves only the lambda: the step is marked as failed, but the
    // loop below still goes on to compare the simulators.
    auto command = [](Layout &l, edit::EditCommand c) {
        auto done =
            edit::apply_command(l, tracklib::Library::global(), edit::Extensions::make(), c);
        ASSERT_TRUE(done.ok()) << done.error();
    };
    struct Step {
        const char *what;
        std::function<void(Layout &)> edit;
    };
    // The steps work on one plan in turn, so each edit piles on those before it until an undo step
    // puts the start back. Moving a step changes what the later ones see.
    const std::vector<Step> steps{
        {"move a piece by 1 mm",
         [&](Layout &l) {
             edit::Move m;
             m.edges = {middle};
             m.dx = 1;
             m.strand = false;
             command(l, m);
         }},
        {"delete a piece",
         [&](Layout &l) {
             // The fixed indices here and below need a plan large enough to have them, here at
             // least 41 edges.
             command(l, edit::Delete{{l.edges[40].id}, false});
         }},
        {"add a turnout at an open end",
         [&](Layout &l) {
             std::optional<EdgeEnd> at = open_end(l);
             ASSERT_TRUE(at);
             edit::AddPiece p;
             p.system = "Maerklin H0 C";
             p.part_no = "24611";
             p.at = at;
             command(l, p);
         }},
        {"a turnout's straight leg turned about its node",
         [](Layout &l) {
             for (const Leg &leg : l.turnouts[0].legs)
                 for (Edge &e : l.edges)
                     if (auto *line = std::get_if<Straight>(&e.geometry);
                         line && e.id == leg.end.edge) {
                         // The leg names the end of the edge that lies at the turnout. That end
                         // stays put and the other one swings.
                         const bool at_a = leg.end.end == End::A;
                         const Vec2 at = at_a ? line->from : line->to;
                         Vec2 &far = at_a ? line->to : line->from;
                         const Vec2 d = far - at;
                         const double c = std::cos(0.2), s = std::sin(0.2);
                         // Turns the piece by 0.2 rad and keeps its length: d = (100, 0) becomes
                         // about (98.0, 19.9). `far` is a reference, so this writes into the
                         // edge's geometry, while `at` is a copy.
                         far = at + Vec2{d.x * c - d.y * s, d.x * s + d.y * c};
                         // One leg is enough. Running out of both loops means that the first
                         // turnout has no straight leg, and the step would test nothing.
                         return;
                     }
             FAIL() << "no straight leg";
         }},
        {"a section no longer detected",
         [](Layout &l) {
             for (Section &s : l.sections)
                 if (s.address) {
                     // Address and ov_id both go, and only for the first section that has an
                     // address.
                     s.address.reset();
                     s.ov_id.reset();
                     break;
                 }
         }},
        {"a section's stretch shortened", [](Layout &l) { l.sections[5].intervals[0].to_mm /= 2; }},
        {"a block loses a section",
         [](Layout &l) {
             for (Block &b : l.blocks)
                 if (b.sections.size() > 2) {
                     // Takes the second of at least three sections, so the block keeps its first
                     // and last and loses one between them.
                     b.sections.erase(b.sections.begin() + 1);
                     break;
                 }
         }},
        {"a block deleted", [](Layout &l) { l.blocks.erase(l.blocks.begin() + 3); }},
        {"undo: the plan of the start", [&](Layout &l) { l = start; }},
        {"the first edge deleted: every index moves",
         [](Layout &l) { l.edges.erase(l.edges.begin()); }},
        {"undo again", [&](Layout &l) { l = start; }},
        {"two turnouts of one id", [](Layout &l) { l.turnouts[3].id = l.turnouts[2].id; }},
        {"two edges of one id", [](Layout &l) { l.edges[7].id = l.edges[6].id; }},
        {"a piece moved by a hair",
         [&](Layout &l) {
             edit::Move m;
             m.edges = {middle};
             // A millionth of a millimetre: a builder that compared the two plans with a tolerance
             // would take this piece for unmoved and keep its old values.
             m.dy = 1e-6;
             m.strand = false;
             command(l, m);
         }},
    };
    Layout l = start;
    CoreSimBuilder builder;
    // Nothing comes before this first simulator, so it is built in full. Every later one is built
    // from its predecessor.
    auto before = builder.build(l, sim::SimConfig{});
    ASSERT_TRUE(before.ok()) << before.error();
    (void)sim::view::layout_json(dynamic_cast<const CoreSim &>(**before).core());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.edit(l);
        // The yardstick is made from the plan alone and knows nothing of the earlier simulators.
        auto fresh = sim::Sim::create(l, sim::SimConfig{});
        auto after = builder.build_after(l, sim::SimConfig{}, **before);
        ASSERT_TRUE(fresh.ok()) << fresh.error();
        ASSERT_TRUE(after.ok()) << after.error();
        const sim::Sim &kept = dynamic_cast<const CoreSim &>(**after).core();
        // EXPECT rather than ASSERT, so one run shows every part in which a step differs.
        EXPECT_EQ(kept.blocks, fresh->blocks);
        EXPECT_EQ(kept.fouling_areas, fresh->fouling_areas);
        EXPECT_EQ(kept.turnout_siblings, fresh->turnout_siblings);
        EXPECT_EQ(kept.sections_by_edge, fresh->sections_by_edge);
        EXPECT_EQ(kept.edge_spans.fouling, fresh->edge_spans.fouling);
        EXPECT_EQ(kept.edge_spans.blocks, fresh->edge_spans.blocks);
        // Reports are compared as text, which also catches a difference in the order of entries or
        // in how a number is written.
        EXPECT_EQ(json::to_text(kept.state_report()), json::to_text(fresh->state_report()));
        EXPECT_EQ(json::to_text(kept.layout_summary()), json::to_text(fresh->layout_summary()));
        EXPECT_EQ(json::to_text(sim::view::layout_json(kept)),
                  json::to_text(sim::view::layout_json(*fresh)));
        // The next step builds on this simulator and not on a fresh one, so an error carried along
        // would stay visible in later steps. The old one may go only now, after build_after has
        // read it.
        before = std::move(after);
    }
}

} // namespace
} // namespace cv::server
