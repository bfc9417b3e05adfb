#pragma once
// The stages of a ground build that pin nodes to the heights that the
// boards' edges, the terrain's shaping objects and the traffic fix. A later
// pin overwrites an earlier one; roads and squares leave the track alone,
// and the contour stages take only nodes no earlier stage pinned.

#include <vector>

#include "ground_build.hpp"

namespace cv::terrain {

void pin_profiles(const BuildInput &in, GroundGrid &g);
void pin_waters(const BuildInput &in, GroundGrid &g);
void pin_walls(const BuildInput &in, GroundGrid &g);
void pin_open_track(const BuildInput &in, GroundGrid &g, const std::vector<PortalFrame> &portals);
// Builds the ground without roads at twice the cell first; leaves the
// road paths and the points on road bridges for the last stages.
void pin_roads(const BuildInput &in, GroundGrid &g, std::vector<RoadPath> &paths,
               std::vector<BridgePoint> &bridges);
void pin_squares(const BuildInput &in, GroundGrid &g);
void pin_portals(const BuildInput &in, GroundGrid &g, const std::vector<PortalFrame> &portals);
void pin_contours(const BuildInput &in, GroundGrid &g);

} // namespace cv::terrain
