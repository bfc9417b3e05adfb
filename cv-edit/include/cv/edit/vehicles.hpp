#pragma once
// Picking vehicles of a trains file by filters (`ids`, `kind`, `consist`,
// `name_contains`) and changing many of them at once (`detected`,
// `length_mm`), as remote clients ask for them. A filter of the wrong JSON
// type counts as absent.

#include <cstddef>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/trains.hpp"

namespace cv::edit {

// Positions of the picked vehicles in file order. Without `ids`, `kind` and
// `consist` (and, unless `allow_all`, `name_contains`) it fails with "say
// which vehicles: …"; unknown ids or consist fail by name.
[[nodiscard]] Result<std::vector<std::size_t>> pick_vehicles(const TrainsFile &t,
                                                             const json::Value &args,
                                                             bool allow_all);

// Sets `detected` and/or `length_mm` on the picked vehicles; a failed
// request changes nothing.
[[nodiscard]] Result<VehiclesChanged> set_vehicles(TrainsFile &t, const json::Value &args);

// The `vehicles` query: {count, detected, vehicles} or {error}.
json::Value vehicles_query(const TrainsFile &t, const json::Value &args);

} // namespace cv::edit
