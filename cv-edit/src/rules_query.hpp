#pragma once
// The query "rules": the plan measured against a design-rule set, or the
// list of sets; the HTML report written into the layout's folder on request.

#include <filesystem>
#include <optional>

#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

// `folder` is the layout file's folder, none for a layout never saved.
json::Value rules_query(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                        const json::Value &args,
                        const std::optional<std::filesystem::path> &folder);

} // namespace cv::edit
