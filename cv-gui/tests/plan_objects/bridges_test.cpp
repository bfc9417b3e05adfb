// Bridges on the plan, in the palette and in the inspector: placing an
// armed kit, selecting by the outline, sliding along the run, deleting,
// the kit list and the inspector's kit row.

#include <algorithm>

#include <gtest/gtest.h>

#include "app/plan_objects/bridges_edit.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/bridges.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "ui/plan_objects/bridges_ui.hpp"

namespace cv::gui::test {
namespace {

using KitEntry = std::pair<std::string, const tracklib::Kit *>;

// The shortest built-in bridge kit, and one of another length.
std::pair<KitEntry, KitEntry> two_kits() {
    auto kits = edit::bridges::bridge_kits();
    // Sorted by length, the first entry is the shortest kit. The list must not be empty, since its
    // front and back are read below.
    std::sort(kits.begin(), kits.end(), [](const KitEntry &a, const KitEntry &b) {
        return a.second->size_mm[0] < b.second->size_mm[0];
    });
    auto other = std::find_if(kits.begin(), kits.end(), [&](const KitEntry &k) {
        return k.second->size_mm[0] != kits.front().second->size_mm[0];
    });
    // If all kits had the same length, the last one would be returned as the other; a test that
    // needs two lengths has to check that they differ.
    return {kits.front(), other == kits.end() ? kits.back() : *other};
}

KitRef kit_ref(const KitEntry &k) {
    return KitRef{k.first, k.second->part_no};
}

// Zoom 1, no pan: screen points are plan mm. The track: chain(3), 0–300 mm
// along x.
class Bridges : public PlanAppTest {
  protected:
    App &plan() {
        App &a = with(chain(3));
        a.view = View{.pan = {0, 0}, .zoom = 1};
        // canvas_input and tool_gesture are called here without a frame of the app, so the drawn
        // plan is brought up to date by hand.
        a.drawn.refresh(a.layout(), a.layout_revision);
        return a;
    }
    static CanvasInput click(Vec2 at) {
        CanvasInput in;
        in.pointer = in.press = at;
        in.hovered = in.clicked = true;
        in.clicks = 1;
        return in;
    }
    // Press at `from`, move to `to`, let go: three frames.
    static void drag(App &ed, Vec2 from, Vec2 to) {
        // One input is changed from frame to frame, so the press point stays at `from` while the
        // pointer moves on.
        CanvasInput in;
        in.press = in.pointer = from;
        in.drag_started = in.dragging = in.primary_down = true;
        (void)ed.tool_gesture(in);
        in.drag_started = false;
        in.pointer = to;
        (void)ed.tool_gesture(in);
        in.dragging = in.primary_down = false;
        // The release frame carries both the end of the drag and the button's release.
        in.drag_stopped = in.primary_released = true;
        (void)ed.tool_gesture(in);
    }
    // The kit's bridge with its middle at x = 150, selected.
    App &with_bridge() {
        App &a = plan();
        // The bridge is made by arming a kit and clicking, not by writing into the layout. This
        // also selects it and disarms the kit, which the drag and delete tests build on.
        a.pending_bridge_kit = kit_ref(two_kits().first);
        EXPECT_TRUE(bridges::canvas_input(a, click({150, 0})));
        EXPECT_EQ(a.layout().bridges.size(), 1u) << a.status;
        return a;
    }
};

TEST_F(Bridges, ArmedKitPlacedAtTheClickAndSelected) {
    struct Case {
        double y;
        bool hits;
    } cases[] = {{0, true}, {10, true} /* the pick radius itself */, {10.5, false}};
    for (const Case &c : cases) {
        App &a = plan();
        a.selected_edges = {"e1"};
        a.pending_bridge_kit = kit_ref(two_kits().first);
        // An armed kit takes the click even when it misses the track, so the result is true in all
        // three cases.
        EXPECT_TRUE(bridges::canvas_input(a, click({150, c.y}))) << c.y;
        if (c.hits) {
            ASSERT_EQ(a.layout().bridges.size(), 1u) << a.status;
            const Bridge &b = a.layout().bridges[0];
            EXPECT_EQ(b.id, "bridge1");
            EXPECT_EQ(b.edge, "e2");
            // The click at x = 150 falls on e2, which runs from 100 to 200, so the bridge's middle
            // is 50 mm along that edge.
            EXPECT_NEAR(b.offset_mm, 50, 1e-6);
            EXPECT_EQ(a.selection, (Selection{.kind = Selection::Kind::Bridge, .id = "bridge1"}));
            EXPECT_TRUE(a.selected_edges.empty());
            EXPECT_EQ(a.pending_bridge_kit, std::nullopt);
        } else {
            EXPECT_TRUE(a.layout().bridges.empty());
            EXPECT_EQ(a.status, "Click the track where the bridge's middle goes (Esc: cancel)");
            // The kit stays armed after a miss, so the next click can try again.
            EXPECT_TRUE(a.pending_bridge_kit);
        }
    }
}

TEST_F(Bridges, DragStopsAtTheRunsEndInOneStepAndAStillReleaseAddsNone) {
    App &a = with_bridge();
    const std::size_t steps = a.session.undo_steps();
    // A press let go where it began must leave no undo step and no drag state behind.
    drag(a, {150, 0}, {150, 0});
    EXPECT_EQ(a.session.undo_steps(), steps);
    EXPECT_EQ(a.bridge_drag, std::nullopt);

    // The pointer goes far past the track's end at 300 mm. The bridge stops with its own end
    // there, and the whole drag is one undo step.
    drag(a, {150, 0}, {900, 0});
    EXPECT_EQ(a.session.undo_steps(), steps + 1) << a.status;
    const std::vector<BridgeSpan> spans = bridge_spans(a.layout());
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].end_mm, 300, 1e-6);
    EXPECT_EQ(spans[0].bridge.id, "bridge1");
}

TEST_F(Bridges, LongerThanItsRunSitsCentred) {
    App &a = with_bridge();
    BridgeSpan span = bridge_spans(a.layout()).at(0);
    // The span is stretched by hand to 400 mm on a run of 300 mm, so no position would fit it.
    span.start_mm = -50;
    span.end_mm = 350;
    // Whatever position is asked for, here 20, the bridge goes to the run's middle at 150 mm,
    // which is 50 mm along e2.
    const Bridge moved = bridges::move_bridge_to(a, span.bridge, span, 20);
    EXPECT_EQ(moved.edge, "e2");
    EXPECT_NEAR(moved.offset_mm, 50, 1e-9);
}

TEST_F(Bridges, OutlineClickSelectsDeckClickDoesNot) {
    App &a = with_bridge();
    // Placing the bridge selected it, so the selection is emptied to let the clicks below show
    // what they do.
    a.selection = Selection{};
    // size_mm[1] is the kit's width; half of it is the distance from the track to the outline on
    // either side.
    const double half = two_kits().first.second->size_mm[1] / 2;
    ASSERT_GT(half, 7);
    // At 7 mm inside the outline the click is not taken and returns false, while 5 mm outside
    // still counts as on it.
    EXPECT_FALSE(bridges::canvas_input(a, click({150, half - 7})));
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
    EXPECT_TRUE(bridges::canvas_input(a, click({150, half + 5})));
    EXPECT_EQ(a.selection, (Selection{.kind = Selection::Kind::Bridge, .id = "bridge1"}));
}

TEST_F(Bridges, DeleteRemovesAndOtherToolsOrRunModeIgnore) {
    App &a = with_bridge();
    // Nothing but the delete key is set, so the outcome depends on the tool, the run mode and the
    // selection alone.
    CanvasInput del;
    del.delete_pressed = true;
    a.tool = Tool::Grade;
    EXPECT_FALSE(bridges::canvas_input(a, del));
    a.tool = Tool::Select;
    a.run_mode = true;
    EXPECT_FALSE(bridges::canvas_input(a, del));
    a.run_mode = false;
    EXPECT_TRUE(bridges::canvas_input(a, del));
    EXPECT_TRUE(a.layout().bridges.empty());
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
}

TEST_F(Bridges, AnotherKitTakesItsOwnLength) {
    App &a = with_bridge();
    const auto [first, second] = two_kits();
    // two_kits can fall back to a kit of equal length, and then the length check below would prove
    // nothing.
    ASSERT_NE(first.second->size_mm[0], second.second->size_mm[0]);
    const Bridge before = a.layout().bridges.at(0);
    // with_kit works from a copy of the bridge and gives an edit that swaps the kit and its length
    // under the same id.
    ASSERT_TRUE(a.apply(bridges::with_kit(before, kit_ref(second))).ok()) << a.status;
    ASSERT_EQ(a.layout().bridges.size(), 1u);
    EXPECT_EQ(a.layout().bridges[0].kit, kit_ref(second));
    EXPECT_DOUBLE_EQ(a.layout().bridges[0].length_mm, second.second->size_mm[0]);
    EXPECT_EQ(a.layout().bridges[0].id, before.id);
}

TEST_F(Bridges, InspectorShowsWholeMillimetresAndDropsAGoneBridge) {
    Layout l = chain(3);
    // The length of 0.4 mm is chosen to round down, so the inspector must show 0 and no decimals.
    l.bridges.push_back(Bridge{"b1", kit_ref(two_kits().first), "e2", 50, 0.4});
    App &a = with(std::move(l));
    a.selection = Selection{.kind = Selection::Kind::Bridge, .id = "b1"};
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("bridge-length").value, "0 mm along the track");
    d.click("bridge-remove");
    EXPECT_TRUE(a.layout().bridges.empty());
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
    // Undone: the bridge is back; a selected bridge that is gone is dropped.
    ASSERT_TRUE(a.undo().ok());
    // The layout holds b1 but no b2, so the next frames must clear this selection and hide the
    // bridge's rows.
    a.selection = Selection{.kind = Selection::Kind::Bridge, .id = "b2"};
    d.frames(2);
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
    EXPECT_FALSE(d.shown("bridge-length"));
}

TEST_F(Bridges, KitListArmsDisarmsFillsAndHidesOnAMiss) {
    App &a = plan();
    const KitEntry kit = two_kits().first;
    const std::string key = "bridge-kit-" + kit.first + "-" + kit.second->part_no;
    std::vector<std::string> words;
    Driver d(a);
    // The list is drawn as an extra part of each frame. It reads `words` by reference, so changing
    // them below filters the list from the next frame on.
    d.extra = [&] { bridges::kit_list(a, words); };
    d.frames(2);
    EXPECT_TRUE(d.shown("pal-bridges-how"));
    d.click(key);
    EXPECT_EQ(a.pending_bridge_kit, kit_ref(kit));
    // A second click on the same kit disarms it, but the hint in the status line stays.
    d.click(key);
    EXPECT_EQ(a.pending_bridge_kit, std::nullopt);
    EXPECT_EQ(a.status, "Click the track where the bridge's middle goes (Esc: cancel)");

    a.pending_bridge_kit = kit_ref(kit);
    // With track selected, a click on the kit places bridges at once instead of waiting for a
    // click on the plan, and leaves no kit armed.
    a.selected_edges = {"e1", "e2", "e3"};
    d.click(key);
    EXPECT_EQ(a.pending_bridge_kit, std::nullopt);
    EXPECT_FALSE(a.layout().bridges.empty()) << a.status;

    // A word that no kit matches hides the group's heading and the hint as well as the kits.
    words = {"zzz-no-such-kit"};
    d.frames(2);
    EXPECT_FALSE(d.shown("pal-bridges-how"));
    EXPECT_FALSE(d.shown("kit-group-bridge"));
    EXPECT_FALSE(d.shown(key));
    words = {kit.second->part_no};
    // The part number is searched for in lower case. The character is taken as unsigned because
    // tolower is undefined for negative values.
    std::transform(words[0].begin(), words[0].end(), words[0].begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    d.frames(2);
    EXPECT_TRUE(d.shown(key));
    // The hint stays hidden while search words are set, even when a kit matches.
    EXPECT_FALSE(d.shown("pal-bridges-how"));
}

} // namespace
} // namespace cv::gui::test
