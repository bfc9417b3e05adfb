#pragma once
// The plan `serve --edit` lets editor clients change.

#include <filesystem>
#include <memory>
#include <optional>

#include "cv/base/file_stamp.hpp"
#include "cv/server/edit_host.hpp"

namespace cv::program {

// The versions of the files the server read: none for a file it did not
// read (the demo's), so that a file found there at a save is another
// program's.
struct ReadFiles {
    std::optional<FileIdentity> layout, trains;
};

// A session over the plan with its layout path (none: "save" fails) and the
// trains the simulator runs. Without `trains_path` (the demo trains)
// changed vehicles are not saved: "save" writes the layout and then fails
// as a session without a trains file does. A save writes each file only
// while it holds the version the server read or last wrote, under the lock
// of every writer of the file; one that another program changed meanwhile
// is left as it is, and the save says so.
std::unique_ptr<server::EditHost> headless_session(const tracklib::Library &lib, Layout layout,
                                                   std::optional<std::filesystem::path> layout_path,
                                                   TrainsFile trains,
                                                   std::optional<std::filesystem::path> trains_path,
                                                   ReadFiles read);

} // namespace cv::program
