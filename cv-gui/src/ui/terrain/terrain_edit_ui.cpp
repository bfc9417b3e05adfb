// The Edit shapes sub-tool's overlay on the plan and the selected shape's
// values in the terrain bar.

#include "ui/terrain/terrain_edit_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/core/editor.hpp"
#include "app/terrain/terrain_edit.hpp"
#include "cv/edit/command.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/line_tests.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/water.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/terrain/terrain_kept.hpp"
#include "ui/terrain/choices.hpp"
#include "ui/terrain/terrain_ui.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace ui {

// Shows one selected shape in two ways that share TerrainState. paint_terrain_edit only reads that
// state and draws the outline, handles and water steps, taking a drag's own outline while one is
// under way. terrain_object_editor copies the stored terrain, and kind_row lets the row function
// for the shape's kind write straight into the copy. The copy is then compared with the stored
// terrain and applied as one command if it differs. The row functions index their lists unchecked,
// so the selection has to be resolved before they run.
void labelled_mm(std::string_view label_key, std::string_view key, double &value, double lo, double hi) {
    ImGui::TextUnformatted(i18n::tr(label_key).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    (void)number_field(key, value, lo, hi, 1, number_text, " mm");
}

} // namespace ui

void paint_outline(ui::Painter &painter, const ShapeOutline &o, ui::Stroke stroke) {
    // Written as a negated test so that a NaN width is turned away along with zero and negative
    // ones.
    if (!(stroke.width > 0))
        return;
    // The curves are flattened in plan coordinates first, and the resulting points are then
    // converted to the screen.
    const std::vector<Vec2> poly = terrain::outline_polyline(o.points, o.handles, o.closed);
    // A single point has no line to draw, so a ring of 6 pixels stands for it.
    if (poly.size() == 1) {
        painter.ring(painter.to_screen(poly.front()), 6, stroke);
        return;
    }
    std::vector<ImVec2> pts;
    painter.to_screen(poly, pts);
    // Closing needs more than two points; with two it would only run back along the same line.
    painter.path(pts, stroke, o.closed && pts.size() > 2);
}

// Paints from the bottom up: the hovered shape, the selected outline, water step ends, the ring of
// the picked point, then handles and point markers.
void paint_terrain_edit(Editor &ed, ui::Painter &painter, const ScreenRect &canvas) {
    const TerrainState &ts = ed.terrain_state();
    // The terrain test in this guard is what allows the optional to be dereferenced just below.
    if (!tool_spec(ed.canvas_state().tool).shapes_terrain || ed.run_state().run_mode ||
        ts.terrain_tool != TerrainTool::Edit || !ed.layout().terrain)
        return;
    const Terrain &t = *ed.layout().terrain;
    const ImU32 accent = terrain_accent(ui::context().dark);
    // Keeps the accent's colour bits and replaces its alpha with 153 of 255, which is 60 percent.
    const ImU32 hover = (accent & 0x00FFFFFFu) | (ImU32{153} << IM_COL32_A_SHIFT);
    const ImU32 white = ui::rgba(255, 255, 255);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The right and bottom edges do not count as inside, so a canvas 100 wide starting at 0 takes
    // x up to but not including 100.
    const bool inside = mouse.x >= canvas.x && mouse.y >= canvas.y && mouse.x < canvas.x + canvas.w &&
                        mouse.y < canvas.y + canvas.h;
    painter.set_layer("terrain-edit");

    // The hit test runs only with the pointer on the canvas. The selected shape is left out, as it
    // gets the full accent line below.
    if (inside)
        if (const auto under = ui::context().terrain->hover.under(ed, Vec2{mouse.x, mouse.y});
            under && under != ts.terrain_selection)
            if (const auto o = shape_outline(t, under->index, under->kind))
                paint_outline(painter, *o, ui::Stroke{1.5f, hover});

    // A drag's outline comes first, so the picture follows the pointer while the layout still
    // holds the old shape.
    std::optional<ShapeOutline> o;
    if (ts.terrain_drag)
        o = ts.terrain_drag->outline;
    else if (ts.terrain_selection)
        o = shape_outline(t, ts.terrain_selection->index, ts.terrain_selection->kind);
    // Also reached with a selection whose index no longer names a shape.
    if (!o)
        return;
    paint_outline(painter, *o, ui::Stroke{2, accent});

    if (ts.terrain_selection && ts.terrain_selection->kind == TerrainKind::Water &&
        ts.terrain_selection->index < t.waters.size()) {
        const std::vector<WaterStep> &steps = t.waters[ts.terrain_selection->index].steps;
        for (std::size_t s = 0; s < steps.size(); ++s) {
            std::array<Vec2, 2> line = steps[s].line;
            // While a step is being dragged, the drag's index is the number of that step.
            const bool dragged =
                ts.terrain_drag && ts.terrain_drag->step && ts.terrain_drag->index == s;
            // The dragged step takes its line from the drag and is drawn in full; for the other
            // steps only the end marks are drawn here.
            if (dragged) {
                line = *ts.terrain_drag->step;
                painter.line(painter.to_screen(line[0]), painter.to_screen(line[1]), ui::Stroke{2, accent});
            }
            for (Vec2 end : line) {
                const ImVec2 c = painter.to_screen(end);
                // A diamond reaching 5 pixels from the end in each direction. It is built in
                // screen units, so zooming does not change its size.
                const std::array<ImVec2, 4> d{ImVec2{c.x, c.y - 5}, ImVec2{c.x + 5, c.y},
                                              ImVec2{c.x, c.y + 5}, ImVec2{c.x - 5, c.y}};
                painter.convex(d, white);
                painter.path(d, ui::Stroke{1.5f, accent}, true);
            }
        }
    }

    // The picked index is checked against the outline being drawn. The radius of 9 leaves the ring
    // clear of the point marker, which is about 4 pixels.
    if (ts.terrain_point && *ts.terrain_point < o->points.size())
        painter.ring(painter.to_screen(o->points[*ts.terrain_point]), 9, ui::Stroke{2, accent});

    // The two lists may differ in length; points without a handle entry get no marker.
    const std::size_t n = std::min(o->points.size(), o->handles.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ImVec2 c = painter.to_screen(o->points[i]);
        for (Vec2 h : {o->handles[i].back, o->handles[i].ahead}) {
            // Handles are offsets from their point, so a zero one would lie under the marker. It
            // is skipped, and so is a NaN length.
            if (!(h.length() > terrain::kZeroHandleMm))
                continue;
            const ImVec2 e = painter.to_screen(o->points[i] + h);
            painter.line(c, e, ui::Stroke{1, accent});
            painter.disc(e, 3.5f, white);
            painter.ring(e, 3.5f, ui::Stroke{1.2f, accent});
        }
        // A square marks a corner with no handles and a disc a curved point. Either is drawn after
        // the handle lines and covers their inner ends.
        if (terrain::is_zero(o->handles[i])) {
            painter.box({c.x - 4, c.y - 4}, {c.x + 4, c.y + 4}, 0, white, ui::Stroke{1.5f, accent});
        } else {
            painter.disc(c, 4.5f, white);
            painter.ring(c, 4.5f, ui::Stroke{1.5f, accent});
        }
    }
}

namespace {

// Each control after the first of the row goes on the same line.
struct Row {
    bool first = true;
    // Call it once before each control or labelled group; the first call leaves the cursor alone,
    // so the row does not join whatever was drawn before it.
    void next() {
        if (!first)
            ImGui::SameLine();
        first = false;
    }
};

// One key serves as both the translation key of the label and the key of the field.
void mm_field(Row &row, std::string_view key, double &value, double lo, double hi) {
    row.next();
    ui::labelled_mm(key, key, value, lo, hi);
}

// A field on an optional value that shows `shown` while unset and is set
// only once the shown value moves.
void optional_mm(Row &row, std::string_view key, std::optional<double> &value, double shown, double lo,
                 double hi) {
    // Comparing with the value shown keeps an unset field unset while it is merely displayed. An
    // unset thickness shows 15; moving it to 16 stores 16, and moving it back then stores 15
    // rather than unsetting it.
    const double before = value.value_or(shown);
    double v = before;
    mm_field(row, key, v, lo, hi);
    if (std::abs(v - before) > 1e-9)
        value = v;
}

// Top heights held along the line take a shorter path that shows them read-only; otherwise the
// wall's single height can be switched on and edited.
void wall_row(Row &row, Wall &w) {
    row.next();
    const auto shown = static_cast<int>(w.style.value_or(WallStyle::natural_stone));
    int chosen = shown;
    choice_box("edit-wall-style", i18n::tr("wall-" + std::string(json::name(static_cast<WallStyle>(shown)))),
               [&] { (void)ui::wall_kind_choice(chosen); });
    // Written only on a change, so a wall without a style stays without one while natural stone is
    // shown for it.
    if (chosen != shown)
        w.style = static_cast<WallStyle>(chosen);
    row.next();
    if (!w.top.empty()) {
        // Heights along the line (the section strip's) stand over one of its
        // own: the row shows those, as the strip and the ground have them.
        auto [lo, hi] = std::minmax_element(w.top.begin(), w.top.end(), [](const ProfilePoint &a, const ProfilePoint &b) {
            return a.height_mm < b.height_mm;
        });
        // The box is only a display here: ticked and disabled, with its result ignored.
        bool held = true;
        ImGui::BeginDisabled();
        (void)ui::checkbox(i18n::tr("terrain-wall-top"), "terrain-wall-top", held, i18n::tr("terrain-wall-top-tip"));
        ImGui::EndDisabled();
        row.next();
        // Equal extremes give one number, such as 80; otherwise the lowest and highest are joined
        // as a range, such as 40 to 90.
        const std::string span = lo->height_mm == hi->height_mm
                                     ? number_text(lo->height_mm)
                                     : number_text(lo->height_mm) + "\xE2\x80\x93" + number_text(hi->height_mm);
        ui::text("terrain-wall-top-mm", span + " mm");
        optional_mm(row, "terrain-thickness", w.thickness_mm, 15, 2, 100);
        // Leaves before the single height is handled, so a stored high_mm is kept as it is.
        return;
    }
    // Ticking starts the height at 50 and unticking discards it. The test after it reads the new
    // state, so the field appears in the same frame.
    bool top = w.high_mm.has_value();
    if (ui::checkbox(i18n::tr("terrain-wall-top"), "terrain-wall-top", top, i18n::tr("terrain-wall-top-tip")))
        w.high_mm = top ? std::optional<double>(50) : std::nullopt;
    if (w.high_mm) {
        row.next();
        ImGui::SetNextItemWidth(90);
        (void)ui::number_field("terrain-wall-top-mm", *w.high_mm, -1000, 2000, 1, number_text, " mm");
    }
    optional_mm(row, "terrain-thickness", w.thickness_mm, 15, 2, 100);
}

// Water without steps has one level; with steps, each piece the step lines cut from the outline
// gets its own field.
void water_row(Row &row, Water &w) {
    if (w.steps.empty()) {
        mm_field(row, "terrain-level", w.level_mm, -1000, 2000);
    } else {
        std::vector<terrain::SplitPiece> pieces =
            terrain::split_by_lines(terrain::outline_polyline(w.outline, w.handles, true), w.steps, w.level_mm);
        // The piece belonging to no step sorts as 0 and step k as k + 1, so step 1, none, step 0
        // becomes none, step 0, step 1. The stable sort keeps pieces with equal keys in their
        // given order.
        std::stable_sort(pieces.begin(), pieces.end(), [](const auto &a, const auto &b) {
            const std::size_t ka = a.step ? *a.step + 1 : 0, kb = b.step ? *b.step + 1 : 0;
            return ka < kb;
        });
        for (std::size_t n = 0; n < pieces.size(); ++n) {
            // The pieces are computed anew each frame, so the field edits a copy and a change has
            // to be written back to its source.
            double v = pieces[n].level_mm;
            row.next();
            ImGui::TextUnformatted(i18n::tr("terrain-reach", {{"n", n + 1}}).c_str());
            ImGui::SameLine();
            ImGui::SetNextItemWidth(90);
            (void)ui::number_field("terrain-reach-" + std::to_string(n + 1), v, -1000, 2000, 1, number_text,
                                   " mm");
            // Pieces that share a step also share its stored level, so changing one of them moves
            // the others with it.
            if (std::abs(v - pieces[n].level_mm) > 1e-9) {
                if (pieces[n].step && *pieces[n].step < w.steps.size())
                    w.steps[*pieces[n].step].level_mm = v;
                else
                    w.level_mm = v;
            }
        }
    }
    optional_mm(row, "terrain-depth", w.depth_mm, 8, 1, 200);
}

// No preset is stored with the forest. It is recognised by an exact match of the mix and both
// heights, so changing one of these by hand makes the kind show as its own.
void forest_row(Row &row, Forest &f) {
    std::optional<int> shown;
    for (int k = 0; k < 4 && !shown; ++k) {
        const ForestMix m = forest_mix(static_cast<ForestPreset>(k));
        if (m.mix == f.mix && m.min_mm == f.min_mm && m.max_mm == f.max_mm)
            shown = k;
    }
    row.next();
    // -1 stands for no matching preset, so choosing any preset from that state counts as a change.
    int chosen = shown.value_or(-1);
    choice_box("edit-forest-kind",
               shown ? i18n::tr("forest-" + std::string(ui::kForestKinds[static_cast<std::size_t>(*shown)]))
                     : i18n::tr("forest-own"),
               [&] { (void)ui::forest_kind_choice(chosen); });
    if (chosen >= 0 && chosen != shown.value_or(-1)) {
        const ForestMix m = forest_mix(static_cast<ForestPreset>(chosen));
        // A preset replaces only the mix and the height range; density and seed stay.
        f.mix = m.mix;
        f.min_mm = m.min_mm;
        f.max_mm = m.max_mm;
    }
    row.next();
    ImGui::TextUnformatted(i18n::tr("terrain-forest-density").c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    (void)ui::number_field("terrain-forest-density", f.per_m2, 10, 2000, 5, number_text, " /m\u00b2");
    row.next();
    ImGui::TextUnformatted(i18n::tr("terrain-tree-heights").c_str());
    ImGui::SameLine();
    // Each height field is bounded by the other value: with 50 to 120 stored, the lower field gets
    // 120 as its upper limit and the upper field gets 50 as its lower one.
    ImGui::SetNextItemWidth(70);
    // A stored top below 5 mm widens the range so that it still holds it.
    (void)ui::number_field("terrain-tree-min", f.min_mm, std::min(5.0, f.max_mm), f.max_mm, 1, number_text,
                           " mm");
    ImGui::SameLine();
    ImGui::TextUnformatted("\u2013");
    ImGui::SameLine();
    // The lower limit is capped at 500 so that it cannot exceed the upper limit when the stored
    // minimum is larger.
    ImGui::SetNextItemWidth(70);
    (void)ui::number_field("terrain-tree-max", f.max_mm, std::min(f.min_mm, 500.0), 500, 1, number_text,
                           " mm");
    row.next();
    if (ui::button(i18n::tr("terrain-forest-reseed"), "terrain-forest-reseed",
                   i18n::tr("terrain-forest-reseed-tip")))
        f.seed = terrain_edit::reseed(f.seed);
}

// The first controls concern the whole road; those after the early return concern the picked point
// and the segment that starts there.
void road_row(Editor &ed, Row &row, Road &r, std::size_t index) {
    const std::optional<std::size_t> &terrain_point = ed.terrain_state().terrain_point;
    row.next();
    (void)surface_combo("edit-road-surface", r.surface);
    mm_field(row, "terrain-road-width", r.width_mm, 10, 200);
    // The steepest grade is worked out once per road and layout revision.
    ImGuiStorage &cache = *ImGui::GetStateStorage();
    // The layout revision is part of the id, so an applied change leads to a fresh entry and a new
    // calculation without anything having to be cleared.
    const ImGuiID id =
        ImGui::GetID(("road-steepest " + std::to_string(ed.core_state().layout_revision) + " " +
                      std::to_string(index))
                         .c_str());
    // -1 marks an entry not yet computed. ImGui's pointer into this storage holds only until
    // another entry is added, so it must not be kept.
    float *pct = cache.GetFloatRef(id, -1);
    if (*pct < 0) {
        // There may be no ground, in which case a null pointer is passed on.
        const std::optional<HeightField> ground =
            ground::ground_with_sculpt(ed.terrain_caches(), ed);
        *pct = static_cast<float>(terrain_edit::road_steepest_pct(ground ? &*ground : nullptr, ed.layout(), r));
    }
    row.next();
    ui::text("terrain-road-steepest", i18n::tr("terrain-road-steepest", {{"pct", i18n::fmt_decimal(*pct, 1)}}));
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", i18n::tr("terrain-road-steepest-tip").c_str());
    row.next();
    bool barriers = r.barrier_address.has_value();
    // Ticking takes the first free port in the layout as the address; unticking removes the
    // address, and the barriers with it.
    if (ui::checkbox(i18n::tr("terrain-road-barriers"), "terrain-road-barriers", barriers,
                     i18n::tr("terrain-road-barriers-tip")))
        r.barrier_address = barriers ? std::optional(terrain_edit::first_free_port(ed.layout())) : std::nullopt;
    if (r.barrier_address) {
        // The field works on a double, so the result is rounded and limited before it is narrowed
        // to 16 bits: 412.6 becomes 413.
        double a = *r.barrier_address;
        row.next();
        ImGui::SetNextItemWidth(70);
        if (ui::number_field("terrain-road-address", a, 1, 2048, 0.2f, number_text))
            r.barrier_address = static_cast<std::uint16_t>(std::clamp(std::round(a), 1.0, 2048.0));
    }
    // Besides skipping the point controls, this ensures that the road has at least one point,
    // which the subtraction for the segment count relies on.
    if (!terrain_point || *terrain_point >= r.points.size())
        return;
    const std::size_t i = *terrain_point;
    row.next();
    ui::text("terrain-road-point", i18n::tr("terrain-road-point", {{"n", i + 1}}));
    row.next();
    // The heights list may be shorter than the points; a missing entry counts as not held.
    bool held = i < r.heights.size() && r.heights[i].has_value();
    if (ui::checkbox(i18n::tr("terrain-height"), "terrain-road-height", held, i18n::tr("terrain-road-height-tip"))) {
        // Grows the list to cover every point and never shortens it. Three points with no heights
        // become three unset entries, which makes index i valid.
        r.heights.resize(std::max(r.heights.size(), r.points.size()));
        // A newly held point starts from the ground height worked out for it, not from zero.
        r.heights[i] =
            held ? terrain_edit::road_point_ground_height(
                       ground::ground_field(ed.terrain_caches(), ed), ed.layout(), r, i)
                 : std::nullopt;
        // Once the last height is let go the list is emptied, so a road without held heights has
        // one form.
        if (std::none_of(r.heights.begin(), r.heights.end(), [](const auto &h) { return h.has_value(); }))
            r.heights.clear();
    }
    if (i < r.heights.size() && r.heights[i]) {
        row.next();
        ImGui::SetNextItemWidth(80);
        (void)ui::number_field("terrain-road-point-height", *r.heights[i], -1000, 2000, 1, number_text, " mm");
    }
    // Segment i starts at point i. Four points make four segments on a closed road and three on an
    // open one, whose last point therefore has no bridge box.
    const std::size_t segments = r.closed ? r.points.size() : r.points.size() - 1;
    if (i < segments) {
        row.next();
        bool bridge = std::find(r.bridges.begin(), r.bridges.end(), i) != r.bridges.end();
        if (ui::checkbox(i18n::tr("terrain-road-bridge"), "terrain-road-bridge", bridge,
                         i18n::tr("terrain-road-bridge-tip"))) {
            // Erased for both states of the box, so a segment cannot be listed twice; the sort
            // then keeps the numbers ascending.
            std::erase(r.bridges, i);
            if (bridge) {
                r.bridges.push_back(i);
                std::sort(r.bridges.begin(), r.bridges.end());
            }
        }
    }
}

// `t` is the working copy, so fields may write into it directly. `s.index` must already be known
// to exist in the list for its kind.
void kind_row(Editor &ed, Row &row, Terrain &t, const TerrainShape &s) {
    switch (s.kind) {
    case TerrainKind::Point:
        mm_field(row, "terrain-height", t.points[s.index].height_mm, -1000, 2000);
        break;
    case TerrainKind::Wall:
        wall_row(row, t.walls[s.index]);
        break;
    case TerrainKind::Contour: {
        Contour &c = t.contours[s.index];
        mm_field(row, "terrain-height", c.height_mm, -1000, 2000);
        // The flat flag is offered only when the contour's points form a closed ring.
        if (terrain::is_closed_ring(c.points)) {
            row.next();
            (void)ui::checkbox(i18n::tr("terrain-contour-flat"), "terrain-contour-flat", c.flat,
                               i18n::tr("terrain-contour-flat-tip"));
        }
        break;
    }
    case TerrainKind::Water:
        water_row(row, t.waters[s.index]);
        break;
    case TerrainKind::Forest:
        forest_row(row, t.forests[s.index]);
        break;
    case TerrainKind::Road:
        road_row(ed, row, t.roads[s.index], s.index);
        break;
    case TerrainKind::Square: {
        Square &q = t.squares[s.index];
        row.next();
        (void)surface_combo("edit-square-surface", q.surface);
        mm_field(row, "terrain-height", q.level_mm, -1000, 2000);
        break;
    }
    case TerrainKind::Cover:
        row.next();
        (void)ui::cover_kind_combo("edit-cover-kind", t.covers[s.index].kind);
        break;
    case TerrainKind::Profile: {
        // The name is edited in place, so each change to the text makes the copy differ from the
        // stored terrain in that frame.
        Profile &p = t.profiles[s.index];
        row.next();
        ImGui::TextUnformatted(i18n::tr("terrain-profile-name").c_str());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(110);
        (void)ImGui::InputText("###terrain-profile-name", &p.name);
        ui::probe_item("terrain-profile-name", p.name);
        row.next();
        (void)ui::checkbox(i18n::tr("terrain-profile-frame"), "terrain-profile-frame", p.frame,
                           i18n::tr("terrain-profile-frame-tip"));
        break;
    }
    }
}

} // namespace

void terrain_object_editor(Editor &ed) {
    TerrainState &ts = ed.terrain_state();
    const std::optional<Terrain> &stored = ed.layout().terrain;
    // shape_outline also serves as the test that the index still exists, for instance after an
    // undo; a selection that fails it is dropped.
    if (!ts.terrain_selection || !stored ||
        !shape_outline(*stored, ts.terrain_selection->index, ts.terrain_selection->kind)) {
        ts.terrain_selection.reset();
        ui::text("terrain-edit-none", i18n::tr("terrain-edit-none"));
        return;
    }
    // Taken by value, because removal resets the selection while the kind and index are still
    // needed for the label.
    const TerrainShape s = *ts.terrain_selection;
    Terrain work = *stored;
    Row row;
    kind_row(ed, row, work, s);
    bool removed = false;
    // A height point has no curve to smooth or straighten. The outline is read from the working
    // copy, so changes made by the fields in this frame are kept.
    if (s.kind != TerrainKind::Point)
        if (const std::optional<ShapeOutline> o = shape_outline(work, s.index, s.kind)) {
            row.next();
            // The points stay where they are and only their handles are computed anew.
            if (ui::button(i18n::tr("terrain-edit-smooth"), "terrain-edit-smooth", i18n::tr("terrain-edit-smooth-tip")))
                set_shape_outline(
                    work, s.index, s.kind,
                    ShapeOutline{o->points,
                                 terrain::auto_handles_all(ed.layout(), o->points, o->closed),
                                 o->closed});
            row.next();
            // Default-made handles, one for each point, take the place of the old ones.
            if (ui::button(i18n::tr("terrain-edit-corners"), "terrain-edit-corners",
                           i18n::tr("terrain-edit-corners-tip")))
                set_shape_outline(work, s.index, s.kind,
                                  ShapeOutline{o->points, std::vector<Handles>(o->points.size()), o->closed});
        }
    row.next();
    if (ui::button(i18n::tr("terrain-edit-remove"), "terrain-edit-remove")) {
        remove_shape(work, s.index, s.kind);
        // Later shapes may move down into the freed index, so neither the selection nor the picked
        // point may survive the removal.
        ts.terrain_selection.reset();
        ts.terrain_point.reset();
        removed = true;
    }
    // Without the comparison every frame would apply a command, even when no field was touched.
    if (removed || !terrain_edit::same_terrain(work, *stored)) {
        edit::SetTerrain command;
        static_cast<Terrain &>(command) = std::move(work);
        // The label stays the same while one shape is edited, for example kind name and index 2,
        // so changes from successive frames can be merged by label and time. Another shape gets
        // another label.
        const std::string label = "terrain " + std::string(terrain_kind_name(s.kind)) + " " + std::to_string(s.index);
        (void)ed.apply_merging(label, edit::EditCommand(std::move(command)),
                                ed.desktop().seconds());
    }
}

} // namespace cv::gui
