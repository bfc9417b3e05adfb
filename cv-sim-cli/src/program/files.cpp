#include "program/files.hpp"

#include <string>

#include "cv/base/atomic_file.hpp"
#include "cv/base/file_names.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::program {

Result<Layout> load_layout(const std::filesystem::path &path) { return load_layout_file(path); }

Result<TrainsFile> load_trains(const std::filesystem::path &path) { return load_trains_file(path); }

// The names come from the command line: checked here, as every name the
// program writes, before the layout library sees them.
Status save_layout(const std::filesystem::path &path, const Layout &layout) {
    CV_TRY(check_output_name(path));
    return save_layout_file(path, layout);
}

Status save_trains(const std::filesystem::path &path, const TrainsFile &trains) {
    CV_TRY(check_output_name(path));
    return save_trains_file(path, trains);
}

Status write_atomically(const std::filesystem::path &path, std::string_view bytes) {
    CV_TRY(check_output_name(path));
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return fail(path.string() + " is not a file name");
    return write_atomic(path, bytes);
}

} // namespace cv::program
