// The plan's context menu: the row decisions headless, and the menu in
// process for what each target and mode shows.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/canvas/tools/canvas_click.hpp"
#include "app/canvas/tools/pick_lists.hpp"
#include "app/canvas/tools/context_rows.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/language.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layers.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "ui/canvas/context_menu.hpp"

namespace cv::gui::test {
namespace {

namespace rows = context_rows;
using K = Selection::Kind;
using T = CanvasTarget;

using ContextRows = PlanAppTest;

TEST_F(ContextRows, GapLabelRoundsAndFollowsTheLanguage) {
    // Two ends, then distance, heading difference and height. Distance and angle keep one decimal,
    // the height none: 3.24 gives 3.2, 1.46 gives 1.5 and 4.4 gives 4.
    const T::NearGap gap{{"a", End::B}, {"b", End::A}, 3.24, 1.46, 4.4, {}};
    EXPECT_EQ(rows::gap_label(gap), "Gap: 3.2 mm, 1.5°, 4 mm height");
    // The label is composed at each call, so the same gap reads German at once, with decimal
    // commas as well as other words.
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(rows::gap_label(gap), "Lücke: 3,2 mm, 1,5°, 4 mm Höhe");
}

TEST_F(ContextRows, FlexRowsFromAndToAnEnd) {
    App &a = with(chain(1));
    const EdgeEnd here{"e1", End::B}, there{"e1", End::A};
    // No start is pending yet, so there is nothing a flex could be laid from and the row stays
    // away.
    EXPECT_FALSE(rows::offers_flex_to(a, here));
    // Switches to the Flex tool and records the end as the pending start, which the following
    // checks build on.
    rows::lay_flex_from(a, here);
    EXPECT_EQ(a.tool, Tool::Flex);
    EXPECT_EQ(a.flex_start, here);
    EXPECT_FALSE(rows::offers_flex_to(a, here)) << "the pending start itself: from here again";
    EXPECT_TRUE(rows::offers_flex_to(a, there));
    // A flex to an end that is not there fails: the start goes all the same.
    const Layout before = a.layout();
    rows::lay_flex_to(a, EdgeEnd{"gone", End::A});
    EXPECT_FALSE(a.flex_start);
    EXPECT_EQ(a.layout(), before);
    // The prefix is fixed. The size check after it makes sure that a reason was appended and the
    // message does not stop at the colon.
    EXPECT_TRUE(a.status.starts_with("Cannot lay flex: ")) << a.status;
    EXPECT_GT(a.status.size(), std::string("Cannot lay flex: ").size()) << "with the reason";
}

TEST_F(ContextRows, FlexLaidBetweenTwoFacingEndsSelectsItsFirstEdge) {
    // Two straights on one line, 300 mm apart, facing each other.
    Layout l;
    // Each straight is 100 mm long. End B of "a" at x = 100 looks at end A of "b" at x = 400.
    add_straight(l, "a", {0, 0}, {100, 0});
    add_straight(l, "b", {400, 0}, {500, 0});
    tidy_nodes(l);
    App &a = with(l);
    // The pending start is set directly, so this test depends on lay_flex_to alone and not on the
    // row that normally sets it.
    a.flex_start = EdgeEnd{"a", End::B};
    rows::lay_flex_to(a, EdgeEnd{"b", End::A});
    ASSERT_EQ(a.status, "Flex laid");
    // New edges are appended, so the last one belongs to the flex. A flex may consist of several
    // edges, so its id is used to find the first, which the selection has to name.
    const Edge &flex = a.layout().edges.back();
    ASSERT_TRUE(flex_id(flex));
    EXPECT_EQ(a.selection,
              (Selection{K::Piece, flex_edges(a.layout(), *flex_id(flex)).front(), 0}));
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

// The row depends on whether the node is listed among the track ends, not on the flag stored
// there. n0 is listed and n2, the other end of the chain, is not.
TEST_F(ContextRows, BufferRowOnlyForListedEndsAndAlwaysSetsTheBuffer) {
    Layout l = chain(2);
    l.track_ends = {{"n0", true}};
    App &a = with(l);
    EXPECT_TRUE(rows::offers_buffer(a.layout(), "n0")) << "whatever its buffer flag";
    EXPECT_FALSE(rows::offers_buffer(a.layout(), "n2"));
    // n0 is a buffer already. The call sets the flag instead of toggling it and adds no second
    // entry, so the list keeps one entry that is still true.
    rows::make_buffer(a, "n0");
    ASSERT_EQ(a.layout().track_ends.size(), 1u);
    EXPECT_TRUE(a.layout().track_ends[0].buffer);
}

// The rows come from the first member's positions, in its order. Each row collects the legs of the
// members that know a position of that name, and one command for each such member.
TEST(SlipRows, PositionsOfTheFirstMemberWithTheLegsOfAll) {
    Layout l;
    Turnout a, b;
    a.id = "dks.a";
    a.legs = {{"l1", {"x", End::A}}, {"l2", {"y", End::A}}};
    a.positions = {{"straight", 0, {}}, {"turnout", 1, {}}};
    b.id = "dks.b";
    b.legs = {{"l1", {"z", End::A}}};
    // "bad" is known only to the second member and points at leg 5, which does not exist. It must
    // produce no row and must not be used to look up a leg.
    b.positions = {{"straight", 0, {}}, {"bad", 5, {}}};
    l.turnouts = {a, b};
    // The second argument holds indices into the layout's turnouts, and the same indices appear in
    // the commands of the result.
    const auto got = rows::slip_positions(l.turnouts[0].positions, {0, 1}, l);
    ASSERT_EQ(got.size(), 2u);
    // Both members lead to a leg named l1, which is listed once, while both still get their own
    // command. "turnout" below exists only in the first member, so it has one.
    EXPECT_EQ(got[0], (rows::SlipPosition{"straight", {"l1"}, {{0, "straight"}, {1, "straight"}}}));
    EXPECT_EQ(got[1], (rows::SlipPosition{"turnout", {"l2"}, {{0, "turnout"}}}));
    EXPECT_EQ(rows::slip_row_text(got[0], true), "straight: l1  ✓");
    EXPECT_EQ(rows::slip_row_text(rows::SlipPosition{"x", {"a", "b"}, {}}, false), "x: a + b");
    // The name ends at the first dot, not the last: "dks.a.1" gives "dks". A name without a dot is
    // kept whole.
    EXPECT_EQ(rows::slip_name("dks.a.1"), "dks");
    EXPECT_EQ(rows::slip_name("dks"), "dks");
}

// Two turnouts of one piece at n1: the second has no "turnout".
Layout slip_plan() {
    Layout l = chain(3);
    // e2 and e3 get the same source index, so they count as one piece with two turnouts on it.
    l.edges[1].source.index = 9;
    l.edges[2].source.index = 9;
    // The number is how many legs and positions a turnout gets. dks.1 has "straight" and
    // "turnout", dks.2 only "straight", so the two rows need a different number of commands.
    for (auto [id, legs] : {std::pair{"dks.1", 2}, {"dks.2", 1}}) {
        Turnout t;
        t.id = id;
        t.node = "n1";
        t.part_no = "24620";
        t.toe = EdgeEnd{"e1", End::B};
        t.legs = {{"l1", {"e2", End::A}}};
        t.positions = {{"straight", 0, {}}};
        if (legs == 2) {
            t.legs.push_back({"l2", {"e3", End::A}});
            t.positions.push_back({"turnout", 1, {}});
        }
        // Both turnouts rest on "straight", which is what the simulator reports until something is
        // switched.
        t.default_position = "straight";
        l.turnouts.push_back(t);
    }
    return l;
}

TEST_F(ContextRows, SlipSwitchesLiveAndMarksTheCurrentPosition) {
    App &a = with(slip_plan());
    a.set_run_mode(true);
    // Run mode needs a simulator that matches the layout. The test stops here if there is none,
    // because it goes on to use the simulator without checking the pointer.
    ASSERT_FALSE(a.sim_stale) << a.status;
    // No frame is drawn in this test, so the drawn plan is brought up to date by hand.
    a.drawn.refresh(a.layout(), a.layout_revision);
    // Asked for the second turnout, the group still starts with the first. That order matters,
    // since the rows are built from the first member.
    ASSERT_EQ(rows::group_members(a, 1), (std::vector<std::size_t>{0, 1}));
    const auto positions =
        rows::slip_positions(a.layout().turnouts[0].positions, {0, 1}, a.layout());
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[1].sets.size(), 1u) << "one command for the turnout line";
    auto &sim = *a.sim_server->sim;
    const std::size_t events = sim.events().size();
    // The call only sends the commands, and the blades take time to move. The loop below therefore
    // ticks the simulator, at most 100 times, so a slip that never arrives fails the test and does
    // not hang it.
    rows::switch_slip(a, positions[1]);
    EXPECT_GT(sim.events().size(), events);
    // The mark follows the simulator once the blades have moved.
    for (int i = 0; i < 100 && rows::current_slip_position(a, positions) != 1u; ++i)
        sim.tick();
    EXPECT_EQ(rows::current_slip_position(a, positions), 1u);
    EXPECT_EQ(a.session.undo_steps(), 0u) << "switching is not an edit";
}

TEST(PieceRows, SideRuleAndPoleSpacing) {
    // Heading 0 along +x: a point at +y is on the right (s > 0).
    EXPECT_GT(rows::side_of({0, 0}, 0, {0, 5}), 0);
    EXPECT_LT(rows::side_of({0, 0}, 0, {0, -5}), 0);
    // Heading 90 runs along +y, so a point at +x is on the left and the value is negative.
    EXPECT_LT(rows::side_of({0, 0}, 90, {5, 0}), 0);
    // The spacing is 26100 mm divided by the scale: 26100 / 87 = 300 and 26100 / 160 = 163.125. A
    // scale of 0.5 gives 26100 and not 52200, so scales below 1 count as 1.
    for (auto [scale, mm] : {std::pair{87.0, 300.0}, {160.0, 163.125}, {0.5, 26100.0}})
        EXPECT_NEAR(rows::pole_spacing(scale), mm, 1e-9) << scale;
}

TEST_F(ContextRows, PolesAlongARunAndRemovingTheFirstLineOnly) {
    App &a = with(chain(3));
    // No line has been laid, so the result has no value. An index of 0 would mean the first line.
    EXPECT_FALSE(rows::pole_line_of(a.layout(), "e2"));
    // No click point: the poles go on the right.
    a.side_point.reset();
    ASSERT_TRUE(rows::lay_poles(a, "e2", 50));
    // The plan starts without terrain in this test's view; laying the first poles has to provide
    // it before the list can be read.
    ASSERT_TRUE(a.layout().terrain);
    ASSERT_EQ(a.layout().terrain->pole_lines.size(), 1u);
    // A copy, not a reference: the list grows and shrinks below, which could leave a reference
    // pointing at moved or removed data.
    const PoleLine first = a.layout().terrain->pole_lines[0];
    EXPECT_FALSE(first.left);
    EXPECT_NEAR(first.spacing_mm, 300, 1e-9);
    // The click was on e2, yet the line follows the whole run of three edges.
    EXPECT_EQ(first.run.size(), 3u);
    // A point on the left of the run's direction puts the next line left.
    a.side_point = Vec2{150, first.run[0].second ? -20.0 : 20.0};
    // The flag beside the run's first edge tells whether the run goes along the edge. Along +x,
    // left is at negative y, so the point is at -20; against it, left is at +20.
    ASSERT_TRUE(rows::lay_poles(a, "e2", 50));
    EXPECT_TRUE(a.layout().terrain->pole_lines[1].left);
    // e3 lies beside two lines now. The first of them is reported, and its index is what
    // remove_poles takes.
    EXPECT_EQ(rows::pole_line_of(a.layout(), "e3"), 0u);
    rows::remove_poles(a, 0);
    ASSERT_EQ(a.layout().terrain->pole_lines.size(), 1u);
    // The line that is left is the one on the left side, so index 0 was removed and not the line
    // laid last.
    EXPECT_TRUE(a.layout().terrain->pole_lines[0].left);
    // An edge in no run: nothing, and the menu stays open.
    EXPECT_FALSE(rows::lay_poles(a, "gone", 0));
}

TEST_F(ContextRows, DeleteTakesTheSelectionWhenThePieceIsInIt) {
    Layout l = chain(3);
    l.edges[1].source = l.edges[0].source; // e1 and e2 are one piece
    App &a = with(l);
    a.selected_edges = {"e2", "e3"};
    // e3 is selected, so the selection is taken exactly as it is. e2 does not bring in e1,
    // although the two are one piece.
    EXPECT_EQ(rows::delete_edges(a, "e3"), (std::vector<std::string>{"e2", "e3"}));
    a.selected_edges = {"e3"};
    // e1 is not selected, so the selection is ignored and the whole piece goes: e1 together with
    // e2. The selected e3 stays.
    EXPECT_EQ(rows::delete_edges(a, "e1"), (std::vector<std::string>{"e1", "e2"}));
}

// A clear click beside the track decides which side is offered first. Without one the order is
// fixed, -1 before 1, and by_point is false.
TEST_F(ContextRows, ParallelSidesFromTheClickedPoint) {
    App &a = with(chain(1));
    struct Case {
        const char *what;
        std::optional<Vec2> point;
        rows::ParallelSides expected;
    };
    // A click 0.4 mm from the track says too little about a side and is treated like no point at
    // all; 5 mm further down is enough.
    const std::vector<Case> cases{
        {"no point", std::nullopt, {false, -1, 1}},
        {"0.4 mm beside", Vec2{50, 0.4}, {false, -1, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows::parallel_sides(a, "e1", c.point), c.expected) << c.what;
    // 5 mm off on either side: this side first, the other second.
    const auto one = rows::parallel_sides(a, "e1", Vec2{50, 5});
    const auto other = rows::parallel_sides(a, "e1", Vec2{50, -5});
    EXPECT_TRUE(one.by_point && other.by_point);
    // Only the relation is checked: opposite points give opposite first sides, and the second side
    // is always the reverse of the first.
    EXPECT_EQ(one.first, -other.first);
    EXPECT_EQ(one.second, -one.first);
    // An edge that is not in the layout gives the default value, whatever the point.
    EXPECT_EQ(rows::parallel_sides(a, "gone", Vec2{50, 5}), rows::ParallelSides{});
}

TEST_F(ContextRows, HatchAndSceneAtThePoint) {
    Layout l = chain(1);
    // Only "3" and "+7" count as numbers. "x" and "+" have no digits, "-9" is negative, and
    // 4294967296 is one more than 32 unsigned bits hold. The highest number is thus 7 and the next
    // scene becomes "8".
    for (const char *label : {"3", "+7", "x", "-9", "+", "4294967296"}) {
        Scene s;
        s.id = std::string("sc-") + label;
        s.label = label;
        l.scenes.push_back(s);
    }
    App &a = with(l);
    a.selected_edges = {"e1"};
    context_rows::place_hatch_at(a, 1000, 500);
    ASSERT_EQ(a.layout().hatches.size(), 1u);
    const Hatch &h = a.layout().hatches[0];
    // A square of 300 mm centred on the point: 1000 ± 150 across and 500 ± 150 down.
    EXPECT_EQ(h.outline, (std::vector<Vec2>{{850, 350}, {1150, 350}, {1150, 650}, {850, 650}}));
    EXPECT_EQ(a.selection, (Selection{K::Hatch, h.id, 0}));
    // The new hatch is the selection now, so edges chosen earlier must be dropped.
    EXPECT_TRUE(a.selected_edges.empty());
    context_rows::place_scene_at(a, 10, 20);
    const Scene &s = a.layout().scenes.back();
    EXPECT_EQ(s.label, "8");
    EXPECT_EQ(s.pos, (Vec2{10, 20}));
    EXPECT_EQ(a.selection, (Selection{K::Scene, s.id, 0}));
}

TEST_F(ContextRows, SceneNumberPastTheLargestTakesTheSmallestFree) {
    Layout l = chain(1);
    // 4294967295 is the largest 32-bit unsigned number, so one more would wrap round to 0. The
    // search then starts from the bottom: 1 and "+2" are taken, which makes 3 the smallest free
    // one.
    for (const char *label : {"4294967295", "1", "+2", "4"}) {
        Scene s;
        s.id = std::string("sc-") + label;
        s.label = label;
        l.scenes.push_back(s);
    }
    App &a = with(l);
    context_rows::place_scene_at(a, 0, 0);
    EXPECT_EQ(a.layout().scenes.back().label, "3");
}

// The result is sorted and free of duplicates whatever comes in: {3, 0} with 2 added gives {0, 2,
// 3}, and {2, 2} with 2 added gives {2}.
TEST(AreaRows, ToggledSidesStaySorted) {
    EXPECT_EQ(rows::toggled_sides({3, 0}, 2, true), (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(rows::toggled_sides({0, 2, 3}, 2, false), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(rows::toggled_sides({2, 2}, 2, true), (std::vector<std::size_t>{2}));
}

// ---- the menu in process ---------------------------------------------------------------

class ContextMenu : public ContextRows {
  protected:
    // The menu opened once over `target`, drawn every frame of the driver.
    void open(Driver &d, CanvasTarget target, std::optional<Vec2> point) {
        App &a = d.app;
        // The target is stated here and not found by a click, so a test can open the menu over
        // things that are not in the layout.
        a.context_target = std::move(target);
        a.context_point = point;
        a.side_point = point;
        bool opened = false;
        // `opened` is captured by value in a mutable lambda, so the flag lives on between frames
        // and each call of open() starts a new one. Assigning `extra` also ends the menu drawn
        // before.
        d.extra = [&a, opened]() mutable {
            // OpenPopup may run only once. If it ran every frame, a menu closed by a click would
            // reopen at once and the checks that it closed would fail.
            if (!opened)
                ImGui::OpenPopup("###test-menu");
            opened = true;
            // ImGui makes the id from the part starting at "###", which must be the same in both
            // calls. EndPopup is due only when BeginPopup returned true.
            if (ImGui::BeginPopup("###test-menu")) {
                canvas::context_menu(a);
                ImGui::EndPopup();
            }
        };
        d.frames(2);
    }
};

TEST_F(ContextMenu, RowsByTargetAndMode) {
    Layout l = chain(2);
    Board b;
    // The board lies clear of the track, which runs along y = 0. Its side 0 goes from (0, 200) to
    // (300, 200), so the point (150, 201) used below is 1 mm from it.
    b.outline = {{0, 200}, {300, 200}, {300, 500}, {0, 500}};
    b.wall_sides = {3, 0};
    l.boards.push_back(b);
    App &a = with(l);
    Driver d(a);
    d.frames(2);
    const T open_end{T::OpenEnd{EdgeEnd{"e1", End::A}, "n0"}};
    struct Case {
        const char *what;
        bool run;
        T target;
        std::optional<Vec2> point;
        // The keys listed need not be complete: a row named in neither list is not checked.
        std::vector<const char *> shown, absent;
    };
    // Run mode keeps the heading of an open end and the fit row but drops the editing rows listed.
    // Scene and hatch need a place, so they are missing without a point. A turnout that is gone
    // still gets its heading, though not the rows that need its track.
    const std::vector<Case> cases{
        {"an open end in track mode",
         false,
         open_end,
         Vec2{0, 0},
         {"ctx-open-end", "ctx-flex-from", "ctx-buffer", "insp-parallel", "ctx-delete-piece",
          "ctx-scene", "ctx-hatch", "menu-fit"},
         {"ctx-flex-to", "ctx-add-here"}},
        {"an open end in run mode",
         true,
         open_end,
         Vec2{0, 0},
         {"ctx-open-end", "menu-fit"},
         {"ctx-flex-from", "insp-parallel", "ctx-delete-piece", "ctx-scene", "ctx-hatch"}},
        {"a piece",
         false,
         T{T::Piece{"e2", 50}},
         Vec2{150, 5},
         {"ctx-piece", "ctx-select", "ctx-poles", "ctx-km-boards", "insp-parallel"},
         {"ctx-poles-remove", "ctx-split-flex"}},
        {"a board side's point",
         false,
         T{T::BoardSide{0, 0}},
         Vec2{150, 201},
         {"board-wall-side", "board-backdrop-side"},
         {}},
        {"a board side in run mode",
         true,
         T{T::BoardSide{0, 0}},
         Vec2{150, 201},
         {"menu-fit"},
         {"board-wall-side", "ctx-scene"}},
        {"no point ever recorded",
         false,
         T{},
         std::nullopt,
         {"menu-fit"},
         {"ctx-scene", "ctx-hatch"}},
        {"a turnout gone from the layout",
         false,
         T{T::Turnout{"gone"}},
         std::nullopt,
         {"ctx-turnout", "ctx-select"},
         {"insp-parallel", "ctx-delete-piece"}},
    };
    for (const Case &c : cases) {
        // The field is written directly and not through set_run_mode, so these cases are about the
        // rows alone and start no simulator.
        a.run_mode = c.run;
        open(d, c.target, c.point);
        for (const char *key : c.shown)
            EXPECT_TRUE(d.shown(key)) << c.what << ": " << key;
        for (const char *key : c.absent)
            EXPECT_FALSE(d.shown(key)) << c.what << ": " << key;
    }
    a.run_mode = false;
    open(d, T{T::Turnout{"gone"}}, std::nullopt);
    // With no turnout to describe, the heading falls back to the id from the target.
    EXPECT_EQ(d.widget("ctx-turnout").value, "Turnout gone");
}

TEST_F(ContextMenu, SlipRowsSwitchOnlyWithACurrentSimulator) {
    App &a = with(slip_plan());
    a.set_run_mode(true);
    ASSERT_FALSE(a.sim_stale);
    Driver d(a);
    d.frames(2);
    // The menu is opened on the second turnout, which has no "turnout" position. Both rows must
    // appear nevertheless, since they come from the whole slip.
    const T slip{T::Turnout{"dks.2"}};
    struct Case {
        const char *what;
        bool run, stale;
        bool edits;        // select and swap rows
        const char *first; // the first position's row
    };
    // A stale simulator cannot be switched, so run mode then behaves like track mode for the
    // slip's own rows: no tick, and the select and swap rows are back.
    const std::vector<Case> cases{
        {"track mode", false, false, true, "straight: l1"},
        {"run mode, current", true, false, false, "straight: l1  ✓"},
        {"run mode, stale", true, true, true, "straight: l1"},
    };
    for (const Case &c : cases) {
        a.run_mode = c.run;
        a.sim_stale = c.stale;
        open(d, slip, std::nullopt);
        // The heading uses the part of the id before the dot, so it is the same for dks.1 and
        // dks.2.
        EXPECT_EQ(d.widget("ctx-slip").value, "Slip dks (24620)") << c.what;
        EXPECT_EQ(d.widget("ctx-slip-position-0").value, c.first) << c.what;
        EXPECT_EQ(d.widget("ctx-slip-position-1").value, "turnout: l2") << c.what;
        for (const char *key : {"ctx-slip-select", "ctx-slip-swap-turnout", "ctx-slip-swap-sides"})
            EXPECT_EQ(d.shown(key), c.edits) << c.what << ": " << key;
        // Deleting depends on run mode alone. It stays hidden with a stale simulator, although the
        // slip's swap rows are shown then.
        EXPECT_TRUE(d.shown("ctx-delete-piece") != c.run) << c.what;
    }
    // A click on a position in run mode switches the slip, not the layout.
    a.sim_stale = false;
    open(d, slip, std::nullopt);
    const Layout before = a.layout();
    d.click("ctx-slip-position-1");
    auto first_position = [&] {
        // The JSON value is kept in a local because find() and as_string() refer into it. The
        // result is copied into a string before that local goes away.
        const json::Value state = a.sim_server->sim->state_json();
        return std::string(state.find("turnouts")->as_array()[0].find("position")->as_string());
    };
    for (int i = 0; i < 100 && first_position() != "turnout"; ++i)
        a.sim_server->sim->tick();
    EXPECT_EQ(first_position(), "turnout");
    // The position changed only in the simulator. The layout, with the default positions it
    // stores, is the same as before the click.
    EXPECT_EQ(a.layout(), before);
    EXPECT_FALSE(d.shown("ctx-slip")) << "the menu closed";
}

TEST_F(ContextMenu, ACheckedBoxStoresTheSortedSidesAndClosesTheMenu) {
    Layout l;
    Board b;
    b.outline = {{0, 0}, {300, 0}, {300, 300}, {0, 300}};
    // Stored out of order on purpose, so the check below can tell a sorted list from one with the
    // new side merely appended.
    b.wall_sides = {3, 0};
    l.boards.push_back(b);
    App &a = with(l);
    Driver d(a);
    d.frames(2);
    // Side 2 runs from (300, 300) to (0, 300).
    open(d, T{}, Vec2{150, 299});
    // The target is empty, so the side can come only from the point, which is 1 mm from side 2.
    ASSERT_TRUE(d.shown("board-wall-side"));
    d.click("board-wall-side");
    d.frames(2);
    // The whole list is written in order: {3, 0} with side 2 checked becomes {0, 2, 3}.
    EXPECT_EQ(a.layout().boards[0].wall_sides, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_FALSE(d.shown("board-wall-side")) << "the menu closed";
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

TEST_F(ContextMenu, FitToWindowAsksForAFitAndClosesTheMenu) {
    App &a = with(chain(1));
    Driver d(a);
    d.frames(2);
    // The zoom chosen when the plan was first shown is the measure. Tripling it next makes sure
    // the fit has something to change.
    const float fitted = a.view.zoom;
    a.view.zoom = fitted * 3;
    open(d, T{T::Piece{"e1", 50}}, Vec2{50, 5});
    d.click("menu-fit");
    EXPECT_FLOAT_EQ(a.view.zoom, fitted) << "the canvas fitted the plan again";
    d.frames(1);
    EXPECT_FALSE(d.shown("menu-fit"));
}

TEST_F(ContextMenu, APieceOffersItsLayerToShowAloneOrToHide) {
    Layout l = chain(2);
    // e1 keeps the default layer, which has an empty name, while e2 goes to "Yard".
    l.edges[1].layer = "Yard";
    App &a = with(std::move(l));
    Driver d(a);
    d.frames(2);
    open(d, T{T::Piece{"e1", 50}}, Vec2{50, 5});
    EXPECT_EQ(d.widget("ctx-only-level").value, "Show only the default layer");
    EXPECT_EQ(d.widget("ctx-hide-level").value, "Hide the default layer");
    d.click("ctx-only-level");
    // Showing one layer alone is done by hiding the others. A LevelKey without values stands for
    // the default layer.
    EXPECT_TRUE(layer_hidden(a.layout(), LevelKey{"", "Yard"}));
    EXPECT_FALSE(layer_hidden(a.layout(), LevelKey{}));
    open(d, T{T::Piece{"e2", 50}}, Vec2{150, 5});
    EXPECT_EQ(d.widget("ctx-only-level").value, "Show only layer Yard");
    // Closes the menu without choosing a row, so "Yard" stays hidden for the next step.
    d.key(Key::Escape);
    a.selected_edges = {"e1", "e2"};
    open(d, T{T::Piece{"e1", 50}}, Vec2{50, 5});
    d.click("ctx-hide-level");
    EXPECT_TRUE(layer_hidden(a.layout(), LevelKey{}));
    // Hiding the default layer takes e1 out of the selection. e2 stays selected although its layer
    // was hidden earlier: only the pieces of the layer just hidden are dropped.
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e2"});
}

TEST_F(ContextMenu, WhistleBoardsGoByTheClickedSide) {
    App &a = with(chain(3));
    Driver d(a);
    d.frames(2);
    // 4 screen points beside the track, whatever the zoom the plan opened with.
    const double off = 4.0 / double{a.view.zoom};
    const double sides[] = {off, -off};
    for (double y : sides) {
        // A real click on the canvas, not open(), so the side has to come from where the pointer
        // was.
        d.click_plan({150, y}, true);
        d.frames(1);
        ASSERT_TRUE(d.shown("ctx-whistle-board")) << y;
        d.click("ctx-whistle-board");
        EXPECT_FALSE(d.shown("ctx-whistle-board")) << "the menu closes";
    }
    // A reference to the layout's own list, so the count further down includes the board added
    // later.
    const auto &placed = a.layout().buildings;
    ASSERT_EQ(placed.size(), 2u);
    for (const Building &b : placed) {
        EXPECT_EQ(b.part_no, "whistle-board");
        EXPECT_NEAR(b.pos.x, 150, 1e-6);
        // The clicks were only 4 screen points off the track, but the boards stand 30 mm away. The
        // click decides the side, not the distance.
        EXPECT_NEAR(std::abs(b.pos.y), 30, 1e-6);
    }
    // The product of the two y values is negative only when they have different signs.
    EXPECT_LT(placed[0].pos.y * placed[1].pos.y, 0) << "one on each side";
    // Without a clicked point the board takes the run in its own
    // direction, as the library places it.
    a.side_point.reset();
    rows::place_whistle_board(a, "e2", 50);
    ASSERT_EQ(placed.size(), 3u);
    // The library is asked for the same edge and distance in the run's own direction, and its
    // answer serves as the expected place.
    const auto along = edit::lineside::whistle_board_at(a.layout(), "e2", 50, true);
    ASSERT_TRUE(along);
    EXPECT_EQ(placed[2].pos, along->pos);
    // Off any run nothing is placed.
    rows::place_whistle_board(a, "gone", 0);
    EXPECT_EQ(placed.size(), 3u);
}

TEST_F(ContextMenu, SelectTheTrackBetweenTwoSelectedPieces) {
    App &a = with(chain(4));
    Driver d(a);
    d.frames(2);
    const double off = 4.0 / double{a.view.zoom};
    d.click_plan({50, off}, true);
    d.frames(1);
    EXPECT_TRUE(d.shown("ctx-piece"));
    EXPECT_FALSE(d.shown("ctx-sel-between")) << "not without two pieces";
    d.key(Key::Escape);
    // The two outer pieces are selected. The row has to add e2 and e3 between them and keep the
    // ends.
    a.selected_edges = {"e1", "e4"};
    d.click_plan({50, off}, true);
    d.frames(1);
    d.click("ctx-sel-between");
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e1", "e2", "e3", "e4"}));
}

TEST_F(ContextMenu, PickListsPlaceAtTheClampedDistanceAndSelectWhatTheyPlaced) {
    App &a = with(chain(2));
    a.selected_edges = {"e1"};
    Driver d(a);
    d.frames(2);
    const std::vector<KitRow> kits = bridge_kit_rows();
    ASSERT_FALSE(kits.empty());
    // The rows are keyed by maker and part number, so the test works with whichever kit comes
    // first in the list.
    const std::string kit_key = "bridge-kit/" + kits[0].maker + "/" + kits[0].part_no;
    struct Case {
        double at, offset;
    };
    // Distances outside the edge are clamped to it: -5 becomes 0, and 1e6 becomes 100, the length
    // of e2.
    for (const Case c : {Case{-5, 0}, Case{1e6, 100}}) {
        open(d, T{T::Piece{"e2", c.at}}, Vec2{150, 5});
        d.click("bridge-add");
        ASSERT_TRUE(d.shown(kit_key)) << c.at;
        d.click(kit_key);
        ASSERT_FALSE(a.layout().bridges.empty()) << a.status;
        const Bridge &b = a.layout().bridges.back();
        EXPECT_EQ(b.kit, (KitRef{kits[0].maker, kits[0].part_no}));
        EXPECT_EQ(b.edge, "e2");
        EXPECT_NEAR(b.offset_mm, c.offset, 1e-9);
        EXPECT_EQ(a.selection, (Selection{Selection::Kind::Bridge, b.id, 0, 0}));
        // The piece selected before the placing gives way to the new bridge.
        EXPECT_TRUE(a.selected_edges.empty());
        EXPECT_FALSE(d.shown(kit_key)) << "the menu closed";
    }

    // Ports numbered after the highest in use: one for a main signal, two
    // for a two-arm one.
    open(d, T{T::Piece{"e1", 40}}, Vec2{40, 5});
    d.click("sig-add");
    EXPECT_EQ(d.widget("sig-kind-main_two").value, "Main signal, two arms (Hp0/Hp1/Hp2)");
    // The first signal in the plan gets port 1. The two-arm signal placed after it needs two and
    // continues with 2 and 3.
    d.click("sig-kind-main");
    open(d, T{T::Piece{"e1", 60}}, Vec2{60, 5});
    d.click("sig-add");
    d.click("sig-kind-main_two");
    ASSERT_EQ(a.layout().signals.size(), 2u) << a.status;
    const Signal &s = a.layout().signals[1];
    EXPECT_EQ(s.kind, SignalKind::main_two);
    EXPECT_NEAR(s.offset_mm, 60, 1e-9);
    EXPECT_EQ(s.ports, (std::vector<Port>{{2, std::nullopt}, {3, std::nullopt}}));
    EXPECT_EQ(a.layout().signals[0].ports, (std::vector<Port>{{1, std::nullopt}}));
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::Signal, s.id, 0, 0}));
    // Two bridges and two signals, each a step of its own. Opening menus and lists adds none.
    EXPECT_EQ(a.session.undo_steps(), 4u);

    // An edge that has gone: offset 0; the refused edit keeps the selection.
    EXPECT_EQ(offset_on_edge(a.layout(), "gone", 50), 0);
    // The edge is missing, so the edit is refused and the call returns false. Selection and
    // signals must be as before, since nothing new exists to select.
    EXPECT_FALSE(place_signal_kind(a, SignalKind::shunt, "gone", 50));
    EXPECT_EQ(a.selection.id, s.id);
    EXPECT_EQ(a.layout().signals.size(), 2u);
}

} // namespace
} // namespace cv::gui::test
