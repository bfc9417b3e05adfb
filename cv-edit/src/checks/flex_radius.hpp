#pragma once
// The minimum radius check of the flex pieces, and its work kept from one
// run to the next. A flex's shape comes from its own record and the poses
// of the two ends it is laid between, nothing else: on a plan of a
// thousand flex pieces an edit of other track leaves every radius as it
// was, and measuring them all again (each free curve's handles searched
// for the largest smallest radius) was most of the checks' run after a
// move. What it answers is `flex_radius_issues`'.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit::checks {

// A warning per flex piece (its first edge named, none for a guide's)
// whose smallest radius is below the plan's minimum.
std::vector<Issue> flex_radius_issues(const Layout &l);

class FlexRadiusKeeper {
public:
    // One caller at a time.
    std::vector<Issue> issues(const Layout &l);
    // The flex pieces the last call measured, the others' radii kept: for tests.
    std::size_t measured() const { return measured_; }

private:
    // What one flex's radius was worked out from, and the radius (none:
    // an end not found, or a shape that fails).
    struct Radius {
        FlexEdit edit;
        std::optional<EndPose> start, end;
        std::optional<double> min_mm;
    };
    std::unordered_map<std::string, Radius> kept_; // by flex id
    std::size_t measured_ = 0;
};

} // namespace cv::edit::checks
