// Track over track: laid at one level it is a finding of its own; one
// above the other it is room the clearance check and the design rules
// measure, a helix's turns as any other track.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checks/over_track.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/drc.hpp"
#include "cv/edit/session.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/findings.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

const tracklib::Library &library() { return tracklib::Library::global(); }

const Extensions &checks() {
    static const Extensions ext = Extensions::make();
    return ext;
}

std::vector<Issue> of_check(const Layout &l, std::string_view check) {
    std::vector<Issue> out;
    for (const Issue &i : checks().run_checks(l, library()))
        if (i.check == check)
            out.push_back(i);
    return out;
}

json::Value params(std::string_view text) {
    auto v = json::parse(text);
    if (!v.ok())
        throw std::runtime_error(v.error());
    return std::move(*v);
}

// A Märklin C straight as a placed piece of its own (piece number `n`),
// from `a` to `b` at height `z`.
void lay(Layout &l, std::size_t n, Vec2 a, Vec2 b, double z = 0, std::string part_no = "24188") {
    const std::string id = "p" + std::to_string(n);
    l.nodes.push_back({id + ":a", {a.x, a.y, z}});
    l.nodes.push_back({id + ":b", {b.x, b.y, z}});
    Edge &e = cv::test::add_straight(l, id, id + ":a", id + ":b", a, b);
    e.height_a = e.height_b = z;
    e.source = PieceRef{kAddedPieceIndexBase + n, std::move(part_no), std::nullopt, ""};
    l.track_ends.push_back({id + ":a", true});
    l.track_ends.push_back({id + ":b", true});
}

TEST(TrackOverTrack, WhatLiesOverWhat) {
    // Märklin C lays parallel track 77.5 mm apart: within half of that a
    // track lies over the other.
    struct Case {
        const char *what;
        Vec2 a, b;     // of the second straight; the first runs from (0, 0) to (400, 0)
        double z;      // of the second straight
        bool one_piece; // the two straights are the tracks of one crossing piece
        const char *found; // the finding's text, up to the place; none: no finding
    };
    const Case cases[] = {
        {"crossing at one level", {200, -200}, {200, 200}, 0, false, "p2 crosses p1 at ("},
        {"a diamond's two tracks", {200, -200}, {200, 200}, 0, true, nullptr},
        {"crossing 100 mm above", {200, -200}, {200, 200}, 100, false, nullptr},
        {"laid on it, shifted", {100, 0}, {500, 0}, 0, false, "p2 lies over p1 at ("},
        {"a third of the spacing beside it", {0, 25}, {400, 25}, 0, false, "p2 lies over p1 at ("},
        {"at the spacing beside it", {0, 77.5}, {400, 77.5}, 0, false, nullptr},
        {"end to end, not joined", {400, 0}, {800, 0}, 0, false, nullptr},
        {"a loose end at its side", {200, 25}, {200, 400}, 0, false, nullptr},
        {"a loose end deep in its side", {200, 10}, {200, 400}, 0, false, "p2 lies over p1 at ("},
        {"overlapping its end by 10 mm", {390, 0}, {790, 0}, 0, false, nullptr},
    };
    for (const Case &c : cases) {
        Layout l;
        lay(l, 1, {0, 0}, {400, 0});
        lay(l, 2, c.a, c.b, c.z);
        if (c.one_piece)
            l.edges[1].source = l.edges[0].source;
        const std::vector<Issue> found = of_check(l, "over_track");
        if (!c.found) {
            EXPECT_TRUE(found.empty()) << c.what << ": " << found.front().message;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_TRUE(found[0].message.starts_with(c.found)) << c.what << ": " << found[0].message;
        EXPECT_EQ(found[0].object, "p2") << c.what;
        EXPECT_EQ(found[0].severity, Severity::contradiction) << c.what;
        ASSERT_TRUE(found[0].at) << c.what;
        EXPECT_LT(std::abs(found[0].at->y), 40) << c.what;
    }
}

// An oval from the template laid a second time over the first: each piece
// of the second lies over one of the first, and the problems say so.
TEST(TrackOverTrack, ASecondOvalOverTheFirst) {
    Layout board;
    board.boards.push_back(Board::rectangle("b", 3400, 1500));
    // Through a session, as a client or the editor lays it: its answer.
    EditSession s(library(), board);
    const ApplyTemplate oval{"oval", params(R"({"system":"Maerklin H0 C"})"), std::nullopt, std::nullopt};
    auto first = s.apply(oval);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_TRUE(of_check(s.layout(), "over_track").empty());
    const std::size_t pieces = first->changed.size();
    auto second = s.apply(oval);
    ASSERT_TRUE(second.ok()) << second.error();
    const Layout &l = s.layout();
    const std::vector<Issue> over = of_check(l, "over_track");
    ASSERT_FALSE(over.empty());
    for (const Issue &i : over) {
        const std::string &piece = i.object;
        EXPECT_TRUE(std::find(second->changed.begin(), second->changed.end(), piece) != second->changed.end())
            << i.message;
        EXPECT_NE(i.message.find(" lies over "), std::string::npos) << i.message;
    }
    EXPECT_GE(over.size(), pieces / 2);
    const std::vector<Issue> problems = plan_problems(l, library(), checks());
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const Issue &i) { return i == over.front(); }));
    // The template's own answer warns of the same findings, and the first
    // oval, laid on an empty board, of none.
    EXPECT_TRUE(first->warnings.empty()) << warning_texts(first->warnings).front();
    std::vector<std::string> found, warned;
    for (const Issue &i : over)
        found.push_back(i.message);
    for (const EditWarning &w : second->warnings)
        if (w.key == "issue-over-track" || w.key == "issue-cross-track")
            warned.push_back(w.text);
    std::sort(found.begin(), found.end());
    std::sort(warned.begin(), warned.end());
    EXPECT_EQ(warned, found);
}

// The clearance check alone: the one that finds track over track.
std::vector<Issue> clearance_check(const Layout &l) {
    for (const auto &c : checks().checks)
        if (c->id() == "clearance")
            return c->run(l, library());
    ADD_FAILURE() << "no clearance check";
    return {};
}

// Plans from a file that no user lays, measured in what their edges cost:
// thousands of pieces on one spot are one finding, not millions of pairs;
// a flex piece kilometres long is sampled whole, so track over its far end
// is found as near its start.
TEST(TrackOverTrack, AStackOfPiecesAndAVeryLongFlexAreFindings) {
    {
        Layout stack;
        for (std::size_t n = 1; n <= 3000; ++n)
            lay(stack, n, {0, 0}, {400, 0});
        const std::vector<Issue> found = clearance_check(stack);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(found[0].message.starts_with("3000 pieces lie over one another at (")) << found[0].message;
        EXPECT_TRUE(found[0].message.ends_with("), p3000 and p1 among them")) << found[0].message;
        EXPECT_EQ(found[0].object, "p3000");
        EXPECT_EQ(found[0].severity, Severity::contradiction);
        EXPECT_EQ(found[0].check, over_track::kCheck);
    }
    {
        // A stack growing into a crowd and back: the kept search answers
        // as a whole one on each side of the line.
        Layout stack;
        over_track::Searcher kept;
        auto same_as_whole = [&](std::size_t crowds) {
            const std::vector<grade_check::PlanHit> hits = grade_check::plan_hits(stack);
            const over_track::Found whole = over_track::search(stack, library(), hits);
            EXPECT_TRUE(kept.search(stack, library(), hits) == whole) << stack.edges.size() << " pieces";
            EXPECT_EQ(whole.crowds.size() > 0, crowds > 0) << stack.edges.size() << " pieces";
        };
        for (std::size_t n = 1; n <= 40; ++n)
            lay(stack, n, {0, 0}, {400, 0});
        same_as_whole(0);
        for (std::size_t n = 41; n <= 60; ++n)
            lay(stack, n, {0, 0}, {400, 0});
        same_as_whole(1);
        stack.edges.resize(30);
        same_as_whole(0);
    }
    {
        // 4 km of flex along the x axis, a straight laid on it 3.9 km out
        // and one crossing it 100 m out.
        Layout l;
        l.nodes.push_back({"f:a", {0, 0, 0}});
        l.nodes.push_back({"f:b", {4e6, 0, 0}});
        Edge &flex = cv::test::add_straight(l, "f1", "f:a", "f:b", {0, 0}, {4e6, 0});
        flex.geometry = Polyline{{{0, 0}, {4e6, 0}}};
        flex.source.part_no = std::string(kFlexPartNo);
        lay(l, 2, {3.9e6, 10}, {3.9e6 + 400, 10});
        lay(l, 3, {1e5, -200}, {1e5, 200});
        std::vector<Issue> found = clearance_check(l);
        std::sort(found.begin(), found.end(), [](const Issue &x, const Issue &y) { return x.object < y.object; });
        ASSERT_EQ(found.size(), 2u);
        EXPECT_TRUE(found[0].message.starts_with("p2 lies over f1 at (39000")) << found[0].message;
        EXPECT_EQ(found[1].message, "p3 crosses f1 at (100000, 0) without a crossing piece");
    }
    {
        // Two straights a kilometre long on one another whose lengths say
        // 188 mm (a fuzzed module's): each sample of one is measured
        // against the boxes of the other near it, and the finding is the
        // one that measuring against every box found.
        Layout l;
        lay(l, 1, {100, 100}, {288.3, 1e6});
        lay(l, 2, {100, 110}, {288.3, 1e6 + 10});
        for (Edge &e : l.edges)
            e.length_mm = 188.3;
        const std::vector<Issue> found = clearance_check(l);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].message, "p2 lies over p1 at (199, 524335)");
    }
}

// The search kept between edits measures anew only the pairs an edit
// reached; after each edit of the table its stretches and crowds are those
// of a whole search, on a club plan whose turnouts' legs come close, with a
// piece laid across the oval and a second oval laid over part of it.
TEST(TrackOverTrack, TheKeptSearchFindsWhatAWholeSearchFinds) {
    EditSession s(library(), cv::test::club_plan({2, false}), std::nullopt, Extensions::make());
    over_track::Searcher kept;
    std::size_t most = 0; // stretches at one time: the second oval lies over the first
    auto same_as_whole = [&](std::string_view what) {
        const std::vector<grade_check::PlanHit> hits = grade_check::plan_hits(s.layout());
        const over_track::Found now = kept.search(s.layout(), library(), hits);
        const over_track::Found whole = over_track::search(s.layout(), library(), hits);
        EXPECT_TRUE(now == whole) << what << ": " << now.stretches.size() << " stretches kept, "
                                  << whole.stretches.size() << " found whole";
        most = std::max(most, whole.stretches.size());
    };
    same_as_whole("the plan as laid");
    const std::string straight = "p" + std::to_string(cv::test::kClubPiecesPerCopy + 116);
    const Edge *under = edge_by_id(s.layout(), straight);
    ASSERT_TRUE(under && std::holds_alternative<Straight>(under->geometry));
    const Straight line = std::get<Straight>(under->geometry);
    const Vec2 mid = (line.from + line.to) * 0.5;
    const std::string under_a = under->a;
    // "{laid}": the first piece the last edit that laid track laid.
    const std::string oval = R"({"op":"apply_template","generator":"oval","params":{"system":"Maerklin H0 C","passing_loop":true}})";
    const std::string edits[] = {
        oval,
        oval,
        R"({"op":"move","edges":["{laid}"],"dx":3,"dy":2,"strand":false})",
        R"({"op":"raise","edges":["{laid}"],"dz":60})",
        R"({"op":"delete","edges":["{laid}"]})",
        fmt::format(R"({{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{{"pos":{{"x":{},"y":{}}},"heading":{}}}}})",
                    mid.x - 90, mid.y - 90, 45),
        R"({"op":"move","edges":["{laid}"],"dx":3,"dy":2,"strand":false})",
        fmt::format(R"({{"op":"move","edges":["{}"],"dx":1,"dy":0,"strand":false}})", straight),
        fmt::format(R"({{"op":"set_heights","nodes":[["{}",25]]}})", under_a),
        R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24611","at":{"edge":"{laid}","end":"B"}})",
        R"({"op":"move","edges":["p1"],"dx":0,"dy":-2,"strand":false})",
        fmt::format(R"({{"op":"delete","edges":["{}"]}})", straight),
        R"({"op":"delete","edges":["p5"]})",
    };
    std::string laid;
    for (std::string edit : edits) {
        if (const std::size_t at = edit.find("{laid}"); at != std::string::npos)
            edit.replace(at, 6, laid);
        auto r = s.apply_json(test::args(edit));
        ASSERT_TRUE(r.ok()) << edit << ": " << r.error();
        if (edit.find(R"("op":"add_piece")") != std::string::npos || edit.find("apply_template") != std::string::npos)
            laid = r->changed.front();
        same_as_whole(edit);
    }
    for (const char *step : {"undo", "undo", "undo", "redo", "undo", "undo", "undo", "undo", "undo", "undo", "undo"}) {
        ASSERT_TRUE(s.history(step).ok()) << step;
        same_as_whole(step);
    }
    EXPECT_GT(most, 30u);
}

// A plan's own pieces of a part number two systems share take the system
// that the added pieces' part numbers make preferred: two of them lie 28 mm
// apart, beside one another within one system's track spacing and not the
// other's. A search kept between the steps, as a delete and its undo change
// the added pieces, finds what a whole search finds; where an added piece
// of a system no other edge takes goes or comes, the kept edges keep their
// reaches without looking them up.
TEST(TrackOverTrack, AKeptSearchFollowsTheSystemsTheAddedPiecesPrefer) {
    Layout l;
    for (int k = 0; k < 2; ++k) {
        const std::string id = "f" + std::to_string(k + 1);
        const Vec2 a{0, 28.0 * k}, b{300, 28.0 * k};
        l.nodes.push_back({id + ":a", {a.x, a.y, 0}});
        l.nodes.push_back({id + ":b", {b.x, b.y, 0}});
        Edge &e = cv::test::add_straight(l, id, id + ":a", id + ":b", a, b);
        e.source = PieceRef{static_cast<std::size_t>(k + 1), "R070", std::nullopt, ""};
    }
    // Added pieces far from them: the Rokuhan Z ones count for its system,
    // the Hornby 00 one for the other that has "R070".
    const std::pair<const char *, const char *> added[] = {
        {"Rokuhan Z", "R001"}, {"Hornby 00", "R.614"}, {"Rokuhan Z", "R045"}, {"Rokuhan Z", "R001"}};
    for (std::size_t n = 0; n < std::size(added); ++n) {
        lay(l, 7 + n, {0, 1000.0 + 100.0 * static_cast<double>(n)}, {200, 1000.0 + 100.0 * static_cast<double>(n)}, 0,
            added[n].second);
        l.plan_edits.added.push_back({"p" + std::to_string(7 + n), added[n].first, added[n].second, {}, 0, {}, {}, "", {}});
    }
    auto without = [](Layout at, const std::string &piece) {
        std::erase_if(at.edges, [&](const Edge &e) { return e.id == piece; });
        std::erase_if(at.plan_edits.added, [&](const AddedPiece &a) { return a.id == piece; });
        return at;
    };
    struct Step {
        const char *what;
        Layout at;
        std::optional<std::size_t> looked_up; // the reaches the kept search may look up at most
    };
    const Layout all = l, less = without(all, "p10"), fewer = without(less, "p9"), fewest = without(fewer, "p7");
    const Step steps[] = {
        {"as laid", all, std::nullopt},
        {"a piece of a part another added piece has deleted", less, 0},
        {"a piece of the preferred system deleted", fewer, std::nullopt},
        {"the last piece of the preferred system deleted", fewest, std::nullopt},
        {"undone", fewer, std::nullopt},
        {"undone again", less, std::nullopt},
        {"the piece put back", all, 1},
    };
    over_track::Searcher kept;
    std::set<double> reaches; // of the pair of the plan's own pieces
    for (const Step &step : steps) {
        const std::vector<grade_check::PlanHit> hits = grade_check::plan_hits(step.at);
        const over_track::Found now = kept.search(step.at, library(), hits);
        const over_track::Found whole = over_track::search(step.at, library(), hits);
        EXPECT_TRUE(now == whole) << step.what << ": " << now.stretches.size() << " stretches kept, "
                                  << whole.stretches.size() << " found whole";
        if (step.looked_up) {
            EXPECT_LE(kept.reaches_looked_up(), *step.looked_up) << step.what;
        }
        for (const over_track::Stretch &s : whole.stretches)
            if (step.at.edges[s.a].id == "f1" && step.at.edges[s.b].id == "f2")
                reaches.insert(s.reach_mm);
        if (std::none_of(whole.stretches.begin(), whole.stretches.end(), [&](const over_track::Stretch &s) {
                return step.at.edges[s.a].id == "f1";
            }))
            reaches.insert(0);
    }
    EXPECT_EQ(reaches.size(), 2u) << "the plan's own pieces kept their system throughout";
}

// The track beyond each turnout's two legs comes close by its nature: a club
// plan of passing loops and sidings has no track over track, and its
// crossings in plan are none either.
TEST(TrackOverTrack, TrackBeyondTurnoutsIsNoFinding) {
    const Layout l = cv::test::club_plan({2, false});
    const std::vector<Issue> found = of_check(l, "over_track");
    EXPECT_TRUE(found.empty()) << found.front().message;
}

// The helix's turns: with 73 mm between them the helix warns, the check
// finds the same 73 mm, and a clearance rule of 80 mm fails with it.
TEST(HelixClearance, TurnsAreTrackOverTrack) {
    const std::string system = "Maerklin H0 C";
    const double under_roadbed = library().height_mm(system) + Construction{}.roadbed_thickness_mm;
    for (const double free : {73.0, 90.0}) {
        Layout l;
        l.boards.push_back(Board::rectangle("b", 2000, 1200));
        const std::string p = fmt::format(R"({{"system":"{}","radius":360,"turns":2,"rise_per_turn":{}}})", system,
                                          free + under_roadbed);
        auto r = apply_command(l, library(), checks(), ApplyTemplate{"helix", params(p), std::nullopt, std::nullopt});
        ASSERT_TRUE(r.ok()) << r.error();
        const bool low = free < l.settings.limits().clearance_mm;
        const std::vector<std::string> warned = warning_texts(r->warnings);
        EXPECT_EQ(std::count(warned.begin(), warned.end(), "clearance between turns 73 mm is below 80 mm"), low ? 1 : 0)
            << free;

        const std::vector<Issue> clearance = of_check(l, "clearance");
        if (low) {
            ASSERT_FALSE(clearance.empty());
            for (const Issue &i : clearance) {
                EXPECT_EQ(i.message, "clearance 73 mm to the track below (minimum 80 mm)");
                EXPECT_EQ(i.severity, Severity::contradiction);
            }
        } else {
            EXPECT_TRUE(clearance.empty()) << clearance.front().message;
        }
        EXPECT_TRUE(of_check(l, "over_track").empty()) << free;

        const drc::Rule rule{.kind = drc::RuleKind::clearance, .severity = drc::RuleSeverity::error, .value = 80};
        const drc::GroupResult rules =
            drc::run(l, library(), drc::RuleSet{.id = "own", .name = "Own", .rules = {rule}}, nullptr, false);
        EXPECT_EQ(rules.passed(), !low) << free;
        if (low) {
            ASSERT_FALSE(rules.results.empty());
            ASSERT_FALSE(rules.results.front().violations.empty());
            EXPECT_NEAR(rules.results.front().violations.front().value, 73, 0.5);
        }
    }
}

} // namespace
} // namespace cv::edit
