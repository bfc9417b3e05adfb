#pragma once
// What the plan draws of the terrain, derived from the layout and kept
// between frames: the shaded ground picture with its iso-lines, the trees,
// the poles, the tunnel mouths and the bridge piers. Each remembers the
// layout revision it was built at; the picture also the brush step.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "cv/layout/terrain/contour_lines.hpp"
#include "cv/layout/terrain/forest.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/piers.hpp"
#include "cv/layout/terrain/poles.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

// (layout revision, brush steps): a pair, so that no revision and stroke
// count can ever alias another as a folded number could.
using PictureKey = std::pair<std::uint64_t, std::uint64_t>;

// One pixel per grid node, centred on it; rgba row by row, y growing down
// the plan as the grid's rows do.
struct GroundPicture {
    PictureKey key;
    bool dark = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Vec2 min, max; // the plan rectangle the pixels cover, mm
    std::vector<ContourLevel> iso; // every 10 mm of height
};

// The ground shaded by a light from the upper left: a node without a height
// is transparent, and counts as its neighbour's height for their slopes.
std::vector<std::uint8_t> shade_ground(const HeightField &f, bool dark);
GroundPicture make_ground_picture(const HeightField &f, bool dark, PictureKey key);

struct TreeDot {
    Vec2 pos;
    double crown_mm = 0;
    TreeKind kind = TreeKind::spruce;
};
struct TreeCache {
    std::vector<TreeDot> trees;
    std::uint64_t revision = 0;
};
struct PoleCache {
    std::vector<PolePlacement> poles;
    std::uint64_t revision = 0;
};
struct TunnelCache {
    std::vector<PortalPlacement> portals;
    std::vector<Pier> piers; // only computed when an edge is a bridge
    std::uint64_t revision = 0;
};

// The terrain has nothing the plan draws: no lines, points, walls, water,
// forests, trees, poles, roads, squares, covers or profiles and no brush
// work (portals alone do not count).
bool nothing_drawn(const Terrain &t);

} // namespace cv::gui
