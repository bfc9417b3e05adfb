/*
 * Finds, moves, measures and stretches access hatches, and handles the Select tool's pointer for
 * them one frame at a time. A click selects a hatch; a drag begun on the selected one is kept in
 * the plan objects state as an id, a start and a current point. While it lasts the layout stays as
 * it was and as_drawn adds the offset to what is shown. The release turns the offset into a single
 * PlaceHatch edit.
 */
#include "app/plan_objects/hatches.hpp"

#include <algorithm>
#include <cmath>

#include "app/canvas/tools/gesture.hpp"
#include "app/core/editor.hpp"
#include "app/plan_objects/buildings.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/polygon.hpp"

namespace cv::gui::hatches {

std::optional<std::string> hatch_at(const Editor &ed, double x, double y) {
    const auto &list = ed.layout().hatches;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (outline_contains(it->outline, Vec2{x, y}))
            return it->id;
    return std::nullopt;
}

Hatch moved(const Hatch &h, double dx, double dy) {
    Hatch m = h;
    for (Vec2 &p : m.outline)
        p = Vec2{p.x + dx, p.y + dy};
    return m;
}

Hatch as_drawn(const Editor &ed, const Hatch &h) {
    const PlanObjectsState &objects = ed.plan_objects_state();
    if (!objects.hatch_drag || objects.hatch_drag->id != h.id)
        return h;
    const HatchDrag &d = *objects.hatch_drag;
    return moved(h, d.current.x - d.start.x, d.current.y - d.start.y);
}

Box bounds(const std::vector<Vec2> &outline) {
    // front() needs at least one point; an empty outline gives a zero box at the origin.
    if (outline.empty())
        return {};
    Vec2 lo = outline.front(), hi = outline.front();
    for (const Vec2 &p : outline) {
        lo = Vec2{std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = Vec2{std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo, hi.x - lo.x, hi.y - lo.y};
}

std::vector<Vec2> resized(const std::vector<Vec2> &outline, double width, double height) {
    const Box box = bounds(outline);
    // A box from x = 10 to 30 resized to a width of 40 gives kx = 2, so a point at 25 goes to 10 +
    // 15 * 2 = 40. On a flat axis the floor avoids a division by zero, and the points stay put
    // there because their distance from the corner is 0.
    const double kx = width / std::max(box.width, 1e-6);
    const double ky = height / std::max(box.height, 1e-6);
    std::vector<Vec2> out;
    out.reserve(outline.size());
    for (const Vec2 &p : outline)
        out.push_back(Vec2{box.min.x + (p.x - box.min.x) * kx, box.min.y + (p.y - box.min.y) * ky});
    return out;
}

std::vector<std::pair<double, double>> dashes(double length) {
    // The edge is cut into n equal parts of at most 6 and every second one is drawn. A length of
    // 20 gives n = 4 and the dashes [0, 0.25] and [0.5, 0.75]. A length of 0 still gives one part,
    // so count is never 0.
    const auto n = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(length / 6)));
    std::vector<std::pair<double, double>> out;
    const double count = static_cast<double>(n);
    for (std::size_t j = 0; j < n; j += 2)
        out.emplace_back(static_cast<double>(j) / count,
                         std::min(static_cast<double>(j + 1) / count, 1.0));
    return out;
}

} // namespace cv::gui::hatches

namespace cv::gui {

namespace {

// Screen points: track this near the pointer takes the click first.
constexpr double kTrackFirstPoints = 10;
// A drag no longer than this leaves the hatch where it is and makes no edit.
constexpr double kTiny = 1e-6; // mm

// The pointer leads into the layout's own list, so it must not be used after an edit changes that
// list.
const Hatch *hatch_by_id(const Layout &l, std::string_view id) {
    auto it = std::find_if(l.hatches.begin(), l.hatches.end(),
                           [&](const Hatch &h) { return h.id == id; });
    return it == l.hatches.end() ? nullptr : &*it;
}

// The access hatch under the point, the last first.
std::optional<std::string> hatch_under(const Layout &l, Vec2 p) {
    for (auto it = l.hatches.rbegin(); it != l.hatches.rend(); ++it)
        if (outline_contains(it->outline, p))
            return it->id;
    return std::nullopt;
}

} // namespace

namespace hatches {

bool hatch_canvas(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    if (!tool_spec(canvas.tool).picks || ed.run_state().run_mode)
        return false;
    if (canvas.selection.kind == Selection::Kind::Hatch && in.keys && in.delete_pressed) {
        (void)ed.apply(edit::EditCommand(edit::RemoveHatch{canvas.selection.id}));
        canvas.selection = Selection{};
        return true;
    }
    // A short drag can start and end within one frame, so a button just released counts as well.
    // The start is taken at the press, as the pointer may have moved on by the time the drag is
    // recognised.
    if (in.drag_started && !in.space && (in.primary_down || in.primary_released)) {
        const Vec2 p = tools::plan_point(canvas, in, in.press);
        const std::optional<std::string> h = hatch_under(ed.layout(), p);
        // Only a hatch that is already selected can be dragged; otherwise the drag is left to
        // whoever handles the input next.
        if (!h || !(canvas.selection.kind == Selection::Kind::Hatch && canvas.selection.id == *h))
            return false;
        objects.hatch_drag = HatchDrag{.id = *h, .start = p, .current = p};
        return true;
    }
    if (in.dragging && objects.hatch_drag) {
        objects.hatch_drag->current = tools::plan_point(canvas, in, in.pointer);
        return true;
    }
    if (in.drag_stopped && objects.hatch_drag) {
        // The drag is taken out of the state first, so it is over whether or not an edit follows.
        // The hatch is then looked up by id again, as it may no longer be in the layout.
        const HatchDrag d = *std::exchange(objects.hatch_drag, std::nullopt);
        const Hatch *found = hatch_by_id(ed.layout(), d.id);
        if (found && Vec2::distance(d.start, d.current) > kTiny) {
            Hatch moved = *found;
            const Vec2 by = d.current - d.start;
            for (Vec2 &q : moved.outline)
                q = q + by;
            (void)ed.apply(edit::EditCommand(edit::PlaceHatch{std::move(moved)}));
        }
        return true;
    }
    if (in.any_click()) {
        const Vec2 p = tools::plan_point(canvas, in, in.pointer);
        // Dividing by the zoom keeps the reach constant on screen: at a zoom of 2, 10 points are 5
        // mm on the plan. Track and buildings win over a hatch beneath them.
        if (tools::track_within(ed, p, kTrackFirstPoints / double{canvas.view.zoom}) ||
            buildings::building_at(ed, p))
            return false;
        if (std::optional<std::string> h = hatch_under(ed.layout(), p)) {
            canvas.selection = Selection{.kind = Selection::Kind::Hatch, .id = *h, .index = 0};
            canvas.selected_edges.clear();
            canvas.marked_end.reset();
            return true;
        }
    }
    return false;
}

} // namespace hatches

} // namespace cv::gui
