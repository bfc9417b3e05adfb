#pragma once
// Documents that queries write on request ("html" of rules, "pdf" and "svg"
// of substructure): only into the layout's own folder, atomically.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cv/json/value.hpp"

namespace cv::edit {

// `name` must end in `extension` (".html") and lead into the folder
// (`path_inside_folder`: relative to it or absolute), with no control
// character (a NUL would end the name the system sees before the
// extension); an existing file is replaced only with `replace`. The reply
// member: `name` as given when written, else {"error": text}.
json::Value write_output(const std::optional<std::filesystem::path> &folder, std::string_view name,
                         std::string_view extension, bool replace, const std::string &bytes);

} // namespace cv::edit
