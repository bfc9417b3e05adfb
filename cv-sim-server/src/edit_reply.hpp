#pragma once
// An edit's reply that would be too large to send. The edit stands in the
// plan whatever its reply: a client told "failed" for it would send it
// again and double it. So the reply keeps its result and lets go of its
// long lists instead, the whole plan's before the edit's own.

#include <cstddef>
#include <string>

#include "cv/protocol/server_msg.hpp"

namespace cv::server {

// The line of `r`, of at most `max_bytes` where that can be had: a
// successful reply empties its lists (the plan's open ends and problems,
// then what the edit changed, its new ends and warnings) until it fits and
// says so in a warning; a failure's message is cut. `r` is left as sent.
std::string edit_result_line(protocol::msg::EditResult &r, std::size_t max_bytes);

} // namespace cv::server
