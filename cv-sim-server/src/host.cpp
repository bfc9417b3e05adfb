#include "cv/server/host.hpp"

#include "cv/server/queries.hpp"

namespace cv::server {

json::Value Services::plan_query(std::string_view what, const json::Value &, const Layout &,
                                 const TrainsFile &) const {
    return error_object(std::string(what) + ": not built yet");
}

Result<std::vector<protocol::GradeRun>> Services::longest_train(const Layout &, const TrainsFile &,
                                                                double) const {
    return fail("longest_train: not built yet");
}

Result<std::string> Services::placeholder_glb(double, double, double, bool) const {
    return fail("placeholder models need the 3D model writer");
}

std::optional<Services::KitModel> Services::kit_model(std::string_view, std::string_view) const {
    return std::nullopt;
}

} // namespace cv::server
