#pragma once
// The trees the 3-D view draws: the terrain's single trees, then the trees
// each forest scatters from its seed where they fit (inside its outline,
// clear of open track, roads and the ground in front of portals, not in
// water, on squares or on covers other than meadow).

#include <cstdint>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;
struct HeightField;

// The scatter generator: a 64-bit linear congruential state.
struct ForestRng {
    u64 state = 0;
    // One step applied to the seed.
    static ForestRng seeded(u64 seed);
    // Steps the state; its top 31 bits as a number in [0, 1).
    double next();
    static u64 step(u64 s) { return s * 6364136223846793005ull + 1442695040888963407ull; }
};

struct TreePlacement {
    Vec2 pos;
    double z_mm = 0; // ground height; 0 without an answer from the field
    double height_mm = 0;
    double heading = 0; // degrees, 0 ≤ h < 360; 0 for single trees
    TreeKind kind = TreeKind::spruce;
    bool operator==(const TreePlacement &) const = default;
};

// Crown radius of a tree of the kind per mm of its height.
double crown_factor(TreeKind kind);

// Empty without a terrain. A forest whose density the size checks refuse
// grows no trees; at most 20,000 per forest, from at most 8 attempts each.
std::vector<TreePlacement> forest_trees(const Layout &l, const HeightField *ground);

} // namespace cv
