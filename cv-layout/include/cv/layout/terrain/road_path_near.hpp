#pragma once
// Roads in three dimensions for readers that lay many roads over one plan
// (the section along a line): the track is sampled once for all of them.

#include <vector>

#include "cv/layout/terrain/road_path.hpp"
#include "cv/layout/terrain/track_samples.hpp"

namespace cv {

// The open track's samples every 10 mm of at least every edge that can come
// within the roadbed's half width of `roads`' centre lines, each 1.2 mm
// above the rail base, as `road_path_3d` wants them.
std::vector<TrackSample> road_track_samples(const Layout &l, const std::vector<Road> &roads);

// `road_path_3d` (l, r, ground) with the track taken from `track`, which
// holds those samples of the road's edges or more.
std::vector<RoadPathPoint> road_path_3d(const Layout &l, const Road &r, const HeightField &ground,
                                        const std::vector<TrackSample> &track);

} // namespace cv
