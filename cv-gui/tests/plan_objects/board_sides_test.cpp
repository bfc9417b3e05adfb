// Walls and backdrops along board sides as painted on the plan.

#include <gtest/gtest.h>

#include "paint_fixture.hpp"
#include "ui/plan_objects/shapes_ui.hpp"

namespace cv::gui::test {
namespace {

class BoardSides : public PaintTest {};

TEST_F(BoardSides, AWallBesideABackdropAndTicksEveryTwelvePixels) {
    Layout l;
    Board &b = l.boards.emplace_back();
    b.outline = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    b.backdrop_sides = {0, 7}; // 7: no such side
    b.wall_sides = {0, 2};
    open(l);
    const ImU32 wall = ui::rgba(0x5a, 0x5a, 0x5a), backdrop = ui::rgba(0x78, 0xaa, 0xdc);
    const auto sides = [&](float zoom) {
        return paint(zoom, {0, 0}, [&](ui::Painter &p) {
            p.set_layer("sides");
            shapes::board_sides(app->layout(), p, view::Mapping{.pan = {0, 0}, .zoom = zoom, .origin = {0, 0}});
        });
    };
    // 1000 px sides: a line and ticks at 6, 18, … 990 px, 83 of them.
    const ui::PaintCounts near = sides(1);
    EXPECT_EQ(near.of("sides", backdrop).shapes, 1u);
    EXPECT_EQ(near.of("sides", wall).shapes, 2u * (1 + 83));
    // 5 px sides: the lines alone.
    const ui::PaintCounts far = sides(0.005f);
    EXPECT_EQ(far.of("sides", wall).shapes, 2u);
    EXPECT_EQ(far.of("sides", backdrop).shapes, 1u);
}

} // namespace
} // namespace cv::gui::test
