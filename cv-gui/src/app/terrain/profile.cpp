/*
 * Works out what the grade panel shows and which commands its input means, without applying any of
 * them. prepare reads the selected places from the grade view, clears those that no longer lead to
 * a run, and builds the context the command functions take. Dragged heights pass through
 * drag_release to set_height, which adds the context's refits. set_ends and smooth address either
 * the stretch between two places or the run of the selected edge.
 */
#include "app/terrain/profile.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui::profile {

namespace {

constexpr double kSameHeightMm = 1e-6;
constexpr float kHoverPx = 8;

bool shares_edge(const TrackRun &a, const TrackRun &b) {
    return std::any_of(a.steps.begin(), a.steps.end(),
                       [&](const RunStep &s) { return b.contains_edge(s.edge); });
}

} // namespace

std::optional<ProfileContext> prepare(Editor &ed) {
    GradeView &g = ed.terrain_state().grade_view;
    if (!g.edge)
        return std::nullopt;
    const Layout &l = ed.layout();
    std::optional<TrackRun> between;
    if (g.from && g.to)
        between = grade::path_between(l, *g.from, *g.to);
    // Also clears `to` when `from` is missing, so a half-picked stretch falls back to the run of
    // the edge.
    if (!between)
        g.to.reset();
    // Copies the stretch, so `run` can be moved into the context below while `between` stays
    // whole.
    std::optional<TrackRun> run = between ? between : grade::run_of_edge(l, *g.edge);
    if (!run || run->steps.empty()) {
        g.edge.reset();
        return std::nullopt;
    }
    ProfileContext c;
    c.run = std::move(*run);
    c.between = std::move(between);
    c.edge = *g.edge;
    // A full run needs one refit, named by its first edge, which exists because empty runs
    // returned above. A stretch may cross several runs, so each run sharing an edge with it gets
    // its own.
    if (!c.between) {
        c.refits.emplace_back(edit::Refit{c.run.steps.front().edge});
    } else {
        for (const TrackRun &r : grade::track_runs(l))
            if (!r.steps.empty() && shares_edge(r, c.run))
                c.refits.emplace_back(edit::Refit{r.steps.front().edge});
    }
    c.profile = grade::run_profile_blended(l, c.run);
    c.slopes = grade::fit_slopes(c.profile);
    c.limits = l.settings.limits();
    c.steepest_pct = grade::steepest_pct(l, c.run);
    return c;
}

double snap_height(double h_mm, double height_step_mm) {
    // A step of 5 mm still snaps to 1 mm. With a step of 0.5, 12.3 / 0.5 = 24.6 rounds to 25 and
    // gives 12.5.
    const double snap = std::min(height_step_mm, 1.0);
    if (!(snap > 0) || !std::isfinite(snap))
        return h_mm;
    return std::round(h_mm / snap) * snap;
}

edit::EditCommand set_height(const ProfileContext &ctx, std::size_t k, double z_mm) {
    edit::Batch b{i18n::tr("grade-set-height"), {}};
    b.commands.emplace_back(edit::SetHeights{{{ctx.profile.points.at(k).node, z_mm}}});
    // Refits follow the height in the batch, so they work from the new value.
    b.commands.insert(b.commands.end(), ctx.refits.begin(), ctx.refits.end());
    return edit::EditCommand(std::move(b));
}

std::optional<edit::EditCommand> drag_release(const ProfileContext &ctx, std::size_t k,
                                              double z_mm) {
    // The index test comes first because the subscript after it is unchecked. set_height uses
    // at(), which throws for a bad `k`.
    if (k >= ctx.profile.points.size() || !std::isfinite(z_mm) ||
        std::abs(z_mm - ctx.profile.points[k].z_mm) <= kSameHeightMm)
        return std::nullopt;
    return set_height(ctx, k, z_mm);
}

std::optional<edit::EditCommand> set_ends(const ProfileContext &ctx, const TerrainState &app,
                                          double start_z, double end_z) {
    const auto &pts = ctx.profile.points;
    if (pts.empty() || !std::isfinite(start_z) || !std::isfinite(end_z))
        return std::nullopt;
    // Both ends must be unchanged to send nothing; when one differs, both heights go into the
    // command.
    if (std::abs(start_z - pts.front().z_mm) <= kSameHeightMm &&
        std::abs(end_z - pts.back().z_mm) <= kSameHeightMm)
        return std::nullopt;
    // The places are read from the live view, not from the context, so they are tested again
    // before being dereferenced.
    if (ctx.in_between_mode() && app.grade_view.from && app.grade_view.to)
        return edit::EditCommand(
            edit::SetGradeBetween{*app.grade_view.from, *app.grade_view.to, start_z, end_z});
    return edit::EditCommand(edit::SetGrade{ctx.edge, start_z, end_z});
}

edit::EditCommand smooth(const ProfileContext &ctx, const TerrainState &app) {
    edit::Batch b{i18n::tr("grade-smooth"), {}};
    const auto &pts = ctx.profile.points;
    // A stretch is sent with its present end heights. Otherwise the grade goes to the edge's run
    // with both heights left unset.
    if (ctx.in_between_mode() && app.grade_view.from && app.grade_view.to && !pts.empty()) {
        b.commands.emplace_back(edit::SetGradeBetween{*app.grade_view.from, *app.grade_view.to,
                                                      pts.front().z_mm, pts.back().z_mm});
        return edit::EditCommand(std::move(b));
    }
    b.commands.emplace_back(edit::SetGrade{ctx.edge, std::nullopt, std::nullopt});
    return edit::EditCommand(std::move(b));
}

edit::EditCommand lock(const ProfileContext &ctx, std::size_t k, bool locked) {
    std::optional<double> tangent;
    // Unlocking sends no slope, and neither does a point beyond the fitted slopes.
    if (locked && k < ctx.slopes.size())
        tangent = ctx.slopes[k];
    return edit::EditCommand(edit::LockHeight{ctx.profile.points.at(k).node, locked, tangent});
}

std::string height_merge_key(std::string_view node) {
    // The node is part of the key, so edits of different points get different keys.
    return fmt::format("grade point {}", node);
}

std::optional<std::size_t> hovered_point(const grade::RunProfile &p, const std::vector<float> &xs,
                                         const std::vector<float> &ys, float px, float py) {
    std::optional<std::size_t> hit;
    // The shortest of the three lists sets the limit, so points without a screen position are left
    // out.
    const std::size_t n = std::min({p.points.size(), xs.size(), ys.size()});
    for (std::size_t k = 0; k < n; ++k) {
        if (p.points[k].blend)
            continue;
        const float dx = xs[k] - px, dy = ys[k] - py;
        // Compares squares, which saves the root: an offset of (5, 6) gives 61 <= 64 and hits, (6,
        // 6) gives 72 and misses.
        if (dx * dx + dy * dy <= kHoverPx * kHoverPx)
            hit = k;
    }
    return hit;
}

} // namespace cv::gui::profile
