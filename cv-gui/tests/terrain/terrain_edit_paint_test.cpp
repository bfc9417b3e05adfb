// The Edit shapes overlay: drawn only for that sub-tool, the live outline
// of a drag, a water's step ends and the selected point's ring.

#include <gtest/gtest.h>

#include "app/terrain/terrain_edit.hpp"
#include "cv/layout/layout.hpp"
#include "paint_fixture.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/terrain/terrain_edit_ui.hpp"
#include "ui/terrain/terrain_ui.hpp"

namespace cv::gui::test {
namespace {

using EditOverlay = PaintTest;

TEST_F(EditOverlay, DrawsTheSelectionItsPointsAndStepEndsForEditShapesOnly) {
    Layout l;
    Terrain t;
    Water w;
    w.outline = {{100, 100}, {500, 100}, {500, 300}, {100, 300}};
    for (double x : {200.0, 300.0, 400.0})
        w.steps.push_back(WaterStep{{Vec2{x, 90}, Vec2{x, 310}}, 5});
    t.waters.push_back(w);
    l.terrain = t;
    App &a = open(l);
    a.tool = Tool::Terrain;
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Raise);
    a.terrain_selection = TerrainShape{TerrainKind::Water, 0};
    ImU32 accent = 0; // the theme's, known inside a frame
    const auto painted = [&] {
        return paint(1.0f, {0, 0}, [&](ui::Painter &p) {
            accent = terrain_accent(ui::context().dark);
            paint_terrain_edit(a, p, kCanvas);
        });
    };
    EXPECT_EQ(painted().total("terrain-edit").shapes, 0u) << "not with the Raise sub-tool";

    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Edit);
    const ImU32 white = ui::rgba(255, 255, 255);
    ui::PaintCounts c = painted();
    EXPECT_EQ(c.of("terrain-edit", white).shapes, 6u + 4u) << "six diamonds, four corner squares";

    // A dragged point: the outline drawn is the live one, with a ring on the point.
    TerrainDrag d;
    d.what = 1;
    d.shape = *a.terrain_selection;
    d.start_outline = *shape_outline(*a.layout().terrain, 0, TerrainKind::Water);
    d.outline = d.start_outline;
    d.outline.points[0] = {700, 700};
    a.terrain_drag = d;
    a.terrain_point = 0;
    const ui::PaintCounts live = painted();
    EXPECT_GT(live.of("terrain-edit", accent).shapes, c.of("terrain-edit", accent).shapes)
        << "the ring about the selected point";
}

} // namespace
} // namespace cv::gui::test
