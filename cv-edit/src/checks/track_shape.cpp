/*
 * Keeps a copy of the track's plan and numbers it, so that results made from it can be reused
 * until it changes. A request for the number first walks the thread's pins: a matching pin has the
 * comparison run once and shares the answer, otherwise the layout is compared under the keeper's
 * mutex. A difference overwrites the copy and raises the number. The issue order follows the same
 * idea: the keys of the last sort are compared with the new ones, and the stored order is returned
 * when they agree.
 */
#include "checks/track_shape.hpp"

#include <algorithm>

namespace cv::edit::detail {

TrackShape TrackShape::of(const Layout &l) {
    TrackShape s;
    s.take(l);
    return s;
}

void TrackShape::take(const Layout &l) {
    // Assigned member by member: the texts keep their buffers when a shape
    // is taken over an earlier one.
    edges_.resize(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        EdgeShape &s = edges_[i];
        s.id = e.id;
        s.a = e.a;
        s.b = e.b;
        s.geometry = e.geometry;
        s.length_mm = e.length_mm;
        s.source = e.source;
    }
    nodes_.resize(l.nodes.size());
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
        nodes_[i].id = l.nodes[i].id;
        nodes_[i].x = l.nodes[i].pos.x;
        nodes_[i].y = l.nodes[i].pos.y;
    }
    // Most changes of the shape move track and leave these alone; comparing
    // them costs less than copying them over.
    if (turnouts_ != l.turnouts)
        turnouts_ = l.turnouts;
    if (track_ends_ != l.track_ends)
        track_ends_ = l.track_ends;
    if (tables_ != l.tables)
        tables_ = l.tables;
}

// The sizes are compared first, so the loops can index both lists alike, and they stop at the
// first mismatch. If only the second of three edges got longer, the result is the same track with
// edges {1}. If the third also has another id, the list is cleared and the whole shape is taken.
TrackShape::Changes TrackShape::take_changes(const Layout &l) {
    Changes c;
    c.same_track = edges_.size() == l.edges.size() && nodes_.size() == l.nodes.size();
    for (std::size_t i = 0; c.same_track && i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        const EdgeShape &s = edges_[i];
        c.same_track = s.id == e.id && s.a == e.a && s.b == e.b && s.source == e.source &&
                       s.geometry.index() == e.geometry.index();
        // A length that is not a number fails the equality, so its edge is listed each time.
        if (c.same_track && !(s.length_mm == e.length_mm && s.geometry == e.geometry))
            c.edges.push_back(i);
    }
    for (std::size_t i = 0; c.same_track && i < l.nodes.size(); ++i)
        c.same_track = nodes_[i].id == l.nodes[i].id;
    c.same_track = c.same_track && turnouts_ == l.turnouts && track_ends_ == l.track_ends && tables_ == l.tables;
    if (!c.same_track) {
        c.edges.clear();
        take(l);
        return c;
    }
    for (std::size_t i : c.edges) {
        edges_[i].geometry = l.edges[i].geometry;
        edges_[i].length_mm = l.edges[i].length_mm;
    }
    // Places are written for every node without comparing, and the result does not tell which
    // nodes moved.
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
        nodes_[i].x = l.nodes[i].pos.x;
        nodes_[i].y = l.nodes[i].pos.y;
    }
    return c;
}

bool TrackShape::same_as(const Layout &l) const {
    // The four-iterator form gives false for lists of different lengths, so neither is read past
    // its end.
    return std::equal(nodes_.begin(), nodes_.end(), l.nodes.begin(), l.nodes.end(),
                      [](const NodeShape &s, const Node &n) {
                          return s.x == n.pos.x && s.y == n.pos.y && s.id == n.id;
                      }) &&
           std::equal(edges_.begin(), edges_.end(), l.edges.begin(), l.edges.end(),
                      [](const EdgeShape &s, const Edge &e) {
                          return s.length_mm == e.length_mm && s.a == e.a && s.b == e.b && s.id == e.id &&
                                 s.geometry == e.geometry && s.source == e.source;
                      }) &&
           turnouts_ == l.turnouts && track_ends_ == l.track_ends && tables_ == l.tables;
}

std::vector<IssueOrder::Place> IssueOrder::sorted(const std::vector<std::vector<Issue>> &found,
                                                  std::vector<Place> places) const {
    auto issue = [&](Place p) -> const Issue & { return found[p.check][p.index]; };
    const std::lock_guard hold(mutex_);
    const bool same = std::equal(keys_.begin(), keys_.end(), places.begin(), places.end(), [&](const Key &k, Place p) {
        // The place is part of the key because `order_` holds places, not issues. If an issue went
        // from (0, 1) to (1, 0) with its texts unchanged, the kept order would still point to the
        // old slot.
        const Issue &i = issue(p);
        return k.place.check == p.check && k.place.index == p.index && k.severity == i.severity &&
               k.object == i.object && k.message == i.message;
    });
    if (same)
        return order_;
    // Assigned one by one: the texts keep their buffers.
    keys_.resize(places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        const Issue &i = issue(places[k]);
        keys_[k].place = places[k];
        keys_[k].severity = i.severity;
        keys_[k].object = i.object;
        keys_[k].message = i.message;
    }
    // The keys are recorded before this call because it reorders `places` itself, and the next run
    // is compared in the unsorted order.
    sort(found, places);
    order_ = places;
    return places;
}

void IssueOrder::sort(const std::vector<std::vector<Issue>> &found, std::vector<Place> &places) {
    std::stable_sort(places.begin(), places.end(), [&](Place x, Place y) {
        const Issue &a = found[x.check][x.index], &b = found[y.check][y.index];
        if (a.severity != b.severity)
            return a.severity > b.severity;
        if (const int by_object = a.object.compare(b.object))
            return by_object < 0;
        return a.message < b.message;
    });
}

namespace {

// The innermost pin of this thread.
thread_local const ShapeKeeper::Pin *pinned = nullptr;

} // namespace

std::uint64_t ShapeKeeper::generation(const Layout &l) const {
    for (const Pin *p = pinned; p; p = p->outer_)
        if (p->keeper_ == this && p->layout_ == &l) {
            Pin::Once &once = *p->once_;
            // The first caller compares; others using the same `Once` wait for it and then read
            // the number. If the comparison throws, the flag stays unset and the next caller tries
            // again.
            std::call_once(once.flag, [&] { once.generation = compared(l); });
            return once.generation;
        }
    return compared(l);
}

std::uint64_t ShapeKeeper::compared(const Layout &l) const {
    std::lock_guard lock(mutex_);
    if (!shape_)
        shape_ = TrackShape::of(l);
    else if (!shape_->same_as(l))
        shape_->take(l);
    else
        return generation_;
    // The first shape gets 1 and an equal one keeps it. Moving a node gives 2, and moving it back
    // gives 3, not 1, since only the latest shape is kept.
    return ++generation_;
}

// `once_` reads `own_`, so `own_` must stay declared before it in the class.
ShapeKeeper::Pin::Pin(const ShapeKeeper &keeper, const Layout &l)
    : keeper_(&keeper), layout_(&l), own_(std::make_unique<Once>()), once_(own_.get()), outer_(pinned) {
    pinned = this;
}

ShapeKeeper::Pin::Pin(const ShapeKeeper &keeper, const Layout &l, Once &once)
    : keeper_(&keeper), layout_(&l), once_(&once), outer_(pinned) {
    pinned = this;
}

// Returned without a copy or move, so the address the constructor registers is that of the
// caller's own object.
ShapeKeeper::Pin ShapeKeeper::Pin::here() const { return Pin(*keeper_, *layout_, *once_); }

// Pins must end in reverse order of their making and on the thread that made them, or the thread's
// chain would lead to a dead pin.
ShapeKeeper::Pin::~Pin() { pinned = outer_; }

} // namespace cv::edit::detail
