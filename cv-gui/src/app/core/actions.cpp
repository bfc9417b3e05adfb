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

struct Step {
    double dx = 0, dy = 0;
};

// The moves' steps, mm; none for an action that moves nothing.
std::optional<Step> move_step(Action a) {
    switch (a) {
    case Action::MoveLeft:
        return Step{-1, 0};
    case Action::MoveRight:
        return Step{1, 0};
    case Action::MoveUp:
        return Step{0, -1};
    case Action::MoveDown:
        return Step{0, 1};
    case Action::MoveLeftFar:
        return Step{-10, 0};
    case Action::MoveRightFar:
        return Step{10, 0};
    case Action::MoveUpFar:
        return Step{0, -10};
    case Action::MoveDownFar:
        return Step{0, 10};
    default:
        return std::nullopt;
    }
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
    return works_on_plan(action) && (start_screen != StartScreen::Closed || run_mode);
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
    if (static_cast<std::size_t>(action) >= kActionCount || action_blocked(action))
        return;
    // A tool's own action chooses it.
    for (const ToolSpec &row : tool_rows())
        if (row.action == action) {
            cancel_pending();
            tool = row.tool;
            return;
        }
    if (const std::optional<Step> move = move_step(action)) {
        const Step step = *move;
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
    switch (action) {
    case Action::Repeat:
        if (last_part)
            tools::add_part(*this, last_part->first, last_part->second, std::nullopt, std::nullopt);
        break;
    case Action::Turn: // the part in hand while one is armed or dragged
        if (chosen_part || palette_drag)
            turn_part_in_hand(true);
        else if (!inspect::turn_on_ring(*this, true))
            tools::turn_piece(*this);
        break;
    case Action::Rotate15:
        (void)rotate::turn_selection(*this, 15);
        break;
    case Action::Rotate90:
        (void)rotate::turn_selection(*this, 90);
        break;
    case Action::CurveSide:
        turn_part_in_hand(false);
        break;
    case Action::Delete:
        delete_action();
        break;
    case Action::Cancel: {
        // Esc: every feature's gesture and the tool's own Esc, in one path
        // for the key, the menu and the headless callers.
        const bool had = cancel_pending();
        if (const ToolSpec &spec = tool_spec(tool); spec.cancel)
            spec.cancel(*this);
        if (had)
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
    }
    case Action::Undo:
        (void)undo();
        break;
    case Action::Redo:
        (void)redo();
        break;
    case Action::New:
        confirm_discard([this] { new_layout(); });
        break;
    case Action::NewGuided:
        confirm_discard([this] { open_wizard(windows_state()); });
        break;
    case Action::Open:
        open_dialog();
        break;
    case Action::Save:
        save_layout(false);
        break;
    case Action::SaveAs:
        save_layout(true);
        break;
    case Action::Fit:
        fit_requested = true;
        break;
    case Action::Heights:
        show_heights = !show_heights;
        break;
    case Action::PartNumbers:
        show_part_numbers = !show_part_numbers;
        break;
    case Action::PlateLabels:
        show_plate_labels = !show_plate_labels;
        break;
    case Action::SelectAll: { // what the view shows and may be edited
        std::set<std::string> all;
        for (const Edge &e : layout().edges)
            all.insert(e.id);
        selected_edges = editable_ids(all);
        break;
    }
    case Action::SelectNone:
        clear_selection();
        break;
    case Action::Shortcuts:
        toggle_window(*this, WindowId::Shortcuts);
        break;
    case Action::ModeTrack:
        if (run_mode)
            set_run_mode(false);
        break;
    case Action::ModeRun:
        set_run_mode(true);
        break;
    case Action::Developer:
        developer = !developer;
        break;
    case Action::PartsList:
        toggle_window(*this, WindowId::PartsList);
        break;
    case Action::Problems:
        toggle_window(*this, WindowId::Problems);
        break;
    case Action::Print:
        open_window(*this, WindowId::Print);
        break;
    case Action::PrintFullSize:
        open_print(*this, true);
        break;
    case Action::Join:
        tools::join_near_gap(*this);
        break;
    case Action::View2d:
        set_view_mode(0);
        break;
    case Action::ViewBoth:
        set_view_mode(1);
        break;
    case Action::View3d:
        set_view_mode(2);
        break;
    case Action::NextEnd:
    case Action::PrevEnd:
        tools::cycle_current_end(*this, action == Action::PrevEnd);
        break;
    case Action::Raise:
    case Action::Lower:
    case Action::RaiseMore:
    case Action::LowerMore: {
        const bool more = action == Action::RaiseMore || action == Action::LowerMore;
        const bool up = action == Action::Raise || action == Action::RaiseMore;
        const double step = layout().settings.limits().height_step_mm * (more ? 5 : 1);
        tools::raise_selection(*this, up ? step : -step);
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
