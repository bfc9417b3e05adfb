#pragma once
// The canvas's own state between frames: the tool and each tool's own
// state, the selection, the marked end, the flex tool's pending click, the
// connect dialog, the drag under way with its guides, the typed value and
// the view. `App` derives from it.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/edge_selection.hpp"
#include "app/canvas/selection.hpp"
#include "app/canvas/tools/pick.hpp"
#include "app/canvas/tools/tool_states.hpp"
#include "app/canvas/track/connect_setup.hpp"
#include "app/canvas/track/drag.hpp"
#include "app/canvas/track/flex_card.hpp"
#include "app/canvas/track/guides.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/view.hpp"
#include "app/core/tool.hpp"
#include "app/palette/part_key.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

struct CanvasState {
    Tool tool = Tool::Select;
    ToolStates tool_states;
    EdgeSelection selected_edges;
    Selection selection;
    std::optional<std::string> select_anchor;
    std::optional<EdgeEnd> marked_end;
    std::map<PartKey, std::size_t> part_ports;
    std::map<PartKey, int> part_turns;
    std::optional<PartKey> last_part;
    std::optional<std::string> chosen_part;
    std::optional<FlexCard> flex_card;
    std::optional<EdgeEnd> flex_start;
    std::optional<std::array<double, 4>> flex_plate_start; // x, y, heading + 180, z
    std::optional<ConnectSetup> connect;
    std::optional<json::Value> helix_params; // the helix dialog's values while it is open
    std::string typed_value;
    bool fit_requested = true;
    std::optional<ScreenRect> fit_rect;
    View view;
    std::optional<Vec2> centre_on;
    std::optional<Vec2> pointer; // mm, while over the canvas
    std::optional<Vec2> context_point, side_point;
    std::optional<CanvasTarget> context_target;
    ScreenRect canvas_rect;
    Drag drag;
    std::optional<DragGuides> drag_guides;
    std::vector<tools::TrackSample> drag_samples; // every 20 mm of the track that stays
    bool drop_ghost_large = false;
    ViewFilters view_filters; // the height band and the hidden-track-only switch
    std::set<std::string> hidden_nodes;
    std::map<std::string, double> blades; // per turnout, in leg numbers
    bool show_heights = false, show_part_numbers = false, show_plate_labels = true;
    bool show_joints = false; // the view option "Piece joints"
    bool show_substructure = false, faint_hidden = false;

    // What opening another plan drops: the selection, the marked end, the
    // typed value, the connect dialog, the drag, what each tool's state
    // drops and the views of the old plan's objects. A pending flex start
    // stays and is checked when the flex is laid.
    void forget_plan();
    // What Esc and a change of tool drop: the drag (the rest of it pans the
    // view; its release does nothing), the connect dialog, each tool's
    // gesture, the typed value and the flex tool's start.
    void cancel();
    // Whether `cancel` would drop a gesture (a pan is none).
    bool pending() const;
    bool operator==(const CanvasState &) const = default;
};

} // namespace cv::gui
