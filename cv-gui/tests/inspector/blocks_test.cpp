// Blocks in the editor: the stopping distance, the rename and the lengths
// cache as decisions, the block panel and the "Blocks" section clicked
// through as a user would, and the marks on the plan.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/inspector/blocks_logic.hpp"
#include "harness/driver.hpp"
#include "paint_fixture.hpp"
#include "plan_fixtures.hpp"
#include "ui/core/context.hpp"
#include "ui/inspector/blocks_ui.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::test {
namespace {

Section section(std::string id, std::string edge, double from, double to,
                std::optional<std::uint16_t> address = std::nullopt) {
    Section s;
    s.id = std::move(id);
    s.address = address;
    s.intervals.push_back({std::move(edge), from, to});
    return s;
}

// e1 … e3 along x, one section on each (s1 with address 11), and block B0
// of all three: side A comes in over s1, side B is a track end.
Layout block_plan() {
    Layout l = chain(3);
    l.sections = {section("s1", "e1", 0, 100, 11), section("s2", "e2", 0, 100),
                  section("s3", "e3", 100, 0)};
    Block b;
    b.id = "B0";
    b.sections = {"s1", "s2", "s3"};
    b.side_a.enter = {"s1"};
    b.side_a.in = {"s2"};
    l.blocks.push_back(b);
    for (Section &s : l.sections)
        s.block = "B0";
    return l;
}

TEST(BlockRows, StopByDistance) {
    Layout l = block_plan();
    // Sections outside the block, for sides whose entry lies outside it.
    l.sections.push_back(section("x300", "e1", 0, 300));
    l.sections.push_back(section("x100", "e2", 100, 0));
    l.sections.push_back(section("x60", "e3", 20, 80));
    struct Case {
        std::vector<std::string> enter, in;
        double want;
    };
    const Case cases[] = {
        {{"x300"}, {"x100"}, 350},         // 400 mm: 400 - 50
        {{"x60"}, {}, 30},                 // 60 mm: half is more than 60 - 50
        {{"x300", "gone"}, {"x100"}, 350}, // a missing section counts 0
        {{"s1"}, {"s2"}, 0},               // the first enter section is the block's own
    };
    for (const Case &c : cases) {
        Block b = l.blocks.front();
        b.side_b.enter = c.enter;
        b.side_b.in = c.in;
        Layout with = l;
        with.blocks.front() = b;
        EXPECT_DOUBLE_EQ(blocks::stop_by_distance(with, b, "B"), c.want) << c.enter.front();
    }
}

TEST(BlockRows, RenameTrimsOnceAndSendsTheTrimmedName) {
    EXPECT_FALSE(blocks::rename_of("B0", "B0"));
    EXPECT_FALSE(blocks::rename_of("B0", "  B0 "));
    auto r = blocks::rename_of("B0", " B2 ");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->select, "B2");
    EXPECT_EQ(r->command, (edit::EditCommand{edit::RenameBlock{.id = "B0", .name = "B2"}}));
}

TEST(BlockRows, SectionTexts) {
    const Layout l = block_plan();
    EXPECT_EQ(blocks::sections_text(l, {"s1", "s2", "gone"}),
              "s1 (11), s2 (no address), gone (no address)");
}

TEST(BlockRows, LengthsMeasuredOncePerRevision) {
    Layout l = block_plan();
    blocks::LengthCache cache;
    EXPECT_DOUBLE_EQ(cache.lengths(l, 4).at("B0"), 300);
    l.blocks.front().sections.pop_back(); // not seen: the revision says nothing changed
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(cache.lengths(l, 4).at("B0"), 300);
    EXPECT_EQ(cache.measured(), 1u);
    EXPECT_DOUBLE_EQ(cache.lengths(l, 5).at("B0"), 200);
    EXPECT_EQ(cache.measured(), 2u);
}

class BlockPanel : public AppTest {
  protected:
    Driver &open(Layout l) {
        start({"--no-start"});
        app->developer = true;
        app->replace_layout(std::move(l), std::nullopt);
        driver = std::make_unique<Driver>(*app);
        driver->frames(2);
        // The developer section opens with the developer view.
        EXPECT_EQ(driver->widget("dev-panel").state, "open");
        return *driver;
    }
    void select(std::string id) {
        app->selection = Selection{.kind = Selection::Kind::Block, .id = std::move(id)};
        driver->frames(1);
    }
    std::unique_ptr<Driver> driver;
};

TEST_F(BlockPanel, ShowsTheBlockAndSplitsIt) {
    Driver &d = open(block_plan());
    select("B0");
    EXPECT_EQ(d.widget("block-summary").value, "3 section(s), 300 mm, from A to B:");
    EXPECT_EQ(d.widget("block-section-0").value, "s1 (11)");
    EXPECT_TRUE(d.shown("block-split-1"));
    EXPECT_FALSE(d.shown("block-split-2")); // the last section has none
    EXPECT_EQ(d.widget("block-enter-A").value, "enter: s1 (11)");
    EXPECT_EQ(d.widget("block-in-A").value, "in: s2 (no address)");
    EXPECT_EQ(d.widget("block-no-entry-B").value, "no trains come in here (track end)");
    EXPECT_FALSE(d.shown("block-by-distance-B"));

    d.click("block-split-0");
    d.frames(1);
    ASSERT_EQ(app->layout().blocks.size(), 2u) << app->status;
    EXPECT_EQ(app->layout().blocks.front().sections, std::vector<std::string>{"s1"});
    EXPECT_EQ(d.widget("block-summary").value, "1 section(s), 100 mm, from A to B:");
}

TEST_F(BlockPanel, StopRows) {
    Layout l = block_plan();
    l.blocks.front().side_a.enter = {"s2"}; // entry on the block's own section: stops at 0
    Driver &d = open(l);
    select("B0");
    d.click("block-by-distance-A");
    d.frames(1);
    EXPECT_EQ(app->layout().blocks.front().side_a.stop_mm, std::optional<double>(0));
    EXPECT_EQ(d.widget("block-stop-A").value, "0 mm");
    ASSERT_TRUE(d.shown("block-stop-at-in-A"));
    EXPECT_EQ(d.widget("block-stop-at-in-A").value, "stop at s2 instead");

    d.click("block-stop-at-in-A");
    d.frames(1);
    EXPECT_FALSE(app->layout().blocks.front().side_a.stop_mm);

    // With a stop distance and no `in` sections there is nothing to go back to.
    l.blocks.front().side_a.in.clear();
    l.blocks.front().side_a.stop_mm = 120;
    app->replace_layout(l, std::nullopt);
    select("B0");
    EXPECT_TRUE(d.shown("block-stop-A"));
    EXPECT_FALSE(d.shown("block-stop-at-in-A"));
}

TEST_F(BlockPanel, RenameOnFocusLoss) {
    Driver &d = open(block_plan());
    select("B0");
    d.click("block-name");
    d.key(Key::Enter); // unchanged: nothing is sent
    EXPECT_EQ(app->session.undo_steps(), 0u);

    d.click("block-name");
    d.key(Key::Backspace);
    d.key(Key::Backspace);
    d.type(" B2 ");
    d.key(Key::Enter);
    d.frames(1);
    EXPECT_EQ(app->layout().blocks.front().id, "B2");
    EXPECT_EQ(app->selection, (Selection{.kind = Selection::Kind::Block, .id = "B2"}));
    EXPECT_EQ(d.widget("block-name").value, "B2");
}

TEST_F(BlockPanel, RemoveAndUndoClearTheSelection) {
    Driver &d = open(block_plan());
    select("B0");
    d.click("block-remove");
    d.frames(1);
    EXPECT_TRUE(app->layout().blocks.empty());
    EXPECT_EQ(app->selection.kind, Selection::Kind::None);

    // A block made and selected, then undone: gone from the selection too.
    Layout bare = block_plan();
    bare.blocks.clear();
    for (Section &s : bare.sections)
        s.block.reset();
    app->replace_layout(bare, std::nullopt);
    (void)app->apply(edit::BlockOfSection{.section = "s1"});
    ASSERT_FALSE(app->layout().blocks.empty());
    select(app->layout().blocks.front().id);
    EXPECT_TRUE(d.shown("block-summary"));
    ASSERT_TRUE(app->undo().ok());
    d.frames(1);
    EXPECT_EQ(app->selection.kind, Selection::Kind::None);
    EXPECT_FALSE(d.shown("block-summary"));
}

TEST_F(BlockPanel, HeaderProposesWhenThereAreNone) {
    Layout l = block_plan();
    l.blocks.clear();
    for (Section &s : l.sections)
        s.block.reset();
    Driver &d = open(l);
    d.click("blocks_panel");
    d.frames(1);
    EXPECT_EQ(d.widget("blocks_panel").value, "Blocks (0)");
    EXPECT_EQ(d.widget("blocks-propose").tip,
              "The sections of each stretch between turnouts become its block; turnouts "
              "without an address get one");
    d.click("blocks-propose");
    d.frames(1);
    ASSERT_FALSE(app->layout().blocks.empty());
    EXPECT_FALSE(d.shown("blocks-propose"));
    const std::string first = app->layout().blocks.front().id;
    d.click("block-pick-" + first);
    d.frames(1);
    EXPECT_EQ(app->selection, (Selection{.kind = Selection::Kind::Block, .id = first}));

    app->replace_layout(chain(3), std::nullopt);
    d.frames(1);
    EXPECT_EQ(d.widget("blocks-propose").tip,
              "Blocks of three sections on every stretch of plain track, addresses for sections "
              "and turnouts");
}

using BlockMarks = PaintTest;

constexpr ImU32 kBlue = IM_COL32(30, 70, 150, 255), kGrey = IM_COL32(140, 140, 140, 255);

TEST_F(BlockMarks, AnchorsAndMarks) {
    App &a = open(block_plan());
    auto counts = paint(1, {0, 0}, [&](ui::Painter &p) {
        p.set_layer("blocks");
        blocks_ui::draw_blocks(a, p);
    });
    EXPECT_EQ(counts.texts_of("blocks"), (std::vector<std::string>{"B0", "A", "B"}));
    EXPECT_EQ(counts.of("blocks", kBlue).shapes, 2u); // the name and A, which has an entry
    EXPECT_EQ(counts.of("blocks", kGrey).shapes, 1u);

    // s3 runs from 100 to 0 on e3 (200..300 along x): middle 250, pointing +x.
    auto anchor = blocks_ui::section_anchor(a, "s3");
    ASSERT_TRUE(anchor);
    EXPECT_NEAR(anchor->first.x, 250, 1e-6);
    EXPECT_NEAR(anchor->second.x, 1, 1e-6);
    EXPECT_FALSE(blocks_ui::section_anchor(a, "gone"));

    // The middle section on a hidden edge: no name, the letters stay; the
    // selected block's highlight does not look at the flags.
    a.selection = Selection{.kind = Selection::Kind::Block, .id = "B0"};
    a.drawn.refresh(a.layout(), a.layout_revision);
    std::vector<std::uint8_t> visible(3, 1);
    visible[1] = 0;
    counts.clear();
    ui::PaintCounts hidden;
    {
        PaintFrame frame;
        a.drawn.visible = visible;
        ui::Painter p(frame.list(), {{0, 0}, 1, {0, 0}}, &hidden);
        p.set_layer("blocks");
        blocks_ui::draw_blocks(a, p);
    }
    EXPECT_EQ(hidden.texts_of("blocks"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(hidden.of("blocks", ImGui::ColorConvertFloat4ToU32(ui::premultiplied(21, 42, 81, 90)))
                  .shapes,
              3u);
}

// The anchors kept for the marks are those a fresh search finds after an
// edit, its undo, a change that keeps the counts of records and another plan.
TEST_F(BlockMarks, KeptAnchorsFollowEveryChange) {
    App &a = open(block_plan());
    blocks::AnchorCache cache;
    auto same = [](const std::optional<blocks::PlacedAnchor> &kept,
                   const std::optional<std::pair<Vec2, Vec2>> &fresh) {
        return kept.has_value() == fresh.has_value() &&
               (!kept || (kept->point == fresh->first && kept->dir == fresh->second));
    };
    auto check = [&](std::string_view after) {
        a.drawn.refresh(a.layout(), a.layout_revision);
        const std::size_t placed = cache.placed();
        const auto &kept = cache.anchors(a.layout(), a.ids(), a.drawn, a.layout_revision);
        (void)cache.anchors(a.layout(), a.ids(), a.drawn, a.layout_revision);
        EXPECT_EQ(cache.placed(), placed + 1) << after;
        const std::vector<Block> &blocks = a.layout().blocks;
        ASSERT_EQ(kept.size(), blocks.size()) << after;
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            const std::vector<std::string> &s = blocks[k].sections;
            EXPECT_TRUE(same(kept[k].middle, blocks_ui::section_anchor(a, s[s.size() / 2])))
                << after << ": " << blocks[k].id;
            EXPECT_TRUE(same(kept[k].first, blocks_ui::section_anchor(a, s.front()))) << after;
            EXPECT_TRUE(same(kept[k].last, blocks_ui::section_anchor(a, s.back()))) << after;
        }
    };
    check("opened");
    edit::Move move;
    move.edges = {"e3"};
    move.dy = 40;
    ASSERT_TRUE(a.apply(edit::EditCommand(move)).ok()) << a.status;
    check("move");
    ASSERT_TRUE(a.undo().ok());
    check("undo");
    ASSERT_TRUE(a.session
                    .change("Swap", edit::Guard::guarded,
                            [](Layout &x) -> Status {
                                std::swap(x.sections[0].intervals, x.sections[2].intervals);
                                return {};
                            })
                    .ok());
    a.layout_changed();
    check("intervals swapped");

    Layout other = block_plan();
    other.blocks.front().sections = {"s3", "s1"};
    other.blocks.push_back(other.blocks.front());
    other.blocks.back().id = "B1";
    other.blocks.back().sections = {"s2", "gone"};
    a.replace_layout(other, std::nullopt);
    check("another plan");
}

TEST_F(BlockMarks, OneSectionBlockLettersStand120mmApart) {
    Layout l = block_plan();
    l.blocks.front().sections = {"s2"};
    App &a = open(l);
    a.drawn.refresh(a.layout(), a.layout_revision);
    const auto anchor = blocks_ui::section_anchor(a, "s2");
    ASSERT_TRUE(anchor);
    EXPECT_NEAR(anchor->first.x, 150, 1e-6);
    // The letters' centres, from the text vertices the painter laid down.
    PaintFrame frame;
    ui::Painter p(frame.list(), {{0, 0}, 1, {0, 0}});
    blocks_ui::draw_blocks(a, p);
    ASSERT_GE(frame.list().VtxBuffer.Size, 3);
    // At zoom 1 and no pan a plan mm is a screen point: A is drawn around
    // x = 90, B around x = 210.
    float min_x = 1e9f, max_x = -1e9f;
    for (const ImDrawVert &v : frame.list().VtxBuffer) {
        min_x = std::min(min_x, v.pos.x);
        max_x = std::max(max_x, v.pos.x);
    }
    EXPECT_NEAR(min_x, 90, 8);
    EXPECT_NEAR(max_x, 210, 8);
}

} // namespace
} // namespace cv::gui::test
