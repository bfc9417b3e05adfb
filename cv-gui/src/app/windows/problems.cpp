/*
 * Turns findings and grade results into row texts, edits of the ignored list, and moves of the
 * plan's view. Choosing a row runs in two steps: `go_to` or `go_to_run` looks the object up in the
 * layout and fills a `GoTo`, then the canvas overload copies the parts that were filled. Ignoring
 * and showing again build a changed copy of the settings and hand it to the editor as one command.
 */
#include "app/windows/problems.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/editor.hpp"
#include "app/core/texts.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/findings.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/runs.hpp"

namespace cv::gui::problems {

std::string grade_result_text(const sim::GradeRun &g, double scale) {
    // Model mm/s to prototype km/h: 200 mm/s at scale 87 is 17400 mm/s, or 17.4 m/s, shown as 63.
    const auto km_h = [scale](double mm_s) { return i18n::fmt_decimal(mm_s * scale * 3.6 / 1000.0, 0); };
    const std::string run = run_label_text(g.run), length = i18n::fmt_decimal(g.train_length_mm, 0),
                      grade = i18n::fmt_decimal(g.grade_pct, 1);
    if (g.stalled_at_mm)
        return i18n::tr("prob-grade-stalls", {{"run", run},
                                              {"len", length},
                                              {"m", i18n::fmt_decimal(*g.stalled_at_mm / 1000.0, 1)},
                                              {"g", grade}});
    return i18n::tr("prob-grade-climbs", {{"run", run},
                                          {"len", length},
                                          {"g", grade},
                                          {"from", km_h(g.entry_speed_mm_s)},
                                          {"to", km_h(g.min_speed_mm_s)}});
}

// The rows are pointers, not copies, so the findings they point at must outlive the list.
std::vector<const Issue *> listed(const std::vector<Issue> &issues) { return edit::problems_of(issues); }

LayoutSettings with_ignored(const LayoutSettings &settings, const Issue &issue) {
    LayoutSettings s = settings;
    s.ignored_issues.push_back(IgnoredIssue{issue.object, issue.message, ""});
    return s;
}

std::string row_text(const Issue &issue, bool developer) {
    std::string text = issue_text(issue.key, issue.args, issue.message);
    return developer ? fmt::format("{}: {}", issue.object, text) : text;
}

// The point is taken as given, even when the object is gone from the layout; the id is then tried
// as an edge, a turnout and a node, and the first match decides.
GoTo go_to(const Layout &layout, const std::string &object, const std::optional<Vec3> &at) {
    GoTo g;
    if (at)
        g.centre = Vec2{at->x, at->y};
    if (edge_by_id(layout, object))
        g.pieces = edit::transform::expand_to_pieces(layout, {object});
    else if (turnout_by_id(layout, object))
        g.selection = Selection{.kind = Selection::Kind::Turnout, .id = object};
    else if (node_by_id(layout, object)) {
        // A point of a height profile: the runs that meet there.
        std::set<std::string> ids;
        for (const TrackRun &run : grade::track_runs(layout))
            if (std::find(run.nodes.begin(), run.nodes.end(), object) != run.nodes.end())
                for (const RunStep &s : run.steps)
                    ids.insert(s.edge);
        // Without a run the pieces stay unset: an empty set would clear the canvas's selected
        // edges.
        if (!ids.empty())
            g.pieces = std::move(ids);
    }
    return g;
}

GoTo go_to_run(const Layout &layout, const std::string &edge) {
    GoTo g;
    const Edge *e = edge_by_id(layout, edge);
    // For an edge that is gone the empty result leaves the canvas as it was.
    if (!e)
        return g;
    const Vec3 mid = e->point_3d_at(e->length_mm / 2);
    g.centre = Vec2{mid.x, mid.y};
    if (auto run = grade::run_of_edge(layout, edge)) {
        std::set<std::string> ids;
        for (const RunStep &s : run->steps)
            ids.insert(s.edge);
        g.pieces = std::move(ids);
    }
    return g;
}

void close_panel(WindowsState &windows) {
    windows.problems_open = false;
}

namespace {

// Fills the settings part of the command whole, so the caller passes a full copy with its change
// made, never just the changed field.
edit::EditCommand settings_command(LayoutSettings settings) {
    edit::SetSettings cmd;
    static_cast<LayoutSettings &>(cmd) = std::move(settings);
    return edit::EditCommand(std::move(cmd));
}

} // namespace

void ignore_issue(Editor &ed, const Issue &issue) {
    if (!can_ignore(issue))
        return;
    (void)ed.apply(settings_command(with_ignored(ed.layout().settings, issue)));
}

void unignore_issues(Editor &ed) {
    LayoutSettings s = ed.layout().settings;
    s.ignored_issues.clear();
    (void)ed.apply(settings_command(std::move(s)));
}

void run_longest_train(Editor &ed) {
    TerrainState &terrain = ed.terrain_state();
    // Each run replaces the earlier results; the status line is left alone when there are some.
    terrain.grade_results =
        sim::grade_check::run_all(ed.layout(), ed.core_state().trains, 0.5);
    if (terrain.grade_results.empty())
        ed.core_state().status = i18n::tr("prob-no-grades");
}

// An unset part leaves that part of the canvas untouched.
void go_to(CanvasState &canvas, const GoTo &target) {
    if (target.centre)
        canvas.centre_on = target.centre;
    if (target.pieces)
        canvas.selected_edges = *target.pieces;
    if (target.selection)
        canvas.selection = *target.selection;
}

} // namespace cv::gui::problems
