/*
 * Draws the access hatches on the plan and edits the selected one in the inspector. Drawing takes
 * each hatch as the drag has it, fills it, dashes its sides one by one and puts the name in the
 * middle. The inspector works on a copy of the stored hatch, collects the edits of name and size
 * in local values and sends them as one command that replaces the hatch. Both parts share the
 * canvas selection, which the inspector clears once its hatch no longer exists.
 */
#include "ui/plan_objects/hatches_ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/plan_objects/hatches.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::hatches_ui {

namespace {

// Each channel × 0.12, rounded, at alpha 31: a faint fill of the line's colour.
ImU32 fill_of(int r, int g, int b) {
    // The unselected line colour 210, 120, 30 becomes 25, 14, 4; alpha 31 of 255 is about the same
    // 0.12.
    auto f = [](int c) { return static_cast<int>(std::lround(c * 0.12)); };
    return ui::rgba(f(r), f(g), f(b), 31);
}

} // namespace

void draw_hatches(const Editor &ed, ui::Painter &painter) {
    const CanvasState &canvas = ed.canvas_state();
    const bool dark = ui::context().dark;
    std::vector<ImVec2> screen;
    for (const Hatch &stored : ed.layout().hatches) {
        const Hatch h = hatches::as_drawn(ed, stored);
        if (h.outline.size() < 3)
            continue;
        const bool selected =
            canvas.selection.kind == Selection::Kind::Hatch && canvas.selection.id == h.id;
        int r = 210, g = 120, b = 30;
        if (selected) {
            r = dark ? 96 : 37;
            g = dark ? 150 : 99;
            b = dark ? 250 : 235;
        }
        const ImU32 line = ui::rgba(r, g, b);
        const float width = selected ? 2.5f : 1.5f;
        painter.to_screen(h.outline, screen);
        shapes::fill_polygon(painter, screen, fill_of(r, g, b));
        ImVec2 centre{0, 0};
        for (std::size_t i = 0; i < screen.size(); ++i) {
            // The modulo closes the outline: with four points the last side runs from point 3 back
            // to point 0.
            const ImVec2 a = screen[i], z = screen[(i + 1) % screen.size()];
            const double length = std::hypot(z.x - a.x, z.y - a.y);
            // `dashes` gives each dash as fractions of the side, since `at` maps 0 to its start
            // and 1 to its end. Every side begins its own pattern.
            for (const auto &[from, to] : hatches::dashes(length)) {
                auto at = [&](double t) {
                    return ImVec2{static_cast<float>(a.x + (z.x - a.x) * t),
                                  static_cast<float>(a.y + (z.y - a.y) * t)};
                };
                painter.line(at(from), at(to), {.width = width, .colour = line});
            }
            centre.x += a.x;
            centre.y += a.y;
        }
        // The label sits at the mean of the corners, not at the centre of the area, so it leans
        // towards where corners are close together.
        const float n = static_cast<float>(screen.size());
        const std::string label = h.name.empty() ? i18n::tr("hatch-title") : h.name;
        painter.text({centre.x / n, centre.y / n}, label,
                     {.size = 11, .colour = line, .anchor = ui::kCentre});
    }
}

} // namespace cv::gui::hatches_ui

namespace cv::gui::panels {

void hatch_inspector(Editor &ed, std::string_view id) {
    CanvasState &canvas = ed.canvas_state();
    const auto &list = ed.layout().hatches;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Hatch &h) { return h.id == id; });
    if (it == list.end()) {
        canvas.selection = Selection{};
        return;
    }
    const Hatch hatch = *it; // an edit below replaces the layout
    ui::text("hatch-title", i18n::tr("hatch-title"));
    std::string name = hatch.name;
    // Width and height are those of the box around the outline, whatever the outline's shape.
    const hatches::Box box = hatches::bounds(hatch.outline);
    double width = box.width, height = box.height;
    bool changed = false;
    if (ImGui::BeginTable("hatch-fields", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text("hatch-name-label", i18n::tr("hatch-name"));
        ImGui::TableNextColumn();
        // The field holds up to 255 bytes. `name` is taken from it only after an edit, so merely
        // showing a hatch never alters its name.
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", name.c_str());
        ImGui::SetNextItemWidth(180);
        if (ImGui::InputText(ui::label("", "hatch-name").c_str(), buf, sizeof buf)) {
            name = buf;
            changed = true;
        }
        ui::probe_item("hatch-name", buf);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text("hatch-size-label", i18n::tr("hatch-size"));
        ImGui::TableNextColumn();
        auto whole = [](double n) { return fmt::format("{:.0f}", n); };
        ImGui::SetNextItemWidth(80);
        // `|=` rather than `||`: both fields have to be drawn in every frame, even when the first
        // has already reported a change.
        changed |= ui::number_field("hatch-width", width, 1, 100000, 1.0f, whole, " mm");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(80);
        changed |= ui::number_field("hatch-height", height, 1, 100000, 1.0f, whole, " mm");
        ImGui::EndTable();
    }
    ui::text("hatch-reach", i18n::tr("hatch-reach", {{"mm", "650"}}));
    if (changed) {
        // Resizing starts from the stored outline, and name and size travel in the same command.
        // The merge key contains the hatch's id, which keeps edits of different hatches in
        // separate steps.
        Hatch next = hatch;
        next.name = name;
        next.outline = hatches::resized(hatch.outline, width, height);
        (void)ed.apply_merging(fmt::format("hatch {}", hatch.id),
                                   edit::EditCommand(edit::PlaceHatch{std::move(next)}),
                                   ImGui::GetTime());
    }
    ImGui::Dummy({0, 6});
    if (ui::button(i18n::tr("hatch-remove"), "hatch-remove")) {
        (void)ed.apply(edit::RemoveHatch{.id = hatch.id});
        // Cleared at once, so that the selection does not name a removed hatch until the next
        // frame.
        canvas.selection = Selection{};
    }
}

} // namespace cv::gui::panels
