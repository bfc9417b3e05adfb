// The real editor under X with cv-mcp on its port. With --propose each
// answer says what became of a proposal, while the user decides with the
// bar's buttons and the keys; without it, a plain client's answers.

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/mcp_process.hpp"
#include "cv/testing/temp_dir.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

using namespace std::chrono_literals;

constexpr const char *kFree = R"({"system":"Maerklin H0 C","part_no":"24188","x":200,"y":200})";

// A tool call's answer: whether it is an error, its first text, and the
// result read back as JSON when it is one.
struct ToolReply {
    bool error = true;
    std::string text;
    json::Value value;
};

class ProposalsUnderX : public ::testing::Test {
  protected:
    void SetUp() override { start(new_layout("P")); }
    // The editor on `layout` (and `trains` beside it, when given).
    void start(const Layout &layout, const std::optional<TrainsFile> &trains = std::nullopt) {
        ASSERT_TRUE(save_layout_file(plan(), layout).ok());
        if (trains) {
            ASSERT_TRUE(save_trains_file(dir_.path() / "p.cv-trains.json", *trains).ok());
        }
        port_ = free_port();
        g_ = std::make_unique<GuiProcess>(std::vector<std::string>{plan().string(), "--port", std::to_string(port_)},
                                          dir_.path() / "config");
        ASSERT_TRUE(g_->window()) << g_->stderr_text();
        // The plan is in once the title names it; the port listens before.
        ASSERT_TRUE(wait_until([&] { return g_->window_name() == "p.cv-layout.json — Corvane"; }))
            << g_->window_name();
        ASSERT_TRUE(wait_until([&] { return LineClient(port_).ok(); })) << g_->stderr_text();
    }
    void TearDown() override {
        if (g_) {
            EXPECT_EQ(g_->terminate(), 0) << g_->stderr_text();
        }
    }
    std::filesystem::path plan() const { return dir_.path() / "p.cv-layout.json"; }
    std::unique_ptr<mcp::test::McpProcess> assistant(bool propose = true) {
        std::vector<std::string> args{"--sim", "127.0.0.1:" + std::to_string(port_)};
        if (propose)
            args.push_back("--propose");
        return std::make_unique<mcp::test::McpProcess>(args, CV_MCP_EXE);
    }
    void send(mcp::test::McpProcess &m, const std::string &tool, const std::string &args) {
        m.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id_) +
               R"(,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" + args + "}}");
    }
    ToolReply answer(mcp::test::McpProcess &m, std::chrono::milliseconds within = 20s) {
        ToolReply a;
        auto line = m.line(within);
        if (!line) {
            a.text = "no answer";
            return a;
        }
        auto v = json::parse(*line);
        const json::Value *r = v.ok() ? v->find("result") : nullptr;
        if (!r) {
            a.text = *line;
            return a;
        }
        const json::Value *err = r->find("isError");
        a.error = err && err->as_bool();
        a.text = r->find("content")->as_array().at(0).find("text")->as_string();
        if (!a.error)
            if (auto body = json::parse(a.text); body.ok())
                a.value = std::move(*body);
        return a;
    }
    ToolReply call(mcp::test::McpProcess &m, const std::string &tool, const std::string &args = "{}") {
        send(m, tool, args);
        return answer(m, 45s);
    }
    // Until the bar shows the proposal, with Accept enabled or not.
    bool bar_shows(bool acceptable) {
        return wait_until([&] {
            auto e = g_->probed("prop-accept");
            return e && (e->state.find("disabled") == std::string::npos) == acceptable;
        });
    }
    std::size_t pieces() {
        auto l = load_layout_file(plan());
        return l.ok() ? l->edges.size() : 0;
    }

    cv::test::TempDir dir_;
    std::uint16_t port_ = 0;
    std::unique_ptr<GuiProcess> g_;
    int id_ = 0;
};

// A call that does not read is refused at once, naming the argument and the
// field, and nothing is proposed; a template's params it did not read as
// they came are named in the answer once the user has accepted it.
TEST_F(ProposalsUnderX, WhatIsNotReadIsNamedBeforeAndAfterTheUserDecides) {
    auto m = assistant();
    ToolReply refused = call(*m, "set_profile", R"({"points":[{"edge":"p1","end":"A","z":"20"}]})");
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(refused.text, "points[0].z must be a number or null; it was a string");
    ToolReply heights = call(*m, "set_heights", R"({"nodes":[["p1:n0","20"]]})");
    EXPECT_EQ(heights.text, "nodes[0][1] must be a number; it was a string");
    EXPECT_FALSE(g_->probed("prop-accept")) << g_->probe();

    send(*m, "apply_template", R"({"generator":"oval","params":{"sidings":7,"colour":"red"}})");
    ASSERT_TRUE(bar_shows(true)) << g_->probe();
    ASSERT_TRUE(g_->click("prop-accept").ok());
    ToolReply accepted = answer(*m);
    ASSERT_FALSE(accepted.error) << accepted.text;
    EXPECT_TRUE(accepted.value.find("accepted")->as_bool()) << accepted.text;
    const json::Value &warnings = *accepted.value.find("result")->find("warnings");
    ASSERT_GE(warnings.as_array().size(), 2u) << accepted.text;
    EXPECT_EQ(warnings.as_array()[0].as_string(), "colour is not a parameter of oval: ignored");
    EXPECT_EQ(warnings.as_array()[1].as_string(), "sidings 7 is more than 2: 2 was used");
}

// Accepted: the answer is the edit, and says that only the first of the
// pieces counted was proposed. Made stale by the user's Ctrl+Z: the answer
// says so at once, Accept stays off, and the user's Reject is told by the
// next call. save is the user's.
TEST_F(ProposalsUnderX, AcceptedStaleAndRejected) {
    auto m = assistant();
    send(*m, "add_piece", R"({"system":"Maerklin H0 C","part_no":"24188","x":200,"y":200,"count":3})");
    ASSERT_TRUE(bar_shows(true)) << g_->probe();
    ASSERT_TRUE(g_->click("prop-accept").ok());
    ToolReply accepted = answer(*m);
    ASSERT_FALSE(accepted.error) << accepted.text;
    EXPECT_TRUE(accepted.value.find("accepted")->as_bool()) << accepted.text;
    EXPECT_EQ(json::to_string(*accepted.value.find("pieces_not_proposed"), false),
              R"(["only the first of the 3 pieces was proposed: the next one attaches at its continuation, )"
              R"(which is there once the user has accepted it; add the other 2 with add_piece at its new end then"])");
    const json::Value &end = accepted.value.find("result")->find("new_ends")->as_array().at(0);

    // The next piece at the new end; the user takes the first one back.
    send(*m, "add_piece",
         fmt::format(R"({{"system":"Maerklin H0 C","part_no":"24188","at":{{"edge":"{}","end":"{}"}}}})",
                     end.find("edge")->as_string(), end.find("end")->as_string()));
    ASSERT_TRUE(bar_shows(true)) << g_->probe();
    ASSERT_TRUE(g_->keys("ctrl+z").ok());
    ToolReply stale = answer(*m);
    EXPECT_TRUE(stale.error);
    EXPECT_EQ(stale.text.rfind("the proposal \"Add 24188\" can no longer be accepted: the plan has changed since it "
                               "was proposed (",
                               0),
              0u)
        << stale.text;
    ASSERT_TRUE(bar_shows(false)) << g_->probe();
    ASSERT_TRUE(g_->click("prop-reject").ok());
    ASSERT_TRUE(wait_until([&] { return !g_->probed("prop-reject"); })) << g_->probe();

    ToolReply refused = call(*m, "save");
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(refused.text,
              "in propose mode the user saves the plan in the editor: nothing was written\n"
              "your proposal \"Add 24188\" was not applied: the user rejected the proposal");
    EXPECT_EQ(pieces(), 0u) << "nothing was saved";
}

// A helix proposed with too little rise a turn, accepted: the answer names
// every problem that `check` then lists.
TEST_F(ProposalsUnderX, AnAcceptedHelixNamesWhatTheCheckThenFinds) {
    auto m = assistant();
    send(*m, "apply_template",
         R"({"generator":"helix","params":{"system":"Maerklin H0 C","radius":360,"turns":2,"rise_per_turn":40}})");
    ASSERT_TRUE(bar_shows(true)) << g_->probe();
    ASSERT_TRUE(g_->click("prop-accept").ok());
    ToolReply accepted = answer(*m);
    ASSERT_FALSE(accepted.error) << accepted.text;
    std::vector<std::string> warned;
    for (const json::Value &w : accepted.value.find("result")->find("warnings")->as_array())
        warned.push_back(w.as_string());
    ToolReply checked = call(*m, "check");
    ASSERT_FALSE(checked.error) << checked.text;
    const json::Array &problems = checked.value.find("problems")->as_array();
    EXPECT_FALSE(problems.empty()) << "40 mm a turn leaves too little room between the turns";
    for (const json::Value &i : problems) {
        const std::string message = i.find("message")->as_string();
        EXPECT_NE(std::find(warned.begin(), warned.end(), message), warned.end())
            << "the answer does not name \"" << message << "\": " << accepted.text;
    }
}

// A user slower than the call: the answer says the proposal waits, and the
// next call tells what the user did. A second client's proposal replaces
// the first's, and the first is told.
TEST_F(ProposalsUnderX, ASlowUserAndAnotherClientsProposal) {
    auto m = assistant();
    ToolReply waits = call(*m, "add_piece", kFree);
    ASSERT_FALSE(waits.error) << waits.text;
    EXPECT_TRUE(waits.value.find("proposed")->as_bool()) << waits.text;
    EXPECT_EQ(waits.value.find("note")->as_string(),
              "The user has not decided within 30 s; the proposal stays on their screen. What becomes of it comes "
              "with your next call: do not propose it again.");
    ASSERT_TRUE(bar_shows(true)) << g_->probe();
    ASSERT_TRUE(g_->click("prop-accept").ok());
    ASSERT_TRUE(wait_until([&] { return !g_->probed("prop-accept"); })) << g_->probe();
    ToolReply next = call(*m, "plan_summary", R"({"limit":0})");
    ASSERT_FALSE(next.error) << next.text;
    EXPECT_EQ(json::to_string(*next.value.find("earlier_proposals"), false),
              R"(["the user accepted your proposal \"Add 24188\": it is in the plan now"])");
    EXPECT_EQ(next.value.find("pieces")->as_uint(), 1u) << next.text;

    auto other = assistant();
    send(*m, "add_piece", R"({"system":"Maerklin H0 C","part_no":"24188","x":200,"y":600})");
    ASSERT_TRUE(bar_shows(true)) << g_->probe();
    send(*other, "add_piece", R"({"system":"Maerklin H0 C","part_no":"24188","x":200,"y":900})");
    ToolReply replaced = answer(*m);
    EXPECT_TRUE(replaced.error);
    EXPECT_EQ(replaced.text, "replaced by another client's proposal: the user sees that one now");
    ASSERT_TRUE(g_->click("prop-reject").ok());
    ToolReply rejected = answer(*other);
    EXPECT_TRUE(rejected.error);
    EXPECT_EQ(rejected.text, "the user rejected the proposal");
}

// A plan with a layer the user locked.
class ProposalsOnALockedLayer : public ProposalsUnderX {
  protected:
    void SetUp() override {
        Layout l = new_layout("P");
        Layer lower;
        lower.name = "Lower";
        lower.locked = true;
        l.layers.push_back(lower);
        start(l);
    }
};

// Undo and redo are proposals as edits are: the plan keeps its step until
// the user accepts, and Reject leaves it. So is unlocking the layer the
// user locked: it stays locked until Accept.
TEST_F(ProposalsOnALockedLayer, UndoRedoAndAnUnlockWaitForTheUser) {
    auto m = assistant();
    auto watcher = assistant(false);
    auto pieces_now = [&] {
        ToolReply p = call(*watcher, "plan_summary", R"({"limit":0})");
        return p.error ? 99u : p.value.find("pieces")->as_uint();
    };
    auto locked_now = [&] {
        EXPECT_FALSE(call(*watcher, "save").error);
        auto saved = load_layout_file(plan());
        return saved.ok() && saved->layers.size() == 1 && saved->layers[0].locked;
    };
    // The user's click, and the bar gone from the probe before the next
    // proposal, so that no click lands on the bar of a frame gone by.
    auto decided = [&](const std::string &button) {
        EXPECT_TRUE(bar_shows(true)) << g_->probe();
        EXPECT_TRUE(g_->click(button).ok());
        EXPECT_TRUE(wait_until([&] { return !g_->probed("prop-accept"); })) << g_->probe();
        return answer(*m);
    };

    send(*m, "add_piece", kFree);
    ASSERT_FALSE(decided("prop-accept").error);
    ASSERT_EQ(pieces_now(), 1u);

    send(*m, "undo", "{}");
    ASSERT_TRUE(bar_shows(true)) << g_->probe();
    EXPECT_EQ(g_->probed("prop-text")->value, "The assistant proposes: Undo “Add 24188”");
    EXPECT_EQ(pieces_now(), 1u) << "nothing undone before the user accepts";
    ToolReply kept = decided("prop-reject");
    EXPECT_TRUE(kept.error);
    EXPECT_EQ(kept.text, "the user rejected the proposal");
    EXPECT_EQ(pieces_now(), 1u);
    send(*m, "undo", "{}");
    ToolReply undone = decided("prop-accept");
    ASSERT_FALSE(undone.error) << undone.text;
    EXPECT_EQ(undone.value.find("result")->find("undone")->as_string(), "Add 24188") << undone.text;
    EXPECT_EQ(pieces_now(), 0u);
    send(*m, "redo", "{}");
    ToolReply redone = decided("prop-accept");
    ASSERT_FALSE(redone.error) << redone.text;
    EXPECT_EQ(pieces_now(), 1u);

    const std::string unlock =
        R"({"command":{"op":"set_layer_flags","name":"Lower","locked":false}})";
    send(*m, "edit", unlock);
    ASSERT_TRUE(bar_shows(true)) << g_->probe();
    EXPECT_EQ(g_->probed("prop-text")->value, "The assistant proposes: Unlock layer Lower");
    EXPECT_TRUE(locked_now()) << "still locked while the user decides";
    EXPECT_TRUE(decided("prop-reject").error);
    EXPECT_TRUE(locked_now());
    send(*m, "edit", unlock);
    ToolReply unlocked = decided("prop-accept");
    ASSERT_FALSE(unlocked.error) << unlocked.text;
    EXPECT_FALSE(locked_now());
}

// The demo plan with its train, and a client without --propose.
class PlainClientUnderX : public ProposalsUnderX {
  protected:
    void SetUp() override { start(sim::demo::layout(), sim::demo::trains()); }
};

// A placement names the block its front stands in as the simulator has
// it, at any distance: on the joint to the block ahead and past the block's
// end alike. A loco address is a train, and an edit command may come in
// its array form.
TEST_F(PlainClientUnderX, PlacingNamesTheFrontsBlockAndTakesEveryFormOfItsArguments) {
    auto m = assistant(false);
    struct Case {
        const char *train;
        double distance_mm;
        const char *block;
    };
    for (const Case &c :
         {Case{"\"F1\"", 5000, "B4"}, Case{"3", 2000, "B2"}, Case{"3", 300, "B3"}}) {
        ToolReply placed =
            call(*m, "sim_place_train",
                 fmt::format(R"({{"train":{},"block":"B3","facing":"B4","distance_mm":{}}})",
                             c.train, c.distance_mm));
        ASSERT_FALSE(placed.error) << placed.text;
        EXPECT_EQ(placed.value.find("train")->as_string(), "F1");
        EXPECT_EQ(placed.value.find("block")->as_string(), c.block) << placed.text;
        EXPECT_EQ(placed.value.find("blocks")->as_array().at(0).as_string(), c.block)
            << placed.text;
        ToolReply trains = call(*m, "sim_state", R"({"part":"trains"})");
        ASSERT_FALSE(trains.error) << trains.text;
        EXPECT_EQ(json::to_string(*trains.value.as_array().at(0).find("blocks"), false),
                  fmt::format(R"(["{}"])", c.block));
    }
    ToolReply refused = call(*m, "sim_place_train", R"({"train":true,"block":"B3","facing":"B4"})");
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(refused.text,
              "train must be a string or a whole number of 0 or more; it was a boolean");

    ToolReply moved = call(*m, "edit", R"({"command":["move",["e5"],10,0,0,false]})");
    ASSERT_FALSE(moved.error) << moved.text;
    EXPECT_TRUE(moved.value.find("name")->as_string().starts_with("Move ")) << moved.text;
    ToolReply not_one = call(*m, "edit", R"({"command":"move"})");
    EXPECT_TRUE(not_one.error);
    EXPECT_EQ(not_one.text, "command must be an object or a list; it was a string");
}

} // namespace
} // namespace cv::gui::test
