#pragma once
// Importing other programs' plans: one `--import` argument (a path with an
// optional ":z=<mm>" height offset and ":name=<prefix>" id prefix), and the
// open ends of a merged layout that the plan loader pairs up and joins.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

struct ImportSpec {
    std::string path;   // the argument without its options
    std::string name;   // id prefix; default: the file name without its extension
    double z = 0;       // height offset, mm
    bool named = false; // the argument gave the name
    bool operator==(const ImportSpec &) const = default;

    // Options are taken off the end while the last ':'-separated part is one
    // ("z=..." or "name=..."); the first part that is none ends the search
    // and stays in the path with everything before it, so drive letters and
    // odd file names survive. Fails with "bad height offset in <argument>".
    [[nodiscard]] static Result<ImportSpec> parse(std::string_view argument);
};

// Each argument in order; the first failure is the result.
[[nodiscard]] Result<std::vector<ImportSpec>>
parse_import_specs(const std::vector<std::string> &arguments);

// One open end of a layout, where the plan loader may join another plan.
struct PlanEnd {
    std::string node;
    std::string plan; // the `source.plan` of the edge at this end
    double x = 0;
    double y = 0;
    double heading = 0; // out of the edge at this end, degrees, not brought into a range
    double z = 0;
    bool operator==(const PlanEnd &) const = default;

    // The open end at `node` (as `open_end_at` finds it) with the node's
    // position and height; none when there is no open end, its edge or node
    // is missing.
    static std::optional<PlanEnd> at_node(const Layout &l, std::string_view node);
};

struct EndTolerance {
    double distance_mm = 0;
    double angle_deg = 0;
    double height_mm = 0;
};

// Whether two ends lie together, face each other and have the same height
// within the tolerances (each compared strictly). Headings are compared
// modulo 360: an end at 450° faces one at 270°.
bool ends_meet(const PlanEnd &a, const PlanEnd &b, const EndTolerance &tol);

} // namespace cv
