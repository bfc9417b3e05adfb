/*
 * Draws the height profile of a run with its controls, and marks the run's ends on the plan. A
 * context prepared once per frame feeds both the controls and the plot, which takes the space left
 * below them. The selected point, a running drag and the Start and End values under edit live in
 * the terrain state's `grade_view`, since they must outlast a frame. Edits become commands applied
 * to the editor: a plot drag gives one on release, while the height field of the selected point
 * applies mergeable ones as it changes.
 */
#include "ui/terrain/profile_panel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/editor.hpp"
#include "app/core/texts.hpp"
#include "app/windows/window_id.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/sim/grade_check.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/terrain/height_axis.hpp"
#include "ui/core/probe.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// The editor theme's grid, accent, level-zone, good, warning, error and
// weak entries.
struct GradeColours {
    // The palettes below fill these by position, so a new entry or another order has to be matched
    // in both of them.
    ImU32 grid, accent, zone, good, warning, error, weak;
};

GradeColours grade_colours(bool dark) {
    using ui::rgba;
    if (dark)
        return {rgba(72, 76, 84),   rgba(96, 150, 250), rgba(60, 90, 150), rgba(70, 200, 120),
                rgba(240, 170, 40), rgba(240, 90, 80),  rgba(150, 155, 165)};
    return {rgba(200, 204, 210), rgba(37, 99, 235), rgba(147, 180, 245), rgba(22, 150, 80),
            rgba(215, 140, 0),   rgba(210, 50, 45), rgba(110, 115, 125)};
}

ImVec4 vec(ImU32 c) {
    return ImGui::ColorConvertU32ToFloat4(c);
}

// Both limits are still allowed values: with a warning at 2 and a maximum of 3, a grade of 2 is
// good, 3 is a warning and 3.1 an error.
ImU32 grade_colour(const GradeColours &c, const Limits &lim, double pct) {
    if (pct > lim.max_grade_pct)
        return c.error;
    if (pct > lim.warn_grade_pct)
        return c.warning;
    return c.good;
}

std::string mm_number(double v) {
    return i18n::fmt_decimal(v, 1);
}

// The full range of finite doubles, for heights that may be anything, including below zero.
constexpr double kNoLow = std::numeric_limits<double>::lowest();
constexpr double kNoHigh = std::numeric_limits<double>::max();
// The line is sampled at 201 places to give 200 pieces, however long the run is.
constexpr int kSegments = 200;

// The plot's frame: plan (distance, height) to screen points.
struct Plot {
    double length = 1, bottom = 0, top = 0, range = 1;
    float ox = 0, oy = 0, width = 1, height = 1;
    float x(double s) const { return ox + width * static_cast<float>(s / length); }
    float y(double h) const { return oy - height * static_cast<float>((h - bottom) / range); }
    // The inverse of `y`, used to turn the pointer back into a height; the two must change
    // together.
    double height_at(float py) const { return bottom + range * (oy - py) / height; }
};

void plot(Editor &ed, const ProfileContext &ctx) {
    GradeView &g = ed.terrain_state().grade_view;
    const grade::RunProfile &prof = ctx.profile;
    const auto &pts = prof.points;
    const GradeColours c = grade_colours(ui::context().dark);

    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // ImGui refuses an invisible button without a size, so a squeezed panel still gets one point
    // each way.
    const ImVec2 size(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f));
    ImGui::InvisibleButton("###profile-plot", size);
    // The three states belong to the button just submitted and have to be read before another item
    // takes its place.
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const bool deactivated = ImGui::IsItemDeactivated();
    ui::probe_item("profile-plot", "");

    Plot p;
    // At least 1 mm, as the length divides every distance on the way to the screen.
    p.length = std::max(ctx.run.total_mm(), 1.0);
    std::vector<double> samples(kSegments + 1);
    // The inverted infinities give way to the first finite sample. If there is none, `lo` stays
    // above `hi` and both become 0 below.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i <= kSegments; ++i) {
        samples[i] = prof.height_at(ctx.slopes, i * p.length / kSegments);
        if (std::isfinite(samples[i])) {
            lo = std::min(lo, samples[i]);
            hi = std::max(hi, samples[i]);
        }
    }
    if (!(lo <= hi))
        lo = hi = 0;
    // The margin is 15 % of the height span but no less than 10 mm: heights from 0 to 200 show as
    // -30 to 230, and a flat run at 50 shows as 40 to 60 instead of a range of zero.
    const double pad = std::max(0.15 * (hi - lo), 10.0);
    p.top = hi + pad;
    p.bottom = lo - pad;
    // During a drag the axis stays as it was at the start. If it followed the heights, the scale
    // would shift under a still pointer and the point would run away from it.
    if (g.drag && g.drag_axis)
        std::tie(p.bottom, p.top) = *g.drag_axis;
    p.range = p.top - p.bottom;
    // The margins leave room for the height labels at the left and for the length at the bottom.
    p.ox = at.x + 40;
    p.oy = at.y + size.y - 14;
    const float right = at.x + size.x - 40, plot_top = at.y + 14;
    p.width = std::max(right - p.ox, 1.0f);
    p.height = std::max(p.oy - plot_top, 1.0f);

    ImDrawList &list = *ImGui::GetWindowDrawList();
    // The painter counts its shapes into this by layer and colour; the probe gets the sums at the
    // end.
    ui::PaintCounts counts;
    ui::Painter painter(list, view::Mapping{}, &counts);
    painter.set_layer("profile");

    painter.box(at, ImVec2(at.x + size.x, at.y + size.y), 4,
                ImGui::GetColorU32(ImGuiCol_FrameBg));

    // 1. The grid, its heights at the left.
    const terrain_axis::Axis axis{.low_mm = p.bottom,
                                  .high_mm = p.top,
                                  .top = plot_top,
                                  .bottom = p.oy,
                                  .grid_left = p.ox,
                                  .grid_right = right,
                                  .label_x = at.x + 2,
                                  .grid = c.grid,
                                  .label = c.weak,
                                  .probe_key = "profile-axis"};
    terrain_axis::grid(painter, axis);
    terrain_axis::labels(painter, axis);
    // 2. The level zones.
    const ImU32 zone = ui::faded(c.zone, 0.25f);
    for (const grade::TurnoutBlend &z : prof.blends) {
        // A very short zone is still drawn 2 points wide so that it can be seen.
        const float x0 = p.x(z.start_mm), x1 = std::max(x0 + 2, p.x(z.end_mm));
        painter.box(ImVec2(x0, plot_top), ImVec2(x1, p.oy), 0, zone);
        painter.text(ImVec2((x0 + x1) / 2, plot_top + 2), i18n::tr("grade-level-zone"),
                     {.size = 10, .colour = c.weak, .anchor = {0.5f, 0}});
    }
    // 3. The line, coloured by each segment's grade.
    for (int i = 0; i < kSegments; ++i) {
        const double s0 = i * p.length / kSegments, s1 = (i + 1) * p.length / kSegments;
        // Rise over distance in percent, regardless of direction: on a 10 m run a piece is 50 mm
        // long, and 1 mm of rise in it makes 2 %.
        const double pct = std::abs((samples[i + 1] - samples[i]) / (s1 - s0)) * 100;
        painter.line(ImVec2(p.x(s0), p.y(samples[i])), ImVec2(p.x(s1), p.y(samples[i + 1])),
                     ui::Stroke{2.5f, grade_colour(c, ctx.limits, pct)});
    }
    // 4. The points.
    std::vector<float> xs(pts.size()), ys(pts.size());
    ui::Probe *probe = ui::context().probe;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        // The held point is drawn at its drag height instead of the stored one, and the screen
        // positions kept here serve the hit tests further down.
        const double h = g.drag && g.drag->first == k ? g.drag->second : pts[k].z_mm;
        xs[k] = p.x(pts[k].distance_mm);
        ys[k] = p.y(h);
        const double r = prof.min_vertical_radius_at(ctx.slopes, k);
        const bool tight = r < ctx.limits.min_vertical_radius_mm;
        // Too small a vertical radius wins over the selection, so a selected point that breaks the
        // limit still shows in red.
        const ImU32 colour = tight ? c.error : g.point == k ? c.accent : c.weak;
        const float radius = pts[k].blend ? 2.5f : 4.5f;
        const ImVec2 centre(xs[k], ys[k]);
        // Locked points are filled and the others are open rings.
        if (pts[k].locked)
            painter.disc(centre, radius, colour);
        painter.ring(centre, radius, ui::Stroke{1.5f, colour});
        if (tight)
            painter.text(ImVec2(xs[k], ys[k] - 8),
                         fmt::format("Rv {} m", i18n::fmt_decimal(r / 1000, 1)),
                         {.size = 10, .colour = c.error, .anchor = {0.5f, 1}});
        if (probe)
            probe->log(ui::ProbeEntry{fmt::format("profile-point-{}", k), xs[k] - radius,
                                      ys[k] - radius, 2 * radius, 2 * radius,
                                      g.point == k ? "selected" : "", mm_number(h), {}});
    }
    // 5. The run's length.
    painter.text(ImVec2(right, p.oy + 2), fmt::format("{} m", i18n::fmt_decimal(p.length / 1000, 2)),
                 {.size = 10, .colour = c.weak, .anchor = {1, 0}});

    if (probe)
        for (const auto &[layer, colours] : counts.layers)
            for (const auto &[colour, n] : colours)
                probe->painter[{layer, colour}] += n.shapes;

    // The pointer, after drawing.
    const ImGuiIO &io = ImGui::GetIO();
    const float threshold = io.MouseDragThreshold;
    const bool dragging = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, threshold);
    // A drag starts only once the pointer has passed ImGui's threshold, so a shaky click does not
    // move a point.
    if (dragging && !g.drag) {
        // The point is looked up where the button went down, because by now the pointer is at
        // least the threshold away from it.
        const ImVec2 press = io.MouseClickedPos[0];
        if (auto k = profile::hovered_point(prof, xs, ys, press.x, press.y)) {
            g.drag = std::pair{*k, pts[*k].z_mm};
            g.drag_axis = std::pair{p.bottom, p.top};
            g.point = *k;
        }
    }
    // Runs in the starting frame as well, so the point jumps to the snapped height under the
    // pointer at once. An invalid pointer position keeps the last height.
    if (g.drag && active && ImGui::IsMousePosValid())
        g.drag->second =
            profile::snap_height(p.height_at(io.MousePos.y), ctx.limits.height_step_mm);
    if (g.drag && !active) {
        g.drag_axis.reset();
        // The drag is taken out of the state before the command is applied, so the view no longer
        // holds a drag when the layout changes.
        const auto [k, z] = *std::exchange(g.drag, std::nullopt);
        if (auto command = profile::drag_release(ctx, k, z))
            (void)ed.apply(std::move(*command));
    } else if (deactivated && io.MouseDragMaxDistanceSqr[0] < threshold * threshold) {
        // A press that never left the threshold is a click: it selects the point under it, and a
        // click on empty plot clears the selection.
        g.point = hovered && ImGui::IsMousePosValid()
                      ? profile::hovered_point(prof, xs, ys, io.MousePos.x, io.MousePos.y)
                      : std::nullopt;
    }
}

// A number field on a height: no range, whole and tenth millimetres.
bool height_field(std::string_view key, double &value, float speed, float width) {
    ImGui::SetNextItemWidth(width);
    return ui::number_field(key, value, kNoLow, kNoHigh, speed, mm_number, " mm");
}

void vertical_separator() {
    ImGui::SameLine();
    // Without the SameLine on either side the separator and the next control would each begin a
    // new line.
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

} // namespace

void profile_controls(Editor &ed, const ProfileContext &ctx) {
    GradeView &g = ed.terrain_state().grade_view;
    const auto &pts = ctx.profile.points;
    const GradeColours c = grade_colours(ui::context().dark);
    {
        style::FontScope strong(style::Family::Semibold, style::kBody);
        ui::text("grade-run", run_label_text(ctx.run.label(ed.layout())));
    }
    ImGui::SameLine();
    ui::text("grade-steepest",
             i18n::tr("grade-steepest", {{"pct", i18n::fmt_decimal(ctx.steepest_pct, 1)}}),
             vec(grade_colour(c, ctx.limits, ctx.steepest_pct)));
    vertical_separator();

    // Start and End follow the layout except while the user works in them.
    if (std::isnan(g.start_z) || !g.ends_editing) {
        // Copied afresh in each frame without editing; a NaN start, too, is replaced here,
        // whatever the editing flag says.
        g.start_z = pts.front().z_mm;
        g.end_z = pts.back().z_mm;
    }
    // Last frame's flag is kept because this frame's overwrites it below; the two together show
    // the moment the user leaves the fields.
    const bool was_editing = g.ends_editing;
    ui::text("grade-start-label", i18n::tr("grade-start"));
    ImGui::SameLine();
    height_field("grade-start", g.start_z, 1.0f, 90);
    // Each active test must directly follow its own field, as it asks about the last item.
    bool editing = ImGui::IsItemActive();
    ImGui::SameLine();
    ui::text("grade-end-label", i18n::tr("grade-end"));
    ImGui::SameLine();
    height_field("grade-end", g.end_z, 1.0f, 90);
    editing = editing || ImGui::IsItemActive();
    g.ends_editing = editing;
    // The heights go out as one command when neither field is active any more. The typed values
    // are still there, because the refresh above saw the flag while it was set.
    if (was_editing && !editing)
        if (auto command = profile::set_ends(ctx, ed.terrain_state(), g.start_z, g.end_z))
            (void)ed.apply(std::move(*command));

    ImGui::SameLine();
    if (ui::button(i18n::tr("grade-smooth"), "grade-smooth", i18n::tr("grade-smooth-tip")))
        (void)ed.apply(profile::smooth(ctx, ed.terrain_state()));
    // The button would only repeat what an open problems window offers, so it hides meanwhile; a
    // click stores the results first and then opens that window.
    if (!ed.windows_state().problems_open) {
        ImGui::SameLine();
        if (ui::button(i18n::tr("prob-longest-train"), "prob-longest-train",
                       i18n::tr("prob-longest-train-tip"))) {
            ed.terrain_state().grade_results =
                sim::grade_check::run_all(ed.layout(), ed.core_state().trains, 0.5);
            open_window(ed, WindowId::Problems);
        }
    }

    // The selection is a bare index, and the profile may have fewer points by now, so it is
    // checked before use.
    if (!g.point || *g.point >= pts.size())
        return;
    const std::size_t k = *g.point;
    vertical_separator();
    ui::text("grade-node-label", i18n::tr("grade-node"));
    ImGui::SameLine();
    double z = pts[k].z_mm;
    // The field has no range of its own, so infinities and NaN are turned away here. The key is
    // per node and goes with the time, which lets a run of quick changes to one point merge while
    // another point's stay apart.
    if (height_field("grade-node", z, 0.5f, 90) && std::isfinite(z))
        (void)ed.apply_merging(profile::height_merge_key(pts[k].node),
                                profile::set_height(ctx, k, z), ed.desktop().seconds());
    ImGui::SameLine();
    bool locked = pts[k].locked;
    if (ui::checkbox(style::icon(0xE308), "grade-lock", locked, i18n::tr("grade-lock-tip")))
        (void)ed.apply(profile::lock(ctx, k, locked));
}

void profile_panel(Editor &ed) {
    // Without a context there is no run to show and the panel stays empty.
    std::optional<ProfileContext> ctx = profile::prepare(ed);
    if (!ctx)
        return;
    // The controls come first because the plot sizes itself to whatever room is left after them.
    profile_controls(ed, *ctx);
    plot(ed, *ctx);
}

void profile_canvas_marks(const Editor &ed, ui::Painter &painter) {
    const GradeView &g = ed.terrain_state().grade_view;
    // The marks belong to editing with a grade tool and to a chosen edge; in run mode the plan
    // stays free of them.
    if (ed.run_state().run_mode || !tool_spec(ed.canvas_state().tool).grades || !g.edge)
        return;
    const ImU32 accent = ImGui::ColorConvertFloat4ToU32(style::theme(ui::context().dark).accent);
    for (const std::optional<std::string> &place : {g.from, g.to}) {
        // An end may be unset or name a node the layout no longer has; such an end is skipped and
        // the other is still marked.
        const Node *n = place ? node_by_id(ed.layout(), *place) : nullptr;
        if (!n)
            continue;
        painter.ring(painter.to_screen(Vec2{n->pos.x, n->pos.y}), 9, ui::Stroke{2.5f, accent});
    }
}

} // namespace cv::gui
