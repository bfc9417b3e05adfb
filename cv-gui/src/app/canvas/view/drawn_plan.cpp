#include "app/canvas/view/drawn_plan.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "cv/layout/id_map.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "cv/layout/turnout_rails.hpp"

namespace cv::gui {

bool DrawnKey::same_as(const DrawnKey &o) const {
    return name == o.name && revision == o.revision && edges == o.edges && nodes == o.nodes &&
           std::bit_cast<std::uint64_t>(length_sum) == std::bit_cast<std::uint64_t>(o.length_sum);
}

namespace {

// Which placed piece an edge belongs to: its source's plan and index, and
// for flexible track the edge itself.
struct PieceIdentity {
    std::string_view plan;
    std::size_t index = 0;
    std::string_view flex_id;
    bool operator==(const PieceIdentity &) const = default;
    auto operator<=>(const PieceIdentity &) const = default;
};

PieceIdentity identity_of(const Edge &e) {
    if (e.is_flex())
        return {e.source.plan, 0, e.id};
    return {e.source.plan, e.source.index, {}};
}

struct IdentityHash {
    std::size_t operator()(const PieceIdentity &p) const {
        std::size_t h = std::hash<std::string_view>{}(p.plan);
        h ^= std::hash<std::size_t>{}(p.index) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<std::string_view>{}(p.flex_id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

TurnoutRail rail_of(RailPart &&part) {
    TurnoutRail r;
    r.moves = part.kind == RailKind::blade;
    r.at_one = part.leg == std::size_t{1};
    r.shape = std::move(part.points);
    r.other = std::move(part.open);
    return r;
}

// Bounds that skip NaN coordinates; an axis that saw none keeps 0..1000.
struct Extent {
    Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    // Comparisons with NaN fail: such a coordinate changes nothing.
    void add(Vec2 p) {
        if (p.x < lo.x)
            lo.x = p.x;
        if (p.x > hi.x)
            hi.x = p.x;
        if (p.y < lo.y)
            lo.y = p.y;
        if (p.y > hi.y)
            hi.y = p.y;
    }
    // The bounds of another extent; an axis that saw no number adds nothing.
    void add_box(Vec2 l, Vec2 h) {
        if (l.x <= h.x) {
            lo.x = std::min(lo.x, l.x);
            hi.x = std::max(hi.x, h.x);
        }
        if (l.y <= h.y) {
            lo.y = std::min(lo.y, l.y);
            hi.y = std::max(hi.y, h.y);
        }
    }
    void store(Vec2 &min, Vec2 &max) const {
        bool x = lo.x <= hi.x, y = lo.y <= hi.y;
        min = {x ? lo.x : 0.0, y ? lo.y : 0.0};
        max = {x ? hi.x : 1000.0, y ? hi.y : 1000.0};
    }
};

std::optional<JointMark> mark_at(std::string_view id, const Node *node,
                                 std::span<const std::pair<std::size_t, bool>> ends,
                                 std::span<const PiecePath> paths) {
    if (!node || ends.empty() || ends.front().first >= paths.size())
        return std::nullopt;
    const auto &[i, is_a] = ends.front();
    const PiecePath &p = paths[i];
    double s = is_a ? 0.0 : p.total;
    Vec2 d = p.point_at(std::min(s + 1.0, p.total)) - p.point_at(std::max(s - 1.0, 0.0));
    double len = std::max(d.length(), 1e-9);
    return JointMark{std::string(id), node->pos.xy(), d * (1.0 / len)};
}

std::pair<Vec2, Vec2> bounds_of(const PiecePath &p) {
    Extent own;
    for (Vec2 q : p.points)
        own.add(q);
    return {own.lo, own.hi};
}

// Whether `old` differs from `now` in its shape alone; `old` takes that
// shape either way. Everything else is compared by the edge's own
// comparison, so a member added to edges counts unless it is named here.
bool takes_shape_alone(Edge &old, const Edge &now) {
    old.geometry = now.geometry;
    old.length_mm = now.length_mm;
    old.height_a = now.height_a;
    old.height_b = now.height_b;
    old.slope_a = now.slope_a;
    old.slope_b = now.slope_b;
    return old == now;
}

} // namespace

DrawnPlan::PathReuse DrawnPlan::reuse_paths(const std::vector<Edge> &edges, edit::SharedLayout::EdgesKept kept) {
    PathReuse out;
    const std::size_t ne = edges.size();
    if (paths.size() != path_edges.size() || path_bounds.size() != path_edges.size() ||
        path_stamps.size() != path_edges.size())
        path_edges.clear(); // kept by no rebuild of ours: nothing to reuse
    if (kept.front + kept.back > std::min(ne, path_edges.size()))
        kept = {};
    // Where each edge's old path is: at its own index shifted by as many
    // places as the edge before it moved, else a few places from there (a
    // delete or an undo of one removes or puts back a piece's edges), else
    // found by id once more edges than that were not found near.
    std::vector<std::size_t> from(ne, SIZE_MAX);
    const std::size_t no = path_edges.size();
    std::vector<std::uint8_t> taken(no, 0);
    // The kept edges' old paths are theirs: no edge between looks there.
    std::fill(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(kept.front), 1);
    std::fill(taken.end() - static_cast<std::ptrdiff_t>(kept.back), taken.end(), 1);
    std::optional<IdMap> old_ids;
    constexpr std::ptrdiff_t kNear = 8;   // places looked at on either side
    constexpr std::size_t kNearMisses = 8; // edges not found near before the ids are mapped
    std::size_t misses = 0;
    std::ptrdiff_t shift = 0;
    auto free_at = [&](std::ptrdiff_t k) {
        return k >= 0 && static_cast<std::size_t>(k) < no && !taken[static_cast<std::size_t>(k)];
    };
    bool in_place = ne == no;
    for (std::size_t i = 0; i < ne; ++i) {
        std::size_t j = SIZE_MAX;
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) + shift;
        const auto at_u = static_cast<std::size_t>(at);
        if (i < kept.front) {
            j = i;
        } else if (i >= ne - kept.back) {
            j = i + no - ne;
        } else if (free_at(at) && path_edges[at_u] == edges[i]) {
            j = at_u;
        } else if (free_at(at) && path_edges[at_u].id == edges[i].id) {
            // Changed where it was (a move): built anew, not searched for
            // by id among every edge.
        } else if (no > 0) {
            std::ptrdiff_t near = -1;
            for (std::ptrdiff_t d = 1; d <= kNear && near < 0; ++d)
                for (const std::ptrdiff_t k : {at + d, at - d})
                    if (free_at(k) && path_edges[static_cast<std::size_t>(k)].id == edges[i].id) {
                        near = k;
                        break;
                    }
            if (near >= 0) {
                // Found near, changed or not: the edges after it follow it.
                if (path_edges[static_cast<std::size_t>(near)] == edges[i])
                    j = static_cast<std::size_t>(near);
                else
                    shift = near - static_cast<std::ptrdiff_t>(i);
            } else if (old_ids || ++misses > kNearMisses) {
                if (!old_ids) {
                    old_ids.emplace();
                    old_ids->reserve(no);
                    for (std::size_t k = no; k-- > 0;)
                        old_ids->insert_or_assign(path_edges[k].id, k);
                }
                // A repeated id finds only its first old edge; the others are built anew.
                if (auto k = old_ids->find(edges[i].id); k && !taken[*k] && path_edges[*k] == edges[i])
                    j = *k;
            }
        }
        if (j != SIZE_MAX) {
            taken[j] = 1;
            shift = static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(i);
        }
        in_place = in_place && (j == i || j == SIZE_MAX);
        from[i] = j;
    }
    if (!in_place) {
        // The edges kept in place at the front and, shifted, at the back;
        // a delete or an undo of one leaves one run between them.
        const std::size_t common = std::min(ne, no);
        std::size_t at = 0, back = 0;
        while (at < common && from[at] == at)
            ++at;
        while (at + back < common && from[ne - 1 - back] == no - 1 - back)
            ++back;
        PathReuse::Run run{at, no - back - at, ne - back - at, {}};
        // Past an eighth of the lists following them costs about what a
        // build does.
        if (run.from + run.to <= std::max<std::size_t>(64, (no + ne) / 8)) {
            run.gone.reserve(run.from);
            for (std::size_t k = at; k < at + run.from; ++k)
                run.gone.push_back(path_edges[k].id);
            out.run = std::move(run);
        }
    }
    static std::atomic<std::uint64_t> builds_in_process{0};
    auto build = [&](std::size_t i, Edge &edge, PiecePath &path, std::pair<Vec2, Vec2> &box,
                     std::uint64_t &stamp) {
        edge = edges[i];
        path = PiecePath::from_edge(edge);
        box = bounds_of(path);
        stamp = ++builds_in_process;
    };
    if (in_place) { // no edge came or went: only the changed ones are built
        out.in_place = out.same_ids = out.same_ends = out.shapes_only = true;
        for (std::size_t i = 0; i < ne; ++i) {
            if (from[i] != SIZE_MAX)
                continue;
            out.rebuilt.push_back(i);
            Edge &old = path_edges[i];
            out.same_ids = out.same_ids && old.id == edges[i].id;
            out.same_ends = out.same_ends && old.id == edges[i].id && old.a == edges[i].a &&
                            old.b == edges[i].b;
            out.shapes_only = out.shapes_only && takes_shape_alone(old, edges[i]);
            build(i, old, paths[i], path_bounds[i], path_stamps[i]);
        }
        return out;
    }
    // Edges removed or added with the rest in their old order (a delete, an
    // undo of one, a piece added) shift the kept ones within the lists:
    // towards the front when no kept edge moved back, else towards the
    // back. New lists of a large plan's edges and paths would cost more in
    // fresh pages than the moves do.
    bool ascending = true, forward = true, backward = true;
    for (std::size_t i = 0, last = 0, seen = 0; i < ne; ++i) {
        const std::size_t j = from[i];
        if (j == SIZE_MAX)
            continue;
        ascending = ascending && (seen == 0 || j > last);
        forward = forward && j >= i;
        backward = backward && j <= i;
        last = j;
        seen = 1;
    }
    auto place = [&](std::size_t i) {
        if (const std::size_t j = from[i]; j == SIZE_MAX) {
            build(i, path_edges[i], paths[i], path_bounds[i], path_stamps[i]);
        } else if (j != i) {
            path_edges[i] = std::move(path_edges[j]);
            paths[i] = std::move(paths[j]);
            path_bounds[i] = path_bounds[j];
            path_stamps[i] = path_stamps[j];
        }
    };
    if (ascending && forward && ne <= path_edges.size()) {
        // Every source lies at or after its target, and after every earlier
        // target: a pass from the front reads each before it is written.
        for (std::size_t i = 0; i < ne; ++i)
            place(i);
        path_edges.resize(ne);
        paths.resize(ne);
        path_bounds.resize(ne);
        path_stamps.resize(ne);
        return out;
    }
    if (ascending && backward && ne >= path_edges.size()) {
        path_edges.resize(ne);
        paths.resize(ne);
        path_bounds.resize(ne);
        path_stamps.resize(ne);
        for (std::size_t i = ne; i-- > 0;)
            place(i);
        return out;
    }
    std::vector<Edge> kept_edges(ne);
    std::vector<PiecePath> kept_paths(ne);
    std::vector<std::pair<Vec2, Vec2>> kept_bounds(ne);
    std::vector<std::uint64_t> kept_stamps(ne);
    for (std::size_t i = 0; i < ne; ++i) {
        if (std::size_t j = from[i]; j != SIZE_MAX) {
            kept_edges[i] = std::move(path_edges[j]);
            kept_paths[i] = std::move(paths[j]);
            kept_bounds[i] = path_bounds[j];
            kept_stamps[i] = path_stamps[j];
        } else {
            build(i, kept_edges[i], kept_paths[i], kept_bounds[i], kept_stamps[i]);
        }
    }
    path_edges = std::move(kept_edges);
    paths = std::move(kept_paths);
    path_bounds = std::move(kept_bounds);
    path_stamps = std::move(kept_stamps);
    return out;
}

void DrawnPlan::rebuild_pieces(const Layout &layout, bool same_nodes, const PathReuse &reuse) {
    const auto &edges = layout.edges;
    const std::size_t ne = edges.size();
    const std::size_t nn = layout.nodes.size();
    // With every edge where it was, the tables of the last rebuild are
    // followed rather than built anew: a piece moved off its neighbours
    // changes one edge's nodes and adds two nodes at the end, and looking
    // up every edge's nodes again took a club's plan 2-4 ms.
    const bool follow = ends_built_ && reuse.in_place && edge_nodes_.size() == ne;
    const bool same_edges = follow && reuse.same_ends;
    const bool same_ids = follow && reuse.same_ids;
    const std::size_t old_nn = indexed_nodes_.size();
    // Per node, the node of the last rebuild with its id and place, whose
    // joint may stand (SIZE_MAX: none): at the same offset as the node
    // before it, else found by id. Worked out before the node tables are
    // followed or built anew.
    std::vector<std::size_t> joint_from;
    if (ends_built_ && joint_at_.size() == old_nn && end_at_.size() == old_nn + 1 &&
        joint_stamps_.size() == node_ends_.size()) {
        joint_from.assign(nn, SIZE_MAX);
        std::ptrdiff_t offset = 0;
        for (std::size_t k = 0; k < nn; ++k) {
            const Node &n = layout.nodes[k];
            const auto at = static_cast<std::ptrdiff_t>(k) + offset;
            std::size_t j = SIZE_MAX;
            if (at >= 0 && static_cast<std::size_t>(at) < old_nn &&
                indexed_nodes_[static_cast<std::size_t>(at)].id == n.id)
                j = static_cast<std::size_t>(at);
            else if (auto found = node_index.find(n.id); found && *found < old_nn)
                j = *found;
            if (j == SIZE_MAX)
                continue;
            offset = static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(k);
            if (indexed_nodes_[j].pos.xy() == n.pos.xy())
                joint_from[k] = j;
        }
    }
    // With no portal now nor at the last rebuild an edge's tunnel stretches
    // are its own: those of the edges kept at the front and the back of a
    // run that came or went stand, and only the run's are made (found anew,
    // every edge's list was allocated again after a delete). A portal's
    // stretches reach the edges that meet at its node: then all are found
    // anew.
    const bool tunnels_follow = ends_built_ && reuse.run && !tunnels_by_portals_ &&
                                !(layout.terrain && !layout.terrain->portals.empty()) &&
                                tunnel_stretches.size() == ne + reuse.run->from - reuse.run->to;
    // The last rebuild's joints, in the room the one before it used: made
    // anew each time, a club plan's half megabyte of joints was faulted in
    // page by page after every delete and undo.
    std::vector<JointMark> &old_joints = spare_joints_;
    old_joints.clear();
    std::vector<std::size_t> old_joint_at, old_end_at;
    std::vector<std::pair<std::size_t, bool>> old_node_ends;
    std::vector<std::uint64_t> old_stamps;
    if (!joint_from.empty()) {
        old_joints.swap(joints);
        old_joint_at = std::move(joint_at_);
        old_end_at = end_at_;
        old_node_ends = node_ends_;
        old_stamps = std::move(joint_stamps_);
    }
    // Pieces of the edges, for the path groups.
    path_group.assign(ne, 0);
    {
        // A piece's edges mostly follow one another: an edge of the same
        // piece as the one before shares its group. The others look up the
        // first edge of their piece in a flat table of edge positions, at
        // most half full and probed linearly, with no node per piece.
        std::vector<std::size_t> &first = piece_slots_;
        first.assign(std::bit_ceil(2 * ne + 2), SIZE_MAX);
        const std::size_t mask = first.size() - 1;
        const IdentityHash hash;
        for (std::size_t i = 0; i < ne; ++i) {
            const PieceIdentity id = identity_of(edges[i]);
            if (i > 0 && identity_of(edges[i - 1]) == id) {
                path_group[i] = path_group[i - 1];
                continue;
            }
            std::size_t k = hash(id) & mask;
            while (first[k] != SIZE_MAX && identity_of(edges[first[k]]) != id)
                k = (k + 1) & mask;
            if (first[k] == SIZE_MAX)
                first[k] = i;
            path_group[i] = first[k];
        }
    }

    // Where each node indexed last stands among the layout's (SIZE_MAX:
    // gone): matched in order, so the nodes before its place are all
    // matched ones and it is still the first of its id there; the layout's
    // nodes after the last match are new. Only worked out when followed.
    std::vector<std::size_t> node_to;
    std::size_t matched = 0;
    if (follow && !same_nodes) {
        node_to.assign(old_nn, SIZE_MAX);
        for (std::size_t k = 0; k < old_nn && matched < nn; ++k)
            if (layout.nodes[matched].id == indexed_nodes_[k].id)
                node_to[k] = matched++;
    }
    if (same_nodes) {
        for (std::size_t i = 0; i < layout.nodes.size(); ++i)
            indexed_nodes_[i].pos = layout.nodes[i].pos;
    } else if (follow && matched == old_nn) {
        // Nodes added after the old ones: the old ones keep their indexes.
        for (std::size_t i = 0; i < old_nn; ++i)
            indexed_nodes_[i].pos = layout.nodes[i].pos;
        for (std::size_t i = old_nn; i < nn; ++i)
            if (!node_index.contains(layout.nodes[i].id))
                node_index.insert_or_assign(layout.nodes[i].id, i);
        indexed_nodes_.insert(indexed_nodes_.end(), layout.nodes.begin() + static_cast<std::ptrdiff_t>(old_nn),
                              layout.nodes.end());
    } else {
        node_index = IdMap{};
        node_index.reserve(layout.nodes.size());
        for (std::size_t i = layout.nodes.size(); i-- > 0;)
            node_index.insert_or_assign(layout.nodes[i].id, i); // the first of a repeated id
        indexed_nodes_ = layout.nodes;
    }

    // The edge ends at each node, by node index, in edge order (A before
    // B): one flat list with an offset per node.
    std::vector<std::size_t> &end_at = end_at_;
    end_at.assign(nn + 1, 0);
    std::vector<std::pair<std::size_t, std::size_t>> &edge_nodes = edge_nodes_; // node index or nn
    if (follow && !(same_nodes && same_edges)) {
        // An edge rebuilt, or an end whose node was gone or missing (it may
        // be among the nodes added), is looked up; the others follow their
        // node to its new place.
        std::vector<std::uint8_t> rebuilt(ne, 0);
        for (std::size_t i : reuse.rebuilt)
            rebuilt[i] = 1;
        auto moved = [&](std::size_t k, std::string_view id) {
            if (k < old_nn) {
                if (const std::size_t to = same_nodes ? k : node_to[k]; to != SIZE_MAX)
                    return to;
            }
            auto found = node_index.find(id);
            return found ? *found : nn;
        };
        for (std::size_t i = 0; i < ne; ++i) {
            auto &[a, b] = edge_nodes[i];
            if (rebuilt[i]) {
                auto fa = node_index.find(edges[i].a), fb = node_index.find(edges[i].b);
                edge_nodes[i] = {fa ? *fa : nn, fb ? *fb : nn};
            } else {
                a = moved(a, edges[i].a);
                b = moved(b, edges[i].b);
            }
        }
    } else if (!same_nodes || !same_edges) {
        edge_nodes.resize(ne);
        constexpr std::size_t kAhead = 8; // ids whose slots load while one is looked up
        for (std::size_t i = 0; i < ne; ++i) {
            if (i + kAhead < ne) {
                node_index.prefetch(edges[i + kAhead].a);
                node_index.prefetch(edges[i + kAhead].b);
            }
            auto a = node_index.find(edges[i].a), b = node_index.find(edges[i].b);
            edge_nodes[i] = {a ? *a : nn, b ? *b : nn};
        }
    }
    for (std::size_t i = 0; i < ne; ++i) {
        ++end_at[edge_nodes[i].first];
        ++end_at[edge_nodes[i].second];
    }
    // Exclusive prefix sums over the nodes; ends at unknown nodes are dropped.
    std::size_t run = 0;
    for (std::size_t k = 0; k < nn; ++k)
        run += std::exchange(end_at[k], run);
    end_at[nn] = run;
    std::vector<std::pair<std::size_t, bool>> &node_ends = node_ends_;
    node_ends.resize(run);
    {
        std::vector<std::size_t> fill(end_at.begin(), end_at.end() - 1);
        for (std::size_t i = 0; i < ne; ++i) {
            if (edge_nodes[i].first < nn)
                node_ends[fill[edge_nodes[i].first]++] = {i, true};
            if (edge_nodes[i].second < nn)
                node_ends[fill[edge_nodes[i].second]++] = {i, false};
        }
    }
    first_end.assign(nn, {SIZE_MAX, End::A});
    for (std::size_t k = 0; k < nn; ++k)
        if (end_at[k] < end_at[k + 1]) {
            auto [i, is_a] = node_ends[end_at[k]];
            first_end[k] = {i, is_a ? End::A : End::B};
        }

    if (tunnels_follow) {
        const PathReuse::Run &run = *reuse.run;
        const auto at = tunnel_stretches.begin() + static_cast<std::ptrdiff_t>(run.at);
        tunnel_stretches.erase(at, at + static_cast<std::ptrdiff_t>(run.from));
        tunnel_stretches.insert(tunnel_stretches.begin() + static_cast<std::ptrdiff_t>(run.at), run.to, {});
        for (std::size_t i = run.at; i < run.at + run.to; ++i)
            if (edges[i].tunnel)
                tunnel_stretches[i].emplace_back(0.0, edges[i].length_mm);
    } else {
        tunnel_stretches = tunnel_intervals(layout);
    }

    joints.clear();
    // The joints taken over move into room made once: grown mark by mark
    // from none, the moves of every mark at each growth were a third of
    // this rebuild's own time after a delete on a club plan.
    joints.reserve(old_joints.size());
    joint_at_.assign(nn, SIZE_MAX);
    joint_stamps_.resize(node_ends.size());
    for (std::size_t e = 0; e < node_ends.size(); ++e)
        joint_stamps_[e] = path_stamp(node_ends[e].first);
    // Whether node `k` has the ends, on the same paths, that node `j` of the
    // last rebuild had: its joint is then the one decided for `j`.
    auto same_ends = [&](std::size_t k, std::size_t j) {
        const std::size_t n = end_at[k + 1] - end_at[k];
        if (n != old_end_at[j + 1] - old_end_at[j])
            return false;
        for (std::size_t e = 0; e < n; ++e) {
            const std::size_t now = end_at[k] + e, was = old_end_at[j] + e;
            if (joint_stamps_[now] == 0 || joint_stamps_[now] != old_stamps[was] ||
                node_ends[now].second != old_node_ends[was].second)
                return false;
        }
        return true;
    };
    std::vector<std::uint8_t> joint_taken(old_joints.size(), 0);
    for (std::size_t k = 0; k < nn; ++k) {
        std::span<const std::pair<std::size_t, bool>> list(node_ends.data() + end_at[k],
                                                           end_at[k + 1] - end_at[k]);
        // A repeated node id: its ends are all on the first node of that id,
        // as `node_index` finds it, so the others have none.
        if (list.empty())
            continue;
        if (!joint_from.empty() && joint_from[k] != SIZE_MAX && same_ends(k, joint_from[k])) {
            const std::size_t was = old_joint_at[joint_from[k]];
            if (was == SIZE_MAX)
                continue;
            // Taken once: a node matched twice marks its joint anew.
            if (!joint_taken[was]) {
                joint_taken[was] = 1;
                joint_at_[k] = joints.size();
                joints.push_back(std::move(old_joints[was]));
                continue;
            }
        }
        PieceIdentity id0 = identity_of(edges[list.front().first]);
        bool one_piece = std::all_of(list.begin(), list.end(), [&](const auto &end) {
            return identity_of(edges[end.first]) == id0;
        });
        if (one_piece)
            continue;
        if (auto m = mark_at(layout.nodes[k].id, &layout.nodes[k], list, paths)) {
            joint_at_[k] = joints.size();
            joints.push_back(std::move(*m));
        }
    }

    old_joints.clear(); // the room stays for the next rebuild

    if (!same_ids && !shift_edge_index(edges, reuse)) {
        edge_index_ = IdMap{};
        edge_index_.reserve(ne);
        for (std::size_t i = 0; i < ne; ++i)
            edge_index_.insert_or_assign(edges[i].id, i);
        edge_ids_unique_ = edge_index_.size() == ne;
        edge_ids_erased_ = 0;
    }
}

bool DrawnPlan::shift_edge_index(const std::vector<Edge> &edges, const PathReuse &reuse) {
    // Rebuilding the index hashed every id of a club plan after a delete of
    // one piece. With every id once, the ids that went are each where their
    // edge was, and the ones after the run move with it.
    if (!ends_built_ || !edge_ids_unique_ || !reuse.run)
        return false;
    const PathReuse::Run &run = *reuse.run;
    const std::size_t old_ne = edges.size() + run.from - run.to;
    if (edge_index_.size() != old_ne || edge_ids_erased_ + run.from > old_ne)
        return false;
    // Whatever fails from here on leaves the index half changed: the
    // caller builds it anew.
    edge_ids_unique_ = false;
    for (std::size_t k = 0; k < run.from; ++k)
        if (edge_index_.find(run.gone[k]) != run.at + k || !edge_index_.erase(run.gone[k]))
            return false;
    edge_ids_erased_ += run.from;
    edge_index_.shift_from(run.at + run.from,
                           static_cast<std::ptrdiff_t>(run.to) - static_cast<std::ptrdiff_t>(run.from));
    for (std::size_t i = run.at; i < run.at + run.to; ++i) {
        if (edge_index_.contains(edges[i].id))
            return false; // repeated: the build finds which edge it takes
        edge_index_.insert_or_assign(edges[i].id, i);
    }
    edge_ids_unique_ = true;
    return true;
}

void DrawnPlan::refresh(const Layout &layout, std::uint64_t revision,
                        const std::function<edit::SharedLayout()> &plan) {
    DrawnKey k{layout.name, revision, layout.edges.size(), layout.nodes.size(), 0.0};
    for (const Edge &e : layout.edges)
        k.length_sum += e.length_mm;
    if (k.same_as(key) && !paths.empty() && turnout_marks.size() == layout.turnouts.size())
        return;
    key = std::move(k);
    ++rebuilds;
    static std::atomic<std::uint64_t> rebuilds_in_process{0};
    serial = ++rebuilds_in_process;

    const auto &edges = layout.edges;
    const std::size_t ne = edges.size();
    const std::size_t nn = layout.nodes.size();

    const bool same_nodes =
        ends_built_ && indexed_nodes_.size() == nn &&
        std::equal(layout.nodes.begin(), layout.nodes.end(), indexed_nodes_.begin(),
                   [](const Node &n, const Node &kept) { return n.id == kept.id; });
    edit::SharedLayout::EdgesKept kept;
    if (plan) {
        edit::SharedLayout now = plan();
        if (paths_plan_)
            kept = now.edges_kept(*paths_plan_);
        paths_plan_ = std::move(now);
    } else {
        paths_plan_.reset();
    }
    const PathReuse reuse = reuse_paths(edges, kept);
    // A move changes where nodes lie, not their ids nor which edges meet
    // where: then the id tables and the ends at each node stand.
    const bool same_edges = ends_built_ && reuse.in_place && reuse.same_ends;
    const bool portals = layout.terrain && !layout.terrain->portals.empty();

    if (same_nodes && same_edges && reuse.shapes_only && end_at_.size() == nn + 1 &&
        joint_at_.size() == nn) {
        // Only shapes and places changed: the pieces, levels of the edges
        // and where joints stand are as they were; the joints at nodes that
        // moved or that a changed edge meets are marked anew.
        std::vector<std::size_t> touched;
        for (std::size_t n = 0; n < nn; ++n)
            if (!(indexed_nodes_[n].pos == layout.nodes[n].pos)) {
                indexed_nodes_[n].pos = layout.nodes[n].pos;
                touched.push_back(n);
            }
        for (std::size_t i : reuse.rebuilt)
            touched.insert(touched.end(), {edge_nodes_[i].first, edge_nodes_[i].second});
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (std::size_t n : touched) {
            if (n >= nn || joint_at_[n] == SIZE_MAX)
                continue;
            std::span<const std::pair<std::size_t, bool>> list(node_ends_.data() + end_at_[n],
                                                               end_at_[n + 1] - end_at_[n]);
            if (auto m = mark_at(layout.nodes[n].id, &layout.nodes[n], list, paths))
                joints[joint_at_[n]] = std::move(*m);
        }
        if (portals || tunnels_by_portals_) {
            tunnel_stretches = tunnel_intervals(layout);
        } else {
            for (std::size_t i : reuse.rebuilt) {
                tunnel_stretches[i].clear();
                if (edges[i].tunnel)
                    tunnel_stretches[i].emplace_back(0.0, edges[i].length_mm);
            }
        }
    } else {
        rebuild_pieces(layout, same_nodes, reuse);
    }
    tunnels_by_portals_ = portals;
    ends_built_ = true;
    const IdMap &edge_index = edge_index_;
    auto node_at = [&](std::string_view id) -> const Node * {
        auto i = node_index.find(id);
        return i ? &layout.nodes[*i] : nullptr;
    };

    const auto &turnouts = layout.turnouts;
    const std::size_t nt = turnouts.size();
    turnout_marks.assign(nt, Vec2{});
    turnout_piece.resize(nt);
    for (std::size_t t = 0; t < nt; ++t) {
        if (const Node *n = node_at(turnouts[t].node))
            turnout_marks[t] = n->pos.xy();
        turnout_piece[t] = t;
    }
    if (ne > 0) {
        // Groups by the first leg's edge's piece, ordered by plan, then index.
        std::map<std::pair<std::string_view, std::size_t>, std::vector<std::size_t>> groups;
        for (std::size_t t = 0; t < nt; ++t) {
            if (turnouts[t].legs.empty())
                continue;
            if (auto e = edge_index.find(turnouts[t].legs.front().end.edge)) {
                const PieceRef &src = edges[*e].source;
                groups[{src.plan, src.index}].push_back(t);
            }
        }
        for (const auto &[piece, members] : groups) {
            Vec2 mark = turnout_marks[members.front()];
            if (members.size() == 1) {
                const Turnout &t = turnouts[members.front()];
                std::size_t e = *edge_index.find(t.legs.front().end.edge);
                if (edges[e].guide) {
                    if (auto c = view::turnout_circle(layout, t))
                        mark = c->centre;
                } else {
                    mark = paths[e].point_at(paths[e].total / 2);
                }
            } else {
                Vec2 sum{};
                std::size_t count = 0;
                for (std::size_t i = 0; i < ne; ++i) {
                    const PieceRef &src = edges[i].source;
                    if (src.plan != piece.first || src.index != piece.second ||
                        paths[i].points.empty())
                        continue;
                    sum = sum + paths[i].points.front() + paths[i].points.back();
                    count += 2;
                }
                mark = count ? sum * (1.0 / static_cast<double>(count)) : Vec2{};
            }
            for (std::size_t t : members) {
                turnout_marks[t] = mark;
                turnout_piece[t] = members.front();
            }
        }
    }

    gauge_mm = layout.settings.gauge_mm();

    {
        std::map<std::pair<std::string, std::string>, std::uint32_t> levels;
        edge_level_id.resize(ne);
        // An edge's level follows from its plan and layer alone, and runs of
        // edges share both: the level is looked up only where they change.
        const Edge *last = nullptr;
        for (std::size_t i = 0; i < ne; ++i) {
            const Edge &e = edges[i];
            if (last && e.source.plan == last->source.plan && e.layer == last->layer) {
                edge_level_id[i] = edge_level_id[i - 1];
                continue;
            }
            LevelKey lv = edge_level(layout, e);
            auto next = static_cast<std::uint32_t>(levels.size());
            edge_level_id[i] = levels.try_emplace({lv.plan, lv.layer}, next).first->second;
            last = &e;
        }
        level_count = levels.size();
    }
    catenary.reset();
    part_labels.reset();

    std::vector<std::size_t> piece_size(nt, 0);
    for (std::size_t t = 0; t < nt; ++t)
        ++piece_size[turnout_piece[t]];
    turnout_rails.assign(nt, std::nullopt);
    turnout_rails_due.assign(nt, 0);
    turnout_leg_edges.assign(nt, {});
    turnout_sleepers.assign(nt, {});
    edge_in_turnout.assign(ne, 0);
    for (std::size_t t = 0; t < nt; ++t) {
        const Turnout &to = turnouts[t];
        std::vector<std::size_t> legs;
        for (const Leg &leg : to.legs)
            if (auto e = edge_index.find(leg.end.edge))
                legs.push_back(*e);
        // The rails exist exactly for a two-leg turnout whose leg edges
        // exist (Turnout's rail builder refuses no other).
        if (legs.size() < to.legs.size() || to.legs.size() != 2 ||
            piece_size[turnout_piece[t]] != 1)
            continue;
        turnout_rails_due[t] = 1;
        for (std::size_t e : legs)
            edge_in_turnout[e] = 1;
        turnout_leg_edges[t] = std::move(legs);
    }

    Extent ext;
    for (const auto &[lo, hi] : path_bounds)
        ext.add_box(lo, hi);
    for (const Drawing &d : layout.drawings)
        for (Vec2 q : d.points)
            ext.add(q);
    ext.store(extent_min, extent_max);
}

void DrawnPlan::refresh_filters(const Layout &layout, const ViewFilters &filters) {
    hidden_nodes.clear();
    unpickable_nodes.clear();
    bool layers_plain = std::none_of(layout.layers.begin(), layout.layers.end(),
                                     [](const Layer &l) { return l.hidden || l.locked; });
    if (!filters.height_band && !filters.hidden_track_only && layers_plain) {
        visible.clear();
        pickable.clear();
        return;
    }
    const auto &edges = layout.edges;
    visible.assign(edges.size(), 0);
    pickable.assign(edges.size(), 0);
    // Levels repeat across many edges: ask about each one once.
    std::map<std::pair<std::string, std::string>, std::pair<bool, bool>> level_state;
    std::set<std::string_view> seen_visible, seen_pickable;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge &e = edges[i];
        LevelKey lv = edge_level(layout, e);
        auto [it, fresh] = level_state.try_emplace({lv.plan, lv.layer});
        if (fresh)
            it->second = {layer_hidden(layout, lv), layer_locked(layout, lv)};
        bool shown = !it->second.first && (!filters.hidden_track_only || e.tunnel);
        if (shown && filters.height_band) {
            auto [low, high] = *filters.height_band;
            // A NaN height gives way to the other end's.
            shown = low <= std::fmax(e.height_a, e.height_b) &&
                    high >= std::fmin(e.height_a, e.height_b);
        }
        visible[i] = shown ? 1 : 0;
        pickable[i] = shown && !it->second.second ? 1 : 0;
        if (visible[i]) {
            seen_visible.insert(e.a);
            seen_visible.insert(e.b);
        }
        if (pickable[i]) {
            seen_pickable.insert(e.a);
            seen_pickable.insert(e.b);
        }
    }
    for (const Node &n : layout.nodes) {
        if (!seen_visible.contains(n.id))
            hidden_nodes.insert(n.id);
        if (!seen_pickable.contains(n.id))
            unpickable_nodes.insert(n.id);
    }
}

void DrawnPlan::build_turnout(const Layout &layout, std::size_t t) {
    if (t >= turnout_rails_due.size() || !turnout_rails_due[t] || t >= layout.turnouts.size())
        return;
    turnout_rails_due[t] = 0;
    const Turnout &to = layout.turnouts[t];
    // The rail builders search the layout's edges for each leg: they get a
    // layout of only the legs' edges (the first edge of each id, as their
    // search finds it), not a large plan to search per turnout.
    Layout legs_only;
    legs_only.settings = layout.settings;
    for (const Leg &leg : to.legs) {
        auto e = std::find_if(layout.edges.begin(), layout.edges.end(),
                              [&](const Edge &x) { return x.id == leg.end.edge; });
        bool have = std::any_of(legs_only.edges.begin(), legs_only.edges.end(),
                                [&](const Edge &x) { return x.id == leg.end.edge; });
        if (e != layout.edges.end() && !have)
            legs_only.edges.push_back(*e);
    }
    auto parts = turnout_rail_parts(legs_only, to, gauge_mm);
    if (!parts)
        return;
    std::vector<TurnoutRail> rails;
    rails.reserve(parts->size());
    for (RailPart &p : *parts)
        rails.push_back(rail_of(std::move(p)));
    turnout_rails[t] = std::move(rails);
    turnout_sleepers[t] = cv::turnout_sleepers(legs_only, to, 13.0, 9.0);
}

void DrawnPlan::build_turnouts(const Layout &layout) {
    for (std::size_t t = 0; t < turnout_rails_due.size(); ++t)
        build_turnout(layout, t);
}

bool DrawnPlan::turnout_drawn_whole(std::size_t t) const {
    return (t < turnout_rails.size() && turnout_rails[t]) ||
           (t < turnout_rails_due.size() && turnout_rails_due[t]);
}

std::vector<std::size_t> DrawnPlan::piece_turnouts(std::size_t t) const {
    std::size_t p = t < turnout_piece.size() ? turnout_piece[t] : t;
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < turnout_piece.size(); ++k)
        if (turnout_piece[k] == p)
            out.push_back(k);
    return out;
}

std::vector<std::size_t> DrawnPlan::paths_in_group(std::size_t group, std::size_t from,
                                                   std::size_t to) const {
    std::vector<std::size_t> out;
    to = std::min(to, path_group.size());
    for (std::size_t i = from; i < to; ++i)
        if (path_group[i] == group)
            out.push_back(i);
    return out;
}

std::vector<Vec2> DrawnPlan::piece_path_ends(const Layout &layout, std::string_view plan,
                                             std::size_t index) const {
    std::vector<Vec2> out;
    std::size_t n = std::min(layout.edges.size(), paths.size());
    for (std::size_t i = 0; i < n; ++i) {
        const PieceRef &src = layout.edges[i].source;
        if (src.plan != plan || src.index != index || paths[i].points.empty())
            continue;
        out.push_back(paths[i].points.front());
        out.push_back(paths[i].points.back());
    }
    return out;
}

namespace view {

std::optional<JointMark> joint_mark(std::string_view node, const NodeEnds &ends,
                                    std::span<const PiecePath> paths, const Layout &layout) {
    return mark_at(node, node_by_id(layout, node), ends, paths);
}

} // namespace view

void add_visible_track(const DrawnPlan &drawn, const Layout &layout, view::PlanBox &box) {
    const std::size_t n = std::min(layout.edges.size(), drawn.paths.size());
    for (std::size_t i = 0; i < n; ++i)
        if (drawn.edge_visible(i))
            box.add(drawn.paths[i].points);
}

std::vector<Vec2> visible_board_points(const Layout &layout, std::size_t from, std::size_t to) {
    std::vector<Vec2> out;
    to = std::min(to, layout.boards.size());
    for (std::size_t b = from; b < to; ++b)
        if (!layer_hidden(layout, board_level(layout, b)))
            out.insert(out.end(), layout.boards[b].outline.begin(), layout.boards[b].outline.end());
    return out;
}

std::vector<Vec2> shape_points_except(std::span<const ShapeEntry> shapes, ShapeKind kind,
                                      std::size_t index) {
    std::vector<Vec2> out;
    for (const ShapeEntry &s : shapes)
        if (kind == ShapeKind::None || s.kind != kind || s.index != index)
            out.insert(out.end(), s.points.begin(), s.points.end());
    return out;
}

namespace view {

std::optional<Circle> turnout_circle(const Layout &layout, const Turnout &t) {
    const Node *n = node_by_id(layout, t.node);
    if (!n || t.legs.empty())
        return std::nullopt;
    auto far_end = [&](const Leg &leg) -> std::optional<Vec2> {
        const Edge *e = edge_by_id(layout, leg.end.edge);
        if (!e)
            return std::nullopt;
        return e->pose_at(leg.end.end == End::B ? 0.0 : e->length_mm).pos;
    };
    auto first = far_end(t.legs.front());
    if (!first)
        return std::nullopt;
    Vec2 node = n->pos.xy();
    Circle c{(node + *first) * 0.5, Vec2::distance((node + *first) * 0.5, node)};
    for (const Leg &leg : t.legs)
        if (auto p = far_end(leg))
            c.radius = std::max(c.radius, Vec2::distance(c.centre, *p));
    c.radius += 1.0;
    return c;
}

} // namespace view
} // namespace cv::gui
