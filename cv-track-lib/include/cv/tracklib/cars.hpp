#pragma once
// The car catalogue: every profile, IR module type and road-vehicle model
// of the built-in car files, merged in file order and cross-checked so that
// every reference between them resolves.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/tracklib/car_file.hpp"

namespace cv::tracklib {

// One car file: its id (named in messages as "cars/<id>.json") and its text.
struct CarFileText {
    std::string_view id;
    std::string_view text;
};

struct CarCatalogue {
    std::vector<CarProfile> profiles;
    std::vector<IrModuleType> ir_modules;
    std::vector<RoadVehicle> vehicles;

    // The process-wide catalogue of the built-in car files, built on the
    // first call (other threads wait); stops the program if the built-in
    // data do not hold together.
    static const CarCatalogue &global();
    // Merges the files in order; the first failed read or cross-check is
    // the error and nothing is built.
    [[nodiscard]] static Result<CarCatalogue> build(std::span<const CarFileText> files);

    // First record with exactly this id, or null.
    const CarProfile *profile(std::string_view id) const;
    const IrModuleType *ir_module_type(std::string_view id) const;
    const RoadVehicle *road_vehicle(std::string_view id) const;

    bool operator==(const CarCatalogue &) const = default;
};

// The built-in car files in merge order (compiled into the program).
std::span<const CarFileText> builtin_car_files();

} // namespace cv::tracklib
