// The car system on the plan, painted: the roadway band of a guide stops
// where a terrain road or square takes over.

#include <gtest/gtest.h>

#include "cv/layout/terrain/terrain.hpp"
#include "paint_fixture.hpp"
#include "plan_fixtures.hpp"
#include "ui/cars/cars_ui.hpp"

namespace cv::gui::test {
namespace {

using CarsPaint = PaintTest;

// Builds a plan with one straight guide, lays terrain roads over it case by case and counts the
// shapes that drawing the guide puts out in each of two colours. The band's colour gives the
// number of roadway pieces left, the wire's colour shows that the guide line stays in one piece.
Road road(Vec2 from, Vec2 to) {
    Road r;
    r.points = {from, to};
    r.width_mm = 100;
    return r;
}

TEST_F(CarsPaint, RoadwayBandIsCutWhereATerrainRoadCrossesTheGuide) {
    Layout l;
    add_straight(l, "g", {0, 0}, {1000, 0}).guide = true;
    const ImU32 band = ui::rgba(120, 122, 126), wire = ui::rgba(30, 30, 34);
    struct Case {
        const char *what;
        std::vector<Road> roads;
        std::size_t bands;
    };
    // Roads are 100 mm wide: the one across at x = 500 leaves a piece of band on either side, the
    // one along overshoots both ends by 50 mm and leaves none.
    const Case cases[] = {
        {"no terrain road", {}, 1},
        {"a road across the middle", {road({500, -200}, {500, 200})}, 2},
        {"a road along the whole guide", {road({-50, 0}, {1050, 0})}, 0},
        {"a road beside the guide", {road({0, 300}, {1000, 300})}, 1},
    };
    for (const Case &c : cases) {
        l.terrain = Terrain{};
        l.terrain->roads = c.roads;
        open(l);
        const auto counts = paint(1, {-100, -400}, [&](ui::Painter &p) { cars_ui::draw_guides(*app, p); });
        EXPECT_EQ(counts.of("", band).shapes, c.bands) << c.what;
        EXPECT_EQ(counts.of("", wire).shapes, 1u) << c.what << ": the wire is whole";
    }
}

} // namespace
} // namespace cv::gui::test
