#pragma once
// Trains for the run-mode benchmarks: the demo's first locomotive copied
// into one-loco trains, one placed at each front given (addresses from 1).

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "cv/layout/trains.hpp"
#include "cv/sim/fixtures.hpp"

namespace bench {

inline cv::TrainsFile loco_trains(std::span<const cv::TrackPos> fronts) {
    using namespace cv;
    const TrainsFile demo = sim::demo::trains();
    Vehicle loco;
    for (const Vehicle &v : demo.vehicles)
        if (std::holds_alternative<LocoSpec>(v.kind)) {
            loco = v;
            break;
        }
    TrainsFile t;
    for (std::size_t i = 0; i < fronts.size(); ++i) {
        Vehicle v = loco;
        v.id = "L" + std::to_string(i);
        if (auto *spec = std::get_if<LocoSpec>(&v.kind))
            spec->address = static_cast<std::uint16_t>(i + 1);
        t.vehicles.push_back(v);
        Consist c;
        c.id = "T" + std::to_string(i);
        c.vehicles = {{v.id, Facing::forward}};
        t.consists.push_back(c);
        Placement p;
        p.consist = c.id;
        p.front = fronts[i];
        t.placements.push_back(p);
    }
    return t;
}

} // namespace bench
