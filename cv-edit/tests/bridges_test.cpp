/*
 * Lays bridge and ramp pieces on track, takes them off again and checks where each piece ends up.
 * chain builds one straight run, so a position along it is plain arithmetic, and the tests compare
 * the offsets on the edge or the centres that bridge_spans resolves. The first tests call fit_kit,
 * remove_bridges_on and refit_kit_bridges directly. The last one sends the same work through
 * apply_command, which adds labels and arguments and must leave the layout alone when it fails.
 */
#include "ops/bridges.hpp"

#include <gtest/gtest.h>

#include "cv/layout/bridges.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit::bridges {
namespace {

const KitRef kBridge180{"Märklin", "7262"}; // bridge, 180 mm

// Straight edges e1..en of the given lengths, end to end along +x, one run.
Layout chain(const std::vector<double> &lengths) {
    Layout l;
    double x = 0;
    // The first node is added here and each edge then adds just its far one, so no node stands
    // twice.
    test::add_node(l, "n0", 0, 0);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const std::string a = "n" + std::to_string(i), b = "n" + std::to_string(i + 1);
        test::add_node(l, b, x + lengths[i], 0);
        Edge e = test::straight("e" + std::to_string(i + 1), a, b, {x, 0}, {x + lengths[i], 0});
        e.length_mm = lengths[i];
        l.edges.push_back(std::move(e));
        x += lengths[i];
    }
    return l;
}

// Gives the middle of each resolved span along the run. This is not the stored offset_mm, which
// counts along the piece's own edge.
std::vector<double> centres(const Layout &l) {
    std::vector<double> out;
    for (const BridgeSpan &s : bridge_spans(l))
        out.push_back((s.start_mm + s.end_mm) / 2);
    return out;
}

// The sizes are compared first, as the loop indexes both vectors. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void expect_near_all(const std::vector<double> &got, const std::vector<double> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

TEST(BridgeKits, BuiltInRampsAndBridges) {
    const auto kits = bridge_kits();
    ASSERT_FALSE(kits.empty());
    for (const auto &entry : kits)
        EXPECT_TRUE(entry.second->category == "ramp" || entry.second->category == "bridge");
}

TEST(FitKit, KitPiecesCentredOnTheSpan) {
    struct Case {
        double span;
        std::vector<double> at;
    };
    // floor(span / 180 + 0.3) pieces, at least one, side by side about the middle.
    for (const Case &c :
         std::vector<Case>{{1000, {140, 320, 500, 680, 860}}, {100, {50}}, {306, {63, 243}}}) {
        // For 1000 mm, 5.56 + 0.3 gives 5 pieces, 900 mm in all, so they begin at 50 and the first
        // centre is 140. For 100 mm the formula gives 0 and one piece is laid anyway. 306 mm is
        // just enough for 2.
        Layout l = chain({c.span});
        auto r = fit_kit(l, {"e1"}, kBridge180, std::nullopt);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, c.at.size());
        // The span resolves each piece shifted inside the run, so read the offsets.
        std::vector<double> offsets;
        for (const Bridge &b : l.bridges)
            offsets.push_back(b.offset_mm);
        expect_near_all(offsets, c.at);
        EXPECT_EQ(l.bridges.front().id, "bridge1");
        EXPECT_EQ(l.bridges.front().kit, kBridge180);
        EXPECT_DOUBLE_EQ(l.bridges.front().length_mm, 180);
    }
}

TEST(FitKit, SeparateStretchesAndReplacement) {
    Layout l = chain({400, 300, 400});
    ASSERT_TRUE(fit_kit(l, {"e1"}, kBridge180, std::nullopt).ok());
    ASSERT_EQ(l.bridges.size(), 2u);
    // e1 and e3 are not adjacent: two stretches; the old pieces on e1 go.
    auto r = fit_kit(l, {"e3", "e1"}, kBridge180, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, 4u);
    // Each stretch is filled about its own middle: e1 about 200, e3 from 700 to 1100 about 900,
    // with pieces 90 mm to either side. The order in which the edges are named makes no
    // difference.
    expect_near_all(centres(l), {110, 290, 810, 990});
    // Adjacent edges make one stretch of 700 mm: 4 pieces.
    r = fit_kit(l, {"e1", "e2"}, kBridge180, std::nullopt);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 4u);
    // The two old pieces on e1 are replaced by four, and the two on e3 were not selected and stay.
    EXPECT_EQ(l.bridges.size(), 6u);
}

TEST(FitKit, FillsWithRampPiecesByCurvature) {
    // Straight: the straight 180 mm ramp piece, until one would overhang by
    // more than 30 % (5 × 180 = 900; a sixth would end at 1080 > 1054).
    Layout l = chain({1000});
    auto r = fit_kit(l, {"e1"}, std::nullopt, std::string("Märklin"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 5u);
    for (const Bridge &b : l.bridges)
        EXPECT_EQ(b.kit.part_no, "7268");

    // On R500 the R424.6 piece is nearer than R360 and than straight.
    Layout arc;
    test::add_arc(arc, "c1", "m0", "m1", {0, 0}, 0, 500, 90);
    // With neither a kit nor a maker given, the choice is made by the curve alone.
    r = fit_kit(arc, {"c1"}, std::nullopt, std::nullopt);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 3u);
    for (const Bridge &b : arc.bridges)
        EXPECT_EQ(b.kit.part_no, "7569");
}

TEST(FitKit, ErrorsLeaveTheLayoutUnchanged) {
    Layout l = chain({1000});
    l.edges[0].support = kBridge180;
    ASSERT_TRUE(fit_kit(l, {"e1"}, kBridge180, std::nullopt).ok());
    // The support is set again after the fit, so the failing call meets both laid pieces and a
    // support that it must not touch.
    l.edges[0].support = kBridge180;
    const Layout before = l;
    auto r = fit_kit(l, {"e1"}, KitRef{"Märklin", "7268x"}, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Märklin 7268x is no bridge or ramp piece in the library");
    EXPECT_EQ(l, before);

    // 3000000 / 180 is more than 16000 pieces. The limit is checked before any piece is laid, so
    // the layout stays empty.
    Layout huge = chain({3000000});
    r = fit_kit(huge, {"e1"}, kBridge180, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "the span is too long: at most 10000 pieces");
    EXPECT_TRUE(huge.bridges.empty());

    // Unknown edges are passed over.
    r = fit_kit(l, {"nope"}, kBridge180, std::nullopt);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 0u);
}

TEST(RemoveBridges, ByTheMiddleOfTheirSpan) {
    Layout l = chain({400, 400});
    ASSERT_TRUE(fit_kit(l, {"e1", "e2"}, kBridge180, std::nullopt).ok());
    ASSERT_EQ(l.bridges.size(), 4u); // centres 130, 310, 490, 670
    l.edges[1].support = kBridge180;
    // The pieces centred at 490 and 670 lie on e2, which begins at 400. The support of the edge is
    // cleared along with them.
    EXPECT_EQ(remove_bridges_on(l, {"e2"}), 2u);
    expect_near_all(centres(l), {130, 310});
    EXPECT_FALSE(l.edges[1].support);
}

TEST(RemoveBridges, KitsCentredOnAnyListedEdgeOfTheRun) {
    Layout l = chain({400, 400, 400});
    ASSERT_TRUE(fit_kit(l, {"e1", "e2", "e3"}, kBridge180, std::nullopt).ok());
    // Six pieces centred at 150, 330, ..., 1050: two on each edge.
    ASSERT_EQ(l.bridges.size(), 6u);
    const std::set<std::string, std::less<>> outer{"e1", "e3"};
    // The middle pieces at 510 and 690 lie on e2 and are left out, even though the listed edges
    // enclose them. remove_bridges_on below takes off the same four.
    const auto ids = kits_on_run(bridge_spans(l), outer);
    EXPECT_EQ(ids, (std::vector<std::string>{"bridge1", "bridge2", "bridge5", "bridge6"}));
    EXPECT_TRUE(kits_on_run(bridge_spans(l), {}).empty());
    EXPECT_EQ(remove_bridges_on(l, {"e1", "e3"}), 4u);
}

TEST(RefitKitBridges, ReplacesPiecesOfSupportedEdges) {
    Layout l = chain({1000, 500});
    l.edges[0].support = kBridge180;
    l.edges[0].bridge = true;
    l.edges[1].support = KitRef{"Nobody", "1"}; // unknown: left alone
    l.bridges.push_back(Bridge{"bridge7", kBridge180, "e1", 500, 180});
    // A support that names a known kit is turned into real pieces: bridge7 makes way for five new
    // ones, numbered from 1, and the edge loses its bridge mark and its support.
    EXPECT_EQ(refit_kit_bridges(l), 5u);
    EXPECT_FALSE(l.edges[0].bridge);
    EXPECT_FALSE(l.edges[0].support);
    EXPECT_TRUE(l.edges[1].support);
    ASSERT_EQ(l.bridges.size(), 5u);
    EXPECT_EQ(l.bridges.front().id, "bridge1");
    // Nothing is left to convert, so a second call changes nothing.
    EXPECT_EQ(refit_kit_bridges(l), 0u);
    EXPECT_EQ(l.bridges.size(), 5u);
}

} // namespace
} // namespace cv::edit::bridges

#include "cv/edit/apply.hpp"

namespace cv::edit {
namespace {

Result<EditOutcome> run(Layout &l, EditCommand c) {
    return apply_command(l, tracklib::Library::global(), Extensions{}, c);
}

TEST(BridgeCommands, FillAndClearThroughTheFrame) {
    // chain and kBridge180 sit in an unnamed namespace inside bridges, which can be reached from
    // here because it is the same source file.
    Layout l = bridges::chain({1000, 200});
    auto r = run(l, EditCommand(FillBridges{{"e1"}, bridges::kBridge180}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Lay Märklin 7262");
    EXPECT_EQ(r->key, "ed-bridge-fill");
    EXPECT_EQ(r->args, (IssueArgs{{"kit", IssueText{"Märklin 7262"}}, {"n", IssueNum{5, 0}}}));
    EXPECT_EQ(l.bridges.size(), 5u);

    // Failures leave the layout as it was, with the operation's message.
    const Layout before = l;
    r = run(l, EditCommand(FillBridges{{"e1"}, KitRef{"Märklin", "nope"}}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Märklin nope is no bridge or ramp piece in the library");
    EXPECT_EQ(l, before);
    // fit_kit itself passes over unknown edges and returns 0. The command turns that into an
    // error, as it would otherwise be an edit that does nothing.
    r = run(l, EditCommand(FillBridges{{"missing"}, std::nullopt}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no ramp piece fits there");
    EXPECT_EQ(l, before);

    // Without a kit the ramp pieces follow the first bridge's maker.
    r = run(l, EditCommand(FillBridges{{"e2"}, std::nullopt}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Lay ramp pieces");
    EXPECT_EQ(l.bridges.back().kit.maker, "Märklin");

    l.edges[0].bridge = true;
    r = run(l, EditCommand(ClearBridges{{"e1"}}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Take off the bridge");
    EXPECT_EQ(r->key, "ed-no-bridge");
    EXPECT_FALSE(l.edges[0].bridge);
    // The five pieces on e1 are gone, and the ramp piece on e2 stays because its middle lies on
    // another edge.
    ASSERT_EQ(l.bridges.size(), 1u);
    EXPECT_EQ(l.bridges[0].edge, "e2");
}

} // namespace
} // namespace cv::edit
