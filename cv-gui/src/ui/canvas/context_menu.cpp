/*
 * Draws the rows of the canvas's context menu and carries out a click on the spot. `context_menu`
 * picks the rows by the kind of target, then adds those for the clicked ground, for a guide nearby
 * and for fitting the view; open ends, turnouts and pieces finish with the shared `piece_rows`. A
 * click can change the layout while the rows below are still to be drawn in the same frame. Values
 * needed across rows are therefore copied or looked up again, and references into the layout must
 * not be relied on after an editing row.
 */
#include "ui/canvas/context_menu.hpp"

#include <cmath>
#include <string>
#include <variant>

#include <imgui.h>

#include "app/app.hpp"
#include "app/canvas/tools/context_rows.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/inspector/inspect.hpp"
#include "app/modules/plate_rows.hpp"
#include "app/plan_objects/layers.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layers.hpp"
#include "ui/canvas/pick_lists.hpp"
#include "ui/cars/cars_ui.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::canvas {

namespace {

namespace rows = context_rows;

// A button row; a click closes the menu.
bool row(std::string_view key, std::string_view tip_key = {}) {
    const std::string tip = tip_key.empty() ? std::string() : i18n::tr(tip_key);
    if (!ui::button(i18n::tr(key), key, tip))
        return false;
    // This closes the popup but does not end the frame's drawing: the caller acts on the true
    // returned, and the rows after it are still submitted.
    ImGui::CloseCurrentPopup();
    return true;
}

// ---- rows of the features beside the track ------------------------------------------
void car_rows(App &ed, std::string_view edge, double at) {
    cars_ui::guide_car_entries(ed, edge, at);
}
void signal_rows(App &ed, std::string_view edge, double at) {
    ui::signal_add_menu(ed, edge, at);
}
void bridge_rows(App &ed, std::string_view edge, double at) {
    ui::bridge_add_menu(ed, edge, at);
}
void whistle_board_row(App &ed, std::string_view edge, double at) {
    if (row("ctx-whistle-board", "ctx-whistle-board-tip"))
        rows::place_whistle_board(ed, edge, at);
}
// "Select the track between" while two pieces are selected.
void select_between_row(App &ed) {
    // Empty unless two pieces are selected, and then the row is left out altogether.
    const auto two = inspect::two_selected_pieces(ed);
    if (!two)
        return;
    // Its own probe key: the selection toolbar holds a "sel-between" too.
    if (ui::button(i18n::tr("sel-between"), "ctx-sel-between", i18n::tr("sel-between-tip"))) {
        ImGui::CloseCurrentPopup();
        inspect::select_between(ed, two->first, two->second);
    }
}
// "Show only layer …", "Hide layer …".
void layer_rows(App &ed, const Edge &e) {
    const LevelKey level = edge_level(ed.layout(), e);
    // The default layer has no name to put in the sentence.
    const bool unnamed = level.layer.empty();
    const std::string only = unnamed ? i18n::tr("ctx-only-default-level")
                                     : i18n::tr("ctx-only-level", {{"name", level.layer}});
    const std::string hide = unnamed ? i18n::tr("ctx-hide-default-level")
                                     : i18n::tr("ctx-hide-level", {{"name", level.layer}});
    if (ui::button(only, "ctx-only-level")) {
        ImGui::CloseCurrentPopup();
        layers::show_only_layer(ed, level);
    }
    if (ui::button(hide, "ctx-hide-level")) {
        ImGui::CloseCurrentPopup();
        layers::set_layer_flags(ed, level, true, std::nullopt);
    }
}

void near_gap_rows(App &ed, const CanvasTarget::NearGap &gap) {
    ui::text("ctx-gap", rows::gap_label(gap));
    if (row("ctx-gap-join"))
        rows::join_gap(ed, gap);
    if (row("ctx-gap-open"))
        rows::leave_gap_open(ed, gap);
}

void open_end_rows(App &ed, const CanvasTarget::OpenEnd &t) {
    ui::text("ctx-open-end",
             i18n::tr("ctx-open-end", {{"edge", rows::piece_label(ed, t.end.edge)}}));
    if (!ed.run_mode) {
        // One flex row is shown, never both: where laying flex to this end is offered, the other
        // row is not drawn, even while the first goes unclicked.
        if (rows::offers_flex_to(ed, t.end)) {
            if (row("ctx-flex-to"))
                rows::lay_flex_to(ed, t.end);
        } else if (row("ctx-flex-from")) {
            rows::lay_flex_from(ed, t.end);
        }
        if (ed.chosen_part) {
            const std::string text = i18n::tr("ctx-add-here", {{"part", *ed.chosen_part}});
            // The text carries the part number, so `row` with its fixed text per key does not
            // serve here and the menu is closed by hand.
            if (ui::button(text, "ctx-add-here")) {
                ImGui::CloseCurrentPopup();
                tools::add_chosen_part(ed, t.end);
            }
        }
        // The layout is asked afresh, since a row above may just have added track at this node.
        // Without an offer the row is not drawn at all.
        if (rows::offers_buffer(ed.layout(), t.node) && row("ctx-buffer"))
            rows::make_buffer(ed, t.node);
    }
    piece_rows(ed, t.end.edge);
}

void turnout_rows(App &ed, const CanvasTarget::Turnout &t) {
    const Layout &l = ed.layout();
    std::optional<std::size_t> k;
    // Stops at the first match. For an id no longer in the plan `k` stays empty, the heading falls
    // back to the bare id and the piece rows at the end are left out.
    for (std::size_t i = 0; i < l.turnouts.size() && !k; ++i)
        if (l.turnouts[i].id == t.id)
            k = i;
    const std::vector<std::size_t> members =
        k ? rows::group_members(ed, *k) : std::vector<std::size_t>{};
    // A turnout alone gets a heading and a select row. Two or more members are treated as one
    // slip, with its positions listed as a whole.
    if (members.size() < 2) {
        const bool legged = k && !l.turnouts[*k].legs.empty();
        // Named after the piece of its first leg; a turnout without legs shows its own id.
        const std::string name =
            legged ? rows::piece_label(ed, l.turnouts[*k].legs.front().end.edge) : t.id;
        ui::text("ctx-turnout", i18n::tr("ctx-turnout", {{"id", name}}));
        if (row("ctx-select"))
            ed.canvas_state().selection = Selection{Selection::Kind::Turnout, t.id, 0};
    } else {
        const Turnout first = l.turnouts[members.front()]; // the rows below may edit it
        ui::text("ctx-slip", i18n::tr("ctx-slip", {{"name", rows::slip_name(first.id)},
                                                   {"part", first.part_no}}));
        // Positions can be clicked only in run mode with a simulation that is not stale; otherwise
        // they are listed as plain text.
        const bool switching = ed.run_mode && !ed.sim_stale;
        const std::vector<rows::SlipPosition> positions =
            rows::slip_positions(first.positions, members, l);
        const std::optional<std::size_t> current =
            switching ? rows::current_slip_position(ed, positions) : std::nullopt;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            // `current` is an optional compared with an index: when it is empty it equals none of
            // them, and no position is marked as the current one.
            const std::string text = rows::slip_row_text(positions[i], current == i);
            const std::string key = "ctx-slip-position-" + std::to_string(i);
            if (!switching) {
                ui::text(key, text);
            } else if (ui::button(text, key)) {
                ImGui::CloseCurrentPopup();
                rows::switch_slip(ed, positions[i]);
            }
        }
        if (!switching) {
            // The ids of all members are gathered before the rows, because a swap has to reach the
            // whole group and not just the turnout that was clicked.
            std::vector<std::string> ids;
            for (std::size_t m : members)
                ids.push_back(l.turnouts[m].id);
            if (row("ctx-slip-select"))
                ed.canvas_state().selection = Selection{Selection::Kind::Turnout, first.id, 0};
            if (row("ctx-slip-swap-turnout", "ctx-slip-swap-tip"))
                ed.swap_slip_positions(ids, "straight", "turnout");
            if (row("ctx-slip-swap-sides", "ctx-slip-swap-tip"))
                ed.swap_slip_positions(ids, "left", "right");
        }
    }
    // Read from the layout again, as a swap above may have edited it. The index `k` holds as long
    // as those rows keep the turnouts in their order. The edge id is copied into a string because
    // `piece_rows` can delete the piece, which would leave a view into the layout dangling.
    if (k && !ed.layout().turnouts[*k].legs.empty())
        piece_rows(ed, std::string(ed.layout().turnouts[*k].legs.front().end.edge));
}

void piece_target_rows(App &ed, const CanvasTarget::Piece &t) {
    ui::text("ctx-piece", rows::piece_label(ed, t.edge));
    if (row("ctx-select"))
        ed.canvas_state().selection = Selection{Selection::Kind::Piece, t.edge, 0, t.at};
    // Ahead of the run mode return, so cars can be handled from the menu in both modes.
    car_rows(ed, t.edge, t.at);
    if (ed.run_mode) {
        piece_rows(ed, t.edge);
        return;
    }
    const Layout &l = ed.layout();
    // Looked up after the car rows and read only in the condition below, so no editing row comes
    // between the lookup and its use.
    const Edge *e = edge_by_id(l, t.edge);
    // Guide pieces skip the signal, bridge, pole and lineside rows; the flex split and the piece
    // rows after this block remain open to them.
    if (!e || !e->guide) {
        signal_rows(ed, t.edge, t.at);
        bridge_rows(ed, t.edge, t.at);
        // A piece that already belongs to a pole line gets the row that removes it; any other gets
        // the one that lays poles.
        if (std::optional<std::size_t> line = rows::pole_line_of(l, t.edge)) {
            if (row("ctx-poles-remove"))
                rows::remove_poles(ed, *line);
        } else if (ui::button(i18n::tr("ctx-poles"), "ctx-poles", i18n::tr("ctx-poles-tip"))) {
            // Off any run the click does nothing and the menu stays.
            if (rows::lay_poles(ed, t.edge, t.at))
                ImGui::CloseCurrentPopup();
        }
        if (rows::offers_lineside(ed.layout(), t.edge)) {
            if (row("ctx-km-boards", "ctx-km-boards-tip"))
                rows::lay_km_boards(ed, t.edge, t.at);
            whistle_board_row(ed, t.edge, t.at);
        }
    }
    if (rows::flex_of(ed.layout(), t.edge) && row("ctx-split-flex"))
        rows::split_flex(ed, t.edge, t.at);
    piece_rows(ed, t.edge);
}

void board_side_rows(App &ed, const CanvasTarget::BoardSide &t) {
    if (ed.run_mode)
        return;
    const std::optional<plate_rows::SideRows> side = plate_rows::side_rows(ed, t.board, t.side);
    if (!side)
        return;
    // Three cases: a side without a module offers to make one together with its plate, a module
    // side with a plate names it and offers its removal, and a module side without one offers the
    // plate. In the last case the row is drawn by the condition itself.
    if (!side->module) {
        if (row("ctx-plate-module", "ctx-plate-own-tip"))
            plate_rows::make_module_with_plate(ed, *side);
    } else if (side->plate) {
        ui::text("ctx-plate", plate_rows::plate_label(*side));
        if (row("ctx-plate-remove", "ctx-plate-own-tip"))
            plate_rows::remove_plate(ed, *side);
    } else if (row("ctx-plate-make", "ctx-plate-own-tip")) {
        plate_rows::make_plate(ed, *side);
    }
}

void area_rows(App &ed, Vec2 p) {
    if (row("ctx-scene", "ctx-scene-tip"))
        rows::place_scene_at(ed, p.x, p.y);
    if (row("ctx-hatch", "ctx-hatch-tip"))
        rows::place_hatch_at(ed, p.x, p.y);
    // Without a board side near the point, the menu has no separator and no side boxes.
    const std::optional<pick::BoardSideAt> side = rows::board_side_near(ed, p);
    if (!side)
        return;
    ImGui::Separator();
    const Board board = ed.layout().boards[side->board]; // one copy for both boxes
    auto flag_box = [&](std::string_view key, std::string_view tip, rows::SideFlag flag,
                        const std::vector<std::size_t> &list) {
        // The box starts ticked if the side is in the list, and a click hands on the flipped
        // value. With wall sides 0 and 2 and side 2 clicked, `on` starts true, turns false and
        // takes the flag off.
        bool on = std::find(list.begin(), list.end(), side->side) != list.end();
        if (ui::checkbox(i18n::tr(key), key, on, i18n::tr(tip))) {
            rows::set_side_flag(ed, side->board, side->side, flag, on);
            ImGui::CloseCurrentPopup();
        }
    };
    flag_box("board-wall-side", "board-wall-sides-tip", rows::SideFlag::Wall, board.wall_sides);
    flag_box("board-backdrop-side", "board-backdrop-tip", rows::SideFlag::Backdrop,
             board.backdrop_sides);
}

void guide_rows(App &ed, bool piece_target) {
    // A piece target has shown its car rows already; a second set here would repeat the same
    // entries.
    if (piece_target || !ed.side_point)
        return;
    if (std::optional<view::AlongPick> guide = view::nearest_guide(ed.layout(), *ed.side_point)) {
        ImGui::Separator();
        car_rows(ed, guide->edge, guide->along);
    }
}

} // namespace

void context_menu(App &ed) {
    // A copy, so the ids the rows refer to stay valid even if a row's action replaces or clears
    // `context_target`. Without a target, a default one stands in.
    const CanvasTarget target = ed.context_target.value_or(CanvasTarget{});
    std::visit(
        [&](const auto &t) {
            using V = std::decay_t<decltype(t)>;
            // Chosen at compile time for each kind of target. A kind that none of the branches
            // names draws no rows, and the general ones below still follow.
            if constexpr (std::is_same_v<V, CanvasTarget::NearGap>)
                near_gap_rows(ed, t);
            else if constexpr (std::is_same_v<V, CanvasTarget::OpenEnd>)
                open_end_rows(ed, t);
            else if constexpr (std::is_same_v<V, CanvasTarget::Turnout>)
                turnout_rows(ed, t);
            else if constexpr (std::is_same_v<V, CanvasTarget::Piece>)
                piece_target_rows(ed, t);
            else if constexpr (std::is_same_v<V, CanvasTarget::BoardSide>)
                board_side_rows(ed, t);
        },
        target.value);
    // Scene, hatch and board side rows edit the plan at the clicked point, so they need that point
    // and are left out in run mode.
    if (!ed.run_mode && ed.context_point)
        area_rows(ed, *ed.context_point);
    guide_rows(ed, std::holds_alternative<CanvasTarget::Piece>(target.value));
    ImGui::Separator();
    if (row("menu-fit"))
        ed.canvas_state().fit_requested = true;
}

void piece_rows(App &ed, std::string_view edge) {
    const Edge *e = edge_by_id(ed.layout(), edge);
    // Also met within a frame, when a row drawn before this call has removed the piece.
    if (!e)
        return;
    const Edge copy = *e; // rows below may change the layout
    if (!ed.run_mode) {
        // ImGui takes the id from "###" onwards, so the submenu stays the same one whatever the
        // language of its visible text.
        if (ImGui::BeginMenu((i18n::tr("insp-parallel") + "###insp-parallel").c_str())) {
            parallel_menu(ed, edge, ed.side_point);
            ImGui::EndMenu();
        }
        ui::probe_item("insp-parallel", i18n::tr("insp-parallel"));
        select_between_row(ed);
        // After a deletion the layer rows still follow in this frame; they work on the copy and
        // not on the edge that is gone.
        if (row("ctx-delete-piece"))
            rows::delete_piece(ed, edge);
    }
    layer_rows(ed, copy);
}

} // namespace cv::gui::canvas

namespace cv::gui {

void parallel_menu(App &ed, std::string_view edge, const std::optional<Vec2> &point,
                   const std::vector<std::string> &along) {
    ImGuiStorage *memory = ImGui::GetStateStorage();
    const ImGuiID id = ImGui::GetID("parallel_spacing");
    // The spacing lives in the ImGui window's storage from frame to frame. The editor's default
    // counts until the first value is stored below, which happens as soon as the menu is drawn
    // once.
    float spacing = memory->GetFloat(id, float(context_rows::parallel_spacing_default(ed)));
    // The value in the language's own way; typing goes through the same field.
    const std::string shown =
        i18n::tr("ctx-parallel-spacing") + " " + i18n::fmt_decimal(spacing, 1) + " mm";
    // The ready text is passed as the field's format, so ImGui shows it in place of its own
    // number. It was made before the drag, so a change shows in the next frame. No rounding to the
    // format is wanted, as the format holds no number.
    ImGui::DragFloat("##parallel-spacing", &spacing, 0.1f, float(context_rows::kParallelSpacingMin),
                     float(context_rows::kParallelSpacingMax), ui::literal_format(shown).c_str(),
                     ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat);
    spacing = std::clamp(spacing, float(context_rows::kParallelSpacingMin),
                         float(context_rows::kParallelSpacingMax));
    memory->SetFloat(id, spacing);
    ui::probe_item("ctx-parallel-spacing", shown);
    // The float the toolkit keeps, back to the tenths of a millimetre typed.
    const double mm = std::round(double{spacing} * 1000.0) / 1000.0;

    const context_rows::ParallelSides sides = context_rows::parallel_sides(ed, edge, point);
    // With a usable point the sides are named as the clicked one and the other; without one they
    // are left and right. The labels change together with the order of the sides in `sides`.
    const char *first = sides.by_point ? "ctx-parallel-here" : "insp-left";
    const char *second = sides.by_point ? "ctx-parallel-other" : "insp-right";
    for (auto [key, side] : {std::pair{first, sides.first}, std::pair{second, sides.second}})
        if (ui::button(i18n::tr(key), key)) {
            ImGui::CloseCurrentPopup();
            context_rows::lay_parallel(ed, edge, side, mm, along);
        }
}

} // namespace cv::gui
