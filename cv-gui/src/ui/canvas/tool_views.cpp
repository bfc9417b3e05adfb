#include "ui/canvas/tool_views.hpp"

#include <array>

#include <imgui.h>

#include "app/app.hpp"

#include "ui/canvas/flex_ui.hpp"
#include "ui/plan_objects/shapes_ui.hpp"
#include "ui/terrain/terrain_ui.hpp"

namespace cv::gui::canvas {

const ToolView *tool_view(Tool tool) {
    // One line per tool that shows something.
    static const std::array views{
        flex_tool::flex_tool_view(),
        shapes::draw_tool_view(),
        terrain_tool_view(),
    };
    for (const ToolView &v : views)
        if (v.tool == tool)
            return &v;
    return nullptr;
}

void tool_box(App &app, const char *id, void (*body)(App &)) {
    const ScreenRect &r = app.canvas_rect;
    ImGui::SetNextWindowPos(ImVec2(r.x + 12, r.y + 12), ImGuiCond_Always);
    constexpr ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
        ImGuiWindowFlags_NoMove;
    if (ImGui::Begin(id, nullptr, flags))
        body(app);
    ImGui::End();
}

} // namespace cv::gui::canvas
