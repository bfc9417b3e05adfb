/*
 * Checks how track is divided into stretches, sections and blocks, and how the blocks are then
 * measured and linked. Layouts are built from straight edges with round lengths, so that the
 * expected cuts, gaps, stops and addresses can be worked out by hand. plain_stretches finds the
 * track between turnouts and track ends; propose, add_block and block_of_section make blocks, and
 * split_block and remove_block alter them. measure and connections read the finished layout, and
 * survey must give the same as both of them. Where an operation is expected to fail, several tests
 * also compare the layout with a copy taken before.
 */
#include "cv/edit/blocks.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "cv/testing/parts.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit::blocks {
namespace {

using test::add_straight;

// Straight track along y = `y` made of edges of the given lengths.
Layout line(std::vector<double> lengths, double y = 0, std::string prefix = "e") {
    Layout l;
    double x = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // Edge and node ids both carry the prefix, so two lines can share one layout: prefix a
        // gives edge a0 from node an0 to an1.
        std::string a = prefix + "n" + std::to_string(i), b = prefix + "n" + std::to_string(i + 1);
        add_straight(l, prefix + std::to_string(i), a, b, {x, y}, {x + lengths[i], y});
        x += lengths[i];
    }
    // Inner nodes were added twice: keep one of each.
    std::vector<Node> nodes;
    for (Node &n : l.nodes)
        if (std::none_of(nodes.begin(), nodes.end(), [&](const Node &m) { return m.id == n.id; }))
            nodes.push_back(n);
    l.nodes = nodes;
    return l;
}

Section sec(std::string id, std::vector<Interval> intervals, std::optional<std::uint16_t> address = std::nullopt) {
    Section s;
    s.id = std::move(id);
    s.intervals = std::move(intervals);
    s.address = address;
    return s;
}

PointSensor sensor(std::string id, std::uint16_t address) {
    PointSensor p;
    p.id = std::move(id);
    p.address = address;
    p.edge = "e0";
    return p;
}

// The section must exist in the layout, since the pointer found is read without a test. An
// interval may run against its edge, hence the absolute value.
double length_of(const Layout &l, const std::string &section) {
    const Section *s = section_by_id(l, section);
    double len = 0;
    for (const Interval &i : s->intervals)
        len += std::abs(i.to_mm - i.from_mm);
    return len;
}

// Rounding to a tenth of a millimetre lets the tests compare whole vectors with ==.
std::vector<double> lengths(const Layout &l, const Block &b) {
    std::vector<double> out;
    for (const std::string &s : b.sections)
        out.push_back(std::round(length_of(l, s) * 10) / 10);
    return out;
}

TEST(Stretches, LineAndTurnouts) {
    Layout l = line({100, 200});
    auto s = plain_stretches(l);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].length_mm, 300);
    EXPECT_TRUE(s[0].start_is_end && s[0].end_is_end);
    // 150 mm along the stretch is past the 100 mm of e0 and so 50 mm into e1. A distance beyond
    // the end is held at the end of the last edge.
    EXPECT_EQ(s[0].point_at(150), (std::pair<std::string, double>{"e1", 50}));
    EXPECT_EQ(s[0].point_at(1000), (std::pair<std::string, double>{"e1", 200}));

    // An edge that is a turnout's leg is no plain track. The stretch shrinks to e0, and its far
    // end now lies at the turnout instead of a track end.
    Turnout t;
    t.id = "t1";
    t.legs = {Leg{"straight", EdgeEnd{"e1", End::A}}};
    l.turnouts.push_back(t);
    s = plain_stretches(l);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].edges.size(), 1u);
    EXPECT_TRUE(s[0].start_is_end);
    EXPECT_FALSE(s[0].end_is_end);
}

TEST(Blocks, ProposeOnBareTrack) {
    struct Case {
        double length;
        std::size_t blocks;
    };
    // The lengths sit on the limits: 250 is too short and 300 is enough for one block. No block
    // gets longer than 2500 mm, so 2501 is halved and 6000 is cut in three.
    for (Case c : {Case{250, 0}, Case{300, 1}, Case{2500, 1}, Case{2501, 2}, Case{6000, 3}}) {
        Layout l = line({c.length});
        auto n = propose(l, BlockOptions{});
        ASSERT_TRUE(n.ok()) << n.error();
        EXPECT_EQ(*n, c.blocks) << c.length;
        ASSERT_EQ(l.blocks.size(), c.blocks);
        if (c.length == 300) {
            // The outer sections take a fifth of the block each, 60 of 300 mm. Two cuts inside and
            // one at each end make the four gaps.
            EXPECT_EQ(lengths(l, l.blocks[0]), (std::vector<double>{60, 180, 60}));
            EXPECT_EQ(l.gaps.size(), 4u);
            EXPECT_EQ(l.blocks[0].side_a, (Approach{"A", {"s1"}, {"s2"}, std::nullopt}));
        }
        if (c.length == 2501) {
            // Each half is 1250.5 mm long. Here the outer sections take 360 mm together, where a
            // fifth each would be 500.2, so their length has an upper limit too.
            EXPECT_NEAR(length_of(l, l.blocks[1].sections[1]), 1250.5 - 360, 1e-6);
        }
        for (std::size_t i = 0; i < l.sections.size(); ++i)
            EXPECT_EQ(l.sections[i].address, i + 1);
    }
    // A second proposal is refused before it touches the layout that the first one filled.
    Layout again = line({1000});
    ASSERT_TRUE(propose(again, BlockOptions{}).ok());
    Layout before = again;
    EXPECT_EQ(propose(again, BlockOptions{}).error(), "the layout has blocks already");
    EXPECT_EQ(again, before);
}

TEST(Blocks, ProposeOrdersStretchesInBandsAndAddressesTurnouts) {
    Layout l = line({400}, 270, "a");
    Layout b = line({400}, 120, "b");
    // Line b is moved 1000 mm to the right. Nodes and edge geometry hold their own coordinates, so
    // both have to be shifted.
    for (auto &n : b.nodes)
        n.pos.x += 1000, l.nodes.push_back(n);
    for (auto &e : b.edges) {
        auto &s = std::get<Straight>(e.geometry);
        s.from.x += 1000;
        s.to.x += 1000;
        l.edges.push_back(e);
    }
    // A double slip's two turnout records on the piece "x".
    add_straight(l, "x.0", "xn0", "xn1", {0, 5000}, {100, 5000});
    add_straight(l, "x.1", "xn2", "xn3", {0, 5100}, {100, 5100});
    l.track_ends = {};
    Turnout t1, t2, t3;
    t1.id = "w1";
    t1.node = "xn0";
    t1.legs = {Leg{"x", EdgeEnd{"x.0", End::A}}};
    t1.positions = {TurnoutPosition{"straight", 0, {}}, TurnoutPosition{"diverging", 1, {}}};
    // The copy is made after the positions are filled in, so w2 has the same two as w1. Only id,
    // node and leg differ.
    t2 = t1;
    t2.id = "w2";
    t2.node = "xn2";
    t2.legs = {Leg{"x", EdgeEnd{"x.1", End::A}}};
    t3.id = "w3";
    t3.node = "xn1";
    t3.legs = {Leg{"x", EdgeEnd{"x.0", End::B}}};
    t3.ports = {Port{1, std::nullopt}};
    l.turnouts = {t3, t1, t2};
    ASSERT_TRUE(propose(l, BlockOptions{}).ok());
    // Both middles lie in band 1: x decides, so the track at x = 0 (y = 270) comes first.
    EXPECT_EQ(l.sections[0].intervals[0].edge, "a0");
    // w3 holds address 1 when the proposal begins, so the next free one is 2. All three turnouts
    // have their legs on parts of x, so all three end up with it.
    EXPECT_EQ(l.turnouts[1].ports, (std::vector<Port>{Port{2, std::nullopt}}));
    EXPECT_EQ(l.turnouts[1].positions[0].ports, std::vector<PortColor>{PortColor::green});
    EXPECT_EQ(l.turnouts[1].positions[1].ports, std::vector<PortColor>{PortColor::red});
    EXPECT_EQ(l.turnouts[2].ports, (std::vector<Port>{Port{2, std::nullopt}})) << "one piece, one address";
    EXPECT_EQ(l.turnouts[0].ports, (std::vector<Port>{Port{2, std::nullopt}})) << "rewritten with its piece";
}

TEST(Blocks, ProposeOfExistingSectionsAndAddressLimit) {
    Layout l = line({500});
    // The sections are listed against their order on the track. The block must follow the track,
    // so s4 at 0 to 300 comes before s7 at 300 to 500. Existing sections are used as they are and
    // get no address.
    l.sections = {sec("s7", {{"e0", 300, 500}}),
                  sec("s4", {{"e0", 0, 300}})};
    ASSERT_EQ(*propose(l, BlockOptions{}), 1u);
    EXPECT_EQ(l.blocks[0].sections, (std::vector<std::string>{"s4", "s7"}));
    EXPECT_TRUE(l.blocks[0].side_a.enter.empty()) << "a track end closes the side";
    EXPECT_EQ(l.sections[0].address, std::nullopt);

    Layout full = line({1000});
    // Sensors and sections draw on the same addresses. After 65534 just one is left, but a block
    // on bare track needs three, so the whole proposal is refused.
    full.point_sensors = {sensor("p1", 65534)};
    Layout before = full;
    EXPECT_EQ(propose(full, BlockOptions{}).error(), "no address left above 65535");
    EXPECT_EQ(full, before);
}

TEST(Blocks, NextSectionAddress) {
    Layout l;
    EXPECT_EQ(next_section_address(l, BlockOptions{}), 1u);
    for (std::uint16_t a = 1; a <= 12; ++a)
        l.sections.push_back(sec("s" + std::to_string(a), {}, a));
    // The next address follows the highest one in use, here the sensor's 40. The hole from 13 to
    // 39 is not filled.
    l.point_sensors = {sensor("p1", 40)};
    EXPECT_EQ(next_section_address(l, BlockOptions{}), 41u);
}

TEST(Blocks, MakeBlockSides) {
    Layout l;
    l.sections = {sec("s1", {{"e", 0, 80}}), sec("s2", {{"e", 0, 300}})};
    make_block(l, {"s1"}, false, false);
    // A block of one section has no in section, so it stops at a distance. The values fit 50 mm
    // short of the far end but no less than half the length: 80 gives 40 rather than 30, and 300
    // gives 250.
    EXPECT_EQ(l.blocks[0].side_a.stop_mm, 40);
    // The first flag tells that side A lies at a track end. Nothing can enter there, so that side
    // has no enter section, no in section and no stop.
    make_block(l, {"s2"}, true, false);
    EXPECT_EQ(l.blocks[1].id, "B2");
    EXPECT_EQ(l.blocks[1].side_a, (Approach{"A", {}, {}, std::nullopt}));
    EXPECT_EQ(l.blocks[1].side_b.stop_mm, 250);
}

TEST(Blocks, AddBlockOnBareTrack) {
    struct Case {
        double length;
        std::string error;
    };
    // An outer section is at least 60 mm long: at 180 mm a fifth would be 36, so all three get 60.
    // Less than 3 × 60 can't hold a block. At 600 mm a fifth applies again, giving 120.
    for (Case c : {Case{179, "179 mm is too short for a block"}, Case{180, ""}, Case{600, ""}}) {
        Layout l = line({c.length});
        Layout before = l;
        auto r = add_block(l, {"e0"}, BlockOptions{});
        if (!c.error.empty()) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
            EXPECT_EQ(l, before);
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(lengths(l, l.blocks[0]),
                  c.length == 180 ? (std::vector<double>{60, 60, 60}) : (std::vector<double>{120, 360, 120}));
        EXPECT_EQ(l.gaps.size(), 4u);
    }
    Layout l = line({100, 100, 100});
    ASSERT_TRUE(add_block(l, {"e0", "e2"}, BlockOptions{}).ok());
    EXPECT_NEAR(length_of(l, l.blocks[0].sections[1]), 180, 1e-6) << "the edge between is covered";
    // The cuts lie at 60 and 240 mm, so e1 from 100 to 200 is wholly inside s2.
    EXPECT_EQ(add_block(l, {"e1"}, BlockOptions{}).error(), "the track is in section s2 already");
    EXPECT_EQ(add_block(l, {}, BlockOptions{}).error(), "the selection holds no plain track (only turnouts)");
}

TEST(Blocks, AddBlockOfFreeSections) {
    Layout l = line({100, 100, 100, 100, 100});
    for (int i = 0; i < 5; ++i)
        l.sections.push_back(sec("s" + std::to_string(i + 1), {{"e" + std::to_string(i), 0, 100}}));
    // Track that has sections already is not cut again. The block takes the section on the
    // selected edge as it stands.
    auto one = add_block(l, {"e2"}, BlockOptions{});
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(l.blocks[0].sections, std::vector<std::string>{"s3"});

    // A fresh layout with the same sections but no blocks, so that s3 is free again.
    Layout range = line({100, 100, 100, 100, 100});
    range.sections = l.sections;
    ASSERT_TRUE(add_block(range, {"e1", "e3"}, BlockOptions{}).ok());
    EXPECT_EQ(range.blocks[0].sections, (std::vector<std::string>{"s2", "s3", "s4"}));
    // s2 has s1 before it on the track, so side A is open, unlike a side that lies at a track end.
    EXPECT_FALSE(range.blocks[0].side_a.enter.empty());

    // In l the range from e1 to e3 runs over s3, which the first call put in a block. Free
    // sections on both sides don't help.
    EXPECT_EQ(add_block(l, {"e1", "e3"}, BlockOptions{}).error(), "section s3 is in a block already");
    auto start = add_block(l, {"e0"}, BlockOptions{});
    ASSERT_TRUE(start.ok());
    EXPECT_TRUE(l.blocks.back().side_a.enter.empty()) << "the stretch's first section at a track end";
}

TEST(Blocks, BlockOfSectionSplitRemove) {
    Layout l = line({100, 100, 100, 100});
    for (int i = 0; i < 4; ++i)
        l.sections.push_back(sec("s" + std::to_string(i + 1), {{"e" + std::to_string(i), 0, 100}}));
    EXPECT_EQ(block_of_section(l, "s9").error(), "no section s9");
    ASSERT_TRUE(block_of_section(l, "s1").ok());
    EXPECT_TRUE(l.blocks[0].side_a.enter.empty());
    EXPECT_EQ(l.blocks[0].side_b.stop_mm, 50);
    EXPECT_EQ(block_of_section(l, "s1").error(), "s1 is in block B1 already");
    ASSERT_TRUE(block_of_section(l, "s2").ok());
    // s2 lies between two other sections, so side A is open. As the only section it is the enter
    // section, there is none to stop in, and the stop is half of 100 mm.
    EXPECT_EQ(l.blocks[1].side_a, (Approach{"A", {"s2"}, {}, 50}));

    l.blocks.clear();
    Block b3;
    b3.id = "B3";
    b3.sections = {"s1", "s2", "s3", "s4"};
    b3.ov_id = "ov";
    l.blocks.push_back(b3);
    l.blocks[0].side_a.enter = {"s1"};
    // The split comes after the named section, so naming the last one would leave the second block
    // empty.
    EXPECT_EQ(split_block(l, "B3", "s4").error(), "s4 is the block's last section");
    EXPECT_EQ(split_block(l, "B3", "s9").error(), "s9 is not in block B3");
    EXPECT_EQ(split_block(l, "B4", "s1").error(), "no block B4");
    // The first part keeps the id and ov_id of the old block. The second part gets the first free
    // id, which is B1 although B3 is in use.
    ASSERT_TRUE(split_block(l, "B3", "s2").ok());
    ASSERT_EQ(l.blocks.size(), 2u);
    EXPECT_EQ(l.blocks[0].id, "B3");
    EXPECT_EQ(l.blocks[0].ov_id, "ov");
    EXPECT_EQ(l.blocks[0].sections, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(l.blocks[1].id, "B1");
    EXPECT_EQ(l.blocks[1].sections, (std::vector<std::string>{"s3", "s4"}));
    EXPECT_TRUE(l.blocks[1].side_b.enter.empty()) << "the old side B had no enter section";

    // Each block on its own needs four gaps. They share the one at 600 mm, so together there are 4
    // + 4 - 1 = 7, and removing B1 takes away only the three that B2 doesn't need.
    Layout bare = line({600, 400});
    ASSERT_TRUE(add_block(bare, {"e0"}, BlockOptions{}).ok());
    ASSERT_TRUE(add_block(bare, {"e1"}, BlockOptions{}).ok());
    ASSERT_EQ(bare.gaps.size(), 7u) << "the shared gap at the joint is laid once";
    ASSERT_TRUE(remove_block(bare, "B1").ok());
    EXPECT_EQ(bare.sections.size(), 3u);
    EXPECT_EQ(bare.gaps.size(), 4u) << "the gap the second block still ends at stays";
    EXPECT_EQ(remove_block(bare, "B1").error(), "no block B1");
}

} // namespace
} // namespace cv::edit::blocks

namespace cv::edit::blocks {
namespace {

TEST(BlockMeasures, ThreeAndOneSectionBlocks) {
    Layout l = line({600});
    ASSERT_TRUE(add_block(l, {"e0"}, BlockOptions{}).ok());
    auto m = measure(l);
    ASSERT_EQ(m.size(), 1u);
    const BlockMeasure &b = m.at("B1");
    EXPECT_NEAR(b.length_mm, 600, 1e-9);
    EXPECT_NEAR(b.enter_mm.at("A"), 0, 1e-9);
    EXPECT_NEAR(b.in_mm.at("A"), 120, 1e-9);
    // Each side is measured from its own end of the block. Seen from B the in section also begins
    // at 120, not at 480.
    EXPECT_NEAR(b.enter_mm.at("B"), 0, 1e-9);
    EXPECT_NEAR(b.in_mm.at("B"), 120, 1e-9);

    // Bare track lies on both sides of e1, so neither side is closed and both get a stop.
    Layout one = line({100, 300, 100});
    one.sections = {sec("s1", {{"e1", 0, 300}})};
    make_block(one, {"s1"}, false, false);
    Block empty;
    empty.id = "B9";
    one.blocks.push_back(empty);
    m = measure(one);
    EXPECT_EQ(m.at("B1").stop_mm, (std::map<std::string, double>{{"A", 250}, {"B", 250}}));
    EXPECT_EQ(m.at("B9"), BlockMeasure{}) << "a block without sections measures 0";

    // This section lies on an edge the layout doesn't have. A block that can't be placed as a
    // whole has no entry at all, whereas one without sections has an entry of zeros.
    one.sections.push_back(sec("s2", {{"elsewhere", 0, 10}}));
    one.blocks[0].sections.push_back("s2");
    EXPECT_FALSE(measure(one).contains("B1"));
}

} // namespace
} // namespace cv::edit::blocks

namespace cv::edit::blocks {
namespace {

Layout square_loop() {
    Layout l;
    Vec2 c[4] = {{0, 0}, {500, 0}, {500, 500}, {0, 500}};
    for (int i = 0; i < 4; ++i) {
        std::string a = "n" + std::to_string(i), b = "n" + std::to_string((i + 1) % 4);
        add_straight(l, "e" + std::to_string(i), a, b, c[i], c[(i + 1) % 4]);
    }
    // Each corner belongs to two edges and may have been added by both, so one node of each id is
    // kept. The ring has no track end.
    std::vector<Node> nodes;
    for (Node &n : l.nodes)
        if (std::none_of(nodes.begin(), nodes.end(), [&](const Node &m) { return m.id == n.id; }))
            nodes.push_back(n);
    l.nodes = nodes;
    return l;
}

TEST(TrackConnections, LoopAndStretchToATurnout) {
    Layout loop = square_loop();
    EXPECT_TRUE(connections(loop).links.empty());
    // One block on a ring is not linked to itself: both its sides lead to open ends. Its heading
    // is 90 degrees because e1 runs from (500, 0) to (500, 500).
    loop.sections = {sec("s1", {{"e1", 0, 500}})};
    make_block(loop, {"s1"}, false, false);
    TrackConnections c = connections(loop);
    ASSERT_EQ(c.links.size(), 2u);
    EXPECT_EQ(c.links[0], (TrackLink{OpenTerminal{}, BlockTerminal{"B1", "A"}}));
    EXPECT_EQ(c.links[1], (TrackLink{BlockTerminal{"B1", "B"}, OpenTerminal{}}));
    ASSERT_EQ(c.placements.size(), 1u);
    EXPECT_EQ(c.placements[0].heading_deg, 90);

    // Buffer stop — two blocks — the straight leg of t1.
    Layout l = line({400, 400});
    // Both legs begin at the turnout's node j, so End::A is the end on the turnout. The straight
    // one leads back to en2, where the line with the two blocks ends.
    add_straight(l, "ls", "j", "en2", {1000, 0}, {800, 0});
    add_straight(l, "ld", "j", "x", {1000, 0}, {800, 30});
    Turnout t;
    t.id = "t1";
    t.node = "j";
    t.legs = {Leg{"straight", EdgeEnd{"ls", End::A}}, Leg{"diverging", EdgeEnd{"ld", End::A}}};
    l.turnouts.push_back(t);
    l.sections = {sec("s1", {{"e0", 0, 400}}), sec("s2", {{"e1", 0, 400}})};
    make_block(l, {"s1"}, true, false);
    make_block(l, {"s2"}, false, false);
    c = connections(l);
    ASSERT_GE(c.links.size(), 3u);
    EXPECT_EQ(c.links[0].from, Terminal{EndTerminal{}});
    EXPECT_EQ(c.links[0].to, Terminal{(BlockTerminal{"B1", "A"})});
    EXPECT_EQ(c.links[1], (TrackLink{BlockTerminal{"B1", "B"}, BlockTerminal{"B2", "A"}}));
    EXPECT_EQ(c.links[2], (TrackLink{BlockTerminal{"B2", "B"}, TurnoutTerminal{"t1", "straight"}}));
    EXPECT_TRUE(c.not_drawn.empty());
    // survey gives links and measures in one call, and they must not differ from what the separate
    // calls return.
    const TrackSurvey both = survey(l);
    EXPECT_EQ(both.links, c);
    EXPECT_EQ(both.measures, measure(l));
}

// Ids repeat in damaged files: a block on an edge id that two stretches
// hold is drawn and measured on each, and one whose sections lie on two
// stretches on neither.
TEST(TrackConnections, BlocksOnEveryStretchHoldingTheirEdges) {
    Layout l;
    add_straight(l, "e", "a0", "a1", {0, 0}, {400, 0});
    add_straight(l, "e", "b0", "b1", {0, 100}, {400, 100});
    add_straight(l, "f", "c0", "c1", {0, 200}, {400, 200});
    l.sections = {sec("s1", {{"e", 0, 400}}), sec("s2", {{"f", 0, 200}}), sec("s3", {{"f", 200, 400}}),
                  sec("s4", {{"e", 0, 100}, {"f", 100, 200}})};
    make_block(l, {"s1"}, false, false);
    make_block(l, {"s2", "s3"}, false, false);
    make_block(l, {"s4"}, false, false);
    TrackConnections c = connections(l);
    ASSERT_EQ(c.placements.size(), 3u);
    EXPECT_EQ(c.placements[0].block, "B1");
    EXPECT_EQ(c.placements[1].block, "B1");
    EXPECT_EQ(c.placements[2].block, "B2");
    // Three placements with two sides each give six links. B1 counts twice because edge id e is
    // there twice, and B3 adds none as s4 lies on both e and f.
    EXPECT_EQ(c.links.size(), 6u);
    auto m = measure(l);
    // The length is that of one placement, 400 mm, and not the sum over both.
    EXPECT_NEAR(m.at("B1").length_mm, 400, 1e-9);
    EXPECT_NEAR(m.at("B2").length_mm, 400, 1e-9);
    EXPECT_FALSE(m.contains("B3"));
    const TrackSurvey both = survey(l);
    EXPECT_EQ(both.links, c);
    EXPECT_EQ(both.measures, m);
}

} // namespace
} // namespace cv::edit::blocks
