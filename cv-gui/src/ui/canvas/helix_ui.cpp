#include "ui/canvas/helix_ui.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <imgui.h>

#include "app/canvas/track/parts.hpp"
#include "app/inspector/inspect.hpp"
#include "app/core/editor.hpp"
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
        ui::text("helix-system", system_name);
        if (ImGui::BeginTable("helix-values", 2, ImGuiTableFlags_SizingFixedFit)) {
            // The longest label in either language keeps its room.
            float labels = kLabelColumn;
            for (const edit::TemplateParam &p : rows)
                labels = std::max(labels, ImGui::CalcTextSize(inspect::param_label("helix", p).c_str()).x +
                                              ImGui::GetStyle().ItemSpacing.x);
            ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, labels);
            ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthFixed, kValueColumn);
            inspector::template_param_rows("helix", rows, *taken);
            ImGui::EndTable();
        }
        add = ui::button(i18n::tr("helix-add"), "helix-add");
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
