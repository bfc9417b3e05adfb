// The editor's actions: which are blocked, and what they do to the
// application state, pressed as keys where the key is the point.

#include <gtest/gtest.h>

#include "app/canvas/track/parts.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// Runs the editor's actions on small plans and checks the state each one leaves in the App. Tests
// on the Actions fixture look an action up by its key string and run it directly, while the
// ActionKeys tests press real keys through a Driver, so the key binding and the frame are
// exercised too. A test hands its plan to with(), sets what the action reads, such as the
// selection, the marked end, the typed value or the tool, then reads back those fields, the layout
// or the undo history. State carries over between the steps of a test, so their order matters.
constexpr const char *kH0C = "Maerklin H0 C";

class Actions : public PlanAppTest {
  protected:
    // ASSERT_TRUE returns from this helper only: an unknown key is recorded as a fatal failure and
    // the action skipped, but the calling test goes on with its next line.
    void run(std::string_view key) {
        auto action = action_by_key(key);
        ASSERT_TRUE(action) << key;
        app->run_action(*action);
    }
};

TEST_F(Actions, RunModeAndTheStartPageBlockEditing) {
    App &a = with(chain(2));
    // Leaves exactly one undo step, so a blocked undo (count stays 1) can be told from one that
    // ran (count 0, at the end of run mode).
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e2"}, false})).ok());
    a.set_run_mode(true);
    run("act-undo");
    run("act-select-all");
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_TRUE(a.selected_edges.empty());
    a.tool = Tool::Flex;
    run("act-cancel"); // never blocked
    EXPECT_EQ(a.tool, Tool::Select);
    run("act-heights");
    EXPECT_TRUE(a.show_heights);
    run("mode-track");
    EXPECT_FALSE(a.run_mode);
    run("act-undo");
    EXPECT_EQ(a.session.undo_steps(), 0u);

    // The tool is still Select from the cancel above, so a refused tool-flex shows as no change,
    // while the problems toggle gets through.
    a.start_screen = StartScreen::StartPage;
    run("tool-flex");
    EXPECT_EQ(a.tool, Tool::Select);
    run("menu-problems");
    EXPECT_TRUE(a.problems_open);
}

TEST_F(Actions, DeleteTakesTheTypedValueFirst) {
    App &a = with(chain(2));
    a.selected_edges = {"e1"};
    // The degree sign takes two bytes in UTF-8, so a delete that cut one byte would leave a broken
    // character; "45°" must become "45". Both edges stay although e1 is selected.
    a.typed_value = "45°";
    run("act-delete");
    EXPECT_EQ(a.typed_value, "45");
    EXPECT_EQ(a.layout().edges.size(), 2u);
    // e1 is still selected; with no typed value in the way the same action now reaches it, and two
    // edges become one.
    a.typed_value.clear();
    run("act-delete");
    EXPECT_EQ(a.layout().edges.size(), 1u);
    // The marked end's piece when nothing is selected.
    a.marked_end = EdgeEnd{"e2", End::B};
    run("act-delete");
    EXPECT_TRUE(a.layout().edges.empty());
}

TEST_F(Actions, MovesTakeWholePiecesAndStopAtPinnedTrack) {
    App &a = with(Layout{});
    tools::add_part(a, kH0C, "24188", std::nullopt, Vec2{0, 0});
    ASSERT_FALSE(a.layout().edges.empty()) << a.status;
    a.selected_edges = {a.layout().edges.front().id};
    const Layout before = a.layout();
    run("act-move-up-far");
    // One step for placing the part and one for the move, so a move is undone in a single step
    // however many nodes it shifts.
    ASSERT_EQ(a.session.undo_steps(), 2u) << a.status;
    // Only the first edge was selected, yet each node the layout had before must lie 10 lower in
    // y, upward being the smaller y. Nodes are paired by index, so the move must keep their order.
    for (std::size_t i = 0; i < before.nodes.size(); ++i)
        EXPECT_NEAR(a.layout().nodes[i].pos.y, before.nodes[i].pos.y - 10, 1e-9);

    ASSERT_TRUE(a.edit_layout([](Layout &l) { l.edges.front().pinned = true; }).ok());
    // Copied after the pinning edit, so the comparison below covers the refused move alone.
    const Layout pinned = a.layout();
    run("act-move-left");
    EXPECT_EQ(a.status, "Pinned: unpin it to move it");
    EXPECT_EQ(a.layout(), pinned);
}

TEST_F(Actions, TurningThePartInHand) {
    App &a = with(Layout{});
    run("act-turn"); // nothing selected, nothing in hand
    EXPECT_EQ(a.status, "Select one piece to turn, or place one first");
    a.chosen_part = "24188";
    a.palette_part = PartKey{kH0C, "24188"};
    // Both actions work on the same port value: two presses of the curve side leave it at 2, and
    // act-turn takes it on to 3.
    run("act-curve-side");
    run("act-curve-side");
    EXPECT_EQ(a.part_port(kH0C, "24188"), 2u);
    run("act-turn");
    EXPECT_EQ(a.part_port(kH0C, "24188"), 3u);
    // A turntable in hand counts its turn steps instead.
    a.palette_part = PartKey{kH0C, "74861"};
    run("act-turn");
    EXPECT_EQ(a.part_port(kH0C, "74861"), 0u);
    EXPECT_EQ(a.part_turns[PartKey(kH0C, "74861")], 1);
}

// Each press lets go of one thing: first the flex start, with the tool kept, then the tool, with
// the selection kept, and last the selection.
TEST_F(Actions, EscapeCancelsThenSelectsThenDeselects) {
    App &a = with(chain(1));
    a.tool = Tool::Flex;
    a.flex_start = EdgeEnd{"e1", End::B};
    a.selected_edges = {"e1"};
    run("act-cancel");
    EXPECT_FALSE(a.flex_start);
    EXPECT_EQ(a.tool, Tool::Flex);
    run("act-cancel");
    EXPECT_EQ(a.tool, Tool::Select);
    EXPECT_FALSE(a.selected_edges.empty());
    run("act-cancel");
    EXPECT_TRUE(a.selected_edges.empty());
}

// The tool's own Esc runs with the other features' in the one act-cancel
// path: the Section tool's section let go, then the Select tool.
TEST_F(Actions, EscapeRunsTheToolsOwnEscToo) {
    App &a = with(chain(1));
    a.developer = true;
    a.tool = Tool::Section;
    a.selection.kind = Selection::Kind::Section;
    a.selection.id = "s1";
    a.typed_value = "4"; // a gesture under way: the tool stays
    run("act-cancel");
    EXPECT_TRUE(a.typed_value.empty());
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
    EXPECT_EQ(a.tool, Tool::Section);
    run("act-cancel");
    EXPECT_EQ(a.tool, Tool::Select);
}

TEST_F(Actions, Toggles) {
    App &a = with(chain(1));
    // Each row pairs an action key with a pointer to the App flag it must flip; a further toggle
    // needs only a row here. The loop compares with the value read just before, so a flag's
    // default does not matter.
    const std::vector<std::pair<std::string_view, bool App::*>> toggles{
        {"act-heights", &App::show_heights},
        {"act-part-numbers", &App::show_part_numbers},
        {"act-plate-labels", &App::show_plate_labels},
        {"act-shortcuts", &App::shortcuts_open},
        {"menu-developer", &App::developer},
        {"menu-parts", &App::parts_open},
        {"menu-problems", &App::problems_open},
    };
    for (const auto &[key, field] : toggles) {
        const bool was = a.*field;
        a.run_action(*action_by_key(key));
        EXPECT_EQ(a.*field, !was) << key;
    }
    run("act-select-all");
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e1"});
    run("act-select-none");
    EXPECT_TRUE(a.selected_edges.empty());
}

using ActionKeys = PlanAppTest;

TEST_F(ActionKeys, SelectAllTakesOnlyWhatTheViewShows) {
    // e2 on a hidden layer, e3 a tunnel.
    Layout l = chain(3);
    l.edges[1].layer = "off";
    l.edges[2].tunnel = true;
    Layer off;
    off.name = "off";
    off.hidden = true;
    l.layers.push_back(off);
    App &a = with(std::move(l));
    Driver d(a);
    d.frames(2);
    // The tunnel e3 counts as shown in the ordinary view; only e2 drops out, through its hidden
    // layer.
    d.key(Key::A, {.ctrl = true});
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e1", "e3"}));
    // Only hidden track shown: the tunnel alone.
    a.view_filters.hidden_track_only = true;
    d.key(Key::A, {.ctrl = true});
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e3"});
    a.view_filters.hidden_track_only = false;
    // Selects e1 and e3 again, so one Delete removes both as a single undo step and the unseen e2
    // survives.
    d.key(Key::A, {.ctrl = true});
    d.key(Key::Delete);
    ASSERT_EQ(a.layout().edges.size(), 1u) << a.status;
    EXPECT_EQ(a.layout().edges[0].id, "e2");
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

TEST_F(ActionKeys, TabStepsThroughTheOpenEndsAndPageUpRaises) {
    // Open ends left to right: e1:A (0), e1:B (100), e2:A (600), e2:B (700).
    App &a = with(facing_ends());
    a.palette_part = PartKey{kH0C, "24188"};
    Driver d(a);
    d.frames(2);
    a.marked_end = EdgeEnd{"e1", End::A};
    d.key(Key::Tab);
    EXPECT_EQ(a.marked_end, (EdgeEnd{"e1", End::B}));
    d.key(Key::Tab);
    EXPECT_EQ(a.marked_end, (EdgeEnd{"e2", End::A}));
    // Three steps back from e2:A go to e1:B, then e1:A, then wrap round past the leftmost end to
    // e2:B.
    d.key(Key::Tab, {.shift = true});
    d.key(Key::Tab, {.shift = true});
    d.key(Key::Tab, {.shift = true});
    EXPECT_EQ(a.marked_end, (EdgeEnd{"e2", End::B}));

    // The selected piece by one height step (5 mm), five with Shift.
    a.selected_edges = {"e2"};
    d.key(Key::PageUp);
    // Looks the node up anew at each call, because the edits between the checks change the layout.
    const auto z = [&](const char *n) { return node_by_id(a.layout(), n)->pos.z; };
    EXPECT_DOUBLE_EQ(z("e2.a"), 5);
    EXPECT_DOUBLE_EQ(z("e2.b"), 5);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    // Five steps of 5 mm on top of the 5 already there: 5 + 25 = 30. The plain PageDown after it
    // gives 30 - 5 = 25, and n0, no node of the selected piece, stays at 0.
    d.key(Key::PageUp, {.shift = true});
    EXPECT_DOUBLE_EQ(z("e2.b"), 30);
    EXPECT_EQ(a.session.undo_labels().back(), "Raise by 25 mm");
    d.key(Key::PageDown);
    EXPECT_DOUBLE_EQ(z("e2.b"), 25);
    EXPECT_DOUBLE_EQ(z("n0"), 0);
    EXPECT_EQ(a.session.undo_labels().back(), "Lower by 5 mm");
    // A step of the plan's own.
    ASSERT_TRUE(a.edit_layout([](Layout &l) { l.settings.height_step_mm = 2; }).ok());
    // Five steps of the new 2 mm: 25 - 10 = 15.
    d.key(Key::PageDown, {.shift = true});
    EXPECT_DOUBLE_EQ(z("e2.b"), 15);
}

TEST_F(ActionKeys, DeleteTakesTheCornerUnderThePointerElseTheBoard) {
    Layout l = chain(1);
    Board b;
    b.outline = {{0, 200}, {300, 200}, {300, 500}, {150, 600}, {0, 500}};
    l.boards.push_back(b);
    App &a = with(std::move(l));
    Driver d(a);
    d.frames(2);
    a.selection = Selection{Selection::Kind::Board, {}, 0};
    // Plan to screen: subtract the pan, scale by the zoom, add the canvas origin. The view is read
    // at each call. Offsets below are divided by the zoom so that they come out as the same number
    // of screen points at any zoom.
    const auto screen = [&](Vec2 p) {
        return ImVec2{float((p.x - a.view.pan.x) * a.view.zoom + a.canvas_rect.x),
                      float((p.y - a.view.pan.y) * a.view.zoom + a.canvas_rect.y)};
    };
    // 6 points from the corner (150, 600).
    d.move_to(screen(Vec2{150 + 6 / a.view.zoom, 600}));
    // Lets the editor take in the new pointer position before the key arrives.
    d.frame();
    d.key(Key::Delete);
    ASSERT_EQ(a.layout().boards.size(), 1u);
    EXPECT_EQ(a.layout().boards[0].outline.size(), 4u) << a.status;
    // 14 points away: the whole board.
    d.move_to(screen(Vec2{0 + 14 / a.view.zoom, 350}));
    d.frame();
    // Set again so that this step does not depend on what deleting the corner left selected. The
    // pointer is now beside the middle of the left side, which runs from (0, 200) to (0, 500), far
    // from either corner.
    a.selection = Selection{Selection::Kind::Board, {}, 0};
    d.key(Key::Delete);
    EXPECT_TRUE(a.layout().boards.empty());
    EXPECT_EQ(a.layout().edges.size(), 1u);
}

TEST_F(ActionKeys, DeletingAtTheMarkedEndMarksTheEndItLeaves) {
    App &a = with(chain(3));
    Driver d(a);
    d.frames(2);
    // Nothing is selected, so the key acts on the marked end's piece; the mark then moves to the
    // neighbour's end that has become open, which lets repeated presses eat the chain backwards.
    a.marked_end = EdgeEnd{"e3", End::B};
    d.key(Key::Delete);
    EXPECT_EQ(edge_by_id(a.layout(), "e3"), nullptr);
    EXPECT_EQ(a.marked_end, (EdgeEnd{"e2", End::B}));
    d.key(Key::Backspace);
    EXPECT_EQ(a.marked_end, (EdgeEnd{"e1", End::B}));
    // The last piece has no neighbour to pass the mark to, so it is cleared instead of naming a
    // deleted edge.
    d.key(Key::Delete);
    EXPECT_TRUE(a.layout().edges.empty());
    EXPECT_FALSE(a.marked_end);
}

} // namespace
} // namespace cv::gui::test
