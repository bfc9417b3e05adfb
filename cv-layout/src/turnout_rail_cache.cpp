/*
 * Keeps the drawn rails of each turnout so that they are computed again only when their inputs
 * change. An entry sits at the turnout's index and holds copies of what it was drawn from, which
 * are compared on each request. The mutex guards the entries but not the drawing, and results are
 * handed out as shared pointers that outlive a replaced entry.
 */
#include "cv/layout/turnout_rail_cache.hpp"

#include "cv/base/check.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

namespace {

// The first edge of the id, as `turnout_rail_parts` finds it.
const Edge *leg_edge(const Layout &l, const EdgesById *edges, const std::string &id) {
    if (edges)
        return edges->find(id);
    for (const Edge &e : l.edges)
        if (e.id == id)
            return &e;
    return nullptr;
}

} // namespace

KeptRails TurnoutRailCache::parts(const Layout &l, std::size_t turnout, double gauge_mm,
                                  const EdgesById *edges) const {
    CV_CHECK(turnout < l.turnouts.size(), "turnout index outside the layout");
    const Turnout &t = l.turnouts[turnout];
    // The leg count is tested before either leg is indexed.
    const Edge *e0 = t.legs.size() == 2 ? leg_edge(l, edges, t.legs[0].end.edge) : nullptr;
    const Edge *e1 = t.legs.size() == 2 ? leg_edge(l, edges, t.legs[1].end.edge) : nullptr;
    // Without both legs there are no rails, and nothing is worth keeping.
    if (!e0 || !e1)
        return std::make_shared<const std::optional<std::vector<RailPart>>>(std::nullopt);
    // Whole edges are compared, so a changed shape, length or height is noticed without anyone
    // clearing the cache. Two layouts asking for the same index replace each other's entry but
    // don't get each other's rails.
    auto same = [&](const Entry &k) {
        return k.gauge_mm == gauge_mm && k.end0 == t.legs[0].end && k.end1 == t.legs[1].end &&
               k.edge0 == *e0 && k.edge1 == *e1;
    };
    {
        std::lock_guard lock(mutex_);
        if (turnout < entries_.size() && entries_[turnout] && same(*entries_[turnout]))
            return entries_[turnout]->parts;
    }
    // Drawn outside the lock: another thread's turnouts need not wait.
    Entry made{t.legs[0].end, t.legs[1].end, *e0, *e1, gauge_mm,
               std::make_shared<const std::optional<std::vector<RailPart>>>(
                   turnout_rail_parts(l, t, gauge_mm, edges))};
    // Taken before the entry is moved away below.
    KeptRails out = made.parts;
    std::lock_guard lock(mutex_);
    // The list may have grown while the lock was released, so its size is tested again here. If
    // two threads drew the same turnout, the later one replaces the entry.
    if (entries_.size() <= turnout)
        entries_.resize(turnout + 1);
    entries_[turnout] = std::move(made);
    return out;
}

KeptRails shared_turnout_rails(const Layout &l, std::size_t turnout, double gauge_mm,
                               const EdgesById *edges) {
    // One cache for the whole process, created on the first call.
    static const TurnoutRailCache cache;
    return cache.parts(l, turnout, gauge_mm, edges);
}

} // namespace cv
