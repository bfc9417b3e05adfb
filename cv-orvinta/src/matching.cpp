/*
 * Pairs the switches of a drawn schematic with the turnouts of a layout and lists the stretches of
 * track between them on which both agree. The search starts from seed pairs and spreads through a
 * queue: from each port of a paired switch, walk_port follows the drawn runs and the real edges
 * and compares what they reach. Agreement records a stretch and may pair and queue a further
 * switch, while disagreement adds a problem text. Pairs, owners and visited ports are shared by
 * all steps and only grow, so the queue runs empty. Runs that no stretch covers are listed last.
 */
#include "cv/orvinta/matching.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/layout/geom.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

bool touches(const ElementPath &p, std::size_t port) {
    return p.from == port || p.to == port;
}
// Callers check touches first: for a port that is not on the path this would simply return from.
std::size_t far_end(const ElementPath &p, std::size_t port) {
    return p.from == port ? p.to : p.from;
}

// The far end of the first path named `name` that touches the toe port.
std::optional<std::size_t> route_end(const SchematicElement &e, std::size_t toe,
                                     std::string_view name) {
    for (const ElementPath &p : e.paths)
        if (p.name == name && touches(p, toe))
            return far_end(p, toe);
    return std::nullopt;
}

// The name of the first path whose route ends at `port`.
const std::string *route_of(const SchematicElement &e, std::size_t toe, std::size_t port) {
    // The result points into the element and must not outlive it. Null means that no route from
    // the toe ends at this port.
    for (const ElementPath &p : e.paths)
        if (route_end(e, toe, p.name) == port)
            return &p.name;
    return nullptr;
}

// The turnout side of a port; none where the port has no route.
std::optional<TurnoutEntry> turnout_end_of_port(const SchematicElement &e, std::size_t port,
                                                const Turnout &t) {
    const std::optional<std::size_t> toe = toe_port(e);
    if (!toe)
        return std::nullopt;
    if (port == *toe)
        return TurnoutEntry::toe();
    const std::string *route = route_of(e, *toe, port);
    if (!route)
        return std::nullopt;
    std::string_view name = *route;
    // Two path names differ from the layout's position names: "center" is looked up as "straight"
    // and "diverging" as "turnout". Other names are looked up as they are.
    if (name == "center")
        name = "straight";
    else if (name == "diverging")
        name = "turnout";
    const TurnoutPosition *pos = t.position_by_name(name);
    // A leg index beyond the list counts as no side, because real_walk and side_text later index
    // the legs with it unchecked.
    if (!pos || pos->leg >= t.legs.size())
        return std::nullopt;
    return TurnoutEntry::of_leg(pos->leg);
}

// An edge with the end at which it is met or entered. The comparison lets step_track leave out the
// very edge end it stands on.
struct EdgeAt {
    std::size_t edge = 0;
    End end = End::A;
    bool operator==(const EdgeAt &) const = default;
};

// What `step_track` finds: a reach, or the next edge entered at an end.
using Step = std::variant<TrackReach, EdgeAt>;

class Matcher {
  public:
    // The schematic, the layout and the names are kept by reference, and the map keys are views
    // into the layout's strings, so all three must outlive the matcher and stay unchanged
    // meanwhile. An edge is listed under the nodes of both its ends, so one that starts and ends
    // at the same node appears there twice.
    Matcher(const Schematic &s, const Layout &l, const NameMap &names)
        : s_(s), l_(l), names_(names) {
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            edge_index_.emplace(l.edges[i].id, i);
            nodes_[l.edges[i].a].push_back({i, End::A});
            nodes_[l.edges[i].b].push_back({i, End::B});
        }
        for (std::size_t t = 0; t < l.turnouts.size(); ++t) {
            turnouts_at_[l.turnouts[t].node].push_back(t);
            for (std::size_t k = 0; k < l.turnouts[t].legs.size(); ++k)
                legs_[l.turnouts[t].legs[k].end.edge] = {t, k};
        }
        // Only ends marked as buffers are kept; a dead end that is not in this set is reported as
        // open.
        for (const TrackEnd &e : l.track_ends)
            if (e.buffer)
                buffers_.insert(e.node);
    }

    PlanMatch run(const std::vector<Seed> &seeds);

  private:
    const Schematic &s_;
    const Layout &l_;
    const NameMap &names_;
    std::unordered_map<std::string_view, std::size_t> edge_index_;
    std::unordered_map<std::string_view, std::vector<EdgeAt>> nodes_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> turnouts_at_;
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>>
        legs_; // edge → (turnout, leg)
    std::set<std::string_view> buffers_;

    PlanMatch out_;
    // The reverse of out_.switch_pairs, which keeps a turnout from being given to two elements.
    // For a double slip all four turnouts point to the one element, while switch_pairs names only
    // the turnout through which it was reached.
    std::map<std::size_t, std::size_t> owner_;                     // turnout → element
    // Filled by try_slip alone. An element found here has each port at the toe of its own turnout,
    // so walk_port must look here before it trusts the single turnout in switch_pairs.
    std::map<std::size_t, std::array<std::size_t, 4>> slip_ports_; // element → turnout per port
    // Element and port pairs that were walked, or reached from the far side by an agreeing walk.
    // Without the second kind each stretch between two switches would be recorded once from either
    // end.
    std::set<std::pair<std::size_t, std::size_t>> visited_;
    std::deque<std::size_t> queue_;

    std::string element_name(std::size_t e) const {
        const SchematicElement &el = s_.elements[e];
        if (el.domain_ref)
            if (auto it = names_.find(*el.domain_ref); it != names_.end())
                return it->second;
        return el.placement_id;
    }
    // Falls back to the drawing's own port name if the element has no toe, as with a double slip,
    // or if no route ends at the port.
    std::string port_label(std::size_t e, std::size_t port) const {
        const SchematicElement &el = s_.elements[e];
        const std::optional<std::size_t> toe = toe_port(el);
        if (toe && port == *toe)
            return "toe";
        if (toe)
            for (const ElementPath &p : el.paths)
                if (touches(p, port) && route_end(el, *toe, p.name) == port)
                    return p.name;
        return el.ports[port];
    }
    std::string switch_label(std::size_t e, std::size_t port) const {
        return fmt::format("{} {}", element_name(e), port_label(e, port));
    }
    std::string side_text(std::size_t t, const TurnoutEntry &x) const {
        return x.is_toe() ? std::string("toe") : l_.turnouts[t].legs[*x.leg].name;
    }
    std::string turnout_label(std::size_t t, const TurnoutEntry &x) const {
        return fmt::format("{} {}", l_.turnouts[t].id, side_text(t, x));
    }
    std::string drawn_end_text(const RunEnd &d) const {
        if (const RunEnd::Port *p = d.port())
            return switch_label(p->element, p->port);
        if (std::holds_alternative<RunEnd::BufferStop>(d.v))
            return "a buffer stop";
        if (std::holds_alternative<RunEnd::Open>(d.v))
            return "an open end";
        // What remains is the Loop that drawn_walk returns when a walk does not come to an end.
        return "itself";
    }
    std::string track_end_text(const TrackReach &r) const {
        return std::visit(
            [this](const auto &x) -> std::string {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, TrackReach::Turnout>)
                    return turnout_label(x.turnout, x.entry);
                else if constexpr (std::is_same_v<T, TrackReach::BufferStop>)
                    return "a buffer stop";
                else if constexpr (std::is_same_v<T, TrackReach::OpenEnd>)
                    return fmt::format("an open end ({})", x.node);
                else
                    return fmt::format("no single track at {}", x.node);
            },
            r.v);
    }

    std::optional<std::string> check_fit(std::size_t e, std::size_t t) const;
    Step step_track(std::size_t edge, End end) const;
    std::pair<RunEnd, std::vector<std::pair<std::size_t, bool>>> drawn_walk(std::size_t e,
                                                                            std::size_t port) const;
    std::pair<TrackReach, std::vector<std::pair<std::string, bool>>>
    real_walk(std::size_t t, const TurnoutEntry &side) const;
    std::optional<std::array<std::array<std::pair<std::size_t, bool>, 2>, 4>>
    slip_neighbours(std::size_t e) const;
    std::optional<std::string> try_slip(std::size_t f, std::size_t q, std::size_t u,
                                        const TurnoutEntry &x);
    void walk_port(std::size_t e, std::size_t port);
    void agree(std::size_t t, const TurnoutEntry &side, RunEnd d, TrackReach r,
               std::vector<std::pair<std::size_t, bool>> runs,
               std::vector<std::pair<std::string, bool>> edges, std::size_t e, std::size_t port);
    void loose_runs();
};

// Returns nothing on a fit, otherwise the text of the misfit. Every port but the toe must lead to
// a leg, and no two to the same one. A turnout with two legs needs three ports, and the two beside
// the toe must give the set {0, 1}; if both gave leg 0, the set would hold one entry and the pair
// be refused.
std::optional<std::string> Matcher::check_fit(std::size_t e, std::size_t t) const {
    const SchematicElement &el = s_.elements[e];
    const Turnout &tu = l_.turnouts[t];
    const std::optional<std::size_t> toe = toe_port(el);
    bool fits = toe && el.ports.size() == tu.legs.size() + 1;
    std::set<std::size_t> legs;
    for (std::size_t p = 0; fits && p < el.ports.size(); ++p) {
        if (p == *toe)
            continue;
        std::optional<TurnoutEntry> side = turnout_end_of_port(el, p, tu);
        if (!side)
            fits = false;
        else if (side->leg)
            legs.insert(*side->leg);
    }
    if (fits && legs.size() == tu.legs.size())
        return std::nullopt;
    return fmt::format("{} ({}) does not fit {} ({} legs)", element_name(e), el.element_type, tu.id,
                       tu.legs.size());
}

Step Matcher::step_track(std::size_t edge, End end) const {
    const Edge &ed = l_.edges[edge];
    const std::string &node = ed.node_at(end);
    // Turnouts are looked at before the edges are counted: several edges meet at such a node, and
    // the count alone would call it a place without a single track.
    if (auto at = turnouts_at_.find(node); at != turnouts_at_.end())
        for (std::size_t t : at->second) {
            const Turnout &tu = l_.turnouts[t];
            if (tu.toe && tu.toe->edge == ed.id && tu.toe->end == end)
                return TrackReach{TrackReach::Turnout{t, TurnoutEntry::toe()}};
            if (auto leg = legs_.find(ed.id); leg != legs_.end() && leg->second.first == t)
                return TrackReach{TrackReach::Turnout{t, TurnoutEntry::of_leg(leg->second.second)}};
        }
    // Only the edge end stood on is left out. The other end of the same edge stays in if it lies
    // at this node too.
    std::vector<EdgeAt> others;
    if (auto it = nodes_.find(node); it != nodes_.end())
        for (const EdgeAt &o : it->second)
            if (!(o == EdgeAt{edge, end}))
                others.push_back(o);
    for (const EdgeAt &o : others) {
        const Edge &oe = l_.edges[o.edge];
        if (auto leg = legs_.find(oe.id); leg != legs_.end()) {
            const Leg &lg = l_.turnouts[leg->second.first].legs[leg->second.second];
            if (lg.end.edge == oe.id && lg.end.end == o.end)
                return TrackReach{TrackReach::Turnout{leg->second.first,
                                                      TurnoutEntry::of_leg(leg->second.second)}};
        }
    }
    // With no other edge end at the node the track stops there. Exactly one is the way on,
    // returned with the end at which it is entered. With two or more there is no telling which to
    // follow, and the walk has to stop.
    if (others.empty()) {
        if (buffers_.contains(node))
            return TrackReach{TrackReach::BufferStop{node}};
        return TrackReach{TrackReach::OpenEnd{node}};
    }
    if (others.size() == 1)
        return others[0];
    return TrackReach{TrackReach::NoSingleTrack{node}};
}

// Passes through plain track until it meets something else, and returns that end with the runs on
// the way, each flagged true if walked from a to b. An element is plain only if it has paths and
// all of them are named "*", so a switch or an element without paths ends the walk.
std::pair<RunEnd, std::vector<std::pair<std::size_t, bool>>>
Matcher::drawn_walk(std::size_t e, std::size_t port) const {
    std::vector<std::pair<std::size_t, bool>> runs;
    std::size_t plain = 0;
    for (;;) {
        // A link beyond the list of runs means that no run is attached to the port, which is taken
        // as an open end.
        const std::size_t r = s_.elements[e].links[port];
        if (r >= s_.runs.size())
            return {RunEnd{RunEnd::Open{}}, std::move(runs)};
        const SchematicRun &run = s_.runs[r];
        const bool forward = run.a == RunEnd{RunEnd::Port{e, port}};
        runs.emplace_back(r, forward);
        const RunEnd &far = forward ? run.b : run.a;
        const RunEnd::Port *p = far.port();
        if (!p)
            return {far, std::move(runs)};
        const SchematicElement &f = s_.elements[p->element];
        const bool is_plain =
            !f.paths.empty() && std::all_of(f.paths.begin(), f.paths.end(),
                                            [](const ElementPath &x) { return x.name == "*"; });
        // An element may hold several "*" paths, as a crossing with 0-1 and 2-3 does. The path
        // that touches the entered port decides the way out: in at 2, out at 3.
        const ElementPath *through = nullptr;
        if (is_plain)
            for (const ElementPath &x : f.paths)
                if (touches(x, p->port)) {
                    through = &x;
                    break;
                }
        if (!through)
            return {far, std::move(runs)};
        // Each plain element is entered over a run, so passing more of them than there are runs
        // means that one was walked twice. With 3 runs the fourth plain element ends the walk as a
        // loop.
        if (++plain > s_.runs.size())
            return {RunEnd{RunEnd::Loop{}}, std::move(runs)};
        port = far_end(*through, p->port);
        e = p->element;
    }
}

// The counterpart of drawn_walk in the layout: what the track from one side of a turnout reaches,
// with the edges in between, each flagged true if walked from B to A. The side must be the toe or
// a valid leg index.
std::pair<TrackReach, std::vector<std::pair<std::string, bool>>>
Matcher::real_walk(std::size_t t, const TurnoutEntry &side) const {
    const Turnout &tu = l_.turnouts[t];
    std::vector<std::pair<std::string, bool>> edges;
    auto at_node = [&]() -> TrackReach {
        if (buffers_.contains(tu.node))
            return TrackReach{TrackReach::BufferStop{tu.node}};
        return TrackReach{TrackReach::OpenEnd{tu.node}};
    };
    // A toe or leg naming an edge the layout lacks ends the walk open here.
    auto open_here = [&]() {
        return std::pair{TrackReach{TrackReach::OpenEnd{tu.node}}, std::move(edges)};
    };
    EdgeAt current;
    if (side.is_toe()) {
        // A turnout without a toe edge may stand toe to toe with another at the same node. The two
        // then meet directly, with no edges in between; otherwise the track ends at the node
        // itself.
        if (!tu.toe) {
            for (std::size_t u = 0; u < l_.turnouts.size(); ++u)
                if (u != t && l_.turnouts[u].node == tu.node && !l_.turnouts[u].toe)
                    return {TrackReach{TrackReach::Turnout{u, TurnoutEntry::toe()}},
                            std::move(edges)};
            return {at_node(), std::move(edges)};
        }
        auto it = edge_index_.find(tu.toe->edge);
        if (it == edge_index_.end())
            return open_here();
        current = {it->second, tu.toe->end};
    } else {
        const Leg &leg = tu.legs[*side.leg];
        auto it = edge_index_.find(leg.end.edge);
        if (it == edge_index_.end())
            return open_here();
        // A leg's own edge is part of the turnout, so the walk starts by stepping off its other
        // end and leaves that edge out of the list. If this step finds a reach at once, the list
        // stays empty.
        Step beyond = step_track(it->second, leg.end.end == End::A ? End::B : End::A);
        if (auto *r = std::get_if<TrackReach>(&beyond))
            return {std::move(*r), std::move(edges)};
        current = std::get<EdgeAt>(beyond);
    }
    std::size_t steps = 0;
    for (;;) {
        const Edge &ed = l_.edges[current.edge];
        edges.emplace_back(ed.id, current.end == End::B);
        Step next = step_track(current.edge, current.end == End::A ? End::B : End::A);
        if (auto *r = std::get_if<TrackReach>(&next)) {
            // A last edge that is some turnout's leg belongs to that turnout and not to the
            // stretch. back() is valid because the edge was pushed just above.
            if (legs_.contains(edges.back().first))
                edges.pop_back();
            return {std::move(*r), std::move(edges)};
        }
        current = std::get<EdgeAt>(next);
        // More steps than the layout has edges means that the track runs in a circle. It is
        // reported as having no single track at the node where the walk stands.
        if (++steps > l_.edges.size())
            return {
                TrackReach{TrackReach::NoSingleTrack{l_.edges[current.edge].node_at(current.end)}},
                std::move(edges)};
    }
}

// Records a stretch on which both plans agree. Its length is the sum over the listed edges alone,
// so legs left out by real_walk do not count, and two turnouts that meet toe to toe give 0.
void Matcher::agree(std::size_t t, const TurnoutEntry &side, RunEnd d, TrackReach r,
                    std::vector<std::pair<std::size_t, bool>> runs,
                    std::vector<std::pair<std::string, bool>> edges, std::size_t e,
                    std::size_t port) {
    double length = 0;
    for (const auto &[id, reversed] : edges)
        if (auto it = edge_index_.find(id); it != edge_index_.end())
            length += l_.edges[it->second].length_mm;
    out_.stretches.push_back(AgreedStretch{t, side, std::move(d), std::move(r), std::move(runs),
                                           std::move(edges), e, port, length});
}

// For each port the two ports it leads to, each with a flag for straight across, or nothing if the
// element is not drawn as a double slip. Straight means that the two ports face opposite ways, and
// exactly one of the two must do so: a port facing west that reaches one facing east and one
// facing north-east passes, but with both facing east the count is 2 and the element is refused.
std::optional<std::array<std::array<std::pair<std::size_t, bool>, 2>, 4>>
Matcher::slip_neighbours(std::size_t e) const {
    const SchematicElement &f = s_.elements[e];
    if (f.ports.size() != 4 || f.port_dirs.size() != 4)
        return std::nullopt;
    for (const ElementPath &p : f.paths)
        if (p.name == "*")
            return std::nullopt;
    std::array<std::array<std::pair<std::size_t, bool>, 2>, 4> out{};
    for (std::size_t port = 0; port < 4; ++port) {
        std::set<std::size_t> ends;
        for (const ElementPath &p : f.paths)
            if (touches(p, port))
                ends.insert(far_end(p, port));
        if (ends.size() != 2)
            return std::nullopt;
        std::size_t i = 0, straight = 0;
        for (std::size_t n : ends) {
            const bool across = f.port_dirs[n] == opposite(f.port_dirs[port]);
            straight += across;
            out[port][i++] = {n, across};
        }
        if (straight != 1)
            return std::nullopt;
    }
    return out;
}

// A double slip is one drawn element but four turnouts in the layout, so it is matched as a whole:
// first a table of the roads between the four turnouts, then a turnout for each port, starting
// from port q at turnout u, then a check of all roads. Returns nothing on success and otherwise
// the reason. The shared state is written only after the last check, so a refusal leaves no
// half-made pair.
std::optional<std::string> Matcher::try_slip(std::size_t f, std::size_t q, std::size_t u,
                                             const TurnoutEntry &x) {
    auto neighbours = slip_neighbours(f);
    if (!neighbours)
        return fmt::format("{} ({}) is no double slip: not matched yet", element_name(f),
                           s_.elements[f].element_type);
    const std::string &uid = l_.turnouts[u].id;
    std::vector<std::size_t> four;
    for (const std::string &id : piece_turnouts(l_, uid))
        for (std::size_t i = 0; i < l_.turnouts.size(); ++i)
            if (l_.turnouts[i].id == id) {
                four.push_back(i);
                break;
            }
    // For each of the four, the turnouts its legs lead to: (turnout, straight).
    std::map<std::size_t, std::vector<std::pair<std::size_t, bool>>> table;
    bool table_ok = four.size() == 4;
    for (std::size_t w : table_ok ? four : std::vector<std::size_t>{}) {
        std::vector<std::pair<std::size_t, bool>> &entries = table[w];
        for (const Leg &leg : l_.turnouts[w].legs) {
            std::optional<std::size_t> to;
            for (std::size_t o : four) {
                if (o == w)
                    continue;
                // Two turnouts of the slip are joined where they share a leg edge, so the road
                // between them is that edge.
                for (const Leg &ol : l_.turnouts[o].legs)
                    if (ol.end.edge == leg.end.edge) {
                        to = o;
                        break;
                    }
                if (to)
                    break;
            }
            if (!to)
                continue;
            bool straight = false;
            if (const Edge *ed = edge_by_id(l_, leg.end.edge)) {
                // Compares the headings at both ends of the edge, brought into the range above
                // -180 up to 180. A difference of 359.6 becomes -0.4 and counts as straight, being
                // under one degree; without the wrap it would pass for a curve. An edge that is
                // not found counts as curved.
                double d = std::fmod(pose_at(ed->geometry, 0).heading -
                                         pose_at(ed->geometry, length(ed->geometry)).heading,
                                     360.0);
                if (d <= -180)
                    d += 360;
                else if (d > 180)
                    d -= 360;
                straight = std::abs(d) < 1;
            }
            entries.emplace_back(*to, straight);
        }
        // Each of the four needs one straight and one curved road, or the pairing by straightness
        // below would have no clear answer.
        if (entries.size() != 2 || entries[0].second == entries[1].second)
            table_ok = false;
    }
    if (!table_ok)
        return fmt::format("{} is no double slip", uid);
    // From outside, a slip is entered at the toe of one of its turnouts; arriving at a leg means
    // that the walk came out between them.
    if (!x.is_toe())
        return fmt::format("the track meets {} inside the slip", uid);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::array<std::size_t, 4> assigned{kNone, kNone, kNone, kNone};
    assigned[q] = u;
    // The two roads from q settle two more ports. Say port 0 is at turnout 5 and leads straight to
    // port 2 and curved to port 3, and turnout 5 leads straight to 8 and curved to 7: port 2 then
    // gets 8 and port 3 gets 7.
    for (bool straight : {true, false}) {
        const auto &nq = (*neighbours)[q];
        const auto n =
            std::find_if(nq.begin(), nq.end(), [&](const auto &p) { return p.second == straight; });
        const auto &eu = table[u];
        const auto t =
            std::find_if(eu.begin(), eu.end(), [&](const auto &p) { return p.second == straight; });
        if (n == nq.end() || t == eu.end())
            return std::string("no such road");
        assigned[n->first] = t->first;
    }
    // The port still open takes the turnout that is left. In the example port 1 gets turnout 6.
    for (std::size_t port = 0; port < 4; ++port) {
        if (assigned[port] != kNone)
            continue;
        std::vector<std::size_t> sorted = four;
        std::sort(sorted.begin(), sorted.end());
        auto free = std::find_if(sorted.begin(), sorted.end(), [&](std::size_t w) {
            return std::find(assigned.begin(), assigned.end(), w) == assigned.end();
        });
        if (free == sorted.end())
            return std::string("slips differ");
        assigned[port] = *free;
        break;
    }
    // The last port was filled by elimination, without looking at its roads. So every drawn road
    // is now checked from both its ports: the assigned turnouts must be joined too, and with the
    // same straightness.
    for (std::size_t c = 0; c < 4; ++c)
        for (const auto &[n, straight] : (*neighbours)[c]) {
            const auto &entries = table[assigned[c]];
            if (std::find(entries.begin(), entries.end(), std::pair{assigned[n], straight}) ==
                entries.end())
                return fmt::format("the roads of {} and {} differ", element_name(f), uid);
        }
    // The entered port counts as walked, since the caller records its stretch. The other three are
    // walked once the element leaves the queue.
    visited_.insert({f, q});
    out_.switch_pairs[f] = u;
    for (std::size_t w : four)
        owner_[w] = f;
    slip_ports_[f] = assigned;
    queue_.push_back(f);
    return std::nullopt;
}

// Walks both plans from one port and compares the ends. The element must be paired already, as
// at() throws otherwise; each place that queues an element sets its pair first.
void Matcher::walk_port(std::size_t e, std::size_t port) {
    const std::size_t paired = out_.switch_pairs.at(e);
    std::size_t t = paired;
    std::optional<TurnoutEntry> side;
    if (auto slip = slip_ports_.find(e); slip != slip_ports_.end()) {
        t = slip->second[port];
        side = TurnoutEntry::toe();
    } else {
        side = turnout_end_of_port(s_.elements[e], port, l_.turnouts[t]);
    }
    if (!side)
        return;
    auto [d, runs] = drawn_walk(e, port);
    auto [r, edges] = real_walk(t, *side);
    const bool d_buffer = std::holds_alternative<RunEnd::BufferStop>(d.v);
    const bool d_open = std::holds_alternative<RunEnd::Open>(d.v);
    const bool r_buffer = std::holds_alternative<TrackReach::BufferStop>(r.v);
    const bool r_open = std::holds_alternative<TrackReach::OpenEnd>(r.v);
    // A buffer stop in the drawing also agrees with an open end in the layout. The reverse,
    // handled next, agrees as well but leaves a note.
    if ((d_buffer && (r_buffer || r_open)) || (d_open && r_open)) {
        agree(t, *side, std::move(d), std::move(r), std::move(runs), std::move(edges), e, port);
        return;
    }
    if (d_open && r_buffer) {
        out_.notes.push_back(fmt::format("{} ends open in Orvinta's plan, {} reaches a buffer stop",
                                         switch_label(e, port), turnout_label(t, *side)));
        agree(t, *side, std::move(d), std::move(r), std::move(runs), std::move(edges), e, port);
        return;
    }
    const RunEnd::Port *fq = d.port();
    const auto *ux = std::get_if<TrackReach::Turnout>(&r.v);
    if (!fq || !ux) {
        out_.problems.push_back(fmt::format("{} reaches {}, {} reaches {}", switch_label(e, port),
                                            drawn_end_text(d), turnout_label(t, *side),
                                            track_end_text(r)));
        return;
    }
    // Copied out, and the text built, before d and r are moved into agree at the end: fq and ux
    // point into those two.
    const std::size_t f = fq->element, q = fq->port, u = ux->turnout;
    const TurnoutEntry x = ux->entry;
    const std::string reach =
        fmt::format("{} reaches {} {}, {} reaches {} {}", switch_label(e, port), element_name(f),
                    port_label(f, q), turnout_label(t, *side), l_.turnouts[u].id, side_text(u, x));
    bool agrees = false;
    // The far switch is paired already, so this walk only confirms it: turnout and side must both
    // be the expected ones. This is where circles in the track plan close, and where a wrong
    // pairing shows up as a problem instead of being overwritten.
    if (auto v = out_.switch_pairs.find(f); v != out_.switch_pairs.end()) {
        std::size_t expected_t = v->second;
        std::optional<TurnoutEntry> expected;
        if (auto slip = slip_ports_.find(f); slip != slip_ports_.end()) {
            expected_t = slip->second[q];
            expected = TurnoutEntry::toe();
        } else {
            expected = turnout_end_of_port(s_.elements[f], q, l_.turnouts[expected_t]);
        }
        if (expected && expected_t == u && *expected == x) {
            visited_.insert({f, q});
            agrees = true;
        } else {
            out_.problems.push_back(reach);
        }
    } else if (owner_.contains(u)) {
        out_.problems.push_back(fmt::format(
            "{} reaches {}, {} reaches {}: one of them is matched elsewhere already",
            switch_label(e, port), element_name(f), turnout_label(t, *side), l_.turnouts[u].id));
    } else if (toe_port(s_.elements[f])) {
        // A new pair needs two things: the shapes must fit, and the drawn port reached must stand
        // for the very side the real track reached. Only then is the switch paired and queued, so
        // that a wrong guess does not spread to its neighbours.
        if (std::optional<std::string> misfit = check_fit(f, u)) {
            out_.problems.push_back(fmt::format("{}: {}", reach, *misfit));
        } else if (turnout_end_of_port(s_.elements[f], q, l_.turnouts[u]) == x) {
            visited_.insert({f, q});
            out_.switch_pairs[f] = u;
            owner_[u] = f;
            queue_.push_back(f);
            agrees = true;
        } else {
            out_.problems.push_back(reach);
        }
    } else if (std::optional<std::string> why = try_slip(f, q, u, x)) {
        out_.problems.push_back(fmt::format("{}: {}", reach, *why));
    } else {
        agrees = true;
    }
    if (agrees)
        agree(t, *side, std::move(d), std::move(r), std::move(runs), std::move(edges), e, port);
}

// Only runs of agreed stretches count as walked, so a run whose walk ended in a problem is listed
// here as well.
void Matcher::loose_runs() {
    std::vector<bool> walked(s_.runs.size(), false);
    for (const AgreedStretch &st : out_.stretches)
        for (const auto &[r, forward] : st.runs)
            if (r < walked.size())
                walked[r] = true;
    for (std::size_t r = 0; r < s_.runs.size(); ++r) {
        if (walked[r])
            continue;
        const SchematicRun &run = s_.runs[r];
        std::string carries;
        if (run.attachments.empty()) {
            carries = fmt::format("{} cells of track", run.track_count);
        } else {
            // The set sorts the names and drops repeats, so that several attachments with one name
            // are told once.
            std::set<std::string> names;
            for (const RunAttachment &a : run.attachments) {
                auto it = names_.find(a.domain_ref);
                names.insert(it != names_.end() ? it->second : a.domain_ref);
            }
            carries = fmt::format(
                "the track with {}",
                detail::join(std::vector<std::string>(names.begin(), names.end()), ", "));
        }
        out_.loose_runs.push_back(
            fmt::format("{} ({} to {})", carries, drawn_end_text(run.a), drawn_end_text(run.b)));
    }
}

PlanMatch Matcher::run(const std::vector<Seed> &seeds) {
    for (const Seed &seed : seeds) {
        if (seed.element >= s_.elements.size() || seed.turnout >= l_.turnouts.size())
            continue;
        // An element without a toe cannot be a seed and is passed over without a message, just
        // like an index out of range. Double slips are thus matched only when a walk reaches them.
        if (!toe_port(s_.elements[seed.element]))
            continue;
        if (std::optional<std::string> misfit = check_fit(seed.element, seed.turnout)) {
            out_.problems.push_back(std::move(*misfit));
            continue;
        }
        auto pair = out_.switch_pairs.find(seed.element);
        auto own = owner_.find(seed.turnout);
        // The same pair given twice passes and is merely queued again, which the visited ports
        // make harmless. A seed that gives either side another partner is reported and skipped, so
        // the earlier seed stands.
        if ((pair != out_.switch_pairs.end() && pair->second != seed.turnout) ||
            (own != owner_.end() && own->second != seed.element)) {
            out_.problems.push_back(fmt::format("seeds disagree on {} and {}",
                                                element_name(seed.element),
                                                l_.turnouts[seed.turnout].id));
            continue;
        }
        out_.switch_pairs[seed.element] = seed.turnout;
        owner_[seed.turnout] = seed.element;
        queue_.push_back(seed.element);
    }
    while (!queue_.empty()) {
        const std::size_t e = queue_.front();
        queue_.pop_front();
        for (std::size_t port = 0; port < s_.elements[e].ports.size(); ++port) {
            // Marked before the walk, so a port that was reached from its far side or queued twice
            // is not walked again.
            if (!visited_.insert({e, port}).second)
                continue;
            walk_port(e, port);
        }
    }
    loose_runs();
    // Moves the result out of the matcher, which therefore serves for one run only.
    return std::move(out_);
}

} // namespace

// The toe is the one port shared by all named routes. With "straight" on ports 0 and 1 and
// "turnout" on 0 and 2, the sets {0, 1} and {0, 2} have only 0 in common, so the toe is 0. Paths
// named "*" are ignored, and fewer than two names, or a common set of any size but one, give no
// toe.
std::optional<std::size_t> toe_port(const SchematicElement &e) {
    std::map<std::string_view, std::set<std::size_t>> by_name;
    for (const ElementPath &p : e.paths)
        if (p.name != "*") {
            by_name[p.name].insert(p.from);
            by_name[p.name].insert(p.to);
        }
    if (by_name.size() < 2)
        return std::nullopt;
    std::set<std::size_t> common = by_name.begin()->second;
    for (const auto &[name, ports] : by_name) {
        std::set<std::size_t> both;
        std::set_intersection(common.begin(), common.end(), ports.begin(), ports.end(),
                              std::inserter(both, both.begin()));
        common = std::move(both);
    }
    if (common.size() != 1)
        return std::nullopt;
    return *common.begin();
}

PlanMatch match_plan(const Schematic &schematic, const Layout &layout,
                     const std::vector<Seed> &seeds, const NameMap &names) {
    return Matcher(schematic, layout, names).run(seeds);
}

} // namespace cv::ov
