#include "program/files.hpp"

#include <string>

#include "cv/base/atomic_file.hpp"
#include "cv/base/file_names.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::program {

Result<Layout> load_layout(const std::filesystem::path &path) { return load_layout_file(path); }

Result<TrainsFile> load_trains(const std::filesystem::path &path) { return load_trains_file(path); }

Status save_layout(const std::filesystem::path &path, const Layout &layout) {
    // The checked text: a number that is not finite would be written as
    // null, and the file would then not load again.
    CV_ASSIGN_OR_RETURN(std::string text, layout_to_json_checked(layout));
    text.push_back('\n');
    return write_atomically(path, text);
}

Status save_trains(const std::filesystem::path &path, const TrainsFile &trains) {
    CV_ASSIGN_OR_RETURN(std::string text, trains_to_json_checked(trains));
    text.push_back('\n');
    return write_atomically(path, text);
}

Status write_atomically(const std::filesystem::path &path, std::string_view bytes) {
    CV_TRY(check_output_name(path));
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return fail(path.string() + " is not a file name");
    return write_atomic(path, bytes);
}

} // namespace cv::program
