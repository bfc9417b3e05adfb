/*
 * Draws the substructure window anew each frame and passes the edits on to the layout. window
 * copies the construction values, body and its rows write into that copy, and set_construction
 * receives it at the end together with the untouched start values. preset_row runs before
 * values_grid, so a chosen preset already fills the fields in the same frame. Summary, frame
 * problems and cut list read cached_substructure, which is given the editor and not the copy, so
 * an edit can reach them only once it has been handed over.
 */
#include "ui/windows/substructure_ui.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/windows/substructure_edit.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::substructure_ui {

namespace {

// The order here is the order in the combo box: preset_row uses one index for this array and for
// its choices.
constexpr std::array<const char *, 3> kPresets{"portable", "stationary", "metal"};

ImVec4 weak() {
    return style::theme(ui::context().dark).weak_text;
}

// Falls back to the current font when no semibold one is loaded. The same local decides push and
// pop, so the font stack stays balanced.
void strong_text(std::string_view key, std::string_view text) {
    ImFont *strong = ui::context().fonts.semibold;
    if (strong)
        ImGui::PushFont(strong);
    ui::text(key, text);
    if (strong)
        ImGui::PopFont();
}

// Starts a table row, writes the translated label and moves on to the second column, so the
// caller's next widget lands in the value cell. Needs an open two-column table.
void label_cell(const char *key) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::text(key, i18n::tr(key));
    ImGui::TableNextColumn();
}

void mm_row(const char *key, double &value, double lo, double hi) {
    label_cell(key);
    ImGui::SetNextItemWidth(-1);
    (void)ui::number_field(std::string(key) + "-value", value, lo, hi, 1.0f, ui::format_ratio,
                           " mm");
    // Runs in each frame the row is drawn, not only after an edit: with limits 3 and 40, a value
    // of 2 comes out as 3.
    value = std::clamp(value, lo, hi);
}

void text_row(const char *key, std::string &value) {
    label_cell(key);
    // InputText edits a plain char buffer, so the text goes through a copy of at most 255 bytes
    // and a closing zero. The value is replaced only when an edit is reported; a longer text stays
    // whole until someone types in it.
    char buffer[256];
    const std::size_t n = std::min(value.size(), sizeof buffer - 1);
    value.copy(buffer, n);
    buffer[n] = 0;
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText(ui::label({}, std::string(key) + "-value").c_str(), buffer, sizeof buffer))
        value = buffer;
    // Has to come after InputText with no other item between, as IsItemActive speaks of the last
    // item submitted.
    ui::probe_item(std::string(key) + "-value", value, ImGui::IsItemActive() ? "active" : "");
}

} // namespace

bool preset_row(Construction &edited) {
    std::vector<ui::Choice> choices;
    std::size_t current = kPresets.size(); // "Own values": no entry of the list
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        const std::string_view key = preset_label_key(kPresets[i]);
        choices.push_back({std::string(key), i18n::tr(key)});
        if (edited.preset == kPresets[i])
            current = i;
    }
    ui::text("sub-preset", i18n::tr("sub-preset"));
    ImGui::SameLine();
    // The closed box shows "Own values" for a name that is no preset.
    const std::string shown = i18n::tr(preset_label_key(edited.preset));
    bool chosen = false;
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo(ui::label({}, "sub-preset-combo").c_str(), shown.c_str())) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (ui::selectable(choices[i].text, choices[i].key, i == current)) {
                // A name that gives no preset leaves the values alone and chosen false. Otherwise
                // the whole Construction is replaced, own values included.
                if (std::optional<Construction> preset = Construction::preset_named(kPresets[i])) {
                    edited = *preset;
                    chosen = true;
                }
            }
        }
        ImGui::EndCombo();
    }
    ui::probe_item("sub-preset-combo", shown);
    return chosen;
}

void values_grid(Construction &c) {
    // EndTable may only be called when BeginTable returned true, hence the plain return.
    if (!ImGui::BeginTable("sub-values", 2))
        return;
    text_row("sub-roadbed-material", c.roadbed_material);
    mm_row("sub-roadbed-thickness", c.roadbed_thickness_mm, 3, 40);
    mm_row("sub-roadbed-margin", c.roadbed_margin_mm, 0, 100);
    mm_row("sub-roadbed-max", c.roadbed_max_length_mm, 200, 3000);
    mm_row("sub-crossing-deck", c.crossing_deck_mm, 0.5, 40);
    text_row("sub-riser-material", c.riser_material);
    mm_row("sub-riser-section", c.riser_section_mm, 10, 100);
    mm_row("sub-riser-interval", c.riser_interval_mm, 100, 1000);
    mm_row("sub-riser-min", c.riser_min_mm, 0, 50);
    label_cell("sub-metal");
    (void)ui::checkbox({}, "sub-metal-value", c.metal_profiles);
    text_row("sub-frame-material", c.frame_material);
    mm_row("sub-frame-thickness", c.frame_thickness_mm, 3, 40);
    mm_row("sub-shell", c.shell_thickness_mm, 0, 50);
    label_cell("sub-sheet");
    // w and h are references into c.sheet_mm, so the fields and clamps below change the edited
    // values directly.
    auto &[w, h] = c.sheet_mm;
    ImGui::SetNextItemWidth(90);
    (void)ui::number_field("sub-sheet-width", w, 300, 4000, 1.0f, ui::format_ratio, " mm");
    w = std::clamp(w, 300.0, 4000.0);
    ImGui::SameLine();
    ImGui::TextUnformatted("\u00d7");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    (void)ui::number_field("sub-sheet-height", h, 300, 4000, 1.0f, ui::format_ratio, " mm");
    h = std::clamp(h, 300.0, 4000.0);
    ImGui::EndTable();
}

void export_row(Editor &ed, bool enabled) {
    // Disabled buttons are still drawn but report no click. EndDisabled has to be reached on each
    // path, whatever enabled is.
    ImGui::BeginDisabled(!enabled);
    if (ui::button(i18n::tr("sub-pdf"), "sub-pdf", i18n::tr("sub-pdf-tip")))
        export_substructure(ed, SubstructureExport::TemplatesPdf);
    ImGui::SameLine();
    if (ui::button(i18n::tr("sub-svg"), "sub-svg"))
        export_substructure(ed, SubstructureExport::TemplatesSvg);
    ImGui::SameLine();
    if (ui::button(i18n::tr("sub-csv"), "sub-csv"))
        export_substructure(ed, SubstructureExport::CutListCsv);
    ImGui::EndDisabled();
}

// For callers without a list at hand. cut_list_view uses the other overload, since it needs the
// row count for its height beforehand.
void cut_list_rows(const Layout &l, const edit::Substructure &s) {
    cut_list_rows(edit::substructure::cut_list(l, s));
}

void cut_list_rows(const std::vector<edit::CutListRow> &rows) {
    for (const edit::CutListRow &r : rows) {
        // The id tells the rows' keys apart, so it has to be unique in the list: an id "R1" gives
        // sub-cut-R1, sub-cut-R1-material and so on.
        const std::string key = "sub-cut-" + r.id;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        strong_text(key, r.id);
        ImGui::TableNextColumn();
        ui::text(key + "-material", r.material);
        ImGui::TableNextColumn();
        ui::text(key + "-size", r.size_mm + " mm");
        // An empty note still fills its cell: the grid keeps four columns.
        ImGui::TableNextColumn();
        ui::text(key + "-note", r.note, weak());
    }
}

void cut_list_view(Editor &ed) {
    const std::vector<edit::CutListRow> rows =
        edit::substructure::cut_list(ed.layout(), cached_substructure(ed));
    // One line more than there are rows, up to 260 points. At 20 points a line, 5 rows take 120;
    // from 12 rows on (13 * 20 = 260) the height stays put and the list scrolls.
    if (!ImGui::BeginChild("sub-cut-scroll",
                           ImVec2(0, std::min(260.0f, ImGui::GetTextLineHeightWithSpacing() *
                                                          float(rows.size() + 1))))) {
        // Unlike EndTable, EndChild is due even when BeginChild returned false.
        ImGui::EndChild();
        return;
    }
    if (ImGui::BeginTable("sub-cuts", 4, ImGuiTableFlags_RowBg)) {
        cut_list_rows(rows);
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

bool body(Editor &ed, Construction &edited) {
    ImGui::PushStyleColor(ImGuiCol_Text, weak());
    ui::text_wrapped("sub-intro", i18n::tr("sub-intro"));
    ImGui::PopStyleColor();
    const bool chosen = preset_row(edited);
    values_grid(edited);
    ImGui::Separator();

    const edit::Substructure &s = cached_substructure(ed);
    if (!s.frames.empty()) {
        std::size_t issues = 0;
        for (const edit::SubstructureFrame &f : s.frames)
            issues += f.issues.size();
        ui::text("sub-frames",
                 i18n::tr("sub-frames", {{"n", s.frames.size()}, {"issues", issues}}));
        const ImVec4 red = style::theme(ui::context().dark).error;
        // Counts on across the frames so that no two problems share a key: frames with two and one
        // issues give 0, 1 and 2.
        std::size_t k = 0;
        for (const edit::SubstructureFrame &f : s.frames)
            for (const edit::FrameIssue &issue : f.issues)
                ui::text("sub-frame-problem-" + std::to_string(k++),
                         frame_problem_text(f.name, issue), red);
    }
    // The material line needs roadbed. With frames alone neither it nor the "sub-none" text
    // appears.
    if (!s.roadbed.empty()) {
        const edit::SubstructureMaterial m = s.material(ed.layout());
        ui::text("sub-summary",
                 i18n::tr("sub-summary", {{"pieces", s.roadbed.size()},
                                          {"area", i18n::fmt_decimal(m.roadbed_m2, 2)},
                                          {"sheets", m.sheets},
                                          {"risers", s.risers.size()},
                                          {"length", i18n::fmt_decimal(m.riser_m, 2)}}));
    } else if (s.frames.empty()) {
        ui::text_wrapped("sub-none", i18n::tr("sub-none"));
    }
    (void)ui::checkbox(i18n::tr("sub-show"), "sub-show", ed.canvas_state().show_substructure);
    // Either roadbed or frames is enough to enable the exports and show the cut list.
    const bool something = !s.roadbed.empty() || !s.frames.empty();
    export_row(ed, something);
    if (something) {
        const bool open =
            ImGui::CollapsingHeader(ui::label(i18n::tr("sub-cut-list"), "sub-cut-list").c_str());
        ui::probe_item("sub-cut-list", i18n::tr("sub-cut-list"), open ? "open" : "");
        // The cut list is computed only while its header is open.
        if (open)
            cut_list_view(ed);
    }
    return chosen;
}

void window(Editor &ed) {
    if (!ed.windows_state().substructure_open)
        return;
    Construction edited = construction_of(ed);
    // Kept unchanged beside the edited copy, so set_construction can tell what this frame changed.
    const Construction start = edited;
    bool chosen = false;
    bool open = true;
    // Only a first size, later ones are the user's; the height of 0 lets the window fit its
    // content.
    ImGui::SetNextWindowSize(ImVec2(460, 0), ImGuiCond_FirstUseEver);
    const std::string window_name = ui::label(i18n::tr("sub-title"), "sub-title");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open))
        chosen = body(ed, edited);
    // End belongs to Begin even when Begin returned false, as it does for a collapsed window.
    ImGui::End();
    ed.windows_state().substructure_open = open;
    // Called after End and also in the frame the window is closed, so an edit made in that frame
    // still gets handed over.
    set_construction(ed, std::move(edited), start, chosen, ImGui::GetTime());
}

} // namespace cv::gui::substructure_ui
