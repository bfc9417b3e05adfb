#pragma once
// What an edit command takes, in words, from the commands' record
// descriptions: for a client whose command did not decode.

#include <string>
#include <string_view>

namespace cv::edit {

// "parallel takes edge (string), side (number), ..., edges (list of
// string; may be left out: [])"; empty for a name that is no op.
std::string command_fields_text(std::string_view op);

} // namespace cv::edit
