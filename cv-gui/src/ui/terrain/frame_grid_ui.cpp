/*
 * Shows the settings window for a grid of frames under the boards and previews the grid's lines on
 * the plan. The optional `frame_grid` in the terrain state is both the settings and the open flag:
 * while it holds a value the window is drawn and the lines are painted, and resetting it ends
 * both. The window edits a copy and writes it back each frame it stays open, or hands it to the
 * command that makes the grid. Preview and button derive their lines from the same boards and
 * spacings, so they agree.
 */
#include "ui/terrain/frame_grid_ui.hpp"

#include <array>
#include <cmath>

#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/terrain/choices.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layout.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/terrain/choices.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// Whole values lose their decimals and others keep one: 600 gives 600 and 62.5 gives 62.5, with
// the separator left to the number formatter.
std::string mm_text(double v) {
    return i18n::fmt_decimal(v, std::round(v) == v ? 0 : 1);
}

// Starts a row, fills its first column and leaves the cursor in the second, so the caller's next
// widget lands beside the label. It needs an open table of two columns.
void label_cell(std::string_view key) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::text(std::string(key) + "-label", i18n::tr(key));
    ImGui::TableNextColumn();
}

// Runs the full line computation just to count, and does so in every frame the window is shown.
std::size_t grid_line_count(const Layout &l, const FrameGridSettings &s) {
    std::size_t n = 0;
    for (std::size_t b : grid_boards(l, s.board))
        n += geom::polygon_grid_lines(l.boards[b].outline, s.ribs_mm, s.stringers_mm).size();
    return n;
}

} // namespace

namespace frame_grid_ui {

void options(const Layout &l, FrameGridSettings &s) {
    label_cell("grid-board");
    // The all-boards text is the fallback; it also stays when `s.board` matches no entry of the
    // layout.
    std::string face = i18n::tr("grid-all-boards");
    for (const BoardEntry &e : grid_board_entries(l))
        if (e.board == s.board)
            face = e.text;
    ImGui::SetNextItemWidth(180);
    const bool open = ImGui::BeginCombo("###grid-board", face.c_str());
    ui::probe_item("grid-board", face, open ? "open" : "");
    if (open) {
        (void)ui::grid_board_list(l, s.board);
        ImGui::EndCombo();
    }
    label_cell("grid-ribs");
    (void)ui::number_field("grid-ribs", s.ribs_mm, 50, 5000, 5, mm_text, " mm", i18n::tr("grid-ribs-tip"));
    label_cell("grid-stringers");
    (void)ui::number_field("grid-stringers", s.stringers_mm, 0, 5000, 5, mm_text, " mm",
                           i18n::tr("grid-stringers-tip"));
}

} // namespace frame_grid_ui

namespace frame_grid {

void dialog_body(const Layout &l, FrameGridSettings &s, bool &make, bool &open) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 4));
    if (ImGui::BeginTable("frame-grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        frame_grid_ui::options(l, s);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    // The checkbox appears only when the chosen boards already carry frames. While it is hidden
    // `s.replace` keeps its last value.
    const std::size_t n = frames_on_boards(l, grid_boards(l, s.board));
    if (n > 0)
        (void)ui::checkbox(i18n::tr("grid-replace", {{"n", n}}), "grid-replace", s.replace);
    // A wrap position of 0 wraps at the right edge of the window's content; the pop must match it,
    // or later texts would wrap too.
    ImGui::PushTextWrapPos(0.0f);
    ui::text_wrapped("grid-text", i18n::tr("grid-text"));
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 6));
    buttons(l, s, make, open);
}

void buttons(const Layout &l, const FrameGridSettings &s, bool &make, bool &open) {
    // The button is disabled when the outlines and spacings give no line at all.
    if (ui::enabled_button(grid_line_count(l, s) > 0, i18n::tr("grid-make"), "grid-make"))
        make = true;
    ImGui::SameLine();
    if (ui::button(i18n::tr("act-cancel"), "grid-cancel"))
        open = false;
}

} // namespace frame_grid

void frame_grid_window(Editor &ed) {
    std::optional<FrameGridSettings> &frame_grid = ed.terrain_state().frame_grid;
    if (!frame_grid)
        return;
    // Widgets work on the copy, so the stored settings stay whole until the frame's outcome is
    // known: keep, drop or make.
    FrameGridSettings copy = *frame_grid;
    bool open = true, make = false;
    // The width is fixed at 360 and the height of 0 lets the window fit its content, which grows
    // when the replace checkbox shows.
    ImGui::SetNextWindowSize(ImVec2(360, 0), ImGuiCond_Always);
    const std::string window_name = ui::label(i18n::tr("grid-title"), "grid-title");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open, ImGuiWindowFlags_NoSavedSettings))
        frame_grid::dialog_body(ed.layout(), copy, make, open);
    // End is due even when Begin returned false for a collapsed window.
    ImGui::End();
    // The stored settings go before the grid is made, so the window is already closed when the
    // command runs; the copy carries the values.
    if (!open || make) {
        frame_grid.reset();
    }
    if (make)
        (void)ground::make_frame_grid(ed.terrain_state(), ed, copy);
    else if (open)
        frame_grid = copy;
}

void paint_frame_grid(Editor &ed, ui::Painter &painter, const ScreenRect &) {
    const std::optional<FrameGridSettings> &frame_grid = ed.terrain_state().frame_grid;
    if (!frame_grid)
        return;
    const Layout &l = ed.layout();
    const ImU32 colour = ui::rgba(124, 58, 237);
    for (std::size_t b : grid_boards(l, frame_grid->board))
        for (const geom::GridLine &g : geom::polygon_grid_lines(
                 l.boards[b].outline, frame_grid->ribs_mm, frame_grid->stringers_mm)) {
            // The ends are converted to screen points first, so the stroke width stays the same at
            // any zoom.
            const std::array<ImVec2, 2> ends{painter.to_screen(g.start), painter.to_screen(g.end)};
            painter.dashed(ends, ui::Stroke{1.5f, colour}, 8, 5);
        }
}

} // namespace cv::gui
