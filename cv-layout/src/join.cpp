#include "cv/layout/join.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cv/layout/edit.hpp"
#include "cv/layout/end_key.hpp"
#include "cv/layout/flex.hpp"
#include "cv/layout/not_open_end.hpp"
#include "gap_candidates.hpp"
#include "open_ends.hpp"
#include "point_grid.hpp"

namespace cv {

namespace {


bool has_pinned_edge_at(const Layout &l, const std::string &node) {
    return std::any_of(l.edges.begin(), l.edges.end(),
                       [&](const Edge &e) { return e.pinned && (e.a == node || e.b == node); });
}

const std::string *edge_end_node(const Layout &l, const EdgeEnd &end) {
    const Edge *e = edge_by_id(l, end.edge);
    return e ? &e->node_at(end.end) : nullptr;
}

} // namespace

namespace {

// Calls `visit` with the node of each open end, in the order of
// `open_end_nodes`.
template <class Visit> void visit_open_ends(const Layout &l, Visit &&visit) {
    for (const TrackEnd &te : l.track_ends)
        if (!te.buffer)
            visit(te.node);
    // Per node, the first turnout's id and whether a turnout of another id
    // stands there too: a toe left open where two turnouts share a node is
    // not an open end. Built once, not searched per turnout.
    std::unordered_map<std::string_view, std::pair<std::string_view, bool>> at_node;
    if (std::any_of(l.turnouts.begin(), l.turnouts.end(), [](const Turnout &t) { return !t.toe; })) {
        at_node.reserve(l.turnouts.size());
        for (const Turnout &t : l.turnouts) {
            auto [it, fresh] = at_node.try_emplace(t.node, t.id, false);
            if (!fresh && it->second.first != t.id)
                it->second.second = true;
        }
    }
    for (const Turnout &t : l.turnouts)
        if (!t.toe && !at_node.at(t.node).second)
            visit(t.node);
}

} // namespace

std::vector<std::string> open_end_nodes(const Layout &l) {
    std::vector<std::string> out;
    out.reserve(l.track_ends.size() + l.turnouts.size());
    visit_open_ends(l, [&](const std::string &node) { out.push_back(node); });
    return out;
}

std::vector<std::string_view> open_end_node_views(const Layout &l) {
    std::vector<std::string_view> out;
    out.reserve(l.track_ends.size() + l.turnouts.size());
    visit_open_ends(l, [&](const std::string &node) { out.emplace_back(node); });
    return out;
}

std::size_t open_end_count(const Layout &l) {
    std::size_t n = 0;
    visit_open_ends(l, [&](const std::string &) { ++n; });
    return n;
}

std::optional<EdgeEnd> open_end_at(const Layout &l, std::string_view node) {
    auto t = std::find_if(l.turnouts.begin(), l.turnouts.end(),
                          [&](const Turnout &x) { return x.node == node; });
    if (t != l.turnouts.end()) {
        if (t->toe || t->legs.empty())
            return std::nullopt;
        for (const Leg &g : t->legs) {
            const Edge *e = edge_by_id(l, g.end.edge);
            if (e && std::holds_alternative<Straight>(e->geometry))
                return g.end;
        }
        return t->legs.front().end;
    }
    bool open = std::any_of(l.track_ends.begin(), l.track_ends.end(),
                            [&](const TrackEnd &te) { return te.node == node && !te.buffer; });
    if (!open)
        return std::nullopt;
    for (const Edge &e : l.edges) {
        if (e.a == node)
            return EdgeEnd{e.id, End::A};
        if (e.b == node)
            return EdgeEnd{e.id, End::B};
    }
    return std::nullopt;
}

std::optional<std::string> end_node(const Layout &l, const EdgeEnd &end) {
    const std::string *n = edge_end_node(l, end);
    if (!n)
        return std::nullopt;
    return *n;
}

std::string not_open_end_text(const Layout &l, const EdgeEnd &end) {
    auto text = [](const EdgeEnd &e) { return fmt::format("{}.{}", e.edge, e.end == End::A ? 'A' : 'B'); };
    const std::string_view piece = piece_id_of(end.edge);
    std::vector<std::string> open;
    for (const Edge &e : l.edges) {
        if (piece_id_of(e.id) != piece)
            continue;
        for (const std::string *n : {&e.a, &e.b}) {
            auto o = open_end_at(l, *n);
            // A turnout's open toe is named by one of its legs: each once.
            if (o && piece_id_of(o->edge) == piece && std::find(open.begin(), open.end(), text(*o)) == open.end())
                open.push_back(text(*o));
        }
    }
    return not_open_end_text(text(end), piece, open);
}

Status join_ends(Layout &l, const plan_edit::Bridge &pair) {
    const std::string *n1p = edge_end_node(l, pair.a);
    if (!n1p)
        return fail("first end not found");
    const std::string *n2p = edge_end_node(l, pair.b);
    if (!n2p)
        return fail("second end not found");
    const std::string n1 = *n1p, n2 = *n2p;
    if (n1 == n2)
        return fail("both ends are the same");
    for (const auto &[n, e] : {std::pair{&n1, &pair.a}, std::pair{&n2, &pair.b}})
        if (!open_end_at(l, *n))
            return fail(not_open_end_text(l, *e));
    Node *node1 = node_by_id(l, n1);
    const Node *node2 = node_by_id(l, n2);
    if (!node1 || !node2)
        return fail(not_open_end_text(l, node1 ? pair.b : pair.a));

    // Pinned track stays where it is: the joint goes to its end rather than
    // moving it halfway.
    const bool pinned1 = has_pinned_edge_at(l, n1), pinned2 = has_pinned_edge_at(l, n2);
    const Vec3 p1 = node1->pos, p2 = node2->pos;
    Vec3 target{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, (p1.z + p2.z) / 2};
    if (pinned1 && pinned2) {
        double apart = std::hypot(p1.x - p2.x, p1.y - p2.y, p1.z - p2.z);
        if (apart > 1e-6)
            return fail(fmt::format(
                "{} and {} are both on pinned track, {} mm apart; unpin one of them to join", n1,
                n2, apart));
        target = p1;
    } else if (pinned1) {
        target = p1;
    } else if (pinned2) {
        target = p2;
    }
    node1->pos = target;

    for (Edge &e : l.edges) {
        if (e.a == n2)
            e.a = n1;
        if (e.b == n2)
            e.b = n1;
    }
    for (Turnout &t : l.turnouts)
        if (t.node == n2)
            t.node = n1;
    std::erase_if(l.nodes, [&](const Node &n) { return n.id == n2; });
    std::erase_if(l.track_ends, [&](const TrackEnd &te) { return te.node == n1 || te.node == n2; });
    for (Turnout &t : l.turnouts) {
        if (t.node != n1 || t.toe)
            continue;
        auto is_leg = [&](const EdgeEnd &x) {
            return std::any_of(t.legs.begin(), t.legs.end(),
                               [&](const Leg &g) { return g.end == x; });
        };
        if (t.legs.empty() || !is_leg(pair.a))
            t.toe = pair.a;
        else if (!is_leg(pair.b))
            t.toe = pair.b;
    }
    std::erase_if(l.plan_edits.open_gaps,
                  [&](const plan_edit::Bridge &b) { return b.same_pair(pair); });
    auto &bridges = l.plan_edits.bridges;
    if (std::none_of(bridges.begin(), bridges.end(),
                     [&](const plan_edit::Bridge &b) { return b.same_pair(pair); }))
        bridges.push_back(pair);
    return {};
}

namespace {

struct PairKey {
    EndKey a, b;
    bool operator==(const PairKey &) const = default;
};
struct PairKeyHash {
    std::size_t operator()(const PairKey &k) const {
        return EndKeyHash{}(k.a) * 1000003u ^ EndKeyHash{}(k.b);
    }
};

} // namespace

GapSearch search_gaps(const Layout &l) {
    using Candidate = GapCandidate;
    const OpenEnds ends(l);
    const std::vector<Candidate> cands = gap_candidates(ends);
    // `OpenEnds::piece` of two ends alike. Two plan pieces' keys are alike
    // just when plan and index are, so only a plan piece's key compared with
    // a flex's id is written out.
    auto same_piece = [&](const Candidate &a, const Candidate &b) {
        const Edge &x = l.edges[a.edge], &y = l.edges[b.edge];
        if (!x.is_flex() && !y.is_flex())
            return x.source.index == y.source.index && x.source.plan == y.source.plan;
        if (x.is_flex() && y.is_flex())
            return x.id == y.id;
        return ends.piece(a.end) == ends.piece(b.end);
    };

    // Cells as wide as the largest gap: both ends of a gap lie in one cell
    // or in two neighbouring ones. The ends sorted by cell, each cell's in
    // candidate order, make one run per cell: no table of cells is built on
    // every frame.
    const PointGrid grid(kGapMaxDistanceMm); // for its cell numbers only
    struct InCell {
        PointGrid::Cell cell;
        std::size_t i;
    };
    auto cell_before = [](const PointGrid::Cell &a, const PointGrid::Cell &b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    };
    std::vector<InCell> sorted;
    sorted.reserve(cands.size());
    for (std::size_t i = 0; i < cands.size(); ++i) {
        const Vec2 p{cands[i].pose.x, cands[i].pose.y};
        if (PointGrid::storable(p))
            sorted.push_back({grid.cell_of(p), i});
    }
    std::sort(sorted.begin(), sorted.end(), [&](const InCell &a, const InCell &b) {
        if (a.cell != b.cell)
            return cell_before(a.cell, b.cell);
        return a.i < b.i;
    });
    struct Run {
        PointGrid::Cell cell;
        std::size_t begin, end; // in `sorted`
    };
    std::vector<Run> runs;
    for (std::size_t k = 0; k < sorted.size(); ++k)
        if (runs.empty() || runs.back().cell != sorted[k].cell)
            runs.push_back({sorted[k].cell, k, k + 1});
        else
            runs.back().end = k + 1;

    GapSearch out;
    std::vector<bool> crowded(cands.size(), false);
    for (const Run &r : runs) {
        if (r.end - r.begin <= kGapMaxEndsPerCell)
            continue;
        for (std::size_t k = r.begin; k < r.end; ++k)
            crowded[sorted[k].i] = true;
        const std::size_t first = sorted[r.begin].i;
        const EndPose &p = cands[first].pose;
        out.crowded.push_back({first, {p.x, p.y}, r.end - r.begin});
    }
    std::sort(out.crowded.begin(), out.crowded.end(),
              [](const CrowdedEnds &a, const CrowdedEnds &b) { return a.first < b.first; });

    // The runs by cell in a flat table, at most half full, probed linearly.
    constexpr std::uint32_t kNoRun = 0xffffffffu;
    std::vector<std::uint32_t> table(std::bit_ceil(2 * runs.size() + 2), kNoRun);
    const std::size_t mask = table.size() - 1;
    auto slot_of = [&](const PointGrid::Cell &c) {
        std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9e3779b97f4a7c15ull;
        h ^= (static_cast<std::uint64_t>(c.y) + 0x7f4a7c159e3779b9ull) * 0xc2b2ae3d27d4eb4full;
        return static_cast<std::size_t>(h ^ (h >> 29)) & mask;
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::size_t k = slot_of(runs[r].cell);
        while (table[k] != kNoRun)
            k = (k + 1) & mask;
        table[k] = static_cast<std::uint32_t>(r);
    }
    // Calls f(j) for every end in the cells within `reach` of the cell of
    // `p` along each axis, as `PointGrid::near` does.
    auto near = [&](Vec2 p, double reach, auto &&f) {
        if (!PointGrid::storable(p))
            return;
        const PointGrid::Cell lo = grid.cell_of({p.x - reach, p.y - reach}),
                              hi = grid.cell_of({p.x + reach, p.y + reach});
        for (std::int64_t x = lo.x;; ++x) {
            for (std::int64_t y = lo.y;; ++y) {
                const PointGrid::Cell c{x, y};
                for (std::size_t k = slot_of(c); table[k] != kNoRun; k = (k + 1) & mask) {
                    const Run &r = runs[table[k]];
                    if (r.cell != c)
                        continue;
                    for (std::size_t m = r.begin; m < r.end; ++m)
                        f(sorted[m].i);
                    break;
                }
                if (y >= hi.y)
                    break;
            }
            if (x >= hi.x)
                break;
        }
    };

    std::unordered_set<PairKey, PairKeyHash> open;
    for (const plan_edit::Bridge &g : l.plan_edits.open_gaps) {
        EndKey a{g.a.edge, g.a.end}, b{g.b.edge, g.b.end};
        open.insert({a, b});
        open.insert({b, a});
    }

    struct Found {
        NearGap gap;
        std::size_t i, j;
    };
    std::vector<Found> found;
    for (std::size_t i = 0; i < cands.size(); ++i) {
        if (crowded[i])
            continue;
        const Candidate &a = cands[i];
        near({a.pose.x, a.pose.y}, kGapMaxDistanceMm, [&](std::size_t j) {
            if (j <= i || crowded[j])
                return;
            const Candidate &b = cands[j];
            if (a.edge == b.edge || same_piece(a, b))
                return;
            std::optional<NearGap> gap = gap_between(a.end, a.pose, b.end, b.pose);
            if (!gap)
                return;
            if (!open.empty() && open.contains({{a.end.edge, a.end.end}, {b.end.edge, b.end.end}}))
                return;
            found.push_back({std::move(*gap), i, j});
        });
    }
    // Nearest first; equal distances in candidate order, as a stable sort
    // of the pairs taken i < j would leave them.
    std::sort(found.begin(), found.end(), [](const Found &x, const Found &y) {
        if (x.gap.distance_mm != y.gap.distance_mm)
            return x.gap.distance_mm < y.gap.distance_mm;
        return std::pair{x.i, x.j} < std::pair{y.i, y.j};
    });
    // Ends alike in edge id and side are one end: by the first edge with
    // the id, and the side.
    std::vector<char> used(2 * l.edges.size(), 0);
    auto slot = [&](const Candidate &c) { return 2 * c.edge + (c.end.end == End::B ? 1 : 0); };
    for (Found &f : found) {
        const std::size_t a = slot(cands[f.i]), b = slot(cands[f.j]);
        if (used[a] || used[b])
            continue;
        used[a] = used[b] = 1;
        out.gaps.push_back(std::move(f.gap));
    }
    return out;
}

std::vector<NearGap> find_gaps(const Layout &l) {
    return search_gaps(l).gaps;
}

void mark_gap_open(Layout &l, const plan_edit::Bridge &pair) {
    auto &open = l.plan_edits.open_gaps;
    if (std::none_of(open.begin(), open.end(),
                     [&](const plan_edit::Bridge &g) { return g.same_pair(pair); }))
        open.push_back(pair);
}

std::optional<std::string> flex_id(const Edge &e) {
    if (!e.is_flex())
        return std::nullopt;
    return std::string(piece_id_of(e.id));
}

std::vector<std::string> flex_edges(const Layout &l, std::string_view id) {
    std::vector<std::string> out;
    for (const Edge &e : l.edges)
        if (e.is_flex() && piece_id_of(e.id) == id)
            out.push_back(e.id);
    return out;
}

std::string next_flex_id(const Layout &l) {
    std::unordered_set<std::string_view> used;
    for (const Edge &e : l.edges)
        if (e.is_flex())
            used.insert(piece_id_of(e.id));
    for (const FlexEdit &f : l.plan_edits.flex)
        used.insert(f.id);
    for (std::size_t n = 1;; ++n) {
        std::string id = fmt::format("flex{}", n);
        if (!used.contains(id))
            return id;
    }
}

void remove_edges(Layout &l, const std::vector<std::string> &ids, bool tidy) {
    const std::set<std::string, std::less<>> r(ids.begin(), ids.end());
    auto gone = [&](std::string_view id) { return r.contains(id); };
    // A table's tracks take ends by edge id: with tables, and with no
    // table left after one went, the whole pass decides.
    const bool at_ends = tidy && l.tables.empty();
    std::vector<std::string> touched;
    std::erase_if(l.edges, [&](const Edge &e) {
        if (!gone(e.id))
            return false;
        if (at_ends) {
            touched.push_back(e.a);
            touched.push_back(e.b);
        }
        return true;
    });
    std::erase_if(l.turnouts, [&](const Turnout &t) {
        if (std::none_of(t.legs.begin(), t.legs.end(), [&](const Leg &g) { return gone(g.end.edge); }))
            return false;
        if (at_ends)
            touched.push_back(t.node);
        return true;
    });
    std::erase_if(l.tables, [&](const Table &t) {
        return std::any_of(t.positions.begin(), t.positions.end(),
                           [&](const TablePosition &p) { return gone(p.edge); });
    });
    for (Turnout &t : l.turnouts)
        if (t.toe && gone(t.toe->edge))
            t.toe.reset();
    std::erase_if(l.gaps, [&](const Gap &g) { return gone(g.edge); });
    std::set<std::string, std::less<>> removed_sensors;
    std::erase_if(l.point_sensors, [&](const PointSensor &p) {
        if (!gone(p.edge))
            return false;
        removed_sensors.insert(p.id);
        return true;
    });
    std::set<std::string, std::less<>> removed_sections;
    for (Section &s : l.sections)
        std::erase_if(s.intervals, [&](const Interval &iv) { return gone(iv.edge); });
    std::erase_if(l.sections, [&](const Section &s) {
        if (!s.intervals.empty())
            return false;
        removed_sections.insert(s.id);
        return true;
    });
    // A block must not keep naming a section or sensor that is gone (an id
    // still used by a remaining record stays).
    auto section_gone = [&](const std::string &id) {
        return removed_sections.contains(id) && !section_by_id(l, id);
    };
    auto sensor_gone = [&](const std::string &id) {
        return (section_gone(id) || removed_sensors.contains(id)) && !section_by_id(l, id) &&
               !point_sensor_by_id(l, id);
    };
    for (Block &b : l.blocks) {
        std::erase_if(b.sections, section_gone);
        for (Approach *side : {&b.side_a, &b.side_b}) {
            std::erase_if(side->enter, sensor_gone);
            std::erase_if(side->in, sensor_gone);
        }
    }

    // Lone nodes go (with any turnout left standing on one), track ends stay
    // only at single edge ends, and new single ends off turnouts and table
    // tracks become open track ends, sorted by node id. On a tidy layout
    // that changes at the removed edges' ends and the removed turnouts'
    // nodes alone.
    if (at_ends)
        tidy_nodes_at(l, touched);
    else
        tidy_nodes(l);
}

Status replace_flex(Layout &l, FlexEdit edit) {
    remove_edges(l, flex_edges(l, edit.id));
    std::erase_if(l.plan_edits.flex, [&](const FlexEdit &x) { return x.id == edit.id; });
    return add_flex(l, std::move(edit));
}

Result<std::string> delete_piece(Layout &l, std::string_view edge_id, bool tidy,
                                 std::vector<std::string> *removed) {
    const Edge *e = edge_by_id(l, edge_id);
    if (!e)
        return fail("edge not found");
    if (e->is_flex()) {
        const std::string fid(piece_id_of(e->id));
        std::string label = "Flex";
        auto &flex = l.plan_edits.flex;
        auto it =
            std::find_if(flex.begin(), flex.end(), [&](const FlexEdit &x) { return x.id == fid; });
        if (it != flex.end() && !it->part_no.empty())
            label = it->part_no;
        std::erase_if(flex, [&](const FlexEdit &x) { return x.id == fid; });
        std::vector<std::string> ids = flex_edges(l, fid);
        remove_edges(l, ids, tidy);
        if (removed)
            *removed = std::move(ids);
        return label;
    }
    const PlanPiece piece{e->source.plan, e->source.index};
    const std::string label = e->source.part_no;
    // The piece's edges as `plan_piece` tells them, compared in place: a
    // `PlanPiece` made for every edge of the plan copied its plan's name.
    std::vector<std::string> ids;
    for (const Edge &x : l.edges)
        if (!x.is_flex() && x.source.index == piece.index && x.source.plan == piece.plan)
            ids.push_back(x.id);
    remove_edges(l, ids, tidy);
    if (piece.index < kAddedPieceIndexBase) {
        std::string text = piece.fmt();
        auto &del = l.plan_edits.deleted;
        if (std::find(del.begin(), del.end(), text) == del.end())
            del.push_back(std::move(text));
    } else {
        std::string added_id = fmt::format("p{}", piece.index - kAddedPieceIndexBase);
        std::erase_if(l.plan_edits.added, [&](const AddedPiece &a) { return a.id == added_id; });
    }
    if (removed)
        *removed = std::move(ids);
    return label;
}

} // namespace cv
