#pragma once
// The JSON-RPC 2.0 loop over standard input and output, one message per
// line: initialize, ping, tools/list and tools/call.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"

namespace cv::mcp {

class SimClient;
class EditState;

// The longest input line taken, in bytes, not counting its line feed and a
// carriage return before it; a longer one is answered with a parse error.
inline constexpr std::size_t kMaxRequestLineBytes = std::size_t{16} << 20;
// The most input held for the worker while a tool call runs or waits; a
// request that would go past it is answered at once with -32000 "busy".
inline constexpr std::size_t kMaxQueuedInputBytes = std::size_t{4} << 20;

// Reads requests from `in_fd` until it ends (or holds a line that is not
// UTF-8) and writes the answers to `out`, each line flushed. Standard input
// has its own reader thread: while a tool runs, ping is answered at once
// unless a request before it that needs no tool still waits for its answer
// (then it is answered in its turn), and a notifications/cancelled for the
// running request ends it without an answer. An answer's id is the request's as sent: a number in the
// client's own digits. A batch or a value that is not an object is
// answered with -32600 and a null id.
void serve_stdio(int in_fd, std::FILE *out, SimClient &sim, EditState &edit);

// Runs one tool call. An exception that escapes it becomes the tool's
// error "{name} failed: {what}", or "internal error" when it tells nothing,
// so that one faulty tool never ends the server.
Result<json::Value> guarded_call(std::string_view name, const std::function<Result<json::Value>()> &call);

// The result of initialize for the request's params.
// `note`, when given, heads the instructions (the layout file named at
// start is open in the editor).
json::Value initialize_result(const json::Value &params, std::string_view note = {});

} // namespace cv::mcp
