/*
 * Puts a trains file's vehicles into a new simulator, setting aside placements that share a
 * vehicle, and hands it back once the rest stand.
 */
#include "cv/server/with_trains.hpp"

#include "cv/layout/consist.hpp"

namespace cv::server {

Result<TrainsPlaced> with_trains(std::unique_ptr<Simulator> sim, const TrainsFile &trains) {
    TrainsPlaced out;
    const std::vector<SharedVehiclePlacement> shared = shared_vehicle_placements(trains);
    sim->set_trains(trains);
    std::size_t next = 0; // into `shared`, whose indices ascend
    for (std::size_t i = 0; i < trains.placements.size(); ++i) {
        // With shared placements 1 and 3, `next` moves on at i = 1 and i = 3.
        if (next < shared.size() && shared[next].placement == i) {
            out.left_off.push_back(left_off_text(shared[next++]));
            continue;
        }
        CV_TRY(sim->place_with_trains(trains, trains.placements[i]));
    }
    CV_TRY(sim->place_road_vehicles(trains));
    sim->step_sensors();
    out.sim = std::move(sim);
    return out;
}

} // namespace cv::server
