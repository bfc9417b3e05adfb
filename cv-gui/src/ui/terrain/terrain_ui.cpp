/*
 * Draws the terrain tool's controls with immediate-mode ImGui calls and paints its marks over the
 * plan, both from the Editor's terrain state. The bar picks a sub-tool and then shows that tool's
 * options, most of which the widgets write straight into `terrain_options`, while changes to the
 * layout go through a command or a `ground` function. An open height prompt keeps its text in
 * `height_prompt` from frame to frame, and confirming it hands the sketch to
 * `ground::finish_terrain_sketch`. The overlay reads the same sketch, snap marker and options
 * without changing them.
 */
#include "ui/terrain/terrain_ui.hpp"

#include <array>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/editor.hpp"
#include "app/terrain/choices.hpp"
#include "app/windows/window_id.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/tool_views.hpp"
#include "ui/canvas/view_controls.hpp"
#include "ui/core/context.hpp"
#include "ui/terrain/choices.hpp"
#include "ui/terrain/frame_grid_ui.hpp"
#include "ui/terrain/strip_panel.hpp"
#include "ui/terrain/terrain_edit_ui.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// One button of the bar. The key serves as widget id, label key and stem of the tip key, so a new
// row needs both texts in the catalogue.
struct ToolButton {
    TerrainTool tool;
    std::string_view key; // the label's; the tip's is "<key>-tip"
    char32_t glyph;
};
// The rows appear in the bar in this order. The array size is written out, so it must grow with
// the table; a size larger than the row count would add value-initialised buttons with an empty
// key.
constexpr std::array<ToolButton, 14> kToolButtons{{
    {TerrainTool::Edit, "terrain-edit", 0xE1DC},
    {TerrainTool::Raise, "terrain-raise", 0xE52E},
    {TerrainTool::Lower, "terrain-lower", 0xE518},
    {TerrainTool::Smooth, "terrain-smooth", 0xE6DE},
    {TerrainTool::Contour, "terrain-contour", 0xE6D0},
    {TerrainTool::Point, "terrain-point", 0xE316},
    {TerrainTool::Wall, "terrain-wall", 0xE688},
    {TerrainTool::Water, "terrain-water", 0xE210},
    {TerrainTool::Step, "terrain-step", 0xE8EC},
    {TerrainTool::Forest, "terrain-forest", 0xE6DC},
    {TerrainTool::Road, "terrain-road", 0xE838},
    {TerrainTool::Square, "terrain-square", 0xEB16},
    {TerrainTool::Cover, "terrain-cover", 0xEBAE},
    {TerrainTool::Profile, "terrain-profile", 0xE154},
}};

// A block of the bar begins with an upright separator.
void separator() {
    // SameLine on both sides keeps the separator on the current row and lets the next widget
    // follow it there.
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

// Puts a label and a number field on the current row and edits `value` in place between `lo` and
// `hi`. The result is the field's own, which the callers here ignore because the value is already
// stored.
bool option_field(std::string_view label_key, std::string_view key, double &value, double lo,
                  double hi, float step, std::string_view suffix) {
    ImGui::SameLine();
    ImGui::TextUnformatted(i18n::tr(label_key).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    return ui::number_field(key, value, lo, hi, step, number_text, suffix);
}

bool tool_button(const ToolButton &b, bool selected) {
    bool clicked = false;
    {
        // The icon font holds for this block only, so the tooltip below is not set in it. The
        // button's size is taken inside the scope too: a font size of 16 gives 22 by 20.
        style::FontScope icons(style::Family::Icons, 16);
        clicked = ui::selectable(style::icon(b.glyph), b.key, selected, {},
                                 ImVec2(ImGui::GetFontSize() + 6, ImGui::GetFontSize() + 4));
    }
    // Asks about the last item submitted, so nothing may be drawn between the selectable and this
    // test.
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        {
            style::FontScope semibold(style::Family::Semibold, style::kBody);
            ImGui::TextUnformatted(i18n::tr(b.key).c_str());
        }
        ImGui::TextUnformatted(i18n::tr(std::string(b.key) + "-tip").c_str());
        ImGui::EndTooltip();
    }
    return clicked;
}

// Sets the skin flag through an edit command instead of writing to the layout. The command carries
// a whole terrain, so the present one is copied first to keep its other content; a layout without
// terrain starts from a default one.
void apply_skin(Editor &ed, bool on) {
    Terrain t = ed.layout().terrain ? *ed.layout().terrain : Terrain{};
    t.skin = on;
    edit::SetTerrain command;
    // SetTerrain derives from Terrain, so this assigns just the base part of the command.
    static_cast<Terrain &>(command) = std::move(t);
    (void)ed.apply(edit::EditCommand(std::move(command)));
}

// Shows the options of the active sub-tool. Each case opens with a separator, and a tool without a
// case adds nothing, not even the separator.
void options(Editor &ed) {
    TerrainToolOptions &o = ed.terrain_state().terrain_options;
    switch (ed.terrain_state().terrain_tool) {
    case TerrainTool::Raise:
    case TerrainTool::Lower:
    case TerrainTool::Smooth:
        separator();
        option_field("terrain-radius", "terrain-radius", o.radius_mm, 20, 2000, 2, " mm");
        option_field("terrain-strength", "terrain-strength", o.strength_mm_s, 1, 500, 1, " mm/s");
        break;
    case TerrainTool::Wall: {
        separator();
        // The choice list works on an int, so the enum goes through a local that is written back
        // every frame, changed or not.
        int style = static_cast<int>(o.wall_style);
        choice_box("wall-style", i18n::tr("wall-" + std::string(json::name(o.wall_style))),
                   [&] { (void)ui::wall_kind_choice(style); });
        o.wall_style = static_cast<WallStyle>(style);
        break;
    }
    case TerrainTool::Profile: {
        separator();
        const Layout &l = ed.layout();
        // A local copy for the checkbox to flip; the layout changes only through `apply_skin`, in
        // the frame the checkbox reports a change.
        bool skin = l.terrain && l.terrain->skin;
        if (ui::checkbox(i18n::tr("terrain-skin"), "terrain-skin", skin, i18n::tr("terrain-skin-tip")))
            apply_skin(ed, skin);
        ImGui::SameLine();
        // The frame grid can be opened only when the layout has at least one board. EndDisabled
        // must run on either path, so it stands outside the button's branch.
        ImGui::BeginDisabled(l.boards.empty());
        if (ui::button(i18n::tr("grid-open"), "grid-open", i18n::tr("grid-open-tip"))) {
            open_window(ed, WindowId::FrameGrid);
        }
        ImGui::EndDisabled();
        break;
    }
    case TerrainTool::Square:
        separator();
        (void)surface_combo("square-surface", o.surface);
        break;
    case TerrainTool::Cover:
        separator();
        ImGui::SetNextItemWidth(150);
        (void)ui::cover_kind_combo("cover-kind", o.cover_kind);
        break;
    case TerrainTool::Road:
        separator();
        (void)surface_combo("road-surface", o.surface);
        option_field("terrain-road-width", "terrain-road-width", o.road_width_mm, 10, 200, 1, " mm");
        break;
    case TerrainTool::Forest: {
        separator();
        int preset = static_cast<int>(o.forest_preset);
        // The remainder keeps the lookup of the face text inside `kForestKinds`, even for a preset
        // beyond its end. It affects the text alone: `preset` itself is stored back unwrapped.
        choice_box("forest-kind",
                   i18n::tr("forest-" + std::string(ui::kForestKinds[static_cast<std::size_t>(preset) %
                                                                   ui::kForestKinds.size()])),
                   [&] { (void)ui::forest_kind_choice(preset); });
        o.forest_preset = static_cast<ForestPreset>(preset);
        option_field("terrain-forest-density", "terrain-forest-density", o.forest_per_m2, 10, 2000,
                     5, " /m\u00b2");
        break;
    }
    default:
        break;
    }
}

} // namespace

std::string number_text(double v) {
    // Wholeness is tested on the exact value, before rounding: 12 shows no decimals, while 2.04 is
    // not whole and so is shown to one decimal, as 2.0.
    return i18n::fmt_decimal(v, std::round(v) == v ? 0 : 1);
}

// `list` is called before this returns, and only while the box is open, so callers may capture
// locals by reference.
void choice_box(std::string_view id, const std::string &face, const std::function<void()> &list) {
    ImGui::SetNextItemWidth(150);
    // With "###" in front, ImGui shows no label and hashes the id from that mark on, so the box
    // keeps its identity when `face` changes.
    const bool open = ImGui::BeginCombo(("###" + std::string(id)).c_str(), face.c_str());
    ui::probe_item(id, face, open ? "open" : "");
    if (!open)
        return;
    // EndCombo may be called only after BeginCombo returned true, hence the early return above.
    list();
    ImGui::EndCombo();
}

bool surface_combo(std::string_view id, RoadSurface &surface) {
    // Stays false while the box is closed, since the list that could set it does not run.
    bool changed = false;
    choice_box(id, i18n::tr(road_surface_key(surface)), [&] { changed = ui::road_surface_list(surface); });
    return changed;
}

void terrain_tool_bar(Editor &ed) {
    TerrainState &ts = ed.terrain_state();
    for (const ToolButton &b : kToolButtons) {
        if (tool_button(b, ts.terrain_tool == b.tool))
            ground::choose_terrain_tool(ts, b.tool);
        ImGui::SameLine();
    }
    // Ends the row left open by the last button's SameLine. The options come after the loop, so
    // they read the tool as a click in this frame left it.
    ImGui::NewLine();
    options(ed);
    if (ts.terrain_tool == TerrainTool::Edit)
        terrain_object_editor(ed);
    // Looked up after the options and the object editor, because either may have edited the layout
    // in this frame.
    const std::optional<Terrain> &t = ed.layout().terrain;
    if (ts.terrain_tool != TerrainTool::Edit && t &&
        (!t->points.empty() || !t->contours.empty() || t->sculpt)) {
        separator();
        if (ui::button(i18n::tr("terrain-reshape"), "terrain-reshape", i18n::tr("terrain-reshape-tip")))
            ground::reshape_terrain(ed);
    }
}

// Called every frame; the flag keeps the question open until there is an answer. An empty answer
// means still undecided, and both yes and no lower the flag, but only yes clears the terrain.
void ask_clear_terrain(Editor &ed) {
    if (!ed.terrain_state().clear_terrain_asked)
        return;
    const std::optional<bool> answer =
        ui::confirm_dialog("ask-clear-terrain", i18n::tr("clear-terrain-ask-title"),
                           i18n::tr("clear-terrain-ask"), i18n::tr("terrain-clear"));
    if (!answer)
        return;
    ed.terrain_state().clear_terrain_asked = false;
    if (*answer)
        ground::clear_terrain(ed);
}

// Runs the prompt for one frame. `height_prompt` holding a value means the prompt is open, so each
// path either stores the text back to keep it open or resets it to close it.
void height_prompt_window(Editor &ed) {
    TerrainState &ts = ed.terrain_state();
    const CanvasState &canvas = ed.canvas_state();
    if (!ts.height_prompt)
        return;
    // A prompt needs a sketch to belong to, and `front()` below needs a point, so an empty sketch
    // closes it.
    if (ts.sketch_points.empty()) {
        ts.height_prompt.reset();
        return;
    }
    const Vec2 first = ts.sketch_points.front();
    // Plan to screen: subtract the pan, scale by the zoom, add the canvas corner, then 14 pixels
    // to clear the point. With x 100, pan 20, zoom 2 and a canvas starting at 300, the window
    // lands at 300 + 160 + 14 = 474.
    const ImVec2 at(canvas.canvas_rect.x +
                        static_cast<float>((first.x - canvas.view.pan.x) * canvas.view.zoom) + 14,
                    canvas.canvas_rect.y +
                        static_cast<float>((first.y - canvas.view.pan.y) * canvas.view.zoom) + 14);
    // Set every frame, so the window follows its point when the view pans or zooms.
    ImGui::SetNextWindowPos(at, ImGuiCond_Always);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration |
                                       ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    // The prompt edits a copy, which the pending case and each refused value must put back, or the
    // typing of this frame is lost.
    std::string text = *ts.height_prompt;
    PromptResult result = PromptResult::Pending;
    if (ImGui::Begin("###terrain-height", nullptr, flags))
        terrain_value_prompt(ts.terrain_tool, text, result);
    // ImGui wants End after every Begin, whatever Begin returned. If the window's content was
    // skipped, the result is still Pending.
    ImGui::End();
    switch (result) {
    case PromptResult::Pending:
        ts.height_prompt = std::move(text);
        return;
    case PromptResult::Cancelled:
        ts.height_prompt.reset();
        ts.sketch_points.clear();
        return;
    case PromptResult::Confirmed:
        break;
    }
    // Blank means empty or just spaces and tabs. Water and Wall treat it specially below; for
    // other tools it goes to `parse_length` like any other text.
    const bool blank = text.find_first_not_of(" \t") == std::string::npos;
    // A pond is made only with its level: the prompt stays, and says so.
    if (ts.terrain_tool == TerrainTool::Water && blank) {
        ts.height_prompt = std::move(text);
        ed.core_state().status = i18n::tr("terrain-water-level-needed");
        return;
    }
    if (ts.terrain_tool == TerrainTool::Wall && blank) {
        // A wall may be finished without a height: false tells the sketch that none was given, and
        // the 0 beside it is a filler.
        ts.height_prompt.reset();
        (void)ground::finish_terrain_sketch(ts, ed, false, 0);
        return;
    }
    // Text that does not parse, or parses to an infinity or NaN, leaves the prompt open with the
    // text kept and a message in the status line.
    const std::optional<double> h = i18n::parse_length(text);
    if (!h || !std::isfinite(*h)) {
        ts.height_prompt = std::move(text);
        ed.core_state().status = i18n::tr("terrain-height-invalid");
        return;
    }
    ts.height_prompt.reset();
    (void)ground::finish_terrain_sketch(ts, ed, true, *h);
}

ImU32 terrain_accent(bool dark) {
    return dark ? ui::rgba(96, 150, 250) : ui::rgba(37, 99, 235);
}

ImU32 surface_colour(RoadSurface s) {
    switch (s) {
    // Asphalt shares the grey below with any value outside the enumeration.
    case RoadSurface::asphalt:
        break;
    case RoadSurface::cobbles:
        return ui::rgba(140, 128, 112);
    case RoadSurface::gravel:
        return ui::rgba(196, 180, 150);
    }
    return ui::rgba(120, 120, 126);
}

// Paints nothing unless the current canvas tool shapes terrain and run mode is off. Lengths in mm
// become pixels through the view's zoom: a brush radius of 100 mm at zoom 0.5 gives a ring of 50
// pixels.
void paint_terrain_tool(Editor &ed, ui::Painter &painter, const ScreenRect &canvas) {
    const TerrainState &ts = ed.terrain_state();
    if (!tool_spec(ed.canvas_state().tool).shapes_terrain || ed.run_state().run_mode)
        return;
    const bool dark = ui::context().dark;
    const ImU32 accent = terrain_accent(dark);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The right and bottom edges count as outside, so a mouse exactly on them shows no brush or
    // rubber band.
    const bool inside = mouse.x >= canvas.x && mouse.y >= canvas.y && mouse.x < canvas.x + canvas.w &&
                        mouse.y < canvas.y + canvas.h;
    paint_frame_grid(ed, painter, canvas);
    draw_strip_line(ed, painter);
    painter.set_layer("terrain-tool");

    // 1. The snap marker and what it took.
    if (ts.snap_marker.shape != kNoSnap) {
        const ImVec2 c = painter.to_screen(ts.snap_marker.point);
        const ui::Stroke s{2, accent};
        // Shape 0 is a ring, 1 a diagonal cross, and any other value but `kNoSnap` a diamond.
        if (ts.snap_marker.shape == 0) {
            painter.ring(c, 6, s);
        } else if (ts.snap_marker.shape == 1) {
            painter.line({c.x - 5, c.y - 5}, {c.x + 5, c.y + 5}, s);
            painter.line({c.x - 5, c.y + 5}, {c.x + 5, c.y - 5}, s);
        } else {
            const std::array<ImVec2, 4> d{ImVec2{c.x, c.y - 5}, ImVec2{c.x + 5, c.y},
                                          ImVec2{c.x, c.y + 5}, ImVec2{c.x - 5, c.y}};
            painter.path(d, s, true);
        }
        painter.text({c.x + 9, c.y - 9},
                     i18n::tr("snap-" + std::string(snap_kind_name(ts.snap_marker.kind))),
                     ui::TextStyle{.size = 11, .colour = accent, .anchor = {0, 1}});
    }

    // 2. The sketch and its rubber band.
    if (!ts.sketch_points.empty()) {
        std::vector<ImVec2> pts;
        painter.to_screen(ts.sketch_points, pts);
        // True when the mouse is near enough to the first point to close the outline, for tools
        // whose sketches close that way.
        const bool closing =
            inside && closes_on_first(ts.terrain_tool) &&
            ground::near_first_point(ts, ed.canvas_state(), Vec2{mouse.x, mouse.y});
        // A closed outline repeats its first point at the end, so the smallest one, a triangle,
        // has four points: A, B, C, A. Such a sketch gets no rubber band.
        const bool closed_already =
            ts.sketch_points.size() >= 4 &&
            (ts.sketch_points.back() - ts.sketch_points.front()).length() < 1e-9;
        if (closing) {
            pts.push_back(pts.front());
            painter.ring(pts.front(), 12, ui::Stroke{1.5f, accent});
        } else if (!closed_already && !ts.height_prompt && inside) {
            // The band runs to the snapped point where there is one, so that it shows where the
            // marker is and not where the mouse is.
            pts.push_back(ts.snap_marker.shape != kNoSnap ? painter.to_screen(ts.snap_marker.point)
                                                          : mouse);
        }
        painter.path(pts, ui::Stroke{2, accent});
    }

    // 3. The road's band.
    if (ts.terrain_tool == TerrainTool::Road && ts.sketch_points.size() >= 2) {
        // Takes the placed points, not `pts`, so the rubber band gets no road surface. At least
        // two are needed to give the road a direction.
        paint_road_band(painter, ts.sketch_points, ts.terrain_options.road_width_mm,
                        ts.terrain_options.surface);
    }

    // 4. The brush.
    if (is_brush(ts.terrain_tool) && inside)
        painter.ring(
            mouse, static_cast<float>(ts.terrain_options.radius_mm * ed.canvas_state().view.zoom),
            ui::Stroke{1.5f, accent});
}

} // namespace cv::gui
