// Piers under bridge track and placed bridges, and the riser pieces of
// stacked piers.

#include "cv/layout/terrain/piers.hpp"

#include <gtest/gtest.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

// Keeps the order of the pieces, so the comparisons check how a stack is built up and not just
// what it contains.
std::vector<std::string> parts(const std::vector<PierPiece> &p) {
    std::vector<std::string> out;
    for (const auto &x : p)
        out.push_back(x.part_no);
    return out;
}

TEST(RiserPieces, StandardStacks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(parts(terrain::riser_pieces(60)), (V{"7250", "7253", "7253"}));
    EXPECT_EQ(parts(terrain::riser_pieces(50)), (V{"7250", "7253", "7252", "7252", "7252"}));
    // 32.5 and 31 give the same pieces: a stack may stand taller than asked, since the pieces come
    // in fixed sizes.
    EXPECT_EQ(parts(terrain::riser_pieces(32.5)), (V{"7250", "7253"}));
    EXPECT_EQ(parts(terrain::riser_pieces(40)), (V{"7250", "7253", "7252", "7251"}));
    EXPECT_EQ(parts(terrain::riser_pieces(31)), (V{"7250", "7253"}));
    EXPECT_EQ(parts(terrain::riser_pieces(1)), (V{"7250"}));
    EXPECT_EQ(parts(terrain::riser_pieces(10)), (V{"7250", "7252", "7251"}));
    // The number of pieces is capped, so an absurd height neither runs on without end nor fills
    // the memory.
    EXPECT_LE(terrain::riser_pieces(1e300).size(), 100001u);
}

// a —e1 (bridge, 450 mm)— b —e2 (bridge, 100 mm)— c —e3 (open)— d, at 60 mm.
Layout viaduct() {
    Layout l;
    l.nodes = {test::node("a", 0, 0, 60), test::node("b", 450, 0, 60), test::node("c", 550, 0, 60),
               test::node("d", 700, 0, 60)};
    l.edges = {test::straight("e1", "a", "b", {0, 0}, {450, 0}),
               test::straight("e2", "b", "c", {450, 0}, {550, 0}),
               test::straight("e3", "c", "d", {550, 0}, {700, 0})};
    for (Edge &e : l.edges)
        e.height_a = e.height_b = 60;
    l.edges[0].bridge = l.edges[1].bridge = true;
    l.boards.push_back(Board::rectangle("b", 1000, 500));
    // The outline is moved so that the track at y = 0 runs inside the board and not along its
    // edge, where finding the board would be a borderline case.
    l.boards[0].outline = {{-10, -100}, {990, -100}, {990, 400}, {-10, 400}};
    l.boards[0].z_mm = 10;
    return l;
}

TEST(BridgePiers, JointsAndIntervals) {
    Layout l = viaduct();
    auto p = bridge_piers(l, nullptr);
    // One joint pier comes first, then the two that divide the 450 mm edge into three parts of
    // 150. The 100 mm edge is too short for one of its own.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].pos, (Vec2{450, 0})) << "the joint of two bridge edges; c joins an open edge";
    EXPECT_EQ(p[0].top_mm, 56) << "under the 4 mm deck";
    EXPECT_EQ(p[0].bottom_mm, 10) << "the board's top without a field";
    EXPECT_EQ(p[0].width_mm, 50);
    EXPECT_NEAR(p[1].pos.x, 150, 1e-9);
    EXPECT_NEAR(p[2].pos.x, 300, 1e-9);
    l.terrain.emplace();
    l.terrain->pier_interval_mm = 5;
    // The joint, then the inner piers: 450 / 20 = 22.5 makes 23 parts with 22 piers between them,
    // 100 / 20 makes 5 parts with 4.
    EXPECT_EQ(bridge_piers(l, nullptr).size(), 1u + 22 + 4) << "5 acts as 20";

    HeightField f;
    f.nx = f.ny = 2;
    f.cell_mm = 1000;
    f.origin = {-100, -500};
    // Ground at 80 lies above the deck's underside at 56. Without the limit the pier would have a
    // height of -24.
    f.heights = {80, 80, 80, 80};
    l.terrain.reset();
    for (const Pier &x : bridge_piers(l, &f))
        EXPECT_EQ(x.bottom_mm, x.top_mm) << "track below the ground: a pier of height 0";
    Layout none = viaduct();
    for (Edge &e : none.edges)
        e.bridge = false;
    EXPECT_TRUE(bridge_piers(none, nullptr).empty());
}

TEST(BridgePiers, PlacedBridgeEndsAndMaerklinStacks) {
    Layout l = viaduct();
    for (Edge &e : l.edges)
        e.bridge = false;
    // The bridge is centred 75 mm along e3 and 40 mm long. Its near end is at 550 + 75 - 20 = 605.
    l.bridges = {Bridge{"bridge1", {"Märklin", "74620"}, "e3", 75, 40}};
    auto p = bridge_piers(l, nullptr);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0].pos.x, 605, 1e-9);
    EXPECT_EQ(parts(p[0].stack), (std::vector<std::string>{"7250", "7253", "7252", "7252", "7251"}))
        << "46 mm from the deck to the board";
    // The pieces add up to 47.5 mm for a gap of 46. The top stays at the deck, so the surplus goes
    // below the board.
    EXPECT_DOUBLE_EQ(p[0].bottom_mm, 56 - 47.5) << "the stack reaches below the board";
    EXPECT_EQ(p[0].width_mm, 30);
    // With another maker the piers remain but carry no riser pieces.
    l.bridges[0].kit.maker = "Faller";
    p = bridge_piers(l, nullptr);
    EXPECT_TRUE(p[0].stack.empty());
    // A joint pier already there becomes a stack instead of gaining a twin.
    l = viaduct();
    // The maker is recognised in this spelling too. The bridge covers all of e2, so its near end
    // falls on the joint pier at 450, which is p[0].
    l.bridges = {Bridge{"bridge1", {"MAERKLIN", "x"}, "e2", 50, 100}};
    p = bridge_piers(l, nullptr);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_FALSE(p[0].stack.empty());
    EXPECT_NEAR(p[3].pos.x, 550, 1e-9) << "the far end, its own stacked pier";
    // 56 - 55.5 leaves 0.5 mm, so the far end gets no pier. The three piers of the bridge edges
    // are still there.
    l.boards[0].z_mm = 55.5;
    EXPECT_EQ(bridge_piers(l, nullptr).size(), 3u) << "ends less than 1 mm above the ground";
}

} // namespace
} // namespace cv
