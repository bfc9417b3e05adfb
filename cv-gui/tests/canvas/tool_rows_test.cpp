// The tools as rows: every tool has one row, the tool bar keeps its order,
// a click on the plan reaches the active tool's own rule, and the features'
// gestures are tried in their fixed order.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/tools/canvas_click.hpp"
#include "app/canvas/tools/plan_gesture.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

TEST(ToolRows, EveryToolHasOneRowInTheToolBarsOrder) {
    // The bar's order is the rows' own; what holds for any order is that
    // the developer's tools come after every user tool.
    ASSERT_EQ(tool_rows().size(), kToolCount);
    EXPECT_TRUE(std::is_partitioned(tool_rows().begin(), tool_rows().end(),
                                    [](const ToolSpec &row) { return !row.developer_only; }));
    EXPECT_TRUE(tool_rows().front().tool == Tool::Select && !tool_rows().front().developer_only);
    for (std::size_t byte = 0; byte < kToolCount; ++byte) {
        const auto tool = static_cast<Tool>(byte);
        EXPECT_EQ(std::count_if(tool_rows().begin(), tool_rows().end(),
                                [&](const ToolSpec &row) { return row.tool == tool; }),
                  1)
            << "tool " << byte;
        EXPECT_EQ(tool_spec(tool).tool, tool) << "tool " << byte;
    }
}

// With zoom 1 screen points are plan mm. e1 0–100, e2 100–200, e3 200–300
// along x, open at 0 and 300.
class ToolDispatch : public PlanAppTest {
  protected:
    App &plan() {
        App &a = with(chain(3));
        a.view = View{.pan = {0, 0}, .zoom = 1};
        a.drawn.refresh(a.layout(), a.layout_revision);
        a.drawn.refresh_filters(a.layout(), a.view_filters);
        return a;
    }
    // As the canvas does: the gesture stage first, then what it left.
    static void click(App &ed, Vec2 at) {
        CanvasInput in;
        in.pointer = in.press = at;
        in.hovered = in.clicked = true;
        in.clicks = 1;
        if (!ed.tool_gesture(in))
            canvas_click::primary(ed, at);
    }
};

TEST_F(ToolDispatch, AClickReachesTheActiveToolsRow) {
    struct Case {
        Tool tool;
        Vec2 at;
        std::function<bool(const App &)> done; // none: the tool takes no click of its own
    };
    const std::vector<Case> cases{
        {Tool::Select,
         {50, 0},
         [](const App &ed) { return ed.selected_edges == std::set<std::string>{"e1"}; }},
        {Tool::Flex,
         {0, 0},
         [](const App &ed) {
             return ed.flex_start == EdgeEnd{"e1", End::A};
         }},
        {Tool::Connect,
         {0, 0},
         [](const App &ed) {
             return connect_tool_state::first_end(ed) == EdgeEnd{"e1", End::A};
         }},
        {Tool::Grade, {50, 0}, [](const App &ed) { return ed.grade_view.edge == "e1"; }},
        {Tool::Draw, {}, nullptr},
        {Tool::Terrain, {}, nullptr},
        {Tool::Gap, {150, 0}, [](const App &ed) { return ed.layout().gaps.size() == 1; }},
        {Tool::Section,
         {150, 0},
         [](const App &ed) { return ed.selection.kind == Selection::Kind::Section; }},
        {Tool::Point, {150, 0}, [](const App &ed) { return ed.layout().point_sensors.size() == 1; }},
        {Tool::PlaceTrain, {250, 0}, [](const App &ed) { return ed.trains.placements.size() == 1; }},
    };
    ASSERT_EQ(cases.size(), kToolCount);
    for (const Case &c : cases) {
        const ToolSpec &row = tool_spec(c.tool);
        if (!c.done) {
            EXPECT_FALSE(row.click || row.plan_click) << row.label_key;
            continue;
        }
        App &a = plan();
        a.tool = c.tool;
        a.place_consist = "c1";
        click(a, c.at);
        EXPECT_TRUE(c.done(a)) << row.label_key << ": " << a.status;
    }
}

TEST(PlanGestures, AreTriedInTheirFixedOrder) {
    std::vector<std::string> names;
    for (const PlanGesture &g : plan_gestures())
        names.emplace_back(g.name);
    EXPECT_EQ(names, (std::vector<std::string>{"rotate", "bridges", "scenes", "signals", "masts",
                                               "cars", "cable cars", "buildings", "hatches",
                                               "shapes", "terrain"}));
}

} // namespace
} // namespace cv::gui::test
