// The checks and the report keep what the track's shape gives between
// edits; after every kind of edit their answers are a fresh run's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cv/edit/grade_check.hpp"
#include "cv/edit/session.hpp"
#include "checks/flex_radius.hpp"
#include "checks/grade_keeper.hpp"
#include "checks/grade_parts.hpp"
#include "checks/over_track.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/flex_yard_plan.hpp"
#include "cv/json/write.hpp"
#include "cv/tracklib/library.hpp"
#include "module_fixtures.hpp"
#include "session/report.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

using cv::test::node;
using cv::test::straight;

const tracklib::Library &library() { return tracklib::Library::global(); }

// The module "m1" with its track, and beside it a line climbing too steeply
// (p0…p3), its last piece laid 0.8 mm off the one before, a track crossing
// it too low (x1, its ends not listed as track ends), a node without edges,
// and two pieces 0.3 mm apart to be joined.
Layout plan() {
    Layout l = cv::test::one_module();
    const Node p0 = node("p0", 0, 1000, 0), p1 = node("p1", 188.3, 1000, 12), p2 = node("p2", 376.6, 1000, 24),
               p3 = node("p3", 564.9, 1000, 24);
    l.nodes.insert(l.nodes.end(), {p0, p1, p2, p3});
    l.edges.push_back(straight("s1", p0, p1, 11));
    l.edges.push_back(straight("s2", p1, p2, 12));
    Edge s3 = straight("s3", p2, p3, 13);
    s3.geometry = Straight{{377.4, 1000}, {565.7, 1000}};
    l.edges.push_back(s3);
    const Node x0 = node("x0", 280, 800, 25), x1 = node("x1e", 280, 1200, 25);
    l.nodes.insert(l.nodes.end(), {x0, x1});
    l.edges.push_back(straight("x1", x0, x1, 20));
    l.nodes.push_back(node("lonely", -500, -500, 0));
    const Node j0 = node("j0", 0, 1500), j1 = node("j1", 188.3, 1500), j2 = node("j2", 188.6, 1500),
               j3 = node("j3", 376.9, 1500);
    l.nodes.insert(l.nodes.end(), {j0, j1, j2, j3});
    l.edges.push_back(straight("j1", j0, j1, 30));
    l.edges.push_back(straight("j2", j2, j3, 31));
    for (const char *n : {"p0", "p3", "j0", "j1", "j2", "j3"})
        l.track_ends.push_back({n, false});
    return l;
}

bool has_check(const std::vector<Issue> &issues, std::string_view check) {
    return std::any_of(issues.begin(), issues.end(), [&](const Issue &i) { return i.check == check; });
}

TEST(KeptChecks, EveryEditReportsAsAFreshRun) {
    EditSession s(library(), plan(), std::nullopt, Extensions::make());
    {
        const std::vector<Issue> first = s.extensions().run_checks(s.layout(), library());
        for (const char *check : {"graph", "grade", "clearance", "joints"})
            EXPECT_TRUE(has_check(first, check)) << "the plan shows no finding of " << check;
    }
    // In order, on one session: each edit starts from the layout the edits
    // before it left, so the kept parts are those of the edit before.
    const char *edits[] = {
        R"({"op":"set_heights","nodes":[["p2",40]]})",
        R"({"op":"set_heights","nodes":[["p0",3]]})",
        R"({"op":"raise","edges":["x1"],"dz":30})",
        R"({"op":"set_grade","edge":"s1","end_z":5})",
        R"({"op":"move","edges":["x1"],"dx":50,"dy":0,"strand":false})",
        R"({"op":"raise","edges":["x1"],"dz":-60})",
        R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{"edge":"s3","end":"B"}})",
        R"({"op":"set_track_end","node":"p0","buffer":true})",
        R"({"op":"join","a":{"edge":"j1","end":"B"},"b":{"edge":"j2","end":"A"}})",
        R"({"op":"delete","edges":["s1"]})",
        R"({"op":"move_module","id":"m1","dx":100,"dy":0,"rot_deg":90,"about":{"x":0,"y":0}})",
        R"({"op":"set_heights","nodes":[["p3",2]]})",
    };
    // A fresh registry keeps nothing yet: it works everything out.
    auto expect_fresh = [&](const json::Value &kept, const json::Value &fresh, std::string_view what) {
        EXPECT_EQ(json::to_string(kept, false), json::to_string(fresh, false)) << what;
        EXPECT_EQ(s.extensions().run_checks(s.layout(), library()),
                  Extensions::make().run_checks(s.layout(), library()))
            << what;
    };
    for (const char *edit : edits) {
        auto r = s.apply_json(test::args(edit));
        ASSERT_TRUE(r.ok()) << edit << ": " << r.error();
        expect_fresh(reply_json(s, *r),
                     edit_report(s.layout(), s.trains(), library(), Extensions::make(), *r), edit);
    }
    for (const char *step : {"undo", "undo", "redo"}) {
        auto r = s.history(step);
        ASSERT_TRUE(r.ok()) << step << ": " << r.error();
        const json::Value reply = reply_json(s, *r);
        ASSERT_TRUE(reply.find("state")) << step;
        expect_fresh(*reply.find("state"),
                     layout_state(s.layout(), s.trains(), library(), Extensions::make()), step);
    }
}

// On a club plan (two copies with their scenery) a piece laid across the
// oval crosses it; after each edit of the table the kept checks answer as a
// fresh registry does, issue for issue and in the same order, and the
// crossing shows in the clearance check while it lies there.
TEST(KeptChecks, ClubPlanEditsReportAsAFreshRun) {
    EditSession s(library(), cv::test::club_plan({2, true}), std::nullopt, Extensions::make());
    const std::string straight = "p" + std::to_string(cv::test::kClubPiecesPerCopy + 116);
    const Edge *under = edge_by_id(s.layout(), straight);
    ASSERT_TRUE(under && std::holds_alternative<Straight>(under->geometry));
    const Straight line = std::get<Straight>(under->geometry);
    const std::string under_a = under->a;
    const Vec2 mid = (line.from + line.to) * 0.5;
    const double along = std::atan2(line.to.y - line.from.y, line.to.x - line.from.x) * 180 / std::numbers::pi;
    const Vec2 side{-std::sin(along * std::numbers::pi / 180), std::cos(along * std::numbers::pi / 180)};
    auto same_as_fresh = [&](std::string_view what) {
        const std::vector<Issue> kept = s.extensions().run_checks(s.layout(), library());
        EXPECT_EQ(kept, Extensions::make().run_checks(s.layout(), library())) << what;
        return kept;
    };
    auto crossing_shown = [](const std::vector<Issue> &issues) {
        return std::any_of(issues.begin(), issues.end(), [](const Issue &i) { return i.check == "clearance"; });
    };
    same_as_fresh("the plan as laid");

    // Free, across the straight, 10 mm above it.
    AddPiece across{"Maerklin H0 C", "24188", std::nullopt, 0, Pose{mid - side * 90.0, along + 90}, 10.0};
    auto laid = s.apply(EditCommand(across));
    ASSERT_TRUE(laid.ok()) << laid.error();
    ASSERT_FALSE(laid->changed.empty());
    const std::string x = laid->changed.front();
    EXPECT_TRUE(crossing_shown(same_as_fresh("laid across")));

    const std::string edits[] = {
        fmt::format(R"({{"op":"raise","edges":["{}"],"dz":60}})", x),
        fmt::format(R"({{"op":"move","edges":["{}"],"dx":3,"dy":2,"strand":false}})", x),
        fmt::format(R"({{"op":"move","edges":["{}"],"dx":1,"dy":0,"strand":false}})", straight),
        fmt::format(R"({{"op":"add_piece","system":"Maerklin H0 C","part_no":"24611","at":{{"edge":"{}","end":"B"}}}})",
                    x),
        fmt::format(R"({{"op":"set_heights","nodes":[["{}",25]]}})", under_a),
        fmt::format(R"({{"op":"raise","edges":["{}"],"dz":-65}})", x),
        fmt::format(R"({{"op":"delete","edges":["{}"]}})", straight),
    };
    for (const std::string &edit : edits) {
        auto r = s.apply_json(test::args(edit));
        ASSERT_TRUE(r.ok()) << edit << ": " << r.error();
        same_as_fresh(edit);
    }
    for (const char *step : {"undo", "undo", "redo", "undo", "undo", "undo"}) {
        ASSERT_TRUE(s.history(step).ok()) << step;
        same_as_fresh(step);
    }
}

// Beside the climbing line, loose straights, each with two open ends: the
// open ends' issues and the vertical radii are kept from run to run, and
// after moves (which carry the findings' places along), height changes,
// joins, deletions and their undoing they are a fresh run's, in order.
TEST(KeptChecks, OpenEndsAndVerticalRadiiAsAFreshRun) {
    Layout l = plan();
    for (int k = 0; k < 6; ++k) {
        const Node a = node(fmt::format("L{}a", k), k * 150.0, -800), b = node(fmt::format("L{}b", k), k * 150.0 + 100, -800);
        l.nodes.insert(l.nodes.end(), {a, b});
        l.edges.push_back(straight(fmt::format("L{}", k), a, b, 100 + k));
        l.track_ends.push_back({a.id, false});
        l.track_ends.push_back({b.id, false});
    }
    EditSession s(library(), std::move(l), std::nullopt, Extensions::make());
    auto count = [](const std::vector<Issue> &issues, std::string_view key) {
        return std::count_if(issues.begin(), issues.end(), [&](const Issue &i) { return i.key == key; });
    };
    // A fresh registry's first run keeps nothing yet, yet takes the kept
    // path: the two checks are held to the plain functions too.
    auto same_as_fresh = [&](std::string_view what) {
        const std::vector<Issue> kept = s.extensions().run_checks(s.layout(), library());
        EXPECT_EQ(kept, Extensions::make().run_checks(s.layout(), library())) << what;
        for (const auto &c : s.extensions().checks) {
            if (c->id() == "grade") {
                EXPECT_EQ(c->run(s.layout(), library()), grade_check::grade_issues(s.layout())) << what;
            }
            if (c->id() == "open_ends") {
                EXPECT_EQ(c->run(s.layout(), library()), checks::open_end_issues(s.layout())) << what;
            }
        }
        return kept;
    };
    {
        const std::vector<Issue> first = same_as_fresh("the plan as laid");
        EXPECT_GE(count(first, "issue-open-end"), 12);
        EXPECT_GT(count(first, "issue-vertical-radius"), 0);
    }
    const char *edits[] = {
        R"({"op":"move","edges":["L2"],"dx":1,"dy":0,"strand":false})",
        R"({"op":"move","edges":["s1","s2","s3"],"dx":0,"dy":40,"strand":false})",
        R"({"op":"set_heights","nodes":[["p1",3]]})",
        R"({"op":"set_heights","nodes":[["L4b",9]]})",
        R"({"op":"move","edges":["L4"],"dx":-2,"dy":1,"strand":false})",
        R"({"op":"set_grade","edge":"s2","end_z":30})",
        R"({"op":"join","a":{"edge":"j1","end":"B"},"b":{"edge":"j2","end":"A"}})",
        R"({"op":"set_track_end","node":"L0a","buffer":true})",
        R"({"op":"delete","edges":["L1"]})",
        R"({"op":"move","edges":["L3"],"dx":1,"dy":0,"strand":false})",
    };
    for (const char *edit : edits) {
        auto r = s.apply_json(test::args(edit));
        ASSERT_TRUE(r.ok()) << edit << ": " << r.error();
        same_as_fresh(edit);
    }
    for (const char *step : {"undo", "undo", "undo", "redo", "undo", "undo", "undo", "undo", "redo"}) {
        ASSERT_TRUE(s.history(step).ok()) << step;
        same_as_fresh(step);
    }
}

// The runs the keeper read are a fresh walk's, step for step and in order,
// with each step's edge.
void expect_fresh_runs(const grade_check::GradeKeeper &keeper, const Layout &l, std::string_view step) {
    ASSERT_NE(keeper.runs(), nullptr) << step;
    const grade_check::GradeRuns fresh = grade_check::grade_runs(l);
    EXPECT_TRUE(keeper.runs()->runs == fresh.runs) << step;
    EXPECT_EQ(keeper.runs()->step_edges, fresh.step_edges) << step;
}

// `plan()` with three lines over a hump before its edges and three after
// them (each a run of four straights whose middle one climbs 20 mm: vertical
// radii below the least), and in the middle of the edge list two straights
// laid one 60 mm above the other, as a helix's turns lie.
Layout humped_plan() {
    Layout l = plan();
    auto hump = [](int k, std::vector<Node> &nodes, std::vector<Edge> &edges) {
        const double z[] = {0, 0, 20, 20, 20};
        std::vector<Node> n;
        for (int i = 0; i < 5; ++i)
            n.push_back(node(fmt::format("h{}n{}", k, i), i * 188.3, 2000 + k * 150.0, z[i]));
        nodes.insert(nodes.end(), n.begin(), n.end());
        for (int i = 0; i < 4; ++i)
            edges.push_back(straight(fmt::format("h{}.{}", k, i), n[static_cast<std::size_t>(i)],
                                     n[static_cast<std::size_t>(i) + 1], static_cast<std::size_t>(200 + k * 10 + i)));
    };
    std::vector<Node> front_nodes, back_nodes;
    std::vector<Edge> front, back;
    for (int k = 0; k < 3; ++k)
        hump(k, front_nodes, front);
    for (int k = 3; k < 6; ++k)
        hump(k, back_nodes, back);
    l.nodes.insert(l.nodes.begin(), front_nodes.begin(), front_nodes.end());
    l.nodes.insert(l.nodes.end(), back_nodes.begin(), back_nodes.end());
    const Node k0 = node("k0", 0, 3200, 0), k1 = node("k1e", 400, 3200, 0), k2 = node("k2", 0, 3200, 60),
               k3 = node("k3e", 400, 3200, 60);
    l.nodes.insert(l.nodes.end(), {k0, k1, k2, k3});
    const std::vector<Edge> stack{straight("k1", k0, k1, 300), straight("k2", k2, k3, 301)};
    l.edges.insert(l.edges.begin() + static_cast<std::ptrdiff_t>(l.edges.size() / 2), stack.begin(), stack.end());
    l.edges.insert(l.edges.begin(), front.begin(), front.end());
    l.edges.insert(l.edges.end(), back.begin(), back.end());
    for (int k = 0; k < 6; ++k)
        for (int i : {0, 4})
            l.track_ends.push_back({fmt::format("h{}n{}", k, i), false});
    for (const char *n : {"k0", "k1e", "k2", "k3e"})
        l.track_ends.push_back({n, false});
    return l;
}

// A delete at the front, in the middle and at the back of the edge list, of
// a turnout's piece and of a straight laid on a grade through the edit
// commands (added pieces of the system the plan's own pieces take), its
// undo and its redo: the grade check profiles only the runs the delete made
// or put back (where no turnout's piece went or came), the crossings in
// plan found from the kept samples are a fresh sampler's, and every check
// answers as a fresh run does, in the same order.
TEST(KeptChecks, DeleteAnywhereUndoAndRedoAsAFreshRun) {
    struct Row {
        const char *what;
        std::string piece;                  // "turnout", "straight": the added piece of that kind
        std::optional<std::size_t> profiled; // the runs each step may profile at most
    };
    const Row rows[] = {
        {"at the front", "h0.1", 2},
        {"in the middle, the lower of the stacked pair", "k1", 2},
        {"the crossing track", "x1", 2},
        {"at the back", "h5.1", 2},
        {"a turnout's piece", "turnout", std::nullopt},
        {"an added straight on a grade", "straight", 2},
        {"in the middle of a run", "h2.2", 2},
        {"at a run's end", "h3.0", 2},
        {"at a turnout's leg", "h5.3", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EditSession s(library(), humped_plan(), std::nullopt, Extensions::make());
        auto laid = s.apply_json(
            test::args(R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24611","at":{"edge":"h5.3","end":"B"}})"));
        ASSERT_TRUE(laid.ok()) << laid.error();
        ASSERT_FALSE(laid->changed.empty());
        // At the end of the second hump's run, beyond its climb.
        auto on_grade = s.apply_json(
            test::args(R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{"edge":"h1.3","end":"B"}})"));
        ASSERT_TRUE(on_grade.ok()) << on_grade.error();
        ASSERT_FALSE(on_grade->changed.empty());
        const std::string piece = row.piece == "turnout"    ? laid->changed.front()
                                  : row.piece == "straight" ? on_grade->changed.front()
                                                            : row.piece;
        ASSERT_FALSE(s.layout().turnouts.empty());
        grade_check::GradeKeeper keeper;
        grade_check::PlanSampler sampler;
        auto hits_text = [](const std::vector<grade_check::PlanHit> &hits) {
            std::string out;
            for (const grade_check::PlanHit &h : hits)
                out += fmt::format("{}-{}:{}/{} ", h.a, h.b, h.along_a_mm, h.along_b_mm);
            return out;
        };
        auto same_as_fresh = [&](std::string_view step, bool bounded) {
            EXPECT_EQ(hits_text(grade_check::plan_hits(s.layout(), sampler)),
                      hits_text(grade_check::plan_hits(s.layout())))
                << step;
            const std::vector<Issue> kept = keeper.issues(s.layout());
            EXPECT_EQ(kept, grade_check::grade_issues(s.layout())) << step;
            expect_fresh_runs(keeper, s.layout(), step);
            if (bounded && row.profiled) {
                EXPECT_LE(keeper.profiled(), *row.profiled) << step;
            }
            const std::vector<Issue> all = s.extensions().run_checks(s.layout(), library());
            EXPECT_EQ(all, Extensions::make().run_checks(s.layout(), library())) << step;
            return all;
        };
        {
            const std::vector<Issue> first = same_as_fresh("the plan as laid", false);
            EXPECT_GE(std::count_if(first.begin(), first.end(),
                                    [](const Issue &i) { return i.key == "issue-vertical-radius"; }),
                      6);
            EXPECT_TRUE(has_check(first, "clearance"));
        }
        same_as_fresh("nothing changed", false);
        EXPECT_EQ(keeper.profiled(), 0u);
        auto r = s.apply_json(test::args(fmt::format(R"({{"op":"delete","edges":["{}"]}})", piece)));
        ASSERT_TRUE(r.ok()) << r.error();
        same_as_fresh("deleted", true);
        for (const char *step : {"undo", "redo", "undo"}) {
            ASSERT_TRUE(s.history(step).ok()) << step;
            same_as_fresh(step, true);
        }
    }
}

// A line of ten straights ("long.0"…"long.9") and a ring of six
// ("ring.0"…"ring.5"), each with humps (nodes 20 mm up: vertical radii
// below the least), a spur of two straights at the line's sixth node
// ("spur.0", "spur.1", listed first), and a straight alone at the front of
// the edge list ("lone.a") and one at its back ("lone.b").
Layout runs_plan() {
    Layout l;
    const double z[] = {0, 0, 20, 20, 0, 0, 20, 0, 0, 0, 0};
    std::vector<Node> line;
    for (int i = 0; i < 11; ++i)
        line.push_back(node(fmt::format("ln{}", i), i * 188.3, 0, z[i]));
    std::vector<Node> ring;
    for (int i = 0; i < 6; ++i) {
        const double a = i * std::numbers::pi / 3;
        ring.push_back(node(fmt::format("rn{}", i), 2000 + 400 * std::cos(a), 400 * std::sin(a), i % 3 == 1 ? 20 : 0));
    }
    const Node d0 = node("d0", 0, -600), d1 = node("d1", 188.3, -600), d2 = node("d2", 0, -900),
               d3 = node("d3", 188.3, -900);
    l.nodes = line;
    l.nodes.insert(l.nodes.end(), ring.begin(), ring.end());
    l.nodes.insert(l.nodes.end(), {d0, d1, d2, d3});
    l.edges.push_back(straight("lone.a", d0, d1, 1));
    const Node s1 = node("sp1", 5 * 188.3, -188.3), s2 = node("sp2", 5 * 188.3, -376.6);
    l.nodes.insert(l.nodes.end(), {s1, s2});
    l.edges.push_back(straight("spur.0", line[5], s1, 3));
    l.edges.push_back(straight("spur.1", s1, s2, 4));
    for (std::size_t i = 0; i < 10; ++i)
        l.edges.push_back(straight(fmt::format("long.{}", i), line[i], line[i + 1], 10 + i));
    for (std::size_t i = 0; i < 6; ++i)
        l.edges.push_back(straight(fmt::format("ring.{}", i), ring[i], ring[(i + 1) % 6], 30 + i));
    l.edges.push_back(straight("lone.b", d2, d3, 2));
    for (const char *n : {"ln0", "ln10", "d0", "d1", "d2", "d3", "sp2"})
        l.track_ends.push_back({n, false});
    return l;
}

// The grade check kept across edits of the edge list as a delete and its
// undo make them: one stretch of it taken out or put in, a node's degree
// changed, an id twice before or after; each step answers as a fresh run.
TEST(KeptChecks, GradeAfterListEditsAsAFreshRun) {
    auto erase = [](std::string id) {
        return [id](Layout &l) {
            l.edges.erase(std::find_if(l.edges.begin(), l.edges.end(), [&](const Edge &e) { return e.id == id; }));
        };
    };
    struct Row {
        const char *what;
        std::function<void(Layout &)> edit;
        bool twice = false; // "lone.b" takes the id "lone.a" before the edit
    };
    const Row rows[] = {
        {"a delete in the middle of a long run", erase("long.5")},
        {"at a run's end", erase("long.0")},
        {"a loop split, joined again on undo", erase("ring.2")},
        {"two stretches at once", [erase](Layout &l) {
             erase("long.2")(l);
             erase("ring.4")(l);
         }},
        {"the junction's other runs cut, the run ending there kept", [erase](Layout &l) {
             erase("spur.1")(l);
             erase("long.3")(l);
         }},
        {"a spur at a run's middle node", [](Layout &l) {
             const Node far = node("spur", 7 * 188.3, 300);
             l.nodes.push_back(far);
             l.edges.insert(l.edges.begin() + 7, straight("spur", l.nodes[7], far, 50));
         }},
        {"the first of an id twice", erase("lone.a"), true},
        {"an id put in twice", [](Layout &l) {
             Edge twin = l.edges[4];
             twin.a = "d0";
             twin.b = "d2";
             l.edges.insert(l.edges.begin() + 9, twin);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Layout before = runs_plan();
        if (row.twice)
            before.edges.back().id = "lone.a";
        Layout after = before;
        row.edit(after);
        grade_check::GradeKeeper keeper;
        const std::vector<Issue> first = keeper.issues(before);
        ASSERT_GE(std::count_if(first.begin(), first.end(),
                                [](const Issue &i) { return i.key == "issue-vertical-radius"; }),
                  4);
        for (const char *step : {"edited", "undone", "redone", "undone again"}) {
            const Layout &l = std::string_view(step).starts_with("undone") ? before : after;
            EXPECT_EQ(keeper.issues(l), grade_check::grade_issues(l)) << step;
            expect_fresh_runs(keeper, l, step);
        }
    }
}

// A loop of four straights (r0…r3) with a spur at r0 (a node of degree
// three), a line of two parts joined by "ab" (a, ab, b, its far ends
// listed as track ends), a straight "c" whose ends are not listed as track
// ends, and the control beside
// them: a section on r2 and one on ab sharing its feedback address, a point
// sensor on b without an address, a block naming a section that is not
// there. Wired so, a turnout laid on the line wants an address.
Layout graph_plan() {
    Layout l;
    const Node r[] = {node("r0", 0, 0), node("r1", 400, 0), node("r2", 400, 400), node("r3", 0, 400)};
    l.nodes.insert(l.nodes.end(), std::begin(r), std::end(r));
    for (std::size_t i = 0; i < 4; ++i)
        l.edges.push_back(straight(fmt::format("r{}", i), r[i], r[(i + 1) % 4], 400 + i));
    const Node a0 = node("a0", 0, 1000), a1 = node("a1", 200, 1000), b0 = node("b0", 400, 1000),
               b1 = node("b1", 600, 1000);
    l.nodes.insert(l.nodes.end(), {a0, a1, b0, b1});
    l.edges.push_back(straight("a", a0, a1, 410));
    l.edges.push_back(straight("ab", a1, b0, 411));
    l.edges.push_back(straight("b", b0, b1, 412));
    l.track_ends.push_back({"a0", true});
    l.track_ends.push_back({"b1", false});
    const Node s0 = node("s0", -200, 0), c0 = node("c0", 0, 1500), c1 = node("c1", 200, 1500);
    l.nodes.insert(l.nodes.end(), {s0, c0, c1});
    l.edges.push_back(straight("sp", r[0], s0, 420));
    l.track_ends.push_back({"s0", false});
    l.edges.push_back(straight("c", c0, c1, 421));
    Section s1;
    s1.id = "S1";
    s1.address = 1;
    s1.intervals = {{"r2", 0, 100}};
    Section s2 = s1;
    s2.id = "S2";
    s2.intervals = {{"ab", 0, 50}};
    l.sections = {s1, s2};
    PointSensor p;
    p.id = "P1";
    p.edge = "b";
    p.offset_mm = 20;
    l.point_sensors.push_back(p);
    Block b;
    b.id = "B1";
    b.sections = {"S1", "S9"};
    l.blocks.push_back(b);
    return l;
}

Section section(std::string id, std::uint16_t address, std::string edge, double from_mm, double to_mm) {
    Section s;
    s.id = std::move(id);
    s.address = address;
    s.intervals = {{std::move(edge), from_mm, to_mm}};
    return s;
}

void erase_edge(Layout &l, std::string_view id) {
    std::erase_if(l.edges, [&](const Edge &e) { return e.id == id; });
}

std::vector<Issue> graph_of(const Extensions &x, const Layout &l) {
    for (const auto &c : x.checks)
        if (c->id() == "graph")
            return c->run(l, library());
    ADD_FAILURE() << "no graph check";
    return {};
}

// The track graph's findings kept part by part: a delete that splits the
// loop, one that parts the line (its undo joins the two again), one that
// leaves a node alone at the line's end, a turnout's piece, a straight at
// its branch, the edges the control names; each with its undo, redo and undo, answered as a fresh
// check answers, alone and in the whole run.
TEST(KeptChecks, GraphFindingsAfterDeleteUndoAndRedoAsAFreshRun) {
    struct Row {
        const char *what;
        std::string piece; // empty: the turnout laid on the line
    };
    const Row rows[] = {
        {"a delete that splits the loop", "r1"},
        {"the loop's edge a section names", "r2"},
        {"the joint of the line's two parts, named by a section", "ab"},
        {"a dead end made at the line's end", "a"},
        {"the spur at the loop's node of degree three", "sp"},
        {"a straight whose ends are not listed", "c"},
        {"the edge a point sensor names", "b"},
        {"a turnout's piece", ""},
        {"a straight at the turnout's branch", "leg"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EditSession s(library(), graph_plan(), std::nullopt, Extensions::make());
        auto laid = s.apply_json(
            test::args(R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24611","at":{"edge":"b","end":"B"}})"));
        ASSERT_TRUE(laid.ok()) << laid.error();
        ASSERT_FALSE(laid->changed.empty());
        std::string piece = row.piece.empty() ? laid->changed.front() : row.piece;
        if (row.piece == "leg") {
            const Leg &branch = s.layout().turnouts.back().legs.back();
            auto more = s.apply_json(test::args(fmt::format(
                R"({{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{{"edge":"{}","end":"{}"}}}})",
                branch.end.edge, branch.end.end == End::A ? "B" : "A")));
            ASSERT_TRUE(more.ok()) << more.error();
            ASSERT_FALSE(more->changed.empty());
            piece = more->changed.front();
        }
        auto same_as_fresh = [&](std::string_view step) {
            const std::vector<Issue> graph = graph_of(s.extensions(), s.layout());
            EXPECT_EQ(graph, graph_of(Extensions::make(), s.layout())) << step;
            EXPECT_EQ(s.extensions().run_checks(s.layout(), library()),
                      Extensions::make().run_checks(s.layout(), library()))
                << step;
            return graph;
        };
        {
            const std::vector<Issue> first = same_as_fresh("the plan as laid");
            EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const Issue &i) { return i.key == "issue-no-address"; }));
            EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const Issue &i) { return i.check == "mapping"; }));
        }
        auto r = s.apply_json(test::args(fmt::format(R"({{"op":"delete","edges":["{}"]}})", piece)));
        ASSERT_TRUE(r.ok()) << r.error();
        same_as_fresh("deleted");
        for (const char *step : {"undo", "redo", "undo"}) {
            ASSERT_TRUE(s.history(step).ok()) << step;
            same_as_fresh(step);
        }
    }
}

// The parts the graph check keeps stand only while what they read does: an
// edge a section, a point sensor, a table or a turnout's first leg names
// going, coming back or changing its length leaves its records as they
// were, yet changes their findings (laid on the records directly: the edit
// commands mend the records with the track). The track's own findings
// follow the nodes and edges that went or came: two nodes of one id, an
// end at a missing node and the node laid later, a loop, a node gone that
// edges still name, the lists moved up or down behind a change. The
// sections' findings follow the sections that went, came or changed:
// their overlaps with the others on an edge, the shared addresses, the
// blocks naming them, a repeated id, more changed than are followed.
TEST(KeptChecks, GraphFindingsFollowTheEdgesTheControlNames) {
    struct Row {
        const char *what;
        void (*laid)(Layout &); // on the plan before its first run, if any
        void (*change)(Layout &);
    };
    const Row rows[] = {
        {"the section's edge gone", nullptr, [](Layout &l) { erase_edge(l, "r2"); }},
        {"the point sensor's edge shortened", nullptr, [](Layout &l) { l.edges[6].length_mm = 10; }},
        {"the point sensor's edge moved to the front", nullptr,
         [](Layout &l) { std::rotate(l.edges.begin(), l.edges.begin() + 6, l.edges.begin() + 7); }},
        {"a table's edge gone",
         [](Layout &l) {
             Table t;
             t.id = "T1";
             t.positions.push_back({"p1", "r0", std::nullopt});
             t.default_position = "p1";
             l.tables.push_back(t);
         },
         [](Layout &l) { erase_edge(l, "r0"); }},
        {"a shorter edge of a section's edge's id laid in the middle", nullptr,
         [](Layout &l) {
             Edge twin = l.edges[2];
             twin.length_mm = 5;
             l.edges.insert(l.edges.begin() + 4, twin);
         }},
        {"a node renamed", nullptr, [](Layout &l) { l.nodes[1].id = "r1x"; }},
        {"a second node of the id of the line's middle laid in front", nullptr,
         [](Layout &l) { l.nodes.insert(l.nodes.begin(), node("a1", 5, 5)); }},
        {"an edge gone on a plan with two nodes of one id",
         [](Layout &l) { l.nodes.push_back(node("c0", 9, 9)); }, [](Layout &l) { erase_edge(l, "ab"); }},
        {"an edge's end moved to a missing node", nullptr, [](Layout &l) { l.edges[8].b = "zz"; }},
        {"the missing node an edge names laid", [](Layout &l) { l.edges[8].b = "zz"; },
         [](Layout &l) { l.nodes.push_back(node("zz", 9, 9)); }},
        {"a loop on one node laid in the middle", nullptr,
         [](Layout &l) {
             Edge loop = l.edges[8];
             loop.id = "o";
             loop.b = loop.a;
             l.edges.insert(l.edges.begin() + 3, loop);
         }},
        {"a node gone that edges still name", nullptr, [](Layout &l) { l.nodes.erase(l.nodes.begin() + 5); }},
        {"the spur and its node gone, those behind moved up",
         nullptr,
         [](Layout &l) {
             erase_edge(l, "sp");
             l.nodes.erase(l.nodes.begin() + 8);
         }},
        {"a node alone laid in front, an open end's edge gone", nullptr,
         [](Layout &l) {
             l.nodes.insert(l.nodes.begin(), node("n0", 5, 5));
             erase_edge(l, "a");
         }},
        {"the open end of the straight listed as a track end", nullptr,
         [](Layout &l) { l.track_ends.push_back({"c1", true}); }},
        {"a turnout at the node of degree three", nullptr,
         [](Layout &l) {
             Turnout t;
             t.id = "W1";
             t.node = "r0";
             l.turnouts.push_back(t);
         }},
        {"a section laid in front over another's span", nullptr,
         [](Layout &l) { l.sections.insert(l.sections.begin(), section("S0", 7, "r2", 50, 150)); }},
        {"a section's interval dropped, its overlap gone", [](Layout &l) { l.sections.push_back(section("S3", 8, "r2", 20, 60)); },
         [](Layout &l) { l.sections[2].intervals.clear(); }},
        {"an overlap on an edge that is not there, the other section's span moved off it",
         [](Layout &l) {
             l.sections.push_back(section("S3", 8, "zz", 0, 60));
             l.sections.push_back(section("S4", 9, "zz", 30, 90));
         },
         [](Layout &l) { l.sections[3].intervals[0].from_mm = 61; }},
        {"a section gone that the block names", nullptr, [](Layout &l) { l.sections.erase(l.sections.begin()); }},
        {"a section renamed to the missing one the block names", nullptr, [](Layout &l) { l.sections[0].id = "S9"; }},
        {"a section's address no longer shared", nullptr, [](Layout &l) { l.sections[1].address = 2; }},
        {"a section of a repeated id, the edge of one gone",
         [](Layout &l) { l.sections.push_back(section("S1", 5, "c", 0, 50)); }, [](Layout &l) { erase_edge(l, "c"); }},
        {"the block's sections changed", nullptr, [](Layout &l) { l.blocks[0].sections = {"S2"}; }},
        {"the point sensor given the sections' address", nullptr, [](Layout &l) { l.point_sensors[0].address = 1; }},
        {"three hundred sections' addresses all changed",
         [](Layout &l) {
             for (int i = 0; i < 300; ++i)
                 l.sections.push_back(section(fmt::format("T{}", i), static_cast<std::uint16_t>(100 + i % 150), "c", i, i + 2));
         },
         [](Layout &l) {
             for (Section &sec : l.sections)
                 sec.address = static_cast<std::uint16_t>(*sec.address + 1);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const Extensions kept = Extensions::make();
        Layout l = graph_plan();
        if (row.laid)
            row.laid(l);
        const Layout before = l;
        EXPECT_EQ(graph_of(kept, l), graph_of(Extensions::make(), l));
        row.change(l);
        EXPECT_EQ(graph_of(kept, l), graph_of(Extensions::make(), l)) << "changed";
        l = before;
        EXPECT_EQ(graph_of(kept, l), graph_of(Extensions::make(), l)) << "put back";
    }
}

// On the flex-rich module plan (two modules, ten flex pieces each) the flex
// radii are kept from run to run: an edit measures only the flex pieces
// whose record or end poses it changed, and after every kind of edit, its
// undo and its redo the radius check and the whole run are a fresh run's.
TEST(KeptChecks, FlexRadiiMeasuredOnlyWhereAnEditChangedThem) {
    EditSession s(library(), cv::test::flex_yard_plan(2), std::nullopt, Extensions::make());
    checks::FlexRadiusKeeper keeper;
    const std::size_t all = s.layout().plan_edits.flex.size();
    auto radius_issues = [&] {
        for (const auto &c : s.extensions().checks)
            if (c->id() == "radius")
                return c->run(s.layout(), library());
        ADD_FAILURE() << "no radius check";
        return std::vector<Issue>{};
    };
    // `measured`: how many flex pieces the step may measure at most.
    auto same_as_fresh = [&](std::string_view what, std::size_t measured) {
        const std::vector<Issue> fresh = checks::flex_radius_issues(s.layout());
        EXPECT_EQ(keeper.issues(s.layout()), fresh) << what;
        EXPECT_LE(keeper.measured(), measured) << what;
        EXPECT_EQ(radius_issues(), fresh) << what;
        EXPECT_EQ(s.extensions().run_checks(s.layout(), library()),
                  Extensions::make().run_checks(s.layout(), library()))
            << what;
        return fresh;
    };
    same_as_fresh("the plan as laid", all);
    EXPECT_EQ(keeper.measured(), all);
    same_as_fresh("nothing changed", 0);

    // The plan's minimum raised over the ovals' curves: the same radii, now findings.
    SetSettings tighter;
    static_cast<LayoutSettings &>(tighter) = s.layout().settings;
    tighter.min_radius_mm = 340;
    ASSERT_TRUE(s.apply(EditCommand(tighter)).ok());
    EXPECT_FALSE(same_as_fresh("the minimum raised", 0).empty());

    const std::string straight = cv::test::flex_yard_straight(0), other = cv::test::flex_yard_straight(1);
    const Edge *loop_toe = edge_by_id(s.layout(), "p3.straight"); // the outer passing loop's first turnout
    ASSERT_TRUE(loop_toe);
    const std::string toe_piece = loop_toe->id;
    struct Step {
        std::string edit;
        std::size_t measured;
    };
    const Step steps[] = {
        {fmt::format(R"({{"op":"move","edges":["{}"],"dx":1,"dy":0,"strand":false}})", straight), 0},
        {fmt::format(R"({{"op":"raise","edges":["{}"],"dz":2}})", straight), 0},
        // The outer oval with its seven flex pieces, carried along.
        {fmt::format(R"({{"op":"move","edges":["{}"],"dx":0,"dy":3,"strand":true}})", other), 7},
        // The loop's flex laid from its branch.
        {fmt::format(R"({{"op":"move","edges":["{}"],"dx":2,"dy":-1,"strand":false}})", toe_piece), 2},
        {R"({"op":"delete","edges":["flex1.1"]})", 0},
        {R"({"op":"update_flex","id":"flex2","from":{"edge":"p15.diverging","end":"B"},"free_end":{"x":920,"y":699,"heading":180},"part_no":"14501","max_len_mm":730,"auto_handles":true})",
         1},
    };
    for (const Step &step : steps) {
        auto r = s.apply_json(test::args(step.edit));
        ASSERT_TRUE(r.ok()) << step.edit << ": " << r.error();
        same_as_fresh(step.edit, step.measured);
    }
    for (const char *history : {"undo", "undo", "redo", "undo", "undo", "undo", "redo"}) {
        ASSERT_TRUE(s.history(history).ok()) << history;
        same_as_fresh(history, 7);
    }
}

// On the flex-rich module plan, a piece laid across a module's two ovals
// crosses them in plan: the clearance check and the crossings in plan are
// kept from run to run, and after a move, a delete, a grade change, their
// undo and redo they are a fresh run's; an edit of one piece tests only the
// segments near it.
TEST(KeptChecks, ClearanceTestsOnlyThePairsAnEditReached) {
    EditSession s(library(), cv::test::flex_yard_plan(2), std::nullopt, Extensions::make());
    const std::string straight = cv::test::flex_yard_straight(0);
    const Edge *under = edge_by_id(s.layout(), straight);
    ASSERT_TRUE(under && std::holds_alternative<Straight>(under->geometry));
    const Straight line = std::get<Straight>(under->geometry);
    const Vec2 mid = (line.from + line.to) * 0.5;
    const double along = std::atan2(line.to.y - line.from.y, line.to.x - line.from.x) * 180 / std::numbers::pi;
    const Vec2 side{-std::sin(along * std::numbers::pi / 180), std::cos(along * std::numbers::pi / 180)};
    // Across both ovals, 10 mm above them: a clearance finding.
    AddPiece across{"Minitrix Betonschwellen", "14500", std::nullopt, 0, Pose{mid - side * 60.0, along + 90}, 10.0};
    auto laid = s.apply(EditCommand(across));
    ASSERT_TRUE(laid.ok()) << laid.error();
    ASSERT_FALSE(laid->changed.empty());
    const std::string x = laid->changed.front();

    grade_check::PlanSampler sampler;
    over_track::Searcher searcher;
    auto clearance = [](const Extensions &e, const Layout &l) {
        for (const auto &c : e.checks)
            if (c->id() == "clearance")
                return c->run(l, library());
        ADD_FAILURE() << "no clearance check";
        return std::vector<Issue>{};
    };
    auto text = [](const std::vector<grade_check::PlanHit> &hits) {
        std::string out;
        for (const grade_check::PlanHit &h : hits)
            out += fmt::format("{}-{}:{}/{} ", h.a, h.b, h.along_a_mm, h.along_b_mm);
        return out;
    };
    // `tested_at_most`: the segment pairs the step may test (none: any).
    // Each piece is an added one, so that a delete and its undo take away and
    // put back an added piece: the reaches of the kept edges stand, and only
    // the edges that came have theirs looked up.
    auto same_as_fresh = [&](std::string_view what, std::optional<std::size_t> tested_at_most) {
        const std::vector<grade_check::PlanHit> kept = grade_check::plan_hits(s.layout(), sampler);
        EXPECT_EQ(text(kept), text(grade_check::plan_hits(s.layout()))) << what;
        EXPECT_TRUE(searcher.search(s.layout(), library(), kept) == over_track::search(s.layout(), library(), kept))
            << what;
        if (tested_at_most) {
            EXPECT_LE(sampler.tested(), *tested_at_most) << what;
            EXPECT_LE(searcher.reaches_looked_up(), 4u) << what;
        }
        const std::vector<Issue> issues = clearance(s.extensions(), s.layout());
        EXPECT_EQ(issues, clearance(Extensions::make(), s.layout())) << what;
        EXPECT_EQ(s.extensions().run_checks(s.layout(), library()),
                  Extensions::make().run_checks(s.layout(), library()))
            << what;
        return std::pair(kept.size(), issues.size());
    };
    {
        const auto [hits, issues] = same_as_fresh("laid across", std::nullopt);
        EXPECT_GE(hits, 2u) << "the piece crosses no track";
        EXPECT_GT(issues, 0u) << "no clearance finding";
    }
    const std::size_t whole = sampler.tested();
    same_as_fresh("nothing changed", 0);
    // One piece's segments against those near it: far fewer than the plan's.
    const std::size_t one_piece = whole / 20;
    const std::string edits[] = {
        fmt::format(R"({{"op":"move","edges":["{}"],"dx":3,"dy":2,"strand":false}})", x),
        fmt::format(R"({{"op":"set_grade","edge":"{}","end_z":30}})", x),
        fmt::format(R"({{"op":"raise","edges":["{}"],"dz":40}})", x),
        fmt::format(R"({{"op":"move","edges":["{}"],"dx":1,"dy":0,"strand":false}})", straight),
        fmt::format(R"({{"op":"delete","edges":["{}"]}})", straight),
    };
    for (const std::string &edit : edits) {
        auto r = s.apply_json(test::args(edit));
        ASSERT_TRUE(r.ok()) << edit << ": " << r.error();
        same_as_fresh(edit, one_piece);
    }
    for (const char *step : {"undo", "undo", "redo", "undo", "undo", "undo", "redo"}) {
        ASSERT_TRUE(s.history(step).ok()) << step;
        same_as_fresh(step, std::nullopt);
        EXPECT_LE(searcher.reaches_looked_up(), 4u) << step;
    }
}

// The checks run side by side; their issues are those of each check run
// alone, one after the other, in the checks' order before the sort (which
// keeps that order among equal keys), on fresh and on kept parts alike.
TEST(KeptChecks, SideBySideAsOneAfterTheOther) {
    EditSession s(library(), plan(), std::nullopt, Extensions::make());
    auto one_after_the_other = [&](const Layout &l) {
        std::vector<Issue> all;
        for (const auto &c : s.extensions().checks)
            for (Issue &i : c->run(l, library()))
                all.push_back(std::move(i));
        std::stable_sort(all.begin(), all.end(), [](const Issue &a, const Issue &b) {
            if (a.severity != b.severity)
                return a.severity > b.severity;
            if (a.object != b.object)
                return a.object < b.object;
            return a.message < b.message;
        });
        return all;
    };
    for (const char *edit : {
             R"({"op":"set_heights","nodes":[["p2",40]]})",
             R"({"op":"move","edges":["x1"],"dx":50,"dy":0,"strand":false})",
             R"({"op":"delete","edges":["s1"]})",
             R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24611","at":{"edge":"s3","end":"B"}})",
         }) {
        auto r = s.apply_json(test::args(edit));
        ASSERT_TRUE(r.ok()) << edit << ": " << r.error();
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(s.extensions().run_checks(s.layout(), library()), one_after_the_other(s.layout()))
                << edit << ", run " << run;
    }
}

// A check that throws on another thread ends the run with its exception,
// on the caller, as it would on one thread; the other checks stop taking.
TEST(KeptChecks, AThrowingCheckReachesTheCaller) {
    struct Throws final : Check {
        std::string_view id() const override { return "throws"; }
        std::string_view title() const override { return "throws"; }
        std::vector<Issue> run(const Layout &, const tracklib::Library &) const override {
            throw std::runtime_error("check failed");
        }
    };
    const std::size_t n = Extensions::make().checks.size();
    for (std::size_t at : {std::size_t{0}, n / 2, n}) {
        Extensions e = Extensions::make();
        e.checks.insert(e.checks.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<Throws>());
        EXPECT_THROW((void)e.run_checks(plan(), library()), std::runtime_error) << "at " << at;
    }
}

} // namespace
} // namespace cv::edit
