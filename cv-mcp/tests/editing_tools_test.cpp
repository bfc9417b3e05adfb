// The editing tools sent to a scripted running editor.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include "fake_editor.hpp"

namespace cv::mcp {
namespace {

using test::FakeEditor;

// Each edit answers with one new open end, so that add_piece goes on.
std::optional<json::Value> one_end(const json::Value &) {
    // The end offered is the same e9.B each time, so a later add_piece command whose "at" is e9.B
    // shows that it was built from this answer.
    return obj({{"new_ends", json::Value(json::Array{obj({{"edge", "e9"}, {"end", "B"}, {"x", 1}})})}});
}

// Each tool call is run against the fake and the command it recorded last is compared as text. The
// expected texts list object members in alphabetical order, whatever order the caller used, so a
// new entry must be written that way too.
TEST(EditingTools, OneRequestToolsSendTheirCommands) {
    FakeEditor f;
    // Pairs of tool and arguments, matched by index with want below. Several cases probe optional
    // arguments: close_up given as the string "yes" counts as false, and a rotate with x but no y
    // gets no centre, so about is null.
    const std::pair<const char *, const char *> cases[] = {
        {"move", R"({"edges":["e1"],"dx":5,"dy":0})"},
        {"move", R"({"edges":[],"dx":0,"dy":1,"strand":false,"dz":2})"},
        {"rotate", R"({"edges":["e1"],"deg":90,"x":1})"},
        {"rotate", R"({"edges":[],"deg":-45,"x":1,"y":2,"strand":false})"},
        {"delete", R"({"edges":["e2"],"close_up":"yes"})"},
        {"set_heights", R"({"nodes":[["n1",10]],"refit_edge":"e1"})"},
        {"set_heights", R"({"nodes":[]})"},
        {"apply_template", R"({"generator":"oval"})"},
        {"join", R"({"a":{"edge":"e1","end":"A"},"b":{"edge":"e2","end":"B"}})"},
        {"edit", R"({"command":{"op":"pin","edges":[],"pinned":true}})"},
        {"set_reference_parts", R"({"parts":[{"part_no":"24188","count":2}]})"},
        {"set_grade", R"({"edge":"e1","end_z":30})"},
        {"set_profile", R"({"points":[]})"},
    };
    // Numbers the caller gave in move keep their written form (5 stays 5), while a dz left out is
    // filled in as 0.0 and the centre of rotate comes out as 1.0 and 2.0. set_heights becomes a
    // batch, with a refit command after the heights when refit_edge is given.
    const char *want[] = {
        R"({"dx":5,"dy":0,"dz":0.0,"edges":["e1"],"op":"move","strand":true})",
        R"({"dx":0,"dy":1,"dz":2,"edges":[],"op":"move","strand":false})",
        R"({"about":null,"deg":90,"edges":["e1"],"op":"rotate","strand":true})",
        R"({"about":{"x":1.0,"y":2.0},"deg":-45,"edges":[],"op":"rotate","strand":true})",
        R"({"close_up":false,"edges":["e2"],"op":"delete"})",
        R"({"commands":[{"nodes":[["n1",10]],"op":"set_heights"},{"edge":"e1","op":"refit"}],"name":"Set heights","op":"batch"})",
        R"({"commands":[{"nodes":[],"op":"set_heights"}],"name":"Set heights","op":"batch"})",
        R"({"at":null,"generator":"oval","op":"apply_template","params":{}})",
        R"({"a":{"edge":"e1","end":"A"},"b":{"edge":"e2","end":"B"},"op":"join"})",
        R"({"edges":[],"op":"pin","pinned":true})",
        R"({"op":"set_reference_parts","parts":[{"count":2,"part_no":"24188"}]})",
        R"({"edge":"e1","end_z":30,"op":"set_grade","start_z":null})",
        R"({"op":"set_profile","points":[]})",
    };
    // The bound comes from cases alone, so want needs an entry at the same index for each case
    // added; a shorter want would be read past its end.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto r = f.call(cases[i].first, cases[i].second);
        ASSERT_TRUE(r.ok()) << cases[i].first << ": " << r.error();
        // The fake keeps lines in the order they arrive, so the last edit is the one this call
        // sent.
        EXPECT_EQ(compact(f.edits().back()), want[i]) << cases[i].first << " " << cases[i].second;
    }
    // A required argument left out or of another type is refused with what
    // it takes, and nothing is sent.
    std::size_t before = f.edits().size();
    // Called without arguments, the tool gets an empty object, which is the missing-argument case.
    // A member that is there with the wrong type gets the other wording, which names the type
    // found.
    EXPECT_EQ(f.call("edit").error(), "command is required (an object or a list)");
    EXPECT_EQ(f.call("move", R"({"edges":["e1"],"dx":5})").error(), "dy is required (a number)");
    EXPECT_EQ(f.call("set_profile", R"({"points":"all"})").error(),
              "points must be a list of objects {edge, end, z}; it was a string");
    // A string of digits is not converted to a number.
    EXPECT_EQ(f.call("move", R"({"edges":["e1"],"dx":"10","dy":0})").error(), "dx must be a number; it was a string");
    // A command object wrapped in a string is not unpacked either, even though its content is
    // valid JSON.
    EXPECT_EQ(f.call("edit", R"({"command":"{\"op\":\"pin\"}"})").error(),
              "command must be an object or a list; it was a string");
    // None of the refused calls above reached the server, so the count is as it was before them.
    EXPECT_EQ(f.edits().size(), before);
    // A text wins over a list, and a line that does not read fails the tool.
    ASSERT_TRUE(f.call("set_reference_parts", R"({"text":"24188 12\r\n# curves\n","parts":[{"part_no":"1","count":1}]})").ok());
    // The line "24188 12" gives part 24188 with count 12. The carriage return and the line
    // starting with # leave no trace, and part 1 from the list is dropped, not merged in.
    EXPECT_EQ(compact(f.edits().back()), R"({"op":"set_reference_parts","parts":[{"count":12,"part_no":"24188"}]})");
    std::size_t sent = f.edits().size();
    // The first line of this text is good, yet it is not sent on its own: one unreadable line
    // refuses the whole text.
    EXPECT_EQ(f.call("set_reference_parts", R"({"text":"24188 12\nno count here"})").error(), "cannot read: no count here");
    EXPECT_EQ(f.edits().size(), sent);
    // The refused text sent nothing, so this is the line of the successful call before it. The
    // search stops at "request_id": because the number after it is not part of what is tested.
    auto e = f.sent_lines("Edit").back();
    EXPECT_NE(e.find(R"("propose":false,"request_id":)"), std::string::npos) << e;
}

// The number of commands sent shows how the count is limited (0 becomes 1, 250 becomes 100), and
// the "at" of a later command shows that it follows the end answered for the one before.
TEST(EditingTools, AddPieceRepeatsAtTheContinuation) {
    FakeEditor f;
    // With no system in the plan and none in the call, add_piece has to fall back to its default,
    // seen below as "Maerklin H0 C".
    f.answers["plan"] = R"({"systems":[]})";
    f.on_edit = one_end;
    ASSERT_TRUE(f.call("add_piece", R"({"part_no":"24188","x":0,"y":0,"count":0})").ok());
    auto edits = f.edits();
    ASSERT_EQ(edits.size(), 1u);
    // A position given by x and y goes out as a pose with heading 0.0, and "at" stays null.
    EXPECT_EQ(compact(edits[0]), R"({"at":null,"op":"add_piece","part_no":"24188","port":0,"pose":{"heading":0.0,)"
                                 R"("pos":{"x":0.0,"y":0.0}},"system":"Maerklin H0 C","z":null})");
    ASSERT_TRUE(f.call("add_piece", R"({"part_no":"24188","system":"Roco","at":{"edge":"e1","end":"B"},"x":1,"y":2,"count":250})").ok());
    edits = f.edits();
    // One command came from the first call and 100 from this one: 1 + 100 = 101, although 250 were
    // asked for.
    ASSERT_EQ(edits.size(), 101u);
    // The call gave both an end and x, y. The end wins, so the pose is null.
    EXPECT_TRUE(edits[1].find("pose")->is_null());
    // edits[1] is the first piece of the second call and edits[2] the next one, which attaches at
    // the e9.B that one_end answered.
    EXPECT_EQ(compact(*edits[2].find("at")), R"({"edge":"e9","end":"B"})");
    // The last repetition, index 100, still carries the system given by the caller.
    EXPECT_EQ(edits[100].find("system")->as_string(), "Roco");

    EXPECT_EQ(f.call("add_piece", R"({"x":1,"y":2})").error(), "part_no is required (a string)");
    // An x without a y is not a position, so the tool asks for either form.
    EXPECT_EQ(f.call("add_piece", R"({"part_no":"1","x":1})").error(), "give at = {edge, end} or x, y");
    // A piece that leaves no open end ends the repetition.
    f.on_edit = [](const json::Value &) { return std::optional<json::Value>(obj({{"done", 1}})); };
    auto last = f.call("add_piece", R"({"part_no":"1","system":"s","x":1,"y":2,"count":5})");
    ASSERT_TRUE(last.ok());
    // Five pieces were asked for, but the first answer has no new_ends, so the tool stops there
    // and returns that answer unchanged.
    EXPECT_EQ(compact(*last), R"({"done":1})");
    EXPECT_EQ(f.edits().size(), 102u);
    f.on_edit = [](const json::Value &) { return std::nullopt; };
    EXPECT_EQ(f.call("add_piece", R"({"part_no":"1","system":"s","x":1,"y":2})").error(), "refused");
}

// In propose mode a repeated piece is cut to its first command, and saving or sending to the
// Dispatcher is refused, while edits, undo and redo go out marked as proposals.
TEST(EditingTools, InProposeModeAddPieceSendsOneCommandAndDispatchIsTheUsers) {
    FakeEditor f(true);
    f.answers["plan"] = R"({"systems":["Maerklin H0 K"]})";
    // The user accepts at once: the next piece would go at an end of the plan
    // as it is now, which the proposal could not know.
    f.on_edit = [](const json::Value &c) {
        // The edit's own result sits inside "result" beside "accepted". It does offer a new end,
        // so the single command below shows that the tool stops on purpose and not for want of an
        // end.
        return std::optional<json::Value>(obj({{"accepted", true}, {"result", *one_end(c)}}));
    };
    ASSERT_TRUE(f.call("add_piece", R"({"part_no":"2200","x":0,"y":0,"count":5})").ok());
    ASSERT_EQ(f.edits().size(), 1u);
    // Of the 5 pieces one was sent, so the note has to name the 4 that are left.
    ASSERT_EQ(f.ctx.notes.size(), 1u);
    EXPECT_EQ(f.ctx.notes[0].text, "only the first of the 5 pieces was proposed: the next one attaches at its "
                                   "continuation, which is there once the user has accepted it; add the other 4 "
                                   "with add_piece at its new end then");
    // A save writes the user's file: the user does that.
    EXPECT_EQ(f.call("save").error(), "in propose mode the user saves the plan in the editor: nothing was written");
    // The call named no system, so the one the plan lists is used in place of the default.
    EXPECT_EQ(f.edits()[0].find("system")->as_string(), "Maerklin H0 K");
    EXPECT_NE(f.sent_lines("Edit")[0].find(R"("propose":true)"), std::string::npos);
    // The trains file is the user's as the plan is.
    ASSERT_TRUE(f.call("set_vehicles", R"({"kind":"all","detected":true})").ok());
    EXPECT_NE(f.sent_lines("Edit")[1].find(R"("propose":true)"), std::string::npos);
    EXPECT_EQ(compact(f.edits()[1]), R"({"detected":true,"kind":"all","op":"set_vehicles"})");
    EXPECT_EQ(f.call("send_to_dispatcher").error(), "in propose mode the user sends to the Dispatcher from the editor");
    // Neither the refused save nor the refused send_to_dispatcher has put a History line on the
    // wire, so the two counted further down belong to undo and redo.
    EXPECT_TRUE(f.sent_lines("History").empty());
    // Undo and redo are proposed as edits are.
    (void)f.call("undo");
    (void)f.call("redo");
    // The fake does not answer History, so the results of both calls are ignored and the lines
    // sent are what is checked.
    ASSERT_EQ(f.sent_lines("History").size(), 2u);
    for (const std::string &h : f.sent_lines("History"))
        EXPECT_NE(h.find(R"("propose":true)"), std::string::npos) << h;
    f.answers["plan"] = R"({"systems":[]})";
    auto plan = f.call("plan_summary");
    // The table has no "state" answer here. The mode then reads as it does for the editor, in its
    // propose form.
    EXPECT_EQ(plan->find("mode")->as_string(), "propose: edits wait for the user to accept them");
}

// connect_ends builds a different "how" for track pieces and for flex track, and marks the closure
// with a second command that depends on the answer to the first.
TEST(EditingTools, ConnectEndsHowAndTheClosureStep) {
    FakeEditor f;
    f.answers["plan"] = R"({"systems":["Roco Line"]})";
    // The edge e5 is reported as changed for connect alone, so set_closure can take its edges from
    // nowhere else.
    f.on_edit = [](const json::Value &c) {
        if (c.find("op")->as_string() == "connect")
            return std::optional<json::Value>(obj({{"changed", json::Value(json::Array{"e5"})}}));
        return std::optional<json::Value>(obj({}));
    };
    // The value is compared with its case, and the refusal comes before any command is sent.
    EXPECT_EQ(f.call("connect_ends", R"({"with":"Flex"})").error(),
              R"(with must be one of "flex", "pieces"; "Flex" is none of them)");
    EXPECT_TRUE(f.edits().empty());
    // The two ends without the outer braces, so that each call below can append its own options.
    const std::string ends = R"("a":{"edge":"e1","end":"B"},"b":{"edge":"e2","end":"A"})";
    ASSERT_TRUE(f.call("connect_ends", "{" + ends + R"(,"search_further":true,"max_pieces":5,"closure":true})").ok());
    auto edits = f.edits();
    ASSERT_EQ(edits.size(), 2u);
    // With "with" left out, pieces are used. max_pieces 5 together with search_further goes out as
    // 7 with a budget of 12000000; the last call of this test, which gives neither, gets 8 and
    // 3000000. The system is the plan's.
    EXPECT_EQ(compact(*edits[0].find("how")),
              R"({"index":0,"options":{"allow_s":false,"budget":12000000,"max_pieces":7,"turnouts":false},)"
              R"("system":"Roco Line","with":"pieces"})");
    // The closure is set on the edges the connect answer listed under "changed".
    EXPECT_EQ(compact(edits[1]), R"({"closure":true,"edges":["e5"],"op":"set_closure"})");
    ASSERT_TRUE(f.call("connect_ends", "{" + ends + R"(,"with":"flex","radius_mm":500})").ok());
    // For flex, "how" holds just the radius and the kind: no system, index or search options.
    EXPECT_EQ(compact(*f.edits()[2].find("how")), R"({"radius_mm":500,"with":"flex"})");
    f.on_edit = [](const json::Value &) { return std::optional<json::Value>(obj({{"changed", json::Value(json::Array{})}})); };
    ASSERT_TRUE(f.call("connect_ends", "{" + ends + R"(,"closure":true})").ok());
    // An empty "changed" leaves nothing to mark, so closure adds no second command: 3 edits before
    // plus 1 connect make 4.
    EXPECT_EQ(f.edits().size(), 4u);
    EXPECT_EQ(compact(*f.edits()[3].find("how")->find("options")),
              R"({"allow_s":false,"budget":3000000,"max_pieces":8,"turnouts":false})");
}

TEST(EditingTools, AddFlexToAFreePointAndToAnEnd) {
    FakeEditor f;
    // e1 has one open end, with a place and heading to start from. The ids w2.1 and w2.2 belong to
    // one piece, so an error about either has to list both ends.
    f.answers["open_ends"] = R"({"open_ends":[{"edge":"e1","end":"B","x":0,"y":0,"heading":0},)"
                             R"({"edge":"w2.1","end":"B"},{"edge":"w2.2","end":"B"}]})";
    ASSERT_TRUE(f.call("add_flex", R"({"from":{"edge":"e1","end":"B"},"x":100,"y":100})").ok());
    // The heading of the free end fits a single arc that leaves (0, 0) at heading 0 and ends at
    // (100, 100): the chord lies at 45 degrees and the arc turns by twice that, 90.
    EXPECT_EQ(compact(f.edits()[0]),
              R"({"auto_handles":true,"closure":false,"free_end":{"heading":90.0,"x":100.0,"y":100.0},)"
              R"("from":{"edge":"e1","end":"B"},"id":"","op":"add_flex","part_no":"","radius_mm":null,"to":null})");
    // An end that is not open is named as given, with the open ends of its piece.
    for (auto [from, error] : {std::pair{R"({"edge":"e1","end":"A"})", "e1.A is not an open end; its open end is e1.B"},
                               {R"({"edge":"w2.1","end":"A"})", "w2.1.A is not an open end; its open ends are w2.1.B, w2.2.B"},
                               {R"({"edge":"e9","end":"B"})", "e9.B is not an open end; e9 has no open end"}})
        EXPECT_EQ(f.call("add_flex", fmt::format(R"({{"from":{},"x":1,"y":1}})", from)).error(), error);
    // A from that is no open end at all is refused with the member and what it takes.
    EXPECT_EQ(f.call("add_flex", R"({"from":{"edge":"e1","end":"C"},"x":1,"y":1})").error(),
              R"(from.end must be one of "A", "B"; "C" is none of them)");
    // An end left out is worded differently from one with a bad value, but both name the member by
    // its path, from.end.
    EXPECT_EQ(f.call("add_flex", R"({"from":{"edge":"e1"},"x":1,"y":1})").error(),
              R"(from.end is required (one of "A", "B"))");
    ASSERT_TRUE(f.call("add_flex", R"({"from":{"edge":"e1","end":"B"},"to":{"edge":"e2","end":"A"},"radius_mm":null,"closure":true})").ok());
    // With "to" given there is no free end and auto_handles is false. Index 1 also shows that the
    // refused calls in between sent no edit.
    EXPECT_EQ(compact(f.edits()[1]),
              R"({"auto_handles":false,"closure":true,"free_end":null,"from":{"edge":"e1","end":"B"},"id":"",)"
              R"("op":"add_flex","part_no":"","radius_mm":null,"to":{"edge":"e2","end":"A"}})");
}

TEST(EditingTools, QueriesAndTheHintWhenNoEditorAnswers) {
    FakeEditor f;
    f.answers["problems"] = R"({"problems":[{"severity":"error"}],"other":1})";
    f.answers["open_ends"] = R"({"open_ends":[]})";
    auto c = f.call("check");
    ASSERT_TRUE(c.ok()) << c.error();
    // check joins the answers of two queries and keeps one member of each; "other" is left out.
    EXPECT_EQ(compact(*c), R"({"open_ends":[],"problems":[{"severity":"error"}]})");
    f.answers["plan"] = R"({"systems":[]})";
    ASSERT_TRUE(f.call("plan_summary").ok());
    const auto queries = f.sent_lines("Query");
    // Needed before the subtraction below, which would wrap around with fewer than two queries.
    ASSERT_GE(queries.size(), 2u);
    // plan_summary asks for the plan first, with a limit of 60 when the caller gives none, and for
    // the state after it.
    EXPECT_EQ(queries[queries.size() - 2], R"({"type":"Query","what":"plan","args":{"limit":60}})");
    EXPECT_EQ(queries.back(), R"({"type":"Query","what":"state"})");
    // The mode is what the server says it does with an edit; a server that
    // does not say is the editor.
    const std::pair<const char *, const char *> modes[] = {
        {R"({"edits":"editor"})", "live: edits apply at once in the editor"},
        {R"({"edits":"at_once"})", "live: edits apply at once to the simulator's plan"},
        {R"({"edits":"refused"})", "read-only: this simulator refuses edits (start cv-sim serve with --edit, or use "
                                   "cv-gui); new_layout or open_layout edits a file instead"},
        {R"({"running":true})", "live: edits apply at once in the editor"},
    };
    // Each round replaces the state answer, and plan_summary is expected to ask again and not to
    // reuse an earlier mode.
    for (const auto &[state, mode] : modes) {
        f.answers["state"] = state;
        EXPECT_EQ(f.call("plan_summary")->find("mode")->as_string(), mode) << state;
    }
    FakeEditor proposing(true);
    proposing.answers["plan"] = R"({"systems":[]})";
    // Propose mode depends on the server as well: one that applies edits at once is reported as
    // live, even though this client was started to propose.
    for (const auto &[state, mode] :
         {std::pair{R"({"edits":"editor"})", "propose: edits wait for the user to accept them"},
          std::pair{R"({"edits":"at_once"})", "live: edits apply at once to the simulator's plan (cv-sim serve has no "
                                             "user to accept proposals, so --propose changes nothing)"}}) {
        proposing.answers["state"] = state;
        EXPECT_EQ(proposing.call("plan_summary")->find("mode")->as_string(), mode) << state;
    }
    auto runs = f.call("runs");
    // "runs" is not in the table, so the query times out, and the hint about opening a file is
    // added to the timeout text.
    EXPECT_EQ(runs.error(), std::string(kQueryTimeout) +
                                " (no editor running: open a layout file with open_layout or new_layout to edit it directly)");
    // A query the editor cannot answer is answered with its reason: that is
    // the tool's failure, without the hint (an editor did answer).
    f.answers["render"] = R"({"error":"render: not built yet"})";
    EXPECT_EQ(f.call("render_plan").error(), "render: not built yet");
    f.on_edit = [](const json::Value &) { return std::nullopt; };
    // A refused edit is an answer too, so its message comes back without the hint.
    EXPECT_EQ(f.call("join", R"({"a":{"edge":"e1","end":"B"},"b":{"edge":"e2","end":"A"}})").error(), "refused");
}

} // namespace
} // namespace cv::mcp
