/*
 * Puts questions by name to small layouts and checks the JSON that comes back, calling a few of
 * the helpers behind the answers directly. Most tests go through ask, which supplies the global
 * track library, the extensions and an empty trains file, so that only the layout and the
 * arguments vary. Many expectations compare two answers, or an answer with the library's own data,
 * rather than fixed values. A recurring rule is that arguments of the wrong kind leave the answer
 * as it would be without them.
 */
#include "cv/edit/queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "session_fixtures.hpp"
#include "cv/testing/shared_address.hpp"

namespace cv::edit {
namespace {

using test::args;

json::Value ask(const Layout &l, std::string_view name, const json::Value &a = json::Value(nullptr)) {
    // Built on the first call and shared by the later ones, since no test changes it.
    static const Extensions ext = Extensions::make();
    // The trains file is empty, so the problems in an answer come from the layout alone. A test
    // that needs trains has to call query itself.
    return query(l, TrainsFile{}, tracklib::Library::global(), ext, name, a);
}

// Eight open ends (four loose pieces) and one lone node the graph check reports.
Layout scattered() {
    Layout l;
    for (int i = 0; i < 4; ++i) {
        std::string k = std::to_string(i);
        l.nodes.push_back(test::node("a" + k, 0, 100.0 * i));
        l.nodes.push_back(test::node("b" + k, 100, 100.0 * i));
        // The nodes are looked up by index after both have been added; a reference taken between
        // the two additions could be left dangling when the list grows.
        l.edges.push_back(test::straight("e" + k, l.nodes[2 * i], l.nodes[2 * i + 1], i));
        l.track_ends.push_back({"a" + k, false});
        l.track_ends.push_back({"b" + k, false});
    }
    // No edge names this node, which is what the graph check finds fault with.
    l.nodes.push_back(test::node("lone", 900, 900));
    return l;
}

TEST(PlanQuery, LimitCutsTheListsButNotTheCounts) {
    Layout l = scattered();
    auto full = ask(l, "plan");
    std::uint64_t problems = full.find("problem_count")->as_uint();
    // Without a problem in the plan, the comparison under limit 0 would hold even if the count
    // were cut along with the list.
    ASSERT_GT(problems, 0u);
    EXPECT_EQ(full.find("open_end_count")->as_uint(), 8u);
    EXPECT_EQ(full.find("open_ends")->as_array().size(), 8u);

    auto none = ask(l, "plan", args(R"({"limit": 0})"));
    EXPECT_TRUE(none.find("open_ends")->as_array().empty());
    EXPECT_TRUE(none.find("problems")->as_array().empty());
    EXPECT_EQ(none.find("open_end_count")->as_uint(), 8u);
    EXPECT_EQ(none.find("problem_count")->as_uint(), problems);

    EXPECT_EQ(ask(l, "plan", args(R"({"limit": 3})")).find("open_ends")->as_array().size(), 3u);
    // A negative number, a fraction, a string and arguments that are no object all fall back to
    // the default limit. The whole answers are compared, so nothing else may change either.
    for (const char *bad : {R"({"limit": -5})", R"({"limit": 2.5})", R"({"limit": "3"})", "[3]"})
        EXPECT_EQ(ask(l, "plan", args(bad)), full) << bad; // 60 is more than there is
}

TEST(PlanQuery, SystemsLevelsBoardsAndLimits) {
    Layout l = test::chain(3);
    // One edge each on aux and Main, while the third keeps its empty layer, which the plan reports
    // as (none).
    l.edges[0].layer = "aux";
    l.edges[1].layer = "Main";
    // With both heights of its only edge not a number, Main has no lowest or highest z, and the
    // answer holds null for them.
    l.edges[1].height_b = std::nan("");
    l.edges[1].height_a = std::nan("");
    l.boards.push_back(Board::rectangle("empty", 0, 0));
    // A board without an outline has no size to report and is left out, so only B is expected.
    l.boards.back().outline.clear();
    l.boards.push_back(Board::rectangle("B", 600, 400));
    auto p = ask(l, "plan");
    EXPECT_EQ(*p.find("systems"), args(R"(["Maerklin H0 C"])"));
    // The order counts, as this is an array: the edge without a layer first, then capitals before
    // small letters.
    const char *levels = R"j([{"edges": 1, "level": "(none)", "z_max": 0.0, "z_min": 0.0},
        {"edges": 1, "level": "Main", "z_max": null, "z_min": null},
        {"edges": 1, "level": "aux", "z_max": 0.0, "z_min": 0.0}])j";
    EXPECT_EQ(*p.find("levels"), args(levels));
    const auto &boards = p.find("boards")->as_array();
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].find("name")->as_string(), "B");
    EXPECT_EQ(boards[0].find("width_mm")->to_double(), 600);
    EXPECT_EQ(p.find("pieces")->as_uint(), 3u);
    EXPECT_EQ(p.find("limits")->find("min_radius_mm")->to_double(), l.settings.limits().min_radius_mm);
}

TEST(PlanQuery, SystemsAreTheOnesInUse) {
    const auto &lib = tracklib::Library::global();
    const tracklib::SystemFile *other = nullptr;
    // Takes the last system that qualifies, as the loop runs on after a match. Systems without
    // parts are passed over because the test needs a part number from the one it picks.
    for (const auto &sys : lib.systems())
        if (sys.system != "Maerklin H0 C" && !sys.parts.empty())
            other = &sys;
    ASSERT_NE(other, nullptr);
    Layout l = test::chain(1);
    l.edges[0].source.part_no = other->parts.front().part_no;
    // The expected names come from systems_used rather than from the chosen system alone, because
    // a part number may occur in more than one system.
    auto used = systems_used(l, lib);
    ASSERT_FALSE(used.empty());
    json::Array want;
    for (const auto &s : used)
        want.emplace_back(s);
    EXPECT_EQ(*ask(l, "plan").find("systems"), json::Value(want));
    // Shows that the answer follows the part laid and is not simply the system the chain is
    // normally built from.
    EXPECT_NE(used, std::vector<std::string>{"Maerklin H0 C"});
}

TEST(PiecesQuery, DefaultsTo300) {
    Layout l = test::chain(500);
    // The chain has 500 pieces, so the default limit really cuts the list.
    EXPECT_EQ(ask(l, "pieces").find("pieces")->as_array().size(), 300u);
    // The level is the edge's own empty string here, not the (none) that the plan's list of levels
    // uses.
    const char *second = R"({"edge": "e2", "geometry": "straight", "length_mm": 100.0,
        "level": "", "part_no": "24188", "z_a": 0.0, "z_b": 0.0})";
    EXPECT_EQ(ask(l, "pieces", args(R"({"limit": 2})")).find("pieces")->as_array()[1], args(second));
}

TEST(PieceCount, CountsPiecesNotEdges) {
    Layout l = test::chain(4);
    // The edges share an index and count once. The two flex edges below keep different indexes but
    // have ids that differ only after the dot, flex3.1 and flex3.2, and count once too: four
    // edges, two pieces.
    l.edges[1].source.index = l.edges[0].source.index; // two edges of one piece
    l.edges[2].source.part_no = "flex";
    l.edges[2].id = "flex3.1";
    l.edges[3].source.part_no = "flex";
    l.edges[3].id = "flex3.2";
    EXPECT_EQ(ask(l, "plan").find("pieces")->as_uint(), 2u);
    // Only the edges named are counted, and an id that no edge has adds nothing: e1 and e2 are one
    // piece.
    EXPECT_EQ(piece_count(l, std::set<std::string>{"e1", "e2", "nothing"}), 1u);
    // An empty set means no edges and gives 0; leaving the set out, as further down, counts the
    // whole layout.
    EXPECT_EQ(piece_count(l, std::set<std::string>{}), 0u);
    // Two imported plans with the same index are two pieces.
    Layout two = test::chain(2);
    // The plan's name is part of what identifies a piece, so equal indexes from plans a and b stay
    // apart.
    two.edges[0].source.plan = "a";
    two.edges[1].source.plan = "b";
    two.edges[1].source.index = two.edges[0].source.index;
    EXPECT_EQ(piece_count(two), 2u);
    // An id twice counts as its first edge: the other's piece is none a lookup finds.
    Layout three = test::chain(3);
    EXPECT_EQ(piece_count(three), 3u);
    three.edges[2].id = three.edges[1].id;
    EXPECT_EQ(piece_count(three), 2u);
}

TEST(RunsQuery, LoopsAndMissingNodes) {
    Layout l = test::chain(3);
    // Three pieces in a row have four nodes, so index 3 is the far end, and its height must come
    // back as the run's z_end.
    l.nodes[3].pos.z = 7;
    auto runs = ask(l, "runs").find("runs")->as_array();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].find("first_edge")->as_string(), "e1");
    EXPECT_EQ(runs[0].find("pieces")->as_uint(), 3u);
    // Three pieces of 100 mm each.
    EXPECT_EQ(runs[0].find("length_mm")->to_double(), 300);
    EXPECT_EQ(runs[0].find("z_end")->to_double(), 7);
    EXPECT_FALSE(runs[0].find("loop")->as_bool());

    Layout gone = test::chain(1);
    // The edge still names its end nodes, but they are gone. The run is listed all the same, with
    // null for the heights that cannot be looked up.
    gone.nodes.clear();
    auto r = ask(gone, "runs").find("runs")->as_array();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].find("z_start")->is_null());
    EXPECT_TRUE(r[0].find("z_end")->is_null());
}

TEST(Queries, UnknownNamesAndArgumentsOfTheWrongKind) {
    Layout l = test::chain(1);
    const char *err = "unknown query {}: plan, library, parts, problems, open_ends, runs, pieces";
    // Names must match exactly, capitals included. The empty name is unknown too and leaves a gap
    // in the text: "unknown query : plan, library" and so on.
    for (const char *name : {"Plan", "plans", ""}) {
        std::string text = err;
        text.replace(text.find("{}"), 2, name);
        EXPECT_EQ(ask(l, name), json::Value(json::make_object({{"error", json::Value(text)}})));
    }
    EXPECT_EQ(ask(l, "substructure", args(R"({"pdf": 7, "svg": true})")), ask(l, "substructure"));
    // A bare string that happens to spell an argument's name is no object, so it sets no limit.
    EXPECT_EQ(ask(l, "pieces", args(R"("limit")")), ask(l, "pieces"));
    EXPECT_EQ(ask(l, "open_ends"), ask(l, "open_ends", args("[1, 2]")));
    EXPECT_EQ(*ask(l, "problems").find("problems"), *ask(l, "plan").find("problems"));
}

// A client's `check` asks "problems": the trains file's findings are there,
// as in the plan's own list.
TEST(Queries, ProblemsHoldTheTrainsFilesFindings) {
    static const Extensions ext = Extensions::make();
    const Layout l = test::chain(1);
    const TrainsFile t = cv::test::locos_sharing_address();
    // Calls query directly to pass the trains file. The list is returned as a copy, because the
    // answer it is taken from is a temporary that ends with the statement.
    const auto problems = [&](std::string_view name) {
        return *query(l, t, tracklib::Library::global(), ext, name, json::Value(nullptr))
                    .find("problems");
    };
    const json::Value listed = problems("problems");
    ASSERT_TRUE(listed.is_array());
    const auto &a = listed.as_array();
    // Looks for the one finding among any others, since the layout may add findings of its own.
    EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](const json::Value &p) {
        return p.find("message")->as_string() ==
               "loco1 and loco2 share address 3: one throttle drives both";
    })) << json::to_string(listed, false);
    EXPECT_EQ(listed, problems("plan"));
}

TEST(LibraryQuery, SystemsSearchAndKinds) {
    Layout l;
    const auto &lib = tracklib::Library::global();
    auto systems = ask(l, "library");
    EXPECT_EQ(systems.find("systems")->as_array().size(), lib.systems().size());
    // A search of nothing but spaces counts as no search and lists the systems.
    EXPECT_EQ(ask(l, "library", args(R"({"query": "  "})")), systems);
    // A system the library does not have is said to be so, with the names
    // it has nearest, not answered with an empty list.
    auto unknown = ask(l, "library", args(R"({"system": "Maerklin C", "query": "24188"})"));
    ASSERT_NE(unknown.find("error"), nullptr);
    EXPECT_EQ(unknown.find("error")->as_string(),
              "no track system \"Maerklin C\"; the nearest: Maerklin H0 C, Maerklin Z, Maerklin H0 K");

    auto turnouts = ask(l, "library", args(R"({"kind": "turnout"})"));
    // The loop below would pass without checking anything if no turnout were found.
    ASSERT_GT(turnouts.find("count")->as_uint(), 0u);
    for (const auto &p : turnouts.find("parts")->as_array()) {
        EXPECT_EQ(p.find("kind")->as_string(), "turnout");
        ASSERT_NE(p.find("roads"), nullptr);
        for (const auto &r : p.find("roads")->as_array()) {
            double h = r.find("end_heading")->to_double();
            // Headings come in the half-open range: 180 is allowed, and -180 has to be given as
            // 180.
            EXPECT_TRUE(h > -180 && h <= 180) << h;
        }
    }
    // A broad search counts every match but lists 200.
    auto tracks = ask(l, "library", args(R"({"kind": "track"})"));
    // There must be more than 200 matches, or the next line could not show that the list is cut
    // while the count is not.
    ASSERT_GT(tracks.find("count")->as_uint(), 200u);
    EXPECT_EQ(tracks.find("parts")->as_array().size(), 200u);

    // Words match number and description together, in any order and case.
    const auto &sys = lib.systems().front();
    const auto &part = sys.parts.front();
    // The description goes before the number and everything is put in capitals, so neither the
    // order nor the case is that of the library.
    std::string q = part.description + " " + part.part_no;
    for (auto &c : q)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    json::Value a(json::make_object({{"system", json::Value(sys.system)}, {"query", json::Value(q)}}));
    auto found = ask(l, "library", a);
    // Other parts may hold the same words, so the count may be higher, but the part itself must
    // come first.
    ASSERT_GE(found.find("count")->as_uint(), 1u) << q;
    EXPECT_EQ(found.find("parts")->as_array()[0].find("part_no")->as_string(), part.part_no);
}

// Checks the first arc it comes to in the library and returns. Reaching the end means that no part
// had a radius, which fails the test instead of letting it pass with nothing checked.
TEST(LibraryQuery, DescribesArcs) {
    const auto &lib = tracklib::Library::global();
    for (const auto &sys : lib.systems()) {
        for (const auto &p : sys.parts) {
            auto d = describe_part(lib, sys.system, p.part_no);
            if (!d || !d->find("radius_mm"))
                continue;
            double r = d->find("radius_mm")->to_double();
            double a = d->find("angle_deg")->to_double();
            EXPECT_GE(a, 0);
            // The comparison is exact, so the factors stand in a fixed order: degrees to radians
            // first, then the radius. Another order could round differently in the last digit.
            EXPECT_EQ(d->find("length_mm")->to_double(), a * 0.017453292519943295 * r);
            return;
        }
    }
    FAIL() << "no arc in the library";
}

} // namespace
} // namespace cv::edit

namespace cv::edit {
namespace {

TEST(PartsQuery, RowsAndReferenceDifferences) {
    Layout l = test::chain(3);
    l.settings.inventory = "../../etc/passwd"; // not a plain name: an empty inventory
    // The layout has no reference list yet, so the key must be missing altogether, not present and
    // empty.
    auto plain = ask(l, "parts");
    ASSERT_NE(plain.find("rows"), nullptr);
    EXPECT_EQ(plain.find("reference_differences"), nullptr);
    ASSERT_FALSE(plain.find("rows")->as_array().empty());
    for (const auto &r : plain.find("rows")->as_array())
        EXPECT_EQ(r.find("owned")->as_uint(), 0u);

    // The reference list says what the plan holds: no differences, but the key is there.
    const auto &row = plain.find("rows")->as_array().front();
    l.settings.reference_parts = {RefPart{row.find("part_no")->as_string(),
                                          static_cast<std::uint32_t>(row.find("count")->as_uint())}};
    auto same = ask(l, "parts");
    ASSERT_NE(same.find("reference_differences"), nullptr);
    EXPECT_TRUE(same.find("reference_differences")->as_array().empty());
}

} // namespace
} // namespace cv::edit
