/*
 * Hit-tests, snaps, draws, drags and reshapes boards and drawings on the plan, and turns the
 * results into edit commands for the editor to apply. `interact` is the entry for canvas input: a
 * drawing tool goes to `draw_interact`, a picking tool through `start_drag`, `update_drag` and
 * `commit_drag`, or to `select_click`. An unfinished drawing or drag lives in the plan objects
 * state, and the layout changes only when a command is applied. Shapes are named by kind and
 * index, so `outline_of` checks the reference before it is used.
 */
#include "app/plan_objects/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "app/core/editor.hpp"
#include "app/core/frame_input.hpp"
#include "app/modules/module_wizard.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/polygon.hpp"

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
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (const Vec2 &p : corners) {
        if (!std::isnan(p.x))
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        if (!std::isnan(p.y))
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An axis without a number keeps its infinite limits the wrong way round, so the comparison
    // fails and that axis alone becomes NaN.
    return Vec2{x0 <= x1 ? (x0 + x1) / 2 : nan, y0 <= y1 ? (y0 + y1) / 2 : nan};
}

} // namespace

// Null means that the kind is neither board nor drawing, or that the index is past the end;
// callers use this as their test for a stale reference. The pointer leads into the layout itself,
// so don't hold it across an applied edit.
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
        // The command carries a full copy of the board with only the outline replaced, so its
        // other fields go back as they were. The drawing branch below does the same.
        edit::UpdateBoard u{.index = shape.second, .board = l.boards[shape.second]};
        u.board.outline = std::move(outline);
        return edit::EditCommand(std::move(u));
    }
    edit::UpdateDrawing u{.index = shape.second, .drawing = l.drawings[shape.second]};
    u.drawing.points = std::move(outline);
    return edit::EditCommand(std::move(u));
}

// An edge counts as on the outline when the point at half its length lies inside, so track that
// merely crosses the border may stay behind. The edges found are then widened to whole pieces,
// because a piece must not be torn apart by moving some of its edges. The set makes the ids unique
// and sorted.
std::vector<std::string> pieces_on_outline(const Layout &l, std::span<const Vec2> outline) {
    std::set<std::string> ids;
    for (const Edge &e : l.edges)
        if (outline_contains(outline, e.pose_at(e.length_mm / 2).pos))
            ids.insert(e.id);
    const std::set<std::string> whole = edit::transform::expand_to_pieces(l, ids);
    return {whole.begin(), whole.end()};
}

// The shape's own module comes first, followed by the rest of the selected group if that module
// belongs to it. With A, B and C selected, a board of B gives B, A, C, while a board of D gives D
// alone. Drawings and boards without a module give an empty list, which callers read as "move the
// shape itself".
std::vector<std::string> moving_modules(const Editor &ed, const ShapeRef &shape) {
    const Board *b = board_of(ed.layout(), shape);
    if (!b || b->module.empty())
        return {};
    std::vector<std::string> out{b->module};
    const std::vector<std::string> group = selected_module_group(ed);
    if (std::find(group.begin(), group.end(), b->module) == group.end())
        return out;
    for (const std::string &m : group)
        if (m != b->module)
            out.push_back(m);
    return out;
}

// A lone shape turns about the middle of its bounding box, a module about its own centre, and a
// group about the common centre. This has to use the same module list as `turn_command`, or the
// pivot would not fit what turns.
std::optional<Vec2> turn_pivot(const Editor &ed, const ShapeRef &shape) {
    const std::vector<Vec2> *outline = outline_of(ed.layout(), shape);
    if (!outline)
        return std::nullopt;
    const std::vector<std::string> modules = moving_modules(ed, shape);
    if (modules.empty())
        return box_centre(*outline);
    return modules.size() > 1 ? modules_centre(ed, modules)
                              : module_centre(ed, modules.front());
}

std::optional<edit::EditCommand> turn_command(const Editor &ed, const ShapeRef &shape,
                                              double deg, std::optional<Vec2> pivot) {
    const Layout &l = ed.layout();
    const std::vector<Vec2> *outline = outline_of(l, shape);
    if (!outline)
        return std::nullopt;
    if (!pivot)
        pivot = turn_pivot(ed, shape);
    if (!pivot)
        return std::nullopt;
    const std::vector<std::string> modules = moving_modules(ed, shape);
    // Modules turn as a whole through their own command, so the outline is not rotated by hand
    // here.
    if (!modules.empty())
        return move_modules_command(modules, ModuleMove{.dx = 0, .dy = 0, .rot_deg = deg, .about = *pivot},
                                    i18n::tr("undo-turn-module"));
    const double a = deg * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    std::vector<Vec2> turned;
    turned.reserve(outline->size());
    for (const Vec2 &p : *outline) {
        // Each corner is rotated from the original outline around the pivot. With the pivot at (0,
        // 0) and 90 degrees, (10, 0) becomes (0, 10), which is clockwise on a plan whose y runs
        // down.
        const Vec2 d = p - *pivot;
        turned.push_back(Vec2{pivot->x + c * d.x - s * d.y, pivot->y + s * d.x + c * d.y});
    }
    // The track is looked up with the outline before the turn, since that is where it still lies.
    // A drawing carries no track, so its list stays empty.
    const std::vector<std::string> pieces =
        is_board(shape) ? pieces_on_outline(l, *outline) : std::vector<std::string>{};
    std::optional<edit::EditCommand> reshaped = update_command(l, shape, std::move(turned));
    if (pieces.empty())
        return reshaped;
    edit::Batch b{.name = i18n::tr("undo-turn-board"), .commands = {}};
    // `reshaped` holds a value here because the outline was found above. Board and track go into
    // one batch with the same pivot and angle, so they stay together and form a single command.
    b.commands.push_back(std::move(*reshaped));
    b.commands.emplace_back(
        edit::Rotate{.edges = pieces, .about = *pivot, .deg = deg, .strand = false});
    return edit::EditCommand(std::move(b));
}

namespace {

constexpr double kSnapPoints = 10;
constexpr double kSame = 1e-6; // mm

// The point of segment a-b nearest to p; a for a segment under 1e-9 mm.
Vec2 closest_on(Vec2 a, Vec2 b, Vec2 p) {
    // The projection of p is clamped to the segment. For a = (0, 0), b = (10, 0) and p = (13, 4),
    // t is 1.3, clamped to 1, and the result is b. The length test comes first because a zero
    // length would divide by zero.
    const Vec2 d = b - a;
    const double len2 = d.x * d.x + d.y * d.y;
    if (len2 < 1e-18)
        return a;
    const double t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2, 0.0, 1.0);
    return a + d * t;
}

// An open outline has one side fewer than corners, and a closed one adds the side back to the
// start: four corners give 3 or 4. Two corners give one side even when closed, since the way back
// would be the same segment again.
std::size_t edge_count(std::size_t corners, bool closed) {
    if (corners < 2)
        return 0;
    return closed && corners > 2 ? corners : corners - 1;
}

bool closed_of(const Layout &l, const ShapeRef &s) {
    return s.first == Selection::Kind::Board ||
           (s.second < l.drawings.size() && l.drawings[s.second].closed);
}

double shoelace(const std::vector<Vec2> &o) {
    double a = 0;
    // `j` trails `i` by one corner and starts at the last, which brings in the closing side. The
    // absolute value makes the result the same for either direction round the outline: a 10 by 5
    // rectangle gives 50. For an empty outline `j` wraps round, but the loop never runs.
    for (std::size_t i = 0, j = o.size() - 1; i < o.size(); j = i++)
        a += o[j].x * o[i].y - o[i].x * o[j].y;
    return std::abs(a) / 2;
}

// Drops selected track, the marked end and the module group before setting the shape, so the shape
// is the only thing selected afterwards. `start_drag` skips this call for a board in the group,
// which would otherwise be lost.
void select_shape(Editor &ed, const ShapeRef &s) {
    CanvasState &canvas = ed.canvas_state();
    canvas.selected_edges.clear();
    canvas.marked_end.reset();
    ed.modules_state().selected_modules.clear();
    canvas.selection = Selection{.kind = s.first, .id = {}, .index = s.second, .at = 0};
}

// The selection is a bare index and may outlast its shape, so it counts only while `outline_of`
// still finds something.
std::optional<ShapeRef> selected_shape(const Editor &ed) {
    const CanvasState &canvas = ed.canvas_state();
    if (canvas.selection.kind != Selection::Kind::Board &&
        canvas.selection.kind != Selection::Kind::Drawing)
        return std::nullopt;
    const ShapeRef s{canvas.selection.kind, canvas.selection.index};
    return outline_of(ed.layout(), s) ? std::optional<ShapeRef>(s) : std::nullopt;
}

Vec2 plan_of(const Editor &ed, const CanvasInput &in, Vec2 screen) {
    const CanvasState &canvas = ed.canvas_state();
    // Takes off the canvas origin, divides by the zoom and adds the pan. With origin 100, zoom 2
    // and pan 5, screen x 300 is plan x 105.
    return (screen - in.origin) * (1.0 / double{canvas.view.zoom}) + canvas.view.pan;
}

bool enter_pressed(const Editor &ed) {
    return std::any_of(ed.frame_input().keys.begin(), ed.frame_input().keys.end(),
                       [](const KeyPress &k) { return k.key == Key::Enter && !k.release; });
}

bool track_near(const Editor &ed, Vec2 p, double distance) {
    return ed.piece_at(p, distance).has_value();
}

// Returns true when the input was used up by drawing. Polygon and Line collect corners click by
// click in `draw_tool.points`; the other shapes are pulled open from `draw_start` to the release
// point. The preview is renewed on each call and vanishes when the pointer is off the canvas.
bool draw_interact(Editor &ed, const CanvasInput &in, double snap) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    std::optional<Vec2> hover;
    if (in.hovered)
        hover = snap_point(ed, plan_of(ed, in, in.pointer), snap, std::nullopt);
    objects.draw_tool.preview = hover;
    if (in.space)
        return false;
    std::vector<Vec2> &corners = objects.draw_tool.points;
    if (objects.draw_shape == DrawShape::Polygon || objects.draw_shape == DrawShape::Line) {
        // Enter finishes the outline only while no value is being typed. It closes a polygon of
        // three or more corners; with two corners the result stays open.
        if (enter_pressed(ed) && canvas.typed_value.empty() && corners.size() >= 2) {
            const bool closed = objects.draw_shape == DrawShape::Polygon && corners.size() > 2;
            add_drawn_shape(ed, std::exchange(corners, {}), closed);
            return true;
        }
        // Tested before the ordinary click below, so the second click of a double click ends the
        // outline without adding a corner. The result is open even for a polygon.
        if (in.clicked && in.clicks == 2 && corners.size() >= 2) {
            add_drawn_shape(ed, std::exchange(corners, {}), false);
            return true;
        }
        if (!in.any_click() || !hover)
            return false;
        // A polygon closes when the click lands within the snap distance of its first corner. The
        // first corner is not stored again, because the closed flag already supplies the last
        // side.
        if (objects.draw_shape == DrawShape::Polygon && corners.size() > 2 &&
            Vec2::distance(*hover, corners.front()) <= snap) {
            add_drawn_shape(ed, std::exchange(corners, {}), true);
            return true;
        }
        // A click on the corner just placed is used up without adding anything, which avoids a
        // side of no length.
        if (!corners.empty() && Vec2::distance(*hover, corners.back()) <= kSame)
            return true;
        corners.push_back(*hover);
        if (objects.draw_shape == DrawShape::Line && corners.size() == 2)
            add_drawn_shape(ed, std::exchange(corners, {}), false);
        return true;
    }
    if (in.drag_started && in.primary_down) {
        // The start is the place of the press, snapped, and not where the pointer is by the time
        // the drag is noticed.
        objects.draw_start = snap_screen_point(
            [&ed](Vec2 p, double d, const std::optional<ShapeRef> &ex) {
                return snap_point(ed, p, d, ex);
            },
            view::Mapping{
                .pan = canvas.view.pan,
                .zoom = canvas.view.zoom,
                .origin = {static_cast<float>(in.origin.x), static_cast<float>(in.origin.y)}},
            snap,
            view::ScreenPoint{static_cast<float>(in.press.x), static_cast<float>(in.press.y)});
        return true;
    }
    if (in.dragging && objects.draw_start)
        return true;
    if (in.drag_stopped && objects.draw_start) {
        // The start is cleared before anything else is decided, so a release off the plan or a
        // shape that is too small also ends this drawing.
        const Vec2 a = *std::exchange(objects.draw_start, std::nullopt);
        if (!hover) {
            // Let go over a panel: the shape would end where the user cannot see.
            ed.core_state().status = i18n::tr("draw-off-plan");
            return true;
        }
        const Vec2 b = *hover;
        if (objects.draw_shape == DrawShape::Rect) {
            // Both sides must exceed 1 mm, as the radius must below. A smaller drag adds nothing
            // but still counts as used.
            if (std::abs(b.x - a.x) > 1 && std::abs(b.y - a.y) > 1)
                add_drawn_shape(ed, rect_outline(a, b), true);
        } else if (const double r = Vec2::distance(a, b); r > 1) {
            std::vector<Vec2> circle;
            // A circle is a closed outline of 48 corners, 7.5 degrees apart. The last lies at
            // 352.5 degrees, and the closing side leads back to the first at 0.
            for (int i = 0; i < 48; ++i) {
                const double t = deg_to_rad(7.5 * i);
                circle.push_back(a + Vec2{r * std::cos(t), r * std::sin(t)});
            }
            add_drawn_shape(ed, std::move(circle), true);
        }
        return true;
    }
    return false;
}

bool start_drag(Editor &ed, Vec2 p, double snap) {
    const Layout &l = ed.layout();
    const std::optional<ShapeRef> selected = selected_shape(ed);
    ShapeDrag d;
    std::optional<ShapeRef> chosen;
    if (selected) {
        // The assignments inside the conditions leave at most one of `corner` and `side` set; both
        // empty means that the whole shape is dragged. Only the shape already selected offers its
        // corners and sides.
        if ((d.corner = corner_near(l, *selected, p, snap)))
            chosen = selected;
        else if ((d.side = edge_near(l, *selected, p, snap)))
            chosen = selected;
    }
    if (!chosen) {
        // Track within reach keeps the press from another shape's outline and from the inside of
        // the selected shape. An outline nearby is tried before the inside, so a shape lying on
        // the selected board can be grabbed by its edge.
        const bool on_track = track_near(ed, p, snap);
        if (const std::optional<ShapeRef> near = shape_edge_near(ed, p, snap)) {
            if (near == selected || !on_track)
                chosen = near;
        } else if (selected && !on_track && shape_at(ed, p) == selected) {
            chosen = selected;
        }
    }
    if (!chosen)
        return false;
    d.shape = *chosen;
    // `start` stays as it is for the whole drag while `current` is recomputed from it. Adding to
    // `current` instead would pile up the shifts and the snapping.
    d.start = d.current = *outline_of(l, *chosen);
    d.press = p;
    // A board of a module selected with others drags the whole group and
    // keeps the selection; any other shape becomes the selection.
    const Board *board = board_of(l, *chosen);
    const std::vector<std::string> group = selected_module_group(ed);
    const bool in_group = board && std::find(group.begin(), group.end(), board->module) != group.end();
    if (!in_group)
        select_shape(ed, *chosen);
    // Only a drag of the whole board takes modules along. A corner or side drag changes this one
    // outline and leaves `modules` empty.
    if (board && !board->module.empty() && !d.corner && !d.side) {
        d.modules = {board->module};
        for (const std::string &m : in_group ? group : std::vector<std::string>{})
            if (m != board->module)
                d.modules.push_back(m);
    }
    ed.plan_objects_state().shape_drag = std::move(d);
    return true;
}

void update_drag(Editor &ed, ShapeDrag &d, Vec2 q, double snap) {
    if (d.corner) {
        // The corner goes to the snapped pointer itself, not by the distance from the press. The
        // dragged shape is left out of the snapping, or its own old corners would hold it back.
        d.current = move_corner(d.start, *d.corner, snap_point(ed, q, snap, d.shape));
        return;
    }
    const SnapPoint snapper = [&ed](Vec2 p, double dist, const std::optional<ShapeRef> &ex) {
        return snap_point(ed, p, dist, ex);
    };
    if (d.side) {
        const std::size_t i = *d.side, j = (i + 1) % d.start.size();
        const Vec2 e = d.start[j] - d.start[i];
        const double len = std::max(std::hypot(e.x, e.y), 1e-9);
        // Unit normal of the side, so only the pointer's movement across the side counts. For a
        // side from (0, 0) to (10, 0) the normal is (0, 1), and a movement of (3, 4) gives an
        // offset of 4. The lower limit on the length prevents a division by zero.
        const Vec2 n{-e.y / len, e.x / len};
        double offset = n.x * (q.x - d.press.x) + n.y * (q.y - d.press.y);
        const std::vector<Vec2> ends{d.start[i], d.start[j]};
        if (const std::optional<double> c = snap_along(snapper, ends, n, offset, snap, d.shape, snap))
            offset += *c;
        d.current = move_edge(d.start, i, offset);
        return;
    }
    Vec2 shift = q - d.press;
    if (!d.modules.empty()) {
        const std::optional<edit::modules::ModuleSnap> s =
            modules::snap_group(ed, d.modules, shift);
        // The move is kept in the drag because `commit_drag` applies that same move to the
        // modules. The outline shown is computed from it, so the preview matches what is
        // committed, snapping and any turn included.
        d.module_move = s ? snap_move(*s) : shift_move(shift);
        for (std::size_t k = 0; k < d.start.size(); ++k)
            d.current[k] = moved_point(d.module_move, d.start[k]);
        return;
    }
    if (const std::optional<Vec2> c = snap_shifted(snapper, d.start, shift, snap, d.shape))
        shift = shift + *c;
    d.current = d.start;
    for (Vec2 &c : d.current)
        c = c + shift;
}

void commit_drag(Editor &ed, ShapeDrag d, bool alt) {
    if (!outline_changed(d.start, d.current))
        return;
    const Layout &l = ed.layout();
    const bool whole = !d.corner && !d.side;
    // Alt applies to whole-shape drags only: it moves the outline by itself and leaves the rest of
    // the module, the group and the track where they are.
    if (whole && !alt && !d.modules.empty()) {
        (void)ed.apply(
            move_modules_command(d.modules, d.module_move, i18n::tr("undo-move-module")));
        return;
    }
    std::vector<std::string> pieces;
    if (whole && !alt && d.shape.first == Selection::Kind::Board)
        pieces = pieces_on_outline(l, d.start);
    // Has to be read before the next statement moves `d.current` away. One corner is enough,
    // because a whole drag without modules shifts all corners alike, and `pieces` is filled for
    // whole drags only.
    const Vec2 shift = d.current.front() - d.start.front();
    std::optional<edit::EditCommand> c = whole ? update_command(l, d.shape, std::move(d.current))
                                               : reshape_command(l, d.shape, std::move(d.current));
    if (!c)
        return;
    if (pieces.empty()) {
        (void)ed.apply(std::move(*c));
        return;
    }
    edit::Batch b{.name = i18n::tr("undo-move-board"), .commands = {}};
    b.commands.push_back(std::move(*c));
    b.commands.emplace_back(
        edit::Move{.edges = pieces, .dx = shift.x, .dy = shift.y, .dz = 0, .strand = false});
    (void)ed.apply(edit::EditCommand(std::move(b)));
}

bool select_click(Editor &ed, const CanvasInput &in, Vec2 p, double snap) {
    if (const std::optional<ShapeRef> selected = selected_shape(ed);
        selected && in.clicks == 2) {
        // On the selected shape a double click removes the corner under it, or else adds one on
        // the side. The corner has to be tested first, since a point on a corner also lies on a
        // side. The click is used up even if the removal is refused.
        if (const std::optional<std::size_t> c = corner_near(ed.layout(), *selected, p, snap)) {
            (void)remove_corner(ed, *selected, *c);
            return true;
        }
        if (insert_corner(ed, *selected, p, snap))
            return true;
    }
    // From here on track wins: false leaves the click to the canvas.
    if (track_near(ed, p, snap))
        return false;
    // Shift adds the board's module to the group or takes it out. For a shape without a module, or
    // when the toggle returns false, the click goes on as an ordinary one.
    if (in.shift) {
        std::optional<ShapeRef> hit = shape_edge_near(ed, p, snap);
        if (!hit)
            hit = shape_at(ed, p);
        if (const Board *b = hit ? board_of(ed.layout(), *hit) : nullptr;
            b && !b->module.empty() && toggle_in_module_group(ed, b->module))
            return true;
    }
    const bool something = !ed.canvas_state().selected_edges.empty() ||
                           ed.canvas_state().selection.kind != Selection::Kind::None;
    // A click on an outline selects at once, whatever was selected before. A click inside a shape
    // selects only if nothing was selected; otherwise it just clears the selection, and the next
    // click inside can pick the shape.
    if (const std::optional<ShapeRef> near = shape_edge_near(ed, p, snap)) {
        select_shape(ed, *near);
        return true;
    }
    const std::optional<ShapeRef> inside = shape_at(ed, p);
    if (something || ed.canvas_state().marked_end) {
        // A click outside every shape stays the canvas's own, selection and
        // all: the track tools decide what it means there.
        if (!inside)
            return false;
        ed.clear_selection();
        ed.canvas_state().marked_end.reset();
        return true;
    }
    if (inside) {
        select_shape(ed, *inside);
        return true;
    }
    return false;
}

} // namespace

// Shapes on hidden or locked layers are left out, so the pointer neither hits them nor snaps to
// them. Boards come before drawings, which settles ties in the searches below. The outline
// pointers lead into the layout and hold only until the next edit.
std::vector<ShapeItem> editable_shapes(const Editor &ed) {
    const Layout &l = ed.layout();
    std::vector<ShapeItem> out;
    for (std::size_t i = 0; i < l.boards.size(); ++i) {
        const LevelKey k = board_level(l, i);
        if (!layer_hidden(l, k) && !layer_locked(l, k))
            out.push_back(ShapeItem{{Selection::Kind::Board, i}, &l.boards[i].outline, true});
    }
    for (std::size_t i = 0; i < l.drawings.size(); ++i) {
        const LevelKey k = drawing_level(l, i);
        if (!layer_hidden(l, k) && !layer_locked(l, k))
            out.push_back(ShapeItem{{Selection::Kind::Drawing, i}, &l.drawings[i].points, l.drawings[i].closed});
    }
    return out;
}

std::optional<ShapeRef> shape_at(const Editor &ed, Vec2 p) {
    std::optional<ShapeRef> best;
    double best_area = 0;
    for (const ShapeItem &it : editable_shapes(ed)) {
        if (!it.closed || !outline_contains(*it.outline, p))
            continue;
        const double area = shoelace(*it.outline);
        // The smallest closed shape around the point wins, so a 10 by 10 drawing on a 100 by 50
        // board can still be picked. With equal areas the first in the list stays.
        if (!best || area < best_area)
            best = it.ref, best_area = area;
    }
    return best;
}

std::optional<ShapeRef> shape_edge_near(const Editor &ed, Vec2 p, double distance) {
    std::optional<ShapeRef> best;
    double best_d = distance;
    for (const ShapeItem &it : editable_shapes(ed)) {
        const std::vector<Vec2> &o = *it.outline;
        const std::size_t n = edge_count(o.size(), it.closed);
        for (std::size_t k = 0; k < n; ++k) {
            const double d = Vec2::distance(closest_on(o[k], o[(k + 1) % o.size()], p), p);
            // A distance exactly at the limit still counts, while later sides must be strictly
            // nearer, so the first of two equally near ones is kept. The searches below follow the
            // same rule.
            if (d <= best_d && (!best || d < best_d))
                best = it.ref, best_d = d;
        }
    }
    return best;
}

std::optional<std::size_t> edge_near(const Layout &l, const ShapeRef &shape, Vec2 p,
                                     double distance) {
    const std::vector<Vec2> *o = outline_of(l, shape);
    if (!o)
        return std::nullopt;
    std::optional<std::size_t> best;
    double best_d = distance;
    const std::size_t n = edge_count(o->size(), closed_of(l, shape));
    for (std::size_t k = 0; k < n; ++k) {
        const Vec2 a = (*o)[k], b = (*o)[(k + 1) % o->size()];
        // A side of practically no length has no direction to move across, so it is never offered
        // for dragging or for a resize arrow.
        if (Vec2::distance(a, b) <= kSame)
            continue;
        const double d = Vec2::distance(closest_on(a, b, p), p);
        if (d <= best_d && (!best || d < best_d))
            best = k, best_d = d;
    }
    return best;
}

std::optional<std::size_t> corner_near(const Layout &l, const ShapeRef &shape, Vec2 p,
                                       double distance) {
    const std::vector<Vec2> *o = outline_of(l, shape);
    if (!o)
        return std::nullopt;
    std::optional<std::size_t> best;
    double best_d = distance;
    for (std::size_t k = 0; k < o->size(); ++k) {
        const double d = Vec2::distance((*o)[k], p);
        if (d <= best_d && (!best || d < best_d))
            best = k, best_d = d;
    }
    return best;
}

// Tries three stages and stops at the first that catches: corners, then points on sides, then
// alignment. A corner within reach therefore wins over a side that is nearer. With nothing in
// reach the point comes back unchanged.
Vec2 snap_point(const Editor &ed, Vec2 p, double distance,
                const std::optional<ShapeRef> &except) {
    const PlanObjectsState &objects = ed.plan_objects_state();
    std::vector<ShapeItem> items = editable_shapes(ed);
    std::erase_if(items, [&](const ShapeItem &it) { return except && it.ref == *except; });
    std::vector<Vec2> corners;
    for (const ShapeItem &it : items)
        corners.insert(corners.end(), it.outline->begin(), it.outline->end());
    // Corners already placed by the drawing tool take part too, so a polygon can meet its own
    // first corner and line up with the others.
    corners.insert(corners.end(), objects.draw_tool.points.begin(), objects.draw_tool.points.end());
    std::optional<Vec2> best;
    double best_d = distance;
    for (const Vec2 &c : corners)
        if (const double d = Vec2::distance(c, p); d <= best_d && (!best || d < best_d))
            best = c, best_d = d;
    if (best)
        return *best;
    best_d = distance;
    for (const ShapeItem &it : items) {
        const std::vector<Vec2> &o = *it.outline;
        const std::size_t n = edge_count(o.size(), it.closed);
        for (std::size_t k = 0; k < n; ++k) {
            const Vec2 q = closest_on(o[k], o[(k + 1) % o.size()], p);
            if (const double d = Vec2::distance(q, p); d <= best_d && (!best || d < best_d))
                best = q, best_d = d;
        }
    }
    if (best)
        return *best;
    // x and y are matched apart and may come from different corners. With a reach of 5, the point
    // (98, 52) and corners at (100, 0) and (0, 50) give (100, 50), provided no side was in reach.
    Vec2 out = p;
    std::optional<double> bx, by;
    double dx = distance, dy = distance;
    for (const Vec2 &c : corners) {
        if (const double d = std::abs(c.x - p.x); d <= dx && (!bx || d < dx))
            bx = c.x, dx = d;
        if (const double d = std::abs(c.y - p.y); d <= dy && (!by || d < dy))
            by = c.y, dy = d;
    }
    if (bx)
        out.x = *bx;
    if (by)
        out.y = *by;
    return out;
}

// In an axis-parallel rectangle the neighbours follow, so it stays a rectangle; in any other
// outline only the one corner moves. An index past the end returns the outline as it was.
std::vector<Vec2> move_corner(std::vector<Vec2> o, std::size_t index, Vec2 to) {
    if (index >= o.size())
        return o;
    bool rect = o.size() == 4;
    for (std::size_t i = 0; rect && i < 4; ++i) {
        const Vec2 a = o[i], b = o[(i + 1) % 4];
        rect = std::abs(a.x - b.x) <= kSame || std::abs(a.y - b.y) <= kSame;
    }
    if (!rect) {
        o[index] = to;
        return o;
    }
    // A copy, because the loop overwrites this corner while later ones are still compared with its
    // old place. Moving (10, 5) of the rectangle (0, 0), (10, 0), (10, 5), (0, 5) to (12, 8) gives
    // (0, 0), (12, 0), (12, 8), (0, 8).
    const Vec2 old = o[index];
    for (Vec2 &c : o) {
        const bool same_x = std::abs(c.x - old.x) <= kSame, same_y = std::abs(c.y - old.y) <= kSame;
        if (same_x)
            c.x = to.x;
        if (same_y)
            c.y = to.y;
    }
    return o;
}

std::vector<Vec2> move_edge(std::vector<Vec2> o, std::size_t index, double offset) {
    if (index >= o.size() || o.size() < 2)
        return o;
    const std::size_t next = (index + 1) % o.size();
    const Vec2 d = o[next] - o[index];
    const double len = std::max(std::hypot(d.x, d.y), 1e-9);
    // Shifts both ends along the normal, so the side keeps its direction and length while its
    // neighbours stretch. On the square (0, 0), (10, 0), (10, 10), (0, 10), side 0 with offset 3
    // moves to (0, 3), (10, 3): for corners in this order a positive offset goes inwards.
    const Vec2 n{-d.y / len * offset, d.x / len * offset};
    o[index] = o[index] + n;
    o[next] = o[next] + n;
    return o;
}

std::vector<Vec2> rect_outline(Vec2 a, Vec2 b) {
    // A NaN coordinate of `b` takes the value of `a`, which leaves the rectangle without extent on
    // that axis instead of spreading the NaN.
    if (std::isnan(b.x))
        b.x = a.x;
    if (std::isnan(b.y))
        b.y = a.y;
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// For a board in a module, the batch puts `FindPlates` behind the board's update, so that it works
// with the new outline. Moves that keep the form go through `update_command` or the module command
// instead.
std::optional<edit::EditCommand> reshape_command(const Layout &l, const ShapeRef &shape,
                                                 std::vector<Vec2> outline) {
    std::optional<edit::EditCommand> c = update_command(l, shape, std::move(outline));
    const Board *b = board_of(l, shape);
    if (!c || !b || b->module.empty())
        return c;
    edit::Batch batch{.name = i18n::tr("undo-reshape"), .commands = {}};
    batch.commands.push_back(std::move(*c));
    batch.commands.emplace_back(edit::FindPlates{.id = b->module});
    return edit::EditCommand(std::move(batch));
}

std::optional<edit::EditCommand> fields_command(const Editor &ed, const ShapeRef &shape,
                                                std::vector<Vec2> outline) {
    const Layout &l = ed.layout();
    const std::vector<Vec2> *o = outline_of(l, shape);
    const std::vector<std::string> modules = moving_modules(ed, shape);
    if (o && !modules.empty() && !o->empty() && o->size() == outline.size()) {
        // The fields give the corners in an order of their own: the shift
        // is that of the bounding boxes, and every corner must follow it.
        const auto box = [](std::span<const Vec2> points) {
            Vec2 lo = points.front(), hi = points.front();
            for (Vec2 p : points) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
            return std::pair{lo, hi};
        };
        const auto [lo, hi] = box(*o);
        const auto [to_lo, to_hi] = box(outline);
        // The shift between the smallest corners of both boxes. A rectangle set from x 0 to x 20
        // gives (20, 0), whichever corner either list starts with.
        const Vec2 shift = to_lo - lo;
        constexpr double kSame = 1e-6; // mm
        // Equal box sizes alone don't prove a plain shift: a mirrored L fills the same box. So
        // each old corner, once shifted, must also meet a new one; otherwise the change is treated
        // as a reshape of this board alone.
        const bool shifted = std::abs((to_hi.x - to_lo.x) - (hi.x - lo.x)) < kSame &&
                             std::abs((to_hi.y - to_lo.y) - (hi.y - lo.y)) < kSame &&
                             std::all_of(o->begin(), o->end(), [&](Vec2 c) {
                                 return std::any_of(outline.begin(), outline.end(), [&](Vec2 d) {
                                     return Vec2::distance(c + shift, d) < kSame;
                                 });
                             });
        if (shifted)
            return move_modules_command(modules, shift_move(shift), i18n::tr("undo-move-module"));
    }
    return reshape_command(l, shape, std::move(outline));
}

bool insert_corner(Editor &ed, const ShapeRef &shape, Vec2 p, double distance) {
    const Layout &l = ed.layout();
    const std::vector<Vec2> *o = outline_of(l, shape);
    if (!o)
        return false;
    std::optional<std::size_t> best;
    Vec2 at{};
    double best_d = distance;
    const std::size_t n = edge_count(o->size(), closed_of(l, shape));
    for (std::size_t k = 0; k < n; ++k) {
        const Vec2 q = closest_on((*o)[k], (*o)[(k + 1) % o->size()], p);
        if (const double d = Vec2::distance(q, p); d <= best_d && (!best || d < best_d))
            best = k, at = q, best_d = d;
    }
    if (!best)
        return false;
    std::vector<Vec2> changed = *o;
    // The new corner goes behind the start of its side. On the closing side of four corners, side
    // 3, that is index 4, the end of the list. It is the point on the side and not the pointer's
    // place, so the form doesn't change yet.
    changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(*best + 1), at);
    std::optional<edit::EditCommand> c = reshape_command(l, shape, std::move(changed));
    return c && ed.apply(std::move(*c)).ok();
}

bool remove_corner(Editor &ed, const ShapeRef &shape, std::size_t corner) {
    const Layout &l = ed.layout();
    const std::vector<Vec2> *o = outline_of(l, shape);
    if (!o)
        return false;
    // A closed shape keeps at least three corners and an open one two. At that limit, or for an
    // index past the end, the status line tells the user and nothing is applied.
    const std::size_t minimum = closed_of(l, shape) ? 3 : 2;
    if (corner >= o->size() || o->size() <= minimum) {
        ed.core_state().status = i18n::tr("shape-corner-last");
        return false;
    }
    std::vector<Vec2> changed = *o;
    changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(corner));
    std::optional<edit::EditCommand> c = reshape_command(l, shape, std::move(changed));
    return c && ed.apply(std::move(*c)).ok();
}

bool move_shape(Editor &ed, const ShapeRef &shape, double dx, double dy) {
    const Layout &l = ed.layout();
    const std::vector<Vec2> *o = outline_of(l, shape);
    if (!o)
        return false;
    const std::vector<std::string> modules = moving_modules(ed, shape);
    // A board in a module never moves alone here: its module goes along, with the selected group
    // if it belongs to one.
    if (!modules.empty())
        return ed
            .apply(
                move_modules_command(modules, shift_move({dx, dy}), i18n::tr("undo-move-module")))
            .ok();
    std::vector<Vec2> moved = *o;
    for (Vec2 &c : moved)
        c = c + Vec2{dx, dy};
    // As in `turn_command`, the track is looked up with the outline before the move, so it is the
    // track lying on the board now that goes along.
    const std::vector<std::string> pieces =
        is_board(shape) ? pieces_on_outline(l, *o) : std::vector<std::string>{};
    std::optional<edit::EditCommand> c = update_command(l, shape, std::move(moved));
    if (pieces.empty())
        return ed.apply(std::move(*c)).ok();
    edit::Batch b{.name = i18n::tr("undo-move-board"), .commands = {}};
    b.commands.push_back(std::move(*c));
    b.commands.emplace_back(edit::Move{.edges = pieces, .dx = dx, .dy = dy, .dz = 0, .strand = false});
    return ed.apply(edit::EditCommand(std::move(b))).ok();
}

void add_drawn_shape(Editor &ed, std::vector<Vec2> corners, bool closed) {
    PlanObjectsState &objects = ed.plan_objects_state();
    // The drawing state is cleared before the edit is tried, so a refused edit doesn't leave an
    // unfinished outline behind. `corners` is a parameter of its own and is not affected.
    objects.draw_tool.points.clear();
    objects.draw_start.reset();
    const Layout &l = ed.layout();
    const std::optional<LevelKey> level = ed.active_layer();
    const std::string layer = level ? level->layer : std::string();
    // A board needs a closed outline of three or more corners, the board option, and a tool other
    // than Line. Anything else becomes a drawing, even with the option on.
    const bool board = closed && corners.size() > 2 && objects.draw_as_board &&
                       objects.draw_shape != DrawShape::Line;
    // The new shape's index is the present size of its list, as it is added at the end. It has to
    // be taken before the edit, because `l` refers to the live layout and its size would have
    // grown by then.
    const ShapeRef made{board ? Selection::Kind::Board : Selection::Kind::Drawing,
                        board ? l.boards.size() : l.drawings.size()};
    bool done = false;
    if (board && objects.draw_as_module) {
        auto [id, n] = next_module_id(l);
        edit::AddModule m;
        m.id = id;
        m.name = i18n::tr("mod-default-name", {{"n", n}});
        edit::AddBoard b;
        b.outline = std::move(corners);
        b.layer = layer;
        b.module = id;
        edit::Batch batch{.name = i18n::tr("mod-new"), .commands = {}};
        batch.commands.emplace_back(std::move(m));
        batch.commands.emplace_back(std::move(b));
        // Comes last because it names the module and works on the board that the two commands
        // before it add. The id is moved only here, after the others have taken their copies.
        batch.commands.emplace_back(edit::FindPlates{.id = std::move(id)});
        done = ed.apply(edit::EditCommand(std::move(batch))).ok();
    } else if (board) {
        edit::AddBoard b;
        b.outline = std::move(corners);
        b.layer = layer;
        done = ed.apply(edit::EditCommand(std::move(b))).ok();
    } else {
        edit::AddDrawing d;
        d.points = std::move(corners);
        d.closed = closed;
        d.layer = layer;
        done = ed.apply(edit::EditCommand(std::move(d))).ok();
    }
    if (done)
        select_shape(ed, made);
}

bool delete_shape(Editor &ed, const ShapeRef &shape) {
    if (!outline_of(ed.layout(), shape))
        return false;
    const bool done =
        is_board(shape)
            ? ed.apply(edit::EditCommand(edit::RemoveBoard{.index = shape.second})).ok()
            : ed.apply(edit::EditCommand(edit::RemoveDrawing{.index = shape.second})).ok();
    // The index may name another shape once this one is gone, so the selection must not survive.
    // If the edit fails, the shape and the selection both stay.
    if (done)
        ed.clear_selection();
    return done;
}

std::vector<std::uint64_t> closed_drawings(const Layout &l) {
    std::vector<std::uint64_t> out;
    // Indices in ascending order of the closed drawings with three or more points, the same
    // condition under which `board_choice_enabled` lets a drawing become a board.
    for (std::size_t i = 0; i < l.drawings.size(); ++i)
        if (l.drawings[i].closed && l.drawings[i].points.size() >= 3)
            out.push_back(i);
    return out;
}

bool make_boards(Editor &ed) {
    std::vector<std::uint64_t> indices = closed_drawings(ed.layout());
    // With nothing to convert no command is applied, so no empty step arises.
    if (indices.empty())
        return false;
    return ed.apply(edit::EditCommand(edit::DrawingsToBoards{std::move(indices)})).ok();
}

bool interact(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    PlanObjectsState &objects = ed.plan_objects_state();
    const ToolSpec &spec = tool_spec(canvas.tool);
    // In run mode, or with a tool that neither draws nor picks, a drag under way is dropped
    // without being applied.
    if (ed.run_state().run_mode || (!spec.draws && !spec.picks)) {
        objects.shape_drag.reset();
        return false;
    }
    // The reach is fixed on the screen and so shrinks on the plan as the zoom grows: at zoom 2 it
    // is 5 mm. The lower limit on the zoom prevents a division by zero.
    const double snap = kSnapPoints / std::max(double{canvas.view.zoom}, 1e-6);
    if (spec.draws)
        return draw_interact(ed, in, snap);
    // Starts from the press point, because the pointer may already have left the corner or side
    // that was grabbed.
    if (in.drag_started && !in.space && (in.primary_down || in.primary_released))
        return start_drag(ed, plan_of(ed, in, in.press), snap);
    if (objects.shape_drag && in.dragging) {
        update_drag(ed, *objects.shape_drag, plan_of(ed, in, in.pointer), snap);
        return true;
    }
    if (objects.shape_drag && !in.dragging) {
        // The drag is taken out of the state before it is applied, so it ends even when the edit
        // is refused. What gets applied is the outline from the last `update_drag`; the release
        // itself doesn't move it again.
        commit_drag(ed, *std::exchange(objects.shape_drag, std::nullopt), in.alt);
        return true;
    }
    if (in.any_click())
        return select_click(ed, in, plan_of(ed, in, in.pointer), snap);
    return false;
}

} // namespace cv::gui::shapes
