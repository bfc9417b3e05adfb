/*
 * Checks the JSON a session tells its clients: the open ends, the problems, the state of a layout
 * and the outcome of an edit. Small fixture layouts go in, FixedCheck feeds chosen findings
 * through Extensions, and the entries that come out are compared with literal values or with the
 * layout's own lookups. The findings drawn from the trains file are tested alone first, then
 * merged among the other problems, and last through a whole session with an edit, an undo and a
 * redo.
 */
#include "session/report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cv/edit/findings.hpp"
#include "cv/edit/session.hpp"
#include "cv/json/write.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

// The range is open at -180 and closed at 180: -180 becomes 180, 540 - 360 gives 180 and -190 +
// 360 gives 170. Rounding comes second, so a reported heading can still read -180: -179.995 lies
// inside the range and only the rounding to two places takes it there.
TEST(EditReport, HeadingsAndPositionsAreBroughtIntoRangeAndRounded) {
    struct Case {
        double in;
        double heading;
    };
    const Case cases[] = {{-180, 180}, {540, 180}, {-190, 170}, {-179.995, -180}, {12.345, 12.35}, {0, 0}};
    for (auto c : cases)
        EXPECT_EQ(round_to(heading_in_range(c.in), 2), c.heading) << c.in;
    EXPECT_EQ(round_to(12.345, 1), 12.3);
    EXPECT_EQ(round_to(-0.25, 1), -0.3); // halves away from zero
}

TEST(EditReport, OpenEndEntries) {
    Layout l = test::chain(1);
    l.nodes[1].pos = {12.345, -3.05, 2};
    // The geometry is moved along with the node, so that both put end B at the same place. One
    // decimal then turns 12.345 into 12.3 and -3.05 into -3.1, as halves go away from zero.
    l.edges[0].geometry = Straight{{0, 0}, {12.345, -3.05}};
    // JSON has no NaN. A height that is not finite has to come out as null, while x and y of the
    // same entry stay numbers.
    l.nodes[1].pos.z = std::nan("");
    auto ends = open_end_entries(l);
    ASSERT_EQ(ends.size(), 2u);
    const auto &b = ends[1];
    EXPECT_EQ(b.find("edge")->as_string(), "e1");
    EXPECT_EQ(b.find("end")->as_string(), "B");
    EXPECT_EQ(b.find("x")->as_double(), 12.3);
    EXPECT_EQ(b.find("y")->as_double(), -3.1);
    EXPECT_TRUE(b.find("z")->is_null());
    EXPECT_EQ(ends[0].find("end")->as_string(), "A");
    // End A points back out of the piece: its heading + 180, brought into range.
    double h = std::atan2(-3.05, 12.345) * 180 / M_PI + 180;
    // The straight falls by about 13.88 degrees, so A's heading is about 166.12. That is in range
    // already, and the expected value needs no call of heading_in_range.
    EXPECT_EQ(ends[0].find("heading")->as_double(), round_to(h, 2));
    // A track end at a node no edge reaches gives no entry.
    l.track_ends.push_back({"nowhere", false});
    EXPECT_EQ(open_end_entries(l).size(), 2u);
}

// A check that reports fixed findings.
class FixedCheck : public Check {
public:
    // Returns the same findings whatever the layout and library hold, so a test alone decides what
    // the report starts from. run() hands out a copy, so a check can run more than once.
    FixedCheck(std::string id, std::vector<Issue> found) : id_(std::move(id)), found_(std::move(found)) {}
    // The view points into id_, as that of title() does, and holds only as long as the check
    // lives.
    std::string_view id() const override { return id_; }
    std::string_view title() const override { return id_; }
    std::vector<Issue> run(const Layout &, const tracklib::Library &) const override { return found_; }

private:
    std::string id_;
    std::vector<Issue> found_;
};

// Six findings from three checks, in an order that a sorted report cannot keep: the hint stands
// before the warnings and "b steep" before "a steep". Extensions owns the checks, so each call
// builds new ones.
Extensions with_findings() {
    Extensions ext;
    auto add = [&](std::string id, std::vector<Issue> found) {
        ext.checks.push_back(std::make_unique<FixedCheck>(std::move(id), std::move(found)));
    };
    add("open_ends", {Issue::make(Severity::contradiction, "n0", "open track end").with_check("open_ends")});
    // The check's id and the name on its finding differ here. The entry must show the finding's
    // own name, "mapping", not the id of the check that ran.
    add("graph", {Issue::make(Severity::contradiction, "s1", "unmapped").with_check("mapping")});
    add("grade", {
                     Issue::make(Severity::hint, "e1", "note").with_check("grade"),
                     Issue::make(Severity::warning, "e2", "b steep").with_check("grade"),
                     Issue::make(Severity::warning, "e2", "a steep").with_check("grade"),
                     Issue::make(Severity::warning, "e9", "ignored").with_check("grade"),
                 });
    return ext;
}

// Of the six findings, the open end is dropped although it has the highest severity, and the one
// on e9 is ignored, which leaves four. They are sorted by severity first, and the two warnings on
// e2 by their message.
TEST(EditReport, ProblemsAreSortedFilteredAndIgnored) {
    Layout l = test::chain(2);
    l.settings.ignored_issues.push_back({"e9", "ignored", ""});
    auto p = problem_entries(l, tracklib::Library::global(), with_findings());
    // The control's findings are problems as any other; open ends are not.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].find("check")->as_string(), "mapping");
    EXPECT_EQ(p[1], json::Value(json::make_object({{"severity", json::Value("Warning")},
                                                   {"object", json::Value("e2")},
                                                   {"message", json::Value("a steep")},
                                                   {"check", json::Value("grade")}})));
    EXPECT_EQ(p[2].find("message")->as_string(), "b steep");
    EXPECT_EQ(p[3].find("severity")->as_string(), "Info");
}

// Nothing to report still gives every key, with 0 or an empty array, so that a client need not
// tell a missing key from an empty list.
TEST(EditReport, StateOfALayoutWithoutTrack) {
    auto s = layout_state(Layout{}, TrainsFile{}, tracklib::Library::global(), Extensions{});
    EXPECT_EQ(s, json::Value(json::make_object({{"pieces", json::Value(0)},
                                               {"open_ends", json::Value(json::Array{})},
                                               {"problems", json::Value(json::Array{})}})));
}

TEST(EditReport, NewEndsStillOpenAndDeviation) {
    Layout l = test::chain(2);
    auto out = EditOutcome::make("Add 24188");
    out.changed = {"e2"};
    out.new_ends = {{"e2", End::B}, {"e1", End::B}, {"e1", End::A}}; // e1.B is joined
    auto r = edit_report(l, TrainsFile{}, tracklib::Library::global(), Extensions{}, out);
    // The order of out.new_ends is kept: e2.B comes first, and e1.A moves up to second place once
    // the joined e1.B has dropped out.
    const auto &ends = r.find("new_ends")->as_array();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].find("edge")->as_string(), "e2");
    EXPECT_EQ(ends[1].find("end")->as_string(), "A");
    // The key is present even when the edit gave no deviation; its value is null.
    EXPECT_TRUE(r.find("deviation")->is_null());
    EXPECT_EQ(r.find("name")->as_string(), "Add 24188");
    EXPECT_EQ(r.find("state")->find("pieces")->as_uint(), 2u);

    // Unlike positions and headings, a deviation goes out unrounded: all six decimals of 0.123456
    // are expected back.
    out.deviation = Deviation{0.123456, 0.5};
    auto d = edit_report(l, TrainsFile{}, tracklib::Library::global(), Extensions{}, out);
    EXPECT_EQ(*d.find("deviation"),
              json::Value(json::make_object({{"mm", json::Value(0.123456)}, {"deg", json::Value(0.5)}})));
    // Keys in byte order.
    const auto &o = d.as_object();
    for (std::size_t i = 1; i < o.size(); ++i)
        EXPECT_LT(o[i - 1].key, o[i].key);
}

} // namespace
} // namespace cv::edit

#include "cv/layout/join.hpp"
#include "cv/testing/samples.hpp"

namespace cv::edit {
namespace {

// The entries give what the layout's own lookups give, turnouts and repeated ids included.
TEST(EditReport, OpenEndsAsTheLayoutFindsThem) {
    // Builds the expected entries node by node with the layout's lookups and compares whole
    // arrays, so order, keys and rounding count as well. A node without an end or a pose is left
    // out on both sides.
    Layout full = file_samples::full_layout();
    Layout twice = test::chain(2);
    // The second e1 runs from n0 to n2, so the id no longer names a single edge. Both ways of
    // finding an end must then agree on which edge is meant.
    twice.edges.push_back(twice.edges[0]);
    twice.edges.back().b = "n2";
    for (const Layout &l : {full, twice}) {
        json::Array want;
        for (const auto &node : open_end_nodes(l)) {
            auto end = open_end_at(l, node);
            if (!end)
                continue;
            auto pose = end_pose(l, *end);
            if (!pose)
                continue;
            want.emplace_back(json::make_object({
                {"edge", json::Value(end->edge)},
                {"end", json::Value(end->end == End::B ? "B" : "A")},
                {"x", finite_or_null(round_to(pose->x, 1))},
                {"y", finite_or_null(round_to(pose->y, 1))},
                {"z", finite_or_null(round_to(pose->z, 1))},
                {"heading", finite_or_null(round_to(heading_in_range(pose->heading), 2))},
            }));
        }
        EXPECT_EQ(open_end_entries(l), want);
    }
    // Without this, the comparison above would also hold for two empty arrays.
    EXPECT_FALSE(open_end_entries(full).empty());
}

// ---- the trains file's findings --------------------------------------------------------

Vehicle loco(std::string id, std::uint16_t address) {
    // Setting kind to a LocoSpec is what makes the vehicle count as a loco; a vehicle left at its
    // default kind, as car1 below, shares no address.
    Vehicle v;
    v.id = std::move(id);
    v.length_over_buffers_mm = 200;
    LocoSpec spec;
    spec.address = address;
    v.kind = spec;
    return v;
}

// Every "+ loco" starts at address 3: one warning per shared address, on
// its first loco, in address order; a loco listed twice shares with nobody.
TEST(TrainsFindings, OneWarningPerSharedLocoAddress) {
    TrainsFile t;
    Vehicle car;
    car.id = "car1";
    t.vehicles = {loco("loco2", 7), loco("loco1", 3), car,
                  loco("loco3", 3), loco("solo", 5),  loco("solo", 5),
                  loco("loco4", 7), loco("loco5", 7)};
    Layout l;
    const std::vector<Issue> found = trains_findings(l, t);
    // Address 7 turns up first in the list, but 3 is reported first. The two entries of "solo" at
    // address 5 are one loco, and give nothing.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].object, "loco1");
    EXPECT_EQ(found[0].message, "loco1 and loco3 share address 3: one throttle drives both");
    EXPECT_EQ(found[0].severity, Severity::warning);
    EXPECT_EQ(found[0].check, kTrainsCheck);
    EXPECT_EQ(found[0].key, "issue-loco-address");
    EXPECT_EQ(found[1].message,
              "loco2, loco4 and loco5 share address 7: one throttle drives them all");
    // Two locos and three or more use different keys, as the sentence differs: "drives both"
    // against "drives them all".
    EXPECT_EQ(found[1].key, "issue-loco-address-all");
    EXPECT_EQ(english_text(found[0]), found[0].message) << "no English catalogue text of its own";

    // Ignored as every finding is: by object and message.
    l.settings.ignored_issues.push_back({"loco1", found[0].message, ""});
    // The warning for address 7 is left. The message names the locos, so an ignored entry no
    // longer matches once another loco joins the same address.
    EXPECT_EQ(trains_findings(l, t).size(), 1u);
}

// Among the plan's problems at their place in the checks' order, and in
// place of those a former trains file gave.
TEST(TrainsFindings, ListedAmongTheProblemsInTheirOrder) {
    Layout l = test::chain(2);
    TrainsFile t;
    // These ids sort between e2 and e9, so the trains file's warning has to land between two
    // warnings of the grade check and not in a block of its own. Nothing is ignored here, which is
    // why e9 is listed too.
    t.vehicles = {loco("e3", 3), loco("e5", 3)};
    const json::Array p = problem_entries(l, t, tracklib::Library::global(), with_findings());
    std::vector<std::string> order;
    for (const json::Value &e : p)
        order.push_back(e.find("object")->as_string() + " " + e.find("message")->as_string());
    EXPECT_EQ(order,
              (std::vector<std::string>{"s1 unmapped", "e2 a steep", "e2 b steep",
                                        "e3 e3 and e5 share address 3: one throttle drives both",
                                        "e9 ignored", "e1 note"}));
    EXPECT_EQ(p[3].find("check")->as_string(), "trains");

    std::vector<Issue> findings = with_findings().run_checks(l, tracklib::Library::global());
    put_trains_findings(findings, l, t);
    t.vehicles[1] = loco("e5", 4);
    t.vehicles.push_back(loco("e6", 4));
    // The second call works on findings that already hold the warning for e3 and e5. It must take
    // that one out before it adds the one for e5 and e6, or a change of address would leave the
    // old warning standing.
    put_trains_findings(findings, l, t);
    std::vector<std::string> objects;
    for (const Issue &i : findings)
        if (i.check == kTrainsCheck)
            objects.push_back(i.object + " " + english_text(i));
    EXPECT_EQ(objects,
              std::vector<std::string>{"e5 e5 and e6 share address 4: one throttle drives both"});
}

// What a client is told after an edit, an undo and a redo lists the
// problems of the session's own query, the trains file's among them.
TEST(TrainsFindings, EditRepliesListThemAsTheProblemsQueryDoes) {
    EditSession s(tracklib::Library::global(), test::chain(1));
    TrainsFile t;
    t.vehicles = {loco("loco1", 3), loco("loco2", 3)};
    s.set_trains(t, "p.cv-trains.json");
    // Asks the session anew at each call and returns a copy, since find() points into a reply that
    // ends with the statement.
    const auto listed = [&] { return *s.run_query("problems", json::Value()).find("problems"); };
    const std::string shared = "loco1 and loco2 share address 3: one throttle drives both";
    auto added = s.apply_json(test::args(
        R"({"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","at":{"edge":"e1","end":"B"}})"));
    ASSERT_TRUE(added.ok()) << added.error();
    // Each reply is built right after its step, as reply_json takes the session too and the next
    // step changes it.
    std::vector<json::Value> replies{reply_json(s, *added)};
    for (const char *step : {"undo", "redo"}) {
        auto r = s.history(step);
        ASSERT_TRUE(r.ok()) << step << ": " << r.error();
        replies.push_back(reply_json(s, *r));
    }
    for (const json::Value &reply : replies) {
        const json::Value &problems = *reply.find("state")->find("problems");
        // listed() runs after the redo, so the replies to the edit and the undo are held against
        // that state as well. This works only while the added piece leaves the list of problems as
        // it was.
        EXPECT_EQ(problems, listed());
        const auto &a = problems.as_array();
        // Equality alone would also hold if both lists lacked the shared address.
        EXPECT_TRUE(std::any_of(a.begin(), a.end(), [&](const json::Value &p) {
            return p.find("message")->as_string() == shared;
        })) << json::to_string(problems, false);
    }
}

} // namespace
} // namespace cv::edit
