/*
 * Keeps the last catenary plan beside a copy of the layout parts it was made from, and makes a new
 * one when a layout differs in them; one mutex guards both.
 */
#include "catenary_cache.hpp"

#include <algorithm>

namespace cv::edit::detail {

CatenaryPlanCache::Inputs CatenaryPlanCache::Inputs::of(const Layout &l) {
    Inputs in{l.edges, l.mast_pins, l.tables, {}, l.settings};
    in.turnout_nodes.reserve(l.turnouts.size());
    for (const Turnout &t : l.turnouts)
        in.turnout_nodes.push_back(t.node);
    return in;
}

bool CatenaryPlanCache::Inputs::same_as(const Layout &l) const {
    // Turnouts count by their node alone, in order and number, so a change to their other fields
    // keeps the plan. The edges come last because && stops at the first difference.
    return std::equal(turnout_nodes.begin(), turnout_nodes.end(), l.turnouts.begin(), l.turnouts.end(),
                      [](const std::string &node, const Turnout &t) { return node == t.node; }) &&
           mast_pins == l.mast_pins && tables == l.tables && settings == l.settings && edges == l.edges;
}

std::shared_ptr<const CatenaryPlan> CatenaryPlanCache::plan(const Layout &l) const {
    {
        std::lock_guard lock(mutex_);
        if (inputs_ && inputs_->same_as(l))
            return plan_;
    }
    // Made outside the lock: another thread's check need not wait for it.
    auto made = std::make_shared<const CatenaryPlan>(catenary_masts(l));
    Inputs in = Inputs::of(l);
    std::lock_guard lock(mutex_);
    inputs_ = std::move(in);
    plan_ = made;
    return made;
}

} // namespace cv::edit::detail
