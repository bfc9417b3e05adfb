// Opening a session from a layout file, for editing the file without the
// editor.

#include <fmt/format.h>

#include "cv/edit/session.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/layout/sections.hpp"

namespace cv::edit {

Result<EditSession> EditSession::open(const std::filesystem::path &path) {
    auto layout = load_layout_file(path);
    if (!layout.ok())
        return fail(fmt::format("cannot open {}: {}", path.string(), layout.error()));
    // What the editor derives on loading; the next save writes it back.
    std::size_t split = split_sections_at_gaps(*layout);
    EditSession s(std::move(*layout), path);
    s.dirty_ = split != 0;
    const std::filesystem::path trains_path =
        path.parent_path() / fmt::format("{}.cv-trains.json", layout_name_from_path(path));
    if (auto trains = load_trains_file(trains_path); trains.ok())
        s.set_trains(std::move(*trains), trains_path);
    return s;
}

} // namespace cv::edit
