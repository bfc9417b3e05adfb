/*
 * Extends the simulator's own demo trains and writes them beside the built-in layout through the
 * program's savers. The directory must exist before the first save, and the first failure ends the
 * command, so the trains file is written only after the layout.
 */
#include "program/demo.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cv/sim/fixtures.hpp"
#include "program/files.hpp"

namespace cv::program {

namespace demo {

TrainsFile scenario_trains() {
    TrainsFile t = sim::demo::trains();
    // The ids pushed here must match those in the consists below, which are built from the id
    // strings alone.
    t.vehicles.push_back(sim::loco_vehicle("L5", 5, 200));
    t.vehicles.push_back(sim::car_vehicle("C5", 200, true));
    t.vehicles.push_back(sim::loco_vehicle("L4", 4, 200));
    t.vehicles.push_back(sim::car_vehicle("C4", 200, true));
    t.consists.push_back(sim::consist_from_vehicles("P5", {"L5", "C5"}));
    t.consists.push_back(sim::consist_from_vehicles("P4", {"L4", "C4"}));
    return t;
}

} // namespace demo

Status run_demo(const cmd::Demo &args) {
    std::error_code ec;
    std::filesystem::create_directories(args.dir, ec);
    // An existing directory makes the call return false without an error, so `ec` decides and not
    // the return value.
    if (ec)
        return fail(args.dir.string() + ": " + ec.message());
    CV_TRY(save_layout(args.dir / "demo.cv-layout.json", sim::demo::layout()));
    CV_TRY(save_trains(args.dir / "demo.cv-trains.json", demo::scenario_trains()));
    const std::string dir = args.dir.string();
    std::printf("wrote %s/demo.cv-layout.json and %s/demo.cv-trains.json\n", dir.c_str(), dir.c_str());
    return {};
}

} // namespace cv::program
