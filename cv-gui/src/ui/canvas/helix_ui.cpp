#include "ui/canvas/helix_ui.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <imgui.h>

#include "app/canvas/track/helix_window.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/inspector/inspect.hpp"
#include "app/core/editor.hpp"
#include "app/core/texts.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/inspector/inspector.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::tools {

namespace {
// Points. The window sizes itself to its content, so the value column has
// a width of its own: a stretched one shrinks to nothing and clips the
// numbers with their units.
constexpr float kLabelColumn = 110;
constexpr float kValueColumn = 120;

// The curves the board holds, as a list: the window never offers one the
// helix cannot be laid on. Without any, the reason stands in its place.
void radius_row(const edit::TemplateParam &p, const HelixShown &shown, json::Value &pending) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::text("tpl-param-radius-label", inspect::param_label("helix", p));
    ImGui::TableNextColumn();
    if (shown.radii.empty() || !shown.radius) {
        ui::text("tpl-param-radius", "\u2013");
        return;
    }
    std::vector<ui::Choice> choices;
    std::size_t current = 0;
    for (std::size_t i = 0; i < shown.radii.size(); ++i) {
        choices.push_back({"helix-radius-" + std::to_string(i), radius_text(shown.radii[i]) + " mm"});
        if (shown.radii[i] == *shown.radius)
            current = i;
    }
    ImGui::SetNextItemWidth(kValueColumn);
    const std::optional<std::size_t> picked = ui::combo("", "tpl-param-radius", choices, current);
    // The radius laid is the one shown, whatever the dialog held before.
    (void)inspect::set_param(pending, "radius", json::Value(picked ? shown.radii[*picked] : *shown.radius));
}
// What Add would answer of the helix as the values lay it, before it is
// added: each finding the checks will make of it, in their words.
void findings_rows(Editor &ed, const json::Value &params) {
    const HelixTrial *trial = helix_trial_now(ed, params);
    if (!trial) {
        ui::text_wrapped("helix-findings", i18n::tr("helix-findings-wait"));
        return;
    }
    if (trial->error) {
        ui::text_wrapped("helix-findings", *trial->error);
        return;
    }
    if (trial->warnings.empty()) {
        ui::text_wrapped("helix-findings", i18n::tr("helix-findings-none"));
        return;
    }
    ui::text_wrapped("helix-findings", i18n::tr("helix-findings"));
    for (std::size_t i = 0; i < trial->warnings.size(); ++i) {
        const edit::EditWarning &w = trial->warnings[i];
        ui::text_wrapped("helix-finding-" + std::to_string(i), "\u2022 " + issue_text(w.key, w.args, w.text));
    }
}
} // namespace

void helix_window(Editor &ed) {
    CanvasState &canvas = ed.canvas_state();
    std::optional<json::Value> taken = std::exchange(canvas.helix_params, std::nullopt);
    if (!taken)
        return;
    const edit::TemplateGenerator *generator = ed.edit_session().extensions().generator_by_id("helix");
    if (!generator)
        return;
    const json::Value *system = taken->is_object() ? taken->find("system") : nullptr;
    const std::string system_name =
        system && system->is_string() ? system->as_string() : ed.layout_systems().front();
    std::vector<edit::TemplateParam> rows =
        generator->layout_params(ed.layout(), ed.edit_session().library(), system_name);
    std::erase_if(rows, [](const edit::TemplateParam &p) { return p.key == "system"; });

    const ImGuiViewport *vp = ImGui::GetMainViewport();
    bool open = true, cancel = false, add = false;
    const std::string window_name = ui::label(i18n::tr("menu-helix"), "helix-title");
    ui::place_window(window_name.c_str(),
                     ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2),
                     ImVec2(0.5f, 0.5f));
    if (ImGui::Begin(window_name.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        const HelixShown shown = helix_shown(ed, *taken);
        ui::text("helix-system", system_name);
        if (ImGui::BeginTable("helix-values", 2, ImGuiTableFlags_SizingFixedFit)) {
            // The longest label in either language keeps its room.
            float labels = kLabelColumn;
            for (const edit::TemplateParam &p : rows)
                labels = std::max(labels, ImGui::CalcTextSize(inspect::param_label("helix", p).c_str()).x +
                                              ImGui::GetStyle().ItemSpacing.x);
            ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, labels);
            ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthFixed, kValueColumn);
            for (const edit::TemplateParam &p : rows) {
                if (p.key == "radius") {
                    radius_row(p, shown, *taken);
                } else if (p.key == "total_rise") {
                    // The total the helix climbs, also while only the rise
                    // per turn is given; typed, it is the total.
                    json::Value view = *taken;
                    (void)inspect::set_param(view, p.key, json::Value(shown.total_rise_mm));
                    inspector::template_param_rows("helix", {p}, view);
                    const json::Value *typed = view.find(p.key);
                    if (typed && typed->is_number() && typed->to_double() != shown.total_rise_mm)
                        (void)inspect::set_param(*taken, p.key, *typed);
                } else {
                    inspector::template_param_rows("helix", {p}, *taken);
                }
            }
            ImGui::EndTable();
        }
        // Wrapped at the table's width, which sizes the window.
        if (!shown.note.empty())
            ui::text_wrapped("helix-note", shown.note);
        if (!shown.blocking)
            findings_rows(ed, *taken);
        add = ui::enabled_button(!shown.blocking, i18n::tr("helix-add"), "helix-add");
        ImGui::SameLine();
        cancel = ui::button(i18n::tr("act-cancel"), "helix-cancel");
    }
    ImGui::End();
    if (!open || cancel)
        return;
    canvas.helix_params = std::move(taken);
    if (add)
        add_helix(ed); // closes the window once the helix is laid
}

} // namespace cv::gui::tools
