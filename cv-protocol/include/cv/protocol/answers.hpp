#pragma once
// Records inside query answers, and the JSON values the server builds from
// records: objects in key order, as every generic value on the wire.

#include <optional>
#include <string>
#include <vector>

#include "cv/json/value.hpp"
#include "cv/layout/trains.hpp"
#include "cv/protocol/role.hpp"
#include "cv/sim/event.hpp"
#include "cv/sim/grade_check.hpp"

namespace cv::protocol {

// The event as a JSON value: t_ms, kind and the kind's members; an event
// that has no JSON form gives null.
json::Value event_value(const sim::SimEvent &e);

json::Value to_value(const sim::GradeRun &r); // one climb of the grade check
json::Value to_value(const Placement &p); // the trains file's form
json::Value to_value(const TrackPos &p);
json::Value to_value(Dir d);   // "AtoB" or "BtoA"
json::Value to_value(Role r);  // "controller", "viewer", "editor"

} // namespace cv::protocol
