/*
 * Carries out the clicks of the developer tools. A tool's spec holds pointers to its click
 * handlers; a handler finds the piece under the pointer and passes its edge and offset on to the
 * function that does the work. Gaps, sections and sensors go through the editor's layout edit, and
 * the selection moves to the result once that edit has succeeded. Placing a train has two paths:
 * one writes the trains in memory and marks the simulator stale, the other asks the running
 * simulator first and then copies its state back.
 */
#include "app/run/developer_tools.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/canvas/tools/canvas_click.hpp"
#include "app/canvas/tools/pick.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/core/editor.hpp"
#include "app/run/run.hpp"
#include "app/run/run_texts.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/consist.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/sections.hpp"
#include "cv/server/sim_server.hpp"

namespace cv::gui {

namespace developer_tools {

void add_gap_at(Editor &ed, std::string_view edge, double offset_mm) {
    std::string id;
    auto done = ed.edit_layout([&](Layout &l) {
        // The sections are refreshed inside the same edit as the gap, so both land in one step.
        // The id leaves the lambda by reference and is read after the edit has succeeded.
        id = add_gap(l, edge, offset_mm, Rail::both);
        refresh_piece_sections(l);
    });
    if (done.ok())
        ed.canvas_state().selection = Selection{Selection::Kind::Gap, id, 0};
}

void extend_section_at(Editor &ed, std::string_view edge, double offset_mm, bool shift) {
    Selection &selection = ed.canvas_state().selection;
    // The id is copied out, because the selection is a reference to the canvas state and is
    // overwritten further down.
    const std::optional<std::string> selected =
        selection.kind == Selection::Kind::Section ? std::optional(selection.id) : std::nullopt;
    if (!shift) {
        // A click in another section only selects it.
        const Layout &layout = ed.layout();
        const Section *at = section_at(layout, edge, offset_mm);
        // The click counts as ours in the selected section itself, or on a piece that touches it.
        // With S1 selected, a click in S2 on a piece that also touches S1 goes on to the edit;
        // elsewhere in S2 it just selects S2. With nothing selected, a click in a section selects
        // that one. Track without a section goes straight to the edit.
        const bool ours =
            at && selected &&
            (at->id == *selected || piece_touches_section(layout, *selected, edge, offset_mm));
        if (at && !ours) {
            selection = Selection{Selection::Kind::Section, at->id, 0};
            return;
        }
    }
    std::string id;
    auto done = ed.edit_layout([&](Layout &l) {
        // With shift the selected section plays no part; without it, `selected` may be none.
        id = shift ? section_at_or_new(l, edge, offset_mm)
                   : assign_piece_to_section(l, selected, edge, offset_mm);
    });
    if (!done.ok())
        return;
    // An edit that succeeds but yields no section id clears the selection, so that no section with
    // an empty id is selected.
    selection = id.empty() ? Selection{} : Selection{Selection::Kind::Section, id, 0};
}

void add_point_sensor_at(Editor &ed, std::string_view edge, double offset_mm) {
    std::string id;
    auto done = ed.edit_layout([&](Layout &l) { id = add_point_sensor(l, edge, offset_mm); });
    if (done.ok())
        ed.canvas_state().selection = Selection{Selection::Kind::PointSensor, id, 0};
}

} // namespace developer_tools

namespace {

// The pick radius comes from the canvas state, so the tools here share one reach around the
// pointer.
std::optional<pick::PieceAt> piece_under(const Editor &ed, Vec2 c) {
    return pick::piece(ed, c, canvas_click::pick_radius(ed.canvas_state()));
}

// A gap marker under the pointer is selected; else a gap goes in.
void gap_click(Editor &ed, Vec2 c, bool) {
    // Gaps are looked up before pieces: a marker lies on a piece, so the other order would put a
    // second gap in where the user meant to select the first.
    if (auto g = pick::gap(ed.layout(), ed.drawn_plan(), c,
                           canvas_click::pick_radius(ed.canvas_state())))
        ed.canvas_state().selection = Selection{Selection::Kind::Gap, *g, 0};
    else if (const std::optional<pick::PieceAt> piece = piece_under(ed, c))
        developer_tools::add_gap_at(ed, piece->edge, piece->at);
}

// A click on empty plan drops the selection, so the next click on a section-less piece has none to
// extend. The gap and point tools leave the selection alone on a miss.
void section_click(Editor &ed, Vec2 c, bool shift) {
    if (const std::optional<pick::PieceAt> piece = piece_under(ed, c))
        developer_tools::extend_section_at(ed, piece->edge, piece->at, shift);
    else
        ed.canvas_state().selection = Selection{};
}

void point_click(Editor &ed, Vec2 c, bool) {
    if (const std::optional<pick::PieceAt> piece = piece_under(ed, c))
        developer_tools::add_point_sensor_at(ed, piece->edge, piece->at);
}

// The caller must have checked that a train is chosen. Old placements of the consist are erased
// before the new one is added, so the train stands in one place however often it is put down.
void place_train_in_track_mode(Editor &ed, const pick::PieceAt &piece) {
    const RunState &run = ed.run_state();
    CoreState &core = ed.core_state();
    const std::string consist = *run.place_consist;
    std::erase_if(core.trains.placements,
                  [&](const Placement &pl) { return pl.consist == consist; });
    core.trains.placements.push_back(
        Placement{consist, TrackPos{piece.edge, piece.at, run.place_heading}, {}});
    core.trains_dirty = true;
    // A stale simulator also makes place_train_run_click hand its clicks on instead of placing
    // live.
    core.sim_stale = true;
    core.vehicles_stale = true;
    core.status = i18n::tr("status-placed", {{"train", consist}});
}

// Needs an embedded server and a chosen consist, as both are dereferenced at once. The simulator
// works from a copy, and core.trains is not touched until it has accepted the placement; a refusal
// changes nothing but the status.
void place_train_live(Editor &ed, const pick::PieceAt &piece) {
    const RunState &run = ed.run_state();
    CoreState &core = ed.core_state();
    server::SimServer &server = *ed.embedded_server();
    const std::string consist = *run.place_consist;
    const Placement placement{consist, TrackPos{piece.edge, piece.at, run.place_heading}, {}};
    const TrainsFile copy = core.trains;
    // A train that runs coupled moves as it runs; the status names what it
    // took along, which its own consist does not hold.
    std::vector<std::string> coupled;
    // The coupled vehicles are asked for before the placing, while the train still stands as it
    // ran. The consist pointer leads into `copy`, which outlives its use.
    if (const sim::Sim *live = live_sim(ed))
        if (const Consist *c = consist_by_id(copy, consist))
            coupled = live->running_coupled(*c);
    Status placed = server.sim->place_with_trains(copy, placement);
    if (!placed.ok()) {
        core.status = i18n::tr("status-cannot-place",
                               {{"train", consist}, {"error", sim_error_text(placed.error())}});
        return;
    }
    // The const view picks the reading overload of live_sim. Consists and placements are then
    // taken back whole from the simulator, as placing one train may have changed others; the
    // simulator already agrees with them, so sim_stale is not set.
    if (const sim::Sim *live = live_sim(std::as_const(ed)))
        take_running_consists(core.trains, *live);
    core.trains.placements = server.sim->placements();
    core.trains_dirty = true;
    core.status = coupled.empty()
                      ? i18n::tr("status-placed-live", {{"train", consist}})
                      : i18n::tr("status-placed-live-coupled",
                                 {{"train", consist},
                                  {"vehicles", fmt::format("{}", fmt::join(coupled, ", "))}});
}

void place_train_click(Editor &ed, Vec2 c, bool) {
    if (!ed.run_state().place_consist)
        return;
    if (const std::optional<pick::PieceAt> piece = piece_under(ed, c))
        place_train_in_track_mode(ed, *piece);
}

// While the simulator is up to date the click places the train in the
// running simulation; otherwise the run mode's clicks go on.
bool place_train_run_click(Editor &ed, Vec2 c) {
    if (ed.core_state().sim_stale)
        return false;
    // True means the click is used up. With no train chosen, or no piece under the pointer, it is
    // swallowed all the same, so that it does not also act as an ordinary run-mode click.
    if (!ed.run_state().place_consist)
        return true;
    if (const std::optional<pick::PieceAt> piece = piece_under(ed, c))
        place_train_live(ed, *piece);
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
    // Unlike the other tools here, this one has a cancel step: it clears the selection, so the
    // next click does not extend the old section.
    return ToolSpec{.tool = Tool::Section,
                    .label_key = "tool-section",
                    .tip_key = "tool-section-tip",
                    .icon = 0xE69A,
                    .action = std::nullopt,
                    .developer_only = true,
                    .plan_click = &section_click,
                    .cancel = [](Editor &ed) { ed.canvas_state().selection = Selection{}; }};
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

// The two handlers serve the two modes: plan_click changes the trains in memory, run_click the
// running simulation.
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
