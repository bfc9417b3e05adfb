/*
 * Runs check_layout on small layouts that each break a few chosen rules and compares the findings
 * with the expected ones, mostly as whole lists of text. The helpers build parts that pass on
 * their own, so a test adds just the fault it is about and any other finding shows up as a
 * failure. Because the lists are compared in order, the sequence of findings is under test as
 * well. The last test covers how an Issue is built and turned into English.
 */
#include "cv/layout/check.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::link;
using test::node;

// Joins object and message and keeps the order of the findings, so one comparison covers number,
// order and wording.
std::vector<std::string> messages(const std::vector<Issue> &issues) {
    std::vector<std::string> out;
    for (const Issue &i : issues)
        out.push_back(i.object + ": " + i.message);
    return out;
}

// The intervals are stored as given, including reversed or out-of-range ones, which the range and
// overlap tests need.
Section section(std::string id, std::optional<std::uint16_t> address,
                std::vector<Interval> intervals) {
    Section s;
    s.id = std::move(id);
    s.address = address;
    s.intervals = std::move(intervals);
    return s;
}

// A turnout with ports and positions that pass.
Turnout good_turnout(std::string id, std::string at) {
    Turnout t = test::turnout(std::move(id), std::move(at), EdgeEnd{"e0", End::A}, {});
    // Decoder address 1 with no named interface. Two of these turnouts in one layout therefore
    // share an address, which SharedDecoderAddresses makes use of.
    t.ports = {{1, std::nullopt}};
    // One port, so each position needs exactly one colour, and the two must differ. The default
    // below has to name one of them.
    t.positions = {{"straight", 0, {PortColor::red}}, {"diverging", 0, {PortColor::green}}};
    t.default_position = "straight";
    return t;
}

// Three edges that meet at "m".
Layout star() {
    Layout l;
    l.nodes = {node("m"), node("x"), node("y"), node("z")};
    l.edges = {link("e0", "m", "x"), link("e1", "m", "y"), link("e2", "m", "z")};
    // The outer nodes each have a single edge and would be reported as open ends if they were not
    // listed here. The flag true marks a buffer stop; false draws a finding of its own.
    l.track_ends = {{"x", true}, {"y", true}, {"z", true}};
    return l;
}

TEST(CheckLayout, EmptyLayoutIsClean) {
    EXPECT_TRUE(check::check_layout(Layout{}).empty());
}

TEST(CheckLayout, DegreeAtTurnoutsTablesAndElsewhere) {
    Layout l = star();
    auto issues = check::check_layout(l);
    ASSERT_EQ(issues.size(), 1u);
    const Issue &d = issues[0];
    EXPECT_EQ(d.object, "m");
    EXPECT_EQ(d.message, "node of degree 3 is not a turnout");
    EXPECT_EQ(d.key, "issue-degree");
    EXPECT_EQ(d.check, "graph");
    EXPECT_EQ(d.severity, Severity::contradiction);
    // The English text is filled from the key and these arguments, not from the message; the
    // number carries its count of decimals, here none.
    EXPECT_EQ(d.args, (IssueArgs{{"n", IssueNum{3, 0}}}));
    EXPECT_EQ(english_text(d), "3 tracks meet here without a turnout");

    // A turnout on the node explains the three edges, so the same layout passes.
    l.turnouts = {good_turnout("t1", "m")};
    EXPECT_TRUE(check::check_layout(l).empty());

    Layout t = star();
    Table table;
    table.id = "tt";
    // For a table it is enough that one position names one of the edges meeting at m; the other
    // two need no position.
    table.positions = {{"p", "e0", std::nullopt}};
    table.default_position = "p";
    t.tables = {table};
    EXPECT_TRUE(check::check_layout(t).empty());
}

TEST(CheckLayout, NodesAndEdgeEnds) {
    Layout l;
    l.nodes = {node("loop"), node("alone"), node("end")};
    // The loop counts twice at its node, giving degree 2 and no finding. The other edge leaves its
    // node with degree 1, which is an open end, and its far end names a node that does not exist.
    l.edges = {link("self", "loop", "loop"), link("dangling", "end", "ghost")};
    auto issues = check::check_layout(l);
    EXPECT_EQ(messages(issues),
              (std::vector<std::string>{"dangling: references missing node ghost",
                                        "end: open end is not listed as a track end",
                                        "alone: node without edges"}));
    EXPECT_EQ(issues.back().key, "issue-node-alone");
    EXPECT_EQ(english_text(issues.back()), "A point without track");
    // The open end's row names the piece ending there, by its part number
    // too when it has one.
    EXPECT_EQ(issues[1].key, "issue-end-unlisted");
    EXPECT_EQ(english_text(issues[1]), "An end of dangling is open, yet not listed as a track end");
    // The text shows the id up to the dot and the part number with its blanks trimmed. The message
    // of the finding is not involved.
    l.edges[1].id = "p3.ring0";
    l.edges[1].source.part_no = " 74861 ";
    issues = check::check_layout(l);
    // Searches by key, so the test does not depend on where the finding stands in the list.
    auto open = std::find_if(issues.begin(), issues.end(),
                             [](const Issue &i) { return i.key == "issue-end-unlisted"; });
    ASSERT_NE(open, issues.end());
    EXPECT_EQ(english_text(*open), "An end of p3 (74861) is open, yet not listed as a track end");
}

TEST(CheckLayout, TurnoutFindings) {
    Layout l;
    l.nodes = {node("a"), node("b")};
    l.edges = {link("e0", "a", "b")};
    l.track_ends = {{"a", true}, {"b", true}};
    Turnout bare = test::turnout("t1", "a", std::nullopt, {});
    Turnout ports = good_turnout("t2", "b");
    // Repeats the red of "straight" on the same port, while the next position gives no colour at
    // all for the one port.
    ports.positions.push_back({"third", 0, {PortColor::red}});
    ports.positions.push_back({"short", 0, {}});
    ports.default_position = "nowhere";
    l.turnouts = {bare, ports};
    auto issues = check::check_layout(l);
    // The two t1 lines at the end follow those of t2, although t1 sorts first; both of them carry
    // a key. Within t2, "short" comes before "third" against the order of the positions, and the
    // default comes last.
    EXPECT_EQ(messages(issues),
              (std::vector<std::string>{
                  "t1: default position  does not exist",
                  "t2: position short does not give a colour for every port",
                  "t2: position third has the same port colours as another position",
                  "t2: default position nowhere does not exist",
                  "t1: t1 has no decoder address: set one in the inspector or run Propose blocks",
                  "t1: toe is not connected",
              }));
    EXPECT_EQ(issues.back().key, "issue-toe-open");
    EXPECT_EQ(issues.back().severity, Severity::warning);
    // A plan with nothing wired to the control yet (as a template lays it)
    // wants no addresses.
    l.turnouts[1].ports.clear();
    // With the ports of t2 cleared no decoder or feedback address is left in the layout, so the
    // missing ones are not reported.
    for (const Issue &i : check::check_layout(l))
        EXPECT_EQ(i.message.find("decoder address"), std::string::npos) << i.message;
    // One section on a feedback address makes the plan count as wired. Both turnouts are without
    // ports by now, so both are reported.
    l.sections.push_back(section("s1", 3, {{"e0", 0, 1}}));
    const std::vector<Issue> wired = check::check_layout(l);
    EXPECT_EQ(std::count_if(wired.begin(), wired.end(), [](const Issue &i) { return i.key == "issue-no-address"; }),
              2);
    // A second turnout on the node silences the open toe.
    Turnout twin = good_turnout("t3", "a");
    l.turnouts.push_back(twin);
    for (const Issue &i : check::check_layout(l))
        EXPECT_NE(i.key, "issue-toe-open");
}

TEST(CheckLayout, SectionAndSensorRanges) {
    Layout l;
    l.nodes = {node("a"), node("b")};
    l.edges = {test::straight("e", "a", "b", {0, 0}, {100, 0})};
    l.track_ends = {{"a", true}, {"b", true}};
    struct Case {
        double from, to;
        bool reported;
    };
    // The ends have a small tolerance: 0.01 beyond the edge passes, 0.02 does not, on either side.
    // NaN makes every ordinary comparison false, so a range check must be written to fail on it
    // rather than pass.
    for (Case c : {Case{0, 100.01, false}, Case{0, 100.02, true}, Case{-0.02, 50, true},
                   Case{0, std::nan(""), true}, Case{0, INFINITY, true}}) {
        l.sections = {section("s1", 1, {{"e", c.from, c.to}})};
        auto issues = check::check_layout(l);
        EXPECT_EQ(issues.size(), c.reported ? 1u : 0u) << c.from << ".." << c.to;
    }
    l.sections = {section("s1", 1, {{"e", 0, 100.02}})};
    // The message rounds to one decimal, so 100.02 reads as 100.0 and seems to fit the length
    // although it was rejected.
    EXPECT_EQ(check::check_layout(l)[0].message,
              "interval 0.0..100.0 outside edge e (length 100.0)");

    l.sections.clear();
    PointSensor p;
    p.id = "p1";
    p.address = 2;
    p.edge = "e";
    // Sensors are held more strictly than sections: 0.001 mm beyond the end is already reported.
    for (auto [offset, reported] :
         {std::pair{100.0, false}, {100.001, true}, {std::nan(""), true}}) {
        p.offset_mm = offset;
        l.point_sensors = {p};
        EXPECT_EQ(check::check_layout(l).size(), reported ? 1u : 0u) << offset;
    }
    p.offset_mm = 100.001;
    l.point_sensors = {p};
    EXPECT_EQ(check::check_layout(l)[0].message, "offset 100.0 outside edge e");
    p.edge = "gone";
    // Both faults are reported together; a missing address does not stop the check of the edge.
    p.address.reset();
    l.point_sensors = {p};
    EXPECT_EQ(
        messages(check::check_layout(l)),
        (std::vector<std::string>{"p1: point sensor without address", "p1: on missing edge gone"}));
}

TEST(CheckLayout, OverlapsOnlyBetweenNeighbours) {
    Layout l;
    l.nodes = {node("a"), node("b")};
    l.edges = {test::straight("e", "a", "b", {0, 0}, {100, 0})};
    l.track_ends = {{"a", true}, {"b", true}};
    // Only neighbours along the edge are compared. A reaches past the start of B at 20, which is
    // reported; B ends before C starts at 30, and the pair A and C is not looked at although C
    // lies within A.
    l.sections = {section("A", 1, {{"e", 0, 100}}), section("B", 2, {{"e", 20, 10}}),
                  section("C", 3, {{"e", 30, 40}})};
    EXPECT_EQ(messages(check::check_layout(l)),
              (std::vector<std::string>{"A: overlaps section B on edge e"}));
    // An overlap of 0.005 mm is within the tolerance, so sections that meet at a rounded position
    // pass.
    l.sections = {section("A", 1, {{"e", 0, 50}}), section("B", 2, {{"e", 49.995, 60}})};
    EXPECT_TRUE(check::check_layout(l).empty());
}

TEST(CheckLayout, SharedAddressesAndBlocks) {
    Layout l;
    l.nodes = {node("a"), node("b")};
    l.edges = {test::straight("e", "a", "b", {0, 0}, {100, 0})};
    l.track_ends = {{"a", true}, {"b", true}};
    l.sections = {section("s1", 12, {{"e", 0, 50}})};
    PointSensor p;
    p.id = "p1";
    p.address = 12;
    p.edge = "e";
    l.point_sensors = {p};
    // The finding is filed under the first user and names all of them, so a shared address gives
    // one line and not one per object.
    EXPECT_EQ(messages(check::check_layout(l)),
              (std::vector<std::string>{"s1: feedback address 12 used by s1, p1"}));
    // For feedback, a named interface and none at all count as different, so the same number no
    // longer clashes. Decoder addresses behave otherwise, as a case further down shows.
    l.point_sensors[0].interface = "loconet";
    EXPECT_TRUE(check::check_layout(l).empty());

    Block b;
    b.id = "B1";
    // s1 and p1 exist and stay silent; s9 and ghost are each reported.
    b.sections = {"s1", "s9"};
    b.side_a.enter = {"p1", "ghost"};
    Block empty;
    empty.id = "B0";
    // B0 is added second but reported first, because the findings are ordered by object.
    l.blocks = {b, empty};
    EXPECT_EQ(
        messages(check::check_layout(l)),
        (std::vector<std::string>{"B0: block without sections", "B1: references missing section s9",
                                  "B1: references missing sensor ghost"}));
}

// Objects switched on one decoder address, beside the turnout t1 on port 1
// of the star (no finding of its own).
TEST(CheckLayout, SharedDecoderAddresses) {
    auto signal = [](std::string id, std::vector<Port> ports) {
        Signal s;
        s.id = std::move(id);
        s.edge = "e1";
        s.ports = std::move(ports);
        return s;
    };
    // Each case changes a fresh star that already holds t1 and lists the shared-address findings
    // expected afterwards. The severity is looked at only when there are some.
    struct Case {
        const char *what;
        std::function<void(Layout &)> add;
        std::vector<std::string> found;
        Severity severity = Severity::contradiction;
    };
    const Case cases[] = {
        {"a signal on the turnout's address", [&](Layout &l) { l.signals = {signal("s1", {{1, {}}})}; },
         {"t1: decoder address 1 used by t1, s1"}},
        {"two turnouts, perhaps wired together",
         [](Layout &l) { l.turnouts.push_back(good_turnout("t2", "x")); },
         {"t1: decoder address 1 used by t1, t2"},
         Severity::warning},
        {"the records of one piece share theirs",
         [](Layout &l) {
             // Unlike the t2 of the case before, which stands on x, this one stands on m together
             // with t1, and each has a leg. They count as one piece and may share the address
             // without even a warning.
             l.turnouts[0].legs = {{"s", {"e0", End::A}}};
             Turnout t = good_turnout("t2", "m");
             t.legs = {{"s", {"e1", End::A}}};
             l.turnouts.push_back(t);
         },
         {}},
        {"one object on two ports of one address", [&](Layout &l) {
             // Moves the turnout out of the way, leaving s1 as the only user of address 1. Naming
             // it twice is no clash.
             l.turnouts[0].ports[0].address = 2;
             l.signals = {signal("s1", {{1, {}}, {1, {}}})};
         },
         {}},
        {"two named interfaces", [&](Layout &l) {
             // Both use address 1, but on different named interfaces, so they never meet. In the
             // next case t1 names none and answers on all of them, and the clash is back.
             l.turnouts[0].ports[0].interface = "b";
             l.signals = {signal("s1", {{1, "a"}})};
         },
         {}},
        {"a named interface meets one answering all", [&](Layout &l) { l.signals = {signal("s1", {{1, "a"}})}; },
         {"t1: decoder address 1 used by t1, s1"}},
        {"an output and a road's barriers",
         [](Layout &l) {
             Output o;
             o.id = "o1";
             o.port.address = 7;
             l.outputs = {o};
             l.terrain.emplace();
             // Only the second road has barriers. Roads have no id here, so the text counts them
             // from one: index 1 becomes road 2.
             l.terrain->roads.resize(2);
             l.terrain->roads[1].barrier_address = 7;
         },
         {"o1: decoder address 7 used by o1, road 2"}},
        {"a table's second address (stops three and four)", [&](Layout &l) {
             Table t;
             t.id = "tt";
             // An address serves two stops, so three stops starting at 10 take 10 and 11. The
             // signal on 11 clashes and the one on 12 does not.
             t.positions = {{"p", "e0", {}}, {"q", "e1", {}}, {"r", "e2", {}}};
             t.default_position = "p";
             t.address = 10;
             l.tables = {t};
             l.signals = {signal("s1", {{11, {}}}), signal("s2", {{12, {}}})};
         },
         {"s1: decoder address 11 used by s1, tt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Layout l = star();
        l.turnouts = {good_turnout("t1", "m")};
        c.add(l);
        std::vector<Issue> issues = check::check_layout(l);
        // Drops the findings of other checks, which some cases cause as a side effect, so only the
        // shared addresses are compared.
        std::erase_if(issues, [](const Issue &i) { return i.key != "issue-decoder-shared"; });
        EXPECT_EQ(messages(issues), c.found);
        // Without findings there is no first element to look at.
        if (issues.empty())
            continue;
        EXPECT_EQ(issues[0].severity, c.severity);
        EXPECT_EQ(issues[0].check, "graph");
        EXPECT_TRUE(english_text(issues[0]).starts_with("Decoder address ")) << english_text(issues[0]);
    }
}

TEST(CheckLayout, OrderBySeverityThenObjectKeyedLast) {
    Layout l = star();
    l.track_ends = {{"x", false}, {"y", true}, {"z", true}};
    l.nodes.push_back(node("lonely"));
    l.edges.push_back(link("bad", "q", "y"));
    auto issues = check::check_layout(l);
    // By object alone the order would be bad, lonely, m, x. The keyed finding on m comes after x,
    // which shows that the object is not the first thing sorted by.
    EXPECT_EQ(messages(issues), (std::vector<std::string>{
                                    "bad: references missing node q",
                                    "x: open track end (not a buffer stop)",
                                    "m: node of degree 3 is not a turnout",
                                    "lonely: node without edges",
                                }));
    // y has degree 2 after the bad edge: no finding; q is no node record.
}

TEST(Issue, BuildersAndEnglishText) {
    Issue i = Issue::make(Severity::warning, "t1", "grade 3.2 % above 2.5 %")
                  .with_check("grade")
                  .with_key("unknown-key", {});
    EXPECT_EQ(i.check, "grade");
    // A key without a known text falls back to the message.
    EXPECT_EQ(english_text(i), "grade 3.2 % above 2.5 %");
    Issue d = Issue::make(Severity::contradiction, "m", "x")
                  .with_key("issue-degree", {{"n", IssueNum{4.25, 1}}});
    // Halves round to the even digit: 4.25 gives 4.2 and, below, 2.5 gives 2. Rounding up would
    // give 4.3 and 3. Missing decimals are filled with zeros.
    EXPECT_EQ(english_text(d), "4.2 tracks meet here without a turnout");
    EXPECT_EQ(fmt_decimal(2.5, 0), "2");
    EXPECT_EQ(fmt_decimal(1.25, 3), "1.250");
}

} // namespace
} // namespace cv
