/*
 * Chooses the open end that a dragged part or flex would join, by scoring each usable end against
 * the pointer and keeping the lowest score. For a part, the score can come from a trial placement
 * at that end, whose drawn paths are measured against the pointer; flex is tried as a straight
 * line out of the end. Everything works on a const editor, so trying ends does not edit the
 * layout.
 */
#include "app/canvas/track/attach.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/editor.hpp"
#include "app/canvas/view/picks.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::gui::tools {

// Both choosers ask this before scoring, so a hidden end cannot win however close it is.
bool end_usable(const Editor &ed, const EdgeEnd &end) {
    const std::optional<std::string> node = cv::end_node(ed.layout(), end);
    return node && !ed.canvas_state().hidden_nodes.contains(*node);
}

namespace {

// The near and along radii in mm at the view's zoom.
struct Reach {
    double near, along;
};
Reach reach_of(const CanvasState &app) {
    const double zoom = app.view.zoom > 0 ? double{app.view.zoom} : 1.0;
    // Screen radii shrink in plan terms as the view zooms in, but `along` has a floor in mm. At
    // zoom 2 they are 24 and 20 mm (8 raised to 20); at zoom 0.5 they are 96 and 32 mm.
    return {kNearPt / zoom, std::max(kAlongPt / zoom, kAlongMinMm)};
}

// Keeps the smallest score; a later end replaces the kept one only when
// strictly smaller.
struct Best {
    std::optional<EdgeEnd> end;
    double score = std::numeric_limits<double>::infinity();
    void offer(const EdgeEnd &e, double s) {
        if (std::isfinite(s) && (!end || s < score)) {
            end = e;
            score = s;
        }
    }
};

} // namespace

Result<Ghost> part_preview(const Editor &ed, std::string_view system, std::string_view part_no,
                           const std::optional<EdgeEnd> &end, const std::optional<Pose> &pose,
                           std::size_t port) {
    const tracklib::Library &lib = ed.edit_session().library();
    Result<edit::add_piece::PlacedPart> placed =
        end    ? edit::add_piece::fit_part_at_end(ed.layout(), lib, system, part_no, *end, port)
        : pose ? edit::add_piece::fit_part_at_pose(lib, system, part_no, *pose, 0, port)
               : Result<edit::add_piece::PlacedPart>(fail("nowhere"));
    if (!placed.ok())
        return placed.take_error();
    Ghost out;
    out.reserve(placed->roads.size());
    for (const tracklib::PlacedRoad &road : placed->roads) {
        std::vector<Vec2> line;
        line.reserve(road.poses.size());
        for (const Pose &p : road.poses)
            line.push_back(p.pos);
        out.push_back(std::move(line));
    }
    return out;
}

double ghost_distance(const Ghost &ghost, Vec2 p) {
    double best = std::numeric_limits<double>::infinity();
    for (const std::vector<Vec2> &line : ghost)
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            best = std::min(best, view::segment_distance(p, line[i], line[i + 1]));
    return best;
}

std::optional<EdgeEnd> attach_end_for_part(const Editor &ed, std::string_view system,
                                           std::string_view part_no, Vec2 p, std::size_t port) {
    const auto [near, along] = reach_of(ed.canvas_state());
    Best best;
    for (const OpenEnd &e : open_end_poses(ed.layout())) {
        if (!end_usable(ed, e.end))
            continue;
        const double d = Vec2::distance(p, e.pos);
        std::optional<double> score;
        // Half the distance, so that an end under the pointer competes with ghosts: 40 mm away
        // scores 20, and loses to another end whose ghost passes at 5 mm.
        if (d <= near)
            score = d / 2;
        // Independent of the test above: an end beyond this reach can still score by its half
        // distance when the view is zoomed out below 0.032, where the near radius exceeds 1500 mm.
        if (d < kPreviewReachMm) {
            Result<Ghost> ghost = part_preview(ed, system, part_no, e.end, std::nullopt, port);
            if (ghost.ok()) {
                const double j = ghost_distance(*ghost, p);
                // The ghost may only lower the end's score, never raise it. A part that does not
                // fit here leaves the half distance standing.
                if (j <= along && (!score || j <= *score))
                    score = j;
            }
        }
        if (score)
            best.offer(e.end, *score);
    }
    return best.end;
}

std::optional<EdgeEnd> attach_end_for_flex(const Editor &ed, Vec2 p, double length_mm) {
    const auto [near, along] = reach_of(ed.canvas_state());
    Best best;
    for (const OpenEnd &e : open_end_poses(ed.layout())) {
        if (!end_usable(ed, e.end))
            continue;
        const double d = Vec2::distance(p, e.pos);
        const double c = view::segment_distance(p, e.pos, e.pos + dir(e.heading) * length_mm);
        // Within the near radius the half distance is the score and the line is not consulted; the
        // line decides only for ends farther off.
        if (d <= near)
            best.offer(e.end, d / 2);
        else if (c <= along)
            best.offer(e.end, c);
    }
    return best.end;
}

} // namespace cv::gui::tools
