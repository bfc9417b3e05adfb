// cv-mcp against a real `cv-sim serve --demo --edit` on a free loopback
// port: the simulator tools and the editing tools in the live mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

using namespace std::chrono_literals;

// A real `cv-sim serve --demo` with the options of the test, and cv-mcp
// on it.
class LiveServer : public ::testing::Test {
protected:
    void start(std::vector<std::string> serve_options, std::vector<std::string> mcp_options = {}) {
        std::vector<std::string> args{"serve", "--demo", "--port", "0"};
        args.insert(args.end(), serve_options.begin(), serve_options.end());
        serve_ = std::make_unique<test::McpProcess>(args, CV_SIM_EXE);
        std::string err = serve_->stderr_until(" on 127.0.0.1:", 30s);
        err = serve_->stderr_until(", time factor", 5s);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(on (127\.0\.0\.1:\d+),)"))) << err;
        mcp_options.insert(mcp_options.begin(), {"--sim", m[1].str()});
        mcp_ = std::make_unique<test::McpProcess>(mcp_options);
    }
    void TearDown() override {
        mcp_.reset();
        if (serve_) {
            serve_->terminate();
            serve_->wait();
        }
    }
    test::ToolAnswer call(const std::string &tool, const std::string &args = "{}") {
        return test::call(*mcp_, ++id_, tool, args);
    }

    std::unique_ptr<test::McpProcess> serve_, mcp_;
    int id_ = 0;
};

class LiveEditor : public LiveServer {
protected:
    void SetUp() override { start({"--edit"}); }
};

using LiveSimulator = LiveServer;

// The demo starts with its train in B0: the overview shows that block, as
// the simulator reports it, and only that one as not free; a train placed
// elsewhere moves it, standing.
TEST_F(LiveSimulator, OverviewShowsTheBlocksATrainOccupies) {
    start({});
    auto blocks_not_free = [&] {
        auto ov = call("overview");
        EXPECT_FALSE(ov.is_error) << ov.text;
        return compact(*ov.value.find("simulator")->find("blocks_not_free"));
    };
    EXPECT_EQ(blocks_not_free(), R"([{"id":"B0","status":"occupied","trains":["F1"]}])");
    auto placed = call("sim_place_train", R"({"train":"F1","block":"B2","facing":"B3"})");
    ASSERT_FALSE(placed.is_error) << placed.text;
    EXPECT_EQ(placed.value.find("throttle_pct")->to_double(), 0.0);
    EXPECT_TRUE(placed.value.find("note")->as_string().starts_with("The train stands: placing set its throttle to 0."));
    EXPECT_EQ(blocks_not_free(), R"([{"id":"B2","status":"occupied","trains":["F1"]}])");

    // Without --edit nothing is edited here, and the mode says so.
    auto plan = call("plan_summary", R"({"limit":0})");
    ASSERT_FALSE(plan.is_error) << plan.text;
    EXPECT_TRUE(plan.value.find("mode")->as_string().starts_with("read-only: this simulator refuses edits")) << plan.text;
    EXPECT_TRUE(call("add_piece", R"({"part_no":"24188","x":0,"y":0})").is_error);
}

// The headless server applies an edit at once, whatever --propose asks.
TEST_F(LiveSimulator, ProposeModeSaysTheServerAppliesAtOnce) {
    start({"--edit"}, {"--propose"});
    auto plan = call("plan_summary", R"({"limit":0})");
    ASSERT_FALSE(plan.is_error) << plan.text;
    EXPECT_EQ(plan.value.find("mode")->as_string(),
              "live: edits apply at once to the simulator's plan (cv-sim serve has no user to accept proposals, "
              "so --propose changes nothing)");
    auto added = call("add_piece", R"({"part_no":"24188","x":100,"y":100})");
    ASSERT_FALSE(added.is_error) << added.text;
    EXPECT_EQ(added.value.find("changed")->as_array().size(), 1u) << added.text;
    // So are an undo and a redo: there is no user to ask.
    auto undone = call("undo");
    ASSERT_FALSE(undone.is_error) << undone.text;
    EXPECT_EQ(undone.value.find("undone")->as_string(), "Add 24188") << undone.text;
    auto redone = call("redo");
    ASSERT_FALSE(redone.is_error) << redone.text;
    EXPECT_EQ(redone.value.find("redone")->as_string(), "Add 24188") << redone.text;
}

// The block a placement names is the one its front stands in as the
// simulator has it, whatever the distance: past the block's end, and on
// the joint to the block ahead. A loco address is a train.
TEST_F(LiveSimulator, PlacingNamesTheBlockTheFrontStandsIn) {
    start({});
    struct Case {
        const char *train;
        int distance_mm;
        const char *block;
    };
    for (const Case &c : {Case{"\"F1\"", 5000, "B4"}, Case{"\"F1\"", 2000, "B2"}, Case{"3", 300, "B3"}}) {
        auto placed = call("sim_place_train", fmt::format(R"({{"train":{},"block":"B3","facing":"B4","distance_mm":{}}})",
                                                          c.train, c.distance_mm));
        ASSERT_FALSE(placed.is_error) << placed.text;
        EXPECT_EQ(placed.value.find("train")->as_string(), "F1");
        EXPECT_EQ(placed.value.find("block")->as_string(), c.block) << placed.text;
        EXPECT_EQ(compact(*placed.value.find("blocks")), fmt::format(R"(["{}"])", c.block)) << placed.text;
        auto trains = call("sim_state", R"({"part":"trains"})");
        ASSERT_FALSE(trains.is_error) << trains.text;
        EXPECT_EQ(compact(*trains.value.as_array().at(0).find("blocks")), fmt::format(R"(["{}"])", c.block));
    }
    auto refused = call("sim_place_train", R"({"train":2.5,"block":"B3","facing":"B4"})");
    EXPECT_TRUE(refused.is_error);
    EXPECT_EQ(refused.text, "train must be a string or a whole number of 0 or more; it was a number");
}

// An edit command in its array form is taken as it is written; a command
// of no form is refused with the field's name.
TEST_F(LiveEditor, EditTakesTheArrayFormOfACommand) {
    auto moved = call("edit", R"({"command":["move",["e5"],10,0,0,false]})");
    ASSERT_FALSE(moved.is_error) << moved.text;
    EXPECT_TRUE(moved.value.find("name")->as_string().starts_with("Move ")) << moved.text;
    auto refused = call("edit", R"({"command":7})");
    EXPECT_TRUE(refused.is_error);
    EXPECT_EQ(refused.text, "command must be an object or a list; it was a number");
}

TEST_F(LiveEditor, SimulatorToolsSeeTheDemo) {
    auto blocks = call("sim_state", R"({"part":"blocks"})");
    ASSERT_FALSE(blocks.is_error) << blocks.text;
    ASSERT_TRUE(blocks.value.is_array());
    EXPECT_FALSE(blocks.value.as_array().empty());

    auto events = call("sim_events", R"({"last":5})");
    ASSERT_FALSE(events.is_error) << events.text;
    EXPECT_LE(events.value.find("returned")->as_uint(), 5u);
    EXPECT_GE(events.value.find("total_events")->as_uint(), events.value.find("returned")->as_uint());

    auto paused = call("sim_control", R"({"action":"pause"})");
    ASSERT_FALSE(paused.is_error) << paused.text;
    EXPECT_FALSE(paused.value.find("running")->as_bool());
    auto wait = call("sim_wait", R"({"timeout_s":30})");
    ASSERT_FALSE(wait.is_error) << wait.text;
    EXPECT_EQ(wait.value.find("reason")->as_string(), "the simulation is paused; call sim_control play first");

    auto ov = call("overview");
    ASSERT_FALSE(ov.is_error) << ov.text;
    EXPECT_EQ(ov.value.find("simulator")->find("error"), nullptr);
    EXPECT_NE(ov.value.find("plan"), nullptr);
}

TEST_F(LiveEditor, EditingToolsGoToTheServersSession) {
    auto plan = call("plan_summary");
    ASSERT_FALSE(plan.is_error) << plan.text;
    EXPECT_EQ(plan.value.find("mode")->as_string(), "live: edits apply at once to the simulator's plan");

    // Each tool's answer is the server session's: the applied edit with its
    // label and open ends, the query's answer, or the session's refusal.
    auto helix = call("apply_template", R"({"generator":"helix","params":{"radius":360,"turns":1,"rise_per_turn":80}})");
    ASSERT_FALSE(helix.is_error) << helix.text;
    EXPECT_EQ(helix.value.find("name")->as_string(), "Helix R360, 1 turns, 3.5 %");
    auto ends = call("check");
    ASSERT_FALSE(ends.is_error) << ends.text;
    EXPECT_NE(compact(ends.value).find(R"({"edge":"p12","end":"A")"), std::string::npos) << ends.text;

    auto flex = call("add_flex", R"({"from":{"edge":"p12","end":"A"},"x":1600,"y":250})");
    ASSERT_FALSE(flex.is_error) << flex.text;
    EXPECT_EQ(flex.value.find("name")->as_string(), "Lay flex");
    EXPECT_EQ(call("add_flex", R"({"from":{"edge":"p12","end":"A"},"x":1600,"y":250})").text, "p12.A is not an open end; p12 has no open end");
    EXPECT_EQ(call("undo").value.find("undone")->as_string(), "Lay flex");
    EXPECT_EQ(call("redo").value.find("redone")->as_string(), "Lay flex");
    // Two straights on at the flex's free end, each at the one before.
    const json::Value &end = flex.value.find("new_ends")->as_array().at(0);
    auto added = call("add_piece", fmt::format(R"({{"part_no":"24188","count":2,"at":{{"edge":"{}","end":"{}"}}}})",
                                               end.find("edge")->as_string(), end.find("end")->as_string()));
    ASSERT_FALSE(added.is_error) << added.text;
    EXPECT_EQ(added.value.find("name")->as_string(), "Add 24188");
    EXPECT_EQ(call("undo").value.find("undone")->as_string(), "Add 24188");

    auto runs = call("run_longest_train", R"({"min_grade_pct":0})");
    ASSERT_FALSE(runs.is_error) << runs.text;
    EXPECT_FALSE(runs.value.find("runs")->as_array().empty());
    auto parts = call("parts_list");
    ASSERT_FALSE(parts.is_error) << parts.text;
    EXPECT_NE(compact(parts.value).find(R"("part_no":"24130")"), std::string::npos);
    EXPECT_EQ(call("edit", R"({"command":{"op":"fly"}})").text.rfind("not an edit command: ", 0), 0u);
    // The demo plan was never saved to a file: the session says so, and
    // how to edit a plan that has one.
    EXPECT_EQ(call("save").text, "no file: the layout was never saved (the simulator's plan has no file: start "
                                 "cv-sim serve with --layout FILE --edit to edit a file it saves, or edit a file "
                                 "here with open_layout or new_layout)");
}

// A helix laid on the server's plan with too little rise a turn: its
// answer names every problem that `check` then lists and did not before.
TEST_F(LiveEditor, AHelixNamesWhatTheCheckThenFinds) {
    auto before = call("check");
    ASSERT_FALSE(before.is_error) << before.text;
    auto helix = call("apply_template", R"({"generator":"helix","params":{"radius":360,"turns":2,"rise_per_turn":40}})");
    ASSERT_FALSE(helix.is_error) << helix.text;
    std::vector<std::string> warned;
    for (const json::Value &w : helix.value.find("warnings")->as_array())
        warned.push_back(w.as_string());
    auto after = call("check");
    ASSERT_FALSE(after.is_error) << after.text;
    std::vector<std::string> was;
    for (const json::Value &i : before.value.find("problems")->as_array())
        was.push_back(i.find("object")->as_string() + " " + i.find("message")->as_string());
    std::size_t found = 0;
    for (const json::Value &i : after.value.find("problems")->as_array()) {
        const std::string message = i.find("message")->as_string();
        if (std::find(was.begin(), was.end(), i.find("object")->as_string() + " " + message) != was.end())
            continue;
        ++found;
        EXPECT_NE(std::find(warned.begin(), warned.end(), message), warned.end())
            << "the answer does not name \"" << message << "\": " << helix.text;
    }
    EXPECT_GT(found, 0u) << "40 mm a turn leaves too little room between the turns";
}

// Through the server's session: a template's params, a command's members
// and node ids that were not read are named in the answer; a command that
// does not read is refused here with the field, before the server sees it.
TEST_F(LiveEditor, WhatTheServerDidNotReadIsNamed) {
    auto laid =
        call("apply_template", R"({"generator":"oval","params":{"sidings":7,"colour":"red"}})");
    ASSERT_FALSE(laid.is_error) << laid.text;
    std::vector<std::string> warnings;
    for (const json::Value &w : laid.value.find("warnings")->as_array())
        warnings.push_back(w.as_string());
    ASSERT_GE(warnings.size(), 2u) << laid.text;
    EXPECT_EQ(warnings[0], "colour is not a parameter of oval: ignored");
    EXPECT_EQ(warnings[1], "sidings 7 is more than 2: 2 was used");

    auto piece = call("add_piece", R"({"part_no":"24188","x":100,"y":2000})");
    ASSERT_FALSE(piece.is_error) << piece.text;
    const std::string edge = piece.value.find("changed")->as_array()[0].as_string();
    auto heights = call("set_heights", fmt::format(R"({{"nodes":[["{}",20]]}})", edge));
    ASSERT_FALSE(heights.is_error) << heights.text;
    EXPECT_TRUE(
        heights.value.find("warnings")
            ->as_array()
            .at(0)
            .as_string()
            .starts_with(fmt::format(
                "no node {0}: its height was not set ({0} is an edge; its nodes are ", edge)))
        << heights.text;
    auto moved =
        call("edit",
             fmt::format(R"({{"command":{{"op":"move","edges":["{}"],"dx":1,"dy":0,"colour":3}}}})",
                         edge));
    ASSERT_FALSE(moved.is_error) << moved.text;
    EXPECT_EQ(compact(*moved.value.find("arguments_not_read")),
              R"(["command.colour is not read by move: ignored"])");
    EXPECT_EQ(call("set_profile",
                   fmt::format(R"({{"points":[{{"edge":"{}","end":"A","z":"20"}}]}})", edge))
                  .text,
              "points[0].z must be a number or null; it was a string");
    EXPECT_EQ(call("set_heights", R"({"nodes":[["n","20"]]})").text,
              "nodes[0][1] must be a number; it was a string");
}

// Arguments of another type or of no tool are not read, and the answer
// names each; refusals name the argument and what it takes.
TEST_F(LiveEditor, ArgumentsNotReadAreNamedAndRefusalsSayWhatTheyTake) {
    auto one = call("add_piece", R"({"part_no":"24188","x":0,"y":0,"count":"3"})");
    ASSERT_FALSE(one.is_error) << one.text;
    EXPECT_EQ(one.value.find("changed")->as_array().size(), 1u);
    EXPECT_EQ(compact(*one.value.find("arguments_not_read")),
              R"(["count was a string, not a whole number of 0 or more: the default 1 was used"])");
    const std::string piece = one.value.find("changed")->as_array()[0].as_string();
    auto moved = call("move", fmt::format(R"({{"edges":["{}"],"dx":10,"dy":0,"deg":90}})", piece));
    ASSERT_FALSE(moved.is_error) << moved.text;
    EXPECT_EQ(compact(*moved.value.find("arguments_not_read")), R"(["deg is not an argument of move: ignored"])");

    const std::pair<const char *, const char *> refused[] = {
        {R"({"part_no":24188,"x":0,"y":0})", "part_no must be a string; it was a number"},
        {R"({"part_no":"24188","x":"200","y":100})", "give at = {edge, end} or x, y (x was a string, not a number)"},
    };
    for (const auto &[args, text] : refused)
        EXPECT_EQ(call("add_piece", args).text, text) << args;
    EXPECT_EQ(call("move", fmt::format(R"({{"edges":["{}"],"dx":"10","dy":0}})", piece)).text,
              "dx must be a number; it was a string");
    EXPECT_EQ(call("sim_control", R"({"action":"time_factor","factor":"2"})").text,
              "factor is required (factor was a string, not a number)");
}

// What an edit command takes, when it did not decode; refusals that name
// the real reason.
TEST_F(LiveEditor, EditRefusalsTeach) {
    auto parallel = call("edit", R"({"command":{"op":"parallel","edge":"e1","side":"left"}})");
    EXPECT_TRUE(parallel.is_error);
    EXPECT_NE(parallel.text.find(
                  "; parallel takes edge (a string: an edge of the track the new one runs beside), "
                  "side (a number: "
                  "only its sign counts: 0 or more lays the new track at the edge's heading + 90 "
                  "(on its right on "
                  "the plan), below 0 on its left), spacing_mm (a number: from track centre to "
                  "track centre), system "
                  "(a string: the track system the new track is laid in), edges (a list of "
                  "strings: only these edges "
                  "and edge are followed; left out, the whole run of edge; may be left out: [])"),
              std::string::npos)
        << parallel.text;
    // An op whose description names no meanings still lists its fields.
    EXPECT_NE(
        call("edit", R"({"command":{"op":"move","edges":"e1"}})")
            .text.find("; move takes edges (a list of strings), dx (a number), dy (a number)"),
        std::string::npos);
    auto loose = call("add_piece", R"({"part_no":"24188","x":100,"y":2000})");
    ASSERT_FALSE(loose.is_error) << loose.text;
    const std::string edge = loose.value.find("changed")->as_array()[0].as_string();
    EXPECT_EQ(call("connect_ends", fmt::format(R"({{"a":{{"edge":"{0}","end":"A"}},"b":{{"edge":"{0}","end":"A"}}}})", edge)).text,
              fmt::format("a and b are the same end {}.A: name the two ends of the gap", edge));
    EXPECT_EQ(call("set_grade", R"({"edge":"zz","start_z":0,"end_z":20})").text,
              "no run at zz: the plan has no edge zz");
}

// A tool that cannot do what it is asked says so, and a placement answers
// where the server has the train.
TEST_F(LiveSimulator, SimulatorToolsRefuseWhatTheyCannotDo) {
    start({});
    EXPECT_EQ(call("sim_state", R"({"part":"signals"})").text,
              R"(part must be one of "all", "trains", "blocks", "turnouts", "sensors", "cars"; "signals" is none of them)");
    EXPECT_EQ(call("sim_events", R"({"kinds":["Bogus"]})").text.rfind("no event is of the kind Bogus; the kinds: Command, Sensor,", 0),
              0u);
    EXPECT_EQ(call("sim_control", R"({"action":"step","ticks":-5})").text,
              "ticks was -5, not a whole number of 0 or more: the simulation did not step");

    auto far = call("sim_place_train", R"({"train":"F1","block":"B3","facing":"B4","distance_mm":5000})");
    ASSERT_FALSE(far.is_error) << far.text;
    EXPECT_EQ(far.value.find("asked_block")->as_string(), "B3");
    const std::string stands = far.value.find("block")->is_string() ? far.value.find("block")->as_string() : "";
    EXPECT_NE(stands, "B3") << far.text;
    auto trains = call("sim_state", R"({"part":"trains"})");
    ASSERT_FALSE(trains.is_error) << trains.text;
    EXPECT_EQ(compact(*trains.value.as_array().at(0).find("blocks")), compact(*far.value.find("blocks")));

    // The letters drawn beside each block are its ends.
    auto layout = call("sim_layout");
    ASSERT_FALSE(layout.is_error) << layout.text;
    for (const json::Value &b : layout.value.find("blocks")->as_array())
        for (std::string side : {"A", "B"}) {
            const std::string id = b.find("id")->as_string();
            auto placed = call("sim_place_train", fmt::format(R"({{"train":"F1","block":"{}","facing":"{}"}})", id, side));
            ASSERT_FALSE(placed.is_error) << id << " " << side << ": " << placed.text;
            EXPECT_EQ(placed.value.find("facing_end")->find("side")->as_string(), side);
        }
}

} // namespace
} // namespace cv::mcp
