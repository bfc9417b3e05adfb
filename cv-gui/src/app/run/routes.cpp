/*
 * Gathers, for each position name of a group's first turnout, the members that share the name and
 * the edges they select.
 */
#include "app/run/routes.hpp"

#include <algorithm>

namespace cv::gui::view {

std::vector<GroupRoute> group_routes(const Layout &l, std::span<const std::size_t> group) {
    std::vector<GroupRoute> out;
    if (group.empty() || group.front() >= l.turnouts.size())
        return out;
    // The first turnout alone decides the names and their order; a name that just another member
    // has makes no route.
    for (const TurnoutPosition &first : l.turnouts[group.front()].positions) {
        GroupRoute route{first.name, {}, {}};
        for (std::size_t t : group) {
            if (t >= l.turnouts.size())
                continue;
            const Turnout &member = l.turnouts[t];
            const TurnoutPosition *pos = member.position_by_name(first.name);
            if (!pos)
                continue;
            route.legs.emplace_back(t, first.name);
            if (pos->leg < member.legs.size())
                route.edges.push_back(member.legs[pos->leg].end.edge);
        }
        // std::unique drops equal neighbours, so the edges must be sorted first: e2, e1, e2
        // becomes e1, e2.
        std::sort(route.edges.begin(), route.edges.end());
        route.edges.erase(std::unique(route.edges.begin(), route.edges.end()), route.edges.end());
        out.push_back(std::move(route));
    }
    return out;
}

} // namespace cv::gui::view
