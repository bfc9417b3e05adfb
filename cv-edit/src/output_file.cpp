#include "output_file.hpp"

#include <system_error>

#include "cv/base/atomic_file.hpp"
#include "cv/base/file_names.hpp"
#include "query_args.hpp"

namespace cv::edit {

json::Value write_output(const std::optional<std::filesystem::path> &folder, std::string_view rel,
                         std::string_view extension, bool replace, const std::string &bytes) {
    std::filesystem::path p(rel);
    if (Status named = check_output_name(p); !named.ok())
        return error_reply(named.error());
    bool plain = !rel.empty() && p.is_relative() && p.extension() == extension;
    for (const auto &part : p)
        plain = plain && part != "..";
    if (!plain)
        return error_reply(std::string(rel) + " is not a relative " + std::string(extension) +
                           " path in the layout's folder");
    if (!folder)
        return error_reply("the layout has no folder yet: save it first");
    std::filesystem::path target = *folder / p;
    std::error_code ec;
    if (!replace && std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
        return error_reply(std::string(rel) + " exists already (\"replace\": true replaces it)");
    Status st = write_atomic(target, bytes);
    if (!st.ok())
        return error_reply(st.error());
    return json::Value(std::string(rel));
}

} // namespace cv::edit
