#pragma once
// Helpers of the queries the server answers itself.

#include <optional>
#include <string>
#include <string_view>

#include "cv/json/value.hpp"

namespace cv::server {

// A string's text, or a non-negative integer's decimal digits; none for
// anything else.
std::optional<std::string> id_text(const json::Value &v);

// RFC 4648 base64, standard alphabet, "=" padding.
std::string base64(std::string_view bytes);

// {"error": text}
json::Value error_object(std::string text);

// The queries that read or write the plan, which the editor answers.
bool is_plan_query(std::string_view what);

class Services;
// The answer of the "model" query ({"maker", "part_no", "glb", ...} or
// {"maker", "part_no", "error"}): it reads the kit's model file, so a host
// with a frame to keep runs it on a thread of its own.
json::Value model_answer(const Services &services, const json::Value &args);

// Checks the "html", "pdf" and "svg" members of a query's arguments: each
// must name a file of that extension that lies inside `folder` once
// resolved (`path_inside_folder`: relative to the folder or absolute, not
// leading out through ".." or a link). The error object of the first that
// does not; none when all are fine. Without a folder only the extension is
// checked. A name with a control character is refused with
// `check_output_name`'s message.
std::optional<json::Value> check_output_files(const json::Value &args,
                                              const std::optional<std::string> &folder);

// A placeholder's size from its part number: "box" or "round", one space,
// then length x width x height in mm, each above 0 ("round 40x40x120").
struct PlaceholderSize {
    double length = 0, width = 0, height = 0;
    bool round = false;
};
std::optional<PlaceholderSize> placeholder_size(std::string_view part_no);

} // namespace cv::server
