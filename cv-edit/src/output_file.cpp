/*
 * Writes a document's bytes to a file in the layout's folder and reports the result as a JSON
 * value. The checks run from the name alone, to the folder, to the disk, and the first that fails
 * returns its error, so nothing is written before all have passed.
 */
#include "output_file.hpp"

#include <system_error>

#include "cv/base/atomic_file.hpp"
#include "cv/base/file_names.hpp"
#include "cv/base/folder_path.hpp"
#include "query_args.hpp"

namespace cv::edit {

json::Value write_output(const std::optional<std::filesystem::path> &folder, std::string_view name,
                         std::string_view extension, bool replace, const std::string &bytes) {
    std::filesystem::path p(name);
    if (Status named = check_output_name(p); !named.ok())
        return error_reply(named.error());
    // The extension is compared exactly: "plan.HTML" is refused for ".html", and so is a bare
    // ".html", which std::filesystem takes as a stem without extension.
    if (name.empty() || p.extension() != extension)
        return error_reply(std::string(name) + " is not a " + std::string(extension) +
                           " file name in the layout's folder");
    if (!folder)
        return error_reply("the layout has no folder yet: save it first");
    std::optional<std::filesystem::path> target = path_inside_folder(*folder, p);
    if (!target)
        return error_reply(std::string(name) + " is not a file name in the layout's folder " +
                           folder->string());
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link counts as existing too.
    if (!replace && std::filesystem::exists(std::filesystem::symlink_status(*target, ec)))
        return error_reply(std::string(name) + " exists already (\"replace\": true replaces it)");
    Status st = write_atomic(*target, bytes);
    if (!st.ok())
        return error_reply(st.error());
    return json::Value(std::string(name));
}

} // namespace cv::edit
