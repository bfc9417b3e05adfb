#include "cv/server/host.hpp"

#include "cv/server/queries.hpp"
#include "cv/sim/grade_check.hpp"

namespace cv::server {

json::Value Services::plan_query(std::string_view what, const json::Value &, const Layout &,
                                 const TrainsFile &) const {
    return error_object(std::string(what) + ": not built yet");
}

Result<std::vector<protocol::GradeRun>> Services::longest_train(const Layout &layout,
                                                                const TrainsFile &trains,
                                                                double min_grade_pct) const {
    std::vector<protocol::GradeRun> out;
    for (sim::GradeRun &r : sim::grade_check::run_all(layout, trains, min_grade_pct))
        out.push_back({std::move(r.run), std::move(r.edge), r.grade_pct, std::move(r.train),
                       r.train_length_mm, r.entry_speed_mm_s, r.min_speed_mm_s, r.stalled_at_mm,
                       std::move(r.text)});
    return out;
}

Result<std::string> Services::placeholder_glb(double, double, double, bool) const {
    return fail("placeholder models need the 3D model writer");
}

std::optional<Services::KitModel> Services::kit_model(std::string_view, std::string_view) const {
    return std::nullopt;
}

} // namespace cv::server
