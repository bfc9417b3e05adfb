// The bridge-kit row, the start card's body and the mark along a line.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app_fixture.hpp"
#include "harness/driver.hpp"
#include "harness/paint_frame.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/plan_marks.hpp"
#include "ui/widgets/panel_rows.hpp"

namespace cv::gui::test {
namespace {

using PanelRows = AppTest;

TEST_F(PanelRows, BridgeKitRowAndStartCard) {
    App &a = start({"--no-start"});
    Driver d(a);
    Bridge b;
    b.kit = KitRef{"Faller", "120"};
    bool listed = false;
    ImVec2 card{};
    // The lambda holds references to the locals above and runs within the driver's frames, so b,
    // listed and card are declared outside it and read back after the frames.
    d.extra = [&] {
        ui::bridge_kit_row(b, [&] { listed = true; });
        ui::start_card_body([] { ImGui::TextUnformatted("x"); });
        // ImGui reports the size of the last submitted item, so this stays directly behind the
        // card's call.
        card = ImGui::GetItemRectSize();
    };
    d.frames(2);
    EXPECT_EQ(d.widget("bridge-kit-label").value, "Kit");
    EXPECT_EQ(d.widget("bridge-kit").value, "Faller 120");
    // Drawing the row must not run its callback; only the click below may.
    EXPECT_FALSE(listed);
    d.click("bridge-kit");
    EXPECT_TRUE(listed);
    EXPECT_GE(card.x, 220);
    EXPECT_GE(card.y, 120);
}

TEST(MarkAlong, MarkAlongALine) {
    PaintFrame frame;
    ui::PaintCounts counts;
    const view::Mapping m{.pan = {0, 0}, .zoom = 1, .origin = {0, 0}};
    ui::Painter painter(frame.list(), m, &counts);
    painter.set_layer("mark");
    view::mark_along(painter, {{0, 0}, {100, 0}}, 40);
    constexpr ImU32 violet = ui::rgba(124, 58, 237);
    EXPECT_EQ(counts.of("mark", violet).shapes, 2u);
    // Both shapes share one colour: nothing else is painted on the layer.
    EXPECT_EQ(counts.colours("mark")->size(), 1u);
    // A line of no length still shows its mark.
    view::mark_along(painter, {{5, 5}}, 0);
    // The counts add up over the painter's calls: 2 from before and 2 for this single point.
    EXPECT_EQ(counts.of("mark", violet).shapes, 4u);
}

} // namespace
} // namespace cv::gui::test
