#include "app/core/tool.hpp"

#include "app/canvas/tools/select_tool.hpp"
#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/track/flex_tool.hpp"
#include "app/plan_objects/draw_tool.hpp"
#include "app/run/developer_tools.hpp"
#include "app/terrain/grade_tool.hpp"
#include "app/terrain/terrain_tool.hpp"
#include "cv/base/check.hpp"

namespace cv::gui {

namespace {

struct Table {
    // In the tool bar's order; one line per tool.
    std::array<ToolSpec, kToolCount> rows{
        select_tool(), flex_tool::flex_tool(), connect_tool(), grade_tool(),
        draw_tool(),   terrain_tool(),         gap_tool(),     section_tool(),
        point_tool(),  place_train_tool(),
    };
    std::array<const ToolSpec *, kToolCount> by_tool{};

    Table() {
        for (const ToolSpec &row : rows) {
            const auto i = static_cast<std::size_t>(row.tool);
            CV_CHECK(i < kToolCount && !by_tool[i], "every tool has exactly one row");
            by_tool[i] = &row;
        }
    }
};

const Table &table() {
    static const Table t;
    return t;
}

} // namespace

std::span<const ToolSpec, kToolCount> tool_rows() {
    return table().rows;
}

const ToolSpec &tool_spec(Tool tool) {
    const auto i = static_cast<std::size_t>(tool);
    CV_CHECK(i < kToolCount, "a tool's byte names a tool");
    return *table().by_tool[i];
}

} // namespace cv::gui
