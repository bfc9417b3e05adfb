#include <gtest/gtest.h>

#include <functional>

#include "cv/json/write.hpp"
#include "cv/sim/blocks.hpp"
#include "cv/sim/lookups.hpp"
#include "sim_fixtures.hpp"

namespace cv::sim {
namespace {

using test::make_sim;
using test::Plan;

// n0 —e0— n1 —e1— n2 —e2— n3 —e3— n4 along x; e1 is `middle` mm long.
Plan line(double middle) {
    Plan p;
    p.node("n0", 0, 0).node("n1", 1000, 0).node("n2", 1000 + middle, 0);
    p.node("n3", 2000 + middle, 0).node("n4", 3000 + middle, 0);
    p.edge("e0", "n0", "n1").edge("e1", "n1", "n2").edge("e2", "n2", "n3").edge("e3", "n3", "n4");
    return p;
}

TEST(BlockJoins, UnsectionedTrackBetweenTheSectionsOfABlock) {
    Plan near = line(300);
    near.section("a", {{"e0", 0, 1000}}, 1)
        .section("b", {{"e2", 0, 1000}}, 2)
        .block("B", {"a", "b"});
    Sim s = make_sim(near.layout);
    EXPECT_EQ(s.blocks[0].joins, (std::vector<EdgeInterval>{{1, 0, 300}}));
    EXPECT_EQ(s.blocks[0].intervals,
              (std::vector<EdgeInterval>{{0, 0, 1000}, {2, 0, 1000}, {1, 0, 300}}));

    Plan far = line(7000);
    far.section("a", {{"e0", 0, 1000}}, 1)
        .section("b", {{"e2", 0, 1000}}, 2)
        .block("B", {"a", "b"});
    EXPECT_TRUE(make_sim(far.layout).blocks[0].joins.empty()) << "more than 6000 mm apart";

    Plan between = line(300);
    between.section("a", {{"e0", 0, 1000}}, 1).section("b", {{"e2", 0, 1000}}, 2);
    between.section("c", {{"e1", 100, 200}}, 3).block("B", {"a", "b"}).block("C", {"c"});
    EXPECT_TRUE(make_sim(between.layout).blocks[0].joins.empty())
        << "another block's section lies between";
}

TEST(BlockJoins, LongChainsOfShortEdges) {
    // 9500 edges of 0.6 mm between two sections: the walk keeps its own
    // stack instead of recursing once per edge.
    constexpr int kRungs = 9500;
    Plan p;
    p.node("s", -1000, 0).node("r0", 0, 0);
    p.edge("in", "s", "r0");
    for (int i = 0; i < kRungs; ++i) {
        std::string a = "r" + std::to_string(i), b = "r" + std::to_string(i + 1);
        p.node(b, 0.6 * (i + 1), 0).edge("k" + std::to_string(i), a, b);
    }
    p.node("t", 8000, 0).edge("out", "r" + std::to_string(kRungs), "t");
    p.section("a", {{"in", 0, 1000}}, 1).section("b", {{"out", 0, 100}}, 2).block("B", {"a", "b"});
    Sim s = make_sim(p.layout);
    ASSERT_EQ(s.blocks[0].joins.size(), static_cast<std::size_t>(kRungs));
    EXPECT_EQ(s.blocks[0].joins.front().edge, 1u);
}

// The pruning walks between a block's protected sections, the joins between
// all its sections once pruned, each with their own stops: a join is taken
// from the pruning's walk only where the two walks are the same walk.
TEST(BlockJoins, AreTheWalksBetweenTheSectionsAsPrunedWhicheverWalkGaveThem) {
    struct Case {
        const char *what;
        std::function<void(Plan &)> sections;
    };
    std::vector<Case> cases{
        {"every section protected",
         [](Plan &p) {
             p.section("a", {{"e0", 0, 1000}}, 1).section("b", {{"e2", 0, 1000}}, 2);
             p.section("c", {{"e3", 200, 600}}, 3).block("B", {"a", "b"}).block("C", {"c"});
         }},
        {"an unprotected section between the block's protected ones",
         [](Plan &p) {
             p.section("a", {{"e0", 0, 1000}}, 1).section("u", {{"e1", 100, 200}});
             p.section("b", {{"e2", 0, 1000}}, 2).block("B", {"a", "u", "b"});
         }},
        {"an unprotected section of another block, pruned into this one's gap",
         [](Plan &p) {
             p.section("a", {{"e0", 0, 1000}}, 1).section("b", {{"e2", 0, 1000}}, 2);
             p.section("u", {{"e1", 100, 200}}).section("d", {{"e3", 0, 400}}, 4);
             p.section("d2", {{"e3", 700, 1000}}, 5);
             p.block("B", {"a", "b"}).block("D", {"d", "u", "d2"});
         }},
        {"an unprotected section kept beyond the protected ones",
         [](Plan &p) {
             p.section("a", {{"e0", 0, 1000}}, 1).section("b", {{"e2", 0, 500}}, 2);
             p.section("u", {{"e3", 300, 900}}).block("B", {"a", "b"}).block("U", {"b", "u"});
         }},
        {"a section in two blocks",
         [](Plan &p) {
             p.section("a", {{"e0", 0, 1000}}, 1).section("b", {{"e2", 0, 1000}}, 2);
             p.section("c", {{"e3", 100, 900}}, 3).block("B", {"a", "b"}).block("C", {"b", "c"});
         }},
        {"two sections starting at one place, in the other order in the plan",
         [](Plan &p) {
             p.section("c", {{"e1", 100, 200}}, 3).section("a", {{"e0", 0, 1000}}, 1);
             p.section("b", {{"e1", 100, 250}}, 2).section("d", {{"e2", 0, 1000}}, 4);
             p.block("B", {"a", "b", "d"}).block("C", {"c"});
         }},
    };
    // Two routes over e1, joined by turnouts at both its ends: e0 to e2, and
    // f0 to f2.
    const auto crossing_routes = [](Plan &p) {
        p.node("m0", 0, -300).node("m3", 2300, -300);
        p.edge("f0", "m0", "n1").edge("f2", "n2", "m3");
        p.turnout("t1", "n1", EdgeEnd{"e1", End::A}, {{"main", {"e0", End::B}}, {"side", {"f0", End::B}}});
        p.turnout("t2", "n2", EdgeEnd{"e1", End::B}, {{"main", {"e2", End::A}}, {"side", {"f2", End::A}}});
    };
    cases.push_back({"an unprotected section in the gap of two blocks, kept by the one it is in",
                     [&](Plan &p) {
                         crossing_routes(p);
                         p.section("a", {{"e0", 0, 1000}}, 1).section("b", {{"e2", 0, 1000}}, 2);
                         p.section("d1", {{"f0", 0, 500}}, 3).section("d2", {{"f2", 500, 900}}, 4);
                         p.section("u", {{"e1", 100, 200}});
                         p.block("B", {"a", "b"}).block("D", {"d1", "d2", "u"});
                     }});
    cases.push_back({"sections on two legs of a turnout, which no walk passes between",
                     [&](Plan &p) {
                         crossing_routes(p);
                         p.section("a", {{"e0", 0, 1000}}, 1).section("d1", {{"f0", 0, 500}}, 3);
                         p.block("B", {"a", "d1"});
                     }});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Plan p = line(300);
        p.node("x0", 0, 20000).node("x1", 500, 20000).edge("far", "x0", "x1");
        c.sections(p);
        const Sim s = make_sim(p.layout);
        std::vector<bool> named(p.layout.sections.size(), false);
        for (const SimBlock &b : s.blocks)
            for (std::size_t i : b.sections)
                named[i] = true;
        std::vector<EdgeInterval> stops;
        for (std::size_t i = 0; i < named.size(); ++i)
            if (named[i])
                for (const EdgeInterval &e : indexed_intervals(p.layout.sections[i].intervals, s.index))
                    stops.push_back(e);
        for (const SimBlock &b : s.blocks) {
            SCOPED_TRACE(b.name);
            std::vector<EdgeInterval> own;
            for (std::size_t i : b.sections)
                for (const EdgeInterval &e : indexed_intervals(p.layout.sections[i].intervals, s.index))
                    own.push_back(e);
            const std::vector<EdgeInterval> walked =
                b.sections.size() > 1 ? gap_intervals(s.index, own, stops) : std::vector<EdgeInterval>{};
            EXPECT_EQ(b.joins, walked);
            own.insert(own.end(), walked.begin(), walked.end());
            EXPECT_EQ(b.intervals, own);
        }
        // A delete after this build (of an edge, or of a turnout alone,
        // which lets its legs pass into each other): the walks that passed
        // nothing deleted are taken over (a track apart from every block's
        // walks is deleted without a walk), and the blocks and what their
        // walks read are a fresh build's.
        for (const std::string gone : {"far", "e3", "e1", "e0", "f0", "t1"}) {
            SCOPED_TRACE(gone);
            Layout l = p.layout;
            if (std::erase_if(l.edges, [&](const Edge &e) { return e.id == gone; }) +
                    std::erase_if(l.turnouts, [&](const Turnout &t) { return t.id == gone; }) ==
                0)
                continue;
            auto kept = Sim::create(l, SimConfig{}, &s);
            auto fresh = Sim::create(l, SimConfig{});
            ASSERT_EQ(kept.ok(), fresh.ok());
            if (!fresh.ok())
                continue; // a turnout's edge: a plan no simulator is built for
            EXPECT_EQ(kept->blocks, fresh->blocks);
            EXPECT_EQ(*kept->block_walks, *fresh->block_walks);
            if (gone == "far") {
                EXPECT_EQ(kept->block_walks->walked, 0u);
            }
        }
    }
}

TEST(PruneSharedSections, AnUnprotectedSectionInAnotherBlocksGap) {
    auto plan = [](std::optional<std::uint16_t> address) {
        Plan p = line(300);
        p.section("c1", {{"e0", 0, 1000}}, 1).section("c2", {{"e2", 0, 1000}}, 2);
        p.section("u", {{"e1", 100, 200}}, address).section("d", {{"e3", 0, 1000}}, 4);
        p.block("C", {"c1", "c2"}).block("D", {"d", "u"});
        return make_sim(p.layout);
    };
    Sim taken = plan(std::nullopt);
    EXPECT_EQ(taken.blocks[1].sections, std::vector<std::size_t>{3});
    EXPECT_EQ(taken.blocks[1].intervals, (std::vector<EdgeInterval>{{3, 0, 1000}}));
    EXPECT_EQ(taken.blocks[0].joins, (std::vector<EdgeInterval>{{1, 0, 300}}))
        << "the section taken out is part of the other block's gap";
    Sim kept = plan(9);
    EXPECT_EQ(kept.blocks[1].sections, (std::vector<std::size_t>{3, 2}))
        << "a section with an address stays";
}

TEST(BlockEnds, DemoBlocksAndWhatLiesBeyond) {
    Sim s = make_sim(demo::layout());
    std::vector<BlockEnd> b1 = block_ends(s, 1);
    ASSERT_EQ(b1.size(), 2u);
    // No approaches set: the sides the editor marks, A towards the start of
    // the section's edge.
    EXPECT_EQ(b1[0], (BlockEnd{"e1", "s1", "A", "B0", 0, 1, Dir::BtoA}));
    EXPECT_EQ(b1[1], (BlockEnd{"e1", "s1", "B", "B2", 1000, 1, Dir::AtoB}));
    EXPECT_EQ(describe_end(b1[0]), "side A towards B0 (\"e1 BtoA\")");
    EXPECT_EQ(
        json::to_string(b1[1].to_json(), false),
        R"({"beyond":"B2","edge":"e1","offset_mm":1000.0,"outward":"AtoB","section":"s1","side":"B"})");

    // The siding: trailing through t1 (set straight) back into B0; a buffer ahead.
    std::vector<BlockEnd> b5 = block_ends(s, 5);
    ASSERT_EQ(b5.size(), 2u);
    EXPECT_EQ(b5[0].beyond, "B0");
    EXPECT_EQ(b5[1].beyond, "track end");
    // The toe end of B0 leads over the straight leg.
    EXPECT_EQ(block_ends(s, 0)[1].beyond, "B1");

    EXPECT_EQ(ends_facing(b1, "atob"), std::vector<BlockEnd>{b1[1]});
    EXPECT_TRUE(ends_facing(b1, "AtoBx").empty());
    EXPECT_EQ(block_length(s, "B3"), 2000.0);
    EXPECT_EQ(block_length(s, "nope"), std::nullopt);
}

TEST(BlockEnds, SidesFromTheApproaches) {
    Plan two = line(300);
    two.section("a", {{"e0", 0.4, 1000}}).section("b", {{"e1", 0, 300}}).block("X", {"a", "b"});
    two.layout.blocks[0].side_a.enter = {"a"};
    Sim s = make_sim(two.layout);
    std::vector<BlockEnd> ends = block_ends(s, 0);
    ASSERT_EQ(ends.size(), 2u) << "no end where the two sections meet";
    EXPECT_EQ(ends[0].side, "A");
    EXPECT_EQ(ends[0].offset_mm, 0.4);
    EXPECT_EQ(ends[0].beyond, "track end") << "0.4 mm from n0, which ends the track";
    EXPECT_EQ(ends[1].side, "B");
    EXPECT_EQ(ends[1].edge, "e1");

    // Where the approaches do not tell, the sides are the ones the editor
    // marks: A at the first section, B at the last.
    for (const bool reversed : {false, true}) {
        Plan plain = line(300);
        plain.section("a", {{"e0", 0, 1000}}).section("b", {{"e1", 0, 300}});
        plain.block("X", reversed ? std::vector<std::string>{"b", "a"} : std::vector<std::string>{"a", "b"});
        Sim u = make_sim(plain.layout);
        std::vector<BlockEnd> marked = block_ends(u, 0);
        ASSERT_EQ(marked.size(), 2u);
        for (const BlockEnd &e : marked)
            EXPECT_EQ(e.side, std::optional<std::string>((e.section == "a") != reversed ? "A" : "B")) << e.section;
    }

    // Both ends in one section, which the approaches cannot tell apart: A
    // towards the start of the section's edge, as the editor marks it.
    Plan one = line(300);
    one.section("a", {{"e0", 0, 1000}, {"e1", 0, 300}}).block("X", {"a"});
    one.layout.blocks[0].side_a.enter = {"a"};
    Sim t = make_sim(one.layout);
    std::vector<BlockEnd> same = block_ends(t, 0);
    ASSERT_EQ(same.size(), 2u);
    for (const BlockEnd &e : same)
        EXPECT_EQ(e.side, std::optional<std::string>(e.outward == Dir::BtoA ? "A" : "B")) << e.edge;
}

TEST(BlockEnds, TouchingStretchesMakeNoEndBetweenThem) {
    Plan p = line(300);
    p.section("a", {{"e1", 0, 150}, {"e1", 150.3, 300}}).block("X", {"a"});
    Sim s = make_sim(p.layout);
    std::vector<BlockEnd> ends = block_ends(s, 0);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].offset_mm, 0);
    EXPECT_EQ(ends[1].offset_mm, 300);
}

} // namespace
} // namespace cv::sim
