#include "ops/transform.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

// Edge records are large, and a large plan's do not fit in the cache: passes
// over them load a few records ahead, so that the misses overlap.
constexpr std::size_t kLoadAhead = 8;

// Node ids are short and mostly differ in length or early bytes: a loop
// beats a call to memcmp.
bool same_id(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// `Transform::point` with the turn's cosine and sine worked out once, by the
// same expressions, for the thousands of points of a strand.
struct PointMap {
    const Transform &t;
    double c, s;
    explicit PointMap(const Transform &tr)
        : t(tr), c(std::cos(deg_to_rad(tr.rotate_deg))), s(std::sin(deg_to_rad(tr.rotate_deg))) {}
    Vec2 point(Vec2 p) const {
        Vec2 d = p - t.pivot;
        if (t.mirror)
            d.y = -d.y;
        return t.pivot + Vec2{d.x * c - d.y * s, d.x * s + d.y * c} + t.translate;
    }
    double heading(double h) const { return t.heading(h); }
    bool mirror() const { return t.mirror; }
};

void map_geometry(Geometry &g, const PointMap &t) {
    if (auto *s = std::get_if<Straight>(&g)) {
        s->from = t.point(s->from);
        s->to = t.point(s->to);
    } else if (auto *a = std::get_if<Arc>(&g)) {
        a->centre = t.point(a->centre);
        a->start_deg = t.heading(a->start_deg);
        if (t.mirror())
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

void map_free_end(std::optional<FreeEnd> &f, const PointMap &t) {
    if (!f)
        return;
    Vec2 p = t.point(f->pos());
    f->x = p.x;
    f->y = p.y;
    f->heading = t.heading(f->heading);
}

} // namespace

namespace {

// The rest of a transform once its edges and their nodes are known:
// `moves_node` flags each node record of `l`. `Group`: a std::set or
// `SortedIds` of the edges' ids.
template <class Group>
void transform_marked(Layout &l, const Group &group, const std::vector<char> &in,
                      const std::vector<char> &moves_node, const Transform &tr) {
    const PointMap t(tr);
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (i + kLoadAhead < l.edges.size() && in[i + kLoadAhead])
            __builtin_prefetch(&l.edges[i + kLoadAhead].geometry, 1);
        Edge &e = l.edges[i];
        if (!in[i])
            continue;
        map_geometry(e.geometry, t);
        e.height_a += tr.dz;
        e.height_b += tr.dz;
    }
    for (std::size_t k = 0; k < l.nodes.size(); ++k) {
        if (!moves_node[k])
            continue;
        Node &n = l.nodes[k];
        Vec2 p = t.point(n.pos.xy());
        n.pos = {p.x, p.y, n.pos.z + tr.dz};
    }
    IdMap flex_ids; // ids held by the group, which keep them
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

template <class Group>
void transform_flagged(Layout &l, const Group &group, const std::vector<char> &in,
                       const Transform &t) {
    IdMap nodes; // of the group's edges
    nodes.reserve(2 * group.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        if (in[i]) {
            nodes.insert_or_assign(l.edges[i].a, 0);
            nodes.insert_or_assign(l.edges[i].b, 0);
        }
    std::vector<char> moves_node(l.nodes.size(), 0);
    for (std::size_t k = 0; k < l.nodes.size(); ++k)
        moves_node[k] = nodes.contains(l.nodes[k].id) ? 1 : 0;
    transform_marked(l, group, in, moves_node, t);
}

} // namespace

bool SortedIds::contains(std::string_view id) const {
    auto it = std::lower_bound(list.begin(), list.end(), id,
                               [](const std::string &a, std::string_view b) { return a < b; });
    return it != list.end() && *it == id;
}

void transform(Layout &l, const std::set<std::string> &group, const Transform &t) {
    transform_flagged(l, group, members(l, group), t);
}

void transform(Layout &l, const std::set<std::string> &group, const std::vector<char> &in,
               const Transform &t) {
    transform_flagged(l, group, in, t);
}

void transform(Layout &l, const MoveGroup &g, const Transform &t) {
    if (g.moves_node.size() == l.nodes.size())
        transform_marked(l, g.ids, g.in, g.moves_node, t);
    else
        transform_flagged(l, g.ids, g.in, t);
}

namespace {

// `expand_to_pieces` of the edges marked in `in` (one flag per edge, every
// edge of a marked id marked). Sorted, each id once; views into `l`'s edges.
// `index_of`, when given: each edge's `source.index`, read before its record.
std::vector<std::string_view> sorted_expanded(const Layout &l, const std::vector<char> &in,
                                              const std::vector<std::size_t> *index_of = nullptr) {
    // `piece_edges` for each id, in two passes over the edges rather than
    // one per id: a strand of thousands of edges is widened at once.
    // Of edges sharing an id the first stands for it: filled from the back.
    IdMap first;
    first.reserve(static_cast<std::size_t>(std::count(in.begin(), in.end(), 1)));
    for (std::size_t i = l.edges.size(); i-- > 0;)
        if (in[i])
            first.insert_or_assign(l.edges[i].id, i);
    std::vector<std::string_view> taken;
    std::unordered_map<std::string_view, std::vector<std::size_t>> pieces; // plan -> indices
    std::vector<std::size_t> *last = nullptr; // edges of one plan mostly come together
    std::string_view last_plan;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (!in[i])
            continue;
        const Edge &e = l.edges[i];
        if (first.find(e.id) != i)
            continue;
        if (e.is_flex()) {
            taken.push_back(e.id);
            continue;
        }
        if (!last || !same_id(last_plan, e.source.plan)) {
            last_plan = e.source.plan;
            last = &pieces[last_plan];
        }
        last->push_back(e.source.index);
    }
    for (auto &entry : pieces) {
        std::vector<std::size_t> &v = entry.second;
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    if (pieces.size() == 1) {
        // One plan, the usual case: the index is tried before the plan's
        // name and the part number.
        const std::string_view plan = pieces.begin()->first;
        const std::vector<std::size_t> &v = pieces.begin()->second;
        // Placed pieces are numbered from 1 up: a flag per number in the
        // span of those taken, where that span is not much longer than the
        // plan, in place of a search per edge.
        std::vector<char> listed;
        const std::size_t low = v.front(), span = v.back() - v.front() + 1;
        if (span <= 4 * l.edges.size() + 64) {
            listed.assign(span, 0);
            for (std::size_t index : v)
                listed[index - low] = 1;
        }
        auto holds = [&](std::size_t index) {
            if (listed.empty())
                return std::binary_search(v.begin(), v.end(), index);
            return index >= low && index - low < span && listed[index - low] != 0;
        };
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            const std::size_t index = index_of ? (*index_of)[i] : l.edges[i].source.index;
            if (!holds(index))
                continue;
            const Edge &e = l.edges[i];
            if (!e.is_flex() && e.source.plan == plan)
                taken.push_back(e.id);
        }
    } else if (!pieces.empty()) {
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
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    return taken;
}

std::set<std::string> expand_marked(const Layout &l, const std::vector<char> &in) {
    std::set<std::string> out;
    for (std::string_view id : sorted_expanded(l, in))
        out.emplace_hint(out.end(), id);
    return out;
}

} // namespace

std::set<std::string> expand_to_pieces(const Layout &l, const std::set<std::string> &ids) {
    return expand_marked(l, members(l, ids));
}

namespace {

// Ids numbered in order of first appearance, in an open-addressed table
// half full at most that compares the ids' heads: eight bytes a slot, so
// that a large plan's table stays in the cache. Views into the ids.
class IdNumbers {
  public:
    std::vector<std::string_view> ids; // by number
    std::vector<detail::IdHead> heads; // by number

    explicit IdNumbers(std::size_t expected) {
        ids.reserve(expected);
        heads.reserve(expected);
        grow(std::bit_ceil(2 * expected + 16));
    }

    std::size_t size() const { return ids.size(); }

    // The head's words multiplied in, then the rest of a long id a word at
    // a time, and a final mix so that the low half, the slot and the tag,
    // depends on every byte.
    static std::uint64_t hash_of(const detail::IdHead &head, std::string_view id) {
        std::uint64_t h = head.hi * 0x9e3779b97f4a7c15ull ^ (head.lo + head.len) * 0xc2b2ae3d27d4eb4full;
        for (std::size_t at = 16; at < id.size(); at += 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, id.data() + at, std::min<std::size_t>(8, id.size() - at));
            h = (h ^ w) * 0x94d049bb133111ebull;
            h ^= h >> 29;
        }
        h ^= h >> 32;
        h *= 0xd6e8feb86659fd93ull;
        h ^= h >> 32;
        return h;
    }

    // Starts loading the slot of a hash: a loop over many ids hashes a few
    // ahead, so that the table's misses overlap.
    void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots_[h & (slots_.size() - 1)]); }

    std::optional<std::uint32_t> find(std::string_view id) const {
        const detail::IdHead head = detail::IdHead::of(id);
        return find(id, head, hash_of(head, id));
    }

    std::optional<std::uint32_t> find(std::string_view id, const detail::IdHead &head,
                                      std::uint64_t h) const {
        const std::size_t mask = slots_.size() - 1;
        const auto tag = static_cast<std::uint32_t>(h);
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot &s = slots_[i];
            if (s.number == 0)
                return std::nullopt;
            if (holds(s, id, head, tag))
                return s.number - 1;
        }
    }

    // The id's number, a new one if it is not held yet.
    std::uint32_t number(std::string_view id) {
        const detail::IdHead head = detail::IdHead::of(id);
        return number(id, head, hash_of(head, id));
    }

    std::uint32_t number(std::string_view id, const detail::IdHead &head, std::uint64_t h) {
        if (2 * (ids.size() + 1) > slots_.size())
            grow(2 * slots_.size());
        const std::size_t mask = slots_.size() - 1;
        const auto tag = static_cast<std::uint32_t>(h);
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot &s = slots_[i];
            if (s.number == 0) {
                const auto k = static_cast<std::uint32_t>(ids.size());
                s = Slot{tag, k + 1};
                ids.push_back(id);
                heads.push_back(head);
                return k;
            }
            if (holds(s, id, head, tag))
                return s.number - 1;
        }
    }

  private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t number = 0; // the number + 1; 0: free
    };
    std::vector<Slot> slots_;

    bool holds(const Slot &s, std::string_view id, const detail::IdHead &head,
               std::uint32_t tag) const {
        return s.tag == tag && heads[s.number - 1].same(head) &&
               (head.whole() || ids[s.number - 1] == id);
    }

    void grow(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot &s : old) {
            if (s.number == 0)
                continue;
            std::size_t i = hash_of(heads[s.number - 1], ids[s.number - 1]) & mask;
            while (slots_[i].number != 0)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
};

// The node of every edge end, numbered by node id in order of first
// appearance, rather than through the layout index, so that an edge naming
// a missing node still meets the edges beside it. A move numbers them once
// for its strand, its cut check and its transform. Views into `l`'s edges.
struct EndNodes {
    std::vector<std::uint32_t> ends; // 2i: end A of edge i; 2i + 1: its end B
    IdNumbers nodes;

    explicit EndNodes(const Layout &l) : EndNodes(l, [](std::size_t, const Edge &) {}) {}

    // `visit(i, edge)` is called for each edge in order, in the same pass:
    // on a large plan each pass over the edge records costs their misses.
    // `kReadsSource`: the visit reads the edge's piece, which is loaded ahead.
    template <bool kReadsSource = false, class Visit>
    EndNodes(const Layout &l, Visit &&visit, std::bool_constant<kReadsSource> = {})
        : ends(2 * l.edges.size()), nodes(std::max(l.nodes.size(), l.edges.size()) + 1) {
        // Pieces are mostly listed along the track, so an edge often starts
        // where the one before it ends: that end's number is taken without
        // hashing. The others are hashed a few edges ahead and their table
        // slots loaded, so that the cache misses overlap.
        constexpr std::size_t kAhead = 8;
        const std::size_t n = l.edges.size();
        struct Hashed {
            detail::IdHead head;
            std::uint64_t hash = 0;
            bool known = false;
        };
        std::array<std::array<Hashed, 2>, kAhead + 1> ahead_of{}; // by edge, kAhead + 1 edges
        auto shortcut = [&](std::size_t i, const std::string &id) -> std::optional<std::uint32_t> {
            if (i == 0)
                return std::nullopt;
            const Edge &before = l.edges[i - 1];
            if (same_id(before.b, id))
                return 2 * i - 1;
            if (same_id(before.a, id))
                return 2 * i - 2;
            return std::nullopt;
        };
        auto hash = [](Hashed &h, const std::string &id) {
            h.head = detail::IdHead::of(id);
            h.hash = IdNumbers::hash_of(h.head, id);
            h.known = true;
        };
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                const std::size_t j = i + kAhead;
                const Edge &ahead = l.edges[j];
                if constexpr (kReadsSource)
                    __builtin_prefetch(&ahead.source);
                std::array<Hashed, 2> &slot = ahead_of[j % ahead_of.size()];
                for (std::size_t side : {0, 1}) {
                    const std::string &id = side == 0 ? ahead.a : ahead.b;
                    Hashed &h = slot[side];
                    h.known = false;
                    if (side == 1 || !shortcut(j, id)) {
                        hash(h, id);
                        nodes.prefetch(h.hash);
                    }
                }
            }
            const Edge &e = l.edges[i];
            visit(i, e);
            const std::array<Hashed, 2> &mine = ahead_of[i % ahead_of.size()];
            for (std::size_t side : {0, 1}) {
                const std::string &id = side == 0 ? e.a : e.b;
                if (auto k = shortcut(i, id)) {
                    ends[2 * i + side] = ends[*k];
                    continue;
                }
                Hashed here;
                const Hashed *h = &mine[side];
                if (i < kAhead || !h->known) {
                    hash(here, id);
                    h = &here;
                }
                ends[2 * i + side] = nodes.number(id, h->head, h->hash);
            }
        }
    }

    // For each node record of `l`, whether it is an end of an edge flagged in `in`.
    std::vector<char> moving(const Layout &l, const std::vector<char> &in) const {
        std::vector<char> at(nodes.size(), 0);
        for (std::size_t i = 0; i < in.size(); ++i)
            if (in[i])
                at[ends[2 * i]] = at[ends[2 * i + 1]] = 1;
        // Node records mostly come in the order the edges first name them:
        // the number after the last one found is tried before hashing.
        const std::size_t n = l.nodes.size();
        std::vector<char> out(n, 0);
        std::size_t next = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string &id = l.nodes[k].id;
            std::optional<std::size_t> no;
            // The heads are read, not the edge records the ids lie in.
            const detail::IdHead head = detail::IdHead::of(id);
            if (next < nodes.size() && nodes.heads[next].same(head) &&
                (head.whole() || nodes.ids[next] == id))
                no = next;
            else
                no = nodes.find(id, head, IdNumbers::hash_of(head, id));
            if (no) {
                out[k] = at[*no];
                next = *no + 1;
            }
        }
        return out;
    }

    // `boundary_nodes` of the edges flagged in `in`.
    std::vector<std::string> boundary(const std::vector<char> &in) const {
        // 1: a node of a flagged edge; 2: of an edge outside.
        std::vector<unsigned char> side(nodes.size(), 0);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const unsigned char s = in[i] ? 1 : 2;
            side[ends[2 * i]] |= s;
            side[ends[2 * i + 1]] |= s;
        }
        std::vector<std::string> out;
        for (std::size_t k = 0; k < side.size(); ++k)
            if (side[k] == 3)
                out.emplace_back(nodes.ids[k]);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// `connected_track` from the edges on `stack`, `start` flagging every edge
// whose id is a start id: the edges taken, flagged.
std::vector<char> reach(const Layout &l, const EndNodes &nodes, const std::vector<char> &start,
                        std::vector<std::size_t> stack, bool stop_at_pinned) {
    // The edges at each node in one flat list, node by node, as a strand may
    // hold most of a large plan.
    const std::size_t n = l.edges.size();
    const std::vector<std::uint32_t> &ends = nodes.ends;
    std::vector<std::uint32_t> first(nodes.nodes.size() + 1, 0);
    for (std::uint32_t k : ends)
        ++first[k + 1];
    for (std::size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    std::vector<std::uint32_t> at(2 * n), fill(first.begin(), first.end() - 1);
    for (std::size_t j = 0; j < 2 * n; ++j)
        at[fill[ends[j]]++] = static_cast<std::uint32_t>(j / 2);

    std::vector<char> visited(n, 0), taken(n, 0);
    while (!stack.empty()) {
        std::size_t i = stack.back();
        stack.pop_back();
        if (visited[i])
            continue;
        visited[i] = 1;
        if (stop_at_pinned && l.edges[i].pinned && !start[i])
            continue;
        taken[i] = 1;
        for (std::size_t side : {2 * i, 2 * i + 1})
            for (std::uint32_t k = first[ends[side]]; k < first[ends[side] + 1]; ++k)
                if (!visited[at[k]]) {
                    if (stop_at_pinned)
                        __builtin_prefetch(&l.edges[at[k]].pinned);
                    stack.push_back(at[k]);
                }
    }
    return taken;
}

// The ids of the edges flagged in `in`, sorted, an id once per edge.
std::vector<std::string_view> sorted_ids_of_marked(const Layout &l, const std::vector<char> &in) {
    std::vector<std::string_view> taken;
    for (std::size_t i = 0; i < in.size(); ++i)
        if (in[i])
            taken.push_back(l.edges[i].id);
    detail::sort_ids(taken);
    return taken;
}

std::set<std::string> id_set_of(const std::vector<std::string_view> &sorted) {
    std::set<std::string> out;
    for (std::string_view id : sorted)
        out.emplace_hint(out.end(), id);
    return out;
}

// The ids of the edges flagged in `in`.
std::set<std::string> ids_of_marked(const Layout &l, const std::vector<char> &in) {
    return id_set_of(sorted_ids_of_marked(l, in));
}

// `boundary_nodes` of the edges marked in `in`. A group of a few edges,
// the usual move of a piece or two, has a few end nodes: those are looked
// for at the other edges' ends by comparison, without numbering every node
// of the plan.
std::vector<std::string> boundary_of_marked(const Layout &l, const std::vector<char> &in) {
    constexpr std::size_t kFewNodes = 16;
    std::vector<std::string_view> ends; // of the marked edges, each once
    std::vector<char> shared;
    for (std::size_t i = 0; i < in.size() && ends.size() <= kFewNodes; ++i) {
        if (!in[i])
            continue;
        for (const std::string *id : {&l.edges[i].a, &l.edges[i].b})
            if (std::none_of(ends.begin(), ends.end(), [&](std::string_view x) { return same_id(x, *id); }))
                ends.push_back(*id);
    }
    if (ends.size() > kFewNodes)
        return EndNodes(l).boundary(in);
    shared.assign(ends.size(), 0);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i])
            continue;
        const Edge &e = l.edges[i];
        for (std::size_t k = 0; k < ends.size(); ++k)
            if (same_id(ends[k], e.a) || same_id(ends[k], e.b))
                shared[k] = 1;
    }
    std::vector<std::string> out;
    for (std::size_t k = 0; k < ends.size(); ++k)
        if (shared[k])
            out.emplace_back(ends[k]);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

std::set<std::string> connected_track(const Layout &l, const std::set<std::string> &start,
                                      bool stop_at_pinned) {
    const std::vector<char> in_start = members(l, start);
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        if (in_start[i])
            position[l.edges[i].id] = i; // of two edges sharing an id, the later
    std::vector<std::size_t> stack;
    for (const std::string &id : start)
        if (auto it = position.find(id); it != position.end())
            stack.push_back(it->second);
    return ids_of_marked(l, reach(l, EndNodes(l), in_start, std::move(stack), stop_at_pinned));
}

std::vector<std::string> boundary_nodes(const Layout &l, const std::set<std::string> &ids) {
    return boundary_of_marked(l, members(l, ids));
}

std::vector<std::string> boundary_nodes_numbered(const Layout &l, const std::set<std::string> &ids) {
    return EndNodes(l).boundary(members(l, ids));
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

// `unjoin` with `in` marking the edges whose ids are in `ids`, a std::set
// or `SortedIds`.
template <class Ids>
std::vector<std::pair<std::string, std::string>>
unjoin_marked(Layout &l, const Ids &ids, const std::vector<char> &in, Tidiness *tidy) {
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
    // Cutting a tidy plan changes ends at the nodes cut and their copies
    // alone; a group joined to nothing leaves the plan as it was.
    if (tidy && tidy->before) {
        if (!made.empty()) {
            std::vector<std::string> touched;
            for (const auto &[old, fresh] : made) {
                touched.push_back(old);
                touched.push_back(fresh);
            }
            tidy_nodes_at(l, touched);
        }
    } else {
        tidy_nodes(l);
    }
    if (tidy)
        tidy->after = true;
    return made;
}

} // namespace

std::vector<std::pair<std::string, std::string>> unjoin(Layout &l, const std::set<std::string> &ids,
                                                        Tidiness *tidy) {
    return unjoin_marked(l, ids, members(l, ids), tidy);
}

Result<MoveGroup> move_group(Layout &l, const std::set<std::string> &ids, bool strand,
                             Tidiness *tidy) {
    // One pass over the edges flags those of the ids and finds each id, not
    // a lookup per id: a strand may hold thousands of edges. The ids are the
    // table looked in: mostly a few.
    const std::size_t n = l.edges.size();
    std::vector<char> in(n, 0);
    std::vector<char> found(ids.size(), 0);
    // Few ids are compared, not hashed.
    constexpr std::size_t kHashFrom = 8;
    const std::vector<std::string_view> few =
        ids.size() < kHashFrom ? std::vector<std::string_view>(ids.begin(), ids.end())
                               : std::vector<std::string_view>();
    IdMap table;
    if (ids.size() >= kHashFrom) {
        table.reserve(ids.size());
        std::size_t k = 0;
        for (const std::string &id : ids)
            table.insert_or_assign(id, k++);
    }
    auto mark = [&](std::size_t i, const Edge &e) {
        if (!few.empty()) {
            for (std::size_t w = 0; w < few.size(); ++w)
                if (same_id(few[w], e.id)) {
                    found[w] = in[i] = 1;
                    return;
                }
        } else if (auto w = table.find(e.id)) {
            found[*w] = in[i] = 1;
        }
    };
    // A strand numbers the nodes of every edge: the ids are found and the
    // pieces' numbers read in the same pass.
    std::optional<EndNodes> nodes;
    std::vector<std::size_t> index_of;
    if (strand) {
        index_of.resize(n);
        nodes.emplace(
            l,
            [&](std::size_t i, const Edge &e) {
                mark(i, e);
                index_of[i] = e.source.index;
            },
            std::true_type{});
    } else {
        for (std::size_t i = 0; i < n; ++i)
            mark(i, l.edges[i]);
    }
    {
        std::size_t k = 0;
        for (const std::string &id : ids)
            if (!found[k++])
                return fail("no such piece: " + id);
    }
    SortedIds group;
    {
        const std::vector<std::string_view> expanded =
            sorted_expanded(l, in, strand ? &index_of : nullptr);
        group.list.assign(expanded.begin(), expanded.end());
    }
    if (!(group == ids))
        in = members(l, group.set());
    std::vector<std::string> pinned;
    if (strand) {
        // From the last edge of each id, as `connected_track` starts.
        std::unordered_map<std::string_view, std::size_t> position;
        for (std::size_t i = 0; i < n; ++i)
            if (in[i])
                position[l.edges[i].id] = i;
        std::vector<std::size_t> stack;
        for (const std::string &id : group)
            if (auto it = position.find(id); it != position.end())
                stack.push_back(it->second);
        const std::vector<char> taken = reach(l, *nodes, in, std::move(stack), true);
        // The group is the ids taken: every edge of those ids, taken or not.
        // The strand stops before pinned track, so of the edges it took only
        // those it started from are read for their pin: on a large plan
        // each read of an edge's far members is a miss.
        std::vector<detail::HeadedId> sorted;
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kLoadAhead < n && taken[i + kLoadAhead])
                __builtin_prefetch(&l.edges[i + kLoadAhead].id);
            if (taken[i])
                sorted.push_back(detail::HeadedId::of(l.edges[i].id));
        }
        detail::sort_headed(sorted);
        for (std::size_t i = 0; i < n; ++i) {
            const bool from_start = in[i] != 0;
            in[i] = taken[i] || std::binary_search(sorted.begin(), sorted.end(),
                                                   detail::HeadedId::of(l.edges[i].id),
                                                   detail::id_before);
            if (in[i] && (!taken[i] || from_start) && l.edges[i].pinned)
                pinned.push_back(l.edges[i].id);
        }
        group.list = detail::unique_texts(sorted);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            if (in[i] && l.edges[i].pinned)
                pinned.push_back(l.edges[i].id);
    }
    if (!pinned.empty()) {
        const std::set<std::string> listed(pinned.begin(), pinned.end());
        std::string text;
        for (const std::string &id : listed)
            text += (text.empty() ? "" : ", ") + id;
        return fail("pinned: " + text);
    }
    // Edges are only re-noded by the cut: the flags stay true.
    if (strand && nodes->boundary(in).empty()) {
        std::vector<char> moves_node = nodes->moving(l, in);
        if (tidy)
            tidy->after = tidy->before; // nothing cut
        return MoveGroup{std::move(group), std::move(in), std::move(moves_node)};
    }
    unjoin_marked(l, group, in, tidy);
    return MoveGroup{std::move(group), std::move(in), {}};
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
    // Micrometres; a length out of range saturates, and so do the sums.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    auto edge_cost = [](const Edge &e) -> std::uint64_t {
        double um = e.length_mm * 1000.0;
        if (!(um > 0))
            return 0;
        if (um >= 18446744073709551616.0)
            return kMax;
        return static_cast<std::uint64_t>(um);
    };
    // Each edge's piece and cost, the nodes of its ends and the last edge
    // of each id in one pass over the edges. Edge ids are hashed a few
    // edges ahead, where the pass has loaded them, and their table slots
    // loaded, so that the misses overlap.
    IdNumbers edge_ids(n + 1);
    std::vector<std::size_t> last_of; // by edge id number
    last_of.reserve(n);
    std::vector<std::uint64_t> cost_of(n);
    constexpr std::size_t kAhead = 8;
    struct Hashed {
        detail::IdHead head;
        std::uint64_t hash = 0;
    };
    std::array<Hashed, kAhead> hashed{};
    auto hash_ahead = [&](std::size_t j) {
        const std::string &id = l.edges[j].id;
        Hashed &h = hashed[j % kAhead];
        h.head = detail::IdHead::of(id);
        h.hash = IdNumbers::hash_of(h.head, id);
        edge_ids.prefetch(h.hash);
    };
    for (std::size_t j = 0; j < std::min(kAhead, n); ++j)
        hash_ahead(j);
    const EndNodes nodes(l, [&](std::size_t i, const Edge &e) {
        const Hashed h = hashed[i % kAhead];
        if (i + kAhead < n)
            hash_ahead(i + kAhead);
        if (const std::uint32_t k = edge_ids.number(e.id, h.head, h.hash); k == last_of.size())
            last_of.push_back(i);
        else
            last_of[k] = i;
        cost_of[i] = edge_cost(e);
        if (!plan_piece(e)) {
            first_of[i] = unkeyed.emplace(e.id, i);
            return;
        }
        if (!last_plan || !same_id(l.edges[keyed.back().edge].source.plan, e.source.plan))
            last_plan = plans.emplace(e.source.plan, plans.size());
        keyed.push_back({*last_plan, e.source.index, i});
    }, std::true_type{});
    // Pieces placed one after another come sorted already.
    if (!std::is_sorted(keyed.begin(), keyed.end()))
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
    const std::vector<std::uint32_t> &ends = nodes.ends;
    // The edge ends (edge, 0 for end A, 1 for B) at each node in one flat
    // list, node by node, each node's in edge order, A before B.
    std::vector<std::size_t> first_at(nodes.nodes.size() + 1, 0);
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
    auto position = [&](std::string_view id) -> std::optional<std::size_t> {
        const auto k = edge_ids.find(id);
        return k ? std::optional<std::size_t>(last_of[*k]) : std::nullopt;
    };
    auto f = position(from), t = position(to);
    if (!f || !t)
        return std::nullopt;
    const std::size_t start = piece[*f], target = piece[*t];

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
            // With no id shared, `expand_to_pieces` of the route's ids is
            // every edge of the route's pieces: a flex edge is a piece of
            // its own, the others are grouped by plan and index as there.
            if (edge_ids.size() == n) {
                std::vector<char> on_route(count, 0);
                for (std::optional<std::size_t> s = state; s; s = pred[*s])
                    on_route[piece[*s / 2]] = 1;
                // Each edge's id was numbered by its place: the ids are
                // sorted and copied through the heads kept there, without
                // reading the edge records again.
                std::vector<detail::HeadedId> taken;
                for (std::size_t i = 0; i < n; ++i)
                    if (on_route[piece[i]])
                        taken.push_back({edge_ids.heads[i], edge_ids.ids[i].data()});
                detail::sort_headed(taken);
                std::set<std::string> out;
                for (const detail::HeadedId &k : taken)
                    out.emplace_hint(out.end(), k.text());
                return out;
            }
            // The route's ids marked on every edge of those ids, as
            // `expand_to_pieces` of their set would; the set is not built.
            std::vector<char> in(n, 0);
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
            const std::uint64_t gc = cost_of[g];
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
