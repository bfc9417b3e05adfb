#include "cv/server/with_trains.hpp"

namespace cv::server {

Result<std::unique_ptr<Simulator>> with_trains(std::unique_ptr<Simulator> sim, const TrainsFile &trains) {
    sim->set_trains(trains);
    for (const Placement &p : trains.placements)
        CV_TRY(sim->place_with_trains(trains, p));
    CV_TRY(sim->place_road_vehicles(trains));
    sim->step_sensors();
    return sim;
}

} // namespace cv::server
