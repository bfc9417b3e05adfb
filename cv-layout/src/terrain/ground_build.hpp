#pragma once
// The stages of one ground build that live in their own sources, and what
// they share: the build's inputs, the portal placements seen from a point,
// and the road paths and bridge points the road stage leaves for the last
// stages.

#include <array>
#include <optional>
#include <vector>

#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "ground_grid.hpp"

namespace cv::terrain {

struct Box {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

struct BuildInput {
    const Layout *layout = nullptr;
    const PreparedTerrain *terrain = nullptr;
    Box box;
    double k = 1;       // the scale factor
    double rb = 0;      // roadbed half width
    bool profile_mode = false;
};

// A portal placement's frame: `dir` out of the tunnel, `lat` across it, and
// the half width of its face.
struct PortalFrame {
    const PortalPlacement *p = nullptr;
    Vec2 dir, lat;
    double ext = 0;
    double along(Vec2 q) const { return (q - p->pos).dot(dir); }
    double lateral(Vec2 q) const { return (q - p->pos).dot(lat); }
};
std::vector<PortalFrame> portal_frames(const std::vector<PortalPlacement> &placements, double k);

struct RoadPath {
    std::vector<RoadPathPoint> points;
    double half_width = 0;
};
struct BridgePoint {
    Vec2 pos;
    double z = 0;
    double half_width = 0;
};

// Stage 6: the free nodes get their heights (profile surface, coarse
// start, skin solve, relaxation).
void fill_free_ground(const BuildInput &in, GroundGrid &g);
// Stage 7 in profile mode: the features fitted back between their
// envelopes, then the hill closed over the portals.
void fit_features(const BuildInput &in, GroundGrid &g, const std::vector<PortalFrame> &portals,
                  const std::vector<RoadPath> &roads);

// The boards' box and the cell `unsculpted_ground` builds the ground at
// (mm); none without a board.
struct GroundBox {
    Box box;
    double cell = 0;
};
std::optional<GroundBox> ground_box(const Layout &l);
// `cell` doubled until a grid over width by height mm holds no more nodes
// than a ground may: the cell `build_ground` works at.
double fitted_cell(double width, double height, double cell);

// The spacing of track samples at a grid cell: half the cell, not finer
// than the samples may be taken.
double sample_spacing(double cell_mm);

// Whether a profile can shape the ground: two points and a height.
bool usable_profile(const Profile &p);

} // namespace cv::terrain
