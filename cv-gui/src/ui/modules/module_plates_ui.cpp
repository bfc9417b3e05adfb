/*
 * Paints the module end plates over the plan and hands the one highlighted plate from the
 * inspector to the painter. The highlight waits in temp_values as an array of two strings, module
 * id and plate name, and drawing removes it, so it lasts for one draw unless set again. Points go
 * through to_screen first and get their offsets and line widths in pixels afterwards, which keeps
 * those sizes the same at every zoom.
 */
#include "ui/modules/module_plates_ui.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/editor.hpp"
#include "cv/edit/modules.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"

namespace cv::gui::canvas {

namespace {

// One fixed id in the UI's memory of values ImGui cannot hold.
ImGuiID highlight_key() {
    return ImHashStr("module-plate-highlight");
}

constexpr ImU32 kPlate = ui::rgba(200, 120, 20);
constexpr ImU32 kJoint = ui::rgba(200, 120, 20, 179);

ImVec2 add(ImVec2 a, ImVec2 b) {
    return ImVec2{a.x + b.x, a.y + b.y};
}
ImVec2 scaled(ImVec2 a, float f) {
    return ImVec2{a.x * f, a.y * f};
}

} // namespace

void set_highlighted_plate(HighlightedPlate plate) {
    // One key holds one highlight, so a second call before the plan is drawn replaces the first.
    ui::context().temp_values[highlight_key()] = json::Value(
        json::Array{json::Value(std::move(plate.module)), json::Value(std::move(plate.plate))});
}

std::optional<HighlightedPlate> take_highlighted_plate() {
    auto &values = ui::context().temp_values;
    auto it = values.find(highlight_key());
    if (it == values.end())
        return std::nullopt;
    // Moved out before the erase, which destroys the entry `it` points to.
    json::Value v = std::move(it->second);
    values.erase(it);
    // A value of any other shape counts as no highlight; it has already been removed by then.
    if (!v.is_array() || v.as_array().size() != 2 || !v.as_array()[0].is_string() ||
        !v.as_array()[1].is_string())
        return std::nullopt;
    return HighlightedPlate{v.as_array()[0].as_string(), v.as_array()[1].as_string()};
}

namespace {

void paint_plates(const Editor &ed, ui::Painter &painter,
                  const std::optional<HighlightedPlate> &lit) {
    const CanvasState &canvas = ed.canvas_state();
    const Layout &l = ed.layout();
    const bool dark = ui::context().dark;
    const ImU32 highlight = dark ? ui::rgba(96, 149, 249, 128) : ui::rgba(38, 100, 235, 128);
    const ImU32 label = dark ? ui::rgba(150, 155, 165) : ui::rgba(110, 115, 125);
    // The views point into the boards' own strings, so the set is good only while the layout stays
    // unchanged.
    std::unordered_set<std::string_view> with_boards;
    for (const Board &b : l.boards)
        if (!b.module.empty())
            with_boards.insert(b.module);
    for (const Module &m : l.modules) {
        // The plates of a module that no board belongs to are not painted.
        if (!with_boards.contains(m.id))
            continue;
        for (const EndPlate &p : m.plates) {
            const ImVec2 a = painter.to_screen(p.a), b = painter.to_screen(p.b);
            const ImVec2 mid = scaled(add(a, b), 0.5f);
            // Drawn before the plate: the 10 px band lies under the 4 px line and shows 3 px on
            // either side.
            if (lit && lit->module == m.id && lit->plate == p.name)
                painter.line(a, b, ui::Stroke{10, highlight});
            if (p.joint) {
                const std::array<ImVec2, 2> ends{a, b};
                painter.dashed(ends, ui::Stroke{1.5f, kJoint}, 6, 4);
                if (canvas.show_plate_labels)
                    painter.text(add(mid, {4, -4}), p.name,
                                 ui::TextStyle{.size = 10, .colour = label, .anchor = {0, 1}});
                continue;
            }
            painter.line(a, b, ui::Stroke{4, kPlate});
            if (!canvas.show_plate_labels)
                continue;
            const std::string profile = edit::modules::plate_profile_name(m, p);
            const std::string text =
                profile.empty() ? p.name : fmt::format("{} \u00b7 {}", p.name, profile);
            // The facing turned by half a circle, so n points against it and the factor -8 below
            // moves the caption along it. A facing of 0 gives n = (-1, 0): the caption sits 8 px
            // to the right of the line with anchor (0, 0.5).
            const double theta =
                (edit::modules::plate_facing_deg(l, m.id, p) + 180) * std::numbers::pi / 180.0;
            const ImVec2 n{static_cast<float>(std::cos(theta)),
                           static_cast<float>(std::sin(theta))};
            ImVec2 u{b.x - a.x, b.y - a.y};
            // A plate whose ends fall on one point keeps u at zero, which avoids a division by
            // zero and merely drops the shift along the plate.
            if (const float len = std::hypot(u.x, u.y); len > 0)
                u = scaled(u, 1 / len);
            // The caption stands off the plate's outer side and grows away
            // from it, across as along: where two modules meet, each name
            // keeps to its side of the line and clear of the other.
            const auto away = [](float v) { return v > 0.3f ? 1.0f : v < -0.3f ? 0.0f : 0.5f; };
            const ImVec2 at = add(add(mid, scaled(n, -8)), scaled(u, 10));
            painter.text(at, text,
                         ui::TextStyle{.size = 11, .colour = label, .anchor = {away(n.x), away(n.y)}});
        }
    }
    // The library's headings point out of the module; the tick points in.
    for (const edit::modules::PlatePoint &t : edit::modules::plate_track_points(l)) {
        const ImVec2 c = painter.to_screen(t.at);
        // A heading of 0 gives a tick 12 px to the left; it starts at the centre of the 5 px ring,
        // so 7 px stand out.
        const double in = (t.heading_deg + 180) * std::numbers::pi / 180.0;
        painter.ring(c, 5, ui::Stroke{1.5f, kPlate});
        painter.line(c,
                     add(c, ImVec2{static_cast<float>(12 * std::cos(in)),
                                   static_cast<float>(12 * std::sin(in))}),
                     ui::Stroke{1.5f, kPlate});
    }
}

} // namespace

void draw_module_plates(Editor &ed, ui::Painter &painter, const ScreenRect &) {
    // Taken before the early return, so a highlight does not linger when the layout has no
    // modules.
    const std::optional<HighlightedPlate> lit = take_highlighted_plate();
    if (ed.layout().modules.empty())
        return;
    // The caller's layer is put back at the end, so that what it paints next does not land among
    // the plates.
    const std::string layer = painter.layer();
    painter.set_layer("module-plates");
    paint_plates(ed, painter, lit);
    painter.set_layer(layer);
}

} // namespace cv::gui::canvas
