// Buildings on the plan: a block named after its missing kit, dashed,
// buildings on a locked layer drawn though never picked, placeholders
// labelled as their size on the screen allows, and the dragged one.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "paint_fixture.hpp"
#include "ui/plan_objects/buildings_ui.hpp"

namespace cv::gui::test {
namespace {

// Paints the plan's buildings through a recording painter and checks the texts, the number of
// shapes and the vertex positions that result. Each test fills a Layout, hands it to open and
// calls buildings::draw_all inside paint, after set_layer has given the name the counts are later
// read back under. A drag is set on the app between open and paint, so that drawing already finds
// it in progress.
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
    // The copy differs from b1 in id, place and layer alone, so finding the same text twice proves
    // that both were drawn.
    locked.pos = {800, 300};
    locked.layer = "Town";
    l.buildings.push_back(locked);
    l.layers.push_back(Layer{.name = "Town", .plan = {}, .hidden = false, .locked = true});
    open(l);
    const ui::PaintCounts counts =
        paint(1, {0, 0}, [&](ui::Painter &p) {
            p.set_layer("buildings");
            buildings::draw_all(*app, p);
        });
    EXPECT_EQ(counts.texts_of("buildings"), (std::vector<std::string>{"Nobody 000", "Nobody 000"}));
    EXPECT_GT(counts.total("buildings").shapes, 2u);
}

TEST_F(BuildingsPaint, PlaceholdersAreLabelledAsRoomAllowsAndADraggedOneFollowsThePointer) {
    Layout l;
    const auto block = [&](std::string id, Vec2 pos, double length, double width,
                           std::string name) {
        Building b;
        b.id = std::move(id);
        b.pos = pos;
        b.placeholder = Placeholder{.name = std::move(name), .length_mm = length,
                                    .width_mm = width, .height_mm = 50, .round = false};
        l.buildings.push_back(std::move(b));
    };
    block("b1", {300, 300}, 400, 300, "Mill"); // name and size
    block("b2", {800, 300}, 60, 30, "");      // the name only
    block("b3", {900, 300}, 5, 5, "Tiny");    // too small for either
    Building kit;
    kit.id = "b4";
    kit.maker = "Faller";
    kit.part_no = "110099";
    kit.pos = {300, 700};
    l.buildings.push_back(kit);
    open(l);
    app->kit_drag = KitDrag{.building = "b4", .press = {}, .start = {300, 700}, .current = {1000, 700}};
    std::vector<ImVec2> vertices;
    const ui::PaintCounts counts = paint(1, {0, 0}, [&](ui::Painter &p) {
        p.set_layer("buildings");
        buildings::draw_all(*app, p);
        // Vertices are copied while the painter is still at hand; the check by position comes
        // after paint has returned.
        for (const ImDrawVert &v : p.list().VtxBuffer)
            vertices.push_back(v.pos);
    });
    EXPECT_EQ(counts.texts_of("buildings"),
              (std::vector<std::string>{"Mill", "400 × 300 × 50", "Placeholder", "Station"}));
    const auto near = [&](ImVec2 at) {
        return std::any_of(vertices.begin(), vertices.end(), [&](ImVec2 v) {
            // The 240 × 125 kit reaches 120 and 62.5 from its centre, so its corners fall within
            // 130 × 70. The Mill ends at y 450, outside the 630 to 770 searched around the stored
            // place.
            return std::abs(v.x - at.x) < 130 && std::abs(v.y - at.y) < 70;
        });
    };
    EXPECT_TRUE(near({1000, 700}));
    EXPECT_FALSE(near({300, 700})) << "drawn where the drag has it, not where it is stored";
}

} // namespace
} // namespace cv::gui::test
