#include "app/run/developer_tools.hpp"

#include <string>

#include "app/app.hpp"
#include "app/canvas/tools/canvas_click.hpp"
#include "app/canvas/tools/pick.hpp"
#include "app/canvas/view/picks.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui {

namespace {

std::optional<pick::PieceAt> piece_under(const App &app, Vec2 c) {
    return pick::piece(app, c, canvas_click::pick_radius(app));
}

// A gap marker under the pointer is selected; else a gap goes in.
void gap_click(App &app, Vec2 c, bool) {
    if (auto g = pick::gap(app.layout(), app.drawn, c, canvas_click::pick_radius(app)))
        app.selection = Selection{Selection::Kind::Gap, *g, 0};
    else if (const std::optional<pick::PieceAt> piece = piece_under(app, c))
        app.gap_tool_click(piece->edge, piece->at);
}

void section_click(App &app, Vec2 c, bool shift) {
    if (const std::optional<pick::PieceAt> piece = piece_under(app, c))
        app.section_tool_click(piece->edge, piece->at, shift);
    else
        app.selection = Selection{};
}

void point_click(App &app, Vec2 c, bool) {
    if (const std::optional<pick::PieceAt> piece = piece_under(app, c))
        app.point_tool_click(piece->edge, piece->at);
}

void place_train_in_track_mode(App &app, const pick::PieceAt &piece) {
    const std::string consist = *app.place_consist;
    std::erase_if(app.trains.placements,
                  [&](const Placement &pl) { return pl.consist == consist; });
    app.trains.placements.push_back(
        Placement{consist, TrackPos{piece.edge, piece.at, app.place_heading}, {}});
    app.trains_dirty = true;
    app.sim_stale = true;
    app.vehicles_stale = true;
    app.status = i18n::tr("status-placed", {{"train", consist}});
}

void place_train_live(App &app, const pick::PieceAt &piece) {
    const std::string consist = *app.place_consist;
    const Placement placement{consist, TrackPos{piece.edge, piece.at, app.place_heading}, {}};
    const TrainsFile copy = app.trains;
    Status placed = app.sim_server->sim->place_with_trains(copy, placement);
    if (!placed.ok()) {
        app.status =
            i18n::tr("status-cannot-place", {{"train", consist}, {"error", placed.error()}});
        return;
    }
    app.trains.placements = app.sim_server->sim->placements();
    app.trains_dirty = true;
    app.status = i18n::tr("status-placed-live", {{"train", consist}});
}

void place_train_click(App &app, Vec2 c, bool) {
    if (!app.place_consist)
        return;
    if (const std::optional<pick::PieceAt> piece = piece_under(app, c))
        place_train_in_track_mode(app, *piece);
}

// While the simulator is up to date the click places the train in the
// running simulation; otherwise the run mode's clicks go on.
bool place_train_run_click(App &app, Vec2 c) {
    if (app.sim_stale)
        return false;
    if (!app.place_consist)
        return true;
    if (const std::optional<pick::PieceAt> piece = piece_under(app, c))
        place_train_live(app, *piece);
    return true;
}

} // namespace

ToolSpec gap_tool() {
    return ToolSpec{.tool = Tool::Gap,
                    .label_key = "tool-gap",
                    .tip_key = "tool-gap-tip",
                    .icon = 0xEAE0,
                    .action = std::nullopt,
                    .developer_only = true,
                    .plan_click = &gap_click};
}

ToolSpec section_tool() {
    return ToolSpec{.tool = Tool::Section,
                    .label_key = "tool-section",
                    .tip_key = "tool-section-tip",
                    .icon = 0xE69A,
                    .action = std::nullopt,
                    .developer_only = true,
                    .plan_click = &section_click,
                    .cancel = [](App &app) { app.selection = Selection{}; }};
}

ToolSpec point_tool() {
    return ToolSpec{.tool = Tool::Point,
                    .label_key = "tool-point",
                    .tip_key = "tool-point-tip",
                    .icon = 0xE316,
                    .action = std::nullopt,
                    .developer_only = true,
                    .plan_click = &point_click};
}

ToolSpec place_train_tool() {
    return ToolSpec{.tool = Tool::PlaceTrain,
                    .label_key = "tool-place-train",
                    .tip_key = "tool-place-train-tip",
                    .icon = 0xE496,
                    .action = std::nullopt,
                    .developer_only = true,
                    .places_trains = true,
                    .plan_click = &place_train_click,
                    .run_click = &place_train_run_click};
}

} // namespace cv::gui
