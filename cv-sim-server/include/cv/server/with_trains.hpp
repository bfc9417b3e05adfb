#pragma once
// The one step between building a simulator and running it: giving it a
// trains file and putting every train and road vehicle of it on the track,
// so that the first tick starts from the whole state.

#include <memory>

#include "cv/base/result.hpp"
#include "cv/layout/trains.hpp"
#include "cv/server/simulator.hpp"

namespace cv::server {

// Takes `trains` in, places its placements in list order, then its road
// vehicles, then steps the sensors once (the tick count stays 0). The first
// placing error ends it: the simulator is dropped and the error's text
// ("unknown consist F9", "train F1 does not fit ...") is the result.
[[nodiscard]] Result<std::unique_ptr<Simulator>> with_trains(std::unique_ptr<Simulator> sim,
                                                             const TrainsFile &trains);

} // namespace cv::server
