// The canvas's members of `App`: what the editor's interface and the
// canvas's frame ask of the application object, each handed on to the
// canvas's own functions and the active tool's row, which take only the
// records and services they use.

#include "app/app.hpp"
#include "app/canvas/tools/pending.hpp"
#include "app/canvas/track/drag.hpp"
#include "app/canvas/track/flex_handles.hpp"
#include "app/canvas/track/attach.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/canvas/view/selection_facts.hpp"
#include "app/palette/palette.hpp"

namespace cv::gui {

std::size_t App::part_port(std::string_view system, std::string_view part_no) const {
    return tools::part_port(*this, system, part_no);
}

Vec2 App::view_middle() const {
    return tools::view_middle(*this);
}

const SelectionFacts &App::selection_facts() const {
    return gui::selection_facts(selection_memo, *this);
}

// The most immediate hint wins: a value being typed, then a move or band drag, then the tool's own
// rule. Other kinds of drag fall through to the tool's rule, and a tool without one gives no hint.
std::optional<std::string> App::tool_hint() const {
    if (std::optional<TypedKind> kind = typed_kind(); kind && !typed_value.empty())
        return typed_prompt(*kind, typed_value);
    const tools::DragKind drag = tools::drag_kind(*this);
    if (drag == tools::DragKind::Move || drag == tools::DragKind::Band)
        return tools::drag_hint(drag, tools::move_snap_hint(*this));
    const ToolSpec &spec = tool_spec(tool);
    return spec.rule_hint ? spec.rule_hint(*this) : std::nullopt;
}

bool App::cancel_pending() {
    // Read before the cancels below, which clear the very state these tests look at. The other
    // records are cancelled too but have no say in the result, so a call that resets only them
    // returns false.
    const bool had = CanvasState::pending() || PlanObjectsState::pending() ||
                     TerrainState::pending() || CarsState::pending();
    CoreState::cancel();
    CanvasState::cancel();
    PlanObjectsState::cancel();
    TerrainState::cancel();
    ModulesState::cancel();
    CarsState::cancel();
    RunState::cancel();
    WindowsState::cancel();
    OrvintaState::cancel();
    PaletteState::cancel();
    InspectorState::cancel();
    return had;
}

std::optional<std::set<std::string>> App::piece_at(Vec2 p, double radius) const {
    return tools::piece_at(*this, p, radius);
}

bool App::tool_drag(const CanvasInput &in) {
    // The tunnel portals take the pointer first.
    if (ground::portal_drag(terrain_state(), *this, in))
        return true;
    const ToolSpec &spec = tool_spec(tool);
    // Flex may be grabbed only in the frame the drag starts, so a drag that began as something
    // else cannot turn into a reshape halfway. `reshapes_flex` may be unset in a tool's row and is
    // tested before it is called.
    const bool may_grab_flex =
        in.drag_started && !run_mode && spec.reshapes_flex && spec.reshapes_flex(*this);
    return tools::drag_step(*this, in, may_grab_flex);
}

namespace tools {

bool wheel_turn_free_end(App &ed, Vec2 point, double radius_mm, float delta, double now) {
    if (delta == 0)
        return false;
    const ToolSpec &spec = tool_spec(ed.tool);
    if (!spec.reshapes_flex || !spec.reshapes_flex(ed))
        return false;
    return wheel_turn_selected_free_end(ed, point, radius_mm, delta, now);
}

} // namespace tools

bool App::place_flex(std::optional<EdgeEnd> end, std::optional<Vec2> at) {
    // A card without a positive length, like no card at all, gets the default length.
    const double length = flex_card && flex_card->length_mm > 0 ? flex_card->length_mm
                                                                : tools::kFlexDropDefaultMm;
    Vec2 start;
    double heading = 0;
    if (end) {
        // An end without a pose stops here, before the layout or the selection has changed.
        const std::optional<EndPose> pose = end_pose(layout(), *end);
        if (!pose)
            return false;
        start = {pose->x, pose->y};
        heading = pose->heading;
    } else {
        Vec2 middle = view_middle();
        if (!layout().boards.empty())
            if (const auto b = layout().boards.front().bounds())
                middle = {(b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2};
        // Without a given point the flex is centred on the first board with bounds, or else on the
        // view. It runs along heading 0, so it starts half a length to the left: middle x 500 and
        // length 200 give 400 to 600.
        start = at ? *at : Vec2{middle.x - length / 2, middle.y};
    }
    const Vec2 far = start + dir(heading) * length;
    edit::AddFlex cmd;
    // Assigns just the `FlexEdit` base of the command; what `AddFlex` adds to it keeps its
    // defaults.
    static_cast<FlexEdit &>(cmd) = tools::new_flex(*this, end.value_or(EdgeEnd{}), std::nullopt,
                                                   FreeEnd{far.x, far.y, heading});
    if (!end)
        cmd.free_start = FreeEnd{start.x, start.y, 0};
    // Copied now because `cmd` is moved from in the next step, while the id is needed later to
    // find the new edges.
    const std::string id = cmd.id;
    if (!apply(edit::EditCommand(std::move(cmd))))
        return false;
    // Looked up after the edit, since the far end exists in the layout only then. A refused edit
    // has already returned, leaving the earlier mark and selection alone.
    marked_end = open_end_at_point(layout(), far);
    const std::vector<std::string> edges = flex_edges(layout(), id);
    selected_edges = std::set<std::string>(edges.begin(), edges.end());
    return true;
}

} // namespace cv::gui
