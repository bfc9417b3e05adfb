// The flex and terrain commands through the frame.
#include "ops/flex_commands.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cv/edit/apply.hpp"
#include "cv/layout/flex.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit {
namespace {

const tracklib::Library &lib() { return tracklib::Library::global(); }

// The command works on a copy that replaces l when it succeeds, so after a refusal l is what it
// was, whatever the command did to the copy.
Result<EditOutcome> run(Layout &l, EditCommand c) {
    Layout work = l;
    auto r = apply_command(work, lib(), Extensions{}, c);
    if (r)
        l = std::move(work);
    return r;
}

// Both ends lie free and neither end is attached to track. A test that wants an end attached sets
// from or to itself, and drops the free end there first if that end is to hang on track alone.
FlexEdit free_flex(std::string id, Vec2 from, Vec2 to) {
    FlexEdit f;
    f.id = std::move(id);
    f.free_start = FreeEnd{from.x, from.y, 0};
    f.free_end = FreeEnd{to.x, to.y, 0};
    f.part_no = "85134";
    return f;
}

// The pointer leads into l.nodes and holds until that list changes; an id that is not there gives
// null.
const Node *node(const Layout &l, std::string_view id) {
    for (const Node &n : l.nodes)
        if (n.id == id)
            return &n;
    return nullptr;
}

TEST(FlexCommands, LayingTakesTheNextFreeIdAndRefusesABadRadiusUnchanged) {
    Layout l;
    ASSERT_TRUE(add_flex(l, free_flex("flex1", {0, 0}, {300, 0})).ok());
    // The empty id leaves the choice to the command. flex1 is held already, so the new flex must
    // come out as flex2, the id looked up below.
    AddFlex c{free_flex("", {0, 500}, {300, 500})};
    auto r = run(l, c);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Lay flex");
    EXPECT_EQ(r->key, "ed-flex");
    EXPECT_EQ(r->changed, flex_edges(l, "flex2"));
    EXPECT_FALSE(r->changed.empty());

    const Layout before = l;
    // The radius of 400 is valid in itself; what is refused is that both ends are free, with no
    // edge end to go to.
    AddFlex no_end{free_flex("", {0, 900}, {300, 900})};
    no_end.radius_mm = 400;
    EXPECT_EQ(run(l, no_end).error(), "a radius needs an end to go to");
    for (double radius : {0.0, -5.0}) {
        // Now there is an end to go to, so the refusal must come from the radius value. Zero is
        // refused like -5: the bound itself is outside the range.
        AddFlex bad = no_end;
        bad.to = EdgeEnd{r->changed.front(), End::A};
        bad.radius_mm = radius;
        EXPECT_EQ(run(l, bad).error(), fmt::format("radius {} mm: it must be more than 0", radius));
    }
    EXPECT_EQ(l, before);
}

TEST(FlexCommands, APartOnlyCarSystemTrackListsMakesAGuideLine) {
    // The flex handed in says nothing of a guide line, so the flag read back was set by the
    // command from the part number.
    for (const auto &[part, guide] : {std::pair{"tape", true}, std::pair{"85134", false}}) {
        Layout l;
        AddFlex c{free_flex("f", {0, 0}, {300, 0})};
        c.part_no = part;
        ASSERT_TRUE(run(l, c).ok()) << part;
        EXPECT_EQ(l.plan_edits.flex.at(0).guide, guide) << part;
    }
}

TEST(FlexCommands, ReshapingCarriesTheFlexAttachedAtItsEnd) {
    Layout l;
    ASSERT_TRUE(add_flex(l, free_flex("flex1", {0, 0}, {400, 0})).ok());
    // The start given here is a placeholder: it is reset and replaced by the end of flex1's last
    // edge. The two flexes then share the node flex1:end, and flex2 gets no start node of its own.
    FlexEdit second = free_flex("flex2", {}, {800, 0});
    second.free_start.reset();
    second.from = EdgeEnd{flex_edges(l, "flex1").back(), End::B};
    ASSERT_TRUE(add_flex(l, second).ok());
    EXPECT_EQ(flex::end_nodes(l, "flex1"), (std::vector<std::string>{"flex1:start", "flex1:end"}));
    EXPECT_EQ(flex::end_nodes(l, "flex2"), (std::vector<std::string>{"flex1:end", "flex2:end"}));
    EXPECT_TRUE(flex::end_nodes(l, "nope").empty());

    UpdateFlex c{free_flex("flex1", {0, 0}, {400, 100})};
    auto r = run(l, c);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Reshape flex");
    EXPECT_EQ(r->changed, flex_edges(l, "flex1"));
    const Node *joint = node(l, "flex1:end");
    ASSERT_NE(joint, nullptr);
    EXPECT_NEAR(joint->pos.y, 100, 1e-6);
    // flex2 starts where flex1 now ends.
    EXPECT_EQ(flex::end_nodes(l, "flex2").front(), "flex1:end");
    // The edges are looked up again after the reshape. Checking the geometry at 0 shows that
    // flex2's own curve was laid anew, where a moved node alone would leave it starting at y = 0.
    std::vector<std::string> e2 = flex_edges(l, "flex2");
    ASSERT_FALSE(e2.empty());
    const Edge *first = edge_by_id(l, e2.front());
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(pose_at(first->geometry, 0).pos.y, 100, 1e-6);

    const Layout before = l;
    UpdateFlex bad{free_flex("flex1", {0, 0}, {400, 0})};
    bad.radius_mm = 300;
    EXPECT_EQ(run(l, bad).error(), "a radius needs an end to go to");
    EXPECT_EQ(l, before);
}

TEST(FlexCommands, SplittingReportsBothHalves) {
    Layout l;
    ASSERT_TRUE(add_flex(l, free_flex("flex1", {0, 0}, {1000, 0})).ok());
    // The point lies 20 mm beside the track, which runs along y = 0, and the split is still
    // accepted.
    auto r = run(l, SplitFlex{"flex1", {500, 20}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Split flex");
    EXPECT_EQ(r->key, "ed-split-flex");
    ASSERT_EQ(l.plan_edits.flex.size(), 2u);
    // The expected order is the edges of flex1, which keeps its id, then those of the new half.
    // The new id is not assumed: it is whichever is not flex1.
    std::vector<std::string> both = flex_edges(l, "flex1");
    for (const FlexEdit &f : l.plan_edits.flex)
        if (f.id != "flex1")
            for (const std::string &e : flex_edges(l, f.id))
                both.push_back(e);
    EXPECT_EQ(r->changed, both);
    EXPECT_EQ(run(l, SplitFlex{"flex9", {0, 0}}).error(), "no such flex");
}

TEST(FlexCommands, TerrainIsReplacedWhole) {
    Layout l;
    Terrain old;
    old.contours.push_back({{{0, 0}, {100, 0}, {100, 100}}, {}, 40, false});
    old.points.push_back({50, 50, 10});
    l.terrain = old;
    // The command carries one wall and no contours or points. What it leaves out must be gone
    // afterwards, not kept from the old terrain.
    SetTerrain c;
    Wall w;
    w.points = {{0, 0}, {200, 0}};
    w.high_mm = 80;
    c.walls.push_back(w);
    auto r = run(l, c);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->label, "Terrain");
    EXPECT_EQ(r->key, "ed-terrain");
    ASSERT_TRUE(l.terrain);
    EXPECT_TRUE(l.terrain->contours.empty());
    EXPECT_TRUE(l.terrain->points.empty());
    EXPECT_EQ(l.terrain->walls.size(), 1u);
}

} // namespace
} // namespace cv::edit
