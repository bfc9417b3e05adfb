// Scene markers on the plan: picking and dragging with the Select tool,
// their drawing, and the panel's edits as one step per pause.

#include <gtest/gtest.h>

#include "app/terrain/scenes.hpp"
#include "app_fixture.hpp"
#include "cv/layout/layout.hpp"
#include "harness/driver.hpp"
#include "paint_fixture.hpp"
#include "ui/terrain/scenes_ui.hpp"

namespace cv::gui::test {
namespace {

// The markers stand 3 mm apart, so a press between them can hit both. The first has neither reach
// nor name, the second has both, which the drawing test tells apart.
Layout two_scenes() {
    Layout l;
    l.scenes.push_back(Scene{.id = "s1", .label = "1", .name = "", .pos = {100, 100}, .radius_mm = 0, .note = ""});
    l.scenes.push_back(Scene{.id = "s2", .label = "2", .name = "Mill", .pos = {103, 100}, .radius_mm = 1, .note = ""});
    return l;
}

using Scenes = PaintTest;

TEST_F(Scenes, DragTakesTheTopMarkerAndStoresOnlyAMove) {
    App &a = open(two_scenes());
    a.tool = Tool::Select;
    a.view = View{{0, 0}, 1.0f};
    // Plays one whole drag as three frames: the press that picks a marker, the move, and the
    // release that stores it.
    const auto drag = [&](Vec2 from, Vec2 to) {
        CanvasInput in;
        in.hovered = in.primary_down = in.drag_started = true;
        in.press = in.pointer = from;
        EXPECT_TRUE(ground::scene_pointer(a.terrain_state(), a, in));
        in.drag_started = false;
        in.dragging = true;
        in.pointer = to;
        EXPECT_TRUE(ground::scene_pointer(a.terrain_state(), a, in));
        in.dragging = in.primary_down = false;
        in.drag_stopped = in.primary_released = true;
        EXPECT_TRUE(ground::scene_pointer(a.terrain_state(), a, in));
    };
    drag({101, 100}, {101, 100});
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::Scene, "s2", 0})) << "the later marker is on top";
    EXPECT_EQ(a.session.undo_steps(), 0u) << "a drag back to its start stores nothing";
    // The marker keeps its distance from the pointer: pressed 2 mm beside its centre and moved by
    // 0.5 mm, it goes from 103 to 103.5 and does not jump to the pointer.
    drag({101, 100}, {101.5, 100});
    EXPECT_EQ(a.layout().scenes[1].pos, (Vec2{103.5, 100}));
    EXPECT_EQ(a.session.undo_steps(), 1u);

    CanvasInput del;
    // Delete acts on the selection the drags left behind, so no pointer position is given.
    del.delete_pressed = true;
    EXPECT_TRUE(ground::scene_pointer(a.terrain_state(), a, del));
    EXPECT_EQ(a.layout().scenes.size(), 1u);
    EXPECT_EQ(a.selection, Selection{});
}

TEST_F(Scenes, ReachIsDashedInEvenArcsAndAnEmptyNameDrawsNoText) {
    open(two_scenes());
    // 1 mm at zoom 0.5: 24 arcs, 12 drawn.
    const auto counts =
        paint(0.5f, {0, 0}, [&](ui::Painter &p) { paint_scenes(*app, p, kCanvas); });
    // The twelve arcs and one name all come from the second scene, because a reach of 0 draws no
    // arcs.
    EXPECT_EQ(counts.of("", ui::rgba(130, 60, 150)).shapes, 12u + 1u) << "the arcs and the name";
    // An empty name would show here as an extra empty string.
    EXPECT_EQ(counts.texts_of(""), (std::vector<std::string>{"1", "2", "Mill"}));
}

TEST_F(Scenes, TypingANameIsOneStep) {
    App &a = open(two_scenes());
    a.selection = Selection{Selection::Kind::Scene, "s1", 0};
    Driver d(a);
    d.frames(2);
    d.click("scene-name");
    d.frames(2);
    d.type("Yard");
    d.frames(3);
    EXPECT_EQ(a.layout().scenes[0].name, "Yard");
    // The field stores the text while it is typed, but the four letters share one step.
    EXPECT_EQ(a.session.undo_steps(), 1u);
    // Removing the scene must also clear the selection, which would otherwise name a scene that is
    // gone.
    d.click("scene-remove");
    d.frames(2);
    EXPECT_EQ(a.layout().scenes.size(), 1u);
    EXPECT_EQ(a.selection, Selection{});
}

} // namespace
} // namespace cv::gui::test
