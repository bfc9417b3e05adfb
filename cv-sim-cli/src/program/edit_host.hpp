#pragma once
// The plan `serve --edit` lets editor clients change.

#include <filesystem>
#include <memory>
#include <optional>

#include "cv/server/edit_host.hpp"

namespace cv::program {

// A session over the plan with its layout path (none: "save" fails) and the
// trains the simulator runs. Without `trains_path` (the demo trains)
// changed vehicles are not saved: "save" writes the layout and then fails
// as a session without a trains file does.
std::unique_ptr<server::EditHost> headless_session(const tracklib::Library &lib, Layout layout,
                                                   std::optional<std::filesystem::path> layout_path,
                                                   TrainsFile trains,
                                                   std::optional<std::filesystem::path> trains_path);

} // namespace cv::program
