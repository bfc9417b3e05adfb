/*
 * Prepares what a module's inspector lists and builds the edit commands behind its actions. The
 * listing sorts the end plates into joints and transitions and counts the tracks that cross each
 * free plate, using bounding boxes to skip distant edges. The command builders only read the
 * layout and return a command for the caller to apply; steps that depend on each other go into one
 * batch, in the order they must run. Export is the exception: it works on the editor, opens a
 * dialog and writes a file.
 */
#include "app/modules/module_inspect.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <variant>

#include "app/core/editor.hpp"
#include "app/inspector/panel_support.hpp"
#include "app/modules/module_groups.hpp"
#include "app/modules/module_wizard.hpp"
#include "cv/base/atomic_file.hpp"
#include "cv/edit/modules.hpp"
#include "cv/edit/plate_profiles.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/geom.hpp"

namespace cv::gui::modules {

namespace {

using edit::EditCommand;

struct Bounds {
    Vec2 min, max;
    bool overlaps(const Bounds &o) const {
        // Boxes that merely touch count as overlapping, which a plate needs when it runs along an
        // axis and its box has no width. A coordinate that is not a number makes its comparisons
        // false and so never separates two boxes.
        return !(o.min.x > max.x || o.max.x < min.x || o.min.y > max.y || o.max.y < min.y);
    }
};

// A box that holds every point the 5 mm samples of the geometry can reach:
// a straight's ends, an arc's whole circle, a polyline's points. Not a
// number in a coordinate makes the box all-embracing, so such an edge is
// still tested the exact way.
Bounds geometry_bounds(const Geometry &g) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double slack = 1e-6;
    // The box starts inside out, so the first point sets both corners. A polyline without points
    // leaves it that way, and it then overlaps no finite box.
    Bounds b{{inf, inf}, {-inf, -inf}};
    bool odd = false;
    auto add = [&](Vec2 p) {
        // This has to be noted separately, because std::min and std::max as called below keep the
        // old value when the new one is not a number, and the bad point would leave no trace in
        // the box.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            odd = true;
        b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
        b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
    };
    std::visit(
        [&](const auto &s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, Straight>) {
                add(s.from);
                add(s.to);
            } else if constexpr (std::is_same_v<T, Arc>) {
                const double r = std::abs(s.radius);
                if (!std::isfinite(r))
                    odd = true;
                add({s.centre.x - r, s.centre.y - r});
                add({s.centre.x + r, s.centre.y + r});
            } else {
                for (Vec2 p : s.points)
                    add(p);
            }
        },
        g);
    if (odd)
        return {{-inf, -inf}, {inf, inf}};
    b.min = {b.min.x - slack, b.min.y - slack};
    b.max = {b.max.x + slack, b.max.y + slack};
    return b;
}

// The crossing test of `modules::track_crossings` for one edge.
bool edge_crosses(const Edge &e, Vec2 p, Vec2 q) {
    const std::vector<Vec2> pts = sample_points(e.geometry, 5.0);
    // Starting at the second point means that geometry with fewer than two samples crosses
    // nothing. The first hit decides, so an edge that crosses the plate twice still counts as one
    // track.
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (geom::segment_intersection(pts[i - 1], pts[i], p, q))
            return true;
    return false;
}

std::optional<double> profile_rail_height(const Module &m) {
    // The first plate with a known profile decides alone. If that profile has no positive rail
    // height, the result is empty and later plates are not asked.
    for (const EndPlate &p : m.plates)
        if (const auto *found = edit::modules::profile_by_name(edit::modules::plate_profile_name(m, p)))
            return found->rail_height_mm > 0 ? std::optional(found->rail_height_mm) : std::nullopt;
    return std::nullopt;
}

EditCommand update(Module m) {
    edit::UpdateModule cmd;
    // The command derives from Module, so assigning to its base part fills in the module's fields
    // in one go.
    static_cast<Module &>(cmd) = std::move(m);
    return EditCommand(std::move(cmd));
}

bool module_exists(const Layout &l, std::string_view id) {
    return std::any_of(l.modules.begin(), l.modules.end(), [&](const Module &m) { return m.id == id; });
}

} // namespace

bool plate_name_order(std::string_view a, std::string_view b) {
    // Shorter names come first, so numbers without leading zeros sort by value: "9" before "10",
    // and also "B" before "AA". Length is counted in bytes.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b; // char_traits<char> compares as unsigned bytes
}

std::vector<std::size_t> plate_track_counts(const Layout &l, const std::vector<EndPlate> &plates) {
    std::vector<std::size_t> counts(plates.size(), 0);
    // Without a free plate there is nothing to count, and the boxes of all edges need not be
    // built. An empty plate list ends here too.
    if (std::all_of(plates.begin(), plates.end(), [](const EndPlate &p) { return p.joint; }))
        return counts;
    std::vector<Bounds> boxes;
    boxes.reserve(l.edges.size());
    for (const Edge &e : l.edges)
        boxes.push_back(geometry_bounds(e.geometry));
    for (std::size_t i = 0; i < plates.size(); ++i) {
        const EndPlate &p = plates[i];
        if (p.joint)
            continue;
        const Bounds plate{{std::min(p.a.x, p.b.x), std::min(p.a.y, p.b.y)},
                           {std::max(p.a.x, p.b.x), std::max(p.a.y, p.b.y)}};
        // The box test is the cheap one and comes first; only edges that pass it are sampled every
        // 5 mm.
        for (std::size_t k = 0; k < l.edges.size(); ++k)
            if (boxes[k].overlaps(plate) && edge_crosses(l.edges[k], p.a, p.b))
                ++counts[i];
    }
    return counts;
}

bool has_standard(const Module &m) {
    // Any text in the module's standard counts, even one that names no known profile, whereas a
    // plate's profile has to be a known one.
    if (!m.standard.empty())
        return true;
    return std::any_of(m.plates.begin(), m.plates.end(),
                       [](const EndPlate &p) { return edit::modules::profile_by_name(p.profile) != nullptr; });
}

PlateListing plate_listing(const Layout &l, const Module &m) {
    PlateListing out;
    out.has_standard = has_standard(m);
    out.counts = plate_track_counts(l, m.plates);
    // The lists hold indices into m.plates, not copies, so sorting them does not disturb the
    // pairing with the counts.
    for (std::size_t i = 0; i < m.plates.size(); ++i)
        (m.plates[i].joint ? out.joints : out.transitions).push_back(i);
    auto by_name = [&](std::size_t a, std::size_t b) {
        return plate_name_order(m.plates[a].name, m.plates[b].name);
    };
    std::stable_sort(out.transitions.begin(), out.transitions.end(), by_name);
    std::stable_sort(out.joints.begin(), out.joints.end(), by_name);
    // With neither own plates nor a standard, plates that no track crosses are only counted, not
    // listed. They are counted before they are erased: transitions with 2, 0 and 1 tracks give one
    // open side and two listed plates.
    if (!m.own_plates && !out.has_standard) {
        out.open_sides = static_cast<std::size_t>(std::count_if(
            out.transitions.begin(), out.transitions.end(), [&](std::size_t i) { return out.counts[i] == 0; }));
        std::erase_if(out.transitions, [&](std::size_t i) { return out.counts[i] == 0; });
    }
    return out;
}

std::optional<EditCommand> plate_edit_command(const Module &stored, Module working) {
    // The height is filled in before the comparison, so an otherwise unchanged module still yields
    // a command when its profile supplies a height that was missing.
    if (!working.rail_height_mm)
        working.rail_height_mm = profile_rail_height(working);
    if (working == stored)
        return std::nullopt;
    return update(std::move(working));
}

std::optional<EditCommand> norm_edit_command(const Module &stored, Module working) {
    if (working.standard == stored.standard) {
        if (working == stored)
            return std::nullopt;
        return update(std::move(working));
    }
    // A height that is already set is kept; the new standard's height only fills a gap.
    if (!working.rail_height_mm)
        if (const auto *p = edit::modules::profile_by_name(working.standard); p && p->rail_height_mm > 0)
            working.rail_height_mm = p->rail_height_mm;
    const std::string id = working.id;
    std::vector<EditCommand> commands;
    commands.push_back(update(std::move(working)));
    // The search for plates follows the update so that it works with the new standard, and is left
    // out for a module with its own plates. The stored module is asked because the working one has
    // been moved from.
    if (!stored.own_plates)
        commands.push_back(EditCommand(edit::FindPlates{id}));
    return EditCommand(edit::Batch{i18n::tr("mod-standard"), std::move(commands)});
}

EditCommand make_module_command(const Layout &l, std::size_t board) {
    auto [id_text, n] = next_module_id(l);
    Module m;
    m.id = std::move(id_text);
    // A board index past the end, or a board without a name, gives the numbered default name.
    m.name = board < l.boards.size() && !l.boards[board].name.empty()
                 ? l.boards[board].name
                 : i18n::tr("mod-default-name", {{"n", static_cast<double>(n)}});
    const std::string id = m.id;
    edit::AddModule add;
    static_cast<Module &>(add) = std::move(m);
    std::vector<EditCommand> commands;
    // The order matters: the module is added before the board refers to its id, and the plates are
    // searched once the module has its board.
    commands.push_back(EditCommand(std::move(add)));
    commands.push_back(EditCommand(edit::SetBoardModule{board, id}));
    commands.push_back(EditCommand(edit::FindPlates{id}));
    return EditCommand(edit::Batch{i18n::tr("mod-new"), std::move(commands)});
}

EditCommand assign_board_command(std::size_t board, std::string id) {
    std::vector<EditCommand> commands;
    commands.push_back(EditCommand(edit::SetBoardModule{board, id}));
    commands.push_back(EditCommand(edit::FindPlates{std::move(id)}));
    return EditCommand(edit::Batch{i18n::tr("mod-assign"), std::move(commands)});
}

EditCommand board_out_command(std::size_t board, std::string id) {
    std::vector<EditCommand> commands;
    commands.push_back(EditCommand(edit::SetBoardModule{board, {}}));
    // The search runs for the module the board has left, because its remaining boards now form a
    // different outline.
    commands.push_back(EditCommand(edit::FindPlates{std::move(id)}));
    return EditCommand(edit::Batch{i18n::tr("mod-board-out"), std::move(commands)});
}

EditCommand delete_module_command(const Layout &l, std::string_view id, bool keep_track) {
    std::vector<EditCommand> commands;
    if (!keep_track) {
        const std::set<std::string> pieces = edit::modules::module_pieces(l, id);
        commands.push_back(EditCommand(edit::Delete{{pieces.begin(), pieces.end()}, false}));
        commands.push_back(EditCommand(edit::RemoveOnModule{std::string(id)}));
    }
    std::vector<std::size_t> boards = edit::modules::boards_of_module(l, id);
    // Boards are addressed by index, so they are removed from the back of the list. With boards 1
    // and 3, removing 1 first would turn board 3 into board 2, and the second command would miss
    // it.
    for (auto b = boards.rbegin(); b != boards.rend(); ++b)
        commands.push_back(EditCommand(edit::RemoveBoard{*b}));
    // Boards can carry an id that no module record has; the removal is then left out and only the
    // boards go.
    if (module_exists(l, id))
        commands.push_back(EditCommand(edit::RemoveModule{std::string(id)}));
    return EditCommand(edit::Batch{i18n::tr("mod-delete"), std::move(commands)});
}

EditCommand turn_module_command(const Layout &l, std::string_view id) {
    // A single module turns about the mean of its corners, while a group turns about the middle of
    // its bounding box.
    return EditCommand(edit::MoveModule{std::string(id), 0, 0, 90, module_centre(l, id)});
}

EditCommand turn_group_command(const Layout &l, const std::vector<std::string> &ids) {
    return move_modules_command(
        ids, ModuleMove{.dx = 0, .dy = 0, .rot_deg = 90, .about = modules_centre(l, ids)},
        i18n::tr("undo-turn-module"));
}

void export_module(Editor &ed, std::string_view id) {
    Result<Layout> extracted = edit::modules::extract_module(ed.layout(), id);
    if (!extracted.ok())
        return;
    // A number that would not read back is refused before any dialog: the
    // file must be one the import accepts.
    Result<std::string> text = layout_to_json_checked(*extracted);
    if (!text.ok()) {
        ed.core_state().status = text.error();
        return;
    }
    FileDialog d{.title = i18n::tr("mod-export"),
                 .filters = {FileFilter{i18n::tr("mod-files"), {"json"}}},
                 .start = Path(proposed_file_name(extracted->name, "cv-module.json"))};
    *text += '\n';
    // The text is kept by value, so the file shows the plan as it was when the export began, even
    // if the plan changes while the dialog is open. The editor is held by reference and must
    // outlive the dialog.
    ed.choose_save_file(d, [&ed, text = std::move(*text), name = extracted->name](const Path &chosen) {
        if (Status written = write_atomic(chosen, text); !written.ok()) {
            ed.core_state().status = written.error();
            return;
        }
        ed.core_state().status = i18n::tr("mod-exported", {{"name", name}});
    });
}

} // namespace cv::gui::modules
