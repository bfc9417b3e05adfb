#pragma once
// The layers panel's decisions that need no window: names, the drop index
// of a dragged row, the height window's limits and the delete question's
// texts; and the layer operations of the panel and the plan's menus.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/levels.hpp"
#include "cv/layout/track.hpp"

namespace cv::gui {
class Editor;
struct CanvasState;
struct PlanObjectsState;
}

namespace cv::gui::layers {

// What each layers-panel row counts, for every level in one pass: the
// pieces on it and its boards and drawings, as `objects_on_level` gives
// them one level at a time. Keyed by (plan, layer).
using LevelCounts = std::map<std::pair<std::string, std::string>, std::size_t>;
LevelCounts objects_per_level(const Layout &l);
// What those counts are counted from: each edge's id, piece, kind and
// layer, the level merges, each board's and drawing's (plan, layer); and
// the edges' pieces tallied by level, kept with the edges: a delete or an
// add among ten thousand edges tallies again only the run between the
// edges that stayed at the front and the back of the list.
struct LevelInputs {
    using Level = std::pair<std::string, std::string>; // (plan, layer) through the merges
    struct EdgeIn {
        std::string id;
        PieceRef piece;
        std::string layer;
        bool flex = false;
        Level level;
        bool operator==(const EdgeIn &) const = default;
    };
    std::vector<EdgeIn> edges;
    std::vector<LevelMerge> merges;
    std::vector<std::pair<std::string, std::string>> boards, drawings;
    std::map<Level, std::unordered_map<std::string, std::size_t>> pieces; // edges of each piece key, by level
    std::unordered_map<std::string, std::size_t> ids;                     // edges of each id
    std::size_t repeated = 0;                                             // ids on more than one edge
    bool operator==(const LevelInputs &) const = default;
};
// Brings `in` to `l`'s inputs; true when any of it differed. The edges
// that stayed in place are compared, not copied: a move of one piece among
// ten thousand allocates nothing.
bool take_level_inputs(LevelInputs &in, const Layout &l);
// `objects_per_level(l)` from the inputs just taken of `l`.
LevelCounts objects_per_level(const LevelInputs &in, const Layout &l);
std::size_t count_on(const LevelCounts &counts, const LevelKey &key);
// The counts of the open layout, counted once per layout revision.
const LevelCounts &objects_per_level(PlanObjectsState &objects, const Layout &l,
                                     std::uint64_t layout_revision);

// The layer's name, or "Default layer" for the empty name.
std::string display_name(const LevelKey &key);
// With its plan in front ("plan / name") when the plan is not empty.
std::string display_name_with_plan(const LevelKey &key);

// The first "Layer n" (n = 1, 2, ...) that no layer of the list is named.
std::string new_layer_name(const std::vector<Layer> &list);

// The index `move_layer` takes for a row dropped on row `target` (below its
// middle: after it) when the dragged row stood at `source`.
std::size_t drop_index(std::size_t target, bool below_middle, std::size_t source);

// The row's index in the list, if it is there.
std::optional<std::size_t> index_of(const std::vector<Layer> &list, const LevelKey &key);

// The lowest and highest end height of all edges; none without edges.
std::optional<std::pair<double, double>> height_span(const Layout &l);

// The height window after a frame's slider changes: (from, to) went from
// `before` to `after`; the limits are kept in [lo, hi] and in order, or
// slid as one when `together`.
std::pair<double, double> constrain_window(std::pair<double, double> before,
                                           std::pair<double, double> after, double lo, double hi,
                                           bool together);

// The delete question's message: the object count, the lock and the names
// of the levels merged into it, one line each.
std::string delete_question_text(const Layout &l, const LevelKey &key, std::size_t objects);

// The layer new track goes onto: the active level when it is another than
// the default one and the layout still lists it.
std::optional<LevelKey> active_layer(const PlanObjectsState &objects, const Layout &l);
void set_active_level(PlanObjectsState &objects, LevelKey key);
// The layer name the tools give what they place (turntables, buildings,
// magnets, IR modules): the active layer's, when it is one of the plan's
// own levels; else the default layer's.
std::string current_layer(const Editor &ed);
// Hides, shows, locks or unlocks without an undo step (an absent value
// leaves that flag); hiding or locking drops what is selected there.
void set_layer_flags(Editor &ed, const LevelKey &key, std::optional<bool> hidden,
                     std::optional<bool> locked);
// Drops from the selection the edges, the marked end and the single
// object that lie on `key`.
void drop_selection_on(CanvasState &canvas, const Layout &l, const LevelKey &key);
// The selected edges and the selected board or drawing onto `key`, as
// one step; "Select the track or a shape to move first" without them.
void move_selection_to_layer(Editor &ed, const LevelKey &key);
// Pieces, boards and drawings on the level after merges.
std::size_t objects_on_level(const Layout &l, const LevelKey &key);
// The boards and drawings alone, after merges.
std::size_t boards_and_drawings_on(const Layout &l, const LevelKey &key);
void show_only_layer(Editor &ed, const LevelKey &key);
void show_all_layers(Editor &ed);
// One step; the default level becomes active when `key` was.
void delete_layer(Editor &ed, const LevelKey &key);
// The level's edges become the selection.
void select_layer_track(CanvasState &canvas, const Layout &l, const LevelKey &key);

} // namespace cv::gui::layers
