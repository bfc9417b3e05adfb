/*
 * Works out which modules form the selected group, changes that group, and computes how modules
 * move, turn and snap. The group has no list of its own: it is derived on each call from the
 * selected board and the editor's set of further modules, so leaving or joining means changing one
 * of those two. Moves are plain values that can be tried on a point before a command is built from
 * them.
 */
#include "app/modules/module_groups.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "app/core/editor.hpp"
#include "app/inspector/panel_support.hpp"

namespace cv::gui {

namespace {

bool known_module(const Layout &l, std::string_view id) {
    return std::any_of(l.modules.begin(), l.modules.end(),
                       [&](const Module &m) { return m.id == id; });
}

} // namespace

std::vector<std::string> selected_module_group(const Editor &ed) {
    return modules_moving_together(ed.layout(), ed.canvas_state().selection,
                                   ed.modules_state().selected_modules);
}

void drop_from_module_group(Editor &ed, std::string_view id) {
    ModulesState &mods = ed.modules_state();
    const std::vector<std::string> group = selected_module_group(ed);
    // The front of the group is the module of the selected board and not an entry to be removed
    // from the set, so another id simply leaves the set, if it is there.
    if (group.empty() || group.front() != id) {
        if (auto it = mods.selected_modules.find(std::string(id)); it != mods.selected_modules.end())
            mods.selected_modules.erase(it);
        return;
    }
    if (group.size() < 2)
        return;
    // The group is a local copy, so this reference stays valid while the set it was derived from
    // is changed below.
    const std::string &next = group[1];
    // The next module takes over as the selected board's module, so it leaves the set of further
    // modules. From A, B, C, dropping A selects a board of B and leaves C in the set.
    mods.selected_modules.erase(next);
    mods.selected_modules.erase(std::string(id));
    const std::vector<std::size_t> boards = edit::modules::boards_of_module(ed.layout(), next);
    if (!boards.empty())
        ed.canvas_state().selection =
            Selection{.kind = Selection::Kind::Board, .id = {}, .index = boards.front(), .at = 0};
}

bool toggle_in_module_group(Editor &ed, std::string_view id) {
    const std::vector<std::string> group = selected_module_group(ed);
    if (group.empty() || !known_module(ed.layout(), id))
        return false;
    if (std::find(group.begin(), group.end(), id) != group.end())
        drop_from_module_group(ed, id);
    else
        ed.modules_state().selected_modules.insert(std::string(id));
    return true;
}

edit::EditCommand move_modules_command(const std::vector<std::string> &ids, const ModuleMove &move,
                                       std::string label) {
    edit::Batch b{.name = std::move(label), .commands = {}};
    b.commands.emplace_back(edit::MoveModules{
        .ids = ids, .dx = move.dx, .dy = move.dy, .rot_deg = move.rot_deg, .about = move.about});
    // The joins follow the move in the batch because they must see the plates at their new places.
    for (const std::string &id : ids)
        b.commands.emplace_back(edit::JoinPlates{.id = id});
    return edit::EditCommand(std::move(b));
}

Vec2 modules_centre(const Layout &l, const std::vector<std::string> &ids) {
    std::vector<std::vector<Vec2>> outlines;
    for (const std::string &id : ids)
        for (std::size_t b : edit::modules::boards_of_module(l, id))
            outlines.push_back(l.boards[b].outline);
    const std::optional<edit::modules::Box> box = edit::modules::outline_bounds(outlines);
    return box ? (box->min + box->max) * 0.5 : Vec2{};
}

Vec2 modules_centre(const Editor &ed, const std::vector<std::string> &ids) {
    return modules_centre(ed.layout(), ids);
}

Vec2 module_centre(const Layout &l, std::string_view id) {
    Vec2 sum{};
    std::size_t n = 0;
    for (std::size_t b : edit::modules::boards_of_module(l, id))
        for (const Vec2 &p : l.boards[b].outline) {
            // This is a mean of corners, not of area: a side with many corners pulls the centre
            // towards itself. The four corners of a 100 by 50 board at the origin give (50, 25).
            sum = sum + p;
            ++n;
        }
    return n == 0 ? Vec2{} : sum * (1.0 / static_cast<double>(n));
}

Vec2 module_centre(const Editor &ed, std::string_view id) {
    return module_centre(ed.layout(), id);
}

ModuleMove shift_move(Vec2 drag) {
    return ModuleMove{.dx = drag.x, .dy = drag.y, .rot_deg = 0, .about = {}};
}

ModuleMove snap_move(const edit::modules::ModuleSnap &snap) {
    return ModuleMove{
        .dx = snap.shift.x, .dy = snap.shift.y, .rot_deg = snap.rotate_deg, .about = snap.about};
}

Vec2 moved_point(const ModuleMove &move, Vec2 p) {
    // The turn comes first and the shift is added afterwards, unturned. With 90 degrees about (0,
    // 0) and a shift of (10, 0), the point (100, 0) goes to (0, 100) and then to (10, 100).
    const double a = move.rot_deg * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    const Vec2 r = p - move.about;
    return Vec2{move.about.x + c * r.x - s * r.y + move.dx,
                move.about.y + s * r.x + c * r.y + move.dy};
}

} // namespace cv::gui

namespace cv::gui::modules {

std::optional<edit::modules::ModuleSnap>
snap_group(const Editor &ed, const std::vector<std::string> &group, Vec2 drag) {
    // The catch radius is fixed on the screen, so it shrinks in the plan as the zoom grows: 20 mm
    // at zoom 2, 80 mm at zoom 0.5. The lower bound avoids a division by zero.
    const double radius = 40.0 / std::max(double{ed.canvas_state().view.zoom}, 1e-9);
    const std::set<std::string> members(group.begin(), group.end());
    const Layout &l = ed.layout();
    std::optional<edit::modules::ModuleSnap> best;
    double best_score = 0;
    for (const std::string &id : group) {
        std::optional<edit::modules::ModuleSnap> s =
            edit::modules::snap_module_plates(l, id, drag, radius, members);
        if (!s)
            s = edit::modules::snap_module_edges(l, id, drag, radius, members);
        if (!s)
            continue;
        const Vec2 c = module_centre(ed, id);
        // The score tells how far the snap pulls the module away from the pointer's drag. With a
        // drag of (100, 0) and a snap that shifts by (103, 4) without a turn, it is 5 mm.
        const double score = Vec2::distance(moved_point(snap_move(*s), c), c + drag);
        if (!best || score < best_score) {
            best = s;
            best_score = score;
        }
    }
    return best;
}

} // namespace cv::gui::modules
