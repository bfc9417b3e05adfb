/*
 * Keeps a path over the layout's edges as a deque of steps, rear first, and moves its two ends
 * along it. front_mm is measured from where the path enters its last step, rear_mm from where it
 * enters its first, both in the direction of travel even on a reversed step. The growing walks,
 * advance_front and extend_rear, ask next_step at an edge end, which lets choose_next pick the way
 * and turns the choice into outcomes; the trims then drop steps at the other end but leave at
 * least one. The remaining functions read positions, stretches and points off the steps, measuring
 * distances back from the front.
 */
#include "cv/sim/path.hpp"

#include <algorithm>
#include <cmath>

#include "cv/base/check.hpp"

namespace cv::sim {

namespace {

// Edges one walk may add in a single call. Real distances pass a few hundred
// edges; only a damaged layout (a ring of zero-length edges) or an absurd
// distance gets here, and the walk then stops as at a dead end.
constexpr std::size_t kMaxWalkSteps = 200000;

double edge_length(const LayoutIndex &index, std::size_t edge) {
    CV_CHECK(edge < index.edge_lengths.size(), "path step outside the layout index");
    return index.edge_lengths[edge];
}

// The leg index is clamped to the last leg, so leg 5 on a turnout with 3 legs gives leg 2. The
// early return for no legs must come first, because size() - 1 would wrap around on an empty list.
std::optional<EndRef> set_leg(const LayoutIndex &index, const RouteContext &route, std::size_t t) {
    const std::vector<EndRef> &legs = index.turnout_legs[t];
    if (legs.empty())
        return std::nullopt;
    CV_CHECK(t < route.leg.size(), "route has no leg for a turnout");
    return legs[std::min(route.leg[t], legs.size() - 1)];
}

// The set leg of the first turnout at the node, other than `t`, without a toe.
// The outer optional says whether there is such a turnout.
std::optional<std::optional<EndRef>> other_toeless_leg(const LayoutIndex &index,
                                                       const RouteContext &route,
                                                       const std::vector<std::size_t> &at_node,
                                                       std::size_t t) {
    for (std::size_t u : at_node)
        if (u != t && !index.turnout_toe[u])
            return set_leg(index, route, u);
    return std::nullopt;
}

// An empty leg becomes a dead end at the node, so callers can pass on a missing leg without
// testing it.
StepChoice continue_or_dead(std::optional<EndRef> next, std::size_t node) {
    if (next)
        return step::Continue{*next};
    return step::DeadEnd{node};
}

} // namespace

// The 1e-6 margin keeps stretches that merely meet from counting: 0 to 100 and 100 to 200 on one
// edge do not overlap. A point strictly inside a stretch does overlap it, but two equal points do
// not.
bool overlaps(const EdgeInterval &a, const EdgeInterval &b) {
    return a.edge == b.edge && a.from_mm < b.to_mm - 1e-6 && b.from_mm < a.to_mm - 1e-6;
}

std::optional<EdgeInterval> to_edge_interval(const Interval &iv, const LayoutIndex &index) {
    auto e = index.edge(iv.edge);
    if (!e)
        return std::nullopt;
    // A NaN bound takes the value of the other one, so a single given position becomes a
    // zero-length stretch. If both are NaN the result stays NaN, and overlaps is then false for
    // it.
    double f = std::isnan(iv.from_mm) ? iv.to_mm : iv.from_mm;
    double t = std::isnan(iv.to_mm) ? iv.from_mm : iv.to_mm;
    return EdgeInterval{*e, std::min(f, t), std::max(f, t)};
}

// Decides the way on for a walk that leaves its edge through the end `from`. Nothing is recorded
// or changed here; next_step does the recording.
StepChoice choose_next(const LayoutIndex &index, const RouteContext &route, EndRef from) {
    std::size_t n = index.node_at(from);
    const std::vector<std::size_t> &at_node = index.node_turnouts[n];
    if (at_node.empty()) {
        CV_CHECK(route.closed.size() >= index.edge_lengths.size(), "route has no flag per edge");
        // At a node without turnouts the first other end on an open edge wins, so the order of
        // node_ends matters. Closed flags are read in this branch alone; where there are turnouts,
        // their set legs decide.
        for (const EndRef &e : index.node_ends[n])
            if (!(e == from) && !route.closed[e.edge])
                return step::Continue{e};
        return step::DeadEnd{n};
    }
    for (std::size_t t : at_node) {
        const std::optional<EndRef> &toe = index.turnout_toe[t];
        // Coming in at the toe, the walk follows whichever leg is set.
        if (toe && *toe == from)
            return continue_or_dead(set_leg(index, route, t), n);
        const std::vector<EndRef> &legs = index.turnout_legs[t];
        if (std::find(legs.begin(), legs.end(), from) == legs.end())
            continue;
        // `from` was found among the legs, so the list is not empty and set_leg has a value to
        // dereference.
        EndRef s = *set_leg(index, route, t);
        if (s == from) {
            if (toe)
                return step::Continue{*toe};
            // Without a toe, the set leg leads on to the set leg of another toeless turnout at the
            // same node. If there is none, or it has no legs, the walk ends here.
            auto other = other_toeless_leg(index, route, at_node, t);
            return continue_or_dead(other ? *other : std::nullopt, n);
        }
        // Arriving on a leg that is not set: the choice carries where the walk would come out, and
        // the route's trailing rule decides in next_step whether it goes there.
        std::optional<EndRef> continuation = toe;
        if (!toe)
            if (auto other = other_toeless_leg(index, route, at_node, t))
                continuation = *other;
        return step::Against{t, continuation};
    }
    // `from` is neither toe nor leg of a turnout at this node, so the set leg of the first one
    // listed is taken.
    return continue_or_dead(set_leg(index, route, at_node.front()), n);
}

// Returns the end at which the next edge is entered, or nothing when the walk must stop. Outcomes
// are appended, never cleared, so one list can collect those of several walks.
std::optional<EndRef> next_step(const LayoutIndex &index, const RouteContext &route, EndRef from,
                                std::vector<PathOutcome> &outcomes) {
    StepChoice c = choose_next(index, route, from);
    if (auto *go = std::get_if<step::Continue>(&c))
        return go->next;
    if (auto *dead = std::get_if<step::DeadEnd>(&c)) {
        outcomes.push_back(outcome::Overrun{dead->node});
        return std::nullopt;
    }
    const auto &against = std::get<step::Against>(c);
    const std::vector<EndRef> &legs = index.turnout_legs[against.turnout];
    auto it = std::find(legs.begin(), legs.end(), from);
    std::size_t leg = it == legs.end() ? 0 : static_cast<std::size_t>(it - legs.begin());
    CV_CHECK(against.turnout < route.trailing.size(), "route has no trailing rule for a turnout");
    // switch_over records the run-through and goes on, short_ records it together with a short and
    // stops, and merge goes on without a record. The route is const here, so a switched turnout
    // shows only in the outcome's `true`.
    switch (route.trailing[against.turnout]) {
    case Trailing::switch_over:
        outcomes.push_back(outcome::RunThrough{against.turnout, true, leg});
        return against.continuation;
    case Trailing::short_:
        outcomes.push_back(outcome::RunThrough{against.turnout, false, leg});
        outcomes.push_back(outcome::Short{against.turnout});
        return std::nullopt;
    case Trailing::merge:
        return against.continuation;
    }
    return std::nullopt;
}

// Starts a path of zero length on one edge. pos_mm counts from the end where travel enters, so on
// a reversed step it is measured from end B.
Path Path::at(std::size_t edge, bool reversed, double pos_mm) {
    Path p;
    p.steps.push_back({edge, reversed});
    p.front_mm = pos_mm;
    p.rear_mm = pos_mm;
    return p;
}

// Returns the distance really moved, which is less than d when the walk stops. With the front at
// 80 on a 100 mm edge and d 50, 20 is used up, a step is added and the front ends at 30 on it. At
// a dead end the front stays at 100 and the result is 20.
double Path::advance_front(double d, const LayoutIndex &index, const RouteContext &route,
                           std::vector<PathOutcome> &outcomes) {
    // Written as a negation so that NaN also becomes 0, as negative distances do.
    if (!(d > 0))
        d = 0;
    const double requested = d;
    for (std::size_t walked = 0;; ++walked) {
        const PathStep s = steps.back();
        const double len = edge_length(index, s.edge);
        // The comparison includes equality: a front landing exactly on the edge's end stays on
        // this step, and the node beyond is not asked for until there is distance left over.
        if (len >= front_mm + d) {
            front_mm += d;
            return requested;
        }
        d -= len - front_mm;
        std::optional<EndRef> next;
        // Once the limit is reached `next` stays empty, so the walk stops as at a dead end but
        // without adding an outcome.
        if (walked < kMaxWalkSteps)
            next = next_step(index, route, {s.edge, s.reversed ? End::A : End::B}, outcomes);
        if (!next) {
            front_mm = len;
            return requested - d;
        }
        // Entering at end B means running from B to A, hence reversed.
        steps.push_back({next->edge, next->end == End::B});
        front_mm = 0;
    }
}

// The mirror of advance_front: the rear moves back towards the entry of its step, and new steps go
// in at the front of the deque. The path keeps its direction of travel, so the walk leaves through
// the end where the step is entered.
double Path::extend_rear(double d, const LayoutIndex &index, const RouteContext &route,
                         std::vector<PathOutcome> &outcomes) {
    if (!(d > 0))
        d = 0;
    const double requested = d;
    for (std::size_t walked = 0;; ++walked) {
        if (rear_mm - d >= 0) {
            rear_mm -= d;
            return requested;
        }
        d -= rear_mm;
        const PathStep s = steps.front();
        std::optional<EndRef> next;
        if (walked < kMaxWalkSteps)
            next = next_step(index, route, {s.edge, s.reversed ? End::B : End::A}, outcomes);
        if (!next) {
            rear_mm = 0;
            return requested - d;
        }
        // The rear backs in at this end, so the path itself leaves the edge there. Leaving at A
        // means travelling from B to A, the opposite of the test in advance_front. The rear then
        // starts at the full length and counts down.
        steps.push_front({next->edge, next->end == End::A});
        rear_mm = edge_length(index, next->edge);
    }
}

// Moves the rear forward by m. With the rear at 80 on a 100 mm edge and m 50, 130 passes the end,
// the step is dropped and the rear is at 30 on the next. A rear exactly at the end also moves on,
// to 0. Steps go to `dropped` rear first.
void Path::trim_rear(double m, const LayoutIndex &index, std::vector<PathStep> *dropped) {
    rear_mm += m;
    while (steps.size() >= 2) {
        double len = edge_length(index, steps.front().edge);
        if (!(rear_mm >= len))
            break;
        rear_mm -= len;
        if (dropped)
            dropped->push_back(steps.front());
        steps.pop_front();
    }
    // On the last remaining step the rear may not pass the front, so trimming more than the length
    // leaves a path of zero length.
    if (steps.size() == 1)
        rear_mm = std::min(rear_mm, front_mm);
}

void Path::trim_front(double m, const LayoutIndex &index, std::vector<PathStep> *dropped) {
    front_mm -= m;
    // A front at exactly 0 also gives up its step and sits at the end of the one before, matching
    // advance_front, which keeps such a front on the earlier edge. For example, front 30 less 50
    // gives -20, and with a 100 mm edge before it, 80.
    while (front_mm <= 0 && steps.size() >= 2) {
        if (dropped)
            dropped->push_back(steps.back());
        steps.pop_back();
        front_mm += edge_length(index, steps.back().edge);
    }
    if (steps.size() == 1)
        front_mm = std::max(front_mm, rear_mm);
}

// Moves both ends by d when no step would be added or dropped, and otherwise returns false with
// the path untouched. The limits are those of the walks and trims, so a successful shift equals
// advance_front with trim_rear, or extend_rear with trim_front.
bool Path::shift_within_steps(double d, bool forward, const LayoutIndex &index) {
    if (!(d > 0))
        return false;
    const bool one = std::next(steps.begin()) == steps.end();
    if (forward) {
        if (!(edge_length(index, steps.back().edge) >= front_mm + d))
            return false;
        const double rear = rear_mm + d;
        if (!one && rear >= edge_length(index, steps.front().edge))
            return false;
        front_mm += d;
        // On a single step rounding could push the rear past the front, so it is clamped as in
        // trim_rear.
        rear_mm = one ? std::min(rear, front_mm) : rear;
        return true;
    }
    if (!(rear_mm - d >= 0))
        return false;
    const double front = front_mm - d;
    if (!one && front <= 0)
        return false;
    rear_mm -= d;
    front_mm = one ? std::max(front, rear_mm) : front;
    return true;
}

double Path::length(const LayoutIndex &index) const {
    // With one step both ends are measured on the same edge. Otherwise the length is what is left
    // of the first edge, the whole edges between and the part of the last up to the front.
    if (steps.size() == 1)
        return front_mm - rear_mm;
    double len = edge_length(index, steps.front().edge) - rear_mm + front_mm;
    for (std::size_t i = 1; i + 1 < steps.size(); ++i)
        len += edge_length(index, steps[i].edge);
    return len;
}

// Converts to a position measured from end A: 30 into a reversed 100 mm edge is 70, facing BtoA.
IndexedPos Path::front_pos(const LayoutIndex &index) const {
    const PathStep &s = steps.back();
    double len = edge_length(index, s.edge);
    return {s.edge, s.reversed ? len - front_mm : front_mm, s.reversed ? Dir::BtoA : Dir::AtoB};
}

// The direction points out of the path, away from the front, so it is the opposite of the step's
// own direction of travel.
IndexedPos Path::rear_pos(const LayoutIndex &index) const {
    const PathStep &s = steps.front();
    double len = edge_length(index, s.edge);
    return {s.edge, s.reversed ? len - rear_mm : rear_mm, s.reversed ? Dir::AtoB : Dir::BtoA};
}

std::vector<EdgeInterval> Path::intervals_between(const LayoutIndex &index, double from,
                                                  double to) const {
    std::vector<EdgeInterval> out;
    out.reserve(steps.size()); // one allocation, not one per doubling
    intervals_between(index, from, to, out);
    return out;
}

namespace {

// The stretches of `intervals_between`, front first, each given to `sink`,
// of the steps [begin, end) (rear first, `n` of them); `step_of` and
// `length_of` give the step and its edge's length of what an iterator
// points to.
template <class It, class StepOf, class LengthOf, class Sink>
void each_interval(It begin, It end, std::size_t n, StepOf &&step_of, LengthOf &&length_of,
                   double front_mm, double rear_mm, double from, double to, Sink &&sink) {
    // A point query has t == v and would fail the t < v test, so it needs its own condition.
    const bool point = from == to;
    double h = 0;
    // Walked by iterator, from the back: indexing a deque costs a division
    // per step, and a reverse iterator steps back at every dereference.
    std::size_t k = n;
    for (It it = end; it != begin;) {
        --it;
        --k;
        const PathStep &s = step_of(*it);
        const double len = length_of(*it);
        // m is where the step's foremost point lies on it, h that point's distance behind the
        // front, and u the distance of its rearmost point. With front 30, a 100 mm edge before it,
        // rear 40 and a query from 10 to 50, the last step gives 0 to 20 and the first 80 to 100.
        const double m = k + 1 == n ? front_mm : len;
        const double u = h + m - (k == 0 ? rear_mm : 0.0);
        const double t = std::max(from, h), v = std::min(to, u);
        if (t < v || (point && h <= t && t <= u && t == v)) {
            double p1 = m - (t - h), p2 = m - (v - h);
            if (s.reversed) {
                p1 = len - p1;
                p2 = len - p2;
            }
            sink(EdgeInterval{s.edge, std::min(p1, p2), std::max(p1, p2)});
        }
        // Stopping as soon as the query is covered also gives a point on a joint to the step
        // nearer the front alone.
        if (u >= to)
            break;
        h = u;
    }
}

template <class Sink>
void each_interval(const Path &path, const LayoutIndex &index, double from, double to,
                   Sink &&sink) {
    each_interval(
        path.steps.begin(), path.steps.end(), path.steps.size(),
        [](const PathStep &s) -> const PathStep & { return s; },
        [&](const PathStep &s) { return edge_length(index, s.edge); }, path.front_mm,
        path.rear_mm, from, to, sink);
}

} // namespace

void Path::intervals_between(const LayoutIndex &index, double from, double to,
                             std::vector<EdgeInterval> &out) const {
    out.clear();
    each_interval(*this, index, from, to, [&](const EdgeInterval &iv) { out.push_back(iv); });
}

void intervals_of(std::span<const MeasuredStep> steps, double front_mm, double rear_mm, double from,
                  double to, std::vector<EdgeInterval> &out) {
    CV_CHECK(!steps.empty(), "a path without steps");
    // A step yields at most one stretch, so one slot per step is enough for writing through the
    // bare pointer. The resize at the end cuts off the unused slots.
    out.resize(steps.size());
    EdgeInterval *at = out.data();
    each_interval(
        steps.begin(), steps.end(), steps.size(),
        [](const MeasuredStep &m) -> const PathStep & { return m.step; },
        [](const MeasuredStep &m) { return m.length_mm; }, front_mm, rear_mm, from, to,
        [&](const EdgeInterval &iv) { *at++ = iv; });
    out.resize(static_cast<std::size_t>(at - out.data()));
}

std::optional<EdgeInterval> Path::interval_at(const LayoutIndex &index, double d) const {
    std::optional<EdgeInterval> out;
    // A point gives at most one stretch.
    each_interval(*this, index, d, d, [&](const EdgeInterval &iv) { out = iv; });
    return out;
}

// Tests the joints between consecutive steps, through the end where each is left. A node at which
// the path merely starts or ends does not count.
bool Path::passes_node(const LayoutIndex &index, std::size_t node) const {
    for (std::size_t k = 0; k + 1 < steps.size(); ++k) {
        const PathStep &s = steps[k];
        if (index.node_at({s.edge, s.reversed ? End::A : End::B}) == node)
            return true;
    }
    return false;
}

bool intervals_clash(std::span<const EdgeInterval> a, std::span<const EdgeInterval> b,
                     std::span<const std::vector<EdgeInterval>> groups) {
    if (a.empty() || b.empty())
        return false;
    // One group touched on different edges: on one edge only the stretches
    // themselves tell whether two trains touch.
    auto touches = [](const EdgeInterval &x, const std::vector<EdgeInterval> &g) {
        return std::any_of(g.begin(), g.end(),
                           [&](const EdgeInterval &y) { return overlaps(x, y); });
    };
    for (const EdgeInterval &x : a)
        for (const EdgeInterval &y : b)
            if (overlaps(x, y))
                return true;
    // Stretches on different edges clash when both touch the same group. Thus one on edge 3 and
    // one on edge 7 clash if a single group has overlapping stretches on both edges.
    for (const std::vector<EdgeInterval> &g : groups)
        for (const EdgeInterval &x : a)
            if (touches(x, g))
                for (const EdgeInterval &y : b)
                    if (y.edge != x.edge && touches(y, g))
                        return true;
    return false;
}

std::optional<Vec3> point_behind_front(const Path &path, const LayoutIndex &index,
                                       const Layout &layout, double d,
                                       std::span<const TurnedTable> turned) {
    // Distances past the rear give a point just inside it, the margin guarding against rounding in
    // the summed length. The negated test below sends negative results and NaN to the front.
    double at = std::min(d, path.length(index) - 1e-6);
    if (!(at >= 0))
        at = 0;
    std::vector<EdgeInterval> here = path.intervals_between(index, at, at);
    if (here.empty())
        return std::nullopt;
    const EdgeInterval &iv = here.front();
    CV_CHECK(iv.edge < layout.edges.size(), "path edge outside the layout");
    Vec3 p = layout.edges[iv.edge].point_3d_at(iv.from_mm);
    for (const TurnedTable &t : turned) {
        if (t.edge != iv.edge)
            continue;
        // The point is rotated about the table's centre in the plane and its height is kept. The
        // first entry for the edge is the one applied.
        double r = deg_to_rad(t.angle_deg), c = std::cos(r), s = std::sin(r);
        double dx = p.x - t.centre.x, dy = p.y - t.centre.y;
        p.x = t.centre.x + c * dx - s * dy;
        p.y = t.centre.y + s * dx + c * dy;
        break;
    }
    return Vec3{round_to(p.x, 100), round_to(p.y, 100), round_to(p.z, 100)};
}

// Distances without a point are skipped, so the result can be shorter than `distances` and its
// indices need not match.
std::vector<Vec3> points_behind_front(const Path &path, const LayoutIndex &index,
                                      const Layout &layout, std::span<const double> distances,
                                      std::span<const TurnedTable> turned) {
    std::vector<Vec3> out;
    for (double d : distances)
        if (auto p = point_behind_front(path, index, layout, d, turned))
            out.push_back(*p);
    return out;
}

} // namespace cv::sim
