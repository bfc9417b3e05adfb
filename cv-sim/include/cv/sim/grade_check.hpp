#pragma once
// The grade check: can the layout's longest train climb every graded run,
// and how much speed does it lose? Each climb is driven once, at full
// throttle, in a simulator of its own built from copies of the layout and
// the trains file; nothing of the caller's is touched, so it may run on any
// thread while the caller's own simulator goes on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/trains.hpp"

namespace cv::sim {

// One climb: the longest train driven up one graded run.
struct GradeRun {
    std::string run;  // the run's label
    std::string edge; // its first edge
    double grade_pct = 0;
    std::string train; // consist id, or "default"
    double train_length_mm = 0;
    double entry_speed_mm_s = 0;
    double min_speed_mm_s = 0;
    std::optional<double> stalled_at_mm; // distance driven; none when it made it up
    std::string text;                    // the result as an English sentence
    bool operator==(const GradeRun &) const = default;
};

namespace grade_check {

// Every run whose steepest grade is at least `min_grade_pct`, steepest
// first, driven by the longest consist with a locomotive (the last of equal
// ones), else by the default train of the layout's longest_train_mm (1500
// mm when unset). Climbs that cannot be driven are left out.
std::vector<GradeRun> run_all(const Layout &layout, const TrainsFile &trains, double min_grade_pct);

// A loco "loco" (address 3, 200 mm) and n = max(1, ⌈(length − 200) / 150⌉)
// cars "car0" … of 150 mm in consist "default"; at most 666 cars (100 m),
// one for a length that is no number.
TrainsFile default_train(double length_mm);

// The drive up one climb; none when it cannot be driven.
std::optional<GradeRun> run_one(const Layout &layout, const TrainsFile &trains,
                                std::string_view train, double scale, const TrackRun &climb);

} // namespace grade_check

} // namespace cv::sim
