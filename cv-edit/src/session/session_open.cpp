// Opening a session from a layout file, for editing the file without the
// editor.

#include <fmt/format.h>

#include "cv/base/file_names.hpp"
#include "cv/edit/session.hpp"
#include "cv/edit/refresh.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::edit {

Result<EditSession> EditSession::open(const tracklib::Library &library,
                                      const std::filesystem::path &path) {
    auto layout = load_layout_file(path);
    if (!layout.ok())
        return fail(fmt::format("cannot open {}: {}", path_text(path), layout.error()));
    // What the editor derives on loading; the next save writes it back.
    // The grade refit alone does not count as a change.
    const DerivedCounts derived = refresh_derived(*layout);
    EditSession s(library, std::move(*layout), path);
    s.dirty_ = derived.sections_split != 0 || derived.bridges_refitted != 0;
    const std::filesystem::path trains_path =
        path.parent_path() / fmt::format("{}.cv-trains.json", layout_name_from_path(path));
    if (auto trains = load_trains_file(trains_path); trains.ok())
        s.set_trains(std::move(*trains), trains_path);
    return s;
}

} // namespace cv::edit
