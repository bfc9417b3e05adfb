#pragma once
// The questions a remote client asks about a plan by name ("plan",
// "pieces", "open_ends", "problems", "runs", "vehicles", "library", "parts",
// ...), each answered with a JSON object. A query never changes anything; a
// failure is an object with an "error" member. Arguments are read from an
// object only, and a member of the wrong type takes its default.

#include <filesystem>
#include <optional>
#include <string_view>

#include "cv/edit/extensions.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

// `folder` is the layout file's folder (none for a layout never saved): the
// only place a query writes files to. The parts are read from `lib`.
json::Value query(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                  const Extensions &ext, std::string_view name, const json::Value &args,
                  const std::optional<std::filesystem::path> &folder = std::nullopt);

// The description of a part for the `library` query, or none when the
// system has no such part.
std::optional<json::Value> describe_part(const tracklib::Library &lib, std::string_view system,
                                         std::string_view part_no);

} // namespace cv::edit
