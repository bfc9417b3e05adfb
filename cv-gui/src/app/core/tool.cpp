#include "app/core/tool.hpp"

#include <tuple>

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

// In the tool bar's order; one line per tool.
auto make_rows() {
    return std::to_array<ToolSpec>({
        select_tool(),
        flex_tool::flex_tool(),
        connect_tool(),
        grade_tool(),
        draw_tool(),
        terrain_tool(),
        gap_tool(),
        section_tool(),
        point_tool(),
        place_train_tool(),
    });
}
using Rows = decltype(make_rows());

struct Table {
    Rows rows = make_rows();
    std::array<const ToolSpec *, std::tuple_size_v<Rows>> by_byte{};

    // As many bytes as rows, each below their count and taken once: the
    // bytes run from 0 without a hole.
    Table() {
        for (const ToolSpec &row : rows) {
            const auto i = static_cast<std::size_t>(row.tool);
            CV_CHECK(i < by_byte.size() && !by_byte[i],
                     "each tool's byte is below the number of tools and names one row");
            by_byte[i] = &row;
        }
    }
};

const Table &table() {
    static const Table t;
    return t;
}

} // namespace

const std::size_t kToolCount = std::tuple_size_v<Rows>;

std::span<const ToolSpec> tool_rows() {
    return table().rows;
}

const ToolSpec &tool_spec(Tool tool) {
    const auto i = static_cast<std::size_t>(tool);
    CV_CHECK(i < kToolCount, "a tool's byte names a tool");
    return *table().by_byte[i];
}

} // namespace cv::gui
