// Tunnel portals on the plan: picking a mouth, dragging it along its track
// (one step at the release) and the panel's values as one step per drag.

#include <gtest/gtest.h>

#include "app/terrain/portals.hpp"
#include "app_fixture.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "harness/driver.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

// Four pieces along x, the last two in a tunnel: one mouth at n2 (200, 0),
// facing out along -x.
Layout tunnel_chain() {
    // Edges count from zero, so edges[2] and edges[3] are the last two pieces. The open edges[1]
    // meets the tunnel at n2, which makes the mouth there; the chain's far end gets none.
    Layout l = chain(4);
    l.edges[2].tunnel = l.edges[3].tunnel = true;
    return l;
}

using PortalDragTest = AppTest;

// portal_at reads the placements held in the tunnel cache and computes none itself, so a pick
// before tunnel_cache has run finds nothing.
TEST_F(PortalDragTest, PickFindsTheNearestFace) {
    App &a = start({"--no-start"});
    a.replace_layout(tunnel_chain(), std::nullopt);
    EXPECT_FALSE(portal_at(a, {200, 0}, 1)) << "nothing cached yet";
    ground::tunnel_cache(a.terrain_caches(), a);
    ASSERT_EQ(a.tunnel_cached->portals.size(), 1u);
    const PortalPlacement &m = a.tunnel_cached->portals[0];
    ASSERT_EQ(m.node, "n2");
    EXPECT_NEAR(m.heading, 180, 1e-9);
    // The reach to the side is half the mouth's width plus 6 and 1 mm. The cases step 0.1 mm to
    // either side of that limit, so they hold whatever width the placement has.
    const double beside = m.width_mm / 2 + 6 + 1;
    const struct {
        Vec2 d;
        bool hit;
    } cases[] = {
        {{-3, 0}, true}, // 3 mm in front: the along limit is at least 4 mm
        {{-5, 0}, false},
        {{0, beside - 0.1}, true},
        {{0, beside + 0.1}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(portal_at(a, m.pos + c.d, 1).has_value(), c.hit) << c.d.x << "," << c.d.y;
}

TEST_F(PortalDragTest, DragStoresHalfMillimetresInOneStepAtTheRelease) {
    App &a = start({"--no-start"});
    a.replace_layout(tunnel_chain(), std::nullopt);
    a.tool = Tool::Select;
    a.view = View{{0, -100}, 2.0f};
    // Turns plan millimetres into screen points as the view does: with pan (0, -100) and zoom 2,
    // plan (200, 0) becomes (400, 200).
    const auto screen = [&](Vec2 p) { return (p - a.view.pan) * double{a.view.zoom}; };
    CanvasInput in;
    in.hovered = in.primary_down = true;
    ground::tunnel_cache(a.terrain_caches(), a);
    const Vec2 mouth = a.tunnel_cached->portals.at(0).pos;
    in.press = in.pointer = screen(mouth + Vec2{1, 0}); // a little beside the mouth's position
    // The flag stands for one frame of input; that frame picks the mouth and selects it, and the
    // moving frame below must clear it.
    in.drag_started = true;
    ASSERT_TRUE(ground::portal_drag(a.terrain_state(), a, in));
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::Portal, "n2", 0}));
    in.drag_started = false;
    in.dragging = true;
    in.pointer = screen(mouth + Vec2{-10.26, 3}); // out along -x, a little off the line
    ASSERT_TRUE(ground::portal_drag(a.terrain_state(), a, in));
    // The shift is the pointer's place along the track, rounded to 0.5 mm: 10.26 gives 10.5. The 1
    // mm between press and mouth is not added, as 11.26 would give 11.5, and the 3 mm sideways do
    // not count.
    EXPECT_EQ(a.portal_dragging->shift_mm, 10.5);
    EXPECT_NE(a.status.find("mm from the tunnel's start"), std::string::npos) << a.status;
    EXPECT_FALSE(a.layout().terrain) << "nothing changes during the drag";
    // The release is a frame of its own, with the button up and the stop flags set; this is where
    // the shift goes into the layout.
    in.dragging = in.primary_down = false;
    in.drag_stopped = in.primary_released = true;
    ASSERT_TRUE(ground::portal_drag(a.terrain_state(), a, in));
    ASSERT_TRUE(a.layout().terrain);
    ASSERT_EQ(a.layout().terrain->portals.size(), 1u);
    EXPECT_EQ(a.layout().terrain->portals[0].shift_mm, 10.5);
    EXPECT_EQ(a.session.undo_steps(), 1u);

    // A drag that ends where it started makes no step.
    ground::tunnel_cache(a.terrain_caches(), a);
    // Read again from the refreshed cache, since the first drag moved the mouth by 10.5 mm and a
    // press at its old place would ask for another shift.
    const Vec2 at = a.tunnel_cached->portals[0].pos;
    CanvasInput same;
    same.hovered = same.primary_down = same.drag_started = true;
    same.press = same.pointer = screen(at);
    ASSERT_TRUE(ground::portal_drag(a.terrain_state(), a, same));
    same.drag_started = false;
    same.dragging = true;
    ASSERT_TRUE(ground::portal_drag(a.terrain_state(), a, same));
    same.dragging = same.primary_down = false;
    same.drag_stopped = same.primary_released = true;
    ASSERT_TRUE(ground::portal_drag(a.terrain_state(), a, same));
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

TEST_F(PortalDragTest, PanelValuesDragIsOneStepAndStyleButtonsAct) {
    App &a = start({"--no-start"});
    a.replace_layout(tunnel_chain(), std::nullopt);
    a.tool = Tool::Select;
    a.selection = Selection{Selection::Kind::Portal, "n2", 0};
    Driver d(a);
    d.frames(2);
    ASSERT_TRUE(d.shown("portal-height-value"));
    EXPECT_EQ(d.widget("portal-style").value, "As every portal (Natural stone)");
    EXPECT_TRUE(d.widget("portal-reset").state.find("disabled") != std::string::npos)
        << "no record of its own";
    d.drag("portal-height-value", {40, 0});
    d.frames(2);
    ASSERT_TRUE(a.layout().terrain);
    ASSERT_EQ(a.layout().terrain->portals.size(), 1u);
    EXPECT_TRUE(a.layout().terrain->portals[0].height_mm);
    // The drag passes through several heights, yet they fold into a single undo step.
    EXPECT_EQ(a.session.undo_steps(), 1u) << "one step for the whole drag";

    d.click("portal-reset");
    d.frames(2);
    // Reset takes the record away, not just its height, while the terrain that held it stays.
    EXPECT_TRUE(a.layout().terrain->portals.empty());
    d.click("portal-style-all");
    d.frames(2);
    // The style for all portals is stored on the terrain itself, so it needs no record for n2.
    EXPECT_EQ(a.layout().terrain->portal_style, WallStyle::natural_stone);
    // The three steps are the height drag, the reset and the style button.
    EXPECT_EQ(a.session.undo_steps(), 3u);
}

} // namespace
} // namespace cv::gui::test
