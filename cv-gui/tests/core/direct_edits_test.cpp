// Direct changes of the plan's records: one "Edit" step only when something
// changed, nothing on a refusal or failure, and the Delete action's removal
// of the one selected object.

#include <gtest/gtest.h>

#include "cv/edit/guard.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// The step count is how these tests tell a change from a refusal: a call that did something adds
// one undo step, and one that did nothing leaves the number alone.
class DirectEdits : public PlanAppTest {
  protected:
    std::size_t steps() const { return app->session.undo_steps(); }
};

// The open joint of a two-piece chain: the far end of e1 against the near end of e2.
const plan_edit::Bridge kNearGap{{"e1", End::B}, {"e2", End::A}};

TEST_F(DirectEdits, AStepOnlyWhenSomethingChanged) {
    App &a = with(chain(2));
    a.set_buffer_stop("n0", true);
    EXPECT_EQ(a.session.undo_labels(), std::vector<std::string>{"Edit"});
    // Taken after the first edit, so the three calls below must leave both counters exactly here;
    // a counter that moved without an undo step would show up too.
    const auto count = a.edit_count, revision = a.layout_revision;
    // The same value again, an unknown id, a swap on a slip without the names.
    a.set_buffer_stop("n0", true);
    a.set_turnout_start("nope", "left");
    a.swap_slip_positions({"nope"}, "straight", "turnout");
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(a.edit_count, count);
    EXPECT_EQ(a.layout_revision, revision);
    // Undoing the single step must clear the buffer stop, which proves that the step holds the
    // change.
    ASSERT_TRUE(a.undo().ok());
    EXPECT_FALSE(a.layout().track_ends.front().buffer);
}

TEST_F(DirectEdits, ClosingGaps) {
    {
        // Each block opens its own plan, and the undo count starts anew with it: the next block
        // expects 1 step again, the last one 0.
        App &a = with(chain(2, 0.5));
        a.close_gap(kNearGap, false);
        EXPECT_EQ(a.status, "gap closed");
        // Joined means that both edges name the same node, not merely that their ends lie close
        // together.
        EXPECT_EQ(a.layout().edges[1].a, a.layout().edges[0].b);
        EXPECT_EQ(steps(), 1u);
        a.close_gap({{"e1", End::A}, {"nope", End::A}}, false);
        EXPECT_TRUE(a.status.starts_with("cannot close gap: ")) << a.status;
        EXPECT_EQ(steps(), 1u);
        // The same failing pair with the flag set: only the wording of the message differs, and
        // again no step is made.
        a.close_gap({{"e1", End::A}, {"nope", End::A}}, true);
        EXPECT_TRUE(a.status.starts_with("Cannot close the gap: ")) << a.status;
    }
    {
        // Of two listed pairs one cannot be joined: one step, one counted.
        App &a = with(chain(2, 0.5));
        a.close_listed_gaps({kNearGap, {{"e1", End::A}, {"nope", End::A}}});
        EXPECT_EQ(a.status, "closed 1 gaps");
        EXPECT_EQ(steps(), 1u);
    }
    {
        // Track on a locked layer is not joined.
        Layout l = chain(2, 0.5);
        // Only e1 is on the locked layer; one locked piece of the pair is enough to refuse the
        // join.
        l.edges[0].layer = "fixed";
        l.layers = {Layer{"fixed", "", false, true}};
        App &a = with(l);
        a.close_listed_gaps({kNearGap});
        EXPECT_EQ(a.status, edit::kLockedLayerMessage);
        EXPECT_EQ(a.layout(), l);
        EXPECT_EQ(steps(), 0u);
    }
}

TEST_F(DirectEdits, RecordRows) {
    Layout l = chain(2);
    l.sections = {Section{}};
    l.sections[0].id = "s1";
    l.sections[0].address = 7;
    l.point_sensors = {PointSensor{}, PointSensor{}};
    l.point_sensors[0].id = "reed1";
    l.point_sensors[1].id = "reed3";
    Turnout t;
    t.id = "w1";
    t.positions = {{"straight", 0, {PortColor::red, PortColor::green}},
                   {"turnout", 1, {PortColor::green}}};
    l.turnouts = {t};
    App &a = with(l);

    // Address 0 clears the field: the section's 7 becomes no address, not a stored 0.
    a.set_detector_address("s1", 0);
    EXPECT_EQ(a.layout().sections[0].address, std::nullopt);
    // The same call finds point sensors by id as well as sections.
    a.set_detector_address("reed3", 12);
    EXPECT_EQ(a.layout().point_sensors[1].address, 12);

    // Port 1 flips where the position has one, and only there.
    a.flip_port_colour("w1", 1);
    // Ports count from 0, so port 1 is the second: green turns red in the first position, while
    // the other position has one port and keeps it.
    EXPECT_EQ(a.layout().turnouts[0].positions[0].ports[1], PortColor::red);
    EXPECT_EQ(a.layout().turnouts[0].positions[1].ports, std::vector<PortColor>{PortColor::green});

    a.swap_slip_positions({"w1"}, "straight", "turnout");
    // The legs 0 and 1 have changed places between the two positions.
    EXPECT_EQ(a.layout().turnouts[0].positions[0].leg, 1u);
    EXPECT_EQ(a.layout().turnouts[0].positions[1].leg, 0u);

    a.add_reed("e1", 40, std::nullopt);
    // With reed1 and reed3 taken, the new sensor fills the hole; the highest number plus one would
    // have given reed4.
    EXPECT_EQ(a.layout().point_sensors.back().id, "reed2");
    // Two addresses, one flip, one swap and one new reed: five calls, a step each.
    EXPECT_EQ(steps(), 5u);
}

TEST_F(DirectEdits, ToolClicksSelectWhatTheyMade) {
    App &a = with(chain(2));
    a.gap_tool_click("e1", 50);
    ASSERT_EQ(a.layout().gaps.size(), 1u);
    // The id is made by the click, so it is read back from the plan.
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::Gap, a.layout().gaps[0].id, 0}));
    a.point_tool_click("e2", 20);
    ASSERT_EQ(a.layout().point_sensors.size(), 1u);
    EXPECT_EQ(a.selection.kind, Selection::Kind::PointSensor);
    a.section_tool_click("e2", 50, true);
    ASSERT_FALSE(a.layout().sections.empty());
    EXPECT_EQ(a.selection.kind, Selection::Kind::Section);
    EXPECT_EQ(steps(), 3u);
}

TEST_F(DirectEdits, DeleteSelected) {
    Layout l = chain(2);
    l.boards.resize(1);
    l.sections = {Section{}, Section{}};
    l.sections[0].id = "s1";
    l.sections[1].id = "s2";
    l.blocks = {Block{}};
    l.blocks[0].id = "b1";
    l.blocks[0].sections = {"s1", "s2"};
    App &a = with(l);

    a.delete_selected(); // nothing selected
    a.selection = {Selection::Kind::Board, "", 0};
    a.delete_selected();
    // A board is not deleted this way, and unlike the failed piece below it stays selected.
    EXPECT_EQ(a.selection.kind, Selection::Kind::Board);
    EXPECT_EQ(steps(), 0u);

    a.selection = {Selection::Kind::Section, "s1", 0};
    a.delete_selected();
    // The block drops the id of the deleted section, so it names no section that is gone.
    EXPECT_EQ(a.layout().blocks[0].sections, std::vector<std::string>{"s2"});
    EXPECT_EQ(a.selection, Selection{});

    // A piece whose delete fails: the selection goes all the same.
    a.selection = {Selection::Kind::Piece, "nope", 0};
    a.delete_selected();
    EXPECT_EQ(a.selection, Selection{});
    a.selection = {Selection::Kind::Piece, "e2", 0};
    a.delete_selected();
    EXPECT_EQ(a.layout().edges.size(), 1u);
    // One step for the section and one for e2; the failed delete added none.
    EXPECT_EQ(steps(), 2u);
}

TEST_F(DirectEdits, PartInHandTakesTheFirstSourcePresent) {
    App &a = with(chain(1));
    const PartKey hover{"s", "hover"}, drag{"s", "drag"}, tile{"s", "tile"}, last{"s", "last"};
    EXPECT_EQ(a.part_in_hand(), std::nullopt);
    // The sources are set from the weakest to the strongest and none is cleared, so each check
    // shows the new one winning over all those set before it.
    a.last_part = last;
    EXPECT_EQ(a.part_in_hand(), last);
    a.palette_part = tile;
    EXPECT_EQ(a.part_in_hand(), tile);
    a.palette_drag = drag;
    EXPECT_EQ(a.part_in_hand(), drag);
    a.palette_hover = hover;
    EXPECT_EQ(a.part_in_hand(), hover);
}

} // namespace
} // namespace cv::gui::test
