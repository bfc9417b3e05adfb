/*
 * Builds the inspector's rows for one board or drawing with Dear ImGui, anew from the layout on
 * each frame. `shape_panel` checks the shape, leaves a module's board to the module inspector, and
 * otherwise runs the kind switch, the field rows, the edge section and the delete button. The rows
 * work on copies, and a change goes back as an edit command, either as a step of its own or folded
 * into the running one. An applied command may replace the layout, so later rows have to read it
 * again or stop for this frame.
 */
#include "ui/plan_objects/shape_panel.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/app.hpp"
#include "app/inspector/panel_support.hpp"
#include "app/plan_objects/shape_rows.hpp"
#include "app/plan_objects/shapes.hpp"
#include "app/windows/substructure_edit.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/modules/module_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// A new grid row: its label, then the control's cell is current.
void row(std::string_view key, std::string_view text, std::string_view tip = {}) {
    // Needs the two-column table of `grid` to be open, as it moves to the label cell and then to
    // the value cell.
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::text(std::string(key) + "-label", text);
    // The tip may be a view without a closing zero, so it is copied first; "%s" keeps a percent
    // sign in it from being read as a format.
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", std::string(tip).c_str());
    ImGui::TableNextColumn();
}

std::string one_decimal(double v) {
    return ui::format_ratio(v);
}

std::string whole(double v) {
    return i18n::fmt_decimal(v, 0);
}

// A name field that keeps the text being typed apart from the layout
// until it loses the focus; the new name when it did so with another text.
std::optional<std::string> name_row(std::string_view key, std::size_t index,
                                    const std::string &stored, std::string_view hint) {
    // The index is part of the ImGui ID, so text being typed for one shape does not turn up in the
    // field of another.
    ImGui::PushID(static_cast<int>(index));
    auto name = ui::committed_text_field(key, stored, hint, 140);
    ImGui::PopID();
    return name;
}

// A row's change as one step; while a control is still held (a drag) the
// changes under `merge_key` fold into the step the drag began.
void apply_row_change(Editor &ed, const std::string &merge_key, edit::EditCommand command) {
    // This asks about any item in the whole interface, not just the row's own control. A change
    // that arrives when nothing is held, such as a click that has ended, becomes a separate step.
    if (ImGui::IsAnyItemActive())
        (void)ed.apply_merging(merge_key, std::move(command), ImGui::GetTime());
    else
        (void)ed.apply(std::move(command));
}

} // namespace

namespace shapes {

void grid(const std::string &id, const std::function<void()> &rows) {
    // When the table is not begun, `rows` is not run and `EndTable` must not be called. Callers
    // therefore can't count on their rows having run.
    if (!ImGui::BeginTable(id.c_str(), 2, ImGuiTableFlags_SizingFixedFit))
        return;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, 110);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    rows();
    ImGui::EndTable();
}

// Draws nothing when the layout has no closed drawings; otherwise the label carries their number.
void make_boards_button(Editor &ed) {
    const std::size_t n = closed_drawings(ed.layout()).size();
    if (n == 0)
        return;
    if (ui::button(i18n::tr("shape-make-boards", {{"n", n}}), "shape-make-boards",
                   i18n::tr("shape-make-boards-tip")))
        (void)make_boards(ed);
}

// True means that `shape` no longer names the selected shape, and the caller must stop using it
// for this frame.
bool kind_switch(Editor &ed, const ShapeRef &shape) {
    CanvasState &canvas = ed.canvas_state();
    const Layout &l = ed.layout();
    const bool board = shape.first == Selection::Kind::Board;
    bool converted = false;
    // Only the board choice can be greyed; the drawing choice stays open.
    ImGui::BeginDisabled(!shape_rows::board_choice_enabled(l, shape));
    const bool to_board = ui::selectable(i18n::tr("shape-board"), "shape-kind-board", board,
                                         i18n::tr("draw-as-board-tip"), ImVec2{90, 0});
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool to_drawing = ui::selectable(i18n::tr("shape-drawing"), "shape-kind-drawing", !board,
                                           i18n::tr("draw-as-drawing-tip"), ImVec2{90, 0});
    if (to_board && !board) {
        // Counted before the command runs, because the new board goes to the end of the list: with
        // 3 boards before, the selection moves to index 3.
        const std::size_t boards = l.boards.size();
        if (ed.apply(edit::EditCommand(edit::DrawingsToBoards{{shape.second}})).ok()) {
            canvas.selection =
                Selection{.kind = Selection::Kind::Board, .id = {}, .index = boards, .at = 0};
            converted = true;
        }
    } else if (to_drawing && board) {
        // As above, the count before the command is the index of the new drawing. If the command
        // fails, the selection stays as it was.
        const std::size_t drawings = l.drawings.size();
        if (ed.apply(edit::EditCommand(edit::BoardToDrawing{shape.second})).ok()) {
            canvas.selection =
                Selection{.kind = Selection::Kind::Drawing, .id = {}, .index = drawings, .at = 0};
            converted = true;
        }
    }
    return converted;
}

void fields_grid(Editor &ed, const ShapeRef &shape) {
    const std::vector<Vec2> *outline = outline_of(ed.layout(), shape);
    if (!outline)
        return;
    std::vector<Vec2> points = *outline; // the rows may replace the layout
    // `points` can be moved inside the lambda because `grid` runs its rows at most once.
    grid(fmt::format("shape{}", static_cast<int>(shape.first)),
         [&] { panels::shape_fields_grid(true, shape, ed, std::move(points)); });
}

// The body edits a copy of the board and reports through `changed`, so all edits of a frame go
// back as one `UpdateBoard`. With the header folded nothing is drawn and nothing is applied.
void edge_section(Editor &ed, std::size_t index) {
    if (index >= ed.layout().boards.size())
        return;
    Board board = ed.layout().boards[index];
    ImGui::PushID("board-edge");
    // The index keeps the open state and the fields of one board apart from those of the next;
    // both IDs are popped below on the single way out.
    ImGui::PushID(static_cast<int>(index));
    const std::string title = i18n::tr("shape-edge");
    const bool open = ImGui::CollapsingHeader(ui::label(title, "shape-edge").c_str());
    const std::string tip = i18n::tr("shape-edge-tip");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tip.c_str());
    ui::probe_item("shape-edge", title, open ? "open" : "", tip);
    bool changed = false;
    if (open)
        edge_section_body(board, index, changed);
    ImGui::PopID();
    ImGui::PopID();
    if (changed)
        apply_row_change(ed, fmt::format("board edge {}", index),
                         edit::EditCommand(edit::UpdateBoard{index, std::move(board)}));
}

// Writes straight into `b`, which is the caller's copy, and only ever sets `changed` to true, so
// earlier edits are not lost.
void edge_section_body(Board &b, std::size_t index, bool &changed) {
    if (ui::checkbox(i18n::tr("shape-edge-free"), "shape-edge-free", b.free_edge,
                     i18n::tr("shape-edge-free-tip")))
        changed = true;
    // For a board whose rows are not to be shown, a note with the number of corners takes their
    // place. The free edge checkbox above stays usable.
    if (!shape_rows::edge_rows_shown(b)) {
        ImGui::PushTextWrapPos(0);
        ui::text_wrapped("shape-edge-many",
                         i18n::tr("shape-edge-many", {{"n", static_cast<double>(b.outline.size())}}));
        ImGui::PopTextWrapPos();
        return;
    }
    const std::vector<Vec2> outline = b.outline;
    grid(fmt::format("shape-edge{}", index), [&] {
        panels::board_edge_rows(outline, b.z_mm, b.edge_z_mm, b.free_edge, b.free_sides,
                                b.edge_profile, b.free_spans, changed);
    });
}

void shape_panel(App &ed, const ShapeRef &shape) {
    Editor &editor = ed;
    const Layout &l = editor.layout();
    const std::vector<Vec2> *outline = outline_of(l, shape);
    // No outline means the shape is gone, so the selection is dropped. The indexing below relies
    // on this check having ruled out a stale index.
    if (!outline) {
        editor.clear_selection();
        return;
    }
    const bool board = shape.first == Selection::Kind::Board;
    // One branch yields a temporary string, so the whole expression does too: `module` is a copy
    // kept alive by the reference, not a view into the layout.
    const std::string &module = board ? l.boards[shape.second].module : std::string();
    // The module must also exist in the layout. A board with an unknown module id is treated as a
    // plain board and gets the row for making a module.
    const bool in_module = board && !module.empty() &&
                           std::any_of(l.modules.begin(), l.modules.end(),
                                       [&](const Module &m) { return m.id == module; });
    // A group of modules selected together has a panel of its own.
    if (in_module && modules_moving_together(l, editor.canvas_state().selection,
                                             editor.modules_state().selected_modules)
                             .size() < 2) {
        modules::module_inspector(ed, shape.second);
        return;
    }
    {
        style::FontScope font(style::Family::Semibold, style::kHeading);
        ui::text("shape-heading", i18n::tr(board ? "shape-board" : "shape-drawing"));
    }
    // After a conversion `shape` still holds the old kind and index, so the rest waits for the
    // next frame and the new selection.
    if (kind_switch(editor, shape))
        return;
    if (board) {
        fields_grid(editor, shape);
        edge_section(editor, shape.second);
        if (!in_module)
            modules::make_module_row(ed, shape.second);
    } else {
        // A copy, since a rename or a new fill in the rows may replace the layout while they still
        // read the drawing.
        const Drawing drawing = l.drawings[shape.second];
        grid(fmt::format("drawing{}", shape.second),
             [&] { panels::drawing_fields_grid(shape.second, drawing, editor, drawing.closed); });
        fields_grid(editor, shape);
    }
    ImGui::Dummy(ImVec2(0, 6));
    // Comes last because nothing after it uses `shape`, whose index may no longer fit once the
    // shape is deleted.
    if (ui::button(i18n::tr("act-delete"), "shape-delete"))
        (void)delete_shape(editor, shape);
}

} // namespace shapes

namespace panels {

void shape_fields_grid(bool show_name, const shapes::ShapeRef &shape, Editor &ed,
                       std::vector<Vec2> points) {
    const Layout &l = ed.layout();
    const bool is_board = shape.first == Selection::Kind::Board;
    // Each kind is checked against its own list; an index past the end leaves the grid empty.
    if (is_board ? shape.second >= l.boards.size() : shape.second >= l.drawings.size())
        return;
    if (is_board && show_name) {
        const Board &stored = l.boards[shape.second];
        row("shape-name", i18n::tr("shape-name"));
        if (auto name = name_row("board-name", shape.second, stored.name, i18n::tr("shape-name-hint"))) {
            Board b = stored;
            b.name = std::move(*name);
            (void)ed.apply(edit::EditCommand(edit::UpdateBoard{shape.second, std::move(b)}));
        }
    }
    // A rectangle gets four editable fields, and other outlines only show their corner count and
    // size. `points` was copied by the caller before the rename above, which does not touch the
    // outline.
    if (const std::optional<shape_rows::Rect> rect = shape_rows::rectangle_of(points)) {
        shape_rows::Rect r = *rect;
        bool changed = false;
        row("shape-x", i18n::tr("shape-x"));
        changed |= ui::number_field("shape-x", r.x, -1e12, 1e12, 1.0f, one_decimal, " mm");
        row("shape-y", i18n::tr("shape-y"));
        changed |= ui::number_field("shape-y", r.y, -1e12, 1e12, 1.0f, one_decimal, " mm");
        row("shape-width", i18n::tr("shape-width"));
        // The lower limit of 1 mm keeps the rectangle from collapsing to a line.
        changed |= ui::number_field("shape-width", r.width, 1, 1e12, 1.0f, one_decimal, " mm");
        row("shape-depth", i18n::tr("shape-depth"));
        changed |= ui::number_field("shape-depth", r.depth, 1, 1e12, 1.0f, one_decimal, " mm");
        // Any of the four fields rebuilds all the corners. When `fields_command` gives no command,
        // the entry is not applied.
        if (changed)
            if (auto command = shapes::fields_command(ed, shape, shape_rows::corners_of(r)))
                apply_row_change(
                    ed,
                    fmt::format("shape size {} {}", static_cast<int>(shape.first), shape.second),
                    std::move(*command));
    } else {
        row("shape-corners", i18n::tr("shape-corners"));
        ui::text("shape-corners", whole(static_cast<double>(points.size())));
        row("shape-size", i18n::tr("shape-size"));
        ui::text("shape-size", shapes::size_text(points));
    }
    const Layout &now = ed.layout(); // the rows above may have replaced it
    if (!is_board) {
        if (shape.second < now.drawings.size() && !now.drawings[shape.second].layer.empty()) {
            row("insp-level", i18n::tr("insp-level"));
            ui::text("shape-layer", now.drawings[shape.second].layer);
        }
        return;
    }
    if (shape.second >= now.boards.size())
        return;
    // Has to start from `now`: `UpdateBoard` carries the whole board, so an older copy would undo
    // a rename or resize made above in the same frame.
    Board b = now.boards[shape.second];
    bool changed = false;
    row("shape-top", i18n::tr("shape-top"));
    changed |= ui::number_field("shape-top", b.z_mm, -1e12, 1e12, 1.0f, one_decimal, " mm",
                                i18n::tr("shape-top-tip"));
    row("shape-thickness", i18n::tr("shape-thickness"));
    // A board without a thickness of its own shows 0 here; the entry goes through `thickness_from`
    // before it is stored.
    double thickness = b.thickness_mm.value_or(0);
    if (ui::number_field("shape-thickness", thickness, 0, 200, 0.5f, one_decimal, " mm")) {
        b.thickness_mm = shape_rows::thickness_from(thickness);
        changed = true;
    }
    // The backdrop row appears only for a board with backdrop sides. The default height is merely
    // shown and is not stored until the field is edited.
    if (!b.backdrop_sides.empty()) {
        row("board-backdrop", i18n::tr("board-backdrop"), i18n::tr("board-backdrop-tip"));
        double backdrop = b.backdrop_mm.value_or(shape_rows::kDefaultBackdropMm);
        if (ui::number_field("board-backdrop", backdrop, 50, 2000, 5.0f, whole, " mm")) {
            b.backdrop_mm = backdrop;
            changed = true;
        }
    }
    // Top, thickness and backdrop share one merge key per board.
    if (changed)
        apply_row_change(ed, fmt::format("board fields {}", shape.second),
                         edit::EditCommand(edit::UpdateBoard{shape.second, std::move(b)}));
}

void drawing_fields_grid(std::size_t index, const Drawing &drawing, Editor &ed, bool closed) {
    row("shape-name", i18n::tr("shape-name"));
    if (auto name = name_row("drawing-name", index, drawing.name, i18n::tr("shape-drawing-name-hint"))) {
        Drawing d = drawing;
        d.name = std::move(*name);
        (void)ed.apply(edit::EditCommand(edit::UpdateDrawing{index, std::move(d)}));
        // `drawing` still has the old name, so a fill change built from it in this frame would
        // bring that name back.
        return;
    }
    if (closed) {
        row("shape-fill", i18n::tr("shape-fill"));
        drawing_fill_row(drawing, ed, index);
    }
}

void drawing_fill_row(const Drawing &drawing, Editor &ed, std::size_t index) {
    bool filled = drawing.fill.has_value();
    if (ui::checkbox({}, "shape-fill", filled)) {
        (void)ed.apply(
            edit::EditCommand(edit::UpdateDrawing{index, shape_rows::with_fill(drawing, filled)}));
        // `drawing.fill` still holds the state before the click, so the colour field waits for the
        // next frame.
        return;
    }
    if (!drawing.fill)
        return;
    ImGui::SameLine();
    float rgb[3];
    for (std::size_t i = 0; i < 3; ++i)
        rgb[i] = static_cast<float>((*drawing.fill)[i]) / 255.0f;
    const bool picked = ImGui::ColorEdit3(ui::label({}, "shape-fill-colour").c_str(), rgb,
                                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoAlpha);
    ui::probe_item("shape-fill-colour",
                   fmt::format("{} {} {}", (*drawing.fill)[0], (*drawing.fill)[1], (*drawing.fill)[2]));
    if (!picked)
        return;
    Drawing d = drawing;
    std::array<std::uint8_t, 3> fill{};
    // Back from 0 to 1 into bytes, rounded and held in range before the narrowing cast: 0.5 gives
    // 127.5 and is stored as 128.
    for (std::size_t i = 0; i < 3; ++i)
        fill[i] = static_cast<std::uint8_t>(std::clamp(std::lround(rgb[i] * 255.0f), 0L, 255L));
    // Unlike `apply_row_change`, colour changes take the merging path each time, under a key for
    // this drawing.
    d.fill = fill;
    (void)ed.apply_merging(shape_rows::fill_merge_key(index),
                               edit::EditCommand(edit::UpdateDrawing{index, std::move(d)}),
                               ImGui::GetTime());
}

// Edits the caller's vectors in place and applies no command. `changed` is set on an edit and
// otherwise left alone.
void board_edge_rows(std::span<const Vec2> outline, double top,
                     std::vector<std::optional<double>> &edge_z, bool free_edge,
                     std::vector<std::size_t> &free_sides, std::vector<ProfilePoint> &profile,
                     std::vector<std::array<double, 2>> &free_spans, bool &changed) {
    const auto name_text = [](const shape_rows::Name &n) {
        return "  " + (n.n > 0 ? i18n::tr(n.key, {{"n", n.n}}) : i18n::tr(n.key));
    };
    // With an edge profile the corner heights are not offered, only a reset. It clears the free
    // spans as well, and the corner rows return on the next frame.
    if (!profile.empty()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text("shape-edge-profile", i18n::tr("shape-edge-profile"),
                 ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TableNextColumn();
        if (ui::button(i18n::tr("shape-edge-profile-reset"), "shape-edge-profile-reset")) {
            profile.clear();
            free_spans.clear();
            changed = true;
        }
    } else {
        for (std::size_t i = 0; i < outline.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            row(fmt::format("shape-corner-{}", i), name_text(shape_rows::corner_name(outline, i)));
            // `edge_z` may be shorter than the outline, and a missing or empty entry follows the
            // top. With top 100 and entries {none, 80}, corners 0 and 2 show 100 and corner 1
            // shows 80.
            const bool own = i < edge_z.size() && edge_z[i].has_value();
            corner_height_control(own ? *edge_z[i] : top, edge_z, outline.size(), i, changed, own);
            ImGui::PopID();
        }
    }
    // With the whole edge free there is nothing to choose for single sides.
    if (free_edge)
        return;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        // The offset keeps side IDs apart from the corner IDs above: side 0 uses 1000, which meets
        // a corner's ID only from 1001 corners on.
        ImGui::PushID(static_cast<int>(1000 + i));
        row(fmt::format("shape-side-{}", i), name_text(shape_rows::side_name(outline, i)));
        // `free_sides` lists the indexes of the free sides, so the checkbox works on a local flag
        // that is then written back to the list.
        bool free = std::find(free_sides.begin(), free_sides.end(), i) != free_sides.end();
        if (ui::checkbox(i18n::tr("shape-edge-free"), fmt::format("shape-side-free-{}", i), free,
                         i18n::tr("shape-side-free-tip"))) {
            shape_rows::set_side_free(free_sides, i, free);
            changed = true;
        }
        ImGui::PopID();
    }
}

// `value` is the height shown, which is the top while `own` is false. Editing it gives the corner
// a height of its own.
void corner_height_control(double value, std::vector<std::optional<double>> &edge_z,
                           std::size_t corners, std::size_t corner, bool &changed, bool own) {
    ImGui::SetNextItemWidth(90);
    if (ui::number_field(fmt::format("shape-corner-z-{}", corner), value, -1e12, 1e12, 1.0f,
                         one_decimal, " mm")) {
        shape_rows::set_corner_height(edge_z, corners, corner, value);
        changed = true;
    }
    // A corner that follows the top has nothing to reset.
    if (!own)
        return;
    ImGui::SameLine();
    if (ui::button("\u21ba", fmt::format("shape-corner-reset-{}", corner),
                   i18n::tr("shape-edge-reset"))) {
        shape_rows::reset_corner_height(edge_z, corners, corner);
        changed = true;
    }
}

std::string sub_preset_label(std::string_view preset) {
    return i18n::tr(preset_label_key(preset));
}

} // namespace panels
} // namespace cv::gui
