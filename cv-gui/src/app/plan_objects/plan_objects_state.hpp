#pragma once
// The plan objects' state between frames: the Select tool's drags of
// signals, masts, buildings, hatches, bridges and shapes, the rotate
// handle, the Draw tool and the layers panel. `App` derives from it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/canvas/selection.hpp"
#include "app/plan_objects/bridges_edit.hpp"
#include "app/plan_objects/buildings.hpp"
#include "app/plan_objects/draw_tool.hpp"
#include "app/plan_objects/edit_target.hpp"
#include "app/plan_objects/hatches.hpp"
#include "app/plan_objects/layers.hpp"
#include "app/plan_objects/masts.hpp"
#include "app/plan_objects/shape_cursor.hpp"
#include "app/plan_objects/shapes.hpp"
#include "cv/layout/control.hpp"
#include "cv/layout/levels.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

struct PlanObjectsState {
    std::optional<Signal> dragged_signal;
    std::optional<Vec2> mast_pick; // the picked catenary mast's foot, mm
    MastDrag mast_drag;
    std::optional<KitDrag> kit_drag;
    std::optional<HatchDrag> hatch_drag;
    std::optional<KitRef>
        pending_bridge_kit; // armed in the palette, placed by a click on the track
    std::optional<BridgeDrag> bridge_drag;
    std::optional<RotateDrag> rotate_drag; // while the rotate handle is dragged
    std::optional<std::pair<Selection::Kind, std::size_t>> edited_shape;
    DrawShape draw_shape = DrawShape::Rect;
    DrawTool draw_tool;
    std::optional<Vec2> draw_start; // where a rectangle or circle drag began, mm
    std::optional<shapes::ShapeDrag> shape_drag;
    // The pointer over the selected shape, set by the canvas each frame for the host.
    shapes::PlanCursor plan_cursor = shapes::PlanCursor::Default;
    bool draw_as_board = false, draw_as_module = false;
    // The layers panel's active level; the default key until one is chosen,
    // and again for every plan opened or made (a level of the plan before
    // is none of this one's).
    LevelKey active_level;
    bool window_together = false; // the height window's limits slide as one
    // The layers panel's open rename (the level and the text typed), the
    // delete asked for this frame and the delete question waiting.
    std::optional<std::pair<LevelKey, std::string>> layer_rename;
    std::optional<LevelKey> layer_delete_request, layer_delete_ask;
    // The layers panel's object count per (plan, layer), for the
    // `layout_revision` it was counted at (`layers::objects_per_level`).
    using LevelCountMap = std::map<std::pair<std::string, std::string>, std::size_t>;
    std::optional<std::pair<std::uint64_t, LevelCountMap>> level_counts;
    // What those counts were counted from (taken with them where the plan
    // was read): a revision that leaves them as they were (a move, a turn)
    // keeps the counts; none when the counts came without them.
    using LevelInputs = layers::LevelInputs;
    std::optional<LevelInputs> level_inputs;

    // What opening another plan drops: the layers panel's active level and
    // questions, and every gesture on the old plan's objects.
    void forget_plan();
    // What Esc drops: the armed bridge kit, the Draw tool's shape and the
    // drags of bridges, signals, masts, buildings, hatches and shapes.
    void cancel();
    bool pending() const;
    bool operator==(const PlanObjectsState &) const = default;
};

} // namespace cv::gui
