/*
 * Answers the Services calls of the server. The train search is handed to sim::grade_check, while
 * plan queries and placeholder models come back as error values and a kit model lookup as an empty
 * optional, so callers have to treat these outcomes as ordinary results.
 */
#include "cv/server/host.hpp"

#include "cv/server/queries.hpp"
#include "cv/sim/grade_check.hpp"

namespace cv::server {

json::Value Services::plan_query(std::string_view what, const json::Value &, const Layout &,
                                 const TrainsFile &) const {
    return error_object(std::string(what) + ": not built yet");
}

Result<std::vector<sim::GradeRun>> Services::longest_train(const Layout &layout,
                                                           const TrainsFile &trains,
                                                           double min_grade_pct) const {
    return sim::grade_check::run_all(layout, trains, min_grade_pct);
}

Result<std::string> Services::placeholder_glb(double, double, double, bool) const {
    return fail("placeholder models need the 3D model writer");
}

std::optional<Services::KitModel> Services::kit_model(std::string_view, std::string_view, std::uint64_t) const {
    return std::nullopt;
}

} // namespace cv::server
