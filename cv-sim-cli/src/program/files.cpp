#include "program/files.hpp"

#include <string>

#include "cv/base/atomic_file.hpp"
#include "cv/base/file_names.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"

namespace cv::program {

namespace {

// The file's text, with the identity of the bytes read: the stamp is
// taken first, so that a write in between shows as another stamp, which
// the content then settles.
Result<std::string> read_known(const std::filesystem::path &path, const FileLimit &limit,
                               std::optional<FileIdentity> *read) {
    const std::optional<FileStamp> stamp = read ? stamp_of(path) : std::nullopt;
    auto text = read_file(path, limit);
    if (!text.ok())
        return fail_kind(ErrorKind::io, text.take_error());
    if (read && stamp)
        *read = identity_of(*stamp, *text);
    return text;
}

} // namespace

Result<Layout> load_layout(const std::filesystem::path &path, std::optional<FileIdentity> *read) {
    CV_ASSIGN_OR_RETURN(std::string text, read_known(path, kLayoutFileLimit, read));
    return layout_from_json(text);
}

Result<TrainsFile> load_trains(const std::filesystem::path &path, std::optional<FileIdentity> *read) {
    CV_ASSIGN_OR_RETURN(std::string text, read_known(path, kTrainsFileLimit, read));
    return trains_from_json(text);
}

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
