/*
 * Carries out two edit commands by handing the layout to the bridge fitting functions and wrapping
 * what they return as a labelled outcome or an error.
 */
#include "ops/bridge_commands.hpp"

#include <algorithm>

#include "ops/bridge_kits.hpp"
#include "ops/bridges.hpp"

namespace cv::edit {

Result<EditOutcome> fill_bridges_op(Layout &l, const FillBridges &c) {
    std::optional<std::string> maker;
    // Read before the fitting, which may remove this very bridge from the layout.
    if (!l.bridges.empty())
        maker = l.bridges.front().kit.maker;
    auto n = bridges::fit_kit(l, c.edges, c.kit, maker);
    if (!n.ok())
        return fail(n.error());
    if (*n == 0)
        return fail("no ramp piece fits there");
    const std::string label = bridges::ramp_label(c.kit);
    return EditOutcome::make("Lay " + label)
        .with_key("ed-bridge-fill",
                  {{"kit", IssueText{label}}, {"n", IssueNum{static_cast<double>(*n), 0}}});
}

Result<EditOutcome> clear_bridges_op(Layout &l, const ClearBridges &c) {
    bridges::remove_bridges_on(l, c.edges);
    // remove_bridges_on clears the edges' support but not this flag, so it is reset here.
    for (Edge &e : l.edges)
        if (std::find(c.edges.begin(), c.edges.end(), e.id) != c.edges.end())
            e.bridge = false;
    return EditOutcome::make("Take off the bridge").with_key("ed-no-bridge", {});
}

} // namespace cv::edit
