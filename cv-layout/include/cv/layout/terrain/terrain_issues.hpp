#pragma once
// The check "terrain": steps of a river across which the water does not
// fall, and reaches that lie above or below every reach beside them.

#include <vector>

#include "cv/layout/issue.hpp"

namespace cv {

struct Layout;

// Warnings, water by water (objects "water-<n>", counted from 1 over all
// waters); steps first, then reaches. Empty without a terrain.
std::vector<Issue> terrain_issues(const Layout &l);

} // namespace cv
