// Libraries converted into system files: system records, part repair and
// its notes, mirrored twins, shared parts, derived systems, the names and
// positions of converted parts, and catalogue parts drawn as RailModeller
// draws them converting back to themselves.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "cv/testing/rm_writer.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/part_check.hpp"
#include "cv/tracklib/rm_convert.hpp"

using namespace cv;
using namespace cv::tracklib;
using namespace cv::tracklib::rmlib;
using namespace cv::tracklib::rmlib::test;

namespace {

// Converts drawn track libraries into system files and compares the records, the definitions and
// the notes. Helpers build records from straight and arc elements, and one conversion call takes a
// list of libraries because parts can be shared between them or derived from one another. Findings
// come out in two places: a note on the part entry itself and a list of notes for the whole
// conversion, and the tests pin down which finding goes where. The last test runs the other way
// round first, drawing catalogue parts and converting those drawings back.
Pose at(double x, double y, double h) {
    return Pose{{x, y}, h};
}

// What a part gets when its drawing cannot be used: the entry stays in the file under its number,
// with no points or roads.
PartDef empty_def() {
    PartDef d;
    d.kind = PartKind::Other;
    return d;
}

// The German name is the same for all described records, so a description seen in the results must
// come from the English one. An empty description leaves both names out.
RmPart record(std::string number, std::string description, std::vector<RmElement> elements,
              std::string library = "Maerklin H0 C") {
    RmPart p;
    p.number = std::move(number);
    p.maker = "Märklin";
    p.library_name = std::move(library);
    if (!description.empty())
        p.properties = {{"name#de", "Gleis"}, {"name#en", std::move(description)}};
    p.elements = std::move(elements);
    return p;
}

// Both elements start at the same pose, which makes that end the shared point of the turnout. A
// negative sweep bends to the left and a positive one to the right.
std::vector<RmElement> turnout(double sweep) {
    return {straight_element(at(0, 0, 0), 188.3), arc_element(at(0, 0, 0), 437.5, sweep)};
}

// With both end flags off, the drawing does not resolve into a track piece. The tests use it
// wherever a part has to fail.
std::vector<RmElement> loose_rail() {
    return {straight_element(at(0, 0, 0), 50, false, false)};
}

// The pointer leads into the system's own list, so it is valid as long as that list is neither
// changed nor destroyed.
const PartEntry *entry(const SystemFile &s, std::string_view part_no) {
    for (const PartEntry &e : s.parts)
        if (e.part_no == part_no)
            return &e;
    return nullptr;
}

// Roads alike by their end positions and segments, whatever their names and
// the numbering of the points.
::testing::AssertionResult same_roads(const PartDef &got, const PartDef &want) {
    if (got.kind != want.kind || got.roads.size() != want.roads.size())
        return ::testing::AssertionFailure() << "kind or road count differs";
    // Converted positions pass through rotations and sums, so they are compared to within 0.01
    // rather than exactly.
    auto near = [](double a, double b) { return std::fabs(a - b) < 0.01; };
    // Roads are paired by index, so their order still counts, and so does the direction of a road,
    // because its start is compared with the other's start.
    for (std::size_t i = 0; i < got.roads.size(); ++i) {
        const Road &g = got.roads[i], &w = want.roads[i];
        for (auto [pg, pw] : {std::pair{g.a, w.a}, std::pair{g.b, w.b}}) {
            const PointDef &x = got.points[pg], &y = want.points[pw];
            // The difference of the headings is normalised first, so 360 and 0 count as equal.
            if (!near(x.x, y.x) || !near(x.y, y.y) ||
                !near(normalize_deg(x.heading - y.heading), 0) || x.connect != y.connect)
                return ::testing::AssertionFailure() << "road " << i << " ends elsewhere";
        }
        // Wrapping a single road in an otherwise default part lets the geometry comparison of
        // whole parts be reused. Name and point indexes are made equal first, since the ends were
        // compared above and just the segments are left to judge.
        PartDef a, b;
        a.roads = {g};
        b.roads = {w};
        a.roads[0].name = b.roads[0].name;
        a.roads[0].a = a.roads[0].b = b.roads[0].a = b.roads[0].b = 0;
        if (!a.same_geometry(b))
            return ::testing::AssertionFailure() << "road " << i << " has other segments";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(RmConvert, SystemRecords) {
    // The second and third names differ by a trailing space alone, yet they get different ids.
    // Known libraries are therefore matched by their exact stored name, before any trimming.
    const std::vector<RmLibrary> libs{
        library_of({record("1", "A", turnout(24.3), "Maerklin H0 C")}),
        library_of({record("1", "A", turnout(24.3), "Peco 00-9 Setrack ")}),
        library_of({record("1", "A", turnout(24.3), "Peco 00-9 Setrack")}),
        library_of({record("1", "A", turnout(24.3), " My Träck!")}),
        library_of({record("1", "A", turnout(24.3), " my träck?")}),
        library_of({}),
        // No-break spaces around the number and the name, as the library's
        // look-ups trim them.
        library_of({record("\u00a0"
                           "24611\u2003",
                           "\u00a0Left\u00a0", turnout(24.3), "\u00a0Trix H0 C")}),
    };
    const Conversion c = convert_libraries(libs);
    ASSERT_EQ(c.systems.size(), libs.size());
    struct Want {
        std::string id, system, profile;
        int rails;
    };
    // The system name is trimmed but a made-up id is not: the leading space, the ä and the
    // exclamation mark turn into dashes, giving "-my-tr-ck-". The next library ends up with the
    // same id, which the conversion lets stand. The last name begins with a no-break space, so it
    // also misses the known names and gets a made-up id.
    const Want want[] = {
        {"maerklin-h0-c", "Maerklin H0 C", "maerklin-c", 3},
        {"peco-009-setrack", "Peco 00-9 Setrack", "peco-009-setrack", 2},
        {"peco-00-9-setrack", "Peco 00-9 Setrack", "peco-00-9-setrack", 2},
        {"-my-tr-ck-", "My Träck!", "-my-tr-ck-", 2},
        {"-my-tr-ck-", "my träck?", "-my-tr-ck-", 2},
        {"", "", "", 2},
        {"-trix-h0-c", "Trix H0 C", "-trix-h0-c", 2},
    };
    // Results are matched by position, because two of the systems share an id. An empty library
    // still yields a record, which keeps the positions in step.
    for (std::size_t i = 0; i < libs.size(); ++i) {
        const SystemFile &s = c.systems[i];
        EXPECT_EQ(s.id, want[i].id);
        EXPECT_EQ(s.system, want[i].system);
        EXPECT_EQ(s.profile, want[i].profile);
        EXPECT_EQ(s.rails, want[i].rails);
        EXPECT_EQ(s.format_version, 1u);
    }
    const SystemFile &m = c.systems[0];
    EXPECT_EQ(m.manufacturer, "Märklin");
    EXPECT_EQ(m.gauge_mm, 16.5);
    EXPECT_EQ(m.bed_mm, 40);
    EXPECT_EQ(m.scale, "H0");
    // Without parts there is no record to take a maker or a name from, so those fields stay empty.
    EXPECT_TRUE(c.systems[5].parts.empty());
    EXPECT_EQ(c.systems[5].manufacturer, "");
    EXPECT_EQ(c.systems[6].parts.at(0).part_no, "24611");
    EXPECT_EQ(c.systems[6].parts.at(0).description, "Left");
}

TEST(RmConvert, PartLoopNotes) {
    RmElement decoration = straight_element(at(0, 0, 0), 10);
    // Width 0 marks the element as decoration, so a part made of nothing else has no track to
    // convert.
    decoration.track_width = 0;
    // Two straights diverging by a hair: the second one's road ends
    // 1.49 mm or 1.6 mm from its point, measured along the first's heading.
    auto splayed = [](double miss) {
        // Two lines of equal length at angle a end 2 * len * sin(a / 2) apart, and this solves
        // that for the length. A miss of 1.49 mm at 0.04 degrees needs about 2134 mm.
        const double angle = 0.04;
        const double len = miss / (2 * std::sin(angle / 2 * kDegToRad));
        return std::vector<RmElement>{straight_element(at(0, 0, 0), len),
                                      straight_element(at(0, 0, angle), len)};
    };
    RmElement zero_radius = arc_element(at(0, 0, 0), 0, 30);
    // The order of the records matters, since entries and notes come out in the same order. The
    // first and last records have the same number once trimmed, so the later one is the duplicate.
    const RmLibrary lib = library_of({
        record(" 24611 ", "Left turnout", turnout(-24.3)),
        record("", "no number", turnout(24.3)),
        record("20611", "dropped in the C system", turnout(24.3)),
        record("2061", "kept", turnout(24.3)),
        record("99", "only decoration", {decoration}),
        record("98", "moved", splayed(1.49)),
        record("97", "too far", splayed(1.6)),
        record("96", "loose", loose_rail()),
        record("95", "zero radius", {zero_radius}),
        record("24611 ", "Right turnout", turnout(24.3)),
    });
    const Conversion c = convert_libraries({lib});
    const SystemFile &s = c.systems[0];
    std::vector<std::string> numbers;
    for (const PartEntry &e : s.parts)
        numbers.push_back(e.part_no);
    // The record without a number and 20611 vanish without a note. 2061 stays, so the rule that
    // drops 20611 does not go by the first digits alone.
    EXPECT_EQ(numbers, (std::vector<std::string>{"24611", "2061", "98", "97", "96", "95"}));
    EXPECT_EQ(entry(s, "24611")->description, "Left turnout");
    EXPECT_EQ(entry(s, "24611")->note, "");
    const PartEntry &moved = *entry(s, "98");
    EXPECT_EQ(moved.def->kind, PartKind::Turnout);
    EXPECT_EQ(moved.note, "end point moved 1.49 mm onto where its road ends");
    // Moving the point is what makes the part valid: a gap of 1.49 mm is far beyond the 0.1 mm
    // that the part check allows.
    EXPECT_FALSE(check_part(*moved.def));
    const PartEntry &far = *entry(s, "97");
    // At 1.6 mm the point is not moved. The definition is replaced by the empty one, so
    // inconsistent geometry does not reach the system file.
    EXPECT_EQ(*far.def, empty_def());
    EXPECT_TRUE(
        far.note.starts_with("the source geometry is inconsistent (road diverging ends 1.6"));
    EXPECT_TRUE(far.note.ends_with("); needs a manual definition"));
    EXPECT_EQ(entry(s, "96")->note,
              "the drawing does not resolve into a track piece (2 points, 1 roads: segments "
              "that do not meet); needs a manual definition");
    EXPECT_EQ(entry(s, "95")->note, "the drawing has arcs of radius 0; needs a manual definition");
    EXPECT_EQ(*entry(s, "95")->def, empty_def());
    // Parts left out or not classified are listed here in record order. The repaired 98 is absent,
    // as its note stands on the entry alone.
    const std::vector<std::string> notes{
        "maerklin-h0-c: 99 skipped: no track segments (only decoration)",
        "maerklin-h0-c: 97 not classified (too far) " + far.note,
        "maerklin-h0-c: 96 not classified (loose) " + entry(s, "96")->note,
        "maerklin-h0-c: 95 not classified (zero radius) the drawing has arcs of radius 0; needs a "
        "manual definition",
        "maerklin-h0-c: 24611 skipped: number listed twice (Right turnout)",
    };
    EXPECT_EQ(c.notes, notes);
}

TEST(RmConvert, MirrorImageOfTheTwin) {
    // In both pairs the broken drawing comes before its twin, so the mirroring cannot rely on the
    // twin having been converted already. The descriptions of a pair differ in the side word
    // alone, in English or in German.
    const RmLibrary lib = library_of({
        record("24611", "Left turnout R437.5", loose_rail()),
        record("24612", "Right turnout R437.5", turnout(24.3)),
        record("24613", "Weiche links, 24°", loose_rail()),
        record("24614", "Weiche rechts, 24°", turnout(24.3)),
        record("24615", "Leftish turnout", loose_rail()),
        record("24616", "Rightish turnout", turnout(24.3)),
    });
    const Conversion c = convert_libraries({lib});
    const SystemFile &s = c.systems[0];
    for (auto [mirror, twin] : {std::pair{"24611", "24612"}, std::pair{"24613", "24614"}}) {
        const PartEntry &m = *entry(s, mirror);
        const PartDef &t = *entry(s, twin)->def;
        ASSERT_EQ(m.def->kind, PartKind::Turnout) << mirror;
        EXPECT_EQ(m.note, std::string("mirror image of ") + twin +
                              " (this one's drawing does not resolve)");
        ASSERT_EQ(m.def->points.size(), t.points.size());
        for (std::size_t i = 0; i < t.points.size(); ++i) {
            EXPECT_EQ(m.def->points[i].x, t.points[i].x);
            // A mirror image negates y and keeps x. Zero is treated apart because negating it
            // gives -0, which compares equal to 0 and would slip through this line; the sign test
            // below catches it.
            EXPECT_EQ(m.def->points[i].y, t.points[i].y == 0 ? 0 : -t.points[i].y);
            EXPECT_FALSE(m.def->points[i].y == 0 && std::signbit(m.def->points[i].y)); // never -0
        }
        // Road 1 is the diverging one, and its sweep changes sign with the side.
        EXPECT_EQ(std::get<SegArc>(m.def->roads[1].segs[0]).sweep_deg, -24.3);
    }
    // "Leftish" is no side word: that part stays unresolved, with its note.
    EXPECT_EQ(entry(s, "24615")->def->kind, PartKind::Other);
    // The two mirrored parts are missing from this list, so a drawing that a twin can replace is
    // not reported as unclassified.
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_TRUE(c.notes[0].starts_with("maerklin-h0-c: 24615 not classified (Leftish turnout)"));
}

TEST(RmConvert, SharedPartsAndDerivedSystems) {
    // The first two libraries share 24922 and the last two share 62922. The third also has numbers
    // that match the first library's once 62 is replaced by 24, such as 62611 and 24611.
    const std::vector<RmLibrary> libs{
        library_of({record("24922", "Transition C-K", turnout(24.3), "Maerklin H0 C"),
                    record("24611", "Left", turnout(-24.3), "Maerklin H0 C"),
                    record("24612", "Right", turnout(24.3), "Maerklin H0 C")}),
        library_of({record("24922", "Transition C-K", turnout(24.3), "Maerklin H0 K"),
                    record("62922", "Transition", turnout(24.3), "Maerklin H0 K")}),
        library_of({record("62922", "Transition", turnout(24.3), "Trix H0 C"),
                    record("62611", "Left", turnout(-24.3), "Trix H0 C"),
                    record("62612", "Right", turnout(20), "Trix H0 C"),
                    record("62700", "Own", turnout(20), "Trix H0 C")}),
    };
    const Conversion c = convert_libraries(libs);
    const SystemFile &mc = c.systems[0], &mk = c.systems[1], &trix = c.systems[2];
    const PartEntry &home = *entry(mc, "24922");
    ASSERT_TRUE(home.def);
    // The shared part is defined once, in its home file, and lists the profiles it joins. The
    // other file holds just a link to it.
    EXPECT_EQ(home.def->transition, (std::vector<std::string>{"maerklin-c", "maerklin-k"}));
    const PartEntry &other = *entry(mk, "24922");
    EXPECT_FALSE(other.def);
    EXPECT_EQ(other.same_as, "maerklin-h0-c:24922");
    EXPECT_EQ(other.note, "");

    EXPECT_EQ(trix.based_on, "maerklin-h0-c");
    EXPECT_FALSE(mk.based_on);
    // Its geometry equals that of its counterpart 24611, so a link replaces the definition.
    const PartEntry &same = *entry(trix, "62611");
    EXPECT_FALSE(same.def);
    EXPECT_EQ(same.same_as, "maerklin-h0-c:24611");
    // Here the sweep is 20 instead of the counterpart's 24.3, so the part keeps its own definition
    // and a note says so. 62700 has no counterpart at all and is kept without a note.
    EXPECT_TRUE(entry(trix, "62612")->def);
    EXPECT_TRUE(entry(trix, "62922")->def); // its own transition part
    EXPECT_EQ(entry(trix, "62922")->def->transition,
              (std::vector<std::string>{"trix-c", "fleischmann-profi"}));
    // The note on the shared part comes before the one on the derived system.
    const std::vector<std::string> notes{
        "62922 is in maerklin-h0-k, trix-h0-c with no home file; kept in each",
        "trix-h0-c: 62612 differs from maerklin-h0-c:24612; kept its own definition",
    };
    EXPECT_EQ(c.notes, notes);
}

TEST(RmConvert, NamesAndPositionsByKind) {
    // The roads start without names and all run from point 0 to point 0, so names and positions
    // can come from the kind and the segments alone.
    auto def_with = [](PartKind kind, std::vector<std::vector<Seg>> roads) {
        PartDef d;
        d.kind = kind;
        for (auto &segs : roads)
            d.roads.push_back({"", 0, 0, std::move(segs), std::nullopt});
        d.derive_positions();
        return d;
    };
    const Seg s = SegStraight{100};
    const Seg l = SegArc{400, -20};
    const Seg r = SegArc{400, 20};
    struct Case {
        std::string what;
        PartDef def;
        std::vector<std::string> names;
        std::vector<PositionDef> positions;
    };
    // In the three-way turnout the names follow the way the roads bend, and the positions come out
    // as straight, left, right whatever the road order. In the curved turnout neither road is
    // wholly straight, yet one must take that name, and it is the one that begins with a straight.
    // A slip needs two straight roads to be recognised; with one, its roads are just numbered and
    // it gets no positions.
    const Case cases[] = {
        {"buffer", def_with(PartKind::Buffer, {{s}}), {"track"}, {}},
        {"three-way",
         def_with(PartKind::Turnout, {{r}, {s, s}, {s, l}}),
         {"right", "straight", "left"},
         {{"straight", {1}}, {"left", {2}}, {"right", {0}}}},
        {"curved turnout",
         def_with(PartKind::Turnout, {{s, r}, {r}}),
         {"straight", "diverging"},
         {{"straight", {0}}, {"turnout", {1}}}},
        {"crossing", def_with(PartKind::Crossing, {{s}, {s}}), {"track1", "track2"}, {}},
        {"single slip",
         def_with(PartKind::SingleSlip, {{s}, {s, r, s}, {s}}),
         {"straight1", "curve1", "straight2"},
         {{"crossing", {0, 2}}, {"turn", {1}}}},
        {"double slip",
         def_with(PartKind::DoubleSlip, {{s}, {s}, {s, l, s}, {s, r, s}}),
         {"straight1", "straight2", "curve1", "curve2"},
         {{"crossing", {0, 1}}, {"turn", {2, 3}}}},
        {"slip without two straights",
         def_with(PartKind::SingleSlip, {{r}, {s}, {l}}),
         {"road1", "road2", "road3"},
         {}},
        {"transfer table", def_with(PartKind::TransferTable, {{s}, {s}}), {"road1", "road2"}, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> names;
        for (const Road &road : c.def.roads)
            names.push_back(road.name);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(c.def.positions, c.positions) << c.what;
    }
    // Index 5 is the double slip, so inserting a case before it means changing this number. The
    // single drive goes with its two positions, crossing and turn, of two roads each.
    EXPECT_EQ(cases[5].def.drive, SlipDrive::Single);
}

TEST(RmConvert, CatalogueDrawingsConvertBack) {
    struct Case {
        std::string part_no;
        std::string description;
        Pose at; // where the drawing lies; only turnouts may be turned
    };
    // The turnout is both moved and turned, so it matches again only if the conversion brings the
    // drawing back to the catalogue's own origin and heading. The other three are just moved.
    const Case cases[] = {
        {"24611", "Left turnout R437.5 24.3°", at(310, -45, 127)},
        {"24624", "Double slip 24.3°", at(-20, 15, 0)},
        {"24130", "Curve R360 30°", at(3, 4, 0)},
        {"74861", "Turntable 263 mm, 30 tracks", at(500, 500, 0)},
    };
    std::vector<RmPart> records;
    for (const Case &c : cases)
        records.push_back(
            record(c.part_no, c.description, drawing_of(catalogue_part(c.part_no), c.at)));
    const Conversion conv = convert_libraries({library_of(records)});
    const SystemFile &s = conv.systems[0];
    // GoogleTest evaluates the streamed message on failure alone, so front() is not called on an
    // empty list. The same holds for the dereferenced check result in the loop.
    EXPECT_TRUE(conv.notes.empty()) << conv.notes.front();
    ASSERT_EQ(s.parts.size(), 4u);
    for (const PartEntry &e : s.parts) {
        const PartDef &want = catalogue_part(e.part_no);
        ASSERT_TRUE(e.def) << e.part_no;
        EXPECT_FALSE(check_part(*e.def)) << e.part_no << ": " << *check_part(*e.def);
        // These two kinds must match the catalogue outright, including positions and drive. The
        // curve and the turntable are compared road by road instead, which ignores names and point
        // numbers.
        if (e.def->kind == PartKind::Turnout || e.def->kind == PartKind::DoubleSlip) {
            EXPECT_TRUE(e.def->same_geometry(want)) << e.part_no << "\n"
                                                    << json::to_text(*e.def, false);
            EXPECT_EQ(e.def->positions, want.positions) << e.part_no;
            EXPECT_EQ(e.def->drive, want.drive) << e.part_no;
        } else {
            EXPECT_TRUE(same_roads(*e.def, want)) << e.part_no << "\n"
                                                  << json::to_text(*e.def, false);
        }
    }
    // The catalogue part comes back although its drawn curves turned by 37.78 degrees rather than
    // the crossing's 24.3. The repair is recorded on the entry, while the conversion's own list
    // stays empty as checked above.
    EXPECT_EQ(entry(s, "24624")->note, "curves rebuilt to turn through the crossing angle, tangent "
                                       "to both tracks (they turned 37.78°)");
}
