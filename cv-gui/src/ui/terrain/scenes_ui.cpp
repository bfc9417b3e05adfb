/*
 * Edits one scene through a panel and paints the scene markers on the plan. The panel lets its
 * widgets write to a copy of the stored scene and sends a command when the copy differs, so the
 * layout itself is read here and never written directly. The painter goes through the same layout
 * and takes two things from the editor's state: the selection, which decides a marker's colour and
 * outline, and a running drag, whose position replaces the stored one.
 */
#include "ui/terrain/scenes_ui.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/core/editor.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/layout.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/terrain/terrain_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace ui {

bool scene_fields(std::string &label, std::string &name, double &radius_mm) {
    bool changed = false;
    // Leaves the cursor in the second column, so the widget that comes after the call lands beside
    // its label. The probe key of the label is the text key with "-label" added.
    const auto row = [](std::string_view key) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        text(std::string(key) + "-label", i18n::tr(key));
        ImGui::TableNextColumn();
    };
    row("scene-label");
    ImGui::SetNextItemWidth(60);
    changed |= ImGui::InputText("###scene-label", &label);
    probe_item("scene-label", label);
    row("scene-name");
    ImGui::SetNextItemWidth(180);
    changed |= ImGui::InputText("###scene-name", &name);
    probe_item("scene-name", name);
    row("scene-radius");
    const auto whole = [](double v) { return i18n::fmt_decimal(v, 0); };
    changed |= number_field("scene-radius", radius_mm, 0, 5000, 5.0f, whole, " mm", i18n::tr("scene-radius-tip"));
    return changed;
}

} // namespace ui

void scene_panel(Editor &ed, const std::string &id) {
    const std::vector<Scene> &scenes = ed.layout().scenes;
    const auto stored = std::find_if(scenes.begin(), scenes.end(), [&](const Scene &s) { return s.id == id; });
    if (stored == scenes.end()) {
        ed.canvas_state().selection = Selection{};
        return;
    }
    Scene copy = *stored;
    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        ui::text("scene-title", i18n::tr("scene-title"));
    }
    if (ImGui::BeginTable("scene-fields", 2, ImGuiTableFlags_SizingFixedFit)) {
        (void)ui::scene_fields(copy.label, copy.name, copy.radius_mm);
        ImGui::EndTable();
    }
    ui::text("scene-note-label", i18n::tr("scene-note"));
    ImGui::InputTextMultiline("###scene-note", &copy.note, ImVec2(-1, 80));
    ui::probe_item("scene-note", copy.note);
    // The comparison keeps frames in which nothing was typed from issuing a command. The key holds
    // the scene's id, so edits of two different scenes never share one.
    if (copy != *stored)
        (void)ed.apply_merging("scene " + id, edit::EditCommand(edit::PlaceScene{copy}),
                                ed.desktop().seconds());
    ImGui::Dummy(ImVec2(0, 6));
    if (ui::button(i18n::tr("scene-remove"), "scene-remove")) {
        (void)ed.apply(edit::EditCommand(edit::RemoveScene{id}));
        // Cleared last, because id is a reference and a caller may have taken it from the
        // selection itself.
        ed.canvas_state().selection = Selection{};
    }
}

void paint_scenes(Editor &ed, ui::Painter &painter, const ScreenRect &) {
    const Selection &selection = ed.canvas_state().selection;
    const std::optional<TerrainState::SceneDrag> &scene_dragging =
        ed.terrain_state().scene_dragging;
    const bool dark = ui::context().dark;
    const float zoom = painter.zoom();
    for (const Scene &s : ed.layout().scenes) {
        const bool selected = selection.kind == Selection::Kind::Scene && selection.id == s.id;
        const Vec2 pos = scene_dragging && scene_dragging->id == s.id ? scene_dragging->now : s.pos;
        const ImU32 colour = selected ? terrain_accent(dark) : ui::rgba(130, 60, 150);
        const ImVec2 c = painter.to_screen(pos);
        if (s.radius_mm > 0) {
            const double r = s.radius_mm * zoom;
            // Segments of the circle, from its radius on the screen: 200 points give 50, of which
            // every second one is drawn, as dashes of about 25 points. A radius of 40 would give
            // 10 and is raised to 24, so a small circle stays round; 240 caps the work for a large
            // one.
            const int n = static_cast<int>(std::min(std::max(std::ceil(r / 4), 24.0), 240.0));
            for (int i = 0; i < n; i += 2) {
                const double a0 = 2 * std::numbers::pi * i / n, a1 = 2 * std::numbers::pi * (i + 1) / n;
                painter.line({c.x + static_cast<float>(r * std::cos(a0)), c.y + static_cast<float>(r * std::sin(a0))},
                             {c.x + static_cast<float>(r * std::cos(a1)), c.y + static_cast<float>(r * std::sin(a1))},
                             ui::Stroke{1.5f, colour});
            }
        }
        // One channel of the colour at nine tenths, so 130, 60, 150 becomes 117, 54, 135 and the
        // disc is a little darker than the name and the dashes.
        const auto dim = [&](int shift) {
            return std::clamp(static_cast<int>(std::lround(((colour >> shift) & 0xFF) * 0.9)), 0, 255);
        };
        painter.disc(c, 11, ui::rgba(dim(IM_COL32_R_SHIFT), dim(IM_COL32_G_SHIFT), dim(IM_COL32_B_SHIFT), 230));
        painter.ring(c, 11, ui::Stroke{selected ? 2.5f : 1.0f, IM_COL32_WHITE});
        painter.text(c, s.label, ui::TextStyle{.size = 11, .colour = IM_COL32_WHITE, .anchor = ui::kCentre});
        if (!s.name.empty())
            painter.text({c.x + 15, c.y}, s.name, ui::TextStyle{.size = 12, .colour = colour, .anchor = {0, 0.5f}});
    }
}

} // namespace cv::gui
