#include "app/core/tool_hint.hpp"

#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui {

namespace {

// What the interaction in progress (a typed value, moving, snapping, a
// flex being laid) says of itself.
std::optional<std::string> interaction_hint(const App &app) {
    return app.tool_hint();
}

std::string_view terrain_hint(TerrainTool t) {
    switch (t) {
    case TerrainTool::Edit: return "hint-terrain-edit";
    case TerrainTool::Raise:
    case TerrainTool::Lower:
    case TerrainTool::Smooth: return "hint-terrain-brush";
    case TerrainTool::Contour: return "hint-terrain-contour";
    case TerrainTool::Point: return "hint-terrain-point";
    case TerrainTool::Wall: return "hint-terrain-wall";
    case TerrainTool::Water: return "hint-terrain-water";
    case TerrainTool::Step: return "hint-terrain-step";
    case TerrainTool::Forest: return "hint-terrain-forest";
    case TerrainTool::Road: return "hint-terrain-road";
    case TerrainTool::Square: return "hint-terrain-square";
    case TerrainTool::Cover: return "hint-terrain-cover";
    case TerrainTool::Profile: return "hint-terrain-profile";
    }
    return "hint-terrain-edit";
}

std::string_view draw_hint(DrawShape s) {
    switch (s) {
    case DrawShape::Rect: return "hint-draw-rect";
    case DrawShape::Circle: return "hint-draw-circle";
    case DrawShape::Polygon: return "hint-draw-polygon";
    case DrawShape::Line: return "hint-draw-line";
    }
    return "hint-draw-rect";
}

std::string_view select_hint(const App &app) {
    if (app.layout().edges.empty())
        return "hint-first-piece";
    if (app.marked_end && app.selected_edges.empty())
        return "hint-add-end";
    if (app.selection.kind == Selection::Kind::Board ||
        app.selection.kind == Selection::Kind::Drawing)
        return "hint-shape";
    return "hint-select";
}

std::string_view hint_key(const App &app) {
    switch (app.tool) {
    case Tool::Select: return select_hint(app);
    case Tool::Flex: return "hint-flex";
    case Tool::Draw: return draw_hint(app.draw_shape);
    case Tool::Terrain: return terrain_hint(app.terrain_tool);
    case Tool::Grade: return app.grade_view.edge ? "hint-grade-run" : "hint-grade";
    case Tool::Connect: return "hint-connect";
    case Tool::Gap:
    case Tool::Section:
    case Tool::Point:
    case Tool::PlaceTrain: return {};
    }
    return {};
}

} // namespace

std::string tool_hint(const App &app) {
    // The Place train tool stays armed after each placement: the plan says
    // which train the next click puts down until Done ends it.
    if (app.tool == Tool::PlaceTrain && app.place_consist)
        return i18n::tr("hint-place-train", {{"c", *app.place_consist}});
    if (app.run_mode)
        return i18n::tr("hint-run");
    if (std::optional<std::string> own = interaction_hint(app))
        return *own;
    const std::string_view key = hint_key(app);
    return key.empty() ? std::string{} : i18n::tr(key);
}

} // namespace cv::gui
