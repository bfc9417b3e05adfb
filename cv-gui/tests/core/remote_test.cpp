// The editor clients' requests: a loopback client speaking the server's
// lines to an App on the fake platform, and a real cv-mcp child driven over
// JSON-RPC against the App's listener.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/check_worker.hpp"
#include "app/core/remote/query_worker.hpp"
#include "app/core/remote/sim_worker.hpp"
#include "app/core/remote/view_answers.hpp"
#include "app/run/run.hpp"
#include "cv/base/read_file.hpp"
#include "cv/edit/queries.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/server/core_sim.hpp"
#include "cv/server/queries.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/flex_yard_plan.hpp"
#include "cv/testing/geometry_parts.hpp"
#include "cv/testing/mcp_process.hpp"
#include "cv/testing/other_account.hpp"
#include "cv/testing/shared_address.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/testing/track.hpp"
#include "harness/driver.hpp"
#include "harness/net.hpp"
#include "harness/state_line.hpp"
#include "ov_peer.hpp"
#include "plan_app.hpp"
#include "ui/core/frame.hpp"

namespace cv::gui::test {
namespace {

using namespace std::chrono_literals;

constexpr const char *kEditorHello = R"({"type":"Hello","client":"t","version":1,"role":"editor"})";
constexpr const char *kAddFree =
    R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":0,"y":0},"heading":0}})";

std::uint16_t port_of(const App &ed) {
    return ed.sim_server->listen_addr->port;
}

json::Value parsed(const std::string &line) {
    auto v = json::parse(line);
    EXPECT_TRUE(v.ok()) << line;
    return v.ok() ? *v : json::Value();
}

class Remote : public PlanAppTest, public WindowSwitches {
  protected:
    // An editor client past its Welcome.
    std::unique_ptr<LineClient> editor() {
        auto c = std::make_unique<LineClient>(port_of(*app));
        c->send(kEditorHello);
        EXPECT_TRUE(next_line(*c, "Welcome"));
        return c;
    }
    // Frames until the plan in place is announced and no build is under
    // way, and the lines `c` was sent until then read: the LayoutChanged
    // of a plan put in place before the client came goes out in the first
    // frame that sees the client, which may be the one of its Welcome, and
    // would be read later as an announcement of what the test does next.
    void told_of_plan(LineClient &c) {
        frames_until([&] { return app->published_revision == app->layout_revision && !app->sim_worker->busy(); });
        // Answered after whatever the server sent it before.
        c.send(R"({"type":"Query","what":"state"})");
        EXPECT_TRUE(next_line(c, "QueryResult"));
    }
    // Frames until the client has a line of this type; the line as JSON.
    std::optional<json::Value> next_line(LineClient &c, std::string_view type) {
        std::optional<json::Value> found;
        wait_until([&] {
            app->logic();
            while (auto l = c.poll_line()) {
                json::Value v = parsed(*l);
                if (const json::Value *t = v.find("type"); t && t->as_string() == type) {
                    found = std::move(v);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    json::Value edit(LineClient &c, const std::string &command, bool propose, int id) {
        c.send(R"({"type":"Edit","command":)" + command + R"(,"propose":)" +
               (propose ? "true" : "false") + R"(,"request_id":)" + std::to_string(id) + "}");
        auto r = next_line(c, "EditResult");
        return r ? *r : json::Value();
    }
    // The next answer to a proposal that is no "proposed" notice: the
    // user's decision, or a failure.
    std::optional<json::Value> decision(LineClient &c) {
        for (;;) {
            auto r = next_line(c, "EditResult");
            const json::Value *result = r ? r->find("result") : nullptr;
            const json::Value *proposed = result && result->is_object() ? result->find("proposed") : nullptr;
            if (!proposed)
                return r;
        }
    }
    // Frames until `done` holds.
    void frames_until(const std::function<bool()> &done) {
        wait_until([&] {
            app->logic();
            return done();
        });
    }
    // A viewer's answer to a geometry query, its line as it came.
    std::string viewer_geometry(LineClient &viewer) {
        viewer.send(R"({"type":"Query","what":"geometry"})");
        std::string line;
        frames_until([&] {
            while (auto l = viewer.poll_line())
                if (parsed(*l).find("type")->as_string() == "QueryResult") {
                    line = *l + "\n";
                    return true;
                }
            return false;
        });
        return line;
    }
    // The geometry line the server's own simulator gives.
    std::string servers_geometry() {
        return protocol::ServerMsg(protocol::msg::QueryResult{"geometry", app->sim_server->sim->geometry()})
            .to_line();
    }
};
CV_WITH_WINDOW_SWITCHES(Remote);

std::string message_of(const json::Value &result) {
    const json::Value *m = result.find("message");
    return m && m->is_string() ? std::string(m->as_string()) : std::string();
}

TEST_F(Remote, EditsAndHistoryAreOneStepEachAndFailuresStayOffTheStatusLine) {
    App &a = with(chain(1));
    auto c = editor();
    json::Value r = edit(*c, kAddFree, false, 1);
    ASSERT_TRUE(r.find("ok")->as_bool()) << json::to_text(r);
    EXPECT_EQ(r.find("request_id")->as_uint(), 1u);
    EXPECT_NE(r.find("result")->find("state"), nullptr);
    EXPECT_EQ(a.session.undo_steps(), 1u);

    a.status = "before";
    r = edit(*c, R"({"op":"delete","edges":["nope"]})", false, 2);
    EXPECT_FALSE(r.find("ok")->as_bool());
    EXPECT_FALSE(message_of(r).empty());
    EXPECT_EQ(a.status, "before");
    r = edit(*c, R"({"op":"no_such_op"})", false, 3);
    EXPECT_FALSE(r.find("ok")->as_bool());

    c->send(R"({"type":"History","action":"undo","request_id":4})");
    r = *next_line(*c, "EditResult");
    EXPECT_TRUE(r.find("result")->find("undone"));
    EXPECT_EQ(a.status, "Undone: Add 24188"); // as the user's own undo
    a.status = "before";
    c->send(R"({"type":"History","action":"undo","request_id":5})");
    EXPECT_EQ(message_of(*next_line(*c, "EditResult")), "nothing to undo");
    c->send(R"({"type":"History","action":"save","request_id":6})");
    EXPECT_EQ(message_of(*next_line(*c, "EditResult")),
              "the layout has no file yet: the user saves it once");
    c->send(R"({"type":"History","action":"send_to_dispatcher:draw","request_id":7})");
    EXPECT_EQ(message_of(*next_line(*c, "EditResult")), "the plan has no blocks yet");
    c->send(R"({"type":"History","action":"sideways","request_id":8})");
    EXPECT_EQ(message_of(*next_line(*c, "EditResult")), "unknown action sideways");
    EXPECT_EQ(a.status, "before");
}

TEST_F(Remote, SaveNamesTheTrainsWhenItWroteThem) {
    const Path plan = dir.path() / "yard.cv-layout.json";
    ASSERT_TRUE(save_layout_file(plan, chain(1)).ok());
    App &a = with(chain(1));
    a.open_plan(plan);
    ASSERT_EQ(a.layout_path(), plan);
    auto c = editor();
    const auto save = [&](int id) {
        c->send(R"({"type":"History","action":"save","request_id":)" + std::to_string(id) + "}");
        const std::optional<json::Value> r = next_line(*c, "EditResult");
        return r && r->find("result") ? *r->find("result") : json::Value();
    };
    json::Value r = save(1);
    ASSERT_NE(r.find("saved"), nullptr) << json::to_text(r);
    EXPECT_EQ(std::string(r.find("saved")->as_string()), plan.string());
    EXPECT_EQ(r.find("trains_saved"), nullptr) << "the trains had no changes";

    const Path trains = dir.path() / "yard.trains.json";
    a.trains_path = trains;
    a.trains_dirty = true;
    r = save(2);
    ASSERT_NE(r.find("trains_saved"), nullptr) << json::to_text(r);
    EXPECT_EQ(std::string(r.find("trains_saved")->as_string()), trains.string());
    EXPECT_FALSE(a.trains_dirty);
    EXPECT_TRUE(std::filesystem::exists(trains));
}

TEST_F(Remote, ProposalsWaitForTheUser) {
    App &a = with(chain(1));
    auto first = editor();
    auto second = editor();
    first->send(R"({"type":"Edit","command":)" + std::string(kAddFree) +
                R"(,"propose":true,"request_id":1})");
    frames_until([&] { return a.proposal.has_value(); });
    ASSERT_TRUE(a.proposal);
    EXPECT_EQ(a.layout(), chain(1));
    // Told at once that it waits for the user.
    auto waiting = next_line(*first, "EditResult");
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->find("request_id")->as_uint(), 1u);
    EXPECT_EQ(json::to_text(*waiting->find("result"), false),
              R"({"name":"Add 24188","proposed":true,"waiting_for":"the user to accept or reject it in the editor"})");
    // The new piece's line: a straight needs its two ends only.
    ASSERT_EQ(a.proposal->preview.size(), 1u);
    EXPECT_EQ(a.proposal->preview[0].size(), 2u);

    // A failing proposal leaves the waiting one; a newer one replaces it.
    EXPECT_EQ(edit(*second, R"({"op":"delete","edges":["nope"]})", true, 2).find("ok")->as_bool(),
              false);
    EXPECT_EQ(a.proposal->request_id, 1u);
    second->send(
        R"({"type":"Edit","command":{"op":"delete","edges":["e1"]},"propose":true,"request_id":3})");
    auto replaced = decision(*first);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(message_of(*replaced), "replaced by another client's proposal: the user sees that one now");
    EXPECT_EQ(replaced->find("request_id")->as_uint(), 1u);
    EXPECT_TRUE(a.proposal->preview.empty()) << "a deletion adds no track";

    a.reject_proposal();
    auto rejected = decision(*second);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(message_of(*rejected), "the user rejected the proposal");
    EXPECT_EQ(rejected->find("request_id")->as_uint(), 3u);
    EXPECT_EQ(a.layout(), chain(1));

    second->send(
        R"({"type":"Edit","command":{"op":"delete","edges":["e1"]},"propose":true,"request_id":4})");
    frames_until([&] { return a.proposal.has_value(); });
    a.accept_proposal();
    auto accepted = decision(*second);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->find("result")->find("accepted")->as_bool());
    EXPECT_NE(accepted->find("result")->find("result")->find("state"), nullptr);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_TRUE(a.layout().edges.empty());
    EXPECT_FALSE(a.proposal);
}

TEST_F(Remote, TheBarShowsTheProposalAndAcceptsIt) {
    App &a = with(chain(1));
    auto c = editor();
    c->send(
        R"({"type":"Edit","command":{"op":"delete","edges":["e1"]},"propose":true,"request_id":9})");
    frames_until([&] { return a.proposal.has_value(); });
    Driver d(a);
    d.frame();
    ASSERT_TRUE(d.shown("prop-text"));
    EXPECT_EQ(d.probe().find("prop-text")->value, "The assistant proposes: " + a.proposal->title);
    d.frames(3); // the bars above take their heights from their content first
    d.click("prop-accept");
    EXPECT_FALSE(a.proposal);
    EXPECT_TRUE(a.layout().edges.empty());
    auto accepted = decision(*c);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->find("request_id")->as_uint(), 9u);
    d.frame();
    EXPECT_FALSE(d.shown("prop-text"));
}

// A proposal whose end the user took away: the bar stops offering Accept
// and says why; an Accept that fails anyway puts the client's reason on
// the status line.
TEST_F(Remote, AStaleProposalSaysWhyItCannotBeAccepted) {
    App &a = with(chain(2));
    auto c = editor();
    c->send(R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{"edge":"e2","end":"B"}},"propose":true,"request_id":5})");
    frames_until([&] { return a.proposal.has_value(); });
    Driver d(a);
    d.frames(3);
    EXPECT_FALSE(d.probe().has_state("prop-accept", "disabled"));
    EXPECT_FALSE(d.shown("prop-stale"));
    EXPECT_EQ(a.proposal->preview.size(), 1u);

    // The end it attaches to goes: no preview, no Accept.
    a.selected_edges = {"e2"};
    d.key(Key::Delete);
    d.frames(2);
    ASSERT_FALSE(edge_by_id(a.layout(), "e2"));
    ASSERT_TRUE(a.proposal);
    EXPECT_TRUE(a.proposal->preview.empty());
    EXPECT_TRUE(d.probe().has_state("prop-accept", "disabled"));
    const std::string why = *a.proposal->stale;
    EXPECT_NE(why.find("e2"), std::string::npos) << why;
    EXPECT_EQ(d.widget("prop-stale").value, "The plan has changed since the proposal: " + why);
    // The proposer is told it waits, then that it cannot be accepted now.
    ASSERT_TRUE(next_line(*c, "EditResult"));
    auto notice = next_line(*c, "EditResult");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->find("result")->find("stale")->as_string(), why);
    d.click("prop-accept");
    EXPECT_TRUE(a.proposal) << "a disabled Accept does nothing";

    // Undone, it applies again.
    d.key(Key::Z, Mods{.ctrl = true});
    d.frames(2);
    EXPECT_FALSE(d.probe().has_state("prop-accept", "disabled"));
    EXPECT_EQ(a.proposal->preview.size(), 1u);

    // Accepted where it fails (the bar has not looked again since the
    // plan changed): the reason goes to the client and the status line.
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e2"}, false})).ok());
    a.accept_proposal();
    auto answer = decision(*c);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->find("ok")->as_bool());
    EXPECT_EQ(a.status, "The proposal could not be carried out: " + message_of(*answer));
    EXPECT_FALSE(a.proposal);
}

// An undo or redo asked as a proposal waits for the user as an edit does,
// and takes only the step it names: once the user has redone that step
// himself, Accept is off and an Accept all the same redoes nothing more.
TEST_F(Remote, ProposedUndoAndRedoWaitForTheUser) {
    App &a = with(chain(1));
    auto c = editor();
    ASSERT_TRUE(edit(*c, kAddFree, false, 1).find("ok")->as_bool());
    const Layout added = a.layout();
    auto propose = [&](std::string_view action, int id) {
        c->send(fmt::format(R"({{"type":"History","action":"{}","request_id":{},"propose":true}})",
                            action, id));
        return next_line(*c, "EditResult");
    };

    auto waiting = propose("undo", 2);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(
        json::to_text(*waiting->find("result"), false),
        R"({"name":"Undo Add 24188","proposed":true,"waiting_for":"the user to accept or reject it in the editor"})");
    ASSERT_TRUE(a.proposal);
    EXPECT_EQ(a.proposal->title, "Undo “Add 24188”");
    EXPECT_EQ(a.layout(), added) << "nothing undone before the user accepts";
    Driver d(a);
    d.frames(3);
    EXPECT_EQ(d.probe().find("prop-text")->value, "The assistant proposes: Undo “Add 24188”");
    d.click("prop-reject");
    auto rejected = decision(*c);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(message_of(*rejected), "the user rejected the proposal");
    EXPECT_EQ(a.layout(), added);

    ASSERT_TRUE(propose("undo", 3));
    d.frames(3);
    d.click("prop-accept");
    auto accepted = decision(*c);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->find("result")->find("accepted")->as_bool()) << json::to_text(*accepted);
    EXPECT_EQ(accepted->find("result")->find("result")->find("undone")->as_string(), "Add 24188");
    EXPECT_EQ(a.layout(), chain(1));
    EXPECT_EQ(a.status, "Undone: Add 24188");
    EXPECT_EQ(a.session.redo_steps(), 1u);

    // A redo proposed, and the user's own Ctrl+Shift+Z meanwhile.
    ASSERT_TRUE(propose("redo", 4));
    EXPECT_EQ(a.proposal->title, "Redo “Add 24188”");
    d.key(Key::Z, Mods{.ctrl = true, .shift = true});
    d.frames(2);
    ASSERT_EQ(a.layout(), added);
    EXPECT_TRUE(d.probe().has_state("prop-accept", "disabled"));
    auto stale = next_line(*c, "EditResult");
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->find("result")->find("stale")->as_string(),
              R"("Add 24188" is no longer the next step to redo)");
    a.accept_proposal();
    auto refused = decision(*c);
    ASSERT_TRUE(refused);
    EXPECT_EQ(message_of(*refused), R"("Add 24188" is no longer the next step to redo)");
    EXPECT_EQ(a.layout(), added);
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // Nothing to take: answered at once, and nothing is shown.
    auto nothing = propose("redo", 5);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(message_of(*nothing), "nothing to redo");
    EXPECT_FALSE(a.proposal);
}

TEST_F(Remote, SetVehiclesAtOnceOrProposed) {
    App &a = start({"--demo"});
    auto c = editor();
    const std::string request = R"({"op":"set_vehicles","kind":"all","length_mm":123})";
    const TrainsFile before = a.trains;
    c->send(R"({"type":"Edit","command":)" + request + R"(,"propose":true,"request_id":1})");
    frames_until([&] { return a.proposal.has_value(); });
    EXPECT_EQ(a.trains, before);
    EXPECT_FALSE(a.trains_dirty);
    EXPECT_EQ(a.proposal->title, "Change 3 vehicles of the trains file");
    a.accept_proposal();
    auto accepted = decision(*c);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->find("result")->find("accepted")->as_bool()) << json::to_text(*accepted);
    EXPECT_NE(a.trains, before);
    EXPECT_TRUE(a.trains_dirty);

    a.trains_dirty = false;
    json::Value again = edit(*c, request, false, 2);
    EXPECT_TRUE(again.find("ok")->as_bool());
    EXPECT_FALSE(a.trains_dirty) << "nothing changed the second time";
    EXPECT_EQ(a.session.undo_steps(), 0u);
}

TEST_F(Remote, PlanQueriesOnlyFromThisComputer) {
    App &a = with(chain(2));
    auto c = editor();
    c->send(R"({"type":"Query","what":"open_ends","args":{}})");
    auto local = next_line(*c, "QueryResult");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->find("data")->find("error"), nullptr) << json::to_text(*local);
    c->send(R"({"type":"Query","what":"longest_train","args":{"min_grade_pct":1}})");
    auto runs = next_line(*c, "QueryResult");
    ASSERT_TRUE(runs);
    EXPECT_NE(runs->find("data")->find("runs"), nullptr) << json::to_text(*runs);

    // The same client as if it came from another computer: its request is
    // already queued when the server learns of it, so the editor decides.
    c->send(R"({"type":"Query","what":"open_ends","args":{}})");
    wait_until([&] {
        a.sim_server->poll(platform.now());
        return !a.sim_server->host_requests.empty();
    });
    for (auto &slot : a.sim_server->clients)
        slot.addr = server::PeerAddr::v4_addr(10, 0, 0, 7, slot.addr.port);
    remote::handle_requests(a);
    auto far = c->line();
    ASSERT_TRUE(far);
    EXPECT_NE(far->find(R"({"error":"plan queries are only possible from this computer"})"),
              std::string::npos)
        << *far;
}

// Rows of straight pieces 150 mm apart: a picture of it takes a while.
Layout rows(int count, std::size_t per_row) {
    Layout l;
    l.name = "rows";
    for (int r = 0; r < count; ++r) {
        Layout row = chain(per_row);
        for (Node &n : row.nodes) {
            n.id = "r" + std::to_string(r) + n.id;
            n.pos.y = 150.0 * r;
        }
        for (Edge &e : row.edges) {
            e.id = "r" + std::to_string(r) + e.id;
            e.a = "r" + std::to_string(r) + e.a;
            e.b = "r" + std::to_string(r) + e.b;
            auto &g = std::get<Straight>(e.geometry);
            g.from.y = g.to.y = 150.0 * r;
        }
        l.nodes.insert(l.nodes.end(), row.nodes.begin(), row.nodes.end());
        l.edges.insert(l.edges.end(), row.edges.begin(), row.edges.end());
    }
    return l;
}

// What each client got for one `what`, in the order it came.
using Answers = std::map<std::size_t, std::vector<std::string>>;

TEST_F(Remote, LongQueriesRunBesideTheFrameFromTheirOwnCopyOfThePlan) {
    App &a = with(rows(12, 25));
    const Layout asked = a.layout();
    constexpr const char *kRender = R"({"type":"Query","what":"render","args":{"px_per_mm":1}})";
    std::vector<std::unique_ptr<LineClient>> viewers;
    for (int i = 0; i < 3; ++i) {
        viewers.push_back(std::make_unique<LineClient>(port_of(a)));
        viewers.back()->send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})");
        // Asked twice at once: the second ask finds the first running.
        viewers.back()->send(std::string(kRender) + "\n" + kRender);
    }
    Answers renders;
    auto take = [&] {
        for (std::size_t i = 0; i < viewers.size(); ++i)
            while (auto l = viewers[i]->poll_line()) {
                json::Value v = parsed(*l);
                if (v.find("type")->as_string() == "QueryResult")
                    renders[i].push_back(*l);
            }
    };
    frames_until([&] {
        take();
        return a.query_worker->unanswered() == viewers.size();
    });
    // The plan changes while the pictures are made: they stay the plan's as
    // it was asked for.
    a.replace_layout(chain(1), std::nullopt);

    // A client's question about the simulator is answered meanwhile.
    auto other = editor();
    other->send(R"({"type":"Query","what":"state"})");
    ASSERT_TRUE(next_line(*other, "QueryResult"));
    EXPECT_GT(a.query_worker->unanswered(), 0u) << "the state came before the pictures";

    frames_until([&] {
        take();
        return renders.size() == viewers.size() &&
               std::all_of(renders.begin(), renders.end(), [](const auto &r) { return r.second.size() == 2; });
    });
    // The lines are those of the frame's own answer over the plan asked.
    auto line = [&](const Layout &l, const TrainsFile &t, std::string_view what, const char *args) {
        return protocol::ServerMsg(protocol::msg::QueryResult{
                                       std::string(what),
                                       edit::query(l, t, a.session.library(), a.session.extensions(),
                                                   what, parsed(args))})
            .to_line();
    };
    const std::string picture = line(asked, TrainsFile{}, "render", R"({"px_per_mm":1})");
    for (const auto &[client, got] : renders) {
        ASSERT_EQ(got.size(), 2u) << client;
        EXPECT_EQ(got[0], R"({"type":"QueryResult","what":"render","data":{"error":"busy: a render is already running"}})")
            << client;
        EXPECT_EQ(got[1] + "\n", picture) << client;
    }
    // Once its answer came, the client may ask again.
    viewers[0]->send(R"({"type":"Query","what":"substructure","args":{}})");
    frames_until([&] {
        take();
        return renders[0].size() == 3;
    });
    EXPECT_EQ(renders[0][2] + "\n", line(a.layout(), a.trains, "substructure", "{}"));
    EXPECT_EQ(a.query_worker->unanswered(), 0u);
}

// The view document and the kits' models come from the view worker: the
// lines are those the server makes of them, one geometry serves every
// viewer asking of one simulator, and a changed plan gets its own.
TEST_F(Remote, GeometryAndModelsAreAnsweredBesideTheFrame) {
    App &a = with(rows(12, 25));
    constexpr const char *kModelArgs = R"({"maker":"placeholder","part_no":"box 10x20x30"})";
    std::vector<std::unique_ptr<LineClient>> viewers;
    for (int i = 0; i < 3; ++i) {
        viewers.push_back(std::make_unique<LineClient>(port_of(a)));
        viewers.back()->send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})");
        viewers.back()->send(R"({"type":"Query","what":"geometry"})");
        viewers.back()->send(std::string(R"({"type":"Query","what":"model","args":)") + kModelArgs + "}");
    }
    Answers got;
    auto take = [&] {
        for (std::size_t i = 0; i < viewers.size(); ++i)
            while (auto l = viewers[i]->poll_line())
                if (parsed(*l).find("type")->as_string() == "QueryResult")
                    got[i].push_back(*l + "\n");
    };
    auto answered = [&](std::size_t n) {
        return got.size() == viewers.size() &&
               std::all_of(got.begin(), got.end(), [&](const auto &g) { return g.second.size() == n; });
    };
    frames_until([&] {
        take();
        return answered(2);
    });
    auto geometry = [&] {
        return protocol::ServerMsg(protocol::msg::QueryResult{"geometry", a.sim_server->sim->geometry()})
            .to_line();
    };
    const std::string model =
        protocol::ServerMsg(protocol::msg::QueryResult{
                                "model", server::model_answer(a.sim_server->services(), parsed(kModelArgs))})
            .to_line();
    ASSERT_NE(model.find("\"glb\""), std::string::npos) << model;
    for (const auto &[client, lines] : got) {
        EXPECT_EQ(lines[0], geometry()) << client;
        EXPECT_EQ(lines[1], model) << client;
    }

    a.replace_layout(chain(1), std::nullopt);
    frames_until([&] { return a.published_revision == a.layout_revision; });
    viewers[0]->send(R"({"type":"Query","what":"geometry"})");
    frames_until([&] {
        take();
        return got[0].size() == 3;
    });
    EXPECT_EQ(got[0][2], geometry());
    EXPECT_NE(got[0][2], got[0][0]);
}

// A simulator made off the frame (a plan opened, or rebuilt after an edit
// on the worker) comes with its viewers' copy: their geometry of that state
// needs no copy on the frame, and is still the server's own line. A state
// reached on the frame since (the power switched) is copied there.
TEST_F(Remote, GeometryOfASimulatorMadeOffTheFrameComesFromItsCopy) {
    const Path plan = dir.path() / "rows.cv-layout.json";
    ASSERT_TRUE(save_layout_file(plan, rows(6, 10)).ok());
    App &a = start({"--no-start"});
    a.open_off_frame = true;
    a.sim_off_frame = true;
    LineClient viewer(port_of(a));
    viewer.send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})");
    ASSERT_TRUE(next_line(viewer, "Welcome"));
    a.open_layout(plan);
    frames_until([&] { return !a.opening; });
    ASSERT_EQ(a.layout().edges.size(), 60u);
    // The answer's line as it came.
    auto geometry = [&] { return viewer_geometry(viewer); };
    auto servers = [&] { return servers_geometry(); };
    const std::uint64_t copies = a.view_answers->copies_made();
    EXPECT_EQ(geometry(), servers());
    EXPECT_EQ(a.view_answers->copies_made(), copies);

    auto editor_client = editor();
    ASSERT_EQ(edit(*editor_client, kAddFree, false, 1).find("ok")->as_bool(), true);
    frames_until([&] { return a.published_revision == a.layout_revision; });
    EXPECT_EQ(geometry(), servers());
    EXPECT_EQ(a.view_answers->copies_made(), copies);

    a.sim_server->command(sim::Command(sim::cmd::Power{true}));
    EXPECT_EQ(geometry(), servers());
    EXPECT_EQ(a.view_answers->copies_made(), copies + 1);
}

// The viewers' copy of a simulator rebuilt after an edit is a build of its
// own beside the clients' one, not a copy of it: with trains placed, after
// an edit, its undo and its redo, the viewers' geometry is still the
// server's own line, and none is copied on the frame.
TEST_F(Remote, GeometryAfterAnEditWithTrainsPlacedIsTheServersOwn) {
    App &a = start({"--demo"});
    a.sim_off_frame = true;
    ASSERT_FALSE(a.trains.placements.empty());
    LineClient viewer(port_of(a));
    viewer.send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})");
    ASSERT_TRUE(next_line(viewer, "Welcome"));
    auto c = editor();
    auto geometry = [&] { return viewer_geometry(viewer); };
    auto servers = [&] { return servers_geometry(); };
    const std::string first = geometry();
    const std::uint64_t copies = a.view_answers->copies_made();
    const struct {
        const char *what;
        std::string line;
    } steps[] = {
        {"a piece added", R"({"type":"Edit","propose":false,"command":)" + std::string(kAddFree)},
        {"its undo", R"({"type":"History","action":"undo")"},
        {"its redo", R"({"type":"History","action":"redo")"},
    };
    int id = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        c->send(step.line + R"(,"request_id":)" + std::to_string(++id) + "}");
        ASSERT_TRUE(next_line(*c, "EditResult"));
        frames_until([&] { return a.published_revision == a.layout_revision && !a.sim_worker->busy(); });
        ASSERT_TRUE(live_sim(a) && !live_sim(a)->trains.empty());
        EXPECT_EQ(geometry(), servers());
        EXPECT_EQ(a.view_answers->copies_made(), copies);
    }
    EXPECT_NE(servers(), first);
}

// The real editor under X with the demo open: four viewers keep asking for
// its picture, each twice at once, while another client asks about the
// simulator.
TEST(RemoteUnderX, PicturesForFourViewersLeaveTheEditorAnswering) {
    TempDir dir;
    const std::uint16_t port = free_port();
    GuiProcess g({"--demo", "--port", std::to_string(port)}, dir.path() / "config");
    ASSERT_TRUE(g.window()) << g.stderr_text();
    // The window comes before the listener.
    ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); })) << g.stderr_text();
    constexpr const char *kRender = R"({"type":"Query","what":"render","args":{}})";
    std::vector<std::unique_ptr<LineClient>> viewers;
    for (int i = 0; i < 4; ++i) {
        viewers.push_back(std::make_unique<LineClient>(port));
        viewers.back()->send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})");
        viewers.back()->send(std::string(kRender) + "\n" + kRender);
    }
    LineClient other(port);
    other.send(R"({"type":"Hello","client":"mcp","version":1,"role":"editor"})");
    other.send(R"({"type":"Query","what":"state"})");
    std::vector<std::vector<std::string>> answers(viewers.size());
    auto pictures = [&] {
        std::size_t n = 0;
        for (const auto &a : answers)
            n += static_cast<std::size_t>(std::count_if(a.begin(), a.end(), [](const std::string &d) {
                return d.find("png_base64") != std::string::npos;
            }));
        return n;
    };
    std::optional<std::size_t> pictures_before_state;
    const bool all = wait_until([&] {
        for (std::size_t i = 0; i < viewers.size(); ++i)
            while (auto l = viewers[i]->poll_line()) {
                json::Value v = parsed(*l);
                if (v.find("type")->as_string() == "QueryResult")
                    answers[i].push_back(json::to_text(*v.find("data"), false));
            }
        while (auto l = other.poll_line())
            if (!pictures_before_state && parsed(*l).find("type")->as_string() == "QueryResult")
                pictures_before_state = pictures();
        return std::all_of(answers.begin(), answers.end(), [](const auto &a) { return a.size() == 2; }) &&
               pictures_before_state;
    }, 120s);
    ASSERT_TRUE(all) << pictures() << " pictures\n" << g.stderr_text();
    // The state's request may reach a frame after the first picture was
    // made (its client connects last, and a quick machine renders within a
    // frame), and the lines of several clients are read here one client
    // after another: a state that waited for the renders comes after all of
    // them.
    EXPECT_LT(*pictures_before_state, pictures()) << "the state waited for the pictures";
    // A frame takes requests within its budget: a viewer's second request
    // that a later frame takes, after the first picture went out, is
    // answered with a picture of its own instead of "busy".
    for (const auto &a : answers) {
        ASSERT_EQ(a.size(), 2u);
        if (a[0] != answers[0][1]) {
            EXPECT_EQ(a[0], R"({"error":"busy: a render is already running"})");
        }
        EXPECT_NE(a[1].find("png_base64"), std::string::npos);
        EXPECT_EQ(a[1], answers[0][1]) << "every viewer sees the same plan";
    }
    EXPECT_TRUE(g.running());
    EXPECT_EQ(g.terminate(), 0);
}

// A controller of the real editor sends its throttle and power at once
// after its Welcome, while the plan named at start is still read and the
// simulator of the plan shown before it answers. The simulator of the plan
// read replaces that one, and the one an editor client's edit builds
// replaces it again: each holds what the controller said.
TEST(RemoteUnderX, AControllersCommandsRightAfterItsWelcomeHoldForEverySimulatorAfter) {
    TempDir dir;
    const std::uint16_t port = free_port();
    const Path plan = dir.path() / "demo.cv-layout.json";
    ASSERT_TRUE(save_layout_file(plan, sim::demo::layout()).ok());
    ASSERT_TRUE(save_trains_file(dir.path() / "demo.cv-trains.json", sim::demo::trains()).ok());
    // No pictures: the plan is read off the frame as on a user's screen.
    GuiProcess g({"--layout", plan.string(), "--port", std::to_string(port)}, dir.path() / "config");
    const std::unique_ptr<LineClient> controller = connect_at_once(port);
    ASSERT_TRUE(controller->ok()) << g.stderr_text();
    controller->send(R"({"type":"Hello","client":"ctl","version":1,"role":"controller"})");
    // Lines up to the next of `type` (none when the reading timed out);
    // Welcomes counted.
    int welcomes = 0;
    auto next = [&](std::string_view type) -> std::optional<json::Value> {
        while (std::optional<std::string> l = controller->line(60000)) {
            json::Value v = parsed(*l);
            welcomes += v.find("type")->as_string() == "Welcome";
            if (v.find("type")->as_string() == type)
                return v;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(next("Welcome"));
    controller->send(R"({"type":"LocoSpeed","address":3,"percent":40,"forward":true})");
    controller->send(R"({"type":"Power","on":false})");
    auto held = [&](const char *when) {
        SCOPED_TRACE(when);
        controller->send(R"({"type":"Query","what":"state"})");
        std::optional<json::Value> state = next("QueryResult");
        ASSERT_TRUE(state);
        const json::Value &data = *state->find("data");
        EXPECT_EQ(data.find("layout")->as_string(), "loop_with_siding");
        EXPECT_FALSE(data.find("power")->as_bool());
        ASSERT_EQ(data.find("trains")->as_array().size(), 1u);
        EXPECT_EQ(data.find("trains")->as_array()[0].find("throttle")->find("percent")->as_double(), 40);
    };
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "demo.cv-layout.json — Corvane"; }))
        << g.window_name();
    held("the plan read");

    // An editor client's edit: the watchers' simulator is built anew.
    LineClient editor(port);
    editor.send(R"({"type":"Hello","client":"mcp","version":1,"role":"editor"})");
    editor.send(R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188",)"
                R"("pose":{"pos":{"x":0,"y":-2000},"heading":0}},"request_id":1})");
    const int before = welcomes;
    ASSERT_TRUE(next("Welcome")) << g.stderr_text();
    EXPECT_GT(welcomes, before);
    held("the plan edited");
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// Two locos of the plan's trains on one address, in the real editor: an
// editor client's edit and undo are told that warning among the problems,
// the very list its problems query answers.
TEST(RemoteUnderX, EditAnswersListTheTrainsFilesFindingsAsTheProblemsQueryDoes) {
    TempDir dir;
    const std::uint16_t port = free_port();
    const Path plan = dir.path() / "yard.cv-layout.json";
    Layout l = new_layout("Yard");
    cv::test::add_straight(l, "s1", "s1a", "s1b", {0, 0}, {300, 0});
    ASSERT_TRUE(save_layout_file(plan, l).ok());
    const TrainsFile t = cv::test::locos_sharing_address();
    ASSERT_TRUE(save_trains_file(dir.path() / "yard.cv-trains.json", t).ok());
    GuiProcess g({plan.string(), "--port", std::to_string(port)}, dir.path() / "config");
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "yard.cv-layout.json — Corvane"; }))
        << g.window_name();
    LineClient c(port);
    c.send(R"({"type":"Hello","client":"mcp","version":1,"role":"editor"})");
    auto next = [&](std::string_view type) {
        while (std::optional<std::string> line = c.line(20000)) {
            json::Value v = parsed(*line);
            if (v.find("type")->as_string() == type)
                return v;
        }
        return json::Value();
    };
    c.send(R"({"type":"Query","what":"problems","args":{}})");
    const json::Value answered = next("QueryResult");
    ASSERT_TRUE(answered.is_object()) << g.stderr_text();
    const json::Value listed = *answered.find("data")->find("problems");
    EXPECT_NE(
        json::to_text(listed).find("loco1 and loco2 share address 3: one throttle drives both"),
        std::string::npos)
        << json::to_text(listed);
    c.send(
        R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188",)"
        R"("pose":{"pos":{"x":0,"y":-900},"heading":0}},"request_id":1})");
    c.send(R"({"type":"History","action":"undo","request_id":2})");
    for (int request = 1; request <= 2; ++request) {
        const json::Value r = next("EditResult");
        ASSERT_TRUE(r.is_object() && r.find("ok")->as_bool()) << json::to_text(r);
        EXPECT_EQ(r.find("request_id")->as_uint(), static_cast<std::uint64_t>(request));
        EXPECT_EQ(json::to_text(*r.find("result")->find("state")->find("problems")),
                  json::to_text(listed))
            << request;
    }
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// The problem lists of an edit's and an undo's answers come from the check
// worker's run of the plan they made, off the frame: the same lists as
// the checks run there and then. Answers keep the order of the requests.
// A club plan in the real editor: thirty viewers ask for its view document
// and never read a byte of it, and the frames go on; a viewer that reads
// gets the document, and a kit's model, meanwhile.
TEST(RemoteUnderX, ViewersThatNeverReadTheirGeometryLeaveTheFramesGoing) {
    TempDir dir;
    const std::uint16_t port = free_port();
    const Path plan = cv::test::write_club_plan(dir.path(), {.copies = 20, .scenery = false});
    // No pictures: the editor works as on a user's screen.
    GuiProcess g({plan.string(), "--port", std::to_string(port)}, dir.path() / "config");
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == plan.filename().string() + " — Corvane"; }))
        << g.window_name();
    ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); })) << g.stderr_text();
    auto frame = [&] {
        const auto e = g.probed("frame");
        return e ? std::stoll(e->value) : -1;
    };
    std::vector<std::unique_ptr<LineClient>> silent;
    for (int i = 0; i < 30; ++i) {
        silent.push_back(std::make_unique<LineClient>(port));
        silent.back()->send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})");
        silent.back()->send(R"({"type":"Query","what":"geometry"})");
    }
    const long long asked_at = frame();
    EXPECT_TRUE(wait_until([&] { return frame() >= asked_at + 10; })) << frame() << " " << asked_at;

    LineClient reader(port);
    reader.send(R"({"type":"Hello","client":"r","version":1,"role":"viewer"})");
    reader.send(R"({"type":"Query","what":"geometry"})");
    reader.send(R"({"type":"Query","what":"model","args":{"maker":"placeholder","part_no":"round 40x40x120"}})");
    std::vector<std::string> whats;
    while (whats.size() < 2) {
        auto l = reader.line();
        ASSERT_TRUE(l) << g.stderr_text();
        json::Value v = parsed(*l);
        if (v.find("type")->as_string() == "QueryResult")
            whats.push_back(v.find("what")->as_string() +
                            (v.find("data")->find("error") ? " error" : ""));
    }
    std::sort(whats.begin(), whats.end());
    EXPECT_EQ(whats, (std::vector<std::string>{"geometry", "model"}));
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// A club plan with scenery, whose view document is more than a reply may
// hold, in the real editor: two viewers of another account of this
// computer ask for its geometry while the user's assistant edits it. Every
// answer is within the reply limit, none is refused for its size, and each
// viewer puts a document together from its parts, while the plan changes
// too; after the edits, the plan's every edge and the ground's whole mesh.
TEST(RemoteUnderX, ViewersOfAnotherAccountGetAClubPlansGeometryInPartsWhileItIsEdited) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a client of another account needs root to be made here";
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::uint16_t port = free_port();
    const Path plan = cv::test::write_club_plan(dir.path(), {.copies = 6, .scenery = true});
    auto read = load_layout_file(plan);
    ASSERT_TRUE(read.ok()) << read.error();
    const std::size_t edges = read->edges.size();
    GuiProcess g({plan.string(), "--port", std::to_string(port)}, dir.path() / "config");
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] {
        return g.window_name() == plan.filename().string() + " — Corvane";
    })) << g.window_name();

    struct Viewer {
        std::unique_ptr<cv::test::OtherAccountRelay> relay;
        std::unique_ptr<LineClient> client;
    };
    std::vector<Viewer> viewers;
    for (int i = 0; i < 2; ++i) {
        const std::filesystem::path own = dir.path() / ("viewer" + std::to_string(i));
        std::filesystem::create_directories(own);
        std::filesystem::permissions(own, std::filesystem::perms::all);
        Viewer v{std::make_unique<cv::test::OtherAccountRelay>(port, own), nullptr};
        const std::uint16_t relayed = v.relay->port();
        ASSERT_NE(relayed, 0) << "the other account's relay did not start";
        v.client = std::make_unique<LineClient>(relayed);
        v.client->send(R"({"type":"Hello","client":"tablet","version":1,"role":"viewer"})");
        viewers.push_back(std::move(v));
    }
    // The next answer of a viewer to its query, as its data; every line
    // within the limit.
    auto answer = [&](LineClient &c, const std::string &query) -> Result<json::Value> {
        c.send(query);
        while (auto l = c.line(120000)) {
            if (l->size() + 1 > server::kMaxQueuedOut)
                return fail(fmt::format("a line of {} bytes", l->size()));
            json::Value v = parsed(*l);
            const std::string_view type = v.find("type")->as_string();
            if (type == "Error")
                return fail(std::string(v.find("message")->as_string()));
            if (type == "QueryResult")
                return *v.find("data");
        }
        return fail("no answer: " + g.stderr_text());
    };
    auto whole = [&](LineClient &c) -> Result<json::Value> {
        auto first = answer(c, R"({"type":"Query","what":"geometry"})");
        if (!first.ok())
            return first;
        if (!first->find("parts"))
            return fail("the document came whole: it is not large enough to test its parts");
        return cv::test::whole_geometry(
            *first, [&](const std::string &part, std::uint64_t since, std::uint64_t of) {
                return answer(c, cv::test::geometry_page_query(part, since, of));
            });
    };

    // While the viewers ask, three pieces are laid, one after another.
    std::thread editing([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(lay_piece(port, -2000 - 400 * i));
    });
    // The pages are those of the document asked for, though the plan
    // changes meanwhile.
    for (Viewer &v : viewers) {
        auto doc = whole(*v.client);
        EXPECT_TRUE(doc.ok()) << doc.error();
    }
    editing.join();
    for (Viewer &v : viewers) {
        auto doc = whole(*v.client);
        ASSERT_TRUE(doc.ok()) << doc.error();
        EXPECT_EQ(doc->find("edges")->as_array().size(), edges + 3);
        const json::Value *mesh = doc->find("terrain")->find("mesh");
        ASSERT_TRUE(mesh);
        const std::size_t points = mesh->find("points")->as_array().size();
        EXPECT_GT(points, 0u);
        EXPECT_EQ(points % 3, 0u);
        for (const json::Value &i : mesh->find("triangles")->as_array())
            ASSERT_LT(3 * i.as_uint(), points);
        v.client.reset();
    }
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

TEST_F(Remote, AnswersTakeTheirProblemListsFromTheChecksOfTheirPlan) {
    Layout plan = chain(2);
    plan.nodes.push_back({"lone", {900, 900, 0}});
    App &a = with(std::move(plan));
    auto c = editor();
    auto problems_now = [&] {
        json::Value q = a.session.run_query("problems", json::Value());
        return json::to_text(*q.find("problems"));
    };
    json::Value r = edit(*c, kAddFree, false, 1);
    ASSERT_TRUE(r.find("ok")->as_bool()) << json::to_text(r);
    const json::Value *listed = r.find("result")->find("state")->find("problems");
    ASSERT_TRUE(listed);
    EXPECT_NE(json::to_text(*listed), "[]");
    EXPECT_EQ(json::to_text(*listed), problems_now());

    c->send(R"({"type":"History","action":"undo","request_id":2})");
    r = *next_line(*c, "EditResult");
    EXPECT_EQ(json::to_text(*r.find("result")->find("state")->find("problems")), problems_now());

    // Three at once: an edit, a failing one and a query after them.
    c->send(R"({"type":"Edit","command":)" + std::string(kAddFree) +
            R"(,"propose":false,"request_id":3})");
    c->send(R"({"type":"Edit","command":{"op":"no_such_op"},"propose":false,"request_id":4})");
    c->send(R"({"type":"Query","what":"open_ends","args":{}})");
    std::vector<std::string> order;
    frames_until([&] {
        while (auto l = c->poll_line()) {
            json::Value v = parsed(*l);
            const std::string type(v.find("type")->as_string());
            if (type == "EditResult")
                order.push_back(std::to_string(v.find("request_id")->as_uint()));
            else if (type == "QueryResult")
                order.push_back("query");
        }
        return order.size() == 3;
    });
    EXPECT_EQ(order, (std::vector<std::string>{"3", "4", "query"}));
}

TEST_F(Remote, SelectWidensToPiecesAndLooksAtTheFirstId) {
    App &a = with(chain(2));
    auto &q = a.sim_server->host_requests;
    q.push_back(server::host::Select{0, {"nope", "e2"}, std::nullopt, true});
    remote::handle_requests(a);
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e2"});
    EXPECT_FALSE(a.centre_on) << "the first id names no edge";
    q.push_back(server::host::Select{0, {"e1"}, std::nullopt, true});
    remote::handle_requests(a);
    ASSERT_TRUE(a.centre_on);
    EXPECT_EQ(*a.centre_on, (Vec2{50, 0}));
    q.push_back(server::host::Select{0, {"nope"}, std::nullopt, false});
    remote::handle_requests(a);
    EXPECT_TRUE(a.selected_edges.empty());
}

// A client of another user account of this computer watches: its Select
// moves neither the user's selection nor the view, and the refusal names
// the account and the switch. Made only where this test may change its
// user (root).
TEST_F(Remote, AnotherAccountsSelectLeavesTheUsersSelection) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a client of another account needs root to be made here";
    App &a = with(chain(2));
    a.selected_edges = {"e1"};
    const std::optional<Vec2> centre = a.centre_on;
    cv::test::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::filesystem::path out = dir / "answers.txt";
    const std::string script =
        "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port_of(a)) +
        "\nprintf '%s\\n' '{\"type\":\"Hello\",\"client\":\"other\",\"version\":1,\"role\":\"viewer\"}' "
        "'{\"type\":\"Select\",\"ids\":[\"e2\"],\"look_at\":true}' >&3\n"
        "timeout 2 cat <&3 > " +
        out.string() + "\n";
    const int status = cv::test::run_as_other_account(script, [&] { app->logic(); });
    EXPECT_TRUE(WIFEXITED(status)) << status;
    auto read = cv::read_file(out);
    const std::string answers = read.ok() ? *read : std::string();
    EXPECT_NE(answers.find("selecting is only possible for the user account that runs the server, unless it "
                           "allows other accounts (--other-accounts)"),
              std::string::npos)
        << answers.substr(0, 600);
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e1"});
    EXPECT_EQ(a.centre_on, centre);
}

TEST_F(Remote, AClientsMessageWakesTheWindowForTheNextFrame) {
    App &a = with(chain(2));
    auto c = editor();
    a.settle_checks();
    const int before = platform.wakes.load();
    // No frame runs meanwhile: the message alone asks for one.
    c->send(R"({"type":"Query","what":"state"})");
    EXPECT_TRUE(wait_until([&] { return platform.wakes.load() > before; }));
    EXPECT_TRUE(next_line(*c, "QueryResult"));
}

TEST_F(Remote, AFrameStopsAtItsBudgetAndTheRestWaitsInOrder) {
    App &a = with(chain(2));
    auto &q = a.sim_server->host_requests;
    for (const char *id : {"e1", "e2", "nope"})
        q.push_back(server::host::Select{0, {id}, std::nullopt, false});
    platform.repaints.clear();
    remote::handle_requests(a, std::chrono::nanoseconds(0));
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e1"});
    EXPECT_EQ(q.size(), 2u);
    ASSERT_FALSE(platform.repaints.empty());
    EXPECT_EQ(platform.repaints.back(), std::chrono::milliseconds(0));
    remote::handle_requests(a, std::chrono::nanoseconds(0));
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e2"});
    remote::handle_requests(a);
    EXPECT_TRUE(q.empty());
}

// The watching clients' simulator of an edit built off the frame, as the
// window does: until the server announces the edited plan it answers from
// the plan before, from then on from the edited one, and the edit's answer
// comes after the announcement. What goes in equals a fresh build.
TEST_F(Remote, ASimulatorBuiltOffTheFrameComesInWithItsAnnouncement) {
    App &a = with(cv::test::club_plan({.copies = 2, .scenery = false}));
    a.sim_off_frame = true;
    auto c = editor();
    auto summary_of = [](const Layout &l) {
        auto s = sim::Sim::create(l, editor_sim_config());
        EXPECT_TRUE(s.ok()) << s.error();
        return s.ok() ? json::to_text(s->layout_summary()) : std::string();
    };
    const std::string before = summary_of(a.layout());
    const std::string piece = a.layout().edges[a.layout().edges.size() / 2].id;
    told_of_plan(*c);

    // A request for the server's own layout document in every frame until
    // `done`; what came, in order ("answered" for the edit's answer).
    auto collect = [&](std::vector<std::string> &came, const std::function<bool()> &done) {
        frames_until([&] {
            while (auto l = c->poll_line()) {
                json::Value v = parsed(*l);
                const std::string type(v.find("type")->as_string());
                if (type == "QueryResult" && v.find("what")->as_string() == "layout")
                    came.push_back(json::to_text(*v.find("data")));
                else if (type == "LayoutChanged")
                    came.push_back("changed");
                else if (type == "EditResult")
                    came.push_back("answered");
            }
            c->send(R"({"type":"Query","what":"layout","args":{}})");
            return done();
        });
    };
    auto until_answered = [&](std::vector<std::string> came = {}) {
        collect(came, [&] { return std::find(came.begin(), came.end(), "answered") != came.end(); });
        // Lines polled in the frame of the answer may follow it: what came
        // after the answer is not asked about.
        auto answered = std::find(came.begin(), came.end(), "answered");
        EXPECT_NE(answered, came.end()) << "no answer to the edit";
        came.erase(answered, came.end());
        return came;
    };
    auto expect_one_plan_at_a_time = [&](const std::vector<std::string> &came,
                                         const std::string &old_plan, const std::string &new_plan) {
        auto changed = std::find(came.begin(), came.end(), "changed");
        ASSERT_NE(changed, came.end()) << "no LayoutChanged before the answer";
        EXPECT_EQ(std::count(came.begin(), came.end(), "changed"), 1);
        for (auto it = came.begin(); it != changed; ++it)
            EXPECT_TRUE(*it == old_plan) << "a document of another plan before the announcement";
        for (auto it = changed + 1; it != came.end(); ++it)
            EXPECT_TRUE(*it == new_plan) << "a document of another plan after the announcement";
    };
    auto expect_fresh = [&] {
        EXPECT_FALSE(a.sim_stale);
        const sim::Sim *kept = live_sim(a);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->layout, a.layout());
        auto fresh = sim::Sim::create(a.layout(), editor_sim_config());
        ASSERT_TRUE(fresh.ok()) << fresh.error();
        EXPECT_EQ(kept->blocks, fresh->blocks);
        EXPECT_EQ(kept->fouling_areas, fresh->fouling_areas);
        EXPECT_EQ(json::to_text(kept->layout_summary()), json::to_text(fresh->layout_summary()));
    };

    // The build held: the edit is made and its checks come, and the frames
    // meanwhile answer from the plan before, with nothing announced and
    // the edit not answered yet.
    a.sim_worker->hold(true);
    const std::uint64_t opened = a.layout_revision;
    c->send(R"({"type":"Edit","command":{"op":"delete","edges":[")" + piece +
            R"("]},"propose":false,"request_id":1})");
    std::vector<std::string> held;
    int frames = 0;
    collect(held, [&] {
        // Answers come a frame or more after their query, later still on
        // a quick machine whose frames pass before the server's thread
        // writes: wait for some, the build being held all the while.
        return a.layout_revision != opened && !a.check_worker->busy() && ++frames > 3 &&
               held.size() >= 2;
    });
    ASSERT_FALSE(held.empty());
    for (const std::string &line : held)
        EXPECT_TRUE(line == before) << "not the plan before while the build is held: "
                                    << line.substr(0, 40);
    a.sim_worker->hold(false);
    const std::vector<std::string> came = until_answered(held);
    const std::string after = summary_of(a.layout());
    ASSERT_NE(after, before);
    expect_one_plan_at_a_time(came, before, after);
    expect_fresh();

    // Run mode taken up while the undo's simulator may still be under way:
    // that build is waited for and taken, never a second one beside it.
    c->send(R"({"type":"History","action":"undo","request_id":2})");
    const std::uint64_t edited = a.layout_revision;
    frames_until([&] { return a.layout_revision != edited; });
    a.set_run_mode(true);
    expect_fresh();
    expect_one_plan_at_a_time(until_answered(), after, before);
}

// A client's deletes on a plan opened from its file, as the editor opens
// it (known tidy, so a delete tidies the nodes at its pieces' ends only):
// each leaves the plan, and names in its answer the objects, that a
// session deleting the whole way gives; a delete of nothing fails and
// leaves the plan; each undo gives back the plan as opened.
TEST_P(Remote, AClientsDeletesOnAnOpenedPlanLeaveWhatTheWholeWayLeaves) {
    off_frame = switches();
    const std::filesystem::path path = cv::test::write_flex_yard_plan(dir.path(), 2);
    App &a = start({"--layout", path.string()});
    frames_until_in(a, [&] { a.logic(); });
    ASSERT_EQ(a.layout_path(), path) << a.status;
    const Layout opened = a.layout();
    const auto first = [&](auto &&pred) {
        auto it = std::find_if(opened.edges.begin(), opened.edges.end(), pred);
        return it == opened.edges.end() ? std::string("none") : it->id;
    };
    ASSERT_FALSE(opened.turnouts.empty());
    ASSERT_FALSE(opened.track_ends.empty());
    const std::vector<std::vector<std::string>> deletes = {
        {opened.edges.front().id},
        {opened.edges[opened.edges.size() / 2].id},
        {opened.edges.back().id},
        {opened.turnouts.front().legs.back().end.edge},
        {first([](const Edge &e) { return e.is_flex(); })},
        {first([&](const Edge &e) {
            return e.a == opened.track_ends.front().node || e.b == opened.track_ends.front().node;
        })},
        {"nope"},
    };
    auto c = editor();
    int id = 1;
    for (const std::vector<std::string> &edges : deletes) {
        SCOPED_TRACE(edges.front());
        edit::EditSession whole(a.session.library(), opened);
        edit::Delete d;
        d.edges = edges;
        const edit::EditCommand command(d);
        auto want = whole.apply(command);
        json::Value r = edit(*c, command.to_text(), false, id++);
        ASSERT_NE(r.find("ok"), nullptr) << json::to_text(r);
        ASSERT_EQ(r.find("ok")->as_bool(), want.ok()) << json::to_text(r);
        if (!want.ok()) {
            EXPECT_EQ(a.layout(), opened);
            continue;
        }
        EXPECT_EQ(a.layout(), whole.layout());
        const json::Value plain = edit::reply_json_without_problems(whole, *want);
        for (const char *key : {"name", "changed", "new_ends"}) {
            ASSERT_NE(r.find("result")->find(key), nullptr) << key;
            EXPECT_EQ(*r.find("result")->find(key), *plain.find(key)) << key;
        }
        c->send(R"({"type":"History","action":"undo","request_id":)" + std::to_string(id++) + "}");
        ASSERT_TRUE(next_line(*c, "EditResult"));
        EXPECT_EQ(a.layout(), opened);
    }
}

// With trains placed the clients' simulator and the train preview are
// built off the frame too: the frames of the edit go on with the
// simulator and preview of the plan before, and after each of a client's
// edits, undos and redos the clients' simulator and the preview equal
// fresh builds of the plan with its trains.
TEST_P(Remote, WithTrainsPlacedTheSwappedSimulatorAndPreviewEqualFreshBuilds) {
    // Held builds are the off-frame simulator's.
    off_frame = switches({.sim = true});
    App &a = start({"--demo"});
    ASSERT_FALSE(a.trains.placements.empty());
    // A viewer connected: each build makes the viewers' copy beside the
    // clients' simulator, and both start from the plan of the ones before.
    LineClient viewer(port_of(a));
    viewer.send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})");
    ASSERT_TRUE(next_line(viewer, "Welcome"));
    auto c = editor();
    auto settle = [&] {
        frames_until([&] {
            a.refresh_preview();
            return !a.sim_worker->busy() && !a.vehicles_stale && !a.sim_stale;
        });
    };
    settle();
    auto expect_fresh = [&](const std::string &what) {
        SCOPED_TRACE(what);
        const sim::Sim *kept = live_sim(a);
        ASSERT_TRUE(kept);
        EXPECT_FALSE(a.sim_stale);
        PlanSim fresh = plan_sim_of(a.layout(), a.trains, editor_sim_config(), false);
        ASSERT_TRUE(fresh.sim) << fresh.error;
        const sim::Sim &want = dynamic_cast<const server::CoreSim &>(*fresh.sim).core();
        EXPECT_EQ(kept->layout, want.layout);
        EXPECT_EQ(kept->index, want.index);
        EXPECT_EQ(kept->blocks, want.blocks);
        ASSERT_TRUE(kept->block_walks && want.block_walks);
        EXPECT_EQ(*kept->block_walks, *want.block_walks);
        EXPECT_EQ(kept->sections_by_edge, want.sections_by_edge);
        EXPECT_EQ(kept->fouling_areas, want.fouling_areas);
        EXPECT_EQ(kept->edge_spans.fouling, want.edge_spans.fouling);
        EXPECT_EQ(json::to_text(kept->layout_summary()), json::to_text(want.layout_summary()));
        EXPECT_EQ(kept->placements(), want.placements());

        auto plain = sim::Sim::create(a.layout(), editor_sim_config());
        ASSERT_TRUE(plain.ok()) << plain.error();
        const TrainPreview shown = train_preview(std::move(*plain), a.trains);
        if (!places_something(a.trains)) {
            EXPECT_FALSE(a.preview) << "no train to show";
            EXPECT_EQ(viewer_geometry(viewer), servers_geometry());
            return;
        }
        ASSERT_TRUE(a.preview);
        EXPECT_EQ(a.preview->layout, shown.sim->layout);
        EXPECT_EQ(a.preview->index, shown.sim->index);
        EXPECT_EQ(a.preview->blocks, shown.sim->blocks);
        ASSERT_TRUE(a.preview->block_walks && shown.sim->block_walks);
        EXPECT_EQ(*a.preview->block_walks, *shown.sim->block_walks);
        EXPECT_EQ(a.preview->placements(), shown.sim->placements());
        EXPECT_EQ(a.preview->trains.size(), shown.sim->trains.size());
        EXPECT_EQ(viewer_geometry(viewer), servers_geometry());
    };
    expect_fresh("opened");
    ASSERT_EQ(a.preview->trains.size(), a.trains.placements.size());
    ASSERT_EQ(live_sim(a)->trains.size(), a.trains.placements.size());

    // A controller's throttle, which every simulator swapped in keeps.
    ASSERT_TRUE(live_sim(a)->trains[0].loco);
    const unsigned address = live_sim(a)->trains[0].loco->address;
    LineClient controller(port_of(a));
    controller.send(R"({"type":"Hello","client":"ctl","version":1,"role":"controller"})");
    ASSERT_TRUE(next_line(controller, "Welcome"));
    controller.send(R"({"type":"LocoSpeed","address":)" + std::to_string(address) +
                    R"(,"percent":40,"forward":true})");
    frames_until([&] { return live_sim(a)->trains[0].throttle_pct == 40; });
    ASSERT_EQ(live_sim(a)->trains[0].throttle_pct, 40);

    // A plain piece of the plan away from the trains' first edges.
    const Layout &l = a.layout();
    std::string piece;
    for (const Edge &e : l.edges)
        if (std::holds_alternative<Straight>(e.geometry) && !e.is_flex() &&
            std::none_of(a.trains.placements.begin(), a.trains.placements.end(), [&](const Placement &p) {
                return std::find(p.covers.begin(), p.covers.end(), e.id) != p.covers.end();
            }))
            piece = e.id;
    ASSERT_FALSE(piece.empty());
    auto under_train = [&](const std::string &edge) {
        return std::any_of(a.trains.placements.begin(), a.trains.placements.end(), [&](const Placement &p) {
            return std::find(p.covers.begin(), p.covers.end(), edge) != p.covers.end();
        });
    };
    // A turnout's piece off the trains' edges, and a plain piece of a
    // block's section away from them (the blocks' walks and the sensors'
    // tables change with it).
    std::string turnout_leg, sectioned;
    for (const Turnout &t : l.turnouts)
        if (!t.legs.empty() && std::none_of(t.legs.begin(), t.legs.end(), [&](const Leg &leg) {
                return under_train(leg.end.edge);
            }) && !(t.toe && under_train(t.toe->edge)))
            turnout_leg = t.legs[0].end.edge;
    for (const Block &b : l.blocks)
        for (const std::string &id : b.sections)
            for (const Section &s : l.sections)
                if (s.id == id)
                    for (const Interval &iv : s.intervals)
                        if (iv.edge != piece && !under_train(iv.edge))
                            sectioned = iv.edge;
    ASSERT_FALSE(turnout_leg.empty());
    ASSERT_FALSE(sectioned.empty());
    edit::Delete turnout_removal;
    turnout_removal.edges = {turnout_leg};
    edit::Delete sectioned_removal;
    sectioned_removal.edges = {sectioned};
    edit::Move move;
    move.edges = {piece};
    move.dx = 1;
    move.strand = false;
    edit::Delete removal;
    removal.edges = {piece};
    // A section's address taken away: the track stays as it was, the
    // blocks it splits do not.
    edit::SetSectionAddress unaddressed;
    for (const Section &s : l.sections)
        if (s.address) {
            unaddressed.section = s.id;
            break;
        }
    ASSERT_FALSE(unaddressed.section.empty());
    // `placed`: the trains file's train is on the plan, the controller's
    // throttle with it (the deleted piece is the one its front stands on:
    // the train comes off the track with it, and the undo puts it back).
    const struct {
        const char *what;
        std::string line; // the request without its id
        bool placed;
    } steps[] = {
        {"a piece moved",
         R"({"type":"Edit","propose":false,"command":)" + edit::EditCommand(move).to_text(), true},
        {"the move undone", R"({"type":"History","action":"undo")", true},
        {"the move redone", R"({"type":"History","action":"redo")", true},
        {"a section's address taken away",
         R"({"type":"Edit","propose":false,"command":)" + edit::EditCommand(unaddressed).to_text(),
         true},
        {"the address given back", R"({"type":"History","action":"undo")", true},
        {"the piece deleted",
         R"({"type":"Edit","propose":false,"command":)" + edit::EditCommand(removal).to_text(),
         false},
        {"the deletion undone", R"({"type":"History","action":"undo")", true},
        {"the deletion redone", R"({"type":"History","action":"redo")", false},
        {"the redo undone", R"({"type":"History","action":"undo")", true},
        // After an undo the blocks' walks are those of two builds ago: a
        // delete takes them over from there.
        {"the piece deleted once more",
         R"({"type":"Edit","propose":false,"command":)" + edit::EditCommand(removal).to_text(),
         false},
        {"that deletion undone", R"({"type":"History","action":"undo")", true},
        {"a turnout's piece deleted",
         R"({"type":"Edit","propose":false,"command":)" + edit::EditCommand(turnout_removal).to_text(),
         false},
        {"its deletion undone", R"({"type":"History","action":"undo")", true},
        {"a piece of a block's section deleted",
         R"({"type":"Edit","propose":false,"command":)" + edit::EditCommand(sectioned_removal).to_text(),
         false},
        {"its deletion undone too", R"({"type":"History","action":"undo")", true},
        {"a piece added", R"({"type":"Edit","propose":false,"command":)" + std::string(kAddFree),
         true},
        {"the addition undone", R"({"type":"History","action":"undo")", true},
    };
    const std::size_t from_kept = a.sim_worker->builds_from_kept();
    const std::size_t previews_kept = a.sim_worker->previews_from_kept();
    const std::size_t from_earlier = a.sim_worker->builds_from_earlier();
    int id = 0;
    for (const auto &step : steps) {
        const sim::Sim *before = live_sim(a);
        const sim::Sim *shown_before = a.preview.get();
        const std::uint64_t revision = a.layout_revision;
        // The build held: the edit's frames go on with the simulator and
        // the preview of the plan before.
        a.sim_worker->hold(true);
        c->send(step.line + R"(,"request_id":)" + std::to_string(++id) + "}");
        frames_until([&] {
            a.refresh_preview();
            return a.layout_revision != revision && a.sim_worker->busy();
        });
        EXPECT_EQ(live_sim(a), before) << step.what;
        // A train taken off leaves nothing to preview.
        EXPECT_EQ(a.preview.get(), step.placed ? shown_before : nullptr) << step.what;
        a.sim_worker->hold(false);
        const auto answer = next_line(*c, "EditResult");
        ASSERT_TRUE(answer) << step.what;
        settle();
        expect_fresh(step.what);
        ASSERT_EQ(live_sim(a)->trains.empty(), !step.placed) << step.what;
        if (step.placed) {
            EXPECT_EQ(live_sim(a)->trains[0].throttle_pct, 40) << step.what;
        }
    }
    // The clients' simulator and the viewers' copy of most steps were made
    // from the records of the ones they replaced (a step's build may start
    // before the worker has let the one before go).
    EXPECT_GE(a.sim_worker->builds_from_kept() - from_kept, std::size(steps));
    // Each step's preview from the records of the one it replaced, which
    // the frame hands back as it takes the new one; but the first step's
    // (the opened plan's preview was built on the frame), each deletion's
    // and the redo's (no train to show: on the demo's small plan the train
    // is not placed without any of those pieces) and their undos' (no
    // preview before them to take from).
    EXPECT_GE(a.sim_worker->previews_from_kept() - previews_kept, std::size(steps) - 11);
    // The move's undo and redo, the deletions' undos, the redo and its
    // undo, and the addition's undo give the track of the simulator
    // replaced before the last: their clients' simulator and viewers' copy
    // took its index and blocks over (as above, a build may start before
    // the worker has let it go).
    EXPECT_GE(a.sim_worker->builds_from_earlier() - from_earlier, 9u);
}

// The clients' simulator built off the frame brings its first "state"
// line with it: after a client's edit, undo and redo the state answer is
// that line and reads as one made afresh; when the server's members or
// the simulator changed after the build, the answer is made afresh.
TEST_F(Remote, StateAfterAnEditIsTheLineMadeWithTheBuild) {
    App &a = start({"--demo"});
    a.sim_off_frame = true;
    auto c = editor();
    auto settle = [&] { frames_until([&] { return !a.sim_worker->busy() && !a.sim_stale; }); };
    settle();
    auto state = [&] {
        c->send(R"({"type":"Query","what":"state"})");
        std::string answer;
        frames_until([&] {
            while (auto l = c->poll_line())
                if (l->starts_with(R"({"type":"QueryResult")"))
                    answer = *l;
            return !answer.empty();
        });
        return answer;
    };
    auto fresh = [&] { return fresh_state_line(a); };
    std::string piece;
    for (const Edge &e : a.layout().edges)
        if (std::holds_alternative<Straight>(e.geometry) && !e.is_flex())
            piece = e.id;
    ASSERT_FALSE(piece.empty());
    edit::Move move;
    move.edges = {piece};
    move.dx = 1;
    move.strand = false;
    const std::string moved = R"({"type":"Edit","propose":false,"command":)" + edit::EditCommand(move).to_text();
    std::unique_ptr<LineClient> viewer;
    const struct {
        const char *what;
        std::string line; // the request without its id
        std::function<void()> after; // between the answer and the state query
        bool from_build;
    } steps[] = {
        {"a piece moved", moved, [] {}, true},
        {"the move undone", R"({"type":"History","action":"undo")", [] {}, true},
        {"the move redone", R"({"type":"History","action":"redo")", [] {}, true},
        {"a viewer come after the build", R"({"type":"History","action":"undo")", [&] {
             viewer = std::make_unique<LineClient>(port_of(a));
             viewer->send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})");
             ASSERT_TRUE(next_line(*viewer, "Welcome"));
         }, false},
        {"the simulator changed in place after the build", moved, [&] {
             dynamic_cast<server::CoreSim &>(*a.sim_server->sim).core().command(
                 sim::cmd::SetTurnout{a.layout().turnouts.at(0).id, "turnout"}, std::nullopt);
         }, false},
        {"moved again with two clients", moved, [] {}, true},
    };
    int id = 0;
    for (const auto &step : steps) {
        c->send(step.line + R"(,"request_id":)" + std::to_string(++id) + "}");
        ASSERT_TRUE(next_line(*c, "EditResult")) << step.what;
        settle();
        step.after();
        const std::size_t kept = a.sim_server->states_from_kept();
        EXPECT_EQ(state(), fresh()) << step.what;
        EXPECT_EQ(a.sim_server->states_from_kept() - kept, step.from_build ? 1u : 0u) << step.what;
    }
}

// An edit's answer waits for the clients' simulator built off the frame and
// for the checks of its plan; when they end while a frame is drawn, the
// answer goes out as that frame is rendered, before the next frame's
// logic: after the LayoutChanged of its plan, with that plan's problems,
// and the state asked after it is the new simulator's.
TEST_F(Remote, AnEditsAnswerGoesOutWhenTheFrameRenderedAfterItsBuild) {
    Layout plan = chain(2);
    plan.nodes.push_back({"lone", {900, 900, 0}});
    App &a = with(std::move(plan));
    a.sim_off_frame = true;
    auto c = editor();
    told_of_plan(*c);
    const std::uint64_t before = a.layout_revision;
    c->send(R"({"type":"Edit","command":)" + std::string(kAddFree) +
            R"(,"propose":false,"request_id":1})");
    // The frame whose logic applies the edit.
    frames_until([&] { return a.layout_revision != before; });
    std::vector<std::string> order;
    std::optional<json::Value> answer;
    wait_until([&] {
        a.frame_rendered();
        while (auto l = c->poll_line()) {
            json::Value v = parsed(*l);
            order.push_back(std::string(v.find("type")->as_string()));
            if (order.back() == "EditResult")
                answer = std::move(v);
        }
        return answer.has_value();
    });
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->find("ok")->as_bool()) << json::to_text(*answer);
    const auto changed = std::find(order.begin(), order.end(), "LayoutChanged");
    EXPECT_LT(changed - order.begin(), static_cast<std::ptrdiff_t>(order.size()) - 1)
        << "the answer came before the clients were told of its plan";
    EXPECT_EQ(a.published_revision, a.layout_revision);
    const json::Value q = a.session.run_query("problems", json::Value());
    const json::Value *listed = answer->find("result")->find("state")->find("problems");
    ASSERT_TRUE(listed);
    EXPECT_NE(json::to_text(*listed), "[]");
    EXPECT_EQ(json::to_text(*listed), json::to_text(*q.find("problems")));
    c->send(R"({"type":"Query","what":"state"})");
    auto state = next_line(*c, "QueryResult");
    ASSERT_TRUE(state);
    EXPECT_EQ(json::to_text(*state), json::to_text(parsed(fresh_state_line(a))));
}

// When an edit's checks and the clients' simulator of its plan come in
// while the frame after it is drawn, the answer goes out between that
// frame's steps, before it renders: after the LayoutChanged of its plan,
// with that plan's problems. The simulator goes in place as the frame is
// rendered, or, where the render does not take it (run mode's ticks hold
// the server then), before the next frame reads a message: the state
// asked after the answer is the edited plan's simulator's either way.
TEST_F(Remote, AnEditsAnswerGoesOutBeforeTheRenderOfTheFrameItsChecksCameIn) {
    // The server's own layout document, which it answers in its poll from
    // the simulator in place.
    auto summary_of = [](const Layout &l) {
        auto s = sim::Sim::create(l, editor_sim_config());
        EXPECT_TRUE(s.ok()) << s.error();
        return s.ok() ? json::to_text(s->layout_summary()) : std::string();
    };
    for (const bool rendered : {true, false}) {
        SCOPED_TRACE(rendered ? "the frame rendered" : "the render did not take the simulator");
        App &a = with(cv::test::club_plan({.copies = 2, .scenery = false}));
        a.sim_off_frame = true;
        Driver d(a);
        auto c = editor();
        told_of_plan(*c);
        const std::string plan_before = summary_of(a.layout());
        const std::uint64_t before = a.layout_revision;
        c->send(R"({"type":"Edit","command":{"op":"delete","edges":[")" +
                a.layout().edges[a.layout().edges.size() / 2].id + R"("]},"propose":false,"request_id":1})");
        // Frames until the logic of one applies the edit; the drawing of
        // that one waits for the checks and the build, as a long frame's
        // steps do.
        ASSERT_TRUE(wait_until([&] {
            ImGui::NewFrame();
            a.logic();
            if (a.layout_revision != before)
                return true;
            ui::frame(a);
            ui::end_frame(a);
            return false;
        }));
        ASSERT_TRUE(wait_until([&] {
            return !a.check_worker->busy() && a.sim_worker->built_for_clients() == a.layout_revision;
        }));
        ui::frame(a);
        std::vector<std::string> order;
        std::optional<json::Value> answer;
        while (!answer) {
            auto l = c->line(5000);
            ASSERT_TRUE(l) << "no answer before the frame's render";
            json::Value v = parsed(*l);
            order.push_back(std::string(v.find("type")->as_string()));
            if (order.back() == "EditResult")
                answer = std::move(v);
        }
        if (rendered)
            ui::end_frame(a);
        else
            ImGui::EndFrame();
        ASSERT_TRUE(answer->find("ok")->as_bool()) << json::to_text(*answer);
        EXPECT_EQ(std::count(order.begin(), order.end(), "LayoutChanged"), 1);
        EXPECT_LT(std::find(order.begin(), order.end(), "LayoutChanged") - order.begin(),
                  static_cast<std::ptrdiff_t>(order.size()) - 1)
            << "the answer came before the clients were told of its plan";
        const json::Value q = a.session.run_query("problems", json::Value());
        const json::Value *listed = answer->find("result")->find("state")->find("problems");
        ASSERT_TRUE(listed);
        EXPECT_EQ(json::to_text(*listed), json::to_text(*q.find("problems")));

        c->send(R"({"type":"Query","what":"layout","args":{}})");
        // In the server's inbox by the next frame's poll.
        std::this_thread::sleep_for(50ms);
        auto layout = next_line(*c, "QueryResult");
        ASSERT_TRUE(layout);
        const std::string plan_after = summary_of(a.layout());
        ASSERT_NE(plan_after, plan_before);
        EXPECT_EQ(json::to_text(*layout->find("data")), plan_after);
        EXPECT_EQ(a.published_revision, a.layout_revision);
        EXPECT_FALSE(a.sim_stale);
        // Told once: taking the simulator announced nothing again.
        frames_until([&] { return !a.sim_worker->busy(); });
        while (auto l = c->poll_line())
            EXPECT_NE(parsed(*l).find("type")->as_string(), "LayoutChanged");
        c.reset();
        app.reset();
    }
}

// When an edit's checks and the clients' simulator of its plan come in
// while the frame renders or swaps, the answer goes out then, not after the
// swap: after the LayoutChanged of its plan, told once, with that plan's
// problems, and the state asked after it is the new simulator's.
TEST_F(Remote, AnEditsAnswerGoesOutWhileTheFrameRendersOrSwapsWhenItsBuildComesIn) {
    for (const bool in_render : {true, false}) {
        SCOPED_TRACE(in_render ? "built while the frame renders" : "built while the frame swaps");
        Layout plan = chain(2);
        plan.nodes.push_back({"lone", {900, 900, 0}});
        App &a = with(std::move(plan));
        a.sim_off_frame = true;
        Driver d(a);
        auto c = editor();
        told_of_plan(*c);
        a.sim_worker->hold(true);
        const std::uint64_t before = a.layout_revision;
        c->send(R"({"type":"Edit","command":)" + std::string(kAddFree) +
                R"(,"propose":false,"request_id":1})");
        frames_until([&] { return a.layout_revision != before; });
        ImGui::NewFrame();
        a.logic();
        ui::frame(a);
        // The build let go in the step, which then lasts until the answer
        // came or 10 s passed.
        std::vector<std::string> order;
        std::optional<json::Value> answer;
        const auto step = [&] {
            a.sim_worker->hold(false);
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (!answer && std::chrono::steady_clock::now() < until) {
                while (auto l = c->poll_line()) {
                    json::Value v = parsed(*l);
                    order.push_back(std::string(v.find("type")->as_string()));
                    if (order.back() == "EditResult")
                        answer = std::move(v);
                }
                std::this_thread::sleep_for(1ms);
            }
        };
        ui::FrameEnd host;
        (in_render ? host.rendered : host.shown) = step;
        ui::end_frame(a, host);
        ASSERT_TRUE(answer) << "no answer within the step";
        ASSERT_TRUE(answer->find("ok")->as_bool()) << json::to_text(*answer);
        EXPECT_EQ(std::count(order.begin(), order.end(), "LayoutChanged"), 1);
        EXPECT_LT(std::find(order.begin(), order.end(), "LayoutChanged") - order.begin(),
                  static_cast<std::ptrdiff_t>(order.size()) - 1)
            << "the answer came before the clients were told of its plan";
        const json::Value q = a.session.run_query("problems", json::Value());
        const json::Value *listed = answer->find("result")->find("state")->find("problems");
        ASSERT_TRUE(listed);
        EXPECT_NE(json::to_text(*listed), "[]");
        EXPECT_EQ(json::to_text(*listed), json::to_text(*q.find("problems")));

        c->send(R"({"type":"Query","what":"state"})");
        auto state = next_line(*c, "QueryResult");
        ASSERT_TRUE(state);
        EXPECT_EQ(json::to_text(*state), json::to_text(parsed(fresh_state_line(a))));
        EXPECT_EQ(a.published_revision, a.layout_revision);
        EXPECT_FALSE(a.sim_stale);
        // Told once: taking the simulator announced nothing again.
        frames_until([&] { return !a.sim_worker->busy(); });
        while (auto l = c->poll_line())
            EXPECT_NE(parsed(*l).find("type")->as_string(), "LayoutChanged");
        c.reset();
        app.reset();
    }
}

// ---- a real cv-mcp --------------------------------------------------------

class McpOnTheEditor : public Remote {
  protected:
    void SetUp() override {
        Remote::SetUp();
        ::setenv("CV_CONFIG_DIR", dir.path().c_str(), 1);
    }
    void TearDown() override {
        mcp.reset();
        ::unsetenv("CV_CONFIG_DIR");
        Remote::TearDown();
    }
    void run_mcp(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--sim", "127.0.0.1:" + std::to_string(port_of(*app))};
        args.insert(args.end(), extra.begin(), extra.end());
        mcp = std::make_unique<mcp::test::McpProcess>(args, CV_MCP_EXE);
    }
    // Sends the tool call; `while_waiting` runs between frames until the
    // answer comes. The answer's text and whether it is an error.
    std::pair<bool, std::string> call(const std::string &tool, const std::string &args,
                                      const std::function<void()> &while_waiting = {}) {
        mcp->send(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                  R"(,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" +
                  args + "}}");
        std::optional<std::string> line;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!line && std::chrono::steady_clock::now() < deadline) {
            app->logic();
            if (while_waiting)
                while_waiting();
            line = mcp->line(5ms);
        }
        if (!line)
            return {true, "no answer to " + tool};
        json::Value v = parsed(*line);
        const json::Value *r = v.find("result");
        if (!r)
            return {true, *line};
        const json::Value *err = r->find("isError");
        const json::Value *text = r->find("content")->as_array().at(0).find("text");
        return {err && err->as_bool(), text ? std::string(text->as_string()) : std::string()};
    }

    std::unique_ptr<mcp::test::McpProcess> mcp;
    int id = 0;
};

constexpr const char *kToolAdd = R"({"system":"Maerklin H0 C","part_no":"24188","x":0,"y":0})";

TEST_F(McpOnTheEditor, AddPieceEditsThePlanAndUndoOnNothingSaysSo) {
    App &a = with(chain(1));
    run_mcp();
    auto [empty_error, empty_text] = call("undo", "{}");
    EXPECT_TRUE(empty_error);
    EXPECT_NE(empty_text.find("nothing to undo"), std::string::npos) << empty_text;

    auto [error, text] = call("add_piece", kToolAdd);
    ASSERT_FALSE(error) << text;
    EXPECT_EQ(a.session.undo_steps(), 1u);
    a.logic();
    EXPECT_EQ(platform.titles.back(), "chain • — Corvane");
}

TEST_F(McpOnTheEditor, ProposalsAreAnsweredWhenTheUserDecides) {
    App &a = with(chain(1));
    run_mcp({"--propose"});
    auto [rejected_error, rejected] = call("add_piece", kToolAdd, [&] {
        if (a.proposal)
            a.reject_proposal();
    });
    EXPECT_TRUE(rejected_error);
    EXPECT_NE(rejected.find("the user rejected the proposal"), std::string::npos) << rejected;
    EXPECT_EQ(a.layout(), chain(1));
    EXPECT_EQ(a.session.undo_steps(), 0u);

    auto [accepted_error, accepted] = call("add_piece", kToolAdd, [&] {
        if (a.proposal)
            a.accept_proposal();
    });
    ASSERT_FALSE(accepted_error) << accepted;
    auto body = json::parse(accepted);
    ASSERT_TRUE(body.ok()) << accepted;
    EXPECT_TRUE(body->find("accepted")->as_bool()) << accepted;
    EXPECT_NE(body->find("result"), nullptr);
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

// In propose mode undo, redo and set_vehicles change nothing until the
// user accepts them; each call's answer is the user's decision.
TEST_F(McpOnTheEditor, InProposeModeUndoRedoAndVehiclesWaitForTheUser) {
    App &a = start({"--demo"});
    run_mcp({"--propose"});
    auto accept = [&] {
        if (a.proposal)
            a.accept_proposal();
    };
    auto reject = [&] {
        if (a.proposal)
            a.reject_proposal();
    };
    const TrainsFile trains = a.trains;
    auto [vehicles_error, vehicles] =
        call("set_vehicles", R"({"kind":"all","length_mm":123})", reject);
    EXPECT_TRUE(vehicles_error);
    EXPECT_NE(vehicles.find("the user rejected the proposal"), std::string::npos) << vehicles;
    EXPECT_EQ(a.trains, trains);
    auto [changed_error, changed] =
        call("set_vehicles", R"({"kind":"all","length_mm":123})", accept);
    ASSERT_FALSE(changed_error) << changed;
    EXPECT_NE(changed.find("\"accepted\": true"), std::string::npos) << changed;
    EXPECT_NE(a.trains, trains);

    auto [added_error, added] = call("add_piece", kToolAdd, accept);
    ASSERT_FALSE(added_error) << added;
    const Layout with_piece = a.layout();
    auto [kept_error, kept] = call("undo", "{}", reject);
    EXPECT_TRUE(kept_error);
    EXPECT_NE(kept.find("the user rejected the proposal"), std::string::npos) << kept;
    EXPECT_EQ(a.layout(), with_piece);
    auto [undone_error, undone] = call("undo", "{}", accept);
    ASSERT_FALSE(undone_error) << undone;
    EXPECT_NE(undone.find("\"undone\": \"Add 24188\""), std::string::npos) << undone;
    EXPECT_NE(a.layout(), with_piece);
    auto [redone_error, redone] = call("redo", "{}", accept);
    ASSERT_FALSE(redone_error) << redone;
    EXPECT_NE(redone.find("\"redone\": \"Add 24188\""), std::string::npos) << redone;
    EXPECT_EQ(a.layout(), with_piece);
}

TEST_F(McpOnTheEditor, SendToDispatcherAnswersWhenTheSendEnds) {
    App &a = with(chain(1));
    run_mcp();
    auto [no_blocks_error, no_blocks] = call("send_to_dispatcher", "{}");
    EXPECT_TRUE(no_blocks_error);
    EXPECT_NE(no_blocks.find("the plan has no blocks yet"), std::string::npos) << no_blocks;
    EXPECT_EQ(a.session.undo_steps(), 0u);

    a.replace_layout(sim::demo::layout(), std::nullopt);
    OvPeer peer(port_of(a));
    peer.registry("interfaces", kCentral);
    frames_until([&] { return a.ov_link.live; });
    auto [error, text] = call("send_to_dispatcher", "{}", [&] { peer.answer_all(); });
    ASSERT_FALSE(error) << text;
    json::Value result = parsed(text);
    EXPECT_TRUE(result.find("sent")->as_bool()) << text;
    EXPECT_FALSE(result.find("refused_some")->as_bool()) << text;
    EXPECT_FALSE(result.find("log")->as_array().empty()) << text;
    EXPECT_EQ(a.status, "Sent to the Dispatcher");
}

// The simulators let go are freed at once, but their pages go back to the
// system only once the worker has been quiet a while: once for frees that
// came one after another (an edit's and the next's), never again while
// nothing is freed, and again after the next free.
TEST(SimWorker, GivesFreedMemoryBackOnceQuiet) {
    SimWorker w([] {});
    const auto let_go = [&] {
        auto s = server::CoreSimBuilder().build(Layout{}, editor_sim_config());
        ASSERT_TRUE(s.ok()) << s.error();
        w.free_later(std::move(*s));
    };
    const auto trims_reach = [&](std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (w.trims() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        return w.trims() >= n;
    };
    for (int i = 0; i < 3; ++i)
        let_go();
    ASSERT_TRUE(trims_reach(1));
    std::this_thread::sleep_for(4 * kQuietBeforeTrim);
    EXPECT_EQ(w.trims(), 1u);
    let_go();
    ASSERT_TRUE(trims_reach(2));
    std::this_thread::sleep_for(4 * kQuietBeforeTrim);
    EXPECT_EQ(w.trims(), 2u);
}

} // namespace
} // namespace cv::gui::test
