// Making lists of system files into libraries: every refusal text, part
// checks (including absurd geometry), composed parts and `same_as` chains.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cv/json/parse.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/part_check.hpp"

using namespace cv::tracklib;

namespace {

// Feeds system files built in memory to the library resolver and compares the refusal texts word
// for word, with an empty text standing for acceptance. Small builders make files, entries and
// parts that are valid by default, and a test then spoils one detail. Part checks and composition
// are also called directly, which shows their text without the file and part prefix that the
// resolver adds. The later tests follow accepted input through links, composed parts and templates
// to the definition found by lookup.
constexpr double kDegToRadTest = 0.017453292519943295;

SystemFile sys(std::string id, std::vector<PartEntry> parts = {}) {
    SystemFile f;
    f.format_version = 1;
    f.id = id;
    f.system = "S " + id;
    f.gauge_mm = 16.5;
    f.parts = std::move(parts);
    return f;
}

// Valid for any positive length within the limits, since the road's segment ends exactly on point
// 1. Point headings face out of the part, hence 180 at the start and 0 at the end.
PartDef straight(double len) {
    PartDef d;
    d.points = {{0, 0, 180, true}, {len, 0, 0, true}};
    d.roads = {{"straight", 0, 1, {SegStraight{len}}, std::nullopt}};
    return d;
}

PartEntry entry(std::string no, std::optional<PartDef> def = straight(100)) {
    PartEntry e;
    e.part_no = std::move(no);
    e.def = std::move(def);
    return e;
}

PartEntry same_as(std::string no, std::string target) {
    PartEntry e;
    e.part_no = std::move(no);
    e.same_as = std::move(target);
    return e;
}

// Returns an empty string when the files resolve, so an expected "" means accepted.
std::string refusal(std::vector<SystemFile> files) {
    auto lib = Library::resolve(std::move(files));
    if (lib.ok())
        return "";
    return lib.error().text();
}

// Both roads run 100 straight ahead and end at (100, 0), so end_y is exactly the distance by which
// the diverging road misses point 2.
PartDef turnout(double end_y) {
    PartDef d;
    d.kind = PartKind::Turnout;
    d.points = {{0, 0, 180, true}, {100, 0, 0, true}, {100, end_y, 0, true}};
    d.roads = {{"straight", 0, 1, {SegStraight{100}}, 0.0}, {"diverging", 0, 2, {SegStraight{100}}, 0.0}};
    return d;
}

} // namespace

TEST(TrackLibResolve, FileRefusals) {
    SystemFile v2 = sys("a");
    v2.format_version = 2;
    v2.parts = {entry("1", std::nullopt)}; // not looked at: the version comes first
    EXPECT_EQ(refusal({v2}), "a: format_version 2 (expected 1)");

    // The repeated id is found even though another file stands between the two.
    EXPECT_EQ(refusal({sys("o"), sys("x"), sys("p"), sys("x")}), "x: duplicate file id");

    SystemFile a = sys("A"), b = sys("B");
    // Names used by other programs must be unique across files for the same program. The later
    // file is the one refused, and the text names the earlier owner.
    a.known_as["anyrail"] = {"NAR"};
    b.known_as["anyrail"] = {"NAR"};
    EXPECT_EQ(refusal({a, b}), "B: anyrail name NAR is also A's");
    // The same name under another program does not clash, and neither does a repeat within one
    // file.
    b.known_as = {{"wintrack", {"NAR", "NAR"}}};
    EXPECT_EQ(refusal({a, b}), "");

    SystemFile self = sys("s");
    // A file may name itself as its base, because the check asks just whether the id exists among
    // the files.
    self.based_on = "s";
    EXPECT_EQ(refusal({self}), "");
    self.based_on = "nowhere";
    EXPECT_EQ(refusal({self}), "s: based_on nowhere is not a library file");
}

TEST(TrackLibResolve, EntryRefusals) {
    PartEntry aliased = entry("2");
    // Aliases share one set of numbers with the part numbers of their file, so the alias 1
    // collides with the first entry. Other files may reuse the number.
    aliased.aliases = {"1"};
    EXPECT_EQ(refusal({sys("f", {entry("1"), aliased})}), "f: part number 1 listed twice");
    EXPECT_EQ(refusal({sys("f", {entry("1")}), sys("g", {entry("1")})}), "");

    EXPECT_EQ(refusal({sys("f", {entry("x", std::nullopt)})}), "f: x: needs exactly one of same_as and def");
    PartEntry both = same_as("x", "f:1");
    both.def = straight(10);
    EXPECT_EQ(refusal({sys("f", {both})}), "f: x: needs exactly one of same_as and def");
}

TEST(TrackLibResolve, PartCheckTexts) {
    struct Case {
        PartDef def;
        std::string problem;
    };
    PartDef missing = straight(100);
    // The part has points 0 and 1, so 5 is out of range and must be caught before the road's end
    // is compared with its point.
    missing.roads[0].b = 5;
    PartDef twice = turnout(0);
    twice.roads[1].name = "straight";
    PartDef bridge = straight(100);
    // Bridges and roads share one set of names, so this bridge clashes with the road although its
    // geometry fits.
    bridge.bridges = {{"straight", 0, 1, {SegStraight{100}}, std::nullopt}};
    PartDef far_bridge = straight(100);
    far_bridge.kind = PartKind::Flex;
    far_bridge.roads[0].segs = {SegStraight{20}}; // a flex road may end anywhere
    // The flex kind excuses the road from ending on its point but not the bridge, which stops at
    // 20 while point 1 lies at 100.
    far_bridge.bridges = {{"b", 0, 1, {SegStraight{20}}, std::nullopt}};
    PartDef pos = straight(100);
    pos.positions = {{"p", {0, 3}}};
    PartDef slip;
    slip.kind = PartKind::DoubleSlip;
    PartDef slip_single = slip;
    slip_single.drive = SlipDrive::Single;
    // Both positions hold no roads where two are needed, and the text quotes their names in the
    // order listed here.
    slip_single.positions = {{"turn", {}}, {"crossing", {}}};
    // The first two cases bracket the tolerance: a miss of 0.1 mm passes and 0.1001 mm is refused,
    // although it prints as 0.100 after rounding.
    const Case cases[] = {
        {turnout(0.1), ""},
        {turnout(0.1001), "road diverging ends 0.100 mm from point 2"},
        {missing, "road 0 (straight) refers to a missing point"},
        {twice, "road name straight used twice"},
        {bridge, "bridge name straight used twice"},
        {far_bridge, "bridge b ends 80.000 mm from point 1"},
        {pos, "position p refers to missing road 3"},
        {slip, "double slip without drive"},
        {slip_single, R"(Single drive needs positions ["crossing", "turn"] with 2 road(s) each, has ["turn", "crossing"])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check_part(c.def).value_or(""), c.problem);
    // Through the library the same text gains the file id and the part number in front.
    EXPECT_EQ(refusal({sys("f", {entry("9", turnout(1))})}), "f: 9: road diverging ends 1.000 mm from point 2");
}

TEST(TrackLibResolve, AbsurdGeometryIsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Seg seg;
        std::string problem;
    };
    // Zero is outside both ranges although the texts say "0 to", and NaN must be refused too,
    // which a plain test for too small or too large would let through. A radius may not be
    // negative, since the sign of the sweep already gives the side.
    const Case cases[] = {
        {SegStraight{0}, "road r segment 0: length 0 mm is outside 0 to 1000000 mm"},
        {SegStraight{nan}, "road r segment 0: length NaN mm is outside 0 to 1000000 mm"},
        {SegStraight{2e6}, "road r segment 0: length 2000000 mm is outside 0 to 1000000 mm"},
        {SegArc{0, 10}, "road r segment 0: radius 0 mm is outside 0 to 1000000 mm"},
        {SegArc{-5, 10}, "road r segment 0: radius -5 mm is outside 0 to 1000000 mm"},
        {SegArc{inf, 10}, "road r segment 0: radius inf mm is outside 0 to 1000000 mm"},
        {SegArc{100, 0}, "road r segment 0: sweep 0 deg is not between -360 and 360 and not 0"},
        {SegArc{100, 720}, "road r segment 0: sweep 720 deg is not between -360 and 360 and not 0"},
    };
    for (const Case &c : cases) {
        PartDef d;
        d.kind = PartKind::Flex; // no end check: the geometry check alone speaks
        d.points = {{0, 0, 180, true}};
        d.roads = {{"r", 0, 0, {c.seg}, std::nullopt}};
        EXPECT_EQ(check_part(d).value_or(""), c.problem);
    }
    PartDef p = straight(10);
    // The NaN also spoils the distance from the road's end to this point, so the check for finite
    // numbers has to speak first.
    p.points[1].x = nan;
    EXPECT_EQ(check_part(p).value_or(""), "point 1 has a position or heading that is not a finite number");
}

TEST(TrackLibResolve, SameAsLinks) {
    // Entry 0 holds the definition and entry n links to n - 1, so entry 7 is seven links away and
    // still accepted. Entry 8 needs an eighth link and is refused.
    std::vector<PartEntry> chain{entry("0")};
    for (int i = 1; i <= 7; ++i)
        chain.push_back(same_as(std::to_string(i), "c:" + std::to_string(i - 1)));
    EXPECT_EQ(refusal({sys("c", chain)}), "");
    chain.push_back(same_as("8", "c:7"));
    EXPECT_EQ(refusal({sys("c", chain)}), "c: 8: same_as chain too long (loop?)");
    // A loop is not detected as such; it runs into the same limit on length, and the first entry
    // listed is the one reported.
    EXPECT_EQ(refusal({sys("c", {same_as("a", "c:b"), same_as("b", "c:a")})}), "c: a: same_as chain too long (loop?)");
    // A target always needs its file id, even for a part in the same file.
    EXPECT_EQ(refusal({sys("c", {same_as("a", "4210")})}), "c: a: same_as 4210 is not <file>:<part>");
    EXPECT_EQ(refusal({sys("c", {same_as("a", "z:1")})}), "c: a: same_as z:1: no file z");
    EXPECT_EQ(refusal({sys("c", {same_as("a", "c:9")})}), "c: a: same_as c:9: no part 9");

    auto lib = Library::resolve({sys("t", {entry("1", straight(50))}), sys("k", {same_as("2", "t:1")})});
    ASSERT_TRUE(lib.ok()) << lib.error().text();
    // Lookup goes by the system name, not the file id. The result keeps two owners apart: the file
    // where the number was found and the file whose definition it uses.
    auto r = lib->find_part("S k", "2");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->system->id, "k");
    EXPECT_EQ(r->def_system->id, "t");
    EXPECT_EQ(r->def->points[1].x, 50);
}

namespace {
SubPart sub(std::string name, std::string part, double x, double y, double h) {
    SubPart s;
    s.name = std::move(name);
    s.part = std::move(part);
    s.x = x;
    s.y = y;
    s.heading = h;
    return s;
}
} // namespace

TEST(TrackLibResolve, ComposeJoinsFacingPoints) {
    // b's point 1 comes to lie 0.05 mm from a's point 1, facing it within 0.3 degrees.
    PartDef a = straight(100), b = straight(1);
    const double h = 180.3 * kDegToRadTest;
    // The offset cancels the turn: b's point 1 is (cos h, sin h) from its origin, so it lands on
    // (100.05, 0). Its heading of 180.3 is 0.3 degrees off facing a's 0.
    SubPart s0 = sub("t0", "", 0, 0, 0), s1 = sub("t1", "", 100.05 - std::cos(h), -std::sin(h), 180.3);
    a.positions = {{"straight", {0}}};
    b.positions = {{"straight", {0}}};
    auto c = compose_part(PartKind::Track, {{&s0, &a}, {&s1, &b}});
    ASSERT_TRUE(c.ok()) << c.error();
    // Four points become three, and the joined one no longer accepts a connection. It keeps a's
    // index 1, while b's loose end gets the next free index, 2, so b's road now runs from 2 to 1.
    ASSERT_EQ(c->points.size(), 3u);
    EXPECT_FALSE(c->points[1].connect);
    EXPECT_EQ(c->roads[0].name, "t0.straight");
    EXPECT_EQ(c->roads[1].name, "t1.straight");
    EXPECT_EQ(c->roads[1].a, 2u);
    EXPECT_EQ(c->roads[1].b, 1u);
    // Positions of the same name merge, with road numbers shifted by the roads before them: b's
    // road 0 becomes 1.
    EXPECT_EQ(c->positions, (std::vector<PositionDef>{{"straight", {0, 1}}}));
    EXPECT_EQ(c->compose.size(), 2u);

    // A sub-part turned by 90 degrees moves its points with it.
    PartDef p;
    p.points = {{10, 0, 0, false}};
    SubPart r = sub("r", "", 5, 5, 90);
    auto turned = compose_part(PartKind::Other, {{&r, &p}});
    ASSERT_TRUE(turned.ok());
    // The turn is applied first and the offset second: (10, 0) becomes (0, 10), then (5, 15).
    EXPECT_NEAR(turned->points[0].x, 5, 1e-9);
    EXPECT_NEAR(turned->points[0].y, 15, 1e-9);
    EXPECT_EQ(turned->points[0].heading, 90);

    PartDef broken = straight(10);
    broken.roads[0].b = 7;
    auto bad = compose_part(PartKind::Track, {{&r, &broken}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "sub-part r: road straight refers to a missing point");
}

TEST(TrackLibResolve, ComposedPartsInALibrary) {
    PartDef crossover;
    crossover.kind = PartKind::Crossover;
    crossover.extent = {{{1, 2}}};
    // A bare number means the same file, while "f:1" names the file outright. Both forms lead to
    // the same part here.
    crossover.compose = {sub("a", "1", 0, 0, 0), sub("b", "f:1", 100, 0, 0)};
    auto lib = Library::resolve({sys("f", {entry("1"), entry("X", crossover)})});
    ASSERT_TRUE(lib.ok()) << lib.error().text();
    const PartDef &d = *lib->find_part("S f", "X")->def;
    EXPECT_EQ(d.roads.size(), 2u);
    // Extent is not derived from the sub-parts but carried over from the composed entry.
    EXPECT_EQ(d.extent, crossover.extent);
    EXPECT_FALSE(d.drive || d.trailing || d.switch_ms);

    PartDef nested;
    nested.compose = {sub("c", "X", 0, 0, 0)};
    // Composition goes one level deep. Y is listed before X, so the refusal does not depend on X
    // having been built already.
    EXPECT_EQ(refusal({sys("f", {entry("1"), entry("Y", nested), entry("X", crossover)})}),
              "f: Y: sub-part c is itself composed");
    PartDef missing;
    missing.compose = {sub("c", "nope", 0, 0, 0)};
    EXPECT_EQ(refusal({sys("f", {entry("Y", missing)})}), "f: Y: sub-part c: no part nope");
    PartDef neither;
    neither.compose = {SubPart{}};
    neither.compose[0].name = "n";
    EXPECT_EQ(refusal({sys("f", {entry("Y", neither)})}), "f: Y: sub-part n: needs exactly one of part and def");
    // The composed result is still checked by the rules of its kind, so joining the sub-parts does
    // not excuse a double slip from having a drive.
    PartDef slip = crossover;
    slip.kind = PartKind::DoubleSlip;
    EXPECT_EQ(refusal({sys("f", {entry("1"), entry("X", slip)})}), "f: X: double slip without drive");
}

TEST(TrackLibResolve, ErrorForms) {
    // The plain text passes quotes and line breaks through unchanged, while the diagnostic form
    // escapes them and so stays on one line.
    LibraryError e{"a\"b", "line\nbreak"};
    EXPECT_EQ(e.text(), "a\"b: line\nbreak");
    EXPECT_EQ(e.diagnostic(), R"(Invalid { file: "a\"b", msg: "line\nbreak" })");
}

TEST(TrackLibResolve, TemplatesExpandWithDefaults) {
    auto parse = [](const char *t) { return cv::json::parse(t).value(); };
    PartEntry p;
    p.part_no = "flexi";
    // The limits are 10 and 500, and 50 is the default that fills in for "$len" when no value is
    // given.
    p.params = {ParamDef{"len", 10, 500, 50, "mm", ""}};
    p.template_value = parse(R"({"kind": "track", "points": [{"x": 0, "y": 0, "heading": 180, "connect": true},
        {"x": "$len", "y": 0, "heading": 0, "connect": true}],
        "roads": [["s", 0, 1, [{"straight": {"len": "$len"}}]]]})");
    p.def = straight(7); // replaced by the expansion
    auto lib = Library::resolve({sys("f", {p})});
    ASSERT_TRUE(lib.ok()) << lib.error().text();
    EXPECT_EQ(lib->find_part("S f", "flexi")->def->points[1].x, 50);

    // Here "$len" stands where a point index belongs. Parameters are put in as floating point
    // numbers, so even the whole value 50 is refused as an index.
    p.template_value = parse(R"({"kind": "track", "roads": [["s", "$len", 0, []]]})");
    std::string text = refusal({sys("f", {p})});
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test; the text may go on after it.
    EXPECT_EQ(text.rfind("f: flexi: template: invalid type: floating point `50.0`, expected usize", 0), 0u) << text;
}
