// Modules selected together: the group, leaving it, the centres a group
// turns about, the move command, and dragging a module so that its plate
// snaps onto its neighbour's.

#include <gtest/gtest.h>

#include "app/modules/module_groups.hpp"
#include "app/plan_objects/shapes.hpp"
#include "cv/edit/modules.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// Checks how the selected board and the selected_modules list together make a group, and how
// clicks and drops change it. The group is worked out afresh on each call: the selected board's
// module comes first, then the listed modules that exist in the plan. The later tests take the
// centres a turn uses, the batch that moves modules and joins their plates, and the snapping of a
// dragged module. Most plans are plain rectangles, while the snapping tests build theirs with the
// module wizard because they need end plates.
Board rect_board(std::string module, Vec2 a, Vec2 b) {
    Board x;
    x.module = std::move(module);
    x.outline = {a, {b.x, a.y}, b, {a.x, b.y}};
    return x;
}

Module module_named(std::string id) {
    Module m;
    m.id = id;
    m.name = "Name of " + id;
    return m;
}

// Three modules of one board each, side by side, module1 to module3.
Layout three_modules() {
    Layout l;
    // Module i covers x from 1000·i to 1000·i + 900, which leaves gaps of 100 mm; module2 lies at
    // 1000 to 1900.
    for (int i = 0; i < 3; ++i) {
        const std::string id = "module" + std::to_string(i + 1);
        l.modules.push_back(module_named(id));
        l.boards.push_back(rect_board(id, {1000.0 * i, 0}, {1000.0 * i + 900, 500}));
    }
    return l;
}

Selection board(std::size_t i) {
    return Selection{.kind = Selection::Kind::Board, .id = {}, .index = i, .at = 0};
}

class ModuleGroups : public PlanAppTest {};

TEST_F(ModuleGroups, TheGroupStartsWithTheSelectedBoardsModuleAndSkipsDeletedOnes) {
    Layout l = three_modules();
    // This becomes board 3, the only one without a module.
    l.boards.push_back(rect_board("", {0, 1000}, {100, 1100}));
    App &a = with(std::move(l));
    a.selection = board(1);
    // The list names module2, which the selected board already brings in, and module9, which the
    // plan lacks. The group must hold module2 once and in front, and leave module9 out.
    a.selected_modules = {"module1", "module2", "module9"};
    EXPECT_EQ(selected_module_group(a), (std::vector<std::string>{"module2", "module1"}));
    EXPECT_EQ(a.selected_modules.size(), 3u) << "skipped, not removed";
    a.selection = board(3);
    EXPECT_TRUE(selected_module_group(a).empty()) << "a board of no module";
    // The list is still filled, but without a selected board there is no group to start from.
    a.selection = Selection{.kind = Selection::Kind::Drawing, .id = {}, .index = 0, .at = 0};
    EXPECT_TRUE(selected_module_group(a).empty());
}

TEST_F(ModuleGroups, DroppingAnotherModuleOrTheSelectedOne) {
    App &a = with(three_modules());
    a.selection = board(1);
    // module2 is not listed; it belongs to the group only through the selected board.
    a.selected_modules = {"module1"};
    drop_from_module_group(a, "module1");
    EXPECT_EQ(selected_module_group(a), (std::vector<std::string>{"module2"}));
    drop_from_module_group(a, "module2");
    EXPECT_EQ(a.selection, board(1)) << "a group of one stays";

    a.selected_modules = {"module1", "module3"};
    // The module dropped is the one whose board is selected, so the selection itself has to move,
    // or the group would still start with module2.
    drop_from_module_group(a, "module2");
    EXPECT_EQ(a.selection, board(0)) << "the next module's first board";
    EXPECT_EQ(selected_module_group(a), (std::vector<std::string>{"module1", "module3"}));
}

TEST_F(ModuleGroups, ShiftClickAddsAModuleAndTakesItOutAgain) {
    App &a = with(three_modules());
    // With this view the point (1450, 250) falls on the middle of module2's board.
    a.view = View{.pan = {0, 0}, .zoom = 1};
    a.selection = board(0);
    auto shift_click = [&](Vec2 at) {
        // Starts from a drag frame that does not move and turns it into one click with shift held;
        // drag_stopped is cleared so that the frame does not also end a drag.
        CanvasInput in = drag_frame(at, at, false, false);
        in.drag_stopped = false;
        in.clicked = true;
        in.clicks = 1;
        in.shift = true;
        (void)a.tool_gesture(in);
    };
    shift_click({1450, 250});
    EXPECT_EQ(selected_module_group(a), (std::vector<std::string>{"module1", "module2"}));
    shift_click({1450, 250});
    EXPECT_EQ(selected_module_group(a), (std::vector<std::string>{"module1"}));
}

// All modules move in one command before the first join, so each join sees the whole group in its
// final place.
TEST(ModuleMoves, OneMoveThenAJoinPerModuleInOrder) {
    const edit::EditCommand c = move_modules_command(
        {"a", "b"}, ModuleMove{.dx = 0, .dy = 0, .rot_deg = 90, .about = {5, 6}}, "Turn module");
    // get_if gives null for any other kind of command, and the assertion below stops the test
    // before the pointer is used.
    const auto *b = std::get_if<edit::Batch>(&c);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, "Turn module");
    ASSERT_EQ(b->commands.size(), 3u);
    EXPECT_EQ(b->commands[0],
              edit::EditCommand(edit::MoveModules{
                  .ids = {"a", "b"}, .dx = 0, .dy = 0, .rot_deg = 90, .about = {5, 6}}));
    EXPECT_EQ(b->commands[1], edit::EditCommand(edit::JoinPlates{.id = "a"}));
    EXPECT_EQ(b->commands[2], edit::EditCommand(edit::JoinPlates{.id = "b"}));
}

TEST_F(ModuleGroups, CentresAreTheMeanOfTheCornersAndTheMiddleOfTheBox) {
    struct Case {
        Vec2 second_max;
        Vec2 mean, box;
    };
    // Two equal boards have the same mean and box middle. With the second board ending at (1500,
    // 300) the eight corners sum to 7000 and 1600, a mean of (875, 200), while the box 1500 × 500
    // has its middle at (750, 250).
    for (const Case &c :
         {Case{{2000, 500}, {1000, 250}, {1000, 250}}, Case{{1500, 300}, {875, 200}, {750, 250}}}) {
        Layout l;
        l.modules.push_back(module_named("m"));
        l.boards = {rect_board("m", {0, 0}, {1000, 500}), rect_board("m", {1000, 0}, c.second_max)};
        App &a = with(std::move(l));
        EXPECT_EQ(module_centre(a, "m"), c.mean);
        EXPECT_EQ(modules_centre(a, {"m"}), c.box);
    }
    // A module without boards has no corners to average, and both functions then give the origin.
    App &a = with(Layout{});
    EXPECT_EQ(module_centre(a, "m"), (Vec2{0, 0}));
    EXPECT_EQ(modules_centre(a, {"m"}), (Vec2{0, 0}));
}

// Two straight modules with FREMO plates, a gap of 30 mm between them.
class ModuleSnapping : public PlanAppTest {
  protected:
    App &two_straights() {
        App &a = with(Layout{});
        for (auto [id, x] : {std::pair{"module1", 0.0}, std::pair{"module2", 1030.0}}) {
            edit::modules::ModuleWizard w;
            w.id = id;
            w.name = id;
            w.profile_a = w.profile_b = "H0-F96";
            w.size1 = 1000;
            EXPECT_TRUE(a.apply(edit::modules::new_module_command(w, {x, 0})).ok());
        }
        // The two wizard steps are dropped from the history so that the tests count only the steps
        // of their own drag.
        a.clear_history();
        return a;
    }
    // The middle of module2's board near its front side, on the screen.
    static Vec2 grip(const App &ed) {
        const auto box = edit::modules::outline_bounds({ed.layout().boards.back().outline});
        // One millimetre inside the edge, so that the point still hits the board.
        return Vec2{(box->min.x + box->max.x) / 2, box->max.y - 1};
    }
};

TEST_F(ModuleSnapping, AGroupSnapsWithinFortyScreenPoints) {
    App &a = two_straights();
    // Forty points at zoom 2 are 20 mm, so the gap of 30 mm is out of reach until the drag has
    // closed 15 mm of it.
    a.view.zoom = 2; // 20 mm
    const std::vector<std::string> dragged{"module2"};
    EXPECT_FALSE(modules::snap_group(a, dragged, {0, 0})) << "30 mm apart";
    const auto s = modules::snap_group(a, dragged, {-15, 0});
    ASSERT_TRUE(s);
    const Vec2 c = module_centre(a, "module2");
    // The snap holds the whole way from the starting place, 30 mm, and not just the 15 mm left
    // after the drag.
    const Vec2 moved = moved_point(snap_move(*s), c);
    EXPECT_NEAR(moved.x, c.x - 30, 1e-6);
    EXPECT_NEAR(moved.y, c.y, 1e-6);
    // Plates within the group are no targets, as they move along with it.
    EXPECT_FALSE(modules::snap_group(a, {"module1", "module2"}, {-15, 0}))
        << "nothing outside the group";
}

TEST_F(ModuleSnapping, ADraggedModuleIsOneMoveModuleStepThatSnaps) {
    App &a = two_straights();
    // At zoom 1 the reach is 40 mm, so the 15 mm left after the drag are well within it.
    a.view = View{.pan = {0, 0}, .zoom = 1};
    const Vec2 from = grip(a);
    const double left_before = a.layout().boards.back().outline.front().x;
    (void)a.tool_gesture(drag_frame(from, from, true, true));
    (void)a.tool_gesture(drag_frame(from, from + Vec2{-15, 0}, false, true));
    (void)a.tool_gesture(drag_frame(from, from + Vec2{-15, 0}, false, false));
    // The move and the joining of plates count as one undo step.
    ASSERT_EQ(a.session.undo_steps(), 1u);
    EXPECT_EQ(a.session.undo_labels().back(), "Move module");
    EXPECT_NEAR(a.layout().boards.back().outline.front().x, left_before - 30, 1e-6);
    const Module &m = a.layout().modules.back();
    const Module &n = a.layout().modules.front();
    ASSERT_FALSE(m.plates.empty());
    // Either plate may be stored first, so the left plate of module2 and the right one of module1
    // are found by their x.
    EXPECT_NEAR(std::min(m.plates[0].a.x, m.plates[1].a.x),
                std::max(n.plates[0].a.x, n.plates[1].a.x), 1e-6)
        << "plate on plate";
}

} // namespace
} // namespace cv::gui::test
