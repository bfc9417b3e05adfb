#include "ops/transform.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "cv/layout/edit.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/plan_edit.hpp"
#include "id_sort.hpp"

namespace cv::edit {

Transform Transform::mirror_about(Vec2 pivot, double axis_deg) {
    Transform t;
    t.pivot = pivot;
    t.rotate_deg = 2.0 * axis_deg;
    t.mirror = true;
    return t;
}

Vec2 Transform::point(Vec2 p) const {
    Vec2 d = p - pivot;
    if (mirror)
        d.y = -d.y;
    double th = deg_to_rad(rotate_deg);
    double c = std::cos(th), s = std::sin(th);
    return pivot + Vec2{d.x * c - d.y * s, d.x * s + d.y * c} + translate;
}

double Transform::heading(double h) const {
    double out = std::fmod(rotate_deg + (mirror ? -h : h), 360.0);
    if (out <= -180.0)
        out += 360.0;
    else if (out > 180.0)
        out -= 360.0;
    return out;
}

namespace transform {

namespace {

void map_geometry(Geometry &g, const Transform &t) {
    if (auto *s = std::get_if<Straight>(&g)) {
        s->from = t.point(s->from);
        s->to = t.point(s->to);
    } else if (auto *a = std::get_if<Arc>(&g)) {
        a->centre = t.point(a->centre);
        a->start_deg = t.heading(a->start_deg);
        if (t.mirror)
            a->sweep_deg = -a->sweep_deg;
    } else if (auto *p = std::get_if<Polyline>(&g)) {
        for (Vec2 &v : p->points)
            v = t.point(v);
    }
}

// For each edge, whether its id is in `ids`: one hashed lookup per edge
// instead of a walk down the ordered set, whose ids share long prefixes.
std::vector<char> members(const Layout &l, const std::set<std::string> &ids) {
    IdMap in;
    in.reserve(ids.size());
    for (const std::string &id : ids)
        in.insert_or_assign(id, 0);
    std::vector<char> out(l.edges.size(), 0);
    if (!in.empty())
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            out[i] = in.contains(l.edges[i].id) ? 1 : 0;
    return out;
}

// Numbers ids in order of first appearance.
std::uint32_t number_of(IdMap &numbers, std::string_view id) {
    return static_cast<std::uint32_t>(numbers.emplace(id, numbers.size()));
}

void map_free_end(std::optional<FreeEnd> &f, const Transform &t) {
    if (!f)
        return;
    Vec2 p = t.point(f->pos());
    f->x = p.x;
    f->y = p.y;
    f->heading = t.heading(f->heading);
}

} // namespace

void transform(Layout &l, const std::set<std::string> &group, const Transform &t) {
    transform(l, group, members(l, group), t);
}

void transform(Layout &l, const std::set<std::string> &group, const std::vector<char> &in,
               const Transform &t) {
    IdMap nodes, flex_ids; // ids held by the edges and the group, which keep them
    nodes.reserve(2 * group.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        Edge &e = l.edges[i];
        if (!in[i])
            continue;
        map_geometry(e.geometry, t);
        e.height_a += t.dz;
        e.height_b += t.dz;
        nodes.insert_or_assign(e.a, 0);
        nodes.insert_or_assign(e.b, 0);
    }
    for (Node &n : l.nodes) {
        if (!nodes.contains(n.id))
            continue;
        Vec2 p = t.point(n.pos.xy());
        n.pos = {p.x, p.y, n.pos.z + t.dz};
    }
    if (!l.plan_edits.flex.empty()) {
        flex_ids.reserve(group.size());
        for (const std::string &id : group)
            flex_ids.insert_or_assign(piece_id_of(id), 0);
    }
    for (FlexEdit &f : l.plan_edits.flex) {
        if (!group.contains(f.id) && !flex_ids.contains(f.id))
            continue;
        map_free_end(f.free_start, t);
        map_free_end(f.free_end, t);
        for (FlexPin &pin : f.pins) {
            Vec2 p = t.point({pin.x, pin.y});
            pin.x = p.x;
            pin.y = p.y;
            pin.heading = t.heading(pin.heading);
        }
    }
    for (Table &tb : l.tables) {
        bool moved = false;
        for (const TablePosition &pos : tb.positions)
            moved = moved || group.contains(pos.edge);
        if (!moved)
            continue;
        if (tb.centre)
            tb.centre = t.point(*tb.centre);
        for (Vec2 &v : tb.outline)
            v = t.point(v);
        for (TablePosition &pos : tb.positions)
            if (pos.angle_deg)
                pos.angle_deg = t.heading(*pos.angle_deg);
    }
}

namespace {

// `expand_to_pieces` of the edges marked in `in` (one flag per edge, every
// edge of a marked id marked). `unique_ids`: no two edges of `l` share an
// id, so that each marked edge stands for its id.
std::set<std::string> expand_marked(const Layout &l, const std::vector<char> &in,
                                    bool unique_ids = false) {
    // `piece_edges` for each id, in two passes over the edges rather than
    // one per id: a strand of thousands of edges is widened at once.
    // Of edges sharing an id the first stands for it: filled from the back.
    IdMap first;
    if (!unique_ids) {
        first.reserve(static_cast<std::size_t>(std::count(in.begin(), in.end(), 1)));
        for (std::size_t i = l.edges.size(); i-- > 0;)
            if (in[i])
                first.insert_or_assign(l.edges[i].id, i);
    }
    std::vector<std::string_view> taken;
    std::unordered_map<std::string_view, std::vector<std::size_t>> pieces; // plan -> indices
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        if (!in[i] || (!unique_ids && first.find(e.id) != i))
            continue;
        if (e.is_flex())
            taken.push_back(e.id);
        else
            pieces[e.source.plan].push_back(e.source.index);
    }
    for (auto &entry : pieces) {
        std::vector<std::size_t> &v = entry.second;
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    if (!pieces.empty()) {
        // Edges of one plan mostly come together: the last plan's entry is
        // tried before hashing the plan's name.
        auto last = pieces.end();
        for (const Edge &e : l.edges) {
            if (e.is_flex())
                continue;
            if (last == pieces.end() || last->first != e.source.plan) {
                auto it = pieces.find(e.source.plan);
                if (it == pieces.end())
                    continue;
                last = it;
            }
            if (std::binary_search(last->second.begin(), last->second.end(), e.source.index))
                taken.push_back(e.id);
        }
    }
    detail::sort_ids(taken);
    std::set<std::string> out;
    for (std::string_view id : taken)
        out.emplace_hint(out.end(), id);
    return out;
}

} // namespace

std::set<std::string> expand_to_pieces(const Layout &l, const std::set<std::string> &ids) {
    return expand_marked(l, members(l, ids));
}

std::set<std::string> connected_track(const Layout &l, const std::set<std::string> &start,
                                      bool stop_at_pinned) {
    // By node id rather than through the layout index, so that an edge
    // naming a missing node still connects to the edges beside it. The
    // edges at each node are kept in one flat list (node by node), as a
    // strand may hold most of a large plan.
    const std::size_t n = l.edges.size();
    IdMap node_no;
    node_no.reserve(2 * n);
    std::vector<std::uint32_t> ends(2 * n);
    const std::vector<char> in_start = members(l, start);
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < n; ++i) {
        const Edge &e = l.edges[i];
        ends[2 * i] = number_of(node_no, e.a);
        ends[2 * i + 1] = number_of(node_no, e.b);
        if (in_start[i])
            position[e.id] = i; // of two edges sharing an id, the later
    }
    std::vector<std::uint32_t> first(node_no.size() + 1, 0);
    for (std::uint32_t k : ends)
        ++first[k + 1];
    for (std::size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    std::vector<std::uint32_t> at(2 * n), fill(first.begin(), first.end() - 1);
    for (std::size_t j = 0; j < 2 * n; ++j)
        at[fill[ends[j]]++] = static_cast<std::uint32_t>(j / 2);

    std::vector<char> visited(n, 0);
    std::vector<std::size_t> stack;
    for (const std::string &id : start)
        if (auto it = position.find(id); it != position.end())
            stack.push_back(it->second);
    std::vector<std::string_view> taken;
    while (!stack.empty()) {
        std::size_t i = stack.back();
        stack.pop_back();
        if (visited[i])
            continue;
        visited[i] = 1;
        const Edge &e = l.edges[i];
        if (stop_at_pinned && e.pinned && !in_start[i])
            continue;
        taken.push_back(e.id);
        for (std::size_t side : {2 * i, 2 * i + 1})
            for (std::uint32_t k = first[ends[side]]; k < first[ends[side] + 1]; ++k)
                if (!visited[at[k]])
                    stack.push_back(at[k]);
    }
    detail::sort_ids(taken);
    std::set<std::string> out;
    for (std::string_view id : taken)
        out.emplace_hint(out.end(), id);
    return out;
}

namespace {

// `boundary_nodes` of the edges marked in `in`.
std::vector<std::string> boundary_of_marked(const Layout &l, const std::vector<char> &in) {
    // 1: a node of the edges in `ids`; 2: of an edge outside.
    IdMap node_no;
    node_no.reserve(2 * l.edges.size());
    std::vector<std::string_view> node_ids;
    std::vector<unsigned char> side;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        unsigned char s = in[i] ? 1 : 2;
        for (std::string_view node : {std::string_view(e.a), std::string_view(e.b)}) {
            std::uint32_t k = number_of(node_no, node);
            if (k == side.size()) {
                side.push_back(0);
                node_ids.push_back(node);
            }
            side[k] |= s;
        }
    }
    std::vector<std::string> out;
    for (std::size_t k = 0; k < side.size(); ++k)
        if (side[k] == 3)
            out.emplace_back(node_ids[k]);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

std::vector<std::string> boundary_nodes(const Layout &l, const std::set<std::string> &ids) {
    return boundary_of_marked(l, members(l, ids));
}

SelectionGroup selection_group(const Layout &l, const std::set<std::string> &ids, bool strand) {
    SelectionGroup s;
    s.group = expand_to_pieces(l, ids);
    if (strand)
        s.group = connected_track(l, s.group, true);
    for (const Edge &e : l.edges)
        if (e.pinned && s.group.contains(e.id))
            s.pinned.push_back(e.id);
    return s;
}

Vec2 default_pivot(const Layout &l, const std::set<std::string> &group) {
    std::vector<std::string> b = boundary_nodes(l, group);
    if (b.size() == 1)
        if (const Node *n = node_by_id(l, b.front()))
            return n->pos.xy();
    std::set<std::string> ends;
    for (const Edge &e : l.edges) {
        if (!group.contains(e.id))
            continue;
        ends.insert(e.a);
        ends.insert(e.b);
    }
    Vec2 sum;
    std::size_t count = 0;
    for (const std::string &id : ends) {
        if (const Node *n = node_by_id(l, id)) {
            sum = sum + n->pos.xy();
            ++count;
        }
    }
    return count == 0 ? Vec2{} : sum * (1.0 / static_cast<double>(count));
}

namespace {

// `unjoin` with `in` marking the edges whose ids are in `ids`.
std::vector<std::pair<std::string, std::string>>
unjoin_marked(Layout &l, const std::set<std::string> &ids, const std::vector<char> &in) {
    std::vector<std::pair<std::string, std::string>> made;
    const std::vector<std::string> boundary = boundary_of_marked(l, in);
    IdMap used;
    if (!boundary.empty()) {
        used.reserve(l.nodes.size() + boundary.size());
        for (const Node &n : l.nodes)
            used.insert_or_assign(n.id, 0);
    }
    for (const std::string &old : boundary) {
        std::string fresh;
        for (std::size_t k = 1;; ++k) {
            fresh = old + ":s" + std::to_string(k);
            if (!used.contains(fresh))
                break;
        }
        used.insert_or_assign(fresh, 0);
        const Node *n = node_by_id(l, old);
        Vec3 pos = n ? n->pos : Vec3{};
        l.nodes.push_back(Node{fresh, pos});
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            Edge &e = l.edges[i];
            if (!in[i])
                continue;
            if (e.a == old)
                e.a = fresh;
            if (e.b == old)
                e.b = fresh;
        }
        for (Turnout &t : l.turnouts) {
            if (t.node != old)
                continue;
            std::size_t in = 0;
            for (const Leg &g : t.legs)
                in += ids.contains(g.end.edge) ? 1 : 0;
            bool toe_in = t.toe && ids.contains(t.toe->edge);
            if (in == t.legs.size()) {
                t.node = fresh;
                if (t.toe && !toe_in)
                    t.toe.reset();
                continue;
            }
            if (in == 0) {
                if (toe_in)
                    t.toe.reset();
                continue;
            }
            // Partly selected: never split a turnout; its selected legs go back.
            for (const Leg &g : t.legs) {
                if (!ids.contains(g.end.edge))
                    continue;
                for (Edge &e : l.edges) {
                    if (e.id != g.end.edge)
                        continue;
                    if (e.a == fresh)
                        e.a = old;
                    if (e.b == fresh)
                        e.b = old;
                }
            }
        }
        made.emplace_back(old, std::move(fresh));
    }
    tidy_nodes(l);
    return made;
}

} // namespace

std::vector<std::pair<std::string, std::string>> unjoin(Layout &l,
                                                        const std::set<std::string> &ids) {
    return unjoin_marked(l, ids, members(l, ids));
}

Result<MoveGroup> move_group(Layout &l, const std::set<std::string> &ids, bool strand) {
    // One pass over the edges, not a lookup per id: a strand may hold
    // thousands of edges. The ids are the table looked in: mostly a few.
    IdMap wanted;
    wanted.reserve(ids.size());
    std::size_t k = 0;
    for (const std::string &id : ids)
        wanted.insert_or_assign(id, k++);
    std::vector<char> found(ids.size(), 0);
    for (const Edge &e : l.edges)
        if (auto w = wanted.find(e.id))
            found[*w] = 1;
    k = 0;
    for (const std::string &id : ids)
        if (!found[k++])
            return fail("no such piece: " + id);
    SelectionGroup s = selection_group(l, ids, strand);
    if (!s.pinned.empty()) {
        const std::set<std::string> pinned(s.pinned.begin(), s.pinned.end());
        std::string text;
        for (const std::string &id : pinned)
            text += (text.empty() ? "" : ", ") + id;
        return fail("pinned: " + text);
    }
    // Edges are only re-noded by the cut: the flags stay true.
    std::vector<char> in = members(l, s.group);
    if (!strand || !boundary_of_marked(l, in).empty())
        unjoin_marked(l, s.group, in);
    return MoveGroup{std::move(s.group), std::move(in)};
}

std::optional<std::set<std::string>> edges_between(const Layout &l, std::string_view from,
                                                   std::string_view to) {
    const std::size_t n = l.edges.size();
    // Pieces numbered in order of first appearance; a flex edge, or an
    // edge without a plan piece, is a piece of its own.
    // Each edge's piece is known by the piece's first edge: those of plan
    // pieces by sorting on (plan, index, edge), with plans numbered so that
    // no name is compared in the sort; the others by edge id.
    struct Keyed {
        std::size_t plan, index, edge;
        auto operator<=>(const Keyed &) const = default;
    };
    std::vector<std::size_t> first_of(n);
    std::vector<Keyed> keyed;
    keyed.reserve(n);
    IdMap unkeyed, plans;
    std::optional<std::size_t> last_plan; // edges of one plan mostly come together
    for (std::size_t i = 0; i < n; ++i) {
        const Edge &e = l.edges[i];
        if (!plan_piece(e)) {
            first_of[i] = unkeyed.emplace(e.id, i);
            continue;
        }
        if (!last_plan || l.edges[keyed.back().edge].source.plan != e.source.plan)
            last_plan = plans.emplace(e.source.plan, plans.size());
        keyed.push_back({*last_plan, e.source.index, i});
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t k = 0; k < keyed.size(); ++k) {
        const bool same = k > 0 && keyed[k - 1].plan == keyed[k].plan &&
                          keyed[k - 1].index == keyed[k].index;
        first_of[keyed[k].edge] = same ? first_of[keyed[k - 1].edge] : keyed[k].edge;
    }
    std::vector<std::size_t> piece(n);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        piece[i] = first_of[i] == i ? count++ : piece[first_of[i]];
    IdMap node_no, position;
    node_no.reserve(2 * n);
    position.reserve(n);
    std::vector<std::uint32_t> ends(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Edge &e = l.edges[i];
        ends[2 * i] = number_of(node_no, e.a);
        ends[2 * i + 1] = number_of(node_no, e.b);
        position.insert_or_assign(e.id, i);
    }
    // The edge ends (edge, 0 for end A, 1 for B) at each node in one flat
    // list, node by node, each node's in edge order, A before B.
    std::vector<std::size_t> first_at(node_no.size() + 1, 0);
    for (std::uint32_t k : ends)
        ++first_at[k + 1];
    for (std::size_t k = 1; k < first_at.size(); ++k)
        first_at[k] += first_at[k - 1];
    std::vector<std::pair<std::size_t, int>> end_at(2 * n);
    {
        std::vector<std::size_t> fill(first_at.begin(), first_at.end() - 1);
        for (std::size_t j = 0; j < 2 * n; ++j)
            end_at[fill[ends[j]]++] = {j / 2, static_cast<int>(j % 2)};
    }
    auto f = position.find(from), t = position.find(to);
    if (!f || !t)
        return std::nullopt;
    const std::size_t start = piece[*f], target = piece[*t];

    // Micrometres; a length out of range saturates, and so do the sums.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    auto edge_cost = [&](std::size_t i) -> std::uint64_t {
        double um = l.edges[i].length_mm * 1000.0;
        if (!(um > 0))
            return 0;
        if (um >= 18446744073709551616.0)
            return kMax;
        return static_cast<std::uint64_t>(um);
    };
    using Entry = std::tuple<std::uint64_t, std::size_t, int>;
    std::vector<std::uint64_t> cost(2 * n, kMax);
    std::vector<std::optional<std::size_t>> pred(2 * n);
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    for (std::size_t i = 0; i < n; ++i) {
        if (piece[i] != start)
            continue;
        for (int j : {0, 1}) {
            cost[2 * i + j] = 0;
            heap.emplace(0, i, j);
        }
    }
    while (!heap.empty()) {
        auto [c, e, j] = heap.top();
        heap.pop();
        std::size_t state = 2 * e + static_cast<std::size_t>(j);
        if (c > cost[state])
            continue;
        if (piece[e] == target) {
            // The route's ids marked on every edge of those ids, as
            // `expand_to_pieces` of their set would; the set is not built.
            // With no id shared the route's edges are those edges.
            std::vector<char> in(n, 0);
            const bool unique_ids = position.size() == n;
            if (unique_ids) {
                for (std::optional<std::size_t> s = state; s; s = pred[*s])
                    in[*s / 2] = 1;
                return expand_marked(l, in, true);
            }
            IdMap on_route;
            for (std::optional<std::size_t> s = state; s; s = pred[*s])
                on_route.insert_or_assign(l.edges[*s / 2].id, 0);
            for (std::size_t i = 0; i < n; ++i)
                in[i] = on_route.contains(l.edges[i].id) ? 1 : 0;
            return expand_marked(l, in);
        }
        const std::uint32_t out_node = ends[2 * e + (j == 0 ? 1 : 0)];
        for (std::size_t x = first_at[out_node]; x < first_at[out_node + 1]; ++x) {
            const auto [g, k] = end_at[x];
            if (g == e && k != j)
                continue;
            if (piece[g] == piece[e])
                continue;
            std::uint64_t gc = edge_cost(g);
            std::uint64_t next = c > kMax - gc ? kMax : c + gc;
            std::size_t gs = 2 * g + static_cast<std::size_t>(k);
            if (next < cost[gs]) {
                cost[gs] = next;
                pred[gs] = state;
                heap.emplace(next, g, k);
            }
        }
    }
    return std::nullopt;
}

} // namespace transform
} // namespace cv::edit
