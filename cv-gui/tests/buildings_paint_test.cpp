// Buildings on the plan: a block named after its missing kit, dashed, and
// buildings on a locked layer drawn though never picked.

#include <gtest/gtest.h>

#include "paint_fixture.hpp"
#include "ui/buildings_ui.hpp"

namespace cv::gui::test {
namespace {

class BuildingsPaint : public PaintTest {};

TEST_F(BuildingsPaint, AnUnknownKitIsNamedAndALockedBuildingStillDrawn) {
    Layout l;
    Building lost;
    lost.id = "b1";
    lost.maker = "Nobody";
    lost.part_no = "000";
    lost.pos = {300, 300};
    l.buildings.push_back(lost);
    Building locked = lost;
    locked.id = "b2";
    locked.pos = {800, 300};
    locked.layer = "Town";
    l.buildings.push_back(locked);
    l.layers.push_back(Layer{.name = "Town", .plan = {}, .hidden = false, .locked = true});
    open(l);
    const ui::PaintCounts counts =
        paint(1, {0, 0}, [&](ui::Painter &p) {
            p.set_layer("buildings");
            buildings_ui::draw_all(*app, p);
        });
    EXPECT_EQ(counts.texts_of("buildings"), (std::vector<std::string>{"Nobody 000", "Nobody 000"}));
    EXPECT_GT(counts.total("buildings").shapes, 2u);
}

} // namespace
} // namespace cv::gui::test
