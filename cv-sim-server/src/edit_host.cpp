#include "cv/server/edit_host.hpp"

#include "cv/edit/queries.hpp"

namespace cv::server {

std::optional<std::string> SessionHost::folder() const {
    const auto &p = session_.path();
    if (!p)
        return std::nullopt;
    auto dir = p->parent_path();
    return dir.empty() ? std::string(".") : dir.string();
}

json::Value EditServices::plan_query(std::string_view what, const json::Value &args,
                                     const Layout &layout, const TrainsFile &trains) const {
    return edit::query(layout, trains, extensions_, what, args);
}

} // namespace cv::server
