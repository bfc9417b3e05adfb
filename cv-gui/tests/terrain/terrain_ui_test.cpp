// The terrain tool's bar and height prompt as the user meets them.

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "cv/layout/layout.hpp"
#include "harness/driver.hpp"

namespace cv::gui::test {
namespace {

using TerrainBar = AppTest;

// Goes through the bar's real buttons, so frames must run between a click and the check of what it
// changed.
TEST_F(TerrainBar, ButtonsEndTheSketchAndProfileOptionsAct) {
    App &a = start({"--no-start"});
    a.tool = Tool::Terrain;
    Driver d(a);
    // The bar must have been drawn before its buttons can be found and clicked.
    d.frames(2);
    d.click("terrain-profile");
    d.frame();
    EXPECT_EQ(a.terrain_tool, TerrainTool::Profile);
    // The sketch and prompt are set directly, since only the button's effect on them matters here.
    a.sketch_points = {{2000, 1500}}; // its prompt clear of the bar
    a.height_prompt = "5";
    d.click("terrain-profile");
    d.frame();
    EXPECT_TRUE(a.sketch_points.empty()) << "the active tool's button ends the sketch too";
    EXPECT_FALSE(a.height_prompt);

    d.click("grid-open");
    d.frame();
    EXPECT_FALSE(a.frame_grid) << "no boards: the frame grid stays shut";

    d.click("terrain-skin");
    d.frame();
    ASSERT_TRUE(a.layout().terrain);
    // The whole terrain is compared: switching the skin on in a plan without terrain makes one
    // that holds nothing else.
    Terrain skin_only;
    skin_only.skin = true;
    EXPECT_EQ(*a.layout().terrain, skin_only);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    // With no contours or height points there is no shape to start over, so the button stays away.
    EXPECT_FALSE(d.shown("terrain-reshape"));
}

TEST_F(TerrainBar, RoadAndSquareShareTheSurfaceAndFieldsKeepTheirRange) {
    App &a = start({"--no-start"});
    a.tool = Tool::Terrain;
    Driver d(a);
    d.frames(2);
    d.click("terrain-road");
    d.frames(2);
    d.click("road-surface");
    d.frames(2);
    d.click("road-gravel");
    d.frames(2);
    d.click("terrain-square");
    d.frames(2);
    // The surface was chosen under the road tool, yet the square's field shows it.
    EXPECT_EQ(d.widget("square-surface").value, "Gravel");

    d.click("terrain-raise");
    d.frames(2);
    d.click("terrain-radius");
    d.frame();
    // Above the range: the field takes the number and holds it at 2000.
    d.type("5000");
    d.key(Key::Enter);
    d.frames(2);
    EXPECT_EQ(a.terrain_options.radius_mm, 2000);
    d.click("terrain-strength");
    d.frame();
    // A decimal comma is read like a point, so this is 12.5 and neither 12 nor 125.
    d.type("12,5");
    d.key(Key::Enter);
    d.frames(2);
    EXPECT_EQ(a.terrain_options.strength_mm_s, 12.5);
}

TEST_F(TerrainBar, HeightPromptReadsLengthsAndKeepsWhatItCannot) {
    App &a = start({"--no-start"});
    a.tool = Tool::Terrain;
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Contour);
    Driver d(a);
    d.frames(2);
    a.sketch_points = {{10, 10}, {200, 10}};
    // An empty string still counts as an open prompt; a closed one has no value at all.
    a.height_prompt = "";
    d.frames(2);
    ASSERT_TRUE(d.shown("terrain-value"));
    // Typed without a click on the field first, so the prompt must take the focus when it opens.
    d.type("abc");
    d.click("terrain-height-ok");
    d.frames(2);
    EXPECT_TRUE(a.height_prompt);
    EXPECT_EQ(a.status, "Type the height in mm, e.g. 60");
    // The state text has to begin with the word, so the field is focused again after the click on
    // the button.
    ASSERT_EQ(d.widget("terrain-value").state.find("focused"), 0u) << "the field keeps the keys";
    // The refused text was kept, so its three letters are deleted before the new height is typed.
    for (int i = 0; i < 3; ++i)
        d.key(Key::Backspace);
    d.type("6 cm");
    d.click("terrain-height-ok");
    d.frames(2);
    EXPECT_FALSE(a.height_prompt);
    ASSERT_TRUE(a.layout().terrain);
    ASSERT_EQ(a.layout().terrain->contours.size(), 1u);
    EXPECT_EQ(a.layout().terrain->contours[0].height_mm, 60);
}

// Enter on a pond's empty level makes no pond and says why, the prompt
// still open for the level.
TEST_F(TerrainBar, AnEmptyWaterLevelSaysWhyNoPondIsMade) {
    App &a = start({"--no-start"});
    a.tool = Tool::Terrain;
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Water);
    Driver d(a);
    d.frames(2);
    // Set as the canvas would leave it, with the closing repeat of the first point as the fourth.
    a.sketch_points = {{10, 10}, {200, 10}, {200, 200}, {10, 10}};
    a.height_prompt = "";
    d.frames(2);
    ASSERT_TRUE(d.shown("terrain-value"));
    d.key(Key::Enter);
    d.frames(2);
    // Refused water may leave no terrain or one without waters; both are fine.
    EXPECT_TRUE(!a.layout().terrain || a.layout().terrain->waters.empty());
    EXPECT_EQ(
        a.status,
        "No pond without its water level: type it in mm, e.g. 60, or Esc to drop the outline");
    EXPECT_TRUE(a.height_prompt) << "still asking";
    // No click on the field here: the refusal must leave it focused, or the digits would go
    // elsewhere.
    d.type("60");
    d.key(Key::Enter);
    d.frames(2);
    ASSERT_TRUE(a.layout().terrain);
    ASSERT_EQ(a.layout().terrain->waters.size(), 1u);
    EXPECT_EQ(a.layout().terrain->waters[0].level_mm, 60);
}

// A road drawn off the board's edge is made, and the status says that no
// ground carries the part beyond it; one on the board gets no such word.
TEST_F(TerrainBar, ARoadOffTheBoardsEdgeGetsAWord) {
    // The roads are sketched one after another in the same plan, so each case also counts those
    // made before it.
    App &a = start({"--no-start"});
    Layout l;
    Board b;
    b.outline = {{0, 0}, {1000, 0}, {1000, 600}, {0, 600}};
    l.boards.push_back(b);
    a.replace_layout(l, std::nullopt);
    a.tool = Tool::Terrain;
    ground::choose_terrain_tool(a.terrain_state(), TerrainTool::Road);
    Driver d(a);
    d.frames(2);
    const std::string off =
        "Part of the road lies off the boards, where there is no ground to carry it";
    struct Case {
        std::vector<Vec2> points;
        bool off;
    };
    // The board ends at x = 1000. The second road runs 300 mm past it; the third touches both
    // edges exactly and still counts as on the board.
    const Case cases[] = {
        {{{100, 300}, {500, 300}, {900, 300}}, false},
        {{{100, 100}, {500, 100}, {1300, 100}}, true},
        {{{0, 300}, {500, 300}, {1000, 300}}, false}, // from edge to edge
    };
    std::size_t roads = 0;
    for (const Case &c : cases) {
        // Without this the message of the second road would still stand when the third is checked.
        a.status.clear();
        a.sketch_points = c.points;
        d.key(Key::Enter);
        d.frames(2);
        ASSERT_TRUE(a.layout().terrain);
        EXPECT_EQ(a.layout().terrain->roads.size(), ++roads) << "made all the same";
        // Comparing two truth values checks both ways: the message must come for the road off the
        // board and stay away for the others.
        EXPECT_EQ(a.status == off, c.off) << a.status;
    }
}

TEST_F(TerrainBar, ClearTerrainAsksFirstAndUndoBringsItBack) {
    App &a = start({"--no-start"});
    Layout l;
    l.terrain = Terrain{};
    l.terrain->points.push_back(HeightPoint{1, 2, 3});
    a.replace_layout(l, std::nullopt);
    Driver d(a);
    d.frames(2); // the editor's windows stand before the menu asks
    // The order matters: the cancelled question must leave the terrain in place for the confirmed
    // one to remove.
    for (const char *answer : {"ask-clear-terrain-cancel", "ask-clear-terrain-confirm"}) {
        a.clear_terrain_asked = true;
        d.frames(2);
        ASSERT_TRUE(d.shown(answer));
        d.click(answer);
        d.frames(2);
        EXPECT_FALSE(a.clear_terrain_asked);
    }
    EXPECT_FALSE(a.layout().terrain);
    EXPECT_EQ(a.session.undo_steps(), 1u) << "the cancelled question made none";
    // One undo must restore the terrain exactly, which shows that the removal was a single edit.
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(a.layout().terrain, l.terrain);
}

} // namespace
} // namespace cv::gui::test
