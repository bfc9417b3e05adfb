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

namespace cv::protocol {

// One climb of the grade check: the longest train driven up one graded run.
struct GradeRun {
    std::string run;  // the run's label
    std::string edge; // an edge of the run
    double grade_pct = 0;
    std::string train;
    double train_length_mm = 0;
    double entry_speed_mm_s = 0;
    double min_speed_mm_s = 0;
    std::optional<double> stalled_at_mm; // along the run; none when it made it up
    std::string text; // the result as an English sentence
    bool operator==(const GradeRun &) const = default;
};

// The event as a JSON value: t_ms, kind and the kind's members; an event
// that has no JSON form gives null.
json::Value event_value(const sim::SimEvent &e);

json::Value to_value(const GradeRun &r);
json::Value to_value(const Placement &p); // the trains file's form
json::Value to_value(const TrackPos &p);
json::Value to_value(Dir d);   // "AtoB" or "BtoA"
json::Value to_value(Role r);  // "controller", "viewer", "editor"

} // namespace cv::protocol
