// A module as a layout of its own: extracted for export or the clipboard,
// imported into another plan under an id of its own; and clearing what
// stands on a module.
#include "cv/edit/modules.hpp"
#include "ops/transform.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "cv/base/unicode_case.hpp"
#include "cv/base/utf8.hpp"
#include "cv/layout/file/size_checks.hpp"
#include "unicode_text.hpp"

namespace cv::edit::modules {

namespace {

// Every index in `at` must be below `from.size()`. The copies are appended in the order of `at`,
// so ascending indices keep the layout's own order.
template <class T> void copy_at(const std::vector<T> &from, const std::vector<std::size_t> &at, std::vector<T> &to) {
    for (std::size_t i : at)
        to.push_back(from[i]);
}

// Erases from the back so that the indices still to come stay right: for {1, 3} item 3 goes first
// and item 1 has not moved. This needs `at` in ascending order without duplicates, which is how
// `objects_of_module` builds its lists.
template <class T> void erase_at(std::vector<T> &v, const std::vector<std::size_t> &at) {
    for (auto i = at.rbegin(); i != at.rend(); ++i)
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(*i));
}

// The last grid point lies nx - 1 cells from the origin, not nx: with origin 0, 3 points and cells
// of 100 mm the grid reaches 200. A box that ends exactly on the last point is covered. Both nx
// and ny must be at least 1, as the subtraction is unsigned.
bool grid_covers(const Sculpt &g, const Box &box) {
    const double lx = g.origin.x + static_cast<double>(g.nx - 1) * g.cell_mm;
    const double ly = g.origin.y + static_cast<double>(g.ny - 1) * g.cell_mm;
    return !(box.min.x < g.origin.x || box.min.y < g.origin.y || box.max.x > lx || box.max.y > ly);
}

void shift_all(std::vector<Vec2> &pts, Vec2 d) {
    for (Vec2 &p : pts)
        p = p + d;
}

} // namespace

// Builds the new layout by copying and leaves `l` untouched. It fails for an unknown id or when
// the ground grid cut for the boards would be too large; a module without boards still gives a
// layout that holds just its entry and name.
Result<Layout> extract_module(const Layout &l, std::string_view id) {
    auto mod = std::find_if(l.modules.begin(), l.modules.end(), [&](const Module &m) { return m.id == id; });
    if (mod == l.modules.end())
        return fail("no such module");
    // The ids are already widened to whole pieces, so an edge that lies off the boards is here too
    // when another edge of its piece has its middle on them.
    const std::set<std::string> pieces = module_pieces(l, id);
    Layout out;
    out.format_version = 1;
    out.name = mod->name;
    out.settings.systems = l.settings.systems;

    // Both end nodes of each copied edge are collected, even one that lies beyond the boards, so
    // that no copied edge names a node the new layout lacks.
    std::set<std::string> nodes;
    for (const Edge &e : l.edges)
        if (pieces.contains(e.id)) {
            out.edges.push_back(e);
            nodes.insert(e.a);
            nodes.insert(e.b);
        }
    for (const Node &n : l.nodes)
        if (nodes.contains(n.id))
            out.nodes.push_back(n);
    for (const Turnout &t : l.turnouts) {
        // One leg outside the module drops the whole turnout, since a leg must not name an edge
        // that was not copied. The leg edges that were copied stay as plain track.
        if (!std::all_of(t.legs.begin(), t.legs.end(), [&](const Leg &g) { return pieces.contains(g.end.edge); }))
            continue;
        Turnout c = t;
        // The toe edge may be left behind without losing the turnout; the link is cleared so that
        // it does not point at a missing edge.
        if (c.toe && !pieces.contains(c.toe->edge))
            c.toe.reset();
        out.turnouts.push_back(std::move(c));
    }
    for (const TrackEnd &t : l.track_ends)
        if (nodes.contains(t.node))
            out.track_ends.push_back(t);
    // Cutting track at the module's border leaves loose nodes. With track A-B-C of which only A-B
    // is copied, B is used once, has no end and no turnout, and so gets an end without a buffer.
    // Nodes used twice are joints between edges and need none. The turnouts must be copied before
    // this test.
    for (const std::string &n : nodes) {
        std::size_t uses = 0;
        for (const Edge &e : out.edges)
            if (e.a == n || e.b == n)
                ++uses;
        const bool has_end = std::any_of(out.track_ends.begin(), out.track_ends.end(),
                                         [&](const TrackEnd &t) { return t.node == n; });
        const bool turnout = std::any_of(out.turnouts.begin(), out.turnouts.end(),
                                         [&](const Turnout &t) { return t.node == n; });
        if (uses == 1 && !has_end && !turnout)
            out.track_ends.push_back(TrackEnd{n, false});
    }
    // Puts the copied ends and those just added into one order by node id, whatever order the
    // layout listed them in.
    std::stable_sort(out.track_ends.begin(), out.track_ends.end(),
                     [](const TrackEnd &a, const TrackEnd &b) { return a.node < b.node; });

    for (std::size_t b : boards_of_module(l, id))
        out.boards.push_back(l.boards[b]);
    // The entry keeps its id and its plates' plan coordinates; `import_module` reads it back as
    // the first module and does the renaming and moving.
    out.modules.push_back(*mod);
    const ModuleObjects lists = objects_of_module(l, id);
    copy_at(l.buildings, lists.of(ObjectKind::buildings), out.buildings);
    copy_at(l.drawings, lists.of(ObjectKind::drawings), out.drawings);

    // The terrain is built apart and handed over only if something ends up in it, so a module on
    // bare boards gives a layout with no terrain at all.
    if (l.terrain) {
        const Terrain &g = *l.terrain;
        Terrain t;
        t.cell_mm = g.cell_mm;
        t.pier_interval_mm = g.pier_interval_mm;
        t.skin = g.skin;
        t.portal_style = g.portal_style;
        copy_at(g.contours, lists.of(ObjectKind::contours), t.contours);
        copy_at(g.points, lists.of(ObjectKind::points), t.points);
        copy_at(g.walls, lists.of(ObjectKind::walls), t.walls);
        copy_at(g.waters, lists.of(ObjectKind::waters), t.waters);
        copy_at(g.forests, lists.of(ObjectKind::forests), t.forests);
        copy_at(g.trees, lists.of(ObjectKind::trees), t.trees);
        copy_at(g.roads, lists.of(ObjectKind::roads), t.roads);
        copy_at(g.squares, lists.of(ObjectKind::squares), t.squares);
        copy_at(g.covers, lists.of(ObjectKind::covers), t.covers);
        copy_at(g.profiles, lists.of(ObjectKind::profiles), t.profiles);
        const std::vector<std::vector<Vec2>> outlines = module_outlines(l, id);
        // The heights are read only when they match the grid's size; otherwise the module goes out
        // without sculpted ground, and this is no error.
        if (g.sculpt && sculpt_node_count(*g.sculpt).ok())
            if (auto box = outline_bounds(outlines)) {
                // The boards' size comes from outside: a grid as fine as the
                // layout's over boards that large may pass the ground grid's limit.
                auto size = ground_grid_size(Bounds2{box->min, box->max}, g.sculpt->cell_mm);
                if (!size.ok())
                    return fail(fmt::format("module {}: {}", id, size.error()));
                // The cut grid starts at the corner of the boards' box, so its points seldom fall
                // on those of the layout's grid. At least 2 points each way leave one full cell
                // even for very small boards.
                auto cut = Sculpt::create(box->min, g.sculpt->cell_mm, std::max<std::size_t>(size->nx, 2),
                                          std::max<std::size_t>(size->ny, 2));
                if (!cut)
                    return fail(fmt::format("module {}: the cut ground grid is too large", id));
                bool any = false;
                // Each height is sampled from the layout's ground at the new point's place, then
                // stored in tenths. Points off the boards are not visited, so ground beside the
                // module does not come along.
                each_point_on(*cut, *box, outlines, [&](std::size_t i, std::size_t j, Vec2 p) {
                    std::int32_t v = height_tenths(g.sculpt->offset_at(p));
                    cut->tenths[i + j * cut->nx] = v;
                    any = any || v != 0;
                });
                // A grid with no height other than zero says nothing and is dropped, so flat
                // ground does not count as terrain below.
                if (any)
                    t.sculpt = std::move(*cut);
            }
        const bool items = !t.contours.empty() || !t.points.empty() || !t.walls.empty() || !t.waters.empty() ||
                           !t.forests.empty() || !t.trees.empty() || !t.roads.empty() || !t.squares.empty() ||
                           !t.covers.empty() || !t.profiles.empty();
        if (items || t.sculpt)
            out.terrain = std::move(t);
    }
    return out;
}

// Clears objects and sculpted heights but leaves track, boards and the module's entry. The count
// returned covers the listed objects alone; heights set back to zero are not in it.
std::size_t remove_on_module(Layout &l, std::string_view id) {
    // The indices are taken once, before anything is erased. They stay right because each list is
    // erased from its own vector and no vector twice.
    const ModuleObjects lists = objects_of_module(l, id);
    const std::vector<std::vector<Vec2>> outlines = module_outlines(l, id);
    if (l.terrain) {
        Terrain &t = *l.terrain;
        erase_at(t.contours, lists.of(ObjectKind::contours));
        erase_at(t.points, lists.of(ObjectKind::points));
        erase_at(t.walls, lists.of(ObjectKind::walls));
        erase_at(t.waters, lists.of(ObjectKind::waters));
        erase_at(t.forests, lists.of(ObjectKind::forests));
        erase_at(t.trees, lists.of(ObjectKind::trees));
        erase_at(t.roads, lists.of(ObjectKind::roads));
        erase_at(t.squares, lists.of(ObjectKind::squares));
        erase_at(t.covers, lists.of(ObjectKind::covers));
        erase_at(t.profiles, lists.of(ObjectKind::profiles));
        if (t.sculpt && sculpt_node_count(*t.sculpt).ok())
            if (auto box = outline_bounds(outlines)) {
                Sculpt &g = *t.sculpt;
                // Only the points on the boards go back to zero; the grid keeps its size and
                // origin, and the ground around the module its heights.
                each_point_on(g, *box, outlines,
                              [&](std::size_t i, std::size_t j, Vec2) { g.tenths[i + j * g.nx] = 0; });
            }
    }
    erase_at(l.buildings, lists.of(ObjectKind::buildings));
    erase_at(l.drawings, lists.of(ObjectKind::drawings));
    return lists.total();
}

// Lower-cases the name, turns each character that is no letter or digit into a dash and trims the
// dashes at both ends. Dashes inside are not merged: "Old Mill (2)" becomes "old-mill--2". A name
// with nothing usable in it, such as "!!!", gives "module".
std::string module_id_base(std::string_view name) {
    const std::string lower = lower_unicode(name);
    std::string s;
    for (std::size_t i = 0; i < lower.size();) {
        utf8::Decoded d = utf8::decode(lower, i);
        // A byte that does not decode counts as one dash, and stepping over it by hand keeps the
        // loop moving.
        if (d.length == 0) {
            s += '-';
            ++i;
            continue;
        }
        if (uni::is_alnum(d.code_point))
            s.append(lower, i, d.length);
        else
            s += '-';
        i += d.length;
    }
    const std::size_t from = s.find_first_not_of('-');
    if (from == std::string::npos)
        return "module";
    return s.substr(from, s.find_last_not_of('-') + 1 - from);
}

// Works in two stages: the id and the merged ground are settled first, then the parts are added
// one after the other. Every `fail` comes before the first change to `l`, and a new check must
// keep to that. `at` is where the middle of the boards' box goes, and the id returned is the one
// the module got here.
Result<std::string> import_module(Layout &l, const Layout &m, Vec2 at) {
    if (m.modules.empty())
        return fail("the file holds no module");
    const Module &p = m.modules.front();
    std::vector<std::vector<Vec2>> file_outlines;
    for (const Board &b : m.boards)
        file_outlines.push_back(b.outline);
    const std::optional<Box> file_box = outline_bounds(file_outlines);
    // There is also no box when the boards have outlines without a single point; the move could
    // not be worked out then.
    if (!file_box)
        return fail("the module has no boards");

    // The id: one no module holds and no track or building id starts with,
    // so that the prefixed ids stay apart from those already in the plan.
    const std::string base = module_id_base(p.name);
    auto prefix_taken = [&](const std::string &id) {
        // The colon belongs to the test: "yard:e1" blocks the id "yard", while "yard-2:e1" does
        // not.
        const std::string pre = id + ":";
        auto starts = [&](const std::string &x) { return x.starts_with(pre); };
        return std::any_of(l.nodes.begin(), l.nodes.end(), [&](const Node &n) { return starts(n.id); }) ||
               std::any_of(l.edges.begin(), l.edges.end(), [&](const Edge &e) { return starts(e.id); }) ||
               std::any_of(l.turnouts.begin(), l.turnouts.end(), [&](const Turnout &t) { return starts(t.id); }) ||
               std::any_of(l.buildings.begin(), l.buildings.end(), [&](const Building &b) { return starts(b.id); });
    };
    auto taken = [&](const std::string &id) {
        return std::any_of(l.modules.begin(), l.modules.end(), [&](const Module &x) { return x.id == id; }) ||
               prefix_taken(id);
    };
    // Counts up from 2 until an id is free: "yard", "yard-2", "yard-3".
    std::string id = base;
    for (std::size_t k = 2; taken(id); ++k)
        id = fmt::format("{}-{}", base, k);
    auto pre = [&](const std::string &x) { return id + ":" + x; };

    const Vec2 c{(file_box->min.x + file_box->max.x) / 2, (file_box->min.y + file_box->max.y) / 2};
    // One offset moves everything. A box from (0, 0) to (1000, 600) has its middle at (500, 300),
    // so with `at` = (2000, 300) each part shifts by (1500, 0).
    const Vec2 d = at - c;

    // The heights are the one part that can refuse: settle them before any change.
    std::optional<Sculpt> grid;
    // The outlines where the boards will stand, needed to paint the ground before the boards
    // themselves are in the plan.
    std::vector<std::vector<Vec2>> new_outlines = file_outlines;
    for (auto &o : new_outlines)
        shift_all(o, d);
    const std::optional<Box> new_box = outline_bounds(new_outlines);
    const bool paint = m.terrain && m.terrain->sculpt && sculpt_node_count(*m.terrain->sculpt).ok() && new_box;
    if (paint) {
        const Sculpt &g = *m.terrain->sculpt;
        // Works on a copy of the layout's grid, so a refusal below leaves the original as it was.
        // Without one, a grid of 2 by 2 points at the new corner, with the file's cell size, is
        // the seed to grow from.
        if (l.terrain && l.terrain->sculpt)
            grid = *l.terrain->sculpt;
        else
            grid = Sculpt::create(new_box->min, g.cell_mm, 2, 2);
        // A layout grid whose heights do not fill it cannot be addressed:
        // its heights are left as they are.
        if (grid && sculpt_node_count(*grid).ok()) {
            grid->grow_to_cover(new_box->min, new_box->max);
            // Whether the growing succeeded is read from the grid itself: if it does not reach the
            // new box, the import is refused.
            if (!grid_covers(*grid, *new_box))
                return fail(fmt::format("importing module {} would grow the sculpted ground past {} cells", id,
                                        kMaxGroundCells));
            each_point_on(*grid, *new_box, new_outlines, [&](std::size_t i, std::size_t j, Vec2 q) {
                // `q` is a place in the plan, so `q - d` is the same place in the file. Height
                // zero is written too, so the module's flat parts replace whatever ground the plan
                // had there.
                grid->tenths[i + j * grid->nx] = height_tenths(g.offset_at(q - d));
            });
        } else {
            // An empty grid tells the last step to keep the layout's heights.
            grid.reset();
        }
    }

    std::set<std::string> new_edges;
    for (const Node &n : m.nodes) {
        Node c2 = n;
        c2.id = pre(n.id);
        l.nodes.push_back(std::move(c2));
    }
    for (const Edge &e : m.edges) {
        Edge c2 = e;
        c2.id = pre(e.id);
        c2.a = pre(e.a);
        c2.b = pre(e.b);
        // Pieces are grouped by plan and index, so the module's id as the plan keeps piece 4 of
        // the import apart from piece 4 of a plan with another name.
        c2.source.plan = id;
        new_edges.insert(c2.id);
        l.edges.push_back(std::move(c2));
    }
    // The edges went in with the file's coordinates and are moved here in one go, without a turn.
    // `new_edges` limits the move to them, so this must come after the loop that adds the edges.
    transform::transform(l, new_edges, module_transform(d.x, d.y, 0, {0, 0}));
    for (const Turnout &t : m.turnouts) {
        Turnout c2 = t;
        c2.id = pre(t.id);
        c2.node = pre(t.node);
        // Toe and legs name edges by id and need the same prefix as the edges, or they would point
        // at nothing or at other track.
        if (c2.toe)
            c2.toe->edge = pre(c2.toe->edge);
        for (Leg &g : c2.legs)
            g.end.edge = pre(g.end.edge);
        l.turnouts.push_back(std::move(c2));
    }
    for (const TrackEnd &t : m.track_ends)
        l.track_ends.push_back(TrackEnd{pre(t.node), t.buffer});
    for (const Board &b : m.boards) {
        Board c2 = b;
        shift_all(c2.outline, d);
        // All boards of the file join the new module, whichever module they named before.
        c2.module = id;
        l.boards.push_back(std::move(c2));
    }
    Module mod = p;
    mod.id = id;
    // Plates hold plan coordinates of their own and must move with the boards, or they would no
    // longer lie on a board's edge. Their names stay as they are.
    for (EndPlate &e : mod.plates) {
        e.a = e.a + d;
        e.b = e.b + d;
    }
    l.modules.push_back(std::move(mod));
    for (const Building &b : m.buildings) {
        Building c2 = b;
        c2.id = pre(b.id);
        c2.pos = c2.pos + d;
        l.buildings.push_back(std::move(c2));
    }
    for (const Drawing &w : m.drawings) {
        Drawing c2 = w;
        shift_all(c2.points, d);
        l.drawings.push_back(std::move(c2));
    }
    if (m.terrain) {
        // A layout without terrain starts from the defaults; the file's cell size, pier interval,
        // skin and portal style are not taken over.
        if (!l.terrain)
            l.terrain = Terrain{};
        Terrain &t = *l.terrain;
        const Terrain &f = *m.terrain;
        // The loops over the terrain take each item by value, so it can be shifted and moved into
        // the plan while the file's layout stays unchanged.
        for (Contour x : f.contours) {
            shift_all(x.points, d);
            t.contours.push_back(std::move(x));
        }
        for (HeightPoint x : f.points) {
            x.x += d.x;
            x.y += d.y;
            t.points.push_back(x);
        }
        for (Wall x : f.walls) {
            shift_all(x.points, d);
            t.walls.push_back(std::move(x));
        }
        for (Water x : f.waters) {
            shift_all(x.outline, d);
            // The lines of the steps are stored apart from the outline and have to be shifted as
            // well.
            for (WaterStep &s : x.steps)
                for (Vec2 &q : s.line)
                    q = q + d;
            t.waters.push_back(std::move(x));
        }
        for (Forest x : f.forests) {
            shift_all(x.outline, d);
            t.forests.push_back(std::move(x));
        }
        for (Tree x : f.trees) {
            x.pos = x.pos + d;
            t.trees.push_back(x);
        }
        for (Road x : f.roads) {
            shift_all(x.points, d);
            t.roads.push_back(std::move(x));
        }
        for (Square x : f.squares) {
            shift_all(x.outline, d);
            t.squares.push_back(std::move(x));
        }
        for (GroundCover x : f.covers) {
            shift_all(x.outline, d);
            t.covers.push_back(std::move(x));
        }
        for (Profile x : f.profiles) {
            shift_all(x.points, d);
            t.profiles.push_back(std::move(x));
        }
        // The grid already holds the layout's old heights together with the module's, so it can
        // replace the old one whole.
        if (grid)
            t.sculpt = std::move(*grid);
    }
    return id;
}

} // namespace cv::edit::modules
