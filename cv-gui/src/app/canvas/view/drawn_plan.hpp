#pragma once
// The drawn-plan cache of the canvas: everything the painters and pickers
// derive from the layout once and reuse every frame until it changes (the
// piece paths, joints, tunnel stretches, turnout marks, pieces and rails,
// the plan's extent), plus the per-edge visibility and pickability under
// the current view filters. Owned by the App (`App.drawn`); the canvas
// calls `refresh` and then `refresh_filters` at the start of each frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/canvas/view/part_labels.hpp"
#include "app/canvas/view/piece_path.hpp"
#include "app/canvas/view/zoom.hpp"
#include "cv/edit/shared_layout.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

// Where two pieces meet: the node, its plan position and the unit
// direction of the first edge there (from its end A towards end B).
struct JointMark {
    std::string node;
    Vec2 pos;
    Vec2 dir;
    bool operator==(const JointMark &) const = default;
};

// One rail of a turnout's own drawing.
struct TurnoutRail {
    bool moves = false;                     // a switch blade
    bool at_one = false;                    // `shape` is the blade at leg position 1, else at 0
    std::vector<Vec3> shape;                // mm
    std::optional<std::vector<Vec3>> other; // the blade at the opposite position
    bool operator==(const TurnoutRail &) const = default;
};

// The view settings that filter which track is drawn and picked.
struct ViewFilters {
    std::optional<std::pair<double, double>> height_band; // low, high (mm)
    bool hidden_track_only = false;                       // only tunnels and such
    bool operator==(const ViewFilters &) const = default;
};

struct DrawnKey {
    std::string name;
    std::uint64_t revision = 0;
    std::size_t edges = 0, nodes = 0;
    double length_sum = 0; // compared bit for bit
    bool same_as(const DrawnKey &o) const;
};

struct DrawnPlan {
    DrawnKey key;
    std::vector<PiecePath> paths; // per edge; only `refresh` writes them (see `path_stamps`)
    // Per edge, the index of the first path of its piece (a path whose entry
    // is its own index starts a group).
    std::vector<std::size_t> path_group;
    std::vector<std::uint8_t> visible;  // per edge; empty: every edge is drawn
    std::vector<std::uint8_t> pickable; // per edge; empty: every edge is picked
    std::vector<JointMark> joints;      // in no defined order
    // Per edge, the (from, to) nominal mm inside a tunnel, ascending.
    std::vector<std::vector<std::pair<double, double>>> tunnel_stretches;
    std::vector<Vec2> turnout_marks;        // per turnout
    std::vector<std::size_t> turnout_piece; // per turnout: the first turnout of its piece
    // Per turnout: its rails when it is alone in its piece and all its legs'
    // edges exist; then also its legs' edge indices and its sleepers. The
    // rails and sleepers are built on first use (`build_turnout`): building
    // them for every turnout of a large plan would take most of a rebuild,
    // and the painter needs them only for turnouts in view from zoom 0.5.
    // Until then `turnout_rails_due` is 1 and the rails are none.
    std::vector<std::optional<std::vector<TurnoutRail>>> turnout_rails;
    std::vector<std::uint8_t> turnout_rails_due;
    std::vector<std::vector<std::size_t>> turnout_leg_edges;
    std::vector<std::vector<std::pair<Vec3, Vec3>>> turnout_sleepers;
    std::vector<std::uint8_t> edge_in_turnout; // per edge: a leg of a turnout drawn whole
    std::set<std::string> hidden_nodes;        // touched by no visible edge
    std::set<std::string> unpickable_nodes;    // touched by no pickable edge
    Vec2 extent_min{0, 0}, extent_max{1000, 1000};
    // Per edge, the bounding box of its path's points (NaN skipped): the
    // painters' cull test.
    std::vector<std::pair<Vec2, Vec2>> path_bounds;
    // Per edge, the number of the build its path came from, unique in the
    // process and kept while the path is: the kept track layer tells a
    // path unchanged by it instead of reading all its points.
    std::vector<std::uint64_t> path_stamps;
    // Edge `i`'s stamp; 0 when the stamps are not one per path.
    std::uint64_t path_stamp(std::size_t i) const {
        return path_stamps.size() == paths.size() && i < path_stamps.size() ? path_stamps[i] : 0;
    }
    // The bounds for the pickers (`view::PathBounds`): none while they are
    // not one per path.
    view::PathBounds pick_bounds() const {
        return path_bounds.size() == paths.size() ? view::PathBounds(path_bounds) : view::PathBounds();
    }
    // Per edge, a number for its level (`edge_level`), and how many levels
    // the edges use.
    std::vector<std::uint32_t> edge_level_id;
    std::size_t level_count = 0;
    // Node id to its index in the layout's nodes (the first of a repeated id).
    IdMap node_index;
    const Node *node(const Layout &layout, std::string_view id) const {
        auto i = node_index.find(id);
        return i && *i < layout.nodes.size() ? &layout.nodes[*i] : nullptr;
    }
    // Per node (index in the layout's nodes), the first edge end there in
    // edge order, A before B; edge SIZE_MAX for none.
    std::vector<std::pair<std::size_t, End>> first_end;
    double gauge_mm = 16.5;
    // Built on first use after a rebuild by the painters that need them.
    std::optional<CatenaryPlan> catenary;
    std::optional<std::vector<PartLabel>> part_labels;
    // How many times the derived fields were rebuilt: the key test's cost.
    std::uint64_t rebuilds = 0;
    // The number of the last rebuild among all drawn plans of the process:
    // geometry kept for one plan is never taken for another's.
    std::uint64_t serial = 0;

    // Brings the cache up to date with the layout; cheap when its key (name,
    // revision, edge and node counts, sum of edge lengths) is unchanged.
    // `plan`, when given, is asked on a rebuild for the session's layout as
    // `layout` stands: the edges in the chunks it shares at the front and
    // the back with the one of the last rebuild keep their paths uncompared
    // (a delete among ten thousand edges compared each with its path).
    void refresh(const Layout &layout, std::uint64_t revision,
                 const std::function<edit::SharedLayout()> &plan = {});
    void refresh_filters(const Layout &layout, const ViewFilters &filters);
    // Builds the rails and sleepers of turnout `t` when they are due.
    void build_turnout(const Layout &layout, std::size_t t);
    void build_turnouts(const Layout &layout);
    // What `reuse_paths` did: whether every edge kept its index, the edges
    // whose paths it built anew, ascending, and whether those kept their
    // ids, their ids and nodes, or even differ from the ones before them
    // only in shape (geometry, length, heights and slopes).
    struct PathReuse {
        bool in_place = false, same_ids = false, same_ends = false, shapes_only = false;
        std::vector<std::size_t> rebuilt;
        // With edges come or gone (not `in_place`): the one run between
        // the edges kept in place at the front and at the back, at `at`,
        // of `from` edges before and `to` now, and the ids of those that
        // went. None when it spans too much of the lists to be worth
        // following.
        struct Run {
            std::size_t at = 0, from = 0, to = 0;
            std::vector<std::string> gone;
        };
        std::optional<Run> run;
    };
    // `kept`: the edges at the front and the back known to equal those the
    // paths were built from.
    PathReuse reuse_paths(const std::vector<Edge> &edges, edit::SharedLayout::EdgesKept kept = {});
    // The path groups, node and edge indexes, ends at each node, joints and
    // tunnel stretches built from the layout; of the tables of nodes, edge
    // ids and edges' nodes what stands is kept, and with every edge in
    // place (`reuse`) only the edges rebuilt look their nodes up anew.
    void rebuild_pieces(const Layout &layout, bool same_nodes, const PathReuse &reuse);
    // Brings `edge_index_` to `edges` by the run `reuse` names; false when
    // it cannot (the index is then to be built anew).
    bool shift_edge_index(const std::vector<Edge> &edges, const PathReuse &reuse);
    // Whether the turnout is drawn with rails of its own (built or due).
    bool turnout_drawn_whole(std::size_t t) const;
    // Every turnout of the same piece as turnout `t`, ascending.
    std::vector<std::size_t> piece_turnouts(std::size_t t) const;
    // The paths in [from, to) whose group is `group`, ascending.
    std::vector<std::size_t> paths_in_group(std::size_t group, std::size_t from,
                                            std::size_t to) const;
    // The first and last point of the path of every edge of the piece
    // (`plan`, `index`), edge by edge.
    std::vector<Vec2> piece_path_ends(const Layout &layout, std::string_view plan,
                                      std::size_t index) const;

    // The edges the paths and their bounds were built from, at the same
    // index: a rebuild keeps the path of every edge equal to its old value
    // (at its index or, after an edge was added or removed, by id) and
    // builds only the others.
    std::vector<Edge> path_edges;

    // What the last rebuild indexed, reused by the next while the node ids,
    // and the edges' ids and nodes, stay the same: the nodes in order, each
    // edge's node indices (the node count for none), edge id to index, the
    // edge ends at each node (by node index, from `end_at_[k]` to
    // `end_at_[k + 1]`) and each node's joint in `joints` (SIZE_MAX: none).
    // A rebuild after a change of shapes alone (a move) keeps them all and
    // marks anew only the joints where an edge or node changed.
    std::vector<Node> indexed_nodes_;
    std::vector<std::pair<std::size_t, std::size_t>> edge_nodes_;
    IdMap edge_index_;
    // Whether `edge_index_` holds every edge's id once (no id repeated),
    // and how many ids were erased from it since it was built: its key
    // bytes stay until then.
    bool edge_ids_unique_ = false;
    std::size_t edge_ids_erased_ = 0;
    std::vector<std::size_t> end_at_;
    std::vector<std::pair<std::size_t, bool>> node_ends_;
    std::vector<std::size_t> joint_at_;
    // Per entry of `node_ends_`, the stamp of its edge's path when the
    // joints were last decided: a rebuild after a delete or an undo takes a
    // node's joint (or its having none) as it was while the node stands at
    // the same place with the same ends on the same paths.
    std::vector<std::uint64_t> joint_stamps_;
    bool ends_built_ = false;
    // Room `rebuild_pieces` reuses rather than allocates anew each time:
    // the joints before the ones it marks, and its table of the pieces'
    // first edges.
    std::vector<JointMark> spare_joints_;
    std::vector<std::size_t> piece_slots_;
    // The session's layout the paths were last built from, when the caller
    // gave it.
    std::optional<edit::SharedLayout> paths_plan_;
    bool tunnels_by_portals_ = false; // `tunnel_stretches` took the terrain's portals

    bool edge_visible(std::size_t i) const { return i >= visible.size() || visible[i] == 1; }
    bool edge_pickable(std::size_t i) const { return i >= pickable.size() || pickable[i] == 1; }
};

namespace view {

// The ends at a node: (edge index, the end is A).
using NodeEnds = std::vector<std::pair<std::size_t, bool>>;
// The joint mark of a node from its first end; none when the node is missing.
std::optional<JointMark> joint_mark(std::string_view node, const NodeEnds &ends,
                                    std::span<const PiecePath> paths, const Layout &layout);

} // namespace view

// Widens `box` by every point of every visible edge's path. The points are
// not gathered first: a club plan's paths hold millions, and copying them
// took the frame that fits a plan just opened 5 ms.
void add_visible_track(const DrawnPlan &drawn, const Layout &layout, view::PlanBox &box);
// The outline points of the boards in [from, to) whose layer is shown.
std::vector<Vec2> visible_board_points(const Layout &layout, std::size_t from, std::size_t to);

// An editable board or drawing as the shape editing lists them.
enum class ShapeKind : std::uint8_t { None, Board, Drawing };
struct ShapeEntry {
    ShapeKind kind = ShapeKind::None;
    std::size_t index = 0;
    std::vector<Vec2> points;
    bool operator==(const ShapeEntry &) const = default;
};
// The points of every entry but the excluded one; kind None excludes none.
std::vector<Vec2> shape_points_except(std::span<const ShapeEntry> shapes, ShapeKind kind,
                                      std::size_t index);

namespace view {
struct Circle {
    Vec2 centre;
    double radius = 0;
};
// The circle around a car-system turnout: centred between its node and the
// far end of its first leg's edge, reaching every leg's far end plus 1 mm.
std::optional<Circle> turnout_circle(const Layout &layout, const Turnout &t);
} // namespace view

} // namespace cv::gui
