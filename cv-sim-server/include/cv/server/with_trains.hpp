#pragma once
// The one step between building a simulator and running it: giving it a
// trains file and putting every train and road vehicle of it on the track,
// so that the first tick starts from the whole state.

#include <memory>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/trains.hpp"
#include "cv/server/simulator.hpp"

namespace cv::server {

struct TrainsPlaced {
    std::unique_ptr<Simulator> sim;
    // One warning per placement left off because its consist holds a
    // vehicle an earlier placed train holds ("train X not placed: L3
    // already runs in train F1: …", `left_off_text`), in file order.
    std::vector<std::string> left_off;
};

// Takes `trains` in, places its placements in list order, then its road
// vehicles, then steps the sensors once (the tick count stays 0). A
// placement whose consist shares a vehicle with one placed before it, as
// earlier editors wrote them, is left off with a warning; any other placing
// error ends it: the simulator is dropped and the error's text ("unknown
// consist F9", "train F1 does not fit ...") is the result.
[[nodiscard]] Result<TrainsPlaced> with_trains(std::unique_ptr<Simulator> sim, const TrainsFile &trains);

} // namespace cv::server
