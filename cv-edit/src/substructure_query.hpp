#pragma once
// The query "substructure": the benchwork under raised and graded track,
// what to buy for it and its cut list; the 1:1 templates written as PDF
// (on A4) and SVG into the layout's folder on request.

#include <filesystem>
#include <optional>

#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

// `folder` is the layout file's folder, none for a layout never saved.
json::Value substructure_query(const Layout &l, const tracklib::Library &lib,
                               const json::Value &args,
                               const std::optional<std::filesystem::path> &folder);

} // namespace cv::edit
