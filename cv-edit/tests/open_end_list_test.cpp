// The open ends a reply lists are kept from one reply to the next and
// brought up to date from what an edit changed; the replies read as the
// ones worked out afresh.

#include "session/open_end_list.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv/edit/routines.hpp"
#include "cv/edit/session.hpp"
#include "cv/json/kept.hpp"
#include "cv/json/write.hpp"
#include "cv/tracklib/library.hpp"
#include "piece_tally.hpp"
#include "session/report.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

const tracklib::Library &library() { return tracklib::Library::global(); }

// Loose straights p1…p12 in a row, 300 mm apart, and a turnout p13 laid on
// its own (its toe open), each laid by the editor's own command.
EditSession loose_session() {
    EditSession s(library(), Layout{}, std::nullopt, Extensions::make());
    for (int i = 0; i < 12; ++i) {
        auto r = s.apply_json(test::args(fmt::format(
            R"({{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{{"pos":{{"x":{},"y":0}},"heading":0}}}})",
            300 * i)));
        EXPECT_TRUE(r.ok()) << r.error();
    }
    auto t = s.apply_json(test::args(
        R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24611","pose":{"pos":{"x":0,"y":800},"heading":30}})"));
    EXPECT_TRUE(t.ok()) << t.error();
    return s;
}

std::string text(const json::Value &v) { return json::to_string(v, false); }

const json::ArrayView open_ends_of(const json::Value &reply) {
    return reply.find("state")->find("open_ends")->as_array();
}

TEST(OpenEndList, EveryReplyReadsAsOneWorkedOutAfresh) {
    EditSession s = loose_session();
    // In order on one session, each starting from the list the one before left.
    const char *edits[] = {
        R"({"op":"move","edges":["p5"],"dx":1,"dy":0,"strand":false})",
        R"({"op":"move","edges":["p5"],"dx":-1,"dy":0.05,"strand":false})",
        R"({"op":"rotate","edges":["p6"],"deg":33,"strand":false})",
        R"({"op":"set_heights","nodes":[["p7:n1",12.34]]})",
        R"({"op":"raise","edges":["p8"],"dz":5})",
        "turnout",
        R"({"op":"mirror","edges":["p9"],"axis_deg":90})",
        R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{"edge":"p2","end":"B"}})",
        R"({"op":"move","edges":["p3"],"dx":-111.7,"dy":0,"strand":false})",
        R"({"op":"set_track_end","node":"p4:n0","buffer":true})",
        R"({"op":"delete","edges":["p10"]})",
        R"({"op":"move","edges":["p11","p12"],"dx":0,"dy":500,"strand":false})",
    };
    // The turnout's edges, named by its roads.
    std::string turnout;
    for (const Edge &e : s.layout().edges)
        if (e.id.starts_with("p13."))
            turnout += (turnout.empty() ? "\"" : ",\"") + e.id + "\"";
    const std::string move_turnout = R"({"op":"move","edges":[)" + turnout + R"(],"dx":40,"dy":-7,"strand":false})";
    for (std::string_view edit : edits) {
        if (edit == "turnout")
            edit = move_turnout;
        auto r = s.apply_json(test::args(edit));
        ASSERT_TRUE(r.ok()) << edit << ": " << r.error();
        // Without kept state the report works everything out; the problems
        // come from the checks, which these extensions lack.
        const json::Value reply = reply_json_without_problems(s, *r);
        EXPECT_EQ(text(reply),
                  text(edit_report(s.layout(), s.trains(), library(), Extensions{}, *r, false)))
            << edit;
        // The kept list is written as the text it keeps, not entry by entry.
        EXPECT_FALSE(json::kept_text(*reply.find("state")->find("open_ends")).empty()) << edit;
    }
    for (const char *step : {"undo", "undo", "redo", "undo"}) {
        auto r = s.history(step);
        ASSERT_TRUE(r.ok()) << step << ": " << r.error();
        EXPECT_EQ(text(*reply_json_without_problems(s, *r).find("state")),
                  text(layout_state(s.layout(), s.trains(), library(), Extensions{}, false)))
            << step;
    }
}

// What an edit leaves alone is not written again: after a one-piece move
// every entry but the piece's two ends is the very value the reply before
// held (a shared value's members stay where they were).
TEST(OpenEndList, AMoveWritesOnlyTheEndsItMoved) {
    EditSession s = loose_session();
    auto first = s.apply_json(test::args(R"({"op":"move","edges":["p5"],"dx":1,"dy":0,"strand":false})"));
    ASSERT_TRUE(first.ok()) << first.error();
    const json::Value before = reply_json(s, *first);
    auto moved = s.apply_json(test::args(R"({"op":"move","edges":["p8"],"dx":2,"dy":0,"strand":false})"));
    ASSERT_TRUE(moved.ok()) << moved.error();
    const json::Value after = reply_json(s, *moved);
    const json::ArrayView a = open_ends_of(before), b = open_ends_of(after);
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::string> written;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].as_object().data() != b[i].as_object().data())
            written.push_back(std::string(b[i].find("edge")->as_string()) + "." +
                              std::string(b[i].find("end")->as_string()));
    EXPECT_EQ(written, (std::vector<std::string>{"p8.A", "p8.B"}));
}

// The ends a reply names as new are those still open, each once per ask,
// in the order asked: a few found by a scan, many through a table.
TEST(OpenEndList, NewEndsComeInTheOrderAsked) {
    const Layout l = test::chain(3);
    std::vector<EdgeEnd> few = {{"e3", End::B}, {"e1", End::A}, {"nope", End::A}, {"e3", End::B}};
    std::vector<EdgeEnd> many;
    for (int i = 0; i < 5; ++i)
        many.insert(many.end(), few.begin(), few.end());
    detail::OpenEndList list;
    for (const auto &asked : {few, many}) {
        const auto r = list.report(l, asked);
        ASSERT_EQ(r.new_ends.size(), asked.size() / 4 * 3);
        EXPECT_EQ(r.new_ends[0].find("edge")->as_string(), "e3");
        EXPECT_EQ(r.new_ends[1].find("end")->as_string(), "A");
        EXPECT_EQ(r.new_ends[2], r.new_ends[0]);
        EXPECT_EQ(r.pieces, 3u);
    }
}

// The kept piece count after each step equals the count made afresh: steps
// that change the edges' run at the front, the middle and the back, the
// keys' every input (id, flex, plan, index), and ids repeated and
// repeated no more.
TEST(OpenEndList, ThePieceCountKeptIsTheOneCountedAfresh) {
    Layout l = test::chain(6);
    const Layout first = l;
    auto flex = [](Layout &x, std::size_t i, std::string id) {
        x.edges[i].source.part_no = std::string(kFlexPartNo);
        x.edges[i].id = std::move(id);
    };
    const std::vector<std::pair<const char *, std::function<void(Layout &)>>> steps = {
        {"as it was", [](Layout &) {}},
        {"one edge deleted in the middle", [](Layout &x) { x.edges.erase(x.edges.begin() + 2); }},
        {"the plan before again (undo)", [&](Layout &x) { x = first; }},
        {"the first deleted", [](Layout &x) { x.edges.erase(x.edges.begin()); }},
        {"the last deleted", [](Layout &x) { x.edges.pop_back(); }},
        {"the plan before again (redo of none)", [&](Layout &x) { x = first; }},
        {"an edge added at the back", [](Layout &x) {
             x.edges.push_back(x.edges[0]);
             x.edges.back().id = "e9";
             x.edges.back().source.index = 9;
         }},
        {"an edge of the same piece added", [](Layout &x) {
             x.edges.push_back(x.edges[0]);
             x.edges.back().id = "e1.b";
         }},
        {"two flex edges of one flex", [&](Layout &x) { flex(x, 1, "f1.0"), flex(x, 2, "f1.1"); }},
        {"a flex id read as a placed piece's key", [&](Layout &x) { flex(x, 3, "4.0"); }},
        {"a piece's index changed", [](Layout &x) { x.edges[4].source.index = 1; }},
        {"another plan's piece", [](Layout &x) { x.edges[4].source.plan = "club"; }},
        {"an id repeated", [](Layout &x) { x.edges[5].id = x.edges[0].id; }},
        {"the repeat deleted", [](Layout &x) { x.edges.erase(x.edges.begin() + 5); }},
        {"all deleted", [](Layout &x) { x.edges.clear(); }},
        {"the plan before again", [&](Layout &x) { x = first; }},
    };
    detail::PieceTally tally;
    for (const auto &[name, step] : steps) {
        step(l);
        EXPECT_EQ(tally.count(l), piece_count(l)) << name;
    }
}

} // namespace
} // namespace cv::edit
