#include "track_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/edit/join.hpp"
#include "cv/edit/systems.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit::detail {

namespace {

constexpr double kCellMm = 32; // the joining step looks 20 mm around an end

std::string_view before(std::string_view id, char mark) {
    return id.substr(0, id.find(mark));
}

// The number n of "p<n>" as `next_piece_id` writes it, else 0.
std::size_t canonical_piece_number(std::string_view id) {
    if (id.size() < 2 || id.size() > 20 || id[0] != 'p' || id[1] == '0')
        return 0;
    std::size_t n = 0;
    for (char c : id.substr(1)) {
        if (c < '0' || c > '9')
            return 0;
        const auto d = static_cast<std::size_t>(c - '0');
        if (n > (std::numeric_limits<std::size_t>::max() - d) / 10)
            return 0;
        n = n * 10 + d;
    }
    return n;
}

bool by_node(const TrackEnd &a, const TrackEnd &b) {
    return a.node < b.node;
}

template <class V>
V *find_in(TextMap<V> &m, std::string_view key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}
template <class V>
const V *find_in(const TextMap<V> &m, std::string_view key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

std::size_t count_in(const TextMap<std::size_t> &m, std::string_view key) {
    const std::size_t *n = find_in(m, key);
    return n ? *n : 0;
}

void bump(TextMap<std::size_t> &m, std::string_view key) {
    auto it = m.find(key);
    if (it == m.end())
        m.emplace(std::string(key), 1);
    else
        ++it->second;
}

} // namespace

TrackIndex::TrackIndex(const Layout &l) {
    for (const Node &n : l.nodes) {
        auto [it, fresh] = nodes_.try_emplace(n.id);
        if (fresh)
            it->second.pos = n.pos;
        ++it->second.count;
        if (n.id.find(':') != std::string::npos)
            count_taken(before(n.id, ':'), 1);
    }
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        auto [it, fresh] = edges_.try_emplace(e.id, FirstOf{i, 0});
        ++it->second.count;
        ends_at_[e.a].push_back({i, End::A});
        ends_at_[e.b].push_back({i, End::B});
        bump(edge_pieces_, before(e.id, '.'));
        count_taken(before(e.id, '.'), 1);
        note_part_number(part_numbers_, e.source.part_no);
    }
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const Turnout &t = l.turnouts[i];
        turnouts_at_[t.node].push_back(i);
        bump(turnout_ids_, t.id);
        for (const Leg &g : t.legs) {
            auto &on = legs_on_[g.end.edge];
            if (on.empty() || on.back() != i)
                on.push_back(i);
        }
    }
    for (const TrackEnd &te : l.track_ends)
        if (!te.buffer)
            bump(open_track_ends_, te.node);
    base_sorted_ = std::is_sorted(l.track_ends.begin(), l.track_ends.end(), by_node);
    for (const AddedPiece &a : l.plan_edits.added) {
        bump(added_ids_, a.id);
        count_taken(a.id, 1);
        note_part_number(part_numbers_, a.part_no);
        if (std::find(added_systems_.begin(), added_systems_.end(), a.system) == added_systems_.end())
            added_systems_.push_back(a.system);
    }
}

// ---- lookups -------------------------------------------------------------------

const Edge *TrackIndex::edge(const Layout &l, std::string_view id) const {
    const FirstOf *f = find_in(edges_, id);
    return f ? &l.edges[f->first] : nullptr;
}

std::optional<std::string> TrackIndex::end_node(const Layout &l, const EdgeEnd &end) const {
    const Edge *e = edge(l, end.edge);
    if (!e)
        return std::nullopt;
    return e->node_at(end.end);
}

bool TrackIndex::turnout_open(const Layout &l, std::size_t t) const {
    const Turnout &tu = l.turnouts[t];
    if (tu.toe)
        return false;
    const auto *at = find_in(turnouts_at_, tu.node);
    return !at || std::none_of(at->begin(), at->end(),
                               [&](std::size_t o) { return l.turnouts[o].id != tu.id; });
}

std::size_t TrackIndex::open_turnouts_at(const Layout &l, std::string_view node) const {
    const auto *at = find_in(turnouts_at_, node);
    if (!at)
        return 0;
    return static_cast<std::size_t>(
        std::count_if(at->begin(), at->end(), [&](std::size_t t) { return turnout_open(l, t); }));
}

bool TrackIndex::is_open(const Layout &l, std::string_view node) const {
    return count_in(open_track_ends_, node) > 0 || open_turnouts_at(l, node) > 0;
}

std::optional<EdgeEnd> TrackIndex::open_end_at(const Layout &l, std::string_view node) const {
    if (const auto *at = find_in(turnouts_at_, node); at && !at->empty()) {
        const Turnout &t = l.turnouts[at->front()];
        if (t.toe || t.legs.empty())
            return std::nullopt;
        for (const Leg &g : t.legs) {
            const Edge *e = edge(l, g.end.edge);
            if (e && std::holds_alternative<Straight>(e->geometry))
                return g.end;
        }
        return t.legs.front().end;
    }
    if (count_in(open_track_ends_, node) == 0)
        return std::nullopt;
    const auto *ends = find_in(ends_at_, node);
    if (!ends || ends->empty())
        return std::nullopt;
    return EdgeEnd{l.edges[ends->front().edge].id, ends->front().end};
}

std::optional<EndPose> TrackIndex::end_pose(const Layout &l, const EdgeEnd &end) const {
    const Edge *e = edge(l, end.edge);
    if (!e)
        return std::nullopt;
    double heading = end.end == End::B ? pose_at(e->geometry, e->length_mm).heading
                                       : pose_at(e->geometry, 0).heading + 180.0;
    const NodeEntry *n = find_in(nodes_, e->node_at(end.end));
    if (!n)
        return std::nullopt;
    return EndPose{n->pos.x, n->pos.y, heading, n->pos.z};
}

bool TrackIndex::has_turnout_at(std::string_view node) const {
    const auto *at = find_in(turnouts_at_, node);
    return at && !at->empty();
}

std::vector<EdgeEnd> TrackIndex::toe_ends(const Layout &l, const Turnout &t) const {
    std::vector<EdgeEnd> out;
    const auto *ends = find_in(ends_at_, t.node);
    if (!ends)
        return out;
    for (const EndAt &a : *ends) {
        EdgeEnd end{l.edges[a.edge].id, a.end};
        if (std::none_of(t.legs.begin(), t.legs.end(), [&](const Leg &g) { return g.end == end; }))
            out.push_back(std::move(end));
    }
    return out;
}

bool TrackIndex::piece_has_edges(std::string_view piece) const {
    return count_in(edge_pieces_, piece) > 0;
}

std::string TrackIndex::next_piece_id() {
    for (;; ++next_piece_) {
        std::string id = "p" + std::to_string(next_piece_);
        if (count_in(taken_, id) == 0)
            return id;
    }
}

const std::vector<std::string> &TrackIndex::systems_used(const Layout &l, const tracklib::Library &lib) {
    if (!l.settings.systems.empty())
        return l.settings.systems;
    if (!added_systems_exact_) {
        added_systems_.clear();
        for (const AddedPiece &a : l.plan_edits.added)
            if (std::find(added_systems_.begin(), added_systems_.end(), a.system) == added_systems_.end())
                added_systems_.push_back(a.system);
        added_systems_exact_ = true;
        systems_.reset();
    }
    if (!systems_)
        systems_ = systems_of_parts(lib, part_numbers_, added_systems_);
    return *systems_;
}

// ---- open ends in their order ----------------------------------------------------

std::optional<TrackIndex::Order> TrackIndex::order_of(const Layout &l, std::string_view node) const {
    if (count_in(open_track_ends_, node) > 0) {
        if (settled_sorted())
            return Order{0, node, 0};
        const std::vector<TrackEnd> ends = settled_track_ends(l);
        for (std::size_t i = 0; i < ends.size(); ++i)
            if (!ends[i].buffer && ends[i].node == node)
                return Order{0, {}, i};
    }
    if (const auto *at = find_in(turnouts_at_, node))
        for (std::size_t t : *at)
            if (turnout_open(l, t))
                return Order{1, {}, t};
    return std::nullopt;
}

// The nodes whose open end may lie on `edges`: their end nodes, and the
// nodes of turnouts with a leg on them.
std::vector<std::string> TrackIndex::nodes_near(const Layout &l, const std::set<std::string> &edges) const {
    std::vector<std::string> out;
    for (const std::string &id : edges) {
        if (const Edge *e = edge(l, id)) {
            out.push_back(e->a);
            out.push_back(e->b);
        }
        if (const auto *on = find_in(legs_on_, id))
            for (std::size_t t : *on)
                out.push_back(l.turnouts[t].node);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<PosedEnd> TrackIndex::open_ends_on(const Layout &l, const std::set<std::string> &edges) const {
    struct Listed {
        Order order;
        std::size_t copy;
        PosedEnd end;
    };
    std::vector<Listed> listed;
    // The orders below view these ids.
    const std::vector<std::string> near = nodes_near(l, edges);
    for (const std::string &node : near) {
        auto end = open_end_at(l, node);
        if (!end || !edges.contains(end->edge))
            continue;
        auto pose = end_pose(l, *end);
        if (!pose)
            continue;
        // As often as `open_end_nodes` lists the node: once per track end
        // without a buffer, once per open turnout standing there.
        if (settled_sorted()) {
            const std::size_t ends = count_in(open_track_ends_, node);
            for (std::size_t k = 0; k < ends; ++k)
                listed.push_back({Order{0, node, 0}, k, {*end, *pose}});
        } else if (count_in(open_track_ends_, node) > 0) {
            const std::vector<TrackEnd> ends = settled_track_ends(l);
            for (std::size_t i = 0; i < ends.size(); ++i)
                if (!ends[i].buffer && ends[i].node == node)
                    listed.push_back({Order{0, {}, i}, 0, {*end, *pose}});
        }
        if (const auto *at = find_in(turnouts_at_, node))
            for (std::size_t t : *at)
                if (turnout_open(l, t))
                    listed.push_back({Order{1, {}, t}, 0, {*end, *pose}});
    }
    std::sort(listed.begin(), listed.end(), [](const Listed &a, const Listed &b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.copy < b.copy;
    });
    std::vector<PosedEnd> out;
    out.reserve(listed.size());
    for (Listed &x : listed)
        out.push_back(std::move(x.end));
    return out;
}

std::vector<std::size_t> TrackIndex::turnouts_at(std::string_view node) const {
    const auto *at = find_in(turnouts_at_, node);
    return at ? *at : std::vector<std::size_t>{};
}

std::optional<TrackIndex::Cell> TrackIndex::cell_of(const EndPose &p) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return std::nullopt;
    // Far-off ends share the outermost squares; their distance still tells.
    auto c = [](double v) {
        return static_cast<std::int64_t>(std::clamp(std::floor(v / kCellMm), -4e18, 4e18));
    };
    return Cell{c(p.x), c(p.y)};
}

void TrackIndex::place_in_grid(const Layout &l, const std::string &node) {
    if (auto old = cell_of_node_.find(node); old != cell_of_node_.end()) {
        auto &in = grid_[old->second];
        if (auto it = std::find(in.begin(), in.end(), node); it != in.end())
            in.erase(it);
        cell_of_node_.erase(old);
    }
    if (!is_open(l, node))
        return;
    auto end = open_end_at(l, node);
    if (!end)
        return;
    auto pose = end_pose(l, *end);
    if (!pose)
        return;
    if (auto c = cell_of(*pose)) {
        grid_[*c].push_back(node);
        cell_of_node_.emplace(node, *c);
    }
}

void TrackIndex::settle_grid(const Layout &l) {
    if (!grid_built_) {
        grid_built_ = true;
        grid_stale_.clear();
        for (const std::vector<TrackEnd> *ends : {&l.track_ends, static_cast<const std::vector<TrackEnd> *>(&pending_)})
            for (const TrackEnd &te : *ends)
                if (!te.buffer && !cell_of_node_.contains(te.node))
                    place_in_grid(l, te.node);
        for (const Turnout &t : l.turnouts)
            if (!cell_of_node_.contains(t.node))
                place_in_grid(l, t.node);
        return;
    }
    std::vector<std::string> stale = std::move(grid_stale_);
    grid_stale_.clear();
    std::sort(stale.begin(), stale.end());
    stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
    for (const std::string &n : stale)
        place_in_grid(l, n);
}

std::vector<command::EndPair> TrackIndex::close_end_pairs(const Layout &l, const std::set<std::string> &edges,
                                                          double tolerance_mm) {
    std::vector<command::EndPair> out;
    if (edges.empty())
        return out;
    settle_grid(l);
    struct Mine {
        Order order;
        PosedEnd end;
    };
    std::vector<Mine> mine;
    // The orders below view these ids.
    const std::vector<std::string> near = nodes_near(l, edges);
    for (const std::string &node : near) {
        auto order = order_of(l, node);
        if (!order)
            continue;
        auto end = open_end_at(l, node);
        if (!end || !edges.contains(end->edge))
            continue;
        auto pose = end_pose(l, *end);
        if (!pose)
            continue;
        mine.push_back({*order, {std::move(*end), *pose}});
    }
    std::sort(mine.begin(), mine.end(), [](const Mine &a, const Mine &b) { return a.order < b.order; });

    for (const Mine &m : mine) {
        auto c = cell_of(m.end.pose);
        if (!c || !(tolerance_mm >= 0))
            continue;
        const auto reach = static_cast<std::int64_t>(std::ceil(std::min(tolerance_mm, 1e6) / kCellMm));
        struct Best {
            Order order;
            PosedEnd end;
            double d = 0;
        };
        std::optional<Best> best;
        auto consider = [&](const std::string &node) {
            auto end = open_end_at(l, node);
            if (!end || edges.contains(end->edge))
                return;
            auto pose = end_pose(l, *end);
            if (!pose)
                return;
            double d = std::hypot(pose->x - m.end.pose.x, pose->y - m.end.pose.y);
            if (!(d <= tolerance_mm))
                return;
            Order o = *order_of(l, node);
            // The nearest; of equally near ends the first in the order of
            // the open ends.
            if (!best || d < best->d || (d == best->d && o < best->order))
                best = Best{o, {std::move(*end), *pose}, d};
        };
        if (tolerance_mm > 1e6) {
            for (const auto &[cell, nodes] : grid_)
                for (const std::string &n : nodes)
                    consider(n);
        } else {
            for (std::int64_t dx = -reach; dx <= reach; ++dx)
                for (std::int64_t dy = -reach; dy <= reach; ++dy)
                    if (auto it = grid_.find(Cell{c->first + dx, c->second + dy}); it != grid_.end())
                        for (const std::string &n : it->second)
                            consider(n);
        }
        if (!best)
            continue;
        double angle = std::abs(join::normalise(m.end.pose.heading - (best->end.pose.heading + 180.0)));
        out.push_back({m.end.end, std::move(best->end.end), best->d, angle});
    }
    std::stable_sort(out.begin(), out.end(), [](const command::EndPair &a, const command::EndPair &b) {
        return a.distance_mm < b.distance_mm;
    });
    return out;
}

// ---- changes ---------------------------------------------------------------------

void TrackIndex::count_taken(std::string_view piece, int delta) {
    auto it = taken_.find(piece);
    if (delta > 0) {
        if (it == taken_.end())
            taken_.emplace(std::string(piece), 1);
        else
            ++it->second;
        return;
    }
    if (it == taken_.end())
        return;
    if (--it->second == 0) {
        taken_.erase(it);
        if (std::size_t n = canonical_piece_number(piece); n > 0)
            next_piece_ = std::min(next_piece_, n);
    }
}

void TrackIndex::note(const Layout &l, const std::string &node) {
    grid_stale_.push_back(node);
    if (!open_before_.contains(node))
        open_before_.emplace(node, is_open(l, node));
}

void TrackIndex::append_node(Layout &l, Node n) {
    note(l, n.id);
    auto [it, fresh] = nodes_.try_emplace(n.id);
    if (fresh)
        it->second.pos = n.pos;
    ++it->second.count;
    if (n.id.find(':') != std::string::npos)
        count_taken(before(n.id, ':'), 1);
    appended_nodes_.push_back(n.id);
    l.nodes.push_back(std::move(n));
}

void TrackIndex::append_edge(Layout &l, Edge e) {
    const std::size_t i = l.edges.size();
    note(l, e.a);
    note(l, e.b);
    auto [it, fresh] = edges_.try_emplace(e.id, FirstOf{i, 0});
    ++it->second.count;
    ends_at_[e.a].push_back({i, End::A});
    ends_at_[e.b].push_back({i, End::B});
    bump(edge_pieces_, before(e.id, '.'));
    count_taken(before(e.id, '.'), 1);
    const std::size_t parts = part_numbers_.size();
    note_part_number(part_numbers_, e.source.part_no);
    if (part_numbers_.size() != parts)
        systems_.reset();
    // The turnouts whose legs name this id see an edge now.
    if (const auto *on = find_in(legs_on_, e.id))
        for (std::size_t t : *on)
            note(l, l.turnouts[t].node);
    appended_edges_.push_back(e.id);
    l.edges.push_back(std::move(e));
}

void TrackIndex::append_turnout(Layout &l, Turnout t) {
    const std::size_t i = l.turnouts.size();
    note(l, t.node);
    turnouts_at_[t.node].push_back(i);
    bump(turnout_ids_, t.id);
    for (const Leg &g : t.legs) {
        auto &on = legs_on_[g.end.edge];
        if (on.empty() || on.back() != i)
            on.push_back(i);
    }
    appended_turnouts_.push_back(t.id);
    l.turnouts.push_back(std::move(t));
}

void TrackIndex::set_toe(Layout &l, std::size_t turnout, EdgeEnd toe) {
    note(l, l.turnouts[turnout].node);
    l.turnouts[turnout].toe = std::move(toe);
}

void TrackIndex::erase_track_ends_at(Layout &l, const std::string &node) {
    note(l, node);
    erased_at_[node] = pending_.size();
    open_track_ends_.erase(node);
}

void TrackIndex::add_track_end(Layout &l, TrackEnd te) {
    note(l, te.node);
    if (!te.buffer)
        bump(open_track_ends_, te.node);
    pending_.push_back(std::move(te));
}

void TrackIndex::sort_track_ends(Layout &) { sort_requested_ = true; }

bool TrackIndex::settled_sorted() const { return sort_requested_ || (base_sorted_ && pending_.empty()); }

std::vector<TrackEnd> TrackIndex::settled_track_ends(const Layout &l) const {
    // What the list holds after the pieces one by one: the ends taken out
    // at a node gone (of those added, the ones added before), then each
    // piece's ends sorted in after the equal ones already there.
    std::vector<TrackEnd> kept, added;
    kept.reserve(l.track_ends.size());
    for (const TrackEnd &te : l.track_ends)
        if (!erased_at_.contains(te.node))
            kept.push_back(te);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const TrackEnd &te = pending_[i];
        if (auto e = erased_at_.find(te.node); e == erased_at_.end() || i >= e->second)
            added.push_back(te);
    }
    if (!sort_requested_) {
        kept.insert(kept.end(), added.begin(), added.end());
        return kept;
    }
    if (!base_sorted_)
        std::stable_sort(kept.begin(), kept.end(), by_node);
    std::stable_sort(added.begin(), added.end(), by_node);
    std::vector<TrackEnd> out;
    out.reserve(kept.size() + added.size());
    std::merge(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(out), by_node);
    return out;
}

void TrackIndex::settle(Layout &l) {
    if (pending_.empty() && erased_at_.empty() && (base_sorted_ || !sort_requested_)) {
        sort_requested_ = false;
        return;
    }
    const bool sorted = settled_sorted();
    l.track_ends = settled_track_ends(l);
    pending_.clear();
    erased_at_.clear();
    base_sorted_ = sorted || std::is_sorted(l.track_ends.begin(), l.track_ends.end(), by_node);
    sort_requested_ = false;
}

void TrackIndex::add_plan_piece(Layout &l, AddedPiece piece) {
    if (count_in(added_ids_, piece.id) > 0) {
        // A piece placed again under its id: the old entry goes, and with it
        // perhaps the first piece of a system.
        std::erase_if(l.plan_edits.added, [&](const AddedPiece &a) { return a.id == piece.id; });
        for (std::size_t k = count_in(added_ids_, piece.id); k > 0; --k)
            count_taken(piece.id, -1);
        added_ids_.erase(piece.id);
        added_systems_exact_ = false;
    }
    bump(added_ids_, piece.id);
    count_taken(piece.id, 1);
    const std::size_t parts = part_numbers_.size();
    note_part_number(part_numbers_, piece.part_no);
    if (part_numbers_.size() != parts)
        systems_.reset();
    if (std::find(added_systems_.begin(), added_systems_.end(), piece.system) == added_systems_.end()) {
        added_systems_.push_back(piece.system);
        systems_.reset();
    }
    l.plan_edits.added.push_back(std::move(piece));
}

Status TrackIndex::join_ends(Layout &l, const plan_edit::Bridge &pair) {
    // The join reads and changes the layout's track ends itself.
    settle(l);
    auto n1 = end_node(l, pair.a), n2 = end_node(l, pair.b);
    if (n1 && n2 && *n1 != *n2) {
        note(l, *n1);
        note(l, *n2);
    }
    CV_TRY(cv::join_ends(l, pair));
    // Joined: the second node is gone into the first, which may have moved.
    const std::string &a = *n1, &b = *n2;
    if (auto moved = ends_at_.find(b); moved != ends_at_.end()) {
        std::vector<EndAt> from_b = std::move(moved->second);
        ends_at_.erase(moved);
        auto &at_a = ends_at_[a];
        std::vector<EndAt> merged;
        std::merge(at_a.begin(), at_a.end(), from_b.begin(), from_b.end(), std::back_inserter(merged));
        at_a = std::move(merged);
    }
    if (auto moved = turnouts_at_.find(b); moved != turnouts_at_.end()) {
        std::vector<std::size_t> from_b = std::move(moved->second);
        turnouts_at_.erase(moved);
        auto &at_a = turnouts_at_[a];
        std::vector<std::size_t> merged;
        std::merge(at_a.begin(), at_a.end(), from_b.begin(), from_b.end(), std::back_inserter(merged));
        at_a = std::move(merged);
    }
    if (auto gone = nodes_.find(b); gone != nodes_.end()) {
        const std::size_t count = gone->second.count;
        nodes_.erase(gone);
        if (b.find(':') != std::string::npos)
            for (std::size_t k = 0; k < count; ++k)
                count_taken(before(b, ':'), -1);
    }
    if (const Node *first = node_by_id(l, a))
        nodes_[a].pos = first->pos;
    open_track_ends_.erase(a);
    open_track_ends_.erase(b);
    // The poses of the ends whose edges meet at the moved node.
    if (const auto *ends = find_in(ends_at_, a))
        for (const EndAt &x : *ends) {
            const Edge &e = l.edges[x.edge];
            grid_stale_.push_back(e.a);
            grid_stale_.push_back(e.b);
            if (const auto *on = find_in(legs_on_, e.id))
                for (std::size_t t : *on)
                    grid_stale_.push_back(l.turnouts[t].node);
        }
    return {};
}

// ---- what a change did ------------------------------------------------------------

void TrackIndex::begin_change() {
    appended_edges_.clear();
    appended_nodes_.clear();
    appended_turnouts_.clear();
    open_before_.clear();
}

std::size_t TrackIndex::edge_count(std::string_view id) const {
    const FirstOf *f = find_in(edges_, id);
    return f ? f->count : 0;
}
std::size_t TrackIndex::node_count(std::string_view id) const {
    const NodeEntry *n = find_in(nodes_, id);
    return n ? n->count : 0;
}
std::size_t TrackIndex::turnout_count(std::string_view id) const { return count_in(turnout_ids_, id); }

std::vector<std::string> TrackIndex::opened(const Layout &l) const {
    std::vector<std::string> out;
    for (const auto &[node, was_open] : open_before_)
        if (!was_open && is_open(l, node))
            out.push_back(node);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace cv::edit::detail
