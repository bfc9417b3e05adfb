/*
 * Draws the row of view buttons, the shape bar and the terrain value prompt in immediate mode. The
 * state belongs to the caller: each call draws from the references it is given and writes clicks
 * straight back to them. Within a call the order of widgets matters, as a later one already shows
 * what an earlier one changed.
 */
#include "ui/canvas/view_controls.hpp"

#include <algorithm>
#include <cfloat>

#include <fmt/format.h>
#include <imgui.h>

#include "app/canvas/view/zoom.hpp"
#include "app/plan_objects/plan_objects_state.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// A scale of zero or less counts as 1, so sizes never collapse: 16 points give 24 pixels at scale
// 1.5 and 16 at scale 0.
float px(float points) {
    const float s = style::fonts().scale;
    return points * (s > 0 ? s : 1.0f);
}

// An icon alone as a selectable, its tip on hover.
bool icon_only(std::string_view key, char32_t code_point, float size, bool selected,
               const std::string &tip) {
    ImFont *icons = style::fonts().icons ? style::fonts().icons : ImGui::GetFont();
    const std::string glyph = style::icon(code_point);
    const float glyph_px = px(size);
    const ImVec2 g = icons->CalcTextSizeA(glyph_px, FLT_MAX, 0, glyph.c_str());
    // At least a square of the glyph's size plus padding, so narrow icons get equal boxes: at
    // scale 1, a glyph 12 wide and 16 high at size 16 gets 22 by 20.
    const ImVec2 box(std::max(g.x, glyph_px) + px(6), std::max(g.y, glyph_px) + px(4));
    // Read before the selectable, which moves the cursor on.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    bool clicked = false;
    ImU32 col = 0;
    {
        ui::SelectedLook look(selected);
        // The "###" prefix hides the label and makes the id from the key alone; the glyph is drawn
        // over the box by hand.
        clicked = ImGui::Selectable(("###" + std::string(key)).c_str(), selected, 0, box);
        // Taken while `look` is alive, since the glyph is drawn after its scope ends.
        col = ImGui::GetColorU32(ImGuiCol_Text);
    }
    ImGui::GetWindowDrawList()->AddText(
        icons, glyph_px, ImVec2(at.x + (box.x - g.x) / 2, at.y + (box.y - g.y) / 2), col,
        glyph.c_str());
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tip.c_str());
    ui::probe_item(key, glyph, selected ? "selected" : "", tip);
    return clicked;
}

// "Text  (Ctrl+0)" with the shortcut of the action named by `key`.
std::string with_shortcut(std::string_view key) {
    std::string tip = i18n::tr(key);
    // A key that names no action, or an action without a shortcut, leaves the plain tip.
    if (std::optional<Action> a = action_by_key(key))
        if (std::string keys = shortcut_text(*a); !keys.empty())
            tip = fmt::format("{}  ({})", tip, keys);
    return tip;
}

// Zooms about the canvas's middle, measured from its own corner and not the screen's: (400, 300)
// for a canvas of 800 by 600, wherever it lies.
void zoom_by(View &view, const ScreenRect &canvas, double factor) {
    view = view::zoom_about(view, Vec2{canvas.w / 2.0, canvas.h / 2.0}, factor);
}

struct ShapeRow {
    DrawShape shape;
    char32_t icon;
    // `label` serves as the button's id and as its translation key.
    std::string_view label, tip;
};
constexpr ShapeRow kShapes[] = {
    {DrawShape::Rect, 0xE3F0, "draw-rect", "draw-rect-tip"},
    {DrawShape::Circle, 0xE18A, "draw-circle", "draw-circle-tip"},
    {DrawShape::Polygon, 0xE6D0, "draw-polygon", "draw-polygon-tip"},
    {DrawShape::Line, 0xE6D2, "draw-line", "draw-line-tip"},
};

} // namespace

void view_controls(const ScreenRect &canvas, View &view, bool &fit_requested, bool &show_heights,
                   bool &show_part_numbers, ImU32 grey) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    // 0.8 and the 1.25 below are reciprocals, so a step out and a step in multiply to 1.
    if (icon_only("view-zoom-out", 0xE30E, 16, false, i18n::tr("view-zoom-out")))
        zoom_by(view, canvas, 0.8);
    ImGui::SameLine();
    {
        // Formatted after the zoom-out button, so that click shows at once; a zoom-in click shows
        // on the next frame.
        const std::string percent = fmt::format("{} %", view::zoom_percent(view.zoom));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 box(px(48), px(20));
        // A fixed width holds the buttons to the right in place as the number of digits changes.
        ImGui::Dummy(box);
        const ImVec2 t = ImGui::CalcTextSize(percent.c_str());
        ImGui::GetWindowDrawList()->AddText(
            ImVec2(at.x + (box.x - t.x) / 2, at.y + (box.y - t.y) / 2), grey, percent.c_str());
        ui::probe_item("view-zoom", percent);
    }
    ImGui::SameLine();
    if (icon_only("view-zoom-in", 0xE310, 16, false, i18n::tr("view-zoom-in")))
        zoom_by(view, canvas, 1.25);
    ImGui::SameLine();
    // Only ever set here, never cleared: the caller resets it.
    if (icon_only("view-fit", 0xE1D0, 16, false, with_shortcut("menu-fit")))
        fit_requested = true;
    ImGui::SameLine();
    if (icon_only("view-heights", 0xEB04, 16, show_heights, with_shortcut("act-heights")))
        show_heights = !show_heights;
    ImGui::SameLine();
    if (icon_only("view-part-numbers", 0xE2A2, 16, show_part_numbers,
                  with_shortcut("act-part-numbers")))
        show_part_numbers = !show_part_numbers;
    ImGui::PopStyleVar();
}

void draw_shape_bar(PlanObjectsState &objects) {
    for (const ShapeRow &row : kShapes) {
        if (ui::icon_button(row.label, style::icon(row.icon), i18n::tr(row.label),
                            objects.draw_shape == row.shape, i18n::tr(row.tip)) &&
            objects.draw_shape != row.shape) {
            // Another shape starts with a fresh tool, so nothing begun for the old one carries
            // over; a click on the current shape keeps what is under way.
            objects.draw_tool = DrawTool{};
            objects.draw_shape = row.shape;
        }
        ImGui::SameLine();
    }
    ImGui::NewLine();
    // Two flags hold three choices: board is `draw_as_board` alone, module is both, and drawing is
    // `draw_as_board` off, whatever `draw_as_module` says.
    ImGui::Separator();
    // A line is always a drawing: the switch greys out and shows Drawing,
    // but the flags keep the choice for the other shapes.
    const bool line = objects.draw_shape == DrawShape::Line;
    ImGui::BeginDisabled(line);
    // Each selected state is read just before its button, so a click on an
    // earlier one shows at once on the later ones.
    if (ui::icon_button("draw-as-board", style::icon(0xE45E), i18n::tr("draw-as-board"),
                        !line && objects.draw_as_board && !objects.draw_as_module,
                        i18n::tr("draw-as-board-tip"))) {
        objects.draw_as_board = true;
        objects.draw_as_module = false;
    }
    ImGui::SameLine();
    if (ui::icon_button("draw-as-module", style::icon(0xE596), i18n::tr("draw-as-module"),
                        !line && objects.draw_as_board && objects.draw_as_module,
                        i18n::tr("draw-as-module-tip"))) {
        objects.draw_as_board = true;
        objects.draw_as_module = true;
    }
    ImGui::SameLine();
    if (ui::icon_button("draw-as-drawing", style::icon(0xE3B2), i18n::tr("draw-as-drawing"),
                        line || !objects.draw_as_board, i18n::tr("draw-as-drawing-tip")))
        objects.draw_as_board = false;
    ImGui::EndDisabled();
}

// `result` is written only on confirming or cancelling, so the caller sets its starting value;
// cancelling is tested last and wins if both come in one frame.
void terrain_value_prompt(TerrainTool tool, std::string &text, PromptResult &result) {
    const std::string_view ask = tool == TerrainTool::Wall    ? "terrain-wall-ask"
                                 : tool == TerrainTool::Water ? "terrain-water-ask"
                                                              : "terrain-height-ask";
    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        ui::text("terrain-ask", i18n::tr(ask));
    }
    // The field keeps the keyboard: whatever is typed goes into it.
    ImGui::SetNextItemWidth(px(80));
    // Focus goes to the next widget, and only while no item is active, so a press on a button
    // below is not interrupted.
    if (!ImGui::IsAnyItemActive())
        ImGui::SetKeyboardFocusHere();
    // Zeroed because `copy` writes no terminator; text past 63 bytes is cut in the field, and
    // `text` itself changes only on an edit.
    char buffer[64] = {};
    text.copy(buffer, sizeof buffer - 1);
    if (ImGui::InputText("###terrain-value", buffer, sizeof buffer))
        text = buffer;
    // The field also ends its editing when focus moves elsewhere, so the Enter key is checked too.
    // This must follow the field directly, as it asks about the last item.
    const bool entered = ImGui::IsItemDeactivated() &&
                         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    ui::probe_item("terrain-value", text, ImGui::IsItemActive() ? "focused" : "");
    ImGui::SameLine();
    ImGui::TextUnformatted("mm");
    if (entered)
        result = PromptResult::Confirmed;
    if (ui::button(i18n::tr("terrain-height-ok"), "terrain-height-ok"))
        result = PromptResult::Confirmed;
    ImGui::SameLine();
    if (ui::button(i18n::tr("act-cancel"), "act-cancel") ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        result = PromptResult::Cancelled;
}

} // namespace cv::gui
