/*
 * Draws the new-module window with Dear ImGui and edits one ModuleWizard value in place. Each
 * frame module_wizard_window takes the state out of ModulesState, runs module_wizard_body over it,
 * and puts it back unless the user created, cancelled or closed. The body stacks the kind buttons,
 * a two-column grid, the plate pictures, the warnings and the two buttons. Its rows write straight
 * into the shared state, so whatever is drawn further down already sees this frame's edits. The
 * buttons only raise flags, which the window function acts on after ImGui::End.
 */
#include "ui/modules/module_wizard_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/modules/module_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

constexpr float kPlateBox = 175;

// Whole values print without decimals and others with one: 250 has none, 22.5 has one. The angle
// rows use it as well as the millimetre rows.
std::string mm_text(double v) {
    return i18n::fmt_decimal(v, std::round(v) == v ? 0 : 1);
}

void weak(std::string_view key, std::string_view text) {
    ui::note(key, text);
}

// Starts a table row, fills its first column and moves on to the second, so the caller must draw
// the value widget right after it. Needs an open table of two columns.
void label_cell(std::string_view key, std::string_view tip = {}) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const std::string text = i18n::tr(key);
    ImGui::TextUnformatted(text.c_str());
    // IsItemHovered asks about the item drawn last, so this test has to follow the label text
    // directly.
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", i18n::tr(tip).c_str());
    ui::probe_item(std::string(key) + "-label", text, {},
                   tip.empty() ? std::string() : i18n::tr(tip));
    ImGui::TableNextColumn();
}

// An empty `end` means no standard profile and shows the "own" text in its place. `row` (0 for
// plate A, 1 for B) keeps the two combos' ids apart even when both show the same profile.
void profile_choice(std::string &end, std::size_t row) {
    const std::string face = end.empty() ? i18n::tr("wiz-module-own") : end;
    const std::string key = fmt::format("wizard-profile-{}", row);
    const bool open = ImGui::BeginCombo(ui::label({}, key).c_str(), face.c_str());
    ui::probe_item(key, face, open ? "open" : "");
    // EndCombo may only be called when BeginCombo returned true, hence the early return. The probe
    // comes before it so that a shut combo is reported too.
    if (!open)
        return;
    modules::profile_list(end);
    ImGui::EndCombo();
}

void length_row(std::string_view label, std::string_view key, double &v, double lo, double hi) {
    label_cell(label);
    (void)ui::number_field(key, v, lo, hi, 5, mm_text, " mm");
}

void angle_row(std::string_view label, std::string_view key, double &v, double lo, double hi,
               std::string_view tip = {}) {
    label_cell(label, tip);
    (void)ui::number_field(key, v, lo, hi, 0.5f, mm_text, "\u00b0");
}

struct KindButton {
    ModuleKind kind;
    std::string_view key, tip;
};
// The order here is the order of the buttons on screen. A further ModuleKind needs an entry here
// to be selectable and a case in module_wizard_grid to get its size rows.
constexpr std::array<KindButton, 5> kKinds{{
    {ModuleKind::Straight, "wiz-module-straight", "wiz-module-straight-tip"},
    {ModuleKind::Curve, "wiz-module-curve", "wiz-module-curve-tip"},
    {ModuleKind::Ends, "wiz-module-ends", "wiz-module-ends-tip"},
    {ModuleKind::Station, "wiz-module-station", "wiz-module-station-tip"},
    {ModuleKind::Corner, "wiz-module-corner", "wiz-module-corner-tip"},
}};

} // namespace

void module_wizard_kind_row(ModuleWizard &w) {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (i > 0)
            ImGui::SameLine();
        const std::string text = i18n::tr(kKinds[i].key);
        // The width is set to that of the text because an ImGui selectable of width 0 takes up the
        // rest of the row, leaving no room for the next kind.
        const ImVec2 size{ImGui::CalcTextSize(text.c_str()).x, 0};
        if (ui::selectable(text, kKinds[i].key, w.kind == kKinds[i].kind, i18n::tr(kKinds[i].tip),
                           size))
            choose_module_kind(w, kKinds[i].kind);
    }
}

void module_wizard_direction_row(bool &left) {
    for (const auto &[key, value] :
         {std::pair{"wiz-module-left", true}, std::pair{"wiz-module-right", false}}) {
        // Only the second button, the one with value false, is pulled up beside the first.
        if (!value)
            ImGui::SameLine();
        const std::string text = i18n::tr(key);
        if (ImGui::RadioButton(ui::label(text, key).c_str(), left == value))
            left = value;
        ui::probe_item(key, text, left == value ? "checked" : "");
    }
}

void module_wizard_segments_row(ModuleWizard &w) {
    // Zero in w.segments stands for automatic. The checkbox edits a local copy, and the change
    // goes through set_wizard_segments_auto; the test below reads w.segments again, not this copy.
    bool automatic = w.segments == 0;
    if (ui::checkbox(i18n::tr("wiz-module-segments-auto"), "wiz-module-segments-auto", automatic))
        set_wizard_segments_auto(w, automatic);
    ImGui::SameLine();
    if (w.segments == 0) {
        ui::text("wiz-module-segments-count", std::to_string(wizard_auto_segments(w)));
        return;
    }
    // The field edits a double, so the count passes through a local and is written back only on a
    // change, rounded and held to 1..20: 7.6 becomes 8. The lower limit also keeps an entered
    // count from becoming 0, which would switch to automatic.
    double n = w.segments;
    ImGui::SetNextItemWidth(80);
    if (ui::number_field("wiz-module-segments-n", n, 1, 20, 0.05f,
                         [](double v) { return i18n::fmt_decimal(std::round(v), 0); }))
        w.segments = static_cast<std::uint32_t>(std::clamp(std::round(n), 1.0, 20.0));
}

void module_wizard_grid(ModuleWizard &w) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
    // When BeginTable returns false EndTable must not be called, but the style variable pushed
    // above still has to be popped.
    if (!ImGui::BeginTable("module-wizard", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::PopStyleVar();
        return;
    }
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, 130);
    ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 130);
    label_cell("mod-name");
    (void)ui::text_field("wiz-module-name", w.name, 200);
    label_cell("mod-owner");
    (void)ui::text_field("wiz-module-owner", w.owner, 200);
    label_cell("wiz-module-end-a");
    profile_choice(w.end_a, 0);
    label_cell("wiz-module-end-b");
    profile_choice(w.end_b, 1);
    if (wizard_shows_width(w)) {
        label_cell("wiz-module-width", "wiz-module-width-tip");
        (void)ui::number_field("wiz-module-width", w.width_mm, 50, 3000, 5, mm_text, " mm");
    }
    // The kinds share fields: length_mm is the distance for Ends and the length for Straight,
    // Station and Corner, each with its own limits, such as 20000 at most for a straight and 5000
    // for a corner.
    switch (w.kind) {
    case ModuleKind::Straight:
        length_row("wiz-module-length", "wiz-module-length", w.length_mm, 100, 20000);
        break;
    case ModuleKind::Curve:
        length_row("wiz-module-radius", "wiz-module-radius", w.radius_mm, 300, 20000);
        angle_row("wiz-module-angle", "wiz-module-angle", w.angle_deg, 1, 180);
        label_cell("wiz-module-direction");
        module_wizard_direction_row(w.left);
        break;
    case ModuleKind::Ends:
        length_row("wiz-module-distance", "wiz-module-distance", w.length_mm, 100, 20000);
        label_cell("wiz-module-offset", "wiz-module-offset-tip");
        (void)ui::number_field("wiz-module-offset", w.offset_mm, -5000, 5000, 5, mm_text, " mm");
        angle_row("wiz-module-turn", "wiz-module-turn", w.turn_deg, -180, 180,
                  "wiz-module-turn-tip");
        break;
    case ModuleKind::Station:
        length_row("wiz-module-length", "wiz-module-length", w.length_mm, 100, 50000);
        length_row("wiz-module-depth", "wiz-module-depth", w.depth_mm, 300, 3000);
        // The upper limit follows the depth edited in the row above: a depth of 600 gives 50 to
        // 550. At the smallest depth that row offers, 300, the range is still 50 to 250.
        label_cell("wiz-module-track-front", "wiz-module-track-front-tip");
        (void)ui::number_field("wiz-module-track-front", w.track_front_mm, 50, w.depth_mm - 50, 5,
                               mm_text, " mm");
        break;
    case ModuleKind::Corner:
        length_row("wiz-module-length", "wiz-module-length", w.length_mm, 300, 5000);
        length_row("wiz-module-depth", "wiz-module-depth", w.depth_mm, 300, 5000);
        label_cell("wiz-module-direction");
        module_wizard_direction_row(w.left);
        break;
    }
    if (w.kind == ModuleKind::Straight || w.kind == ModuleKind::Curve ||
        w.kind == ModuleKind::Station) {
        label_cell("wiz-module-segments", "wiz-module-segments-tip");
        module_wizard_segments_row(w);
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// The group turns caption and diagram into a single item. GetItemRectMax then gives the corner of
// both together, and the SameLine in module_wizard_plate_row places the second box beside the
// whole first one.
void module_end_box(bool first, std::string_view profile) {
    const ImVec2 from = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    const std::string_view key = first ? "wiz-module-end-a" : "wiz-module-end-b";
    ui::text(fmt::format("{}-caption", key), i18n::tr(key));
    modules::plate_diagram(profile, kPlateBox);
    ImGui::EndGroup();
    const ImVec2 to = ImGui::GetItemRectMax();
    // The frame lies 3 units outside the content and takes no layout space. With the gap of 12
    // between the boxes, 6 remain between their frames.
    ImGui::GetWindowDrawList()->AddRect(ImVec2(from.x - 3, from.y - 3), ImVec2(to.x + 3, to.y + 3),
                                        ImGui::GetColorU32(ImGuiCol_Border));
}

void module_wizard_plate_row(const ModuleWizard &w) {
    module_end_box(true, w.end_a);
    ImGui::SameLine(0, 12);
    module_end_box(false, w.end_b);
}

// The flags are only ever raised here, so the caller must start them at false.
void module_wizard_buttons(bool &create, bool &cancel) {
    if (ui::button(i18n::tr("wiz-module-create"), "wiz-module-create"))
        create = true;
    ImGui::SameLine();
    if (ui::button(i18n::tr("act-cancel"), "wiz-module-cancel"))
        cancel = true;
}

void module_wizard_body(ModuleWizard &w, bool dark, bool &create, bool &cancel) {
    weak("wiz-module-intro", i18n::tr("wiz-module-intro"));
    ImGui::Dummy(ImVec2(0, 4));
    module_wizard_kind_row(w);
    ImGui::Dummy(ImVec2(0, 4));
    module_wizard_grid(w);
    ImGui::Dummy(ImVec2(0, 4));
    module_wizard_plate_row(w);
    const ImVec4 orange = style::theme(dark).warning;
    // Worked out after the grid, so the warnings match the values edited in this frame.
    const std::vector<std::string> warnings = wizard_warnings(w);
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        ImGui::PushStyleColor(ImGuiCol_Text, orange);
        ui::text_wrapped(fmt::format("wiz-module-warning-{}", i), warnings[i]);
        ImGui::PopStyleColor();
    }
    weak("wiz-module-track-note", i18n::tr("wiz-module-track-note"));
    ImGui::Separator();
    module_wizard_buttons(create, cancel);
}

void module_wizard_window(Editor &ed) {
    ModulesState &mods = ed.modules_state();
    // Taking the state out leaves the member empty, which makes closing the default: unless the
    // state is put back at the end, the window is gone on the next frame.
    std::optional<ModuleWizard> state = std::exchange(mods.module_wizard, std::nullopt);
    if (!state)
        return;
    bool open = true, create = false, cancel = false;
    // A height of 0 lets ImGui fit the window to its content.
    ImGui::SetNextWindowSize(ImVec2(380, 0), ImGuiCond_FirstUseEver);
    const std::string window_name = ui::label(i18n::tr("wiz-module-title"), "wiz-module-title");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open, ImGuiWindowFlags_NoSavedSettings))
        module_wizard_body(*state, ui::context().dark, create, cancel);
    // End must follow Begin even when Begin returned false, as it does for a collapsed window. The
    // body is skipped then, the flags stay false and the state is kept.
    ImGui::End();
    if (create) {
        (void)create_module_from_wizard(ed, *state);
        ed.canvas_state().fit_requested = true;
    } else if (open && !cancel) {
        mods.module_wizard = std::move(state);
    }
}

} // namespace cv::gui
