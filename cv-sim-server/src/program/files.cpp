#include "program/files.hpp"

#include <string>

#include "cv/base/atomic_file.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::program {

Result<Layout> load_layout(const std::filesystem::path &path) { return load_layout_file(path); }

Result<TrainsFile> load_trains(const std::filesystem::path &path) { return load_trains_file(path); }

Status save_layout(const std::filesystem::path &path, const Layout &layout) {
    return save_layout_file(path, layout);
}

Status save_trains(const std::filesystem::path &path, const TrainsFile &trains) {
    return save_trains_file(path, trains);
}

Status write_atomically(const std::filesystem::path &path, std::string_view bytes) {
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return fail(path.string() + " is not a file name");
    return write_atomic(path, bytes);
}

} // namespace cv::program
