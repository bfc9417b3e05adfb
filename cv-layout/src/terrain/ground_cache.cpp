#include "cv/layout/terrain/ground_cache.hpp"

#include <algorithm>

#include "cv/layout/terrain/ground.hpp"
#include "ground_reach.hpp"

namespace cv {

namespace {

// The members of an edge that the ground reads.
bool same_for_ground(const Edge &a, const Edge &b) {
    return a.id == b.id && a.a == b.a && a.b == b.b && a.geometry == b.geometry &&
           a.length_mm == b.length_mm && a.height_a == b.height_a && a.height_b == b.height_b &&
           a.slope_a == b.slope_a && a.slope_b == b.slope_b && a.tunnel == b.tunnel &&
           a.bridge == b.bridge;
}

std::shared_ptr<const Ground> build(const std::shared_ptr<const Layout> &part) {
    std::optional<HeightField> field = ground_heights(*part);
    if (!field)
        return nullptr;
    return std::make_shared<const Ground>(std::move(*field), part);
}

} // namespace

const std::optional<GroundMesh> &Ground::mesh() const {
    std::call_once(mesh_made_, [this] {
        mesh_ = GroundMesh::build(*part_, field);
        part_.reset();
    });
    return mesh_;
}

namespace {

// The members of `e` that the ground reads, into `c`, an edge as new.
void copy_for_ground(Edge &c, const Edge &e) {
    c.id = e.id;
    c.a = e.a;
    c.b = e.b;
    c.geometry = e.geometry;
    c.length_mm = e.length_mm;
    c.height_a = e.height_a;
    c.height_b = e.height_b;
    c.slope_a = e.slope_a;
    c.slope_b = e.slope_b;
    c.tunnel = e.tunnel;
    c.bridge = e.bridge;
}

Layout part_without_edges(const Layout &l) {
    Layout p;
    p.boards = l.boards;
    p.terrain = l.terrain;
    p.settings = l.settings;
    return p;
}

} // namespace

Layout ground_part(const Layout &l) {
    Layout p = part_without_edges(l);
    const terrain::GroundReach reach(l);
    // Counted first: a club plan's ten thousand edges grown into the list
    // one by one moved them a dozen times over and faulted twice the
    // pages in, 3-5 ms of the window's thread after each move.
    p.edges.reserve(static_cast<std::size_t>(std::count_if(
        l.edges.begin(), l.edges.end(), [&](const Edge &e) { return reach.reads(e); })));
    for (const Edge &e : l.edges)
        if (reach.reads(e))
            copy_for_ground(p.edges.emplace_back(), e);
    return p;
}

Layout ground_part(const Layout &l, GroundPartRoom room) {
    Layout p = part_without_edges(l);
    const terrain::GroundReach reach(l);
    std::vector<Edge> &edges = p.edges = std::move(room.edges_);
    std::size_t k = 0;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        if (!reach.reads(e))
            continue;
        if (k == edges.size()) {
            // Too few (an edit added track within the ground's reach): at
            // most the edges left join, in one step.
            edges.reserve(k + (l.edges.size() - i));
            edges.emplace_back();
        }
        copy_for_ground(edges[k++], e);
    }
    edges.resize(k);
    return p;
}

bool same_ground_part(const Layout &part, const Layout &l) {
    if (part.boards != l.boards || part.settings != l.settings || part.terrain != l.terrain)
        return false;
    // The edges of `l` the ground reads, in order, are the part's edges
    // exactly when `ground_part(l)` would hold the same.
    const terrain::GroundReach reach(l);
    std::size_t k = 0;
    for (const Edge &e : l.edges) {
        if (!reach.reads(e))
            continue;
        if (k == part.edges.size() || !same_for_ground(part.edges[k], e))
            return false;
        ++k;
    }
    return k == part.edges.size();
}

GroundPartEdges::GroundPartEdges(std::shared_ptr<const Layout> part)
    : part_(std::move(part)), reach_(std::make_shared<const terrain::GroundReach>(*part_)) {}

std::optional<bool> GroundPartEdges::same_after(std::span<const Edge *const> was,
                                                std::span<const Edge *const> now) const {
    // The reach of a layout is made of its boards, terrain and settings,
    // and of the ends of its tunnel and bridge edges, all of which the part
    // holds as the layout does; an edit that touches no such edge leaves
    // it, so the edges read before and after the changed ones stay read
    // as they were and only the changed ones need comparing.
    for (const auto *side : {&was, &now})
        for (const Edge *e : *side)
            if (e->tunnel || e->bridge)
                return std::nullopt;
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < was.size() && !reach_->reads(*was[i]))
            ++i;
        while (j < now.size() && !reach_->reads(*now[j]))
            ++j;
        if (i == was.size() || j == now.size())
            return i == was.size() && j == now.size();
        if (!same_for_ground(*was[i], *now[j]))
            return false;
        ++i, ++j;
    }
}

std::shared_ptr<const Ground> GroundCache::ground(const Layout &l) const {
    std::shared_ptr<Slot> slot;
    {
        std::unique_lock lock(mutex_);
        while (slot_ && same_ground_part(*slot_->part, l)) {
            slot = slot_;
            built_.wait(lock, [&] { return slot->ready; });
            if (!slot->failed)
                return slot->ground;
            // That build ran out of memory: this caller tries again.
        }
        slot = std::make_shared<Slot>();
        slot->part = std::make_shared<const Layout>(ground_part(l));
        slot_ = slot;
        ++builds_;
    }
    // Built outside the lock, from the slot's part, which nobody changes
    // once it is published: another thread's view need not wait for it.
    std::shared_ptr<const Ground> made;
    try {
        made = build(slot->part);
    } catch (...) {
        std::lock_guard lock(mutex_);
        slot->ready = slot->failed = true;
        if (slot_ == slot)
            slot_.reset();
        built_.notify_all();
        throw;
    }
    std::lock_guard lock(mutex_);
    slot->ground = made;
    slot->ready = true;
    built_.notify_all();
    return made;
}

std::size_t GroundCache::builds() const {
    std::lock_guard lock(mutex_);
    return builds_;
}

const GroundCache &process_ground_cache() {
    static const GroundCache cache;
    return cache;
}

std::shared_ptr<const Ground> shared_ground(const Layout &l) {
    return process_ground_cache().ground(l);
}

} // namespace cv
