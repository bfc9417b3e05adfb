/*
 * Turns a change to a board or drawing into an edit command and leaves the layout itself
 * untouched. `outline_of` is the gate: the builders return none where it finds no corners list.
 * `moving_modules` then decides the path in both `turn_pivot` and `turn_command`: several modules,
 * one module, or none, in which case the corners are rotated here and a board takes its track
 * along.
 */
#include "app/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "app/app.hpp"
#include "app/tools/gesture.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui::shapes {

namespace {

bool is_board(const ShapeRef &s) {
    return s.first == Selection::Kind::Board;
}

const Board *board_of(const Layout &l, const ShapeRef &s) {
    return is_board(s) && s.second < l.boards.size() ? &l.boards[s.second] : nullptr;
}

// Centre of the corners' bounding box, NaN coordinates left out; NaN for
// no finite corner.
Vec2 box_centre(std::span<const Vec2> corners) {
    // The bounds start inside out (+inf, -inf), so an axis without a usable coordinate still has
    // x0 > x1 at the end and yields NaN. The axes are independent: corners (10, 0) and (30, NaN)
    // give the centre (20, 0).
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (const Vec2 &p : corners) {
        if (!std::isnan(p.x))
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        if (!std::isnan(p.y))
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return Vec2{x0 <= x1 ? (x0 + x1) / 2 : nan, y0 <= y1 ? (y0 + y1) / 2 : nan};
}

} // namespace

const std::vector<Vec2> *outline_of(const Layout &l, const ShapeRef &shape) {
    if (shape.first == Selection::Kind::Board)
        return shape.second < l.boards.size() ? &l.boards[shape.second].outline : nullptr;
    if (shape.first == Selection::Kind::Drawing)
        return shape.second < l.drawings.size() ? &l.drawings[shape.second].points : nullptr;
    return nullptr;
}

std::optional<edit::EditCommand> update_command(const Layout &l, const ShapeRef &shape,
                                                std::vector<Vec2> outline) {
    if (!outline_of(l, shape))
        return std::nullopt;
    if (is_board(shape)) {
        // The whole board is copied because the command carries a complete one; the fields other
        // than the outline must go through unchanged.
        edit::UpdateBoard u{.index = shape.second, .board = l.boards[shape.second]};
        u.board.outline = std::move(outline);
        return edit::EditCommand(std::move(u));
    }
    edit::UpdateDrawing u{.index = shape.second, .drawing = l.drawings[shape.second]};
    u.drawing.points = std::move(outline);
    return edit::EditCommand(std::move(u));
}

std::vector<std::string> pieces_on_outline(const Layout &l, std::span<const Vec2> outline) {
    const std::vector<Vec2> corners(outline.begin(), outline.end());
    std::set<std::string> ids;
    for (const Edge &e : l.edges)
        if (tools::inside_outline(corners, e.pose_at(e.length_mm / 2).pos))
            ids.insert(e.id);
    const std::set<std::string> whole = edit::transform::expand_to_pieces(l, ids);
    return {whole.begin(), whole.end()};
}

std::vector<std::string> moving_modules(const App &app, const ShapeRef &shape) {
    const Board *b = board_of(app.layout(), shape);
    if (!b || b->module.empty())
        return {};
    // Callers tell the cases apart by the size of this list, and the board's own module is skipped
    // in the loop so that it is not counted twice when it is selected as well.
    std::vector<std::string> out{b->module};
    for (const std::string &m : app.selected_modules)
        if (m != b->module)
            out.push_back(m);
    return out;
}

std::optional<Vec2> turn_pivot(const App &app, const ShapeRef &shape) {
    const Layout &l = app.layout();
    const std::vector<Vec2> *outline = outline_of(l, shape);
    if (!outline)
        return std::nullopt;
    const std::vector<std::string> modules = moving_modules(app, shape);
    if (modules.empty())
        return box_centre(*outline);
    const std::set<std::string> wanted(modules.begin(), modules.end());
    std::vector<Vec2> corners;
    for (const Board &b : l.boards)
        if (wanted.contains(b.module))
            corners.insert(corners.end(), b.outline.begin(), b.outline.end());
    // Modules whose boards have no corners still get a pivot, the origin, which also keeps the
    // mean below from dividing by zero.
    if (corners.empty())
        return Vec2{};
    if (modules.size() > 1)
        return box_centre(corners);
    // A single module turns about the mean of its corners, which differs from the box centre when
    // corners are unevenly spread: (0,0), (10,0), (10,10), (0,10), (0,5) give (4, 5), not (5, 5).
    Vec2 sum{};
    for (const Vec2 &p : corners)
        sum = sum + p;
    return sum * (1.0 / static_cast<double>(corners.size()));
}

std::optional<edit::EditCommand> turn_command(const App &app, const ShapeRef &shape, double deg,
                                              std::optional<Vec2> pivot) {
    const Layout &l = app.layout();
    const std::vector<Vec2> *outline = outline_of(l, shape);
    if (!outline)
        return std::nullopt;
    if (!pivot)
        pivot = turn_pivot(app, shape);
    if (!pivot)
        return std::nullopt;
    const std::vector<std::string> modules = moving_modules(app, shape);
    // Several modules turn as one group about the shared pivot and keep their places relative to
    // each other; only the single module below is followed by `JoinPlates`, in the same batch.
    if (modules.size() > 1) {
        edit::Batch b{.name = i18n::tr("undo-turn-module"), .commands = {}};
        b.commands.emplace_back(
            edit::MoveModules{.ids = modules, .dx = 0, .dy = 0, .rot_deg = deg, .about = *pivot});
        return edit::EditCommand(std::move(b));
    }
    if (modules.size() == 1) {
        edit::Batch b{.name = i18n::tr("undo-turn-module"), .commands = {}};
        b.commands.emplace_back(edit::MoveModule{
            .id = modules.front(), .dx = 0, .dy = 0, .rot_deg = deg, .about = *pivot});
        b.commands.emplace_back(edit::JoinPlates{.id = modules.front()});
        return edit::EditCommand(std::move(b));
    }
    // The rotation takes +x towards +y for a positive angle: at 90 degrees an offset of (10, 0)
    // from the pivot becomes (0, 10).
    const double a = deg * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    std::vector<Vec2> turned;
    turned.reserve(outline->size());
    for (const Vec2 &p : *outline) {
        const Vec2 d = p - *pivot;
        turned.push_back(Vec2{pivot->x + c * d.x - s * d.y, pivot->y + s * d.x + c * d.y});
    }
    // The track is looked up with the outline as it was before the turn, since the edges still lie
    // there; the turned corners would pick other pieces.
    const std::vector<std::string> pieces =
        is_board(shape) ? pieces_on_outline(l, *outline) : std::vector<std::string>{};
    std::optional<edit::EditCommand> reshaped = update_command(l, shape, std::move(turned));
    if (pieces.empty())
        return reshaped;
    edit::Batch b{.name = i18n::tr("undo-turn-board"), .commands = {}};
    // `reshaped` holds a value here: `update_command` gives none only when `outline_of` does, and
    // that was ruled out at the top.
    b.commands.push_back(std::move(*reshaped));
    b.commands.emplace_back(
        edit::Rotate{.edges = pieces, .about = *pivot, .deg = deg, .strand = false});
    return edit::EditCommand(std::move(b));
}

} // namespace cv::gui::shapes
