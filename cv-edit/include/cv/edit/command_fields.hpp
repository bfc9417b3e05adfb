#pragma once
// What an edit command takes, in words, from the commands' record
// descriptions, and a command read for a client that is shown its mistakes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/json/value.hpp"

namespace cv::edit {

// "parallel takes edge (a string), side (a number), ..., edges (a list of
// strings; may be left out: [])"; empty for a name that is no op.
std::string command_fields_text(std::string_view op);

// The command as the decoder reads it, for a client: why it does not
// decode, naming the field by its path and what the field takes ("points[0].z
// must be a number; it was a string"), and the paths of the members no field
// reads. `argument` is where the command stands in the client's request
// ("command" for a tool that passes it whole) and comes before every path;
// empty where the command's fields are the request's own.
struct CommandReading {
    std::optional<std::string> refusal;
    std::vector<std::string> unread;
};
CommandReading read_command_for_client(const json::Value &command, std::string_view argument);

} // namespace cv::edit
