#pragma once
// The track lookups that placing and joining library pieces ask for, kept up
// to date piece after piece: the commands of one edit (a batch of pieces)
// share one index, so that each piece costs the same however many came
// before it, where the plain lookups scan the whole layout for every end.
//
// Every answer is the one the plain lookups give (`open_end_nodes`,
// `open_end_at`, `end_pose`, `end_node`, `next_piece_id`, `systems_used`,
// `toe_ends`, `join::close_end_pairs`): where ids repeat, the first record in
// list order. The index follows only the changes made through it. It holds
// no pointer into the layout, only ids, positions and copies, so it stays
// good for a copy of the layout it follows. A join is made by `join_ends`
// itself and followed at its two nodes; it costs a pass over the layout.
//
// From `begin_change` on it also notes what a change did: the ids appended
// to the edge, node and turnout lists, and the nodes whose open end may have
// come or gone, each with whether track could be attached there before. The
// edit frame reads that instead of taking the whole layout's open ends and
// ids before and after the command.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cv/base/result.hpp"
#include "ops/join_new_piece.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::detail {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// An open end with its pose, as the joining step and the new-ends step list them.
struct PosedEnd {
    EdgeEnd end;
    EndPose pose;
};

class TrackIndex {
public:
    explicit TrackIndex(const Layout &l);

    // ---- lookups
    const Edge *edge(const Layout &l, std::string_view id) const;
    std::optional<std::string> end_node(const Layout &l, const EdgeEnd &end) const;
    // Whether `open_end_nodes` lists the node.
    bool is_open(const Layout &l, std::string_view node) const;
    std::optional<EdgeEnd> open_end_at(const Layout &l, std::string_view node) const;
    std::optional<EndPose> end_pose(const Layout &l, const EdgeEnd &end) const;
    bool has_turnout_at(std::string_view node) const;
    // Positions of the turnouts standing at the node, in list order.
    std::vector<std::size_t> turnouts_at(std::string_view node) const;
    std::vector<EdgeEnd> toe_ends(const Layout &l, const Turnout &t) const;
    // Whether an edge has the id `piece` or one beginning with it and ".".
    bool piece_has_edges(std::string_view piece) const;
    std::string next_piece_id();
    const std::vector<std::string> &systems_used(const Layout &l, const tracklib::Library &lib);

    // The open ends on `edges` that have a pose, in the order of
    // `open_end_nodes`, an end as often as its node is listed there.
    std::vector<PosedEnd> open_ends_on(const Layout &l, const std::set<std::string> &edges) const;
    // As `join::close_end_pairs` answers.
    std::vector<command::EndPair> close_end_pairs(const Layout &l, const std::set<std::string> &edges,
                                                  double tolerance_mm);

    // ---- changes, each made to the layout and followed here
    void append_node(Layout &l, Node n);
    void append_edge(Layout &l, Edge e);
    void append_turnout(Layout &l, Turnout t);
    void set_toe(Layout &l, std::size_t turnout, EdgeEnd toe);
    // The layout's track ends are sorted by node after each piece. Moving
    // the list's tail for every end would cost each piece the whole list,
    // so the ends taken out and added wait here until `settle` writes the
    // list as the pieces one after another would have left it; until then
    // the layout's own list lags behind.
    void erase_track_ends_at(Layout &l, const std::string &node);
    void add_track_end(Layout &l, TrackEnd te);
    void sort_track_ends(Layout &l);
    void settle(Layout &l);
    // Replaces an entry of the same id in `plan_edits.added`.
    void add_plan_piece(Layout &l, AddedPiece piece);
    // `join_ends` (cv/layout/join.hpp), with its messages.
    Status join_ends(Layout &l, const plan_edit::Bridge &pair);

    // ---- what a change did
    void begin_change();
    const std::vector<std::string> &appended_edges() const { return appended_edges_; }
    const std::vector<std::string> &appended_nodes() const { return appended_nodes_; }
    const std::vector<std::string> &appended_turnouts() const { return appended_turnouts_; }
    std::size_t edge_count(std::string_view id) const;
    std::size_t node_count(std::string_view id) const;
    std::size_t turnout_count(std::string_view id) const;
    // The nodes listed by `open_end_nodes` now and not before the change,
    // each once, in byte order.
    std::vector<std::string> opened(const Layout &l) const;

private:
    using Cell = std::pair<std::int64_t, std::int64_t>;
    struct CellHash {
        std::size_t operator()(const Cell &c) const noexcept {
            return std::hash<std::int64_t>{}(c.first) * 1000003u ^ std::hash<std::int64_t>{}(c.second);
        }
    };
    struct EndAt {
        std::size_t edge; // position in the layout's edges
        End end;
        auto operator<=>(const EndAt &) const = default;
    };
    // What the index knows at one node id: the nodes that have it, the
    // edge ends, turnouts and track ends there, and where its open end is
    // filed for the joining step.
    struct NodeInfo {
        std::size_t count = 0; // nodes with the id
        Vec3 pos;              // of the first of them
        std::vector<EndAt> ends;
        std::vector<std::size_t> turnouts; // positions in the layout's turnouts
        std::size_t open_track_ends = 0;   // track ends here without a buffer
        std::optional<Cell> cell;
    };
    // At one edge id: the edges that have it, and the turnouts with a leg
    // naming it (an id may be named before any edge has it).
    struct EdgeInfo {
        std::size_t first = 0;
        std::size_t count = 0;
        std::vector<std::size_t> legs_of;
    };
    // Where an open end comes in `open_end_nodes`: the track ends first (in
    // their list order), then the turnouts.
    struct Order {
        int group = 0;
        std::string_view node; // track ends, when their list is sorted
        std::size_t position = 0;
        auto operator<=>(const Order &) const = default;
    };

    const NodeInfo *node_info(std::string_view id) const;
    NodeInfo &node_info(const std::string &id);
    void note(const Layout &l, const std::string &node);
    void count_taken(std::string_view piece, int delta);
    bool turnout_open(const Layout &l, std::size_t t) const;
    std::size_t open_turnouts_at(const Layout &l, const NodeInfo &n) const;
    bool is_open(const Layout &l, const NodeInfo *n) const;
    std::optional<EdgeEnd> open_end_at(const Layout &l, const NodeInfo *n) const;
    bool settled_sorted() const;
    std::vector<TrackEnd> settled_track_ends(const Layout &l) const;
    std::optional<Order> order_of(const Layout &l, std::string_view node) const;
    std::vector<std::string> nodes_near(const Layout &l, const std::set<std::string> &edges) const;
    std::optional<Cell> cell_of(const EndPose &p) const;
    void place_in_grid(const Layout &l, const std::string &node);
    void settle_grid(const Layout &l);

    TextMap<NodeInfo> nodes_;
    TextMap<EdgeInfo> edges_;
    TextMap<std::size_t> turnout_ids_;
    TextMap<std::size_t> edge_pieces_; // edge id up to its first "."
    TextMap<std::size_t> added_ids_;
    TextMap<std::size_t> taken_;       // piece ids held by edges, nodes or added pieces
    std::size_t next_piece_ = 1;

    // The layout's track ends: its own list and what waits to be settled.
    bool base_sorted_ = true;
    std::vector<TrackEnd> pending_;  // added, in order
    TextMap<std::size_t> erased_at_; // node -> pending ends then, when taken out
    bool sort_requested_ = false;

    // The open ends by the 32 mm square their pose lies in, for the joining
    // step; built at its first use.
    bool grid_built_ = false;
    std::unordered_map<Cell, std::vector<std::string>, CellHash> grid_;
    std::vector<std::string> grid_stale_;

    // The layout's systems as `systems_used` finds them: the part numbers
    // and the added pieces' systems it is worked out from.
    std::set<std::string, std::less<>> part_numbers_;
    std::vector<std::string> added_systems_; // in the order of their first added piece
    bool added_systems_exact_ = true;        // no added piece was replaced since they were taken
    std::optional<std::vector<std::string>> systems_;

    std::vector<std::string> appended_edges_, appended_nodes_, appended_turnouts_;
    TextMap<bool> open_before_; // nodes noted since `begin_change`
};

} // namespace cv::edit::detail
