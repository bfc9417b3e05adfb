// What the Flex tool's preview and the flex card's drop overlay paint.

#include <gtest/gtest.h>

#include "app/canvas/track/parts.hpp"
#include "cv/layout/flex.hpp"
#include "cv/layout/join.hpp"
#include "paint_fixture.hpp"
#include "plan_fixtures.hpp"
#include "ui/canvas/flex_ui.hpp"
#include "ui/canvas/overlay.hpp"
#include "ui/core/context.hpp"

namespace cv::gui::test {
namespace {

class FlexPaint : public PaintTest {};

constexpr ImU32 kInk = IM_COL32(30, 32, 36, 255);

TEST_F(FlexPaint, PreviewRingPathTicksAndLabel) {
    App &a = open(facing_ends());
    a.flex_start = EdgeEnd{"e1", End::B};
    a.flex_card = FlexCard{"2205", 200};
    a.pointer = Vec2{600, 0};
    const auto counts = paint(1, {-50, -400}, [&](ui::Painter &p) {
        p.set_layer("tools");
        flex_tool::preview(a, p, kCanvas, kInk, 20);
    });
    // The start ring and the good path; 500 mm of 200 mm pieces: 3 pieces, 2 ticks.
    EXPECT_EQ(counts.of("tools", flex_tool::good_colour()).shapes, 2u);
    EXPECT_EQ(counts.of("tools", flex_tool::bad_colour()).shapes, 0u);
    EXPECT_EQ(counts.of("tools", kInk).shapes, 3u); // two ticks and the label
    EXPECT_EQ(counts.texts_of("tools"),
              std::vector<std::string>{"500 mm, 3 × 2205, 167 mm each, straight, 0.0 %"});

    // Esc drops the start and paints nothing; a second Esc changes nothing.
    for (int i = 0; i < 2; ++i) {
        a.run_action(Action::Cancel);
        const auto esc = paint(1, {-50, -400}, [&](ui::Painter &p) {
            p.set_layer("tools");
            flex_tool::preview(a, p, kCanvas, kInk, 20);
        });
        EXPECT_EQ(esc.total("tools").shapes, 0u);
        EXPECT_FALSE(a.flex_start);
    }
}

TEST_F(FlexPaint, DropOverlayMarksEndsAndLaysFromTheAttachEnd) {
    App &a = open(facing_ends());
    a.view.zoom = 1;
    const ImU32 mark = tools::scaled(tools::overlay_colours(false).accent, 0.6f);
    EXPECT_EQ(mark, IM_COL32(22, 59, 141, 153));
    a.hidden_nodes = {"n0"};
    ui::Context light;
    light.dark = false;
    const auto counts = paint(1, {-50, -400}, [&](ui::Painter &p) {
        p.set_layer("tools");
        tools::draw_flex_drop(a, light, p, {0, 0}, Vec2{110, 0}, std::nullopt, 20);
    });
    // Three usable ends ringed and the 500 mm flex; the attach ring in good.
    EXPECT_EQ(counts.of("tools", mark).shapes, 4u);
    EXPECT_EQ(counts.of("tools", tools::overlay_colours(false).good).shapes, 1u);
    EXPECT_EQ(counts.texts_of("tools"), std::vector<std::string>{"Flex, straight 500 mm"});

    // Without a pointer only the ends.
    const auto off = paint(1, {-50, -400}, [&](ui::Painter &p) {
        p.set_layer("tools");
        tools::draw_flex_drop(a, light, p, {0, 0}, std::nullopt, FlexCard{"2205", 900}, 20);
    });
    EXPECT_EQ(off.total("tools").shapes, 3u);
}

TEST_F(FlexPaint, TheOverlayShowsTheDraggedPartAndTheSelectedFlexsHandles) {
    App &a = open(facing_ends());
    a.view.zoom = 1;
    const tools::OverlayColours c = tools::overlay_colours(false);
    auto overlay = [&](const std::optional<PartKey> &dragged) {
        return paint(1, {-50, -400}, [&](ui::Painter &p) {
            tools::draw_overlay(a, p, a.pointer, dragged, tools::OverlayClock{});
        });
    };
    // Beside the ghost of a straight at e1's end B: the ghost and the attach ring.
    a.pointer = Vec2{200, 5};
    auto part = overlay(PartKey{"Maerklin H0 C", "24188"});
    EXPECT_EQ(part.of("overlay-previews", c.good).shapes, 1u);
    EXPECT_GE(part.of("overlay-previews", tools::scaled(c.accent, 0.6f)).shapes, 5u);
    // A part the library cannot place: its message in bad, no ring.
    auto bad = overlay(PartKey{"Maerklin H0 C", "no-such-part"});
    EXPECT_EQ(bad.of("overlay-previews", c.bad).shapes, 1u);
    EXPECT_EQ(bad.of("overlay-previews", c.good).shapes, 0u);

    // A free flex selected: two tangents, two free ends, one add-pin mark.
    FlexEdit f = tools::new_flex(a, EdgeEnd{"e2", End::B}, std::nullopt, FreeEnd{900, 0, 0});
    Layout l = a.layout();
    ASSERT_TRUE(add_flex(l, f).ok());
    open(l);
    const auto edges = flex_edges(a.layout(), f.id);
    a.selected_edges = std::set<std::string>(edges.begin(), edges.end());
    auto handles = overlay(std::nullopt);
    EXPECT_GT(handles.of("overlay-flex", c.accent).shapes, 0u);
    EXPECT_EQ(handles.of("overlay-flex", c.label_ground).shapes, 1u); // the add-pin mark
}

} // namespace
} // namespace cv::gui::test
