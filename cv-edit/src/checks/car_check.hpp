#pragma once
// The car system's design rules: grades and radii of the guide, and the
// places where two trucks meeting on the guide cannot pass. They look at the
// layout's guide edges only and never fail; a rule without the figures it
// needs finds nothing.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checks/guide_sample.hpp"
#include "cv/edit/drc.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/layout/cars.hpp"

namespace cv {
struct Layout;
struct TrainsFile;
} // namespace cv

namespace cv::edit::drc {
struct EvalContext;
}

namespace cv::edit::car_check {

// A car rule of the design-rule run: `car_grade` with the run's limit, and
// only with one; `car_radius` with the rule's own value; `car_passing` with
// the value as margin.
void evaluate(const drc::EvalContext &c, std::vector<drc::Violation> &out);

// Guide edges steeper than `limit_pct` (a limit that is not finite finds
// nothing).
std::vector<drc::Violation> grade_violations(const Layout &l, double limit_pct);
// The radius the guide's curves are held to: `value_mm` when it is a
// number, else the largest `min_radius_mm` of the trucks, with that
// truck's name; none without either.
struct RadiusLimit {
    double mm = 0;
    std::string truck; // empty for a rule's own value
};
std::optional<RadiusLimit> radius_limit(std::span<const RoadVehicle> trucks,
                                        std::optional<double> value_mm);
// Guide curves tighter than `value_mm`, or without one than the truck with
// the largest `min_radius_mm` follows; a value that is not finite counts as
// none.
std::vector<drc::Violation> radius_violations(const Layout &l, std::span<const RoadVehicle> trucks,
                                              std::optional<double> value_mm);
// Pinch points of the guide where two trucks need more room than there is,
// plus `margin_mm` (negative or not finite: 0). Trucks without links have
// no width and are left out.
std::vector<drc::Violation> passing_violations(const Layout &l, std::span<const RoadVehicle> trucks,
                                               double margin_mm);

// The trucks the car rules judge the guide for: the trains file's road
// vehicles when it has any, else the catalogue's of the layout's car
// profile (all of them when the layout names none).
std::vector<RoadVehicle> trucks_for(const Layout &l, const TrainsFile *trains);

// The check "car": the car-system rule set's violations as issues.
class CarCheck final : public Check {
  public:
    std::string_view id() const override { return "car"; }
    std::string_view title() const override { return "Car system"; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &lib) const override;
};

} // namespace cv::edit::car_check
