// What each of the 55 editor actions does; the work of the canvas, the
// clipboard, the files, printing and the 3D viewer is called where it lives.

#include <algorithm>
#include <array>

#include "app/app.hpp"
#include "app/canvas/tools/pending.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/windows/window_id.hpp"
#include "app/canvas/track/connect.hpp"
#include "app/inspector/inspect.hpp"
#include "app/inspector/selection_bar.hpp"
#include "app/canvas/track/snap.hpp"
#include "app/plan_objects/rotate.hpp"
#include "cv/layout/join.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

namespace {

// The actions that edit or pick on the plan, by number: blocked while the
// start screen shows or in run mode.
constexpr bool blockable(std::uint8_t id) {
    return (id <= 24 && id != 14) || id == 35 || (id >= 47 && id <= 54);
}

struct Step {
    double dx = 0, dy = 0;
};

// The moves 47 to 54: left, right, up, down, then the same ten times.
constexpr Step move_step(std::uint8_t id) {
    constexpr Step unit[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const std::uint8_t k = id - 47;
    const double far = k >= 4 ? 10 : 1;
    return Step{unit[k % 4].dx * far, unit[k % 4].dy * far};
}

// A selected shape's corner lies within this many screen points of the
// pointer for Delete to take the corner instead of the shape.
constexpr double kCornerDeletePoints = 10;

// The windows of settings and checks that Escape closes once nothing is
// pending, in this order.
constexpr std::array kEscapeCloses{WindowId::Print, WindowId::Settings, WindowId::DesignRules};

// The nodes of the marked end's edge, its far end first: where deleting
// the edge may leave an open end.
std::vector<std::string> nodes_of_marked_edge(const Layout &l, const EdgeEnd &marked) {
    std::vector<std::string> nodes;
    for (End side : {marked.end == End::A ? End::B : End::A, marked.end})
        if (auto n = end_node(l, EdgeEnd{marked.edge, side}))
            nodes.push_back(*n);
    return nodes;
}

// The open end that the deletion left beside the deleted edge: the first
// open end at one of its `nodes`, or none.
std::optional<EdgeEnd> marked_end_after_delete(const Layout &after,
                                               const std::vector<std::string> &nodes) {
    const std::vector<OpenEnd> open = tools::open_end_poses(after);
    for (const std::string &node : nodes)
        for (const OpenEnd &e : open)
            if (end_node(after, e.end) == node)
                return e.end;
    return std::nullopt;
}

} // namespace

bool App::action_blocked(Action action) const {
    return blockable(action.id) && (start_screen != StartScreen::Closed || run_mode);
}

void App::turn_part_in_hand(bool turn) {
    auto part = part_in_hand();
    if (!part)
        return;
    // A ring steps round its own stops, wrapping after the last.
    if (turn && inspect::step_ring_stop(*this, part->first, part->second, true))
        return;
    auto found = session.library().find_part(part->first, part->second);
    if (found && found->def && found->def->kind == tracklib::PartKind::Turntable) {
        // Which of the table's own tracks faces the open end it is added at.
        if (turn)
            part_turns[*part] += 1;
        return;
    }
    part_ports[*part] += 1;
}

void App::run_action(Action action) {
    if (action.id >= Action::count || action_blocked(action))
        return;
    const std::uint8_t id = action.id;
    // A tool's own action chooses it.
    for (const ToolSpec &row : tool_rows())
        if (row.action == action) {
            cancel_pending();
            tool = row.tool;
            return;
        }
    if (id >= 47 && id <= 54) {
        const Step step = move_step(id);
        if (selected_edges.empty()) {
            if (selection.kind == Selection::Kind::Board ||
                selection.kind == Selection::Kind::Drawing)
                (void)shapes::move_shape(*this, {selection.kind, selection.index}, step.dx,
                                         step.dy);
            return;
        }
        auto group = edit::transform::selection_group(layout(), selected_edges, false);
        if (!group.pinned.empty()) {
            status = i18n::tr("status-pinned");
            return;
        }
        edit::Move m;
        m.edges.assign(group.group.begin(), group.group.end());
        m.dx = step.dx;
        m.dy = step.dy;
        m.strand = false;
        (void)apply(edit::EditCommand(std::move(m)));
        return;
    }
    if (run_clipboard_action(action))
        return;
    switch (id) {
    case 6: // act-repeat
        if (last_part)
            tools::add_part(*this, last_part->first, last_part->second, std::nullopt, std::nullopt);
        break;
    case 7: // act-turn: the part in hand while one is armed or dragged
        if (chosen_part || palette_drag)
            turn_part_in_hand(true);
        else if (!inspect::turn_on_ring(*this, true))
            tools::turn_piece(*this);
        break;
    case 10: // act-rotate15
        (void)rotate::turn_selection(*this, 15);
        break;
    case 11: // act-rotate90
        (void)rotate::turn_selection(*this, 90);
        break;
    case 12: // act-curve-side
        turn_part_in_hand(false);
        break;
    case 13: // act-delete
        delete_action();
        break;
    case 14: // act-cancel
        if (cancel_pending())
            break;
        // The windows Escape closes, one a press, as their close box does.
        if (const auto w = std::find_if(kEscapeCloses.begin(), kEscapeCloses.end(),
                                        [this](WindowId id) { return window_open(*this, id); });
            w != kEscapeCloses.end()) {
            close_window(*this, *w);
            break;
        }
        if (!tool_spec(tool).picks)
            tool = Tool::Select;
        else
            clear_selection();
        break;
    case 15:
        (void)undo();
        break;
    case 16:
        (void)redo();
        break;
    case 25: // menu-new
        confirm_discard([this] { new_layout(); });
        break;
    case 26: // menu-new-guided
        confirm_discard([this] { open_wizard(windows_state()); });
        break;
    case 27:
        open_dialog();
        break;
    case 28:
        save_layout(false);
        break;
    case 29:
        save_layout(true);
        break;
    case 31:
        fit_requested = true;
        break;
    case 32:
        show_heights = !show_heights;
        break;
    case 33:
        show_part_numbers = !show_part_numbers;
        break;
    case 34:
        show_plate_labels = !show_plate_labels;
        break;
    case 35: { // act-select-all: what the view shows and may be edited
        std::set<std::string> all;
        for (const Edge &e : layout().edges)
            all.insert(e.id);
        selected_edges = editable_ids(all);
        break;
    }
    case 36:
        clear_selection();
        break;
    case 37:
        toggle_window(*this, WindowId::Shortcuts);
        break;
    case 38: // mode-track
        if (run_mode)
            set_run_mode(false);
        break;
    case 39:
        set_run_mode(true);
        break;
    case 40:
        developer = !developer;
        break;
    case 41:
        toggle_window(*this, WindowId::PartsList);
        break;
    case 42:
        toggle_window(*this, WindowId::Problems);
        break;
    case 30: // menu-print
        open_window(*this, WindowId::Print);
        break;
    case 43: // menu-print-1to1
        open_print(*this, true);
        break;
    case 24: // act-join
        tools::join_near_gap(*this);
        break;
    case 44: // view-2d
    case 45: // view-both
    case 46: // view-3d
        set_view_mode(id - 44);
        break;
    case 8: // act-next-end
    case 9: // act-prev-end
        tools::cycle_current_end(*this, id == 9);
        break;
    case 20: // act-raise
    case 21: // act-lower
    case 22: // act-raise-more
    case 23: { // act-lower-more
        const double step = layout().settings.limits().height_step_mm * (id >= 22 ? 5 : 1);
        tools::raise_selection(*this, id % 2 == 0 ? step : -step);
        break;
    }
    default:
        break;
    }
}

void App::delete_action() {
    if (typed_backspace())
        return;
    if (!selected_edges.empty()) {
        edit::Delete d;
        d.edges.assign(selected_edges.begin(), selected_edges.end());
        (void)apply(edit::EditCommand(std::move(d)));
        return;
    }
    if (selection.kind == Selection::Kind::Board || selection.kind == Selection::Kind::Drawing) {
        const shapes::ShapeRef shape{selection.kind, selection.index};
        const double near = kCornerDeletePoints / std::max(double(view.zoom), 1e-9);
        if (const auto corner = pointer ? shapes::corner_near(layout(), shape, *pointer, near)
                                        : std::nullopt)
            (void)shapes::remove_corner(*this, shape, *corner);
        else
            (void)shapes::delete_shape(*this, shape);
        return;
    }
    if (tool_spec(tool).shapes_terrain &&
        (ground::remove_selected_strip_point(terrain_state(), *this) ||
         ground::delete_terrain_selection(terrain_state(), *this)))
        return;
    if (marked_end) {
        const std::vector<std::string> nodes = nodes_of_marked_edge(layout(), *marked_end);
        edit::Delete d;
        d.edges = {marked_end->edge};
        if (apply(edit::EditCommand(std::move(d))))
            marked_end = marked_end_after_delete(layout(), nodes);
        return;
    }
    if (developer)
        delete_selected();
}

} // namespace cv::gui
